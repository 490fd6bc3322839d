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

            /// Counts a call in; false once the handle is being freed.
            bool TryAdd()
            {
                uint32_t state = m_state.load(std::memory_order_relaxed);
                do
                {
                    if (0 != (state & CLOSING))
                    {
                        return false;
                    }
                } while (!m_state.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                                        std::memory_order_relaxed));
                return true;
            }

            void Release()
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

            /// Refuses new uses; false when another free has closed the handle already.
            bool Close()
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                return 0 == (m_state.fetch_or(CLOSING, std::memory_order_acq_rel) & CLOSING);
            }

            /// A free that did not happen: the handle takes calls again.
            void Reopen()
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                m_state.fetch_and(~CLOSING, std::memory_order_acq_rel);
            }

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

            uint32_t Uses() const { return m_state.load(std::memory_order_acquire) & ~CLOSING; }

            std::mutex m_mutex;
            std::condition_variable m_released;
            /// The uses, and CLOSING while a free runs.
            std::atomic<uint32_t> m_state{0};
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
