// The default SQL-to-C cells of some SQL rows; the rows are spread over a few files to keep each
// translation unit's template instantiations small.

#include "SqlToCConverterRows.h"

namespace Kadro
{
    namespace Support
    {
        void RegisterSqlToCExactAndApproximateRows(SqlToCConverterTable& io_table)
        {
            RegisterSqlToCRows<TDW_SQL_NUMERIC, TDW_SQL_DECIMAL, TDW_SQL_REAL, TDW_SQL_FLOAT, TDW_SQL_DOUBLE>(io_table);
        }
    }
}
