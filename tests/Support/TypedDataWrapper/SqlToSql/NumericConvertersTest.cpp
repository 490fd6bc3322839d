// Numbers into numbers and BIT: bounds tested exactly and before truncation, fractions cut toward
// zero with a warning, exact numerics rescaled to the target's scale and tested against its
// precision, and no NaN or infinity ever reaching a cast.

#include "SqlToSqlTestSupport.h"

#include "Support/TypedDataWrapper/TDWExactNumericType.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace SqlToSqlTest;

namespace
{
    // Drives single conversions and checks the reported outcome, the stored value and often the
    // converted length. A test builds a source with Fixed, a target with Value or Numeric, passes
    // both to Convert and reads the target back through Get. The type given to Get must match the
    // width of the target's SQL type, because nothing here ties the two together. Exact and Text
    // carry exact numerics in and out as text, so their digits are compared without passing
    // through floating point.
    class NumericConvertersTest : public SqlToSqlFixture
    {
    protected:
        // Passes the length explicitly, so the text is bounded by its size and not by a
        // terminator. The tables' plain character pointers convert to std::string on the way in.
        static TDWExactNumericType Exact(const std::string& in_text)
        {
            return TDWExactNumericType(in_text.data(), in_text.size(), true);
        }

        static std::string Text(const TDWExactNumericType& in_value)
        {
            size_t length = 0;
            // The array comes back owned by the caller. Its characters are copied by the returned
            // length, and delete[] must follow the copy.
            char* text = in_value.ToCharArray(length, true);
            std::string result(text, length);
            delete[] text;
            return result;
        }

        // Precision and scale have to be in the target's metadata before Convert runs, since the
        // expected rescaling and range errors depend on them.
        SqlData& Numeric(TDWType in_type, int16_t in_precision, int16_t in_scale)
        {
            SqlData& value = Value(in_type);
            value.GetMetadata()->SetPrecision(in_precision);
            value.GetMetadata()->SetScale(in_scale);
            return value;
        }

        /// Converts a fixed-size value into a fixed-size type; the target's value comes back.
        template <class S, class T>
        Outcome Number(TDWType in_source, S in_value, TDWType in_target, T& out_value)
        {
            SqlData& target = Value(in_target);
            // Clearing the target first keeps leftover bytes from passing as a result. The
            // caller's variable is overwritten after an error too, so it should be checked only
            // where the outcome promises a value.
            Get<T>(target) = T();
            const Outcome outcome = Convert(Fixed<S>(in_source, in_value), target);
            out_value = Get<T>(target);
            return outcome;
        }
    };

    template <class S, class T>
    struct IntegerCase
    {
        TDWType m_source;
        S m_value;
        TDWType m_target;
        Outcome m_outcome;
        T m_expected; // compared only when no error is reported
    };
}

TEST_F(NumericConvertersTest, IntegersCrossTheirTargetBoundsOnlyWithAnOutOfRangeError)
{
    // The rows sit on both sides of a bound: -128 and 127 fit a signed byte, -129 and 128 do not.
    // 4294967295 is the largest unsigned 32-bit value and 4294967296 is one past it. The source is
    // read as long long, so a row with a source of another width would need a different
    // instantiation.
    const IntegerCase<long long, long long> cases[] = {
        {TDW_SQL_SBIGINT, -129, TDW_SQL_STINYINT, TooSmall(), 0},
        {TDW_SQL_SBIGINT, 128, TDW_SQL_STINYINT, TooLarge(), 0},
        {TDW_SQL_SBIGINT, -128, TDW_SQL_STINYINT, None(), -128},
        {TDW_SQL_SBIGINT, 127, TDW_SQL_STINYINT, None(), 127},
        {TDW_SQL_SBIGINT, -1, TDW_SQL_UBIGINT, TooSmall(), 0},
        {TDW_SQL_SBIGINT, std::numeric_limits<long long>::min(), TDW_SQL_SINTEGER, TooSmall(), 0},
        {TDW_SQL_SBIGINT, 4294967295LL, TDW_SQL_UINTEGER, None(), 4294967295LL},
        {TDW_SQL_SBIGINT, 4294967296LL, TDW_SQL_UINTEGER, TooLarge(), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_value << " into " << c.m_target);
        SqlData& target = Value(c.m_target);
        EXPECT_EQ(c.m_outcome, Convert(Fixed<long long>(c.m_source, c.m_value), target));
        if (c.m_outcome == None())
        {
            // The succeeding rows target only STINYINT or UINTEGER, so two ways of reading are
            // enough. A succeeding row with another target needs its own branch, or four bytes
            // would be read as unsigned int whatever the real width.
            const long long stored = (TDW_SQL_STINYINT == c.m_target) ? Get<signed char>(target)
                                                                      : static_cast<long long>(Get<unsigned>(target));
            EXPECT_EQ(c.m_expected, stored);
        }
    }

    unsigned char utiny = 0;
    signed char stiny = 0;
    // An unsigned source can only break the upper bound: 200 is above 127. Reinterpreted as a
    // signed byte it would be -56, so the test has to come before the cast.
    EXPECT_EQ(TooLarge(), Number<unsigned char>(TDW_SQL_UTINYINT, 200, TDW_SQL_STINYINT, stiny));
    EXPECT_EQ(None(), Number<unsigned char>(TDW_SQL_UTINYINT, 127, TDW_SQL_STINYINT, stiny));
    EXPECT_EQ(127, stiny);
    long long sbig = 0;
    // The largest unsigned value has the bit pattern of -1 when read as signed. A comparison made
    // in the signed type would let it through.
    EXPECT_EQ(TooLarge(), Number<unsigned long long>(TDW_SQL_UBIGINT, std::numeric_limits<unsigned long long>::max(),
                                                     TDW_SQL_SBIGINT, sbig));
    EXPECT_EQ(None(), Number<unsigned long long>(TDW_SQL_UBIGINT, 9223372036854775807ULL, TDW_SQL_SBIGINT, sbig));
    EXPECT_EQ(9223372036854775807LL, sbig);
    // The mirror case: -1 converted to unsigned before the comparison would become a large
    // positive number, so the sign must be tested in the source's own type.
    EXPECT_EQ(TooSmall(), Number<signed char>(TDW_SQL_STINYINT, -1, TDW_SQL_UTINYINT, utiny));

    // The converted length is the target's width, also after a range error.
    SqlData& unsignedShort = Value(TDW_SQL_USMALLINT);
    EXPECT_EQ(TooSmall(), Convert(Fixed<short>(TDW_SQL_SSMALLINT, -1), unsignedShort));
    EXPECT_EQ(2, unsignedShort.GetConvertedLength());
    SqlData& signedTiny = Value(TDW_SQL_STINYINT);
    // The source is two bytes wide and the target one, so a length of 1 shows that the target's
    // width is reported and not the source's.
    EXPECT_EQ(None(), Convert(Fixed<unsigned short>(TDW_SQL_USMALLINT, 5), signedTiny));
    EXPECT_EQ(1, signedTiny.GetConvertedLength());
}

TEST_F(NumericConvertersTest, IntegersWidenIntoFloatingPointRoundedToNearest)
{
    float real = 0;
    // 16777217 is 2^24 + 1, which a float cannot hold. It lies halfway between 16777216 and
    // 16777218 and goes to the even neighbour, 16777216. Losing precision this way brings no
    // warning.
    EXPECT_EQ(None(), Number<int>(TDW_SQL_SINTEGER, 16777217, TDW_SQL_REAL, real));
    EXPECT_EQ(16777216.0f, real);
    double dbl = 0;
    // 2^64 - 1 needs 64 significant bits and a double has 53, so the nearest double is 2^64, one
    // more than the source value.
    EXPECT_EQ(None(), Number<unsigned long long>(TDW_SQL_UBIGINT, std::numeric_limits<unsigned long long>::max(),
                                                 TDW_SQL_DOUBLE, dbl));
    EXPECT_EQ(18446744073709551616.0, dbl);
    EXPECT_EQ(None(), Number<float>(TDW_SQL_REAL, 0.1f, TDW_SQL_FLOAT, dbl));
    // Widening a float is exact, so the result keeps the float's own error. Comparing with the
    // double literal 0.1 would fail.
    EXPECT_EQ(static_cast<double>(0.1f), dbl);
}

TEST_F(NumericConvertersTest, FloatingPointIntoIntegersTestsExactBoundsBeforeCuttingTheFraction)
{
    struct Case
    {
        TDWType m_target;
        double m_value;
        Outcome m_outcome;
        long long m_expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Range comes before truncation: -0.5 and 255.5 are errors for an unsigned byte, although
    // cutting them would give 0 and 255. 9223372036854775808.0 is 2^63, the first double past the
    // signed 64-bit range, and 9223372036854774784.0 is the last one below it. The largest long
    // long itself rounds up to 2^63 as a double, so an inclusive comparison with that double would
    // accept a value that cannot be cast. NaN fails every ordered comparison and therefore has an
    // outcome of its own.
    const Case cases[] = {
        {TDW_SQL_SINTEGER, 2.5, CutDown(), 2},
        {TDW_SQL_SINTEGER, -2.5, CutUp(), -2},
        {TDW_SQL_SINTEGER, 3.0, None(), 3},
        {TDW_SQL_UTINYINT, -0.5, TooSmall(), 0},
        {TDW_SQL_UTINYINT, -0.0, None(), 0},
        {TDW_SQL_UTINYINT, 254.9, CutDown(), 254},
        {TDW_SQL_UTINYINT, 255.0, None(), 255},
        {TDW_SQL_UTINYINT, 255.5, TooLarge(), 0},
        {TDW_SQL_STINYINT, -128.5, TooSmall(), 0},
        {TDW_SQL_UINTEGER, 4294967295.0, None(), 4294967295LL},
        {TDW_SQL_UINTEGER, 4294967296.0, TooLarge(), 0},
        {TDW_SQL_SBIGINT, 9223372036854775808.0, TooLarge(), 0},
        {TDW_SQL_SBIGINT, -9223372036854775808.0, None(), std::numeric_limits<long long>::min()},
        {TDW_SQL_SBIGINT, 9223372036854774784.0, None(), 9223372036854774784LL},
        {TDW_SQL_UBIGINT, 18446744073709551616.0, TooLarge(), 0},
        {TDW_SQL_SINTEGER, nan, RangeInvalid(), 0},
        {TDW_SQL_UBIGINT, nan, RangeInvalid(), 0},
        {TDW_SQL_SSMALLINT, inf, TooLarge(), 0},
        {TDW_SQL_SSMALLINT, -inf, TooSmall(), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_value << " into " << c.m_target);
        SqlData& target = Value(c.m_target);
        EXPECT_EQ(c.m_outcome, Convert(Fixed<double>(TDW_SQL_DOUBLE, c.m_value), target));
        long long stored = 0;
        // The target is read with its own width, because a wider read would take in bytes that do
        // not belong to it. The default branch serves both 64-bit types; the UBIGINT rows all
        // expect 0, so reading them as signed changes nothing.
        switch (c.m_target)
        {
        case TDW_SQL_SINTEGER:
            stored = Get<int>(target);
            break;
        case TDW_SQL_UTINYINT:
            stored = Get<unsigned char>(target);
            break;
        case TDW_SQL_STINYINT:
            stored = Get<signed char>(target);
            break;
        case TDW_SQL_UINTEGER:
            stored = Get<unsigned int>(target);
            break;
        case TDW_SQL_SSMALLINT:
            stored = Get<short>(target);
            break;
        default:
            stored = Get<long long>(target);
            break;
        }
        // Failed rows are compared as well: after an error the target must read 0.
        EXPECT_EQ(c.m_expected, stored);
    }
    // A float at the edge of a 32-bit type is tested exactly too.
    int integer = 0;
    // The largest int rounds up to 2147483648.0f as a float, so a check for "greater than the
    // maximum" made in float would miss exactly this value. The unsigned case has the same trap at
    // 4294967296.0f.
    EXPECT_EQ(TooLarge(), Number<float>(TDW_SQL_REAL, 2147483648.0f, TDW_SQL_SINTEGER, integer));
    unsigned int uinteger = 0;
    EXPECT_EQ(TooLarge(), Number<float>(TDW_SQL_REAL, 4294967296.0f, TDW_SQL_UINTEGER, uinteger));
}

TEST_F(NumericConvertersTest, DoubleIntoRealStoresAnInfinityBeyondTheLargestFloat)
{
    float real = 0;
    // The largest float is about 3.4e38, so 1e39 is out of range. Unlike the integer targets, REAL
    // receives a value along with the error: an infinity with the sign of the source.
    EXPECT_EQ(TooLarge(), Number<double>(TDW_SQL_FLOAT, 1e39, TDW_SQL_REAL, real));
    EXPECT_EQ(std::numeric_limits<float>::infinity(), real);
    EXPECT_EQ(TooSmall(), Number<double>(TDW_SQL_FLOAT, -1e39, TDW_SQL_REAL, real));
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), real);
    // 1e-50 lies below the smallest subnormal float, about 1.4e-45, and becomes 0. Underflow is
    // reported neither as an error nor as a cut fraction.
    EXPECT_EQ(None(), Number<double>(TDW_SQL_DOUBLE, 1e-50, TDW_SQL_REAL, real));
    EXPECT_EQ(0.0f, real);
    EXPECT_EQ(None(), Number<double>(TDW_SQL_DOUBLE, std::numeric_limits<double>::quiet_NaN(), TDW_SQL_REAL, real));
    // NaN is a legal REAL value and passes without an error. It must be checked with isnan because
    // it does not compare equal even to itself.
    EXPECT_TRUE(std::isnan(real));
    // The infinities themselves are floats.
    EXPECT_EQ(None(), Number<double>(TDW_SQL_DOUBLE, -std::numeric_limits<double>::infinity(), TDW_SQL_REAL, real));
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), real);
}

TEST_F(NumericConvertersTest, ExactNumericsIntoFixedTypesCutTowardZero)
{
    struct Case
    {
        const char* m_text;
        TDWType m_target;
        Outcome m_outcome;
        long long m_expected;
    };
    // Here the fraction is cut before the range is judged, the reverse of the floating-point rule.
    // "-0.5" into an unsigned byte becomes 0 with a warning where the double -0.5 is an error, and
    // "2147483647.9" becomes the largest int instead of overflowing. "-1" still has a nonzero
    // integer part after the cut and fails.
    const Case cases[] = {
        {"12.7", TDW_SQL_SINTEGER, CutDown(), 12},        {"-12.7", TDW_SQL_SINTEGER, CutUp(), -12},
        {"12.0", TDW_SQL_SINTEGER, None(), 12},           {"-0.5", TDW_SQL_UTINYINT, CutUp(), 0},
        {"-1", TDW_SQL_UTINYINT, TooSmall(), 0},          {"2147483648", TDW_SQL_SINTEGER, TooLarge(), 0},
        {"-2147483649", TDW_SQL_SINTEGER, TooSmall(), 0}, {"2147483647.9", TDW_SQL_SINTEGER, CutDown(), 2147483647},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_text);
        SqlData& target = Value(c.m_target);
        EXPECT_EQ(c.m_outcome, Convert(Fixed(TDW_SQL_DECIMAL, Exact(c.m_text)), target));
        // State 22003 marks the range errors, after which no stored value is promised. Rows with a
        // warning still have their value checked.
        if (c.m_outcome.m_state != "22003")
        {
            const long long stored = (TDW_SQL_UTINYINT == c.m_target) ? Get<unsigned char>(target)
                                                                      : static_cast<long long>(Get<int>(target));
            EXPECT_EQ(c.m_expected, stored);
        }
        // The length is checked outside the condition above, so it must be the target's width
        // after a range error too.
        EXPECT_EQ((TDW_SQL_UTINYINT == c.m_target) ? 1 : 4, target.GetConvertedLength());
    }
    // Forty digits make about 1.23e39, which is past the largest float but well inside the range
    // of a double. The same source therefore fails for REAL and succeeds for DOUBLE, where
    // rounding to the nearest double is not reported.
    const TDWExactNumericType fortyDigits = Exact("1234567890123456789012345678901234567890");
    float real = 0;
    SqlData& realTarget = Value(TDW_SQL_REAL);
    EXPECT_EQ(TooLarge(), Convert(Fixed(TDW_SQL_NUMERIC, fortyDigits), realTarget));
    (void)real;
    SqlData& doubleTarget = Value(TDW_SQL_DOUBLE);
    EXPECT_EQ(None(), Convert(Fixed(TDW_SQL_NUMERIC, fortyDigits), doubleTarget));
    EXPECT_DOUBLE_EQ(1.2345678901234568e39, Get<double>(doubleTarget));
}

TEST_F(NumericConvertersTest, ExactNumericTargetsTakeTheirScaleAndPrecision)
{
    struct Case
    {
        TDWType m_sourceType;
        std::string m_source; // exact text, or a double written with %.17g
        TDWType m_target;
        int16_t m_precision;
        int16_t m_scale;
        Outcome m_outcome;
        const char* m_expected; // the target's text when no error is reported
    };
    // The scale is applied first and the resulting digits are counted against the precision.
    // 123.456 at scale 2 is 123.45, five digits, which fits NUMERIC(5,2) but not NUMERIC(4,2);
    // from an exact source DECIMAL(4,2) still takes it. Padding counts too: 12.5 at scale 3 is
    // 12.500 and needs precision 5. The double 0.1 reports a cut because the nearest double lies
    // slightly above 0.1.
    const Case cases[] = {
        {TDW_SQL_NUMERIC, "123.456", TDW_SQL_NUMERIC, 5, 2, CutDown(), "123.45"},
        {TDW_SQL_NUMERIC, "-123.456", TDW_SQL_NUMERIC, 5, 2, CutUp(), "-123.45"},
        {TDW_SQL_NUMERIC, "123.456", TDW_SQL_NUMERIC, 4, 2, TooLarge(), nullptr},
        {TDW_SQL_NUMERIC, "123.456", TDW_SQL_DECIMAL, 4, 2, CutDown(), "123.45"},
        {TDW_SQL_NUMERIC, "12.5", TDW_SQL_NUMERIC, 5, 3, None(), "12.500"},
        {TDW_SQL_NUMERIC, "12.5", TDW_SQL_NUMERIC, 4, 3, TooLarge(), nullptr},
        {TDW_SQL_DOUBLE, "0.1", TDW_SQL_NUMERIC, 10, 2, CutDown(), "0.10"},
        {TDW_SQL_DOUBLE, "1e20", TDW_SQL_NUMERIC, 10, 2, TooLarge(), nullptr},
        {TDW_SQL_DOUBLE, "1e20", TDW_SQL_DECIMAL, 10, 2, TooLarge(), nullptr},
        {TDW_SQL_DOUBLE, "-1e20", TDW_SQL_DECIMAL, 10, 2, TooSmall(), nullptr},
        {TDW_SQL_DOUBLE, "nan", TDW_SQL_NUMERIC, 10, 2, RangeInvalid(), nullptr},
        {TDW_SQL_DOUBLE, "inf", TDW_SQL_NUMERIC, 10, 2, TooLarge(), nullptr},
        {TDW_SQL_DOUBLE, "-inf", TDW_SQL_DECIMAL, 10, 2, TooSmall(), nullptr},
        // Integers are rescaled and tested like every other number.
        {TDW_SQL_SINTEGER, "123456", TDW_SQL_NUMERIC, 3, 2, TooLarge(), nullptr},
        {TDW_SQL_SINTEGER, "-123456", TDW_SQL_DECIMAL, 7, 2, TooSmall(), nullptr},
        {TDW_SQL_SINTEGER, "123456", TDW_SQL_NUMERIC, 8, 2, None(), "123456.00"},
        {TDW_SQL_UBIGINT, "18446744073709551615", TDW_SQL_NUMERIC, 20, 0, None(), "18446744073709551615"},
        {TDW_SQL_SBIGINT, "-9223372036854775808", TDW_SQL_NUMERIC, 19, 0, None(), "-9223372036854775808"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_source << " into (" << c.m_precision << "," << c.m_scale << ")");
        SqlData* source = nullptr;
        // The text is parsed into the source's own C++ type, so the 64-bit limits arrive without
        // rounding through a double. strtod also understands "nan" and "inf". The default branch
        // treats any other source type as SBIGINT, so a row with a new source type needs its own
        // case.
        switch (c.m_sourceType)
        {
        case TDW_SQL_NUMERIC:
            source = &Fixed(TDW_SQL_NUMERIC, Exact(c.m_source));
            break;
        case TDW_SQL_DOUBLE:
            source = &Fixed<double>(TDW_SQL_DOUBLE, std::strtod(c.m_source.c_str(), nullptr));
            break;
        case TDW_SQL_SINTEGER:
            source = &Fixed<int>(TDW_SQL_SINTEGER, std::stoi(c.m_source));
            break;
        case TDW_SQL_UBIGINT:
            source = &Fixed<unsigned long long>(TDW_SQL_UBIGINT, std::stoull(c.m_source));
            break;
        default:
            source = &Fixed<long long>(TDW_SQL_SBIGINT, std::stoll(c.m_source));
            break;
        }
        SqlData& target = Numeric(c.m_target, c.m_precision, c.m_scale);
        EXPECT_EQ(c.m_outcome, Convert(*source, target));
        // For exact numerics the converted length is the size of the whole object, independent of
        // precision and scale, and it is set on the error rows too.
        EXPECT_EQ(static_cast<int64_t>(sizeof(TDWExactNumericType)), target.GetConvertedLength());
        if (nullptr != c.m_expected)
        {
            EXPECT_EQ(c.m_expected, Text(Get<TDWExactNumericType>(target)));
        }
    }
}

TEST_F(NumericConvertersTest, NumbersIntoBitAcceptZeroAndOneAndCutFractionsBelowTwo)
{
    struct Case
    {
        TDWType m_sourceType;
        const char* m_source;
        Outcome m_outcome;
        int m_bit; // -1: the target byte is not written
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    (void)nan;
    // Negative fractions are errors even for exact numerics: "-0.01" is too small here, although
    // an unsigned byte accepts "-0.5" as 0 with a warning. Negative zero compares equal to 0 and
    // is accepted. On the upper side 1.5 and 1.75 are cut to 1, and the error starts at exactly 2.
    const Case cases[] = {
        {TDW_SQL_SINTEGER, "1", None(), 1},
        {TDW_SQL_SINTEGER, "0", None(), 0},
        {TDW_SQL_SINTEGER, "2", TooLarge(), -1},
        {TDW_SQL_SINTEGER, "-1", TooSmall(), -1},
        {TDW_SQL_UBIGINT, "18446744073709551615", TooLarge(), -1},
        {TDW_SQL_NUMERIC, "1.00", None(), 1},
        {TDW_SQL_NUMERIC, "0.5", CutDown(), 0},
        {TDW_SQL_NUMERIC, "1.5", CutDown(), 1},
        {TDW_SQL_NUMERIC, "2.00", TooLarge(), -1},
        {TDW_SQL_NUMERIC, "-0.01", TooSmall(), -1},
        {TDW_SQL_DOUBLE, "1.0", None(), 1},
        {TDW_SQL_DOUBLE, "0.25", CutDown(), 0},
        {TDW_SQL_DOUBLE, "1.75", CutDown(), 1},
        {TDW_SQL_DOUBLE, "2.0", TooLarge(), -1},
        {TDW_SQL_DOUBLE, "-0.5", TooSmall(), -1},
        {TDW_SQL_DOUBLE, "-0.0", None(), 0},
        {TDW_SQL_DOUBLE, "nan", RangeInvalid(), -1},
        {TDW_SQL_DOUBLE, "inf", TooLarge(), -1},
        {TDW_SQL_DOUBLE, "-inf", TooSmall(), -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_sourceType << " " << c.m_source);
        SqlData* source = nullptr;
        if (TDW_SQL_NUMERIC == c.m_sourceType)
        {
            source = &Fixed(TDW_SQL_NUMERIC, Exact(c.m_source));
        }
        else if (TDW_SQL_DOUBLE == c.m_sourceType)
        {
            source = &Fixed<double>(TDW_SQL_DOUBLE, std::strtod(c.m_source, nullptr));
        }
        else if (TDW_SQL_UBIGINT == c.m_sourceType)
        {
            source = &Fixed<unsigned long long>(TDW_SQL_UBIGINT, std::stoull(c.m_source));
        }
        else
        {
            source = &Fixed<int>(TDW_SQL_SINTEGER, std::stoi(c.m_source));
        }
        // 0x5A is neither 0 nor 1, so a byte the converter left alone can be told from either
        // valid result.
        SqlData& bit = Fixed<unsigned char>(TDW_SQL_BIT, 0x5A);
        const Outcome outcome = Convert(*source, bit);
        // For cut fractions only the SQL state is compared, so the remaining parts of the outcome
        // are left open in those rows.
        if (c.m_outcome.m_state == "01S07")
        {
            EXPECT_EQ("01S07", outcome.m_state);
        }
        else
        {
            EXPECT_EQ(c.m_outcome, outcome);
        }
        EXPECT_EQ((c.m_bit < 0) ? 0x5A : c.m_bit, Get<unsigned char>(bit));
        EXPECT_EQ(1, bit.GetConvertedLength());
    }
}

TEST_F(NumericConvertersTest, BitBecomesZeroOrOneOfEveryNumberType)
{
    SqlData& dbl = Value(TDW_SQL_DOUBLE);
    EXPECT_EQ(None(), Convert(Fixed<unsigned char>(TDW_SQL_BIT, 1), dbl));
    EXPECT_EQ(1.0, Get<double>(dbl));
    EXPECT_EQ(8, dbl.GetConvertedLength());

    SqlData& numeric = Numeric(TDW_SQL_NUMERIC, 10, 5);
    EXPECT_EQ(None(), Convert(Fixed<unsigned char>(TDW_SQL_BIT, 1), numeric));
    // A BIT source ignores the target's scale of 5: the result is "1" with scale 0, not "1.00000"
    // as the rescaling of other numbers would give.
    EXPECT_EQ("1", Text(Get<TDWExactNumericType>(numeric)));
    EXPECT_EQ(0, Get<TDWExactNumericType>(numeric).GetScale());

    // The target is the 64-bit unsigned type, so all eight bytes must be zero, not just the one a
    // BIT occupies.
    SqlData& utiny = Value(TDW_SQL_UBIGINT);
    EXPECT_EQ(None(), Convert(Fixed<unsigned char>(TDW_SQL_BIT, 0), utiny));
    EXPECT_EQ(0u, Get<unsigned long long>(utiny));
    EXPECT_EQ(8, utiny.GetConvertedLength());
}
