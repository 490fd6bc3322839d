/*
 * Serves the list of SQL types the driver offers, as a forward-only result set held in memory. The
 * constructor builds the rows from the session settings and the ODBC version, then sorts them by
 * type code so that the closest match for each code comes first. Move steps through the sorted
 * rows and applies the row limit, and GetMetadata writes one column of the row Move stopped on,
 * deriving some values from the type code. A caller therefore needs a true answer from Move before
 * it reads columns. Closing the cursor keeps the rows, and the next Move starts again at the first
 * one.
 */
#include "DataEngine/Catalog/DAROderEvevUvovazirIzirad.h"

#include "Core/ZEVSettings.h"
#include "DAZ/DAZException.h"
#include "DAZ/DAZTypeUtilities.h"
#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/LocalizableDiagnostic.h"
#include "Support/NumberConverter.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Tools/KadroTrace.h"

#include <sqlext.h>
#include <sqlucode.h>

#include "Product/ZEVProductUtils.h"

#include <algorithm>
#include <cstring>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using namespace Kadro::DAZ;

        namespace
        {

            /// One line of the list: every name shares the other values.
            struct Line
            {
                // An initializer_list does not own its elements. The names live only until the end
                // of the Append call that receives the braced line, so a Line must not be stored.
                std::initializer_list<char const*> m_names;
                int16_t m_dataType;
                // GetMetadata serves -1 as null; other values, negative ones included, go out as
                // they are.
                int32_t m_columnSize;
                // Null leaves both the prefix and the suffix of the row unset, as for numbers that
                // are written without quotes.
                char const* m_literalPrefix;
                char const* m_createParams;
                int16_t m_caseSensitive;
                // ODBC's predicate codes: 0 for no use in a WHERE clause, 2 for every comparison
                // but LIKE, 3 for all of them.
                int16_t m_searchable;
                // Null makes GetMetadata derive the local name from the type code. A type whose
                // code would yield another type's name has to set its own.
                char const* m_localTypeName;
                int16_t m_maximumScale;
                // As with the column size, -1 is served as null.
                int16_t m_intervalPrecision;
            };

            // Expands a line into one row per name, so {"int8", "bigint"} becomes two rows that
            // differ only in TYPE_NAME. Columns that Line does not carry, such as NULLABLE and
            // MINIMUM_SCALE, stay as the row type's own construction leaves them.
            void Append(std::vector<DAROderEvevUvovazirIzirad::_SQLTypeInfo>& io_rows, Line const& in_line)
            {
                for (char const* name : in_line.m_names)
                {
                    DAROderEvevUvovazirIzirad::_SQLTypeInfo row;
                    row.TYPE_NAME = kadro_wstring(name);
                    row.DATA_TYPE = in_line.m_dataType;
                    row.COLUMN_SIZE = in_line.m_columnSize;
                    if (nullptr != in_line.m_literalPrefix)
                    {
                        row.LITERAL_PREFIX = kadro_wstring(in_line.m_literalPrefix);
                        // One quote mark serves as both prefix and suffix, so a type whose
                        // literals open and close differently could not be described by a Line.
                        row.LITERAL_SUFFIX = row.LITERAL_PREFIX;
                    }
                    if (nullptr != in_line.m_createParams)
                    {
                        row.CREATE_PARAMS = kadro_wstring(in_line.m_createParams);
                    }
                    if (nullptr != in_line.m_localTypeName)
                    {
                        row.LOCAL_TYPE_NAME = kadro_wstring(in_line.m_localTypeName);
                    }
                    row.CASE_SENSITIVE = in_line.m_caseSensitive;
                    row.SEARCHABLE = in_line.m_searchable;
                    row.MAXIMUM_SCALE = in_line.m_maximumScale;
                    row.INTERVAL_PRECISION = in_line.m_intervalPrecision;
                    io_rows.push_back(row);
                }
            }

            /// The local names served for a row without its own, by the SQL type's name.
            struct LocalName
            {
                char const* m_sqlName;
                char const* m_served;
            };

            // The keys are SQL type names without their "SQL_" prefix. Date and time types appear
            // under both spellings, for example DATE and TYPE_DATE, because the ODBC version
            // decides which code a row carries.
            constexpr LocalName LOCAL_NAMES[] = {
                {"BIGINT", "int8"},
                {"GUID", "uuid"},
                {"CHAR", "char"},
                {"REAL", "float4"},
                {"DOUBLE", "float8"},
                {"BIT", "bit"},
                {"NUMERIC", "numeric"},
                {"DECIMAL", "numeric"},
                {"FLOAT", "float8"},
                {"DATE", "date"},
                {"TYPE_DATE", "date"},
                {"VARCHAR", "varchar"},
                {"WVARCHAR", "varchar"},
                {"INTEGER", "int4"},
                {"LONGVARCHAR", "text"},
                {"LONGVARBINARY", "bytea"},
                {"VARBINARY", "bytea"},
                {"SMALLINT", "int2"},
                {"TINYINT", "int2"},
                {"TIME", "time"},
                {"TYPE_TIME", "time"},
                {"TIMESTAMP", "timestamp"},
                {"TYPE_TIMESTAMP", "timestamp"},
                {"WCHAR", "char"},
                {"WLONGVARCHAR", "text"},
            };

            /// Types that share a code with the character types without being text of that kind:
            /// bool described as varchar, the semi-structured super described as long varchar. Among
            /// the rows of one code they come after the ones that map to it exactly, so that a client
            /// taking the first row for a text column gets a text type.
            bool MapsLooselyToItsCode(DAROderEvevUvovazirIzirad::_SQLTypeInfo const& in_row)
            {
                // The names must match those InitializeData gives the rows. When bool is described
                // as SQL_BIT it is the only row of that code, so the test then has no effect on
                // its place.
                return (in_row.TYPE_NAME == kadro_wstring("bool")) || (in_row.TYPE_NAME == kadro_wstring("boolean")) ||
                       (in_row.TYPE_NAME == kadro_wstring("super"));
            }

            SqlDataTypeUtilities& Types()
            {
                return *SingletonWrapperT<SqlDataTypeUtilities>::GetInstance();
            }

            // Copies exactly sizeof(T) bytes into the buffer, so the argument's type must have the
            // width of the result column; callers cast constants for that reason. Offset and
            // maximum size play no part for numbers, and the false returned is passed on as
            // GetMetadata's answer.
            template <typename T>
            bool WriteNumber(SqlData* io_data, T in_value)
            {
                io_data->SetNull(false);
                std::memcpy(io_data->GetBuffer(), &in_value, sizeof(in_value));
                return false;
            }

            bool WriteNull(SqlData* io_data)
            {
                io_data->SetNull(true);
                return false;
            }
        }

        std::vector<DAROderEvevUvovazirIzirad::_SQLTypeInfo>
        DAROderEvevUvovazirIzirad::InitializeData(bool in_isODBC3, ZEVSettings const& in_settings)
        {
            // The Unicode setting moves the three character codes together to their wide forms,
            // for example SQL_VARCHAR to SQL_WVARCHAR.
            bool const wide = in_settings.m_useUnicode;
            int32_t const maxVarchar = static_cast<int32_t>(in_settings.m_maxVarchar);
            int32_t const maxLongVarchar = static_cast<int32_t>(in_settings.m_maxLongVarchar);
            int16_t const charCode = wide ? SQL_WCHAR : SQL_CHAR;
            int16_t const varcharCode = wide ? SQL_WVARCHAR : SQL_VARCHAR;
            int16_t const textCode = wide ? SQL_WLONGVARCHAR : SQL_LONGVARCHAR;
            // Only the size of text follows this setting; its type code is a long varchar code
            // either way.
            int32_t const textSize = in_settings.m_textAsLongVarchar ? maxLongVarchar : maxVarchar;
            // ODBC 3 renumbered the date and time codes: a date is 91 there and 9 in ODBC 2. Rows
            // must carry the code of the application's version, and the sort order changes with
            // it.
            int16_t const date = in_isODBC3 ? SQL_TYPE_DATE : SQL_DATE;
            int16_t const time = in_isODBC3 ? SQL_TYPE_TIME : SQL_TIME;
            int16_t const timestamp = in_isODBC3 ? SQL_TYPE_TIMESTAMP : SQL_TIMESTAMP;

            std::vector<_SQLTypeInfo> rows;
            // 46 is the largest row count: 16 character rows when wide, two for bool as varchar,
            // and 28 others. Narrow characters give 8 fewer, and bool as SQL_BIT one fewer.
            rows.reserve(46);
            // names, DATA_TYPE, COLUMN_SIZE, prefix, CREATE_PARAMS, CASE_SENSITIVE, SEARCHABLE,
            // LOCAL_TYPE_NAME, MAXIMUM_SCALE, INTERVAL_PRECISION. CREATE_PARAMS names what the type
            // takes in parentheses: table generators write "text(8190)" from any value there.
            auto const appendCharacterTypes = [&](int16_t in_char, int16_t in_varchar, int16_t in_text)
            {
                Append(rows, {{"char", "bpchar", "nchar", "character"},
                              in_char,
                              maxVarchar,
                              "'",
                              "max. length",
                              0,
                              3,
                              nullptr,
                              0,
                              0});
                Append(rows, {{"text"}, in_text, textSize, "'", nullptr, 0, 3, nullptr, 0, 0});
                // Case sensitivity and searchability follow the Unicode setting, not the code
                // passed in. The narrow copies added in wide mode therefore also get 1 and 3.
                Append(rows, {{"varchar", "nvarchar", "character varying"},
                              in_varchar,
                              maxVarchar,
                              "'",
                              "max. length",
                              static_cast<int16_t>(wide ? 1 : 0),
                              static_cast<int16_t>(wide ? 3 : 2),
                              nullptr,
                              0,
                              0});
            };
            appendCharacterTypes(charCode, varcharCode, textCode);
            if (wide)
            {
                // Described wide, the character types answer the narrow codes too: a client that
                // looks for SQL_VARCHAR in the whole list (DBI's type_info does) finds varchar, not
                // only bool, which BoolsAsChar describes as SQL_VARCHAR.
                appendCharacterTypes(SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR);
            }
            Append(rows, {{"int8", "bigint"}, SQL_BIGINT, 19, "'", nullptr, 0, 2, nullptr, 0, 0});
            if (in_settings.m_boolsAsChar)
            {
                Append(rows, {{"bool", "boolean"}, SQL_VARCHAR, 5, "'", nullptr, 0, 2, "boolean", 0, 0});
            }
            else
            {
                Append(rows, {{"bool"}, SQL_BIT, 1, "'", nullptr, 0, 3, "boolean", 0, 0});
            }
            Append(rows, {{"date"}, date, 10, "'", nullptr, 0, 2, nullptr, 0, 0});
            // numeric is listed under SQL_DECIMAL here and again under SQL_NUMERIC below, so a
            // client looking up either code finds it. float8 and int2 are repeated under a second
            // code in the same way.
            Append(rows, {{"numeric", "decimal"}, SQL_DECIMAL, 28, nullptr, nullptr, 0, 2, nullptr, 0, 0});
            Append(rows, {{"float8"}, SQL_DOUBLE, 15, nullptr, nullptr, 0, 2, nullptr, 0, 0});
            Append(rows,
                   {{"double precision", "float8", "float"}, SQL_FLOAT, 17, nullptr, nullptr, 0, 2, nullptr, 0, 0});
            Append(rows, {{"int4", "integer", "int"}, SQL_INTEGER, 10, nullptr, nullptr, 0, 2, nullptr, 0, 0});
            // Uses the text code chosen above but gets no narrow copy, so in wide mode it appears
            // under SQL_WLONGVARCHAR only.
            Append(rows, {{"super"}, textCode, 4194304, "'", nullptr, 1, 3, "super", 0, 0});
            // The size -4 reaches the client unchanged because only -1 is turned into null, while
            // the interval precision of -1 does become null.
            Append(rows, {{"geometry"}, SQL_LONGVARBINARY, -4, "'", nullptr, 0, 0, "geometry", 0, -1});
            Append(rows, {{"numeric"}, SQL_NUMERIC, 28, nullptr, "precision, scale", 0, 2, nullptr, 6, 0});
            Append(rows, {{"float4", "real"}, SQL_REAL, 9, nullptr, nullptr, 0, 2, nullptr, 0, 0});
            Append(rows, {{"int2", "smallint"}, SQL_SMALLINT, 19, nullptr, nullptr, 0, 2, nullptr, 0, 0});
            Append(rows, {{"int2"}, SQL_TINYINT, 5, nullptr, nullptr, 0, 2, nullptr, 0, 0});
            Append(rows, {{"timestamp", "timestamptz", "timestamp without timezone", "timestamp with timezone"},
                          timestamp,
                          26,
                          "'",
                          nullptr,
                          0,
                          2,
                          nullptr,
                          38,
                          0});
            Append(rows, {{"time", "time without time zone"}, time, 15, "'", nullptr, 0, 2, "time", 6, 0});
            // Shares its type code with time, and a name derived from the code would be the same
            // for both. The explicit local name keeps the two apart.
            Append(rows, {{"timetz", "time with time zone"}, time, 21, "'", nullptr, 0, 2, "timetz", 6, 0});
            return rows;
        }

        // The rows are built and sorted once, here; moving and reading only use the finished list.
        // A row limit of 0 means no limit.
        DAROderEvevUvovazirIzirad::DAROderEvevUvovazirIzirad(DAZMetadataRestrictionMap const& in_restrictions,
                                                             bool in_isODBC3, ZEVSettings const& in_settings,
                                                             uint64_t in_rowLimit) :
            DAZMetadataSource(in_restrictions),
            m_current(0), m_rowLimit(in_rowLimit), m_steps(0), m_started(false)
        {
            KD_TRACE(4, "Entering function");
            m_rows = InitializeData(in_isODBC3, in_settings);
            // Orders by type code, then exact matches before loose ones, then by name. With wide
            // characters and bool as varchar, the SQL_VARCHAR rows come out as character varying,
            // nvarchar, varchar, bool, boolean. Sorting by name alone would put bool first.
            std::stable_sort(m_rows.begin(), m_rows.end(),
                             [](_SQLTypeInfo const& in_left, _SQLTypeInfo const& in_right)
                             {
                                 if (in_left.DATA_TYPE != in_right.DATA_TYPE)
                                 {
                                     return in_left.DATA_TYPE < in_right.DATA_TYPE;
                                 }
                                 bool const leftLoose = MapsLooselyToItsCode(in_left);
                                 if (leftLoose != MapsLooselyToItsCode(in_right))
                                 {
                                     // Reached only when exactly one of the two rows is loose, so
                                     // the exact one goes first and the comparison stays a
                                     // consistent ordering, as the sort requires.
                                     return !leftLoose;
                                 }
                                 return in_left.TYPE_NAME < in_right.TYPE_NAME;
                             });
        }

        DAROderEvevUvovazirIzirad::~DAROderEvevUvovazirIzirad() {}

        // Only clears the flag; the position is reset by the next Move, which treats the cursor as
        // newly opened.
        void DAROderEvevUvovazirIzirad::CloseCursor()
        {
            m_started = false;
        }

        // The first call lands on row 0 without advancing, and each later call goes one row
        // further. Any direction but next throws before the position changes.
        bool DAROderEvevUvovazirIzirad::Move(DAZDirection in_direction, int64_t)
        {
            if (DAZ_DIR_NEXT != in_direction)
            {
                KDTHROW(ErrorException(DIAG_GENERAL_ERROR, ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                       kadro_wstring("ZEVResultSetTraverseDirNotSupported"), -1, -1));
            }
            if (m_started)
            {
                ++m_steps;
                ++m_current;
            }
            else
            {
                // A cursor closed and opened again starts over, with the limit counted afresh.
                m_started = true;
                m_current = 0;
                m_steps = 0;
            }
            // The count is of rows already passed, so with a limit of 2 the first two calls see 0
            // and 1 and succeed, and the third sees 2 and ends the set. The test comes before the
            // end-of-list test, so the smaller of limit and list size decides.
            if ((0 != m_rowLimit) && (m_steps >= m_rowLimit))
            {
                return false;
            }
            return m_current < m_rows.size();
        }

        // Strings go through the output helper, which takes the offset and maximum size, while
        // numbers are written whole. Its return value is that of the writer used.
        bool DAROderEvevUvovazirIzirad::GetMetadata(DAZOutputMetadataColumnTag in_tag, SqlData* io_data,
                                                    int64_t in_offset, int64_t in_maxSize)
        {
            // The access is checked: once Move has run past the last row, reading throws
            // std::out_of_range rather than touching memory beyond the list.
            _SQLTypeInfo const& row = m_rows.at(m_current);
            int16_t const type = row.DATA_TYPE;
            bool const numeric = Types().IsNumericType(type);
            // Decides whether the two scale columns hold a number or null. Both the ODBC 2 and
            // ODBC 3 time codes are listed because a row may carry either; a date has no scale and
            // gets null.
            bool const scaled = Types().IsExactNumericType(type) || Types().IsIntegerType(type) || (SQL_TIME == type) ||
                                (SQL_TIMESTAMP == type) || (SQL_TYPE_TIME == type) || (SQL_TYPE_TIMESTAMP == type);
            switch (in_tag)
            {
            case DAZ_TAG_TYPE_NAME:
                return DAZTypeUtilities::OutputWVarCharStringData(row.TYPE_NAME, io_data, in_offset, in_maxSize);
            case DAZ_TAG_DATA_TYPE:
                return WriteNumber(io_data, type);
            case DAZ_TAG_COLUMN_SIZE:
                return (-1 == row.COLUMN_SIZE) ? WriteNull(io_data) : WriteNumber(io_data, row.COLUMN_SIZE);
            case DAZ_TAG_LITERAL_PREFIX:
                return DAZTypeUtilities::OutputWVarCharStringData(row.LITERAL_PREFIX, io_data, in_offset, in_maxSize);
            case DAZ_TAG_LITERAL_SUFFIX:
                return DAZTypeUtilities::OutputWVarCharStringData(row.LITERAL_SUFFIX, io_data, in_offset, in_maxSize);
            case DAZ_TAG_CREATE_PARAMS:
                return DAZTypeUtilities::OutputWVarCharStringData(row.CREATE_PARAMS, io_data, in_offset, in_maxSize);
            case DAZ_TAG_NULLABLE:
                return WriteNumber(io_data, row.NULLABLE);
            case DAZ_TAG_CASE_SENSITIVE:
                return WriteNumber(io_data, row.CASE_SENSITIVE);
            case DAZ_TAG_SEARCHABLE:
                return WriteNumber(io_data, row.SEARCHABLE);
            case DAZ_TAG_UNSIGNED_ATTRIBUTE:
                // Signedness means nothing for a type that is not numeric, so such a row gives
                // null whatever it stores. The auto-unique column below follows the same rule.
                return (!numeric || (-1 == row.UNSIGNED_ATTRIBUTE)) ? WriteNull(io_data)
                                                                    : WriteNumber(io_data, row.UNSIGNED_ATTRIBUTE);
            case DAZ_TAG_FIXED_PREC_SCALE:
                return WriteNumber(io_data, row.FIXED_PREC_SCALE);
            case DAZ_TAG_AUTO_UNIQUE_VALUE:
                return (!numeric || (-1 == row.AUTO_UNIQUE_VALUE)) ? WriteNull(io_data)
                                                                   : WriteNumber(io_data, row.AUTO_UNIQUE_VALUE);
            case DAZ_TAG_LOCAL_TYPE_NAME:
            {
                // A name set in the list wins; an empty one falls through to the derived name.
                if (row.LOCAL_TYPE_NAME.GetLength() > 0)
                {
                    return DAZTypeUtilities::OutputWVarCharStringData(row.LOCAL_TYPE_NAME, io_data, in_offset,
                                                                      in_maxSize);
                }
                // Dropping the first four characters removes "SQL_", so SQL_WVARCHAR becomes
                // WVARCHAR and the table turns that into varchar. A name missing from the table is
                // served in its shortened form.
                kadro_wstring name = Types().GetStringForSqlType(type).Substr(4);
                for (LocalName const& local : LOCAL_NAMES)
                {
                    if (name == kadro_wstring(local.m_sqlName))
                    {
                        name = kadro_wstring(local.m_served);
                        break;
                    }
                }
                return DAZTypeUtilities::OutputWVarCharStringData(name, io_data, in_offset, in_maxSize);
            }
            case DAZ_TAG_MINIMUM_SCALE:
                return scaled ? WriteNumber(io_data, row.MINIMUM_SCALE) : WriteNull(io_data);
            case DAZ_TAG_MAXIMUM_SCALE:
                return scaled ? WriteNumber(io_data, row.MAXIMUM_SCALE) : WriteNull(io_data);
            case DAZ_TAG_SQL_DATA_TYPE:
            {
                // A character row serves its own code: SQL_DATA_TYPE equals DATA_TYPE but for the
                // date, time and interval types.
                int16_t verbose = SqlDataTypeUtilities::GetVerboseTypeFromConciseType(type);
                // Folds three codes into a related one, so a row whose DATA_TYPE is SQL_DECIMAL
                // reports SQL_NUMERIC here. DATA_TYPE itself is not changed.
                switch (verbose)
                {
                case SQL_TINYINT:
                    verbose = SQL_SMALLINT;
                    break;
                case SQL_DECIMAL:
                    verbose = SQL_NUMERIC;
                    break;
                case SQL_DOUBLE:
                    verbose = SQL_FLOAT;
                    break;
                default:
                    break;
                }
                return WriteNumber(io_data, verbose);
            }
            case DAZ_TAG_SQL_DATETIME_SUB:
            {
                int16_t const code = SqlDataTypeUtilities::GetIntervalCodeFromConciseType(type);
                // A code of 0 means the type has no date, time or interval subcode, and the column
                // is then null.
                return (0 == code) ? WriteNull(io_data) : WriteNumber(io_data, code);
            }
            case DAZ_TAG_NUM_PREC_RADIX:
                // Sizes of numeric types are given in decimal digits, hence radix 10. The cast
                // fixes the number of bytes written.
                return numeric ? WriteNumber(io_data, int32_t(10)) : WriteNull(io_data);
            case DAZ_TAG_INTERVAL_PRECISION:
                return (-1 == row.INTERVAL_PRECISION) ? WriteNull(io_data)
                                                      : WriteNumber(io_data, row.INTERVAL_PRECISION);
            case DAZ_TAG_USER_DATA_TYPE:
                return WriteNumber(io_data, int16_t(0));
            default:
                // A column tag without a case is an error, not a null; the message carries the
                // tag's number.
                KDTHROW(BadColumnException(
                    LocalizableDiagnostic(DAZ_ERROR, kadro_wstring("InvalidColumnNum"),
                                          std::vector<kadro_wstring>{kadro_wstring(std::to_string(in_tag).c_str())})));
            }
        }
    }
}
