#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLDATATYPEUTILITIES_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLDATATYPEUTILITIES_H

// Questions about ODBC SQL type codes: classes, names, standard column sizes, datetime and
// interval subcodes, OLE DB codes. Composed predicates call the elementary ones virtually, so a
// driver that widens an elementary one widens them too. Immutable after construction.

#include "Support/AttributeData.h"
#include "Support/TypedDataWrapper/TDWType.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <map>

namespace Kadro
{
    namespace Support
    {
        class SqlDataTypeUtilities
        {
        public:
            /// Fills the map of type names.
            SqlDataTypeUtilities();
            virtual ~SqlDataTypeUtilities();

            virtual bool IsAnyCharacterType(int16_t in_sqlType) const;
            virtual bool IsApproximateNumericType(int16_t in_sqlType) const;
            virtual bool IsBinaryType(int16_t in_sqlType) const;
            virtual bool IsCharacterType(int16_t in_sqlType) const;
            virtual bool IsCharacterOrBinaryType(int16_t in_sqlType) const;
            virtual bool IsDatetimeType(int16_t in_sqlType) const;
            virtual bool IsExactNumericType(int16_t in_sqlType) const;
            virtual bool IsIntegerType(int16_t in_sqlType) const;
            virtual bool IsIntervalType(int16_t in_sqlType) const;
            virtual bool IsLOBType(int16_t in_sqlType) const;
            virtual bool IsNumericType(int16_t in_sqlType) const;
            /// The hook for a driver's own SQL types: none here.
            virtual bool IsSupportedCustomType(int16_t in_sqlType) const;
            /// BIT is not among the supported types.
            virtual bool IsSupportedType(int16_t in_sqlType) const;
            /// TIME or TIMESTAMP, in both numberings.
            virtual bool IsTimeType(int16_t in_sqlType) const;
            virtual bool IsGUIDType(int16_t in_sqlType) const;
            virtual bool IsWideCharacterType(int16_t in_sqlType) const;
            virtual bool IsSupportedCustomMetadataField(int16_t in_sqlType, int16_t in_fieldId) const;
            virtual AttributeType GetCustomMetadataFieldType(int16_t in_fieldId) const;
            virtual uint32_t GetColumnSizeForSqlType(int16_t in_sqlType, bool in_isUnsigned) const;
            /// "SQL_CHAR" ...; "UNKNOWN" for any other code.
            virtual kadro_wstring GetStringForSqlType(int16_t in_sqlType) const;
            /// The enumerator name of a SQL-side type; "TDW_SQL_NOTYPE" for any other value.
            virtual kadro_wstring GetStringForTDWType(TDWType in_type) const;

            /// The OLE DB type code; 0 (DBTYPE_EMPTY) for codes without one.
            static uint16_t GetDBTYPEForSQLType(int16_t in_sqlType, bool in_isSigned);
            static int16_t GetVerboseTypeFromConciseType(int16_t in_sqlType);
            static int16_t GetIntervalCodeFromConciseType(int16_t in_sqlType);

            /// Every name GetStringForSqlType produces, with its code.
            const std::map<kadro_wstring, int16_t>& GetSqlTypeMap() const { return m_sqlTypeMap; }

        protected:
            void InitializeSqlTypeMap();

        private:
            std::map<kadro_wstring, int16_t> m_sqlTypeMap;
        };
    }
}

#endif
