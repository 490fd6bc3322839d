// Rows of the default bulk map; spread over a few files to keep each unit's instantiations small.

#include "DefaultSqlToCBulkRows.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Support;

        void RegisterDefaultSqlToCBulkCharacterRows(SqlToCBulkBuilderTable& io_table)
        {
            RegisterSqlToCBulkRows<DAZSqlToCBulkConverterFunctorMap, TDW_SQL_CHAR, TDW_SQL_VARCHAR, TDW_SQL_LONGVARCHAR,
                                   TDW_SQL_WCHAR, TDW_SQL_WVARCHAR, TDW_SQL_WLONGVARCHAR>(io_table);
        }
    }
}
