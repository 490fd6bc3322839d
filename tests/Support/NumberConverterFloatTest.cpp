// Floating-point text: the printer's 7 and 15 digits, the words, both parsers, and agreement
// with the C library's correctly rounded strtod and strtof on a generated corpus.

#include "RandomDigits.h"
#include "ScopedState.h"
#include "Support/ConversionUtilities.h"
#include "Support/ErrorException.h"
#include "Support/NumberConverter.h"
#include "Support/ProductException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Kadro::Support;

namespace
{
    // The length the printer returns must equal the position of the terminating NUL. The string is
    // built from that returned length, so a wrong count also shows up in the caller's text
    // comparison.
    std::string Print64(double in_value)
    {
        // Room for sign, 15 digits, point, exponent and NUL: "-4.94065645841247e-324" would take
        // 22 characters and the NUL a 23rd.
        char buffer[26];
        size_t n = NumberConverter::ConvertDouble64ToCharArray(in_value, buffer);
        EXPECT_EQ(std::strlen(buffer), n);
        return std::string(buffer, n);
    }

    std::string Print32(float in_value)
    {
        char buffer[26];
        size_t n = NumberConverter::ConvertDouble32ToCharArray(in_value, buffer);
        EXPECT_EQ(std::strlen(buffer), n);
        return std::string(buffer, n);
    }

    // Parses with the throw-on-error flag off; failure reported through the flag.
    template <typename T>
    T Parse(std::string const& in_text, bool& out_failed)
    {
        // Text goes in as pointer and count, so a NUL inside the string reaches the parser instead
        // of ending the text early. With throwing off, a bad text comes back as a return value
        // plus out_failed.
        return NumberConverter::ConvertStringToFloatingPoint<T>(in_text.data(), in_text.size(), false, &out_failed);
    }

    // Compares representations, not values: 0.0 and -0.0 are equal under == but differ here, which
    // is how the tests check the sign of a zero result.
    bool SameBits(double in_left, double in_right)
    {
        return 0 == std::memcmp(&in_left, &in_right, sizeof(double));
    }

    bool SameBits(float in_left, float in_right)
    {
        return 0 == std::memcmp(&in_left, &in_right, sizeof(float));
    }

    // Selects one of the two parsers for the life of a test.
    using ParserSwitch = KadroTest::ScopedValue<bool>;

    // A fixed-seed corpus: random digits and exponents, halfway points between neighbouring
    // doubles and points just beside them, subnormals and known hard cases.
    std::vector<std::string> Corpus()
    {
        // Texts next to a rounding boundary. 9007199254740993 is 2^53 + 1, a tie between ...992
        // and ...994 that goes to the even ...992. 2.4703282292062327e-324 and ...328e-324 lie on
        // either side of half the least subnormal, so they give zero and the least subnormal.
        // 1.7976931348623158e308 still rounds to DBL_MAX, while ...159e308 rounds to infinity.
        std::vector<std::string> corpus = {"9007199254740993",
                                           "9007199254740992",
                                           "9007199254740995",
                                           "3.14159",
                                           "0.1",
                                           "0.3",
                                           "2.2250738585072011e-308",
                                           "2.2250738585072012e-308",
                                           "2.4703282292062327e-324",
                                           "2.4703282292062328e-324",
                                           "4.9406564584124654e-324",
                                           "1.7976931348623157e308",
                                           "1.7976931348623158e308",
                                           "1.7976931348623159e308",
                                           "123456789012345678901234567890",
                                           "0.000000000000000000000000000001",
                                           "1e23",
                                           "8.533e+68",
                                           "4.1006e-184",
                                           "9.998e+307",
                                           "9.9538452227e-280",
                                           "6.47660115e-260",
                                           "7.4e+47",
                                           "5.92e+48",
                                           "7.35e+66",
                                           "8.32116e+55",
                                           "1.00000005960464477550",
                                           "1.0000000596046447755",
                                           "3.4028235677973366e38",
                                           "1.17549435e-38",
                                           "1.4e-45",
                                           "7.006492321624085e-46",
                                           "7.006492321624086e-46"};

        // One generator feeds all the sections below in sequence. An extra or removed draw
        // therefore changes every random text after it, and a failing text seen earlier may no
        // longer be in the corpus.
        std::mt19937_64 random(0x5EED2026);
        auto digits = [&](int in_count)
        {
            std::string text;
            KadroTest::AppendRandomDigits(text, static_cast<size_t>(in_count), random);
            return text;
        };

        // Random digit strings with a point somewhere and an exponent over the whole range.
        for (int i = 0; i < 20000; ++i)
        {
            // Gives 1 to 25 digits, so some texts carry more than the 17 significant digits that
            // identify a double.
            int count = 1 + static_cast<int>(random() % 25);
            std::string text = digits(count);
            if (random() % 2)
            {
                // The insert position runs from 0 to the size inclusive, so both ".123" and "123."
                // can come up.
                text.insert(random() % (text.size() + 1), ".");
            }
            // Exponents run from -350 to 349, past both ends of the double range, so some texts
            // overflow to infinity or vanish to zero. A zero remainder below, one draw in four,
            // adds the minus sign.
            int exponent = static_cast<int>(random() % 700) - 350;
            corpus.push_back(((random() % 4) ? "" : "-") + text + "e" + std::to_string(exponent));
        }

        // Halfway points between a double and its upper neighbour, exactly, and beside them.
        std::uniform_int_distribution<uint64_t> bits(1, 0x7FEFFFFFFFFFFFFFULL);
        for (int i = 0; i < 1500; ++i)
        {
            // The pattern is drawn between 1 and the bits of DBL_MAX, so it is a positive finite
            // double, neither zero, infinity nor NaN.
            uint64_t b = bits(random);
            if (i % 3 == 0)
            {
                // Keeping the 52 fraction bits clears sign and exponent, which makes the value
                // subnormal. Setting the lowest bit then rules out zero and makes the pattern odd,
                // so a tie with the upper neighbour rounds up to that even neighbour.
                b &= 0x000FFFFFFFFFFFFFULL; // subnormal
                b |= 1;
            }
            double low = 0;
            std::memcpy(&low, &b, sizeof(low));
            double high = std::nextafter(low, HUGE_VAL);
            // The midpoint needs one bit more than a double's 53, so the sum is done in long
            // double. In plain double arithmetic it would round back to one of the two neighbours.
            // This relies on a long double wider than double.
            long double mid = (static_cast<long double>(low) + static_cast<long double>(high)) / 2;
            char text[1200];
            // A midpoint between doubles has at most 768 significant decimal digits, so 780
            // decimals spell it exactly and leave zeros at the end. The text is about 787
            // characters, well inside the buffer.
            std::snprintf(text, sizeof(text), "%.780Le", mid);
            std::string exact(text);
            corpus.push_back(exact);
            // Lowered or raised by one unit in a far digit.
            std::string::size_type e = exact.find('e');
            std::string mantissa = exact.substr(0, e);
            std::string exponent = exact.substr(e);
            // Without the padding zeros the last character is the last significant digit, which
            // the two variants below build on.
            while (mantissa.back() == '0')
            {
                mantissa.pop_back();
            }
            // Extra digits after the exact expansion put the text slightly above the midpoint, so
            // it must round to the upper neighbour whichever one is even.
            corpus.push_back(mantissa + "0000001" + exponent);
            std::string lowered = mantissa;
            // Lowering the last nonzero digit and adding nines gives a text just below the
            // midpoint: an ending of 25 becomes 249999. The digit is at least 1 after the zeros
            // were stripped, so the subtraction stays within the digits.
            lowered.back() = static_cast<char>(lowered.back() - 1);
            corpus.push_back(lowered + "9999" + exponent);
            // The midpoint cut to 17 and 25 digits.
            corpus.push_back(exact.substr(0, 18) + exponent);
            // 26 characters are one digit, the point and 24 decimals. Cutting never raises the
            // value, so the shortened text lies at or below the midpoint.
            corpus.push_back(exact.substr(0, 26) + exponent);
        }

        // Typical column values: 16 to 19 digits with small exponents, and 19-digit spellings of
        // points right next to the midpoints between neighbouring doubles and floats.
        for (int i = 0; i < 20000; ++i)
        {
            // 16 to 19 digits with exponents from -27 to 27.
            int count = 16 + static_cast<int>(random() % 4);
            int exponent = static_cast<int>(random() % 55) - 27;
            corpus.push_back(digits(count) + "e" + std::to_string(exponent));
        }
        std::uniform_real_distribution<double> magnitude(-10, 10);
        for (int i = 0; i < 6000; ++i)
        {
            // Spreads the values evenly over the orders of magnitude from 1e-10 to 1e10 rather
            // than evenly over the values themselves.
            double low = std::pow(10.0, magnitude(random));
            long double mid = 0;
            // Odd rounds take the midpoint between two doubles, even rounds the midpoint between
            // two floats.
            if (i % 2)
            {
                mid = (static_cast<long double>(low) + static_cast<long double>(std::nextafter(low, HUGE_VAL))) / 2;
            }
            else
            {
                // Both arguments of nextafter must be float here. With a double argument the call
                // would return the neighbouring double, and the midpoint would no longer lie
                // between two floats.
                float f = static_cast<float>(low);
                mid = (static_cast<long double>(f) + static_cast<long double>(std::nextafter(f, HUGE_VALF))) / 2;
            }
            char text[64];
            // 18 decimals make 19 significant digits, and the 16 decimals below make 17. Rounding
            // to so few digits can leave the text on either side of the midpoint or on it.
            std::snprintf(text, sizeof(text), "%.18Le", mid);
            corpus.push_back(text);
            std::snprintf(text, sizeof(text), "%.16Le", mid);
            corpus.push_back(text);
        }

        // Subnormals with random digits.
        for (int i = 0; i < 3000; ++i)
        {
            int count = 1 + static_cast<int>(random() % 20);
            // Exponents from -308 to -327 behind a leading "0." keep the value under 1e-308, below
            // DBL_MIN. The smallest of these texts round to zero.
            int exponent = -(308 + static_cast<int>(random() % 20));
            corpus.push_back("0." + digits(count) + "e" + std::to_string(exponent));
        }

        // A halfway point between two doubles spelled with 800 digits, then one above it.
        std::string longHalf = "1" + std::string(15, '0') + "5" + std::string(783, '0');
        corpus.push_back(longHalf + "e-799");
        std::string longAbove = longHalf;
        // With e-799 the last of the 800 digits weighs 1e-799. That is far less than any step
        // between doubles near 1, yet the parser still has to consume the digit.
        longAbove.back() = '1';
        corpus.push_back(longAbove + "e-799");
        return corpus;
    }
}

TEST(FloatPrinting, Doubles)
{
    struct Case
    {
        double m_value;
        char const* m_text;
    };
    // Fifteen digits are kept, so 2/3 ends in a rounded 7. The layout changes by magnitude: 1e-15
    // is written out while 1e-16 takes an exponent, and 1e10 is written out while 1e15 becomes
    // "1e+015". Exponents have at least three digits, and negative zero loses its sign.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123.456, "123.456"},
        {1e-15, "0.000000000000001"},
        {1e-16, "1e-016"},
        {2147483647.0, "2147483647"},
        {1e10, "10000000000"},
        {1e15, "1e+015"},
        {1e100, "1e+100"},
        {-1e-300, "-1e-300"},
        {4.9406564584124654e-324, "4.94065645841247e-324"},
        {-2.5, "-2.5"},
        {0.5, "0.5"},
        {1.5e300, "1.5e+300"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {HUGE_VAL, "INFINITY"},
        {-HUGE_VAL, "-INFINITY"},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.m_text, Print64(c.m_value)) << c.m_text;
    }
}

TEST(FloatPrinting, Floats)
{
    struct Case
    {
        float m_value;
        char const* m_text;
    };
    // Whole floats within the int range print in full, even past seven digits: 123456789 is stored
    // as 123456792 and shown that way, while 2147483648, one past INT_MAX, drops to seven digits
    // and an exponent. Small fractions are cut to seven decimals with ties to even: 0.01171875
    // gives 0.0117188, but 0.00390625 gives 0.0039062.
    const Case cases[] = {
        {0.1f, "0.1"},
        {1.5e-8f, "1.5e-008"},
        {2147483648.0f, "2.147484e+009"},
        {16777216.0f, "16777216"},
        {123456789.0f, "123456792"},
        {3.4028235e38f, "3.402823e+038"},
        {1234567.5f, "1234568"},
        {1234568.5f, "1234568"},
        {0.01171875f, "0.0117188"},
        {0.00390625f, "0.0039062"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {HUGE_VALF, "INFINITY"},
        {-HUGE_VALF, "-INFINITY"},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.m_text, Print32(c.m_value)) << c.m_text;
    }
}

TEST(FloatParsing, Words)
{
    for (bool useStrtod : {false, true})
    {
        // The switch is a shared static, so it is set through a scoped object. Each round puts the
        // former value back, and later tests don't inherit this parser.
        ParserSwitch parser(ConversionUtilities::s_UseStdlibStrtod, useStrtod);
        // Starts as true so that the first success check passes only if the parser really clears
        // the flag.
        bool failed = true;
        // Case doesn't matter, and an unfinished "infinit" is still accepted as infinity.
        for (char const* text : {"inf", "INF", "Infinity", "infinit", "INFINITY"})
        {
            EXPECT_EQ(HUGE_VAL, Parse<double>(text, failed)) << text;
            EXPECT_FALSE(failed);
        }
        EXPECT_EQ(-HUGE_VAL, Parse<double>("-inf", failed));
        EXPECT_EQ(-HUGE_VAL, Parse<double>("-Infinity", failed));
        EXPECT_TRUE(std::isnan(Parse<double>("nan", failed)));
        EXPECT_FALSE(std::signbit(Parse<double>("NaN", failed)));
        EXPECT_TRUE(NumberConverter::IsNan(Parse<double>("NAN", failed)));
        EXPECT_TRUE(NumberConverter::IsNan(Parse<float>("nan", failed)));
        EXPECT_EQ(HUGE_VALF, Parse<float>("inf", failed));
        // The words are stricter than the numbers: no plus sign, no minus before nan, no blanks on
        // either side. "in" is too short, and extra letters after the full word fail.
        for (char const* text : {"+inf", "-nan", "infinityx", " inf", "inf ", "in", "nanx"})
        {
            Parse<double>(text, failed);
            EXPECT_TRUE(failed) << text;
        }
    }
    EXPECT_FALSE(NumberConverter::IsNan(HUGE_VAL));
    EXPECT_FALSE(NumberConverter::IsNan(1.0f));
}

TEST(FloatParsing, GrammarOfTheFastParser)
{
    ParserSwitch parser(ConversionUtilities::s_UseStdlibStrtod, false);
    struct Case
    {
        char const* m_text;
        bool m_fails;
        double m_value;
    };
    // Leading blanks are skipped but trailing ones fail, and an empty text is a successful zero
    // while a lone sign or point is not. Going out of range is no failure by itself: 1e400 gives
    // infinity and 1e-400 gives zero. An exponent as large as 4000 is refused by this parser,
    // though.
    const Case cases[] = {
        {"  \t12", false, 12},
        {"12 ", true, 0},
        {"", false, 0},
        {".", true, 0},
        {"-", true, 0},
        {"+", true, 0},
        {"5.", false, 5},
        {".5", false, 0.5},
        {"-.5", false, -0.5},
        {"1e", true, 0},
        {"1e+", true, 0},
        {"e5", true, 0},  // no digit before the exponent: not a number
        {".e3", true, 0}, // the same
        {"0x1A", true, 0},
        {"1,5", true, 0},
        {"12abc", true, 0},
        {"1e400", false, HUGE_VAL},
        {"1e4000", true, 0},
        {"1e-400", false, 0},
        {"1.7976931348623158e308", false, DBL_MAX},
        {"1.8e308", false, HUGE_VAL},
        {"99999999999999999999", false, 1e20},
        {"3.14159", false, 3.14159},
        {"-0", false, -0.0},
        {"5.e3", false, 5000},
    };
    for (Case const& c : cases)
    {
        bool failed = false;
        double value = Parse<double>(c.m_text, failed);
        EXPECT_EQ(c.m_fails, failed) << c.m_text;
        if (!c.m_fails)
        {
            // The bit comparison is what tells "-0" apart from "0"; EXPECT_EQ would accept either.
            EXPECT_TRUE(SameBits(c.m_value, value)) << c.m_text << " gave " << value;
        }
        else
        {
            EXPECT_EQ(0.0, value) << c.m_text;
        }
    }
    bool failed = false;
    // 1300 digits are beyond the 1279 characters that the corpus test below takes as this parser's
    // limit, so the text fails instead of giving infinity.
    Parse<double>(std::string(1300, '1'), failed);
    EXPECT_TRUE(failed);
}

TEST(FloatParsing, GrammarOfTheCorrectlyRoundedParser)
{
    ParserSwitch parser(ConversionUtilities::s_UseStdlibStrtod, true);
    struct Case
    {
        char const* m_text;
        bool m_fails;
        double m_value;
    };
    // The visible difference from the fast parser is 1e4000, which is infinity here and a failure
    // there. A negative underflow keeps its sign and gives -0.0.
    const Case cases[] = {
        {"  12", false, 12},      {"12 ", true, 0},
        {"", false, 0},           {".", true, 0},
        {"5.", false, 5},         {".5", false, 0.5},
        {"1e", true, 0},          {"e5", true, 0},
        {".e3", true, 0},         {"1e4000", false, HUGE_VAL},
        {"-1e-400", false, -0.0}, {"3.14159", false, 3.14159},
        {"- 5", true, 0},
    };
    for (Case const& c : cases)
    {
        bool failed = false;
        double value = Parse<double>(c.m_text, failed);
        EXPECT_EQ(c.m_fails, failed) << c.m_text;
        if (!c.m_fails)
        {
            EXPECT_TRUE(SameBits(c.m_value, value)) << c.m_text << " gave " << value;
        }
    }
    // Long texts go through a heap copy.
    bool failed = true;
    // 5003 characters whose value exceeds 1 by 1e-5001, so it must round to exactly 1.0.
    std::string longText = "1." + std::string(5000, '0') + "1";
    EXPECT_EQ(1.0, Parse<double>(longText, failed));
    EXPECT_FALSE(failed);
}

TEST(FloatParsing, EmbeddedNulIsAFailureOnBothPaths)
{
    for (bool useStrtod : {false, true})
    {
        ParserSwitch parser(ConversionUtilities::s_UseStdlibStrtod, useStrtod);
        bool failed = false;
        // The literal is split because "\05" would be read as a single octal escape. The explicit
        // count of 4 keeps the NUL and the 5 in the string, which a constructor without a count
        // would cut off after "12".
        EXPECT_EQ(0.0, Parse<double>(std::string("12\0"
                                                 "5",
                                                 4),
                                     failed));
        EXPECT_TRUE(failed) << useStrtod;
        // Reset so that the next check sees a failure reported by its own call and not the one
        // left over.
        failed = false;
        Parse<double>(std::string("inf\0", 4), failed);
        EXPECT_TRUE(failed) << useStrtod;
        failed = false;
        Parse<float>(std::string("1\0", 2), failed);
        EXPECT_TRUE(failed) << useStrtod;
    }
}

TEST(FloatParsing, FailureThrowsWithTheText)
{
    try
    {
        // Failing input must leave through the exception. If the call returns, FAIL() ends the
        // test.
        NumberConverter::ConvertStringToFloatingPoint<double>("12x", 3, true);
        FAIL();
    }
    catch (NumberConversionInvalidDataException const& e)
    {
        EXPECT_EQ("StrToNumConvFailed", e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8));
        ASSERT_EQ(1u, e.GetMessageParams().size());
        EXPECT_EQ("12x", e.GetMessageParams()[0].GetAsAnsiString(ENC_UTF_8));
    }
    EXPECT_EQ(2.5, NumberConverter::ConvertStringToType<double>("2.5", 3, true));
    // The count doesn't fit an int and must be refused before the text is read, since only four
    // bytes exist behind the pointer. This error is an ErrorException and not the invalid-data
    // exception of a malformed number.
    EXPECT_THROW(NumberConverter::ConvertStringToType<double>("2.5", 2000000000000UL, true), ErrorException);
}

TEST(FloatParsing, FloatsBeyondTheRange)
{
    bool failed = true;
    // As with doubles, leaving the range is not an error: 1e39 is above FLT_MAX and gives
    // infinity, and 1e-50 is below half the least float subnormal and gives zero.
    EXPECT_EQ(HUGE_VALF, Parse<float>("1e39", failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(0.0f, Parse<float>("1e-50", failed));
    EXPECT_FALSE(failed);
}

// Spellings of a midpoint between neighbours with more significant digits than the exact
// comparison keeps: the midpoint itself padded with zeros (a tie, to even), the padding ended by
// a 1 far beyond the kept digits (above: the sticky digit decides), and a text just below it. At
// the range's ends they also take the comparison's largest operands.
TEST(FloatParsing, DigitsBeyondTheExactLimitKeepTheirWeight)
{
    long double const denormMin = std::numeric_limits<double>::denorm_min();
    long double const floatDenormMin = std::numeric_limits<float>::denorm_min();
    struct Midpoint
    {
        char const* m_name;
        long double m_value;
    };
    // Each value is a float or double plus half the step to its upper neighbour. The step above 1
    // is 2^-52, so the midpoint adds 2^-53; at DBL_MAX the step is 2^971, so it adds 2^970, and
    // that tie goes to infinity. The floats use 2^-24 and 2^103 in the same way. A long double
    // holds these sums exactly where a double can't.
    Midpoint const midpoints[] = {
        {"above 1", 1.0L + std::ldexp(1.0L, -53)},
        {"above DBL_MAX", static_cast<long double>(DBL_MAX) + std::ldexp(1.0L, 970)},
        {"above DBL_MIN", static_cast<long double>(DBL_MIN) + denormMin / 2},
        {"below the least subnormal", denormMin / 2},
        {"above the least subnormal", denormMin + denormMin / 2},
        {"above 1 as a float", 1.0L + std::ldexp(1.0L, -24)},
        {"above FLT_MAX", static_cast<long double>(FLT_MAX) + std::ldexp(1.0L, 103)},
        {"below the least float subnormal", floatDenormMin / 2},
    };
    std::vector<std::string> texts;
    for (Midpoint const& midpoint : midpoints)
    {
        char text[1200];
        std::snprintf(text, sizeof(text), "%.1100Le", midpoint.m_value); // exact, zeros after the last digit
        std::string const exact(text);
        std::string::size_type const e = exact.find('e');
        std::string const mantissa = exact.substr(0, e);
        std::string const exponent = exact.substr(e);
        // A zero at the end shows that the exact expansion finished before the 1100 decimals ran
        // out. Only then does changing the last digit give a text truly above the midpoint.
        ASSERT_EQ('0', mantissa.back()) << midpoint.m_name;
        std::string above = mantissa;
        above.back() = '1';
        std::string below = mantissa;
        // Lowers the last nonzero digit and turns the zeros after it into nines, as 1.2500 would
        // become 1.2499. The result has the same length and lies just under the midpoint.
        std::string::size_type const last = below.find_last_not_of('0');
        below[last] = static_cast<char>(below[last] - 1);
        std::fill(below.begin() + static_cast<long>(last) + 1, below.end(), '9');
        texts.push_back(exact);
        texts.push_back(above + exponent);
        texts.push_back(below + exponent);
    }
    // The smallest leading digit that still takes the comparison, with 1100 digits.
    texts.push_back("1." + std::string(1100, '9') + "e-325");
    texts.push_back("9." + std::string(1100, '9') + "e308");
    for (bool useStrtod : {false, true})
    {
        ParserSwitch parser(ConversionUtilities::s_UseStdlibStrtod, useStrtod);
        for (std::string const& text : texts)
        {
            // Texts of over a thousand characters would swamp a failure report, so the trace shows
            // the first 40 and the exponent.
            SCOPED_TRACE(text.substr(0, 40) + "..." + text.substr(text.find('e')) + (useStrtod ? " strtod" : ""));
            bool failed = true;
            EXPECT_TRUE(SameBits(std::strtod(text.c_str(), nullptr), Parse<double>(text, failed)));
            EXPECT_FALSE(failed);
            // The same text is also parsed as a float. Midpoints near the ends of the double range
            // are then infinity or zero, still without a failure.
            EXPECT_TRUE(SameBits(std::strtof(text.c_str(), nullptr), Parse<float>(text, failed)));
            EXPECT_FALSE(failed);
        }
    }
    // The sticky digit alone lifts a tie that would go to the even neighbour.
    std::string const tieAtOne = "1.00000000000000011102230246251565404236316680908203125";
    bool failed = true;
    // The prefix is exactly 1 + 2^-53, halfway between 1 and the next double. Zeros leave it a
    // tie, which goes to the even 1.0, while a final 1 after a thousand zeros has to bring the
    // next double up.
    EXPECT_EQ(1.0, Parse<double>(tieAtOne + std::string(1000, '0'), failed));
    EXPECT_EQ(std::nextafter(1.0, 2.0), Parse<double>(tieAtOne + std::string(1000, '0') + "1", failed));
}

TEST(KadroStrtod, EndPointerAndEdgeCases)
{
    struct Case
    {
        char const* m_text;
        double m_value;
        int m_end;
    };
    // The last column is how many characters were consumed. "  -12.5e-1x" stops before the x at
    // 10, and an incomplete exponent is given back, so "1e+" consumes only the 1. When no number
    // is found the end is 0, even after blanks or a sign. The words inf and nan are not numbers to
    // this function.
    const Case cases[] = {
        {"  -12.5e-1x", -1.25, 10},
        {"+", 0.0, 0},
        {"", 0.0, 0},
        {"1e", 1.0, 1},
        {"1e+", 1.0, 1},
        {".5", 0.5, 2},
        {"5.", 5.0, 2},
        {"0x1A", 0.0, 1},
        {"inf", 0.0, 0},
        {"nan", 0.0, 0},
        {"\t\n\v\f\r7", 7.0, 6},
        {"- 5", 0.0, 0},
        {"  .", 0.0, 0},
        {"1e00000000000000000002", 100.0, 22},
        {"1e123456789", HUGE_VAL, 11},
        {"-0.000", -0.0, 6},
        {"0e5", 0.0, 3},
    };
    for (Case const& c : cases)
    {
        char* end = nullptr;
        // Library calls don't reset errno, so it is cleared first. The check below then shows that
        // kadro_strtod leaves it at 0 even for 1e123456789, where the C library's strtod would
        // report ERANGE.
        errno = 0;
        double value = kadro_strtod(c.m_text, &end);
        EXPECT_TRUE(SameBits(c.m_value, value)) << c.m_text << " gave " << value;
        EXPECT_EQ(c.m_end, end - c.m_text) << c.m_text;
        EXPECT_EQ(0, errno) << c.m_text;
    }
    EXPECT_EQ(HUGE_VAL, kadro_strtod("1e400", nullptr));
    EXPECT_TRUE(SameBits(-0.0, kadro_strtod("-1e-400", nullptr)));
    EXPECT_EQ(0.0, kadro_strtod("2.4703282292062327e-324", nullptr));
    EXPECT_EQ(std::numeric_limits<double>::denorm_min(), kadro_strtod("2.4703282292062328e-324", nullptr));
    EXPECT_EQ(DBL_MAX, kadro_strtod("1.7976931348623158e308", nullptr));
    EXPECT_EQ(HUGE_VAL, kadro_strtod("1.7976931348623159e308", nullptr));
    EXPECT_EQ(9007199254740992.0, kadro_strtod("9007199254740993", nullptr));
    // The literal is the largest subnormal, just under DBL_MIN; the text must not round up into
    // the normal range.
    EXPECT_EQ(0x0.fffffffffffffp-1022, kadro_strtod("2.2250738585072011e-308", nullptr));
    EXPECT_EQ(3.14159, kadro_strtod("3.14159", nullptr));
}

TEST(KadroStrtod, AgreesWithTheCLibraryOnTheCorpus)
{
    std::vector<std::string> corpus = Corpus();
    size_t checked = 0;
    for (std::string const& text : corpus)
    {
        char* expectedEnd = nullptr;
        char* end = nullptr;
        double expected = std::strtod(text.c_str(), &expectedEnd);
        double value = kadro_strtod(text.c_str(), &end);
        ASSERT_TRUE(SameBits(expected, value)) << text << ": expected " << expected << " got " << value;
        // Equal values aren't enough: both functions must also stop at the same character.
        ASSERT_EQ(expectedEnd, end) << text;
        ++checked;
    }
    // Guards against a corpus that has shrunk unnoticed. It currently holds about 62,500 texts: 33
    // fixed, 7,500 around halfway points, 55,000 from the other loops and the two long ones.
    EXPECT_GT(checked, 30000u);
}

TEST(FloatParsing, BothParsersAgreeWithTheCLibraryForDoubleAndFloat)
{
    std::vector<std::string> corpus = Corpus();
    for (bool useStrtod : {false, true})
    {
        ParserSwitch parser(ConversionUtilities::s_UseStdlibStrtod, useStrtod);
        for (size_t i = 0; i < corpus.size(); ++i)
        {
            std::string const& text = corpus[i];
            if (!useStrtod && (text.size() > 1279))
            {
                continue; // the fast parser never consumes such a text whole
            }
            bool failed = true;
            double value = Parse<double>(text, failed);
            ASSERT_FALSE(failed) << text;
            ASSERT_TRUE(SameBits(std::strtod(text.c_str(), nullptr), value)) << text << " strtod=" << useStrtod;
            // Floats are rounded once, from the text, not through a double.
            if (i % 4 == 0)
            {
                // The reference is strtof on the same text. Narrowing the strtod result would
                // round twice and could differ in the last bit.
                float f = Parse<float>(text, failed);
                ASSERT_FALSE(failed) << text;
                ASSERT_TRUE(SameBits(std::strtof(text.c_str(), nullptr), f)) << text << " float";
            }
        }
    }
}

TEST(FloatParsing, FloatDoubleRoundingCase)
{
    // Rounding to double first gives 1.00000012 (ties to even at the float step), the text is
    // above the float midpoint by far less than a double's unit.
    std::string text = "1.00000005960464477539062500000000001";
    bool failed = true;
    // 1 + 2^-24 is 1.000000059604644775390625, halfway between 1 and the next float. The text lies
    // 1e-35 above it, so one rounding gives the upper float. A double can't hold that tail and
    // would keep just the tie, which then falls to the even 1.
    EXPECT_TRUE(SameBits(std::strtof(text.c_str(), nullptr), Parse<float>(text, failed)));
    EXPECT_FALSE(failed);
}
