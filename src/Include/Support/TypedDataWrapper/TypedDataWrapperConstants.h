/*
 * Declares wide strings that the rest of the typed data layer shares, most of them generated from
 * two name lists. Each list is a macro that takes another macro and applies it to every name it
 * holds, so the same list can produce declarations here and be expanded again with a different
 * macro where the strings are defined or looked up. The lists stay defined after the header ends,
 * while the small declaring macros are removed straight after use. The header holds no text
 * values: every constant is an extern declaration that needs exactly one definition in the
 * program.
 */
#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_TYPEDDATAWRAPPERCONSTANTS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_TYPEDDATAWRAPPERCONSTANTS_H

// Shared text constants of the typed data layer: literal fragments, the ODBC names of the SQL types
// (TN_), the local type names (LTN_) and the create-parameter texts (CP_). Read-only after
// start-up. The infinity and not-a-number texts are the number converter's (NumberConverter.h).

#include "Support/NumberConverter.h"
#include "Support/kadro_wstring.h"

// ODBC type names: TN_x is "SQL_x".
#define KADRO_TDW_ODBC_TYPE_NAMES(X)                                                                                   \
    X(BIGINT)                                                                                                          \
    X(BINARY)                                                                                                          \
    X(BIT)                                                                                                             \
    X(CHAR)                                                                                                            \
    X(DATE)                                                                                                            \
    X(DECIMAL)                                                                                                         \
    X(DOUBLE)                                                                                                          \
    X(FLOAT)                                                                                                           \
    X(GUID)                                                                                                            \
    X(INTEGER)                                                                                                         \
    X(INTERVAL_DAY)                                                                                                    \
    X(INTERVAL_DAY_TO_HOUR)                                                                                            \
    X(INTERVAL_DAY_TO_MINUTE)                                                                                          \
    X(INTERVAL_DAY_TO_SECOND)                                                                                          \
    X(INTERVAL_HOUR)                                                                                                   \
    X(INTERVAL_HOUR_TO_MINUTE)                                                                                         \
    X(INTERVAL_HOUR_TO_SECOND)                                                                                         \
    X(INTERVAL_MINUTE)                                                                                                 \
    X(INTERVAL_MINUTE_TO_SECOND)                                                                                       \
    X(INTERVAL_MONTH)                                                                                                  \
    X(INTERVAL_SECOND)                                                                                                 \
    X(INTERVAL_YEAR)                                                                                                   \
    X(INTERVAL_YEAR_TO_MONTH)                                                                                          \
    X(LONGVARBINARY)                                                                                                   \
    X(LONGVARCHAR)                                                                                                     \
    X(NUMERIC)                                                                                                         \
    X(REAL)                                                                                                            \
    X(SMALLINT)                                                                                                        \
    X(TIME)                                                                                                            \
    X(TIMESTAMP)                                                                                                       \
    X(TINYINT) X(TYPE_DATE) X(TYPE_TIME) X(TYPE_TIMESTAMP) X(VARBINARY) X(VARCHAR) X(WCHAR) X(WLONGVARCHAR) X(WVARCHAR)

// Local type names: LTN_x is "x"; a leading S or U tells signed from unsigned integers.
#define KADRO_TDW_LOCAL_TYPE_NAMES(X)                                                                                  \
    X(SBIGINT)                                                                                                         \
    X(UBIGINT)                                                                                                         \
    X(BINARY)                                                                                                          \
    X(BIT)                                                                                                             \
    X(CHAR)                                                                                                            \
    X(DECIMAL)                                                                                                         \
    X(DOUBLE)                                                                                                          \
    X(FLOAT)                                                                                                           \
    X(GUID)                                                                                                            \
    X(SINTEGER)                                                                                                        \
    X(UINTEGER)                                                                                                        \
    X(INTERVAL_DAY)                                                                                                    \
    X(INTERVAL_DAY_TO_HOUR)                                                                                            \
    X(INTERVAL_DAY_TO_MINUTE)                                                                                          \
    X(INTERVAL_DAY_TO_SECOND)                                                                                          \
    X(INTERVAL_HOUR)                                                                                                   \
    X(INTERVAL_HOUR_TO_MINUTE)                                                                                         \
    X(INTERVAL_HOUR_TO_SECOND)                                                                                         \
    X(INTERVAL_MINUTE)                                                                                                 \
    X(INTERVAL_MINUTE_TO_SECOND)                                                                                       \
    X(INTERVAL_MONTH)                                                                                                  \
    X(INTERVAL_SECOND)                                                                                                 \
    X(INTERVAL_YEAR)                                                                                                   \
    X(INTERVAL_YEAR_TO_MONTH)                                                                                          \
    X(LONGVARBINARY)                                                                                                   \
    X(LONGVARCHAR)                                                                                                     \
    X(NUMERIC)                                                                                                         \
    X(REAL)                                                                                                            \
    X(SSMALLINT)                                                                                                       \
    X(USMALLINT)                                                                                                       \
    X(STINYINT)                                                                                                        \
    X(UTINYINT)                                                                                                        \
    X(DATE)                                                                                                            \
    X(TIME)                                                                                                            \
    X(TIMESTAMP)                                                                                                       \
    X(TYPE_DATE) X(TYPE_TIME) X(TYPE_TIMESTAMP) X(VARBINARY) X(VARCHAR) X(WCHAR) X(WLONGVARCHAR) X(WVARCHAR)

namespace Kadro
{
    namespace Support
    {
        /// The shared empty (not null) string.
        extern const kadro_wstring EMPTY_WSTR;
        // The extern matters: a const object at namespace scope has internal linkage by default,
        // so without it each including source file would get its own string instead of the shared
        // one. Initialisation order between source files is not fixed either, so a static
        // initialiser in another file must not count on these strings being built already, unless
        // they are constant-initialised.
        extern const kadro_wstring SINGLE_QUOTE_WSTR;
        // Only the opening part of a binary literal has a constant of its own; no matching suffix
        // is declared beside it, so code that builds such a literal must supply the closing part
        // itself.
        extern const kadro_wstring BINARY_LITERAL_PREFIX_WSTR;

// Pastes the list name onto the prefix, so BIGINT becomes "extern const kadro_wstring TN_BIGINT;".
// An operand of ## is not macro-expanded first, so a list name that some platform header also
// defines as a macro is still pasted as spelled here. The semicolon belongs to the macro because
// the list puts nothing between its entries.
#define KADRO_TDW_DECLARE_TN(name) extern const kadro_wstring TN_##name;
        // The declaring macro is passed by name alone, without parentheses, and is expanded only
        // when the list's X(...) entries are rescanned. It must therefore be defined before this
        // line and may be undefined right after it. A name added to the list gains a declaration
        // here at once, but using it fails at link time until a definition exists. TN_UNKNOWN is
        // declared by hand below, so code that walks the list does not meet it.
        KADRO_TDW_ODBC_TYPE_NAMES(KADRO_TDW_DECLARE_TN)
#undef KADRO_TDW_DECLARE_TN

        extern const kadro_wstring TN_UNKNOWN;

// The separate prefix keeps the two families apart in one namespace, since most names are in both
// lists: TN_BINARY stands for "SQL_BINARY" and LTN_BINARY for "BINARY". With a common prefix the
// repeated extern declarations would still compile, yet both would refer to a single string.
#define KADRO_TDW_DECLARE_LTN(name) extern const kadro_wstring LTN_##name;
        // This list differs from the ODBC one only in the integers: BIGINT, INTEGER, SMALLINT and
        // TINYINT each split in two, so TN_BIGINT faces both LTN_SBIGINT and LTN_UBIGINT. An ODBC
        // name alone therefore cannot select a local name for these types; the signedness must
        // come from elsewhere, such as TDW_SQL_SBIGINT (57) against TDW_SQL_UBIGINT (58). DATE,
        // TIME and TIMESTAMP are listed beside their TYPE_ forms, although TDWType has SQL values
        // only for the latter.
        KADRO_TDW_LOCAL_TYPE_NAMES(KADRO_TDW_DECLARE_LTN)
#undef KADRO_TDW_DECLARE_LTN

        extern const kadro_wstring CP_LENGTH;
        // Kept apart from CP_LENGTH, so a type description must choose between the two; neither is
        // derived from the other, and a change to one text leaves the other as it was.
        extern const kadro_wstring CP_MAX_LENGTH;
        // One string covers both parameters, because ODBC reports the create parameters of a type
        // as a single comma-separated text in the order they are written. A column declared as
        // DECIMAL(10,2) takes 10 as precision and 2 as scale, so the order inside the text carries
        // meaning.
        extern const kadro_wstring CP_PREC_SCALE;
        // For types that take a precision and no scale. Using the combined text for such a type
        // would announce a second parameter that its declaration does not accept.
        extern const kadro_wstring CP_PRECISION;
    }
}

#endif
