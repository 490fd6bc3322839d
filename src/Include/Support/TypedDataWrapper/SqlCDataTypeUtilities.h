#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLCDATATYPEUTILITIES_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLCDATATYPEUTILITIES_H

// Questions about ODBC C type codes (SQL_C_*): classes, names, whether a C type carries a
// precision, and which signedness a SQL parameter takes from its C type. Stateless.

#include "Support/AttributeData.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class SqlCTypeMetadata;
        class SqlTypeMetadata;

        class SqlCDataTypeUtilities
        {
        public:
            SqlCDataTypeUtilities();
            virtual ~SqlCDataTypeUtilities();

            virtual bool IsCharacterOrBinaryType(int16_t in_cType) const;
            virtual bool IsApproximateNumericType(int16_t in_cType) const;
            virtual bool IsExactNumericType(int16_t in_cType) const;
            /// SQL_C_TYPE_DATE, SQL_C_TYPE_TIME and the time types; not the ODBC 2 SQL_C_DATE.
            virtual bool IsDatetimeType(int16_t in_cType) const;
            virtual bool IsIntegerType(int16_t in_cType) const;
            virtual bool IsIntervalType(int16_t in_cType) const;
            /// The hook for a driver's own C types (from 16384): none here.
            virtual bool IsSupportedCustomType(int16_t in_cType) const;
            virtual bool IsSupportedCustomMetadataField(int16_t in_cType, int16_t in_fieldId) const;
            virtual AttributeType GetCustomMetadataFieldType(int16_t in_fieldId) const;
            virtual bool IsTimeType(int16_t in_cType) const;
            /// "SQL_C_CHAR" ...; any other code as signed decimal text.
            virtual kadro_wstring GetStringForCType(int16_t in_cType) const;
            virtual bool RequiresPrecision(int16_t in_cType) const;
            virtual bool IsUnsigned(int16_t in_cType) const;
            /// True when the SQL type is to take its signedness (out_isUnsigned) from the C type;
            /// out_isUnsigned may be left untouched otherwise.
            virtual bool ChangeSignedness(const SqlCTypeMetadata& in_cMetadata, const SqlTypeMetadata& in_sqlMetadata,
                                          bool& out_isUnsigned) const;
        };
    }
}

#endif
