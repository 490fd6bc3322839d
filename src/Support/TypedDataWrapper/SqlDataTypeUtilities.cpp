/*
 * Answers questions about ODBC SQL type codes: the family a code belongs to, its name, column
 * size, OLE DB type number, verbose type and subcode. The predicates are layered, with broad ones
 * calling narrow ones, so a code added to a narrow family reaches the broad ones too. One name
 * table drives both the lookup by code and the map from name to code that the constructor fills.
 * Codes outside the known sets do not fail; they give false, zero or an unknown name, or come back
 * unchanged.
 */
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"

#include "Support/TypedDataWrapper/TypedDataWrapperConstants.h"

#include <sqlext.h>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            struct SqlUtilName
            {
                int16_t sqlType;
                // The address is stored, not a copy, so the table can be built without reading the
                // string, which may be initialised in another source file.
                const kadro_wstring* name;
            };

            // The names of GetStringForSqlType, also the keys of the type-name map.
            const SqlUtilName SQLUTIL_NAMES[] = {
                {SQL_CHAR, &TN_CHAR},
                {SQL_NUMERIC, &TN_NUMERIC},
                {SQL_DECIMAL, &TN_DECIMAL},
                {SQL_INTEGER, &TN_INTEGER},
                {SQL_SMALLINT, &TN_SMALLINT},
                {SQL_FLOAT, &TN_FLOAT},
                {SQL_REAL, &TN_REAL},
                {SQL_DOUBLE, &TN_DOUBLE},
                {SQL_DATE, &TN_DATE},
                {SQL_TIME, &TN_TIME},
                {SQL_TIMESTAMP, &TN_TIMESTAMP},
                {SQL_VARCHAR, &TN_VARCHAR},
                {SQL_TYPE_DATE, &TN_TYPE_DATE},
                {SQL_TYPE_TIME, &TN_TYPE_TIME},
                {SQL_TYPE_TIMESTAMP, &TN_TYPE_TIMESTAMP},
                {SQL_INTERVAL_YEAR, &TN_INTERVAL_YEAR},
                {SQL_INTERVAL_MONTH, &TN_INTERVAL_MONTH},
                {SQL_INTERVAL_DAY, &TN_INTERVAL_DAY},
                {SQL_INTERVAL_HOUR, &TN_INTERVAL_HOUR},
                {SQL_INTERVAL_MINUTE, &TN_INTERVAL_MINUTE},
                {SQL_INTERVAL_SECOND, &TN_INTERVAL_SECOND},
                {SQL_INTERVAL_YEAR_TO_MONTH, &TN_INTERVAL_YEAR_TO_MONTH},
                {SQL_INTERVAL_DAY_TO_HOUR, &TN_INTERVAL_DAY_TO_HOUR},
                {SQL_INTERVAL_DAY_TO_MINUTE, &TN_INTERVAL_DAY_TO_MINUTE},
                {SQL_INTERVAL_DAY_TO_SECOND, &TN_INTERVAL_DAY_TO_SECOND},
                {SQL_INTERVAL_HOUR_TO_MINUTE, &TN_INTERVAL_HOUR_TO_MINUTE},
                {SQL_INTERVAL_HOUR_TO_SECOND, &TN_INTERVAL_HOUR_TO_SECOND},
                {SQL_INTERVAL_MINUTE_TO_SECOND, &TN_INTERVAL_MINUTE_TO_SECOND},
                {SQL_GUID, &TN_GUID},
                {SQL_WLONGVARCHAR, &TN_WLONGVARCHAR},
                {SQL_WVARCHAR, &TN_WVARCHAR},
                {SQL_WCHAR, &TN_WCHAR},
                {SQL_BIT, &TN_BIT},
                {SQL_TINYINT, &TN_TINYINT},
                {SQL_BIGINT, &TN_BIGINT},
                {SQL_LONGVARBINARY, &TN_LONGVARBINARY},
                {SQL_VARBINARY, &TN_VARBINARY},
                {SQL_BINARY, &TN_BINARY},
                {SQL_LONGVARCHAR, &TN_LONGVARCHAR},
            };

            // Enumerator names of the SQL side, TDW_SQL_CHAR (39) to TDW_SQL_GUID (78).
            const char* const SQLUTIL_TDW_NAMES[] = {
                "TDW_SQL_CHAR",
                "TDW_SQL_VARCHAR",
                "TDW_SQL_LONGVARCHAR",
                "TDW_SQL_WCHAR",
                "TDW_SQL_WVARCHAR",
                "TDW_SQL_WLONGVARCHAR",
                "TDW_SQL_BIT",
                "TDW_SQL_BINARY",
                "TDW_SQL_VARBINARY",
                "TDW_SQL_LONGVARBINARY",
                "TDW_SQL_NUMERIC",
                "TDW_SQL_DECIMAL",
                "TDW_SQL_STINYINT",
                "TDW_SQL_UTINYINT",
                "TDW_SQL_SSMALLINT",
                "TDW_SQL_USMALLINT",
                "TDW_SQL_SINTEGER",
                "TDW_SQL_UINTEGER",
                "TDW_SQL_SBIGINT",
                "TDW_SQL_UBIGINT",
                "TDW_SQL_REAL",
                "TDW_SQL_FLOAT",
                "TDW_SQL_DOUBLE",
                "TDW_SQL_TYPE_DATE",
                "TDW_SQL_TYPE_TIME",
                "TDW_SQL_TYPE_TIMESTAMP",
                "TDW_SQL_INTERVAL_DAY",
                "TDW_SQL_INTERVAL_DAY_TO_HOUR",
                "TDW_SQL_INTERVAL_DAY_TO_MINUTE",
                "TDW_SQL_INTERVAL_DAY_TO_SECOND",
                "TDW_SQL_INTERVAL_HOUR",
                "TDW_SQL_INTERVAL_HOUR_TO_MINUTE",
                "TDW_SQL_INTERVAL_HOUR_TO_SECOND",
                "TDW_SQL_INTERVAL_MINUTE",
                "TDW_SQL_INTERVAL_MINUTE_TO_SECOND",
                "TDW_SQL_INTERVAL_MONTH",
                "TDW_SQL_INTERVAL_SECOND",
                "TDW_SQL_INTERVAL_YEAR",
                "TDW_SQL_INTERVAL_YEAR_TO_MONTH",
                "TDW_SQL_GUID",
            };
            // The names are found by position, so a missing or extra one would shift the rest. The
            // check counts 78 - 39 + 1 = 40 entries but cannot see two names swapped, so the order
            // has to be kept in step with TDWType by hand.
            static_assert(sizeof(SQLUTIL_TDW_NAMES) / sizeof(SQLUTIL_TDW_NAMES[0]) == TDW_SQL_GUID - TDW_SQL_CHAR + 1,
                          "one name per SQL-side type");

            // The names are plain ASCII, which is also valid UTF-8, so the bytes can be handed
            // over unconverted; the cast only changes the pointer type.
            kadro_wstring SqlUtilAscii(const char* in_text)
            {
                return kadro_wstring(reinterpret_cast<const unsigned char*>(in_text), -3, ENC_UTF_8);
            }
        }

        SqlDataTypeUtilities::SqlDataTypeUtilities()
        {
            InitializeSqlTypeMap();
        }

        SqlDataTypeUtilities::~SqlDataTypeUtilities() {}

        // Fills the reverse lookup from name to code. Because of the plain assignment, a name
        // listed twice would keep the code of its last row, while GetStringForSqlType takes the
        // first row that matches a code.
        void SqlDataTypeUtilities::InitializeSqlTypeMap()
        {
            for (const SqlUtilName& entry : SQLUTIL_NAMES)
            {
                m_sqlTypeMap[*entry.name] = entry.sqlType;
            }
        }

        bool SqlDataTypeUtilities::IsAnyCharacterType(int16_t in_sqlType) const
        {
            return IsCharacterType(in_sqlType) || IsWideCharacterType(in_sqlType);
        }

        bool SqlDataTypeUtilities::IsApproximateNumericType(int16_t in_sqlType) const
        {
            return (SQL_FLOAT == in_sqlType) || (SQL_REAL == in_sqlType) || (SQL_DOUBLE == in_sqlType);
        }

        bool SqlDataTypeUtilities::IsBinaryType(int16_t in_sqlType) const
        {
            return (SQL_BINARY == in_sqlType) || (SQL_VARBINARY == in_sqlType) || (SQL_LONGVARBINARY == in_sqlType);
        }

        // Narrow text only: SQL_WCHAR and its relatives give false here.
        bool SqlDataTypeUtilities::IsCharacterType(int16_t in_sqlType) const
        {
            return (SQL_CHAR == in_sqlType) || (SQL_VARCHAR == in_sqlType) || (SQL_LONGVARCHAR == in_sqlType);
        }

        bool SqlDataTypeUtilities::IsCharacterOrBinaryType(int16_t in_sqlType) const
        {
            return IsBinaryType(in_sqlType) || IsCharacterType(in_sqlType) || IsWideCharacterType(in_sqlType);
        }

        // Accepts both generations of codes: SQL_DATE is the ODBC 2 form and SQL_TYPE_DATE the
        // ODBC 3 form. IsTimeType brings in the time and timestamp pairs, so only the dates are
        // listed here.
        bool SqlDataTypeUtilities::IsDatetimeType(int16_t in_sqlType) const
        {
            return (SQL_DATE == in_sqlType) || (SQL_TYPE_DATE == in_sqlType) || IsTimeType(in_sqlType);
        }

        // Integers are exact too but are left out; IsNumericType joins the three groups.
        bool SqlDataTypeUtilities::IsExactNumericType(int16_t in_sqlType) const
        {
            return (SQL_NUMERIC == in_sqlType) || (SQL_DECIMAL == in_sqlType);
        }

        bool SqlDataTypeUtilities::IsIntegerType(int16_t in_sqlType) const
        {
            return (SQL_TINYINT == in_sqlType) || (SQL_BIGINT == in_sqlType) || (SQL_INTEGER == in_sqlType) ||
                   (SQL_SMALLINT == in_sqlType);
        }

        // Relies on the ODBC interval codes being contiguous, from 101 for SQL_INTERVAL_YEAR to
        // 113 for SQL_INTERVAL_MINUTE_TO_SECOND. The verbose code SQL_INTERVAL (10) lies outside
        // the range and gives false.
        bool SqlDataTypeUtilities::IsIntervalType(int16_t in_sqlType) const
        {
            return (in_sqlType >= SQL_INTERVAL_YEAR) && (in_sqlType <= SQL_INTERVAL_MINUTE_TO_SECOND);
        }

        // Takes the long type from each of the narrow, binary and wide families.
        bool SqlDataTypeUtilities::IsLOBType(int16_t in_sqlType) const
        {
            return (SQL_LONGVARCHAR == in_sqlType) || (SQL_LONGVARBINARY == in_sqlType) ||
                   (SQL_WLONGVARCHAR == in_sqlType);
        }

        bool SqlDataTypeUtilities::IsNumericType(int16_t in_sqlType) const
        {
            return IsApproximateNumericType(in_sqlType) || IsExactNumericType(in_sqlType) || IsIntegerType(in_sqlType);
        }

        // No custom type is known at this level, so IsSupportedType rests on the standard families
        // alone.
        bool SqlDataTypeUtilities::IsSupportedCustomType(int16_t) const
        {
            return false;
        }

        bool SqlDataTypeUtilities::IsSupportedType(int16_t in_sqlType) const
        {
            return IsCharacterOrBinaryType(in_sqlType) || IsNumericType(in_sqlType) || IsDatetimeType(in_sqlType) ||
                   IsIntervalType(in_sqlType) || IsGUIDType(in_sqlType) || IsSupportedCustomType(in_sqlType);
        }

        // Timestamps count as time types because they hold a time of day; a plain date does not,
        // which is why IsDatetimeType has to add it.
        bool SqlDataTypeUtilities::IsTimeType(int16_t in_sqlType) const
        {
            return (SQL_TIME == in_sqlType) || (SQL_TIMESTAMP == in_sqlType) || (SQL_TYPE_TIME == in_sqlType) ||
                   (SQL_TYPE_TIMESTAMP == in_sqlType);
        }

        bool SqlDataTypeUtilities::IsGUIDType(int16_t in_sqlType) const
        {
            return SQL_GUID == in_sqlType;
        }

        bool SqlDataTypeUtilities::IsWideCharacterType(int16_t in_sqlType) const
        {
            return (SQL_WCHAR == in_sqlType) || (SQL_WVARCHAR == in_sqlType) || (SQL_WLONGVARCHAR == in_sqlType);
        }

        bool SqlDataTypeUtilities::IsSupportedCustomMetadataField(int16_t, int16_t) const
        {
            return false;
        }

        // The field argument is ignored. IsSupportedCustomMetadataField accepts no field at this
        // level, so a caller that asks it first has no reason to use this answer.
        AttributeType SqlDataTypeUtilities::GetCustomMetadataFieldType(int16_t) const
        {
            return ATTR_UINT32;
        }

        // Sizes count decimal digits for numbers and characters for dates, intervals and GUIDs.
        // Zero means that no fixed size is known here, as for character and binary types,
        // SQL_NUMERIC and SQL_DECIMAL, so it must not be taken as a real width. The unsigned flag
        // matters only for SQL_BIGINT.
        uint32_t SqlDataTypeUtilities::GetColumnSizeForSqlType(int16_t in_sqlType, bool in_isUnsigned) const
        {
            switch (in_sqlType)
            {
            case SQL_INTEGER:
            case SQL_DATE:
            case SQL_TYPE_DATE:
                // Both meanings come to 10: 2147483647 and 4294967295 have ten digits, and
                // yyyy-mm-dd has ten characters.
                return 10;
            case SQL_SMALLINT:
                return 5;
            case SQL_REAL:
                return 7;
            case SQL_DOUBLE:
            case SQL_INTERVAL_HOUR_TO_SECOND:
                return 15;
            case SQL_INTERVAL_YEAR:
            case SQL_INTERVAL_MONTH:
            case SQL_INTERVAL_DAY:
            case SQL_INTERVAL_HOUR:
            case SQL_INTERVAL_MINUTE:
                return 2;
            case SQL_INTERVAL_SECOND:
                // Two digits of seconds, a point and six fraction digits: 2 + 1 + 6 = 9. The
                // longer intervals that end in seconds count the same six.
                return 9;
            case SQL_INTERVAL_YEAR_TO_MONTH:
            case SQL_INTERVAL_DAY_TO_HOUR:
            case SQL_INTERVAL_HOUR_TO_MINUTE:
                return 5;
            case SQL_INTERVAL_DAY_TO_MINUTE:
                return 8;
            case SQL_INTERVAL_DAY_TO_SECOND:
                // The text dd hh:mm:ss.ffffff takes 2 + 1 + 8 + 7 = 18 characters.
                return 18;
            case SQL_INTERVAL_MINUTE_TO_SECOND:
                return 12;
            case SQL_GUID:
                return 36;
            case SQL_BIT:
                return 1;
            case SQL_TINYINT:
                return 3;
            case SQL_BIGINT:
                // The largest signed value, 9223372036854775807, has 19 digits; the largest
                // unsigned one, 18446744073709551615, has 20.
                return in_isUnsigned ? 20 : 19;
            default:
                return 0;
            }
        }

        // Scans the table rather than the map, since the map is keyed by name. An unlisted code
        // gives TN_UNKNOWN, which is not one of the names the table puts into the map.
        kadro_wstring SqlDataTypeUtilities::GetStringForSqlType(int16_t in_sqlType) const
        {
            for (const SqlUtilName& entry : SQLUTIL_NAMES)
            {
                if (entry.sqlType == in_sqlType)
                {
                    return *entry.name;
                }
            }
            return TN_UNKNOWN;
        }

        kadro_wstring SqlDataTypeUtilities::GetStringForTDWType(TDWType in_type) const
        {
            if ((in_type >= TDW_SQL_CHAR) && (in_type <= TDW_SQL_GUID))
            {
                // The index starts at zero for TDW_SQL_CHAR: TDW_SQL_GUID gives 78 - 39 = 39, the
                // last of the 40 names. The range test above keeps it inside the table.
                return SqlUtilAscii(SQLUTIL_TDW_NAMES[in_type - TDW_SQL_CHAR]);
            }
            // C-side types end up with the same text as TDW_SQL_NOTYPE, so the result cannot tell
            // them apart.
            return SqlUtilAscii((TDW_SQL_CUSTOM == in_type) ? "TDW_SQL_CUSTOM" : "TDW_SQL_NOTYPE");
        }

        // The flag is true for signed, the reverse of the one in GetColumnSizeForSqlType, so the
        // same variable cannot serve both calls. It matters only for the four integer types. An
        // unmapped type gives zero.
        uint16_t SqlDataTypeUtilities::GetDBTYPEForSQLType(int16_t in_sqlType, bool in_isSigned)
        {
            switch (in_sqlType)
            {
            case SQL_CHAR:
            case SQL_VARCHAR:
            case SQL_LONGVARCHAR:
            case SQL_INTERVAL_SECOND:
            case SQL_INTERVAL_YEAR_TO_MONTH:
            case SQL_INTERVAL_DAY_TO_HOUR:
            case SQL_INTERVAL_DAY_TO_MINUTE:
            case SQL_INTERVAL_DAY_TO_SECOND:
            case SQL_INTERVAL_HOUR_TO_MINUTE:
            case SQL_INTERVAL_HOUR_TO_SECOND:
            case SQL_INTERVAL_MINUTE_TO_SECOND:
                // An integer cannot hold several fields, nor seconds with a fraction, so these
                // intervals are reported as strings; the single-field ones without a fraction
                // become a four-byte integer further down.
                return 129; // DBTYPE_STR
            case SQL_WCHAR:
            case SQL_WVARCHAR:
            case SQL_WLONGVARCHAR:
                return 130; // DBTYPE_WSTR
            case SQL_BINARY:
            case SQL_VARBINARY:
            case SQL_LONGVARBINARY:
                return 128; // DBTYPE_BYTES
            case SQL_NUMERIC:
                return 131; // DBTYPE_NUMERIC
            case SQL_DECIMAL:
                return 14; // DBTYPE_DECIMAL
            case SQL_INTEGER:
                return in_isSigned ? 3 : 19; // DBTYPE_I4, DBTYPE_UI4
            case SQL_SMALLINT:
                return in_isSigned ? 2 : 18; // DBTYPE_I2, DBTYPE_UI2
            case SQL_TINYINT:
                return in_isSigned ? 16 : 17; // DBTYPE_I1, DBTYPE_UI1
            case SQL_BIGINT:
                return in_isSigned ? 20 : 21; // DBTYPE_I8, DBTYPE_UI8
            case SQL_FLOAT:
            case SQL_REAL:
                return 4; // DBTYPE_R4
            case SQL_DOUBLE:
                return 5; // DBTYPE_R8
            case SQL_DATE:
            case SQL_TYPE_DATE:
                return 133; // DBTYPE_DBDATE
            case SQL_TIME:
            case SQL_TYPE_TIME:
                return 134; // DBTYPE_DBTIME
            case SQL_TIMESTAMP:
            case SQL_TYPE_TIMESTAMP:
                return 135; // DBTYPE_DBTIMESTAMP
            case SQL_INTERVAL_YEAR:
            case SQL_INTERVAL_MONTH:
            case SQL_INTERVAL_DAY:
            case SQL_INTERVAL_HOUR:
            case SQL_INTERVAL_MINUTE:
                return 3; // DBTYPE_I4
            case SQL_GUID:
                return 72; // DBTYPE_GUID
            case SQL_BIT:
                return 11; // DBTYPE_BOOL
            default:
                return 0; // DBTYPE_EMPTY
            }
        }

        // Folds the concise codes into their group: 93 (SQL_TYPE_TIMESTAMP) gives SQL_DATETIME and
        // 110 gives SQL_INTERVAL, while other types are their own verbose type. Pass concise codes
        // only: in ODBC 10 is both SQL_TIME and SQL_INTERVAL, and here it is read as SQL_TIME.
        int16_t SqlDataTypeUtilities::GetVerboseTypeFromConciseType(int16_t in_sqlType)
        {
            if (((in_sqlType >= SQL_DATE) && (in_sqlType <= SQL_TIMESTAMP)) ||
                ((in_sqlType >= SQL_TYPE_DATE) && (in_sqlType <= SQL_TYPE_TIMESTAMP)))
            {
                return SQL_DATETIME;
            }
            if ((in_sqlType >= SQL_INTERVAL_YEAR) && (in_sqlType <= SQL_INTERVAL_MINUTE_TO_SECOND))
            {
                return SQL_INTERVAL;
            }
            return in_sqlType;
        }

        // Gives the subcode that tells members of one verbose type apart, or zero for a type
        // without one. The subcode means nothing without the verbose type, as both groups count
        // from 1: SQL_CODE_DATE and the code for a year interval are both 1.
        int16_t SqlDataTypeUtilities::GetIntervalCodeFromConciseType(int16_t in_sqlType)
        {
            switch (in_sqlType)
            {
            case SQL_DATE:
            case SQL_TYPE_DATE:
                return SQL_CODE_DATE;
            case SQL_TIME:
            case SQL_TYPE_TIME:
                return SQL_CODE_TIME;
            case SQL_TIMESTAMP:
            case SQL_TYPE_TIMESTAMP:
                return SQL_CODE_TIMESTAMP;
            default:
                break;
            }
            // The interval codes 101..113 carry their subcode 1..13 in order.
            if ((in_sqlType >= SQL_INTERVAL_YEAR) && (in_sqlType <= SQL_INTERVAL_MINUTE_TO_SECOND))
            {
                // SQL_INTERVAL_DAY_TO_SECOND is 110 and gives 10.
                return static_cast<int16_t>(in_sqlType - 100);
            }
            return 0;
        }
    }
}
