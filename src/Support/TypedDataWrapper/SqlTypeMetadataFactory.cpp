/*
 * Fills SqlTypeMetadata objects for ODBC type codes, from a table with one row per standard type
 * and from group set-ups for decimals, doubles and intervals. Creating metadata, resetting it to a
 * type's defaults and changing its sign each ask a custom hook first and take the standard path
 * only when the hook declines. Creation and reset both end in the same set-up, which clears the
 * old type's flags, copies the row, runs the group's part and lets the metadata derive its
 * remaining state. That order matters, because the metadata's setters check values against the
 * flags and TDW type in place at the time.
 */
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"

#include "Support/AutoPtr.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/TypedDataWrapperConstants.h"
#include "Support/kadro_wstring.h"
#include "TDWThrow.h"

#include <sqlext.h>

#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // What the group of a standard type decides beyond its row: flags, literal texts,
            // signedness and which group set-up fills the numbers.
            enum SqlStdKind
            {
                SQLSTD_NOTYPE,
                SQLSTD_CHAR,
                SQLSTD_WCHAR,
                SQLSTD_BINARY,
                SQLSTD_BIT,
                // NUMERIC and DECIMAL. Their octet length is derived from the precision and not
                // read from the row.
                SQLSTD_EXACT,
                SQLSTD_INTEGER,
                SQLSTD_REAL,
                // Both FLOAT and DOUBLE; REAL has its own kind because its numbers come from its
                // row.
                SQLSTD_DOUBLE,
                SQLSTD_DATE,
                // Times and timestamps. Unlike DATE they also get the time flag, which makes
                // precision apply to them.
                SQLSTD_TIME,
                SQLSTD_INTERVAL,
                // Intervals ending in seconds, which start with 6 fraction digits where the other
                // intervals have none.
                SQLSTD_INTERVAL_SECONDS,
                SQLSTD_GUID
            };

            // One standard type. The numbers of the EXACT, DOUBLE and interval kinds come from
            // their group set-ups, and the integer twins from SetStandardTypeSign; their cells
            // here hold the signed form.
            struct SqlStdRow
            {
                // The search key. SqlStdFindRow returns the first match, so a code may appear in
                // one row only.
                int16_t sqlType;
                // Not unique: SQL_DATE and SQL_TYPE_DATE share TDW_SQL_TYPE_DATE, and the time and
                // timestamp pairs do likewise.
                TDWType tdwType;
                // The full constant with its prefix; the metadata gets the shortened form from
                // SqlStdStoredTypeName.
                const kadro_wstring* typeName;
                const kadro_wstring* localTypeName;
                // Zero for character and binary types, whose size follows from the length passed
                // to GetColumnSize.
                uint32_t columnSize;
                uint32_t displaySize;
                uint64_t octetLength;
                int16_t precision;
                // Goes to SetLengthOrIntervalPrecision, so it is not the octet length.
                uint64_t length;
                int32_t radix;
                // Null in the rows of the EXACT, DOUBLE and interval kinds, whose set-ups supply
                // the text themselves. A row of any other kind needs a real pointer, because the
                // set-up dereferences it.
                const kadro_wstring* createParams;
                bool isLOB;
                SqlStdKind kind;
            };

            // Rows are searched one by one, so their order is free. The interval sizes assume the
            // defaults of SetupIntervalMetadata, 2 leading digits and 6 fraction digits where
            // there are seconds: HOUR TO SECOND is 2 + 6 + 7 = 15 characters, and 16 with a sign.
            // A change to those defaults has to be carried into these cells.
            const SqlStdRow SQLSTD_ROWS[] = {
                {SQL_UNKNOWN_TYPE, TDW_SQL_NOTYPE, &EMPTY_WSTR, &EMPTY_WSTR, 0, 0, 0, 1, 1, 0, &EMPTY_WSTR, false,
                 SQLSTD_NOTYPE},
                {SQL_CHAR, TDW_SQL_CHAR, &TN_CHAR, &LTN_CHAR, 0, 0, 0, 1, 1, 0, &CP_LENGTH, false, SQLSTD_CHAR},
                {SQL_VARCHAR, TDW_SQL_VARCHAR, &TN_VARCHAR, &LTN_VARCHAR, 0, 0, 0, 1, 1, 0, &CP_LENGTH, false,
                 SQLSTD_CHAR},
                {SQL_LONGVARCHAR, TDW_SQL_LONGVARCHAR, &TN_LONGVARCHAR, &LTN_LONGVARCHAR, 0, 0, 0, 1, 1, 0, &CP_LENGTH,
                 true, SQLSTD_CHAR},
                {SQL_WCHAR, TDW_SQL_WCHAR, &TN_WCHAR, &LTN_WCHAR, 0, 0, 0, 0, 0, 0, &CP_MAX_LENGTH, false,
                 SQLSTD_WCHAR},
                {SQL_WVARCHAR, TDW_SQL_WVARCHAR, &TN_WVARCHAR, &LTN_WVARCHAR, 0, 0, 0, 0, 0, 0, &CP_LENGTH, false,
                 SQLSTD_WCHAR},
                {SQL_WLONGVARCHAR, TDW_SQL_WLONGVARCHAR, &TN_WLONGVARCHAR, &LTN_WLONGVARCHAR, 0, 0, 0, 0, 0, 0,
                 &CP_LENGTH, true, SQLSTD_WCHAR},
                {SQL_BIT, TDW_SQL_BIT, &TN_BIT, &LTN_BIT, 1, 1, 1, 1, 1, 0, &EMPTY_WSTR, false, SQLSTD_BIT},
                {SQL_BINARY, TDW_SQL_BINARY, &TN_BINARY, &LTN_BINARY, 0, 0, 0, 1, 1, 0, &CP_LENGTH, false,
                 SQLSTD_BINARY},
                {SQL_VARBINARY, TDW_SQL_VARBINARY, &TN_VARBINARY, &LTN_VARBINARY, 0, 0, 0, 1, 1, 0, &CP_LENGTH, false,
                 SQLSTD_BINARY},
                {SQL_LONGVARBINARY, TDW_SQL_LONGVARBINARY, &TN_LONGVARBINARY, &LTN_LONGVARBINARY, 0, 0, 0, 1, 1, 0,
                 &CP_LENGTH, true, SQLSTD_BINARY},
                {SQL_NUMERIC, TDW_SQL_NUMERIC, &TN_NUMERIC, &LTN_NUMERIC, 0, 0, 0, 0, 0, 0, nullptr, false,
                 SQLSTD_EXACT},
                {SQL_DECIMAL, TDW_SQL_DECIMAL, &TN_DECIMAL, &LTN_DECIMAL, 0, 0, 0, 0, 0, 0, nullptr, false,
                 SQLSTD_EXACT},
                {SQL_TINYINT, TDW_SQL_STINYINT, &TN_TINYINT, &LTN_STINYINT, 3, 4, 1, 3, 3, 10, &EMPTY_WSTR, false,
                 SQLSTD_INTEGER},
                {SQL_SMALLINT, TDW_SQL_SSMALLINT, &TN_SMALLINT, &LTN_SSMALLINT, 5, 6, 2, 5, 5, 10, &EMPTY_WSTR, false,
                 SQLSTD_INTEGER},
                {SQL_INTEGER, TDW_SQL_SINTEGER, &TN_INTEGER, &LTN_SINTEGER, 10, 11, 4, 10, 10, 10, &EMPTY_WSTR, false,
                 SQLSTD_INTEGER},
                // BIGINT's octet length is that of its text, not of the 8-byte value.
                {SQL_BIGINT, TDW_SQL_SBIGINT, &TN_BIGINT, &LTN_SBIGINT, 19, 20, 20, 19, 19, 10, &EMPTY_WSTR, false,
                 SQLSTD_INTEGER},
                {SQL_REAL, TDW_SQL_REAL, &TN_REAL, &LTN_REAL, 7, 14, 4, 24, 14, 2, &EMPTY_WSTR, false, SQLSTD_REAL},
                {SQL_FLOAT, TDW_SQL_FLOAT, &TN_FLOAT, &LTN_FLOAT, 15, 24, 0, 0, 0, 0, nullptr, false, SQLSTD_DOUBLE},
                {SQL_DOUBLE, TDW_SQL_DOUBLE, &TN_DOUBLE, &LTN_DOUBLE, 15, 24, 0, 0, 0, 0, nullptr, false,
                 SQLSTD_DOUBLE},
                {SQL_DATE, TDW_SQL_TYPE_DATE, &TN_DATE, &LTN_DATE, 10, 10, 6, 0, 10, 0, &EMPTY_WSTR, false,
                 SQLSTD_DATE},
                {SQL_TYPE_DATE, TDW_SQL_TYPE_DATE, &TN_TYPE_DATE, &LTN_TYPE_DATE, 10, 10, 6, 0, 10, 0, &EMPTY_WSTR,
                 false, SQLSTD_DATE},
                {SQL_TIME, TDW_SQL_TYPE_TIME, &TN_TIME, &LTN_TIME, 8, 8, 6, 0, 8, 0, &EMPTY_WSTR, false, SQLSTD_TIME},
                {SQL_TYPE_TIME, TDW_SQL_TYPE_TIME, &TN_TYPE_TIME, &LTN_TYPE_TIME, 8, 8, 6, 0, 8, 0, &EMPTY_WSTR, false,
                 SQLSTD_TIME},
                {SQL_TIMESTAMP, TDW_SQL_TYPE_TIMESTAMP, &TN_TIMESTAMP, &LTN_TIMESTAMP, 26, 26, 16, 6, 26, 0,
                 &EMPTY_WSTR, false, SQLSTD_TIME},
                {SQL_TYPE_TIMESTAMP, TDW_SQL_TYPE_TIMESTAMP, &TN_TYPE_TIMESTAMP, &LTN_TYPE_TIMESTAMP, 26, 26, 16, 6, 26,
                 0, &EMPTY_WSTR, false, SQLSTD_TIME},
                {SQL_INTERVAL_YEAR, TDW_SQL_INTERVAL_YEAR, &TN_INTERVAL_YEAR, &LTN_INTERVAL_YEAR, 2, 3, 0, 0, 0, 0,
                 nullptr, false, SQLSTD_INTERVAL},
                {SQL_INTERVAL_MONTH, TDW_SQL_INTERVAL_MONTH, &TN_INTERVAL_MONTH, &LTN_INTERVAL_MONTH, 2, 3, 0, 0, 0, 0,
                 nullptr, false, SQLSTD_INTERVAL},
                {SQL_INTERVAL_DAY, TDW_SQL_INTERVAL_DAY, &TN_INTERVAL_DAY, &LTN_INTERVAL_DAY, 2, 3, 0, 0, 0, 0, nullptr,
                 false, SQLSTD_INTERVAL},
                {SQL_INTERVAL_HOUR, TDW_SQL_INTERVAL_HOUR, &TN_INTERVAL_HOUR, &LTN_INTERVAL_HOUR, 2, 3, 0, 0, 0, 0,
                 nullptr, false, SQLSTD_INTERVAL},
                {SQL_INTERVAL_MINUTE, TDW_SQL_INTERVAL_MINUTE, &TN_INTERVAL_MINUTE, &LTN_INTERVAL_MINUTE, 2, 3, 0, 0, 0,
                 0, nullptr, false, SQLSTD_INTERVAL},
                {SQL_INTERVAL_SECOND, TDW_SQL_INTERVAL_SECOND, &TN_INTERVAL_SECOND, &LTN_INTERVAL_SECOND, 9, 10, 0, 0,
                 0, 0, nullptr, false, SQLSTD_INTERVAL_SECONDS},
                {SQL_INTERVAL_YEAR_TO_MONTH, TDW_SQL_INTERVAL_YEAR_TO_MONTH, &TN_INTERVAL_YEAR_TO_MONTH,
                 &LTN_INTERVAL_YEAR_TO_MONTH, 5, 6, 0, 0, 0, 0, nullptr, false, SQLSTD_INTERVAL},
                {SQL_INTERVAL_DAY_TO_HOUR, TDW_SQL_INTERVAL_DAY_TO_HOUR, &TN_INTERVAL_DAY_TO_HOUR,
                 &LTN_INTERVAL_DAY_TO_HOUR, 5, 6, 0, 0, 0, 0, nullptr, false, SQLSTD_INTERVAL},
                {SQL_INTERVAL_DAY_TO_MINUTE, TDW_SQL_INTERVAL_DAY_TO_MINUTE, &TN_INTERVAL_DAY_TO_MINUTE,
                 &LTN_INTERVAL_DAY_TO_MINUTE, 8, 9, 0, 0, 0, 0, nullptr, false, SQLSTD_INTERVAL},
                {SQL_INTERVAL_DAY_TO_SECOND, TDW_SQL_INTERVAL_DAY_TO_SECOND, &TN_INTERVAL_DAY_TO_SECOND,
                 &LTN_INTERVAL_DAY_TO_SECOND, 18, 19, 0, 0, 0, 0, nullptr, false, SQLSTD_INTERVAL_SECONDS},
                {SQL_INTERVAL_HOUR_TO_MINUTE, TDW_SQL_INTERVAL_HOUR_TO_MINUTE, &TN_INTERVAL_HOUR_TO_MINUTE,
                 &LTN_INTERVAL_HOUR_TO_MINUTE, 5, 6, 0, 0, 0, 0, nullptr, false, SQLSTD_INTERVAL},
                {SQL_INTERVAL_HOUR_TO_SECOND, TDW_SQL_INTERVAL_HOUR_TO_SECOND, &TN_INTERVAL_HOUR_TO_SECOND,
                 &LTN_INTERVAL_HOUR_TO_SECOND, 15, 16, 0, 0, 0, 0, nullptr, false, SQLSTD_INTERVAL_SECONDS},
                {SQL_INTERVAL_MINUTE_TO_SECOND, TDW_SQL_INTERVAL_MINUTE_TO_SECOND, &TN_INTERVAL_MINUTE_TO_SECOND,
                 &LTN_INTERVAL_MINUTE_TO_SECOND, 12, 13, 0, 0, 0, 0, nullptr, false, SQLSTD_INTERVAL_SECONDS},
                {SQL_GUID, TDW_SQL_GUID, &TN_GUID, &LTN_GUID, 36, 36, 16, 16, 36, 0, &EMPTY_WSTR, false, SQLSTD_GUID},
            };

            /// The row's type name as stored: the constants are "SQL_CHAR" ..., the stored names drop
            /// the prefix. Made once for all rows instead of cut at every set-up.
            const kadro_wstring& SqlStdStoredTypeName(const SqlStdRow& in_row)
            {
                // Built on the first call and kept until the program ends. The metadata is handed
                // references to these strings, so the vector must not grow or change once it has
                // been returned.
                static const std::vector<kadro_wstring> s_names = []
                {
                    const kadro_wstring prefix("SQL_");
                    std::vector<kadro_wstring> names;
                    for (const SqlStdRow& row : SQLSTD_ROWS)
                    {
                        // A name without the prefix is taken whole, which keeps one entry per row
                        // and the positions in step with the table.
                        names.push_back(row.typeName->StartsWith(prefix) ? row.typeName->Substr(prefix.GetLength())
                                                                         : *row.typeName);
                    }
                    return names;
                }();
                // The row's position in the table is the index, so the argument has to be an
                // element of SQLSTD_ROWS itself. A copy of a row would give a meaningless index.
                return s_names[static_cast<size_t>(&in_row - SQLSTD_ROWS)];
            }

            // Returns null for a code without a row and leaves the error to the caller.
            const SqlStdRow* SqlStdFindRow(int16_t in_sqlType)
            {
                for (const SqlStdRow& row : SQLSTD_ROWS)
                {
                    if (row.sqlType == in_sqlType)
                    {
                        return &row;
                    }
                }
                return nullptr;
            }

            // Reports both the type's name, as the utilities give it, and its number. Since it
            // does not return, callers may use a row pointer after the null check without an else
            // branch.
            [[noreturn]] void SqlStdThrowUnknownType(SqlDataTypeUtilities& in_utilities, int16_t in_sqlType)
            {
                TDW_THROW_SUPPORT(KD_ERR_INVALID_SQL_TYPE,
                                  LocalizableString(in_utilities.GetStringForSqlType(in_sqlType)),
                                  LocalizableString(NumberConverter::ConvertInt16ToWString(in_sqlType)));
            }

            // Sets the flags that the metadata's size methods and OnSqlTypeSet later branch on. It
            // only switches flags on, so those of an earlier type must have been cleared before.
            void SqlStdApplyKindFlags(SqlTypeMetadata& io_metadata, SqlStdKind in_kind)
            {
                switch (in_kind)
                {
                case SQLSTD_CHAR:
                    io_metadata.SetIsCharacterType(true);
                    break;
                case SQLSTD_WCHAR:
                    io_metadata.SetIsWideCharacterType(true);
                    break;
                case SQLSTD_BINARY:
                    io_metadata.SetIsBinaryType(true);
                    break;
                case SQLSTD_INTEGER:
                    io_metadata.SetIsIntegerType(true);
                    break;
                case SQLSTD_REAL:
                    io_metadata.SetIsApproximateNumericType(true);
                    break;
                case SQLSTD_DATE:
                    io_metadata.SetIsDatetimeType(true);
                    break;
                case SQLSTD_TIME:
                    io_metadata.SetIsDatetimeType(true);
                    io_metadata.SetIsTimeType(true);
                    break;
                default:
                    // The group set-ups set their own flags; no type, BIT and GUID have none.
                    break;
                }
            }
        }

        // The utilities pointer starts as null, which makes GetUtilities use the shared instance.
        // The two encodings taken here are the ones SetupStandardMetadata gives to wide character
        // types and to all the others.
        SqlTypeMetadataFactory::SqlTypeMetadataFactory() :
            m_sqlDataTypeUtilities(nullptr), m_databaseCharEncoding(kadro_wstring::s_databaseCharEncoding),
            m_databaseWCharEncoding(kadro_wstring::s_databaseWCharEncoding)
        {
        }

        SqlTypeMetadataFactory::~SqlTypeMetadataFactory() {}

        // The caller owns the returned object. Metadata from the custom hook is returned as it is,
        // without the standard set-up, so the hook has to deliver it complete.
        SqlTypeMetadata* SqlTypeMetadataFactory::CreateNewSqlTypeMetadata(int16_t in_sqlType, bool in_isUnsigned,
                                                                          TDWBufferOwnership in_ownership)
        {
            SqlTypeMetadata* custom = CreateNewCustomSqlTypeMetadata(in_sqlType, in_isUnsigned, in_ownership);
            if (nullptr != custom)
            {
                return custom;
            }
            // Held by an AutoPtr because the set-up throws for an unknown type; Detach gives up
            // ownership only once the object is ready.
            AutoPtr<SqlTypeMetadata> metadata(new SqlTypeMetadata(*this));
            SetupStandardMetadata(*metadata, in_sqlType, in_isUnsigned, in_ownership);
            return metadata.Detach();
        }

        // Turns existing metadata into the given type. A hook that returns true has done the whole
        // job, and nothing standard is applied on top.
        void SqlTypeMetadataFactory::SetTypeDefaults(int16_t in_sqlType, SqlTypeMetadata& io_metadata)
        {
            if (!SetCustomTypeDefaults(in_sqlType, io_metadata))
            {
                SetStandardTypeDefaults(in_sqlType, io_metadata);
            }
        }

        // Does nothing when the flag already has the wanted value. The hook is therefore asked
        // only for real changes and still sees the old flag when it runs.
        void SqlTypeMetadataFactory::SetTypeSign(SqlTypeMetadata& io_metadata, bool in_isUnsigned)
        {
            if (io_metadata.IsUnsigned() == in_isUnsigned)
            {
                return;
            }
            if (!SetCustomTypeSign(io_metadata, in_isUnsigned))
            {
                SetStandardTypeSign(io_metadata, in_isUnsigned);
            }
        }

        // Declines every type by default, which sends creation down the standard path.
        SqlTypeMetadata* SqlTypeMetadataFactory::CreateNewCustomSqlTypeMetadata(int16_t, bool, TDWBufferOwnership)
        {
            return nullptr;
        }

        // False means not handled, so SetTypeDefaults goes on with the standard defaults.
        bool SqlTypeMetadataFactory::SetCustomTypeDefaults(int16_t, SqlTypeMetadata&)
        {
            return false;
        }

        // False means not handled, so SetTypeSign goes on with the standard sign change.
        bool SqlTypeMetadataFactory::SetCustomTypeSign(SqlTypeMetadata&, bool)
        {
            return false;
        }

        // Used when a type is set without a stated sign. SQL_TINYINT alone starts unsigned, so its
        // defaults are TDW_SQL_UTINYINT with a display size of 3.
        bool SqlTypeMetadataFactory::GetStandardSignednessDefaults(int16_t in_sqlType)
        {
            return SQL_TINYINT == in_sqlType;
        }

        // Prefers the factory's own utilities and otherwise falls back on the singleton, so the
        // result is a usable reference even when none were supplied.
        SqlDataTypeUtilities& SqlTypeMetadataFactory::GetUtilities() const
        {
            return (nullptr != m_sqlDataTypeUtilities) ? *m_sqlDataTypeUtilities
                                                       : *SingletonWrapperT<SqlDataTypeUtilities>::GetInstance();
        }

        // Works on new metadata and on metadata that held another type before, so it writes the
        // type-dependent fields afresh instead of relying on constructor values. The flags and the
        // TDW type are replaced before any precision or length is set.
        void SqlTypeMetadataFactory::SetupStandardMetadata(SqlTypeMetadata& io_metadata, int16_t in_sqlType,
                                                           bool in_isUnsigned, TDWBufferOwnership in_ownership)
        {
            io_metadata.SetSqlType(in_sqlType);
            // SetPrecision and GetDisplaySize treat DECIMAL specially only while this is 0, so it
            // has to be reset before the decimal set-up runs.
            io_metadata.SetUserDataType(0);
            io_metadata.SetVerboseType(in_sqlType);
            // Without this, metadata that was an interval would still apply the limit of 9, and
            // REAL's precision of 24 would be refused.
            io_metadata.ClearTypeFlags();
            io_metadata.StoreIsUnsigned(in_isUnsigned);

            SqlDataTypeUtilities& utilities = GetUtilities();
            io_metadata.SetIntervalCode(utilities.GetIntervalCodeFromConciseType(in_sqlType));

            const SqlStdRow* row = SqlStdFindRow(in_sqlType);
            // The type code has been stored and the flags cleared by now, so metadata being reset
            // does not keep its former type when this throws.
            if (nullptr == row)
            {
                SqlStdThrowUnknownType(utilities, in_sqlType);
            }

            const SqlStdKind kind = row->kind;
            const bool isText = (SQLSTD_CHAR == kind) || (SQLSTD_WCHAR == kind);
            const bool isDatetime = (SQLSTD_DATE == kind) || (SQLSTD_TIME == kind);
            // The groups whose values vary in length; only they take the caller's buffer
            // ownership.
            const bool isVariable = isText || (SQLSTD_BINARY == kind);

            // Comes before SetPrecision, which reads the TDW type: one left over from a timestamp
            // would limit the new type's precision to 9.
            io_metadata.SetTDWType(row->tdwType);
            io_metadata.ReferTypeName(SqlStdStoredTypeName(*row));
            io_metadata.ReferLocalTypeName(*row->localTypeName);
            io_metadata.SetColumnSize(row->columnSize);
            io_metadata.SetDisplaySize(row->displaySize);
            io_metadata.SetScale(0);
            io_metadata.SetIsFixedPrecScale(false);
            // Binary literals have a prefix but no suffix, while text and datetime literals are
            // quoted on both sides.
            io_metadata.ReferLiteralPrefix((isText || isDatetime)    ? SINGLE_QUOTE_WSTR
                                           : (SQLSTD_BINARY == kind) ? BINARY_LITERAL_PREFIX_WSTR
                                                                     : EMPTY_WSTR);
            io_metadata.ReferLiteralSuffix((isText || isDatetime) ? SINGLE_QUOTE_WSTR : EMPTY_WSTR);
            io_metadata.SetEncoding((SQLSTD_WCHAR == kind) ? m_databaseWCharEncoding : m_databaseCharEncoding);
            // For types of fixed size the requested ownership is ignored and the buffer is always
            // owned.
            io_metadata.SetBufferOwnership(isVariable ? in_ownership : TDW_BUFFER_OWNED);
            io_metadata.SetIsWideType(SQLSTD_WCHAR == kind);
            // ODBC reports the non-numeric types as unsigned.
            io_metadata.StoreIsUnsigned((SQLSTD_INTEGER == kind) ? in_isUnsigned : (SQLSTD_REAL != kind));
            io_metadata.SetIsLOBType(row->isLOB);

            // Runs after the common fields because the group set-ups override some of them: the
            // EXACT and DOUBLE ones turn the unsigned flag off again, while the interval ones
            // leave it on.
            switch (kind)
            {
            case SQLSTD_EXACT:
                SetupDecimalNumericMetadata(io_metadata);
                break;
            case SQLSTD_DOUBLE:
                SetupDoubleFloatMetadata(io_metadata);
                break;
            case SQLSTD_INTERVAL:
                SetupNoSecondIntervalMetadata(io_metadata);
                break;
            case SQLSTD_INTERVAL_SECONDS:
                SetupSecondIntervalMetadata(io_metadata);
                break;
            default:
                io_metadata.SetOctetLength(row->octetLength);
                io_metadata.SetPrecision(row->precision);
                io_metadata.SetLengthOrIntervalPrecision(row->length);
                io_metadata.SetNumPrecRadix(row->radix);
                io_metadata.ReferCreateParams(*row->createParams);
                SqlStdApplyKindFlags(io_metadata, kind);
                break;
            }

            if (SQLSTD_INTEGER == kind)
            {
                // Called directly, since the flag already equals in_isUnsigned and SetTypeSign
                // would return at once. It replaces the signed numbers and names copied from the
                // row.
                SetStandardTypeSign(io_metadata, in_isUnsigned);
            }
            if (isDatetime)
            {
                // ODBC gives all datetime types one verbose type, SQL_DATETIME, and tells them
                // apart by a subcode, so the concise code stored at the start is replaced here.
                io_metadata.SetVerboseType(utilities.GetVerboseTypeFromConciseType(in_sqlType));
                io_metadata.SetIntervalCode(utilities.GetIntervalCodeFromConciseType(in_sqlType));
            }

            // Last, because it derives its result from the flags set above.
            io_metadata.OnSqlTypeSet();
        }

        // Resets the metadata to a type's defaults but carries over the values the new type is
        // meant to keep. They are read first, as the set-up overwrites all three.
        void SqlTypeMetadataFactory::SetStandardTypeDefaults(int16_t in_sqlType, SqlTypeMetadata& io_metadata)
        {
            const uint64_t length = io_metadata.GetLengthOrIntervalPrecision();
            const int16_t scale = io_metadata.GetScale();
            const int16_t precision = io_metadata.GetPrecision();

            // The present buffer ownership is passed back in, so character and binary types keep
            // it; the other types become owned.
            SetupStandardMetadata(io_metadata, in_sqlType, GetStandardSignednessDefaults(in_sqlType),
                                  io_metadata.GetBufferOwnership());

            switch (in_sqlType)
            {
            case SQL_NUMERIC:
            case SQL_DECIMAL:
                // Nothing is carried over: both types start again at precision 38 and scale 0.
                break;
            case SQL_INTEGER:
            case SQL_SMALLINT:
            case SQL_TINYINT:
            case SQL_BIGINT:
            case SQL_BIT:
            case SQL_LONGVARCHAR:
            case SQL_WCHAR:
            case SQL_WVARCHAR:
            case SQL_WLONGVARCHAR:
                // These types keep length, precision and scale. None of them is limited by
                // SetPrecision or SetLengthOrIntervalPrecision, so values left by the former type
                // are accepted.
                io_metadata.SetLengthOrIntervalPrecision(length);
                io_metadata.SetPrecision(precision);
                io_metadata.SetScale(scale);
                break;
            case SQL_CHAR:
            case SQL_VARCHAR:
            case SQL_REAL:
            case SQL_FLOAT:
            case SQL_DOUBLE:
            case SQL_GUID:
            case SQL_BINARY:
            case SQL_VARBINARY:
            case SQL_LONGVARBINARY:
            case SQL_INTERVAL_YEAR:
            case SQL_INTERVAL_MONTH:
            case SQL_INTERVAL_DAY:
            case SQL_INTERVAL_HOUR:
            case SQL_INTERVAL_MINUTE:
            case SQL_INTERVAL_SECOND:
            case SQL_INTERVAL_YEAR_TO_MONTH:
            case SQL_INTERVAL_DAY_TO_HOUR:
            case SQL_INTERVAL_DAY_TO_MINUTE:
            case SQL_INTERVAL_DAY_TO_SECOND:
            case SQL_INTERVAL_HOUR_TO_MINUTE:
            case SQL_INTERVAL_HOUR_TO_SECOND:
            case SQL_INTERVAL_MINUTE_TO_SECOND:
                // Length and precision stay at the new defaults. For intervals this also matters
                // because the flag is now set: an old length of 255 would be refused as more than
                // 9 digits.
                io_metadata.SetScale(scale);
                break;
            case SQL_DATE:
            case SQL_TIME:
            case SQL_TIMESTAMP:
            case SQL_TYPE_DATE:
            case SQL_TYPE_TIME:
            case SQL_TYPE_TIMESTAMP:
                // Precision stays at the row's value, 6 for timestamps and 0 for the others, and
                // scale stays at 0.
                io_metadata.SetLengthOrIntervalPrecision(length);
                break;
            default:
                // Reached by SQL_UNKNOWN_TYPE, which has a row and so passes the set-up. It can be
                // created as a type but has no defaults to reset to; codes without a row have
                // already thrown.
                SqlStdThrowUnknownType(GetUtilities(), in_sqlType);
            }
        }

        // Writes every sign-dependent field in both directions, so switching to unsigned and back
        // restores the signed values. It looks at the SQL type code, which is the same for both
        // signs, and not at the TDW type, which changes.
        void SqlTypeMetadataFactory::SetStandardTypeSign(SqlTypeMetadata& io_metadata, bool in_isUnsigned)
        {
            io_metadata.StoreIsUnsigned(in_isUnsigned);
            switch (io_metadata.GetSqlType())
            {
            case SQL_INTEGER:
                io_metadata.SetTDWType(in_isUnsigned ? TDW_SQL_UINTEGER : TDW_SQL_SINTEGER);
                // 4294967295 has 10 characters and -2147483648 has 11. The column size counts
                // digits without the sign, 10 either way, and needs no change.
                io_metadata.SetDisplaySize(in_isUnsigned ? 10 : 11);
                io_metadata.ReferLocalTypeName(in_isUnsigned ? LTN_UINTEGER : LTN_SINTEGER);
                break;
            case SQL_SMALLINT:
                io_metadata.SetTDWType(in_isUnsigned ? TDW_SQL_USMALLINT : TDW_SQL_SSMALLINT);
                // 65535 has 5 characters, -32768 has 6.
                io_metadata.SetDisplaySize(in_isUnsigned ? 5 : 6);
                io_metadata.ReferLocalTypeName(in_isUnsigned ? LTN_USMALLINT : LTN_SSMALLINT);
                break;
            case SQL_TINYINT:
                io_metadata.SetTDWType(in_isUnsigned ? TDW_SQL_UTINYINT : TDW_SQL_STINYINT);
                // 255 has 3 characters, -128 has 4.
                io_metadata.SetDisplaySize(in_isUnsigned ? 3 : 4);
                io_metadata.ReferLocalTypeName(in_isUnsigned ? LTN_UTINYINT : LTN_STINYINT);
                break;
            case SQL_BIGINT:
                // The display size keeps room for a sign either way.
                io_metadata.SetTDWType(in_isUnsigned ? TDW_SQL_UBIGINT : TDW_SQL_SBIGINT);
                // The one integer type whose digit count depends on the sign: 9223372036854775807
                // has 19 digits, 18446744073709551615 has 20. Precision moves with it.
                io_metadata.SetColumnSize(in_isUnsigned ? 20 : 19);
                io_metadata.SetPrecision(in_isUnsigned ? 20 : 19);
                io_metadata.ReferLocalTypeName(in_isUnsigned ? LTN_UBIGINT : LTN_SBIGINT);
                break;
            // For other types the sign is only the flag stored above.
            default:
                break;
            }
        }

        // Shared by NUMERIC and DECIMAL, which end up with different octet lengths: SetPrecision
        // stores 38 + 2 = 40 for NUMERIC and 136 for DECIMAL. It tells them apart by the SQL type,
        // which must therefore be stored already.
        void SqlTypeMetadataFactory::SetupDecimalNumericMetadata(SqlTypeMetadata& io_metadata)
        {
            io_metadata.ReferCreateParams(CP_PREC_SCALE);
            io_metadata.SetNumPrecRadix(10);
            io_metadata.SetLengthOrIntervalPrecision(38);
            io_metadata.SetScale(0);
            io_metadata.StoreIsUnsigned(false);
            io_metadata.SetIsExactNumericType(true);
            // After the flag, so that the octet length follows the precision.
            io_metadata.SetPrecision(38);
        }

        // Shared by FLOAT and DOUBLE, both stored as an 8-byte double.
        void SqlTypeMetadataFactory::SetupDoubleFloatMetadata(SqlTypeMetadata& io_metadata)
        {
            io_metadata.ReferCreateParams(EMPTY_WSTR);
            io_metadata.SetOctetLength(8);
            // Counted in bits, as the radix of 2 below says: a double has a 53-bit significand.
            // The 15 in the row's column size counts decimal digits.
            io_metadata.SetPrecision(53);
            io_metadata.SetScale(0);
            io_metadata.SetLengthOrIntervalPrecision(24);
            io_metadata.SetNumPrecRadix(2);
            io_metadata.StoreIsUnsigned(false);
            io_metadata.SetIsApproximateNumericType(true);
        }

        // No seconds field, so no fraction digits.
        void SqlTypeMetadataFactory::SetupNoSecondIntervalMetadata(SqlTypeMetadata& io_metadata)
        {
            SetupIntervalMetadata(io_metadata, 0);
        }

        // Six fraction digits; with the point they add 7 characters, as in 2 + 0 + 7 = 9 for the
        // column size of INTERVAL SECOND.
        void SqlTypeMetadataFactory::SetupSecondIntervalMetadata(SqlTypeMetadata& io_metadata)
        {
            SetupIntervalMetadata(io_metadata, 6);
        }

        // The precision parameter is the number of fraction digits; the digits of the leading
        // field are kept apart, in the length field.
        void SqlTypeMetadataFactory::SetupIntervalMetadata(SqlTypeMetadata& io_metadata, int16_t in_precision)
        {
            io_metadata.ReferCreateParams(CP_PRECISION);
            io_metadata.SetOctetLength(34);
            io_metadata.SetNumPrecRadix(0);
            io_metadata.SetScale(0);
            // Before the interval flag: the range checks are for values set later.
            io_metadata.SetPrecision(in_precision);
            // Two digits for the leading field, the starting point of the interval sizes: DAY TO
            // MINUTE is 2 + 6 = 8 characters.
            io_metadata.SetLengthOrIntervalPrecision(2);
            // From here on both setters refuse values above 9, and the size methods calculate from
            // the stored digits instead of returning the row's sizes.
            io_metadata.SetIsIntervalType(true);
        }
    }
}
