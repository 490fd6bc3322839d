// The default SQL-to-C cells of some SQL rows; the rows are spread over a few files to keep each
// translation unit's template instantiations small.

#include "SqlToCConverterRows.h"

namespace Kadro
{
    namespace Support
    {
        void RegisterSqlToCDateTimeRows(SqlToCConverterTable& io_table)
        {
            RegisterSqlToCRows<TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_TIME, TDW_SQL_TYPE_TIMESTAMP>(io_table);
        }
    }
}
