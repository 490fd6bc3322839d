// The C-to-SQL cells of some C rows; the rows are spread over a few files to keep each
// translation unit's template instantiations small.

#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlConverter.h"

namespace Kadro
{
    namespace Support
    {
        void RegisterCToSqlIntervalRows(CToSqlConverterTable& io_table)
        {
            RegisterCToSqlRows<TDW_C_INTERVAL_DAY, TDW_C_INTERVAL_DAY_TO_HOUR, TDW_C_INTERVAL_DAY_TO_MINUTE,
                               TDW_C_INTERVAL_DAY_TO_SECOND, TDW_C_INTERVAL_HOUR, TDW_C_INTERVAL_HOUR_TO_MINUTE,
                               TDW_C_INTERVAL_HOUR_TO_SECOND, TDW_C_INTERVAL_MINUTE, TDW_C_INTERVAL_MINUTE_TO_SECOND,
                               TDW_C_INTERVAL_MONTH, TDW_C_INTERVAL_SECOND, TDW_C_INTERVAL_YEAR,
                               TDW_C_INTERVAL_YEAR_TO_MONTH>(io_table);
        }
    }
}
