// The default SQL-to-C cells of some SQL rows; the rows are spread over a few files to keep each
// translation unit's template instantiations small.

#include "SqlToCConverterRows.h"

namespace Kadro
{
    namespace Support
    {
        void RegisterSqlToCBitBinaryGuidRows(SqlToCConverterTable& io_table)
        {
            RegisterSqlToCRows<TDW_SQL_BIT, TDW_SQL_BINARY, TDW_SQL_VARBINARY, TDW_SQL_LONGVARBINARY, TDW_SQL_GUID>(
                io_table);
        }
    }
}
