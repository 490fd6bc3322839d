#ifndef KADRO_ODBC_DRIVER_HANDLEUSES_H
#define KADRO_ODBC_DRIVER_HANDLEUSES_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

namespace Kadro
{
    namespace ODBC
    {
        /// The exported calls using one handle object, so that freeing it waits for them and a call
        /// that begins while the free runs finds the handle gone (SQL_INVALID_HANDLE) instead of an
        /// object being deleted. A call's use is taken inside the handle map's lookup, while the
        /// map still names the object; the free first closes the handle to new uses, waits for the
        /// others to end, and removes the object from its map before deleting it.
        ///
        /// Every exported call takes and gives back a use, so the count and the closing mark are one
        /// atomic word and an open handle's calls never take the mutex. Once the handle is closing, a
        /// release decrements under the mutex and notifies before letting go of it: the free can
        /// only see the count drop (and delete the object) after the release's last touch. The
        /// mutex is a leaf: nothing is called while it is held.
        class HandleUses
        {
        public:
            HandleUses() = default;
            HandleUses(HandleUses const&) = delete;
            HandleUses& operator=(HandleUses const&) = delete;

            /// Counts a call in; false once the handle is being freed. A handle of a group (JoinGroup)
            /// counts the call in the group first, and waits while the group is held.
            bool TryAdd()
            {
                // The common call, inline: an open handle of an open group (itself in no group) is
                // counted by one exchange on each. Anything else, or a lost exchange, takes the full
                // way, with what the first exchange counted given back first.
                HandleUses* const group = m_group;
                if ((nullptr == group) || ((nullptr == group->m_group) && group->TryAddOpen()))
                {
                    if (TryAddOpen())
                    {
                        return true;
                    }
                    return TryAddAgain(group);
                }
                return TryAddWaiting();
            }

            void Release()
            {
                // Read first: once the handle's own use is given back the object may be freed; its
                // group outlives it.
                HandleUses* const group = m_group;
                ReleaseOwn();
                if (nullptr != group)
                {
                    group->Release();
                }
            }

            /// Refuses new uses; false when another free has closed the handle already. A held group
            /// is closed so, and the calls waiting for it find their handles gone.
            bool Close()
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                uint32_t const before = m_state.fetch_or(CLOSING, std::memory_order_acq_rel);
                if (0 != (before & HELD))
                {
                    m_state.fetch_and(~HELD, std::memory_order_acq_rel);
                    m_released.notify_all();
                }
                return 0 == (before & CLOSING);
            }

            /// A free that did not happen: the handle takes calls again (a held group too).
            void Reopen()
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                if (0 != (m_state.fetch_and(~(CLOSING | HELD), std::memory_order_acq_rel) & HELD))
                {
                    m_released.notify_all();
                }
            }

            /// Counts every call of this handle in in_group as well, so that one word tells whether
            /// a call on any handle of the group is under way. Set before the handle is registered.
            void JoinGroup(HandleUses& in_group) { m_group = &in_group; }

            /// Holds the group: the next call of any of its handles waits until Close or Reopen.
            /// False, holding nothing, when a call is under way or the group is held or closed.
            /// A single handle is held so too, its next call waiting until Unhold.
            bool HoldIfIdle()
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                uint32_t idle = 0;
                return m_state.compare_exchange_strong(idle, HELD, std::memory_order_acq_rel);
            }

            /// Ends a HoldIfIdle that no close followed: the waiting calls go ahead.
            void Unhold()
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                if (0 != (m_state.fetch_and(~HELD, std::memory_order_acq_rel) & HELD))
                {
                    m_released.notify_all();
                }
            }

            /// True when no call uses the handle and it is neither held nor closed.
            bool IsOpenAndIdle() const { return 0 == m_state.load(std::memory_order_acquire); }

            /// True when no call uses the handle.
            bool IsIdle()
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                return 0 == Uses();
            }

            /// Waits until at most in_remaining uses are left (the free's own, when it holds one).
            void WaitForOthers(uint32_t in_remaining)
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_released.wait(lock, [&] { return Uses() <= in_remaining; });
            }

        private:
            static constexpr uint32_t CLOSING = 0x80000000u;
            /// Set only while no call is under way (HoldIfIdle): new calls wait.
            static constexpr uint32_t HELD = 0x40000000u;

            uint32_t Uses() const { return m_state.load(std::memory_order_acquire) & ~(CLOSING | HELD); }

            /// One exchange that counts a call in while the handle is neither closing nor held.
            bool TryAddOpen()
            {
                uint32_t state = m_state.load(std::memory_order_relaxed);
                return (0 == (state & (CLOSING | HELD))) &&
                       m_state.compare_exchange_strong(state, state + 1, std::memory_order_acquire,
                                                       std::memory_order_relaxed);
            }

            /// After a lost exchange on the handle: gives back the group's count (if any) and takes
            /// the full way. Out of line, so that the common call keeps no release path inline.
            __attribute__((noinline)) bool TryAddAgain(HandleUses* in_countedGroup)
            {
                if (nullptr != in_countedGroup)
                {
                    in_countedGroup->Release();
                }
                return TryAddWaiting();
            }

            /// TryAdd's full way: the group first (waiting while it is held), then the handle,
            /// waiting while it is held and trying again after a lost exchange.
            __attribute__((noinline)) bool TryAddWaiting()
            {
                HandleUses* const group = m_group;
                if ((nullptr != group) && !group->TryAdd())
                {
                    return false;
                }
                uint32_t state = m_state.load(std::memory_order_relaxed);
                for (;;)
                {
                    // Looked at again after every wait and every lost exchange: a held group is
                    // closed, not only reopened, when its disconnect goes ahead.
                    if (0 != (state & CLOSING))
                    {
                        if (nullptr != group)
                        {
                            group->Release();
                        }
                        return false;
                    }
                    if (0 != (state & HELD))
                    {
                        WaitWhileHeld();
                        state = m_state.load(std::memory_order_relaxed);
                    }
                    else if (m_state.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                                           std::memory_order_relaxed))
                    {
                        return true;
                    }
                }
            }

            void ReleaseOwn()
            {
                uint32_t state = m_state.load(std::memory_order_relaxed);
                while (0 == (state & CLOSING))
                {
                    if (m_state.compare_exchange_weak(state, state - 1, std::memory_order_release,
                                                      std::memory_order_relaxed))
                    {
                        return;
                    }
                }
                // A free waits with its own use counted, so it wakes at every release.
                std::lock_guard<std::mutex> guard(m_mutex);
                m_state.fetch_sub(1, std::memory_order_acq_rel);
                m_released.notify_all();
            }

            void WaitWhileHeld()
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_released.wait(lock, [&] { return 0 == (m_state.load(std::memory_order_acquire) & HELD); });
            }

            std::mutex m_mutex;
            std::condition_variable m_released;
            /// The uses, and CLOSING while a free runs (HELD while a group is held).
            std::atomic<uint32_t> m_state{0};
            /// The group that counts this handle's calls too: a connection's, for its statements
            /// and their implicit descriptors.
            HandleUses* m_group = nullptr;
        };

        /// A handle object that counts its calls.
        class CountedHandle
        {
        public:
            HandleUses& GetHandleUses() { return m_handleUses; }

        private:
            HandleUses m_handleUses;
        };

        /// One call's use of a handle object: taken by the lookup, given back at the end of the
        /// call. Empty when the handle was not found or is being freed.
        template <class T>
        class HandleRef
        {
        public:
            HandleRef() = default;
            /// Adopts a use already counted on in_object (or nothing for null).
            explicit HandleRef(T* in_object) : m_object(in_object) {}
            ~HandleRef() { Reset(); }

            HandleRef(HandleRef&& io_other) noexcept : m_object(std::exchange(io_other.m_object, nullptr)) {}
            /// The same use, seen as a base class.
            template <class U>
            HandleRef(HandleRef<U>&& io_other) noexcept : m_object(io_other.Detach())
            {
            }
            HandleRef& operator=(HandleRef&& io_other) noexcept
            {
                if (this != &io_other)
                {
                    Reset();
                    m_object = std::exchange(io_other.m_object, nullptr);
                }
                return *this;
            }
            HandleRef(HandleRef const&) = delete;
            HandleRef& operator=(HandleRef const&) = delete;

            T* Get() const { return m_object; }
            T& operator*() const { return *m_object; }
            T* operator->() const { return m_object; }
            explicit operator bool() const { return nullptr != m_object; }

            /// Hands the counted use over to the caller, who gives it back.
            T* Detach() { return std::exchange(m_object, nullptr); }

            /// Gives the use back now.
            void Reset()
            {
                if (nullptr != m_object)
                {
                    static_cast<CountedHandle*>(m_object)->GetHandleUses().Release();
                    m_object = nullptr;
                }
            }

        private:
            T* m_object = nullptr;
        };
    }
}

#endif
