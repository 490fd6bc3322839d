#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_IVALUECONVERTER_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_IVALUECONVERTER_H

// Single-value conversion in both directions: the converter interface over a source and a target
// value, its builders, and the table of builders indexed [source TDWType][target TDWType]; then
// the two directions, C to SQL and SQL to C. A null cell is an unsupported pair.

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

        class SqlCData;
        class SqlCTypeMetadata;
        class SqlData;
        class SqlTypeMetadata;

        /// C to SQL: the table is indexed [source C TDWType][target SQL TDWType].
        class ICToSqlConverter : public IValueConverter<SqlCData, SqlData>
        {
        };

        typedef ConverterBuilders<ICToSqlConverter, SqlCTypeMetadata, SqlTypeMetadata>::BuilderFunc CToSqlBuilderFunc;
        typedef ConverterBuilders<ICToSqlConverter, SqlCTypeMetadata, SqlTypeMetadata>::Table CToSqlConverterTable;

        /// Writes a builder into every supported cell (C rows, SQL columns); leaves the others.
        void InitializeCToSqlConverterTable(CToSqlConverterTable& io_table);

        /// SQL to C: the table is indexed [source SQL TDWType][target C TDWType].
        class ISqlToCConverter : public IValueConverter<SqlData, SqlCData>
        {
        };

        typedef ConverterBuilders<ISqlToCConverter, SqlTypeMetadata, SqlCTypeMetadata>::BuilderFunc SqlToCBuilderFunc;
        typedef ConverterBuilders<ISqlToCConverter, SqlTypeMetadata, SqlCTypeMetadata>::Table SqlToCConverterTable;

        /// Writes a builder into every supported cell (SQL rows, C columns); leaves the others.
        void InitializeSqlToCConverterTable(SqlToCConverterTable& io_table);
    }
}

#endif
