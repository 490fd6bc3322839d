/*
 * Supplies defaults for results, with the checked GetRowCount built on HasRowCount and the plain
 * GetRowCount, which throws unless replaced.
 */
#include "DAZ/IResult.h"

#include "Support/KadroThrow.h"

#include "DAZ/ExecutedSQLInfo.h"

namespace Kadro
{
    namespace DAZ
    {
        IResult::~IResult() {}

        uint64_t IResult::GetRowCount()
        {
            KDTHROWOPR_NAMED("GetRowCount()");
        }

        bool IResult::GetRowCount(uint64_t& out_count)
        {
            if (!HasRowCount())
            {
                return false;
            }
            uint64_t const count = GetRowCount();
            // A result may claim a count and still return the unknown marker, so both are checked
            // before out_count is written.
            if (ROW_COUNT_UNKNOWN == count)
            {
                return false;
            }
            out_count = count;
            return true;
        }

        uint64_t IResult::GetColumnsIdentity() const
        {
            return 0;
        }

        ExecutedSQLInfo const& IResult::GetExecutedSQLInfo() const
        {
            return ExecutedSQLInfo::UNKNOWN_STATEMENT;
        }

        void IResult::DiscardRemainingRows() {}
    }
}
