#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_IVALUECONVERTER_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_IVALUECONVERTER_H

// What both directions of single-value conversion share: the converter interface over a source
// and a target value, its builders, and the table of builders indexed [source TDWType][target
// TDWType]. A null cell is an unsupported pair.

#include "Support/AutoPtr.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/TDWType.h"

namespace Kadro
{
    namespace Support
    {
        template <typename Source, typename Target>
        class IValueConverter
        {
        public:
            virtual ~IValueConverter() {}

            /// The outcome owned by the caller; null when all went well.
            virtual AutoPtr<ConversionResult> Convert(Source& in_source, Target& io_target) = 0;
        };

        template <typename Converter, typename SourceMetadata, typename TargetMetadata>
        struct ConverterBuilders
        {
            /// Builds a converter for the two types; it copies what it needs from the metadata.
            typedef AutoPtr<Converter> (*BuilderFunc)(const SourceMetadata& in_source, const TargetMetadata& in_target);

            typedef BuilderFunc Table[TDW_TYPE_COUNT][TDW_TYPE_COUNT];
        };
    }
}

#endif
