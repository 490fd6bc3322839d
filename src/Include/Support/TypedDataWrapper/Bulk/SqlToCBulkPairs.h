#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_BULK_SQLTOCBULKPAIRS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_BULK_SQLTOCBULKPAIRS_H

// Which (SQL type, C type) pairs convert in bulk: the single-value cells less C LONG from CHAR,
// NUMERIC and DECIMAL (in bulk C LONG reaches a character column only from LONGVARCHAR). A pair
// without a bulk cell is fetched one value at a time.

#include "Support/TypedDataWrapper/SqlToCConverters/SqlToCConverter.h"
#include "Support/TypedDataWrapper/TDWType.h"

namespace Kadro
{
    namespace Support
    {
        constexpr bool IsSqlToCBulkPair(TDWType in_source, TDWType in_target)
        {
            if ((TDW_SQL_CHAR > in_source) || (TDW_SQL_GUID < in_source) || (TDW_C_GUID < in_target))
            {
                return false;
            }
            if ((TDW_C_LONG == in_target) &&
                ((TDW_SQL_CHAR == in_source) || (TDW_SQL_NUMERIC == in_source) || (TDW_SQL_DECIMAL == in_source)))
            {
                return false;
            }
            return SqlToCCell::EMPTY != GetSqlToCCell(in_source, in_target);
        }
    }
}

#endif
