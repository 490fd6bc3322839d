/*
 * Checks how exact decimal values become integers, floating-point values, bits, numerics, text,
 * single-field intervals and a raw binary image. ConvExact parses a literal into a
 * TDWExactNumericType, applies the setup callback to a fresh functor and runs the conversion when
 * a table row is executed; Precision and Leading build such callbacks. Losing fraction digits is a
 * warning, while losing integer digits is an error. The last test also covers plain byte copies
 * from binary and character sources, which may be cut.
 */
#include "SqlToCTestSupport.h"

#include "Support/ConversionUtilities.h"

using namespace Kadro::Support;
using namespace SqlToCTest;

namespace
{
    TDWExactNumericType Exact(const std::string& in_text)
    {
        return TDWExactNumericType(in_text.c_str(), in_text.size(), true);
    }

    /// An exact value converted by the NUMERIC or DECIMAL functor; the value is kept alive with
    /// the call, since the functor reads it in place.
    template <TDWType T>
    std::function<Outcome()> ConvExact(const std::string& in_text, size_t in_buffer,
                                       std::function<void(SqlToCFunctor<TDW_SQL_DECIMAL, T>&)> in_setUp = {},
                                       bool in_nullTarget = false)
    {
        // The callable captures copies of the text and the callback, so it does not depend on the
        // arguments of ConvExact, and calling it again starts with a new value and functor.
        return [=]()
        {
            const TDWExactNumericType value = Exact(in_text);
            SqlToCFunctor<TDW_SQL_DECIMAL, T> functor;
            if (in_setUp)
            {
                in_setUp(functor);
            }
            return CallWithCapacityKeepingMembers(functor, &value, sizeof(value), in_buffer, in_nullTarget);
        };
    }

    template <TDWType T>
    std::function<void(SqlToCFunctor<TDW_SQL_DECIMAL, T>&)> Precision(int16_t in_precision, int16_t in_scale)
    {
        return [=](SqlToCFunctor<TDW_SQL_DECIMAL, T>& io_functor)
        {
            io_functor.m_targetPrecision = in_precision;
            io_functor.m_targetScale = in_scale;
        };
    }

    template <TDWType T>
    std::function<void(SqlToCFunctor<TDW_SQL_DECIMAL, T>&)> Leading(uint64_t in_leading, int16_t in_fraction = 6)
    {
        return [=](SqlToCFunctor<TDW_SQL_DECIMAL, T>& io_functor)
        {
            io_functor.m_targetLeadingPrecision = in_leading;
            // For an interval this member is the number of digits in the fraction of a second, not
            // the precision of the whole number; the leading field has its own member.
            io_functor.m_targetPrecision = in_fraction;
        };
    }
}

TEST(ExactSourceTest, IntegersFloatAndDouble)
{
    // The range is checked after the fraction is cut: -0.5 becomes 0 and fits an unsigned byte
    // with a warning, whereas -1 is 22003:S. The limits are tested from both sides, as -2147483648
    // fits a 32-bit integer and 2147483648 does not, and 2^64-1 sets all 64 bits. For
    // floating-point targets a magnitude that is too large is an error with the sign in the
    // suffix, not an infinity.
    RunCases({
        {"12.7 to SLONG", ConvExact<TDW_C_SLONG>("12.7", 4), "01S07:D", BytesOf<int32_t>(12), 4},
        {"-12.7 to SLONG", ConvExact<TDW_C_SLONG>("-12.7", 4), "01S07:U", BytesOf<int32_t>(-12), 4},
        {"12.00 to SLONG", ConvExact<TDW_C_LONG>("12.00", 4), "", BytesOf<int32_t>(12), 4},
        {"300 to UTINYINT", ConvExact<TDW_C_UTINYINT>("300", 1), "22003:L", {}, 1},
        {"-1 to UTINYINT", ConvExact<TDW_C_UTINYINT>("-1", 1), "22003:S", {}, 1},
        {"-0.5 to UTINYINT", ConvExact<TDW_C_UTINYINT>("-0.5", 1), "01S07:U", {0}, 1},
        {"2147483648 to SLONG", ConvExact<TDW_C_SLONG>("2147483648", 4), "22003:L", {}, 4},
        {"-2147483648 to SLONG", ConvExact<TDW_C_SLONG>("-2147483648", 4), "", BytesOf<int32_t>(INT32_MIN), 4},
        {"2^63 to SBIGINT", ConvExact<TDW_C_SBIGINT>("9223372036854775808", 8), "22003:L", {}, 8},
        {"2^64-1 to UBIGINT", ConvExact<TDW_C_UBIGINT>("18446744073709551615", 8), "", BytesOf<uint64_t>(~uint64_t(0)),
         8},
        {"1.5 to DOUBLE", ConvExact<TDW_C_DOUBLE>("1.5", 8), "", BytesOf(1.5), 8},
        {"1e400 to DOUBLE", ConvExact<TDW_C_DOUBLE>("1" + std::string(400, '0'), 8), "22003:L", {}, 8},
        {"-1e400 to FLOAT", ConvExact<TDW_C_FLOAT>("-1" + std::string(60, '0'), 4), "22003:S", {}, 4},
        {"0.25 to FLOAT", ConvExact<TDW_C_FLOAT>("0.25", 4), "", BytesOf(0.25f), 4},
    });
}

TEST(ExactSourceTest, BitAndNumeric)
{
    // BIT is stricter than the unsigned integers: -0.1 is refused with 22003:S and not cut to 0.
    // For NUMERIC, 123.45 at scale 1 leaves 1234, four digits, which fit precision 5 but not 3.
    // 0.05 at scale 2 is refused for precision 1 although its unscaled value 5 has one digit. -7
    // at scale 3 is stored as 7000 with sign 0. A missing target buffer does not skip the range
    // check.
    RunCases({
        {"0.5 to BIT", ConvExact<TDW_C_BIT>("0.5", 1), "01S07:U", {0}, 1},
        {"1.5 to BIT", ConvExact<TDW_C_BIT>("1.5", 1), "01S07:D", {1}, 1},
        {"1.0 to BIT", ConvExact<TDW_C_BIT>("1.0", 1), "", {1}, 1},
        {"2 to BIT", ConvExact<TDW_C_BIT>("2", 1), "22003:L", {}, 1},
        {"-0.1 to BIT", ConvExact<TDW_C_BIT>("-0.1", 1), "22003:S", {}, 1},
        {"123.45 to NUMERIC(5,1)", ConvExact<TDW_C_NUMERIC>("123.45", 19, Precision<TDW_C_NUMERIC>(5, 1)), "01S07:D",
         NumericBytes(5, 1, 1, 1234), 19},
        {"123.45 to NUMERIC(3,1)",
         ConvExact<TDW_C_NUMERIC>("123.45", 19, Precision<TDW_C_NUMERIC>(3, 1)),
         "22003:L",
         {},
         19},
        {"-123.45 to NUMERIC(3,1)",
         ConvExact<TDW_C_NUMERIC>("-123.45", 19, Precision<TDW_C_NUMERIC>(3, 1)),
         "22003:S",
         {},
         19},
        {"0.05 to NUMERIC(1,2)",
         ConvExact<TDW_C_NUMERIC>("0.05", 19, Precision<TDW_C_NUMERIC>(1, 2)),
         "22003:L",
         {},
         19},
        {"-7 to NUMERIC(10,3)", ConvExact<TDW_C_NUMERIC>("-7", 19, Precision<TDW_C_NUMERIC>(10, 3)), "",
         NumericBytes(10, 3, 0, 7000), 19},
        {"no buffer still checks",
         ConvExact<TDW_C_NUMERIC>("123.45", 19, Precision<TDW_C_NUMERIC>(3, 1), true),
         "22003:L",
         {},
         19},
    });
}

TEST(ExactSourceTest, TextKeepsItsIntegerDigitsAndReportsTheWholeLength)
{
    // Both switches affect the expected strings: without the leading zero 0.25 prints as ".25".
    const ScopedSwitch noLeadingZero(ConversionUtilities::s_keepNumstringLeadingZero, false);
    const ScopedSwitch truncateZero(ConversionUtilities::s_numstringTruncateZero, true);
    auto utf16 = [](SqlToCFunctor<TDW_SQL_DECIMAL, TDW_C_WCHAR>& io_functor)
    { io_functor.m_targetEncoding = ENC_UTF_16LE; };
    // The cut may remove fraction digits only. "-12.345" has 7 characters: 6 bytes hold "-12.3"
    // and the terminator, and in 5 bytes the point is dropped as well, unlike in timestamp text,
    // so the result is "-12". Both report length 7. Three bytes cannot hold "-12" with its
    // terminator, so the value is refused, and the expected length is then the buffer size. In
    // UTF-16, 8 bytes hold four units, which would be "12." and a terminator, and again the point
    // goes.
    RunCases({
        {"1.50 keeps its scale", ConvExact<TDW_C_CHAR>("1.50", 10), "", Text("1.50"), 4},
        {"0.25 without a leading zero", ConvExact<TDW_C_CHAR>("0.25", 10), "", Text(".25"), 3},
        {"-12.345 in 6 bytes", ConvExact<TDW_C_CHAR>("-12.345", 6), "01004", Text("-12.3"), 7},
        {"-12.345 in 5 bytes drops the point", ConvExact<TDW_C_CHAR>("-12.345", 5), "01004", Text("-12"), 7},
        {"-12.345 in 3 bytes", ConvExact<TDW_C_CHAR>("-12.345", 3), "22003:I", {}, 3},
        {"123456 in 4 bytes", ConvExact<TDW_C_CHAR>("123456", 4), "22003:I", {}, 4},
        {"123456 in 7 bytes", ConvExact<TDW_C_CHAR>("123456", 7), "", Text("123456"), 6},
        {"zero", ConvExact<TDW_C_CHAR>("0.000", 10), "", Text("0"), 1},
        {"UTF-16 12.5 in 10 bytes", ConvExact<TDW_C_WCHAR>("12.5", 10, utf16), "", WideText("12.5", 2), 8},
        {"UTF-16 12.5 in 8 bytes", ConvExact<TDW_C_WCHAR>("12.5", 8, utf16), "01004", WideText("12", 2), 8},
        {"UTF-16 12.5 in 5 bytes", ConvExact<TDW_C_WCHAR>("12.5", 5, utf16), "22003:I", {}, 5},
        {"UTF-16 in 1 byte", ConvExact<TDW_C_WCHAR>("1", 1, utf16), "22003:I", {}, 1},
    });
    const ScopedSwitch leadingZero(ConversionUtilities::s_keepNumstringLeadingZero, true);
    RunCases({{"0.25 with a leading zero", ConvExact<TDW_C_CHAR>("0.25", 10), "", Text("0.25"), 4}});
}

TEST(ExactSourceTest, SingleFieldIntervals)
{
    // The leading precision limits the digits of the single field: 123 does not fit DAY(2), and
    // the ten digits of 2147483648 do not fit YEAR(9). Such an overflow posts 22015 and still
    // writes a structure, with type 0, no fields and the sign kept. The value goes into the field
    // of its unit, so 27 months follow a zero year. The fraction of a second is scaled to its
    // precision: .125 with two digits gives 12, and .5 with three gives 500. A negative fraction
    // precision is refused and nothing is written.
    RunCases({
        {"-5.75 to DAY(2)", ConvExact<TDW_C_INTERVAL_DAY>("-5.75", 28, Leading<TDW_C_INTERVAL_DAY>(2)), "01S07:U",
         IntervalBytes(3, 1, {5}), 28},
        {"123 to DAY(2)", ConvExact<TDW_C_INTERVAL_DAY>("123", 28, Leading<TDW_C_INTERVAL_DAY>(2)), "22015:L",
         IntervalBytes(0, 0), 28},
        {"-123 to DAY(2)", ConvExact<TDW_C_INTERVAL_DAY>("-123", 28, Leading<TDW_C_INTERVAL_DAY>(2)), "22015:S",
         IntervalBytes(0, 1), 28},
        {"-2147483648 to YEAR(9)", ConvExact<TDW_C_INTERVAL_YEAR>("-2147483648", 28, Leading<TDW_C_INTERVAL_YEAR>(9)),
         "22015:S", IntervalBytes(0, 1), 28},
        {"27 to MONTH(2)", ConvExact<TDW_C_INTERVAL_MONTH>("27", 28, Leading<TDW_C_INTERVAL_MONTH>(2)), "",
         IntervalBytes(2, 0, {0, 27}), 28},
        {"-2.125 to SECOND(2,2)", ConvExact<TDW_C_INTERVAL_SECOND>("-2.125", 28, Leading<TDW_C_INTERVAL_SECOND>(2, 2)),
         "01S07:D", IntervalBytes(6, 1, {0, 0, 0, 2, 12}), 28},
        {"2.5 to SECOND(2,3)", ConvExact<TDW_C_INTERVAL_SECOND>("2.5", 28, Leading<TDW_C_INTERVAL_SECOND>(2, 3)), "",
         IntervalBytes(6, 0, {0, 0, 0, 2, 500}), 28},
        {"2 to SECOND", ConvExact<TDW_C_INTERVAL_SECOND>("2", 28, Leading<TDW_C_INTERVAL_SECOND>(2, 3)), "",
         IntervalBytes(6, 0, {0, 0, 0, 2, 0}), 28},
        {"SECOND with fraction precision -1",
         ConvExact<TDW_C_INTERVAL_SECOND>("2", 28, Leading<TDW_C_INTERVAL_SECOND>(2, -1)),
         "22015:precision",
         {},
         28},
    });
}

TEST(ExactSourceTest, BinaryImageAndByteCopies)
{
    // The image of -12.50 is exponent -2 at offset 0, the magnitude 1250 in the first 32-bit word
    // at offset 4, the number of words used at offset 60 and 0xFF for a negative sign at offset
    // 64. The remaining bytes must be zero.
    std::vector<unsigned char> image(68, 0);
    const int32_t exponent = -2;
    const uint32_t word = 1250;
    const uint16_t words = 1;
    std::memcpy(image.data(), &exponent, 4);
    std::memcpy(image.data() + 4, &word, 4);
    std::memcpy(image.data() + 60, &words, 2);
    image[64] = 0xFF;
    const std::vector<unsigned char> tenBytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<unsigned char> utf16Text = WideText("abc", 2, false);
    // An exact value is copied whole or not at all, so 67 bytes are refused. Character and binary
    // sources may be cut: the first 4 of 10 bytes are written with 01004 and the full length 10 is
    // reported. No terminator is added, so 10 bytes are enough for all 10. Without a target
    // nothing is cut, and 01004 is not posted.
    RunCases({
        {"-12.50 into 68 bytes", ConvExact<TDW_C_BINARY>("-12.50", 68), "", image, 68},
        {"into 67 bytes", ConvExact<TDW_C_BINARY>("-12.50", 67), "22003:I", {}, 67},
        {"VARBINARY of 10 into 4", ConvBytes<TDW_SQL_VARBINARY, TDW_C_BINARY>(tenBytes, 4), "01004", {1, 2, 3, 4}, 10},
        {"VARBINARY of 10 into 10", ConvBytes<TDW_SQL_VARBINARY, TDW_C_BINARY>(tenBytes, 10), "", tenBytes, 10},
        {"WCHAR of 3 units into 8", ConvBytes<TDW_SQL_WCHAR, TDW_C_BINARY>(utf16Text, 8), "", utf16Text, 6},
        {"CHAR into 0 bytes", ConvBytes<TDW_SQL_CHAR, TDW_C_BINARY>(Text("ab", false), 0), "01004", {}, 2},
        {"no buffer", ConvBytes<TDW_SQL_LONGVARBINARY, TDW_C_BINARY>(tenBytes, 4, {}, true), "", {}, 10},
    });
}
