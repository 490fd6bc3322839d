#include "DAZ/IResult.h"

#include "Support/KadroThrow.h"

// The executed-statement information is built apart from the results; until it exists the
// default cannot name the unknown statement and stops instead.
#if __has_include("DAZ/ExecutedSQLInfo.h")
#include "DAZ/ExecutedSQLInfo.h"
#define KADRO_DAZ_HAS_EXECUTED_SQL_INFO 1
#else
#define KADRO_DAZ_HAS_EXECUTED_SQL_INFO 0
#endif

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
            if (ROW_COUNT_UNKNOWN == count)
            {
                return false;
            }
            out_count = count;
            return true;
        }

        ExecutedSQLInfo const& IResult::GetExecutedSQLInfo() const
        {
#if KADRO_DAZ_HAS_EXECUTED_SQL_INFO
            return ExecutedSQLInfo::UNKNOWN_STATEMENT;
#else
            KD_ABORT("ExecutedSQLInfo is not built into this library");
#endif
        }
    }
}
