/*
 * Answers questions about ODBC C type codes: which family a code belongs to, what name it prints
 * as, whether it needs a precision and whether it is unsigned. The methods read no member state;
 * they work from the code passed in and, for names, from one constant table. ChangeSignedness is
 * the one that also looks at the SQL type on the other side of a conversion. The custom-type
 * methods give fixed answers that accept no custom type.
 */
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"

#include "Support/NumberConverter.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

#include <sqlext.h>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            struct CUtilName
            {
                int16_t cType;
                const char* name;
            };

            // SQL_C_GUID and SQL_C_DEFAULT are not here: they print as their numbers.
            const CUtilName CUTIL_NAMES[] = {
                {SQL_C_CHAR, "SQL_C_CHAR"},
                {SQL_C_NUMERIC, "SQL_C_NUMERIC"},
                {SQL_C_LONG, "SQL_C_LONG"},
                {SQL_C_SHORT, "SQL_C_SHORT"},
                {SQL_C_FLOAT, "SQL_C_FLOAT"},
                {SQL_C_DOUBLE, "SQL_C_DOUBLE"},
                {SQL_C_DATE, "SQL_C_DATE"},
                {SQL_C_TIME, "SQL_C_TIME"},
                {SQL_C_TIMESTAMP, "SQL_C_TIMESTAMP"},
                {SQL_C_TYPE_DATE, "SQL_C_TYPE_DATE"},
                {SQL_C_TYPE_TIME, "SQL_C_TYPE_TIME"},
                {SQL_C_TYPE_TIMESTAMP, "SQL_C_TYPE_TIMESTAMP"},
                {SQL_C_INTERVAL_YEAR, "SQL_C_INTERVAL_YEAR"},
                {SQL_C_INTERVAL_MONTH, "SQL_C_INTERVAL_MONTH"},
                {SQL_C_INTERVAL_DAY, "SQL_C_INTERVAL_DAY"},
                {SQL_C_INTERVAL_HOUR, "SQL_C_INTERVAL_HOUR"},
                {SQL_C_INTERVAL_MINUTE, "SQL_C_INTERVAL_MINUTE"},
                {SQL_C_INTERVAL_SECOND, "SQL_C_INTERVAL_SECOND"},
                {SQL_C_INTERVAL_YEAR_TO_MONTH, "SQL_C_INTERVAL_YEAR_TO_MONTH"},
                {SQL_C_INTERVAL_DAY_TO_HOUR, "SQL_C_INTERVAL_DAY_TO_HOUR"},
                {SQL_C_INTERVAL_DAY_TO_MINUTE, "SQL_C_INTERVAL_DAY_TO_MINUTE"},
                {SQL_C_INTERVAL_DAY_TO_SECOND, "SQL_C_INTERVAL_DAY_TO_SECOND"},
                {SQL_C_INTERVAL_HOUR_TO_MINUTE, "SQL_C_INTERVAL_HOUR_TO_MINUTE"},
                {SQL_C_INTERVAL_HOUR_TO_SECOND, "SQL_C_INTERVAL_HOUR_TO_SECOND"},
                {SQL_C_INTERVAL_MINUTE_TO_SECOND, "SQL_C_INTERVAL_MINUTE_TO_SECOND"},
                {SQL_C_UTINYINT, "SQL_C_UTINYINT"},
                {SQL_C_UBIGINT, "SQL_C_UBIGINT"},
                {SQL_C_STINYINT, "SQL_C_STINYINT"},
                {SQL_C_SBIGINT, "SQL_C_SBIGINT"},
                {SQL_C_ULONG, "SQL_C_ULONG"},
                {SQL_C_USHORT, "SQL_C_USHORT"},
                {SQL_C_SLONG, "SQL_C_SLONG"},
                {SQL_C_SSHORT, "SQL_C_SSHORT"},
                {SQL_C_WCHAR, "SQL_C_WCHAR"},
                {SQL_C_BIT, "SQL_C_BIT"},
                {SQL_C_TINYINT, "SQL_C_TINYINT"},
                {SQL_C_BINARY, "SQL_C_BINARY"},
            };
        }

        SqlCDataTypeUtilities::SqlCDataTypeUtilities() {}

        SqlCDataTypeUtilities::~SqlCDataTypeUtilities() {}

        bool SqlCDataTypeUtilities::IsCharacterOrBinaryType(int16_t in_cType) const
        {
            return (SQL_C_CHAR == in_cType) || (SQL_C_WCHAR == in_cType) || (SQL_C_BINARY == in_cType);
        }

        bool SqlCDataTypeUtilities::IsApproximateNumericType(int16_t in_cType) const
        {
            return (SQL_C_FLOAT == in_cType) || (SQL_C_DOUBLE == in_cType);
        }

        bool SqlCDataTypeUtilities::IsExactNumericType(int16_t in_cType) const
        {
            return SQL_C_NUMERIC == in_cType;
        }

        bool SqlCDataTypeUtilities::IsDatetimeType(int16_t in_cType) const
        {
            return (SQL_C_TYPE_DATE == in_cType) || (SQL_C_TYPE_TIME == in_cType) || IsTimeType(in_cType);
        }

        // Takes the codes with an explicit sign, such as SQL_C_SLONG, as well as those without
        // one, such as SQL_C_LONG. SQL_C_BIT is not counted as an integer.
        bool SqlCDataTypeUtilities::IsIntegerType(int16_t in_cType) const
        {
            switch (in_cType)
            {
            case SQL_C_UTINYINT:
            case SQL_C_UBIGINT:
            case SQL_C_STINYINT:
            case SQL_C_SBIGINT:
            case SQL_C_ULONG:
            case SQL_C_USHORT:
            case SQL_C_SLONG:
            case SQL_C_SSHORT:
            case SQL_C_TINYINT:
            case SQL_C_LONG:
            case SQL_C_SHORT:
                return true;
            default:
                return false;
            }
        }

        bool SqlCDataTypeUtilities::IsIntervalType(int16_t in_cType) const
        {
            // The ODBC interval codes are contiguous, 101 for SQL_C_INTERVAL_YEAR to 113 for
            // SQL_C_INTERVAL_MINUTE_TO_SECOND, so a range test covers all thirteen.
            return (in_cType >= SQL_C_INTERVAL_YEAR) && (in_cType <= SQL_C_INTERVAL_MINUTE_TO_SECOND);
        }

        // While this returns false, the metadata factory sends no code to its custom creation
        // path.
        bool SqlCDataTypeUtilities::IsSupportedCustomType(int16_t) const
        {
            return false;
        }

        bool SqlCDataTypeUtilities::IsSupportedCustomMetadataField(int16_t, int16_t) const
        {
            return false;
        }

        // Gives the same type for every field, so the answer means something only for a field that
        // IsSupportedCustomMetadataField accepts.
        AttributeType SqlCDataTypeUtilities::GetCustomMetadataFieldType(int16_t) const
        {
            return ATTR_UINT32;
        }

        // Timestamps count as time types because they carry a time of day; pure date codes do not.
        // The older codes and the SQL_C_TYPE_ codes are distinct numbers, so both are tested.
        bool SqlCDataTypeUtilities::IsTimeType(int16_t in_cType) const
        {
            return (SQL_C_TIME == in_cType) || (SQL_C_TIMESTAMP == in_cType) || (SQL_C_TYPE_TIME == in_cType) ||
                   (SQL_C_TYPE_TIMESTAMP == in_cType);
        }

        // Scans the table for the code and falls back to the number as text, so an unknown code
        // still gives a usable string. SQL_C_LONG gives "SQL_C_LONG", while SQL_C_DEFAULT, which
        // has no entry, gives "99".
        kadro_wstring SqlCDataTypeUtilities::GetStringForCType(int16_t in_cType) const
        {
            for (const CUtilName& entry : CUTIL_NAMES)
            {
                if (entry.cType == in_cType)
                {
                    return kadro_wstring(reinterpret_cast<const unsigned char*>(entry.name), -3, ENC_UTF_8);
                }
            }
            return NumberConverter::ConvertInt16ToWString(in_cType);
        }

        // Lists the types that need no precision and answers true for the rest. SQL_C_NUMERIC,
        // SQL_C_DOUBLE and the interval types therefore give true, and so does a code that is not
        // known here: a new type that needs no precision must be added to the list.
        bool SqlCDataTypeUtilities::RequiresPrecision(int16_t in_cType) const
        {
            switch (in_cType)
            {
            case SQL_C_UTINYINT:
            case SQL_C_UBIGINT:
            case SQL_C_STINYINT:
            case SQL_C_SBIGINT:
            case SQL_C_ULONG:
            case SQL_C_USHORT:
            case SQL_C_SLONG:
            case SQL_C_SSHORT:
            case SQL_C_WCHAR:
            case SQL_C_TINYINT:
            case SQL_C_BINARY:
            case SQL_C_CHAR:
            case SQL_C_LONG:
            case SQL_C_SHORT:
            case SQL_C_DATE:
            case SQL_C_TYPE_DATE:
            case SQL_C_DEFAULT:
                return false;
            default:
                return true;
            }
        }

        // Only codes that name themselves unsigned count. SQL_C_TINYINT, SQL_C_SHORT and
        // SQL_C_LONG name no sign and give false, which ChangeSignedness relies on when it asks
        // about them.
        bool SqlCDataTypeUtilities::IsUnsigned(int16_t in_cType) const
        {
            return (SQL_C_UTINYINT == in_cType) || (SQL_C_UBIGINT == in_cType) || (SQL_C_ULONG == in_cType) ||
                   (SQL_C_USHORT == in_cType);
        }

        // Returns whether the signedness of the C type should be applied for this pair of types,
        // and puts that signedness in out_isUnsigned. For the integer cases the output is written
        // even when the result is false; for other C types it is left untouched, so the caller
        // must look at the result first.
        bool SqlCDataTypeUtilities::ChangeSignedness(const SqlCTypeMetadata& in_cMetadata,
                                                     const SqlTypeMetadata& in_sqlMetadata, bool& out_isUnsigned) const
        {
            const int16_t sqlType = in_sqlMetadata.GetSqlType();
            switch (in_cMetadata.GetCType())
            {
            case SQL_C_UTINYINT:
            case SQL_C_UBIGINT:
            case SQL_C_ULONG:
            case SQL_C_USHORT:
                out_isUnsigned = true;
                return true;
            case SQL_C_STINYINT:
                out_isUnsigned = false;
                return true;
            case SQL_C_TINYINT:
                out_isUnsigned = IsUnsigned(SQL_C_TINYINT);
                return true;
            // A signed 64-bit target holds the signed and unsigned range of narrower integers, for
            // example 4294967295 from a 32-bit one, so only SQL_BIGINT gives true.
            case SQL_C_SBIGINT:
                out_isUnsigned = false;
                return SQL_BIGINT == sqlType;
            // With 32 bits, SQL_INTEGER is no longer narrower than the target and joins
            // SQL_BIGINT.
            case SQL_C_SLONG:
                out_isUnsigned = false;
                return (SQL_BIGINT == sqlType) || (SQL_INTEGER == sqlType);
            case SQL_C_LONG:
                out_isUnsigned = IsUnsigned(SQL_C_LONG);
                return out_isUnsigned || (SQL_BIGINT == sqlType) || (SQL_INTEGER == sqlType);
            // Tests for the one exception instead: SQL_TINYINT fits a signed short either way, 0
            // to 255 or -128 to 127. Non-integer SQL types also give true here, unlike in the
            // wider cases.
            case SQL_C_SSHORT:
                out_isUnsigned = false;
                return SQL_TINYINT != sqlType;
            case SQL_C_SHORT:
                out_isUnsigned = IsUnsigned(SQL_C_SHORT);
                return out_isUnsigned || (SQL_TINYINT != sqlType);
            default:
                return false;
            }
        }
    }
}
