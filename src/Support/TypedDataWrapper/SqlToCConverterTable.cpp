#include "Support/TypedDataWrapper/ISqlToCConverter.h"

// The SQL-to-C converter families write their builders here; until they exist every cell stays
// null, so every pair is reported unsupported.

namespace Kadro
{
    namespace Support
    {
        void InitializeSqlToCConverterTable(SqlToCConverterTable&) {}
    }
}
