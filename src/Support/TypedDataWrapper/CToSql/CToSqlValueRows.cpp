// The C-to-SQL cells of some C rows; the rows are spread over a few files to keep each
// translation unit's template instantiations small.

#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlConverter.h"

namespace Kadro
{
    namespace Support
    {
        void RegisterCToSqlValueRows(CToSqlConverterTable& io_table)
        {
            RegisterCToSqlRows<TDW_C_TYPE_DATE, TDW_C_TYPE_TIME, TDW_C_TYPE_TIMESTAMP, TDW_C_GUID>(io_table);
        }
    }
}
