// The default SQL-to-C cells of some SQL rows; the rows are spread over a few files to keep each
// translation unit's template instantiations small.

#include "SqlToCConverterRows.h"

namespace Kadro
{
    namespace Support
    {
        void RegisterSqlToCCharacterRows(SqlToCConverterTable& io_table)
        {
            RegisterSqlToCRows<TDW_SQL_CHAR, TDW_SQL_VARCHAR, TDW_SQL_LONGVARCHAR, TDW_SQL_WCHAR, TDW_SQL_WVARCHAR,
                               TDW_SQL_WLONGVARCHAR>(io_table);
        }
    }
}
