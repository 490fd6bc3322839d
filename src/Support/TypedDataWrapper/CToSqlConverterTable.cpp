#include "Support/TypedDataWrapper/ICToSqlConverter.h"

// The C-to-SQL converter families write their builders here; until they exist every cell stays
// null, so every pair is reported unsupported.

namespace Kadro
{
    namespace Support
    {
        void InitializeCToSqlConverterTable(CToSqlConverterTable&) {}
    }
}
