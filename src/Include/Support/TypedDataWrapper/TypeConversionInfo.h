#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_TYPECONVERSIONINFO_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_TYPECONVERSIONINFO_H

// Translates the ODBC type codes (SQL_* and SQL_C_*) to TDWType and back, tells which codes are
// supported and which pairs convert, resolves SQL_C_DEFAULT and names types for messages.
// Read-only after construction; the default instance is built while the library loads.

#include "Support/TypedDataWrapper/TDWType.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class SqlCDataTypeUtilities;
        class SqlConverterFactory;
        class SqlDataTypeUtilities;
        class TypeMetadata;

        class TypeConversionInfo
        {
        public:
            /// The lowest type code of the two code maps; they cover C_TYPE_MIN .. C_TYPE_MAX.
            static const int16_t C_TYPE_MIN = -28;
            static const int16_t C_TYPE_MAX = 113;
            static const int MAP_SIZE = C_TYPE_MAX - C_TYPE_MIN + 1;

            /// Uses the process singletons of the utilities and of the converter factory.
            TypeConversionInfo();

            /// A null pointer stands for the process singleton of that class; none is owned.
            TypeConversionInfo(SqlCDataTypeUtilities* in_cTypeUtilities, SqlDataTypeUtilities* in_sqlTypeUtilities,
                               SqlConverterFactory* in_converterFactory);

            bool IsSupportedSQLType(int16_t in_sqlType) const;
            bool IsSupportedCType(int16_t in_cType) const;

            /// The entry of a code map; TDW_SQL_NOTYPE for codes the map does not hold.
            TDWType GetTDWTypeForSqlType(int16_t in_sqlType) const;
            TDWType GetTDWTypeForCType(int16_t in_cType) const;

            static bool IsSqlType(TDWType in_type) { return in_type > TDW_C_NOTYPE; }

            /// What SQL_C_DEFAULT means for a SQL type; InvalidArgumentException for types with none.
            static TDWType GetCDefaultType(TDWType in_srcTDWType);

            /// The ODBC code of a type (the signed and unsigned integer twins share one); 0 past 79.
            static int16_t GetSqlTypeForTDWType(TDWType in_type);

            /// The display name used as a message parameter.
            kadro_wstring GetNameStringForTypeMetadata(const TypeMetadata* in_metadata) const;

            /// True when any table of the converter factory holds a builder for the pair.
            bool CanConvert(TDWType in_sourceType, TDWType in_targetType) const;

            bool CanConvertSqlToC(int16_t in_srcSqlType, int16_t in_targetCType) const;
            bool CanConvertCToSql(int16_t in_cType, int16_t in_sqlType) const;

            /// The default instance (all three pointers null).
            static TypeConversionInfo s_instance;

        private:
            void FillMaps();

            SqlCDataTypeUtilities& GetCTypeUtilities() const;
            SqlDataTypeUtilities& GetSqlTypeUtilities() const;
            SqlConverterFactory& GetConverterFactory() const;

            /// Maps a SQL code for the pair checks; throws for a code that names no type.
            TDWType MapCheckedSqlType(int16_t in_sqlType) const;

            TDWType m_sqlToTDWMap[MAP_SIZE];
            TDWType m_cToTDWMap[MAP_SIZE];
            SqlConverterFactory* m_converterFactory;
            SqlCDataTypeUtilities* m_cTypeUtilities;
            SqlDataTypeUtilities* m_sqlTypeUtilities;
        };
    }
}

#endif
