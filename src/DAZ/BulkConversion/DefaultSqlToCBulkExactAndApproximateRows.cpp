// Rows of the default bulk map; spread over a few files to keep each unit's instantiations small.

#include "DefaultSqlToCBulkRows.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Support;

        void RegisterDefaultSqlToCBulkExactAndApproximateRows(SqlToCBulkBuilderTable& io_table)
        {
            RegisterSqlToCBulkRows<DAZSqlToCBulkConverterFunctorMap, TDW_SQL_NUMERIC, TDW_SQL_DECIMAL, TDW_SQL_REAL,
                                   TDW_SQL_FLOAT, TDW_SQL_DOUBLE>(io_table);
        }
    }
}
