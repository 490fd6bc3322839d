#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_ICTOSQLCONVERTER_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_ICTOSQLCONVERTER_H

// Single-value C-to-SQL conversion: the converter interface, its builders and the table of
// builders indexed [source C TDWType][target SQL TDWType]. A null cell is an unsupported pair.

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

        class ICToSqlConverter
        {
        public:
            virtual ~ICToSqlConverter() {}

            /// The outcome owned by the caller; null when all went well.
            virtual AutoPtr<ConversionResult> Convert(SqlCData& in_source, SqlData& io_target) = 0;
        };

        /// Builds a converter for the two types; it copies what it needs from the metadata.
        typedef AutoPtr<ICToSqlConverter> (*CToSqlBuilderFunc)(const SqlCTypeMetadata& in_source,
                                                               const SqlTypeMetadata& in_target);

        typedef CToSqlBuilderFunc CToSqlConverterTable[TDW_TYPE_COUNT][TDW_TYPE_COUNT];

        /// Writes a builder into every supported cell (C rows, SQL columns); leaves the others.
        void InitializeCToSqlConverterTable(CToSqlConverterTable& io_table);
    }
}

#endif
