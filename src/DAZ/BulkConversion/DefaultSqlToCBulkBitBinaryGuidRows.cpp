// Rows of the default bulk map; spread over a few files to keep each unit's instantiations small.

#include "DefaultSqlToCBulkRows.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Support;

        void RegisterDefaultSqlToCBulkBitBinaryGuidRows(SqlToCBulkBuilderTable& io_table)
        {
            RegisterSqlToCBulkRows<DAZSqlToCBulkConverterFunctorMap, TDW_SQL_BIT, TDW_SQL_BINARY, TDW_SQL_VARBINARY,
                                   TDW_SQL_LONGVARBINARY, TDW_SQL_GUID>(io_table);
        }
    }
}
