// Rows of the default bulk map; spread over a few files to keep each unit's instantiations small.

#include "DefaultSqlToCBulkRows.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Support;

        void RegisterDefaultSqlToCBulkSingleFieldIntervalRows(SqlToCBulkBuilderTable& io_table)
        {
            RegisterSqlToCBulkRows<DAZSqlToCBulkConverterFunctorMap, TDW_SQL_INTERVAL_DAY, TDW_SQL_INTERVAL_HOUR,
                                   TDW_SQL_INTERVAL_MINUTE, TDW_SQL_INTERVAL_MONTH, TDW_SQL_INTERVAL_SECOND,
                                   TDW_SQL_INTERVAL_YEAR>(io_table);
        }
    }
}
