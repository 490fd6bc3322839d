#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_ISQLTOCCONVERTER_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_ISQLTOCCONVERTER_H

// Single-value SQL-to-C conversion: the converter interface, its builders and the table of
// builders indexed [source SQL TDWType][target C TDWType].

#include "Support/TypedDataWrapper/IValueConverter.h"

namespace Kadro
{
    namespace Support
    {
        class SqlCData;
        class SqlCTypeMetadata;
        class SqlData;
        class SqlTypeMetadata;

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
