#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_ISQLTOSQLCONVERTER_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_ISQLTOSQLCONVERTER_H

// SQL-to-SQL conversion: the converter interface, its builders and the table of builders
// indexed [source SQL TDWType][target SQL TDWType]. A null cell is an unsupported pair.

#include "Support/AutoPtr.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/TDWType.h"

namespace Kadro
{
    namespace Support
    {
        class SqlData;
        class SqlTypeMetadata;

        class ISqlToSqlConverter
        {
        public:
            virtual ~ISqlToSqlConverter() {}

            /// The outcome owned by the caller; null when all went well.
            /// Callers report the result (ConvertSqlToSqlValue does): it must not be dropped.
            [[nodiscard]] virtual AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) = 0;
        };

        /// Builds a converter for the two types; it copies what it needs from the metadata.
        typedef AutoPtr<ISqlToSqlConverter> (*SqlToSqlBuilderFunc)(const SqlTypeMetadata& in_source,
                                                                   const SqlTypeMetadata& in_target);

        typedef SqlToSqlBuilderFunc SqlToSqlConverterTable[TDW_TYPE_COUNT][TDW_TYPE_COUNT];

        /// Writes a builder into every supported cell (SQL rows and columns); leaves the others.
        void InitializeSqlToSqlConverterTable(SqlToSqlConverterTable& io_table);
    }
}

#endif
