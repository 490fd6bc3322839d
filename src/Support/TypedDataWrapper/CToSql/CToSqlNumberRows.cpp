// The C-to-SQL cells of some C rows; the rows are spread over a few files to keep each
// translation unit's template instantiations small.

#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlConverter.h"

namespace Kadro
{
    namespace Support
    {
        void RegisterCToSqlNumberRows(CToSqlConverterTable& io_table)
        {
            RegisterCToSqlRows<TDW_C_BIT, TDW_C_NUMERIC, TDW_C_FLOAT, TDW_C_DOUBLE>(io_table);
        }
    }
}
