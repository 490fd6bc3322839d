/*
 * Translates the numbers that ODBC callers use into the connection property keys used inside the
 * driver, and gives each key a printable name. The pairs are written down as constant arrays,
 * which GetTables loads once into two maps and a vector; after that the data is only read. The two
 * Map methods search one map each through Find, while GetPropertyName indexes the vector by key.
 * Compile-time checks keep the names in step with the keys, so that indexing needs no search.
 */
#include "DAZ/DAZConnProperties.h"

#include "Support/KadroAssert.h"

#include <map>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        using Support::kadro_wstring;

        namespace
        {
            // One row of a number table. Attributes and information types have separate tables
            // because their numbers overlap: 113 is the connection timeout as an attribute but the
            // LIKE escape clause as an information type, and 10001 is automatic IPD in one and
            // cursor sensitivity in the other. Merging the tables would let one meaning overwrite
            // the other.
            struct NumberToKey
            {
                // Has the same type as the map keys and the parameters of the two Map methods, so
                // no conversion takes place on the way to a lookup.
                int32_t number;
                // Need not be unique: DAZ_CONN_CURRENT_CATALOG is reached both from attribute 109
                // and from information type 16, so both routes end at the same property.
                DAZConnPropertyKey key;
            };

            // Rows may stand in any order, since Tables copies them into a sorted map. A number
            // should appear once per table: the copy assigns by number, so of two rows with the
            // same number the later would win without an error. A property with no row in either
            // table, such as DAZ_CONN_APP_CHAR_ENCODING, cannot be reached by number and is used
            // through its key alone.
            constexpr NumberToKey ATTRIBUTE_KEYS[] = {
                {101, DAZ_CONN_ACCESS_MODE},           // SQL_ATTR_ACCESS_MODE
                {115, DAZ_CONN_ANSI_APP},              // SQL_ATTR_ANSI_APP
                {10001, DAZ_CONN_AUTO_IPD},            // SQL_ATTR_AUTO_IPD
                {102, DAZ_CONN_AUTOCOMMIT},            // SQL_ATTR_AUTOCOMMIT
                {1209, DAZ_CONN_CONNECTION_DEAD},      // SQL_ATTR_CONNECTION_DEAD
                {113, DAZ_CONN_CONNECTION_TIMEOUT},    // SQL_ATTR_CONNECTION_TIMEOUT
                {109, DAZ_CONN_CURRENT_CATALOG},       // SQL_ATTR_CURRENT_CATALOG
                {103, DAZ_CONN_LOGIN_TIMEOUT},         // SQL_ATTR_LOGIN_TIMEOUT
                {112, DAZ_CONN_PACKET_SIZE},           // SQL_ATTR_PACKET_SIZE
                {111, DAZ_CONN_QUIET_MODE},            // SQL_ATTR_QUIET_MODE
                {108, DAZ_CONN_TRANSACTION_ISOLATION}, // SQL_ATTR_TXN_ISOLATION
                {122, DAZ_CONN_CONNECTION_STRING},     // no ODBC name
                {123, DAZ_CONN_REFRESH_MODEL},         // no ODBC name
                {106, DAZ_CONN_TRANSLATE_LIB},         // SQL_ATTR_TRANSLATE_LIB
                {107, DAZ_CONN_TRANSLATE_OPTION},      // SQL_ATTR_TRANSLATE_OPTION
            };

            // An information type maps to the key named after it; SQL_DATABASE_NAME is the current
            // catalog, and the conversion types are the SUPPORTED_SQL_..._CONVERSIONS keys.
            constexpr NumberToKey INFO_KEYS[] = {
                {20, DAZ_CONN_ACCESSIBLE_PROCEDURES},                          // SQL_ACCESSIBLE_PROCEDURES
                {19, DAZ_CONN_ACCESSIBLE_TABLES},                              // SQL_ACCESSIBLE_TABLES
                {169, DAZ_CONN_AGGREGATE_FUNCTIONS},                           // SQL_AGGREGATE_FUNCTIONS
                {117, DAZ_CONN_ALTER_DOMAIN},                                  // SQL_ALTER_DOMAIN
                {86, DAZ_CONN_ALTER_TABLE},                                    // SQL_ALTER_TABLE
                {82, DAZ_CONN_BOOKMARK_PERSISTENCE},                           // SQL_BOOKMARK_PERSISTENCE
                {114, DAZ_CONN_CATALOG_LOCATION},                              // SQL_CATALOG_LOCATION
                {10003, DAZ_CONN_CATALOG_NAME},                                // SQL_CATALOG_NAME
                {41, DAZ_CONN_CATALOG_NAME_SEPARATOR},                         // SQL_CATALOG_NAME_SEPARATOR
                {42, DAZ_CONN_CATALOG_TERM},                                   // SQL_CATALOG_TERM
                {92, DAZ_CONN_CATALOG_USAGE},                                  // SQL_CATALOG_USAGE
                {10004, DAZ_CONN_COLLATION_SEQ},                               // SQL_COLLATION_SEQ
                {87, DAZ_CONN_COLUMN_ALIAS},                                   // SQL_COLUMN_ALIAS
                {22, DAZ_CONN_CONCAT_NULL_BEHAVIOR},                           // SQL_CONCAT_NULL_BEHAVIOR
                {16, DAZ_CONN_CURRENT_CATALOG},                                // SQL_DATABASE_NAME
                {48, DAZ_CONN_CONVERT_FUNCTIONS},                              // SQL_CONVERT_FUNCTIONS
                {74, DAZ_CONN_CORRELATION_NAME},                               // SQL_CORRELATION_NAME
                {127, DAZ_CONN_CREATE_ASSERTION},                              // SQL_CREATE_ASSERTION
                {128, DAZ_CONN_CREATE_CHARACTER_SET},                          // SQL_CREATE_CHARACTER_SET
                {129, DAZ_CONN_CREATE_COLLATION},                              // SQL_CREATE_COLLATION
                {130, DAZ_CONN_CREATE_DOMAIN},                                 // SQL_CREATE_DOMAIN
                {131, DAZ_CONN_CREATE_SCHEMA},                                 // SQL_CREATE_SCHEMA
                {132, DAZ_CONN_CREATE_TABLE},                                  // SQL_CREATE_TABLE
                {133, DAZ_CONN_CREATE_TRANSLATION},                            // SQL_CREATE_TRANSLATION
                {134, DAZ_CONN_CREATE_VIEW},                                   // SQL_CREATE_VIEW
                {23, DAZ_CONN_CURSOR_COMMIT_BEHAVIOR},                         // SQL_CURSOR_COMMIT_BEHAVIOR
                {24, DAZ_CONN_CURSOR_ROLLBACK_BEHAVIOR},                       // SQL_CURSOR_ROLLBACK_BEHAVIOR
                {10001, DAZ_CONN_CURSOR_SENSITIVITY},                          // SQL_CURSOR_SENSITIVITY
                {25, DAZ_CONN_DATA_SOURCE_READ_ONLY},                          // SQL_DATA_SOURCE_READ_ONLY
                {17, DAZ_CONN_DBMS_NAME},                                      // SQL_DBMS_NAME
                {18, DAZ_CONN_DBMS_VER},                                       // SQL_DBMS_VER
                {119, DAZ_CONN_DATETIME_LITERALS},                             // SQL_DATETIME_LITERALS
                {170, DAZ_CONN_DDL_INDEX},                                     // SQL_DDL_INDEX
                {26, DAZ_CONN_DEFAULT_TXN_ISOLATION},                          // SQL_DEFAULT_TXN_ISOLATION
                {10002, DAZ_CONN_DESCRIBE_PARAMETER},                          // SQL_DESCRIBE_PARAMETER
                {136, DAZ_CONN_DROP_ASSERTION},                                // SQL_DROP_ASSERTION
                {137, DAZ_CONN_DROP_CHARACTER_SET},                            // SQL_DROP_CHARACTER_SET
                {138, DAZ_CONN_DROP_COLLATION},                                // SQL_DROP_COLLATION
                {139, DAZ_CONN_DROP_DOMAIN},                                   // SQL_DROP_DOMAIN
                {140, DAZ_CONN_DROP_SCHEMA},                                   // SQL_DROP_SCHEMA
                {141, DAZ_CONN_DROP_TABLE},                                    // SQL_DROP_TABLE
                {142, DAZ_CONN_DROP_TRANSLATION},                              // SQL_DROP_TRANSLATION
                {143, DAZ_CONN_DROP_VIEW},                                     // SQL_DROP_VIEW
                {27, DAZ_CONN_EXPRESSIONS_IN_ORDERBY},                         // SQL_EXPRESSIONS_IN_ORDERBY
                {88, DAZ_CONN_GROUP_BY},                                       // SQL_GROUP_BY
                {28, DAZ_CONN_IDENTIFIER_CASE},                                // SQL_IDENTIFIER_CASE
                {29, DAZ_CONN_IDENTIFIER_QUOTE_CHAR},                          // SQL_IDENTIFIER_QUOTE_CHAR
                {148, DAZ_CONN_INDEX_KEYWORDS},                                // SQL_INDEX_KEYWORDS
                {172, DAZ_CONN_INSERT_STATEMENT},                              // SQL_INSERT_STATEMENT
                {73, DAZ_CONN_INTEGRITY},                                      // SQL_INTEGRITY
                {89, DAZ_CONN_KEYWORDS},                                       // SQL_KEYWORDS
                {113, DAZ_CONN_LIKE_ESCAPE_CLAUSE},                            // SQL_LIKE_ESCAPE_CLAUSE
                {10022, DAZ_CONN_MAX_ASYNC_CONCURRENT_STATEMENTS},             // SQL_MAX_ASYNC_CONCURRENT_STATEMENTS
                {112, DAZ_CONN_MAX_BINARY_LITERAL_LEN},                        // SQL_MAX_BINARY_LITERAL_LEN
                {34, DAZ_CONN_MAX_CATALOG_NAME_LEN},                           // SQL_MAX_CATALOG_NAME_LEN
                {108, DAZ_CONN_MAX_CHAR_LITERAL_LEN},                          // SQL_MAX_CHAR_LITERAL_LEN
                {30, DAZ_CONN_MAX_COLUMN_NAME_LEN},                            // SQL_MAX_COLUMN_NAME_LEN
                {97, DAZ_CONN_MAX_COLUMNS_IN_GROUP_BY},                        // SQL_MAX_COLUMNS_IN_GROUP_BY
                {98, DAZ_CONN_MAX_COLUMNS_IN_INDEX},                           // SQL_MAX_COLUMNS_IN_INDEX
                {99, DAZ_CONN_MAX_COLUMNS_IN_ORDER_BY},                        // SQL_MAX_COLUMNS_IN_ORDER_BY
                {100, DAZ_CONN_MAX_COLUMNS_IN_SELECT},                         // SQL_MAX_COLUMNS_IN_SELECT
                {101, DAZ_CONN_MAX_COLUMNS_IN_TABLE},                          // SQL_MAX_COLUMNS_IN_TABLE
                {1, DAZ_CONN_MAX_CONCURRENT_ACTIVITIES},                       // SQL_MAX_CONCURRENT_ACTIVITIES
                {31, DAZ_CONN_MAX_CURSOR_NAME_LEN},                            // SQL_MAX_CURSOR_NAME_LEN
                {10005, DAZ_CONN_MAX_IDENTIFIER_LEN},                          // SQL_MAX_IDENTIFIER_LEN
                {102, DAZ_CONN_MAX_INDEX_SIZE},                                // SQL_MAX_INDEX_SIZE
                {33, DAZ_CONN_MAX_PROCEDURE_NAME_LEN},                         // SQL_MAX_PROCEDURE_NAME_LEN
                {104, DAZ_CONN_MAX_ROW_SIZE},                                  // SQL_MAX_ROW_SIZE
                {103, DAZ_CONN_MAX_ROW_SIZE_INCLUDES_LONG},                    // SQL_MAX_ROW_SIZE_INCLUDES_LONG
                {32, DAZ_CONN_MAX_SCHEMA_NAME_LEN},                            // SQL_MAX_SCHEMA_NAME_LEN
                {105, DAZ_CONN_MAX_STATEMENT_LEN},                             // SQL_MAX_STATEMENT_LEN
                {35, DAZ_CONN_MAX_TABLE_NAME_LEN},                             // SQL_MAX_TABLE_NAME_LEN
                {106, DAZ_CONN_MAX_TABLES_IN_SELECT},                          // SQL_MAX_TABLES_IN_SELECT
                {107, DAZ_CONN_MAX_USER_NAME_LEN},                             // SQL_MAX_USER_NAME_LEN
                {36, DAZ_CONN_MULT_RESULT_SETS},                               // SQL_MULT_RESULT_SETS
                {37, DAZ_CONN_MULTIPLE_ACTIVE_TXN},                            // SQL_MULTIPLE_ACTIVE_TXN
                {75, DAZ_CONN_NON_NULLABLE_COLUMNS},                           // SQL_NON_NULLABLE_COLUMNS
                {85, DAZ_CONN_NULL_COLLATION},                                 // SQL_NULL_COLLATION
                {49, DAZ_CONN_NUMERIC_FUNCTIONS},                              // SQL_NUMERIC_FUNCTIONS
                {15, DAZ_CONN_ODBC_SQL_CONFORMANCE},                           // SQL_ODBC_SQL_CONFORMANCE
                {115, DAZ_CONN_OJ_CAPABILITIES},                               // SQL_OJ_CAPABILITIES
                {90, DAZ_CONN_ORDER_BY_COLUMNS_IN_SELECT},                     // SQL_ORDER_BY_COLUMNS_IN_SELECT
                {38, DAZ_CONN_OUTER_JOINS},                                    // SQL_OUTER_JOINS
                {153, DAZ_CONN_PARAM_ARRAY_ROW_COUNTS},                        // SQL_PARAM_ARRAY_ROW_COUNTS
                {40, DAZ_CONN_PROCEDURE_TERM},                                 // SQL_PROCEDURE_TERM
                {21, DAZ_CONN_PROCEDURES},                                     // SQL_PROCEDURES
                {93, DAZ_CONN_QUOTED_IDENTIFIER_CASE},                         // SQL_QUOTED_IDENTIFIER_CASE
                {39, DAZ_CONN_SCHEMA_TERM},                                    // SQL_SCHEMA_TERM
                {91, DAZ_CONN_SCHEMA_USAGE},                                   // SQL_SCHEMA_USAGE
                {13, DAZ_CONN_SERVER_NAME},                                    // SQL_SERVER_NAME
                {94, DAZ_CONN_SPECIAL_CHARACTERS},                             // SQL_SPECIAL_CHARACTERS
                {118, DAZ_CONN_SQL_CONFORMANCE},                               // SQL_SQL_CONFORMANCE
                {50, DAZ_CONN_STRING_FUNCTIONS},                               // SQL_STRING_FUNCTIONS
                {95, DAZ_CONN_SUBQUERIES},                                     // SQL_SUBQUERIES
                {53, DAZ_CONN_SUPPORTED_SQL_BIGINT_CONVERSIONS},               // SQL_CONVERT_BIGINT
                {54, DAZ_CONN_SUPPORTED_SQL_BINARY_CONVERSIONS},               // SQL_CONVERT_BINARY
                {55, DAZ_CONN_SUPPORTED_SQL_BIT_CONVERSIONS},                  // SQL_CONVERT_BIT
                {56, DAZ_CONN_SUPPORTED_SQL_CHAR_CONVERSIONS},                 // SQL_CONVERT_CHAR
                {173, DAZ_CONN_SUPPORTED_SQL_GUID_CONVERSIONS},                // SQL_CONVERT_GUID
                {57, DAZ_CONN_SUPPORTED_SQL_DATE_CONVERSIONS},                 // SQL_CONVERT_DATE
                {58, DAZ_CONN_SUPPORTED_SQL_DECIMAL_CONVERSIONS},              // SQL_CONVERT_DECIMAL
                {59, DAZ_CONN_SUPPORTED_SQL_DOUBLE_CONVERSIONS},               // SQL_CONVERT_DOUBLE
                {60, DAZ_CONN_SUPPORTED_SQL_FLOAT_CONVERSIONS},                // SQL_CONVERT_FLOAT
                {61, DAZ_CONN_SUPPORTED_SQL_INTEGER_CONVERSIONS},              // SQL_CONVERT_INTEGER
                {124, DAZ_CONN_SUPPORTED_SQL_INTERVAL_YEAR_MONTH_CONVERSIONS}, // SQL_CONVERT_INTERVAL_YEAR_MONTH
                {123, DAZ_CONN_SUPPORTED_SQL_INTERVAL_DAY_TIME_CONVERSIONS},   // SQL_CONVERT_INTERVAL_DAY_TIME
                {71, DAZ_CONN_SUPPORTED_SQL_LONGVARBINARY_CONVERSIONS},        // SQL_CONVERT_LONGVARBINARY
                {62, DAZ_CONN_SUPPORTED_SQL_LONGVARCHAR_CONVERSIONS},          // SQL_CONVERT_LONGVARCHAR
                {63, DAZ_CONN_SUPPORTED_SQL_NUMERIC_CONVERSIONS},              // SQL_CONVERT_NUMERIC
                {64, DAZ_CONN_SUPPORTED_SQL_REAL_CONVERSIONS},                 // SQL_CONVERT_REAL
                {65, DAZ_CONN_SUPPORTED_SQL_SMALLINT_CONVERSIONS},             // SQL_CONVERT_SMALLINT
                {66, DAZ_CONN_SUPPORTED_SQL_TIME_CONVERSIONS},                 // SQL_CONVERT_TIME
                {67, DAZ_CONN_SUPPORTED_SQL_TIMESTAMP_CONVERSIONS},            // SQL_CONVERT_TIMESTAMP
                {68, DAZ_CONN_SUPPORTED_SQL_TINYINT_CONVERSIONS},              // SQL_CONVERT_TINYINT
                {69, DAZ_CONN_SUPPORTED_SQL_VARBINARY_CONVERSIONS},            // SQL_CONVERT_VARBINARY
                {70, DAZ_CONN_SUPPORTED_SQL_VARCHAR_CONVERSIONS},              // SQL_CONVERT_VARCHAR
                {122, DAZ_CONN_SUPPORTED_SQL_WCHAR_CONVERSIONS},               // SQL_CONVERT_WCHAR
                {125, DAZ_CONN_SUPPORTED_SQL_WLONGVARCHAR_CONVERSIONS},        // SQL_CONVERT_WLONGVARCHAR
                {126, DAZ_CONN_SUPPORTED_SQL_WVARCHAR_CONVERSIONS},            // SQL_CONVERT_WVARCHAR
                {51, DAZ_CONN_SYSTEM_FUNCTIONS},                               // SQL_SYSTEM_FUNCTIONS
                {45, DAZ_CONN_TABLE_TERM},                                     // SQL_TABLE_TERM
                {109, DAZ_CONN_TIMEDATE_ADD_INTERVALS},                        // SQL_TIMEDATE_ADD_INTERVALS
                {110, DAZ_CONN_TIMEDATE_DIFF_INTERVALS},                       // SQL_TIMEDATE_DIFF_INTERVALS
                {52, DAZ_CONN_TIMEDATE_FUNCTIONS},                             // SQL_TIMEDATE_FUNCTIONS
                {46, DAZ_CONN_TXN_CAPABLE},                                    // SQL_TXN_CAPABLE
                {72, DAZ_CONN_TXN_ISOLATION_OPTION},                           // SQL_TXN_ISOLATION_OPTION
                {96, DAZ_CONN_UNION},                                          // SQL_UNION
                {47, DAZ_CONN_USER_NAME},                                      // SQL_USER_NAME
                {120, DAZ_CONN_BATCH_ROW_COUNT},                               // SQL_BATCH_ROW_COUNT
                {121, DAZ_CONN_BATCH_SUPPORT},                                 // SQL_BATCH_SUPPORT
                {144, DAZ_CONN_DYNAMIC_CURSOR_ATTRIBUTES1},                    // SQL_DYNAMIC_CURSOR_ATTRIBUTES1
                {145, DAZ_CONN_DYNAMIC_CURSOR_ATTRIBUTES2},                    // SQL_DYNAMIC_CURSOR_ATTRIBUTES2
                {146, DAZ_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES1},               // SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1
                {147, DAZ_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES2},               // SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2
                {149, DAZ_CONN_INFO_SCHEMA_VIEWS},                             // SQL_INFO_SCHEMA_VIEWS
                {150, DAZ_CONN_KEYSET_CURSOR_ATTRIBUTES1},                     // SQL_KEYSET_CURSOR_ATTRIBUTES1
                {151, DAZ_CONN_KEYSET_CURSOR_ATTRIBUTES2},                     // SQL_KEYSET_CURSOR_ATTRIBUTES2
                {154, DAZ_CONN_PARAM_ARRAY_SELECTS},                           // SQL_PARAM_ARRAY_SELECTS
                {11, DAZ_CONN_ROW_UPDATES},                                    // SQL_ROW_UPDATES
                {14, DAZ_CONN_SEARCH_PATTERN_ESCAPE},                          // SQL_SEARCH_PATTERN_ESCAPE
                {167, DAZ_CONN_STATIC_CURSOR_ATTRIBUTES1},                     // SQL_STATIC_CURSOR_ATTRIBUTES1
                {168, DAZ_CONN_STATIC_CURSOR_ATTRIBUTES2},                     // SQL_STATIC_CURSOR_ATTRIBUTES2
                {155, DAZ_CONN_SQL92_DATETIME_FUNCTIONS},                      // SQL_SQL92_DATETIME_FUNCTIONS
                {156, DAZ_CONN_SQL92_FOREIGN_KEY_DELETE_RULE},                 // SQL_SQL92_FOREIGN_KEY_DELETE_RULE
                {157, DAZ_CONN_SQL92_FOREIGN_KEY_UPDATE_RULE},                 // SQL_SQL92_FOREIGN_KEY_UPDATE_RULE
                {159, DAZ_CONN_SQL92_NUMERIC_VALUE_FUNCTIONS},                 // SQL_SQL92_NUMERIC_VALUE_FUNCTIONS
                {160, DAZ_CONN_SQL92_PREDICATES},                              // SQL_SQL92_PREDICATES
                {158, DAZ_CONN_SQL92_GRANT},                                   // SQL_SQL92_GRANT
                {161, DAZ_CONN_SQL92_RELATIONAL_JOIN_OPERATORS},               // SQL_SQL92_RELATIONAL_JOIN_OPERATORS
                {162, DAZ_CONN_SQL92_REVOKE},                                  // SQL_SQL92_REVOKE
                {163, DAZ_CONN_SQL92_ROW_VALUE_CONSTRUCTOR},                   // SQL_SQL92_ROW_VALUE_CONSTRUCTOR
                {164, DAZ_CONN_SQL92_STRING_FUNCTIONS},                        // SQL_SQL92_STRING_FUNCTIONS
                {165, DAZ_CONN_SQL92_VALUE_EXPRESSIONS},                       // SQL_SQL92_VALUE_EXPRESSIONS
                {6, DAZ_CONN_DRIVER_NAME},                                     // SQL_DRIVER_NAME
                {7, DAZ_CONN_DRIVER_VER},                                      // SQL_DRIVER_VER
            };

            // One key's number and its spelling. The number is kept beside the text so that
            // NamesInKeyOrder can compare it with the row's position; the vector built at run time
            // drops it.
            struct KeyName
            {
                int32_t number;
                // Points to a string literal made by the preprocessor, so it needs no freeing and
                // lasts as long as the program.
                char const* name;
            };

// Turns each entry of the key list into one row. The # operator makes a string from the name as
// the list spells it, so the text follows the list when an entry is added or renamed. The trailing
// comma lets the rows follow one another inside the braces.
#define KADRO_DAZ_CONN_PROPERTY_NAME(number, name) {number, #name},
            // The array states no length, so its size is the number of entries in the list. The
            // first static_assert below relies on that to compare the list with
            // DAZ_CONN_PROPERTY_KEY_COUNT.
            constexpr KeyName KEY_NAMES[] = {KADRO_DAZ_CONN_PROPERTY_KEYS(KADRO_DAZ_CONN_PROPERTY_NAME)};
#undef KADRO_DAZ_CONN_PROPERTY_NAME

            // Checks that row i holds key number i for each key. Being constexpr, it can be run by
            // the static_assert below while compiling and costs nothing at run time. If the list
            // ran 0, 1, 3, the row at position 2 would hold 3 and the result would be false.
            constexpr bool NamesInKeyOrder()
            {
                // The bound is the key count, not the array's size. With too few rows the access
                // would leave the array, which constant evaluation rejects, so that case does not
                // compile either.
                for (int32_t i = 0; i < DAZ_CONN_PROPERTY_KEY_COUNT; ++i)
                {
                    if (KEY_NAMES[i].number != i)
                    {
                        return false;
                    }
                }
                return true;
            }
            // Too few rows would leave the highest keys without a name and make GetPropertyName
            // index past the vector; too many would mean a name for a number that is not a valid
            // key.
            static_assert(sizeof(KEY_NAMES) / sizeof(KEY_NAMES[0]) == DAZ_CONN_PROPERTY_KEY_COUNT, "one name per key");
            // Together with the count check this proves that the numbers in the list run from 0
            // without gaps or repeats. An entry put out of order stops the build here instead of
            // giving wrong names in error messages.
            static_assert(NamesInKeyOrder(), "the names table is indexed by key");

            // The lookup form of the constant arrays: maps for the ODBC numbers, which are sparse
            // and run from 1 to 10022, and a plain vector for the keys, which are dense and start
            // at 0.
            struct Tables
            {
                // Fills all three members in one go, so an instance that exists is complete. The
                // conversion of the names from narrow literals also happens here once, and not on
                // each call for a name.
                Tables()
                {
                    for (NumberToKey const& entry : ATTRIBUTE_KEYS)
                    {
                        // operator[] creates the entry and then assigns the key, so a repeated
                        // number overwrites the earlier key and raises no error.
                        attributes[entry.number] = entry.key;
                    }
                    // Goes into a map of its own because of the overlapping numbers: 122 was
                    // stored above as the connection string and here stands for the wide character
                    // conversions.
                    for (NumberToKey const& entry : INFO_KEYS)
                    {
                        infoTypes[entry.number] = entry.key;
                    }
                    // Gets the memory for all names at once, so the strings are not moved while
                    // the vector grows. It creates no elements; each position is still set by
                    // push_back.
                    names.reserve(DAZ_CONN_PROPERTY_KEY_COUNT);
                    for (KeyName const& entry : KEY_NAMES)
                    {
                        // The position comes from the order of appending and not from
                        // entry.number, which is why the order of KEY_NAMES has to be proved at
                        // compile time.
                        names.push_back(kadro_wstring(entry.name));
                    }
                }

                // Keyed by connection attribute number. The entries for 122 and 123 come from rows
                // that have no ODBC name.
                std::map<int32_t, DAZConnPropertyKey> attributes;
                // Keyed by information type number. Many of its keys cannot be reached through an
                // attribute, DAZ_CONN_DBMS_NAME being one.
                std::map<int32_t, DAZConnPropertyKey> infoTypes;
                // Indexed by key. GetPropertyName hands out references to these strings, so the
                // vector must not change after construction: growth could move the strings and
                // leave such references dangling.
                std::vector<kadro_wstring> names;
            };

            // Gives access to the one shared instance. The language guarantees that a
            // function-local static is initialised once even when several threads arrive together,
            // so no lock is needed here, and the const result can then be read by all of them. If
            // the constructor throws, for want of memory say, the next call tries again.
            Tables const& GetTables()
            {
                // Built on first use, so that a caller from another unit's static initialiser finds it.
                static Tables const s_tables;
                return s_tables;
            }

            // The search shared by both maps. A hit sets out_key and returns true; a miss returns
            // false and leaves out_key as the caller had it, so the result must be tested before
            // the key is used.
            bool Find(std::map<int32_t, DAZConnPropertyKey> const& in_map, int32_t in_number,
                      DAZConnPropertyKey& out_key)
            {
                // Uses find because operator[] would add an entry for an unknown number, and so
                // cannot be called on a const map.
                std::map<int32_t, DAZConnPropertyKey>::const_iterator found = in_map.find(in_number);
                if (in_map.end() == found)
                {
                    return false;
                }
                out_key = found->second;
                return true;
            }
        }

        // Looks in the attribute map alone, so 109 yields DAZ_CONN_CURRENT_CATALOG, while 16,
        // which is listed only as an information type, yields false. An unknown number is no error
        // at this level: nothing is thrown for it and the caller decides what to do.
        bool DAZConnProperties::MapConnAttrKeyToDAZConnPropKey(int32_t in_attribute, DAZConnPropertyKey& out_key)
        {
            return Find(GetTables().attributes, in_attribute, out_key);
        }

        // The counterpart for information types: 16 yields DAZ_CONN_CURRENT_CATALOG here, and 109
        // yields DAZ_CONN_TIMEDATE_ADD_INTERVALS. Callers must therefore know which kind of number
        // they hold, since the wrong method can succeed with an unrelated key.
        bool DAZConnProperties::MapConnInfoKeyToDAZConnPropKey(int32_t in_infoType, DAZConnPropertyKey& out_key)
        {
            return Find(GetTables().infoTypes, in_infoType, out_key);
        }

        // Returns the name by position and without a copy. The reference points into the static
        // tables, so it stays valid after the call, but it should not be used once static objects
        // are being destroyed at exit.
        kadro_wstring const& DAZConnProperties::GetPropertyName(DAZConnPropertyKey in_key)
        {
            // DAZ_CONN_PROPERTY_KEY_COUNT is itself out of range, as it is the number of keys and
            // not a key. Both bounds matter because the vector access below does no checking, and
            // a negative key would turn into a huge index when cast to size_t.
            KD_ASSERT((in_key >= 0) && (in_key < DAZ_CONN_PROPERTY_KEY_COUNT));
            return GetTables().names[static_cast<size_t>(in_key)];
        }
    }
}
