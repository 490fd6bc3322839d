// Rows of the default bulk map; spread over a few files to keep each unit's instantiations small.

#include "DefaultSqlToCBulkRows.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Support;

        void RegisterDefaultSqlToCBulkIntegerRows(SqlToCBulkBuilderTable& io_table)
        {
            RegisterSqlToCBulkRows<DAZSqlToCBulkConverterFunctorMap, TDW_SQL_STINYINT, TDW_SQL_UTINYINT,
                                   TDW_SQL_SSMALLINT, TDW_SQL_USMALLINT, TDW_SQL_SINTEGER, TDW_SQL_UINTEGER,
                                   TDW_SQL_SBIGINT, TDW_SQL_UBIGINT>(io_table);
        }
    }
}
