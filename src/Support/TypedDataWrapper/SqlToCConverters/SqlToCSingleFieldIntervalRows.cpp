// The default SQL-to-C cells of some SQL rows; the rows are spread over a few files to keep each
// translation unit's template instantiations small.

#include "SqlToCConverterRows.h"

namespace Kadro
{
    namespace Support
    {
        void RegisterSqlToCSingleFieldIntervalRows(SqlToCConverterTable& io_table)
        {
            RegisterSqlToCRows<TDW_SQL_INTERVAL_DAY, TDW_SQL_INTERVAL_HOUR, TDW_SQL_INTERVAL_MINUTE,
                               TDW_SQL_INTERVAL_MONTH, TDW_SQL_INTERVAL_SECOND, TDW_SQL_INTERVAL_YEAR>(io_table);
        }
    }
}
