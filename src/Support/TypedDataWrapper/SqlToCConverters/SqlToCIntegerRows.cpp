// The default SQL-to-C cells of some SQL rows; the rows are spread over a few files to keep each
// translation unit's template instantiations small.

#include "SqlToCConverterRows.h"

namespace Kadro
{
    namespace Support
    {
        void RegisterSqlToCIntegerRows(SqlToCConverterTable& io_table)
        {
            RegisterSqlToCRows<TDW_SQL_STINYINT, TDW_SQL_UTINYINT, TDW_SQL_SSMALLINT, TDW_SQL_USMALLINT,
                               TDW_SQL_SINTEGER, TDW_SQL_UINTEGER, TDW_SQL_SBIGINT, TDW_SQL_UBIGINT>(io_table);
        }
    }
}
