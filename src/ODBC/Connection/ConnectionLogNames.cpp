/*
 * Turns numeric ODBC codes and call parameters into readable text, as the names suggest for use in
 * logs. Three constant tables map connection attributes, environment attributes and information
 * types to their symbolic names, and one shared lookup serves them, handing back a fixed fallback
 * text when a code is not listed. The tables are built during static initialization and only read
 * afterwards, so the functions keep no other state and need no order of calls among themselves. A
 * separate function renders a list of variants as one comma-separated line, with nulls, text and
 * other values told apart by their form.
 */
#include "Connection/ConnectionLogNames.h"

#include "CInterface/ODBCExports.h"
#include "Support/EncodingType.h"
#include "Support/kadro_wstring.h"

#include <map>

// Information types that the driver manager headers may lack.
#ifndef SQL_ASYNC_DBC_FUNCTIONS
#define SQL_ASYNC_DBC_FUNCTIONS 10023
#endif
#ifndef SQL_ASYNC_NOTIFICATION
// This fallback and its neighbours must stay below the includes: a definition from a header then
// wins, and the number here is used only when none exists. Without a definition, the matching
// KD_NAMED entry in the information type table would not compile.
#define SQL_ASYNC_NOTIFICATION 10025
#endif
#ifndef SQL_DRIVER_AWARE_POOLING_SUPPORTED
#define SQL_DRIVER_AWARE_POOLING_SUPPORTED 10024
#endif
#ifndef SQL_MAX_ASYNC_CONCURRENT_STATEMENTS
#define SQL_MAX_ASYNC_CONCURRENT_STATEMENTS 10022
#endif
#ifndef SQL_CONVERT_GUID
// When this fallback applies, 173 becomes the table key, so GetInfoTypeName(173) returns
// "SQL_CONVERT_GUID".
#define SQL_CONVERT_GUID 173
#endif

namespace Kadro
{
    namespace ODBC
    {
        namespace ConnectionLogNames
        {
            namespace
            {
// Builds one key and name pair from a single token, so the number and its text cannot drift apart.
// The first use expands to the constant's value, while # takes the argument unexpanded: with the
// fallback above, SQL_ASYNC_NOTIFICATION gives {10025, "SQL_ASYNC_NOTIFICATION"}. Pass the
// constant directly; routed through another macro it would be expanded first and the text would
// become the number.
#define KD_NAMED(name)                                                                                                 \
    {                                                                                                                  \
        name, #name                                                                                                    \
    }

                // Keys are written as plain numbers, so this table compiles whether or not the
                // ODBC headers define the names; the price is that number and text must be matched
                // by hand when an entry is added. Like the other two tables it is a
                // namespace-scope object built at run time, so a static initializer in another
                // source file must not rely on it being ready.
                std::map<int32_t, char const*> const s_connAttrStrings = {{0, "SQL_ATTR_QUERY_TIMEOUT"},
                                                                          {1, "SQL_ATTR_MAX_ROWS"},
                                                                          {4, "SQL_ATTR_ASYNC_ENABLE"},
                                                                          {101, "SQL_ATTR_ACCESS_MODE"},
                                                                          {102, "SQL_ATTR_AUTOCOMMIT"},
                                                                          {103, "SQL_ATTR_LOGIN_TIMEOUT"},
                                                                          {106, "SQL_ATTR_TRANSLATE_LIB"},
                                                                          {107, "SQL_ATTR_TRANSLATE_OPTION"},
                                                                          {108, "SQL_ATTR_TXN_ISOLATION"},
                                                                          {109, "SQL_ATTR_CURRENT_CATALOG"},
                                                                          {111, "SQL_ATTR_QUIET_MODE"},
                                                                          {112, "SQL_ATTR_PACKET_SIZE"},
                                                                          {113, "SQL_ATTR_CONNECTION_TIMEOUT"},
                                                                          {114, "SQL_ATTR_DISCONNECT_BEHAVIOR"},
                                                                          {115, "SQL_ATTR_ANSI_APP"},
                                                                          {116, "SQL_ATTR_RESET_CONNECTION"},
                                                                          {117, "SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE"},
                                                                          {1207, "SQL_ATTR_ENLIST_IN_DTC"},
                                                                          {1208, "SQL_ATTR_ENLIST_IN_XA"},
                                                                          {1209, "SQL_ATTR_CONNECTION_DEAD"},
                                                                          {10001, "SQL_ATTR_AUTO_IPD"},
                                                                          {10014, "SQL_ATTR_METADATA_ID"}};

                // Environment attributes need their own table because the numbers overlap with
                // those of connections: 10001 is SQL_ATTR_OUTPUT_NTS here but SQL_ATTR_AUTO_IPD in
                // the table above. Merging the two would make one of these names unreachable.
                std::map<int32_t, char const*> const s_envAttrStrings = {
                    {0, "SQL_MAX_DRIVER_CONNECTIONS"},    {200, "SQL_ATTR_ODBC_VERSION"},
                    {201, "SQL_ATTR_CONNECTION_POOLING"}, {202, "SQL_ATTR_CP_MATCH"},
                    {203, "SQL_ATTR_APPLICATION_KEY"},    {204, "SQL_ATTR_PRIVATE_DRIVER_LOCATION"},
                    {10001, "SQL_ATTR_OUTPUT_NTS"}};

                // Where two constants share a value, the first name listed here is the one shown.
                std::map<uint16_t, char const*> const s_infoTypeStrings = {
                    KD_NAMED(SQL_ACCESSIBLE_PROCEDURES),
                    KD_NAMED(SQL_ACCESSIBLE_TABLES),
                    KD_NAMED(SQL_ACTIVE_CONNECTIONS),
                    KD_NAMED(SQL_ACTIVE_ENVIRONMENTS),
                    KD_NAMED(SQL_ACTIVE_STATEMENTS),
                    KD_NAMED(SQL_AGGREGATE_FUNCTIONS),
                    KD_NAMED(SQL_ALTER_DOMAIN),
                    KD_NAMED(SQL_ALTER_TABLE),
                    KD_NAMED(SQL_ASYNC_DBC_FUNCTIONS),
                    KD_NAMED(SQL_ASYNC_MODE),
                    KD_NAMED(SQL_ASYNC_NOTIFICATION),
                    KD_NAMED(SQL_BATCH_ROW_COUNT),
                    KD_NAMED(SQL_BATCH_SUPPORT),
                    KD_NAMED(SQL_BOOKMARK_PERSISTENCE),
                    KD_NAMED(SQL_CATALOG_LOCATION),
                    KD_NAMED(SQL_CATALOG_NAME),
                    KD_NAMED(SQL_CATALOG_NAME_SEPARATOR),
                    KD_NAMED(SQL_CATALOG_TERM),
                    KD_NAMED(SQL_CATALOG_USAGE),
                    KD_NAMED(SQL_COLLATION_SEQ),
                    KD_NAMED(SQL_COLUMN_ALIAS),
                    KD_NAMED(SQL_CONCAT_NULL_BEHAVIOR),
                    KD_NAMED(SQL_CONVERT_BIGINT),
                    KD_NAMED(SQL_CONVERT_BINARY),
                    KD_NAMED(SQL_CONVERT_BIT),
                    KD_NAMED(SQL_CONVERT_CHAR),
                    KD_NAMED(SQL_CONVERT_DATE),
                    KD_NAMED(SQL_CONVERT_DECIMAL),
                    KD_NAMED(SQL_CONVERT_DOUBLE),
                    KD_NAMED(SQL_CONVERT_FLOAT),
                    KD_NAMED(SQL_CONVERT_FUNCTIONS),
                    KD_NAMED(SQL_CONVERT_GUID),
                    KD_NAMED(SQL_CONVERT_INTEGER),
                    KD_NAMED(SQL_CONVERT_INTERVAL_YEAR_MONTH),
                    KD_NAMED(SQL_CONVERT_INTERVAL_DAY_TIME),
                    KD_NAMED(SQL_CONVERT_LONGVARBINARY),
                    KD_NAMED(SQL_CONVERT_LONGVARCHAR),
                    KD_NAMED(SQL_CONVERT_NUMERIC),
                    KD_NAMED(SQL_CONVERT_REAL),
                    KD_NAMED(SQL_CONVERT_SMALLINT),
                    KD_NAMED(SQL_CONVERT_TIME),
                    KD_NAMED(SQL_CONVERT_TIMESTAMP),
                    KD_NAMED(SQL_CONVERT_TINYINT),
                    KD_NAMED(SQL_CONVERT_VARBINARY),
                    KD_NAMED(SQL_CONVERT_VARCHAR),
                    KD_NAMED(SQL_CONVERT_WCHAR),
                    KD_NAMED(SQL_CONVERT_WLONGVARCHAR),
                    KD_NAMED(SQL_CONVERT_WVARCHAR),
                    KD_NAMED(SQL_CORRELATION_NAME),
                    KD_NAMED(SQL_CREATE_ASSERTION),
                    KD_NAMED(SQL_CREATE_CHARACTER_SET),
                    KD_NAMED(SQL_CREATE_COLLATION),
                    KD_NAMED(SQL_CREATE_DOMAIN),
                    KD_NAMED(SQL_CREATE_SCHEMA),
                    KD_NAMED(SQL_CREATE_TABLE),
                    KD_NAMED(SQL_CREATE_TRANSLATION),
                    KD_NAMED(SQL_CREATE_VIEW),
                    KD_NAMED(SQL_CURSOR_COMMIT_BEHAVIOR),
                    KD_NAMED(SQL_CURSOR_ROLLBACK_BEHAVIOR),
                    KD_NAMED(SQL_CURSOR_SENSITIVITY),
                    KD_NAMED(SQL_DATA_SOURCE_NAME),
                    KD_NAMED(SQL_DATA_SOURCE_READ_ONLY),
                    KD_NAMED(SQL_DATABASE_NAME),
                    KD_NAMED(SQL_DATETIME_LITERALS),
                    KD_NAMED(SQL_DBMS_NAME),
                    KD_NAMED(SQL_DBMS_VER),
                    KD_NAMED(SQL_DDL_INDEX),
                    KD_NAMED(SQL_DEFAULT_TXN_ISOLATION),
                    KD_NAMED(SQL_DESCRIBE_PARAMETER),
                    KD_NAMED(SQL_DM_VER),
                    KD_NAMED(SQL_DRIVER_AWARE_POOLING_SUPPORTED),
                    KD_NAMED(SQL_DRIVER_HDBC),
                    KD_NAMED(SQL_DRIVER_HDESC),
                    KD_NAMED(SQL_DRIVER_HENV),
                    KD_NAMED(SQL_DRIVER_HLIB),
                    KD_NAMED(SQL_DRIVER_HSTMT),
                    KD_NAMED(SQL_DRIVER_NAME),
                    KD_NAMED(SQL_DRIVER_ODBC_VER),
                    KD_NAMED(SQL_DRIVER_VER),
                    KD_NAMED(SQL_DROP_ASSERTION),
                    KD_NAMED(SQL_DROP_CHARACTER_SET),
                    KD_NAMED(SQL_DROP_COLLATION),
                    KD_NAMED(SQL_DROP_DOMAIN),
                    KD_NAMED(SQL_DROP_SCHEMA),
                    KD_NAMED(SQL_DROP_TABLE),
                    KD_NAMED(SQL_DROP_TRANSLATION),
                    KD_NAMED(SQL_DROP_VIEW),
                    KD_NAMED(SQL_DYNAMIC_CURSOR_ATTRIBUTES1),
                    KD_NAMED(SQL_DYNAMIC_CURSOR_ATTRIBUTES2),
                    KD_NAMED(SQL_EXPRESSIONS_IN_ORDERBY),
                    KD_NAMED(SQL_FETCH_DIRECTION),
                    KD_NAMED(SQL_FILE_USAGE),
                    KD_NAMED(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1),
                    KD_NAMED(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2),
                    KD_NAMED(SQL_GETDATA_EXTENSIONS),
                    KD_NAMED(SQL_GROUP_BY),
                    KD_NAMED(SQL_IDENTIFIER_CASE),
                    KD_NAMED(SQL_IDENTIFIER_QUOTE_CHAR),
                    KD_NAMED(SQL_INDEX_KEYWORDS),
                    KD_NAMED(SQL_INFO_SCHEMA_VIEWS),
                    KD_NAMED(SQL_INSERT_STATEMENT),
                    KD_NAMED(SQL_INTEGRITY),
                    KD_NAMED(SQL_KEYSET_CURSOR_ATTRIBUTES1),
                    KD_NAMED(SQL_KEYSET_CURSOR_ATTRIBUTES2),
                    KD_NAMED(SQL_KEYWORDS),
                    KD_NAMED(SQL_LIKE_ESCAPE_CLAUSE),
                    KD_NAMED(SQL_LOCK_TYPES),
                    KD_NAMED(SQL_MAX_ASYNC_CONCURRENT_STATEMENTS),
                    KD_NAMED(SQL_MAX_BINARY_LITERAL_LEN),
                    KD_NAMED(SQL_MAX_CATALOG_NAME_LEN),
                    KD_NAMED(SQL_MAX_CHAR_LITERAL_LEN),
                    KD_NAMED(SQL_MAX_COLUMN_NAME_LEN),
                    KD_NAMED(SQL_MAX_COLUMNS_IN_GROUP_BY),
                    KD_NAMED(SQL_MAX_COLUMNS_IN_INDEX),
                    KD_NAMED(SQL_MAX_COLUMNS_IN_ORDER_BY),
                    KD_NAMED(SQL_MAX_COLUMNS_IN_SELECT),
                    KD_NAMED(SQL_MAX_COLUMNS_IN_TABLE),
                    KD_NAMED(SQL_MAX_CURSOR_NAME_LEN),
                    KD_NAMED(SQL_MAX_IDENTIFIER_LEN),
                    KD_NAMED(SQL_MAX_INDEX_SIZE),
                    KD_NAMED(SQL_MAX_PROCEDURE_NAME_LEN),
                    KD_NAMED(SQL_MAX_ROW_SIZE),
                    KD_NAMED(SQL_MAX_ROW_SIZE_INCLUDES_LONG),
                    KD_NAMED(SQL_MAX_SCHEMA_NAME_LEN),
                    KD_NAMED(SQL_MAX_STATEMENT_LEN),
                    KD_NAMED(SQL_MAX_TABLE_NAME_LEN),
                    KD_NAMED(SQL_MAX_TABLES_IN_SELECT),
                    KD_NAMED(SQL_MAX_USER_NAME_LEN),
                    KD_NAMED(SQL_MULT_RESULT_SETS),
                    KD_NAMED(SQL_MULTIPLE_ACTIVE_TXN),
                    KD_NAMED(SQL_NEED_LONG_DATA_LEN),
                    KD_NAMED(SQL_NON_NULLABLE_COLUMNS),
                    KD_NAMED(SQL_NULL_COLLATION),
                    KD_NAMED(SQL_NUMERIC_FUNCTIONS),
                    KD_NAMED(SQL_ODBC_API_CONFORMANCE),
                    KD_NAMED(SQL_ODBC_INTERFACE_CONFORMANCE),
                    KD_NAMED(SQL_ODBC_SAG_CLI_CONFORMANCE),
                    KD_NAMED(SQL_ODBC_SQL_CONFORMANCE),
                    KD_NAMED(SQL_ODBC_VER),
                    KD_NAMED(SQL_OJ_CAPABILITIES),
                    KD_NAMED(SQL_ORDER_BY_COLUMNS_IN_SELECT),
                    KD_NAMED(SQL_OUTER_JOINS),
                    KD_NAMED(SQL_OWNER_TERM),
                    KD_NAMED(SQL_OWNER_USAGE),
                    KD_NAMED(SQL_PARAM_ARRAY_ROW_COUNTS),
                    KD_NAMED(SQL_PARAM_ARRAY_SELECTS),
                    KD_NAMED(SQL_POS_OPERATIONS),
                    KD_NAMED(SQL_POSITIONED_STATEMENTS),
                    KD_NAMED(SQL_PROCEDURE_TERM),
                    KD_NAMED(SQL_PROCEDURES),
                    KD_NAMED(SQL_QUOTED_IDENTIFIER_CASE),
                    KD_NAMED(SQL_ROW_UPDATES),
                    KD_NAMED(SQL_SCROLL_OPTIONS),
                    KD_NAMED(SQL_SCROLL_CONCURRENCY),
                    KD_NAMED(SQL_SEARCH_PATTERN_ESCAPE),
                    KD_NAMED(SQL_SERVER_NAME),
                    KD_NAMED(SQL_SPECIAL_CHARACTERS),
                    KD_NAMED(SQL_SQL_CONFORMANCE),
                    KD_NAMED(SQL_SQL92_DATETIME_FUNCTIONS),
                    KD_NAMED(SQL_SQL92_FOREIGN_KEY_DELETE_RULE),
                    KD_NAMED(SQL_SQL92_FOREIGN_KEY_UPDATE_RULE),
                    KD_NAMED(SQL_SQL92_GRANT),
                    KD_NAMED(SQL_SQL92_NUMERIC_VALUE_FUNCTIONS),
                    KD_NAMED(SQL_SQL92_PREDICATES),
                    KD_NAMED(SQL_SQL92_RELATIONAL_JOIN_OPERATORS),
                    KD_NAMED(SQL_SQL92_REVOKE),
                    KD_NAMED(SQL_SQL92_ROW_VALUE_CONSTRUCTOR),
                    KD_NAMED(SQL_SQL92_STRING_FUNCTIONS),
                    KD_NAMED(SQL_SQL92_VALUE_EXPRESSIONS),
                    KD_NAMED(SQL_STANDARD_CLI_CONFORMANCE),
                    KD_NAMED(SQL_STATIC_CURSOR_ATTRIBUTES1),
                    KD_NAMED(SQL_STATIC_CURSOR_ATTRIBUTES2),
                    KD_NAMED(SQL_STATIC_SENSITIVITY),
                    KD_NAMED(SQL_STRING_FUNCTIONS),
                    KD_NAMED(SQL_SUBQUERIES),
                    KD_NAMED(SQL_SYSTEM_FUNCTIONS),
                    KD_NAMED(SQL_TABLE_TERM),
                    KD_NAMED(SQL_TIMEDATE_ADD_INTERVALS),
                    KD_NAMED(SQL_TIMEDATE_DIFF_INTERVALS),
                    KD_NAMED(SQL_TIMEDATE_FUNCTIONS),
                    KD_NAMED(SQL_TXN_CAPABLE),
                    KD_NAMED(SQL_TXN_ISOLATION_OPTION),
                    KD_NAMED(SQL_UNION),
                    KD_NAMED(SQL_USER_NAME),
                    KD_NAMED(SQL_XOPEN_CLI_YEAR)};

#undef KD_NAMED

                // Shared lookup behind the three name functions. TKey is deduced from both the
                // table and the key, so the two must agree exactly: an int32_t key with the
                // uint16_t table does not compile instead of being silently converted. The result
                // is whichever pointer the table or the caller supplied, with no copy made.
                template <class TKey>
                char const* Find(std::map<TKey, char const*> const& in_table, TKey in_key, char const* in_unknown)
                {
                    // Uses find rather than operator[], which would not compile on a const map and
                    // would insert an empty entry on a mutable one.
                    auto const found = in_table.find(in_key);
                    // The end iterator must be tested before it is dereferenced; a missing key
                    // yields the caller's fallback, so callers here never get a null pointer for
                    // an unlisted code.
                    return (in_table.end() == found) ? in_unknown : found->second;
                }
            }

            // Returns a string literal, which lives as long as the program and must not be freed
            // or changed by the caller. Any value outside the table, negative ones included, gives
            // the same fallback text, so a caller that needs to tell unknown attributes apart has
            // to output the number as well.
            char const* GetConnAttrName(int32_t in_attribute)
            {
                return Find(s_connAttrStrings, in_attribute, "Unknown Attribute");
            }

            // Takes a uint16_t to match the key type of its table. The fallback differs from the
            // one for attributes, so a log line shows which kind of code was not recognized.
            char const* GetInfoTypeName(uint16_t in_infoType)
            {
                return Find(s_infoTypeStrings, in_infoType, "Unknown InfoType");
            }

            // Looks only in the environment table, so the caller must know which kind of handle
            // the attribute belongs to; 200 is found here but is unknown to GetConnAttrName.
            char const* GetEnvAttrName(int32_t in_attribute)
            {
                return Find(s_envAttrStrings, in_attribute, "Unknown Attribute");
            }

            // Counts distinct keys in the built map, not lines in its initializer: entries whose
            // constants share a value collapse into one, so adding a line does not always raise
            // the result by one.
            size_t GetInfoTypeNameCount()
            {
                return s_infoTypeStrings.size();
            }

            // Renders the parameters in order, joined by a comma and a space. For example, a type
            // 0 value with text ab, then a null, then a type 2 value with text 5 give: "ab", NULL,
            // 5. An empty vector gives an empty string.
            std::string GetParameterString(std::vector<Support::Variant> const& in_parameters)
            {
                std::string result;
                for (size_t i = 0; i < in_parameters.size(); ++i)
                {
                    Support::Variant const& parameter = in_parameters[i];
                    // Every parameter is fetched as wide text whatever its type, so a single path
                    // handles them all, and null is detected on this text rather than on the type.
                    Support::kadro_wstring const text = parameter.GetWStringValue();
                    if (text.IsNull())
                    {
                        // Written without quotes, which keeps a null distinct from a type 0 or 1
                        // value whose text is the word NULL, since that one appears as "NULL" in
                        // quotes.
                        result += "NULL";
                    }
                    else
                    {
                        // Converted to UTF-8 so the result fits a narrow string; one character may
                        // take several bytes, so the loop below walks bytes and not characters.
                        std::string utf8 = text.GetAsAnsiString(Support::ENC_UTF_8);
                        std::string escaped;
                        for (char c : utf8)
                        {
                            // A zero byte inside the value would end the line early for any reader
                            // that treats the result as a C string. Testing single bytes is
                            // enough, because UTF-8 uses a zero byte only for the character U+0000
                            // and never within a longer sequence.
                            if ('\0' == c)
                            {
                                // Adds two visible characters, a backslash and the digit 0, so the
                                // three bytes a, zero, b come out as the four characters a\0b. All
                                // other bytes are copied unchanged.
                                escaped += "\\0";
                            }
                            else
                            {
                                escaped += c;
                            }
                        }
                        int const type = parameter.GetValueType();
                        // Only value types 0 and 1 are put in quotes; a new type that should be
                        // quoted has to be added to this test.
                        bool const isText = (0 == type) || (1 == type);
                        // Quotes go on after the escaping, around the finished text. An empty
                        // value of type 0 or 1 therefore still shows as a pair of quotes, while an
                        // empty value of another type adds nothing between its separators.
                        result += isText ? ("\"" + escaped + "\"") : escaped;
                    }
                    // Adds the separator after each element but the last: with three parameters it
                    // follows indexes 0 and 1. The test stands outside the null branch, so nulls
                    // are separated in the same way.
                    if (i + 1 < in_parameters.size())
                    {
                        result += ", ";
                    }
                }
                return result;
            }
        }
    }
}
