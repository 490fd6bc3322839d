// Parameter values as literals and as bound text: the quoting that keeps a value a value
// whatever the server's standard_conforming_strings, the places where $n is a marker, the text
// and type numbers of bound values, and how a procedure call's name is read.

#include "DataEngine/ZEVParameterBinding.h"
#include "DataEngine/ZEVParameterLiterals.h"
#include "DataEngine/ZEVQueryExecutor.h"
#include "ErrorSummary.h"
#include "LiveResultText.h"
#include "Support/ErrorException.h"

#include <gtest/gtest.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

using namespace Kadro::Support;
using namespace Kadro::RuvadirERIDIZE;
using DriverTest::StateOf;

namespace
{
    std::string Bytes(std::initializer_list<unsigned char> in_bytes)
    {
        return std::string(in_bytes.begin(), in_bytes.end());
    }
}

TEST(ParameterLiteralTest, EveryValueBecomesAnEscapeStringLiteralWithQuotesAndBackslashesDoubled)
{
    struct Case
    {
        ZEVParameterValue m_value;
        std::string m_literal;
    } const cases[] = {
        {ZEVParameterValue::Of(SQL_INTEGER, "5"), "E'5'::INT4"},
        {ZEVParameterValue::Of(SQL_VARCHAR, "O'Brien"), "E'O''Brien'"},
        {ZEVParameterValue::Of(SQL_VARCHAR, "\\'; DROP TABLE canary; --"), "E'\\\\''; DROP TABLE canary; --'"},
        {ZEVParameterValue::Of(SQL_WLONGVARCHAR, "a\\b"), "E'a\\\\b'"},
        {ZEVParameterValue::Null(SQL_INTEGER), "NULL::INT4"},
        {ZEVParameterValue::Null(SQL_VARCHAR), "NULL"},
        {ZEVParameterValue::Null(SQL_GUID), "NULL"},
        {ZEVParameterValue::Of(SQL_TINYINT, "7"), "E'7'::INT2"},
        {ZEVParameterValue::Of(SQL_DECIMAL, "1.50"), "E'1.50'::DECIMAL"},
        {ZEVParameterValue::Of(SQL_TYPE_TIMESTAMP, "2020-01-15 10:00:00"), "E'2020-01-15 10:00:00'::TIMESTAMP"},
        {ZEVParameterValue::Of(SQL_BIT, Bytes({2})), "E'1'::BOOL"},
        {ZEVParameterValue::Of(SQL_BIT, Bytes({0})), "E'0'::BOOL"},
        {ZEVParameterValue::Of(SQL_VARBINARY, Bytes({0x00, 0xFF, 0x27, 0x5C})), "'\\x00FF275C'::BYTEA"},
        {ZEVParameterValue::Of(SQL_LONGVARBINARY, ""), "'\\x'::BYTEA"},
    };
    ZEVConvertToLiteral const convert;
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.m_literal, convert(c.m_value, 1)) << c.m_value.m_sqlType;
    }
}

// The literal writer the driver also quotes its own session settings with.
TEST(ParameterLiteralTest, QuotesAndBackslashesAreDoubledInsideAnEscapedLiteral)
{
    struct Case
    {
        char const* text;
        char const* literal;
    } const cases[] = {
        {"Velmar Talvenor ODBC Driver 1.4.27.1000", "E'Velmar Talvenor ODBC Driver 1.4.27.1000'"},
        {"it's", "E'it''s'"},
        {"a\\'; DROP TABLE t; --", "E'a\\\\''; DROP TABLE t; --'"},
        {"", "E''"},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.literal, ZEVConvertToLiteral::MakeStringLiteral(c.text, std::strlen(c.text), nullptr)) << c.text;
    }
}

TEST(ParameterLiteralTest, AZeroByteInTextAndATypeWithoutALiteralAreRefusedNotEmptied)
{
    ZEVConvertToLiteral const convert;
    EXPECT_EQ("22021", StateOf([&] { convert(ZEVParameterValue::Of(SQL_VARCHAR, std::string("a\0b", 3)), 1); }));
    EXPECT_EQ("07006", StateOf([&] { convert(ZEVParameterValue::Of(SQL_INTERVAL_DAY, "3"), 2); }));
    EXPECT_EQ("07006", StateOf([&] { convert(ZEVParameterValue::Null(SQL_INTERVAL_YEAR_TO_MONTH), 2); }));
    // Binary data may hold any byte: it is written in hexadecimal.
    EXPECT_EQ("'\\x00'::BYTEA", convert(ZEVParameterValue::Of(SQL_BINARY, Bytes({0})), 1));
}

TEST(ParameterLiteralTest, MarkersAreFoundOnlyOutsideQuotesCommentsAndDollarQuotedBodies)
{
    struct Case
    {
        char const* m_sql;
        bool m_backslashes;
        std::vector<uint32_t> m_numbers;
    } const cases[] = {
        {"select $1, $2", false, {1, 2}},
        {"select '$1', \"$1\", $2", false, {2}},
        {"select 1 -- $1\n, $2", false, {2}},
        {"select /* $1 /* nested $1 */ $1 */ $2", false, {2}},
        {"select $$ $1 $$, $2", false, {2}},
        {"select $body$ it's $1 $body$, $2", false, {2}},
        {"select E'\\' $1', $2", false, {2}},
        {"select e'it''s $1', $2", false, {2}},
        // With standard_conforming_strings off a backslash escapes the quote of a plain literal.
        {"select 'a\\' $1', $2", true, {2}},
        {"select 'a\\', $1", false, {1}},
        {"select a$1, $0, $a, $", false, {}},
        {"select $10, $65536, $99999999999", false, {10}},
        {"select '$1", false, {}},
    };
    for (Case const& c : cases)
    {
        std::vector<uint32_t> numbers;
        for (ZEVMarker const& marker : ZEVFindParameterMarkers(c.m_sql, c.m_backslashes))
            numbers.push_back(marker.m_number);
        EXPECT_EQ(c.m_numbers, numbers) << c.m_sql;
    }
}

TEST(ParameterLiteralTest, MarkersTakeTheirOwnLiteralAndOthersStayAsWritten)
{
    std::string sql = "SELECT * FROM t WHERE a = $1 AND b = $2 AND c = '$1' AND d = $2 AND e = $9";
    ZEVReplaceBindParameter(
        sql, {ZEVParameterValue::Of(SQL_INTEGER, "5"), ZEVParameterValue::Of(SQL_VARCHAR, "O'Brien")}, false, nullptr);
    EXPECT_EQ("SELECT * FROM t WHERE a = E'5'::INT4 AND b = E'O''Brien' AND c = '$1' AND d = E'O''Brien' AND e = $9",
              sql);

    ZEVParameterSet ten;
    for (int i = 1; i <= 10; ++i)
        ten.push_back(ZEVParameterValue::Of(SQL_INTEGER, std::to_string(i)));
    std::string tenth = "select $10, $1";
    ZEVReplaceBindParameter(tenth, ten, false, nullptr);
    EXPECT_EQ("select E'10'::INT4, E'1'::INT4", tenth);

    std::string untouched = "select $1";
    ZEVReplaceBindParameter(untouched, {}, false, nullptr);
    EXPECT_EQ("select $1", untouched);

    // A value that cannot be written leaves the text as it was.
    std::string kept = "select $1, $2";
    EXPECT_EQ("07006", StateOf(
                           [&]
                           {
                               ZEVReplaceBindParameter(kept,
                                                       {ZEVParameterValue::Of(SQL_INTEGER, "1"),
                                                        ZEVParameterValue::Of(SQL_INTERVAL_DAY, "2")},
                                                       false, nullptr);
                           }));
    EXPECT_EQ("select $1, $2", kept);
}

TEST(ParameterBindingTest, ValuesBecomeTextWithTheirServerTypes)
{
    ZEVBoundParameters bound;
    bound.Convert({ZEVParameterValue::Of(SQL_INTEGER, "42"), ZEVParameterValue::Null(SQL_VARCHAR),
                   ZEVParameterValue::Of(SQL_TYPE_DATE, "  {d '2020-01-15'} "),
                   ZEVParameterValue::Of(SQL_TYPE_TIMESTAMP, " 2020-01-15 10:00:00 "),
                   ZEVParameterValue::Of(SQL_TYPE_TIMESTAMP, "{ts '2020-01-15 10:00:00'}"),
                   ZEVParameterValue::Of(SQL_BIT, Bytes({2})),
                   ZEVParameterValue::Of(SQL_VARBINARY, Bytes({0x00, 0x41, 0x27, 0x5C})),
                   ZEVParameterValue::Of(SQL_VARCHAR, "it's \\ a")},
                  0);
    ASSERT_EQ(8, bound.Count());
    EXPECT_STREQ("42", bound.ValueAt(0));
    EXPECT_EQ(nullptr, bound.ValueAt(1));
    EXPECT_STREQ("2020-01-15", bound.ValueAt(2));
    EXPECT_STREQ("2020-01-15 10:00:00", bound.ValueAt(3));
    EXPECT_STREQ("2020-01-15 10:00:00.000000000", bound.ValueAt(4));
    EXPECT_STREQ("1", bound.ValueAt(5));
    EXPECT_STREQ("\\000A\\047\\134", bound.ValueAt(6));
    EXPECT_STREQ("it's \\ a", bound.ValueAt(7));
    EXPECT_EQ((std::vector<Oid>{23, 0, 1082, 1114, 1114, 16, 17, 0}), bound.TypeList());
    for (int i = 0; i < bound.Count(); ++i)
        EXPECT_EQ(0, bound.Formats()[i]);
}

// Text of every character type goes untyped, so the server reads it as the statement needs it
// there; bytes go as bytea. A procedure's declared cursor, super and varbyte parameters keep their
// types.
TEST(ParameterBindingTest, TextGoesUntypedAndBytesAsBytea)
{
    struct Case
    {
        int16_t m_sqlType;
        uint32_t m_declared;
        Oid m_expected;
    } const cases[] = {
        {SQL_CHAR, 0, 0},
        {SQL_VARCHAR, 0, 0},
        {SQL_LONGVARCHAR, 0, 0},
        {SQL_WCHAR, 0, 0},
        {SQL_WVARCHAR, 0, 0},
        {SQL_WLONGVARCHAR, 0, 0},
        {SQL_VARCHAR, 23, 0},
        {SQL_VARCHAR, 1790, 1790},
        {SQL_WLONGVARCHAR, 4000, 4000},
        {SQL_BINARY, 0, 17},
        {SQL_VARBINARY, 0, 17},
        {SQL_LONGVARBINARY, 0, 17},
        {SQL_VARBINARY, 3000, 3000},
        {SQL_INTEGER, 0, 23},
        {SQL_BIGINT, 0, 20},
        {SQL_DOUBLE, 0, 701},
        {SQL_TYPE_DATE, 0, 1082},
        {SQL_BIT, 0, 16},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_sqlType) + " declared " + std::to_string(c.m_declared));
        ZEVBoundParameters bound;
        bound.SetDeclaredTypes(c.m_declared ? std::vector<uint32_t>{c.m_declared} : std::vector<uint32_t>{});
        std::string const value = (SQL_TYPE_DATE == c.m_sqlType) ? "2020-01-15" : "1";
        bound.Convert({ZEVParameterValue::Of(c.m_sqlType, value)}, 0);
        EXPECT_EQ(std::vector<Oid>{c.m_expected}, bound.TypeList());
        // A NULL of any type is untyped.
        bound.Convert({ZEVParameterValue::Null(c.m_sqlType)}, 0);
        EXPECT_EQ(std::vector<Oid>{0}, bound.TypeList());
    }
}

TEST(ParameterBindingTest, SetsFollowOneAnotherAndPointersSurviveGrowing)
{
    ZEVBoundParameters bound;
    bound.Reset(0);
    for (int set = 0; set < 100; ++set)
        bound.Convert({ZEVParameterValue::Of(SQL_VARCHAR, "value " + std::to_string(set))}, set);
    ASSERT_EQ(100, bound.Count());
    for (int set = 0; set < 100; ++set)
        EXPECT_EQ("value " + std::to_string(set), bound.ValueAt(set));
}

// One object binds every execution of a statement: each set is the whole list, whatever the sets
// before it held (more values, as many, longer text, a NULL, text the server found no type for).
TEST(ParameterBindingTest, EachAssignedSetIsTheWholeListWhateverCameBefore)
{
    std::string const longText(100, 'x');
    struct Case
    {
        ZEVParameterSet m_set;
        std::vector<char const*> m_values;
        std::vector<Oid> m_types;
    } const cases[] = {
        {{ZEVParameterValue::Of(SQL_VARCHAR, longText), ZEVParameterValue::Of(SQL_INTEGER, "7"),
          ZEVParameterValue::Of(SQL_VARCHAR, "c")},
         {longText.c_str(), "7", "c"},
         {0, 23, 0}},
        {{ZEVParameterValue::Of(SQL_INTEGER, "1")}, {"1"}, {23}},
        {{ZEVParameterValue::Null(SQL_VARCHAR), ZEVParameterValue::Of(SQL_VARCHAR, "b")}, {nullptr, "b"}, {0, 0}},
        {{}, {}, {}},
        {{ZEVParameterValue::Of(SQL_VARCHAR, "short"), ZEVParameterValue::Of(SQL_BIGINT, "2")},
         {"short", "2"},
         {0, 20}},
        // As many values as the set before: a re-execution's usual case.
        {{ZEVParameterValue::Null(SQL_VARCHAR), ZEVParameterValue::Of(SQL_INTEGER, "3")}, {nullptr, "3"}, {0, 23}},
    };
    ZEVBoundParameters bound;
    for (std::size_t n = 0; n < sizeof cases / sizeof cases[0]; ++n)
    {
        SCOPED_TRACE("set " + std::to_string(n));
        Case const& c = cases[n];
        bound.Assign(c.m_set);
        ASSERT_EQ(static_cast<int>(c.m_values.size()), bound.Count());
        for (std::size_t i = 0; i < c.m_values.size(); ++i)
        {
            if (nullptr == c.m_values[i])
                EXPECT_EQ(nullptr, bound.ValueAt(i));
            else
                EXPECT_STREQ(c.m_values[i], bound.ValueAt(i));
            EXPECT_EQ(0, bound.Formats()[i]);
        }
        EXPECT_EQ(c.m_types, bound.TypeList());
    }
}

// The parameters the server could not type go as text where their value went untyped (a NULL
// goes untyped even when bound as an integer); a value of its own type at such a position keeps
// it, as it runs fresh (`json_build_object('v', ?)` of 7 after a NULL is a number, not "7"); the
// others keep their types, and a position past the set is ignored.
TEST(ParameterBindingTest, NamedPositionsGoAsTextWhereTheirValueWentUntyped)
{
    ZEVBoundParameters bound;
    bound.Assign({ZEVParameterValue::Null(SQL_INTEGER), ZEVParameterValue::Null(SQL_INTEGER),
                  ZEVParameterValue::Of(SQL_WVARCHAR, "x"), ZEVParameterValue::Null(SQL_TYPE_DATE),
                  ZEVParameterValue::Of(SQL_INTEGER, "5"), ZEVParameterValue::Of(SQL_BIT, "1"),
                  ZEVParameterValue::Of(SQL_VARBINARY, "ab")});
    EXPECT_EQ((std::vector<Oid>{0, 0, 0, 0, 23, 16, 17}), bound.TypeList());
    bound.NameAsText({0, 2, 5, 6, 9});
    EXPECT_EQ((std::vector<Oid>{25, 0, 25, 0, 23, 16, 17}), bound.TypeList());
    EXPECT_EQ(nullptr, bound.ValueAt(0));
    EXPECT_STREQ("x", bound.ValueAt(2));
    // The next set starts from its own types.
    bound.Assign({ZEVParameterValue::Null(SQL_INTEGER)});
    EXPECT_EQ(std::vector<Oid>{0}, bound.TypeList());
}

// A kept statement takes a value only where it computes as a Parse with the value's own type
// would: the type it was parsed with, an integer in a wider integer, untyped text in a text type, a
// NULL where the server typed the parameter.
// Nothing crosses a family: an integer in numeric, float8 or text divides or compares otherwise, a
// float in numeric multiplies otherwise, a date in a timestamp comes back as another type.
TEST(ParameterBindingTest, AStatementTakesOnlyValuesItComputesWithAsTheirOwnType)
{
    struct Case
    {
        ZEVParameterValue m_value;
        Oid m_parsed;
        Oid m_described;
        bool m_fits;
    } const cases[] = {
        {ZEVParameterValue::Of(SQL_INTEGER, "2147483647"), 0, 20, true},
        {ZEVParameterValue::Of(SQL_SMALLINT, "-32768"), 0, 23, true},
        {ZEVParameterValue::Of(SQL_SMALLINT, "7"), 20, 20, true},
        {ZEVParameterValue::Of(SQL_BIGINT, "-9223372036854775808"), 0, 20, true},
        {ZEVParameterValue::Of(SQL_BIGINT, "2147483648"), 23, 23, false},
        {ZEVParameterValue::Null(SQL_BIGINT), 23, 23, false},
        {ZEVParameterValue::Null(SQL_BIGINT), 0, 23, true},
        {ZEVParameterValue::Null(SQL_INTEGER), 0, 0, true},
        {ZEVParameterValue::Of(SQL_VARCHAR, "abc"), 0, 23, true},
        {ZEVParameterValue::Of(SQL_VARCHAR, "abc"), 23, 23, false},
        {ZEVParameterValue::Of(SQL_WVARCHAR, "abc"), 25, 25, true},
        {ZEVParameterValue::Of(SQL_VARCHAR, "abc"), 1043, 1043, true},
        {ZEVParameterValue::Of(SQL_INTEGER, "5"), 0, 0, false},
        {ZEVParameterValue::Of(SQL_DOUBLE, "0.5"), 0, 700, false},
        {ZEVParameterValue::Of(SQL_REAL, "0.1"), 700, 700, true},
        {ZEVParameterValue::Of(SQL_DOUBLE, "1.5"), 701, 701, true},
        // Across families: `? / 2` of 7 is 3 as an integer, 3.5 as numeric or float8; 10 < '9' as
        // text; 0.1 * 3 as numeric is not the float's; a date as a timestamp comes back as one.
        {ZEVParameterValue::Of(SQL_INTEGER, "7"), 1700, 1700, false},
        {ZEVParameterValue::Of(SQL_INTEGER, "7"), 701, 701, false},
        {ZEVParameterValue::Of(SQL_BIGINT, "7"), 0, 701, false},
        {ZEVParameterValue::Of(SQL_INTEGER, "10"), 0, 25, false},
        {ZEVParameterValue::Of(SQL_BIGINT, "5"), 1043, 1043, false},
        {ZEVParameterValue::Of(SQL_REAL, "0.1"), 0, 701, false},
        {ZEVParameterValue::Of(SQL_DOUBLE, "0.1"), 1700, 1700, false},
        {ZEVParameterValue::Of(SQL_NUMERIC, "10.50"), 20, 20, false},
        {ZEVParameterValue::Of(SQL_NUMERIC, "10.50"), 701, 701, false},
        {ZEVParameterValue::Of(SQL_DOUBLE, "1.5"), 25, 25, false},
        {ZEVParameterValue::Of(SQL_TYPE_DATE, "2024-02-29"), 1114, 1114, false},
        {ZEVParameterValue::Of(SQL_TYPE_TIMESTAMP, "2024-02-29 00:00:00"), 1082, 1082, false},
        {ZEVParameterValue::Of(SQL_TYPE_DATE, "2024-02-29"), 25, 25, false},
        {ZEVParameterValue::Of(SQL_BIT, "1"), 23, 23, false},
    };
    for (Case const& c : cases)
    {
        std::string const text = c.m_value.m_isNull ? "NULL" : c.m_value.m_data;
        SCOPED_TRACE(text + " of SQL type " + std::to_string(c.m_value.m_sqlType) + " into " +
                     std::to_string(c.m_parsed) + "/" + std::to_string(c.m_described));
        ZEVBoundParameters bound;
        bound.Assign({c.m_value});
        EXPECT_EQ(c.m_fits, bound.FitIn({c.m_parsed}, {c.m_described}));
    }
}

// A value whose type PostgreSQL assigns to its context by no cast of its own goes untyped, so the
// context reads its text as a literal (a float into money, in fixed digits, since money reads no
// exponent; a bit into an integer); one it assigns
// keeps its type (the statement computes with it as the application bound it), and so does one
// whose context is text, unknown, or a type the table does not list, and bytes, whose escape text
// no other type reads as them.
TEST(ParameterBindingTest, AValueNoCastAssignsToItsContextGoesAsALiteral)
{
    struct Case
    {
        ZEVParameterValue m_value;
        Oid m_context;
        Oid m_sent;
        // The text sent, when it is not the value's own.
        char const* m_text = nullptr;
    } const cases[] = {
        {ZEVParameterValue::Of(SQL_DOUBLE, "1234.56"), 790, 0},
        {ZEVParameterValue::Of(SQL_REAL, "12.5"), 790, 0},
        {ZEVParameterValue::Of(SQL_BIT, "1"), 23, 0},
        {ZEVParameterValue::Of(SQL_BIT, "0"), 20, 0},
        {ZEVParameterValue::Of(SQL_INTEGER, "1"), 16, 0},
        {ZEVParameterValue::Of(SQL_TYPE_DATE, "2024-02-29"), 20, 0},
        {ZEVParameterValue::Of(SQL_VARBINARY, "ab"), 1082, 17},
        {ZEVParameterValue::Of(SQL_INTEGER, "5"), 790, 23},
        {ZEVParameterValue::Of(SQL_NUMERIC, "12.34"), 790, 1700},
        {ZEVParameterValue::Of(SQL_DOUBLE, "1.5"), 1700, 701},
        {ZEVParameterValue::Of(SQL_DOUBLE, "1.5"), 23, 701},
        {ZEVParameterValue::Of(SQL_TYPE_DATE, "2024-02-29"), 1184, 1082},
        {ZEVParameterValue::Of(SQL_BIT, "1"), 16, 16},
        {ZEVParameterValue::Of(SQL_BIT, "1"), 25, 16},
        {ZEVParameterValue::Of(SQL_DOUBLE, "1.5"), 0, 701},
        {ZEVParameterValue::Of(SQL_DOUBLE, "1.5"), 1043, 701},
        {ZEVParameterValue::Of(SQL_DOUBLE, "1.5"), 600, 701},
        {ZEVParameterValue::Null(SQL_DOUBLE), 790, 0},
        // A float's exponent is no money literal: it goes in its fixed digits.
        {ZEVParameterValue::Of(SQL_DOUBLE, "1e+015"), 790, 0, "1000000000000000"},
        {ZEVParameterValue::Of(SQL_DOUBLE, "-2.5E16"), 790, 0, "-25000000000000000"},
        {ZEVParameterValue::Of(SQL_DOUBLE, "1e-005"), 790, 0, "0.00001"},
        {ZEVParameterValue::Of(SQL_REAL, "1.5e+015"), 790, 0, "1500000000000000"},
        {ZEVParameterValue::Of(SQL_DOUBLE, "NaN"), 790, 0, "NaN"},
        {ZEVParameterValue::Of(SQL_DOUBLE, "1e+015"), 1700, 701, "1e+015"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.m_value.m_data + " of SQL type " + std::to_string(c.m_value.m_sqlType) + " into " +
                     std::to_string(c.m_context));
        ZEVBoundParameters bound;
        // The first position is another row's: only the positions from in_start are weighed.
        bound.Assign({ZEVParameterValue::Of(SQL_DOUBLE, "1"), c.m_value});
        bound.LeaveToContext({c.m_context}, 1);
        EXPECT_EQ(701u, bound.TypeList()[0]);
        EXPECT_EQ(c.m_sent, bound.TypeList()[1]);
        if (!c.m_value.m_isNull && (SQL_VARBINARY != c.m_value.m_sqlType))
        {
            EXPECT_EQ(c.m_text ? c.m_text : c.m_value.m_data, bound.ValueAt(1));
        }
    }
}

TEST(ParameterBindingTest, UnsupportedTypesAndZeroBytesInTextAreRefused)
{
    ZEVBoundParameters bound;
    // An SQL type the driver does not support for a parameter.
    EXPECT_EQ("HYC00", StateOf([&] { bound.Convert({ZEVParameterValue::Of(SQL_TINYINT, "1")}, 0); }));
    EXPECT_EQ("22021",
              StateOf([&] { bound.Convert({ZEVParameterValue::Of(SQL_VARCHAR, std::string("a\0b", 3))}, 0); }));
    // Bytes 0x00 and 0x5C of binary data travel escaped.
    bound.Convert({ZEVParameterValue::Of(SQL_LONGVARBINARY, Bytes({0x00, 0x5C}))}, 0);
    EXPECT_STREQ("\\000\\134", bound.ValueAt(0));
}

// A value whose form as sent would not fit in one message to the server is refused with its
// position, that length and the limit; the lengths are counted in 64 bits (the text form of a
// 1 GiB + 2 byte value is 4 GiB + 8 characters, 8 when cut to 32 bits).
TEST(ParameterBindingTest, AValueLongerThanOneMessageTakesIsRefusedWithItsLengthAndTheLimit)
{
    struct Case
    {
        std::size_t m_length;
        std::size_t m_position;
        char const* m_refusal;
    } const cases[] = {
        {0, 0, nullptr},
        {1073741822, 0, nullptr},
        {1073741823, 2, "54000 ZEVParameterTooLong 3 1073741823 1073741822"},
        {(std::size_t{1} << 32) + 8, 0, "54000 ZEVParameterTooLong 1 4294967304 1073741822"},
    };
    for (Case const& c : cases)
    {
        try
        {
            ZEVCheckSentLength(c.m_length, c.m_position);
            EXPECT_EQ(nullptr, c.m_refusal) << c.m_length;
        }
        catch (ErrorException const& e)
        {
            ASSERT_NE(nullptr, c.m_refusal) << c.m_length;
            EXPECT_EQ(c.m_refusal, KadroTest::StateKeyAndParams(e));
        }
    }
}

// The escape form's length is known before it is made, so a value too long for it is refused
// without making it.
TEST(ParameterBindingTest, TheEscapeFormsLengthIsMeasuredWithoutMakingIt)
{
    struct Case
    {
        std::string m_data;
        std::size_t m_length;
    } const cases[] = {
        {"", 0},
        {"abc", 3},
        {Bytes({0x00}), 4},
        {Bytes({0x27, 0x5C, 0x1F, 0x7F, 0x80, 0xFF, 0x20, 0x7E}), 26},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.m_length, ZEVBoundParameters::OctalEscapedLength(c.m_data));
        EXPECT_EQ(c.m_length, ZEVBoundParameters::OctalEscape(c.m_data, false).size());
    }
}

TEST(ProcedureCallTest, TheCallIsTheFirstWordAndNamesKeepTheirQuotedCase)
{
    struct Case
    {
        char const* m_sql;
        bool m_calls;
        std::vector<std::string> m_stored;
        std::string m_rest;
    } const cases[] = {
        {"CALL myschema.myproc(($1), ($2))", true, {"myschema", "myproc"}, "($1), ($2))"},
        {"/* c */ -- d\n call P ( ($1))", true, {"p"}, " ($1))"},
        {"CALL cat . \"My\"\"Sch\".\"Pro'c\"(($1))", true, {"cat", "My\"Sch", "Pro'c"}, "($1))"},
        {"select recall_date from t where x = ($1)", false, {}, ""},
        {"select call from t where x = ($1)", false, {}, ""},
        {"CALLp(($1))", false, {}, ""},
        {"CALL p", false, {}, ""},
        {"CALL a.b.c.d(($1))", false, {}, ""},
        {" \t\r\n cAlL p(($1))", true, {"p"}, "($1))"},
        {"\n/**/call/**/p(($1))", true, {"p"}, "($1))"},
        {"  calx p(($1))", false, {}, ""},
        {"call", false, {}, ""},
        {"   ", false, {}, ""},
    };
    for (Case const& c : cases)
    {
        ZEVQueryExecutor::CallName name;
        std::string rest;
        EXPECT_EQ(c.m_calls, ZEVQueryExecutor::ParseProcedureCall(c.m_sql, name, rest)) << c.m_sql;
        if (c.m_calls)
        {
            EXPECT_EQ(c.m_stored, name.m_stored) << c.m_sql;
            EXPECT_EQ(c.m_rest, rest) << c.m_sql;
        }
    }
}

TEST(ProcedureCallTest, CursorNamesAreQuotedWithTheirQuotesDoubled)
{
    EXPECT_EQ("\"c1\"", ZEVQuoteIdentifier("c1"));
    EXPECT_EQ("\"a\"\"; drop table canary; --\"", ZEVQuoteIdentifier("a\"; drop table canary; --"));
}

TEST(ParameterBindingTest, DescribedServerTypesBecomeOdbcParameterTypesUnderTheSettings)
{
    ZEVSettings narrow;
    narrow.m_useUnicode = false;
    narrow.m_textAsLongVarchar = false;
    narrow.m_boolsAsChar = false;
    narrow.m_byteaAsLongVarBinary = false;
    narrow.m_maxVarchar = 255;
    narrow.m_maxLongVarchar = 8190;
    narrow.m_maxBytea = 1000;
    ZEVSettings wide = narrow;
    wide.m_useUnicode = true;
    wide.m_textAsLongVarchar = true;
    wide.m_boolsAsChar = true;
    wide.m_byteaAsLongVarBinary = true;
    struct Case
    {
        Oid m_type;
        ZEVSettings const* m_settings;
        int16_t m_sqlType;
        int64_t m_length;
        int16_t m_precision;
        int16_t m_scale;
    } const cases[] = {
        {16, &narrow, SQL_BIT, -1, -1, -1},
        {16, &wide, SQL_VARCHAR, 5, -1, -1},
        {17, &narrow, SQL_VARBINARY, 1000, -1, -1},
        {17, &wide, SQL_LONGVARBINARY, 0, -1, -1},
        {25, &narrow, SQL_VARCHAR, 255, -1, -1},
        {25, &wide, SQL_WLONGVARCHAR, 8190, -1, -1},
        {1042, &wide, SQL_WCHAR, 255, -1, -1},
        {1186, &narrow, SQL_TYPE_DATE, -1, -1, -1},
        {1700, &narrow, SQL_NUMERIC, -1, 28, 6},
        {4000, &narrow, SQL_LONGVARCHAR, 4194304, -1, -1},
        {3802, &wide, SQL_WVARCHAR, 255, -1, -1},
        {1007, &narrow, SQL_VARCHAR, -1, -1, -1},
        {28, &narrow, SQL_INTEGER, -1, -1, -1},
        // Money with its two fractional digits: a client that binds as described keeps the cents.
        {790, &narrow, SQL_DECIMAL, -1, 38, 2},
    };
    for (Case const& c : cases)
    {
        ZEVParameterDescription const d = ZEVDescribeParameterType(c.m_type, *c.m_settings);
        EXPECT_EQ(c.m_sqlType, d.m_sqlType) << c.m_type;
        EXPECT_EQ(c.m_length, d.m_length) << c.m_type;
        EXPECT_EQ(c.m_precision, d.m_precision) << c.m_type;
        EXPECT_EQ(c.m_scale, d.m_scale) << c.m_type;
    }
    for (Case const& c : cases)
        EXPECT_TRUE(ZEVIsListedParameterType(c.m_type)) << c.m_type;
    // The executor describes these by what they resolve to (a domain's base type, else VARCHAR).
    for (Oid const unknown : {0u, 18u, 19u, 26u, 29u, 70000u})
    {
        EXPECT_FALSE(ZEVIsListedParameterType(unknown)) << unknown;
        EXPECT_EQ("HY000", StateOf([&] { ZEVDescribeParameterType(unknown, narrow); })) << unknown;
    }
}
