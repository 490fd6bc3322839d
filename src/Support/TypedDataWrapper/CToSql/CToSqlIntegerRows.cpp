// The C-to-SQL cells of some C rows; the rows are spread over a few files to keep each
// translation unit's template instantiations small.

#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlConverter.h"

namespace Kadro
{
    namespace Support
    {
        void RegisterCToSqlIntegerRows(CToSqlConverterTable& io_table)
        {
            RegisterCToSqlRows<TDW_C_STINYINT, TDW_C_UTINYINT, TDW_C_TINYINT, TDW_C_SBIGINT, TDW_C_UBIGINT,
                               TDW_C_SSHORT, TDW_C_USHORT, TDW_C_SHORT, TDW_C_SLONG, TDW_C_ULONG, TDW_C_LONG>(io_table);
        }
    }
}
