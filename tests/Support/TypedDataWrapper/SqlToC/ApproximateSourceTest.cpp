/*
 * Converts REAL, FLOAT and DOUBLE values to C integers, bits, floats, binary, NUMERIC, text and
 * single-field intervals, and compares diagnostic, target bytes and length with a table. Numeric
 * and Interval build callables that Conv takes to set members on the functor under test, while
 * NumericStruct and IntervalStruct lay out the expected bytes by hand. Diagnostics begin with an
 * ODBC SQLSTATE: 01S07 for a cut fraction, 22003 for a number out of range, 22015 for an interval
 * field overflow. The letter after it separates cases: 1.5 cut to 1 gives D, -1.5 cut to -1 gives
 * U.
 */
#include "SqlToCTestSupport.h"

#include <cmath>
#include <limits>

using namespace Kadro::Support;
using namespace SqlToCTest;

namespace
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const double INF = std::numeric_limits<double>::infinity();

    // S and T must repeat the pair given to Conv, since the callable takes that exact functor type
    // and sets its members by reference.
    template <TDWType S, TDWType T>
    std::function<void(SqlToCFunctor<S, T>&)> Numeric(int16_t in_precision, int16_t in_scale)
    {
        return [=](SqlToCFunctor<S, T>& io_functor)
        {
            io_functor.m_targetPrecision = in_precision;
            io_functor.m_targetScale = in_scale;
        };
    }

    // Both members are set for every pair, so a pair used here must have both or the template does
    // not compile. Only SECOND rows pass a fraction precision of their own.
    template <TDWType S, TDWType T>
    std::function<void(SqlToCFunctor<S, T>&)> Interval(uint64_t in_leading, int16_t in_fraction = 6)
    {
        return [=](SqlToCFunctor<S, T>& io_functor)
        {
            io_functor.m_targetLeadingPrecision = in_leading;
            io_functor.m_targetPrecision = in_fraction;
        };
    }

    // Byte image of the ODBC NUMERIC struct: precision, scale, sign, then a 16-byte little-endian
    // magnitude. The sign is 1 for positive and 0 for negative, and the value is already scaled:
    // -2.25 at scale 2 is sign 0 and value 225.
    std::vector<unsigned char> NumericStruct(uint8_t in_precision, int8_t in_scale, uint8_t in_sign, uint64_t in_value)
    {
        std::vector<unsigned char> bytes{in_precision, static_cast<unsigned char>(in_scale), in_sign};
        const std::vector<unsigned char> value = BytesOf(in_value);
        bytes.insert(bytes.end(), value.begin(), value.end());
        // Three header bytes and eight of value make 11; zeros fill the high half of the
        // magnitude.
        bytes.resize(19, 0);
        return bytes;
    }

    // Byte image of a 28-byte ODBC interval struct: type code at 0, sign at 4 (1 is negative),
    // fields from 8, fraction at 24. in_field must be 0 to 3, as 4 lands on the fraction and
    // higher values write past the end. Year and day use slot 0, month and hour 1, minute 2,
    // second 3.
    std::vector<unsigned char> IntervalStruct(int32_t in_code, int16_t in_sign, int in_field, uint32_t in_value,
                                              uint32_t in_fraction = 0)
    {
        std::vector<unsigned char> bytes(28, 0);
        std::memcpy(bytes.data(), &in_code, 4);
        std::memcpy(bytes.data() + 4, &in_sign, 2);
        std::memcpy(bytes.data() + 8 + 4 * in_field, &in_value, 4);
        std::memcpy(bytes.data() + 24, &in_fraction, 4);
        return bytes;
    }
}

// The range check applies to the source value before the fraction is cut: 2147483647.5 is refused
// although the cut would give a valid int32, and -0.5 is too small for an unsigned byte, while
// -0.0 counts as zero. Casting an out-of-range double to an integer is undefined in C++, so the
// check must come first.
TEST(ApproximateSourceTest, IntegersCompareExactlyAndNeverCastOutOfRange)
{
    // The largest int64 and uint64 have no exact double and round up to 2^63 and 2^64, so a
    // comparison with the converted maximum could admit those powers. Doubles just under 2^64 are
    // 2048 apart, which makes 18446744073709549568 the largest that fits. The REAL rows repeat
    // this at 2^31 and 2^32.
    RunCases({
        {"1.5 to SLONG", Conv<TDW_SQL_DOUBLE, TDW_C_SLONG>(1.5, 4), "01S07:D", BytesOf<int32_t>(1), 4},
        {"-1.5 to SLONG", Conv<TDW_SQL_DOUBLE, TDW_C_SLONG>(-1.5, 4), "01S07:U", BytesOf<int32_t>(-1), 4},
        {"2147483647.5 to SLONG", Conv<TDW_SQL_DOUBLE, TDW_C_SLONG>(2147483647.5, 4), "22003:L", {}, 4},
        {"-2147483648 to LONG", Conv<TDW_SQL_FLOAT, TDW_C_LONG>(-2147483648.0, 4), "",
         BytesOf<int32_t>(std::numeric_limits<int32_t>::min()), 4},
        {"-2147483649 to SLONG", Conv<TDW_SQL_FLOAT, TDW_C_SLONG>(-2147483649.0, 4), "22003:S", {}, 4},
        {"-0.5 to UTINYINT", Conv<TDW_SQL_DOUBLE, TDW_C_UTINYINT>(-0.5, 1), "22003:S", {}, 1},
        {"-0.0 to UTINYINT", Conv<TDW_SQL_DOUBLE, TDW_C_UTINYINT>(-0.0, 1), "", {0}, 1},
        {"255.5 to UTINYINT", Conv<TDW_SQL_REAL, TDW_C_UTINYINT>(255.5f, 1), "22003:L", {}, 1},
        {"254.5 to UTINYINT", Conv<TDW_SQL_REAL, TDW_C_UTINYINT>(254.5f, 1), "01S07:D", {254}, 1},
        {"2^63 to SBIGINT", Conv<TDW_SQL_DOUBLE, TDW_C_SBIGINT>(std::ldexp(1.0, 63), 8), "22003:L", {}, 8},
        {"-2^63 to SBIGINT", Conv<TDW_SQL_DOUBLE, TDW_C_SBIGINT>(-std::ldexp(1.0, 63), 8), "",
         BytesOf<int64_t>(std::numeric_limits<int64_t>::min()), 8},
        {"2^64 to UBIGINT", Conv<TDW_SQL_DOUBLE, TDW_C_UBIGINT>(std::ldexp(1.0, 64), 8), "22003:L", {}, 8},
        {"largest double below 2^64 to UBIGINT",
         Conv<TDW_SQL_DOUBLE, TDW_C_UBIGINT>(std::nextafter(std::ldexp(1.0, 64), 0.0), 8), "",
         BytesOf<uint64_t>(18446744073709549568ull), 8},
        {"REAL 2^31 to SLONG", Conv<TDW_SQL_REAL, TDW_C_SLONG>(2147483648.0f, 4), "22003:L", {}, 4},
        {"REAL 2^32 to ULONG", Conv<TDW_SQL_REAL, TDW_C_ULONG>(4294967296.0f, 4), "22003:L", {}, 4},
        {"NaN to SLONG", Conv<TDW_SQL_DOUBLE, TDW_C_SLONG>(NaN, 4), "22003:I", {}, 4},
        {"REAL NaN to SSHORT",
         Conv<TDW_SQL_REAL, TDW_C_SSHORT>(std::numeric_limits<float>::quiet_NaN(), 2),
         "22003:I",
         {},
         2},
        {"+inf to SBIGINT", Conv<TDW_SQL_DOUBLE, TDW_C_SBIGINT>(INF, 8), "22003:L", {}, 8},
        {"-inf to UBIGINT", Conv<TDW_SQL_DOUBLE, TDW_C_UBIGINT>(-INF, 8), "22003:S", {}, 8},
    });
}

// BIT refuses -0.1 and 2.0 but cuts 1.5 to 1 with a truncation. FLOAT refuses a finite 1e39, which
// is beyond its range, yet passes infinities on. BINARY needs room for the whole 8-byte value.
TEST(ApproximateSourceTest, BitFloatDoubleBinaryAndNumeric)
{
    // REAL 0.1 is compared with the widened float, since 0.1f and 0.1 differ as doubles. 1e20 has
    // 21 integer digits and fails NUMERIC precision 10, while 0.5 at scale 0 is stored as 0 with a
    // truncation. Unlike in FLOAT, infinities are out of range in NUMERIC.
    RunCases({
        {"0.5 to BIT", Conv<TDW_SQL_DOUBLE, TDW_C_BIT>(0.5, 1), "01S07:D", {0}, 1},
        {"1.5 to BIT", Conv<TDW_SQL_DOUBLE, TDW_C_BIT>(1.5, 1), "01S07:D", {1}, 1},
        {"1.0 to BIT", Conv<TDW_SQL_FLOAT, TDW_C_BIT>(1.0, 1), "", {1}, 1},
        {"2.0 to BIT", Conv<TDW_SQL_DOUBLE, TDW_C_BIT>(2.0, 1), "22003:L", {}, 1},
        {"-0.1 to BIT", Conv<TDW_SQL_REAL, TDW_C_BIT>(-0.1f, 1), "22003:S", {}, 1},
        {"NaN to BIT", Conv<TDW_SQL_DOUBLE, TDW_C_BIT>(NaN, 1), "22003:I", {}, 1},
        {"3e9 to FLOAT", Conv<TDW_SQL_DOUBLE, TDW_C_FLOAT>(3.0e9, 4), "", BytesOf(3.0e9f), 4},
        {"1e39 to FLOAT", Conv<TDW_SQL_DOUBLE, TDW_C_FLOAT>(1e39, 4), "22003:L", {}, 4},
        {"-1e39 to FLOAT", Conv<TDW_SQL_FLOAT, TDW_C_FLOAT>(-1e39, 4), "22003:S", {}, 4},
        {"+inf to FLOAT", Conv<TDW_SQL_DOUBLE, TDW_C_FLOAT>(INF, 4), "",
         BytesOf(std::numeric_limits<float>::infinity()), 4},
        {"-inf to FLOAT", Conv<TDW_SQL_FLOAT, TDW_C_FLOAT>(-INF, 4), "",
         BytesOf(-std::numeric_limits<float>::infinity()), 4},
        {"REAL 0.1 widened to DOUBLE", Conv<TDW_SQL_REAL, TDW_C_DOUBLE>(0.1f, 8), "",
         BytesOf(static_cast<double>(0.1f)), 8},
        {"DOUBLE into 7 bytes of BINARY", Conv<TDW_SQL_DOUBLE, TDW_C_BINARY>(2.5, 7), "22003:I", {}, 7},
        {"DOUBLE into 8 bytes of BINARY", Conv<TDW_SQL_DOUBLE, TDW_C_BINARY>(2.5, 8), "", BytesOf(2.5), 8},
        {"0.5 to NUMERIC(10,0)",
         Conv<TDW_SQL_DOUBLE, TDW_C_NUMERIC>(0.5, 19, Numeric<TDW_SQL_DOUBLE, TDW_C_NUMERIC>(10, 0)), "01S07:D",
         NumericStruct(10, 0, 1, 0), 19},
        {"-2.25 to NUMERIC(5,2)",
         Conv<TDW_SQL_REAL, TDW_C_NUMERIC>(-2.25f, 19, Numeric<TDW_SQL_REAL, TDW_C_NUMERIC>(5, 2)), "",
         NumericStruct(5, 2, 0, 225), 19},
        {"1e20 to NUMERIC(10,0)",
         Conv<TDW_SQL_DOUBLE, TDW_C_NUMERIC>(1e20, 19, Numeric<TDW_SQL_DOUBLE, TDW_C_NUMERIC>(10, 0)),
         "22003:L",
         {},
         19},
        {"NaN to NUMERIC",
         Conv<TDW_SQL_DOUBLE, TDW_C_NUMERIC>(NaN, 19, Numeric<TDW_SQL_DOUBLE, TDW_C_NUMERIC>(38, 0)),
         "22003:I",
         {},
         19},
        {"+inf to NUMERIC",
         Conv<TDW_SQL_FLOAT, TDW_C_NUMERIC>(INF, 19, Numeric<TDW_SQL_FLOAT, TDW_C_NUMERIC>(38, 0)),
         "22003:L",
         {},
         19},
        {"-inf to NUMERIC",
         Conv<TDW_SQL_FLOAT, TDW_C_NUMERIC>(-INF, 19, Numeric<TDW_SQL_FLOAT, TDW_C_NUMERIC>(38, 0)),
         "22003:S",
         {},
         19},
    });
}

// The length is that of the full text without terminator, even when the value is cut or refused.
// Fraction digits may go with 01S07, but losing an integer digit or the exponent would change the
// magnitude, so that fails with 22003. For 123.456, 5 bytes hold "123.", 4 hold "123" and 3 fail,
// the terminator included.
TEST(ApproximateSourceTest, TextKeepsIntegerDigitsAndExponentOnlyFractionDigitsAreCut)
{
    // With an exponent, digits are cut in front of it: 1.5e+020 in 7 bytes becomes 1e+020, and
    // -1.2345e-030 in 11 bytes becomes -1.23e-030. NaN has nothing to drop and needs all 4 bytes.
    // Without a buffer the size 2 is not held against 123.456.
    RunCases({
        {"1e20", Conv<TDW_SQL_DOUBLE, TDW_C_CHAR>(1e20, 32), "", Text("1e+020"), 6},
        {"123.456", Conv<TDW_SQL_DOUBLE, TDW_C_CHAR>(123.456, 32), "", Text("123.456"), 7},
        {"0.1", Conv<TDW_SQL_DOUBLE, TDW_C_CHAR>(0.1, 32), "", Text("0.1"), 3},
        {"3000000000", Conv<TDW_SQL_DOUBLE, TDW_C_CHAR>(3000000000.0, 32), "", Text("3000000000"), 10},
        {"1e-20", Conv<TDW_SQL_FLOAT, TDW_C_CHAR>(1e-20, 32), "", Text("1e-020"), 6},
        {"-0.0", Conv<TDW_SQL_DOUBLE, TDW_C_CHAR>(-0.0, 32), "", Text("0"), 1},
        {"1e300 keeps three digits", Conv<TDW_SQL_DOUBLE, TDW_C_CHAR>(1e300, 32), "", Text("1e+300"), 6},
        {"REAL 0.1", Conv<TDW_SQL_REAL, TDW_C_CHAR>(0.1f, 32), "", Text("0.1"), 3},
        {"REAL 16777216", Conv<TDW_SQL_REAL, TDW_C_CHAR>(16777216.0f, 32), "", Text("16777216"), 8},
        {"123.456 in 5 bytes", Conv<TDW_SQL_DOUBLE, TDW_C_CHAR>(123.456, 5), "01S07:D", Text("123."), 7},
        {"123.456 in 4 bytes", Conv<TDW_SQL_DOUBLE, TDW_C_CHAR>(123.456, 4), "01S07:D", Text("123"), 7},
        {"123.456 in 3 bytes", Conv<TDW_SQL_DOUBLE, TDW_C_CHAR>(123.456, 3), "22003:I", {}, 7},
        {"-123.4 in 5 bytes", Conv<TDW_SQL_DOUBLE, TDW_C_CHAR>(-123.4, 5), "01S07:U", Text("-123"), 6},
        {"1e20 in 4 bytes loses the exponent", Conv<TDW_SQL_DOUBLE, TDW_C_CHAR>(1e20, 4), "22003:I", {}, 6},
        {"1e20 in 6 bytes", Conv<TDW_SQL_DOUBLE, TDW_C_CHAR>(1e20, 6), "22003:I", {}, 6},
        {"1.5e20 in 7 bytes drops the fraction", Conv<TDW_SQL_DOUBLE, TDW_C_CHAR>(1.5e20, 7), "01S07:D", Text("1e+020"),
         8},
        {"-1.2345e-30 in 11 bytes", Conv<TDW_SQL_DOUBLE, TDW_C_CHAR>(-1.2345e-30, 11), "01S07:U", Text("-1.23e-030"),
         12},
        {"NaN in 4 bytes", Conv<TDW_SQL_DOUBLE, TDW_C_CHAR>(NaN, 4), "", Text("NaN"), 3},
        {"NaN in 3 bytes", Conv<TDW_SQL_DOUBLE, TDW_C_CHAR>(NaN, 3), "22003:I", {}, 3},
        {"+inf", Conv<TDW_SQL_DOUBLE, TDW_C_CHAR>(INF, 9), "", Text("INFINITY"), 8},
        {"-inf", Conv<TDW_SQL_REAL, TDW_C_CHAR>(-std::numeric_limits<float>::infinity(), 10), "", Text("-INFINITY"), 9},
        {"0 bytes", Conv<TDW_SQL_DOUBLE, TDW_C_CHAR>(5.0, 0), "22003:I", {}, 1},
        {"no buffer reports the length only", Conv<TDW_SQL_DOUBLE, TDW_C_CHAR>(123.456, 2, {}, true), "", {}, 7},
    });
}

// Sizes and lengths are bytes, two per character: 123.456 reports 14 and needs 16 with its
// terminator. Eight bytes hold "123" and the terminator; seven hold only three whole units, so an
// integer digit would be lost.
TEST(ApproximateSourceTest, WideTextReportsTheFullLength)
{
    // The expected bytes are UTF-16LE, so the encoding is set explicitly on the functor.
    auto utf16 = [](SqlToCFunctor<TDW_SQL_DOUBLE, TDW_C_WCHAR>& io_functor)
    { io_functor.m_targetEncoding = ENC_UTF_16LE; };
    RunCases({
        {"123.456 in 16 bytes", Conv<TDW_SQL_DOUBLE, TDW_C_WCHAR>(123.456, 16, utf16), "",
         Utf16Le(std::string("123.456") + '\0'), 14},
        {"123.456 in 8 bytes", Conv<TDW_SQL_DOUBLE, TDW_C_WCHAR>(123.456, 8, utf16), "01S07:D",
         Utf16Le(std::string("123") + '\0'), 14},
        {"123.456 in 7 bytes", Conv<TDW_SQL_DOUBLE, TDW_C_WCHAR>(123.456, 7, utf16), "22003:I", {}, 14},
        {"NaN in 8 bytes", Conv<TDW_SQL_DOUBLE, TDW_C_WCHAR>(NaN, 8, utf16), "", Utf16Le(std::string("NaN") + '\0'), 6},
        {"NaN in 7 bytes", Conv<TDW_SQL_DOUBLE, TDW_C_WCHAR>(NaN, 7, utf16), "22003:I", {}, 6},
        {"1 byte", Conv<TDW_SQL_DOUBLE, TDW_C_WCHAR>(1.0, 1, utf16), "22003:I", {}, 2},
    });
}

// A field overflow still expects the struct when there is a buffer, with type and sign set and the
// field at zero; NaN and a fraction precision of 10 expect no bytes. The sign is stored apart from
// the magnitude, so -5.75 cut to 5 days is D, not U.
TEST(ApproximateSourceTest, SingleFieldIntervals)
{
    // The leading precision limits digits: 123 fails DAY(2), and even 0 fails DAY(0). REAL 1e9 has
    // ten digits and is refused although MINUTE(10) asks for ten. Seconds cut the fraction to the
    // target precision: .25 at 6 digits is 250000, .125 at 2 digits is 12. Without a buffer the
    // overflow is still reported.
    RunCases({
        {"-5.75 to DAY(2)",
         Conv<TDW_SQL_DOUBLE, TDW_C_INTERVAL_DAY>(-5.75, 28, Interval<TDW_SQL_DOUBLE, TDW_C_INTERVAL_DAY>(2)),
         "01S07:D", IntervalStruct(3, 1, 0, 5), 28},
        {"123 to DAY(2)",
         Conv<TDW_SQL_DOUBLE, TDW_C_INTERVAL_DAY>(123.0, 28, Interval<TDW_SQL_DOUBLE, TDW_C_INTERVAL_DAY>(2)),
         "22015:L", IntervalStruct(3, 0, 0, 0), 28},
        {"-1e10 to HOUR(9)",
         Conv<TDW_SQL_DOUBLE, TDW_C_INTERVAL_HOUR>(-1e10, 28, Interval<TDW_SQL_DOUBLE, TDW_C_INTERVAL_HOUR>(9)),
         "22015:L", IntervalStruct(4, 1, 1, 0), 28},
        {"REAL 1e9 to MINUTE(10)",
         Conv<TDW_SQL_REAL, TDW_C_INTERVAL_MINUTE>(1e9f, 28, Interval<TDW_SQL_REAL, TDW_C_INTERVAL_MINUTE>(10)),
         "22015:L", IntervalStruct(5, 0, 2, 0), 28},
        {"0 to DAY(0)",
         Conv<TDW_SQL_DOUBLE, TDW_C_INTERVAL_DAY>(0.0, 28, Interval<TDW_SQL_DOUBLE, TDW_C_INTERVAL_DAY>(0)), "22015:L",
         IntervalStruct(3, 0, 0, 0), 28},
        {"7 to YEAR",
         Conv<TDW_SQL_FLOAT, TDW_C_INTERVAL_YEAR>(7.0, 28, Interval<TDW_SQL_FLOAT, TDW_C_INTERVAL_YEAR>(2)), "",
         IntervalStruct(1, 0, 0, 7), 28},
        {"7 to MONTH",
         Conv<TDW_SQL_FLOAT, TDW_C_INTERVAL_MONTH>(7.0, 28, Interval<TDW_SQL_FLOAT, TDW_C_INTERVAL_MONTH>(2)), "",
         IntervalStruct(2, 0, 1, 7), 28},
        {"2.25 to SECOND(2,6)",
         Conv<TDW_SQL_DOUBLE, TDW_C_INTERVAL_SECOND>(2.25, 28, Interval<TDW_SQL_DOUBLE, TDW_C_INTERVAL_SECOND>(2, 6)),
         "", IntervalStruct(6, 0, 3, 2, 250000), 28},
        {"-2.125 to SECOND(2,2)",
         Conv<TDW_SQL_DOUBLE, TDW_C_INTERVAL_SECOND>(-2.125, 28, Interval<TDW_SQL_DOUBLE, TDW_C_INTERVAL_SECOND>(2, 2)),
         "01S07:D", IntervalStruct(6, 1, 3, 2, 12), 28},
        {"SECOND with fraction precision 10",
         Conv<TDW_SQL_DOUBLE, TDW_C_INTERVAL_SECOND>(1.0, 28, Interval<TDW_SQL_DOUBLE, TDW_C_INTERVAL_SECOND>(2, 10)),
         "22015:precision",
         {},
         28},
        {"NaN to DAY",
         Conv<TDW_SQL_DOUBLE, TDW_C_INTERVAL_DAY>(NaN, 28, Interval<TDW_SQL_DOUBLE, TDW_C_INTERVAL_DAY>(9)),
         "22015:I",
         {},
         28},
        {"+inf to SECOND",
         Conv<TDW_SQL_DOUBLE, TDW_C_INTERVAL_SECOND>(INF, 28, Interval<TDW_SQL_DOUBLE, TDW_C_INTERVAL_SECOND>(9)),
         "22015:L", IntervalStruct(6, 0, 3, 0), 28},
        {"-inf to MONTH",
         Conv<TDW_SQL_REAL, TDW_C_INTERVAL_MONTH>(-std::numeric_limits<float>::infinity(), 28,
                                                  Interval<TDW_SQL_REAL, TDW_C_INTERVAL_MONTH>(9)),
         "22015:L", IntervalStruct(2, 1, 1, 0), 28},
        {"no buffer: checks only",
         Conv<TDW_SQL_DOUBLE, TDW_C_INTERVAL_DAY>(123.0, 28, Interval<TDW_SQL_DOUBLE, TDW_C_INTERVAL_DAY>(2), true),
         "22015:L",
         {},
         28},
    });
}
