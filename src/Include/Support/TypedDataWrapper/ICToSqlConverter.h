#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_ICTOSQLCONVERTER_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_ICTOSQLCONVERTER_H

// Single-value C-to-SQL conversion: the converter interface, its builders and the table of
// builders indexed [source C TDWType][target SQL TDWType].

#include "Support/TypedDataWrapper/IValueConverter.h"

namespace Kadro
{
    namespace Support
    {
        class SqlCData;
        class SqlCTypeMetadata;
        class SqlData;
        class SqlTypeMetadata;

        class ICToSqlConverter : public IValueConverter<SqlCData, SqlData>
        {
        };

        typedef ConverterBuilders<ICToSqlConverter, SqlCTypeMetadata, SqlTypeMetadata>::BuilderFunc CToSqlBuilderFunc;
        typedef ConverterBuilders<ICToSqlConverter, SqlCTypeMetadata, SqlTypeMetadata>::Table CToSqlConverterTable;

        /// Writes a builder into every supported cell (C rows, SQL columns); leaves the others.
        void InitializeCToSqlConverterTable(CToSqlConverterTable& io_table);
    }
}

#endif
