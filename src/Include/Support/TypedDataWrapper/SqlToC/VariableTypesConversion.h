#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_VARIABLETYPESCONVERSION_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_VARIABLETYPESCONVERSION_H

// Character and binary values copied as bytes into C BINARY.

#include "Support/TypedDataWrapper/SqlToC/SqlToCFrame.h"

#include <cstdint>
#include <cstring>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            class VariableTypesConversion
            {
            public:
                /// The source's bytes into C BINARY, cut to the capacity with 01004; no terminator.
                /// io_targetLength is the capacity in and the source's length out.
                static void ConvertSqlToCIdent(const void* in_source, int64_t& io_sourceLength, void* io_target,
                                               int64_t& io_targetLength, IConversionListener& io_listener);
            };
        }
    }
}

#endif
