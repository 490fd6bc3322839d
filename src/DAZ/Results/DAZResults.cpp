/*
 * Keeps an owned, ordered list of results and a cursor that walks it. The first result sits in
 * m_first and later ones in m_more, with m_count covering both, so a list of one needs no vector
 * storage. AddResult takes ownership, Clear deletes what is still held, and TakeOnlyResult hands a
 * sole result back to the caller. The cursor starts on the first result, so it is read before Next
 * is called.
 */
#include "DAZ/DAZResults.h"

#include "DAZ/IResult.h"
#include "Support/KadroAssert.h"

#include <memory>

namespace Kadro
{
    namespace DAZ
    {
        DAZResults::Record::Record(IResult* in_result, uint64_t in_parameterSet) :
            m_result(in_result), m_parameterSet(in_parameterSet)
        {
            KD_ASSERT(nullptr != in_result);
        }

        DAZResults::Record::~Record()
        {
            delete m_result;
        }

        DAZResults::DAZResults() : m_first{nullptr, 0}, m_count(0), m_current(0) {}

        DAZResults::~DAZResults()
        {
            Clear();
        }

        IResult* DAZResults::GetCurrentResult()
        {
            return (m_current < m_count) ? At(m_current).result : nullptr;
        }

        bool DAZResults::GetSourceParameterSet(uint64_t& out_index) const
        {
            if (m_current >= m_count)
            {
                return false;
            }
            // Zero means no parameter set is known: it is still written to out_index, but the
            // return value is false. Entries made by AddResult carry zero.
            out_index = At(m_current).parameterSet;
            return 0 != out_index;
        }

        uint64_t DAZResults::GetResultsCount()
        {
            return m_count;
        }

        bool DAZResults::Next()
        {
            // With two results, the first call moves to index 1 and returns true, the second moves
            // to 2 and returns false. Later calls stay at 2.
            if (m_current >= m_count)
            {
                return false;
            }
            ++m_current;
            return m_current < m_count;
        }

        void DAZResults::Reset()
        {
            m_current = 0;
        }

        void DAZResults::AddResult(IResult* in_result)
        {
            // The list owns the result from here on, also when it cannot keep it.
            std::unique_ptr<IResult> result(in_result);
            KD_ASSERT(nullptr != in_result);
            if (0 == m_count)
            {
                m_first = Entry{result.release(), 0};
            }
            else
            {
                // Ownership is given up only after push_back returns, so if the vector throws
                // while growing, the unique_ptr still deletes the result and m_count is unchanged.
                m_more.push_back(Entry{result.get(), 0});
                result.release();
            }
            ++m_count;
        }

        void DAZResults::Clear()
        {
            for (uint64_t i = 0; i < m_count; ++i)
            {
                delete At(i).result;
            }
            m_first = Entry{nullptr, 0};
            m_more.clear();
            m_count = 0;
            m_current = 0;
        }

        IResult* DAZResults::TakeOnlyResult()
        {
            if (1 != m_count)
            {
                return nullptr;
            }
            // A count of one means the entry is in m_first and m_more is empty. Clearing m_first
            // and both counters keeps the destructor from deleting what the caller now owns.
            IResult* const only = m_first.result;
            m_first = Entry{nullptr, 0};
            m_count = 0;
            m_current = 0;
            return only;
        }
    }
}
