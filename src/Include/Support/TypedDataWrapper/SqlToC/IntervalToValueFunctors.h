#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_INTERVALTOVALUEFUNCTORS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_INTERVALTOVALUEFUNCTORS_H

#include "Support/TypedDataWrapper/SqlToC/SqlToCFrame.h"

namespace Kadro
{
    namespace Support
    {
        template <>
        struct SqlToCFamilyBody<SqlToCFamily::INTERVAL_TO_VALUE>
        {
            template <TDWType S, TDWType T, typename F>
            static void Run(F&, const void*, int64_t, void*, int64_t&, IConversionListener&)
            {
                static_assert(S != S, "pending");
            }
        };
    }
}

#endif
