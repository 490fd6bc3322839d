#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLCONVERTERFACTORY_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLCONVERTERFACTORY_H

// Builds the converter for a pair of types from three builder tables (SQL-to-C, SQL-to-SQL,
// C-to-SQL), each indexed [source TDWType][target TDWType]. A driver derives it and answers
// first through the hooks; the tables are consulted only when a hook declines. The tables are
// filled by the constructor and only read afterwards, so any thread may build converters.

#include "Support/AutoPtr.h"
#include "Support/TypedDataWrapper/ISqlToSqlConverter.h"
#include "Support/TypedDataWrapper/IValueConverter.h"
#include "Support/TypedDataWrapper/TDWType.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class IWarningListener;
        class TypeConversionInfo;
        class TypeMetadata;

        class SqlConverterFactory
        {
        public:
            /// Clears the three tables, then lets the converter families fill them.
            SqlConverterFactory();
            virtual ~SqlConverterFactory();

            /// Whether a driver's own C type (from 16384) converts; the base says no.
            virtual bool CanConvertCustomCTypeToSql(int16_t in_cType, TDWType in_sqlType) const;
            virtual bool CanConvertSqlToCustomCType(TDWType in_sqlType, int16_t in_cType) const;

            /// Converters owned by the caller. The listener must be given. SQL_C_DEFAULT on the C
            /// side stands for the default C type of the SQL side. An unsupported pair throws
            /// InvalidTypeConversionException naming both types.
            AutoPtr<ISqlToCConverter> CreateNewSqlToCConverter(const SqlData& in_source, const SqlCData& in_target,
                                                               IWarningListener* in_warningListener);
            AutoPtr<ICToSqlConverter> CreateNewCToSqlConverter(const SqlCData& in_source, const SqlData& in_target,
                                                               IWarningListener* in_warningListener);
            AutoPtr<ISqlToSqlConverter> CreateNewSqlToSqlConverter(const SqlData& in_source, const SqlData& in_target,
                                                                   IWarningListener* in_warningListener);

            /// The type conversion info whose names go into messages (not owned).
            void AssociateTypeConversionInfo(TypeConversionInfo& in_typeConversionInfo);

            [[noreturn]] void ThrowUnsupportedConversionException(const TypeMetadata& in_source,
                                                                  const TypeMetadata& in_target) const;

            /// The builder of a cell; null for unsupported pairs and values outside the tables.
            SqlToCBuilderFunc GetSqlToCBuilder(TDWType in_source, TDWType in_target) const;
            SqlToSqlBuilderFunc GetSqlToSqlBuilder(TDWType in_source, TDWType in_target) const;
            CToSqlBuilderFunc GetCToSqlBuilder(TDWType in_source, TDWType in_target) const;

        protected:
            /// Hooks that answer before the tables; the base versions return null.
            virtual AutoPtr<ISqlToCConverter> CreateNewCustomSqlToCConverter(const SqlData& in_source,
                                                                             const SqlCData& in_target,
                                                                             IWarningListener* in_warningListener);
            virtual AutoPtr<ICToSqlConverter> CreateNewCustomCToSqlConverter(const SqlCData& in_source,
                                                                             const SqlData& in_target,
                                                                             IWarningListener* in_warningListener);
            virtual AutoPtr<ISqlToSqlConverter> CreateNewCustomSqlToSqlConverter(const SqlData& in_source,
                                                                                 const SqlData& in_target,
                                                                                 IWarningListener* in_warningListener);

            // Filled by the constructor; a derived factory may add cells in its own constructor,
            // before the factory is shared.
            SqlToCConverterTable m_sqlToCTable;
            SqlToSqlConverterTable m_sqlToSqlTable;
            CToSqlConverterTable m_cToSqlTable;

        private:
            SqlConverterFactory(const SqlConverterFactory&) = delete;
            SqlConverterFactory& operator=(const SqlConverterFactory&) = delete;

            TypeConversionInfo* m_typeConversionInfo;
        };
    }
}

#endif
