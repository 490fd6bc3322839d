// Rows of the default bulk map; spread over a few files to keep each unit's instantiations small.

#include "DefaultSqlToCBulkRows.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Support;

        void RegisterDefaultSqlToCBulkMultiFieldIntervalRows(SqlToCBulkBuilderTable& io_table)
        {
            RegisterSqlToCBulkRows<DAZSqlToCBulkConverterFunctorMap, TDW_SQL_INTERVAL_DAY_TO_HOUR,
                                   TDW_SQL_INTERVAL_DAY_TO_MINUTE, TDW_SQL_INTERVAL_DAY_TO_SECOND,
                                   TDW_SQL_INTERVAL_HOUR_TO_MINUTE, TDW_SQL_INTERVAL_HOUR_TO_SECOND,
                                   TDW_SQL_INTERVAL_MINUTE_TO_SECOND, TDW_SQL_INTERVAL_YEAR_TO_MONTH>(io_table);
        }
    }
}
