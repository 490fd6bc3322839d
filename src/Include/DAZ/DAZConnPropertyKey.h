/*
 * Numbers the properties of a data store connection and keeps number and name together in one
 * list, so that other code can expand the same list for its own tables. The enum is one such
 * expansion, and the key count is worked out from the last key. The numbers are this interface's
 * own and not ODBC's: SQL_DBMS_NAME is information type 17 in ODBC but key 41 here, while key 17
 * is DAZ_CONN_ANSI_APP. An ODBC number must therefore be mapped to a key first; a plain cast would
 * compile and pick another property.
 */
#ifndef KADRO_DAZ_DAZCONNPROPERTYKEY_H
#define KADRO_DAZ_DAZCONNPROPERTYKEY_H

#include <cstdint>

// Every value the ODBC layer reads from or writes to a data store connection: the connection
// attributes that reach the data store, the SQLGetInfo answers the driver gives, and a few
// switches of the data store interface. One list gives the numbers and the names.
#define KADRO_DAZ_CONN_PROPERTY_KEYS(X)                                                                                \
    X(0, DAZ_CONN_ALL)                                                                                                 \
    X(1, DAZ_CONN_ACCESSIBLE_PROCEDURES)                                                                               \
    X(2, DAZ_CONN_ACCESSIBLE_TABLES)                                                                                   \
    X(3, DAZ_CONN_ADVANCED_CURSOR_TYPES)                                                                               \
    X(4, DAZ_CONN_AGGREGATE_FUNCTIONS)                                                                                 \
    X(5, DAZ_CONN_ALTER_DOMAIN)                                                                                        \
    X(6, DAZ_CONN_ALTER_TABLE)                                                                                         \
    X(7, DAZ_CONN_BOOKMARK_PERSISTENCE)                                                                                \
    X(8, DAZ_CONN_CATALOG_LOCATION)                                                                                    \
    X(9, DAZ_CONN_CATALOG_NAME)                                                                                        \
    X(10, DAZ_CONN_CATALOG_NAME_SEPARATOR)                                                                             \
    X(11, DAZ_CONN_CATALOG_TERM)                                                                                       \
    X(12, DAZ_CONN_CATALOG_USAGE)                                                                                      \
    X(13, DAZ_CONN_COLLATION_SEQ)                                                                                      \
    X(14, DAZ_CONN_COLUMN_ALIAS)                                                                                       \
    X(15, DAZ_CONN_CONCAT_NULL_BEHAVIOR)                                                                               \
    X(16, DAZ_CONN_ACCESS_MODE)                                                                                        \
    X(17, DAZ_CONN_ANSI_APP)                                                                                           \
    X(18, DAZ_CONN_AUTO_IPD)                                                                                           \
    X(19, DAZ_CONN_AUTOCOMMIT)                                                                                         \
    X(20, DAZ_CONN_CONNECTION_DEAD)                                                                                    \
    X(21, DAZ_CONN_CONNECTION_TIMEOUT)                                                                                 \
    X(22, DAZ_CONN_CURRENT_CATALOG)                                                                                    \
    X(23, DAZ_CONN_LOGIN_TIMEOUT)                                                                                      \
    X(24, DAZ_CONN_PACKET_SIZE)                                                                                        \
    X(25, DAZ_CONN_QUIET_MODE)                                                                                         \
    X(26, DAZ_CONN_TRANSACTION_ISOLATION)                                                                              \
    X(27, DAZ_CONN_CONVERT_FUNCTIONS)                                                                                  \
    X(28, DAZ_CONN_CORRELATION_NAME)                                                                                   \
    X(29, DAZ_CONN_CREATE_ASSERTION)                                                                                   \
    X(30, DAZ_CONN_CREATE_CHARACTER_SET)                                                                               \
    X(31, DAZ_CONN_CREATE_COLLATION)                                                                                   \
    X(32, DAZ_CONN_CREATE_DOMAIN)                                                                                      \
    X(33, DAZ_CONN_CREATE_SCHEMA)                                                                                      \
    X(34, DAZ_CONN_CREATE_TABLE)                                                                                       \
    X(35, DAZ_CONN_CREATE_TRANSLATION)                                                                                 \
    X(36, DAZ_CONN_CREATE_VIEW)                                                                                        \
    X(37, DAZ_CONN_CURSOR_COMMIT_BEHAVIOR)                                                                             \
    X(38, DAZ_CONN_CURSOR_ROLLBACK_BEHAVIOR)                                                                           \
    X(39, DAZ_CONN_CURSOR_SENSITIVITY)                                                                                 \
    X(40, DAZ_CONN_DATA_SOURCE_READ_ONLY)                                                                              \
    X(41, DAZ_CONN_DBMS_NAME)                                                                                          \
    X(42, DAZ_CONN_DBMS_VER)                                                                                           \
    X(43, DAZ_CONN_DATETIME_LITERALS)                                                                                  \
    X(44, DAZ_CONN_DDL_INDEX)                                                                                          \
    X(45, DAZ_CONN_DEFAULT_TXN_ISOLATION)                                                                              \
    X(46, DAZ_CONN_DESCRIBE_PARAMETER)                                                                                 \
    X(47, DAZ_CONN_DROP_ASSERTION)                                                                                     \
    X(48, DAZ_CONN_DROP_CHARACTER_SET)                                                                                 \
    X(49, DAZ_CONN_DROP_COLLATION)                                                                                     \
    X(50, DAZ_CONN_DROP_DOMAIN)                                                                                        \
    X(51, DAZ_CONN_DROP_SCHEMA)                                                                                        \
    X(52, DAZ_CONN_DROP_TABLE)                                                                                         \
    X(53, DAZ_CONN_DROP_TRANSLATION)                                                                                   \
    X(54, DAZ_CONN_DROP_VIEW)                                                                                          \
    X(55, DAZ_CONN_EXPRESSIONS_IN_ORDERBY)                                                                             \
    X(56, DAZ_CONN_GROUP_BY)                                                                                           \
    X(57, DAZ_CONN_IDENTIFIER_CASE)                                                                                    \
    X(58, DAZ_CONN_IDENTIFIER_QUOTE_CHAR)                                                                              \
    X(59, DAZ_CONN_INDEX_KEYWORDS)                                                                                     \
    X(60, DAZ_CONN_INSERT_STATEMENT)                                                                                   \
    X(61, DAZ_CONN_INTEGRITY)                                                                                          \
    X(62, DAZ_CONN_KEYWORDS)                                                                                           \
    X(63, DAZ_CONN_LIKE_ESCAPE_CLAUSE)                                                                                 \
    X(64, DAZ_CONN_MAX_ASYNC_CONCURRENT_STATEMENTS)                                                                    \
    X(65, DAZ_CONN_MAX_BINARY_LITERAL_LEN)                                                                             \
    X(66, DAZ_CONN_MAX_CATALOG_NAME_LEN)                                                                               \
    X(67, DAZ_CONN_MAX_CHAR_LITERAL_LEN)                                                                               \
    X(68, DAZ_CONN_MAX_COLUMN_NAME_LEN)                                                                                \
    X(69, DAZ_CONN_MAX_COLUMNS_IN_GROUP_BY)                                                                            \
    X(70, DAZ_CONN_MAX_COLUMNS_IN_INDEX)                                                                               \
    X(71, DAZ_CONN_MAX_COLUMNS_IN_ORDER_BY)                                                                            \
    X(72, DAZ_CONN_MAX_COLUMNS_IN_SELECT)                                                                              \
    X(73, DAZ_CONN_MAX_COLUMNS_IN_TABLE)                                                                               \
    X(74, DAZ_CONN_MAX_CONCURRENT_ACTIVITIES)                                                                          \
    X(75, DAZ_CONN_MAX_CURSOR_NAME_LEN)                                                                                \
    X(76, DAZ_CONN_MAX_IDENTIFIER_LEN)                                                                                 \
    X(77, DAZ_CONN_MAX_INDEX_SIZE)                                                                                     \
    X(78, DAZ_CONN_MAX_PROCEDURE_NAME_LEN)                                                                             \
    X(79, DAZ_CONN_MAX_ROW_SIZE)                                                                                       \
    X(80, DAZ_CONN_MAX_ROW_SIZE_INCLUDES_LONG)                                                                         \
    X(81, DAZ_CONN_MAX_SCHEMA_NAME_LEN)                                                                                \
    X(82, DAZ_CONN_MAX_STATEMENT_LEN)                                                                                  \
    X(83, DAZ_CONN_MAX_TABLE_NAME_LEN)                                                                                 \
    X(84, DAZ_CONN_MAX_TABLES_IN_SELECT)                                                                               \
    X(85, DAZ_CONN_MAX_USER_NAME_LEN)                                                                                  \
    X(86, DAZ_CONN_MULT_RESULT_SETS)                                                                                   \
    X(87, DAZ_CONN_MULTIPLE_ACTIVE_TXN)                                                                                \
    X(88, DAZ_CONN_NON_NULLABLE_COLUMNS)                                                                               \
    X(89, DAZ_CONN_NULL_COLLATION)                                                                                     \
    X(90, DAZ_CONN_NUMERIC_FUNCTIONS)                                                                                  \
    X(91, DAZ_CONN_ODBC_SQL_CONFORMANCE)                                                                               \
    X(92, DAZ_CONN_OJ_CAPABILITIES)                                                                                    \
    X(93, DAZ_CONN_ORDER_BY_COLUMNS_IN_SELECT)                                                                         \
    X(94, DAZ_CONN_OUTER_JOINS)                                                                                        \
    X(95, DAZ_CONN_PARAM_ARRAY_ROW_COUNTS)                                                                             \
    X(96, DAZ_CONN_PROCEDURE_TERM)                                                                                     \
    X(97, DAZ_CONN_PROCEDURES)                                                                                         \
    X(98, DAZ_CONN_QUOTED_IDENTIFIER_CASE)                                                                             \
    X(99, DAZ_CONN_SCHEMA_TERM)                                                                                        \
    X(100, DAZ_CONN_SCHEMA_USAGE)                                                                                      \
    X(101, DAZ_CONN_SERVER_NAME)                                                                                       \
    X(102, DAZ_CONN_SPECIAL_CHARACTERS)                                                                                \
    X(103, DAZ_CONN_SQL_CONFORMANCE)                                                                                   \
    X(104, DAZ_CONN_STRING_FUNCTIONS)                                                                                  \
    X(105, DAZ_CONN_SUBQUERIES)                                                                                        \
    X(106, DAZ_CONN_SUPPORTED_SQL_BIGINT_CONVERSIONS)                                                                  \
    X(107, DAZ_CONN_SUPPORTED_SQL_BINARY_CONVERSIONS)                                                                  \
    X(108, DAZ_CONN_SUPPORTED_SQL_BIT_CONVERSIONS)                                                                     \
    X(109, DAZ_CONN_SUPPORTED_SQL_CHAR_CONVERSIONS)                                                                    \
    X(110, DAZ_CONN_SUPPORTED_SQL_GUID_CONVERSIONS)                                                                    \
    X(111, DAZ_CONN_SUPPORTED_SQL_DATE_CONVERSIONS)                                                                    \
    X(112, DAZ_CONN_SUPPORTED_SQL_DECIMAL_CONVERSIONS)                                                                 \
    X(113, DAZ_CONN_SUPPORTED_SQL_DOUBLE_CONVERSIONS)                                                                  \
    X(114, DAZ_CONN_SUPPORTED_SQL_FLOAT_CONVERSIONS)                                                                   \
    X(115, DAZ_CONN_SUPPORTED_SQL_INTEGER_CONVERSIONS)                                                                 \
    X(116, DAZ_CONN_SUPPORTED_SQL_INTERVAL_YEAR_MONTH_CONVERSIONS)                                                     \
    X(117, DAZ_CONN_SUPPORTED_SQL_INTERVAL_DAY_TIME_CONVERSIONS)                                                       \
    X(118, DAZ_CONN_SUPPORTED_SQL_LONGVARBINARY_CONVERSIONS)                                                           \
    X(119, DAZ_CONN_SUPPORTED_SQL_LONGVARCHAR_CONVERSIONS)                                                             \
    X(120, DAZ_CONN_SUPPORTED_SQL_NUMERIC_CONVERSIONS)                                                                 \
    X(121, DAZ_CONN_SUPPORTED_SQL_REAL_CONVERSIONS)                                                                    \
    X(122, DAZ_CONN_SUPPORTED_SQL_SMALLINT_CONVERSIONS)                                                                \
    X(123, DAZ_CONN_SUPPORTED_SQL_TIME_CONVERSIONS)                                                                    \
    X(124, DAZ_CONN_SUPPORTED_SQL_TIMESTAMP_CONVERSIONS)                                                               \
    X(125, DAZ_CONN_SUPPORTED_SQL_TINYINT_CONVERSIONS)                                                                 \
    X(126, DAZ_CONN_SUPPORTED_SQL_VARBINARY_CONVERSIONS)                                                               \
    X(127, DAZ_CONN_SUPPORTED_SQL_VARCHAR_CONVERSIONS)                                                                 \
    X(128, DAZ_CONN_SUPPORTED_SQL_WCHAR_CONVERSIONS)                                                                   \
    X(129, DAZ_CONN_SUPPORTED_SQL_WLONGVARCHAR_CONVERSIONS)                                                            \
    X(130, DAZ_CONN_SUPPORTED_SQL_WVARCHAR_CONVERSIONS)                                                                \
    X(131, DAZ_CONN_SYSTEM_FUNCTIONS)                                                                                  \
    X(132, DAZ_CONN_TABLE_TERM)                                                                                        \
    X(133, DAZ_CONN_TIMEDATE_ADD_INTERVALS)                                                                            \
    X(134, DAZ_CONN_TIMEDATE_DIFF_INTERVALS)                                                                           \
    X(135, DAZ_CONN_TIMEDATE_FUNCTIONS)                                                                                \
    X(136, DAZ_CONN_TXN_CAPABLE)                                                                                       \
    X(137, DAZ_CONN_TXN_ISOLATION_OPTION)                                                                              \
    X(138, DAZ_CONN_UNION)                                                                                             \
    X(139, DAZ_CONN_USER_NAME)                                                                                         \
    X(140, DAZ_CONN_BATCH_ROW_COUNT)                                                                                   \
    X(141, DAZ_CONN_BATCH_SUPPORT)                                                                                     \
    X(142, DAZ_CONN_DYNAMIC_CURSOR_ATTRIBUTES1)                                                                        \
    X(143, DAZ_CONN_DYNAMIC_CURSOR_ATTRIBUTES2)                                                                        \
    X(144, DAZ_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES1)                                                                   \
    X(145, DAZ_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES2)                                                                   \
    X(146, DAZ_CONN_INFO_SCHEMA_VIEWS)                                                                                 \
    X(147, DAZ_CONN_KEYSET_CURSOR_ATTRIBUTES1)                                                                         \
    X(148, DAZ_CONN_KEYSET_CURSOR_ATTRIBUTES2)                                                                         \
    X(149, DAZ_CONN_PARAM_ARRAY_SELECTS)                                                                               \
    X(150, DAZ_CONN_ROW_UPDATES)                                                                                       \
    X(151, DAZ_CONN_SEARCH_PATTERN_ESCAPE)                                                                             \
    X(152, DAZ_CONN_STATIC_CURSOR_ATTRIBUTES1)                                                                         \
    X(153, DAZ_CONN_STATIC_CURSOR_ATTRIBUTES2)                                                                         \
    X(154, DAZ_CONN_SQL92_DATETIME_FUNCTIONS)                                                                          \
    X(155, DAZ_CONN_SQL92_FOREIGN_KEY_DELETE_RULE)                                                                     \
    X(156, DAZ_CONN_SQL92_FOREIGN_KEY_UPDATE_RULE)                                                                     \
    X(157, DAZ_CONN_SQL92_NUMERIC_VALUE_FUNCTIONS)                                                                     \
    X(158, DAZ_CONN_SQL92_PREDICATES)                                                                                  \
    X(159, DAZ_CONN_SQL92_GRANT)                                                                                       \
    X(160, DAZ_CONN_SQL92_RELATIONAL_JOIN_OPERATORS)                                                                   \
    X(161, DAZ_CONN_SQL92_REVOKE)                                                                                      \
    X(162, DAZ_CONN_SQL92_ROW_VALUE_CONSTRUCTOR)                                                                       \
    X(163, DAZ_CONN_SQL92_STRING_FUNCTIONS)                                                                            \
    X(164, DAZ_CONN_SQL92_VALUE_EXPRESSIONS)                                                                           \
    X(165, DAZ_CONN_MAX_PARAMSET_COUNT)                                                                                \
    X(166, DAZ_CONN_SHOULD_COMPRESS)                                                                                   \
    X(167, DAZ_CONN_CONNECTION_STRING)                                                                                 \
    X(168, DAZ_CONN_REFRESH_MODEL)                                                                                     \
    X(169, DAZ_CONN_DRIVER_NAME)                                                                                       \
    X(170, DAZ_CONN_DRIVER_VER)                                                                                        \
    X(171, DAZ_CONN_TRANSLATE_LIB)                                                                                     \
    X(172, DAZ_CONN_TRANSLATE_OPTION)                                                                                  \
    X(173, DAZ_CONN_APP_CHAR_ENCODING)                                                                                 \
    X(174, DAZ_CONN_RETURN_ESCAPE_CLAUSE)                                                                              \
    X(175, DAZ_CONN_ALLOW_CURSOR_ABANDONMENT)                                                                          \
    X(176, DAZ_CONN_ODBC_PARAMSET_EXECUTION_ERROR_BEHAVIOUR)                                                           \
    X(177, DAZ_CONN_STOP_ON_ERROR)                                                                                     \
    X(178, DAZ_CONN_ODBC_VALIDATE_PARAMETER_COUNT)

namespace Kadro
{
    namespace DAZ
    {
// Number and name are both taken from the entry, so unlike a counted enum the position in the list
// does not matter to the value: moving a line keeps its key. The list passes the name as a bare
// identifier, which lets this macro declare it and lets another macro turn the same identifier
// into text with the # operator. The macro has to exist before the list is expanded inside the
// enum and can be dropped right after, while the list macro itself stays defined for files that
// include this header.
#define KADRO_DAZ_CONN_PROPERTY_ENUMERATOR(number, name) name = number,
        // Being unscoped, the enum puts its names straight into the namespace and converts to an
        // integer by itself. The key count below relies on that: 178 + 1 = 179, with no cast. The
        // other direction needs a cast, and with the fixed 32-bit type a value such as -1 or 179
        // is held without complaint although no key has it, so a number from elsewhere needs a
        // check against 0 to 178 before it indexes a table. The fixed type also allows the enum to
        // be declared ahead without its list.
        enum DAZConnPropertyKey : int32_t
        {
            // The keys run from 0 to 178 without a gap, which makes the count both the number of
            // keys and one past the highest, so an array of that size can be indexed by key. To
            // keep this, give a new key the number 179 and name it in the count's definition,
            // which then yields 180; the count does not follow the list by itself. A repeated name
            // fails to compile, but a repeated number does not: two properties would share one
            // key, and a gap would leave an index that no key uses.
            KADRO_DAZ_CONN_PROPERTY_KEYS(KADRO_DAZ_CONN_PROPERTY_ENUMERATOR)
        };
#undef KADRO_DAZ_CONN_PROPERTY_ENUMERATOR

        /// The number of keys, DAZ_CONN_ALL included.
        constexpr int32_t DAZ_CONN_PROPERTY_KEY_COUNT = DAZ_CONN_ODBC_VALIDATE_PARAMETER_COUNT + 1;
    }
}

#endif
