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

        DAZResults::DAZResults() : m_current(0) {}

        DAZResults::~DAZResults()
        {
            Clear();
        }

        IResult* DAZResults::GetCurrentResult()
        {
            return (m_current < m_records.size()) ? m_records[m_current]->GetResult() : nullptr;
        }

        bool DAZResults::GetSourceParameterSet(uint64_t& out_index) const
        {
            if (m_current >= m_records.size())
            {
                return false;
            }
            out_index = m_records[m_current]->GetParameterSet();
            return 0 != out_index;
        }

        uint64_t DAZResults::GetResultsCount()
        {
            return m_records.size();
        }

        bool DAZResults::Next()
        {
            if (m_current >= m_records.size())
            {
                return false;
            }
            ++m_current;
            return m_current < m_records.size();
        }

        void DAZResults::Reset()
        {
            m_current = 0;
        }

        void DAZResults::AddResult(IResult* in_result)
        {
            // The list owns the result from here on, also when it cannot keep it.
            std::unique_ptr<IResult> result(in_result);
            std::unique_ptr<Record> record(new Record(result.get(), 0));
            result.release();
            m_records.push_back(record.get());
            record.release();
        }

        void DAZResults::Clear()
        {
            for (Record* record : m_records)
            {
                delete record;
            }
            m_records.clear();
            m_current = 0;
        }
    }
}
