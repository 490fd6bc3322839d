/*
 * Pins down the text constants of the typed data wrapper and the buffer sizes computed for C
 * intervals written as SQL character data. The constants are compared, mostly after conversion to
 * UTF-8, with literals spelled out here. The sizes are compared with numbers worked out by hand
 * for a leading precision of 2, with and without six fraction digits, and one size is also checked
 * against a sample text.
 */
#include "KadroText.h"
#include "Support/TypedDataWrapper/IntervalTextSizes.h"
#include "Support/TypedDataWrapper/TypedDataWrapperConstants.h"

#include <gtest/gtest.h>

#include <string>

using namespace Kadro::Support;

namespace
{
    using KadroTest::Utf8;
}

TEST(TypedDataConstants, Texts)
{
    // An empty text and a null one are different states: this constant must have length 0 and
    // still not be null.
    EXPECT_FALSE(EMPTY_WSTR.IsNull());
    EXPECT_EQ(0, EMPTY_WSTR.GetLength());
    EXPECT_EQ("'", Utf8(SINGLE_QUOTE_WSTR));
    EXPECT_EQ("0x", Utf8(BINARY_LITERAL_PREFIX_WSTR));
    EXPECT_EQ("length", Utf8(CP_LENGTH));
    EXPECT_EQ("max length", Utf8(CP_MAX_LENGTH));
    // There is no space after the comma, and the comparison is exact.
    EXPECT_EQ("precision,scale", Utf8(CP_PREC_SCALE));
    EXPECT_EQ("precision", Utf8(CP_PRECISION));
    EXPECT_EQ("UNKNOWN", Utf8(TN_UNKNOWN));
    EXPECT_EQ("INFINITY", Utf8(POS_INF_WSTR));
    // This constant is compared directly, without the UTF-8 conversion the wide constants around
    // it need.
    EXPECT_EQ("-INFINITY", NEG_INF_STR);
    EXPECT_EQ("NaN", Utf8(NAN_WSTR));
}

// Written out here rather than derived from the code's own name list, so that a name
// misspelled, dropped or given the wrong text there shows.
TEST(TypedDataConstants, TypeNames)
{
    struct Row
    {
        // Points at the constant itself, so the table makes no copies of the strings.
        kadro_wstring const* m_constant;
        char const* m_expected;
    };
    // These names carry the SQL_ prefix, and the integer types have one name each, without regard
    // to sign.
    const Row odbcNames[] = {
        {&TN_BIGINT, "SQL_BIGINT"},
        {&TN_BINARY, "SQL_BINARY"},
        {&TN_BIT, "SQL_BIT"},
        {&TN_CHAR, "SQL_CHAR"},
        {&TN_DATE, "SQL_DATE"},
        {&TN_DECIMAL, "SQL_DECIMAL"},
        {&TN_DOUBLE, "SQL_DOUBLE"},
        {&TN_FLOAT, "SQL_FLOAT"},
        {&TN_GUID, "SQL_GUID"},
        {&TN_INTEGER, "SQL_INTEGER"},
        {&TN_INTERVAL_DAY, "SQL_INTERVAL_DAY"},
        {&TN_INTERVAL_DAY_TO_HOUR, "SQL_INTERVAL_DAY_TO_HOUR"},
        {&TN_INTERVAL_DAY_TO_MINUTE, "SQL_INTERVAL_DAY_TO_MINUTE"},
        {&TN_INTERVAL_DAY_TO_SECOND, "SQL_INTERVAL_DAY_TO_SECOND"},
        {&TN_INTERVAL_HOUR, "SQL_INTERVAL_HOUR"},
        {&TN_INTERVAL_HOUR_TO_MINUTE, "SQL_INTERVAL_HOUR_TO_MINUTE"},
        {&TN_INTERVAL_HOUR_TO_SECOND, "SQL_INTERVAL_HOUR_TO_SECOND"},
        {&TN_INTERVAL_MINUTE, "SQL_INTERVAL_MINUTE"},
        {&TN_INTERVAL_MINUTE_TO_SECOND, "SQL_INTERVAL_MINUTE_TO_SECOND"},
        {&TN_INTERVAL_MONTH, "SQL_INTERVAL_MONTH"},
        {&TN_INTERVAL_SECOND, "SQL_INTERVAL_SECOND"},
        {&TN_INTERVAL_YEAR, "SQL_INTERVAL_YEAR"},
        {&TN_INTERVAL_YEAR_TO_MONTH, "SQL_INTERVAL_YEAR_TO_MONTH"},
        {&TN_LONGVARBINARY, "SQL_LONGVARBINARY"},
        {&TN_LONGVARCHAR, "SQL_LONGVARCHAR"},
        {&TN_NUMERIC, "SQL_NUMERIC"},
        {&TN_REAL, "SQL_REAL"},
        {&TN_SMALLINT, "SQL_SMALLINT"},
        {&TN_TIME, "SQL_TIME"},
        {&TN_TIMESTAMP, "SQL_TIMESTAMP"},
        {&TN_TINYINT, "SQL_TINYINT"},
        {&TN_TYPE_DATE, "SQL_TYPE_DATE"},
        {&TN_TYPE_TIME, "SQL_TYPE_TIME"},
        {&TN_TYPE_TIMESTAMP, "SQL_TYPE_TIMESTAMP"},
        {&TN_VARBINARY, "SQL_VARBINARY"},
        {&TN_VARCHAR, "SQL_VARCHAR"},
        {&TN_WCHAR, "SQL_WCHAR"},
        {&TN_WLONGVARCHAR, "SQL_WLONGVARCHAR"},
        {&TN_WVARCHAR, "SQL_WVARCHAR"},
    };
    // These names have no SQL_ prefix, and the integer types are split by sign: SBIGINT and
    // UBIGINT, SINTEGER and UINTEGER, SSMALLINT and USMALLINT, STINYINT and UTINYINT. A new signed
    // or unsigned type therefore needs a row for each of its names.
    const Row localNames[] = {
        {&LTN_SBIGINT, "SBIGINT"},
        {&LTN_UBIGINT, "UBIGINT"},
        {&LTN_BINARY, "BINARY"},
        {&LTN_BIT, "BIT"},
        {&LTN_CHAR, "CHAR"},
        {&LTN_DECIMAL, "DECIMAL"},
        {&LTN_DOUBLE, "DOUBLE"},
        {&LTN_FLOAT, "FLOAT"},
        {&LTN_GUID, "GUID"},
        {&LTN_SINTEGER, "SINTEGER"},
        {&LTN_UINTEGER, "UINTEGER"},
        {&LTN_INTERVAL_DAY, "INTERVAL_DAY"},
        {&LTN_INTERVAL_DAY_TO_HOUR, "INTERVAL_DAY_TO_HOUR"},
        {&LTN_INTERVAL_DAY_TO_MINUTE, "INTERVAL_DAY_TO_MINUTE"},
        {&LTN_INTERVAL_DAY_TO_SECOND, "INTERVAL_DAY_TO_SECOND"},
        {&LTN_INTERVAL_HOUR, "INTERVAL_HOUR"},
        {&LTN_INTERVAL_HOUR_TO_MINUTE, "INTERVAL_HOUR_TO_MINUTE"},
        {&LTN_INTERVAL_HOUR_TO_SECOND, "INTERVAL_HOUR_TO_SECOND"},
        {&LTN_INTERVAL_MINUTE, "INTERVAL_MINUTE"},
        {&LTN_INTERVAL_MINUTE_TO_SECOND, "INTERVAL_MINUTE_TO_SECOND"},
        {&LTN_INTERVAL_MONTH, "INTERVAL_MONTH"},
        {&LTN_INTERVAL_SECOND, "INTERVAL_SECOND"},
        {&LTN_INTERVAL_YEAR, "INTERVAL_YEAR"},
        {&LTN_INTERVAL_YEAR_TO_MONTH, "INTERVAL_YEAR_TO_MONTH"},
        {&LTN_LONGVARBINARY, "LONGVARBINARY"},
        {&LTN_LONGVARCHAR, "LONGVARCHAR"},
        {&LTN_NUMERIC, "NUMERIC"},
        {&LTN_REAL, "REAL"},
        {&LTN_SSMALLINT, "SSMALLINT"},
        {&LTN_USMALLINT, "USMALLINT"},
        {&LTN_STINYINT, "STINYINT"},
        {&LTN_UTINYINT, "UTINYINT"},
        {&LTN_DATE, "DATE"},
        {&LTN_TIME, "TIME"},
        {&LTN_TIMESTAMP, "TIMESTAMP"},
        {&LTN_TYPE_DATE, "TYPE_DATE"},
        {&LTN_TYPE_TIME, "TYPE_TIME"},
        {&LTN_TYPE_TIMESTAMP, "TYPE_TIMESTAMP"},
        {&LTN_VARBINARY, "VARBINARY"},
        {&LTN_VARCHAR, "VARCHAR"},
        {&LTN_WCHAR, "WCHAR"},
        {&LTN_WLONGVARCHAR, "WLONGVARCHAR"},
        {&LTN_WVARCHAR, "WVARCHAR"},
    };
    // A mismatch does not stop the loop, so one run lists every wrong name; the expected text in
    // the failure message tells which row it was.
    for (Row const& row : odbcNames)
        EXPECT_EQ(row.m_expected, Utf8(*row.m_constant));
    for (Row const& row : localNames)
        EXPECT_EQ(row.m_expected, Utf8(*row.m_constant));
}

// One row per C interval type, with and without a seconds precision.
TEST(IntervalTextSizes, EveryType)
{
    // A size counts a sign, the leading digits, three characters for each further field (separator
    // and two digits) and the closing NUL. DAY_TO_SECOND with precision 2 gives 1 + 2 + 3 * 3 + 1
    // = 13. If the type has seconds, a fraction adds a point and its digits, so six digits add 7
    // and give 20.
    struct Row
    {
        uint64_t withoutFraction; // lp = 2, fp = 0
        uint64_t withFraction;    // lp = 2, fp = 6
        // The interval type is a template argument and cannot be looped over, so each row makes
        // its own two calls while the table is being filled. This one holds the size for fraction
        // precision 0.
        uint64_t actual0;
        // The size for fraction precision 6, which must equal the other one for types without
        // seconds, such as 7 and 7 for DAY_TO_HOUR.
        uint64_t actual6;
    } rows[] = {
        {4, 4, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_YEAR>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_YEAR>(2, 6)},
        {4, 4, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_MONTH>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_MONTH>(2, 6)},
        {4, 4, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY>(2, 6)},
        {4, 4, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_HOUR>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_HOUR>(2, 6)},
        {4, 4, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_MINUTE>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_MINUTE>(2, 6)},
        {4, 11, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_SECOND>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_SECOND>(2, 6)},
        {7, 7, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_YEAR_TO_MONTH>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_YEAR_TO_MONTH>(2, 6)},
        {7, 7, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY_TO_HOUR>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY_TO_HOUR>(2, 6)},
        {10, 10, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY_TO_MINUTE>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY_TO_MINUTE>(2, 6)},
        {13, 20, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY_TO_SECOND>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY_TO_SECOND>(2, 6)},
        {7, 7, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_HOUR_TO_MINUTE>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_HOUR_TO_MINUTE>(2, 6)},
        {10, 17, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_HOUR_TO_SECOND>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_HOUR_TO_SECOND>(2, 6)},
        {7, 14, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_MINUTE_TO_SECOND>(2, 0),
         ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_MINUTE_TO_SECOND>(2, 6)},
    };
    // The index in the message counts from 0 in table order, so row 5 is INTERVAL_SECOND and row 9
    // is DAY_TO_SECOND.
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i)
    {
        EXPECT_EQ(rows[i].withoutFraction, rows[i].actual0) << "row " << i;
        EXPECT_EQ(rows[i].withFraction, rows[i].actual6) << "row " << i;
    }
    // The leading precision alone counts here: 1 + 9 + 1 = 11, and the fraction precision of 5
    // adds nothing because a year has no seconds.
    EXPECT_EQ(11u, ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_YEAR>(9, 5));
    // "-12 01:02:03.123456" and its NUL.
    EXPECT_EQ(std::string("-12 01:02:03.123456").size() + 1,
              ComputeCIntervalToSqlCharSize<TDW_C_INTERVAL_DAY_TO_SECOND>(2, 6));
}
