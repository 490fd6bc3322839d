/*
 * Converts integer SQL values to other integers, bit, floating point, NUMERIC, text and
 * single-field intervals, and checks the bytes, the posted diagnostics and the reported length.
 * Tables of cases go through RunCases or a local loop, while the null-target tests set up a
 * functor and use Call directly. A conversion either delivers the value or posts a state; the one
 * silent loss expected here is rounding to floating point.
 */
#include "SqlToCTestSupport.h"

#include <limits>

using namespace Kadro::Support;
using namespace SqlToCTest;

// A value outside the target's range is refused even when a cast would give a plausible number:
// UTINYINT 200 would become -56 as a signed byte. TDW_C_TINYINT counts as signed, so it takes 127
// and -5 but not 200. The reported length stays the target's size when the value is refused.
TEST(IntegerSourceTest, IntegersOfAnotherKindAreRefusedNeverWrapped)
{
    // The low 32 bits of this value are all zero, so plain truncation to SLONG would yield 0 and
    // hide the overflow.
    const int64_t MIN64 = std::numeric_limits<int64_t>::min();
    const uint64_t MAX64U = std::numeric_limits<uint64_t>::max();
    // A row holds its name, the deferred conversion, the expected posting, the expected bytes and
    // the reported length. In this table S after the state marks a value below the target's range
    // and L one above it; an empty string means nothing is posted.
    RunCases({
        {"SINTEGER -1 to UTINYINT", Conv<TDW_SQL_SINTEGER, TDW_C_UTINYINT>(-1, 1), "22003:S", {}, 1},
        {"UTINYINT 128 to STINYINT", Conv<TDW_SQL_UTINYINT, TDW_C_STINYINT>(128, 1), "22003:L", {}, 1},
        {"UTINYINT 127 to STINYINT", Conv<TDW_SQL_UTINYINT, TDW_C_STINYINT>(127, 1), "", {0x7F}, 1},
        {"UTINYINT 200 to TINYINT", Conv<TDW_SQL_UTINYINT, TDW_C_TINYINT>(200, 1), "22003:L", {}, 1},
        {"UTINYINT 127 to TINYINT", Conv<TDW_SQL_UTINYINT, TDW_C_TINYINT>(127, 1), "", {0x7F}, 1},
        {"SSMALLINT -129 to TINYINT", Conv<TDW_SQL_SSMALLINT, TDW_C_TINYINT>(-129, 1), "22003:S", {}, 1},
        {"SSMALLINT -128 to STINYINT", Conv<TDW_SQL_SSMALLINT, TDW_C_STINYINT>(-128, 1), "", {0x80}, 1},
        {"SSMALLINT 256 to UTINYINT", Conv<TDW_SQL_SSMALLINT, TDW_C_UTINYINT>(256, 1), "22003:L", {}, 1},
        {"USMALLINT 32768 to SHORT", Conv<TDW_SQL_USMALLINT, TDW_C_SHORT>(32768, 2), "22003:L", {}, 2},
        {"UINTEGER 2^31 to LONG", Conv<TDW_SQL_UINTEGER, TDW_C_LONG>(2147483648u, 4), "22003:L", {}, 4},
        {"UINTEGER max to SBIGINT", Conv<TDW_SQL_UINTEGER, TDW_C_SBIGINT>(4294967295u, 8), "",
         BytesOf<int64_t>(4294967295), 8},
        {"SBIGINT min to SLONG", Conv<TDW_SQL_SBIGINT, TDW_C_SLONG>(MIN64, 4), "22003:S", {}, 4},
        {"SBIGINT -1 to UBIGINT", Conv<TDW_SQL_SBIGINT, TDW_C_UBIGINT>(-1, 8), "22003:S", {}, 8},
        {"UBIGINT 2^63 to SBIGINT", Conv<TDW_SQL_UBIGINT, TDW_C_SBIGINT>(uint64_t(1) << 63, 8), "22003:L", {}, 8},
        {"UBIGINT 2^63-1 to SBIGINT", Conv<TDW_SQL_UBIGINT, TDW_C_SBIGINT>((uint64_t(1) << 63) - 1, 8), "",
         BytesOf<int64_t>(std::numeric_limits<int64_t>::max()), 8},
        {"UBIGINT max to ULONG", Conv<TDW_SQL_UBIGINT, TDW_C_ULONG>(MAX64U, 4), "22003:L", {}, 4},
        {"STINYINT -5 to TINYINT", Conv<TDW_SQL_STINYINT, TDW_C_TINYINT>(-5, 1), "", {0xFB}, 1},
        {"STINYINT -5 to USHORT", Conv<TDW_SQL_STINYINT, TDW_C_USHORT>(-5, 2), "22003:S", {}, 2},
        {"STINYINT -5 to SBIGINT", Conv<TDW_SQL_STINYINT, TDW_C_SBIGINT>(-5, 8), "", BytesOf<int64_t>(-5), 8},
    });
}

TEST(IntegerSourceTest, BitFloatDoubleAndNumeric)
{
    // The inner lambda takes `auto&`, so one helper configures functors of different source types.
    // It captures by value because it is called after the outer lambda has returned.
    auto numeric = [](int16_t in_precision, int16_t in_scale)
    {
        return [=](auto& io_functor)
        {
            io_functor.m_targetPrecision = in_precision;
            io_functor.m_targetScale = in_scale;
        };
    };
    // Expected NUMERIC bytes for -1234 at scale 2: precision 10, scale 2, sign 0 for negative,
    // then the magnitude 1234 * 100 = 123400, lowest byte first.
    std::vector<unsigned char> minus1234{10, 2, 0};
    const std::vector<unsigned char> value = BytesOf<uint32_t>(123400);
    minus1234.insert(minus1234.end(), value.begin(), value.end());
    // Three header bytes and four value bytes make 7; the other 12 bytes of the 16-byte magnitude
    // must be zero to fill the 19-byte structure.
    minus1234.resize(19, 0);
    // BIT takes only 0 and 1. 2^53+1 has no exact double and becomes 2^53 without a diagnostic.
    // The largest UBIGINT rounds to 2^64 as a float; read as signed it would come out as -1.
    // NUMERIC(3,0) holds at most 999, so 12345 is refused on either side of zero.
    RunCases({
        {"2 to BIT", Conv<TDW_SQL_SINTEGER, TDW_C_BIT>(2, 1), "22003:L", {}, 1},
        {"-5 to BIT", Conv<TDW_SQL_SSMALLINT, TDW_C_BIT>(-5, 1), "22003:S", {}, 1},
        {"1 to BIT", Conv<TDW_SQL_UBIGINT, TDW_C_BIT>(1, 1), "", {1}, 1},
        {"0 to BIT", Conv<TDW_SQL_STINYINT, TDW_C_BIT>(0, 1), "", {0}, 1},
        {"2^53+1 to DOUBLE rounds silently", Conv<TDW_SQL_SBIGINT, TDW_C_DOUBLE>(9007199254740993LL, 8), "",
         BytesOf<double>(9007199254740992.0), 8},
        {"UBIGINT max to FLOAT as unsigned", Conv<TDW_SQL_UBIGINT, TDW_C_FLOAT>(~uint64_t(0), 4), "",
         BytesOf<float>(18446744073709551616.0f), 4},
        {"-1234 to NUMERIC(10,2)", Conv<TDW_SQL_SINTEGER, TDW_C_NUMERIC>(-1234, 19, numeric(10, 2)), "", minus1234, 19},
        {"12345 to NUMERIC(3,0)", Conv<TDW_SQL_SBIGINT, TDW_C_NUMERIC>(12345, 19, numeric(3, 0)), "22003:L", {}, 19},
        {"-12345 to NUMERIC(3,0)",
         Conv<TDW_SQL_SSMALLINT, TDW_C_NUMERIC>(-12345, 19, numeric(3, 0)),
         "22003:S",
         {},
         19},
    });
}

// Dropping digits would change the number, so the text is never cut. The smallest SBIGINT has 20
// characters and needs 21 bytes with its terminator. When the text does not fit, the narrow
// conversion reports the buffer's size: 123456 in 4 bytes gives 4, not 6.
TEST(IntegerSourceTest, DecimalTextFitsWholeWithItsTerminatorOrIsOutOfRange)
{
    const int64_t MIN64 = std::numeric_limits<int64_t>::min();
    RunCases({
        {"min SBIGINT in 21 bytes", Conv<TDW_SQL_SBIGINT, TDW_C_CHAR>(MIN64, 21), "", Text("-9223372036854775808"), 20},
        {"min SBIGINT in 20 bytes", Conv<TDW_SQL_SBIGINT, TDW_C_CHAR>(MIN64, 20), "22003:I", {}, 20},
        {"max UBIGINT in 21 bytes", Conv<TDW_SQL_UBIGINT, TDW_C_CHAR>(~uint64_t(0), 21), "",
         Text("18446744073709551615"), 20},
        {"zero in 2 bytes", Conv<TDW_SQL_UTINYINT, TDW_C_CHAR>(0, 2), "", Text("0"), 1},
        {"zero in 1 byte", Conv<TDW_SQL_STINYINT, TDW_C_CHAR>(0, 1), "22003:I", {}, 1},
        {"any value in 0 bytes", Conv<TDW_SQL_SINTEGER, TDW_C_CHAR>(7, 0), "22003:I", {}, 0},
        {"123456 in 4 bytes", Conv<TDW_SQL_UINTEGER, TDW_C_CHAR>(123456, 4), "22003:I", {}, 4},
        {"-42 in 4 bytes", Conv<TDW_SQL_SSMALLINT, TDW_C_CHAR>(-42, 4), "", Text("-42"), 3},
        {"-42 in 3 bytes", Conv<TDW_SQL_SSMALLINT, TDW_C_CHAR>(-42, 3), "22003:I", {}, 3},
    });
}

// With a null target the call is a length query: a target length of 2, which would otherwise be
// refused, posts nothing, and the length is that of the whole text without terminator.
TEST(IntegerSourceTest, DecimalTextWithoutBufferReportsItsLengthOnly)
{
    int32_t value = -1234567;
    SqlToCFunctor<TDW_SQL_SINTEGER, TDW_C_CHAR> narrow;
    narrow.m_targetLength = 2;
    Outcome outcome = Call(narrow, &value, 4, 2, 2, true);
    EXPECT_EQ(8, outcome.m_length);
    EXPECT_EQ("", outcome.m_posted);

    SqlToCFunctor<TDW_SQL_SINTEGER, TDW_C_WCHAR> wide;
    wide.m_targetLength = 2;
    wide.m_targetEncoding = ENC_UTF_32LE;
    outcome = Call(wide, &value, 4, 2, 2, true);
    // The eight characters of -1234567 at 4 bytes each.
    EXPECT_EQ(32, outcome.m_length);
    EXPECT_EQ("", outcome.m_posted);
}

TEST(IntegerSourceTest, WideTextInTheBufferEncoding)
{
    auto encoding = [](EncodingType in_encoding)
    { return [=](auto& io_functor) { io_functor.m_targetEncoding = in_encoding; }; };
    // Text and terminator both count in code units: 12345 needs 6 * 2 = 12 bytes, so 10 bytes hold
    // the digits but are refused. Unlike the narrow case, a refused wide conversion reports the
    // text's length: 9 in a 1-byte buffer gives 2.
    RunCases({
        {"-7 in UTF-16LE",
         Conv<TDW_SQL_SINTEGER, TDW_C_WCHAR>(-7, 6, encoding(ENC_UTF_16LE)),
         "",
         {0x2D, 0x00, 0x37, 0x00, 0x00, 0x00},
         4},
        {"-7 in UTF-32BE",
         Conv<TDW_SQL_SBIGINT, TDW_C_WCHAR>(-7, 12, encoding(ENC_UTF_32BE)),
         "",
         {0, 0, 0, 0x2D, 0, 0, 0, 0x37, 0, 0, 0, 0},
         8},
        {"12345 in 10 UTF-16 bytes",
         Conv<TDW_SQL_USMALLINT, TDW_C_WCHAR>(12345, 10, encoding(ENC_UTF_16LE)),
         "22003:I",
         {},
         10},
        {"12345 in 12 UTF-16 bytes", Conv<TDW_SQL_USMALLINT, TDW_C_WCHAR>(12345, 12, encoding(ENC_UTF_16LE)), "",
         Utf16Le(std::string("12345") + '\0'), 10},
        {"9 in 1 byte of UTF-16", Conv<TDW_SQL_UTINYINT, TDW_C_WCHAR>(9, 1, encoding(ENC_UTF_16LE)), "22003:I", {}, 2},
    });
}

TEST(IntegerSourceTest, SingleFieldIntervalsTakeTheValueAsTheirField)
{
    auto leading = [](uint64_t in_precision)
    { return [=](auto& io_functor) { io_functor.m_targetLeadingPrecision = in_precision; }; };
    struct IntervalCase
    {
        std::string m_name;
        std::function<Outcome()> m_run;
        std::string m_posted;
        int32_t m_type;
        int16_t m_sign;
        // Index into the five interval fields. Year and day share 0, month and hour share 1,
        // minute is 2 and second is 3.
        int m_field;
        // The magnitude expected in that field, with the sign kept apart in m_sign; 0 in the
        // refused rows, where all five fields must then be zero.
        uint32_t m_value;
    };
    // The precision limits the number of digits, so 100 fails in DAY(2). Nine digits is the
    // ceiling whatever the precision: 999999999 fits MINUTE(9), but 10^9 is refused in HOUR(10)
    // although a 32-bit field could hold it.
    const std::vector<IntervalCase> cases = {
        {"-42 to DAY(2)", Conv<TDW_SQL_SINTEGER, TDW_C_INTERVAL_DAY>(-42, 28, leading(2)), "", 3, 1, 0, 42},
        {"100 to DAY(2)", Conv<TDW_SQL_SINTEGER, TDW_C_INTERVAL_DAY>(100, 28, leading(2)), "22015:L", 3, 0, 0, 0},
        {"7 to YEAR", Conv<TDW_SQL_UTINYINT, TDW_C_INTERVAL_YEAR>(7, 28, leading(2)), "", 1, 0, 0, 7},
        {"7 to MONTH", Conv<TDW_SQL_UTINYINT, TDW_C_INTERVAL_MONTH>(7, 28, leading(2)), "", 2, 0, 1, 7},
        {"7 to HOUR", Conv<TDW_SQL_USMALLINT, TDW_C_INTERVAL_HOUR>(7, 28, leading(2)), "", 4, 0, 1, 7},
        {"-7 to MINUTE", Conv<TDW_SQL_SSMALLINT, TDW_C_INTERVAL_MINUTE>(-7, 28, leading(2)), "", 5, 1, 2, 7},
        {"7 to SECOND", Conv<TDW_SQL_SBIGINT, TDW_C_INTERVAL_SECOND>(7, 28, leading(2)), "", 6, 0, 3, 7},
        {"10^9 to HOUR(10)", Conv<TDW_SQL_UINTEGER, TDW_C_INTERVAL_HOUR>(1000000000u, 28, leading(10)), "22015:L", 4, 0,
         1, 0},
        {"SBIGINT min to DAY(19)",
         Conv<TDW_SQL_SBIGINT, TDW_C_INTERVAL_DAY>(std::numeric_limits<int64_t>::min(), 28, leading(19)), "22015:L", 3,
         1, 0, 0},
        {"999999999 to MINUTE(9)", Conv<TDW_SQL_SINTEGER, TDW_C_INTERVAL_MINUTE>(999999999, 28, leading(9)), "", 5, 0,
         2, 999999999},
        {"0 to DAY(0)", Conv<TDW_SQL_SINTEGER, TDW_C_INTERVAL_DAY>(0, 28, leading(0)), "22015:S", 3, 0, 0, 0},
    };
    for (const IntervalCase& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        const Outcome outcome = c.m_run();
        EXPECT_EQ(c.m_posted, outcome.m_posted);
        EXPECT_EQ(28, outcome.m_length);
        const IntervalView view = IntervalOf(outcome.m_buffer);
        EXPECT_EQ(c.m_type, view.m_type);
        EXPECT_EQ(c.m_sign, view.m_sign);
        // Checks the unused fields too, so a value put in the wrong field fails twice.
        for (int f = 0; f < 5; ++f)
        {
            EXPECT_EQ((f == c.m_field) ? c.m_value : 0u, view.m_fields[f]) << "field " << f;
        }
        // Bytes 6 and 7 are the gap between the 16-bit sign and the 4-byte aligned fields; they
        // are expected to be zero as well.
        EXPECT_EQ(0, outcome.m_buffer[6]);
        EXPECT_EQ(0, outcome.m_buffer[7]);
    }
}

TEST(IntegerSourceTest, NullTargetRunsTheChecksAndWritesNothing)
{
    // Too large for each target below: above 255 for UTINYINT, and three digits where the interval
    // and the NUMERIC allow two. Unlike integer-to-text, these conversions still post their range
    // errors when there is no buffer.
    int64_t big = 300;
    SqlToCFunctor<TDW_SQL_SBIGINT, TDW_C_UTINYINT> toTiny;
    Outcome outcome = Call(toTiny, &big, 8, 1, 1, true);
    EXPECT_EQ("22003:L", outcome.m_posted);
    EXPECT_EQ(1, outcome.m_length);

    SqlToCFunctor<TDW_SQL_SBIGINT, TDW_C_INTERVAL_DAY> toDay;
    toDay.m_targetLeadingPrecision = 2;
    outcome = Call(toDay, &big, 8, 28, 28, true);
    EXPECT_EQ("22015:L", outcome.m_posted);
    EXPECT_EQ(28, outcome.m_length);

    SqlToCFunctor<TDW_SQL_SBIGINT, TDW_C_NUMERIC> toNumeric;
    toNumeric.m_targetPrecision = 2;
    outcome = Call(toNumeric, &big, 8, 19, 19, true);
    EXPECT_EQ("22003:L", outcome.m_posted);
}
