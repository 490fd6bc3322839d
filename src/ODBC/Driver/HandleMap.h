#ifndef KADRO_ODBC_DRIVER_HANDLEMAP_H
#define KADRO_ODBC_DRIVER_HANDLEMAP_H

#include "Driver/HandleGenerator.h"
#include "Driver/HandleUses.h"
#include "Support/KadroAssert.h"
#include "Support/RWLock.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        /// Throws the "TooManyHandles" error (HY014) for a generator that has no value left.
        [[noreturn]] void ThrowTooManyHandles();

        /// Turns the handle values of one kind of object back into the objects. The values come
        /// from the driver's one generator, which all maps share, so a value names at most one
        /// live object of any kind and a value of another kind is simply not found. The map does
        /// not own its objects. Slot i holds the object of value i + 1; the vector only grows.
        ///
        /// Lookups share the map's lock; registering and removing take it alone. The generator's
        /// lock is never held with it: a value is drawn before registering and given back after
        /// its slot is emptied, so it cannot be handed out while the slot still names the object.
        template <class T>
        class HandleMap
        {
        public:
            explicit HandleMap(HandleGenerator<void*>& in_generator) : m_generator(in_generator) {}

            HandleMap(HandleMap const&) = delete;
            HandleMap& operator=(HandleMap const&) = delete;

            /// A new value; HY014 "TooManyHandles" when none is left.
            void* GenerateHandle()
            {
                void* const handle = m_generator.GenerateHandle();
                if (nullptr == handle)
                {
                    ThrowTooManyHandles();
                }
                return handle;
            }

            static size_t HandleToIndex(void* in_handle)
            {
                uintptr_t const handleAsIndex = reinterpret_cast<uintptr_t>(in_handle);
                KD_ASSERT(handleAsIndex);
                return static_cast<size_t>(handleAsIndex - 1);
            }

            /// Stores the object under a value that no object holds.
            void AssociateHandle(void* in_handle, T& in_object)
            {
                size_t const index = HandleToIndex(in_handle);
                WriteGuard guard(m_lock);
                if (index >= m_handleMap.size())
                {
                    size_t const doubled = 2 * m_handleMap.capacity();
                    m_handleMap.resize((doubled > index + 1) ? doubled : index + 1, nullptr);
                }
                KD_ASSERT(!m_handleMap[index]);
                m_handleMap[index] = &in_object;
            }

            /// The object of the value, or null: value 0, a value never registered here, one of
            /// another kind, a freed one, or one past the end (the vector does not grow on lookup).
            T* MapHandle(void* in_handle) const
            {
                if (nullptr == in_handle)
                {
                    return nullptr;
                }
                size_t const index = static_cast<size_t>(reinterpret_cast<uintptr_t>(in_handle) - 1);
                ReadGuard guard(m_lock);
                return (index < m_handleMap.size()) ? m_handleMap[index] : nullptr;
            }

            /// The object of the value with one use counted for the calling export (see
            /// HandleUses), or empty: not found, or being freed. The use is taken under the map's
            /// lock, so a free that removes the object afterwards waits for it.
            HandleRef<T> PinHandle(void* in_handle) const
            {
                if (nullptr == in_handle)
                {
                    return HandleRef<T>();
                }
                size_t const index = static_cast<size_t>(reinterpret_cast<uintptr_t>(in_handle) - 1);
                ReadGuard guard(m_lock);
                T* const object = (index < m_handleMap.size()) ? m_handleMap[index] : nullptr;
                if ((nullptr == object) || !static_cast<CountedHandle*>(object)->GetHandleUses().TryAdd())
                {
                    return HandleRef<T>();
                }
                return HandleRef<T>(object);
            }

            /// Empties the value's slot and keeps the value: no lookup reaches the object while it is
            /// deleted, and the value goes back to the generator afterwards (RemoveHandle), after
            /// the values of the objects it owns.
            void WithdrawHandle(void* in_handle)
            {
                size_t const index = HandleToIndex(in_handle);
                WriteGuard guard(m_lock);
                if (index < m_handleMap.size())
                {
                    m_handleMap[index] = nullptr;
                }
            }

            /// Empties the value's slot, then gives the value back to the generator. An object is
            /// removed before it is deleted, so no lookup reaches a deleted one.
            void RemoveHandle(void* in_handle)
            {
                size_t const index = HandleToIndex(in_handle);
                {
                    WriteGuard guard(m_lock);
                    if (index < m_handleMap.size())
                    {
                        m_handleMap[index] = nullptr;
                    }
                }
                m_generator.RemoveHandle(in_handle);
            }

            /// Slots of the vector, for tests of its growth.
            size_t GetSlotCount() const
            {
                ReadGuard guard(m_lock);
                return m_handleMap.size();
            }

        private:
            class ReadGuard
            {
            public:
                explicit ReadGuard(Support::RWLock const& in_lock) : m_lock(in_lock) { m_lock.AcquireRead(); }
                ~ReadGuard() { m_lock.ReleaseRead(); }
                ReadGuard(ReadGuard const&) = delete;
                ReadGuard& operator=(ReadGuard const&) = delete;

            private:
                Support::RWLock const& m_lock;
            };

            class WriteGuard
            {
            public:
                explicit WriteGuard(Support::RWLock const& in_lock) : m_lock(in_lock) { m_lock.AcquireWrite(); }
                ~WriteGuard() { m_lock.ReleaseWrite(); }
                WriteGuard(WriteGuard const&) = delete;
                WriteGuard& operator=(WriteGuard const&) = delete;

            private:
                Support::RWLock const& m_lock;
            };

            std::vector<T*> m_handleMap;
            Support::RWLock m_lock;
            HandleGenerator<void*>& m_generator;
        };
    }
}

#endif
