#ifndef KADRO_ODBC_DRIVER_HANDLEGENERATOR_H
#define KADRO_ODBC_DRIVER_HANDLEGENERATOR_H

#include "Support/CriticalSection.h"
#include "Support/KadroAssert.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        /// Hands out the handle values 1, 2, 3 ... of one driver object and takes freed ones back.
        /// Freed values are handed out again first, in the order in which they were freed, so the
        /// values stay about as large as the number of handles alive at once. Value 0 names
        /// nothing: it means that no value is left. The values are numbers carried in the handle
        /// type, never addresses.
        template <class THandle>
        class HandleGenerator
        {
        public:
            /// Values up to in_maxHandle are handed out; all bits set unless a test wants fewer.
            explicit HandleGenerator(uintptr_t in_maxHandle = std::numeric_limits<uintptr_t>::max()) :
                m_maxHandle(in_maxHandle), m_nextHandle(1)
            {
            }

            HandleGenerator(HandleGenerator const&) = delete;
            HandleGenerator& operator=(HandleGenerator const&) = delete;

            /// A value, or 0 when none is left.
            THandle GenerateHandle()
            {
                Support::CriticalSectionGuard guard(m_criticalSection);
                if (!m_queue.IsEmpty())
                {
                    return ToHandle(m_queue.Pop());
                }
                // Wraps to 0 past all bits set, so the test fails only after that value.
                if (m_nextHandle != m_maxHandle + 1)
                {
                    return ToHandle(m_nextHandle++);
                }
                return ToHandle(0);
            }

            /// Takes a value back for reuse; it must have been handed out.
            void RemoveHandle(THandle in_handle)
            {
                uintptr_t const value = ToValue(in_handle);
                KD_ASSERT(in_handle);
                Support::CriticalSectionGuard guard(m_criticalSection);
                bool const allHandedOut = (m_nextHandle == m_maxHandle + 1);
                if (!allHandedOut && (value >= m_nextHandle))
                {
                    KD_ABORT("Freeing handle %p that was never generated", reinterpret_cast<void*>(value));
                }
                m_queue.Push(value);
            }

        private:
            /// First in, first out over two vectors: freed values go into one, reused values come
            /// from the other, which is refilled (reversed) from the first when it runs dry.
            class Queue
            {
            public:
                Queue() : m_inputVec(&m_first), m_outputVec(&m_second) {}

                Queue(Queue const&) = delete;
                Queue& operator=(Queue const&) = delete;

                bool IsEmpty() const { return m_inputVec->empty() && m_outputVec->empty(); }

                void Push(uintptr_t in_value) { m_inputVec->push_back(in_value); }

                uintptr_t Pop()
                {
                    if (m_outputVec->empty())
                    {
                        KD_ASSERT(!m_inputVec->empty());
                        std::swap(m_inputVec, m_outputVec);
                        std::reverse(m_outputVec->begin(), m_outputVec->end());
                    }
                    uintptr_t const result = m_outputVec->back();
                    m_outputVec->pop_back();
                    KD_ASSERT(result);
                    return result;
                }

            private:
                std::vector<uintptr_t> m_first;
                std::vector<uintptr_t> m_second;
                std::vector<uintptr_t>* m_inputVec;
                std::vector<uintptr_t>* m_outputVec;
            };

            static THandle ToHandle(uintptr_t in_value) { return reinterpret_cast<THandle>(in_value); }
            static uintptr_t ToValue(THandle in_handle) { return reinterpret_cast<uintptr_t>(in_handle); }

            Support::CriticalSection m_criticalSection;
            Queue m_queue;
            uintptr_t const m_maxHandle;
            uintptr_t m_nextHandle;
        };
    }
}

#endif
