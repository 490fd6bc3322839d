// The C-to-SQL cells of some C rows; the rows are spread over a few files to keep each
// translation unit's template instantiations small.

#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlConverter.h"

namespace Kadro
{
    namespace Support
    {
        void RegisterCToSqlTextRows(CToSqlConverterTable& io_table)
        {
            RegisterCToSqlRows<TDW_C_CHAR, TDW_C_WCHAR, TDW_C_BINARY>(io_table);
        }
    }
}
