/*
 * Stores a row count with a flag that tells whether it is known, so an unknown count is never
 * handed out by GetRowCount.
 */
#include "DAZ/DAZSimpleRowCountResult.h"

namespace Kadro
{
    namespace DAZ
    {
        DAZSimpleRowCountResult::DAZSimpleRowCountResult(uint64_t in_rowCount) :
            m_rowCount(in_rowCount), m_hasRowCount(ROW_COUNT_UNKNOWN != in_rowCount)
        {
        }

        DAZSimpleRowCountResult::~DAZSimpleRowCountResult() {}

        bool DAZSimpleRowCountResult::HasRowCount()
        {
            return m_hasRowCount;
        }

        bool DAZSimpleRowCountResult::GetRowCount(uint64_t& out_count)
        {
            // When the count is unknown, out_count keeps the caller's value.
            if (!m_hasRowCount)
            {
                return false;
            }
            out_count = m_rowCount;
            return true;
        }

        void DAZSimpleRowCountResult::SetRowCount(uint64_t in_rowCount)
        {
            SetRowCount(in_rowCount, ROW_COUNT_UNKNOWN != in_rowCount);
        }

        // Takes the flag as given, without comparing the count with ROW_COUNT_UNKNOWN; the
        // one-argument overload derives the flag from that comparison.
        void DAZSimpleRowCountResult::SetRowCount(uint64_t in_rowCount, bool in_hasRowCount)
        {
            m_rowCount = in_rowCount;
            m_hasRowCount = in_hasRowCount;
        }
    }
}
