#ifndef KADRO_DAZ_ISQLTOCBULKCONVERTERFACTORY_H
#define KADRO_DAZ_ISQLTOCBULKCONVERTERFACTORY_H

#include "Support/AutoPtr.h"
#include "Support/TypedDataWrapper/Bulk/ISqlToCBulkConverter.h"

namespace Kadro
{
    namespace Support
    {
        class IWarningListener;
        class SqlCTypeMetadata;
        class SqlTypeMetadata;
    }

    namespace DAZ
    {
        using Support::ISqlToCBulkConverter;

        /// A connection's maker of bulk converters; the connection owns it.
        class ISqlToCBulkConverterFactory
        {
        public:
            virtual ~ISqlToCBulkConverterFactory() {}

            /// A converter for the pair, owned by the caller; empty when the pair has none, and the
            /// column is then converted value by value.
            virtual Support::AutoPtr<ISqlToCBulkConverter> Create(Support::SqlTypeMetadata const& in_sqlMetadata,
                                                                  Support::SqlCTypeMetadata const& in_cMetadata,
                                                                  Support::IWarningListener& in_listener) const = 0;
        };
    }
}

#endif
