#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_ISQLTOCCONVERTER_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_ISQLTOCCONVERTER_H

// Single-value SQL-to-C conversion: the converter interface, its builders and the table of
// builders indexed [source SQL TDWType][target C TDWType]. A null cell is an unsupported pair.

#include "Support/AutoPtr.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/TDWType.h"

namespace Kadro
{
    namespace Support
    {
        class SqlCData;
        class SqlCTypeMetadata;
        class SqlData;
        class SqlTypeMetadata;

        class ISqlToCConverter
        {
        public:
            virtual ~ISqlToCConverter() {}

            /// The outcome owned by the caller; null when all went well.
            virtual AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlCData& io_target) = 0;
        };

        /// Builds a converter for the two types; it copies what it needs from the metadata.
        typedef AutoPtr<ISqlToCConverter> (*SqlToCBuilderFunc)(const SqlTypeMetadata& in_source,
                                                               const SqlCTypeMetadata& in_target);

        typedef SqlToCBuilderFunc SqlToCConverterTable[TDW_TYPE_COUNT][TDW_TYPE_COUNT];

        /// Writes a builder into every supported cell (SQL rows, C columns); leaves the others.
        void InitializeSqlToCConverterTable(SqlToCConverterTable& io_table);
    }
}

#endif
