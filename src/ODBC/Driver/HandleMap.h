#ifndef KADRO_ODBC_DRIVER_HANDLEMAP_H
#define KADRO_ODBC_DRIVER_HANDLEMAP_H

#include "Driver/HandleGenerator.h"
#include "Driver/HandleUses.h"
#include "Support/KadroAssert.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace Kadro
{
    namespace ODBC
    {
        /// Throws the "TooManyHandles" error (HY014) for a generator that has no value left.
        [[noreturn]] void ThrowTooManyHandles();

        /// Turns the handle values of one kind of object back into the objects. The values come
        /// from the driver's one generator, which all maps share, so a value names at most one
        /// live object of any kind and a value of another kind is simply not found. The map does
        /// not own its objects. Slot i holds the object of value i + 1; the table only grows.
        ///
        /// Every exported call looks its handle up, so lookups take no lock: a lookup counts
        /// itself in one of two reader counts (the one the current phase names) while it reads
        /// the table and takes its use of the object. Registering and removing are serialised by
        /// the writers' mutex; a removal empties the slot and then waits until every lookup that
        /// could have read it has ended (both counts drained in turn, as the phase flips twice),
        /// so the object can be deleted afterwards, and a table outgrown is freed the same way.
        /// The generator's lock is never held with the writers' mutex: a value is drawn before
        /// registering and given back after its slot is emptied, so it cannot be handed out while
        /// the slot still names the object.
        template <class T>
        class HandleMap
        {
        public:
            explicit HandleMap(HandleGenerator<void*>& in_generator) : m_table(new Table(0)), m_generator(in_generator)
            {
            }

            ~HandleMap() { delete m_table.load(); }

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
                std::lock_guard<std::mutex> guard(m_writeLock);
                Table* table = m_table.load();
                if (index >= table->size)
                {
                    size_t const doubled = 2 * table->size;
                    std::unique_ptr<Table> grown(new Table((doubled > index + 1) ? doubled : index + 1));
                    for (size_t i = 0; i < table->size; ++i)
                    {
                        grown->slots[i].store(table->slots[i].load());
                    }
                    Table* const old = table;
                    table = grown.release();
                    m_table.store(table);
                    // A lookup may still read the old table.
                    WaitForLookups();
                    delete old;
                }
                KD_ASSERT(!table->slots[index].load());
                table->slots[index].store(&in_object);
            }

            /// The object of the value, or null: value 0, a value never registered here, one of
            /// another kind, a freed one, or one past the end (the table does not grow on lookup).
            T* MapHandle(void* in_handle) const
            {
                if (nullptr == in_handle)
                {
                    return nullptr;
                }
                LookupSection section(*this);
                return Find(in_handle);
            }

            /// The object of the value with one use counted for the calling export (see
            /// HandleUses), or empty: not found, or being freed. The use is taken inside the
            /// lookup, so a free that removes the object afterwards waits for it.
            HandleRef<T> PinHandle(void* in_handle) const
            {
                if (nullptr == in_handle)
                {
                    return HandleRef<T>();
                }
                LookupSection section(*this);
                T* const object = Find(in_handle);
                if ((nullptr == object) || !static_cast<CountedHandle*>(object)->GetHandleUses().TryAdd())
                {
                    return HandleRef<T>();
                }
                return HandleRef<T>(object);
            }

            /// Empties the value's slot and keeps the value: no lookup reaches the object while it is
            /// deleted, and the value goes back to the generator afterwards (RemoveHandle), after
            /// the values of the objects it owns.
            void WithdrawHandle(void* in_handle) { EmptySlot(HandleToIndex(in_handle)); }

            /// Empties the value's slot, then gives the value back to the generator. An object is
            /// removed before it is deleted, so no lookup reaches a deleted one.
            void RemoveHandle(void* in_handle)
            {
                EmptySlot(HandleToIndex(in_handle));
                m_generator.RemoveHandle(in_handle);
            }

            /// Slots of the table, for tests of its growth.
            size_t GetSlotCount() const
            {
                std::lock_guard<std::mutex> guard(m_writeLock);
                return m_table.load()->size;
            }

        private:
            struct Table
            {
                explicit Table(size_t in_size) : size(in_size), slots(new std::atomic<T*>[in_size])
                {
                    for (size_t i = 0; i < in_size; ++i)
                    {
                        slots[i].store(nullptr, std::memory_order_relaxed);
                    }
                }

                size_t const size;
                std::unique_ptr<std::atomic<T*>[]> const slots;
            };

            /// One lookup, counted in the reader count of the phase it began in.
            class LookupSection
            {
            public:
                explicit LookupSection(HandleMap const& in_map) : m_count(in_map.m_lookups[in_map.m_phase.load()])
                {
                    m_count.fetch_add(1);
                }
                ~LookupSection() { m_count.fetch_sub(1); }
                LookupSection(LookupSection const&) = delete;
                LookupSection& operator=(LookupSection const&) = delete;

            private:
                std::atomic<uint32_t>& m_count;
            };

            /// Inside a lookup section.
            T* Find(void* in_handle) const
            {
                size_t const index = static_cast<size_t>(reinterpret_cast<uintptr_t>(in_handle) - 1);
                Table const* const table = m_table.load();
                return (index < table->size) ? table->slots[index].load() : nullptr;
            }

            void EmptySlot(size_t in_index)
            {
                std::lock_guard<std::mutex> guard(m_writeLock);
                Table* const table = m_table.load();
                if ((in_index < table->size) && (nullptr != table->slots[in_index].load()))
                {
                    table->slots[in_index].store(nullptr);
                    WaitForLookups();
                }
            }

            /// Writers' mutex held: returns once every lookup that began before the call has
            /// ended. A lookup that reads the phase late counts itself in the other count, so each
            /// count is drained in turn after a flip; the lookups that begin after the first flip
            /// read what the writer stored before it.
            void WaitForLookups()
            {
                for (int round = 0; round < 2; ++round)
                {
                    unsigned const drained = m_phase.load();
                    m_phase.store(drained ^ 1u);
                    while (0 != m_lookups[drained].load())
                    {
                        std::this_thread::yield();
                    }
                }
            }

            std::atomic<Table*> m_table;
            mutable std::atomic<uint32_t> m_lookups[2] = {{0}, {0}};
            std::atomic<unsigned> m_phase{0};
            mutable std::mutex m_writeLock;
            HandleGenerator<void*>& m_generator;
        };
    }
}

#endif
