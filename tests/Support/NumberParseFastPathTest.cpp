// The in-place readers of the plain number texts the server sends: doubles and floats against
// the C library's correctly rounded strtod/strtof and against the general path, integers
// against a wide-integer oracle, on the boundaries where a short form stops being short.

#include "KadroText.h"
#include "RandomDigits.h"
#include "ScopedState.h"
#include "Support/ConversionUtilities.h"
#include "Support/ErrorException.h"
#include "Support/NumberConverter.h"
#include "Support/ProductException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Kadro::Support;

namespace NumberParseFastPathTest
{
    // Compares object representations instead of using ==, so 0.0 and -0.0 count as different and
    // two NaNs match only when their bits agree. T must be trivially copyable and free of padding,
    // as float and double are.
    template <typename T>
    bool SameBits(T in_left, T in_right)
    {
        return 0 == std::memcmp(&in_left, &in_right, sizeof(T));
    }

    // The first n digits of 1234567890123...
    std::string Digits(size_t in_count, char in_first = '1')
    {
        std::string text;
        for (size_t i = 0; i < in_count; ++i)
        {
            // The modulo wraps after 9: with in_first '7' the run is 7, 8, 9, 0, 1, since (7 + 3)
            // % 10 is 0 at i = 3. An in_first other than '0' therefore starts the run without a
            // leading zero.
            text.push_back(static_cast<char>('0' + ((in_first - '0' + i) % 10)));
        }
        return text;
    }

    // Texts in the plain form: digit counts 1 to 40 in every place a point can take, signs,
    // leading zeros, exponents up to three digits, subnormals, the range ends, inexact decimals.
    std::vector<std::string> PlainTexts()
    {
        std::vector<std::string> texts;
        for (size_t n = 1; n <= 40; ++n)
        {
            std::string const digits = Digits(n);
            std::string const nines(n, '9');
            // Three runs of the same length: one starting at 1, the largest number of n digits,
            // and one starting at 7. They give the same digit count different magnitudes, so a
            // limit tied to the value and one tied to the count are both crossed.
            for (std::string const& base : {digits, nines, Digits(n, '7')})
            {
                texts.push_back(base);
                texts.push_back("-" + base);
                texts.push_back("+" + base);
                texts.push_back("000" + base);
                texts.push_back("0." + base);
                texts.push_back("-." + base);
                texts.push_back(base + ".");
                // For n = 1 the half is 0 and the text begins with the point, as in ".1"; for n =
                // 40 twenty digits stand on either side.
                texts.push_back(base.substr(0, n / 2) + "." + base.substr(n / 2));
                // The exponent cancels the digit count, so the value lands just below 1: "123e-3"
                // is 0.123.
                texts.push_back(base + "e-" + std::to_string(n));
                // Here the exponent grows twice as fast as the digits. At n = 40 the value is near
                // 1e119, finite as a double but infinite as a float, so the float reads must reach
                // the overflow result as well.
                texts.push_back(base + "E+" + std::to_string(2 * n));
                // With its digits starting three places after the point, this is about 1e-304:
                // still a normal double, but zero once read as a float.
                texts.push_back("0.000" + base + "e-300");
            }
        }
        for (char const* text : {"0",
                                 "-0",
                                 "+0",
                                 "0.0",
                                 "-0.0",
                                 "000",
                                 ".0",
                                 "0.",
                                 "00.000e5",
                                 "-0e-999",
                                 "0.1",
                                 "0.2",
                                 "0.3",
                                 "1.1",
                                 "2.675",
                                 "1.005",
                                 "0.07",
                                 "5e-1",
                                 "123.456e-3",
                                 "333333.3333333333",
                                 "0.3333333333333333",
                                 "3.3333333333333335",
                                 "9007199254740991",
                                 "9007199254740992",
                                 "9007199254740993",
                                 "9007199254740995",
                                 "18014398509481985",
                                 "16777216",
                                 "16777217",
                                 "16777218",
                                 "16777219",
                                 "1e22",
                                 "1e23",
                                 "1e-22",
                                 "1e-23",
                                 "4.35",
                                 "1e308",
                                 "1e309",
                                 "-1e309",
                                 "1e-307",
                                 "1e-400",
                                 "1e999",
                                 "1E5",
                                 "1e+05",
                                 "1e-005",
                                 "2.2250738585072011e-308",
                                 "2.2250738585072014e-308",
                                 "4.9406564584124654e-324",
                                 "2.4703282292062327e-324",
                                 "2.4703282292062328e-324",
                                 "1e-324",
                                 "1.7976931348623157e308",
                                 "1.7976931348623158e308",
                                 "1.7976931348623159e308",
                                 "3.4028234663852886e38",
                                 "3.4028235677973366e38",
                                 "1.17549435e-38",
                                 "1.4e-45",
                                 "7e-46",
                                 "8e-46",
                                 "1.79769313486232e+308",
                                 "1.8e308",
                                 "0.1e1",
                                 "100000000000000000000000e-23"})
        {
            texts.push_back(text);
        }
        // Doubles printed with 15, 16 and 17 significant digits over the whole range, and the
        // benchmark's i / 3.0.
        std::mt19937_64 random(23);
        // Uniform over all 64-bit patterns, not over values, so every exponent is about equally
        // likely and very large and very small doubles turn up as often as ordinary ones.
        std::uniform_int_distribution<uint64_t> bits;
        // The longest text "%.17g" prints is a sign, 17 digits, a point and "e-308", 24 characters
        // and the terminator, so 40 bytes leave room.
        char buffer[40];
        for (int i = 0; i < 6000; ++i)
        {
            uint64_t pattern = bits(random);
            double value = 0;
            std::memcpy(&value, &pattern, sizeof value);
            // A random pattern can be an infinity or a NaN, which prints as a word and not as a
            // plain number. The skip drops the whole round, including the i / 3.0 text below.
            if (!std::isfinite(value))
            {
                continue;
            }
            // The precision cycles through 15, 16 and 17. Seventeen digits identify a double
            // uniquely; with fewer, the text may lie beside the original value, so the expected
            // result has to come from strtod and not from value.
            std::snprintf(buffer, sizeof buffer, "%.*g", 15 + i % 3, value);
            texts.push_back(buffer);
            // The added i * 1000 varies the integer part while the thirds keep the fraction long:
            // i = 1 gives 1000 and a third. The product stays in int, as i is below 6000.
            std::snprintf(buffer, sizeof buffer, "%.17g", static_cast<double>(i) / 3.0 + i * 1000);
            texts.push_back(buffer);
            // The factor brings the largest double, about 1.8e308, down to about 1.8e18, so the
            // cast to float cannot overflow. Smaller values often become float subnormals or a
            // signed zero. Nine digits are enough to identify a float.
            std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(static_cast<float>(value * 1e-290)));
            texts.push_back(buffer);
        }
        // 1279 characters is the longest text expected to be read; OtherTextsKeepTheirOutcome
        // expects 1280 to fail. The run of ones must come out as infinity, and the next text, also
        // 1279 long with its "0.", as a fraction. Change these lengths together with that case.
        texts.push_back(std::string(1279, '1'));
        texts.push_back("0." + std::string(1277, '3'));
        return texts;
    }

    // Selects one of the two parsers for the life of a test.
    using ParserSwitch = KadroTest::ScopedValue<bool>;

    // What the integer oracle can answer. Each failure stands for one message key in
    // ExpectIntegers. UNDERFLOW_ means below the smallest value of T, not a fraction too small to
    // hold, and UNSIGNED_ means a minus sign before a target without negative values.
    enum Outcome
    {
        OK,
        OVERFLOW_,
        UNDERFLOW_,
        UNSIGNED_
    };

    // The value or the range error a text must give for T, from 128-bit arithmetic: every byte
    // after a leading sign counts as (byte - '0') modulo 256, as in the checked loop, with the
    // exact range test at each step (for a digit text, its value).
    template <typename T>
    Outcome ByteArithmetic(std::string const& in_text, T& out_value)
    {
        size_t pos = 0;
        bool negative = false;
        if (!in_text.empty() && (('+' == in_text[0]) || ('-' == in_text[0])))
        {
            negative = ('-' == in_text[0]);
            ++pos;
        }
        // Decided before a digit is looked at, so for an unsigned T even "-0" and a lone "-" are
        // UNSIGNED_, although their value would fit.
        if (negative && !std::is_signed<T>::value)
        {
            return UNSIGNED_;
        }
        // Wide enough that the oracle itself cannot overflow: before each step the value is within
        // T's range, at most 64 bits, and a step multiplies it by ten and adds at most 255.
        __int128 value = 0;
        for (; pos < in_text.size(); ++pos)
        {
            // The cast makes the difference a number from 0 to 255: 'a' counts as 49, and '/', one
            // below '0', counts as 255 instead of -1.
            value = value * 10 + static_cast<unsigned char>(in_text[pos] - '0');
            // Testing at every step equals testing the final value, because the value cannot
            // shrink again: each step multiplies by ten and adds something not negative. Stopping
            // here also keeps the bound on the 128-bit value.
            if (!negative && (value > static_cast<__int128>(std::numeric_limits<T>::max())))
            {
                return OVERFLOW_;
            }
            // The two ends are tested apart because the negative side reaches one further: for
            // signed char "-128" passes while "128" is an overflow.
            if (negative && (-value < static_cast<__int128>(std::numeric_limits<T>::min())))
            {
                return UNDERFLOW_;
            }
        }
        // An empty text, or a lone sign that was not rejected above, skips the loop and gives 0
        // with OK. On the failure returns out_value keeps what the caller put there.
        out_value = static_cast<T>(negative ? -value : value);
        return OK;
    }

    // Runs every text through both the converter and ByteArithmetic and demands the same value or
    // the same failure. The converter reports failure by throwing, so the comparison is split
    // between the try block and the handler.
    template <typename T>
    void ExpectIntegers(std::vector<std::string> const& in_texts)
    {
        for (std::string const& text : in_texts)
        {
            T expected = 0;
            Outcome const outcome = ByteArithmetic<T>(text, expected);
            try
            {
                T const value = NumberConverter::ConvertStringToIntegerTypeUnsafe<T>(text.data(), text.size());
                // Reaching this line means nothing was thrown, so the oracle must have said OK as
                // well. The unary plus promotes signed char to int, which prints a number instead
                // of a character.
                EXPECT_EQ(OK, outcome) << text << " parsed as " << +value;
                EXPECT_EQ(expected, value) << text;
            }
            catch (NumberConversionOutOfRangeException const& e)
            {
                // When the converter throws although the oracle accepted the text, the last string
                // is chosen. It equals no real key, so the comparison below fails and names the
                // cause.
                char const* key = (OVERFLOW_ == outcome)    ? "StrToNumConvFailedOverflow"
                                  : (UNDERFLOW_ == outcome) ? "StrToNumConvFailedUnderflow"
                                  : (UNSIGNED_ == outcome)  ? "StrToNumConvFailedUnsigned"
                                                            : "(no failure expected)";
                EXPECT_EQ(key, KadroTest::Utf8(e.GetMessageKeyOrText())) << text;
                // Guards the index in the next line. A failing ASSERT returns from this helper, so
                // the remaining texts of this type are skipped, while the calling test goes on.
                ASSERT_EQ(1u, e.GetMessageParams().size());
                // The message must carry the text as given, with its sign and leading zeros, not a
                // normalised number.
                EXPECT_EQ(text, KadroTest::Utf8(e.GetMessageParams()[0]));
            }
        }
    }

    // Builds the same digit runs for every T and adds texts around T's own limits, so the list has
    // to be made for the type it is used with.
    template <typename T>
    std::vector<std::string> IntegerTexts()
    {
        std::vector<std::string> texts;
        for (size_t n = 1; n <= 40; ++n)
        {
            // For each length the list holds a mixed run, the largest number and the smallest one,
            // such as 123, 999 and 100. For any T the lengths pass from fitting to overflowing
            // well before 40.
            for (std::string const& base : {Digits(n), std::string(n, '9'), "1" + std::string(n - 1, '0')})
            {
                texts.push_back(base);
                texts.push_back("-" + base);
                texts.push_back("+" + base);
            }
            // Leading zeros add length but no value: at n = 40 this is 41 characters and still 7.
            // A reader that judged overflow by length alone would fail here.
            texts.push_back(std::string(n, '0') + "7");
            texts.push_back("-" + std::string(n, '0') + "42");
        }
        // The limits and one past them, written out by the oracle's own arithmetic.
        __int128 const limits[] = {static_cast<__int128>(std::numeric_limits<T>::max()),
                                   static_cast<__int128>(std::numeric_limits<T>::min())};
        for (__int128 limit : limits)
        {
            // For short this gives 32766, 32767 and 32768, then -32769, -32768 and -32767. For an
            // unsigned type the lower limit is 0, so the texts are "-1", "0" and "1".
            for (int delta = -1; delta <= 1; ++delta)
            {
                __int128 value = limit + delta;
                bool const negative = value < 0;
                // The magnitude is negated in the unsigned type, where the operation is defined
                // for every value; -32769 becomes 32769.
                unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(value) : value;
                std::string digits;
                // The body runs before the test so that a magnitude of 0 yields "0" and not an
                // empty string, as happens at the lower limit of unsigned types.
                do
                {
                    // Division yields the lowest digit first, so each one goes in at the front.
                    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
                    magnitude /= 10;
                } while (0 != magnitude);
                texts.push_back((negative ? "-" : "") + digits);
                texts.push_back((negative ? "-000" : "000") + digits);
            }
        }
        texts.push_back("0");
        texts.push_back("-0");
        // These texts have no digits. The oracle gives 0 for them, except for "-" with an unsigned
        // T, which is UNSIGNED_.
        texts.push_back("");
        texts.push_back("-");
        texts.push_back("+");
        return texts;
    }

    // The tests live in the namespace so that its helpers hide those of other files in a unity batch.

    TEST(PlainNumberText, DoublesAndFloatsAreTheCLibrarysCorrectlyRoundedValues)
    {
        for (std::string const& text : PlainTexts())
        {
            // Starts as the wrong answer, so the check below passes only if the call itself clears
            // the flag.
            bool failed = true;
            double const value =
                NumberConverter::ConvertStringToFloatingPoint<double>(text.data(), text.size(), false, &failed);
            EXPECT_FALSE(failed) << text;
            // Out of range is not a failure here: for "1e309" strtod gives infinity and for
            // "1e-400" zero, and the converter must return the same with failed cleared. strtod
            // takes its decimal point from the current C locale, so the comparison relies on that
            // being '.'.
            double const expected = std::strtod(text.c_str(), nullptr);
            EXPECT_TRUE(SameBits(expected, value)) << text << ": " << value << " instead of " << expected;

            failed = true;
            float const single =
                NumberConverter::ConvertStringToFloatingPoint<float>(text.data(), text.size(), false, &failed);
            EXPECT_FALSE(failed) << text;
            // The expected float comes from the text, not from narrowing the double. Rounding
            // twice can differ: 16777217.000000000001 becomes 16777217 as a double and then ties
            // down to 16777216, while the nearest float is 16777218.
            float const expectedSingle = std::strtof(text.c_str(), nullptr);
            EXPECT_TRUE(SameBits(expectedSingle, single)) << text << ": " << single << " instead of " << expectedSingle;
        }
    }

    // More than 19 significant digits: texts beside the midpoints between neighbouring doubles
    // and floats (a tail one unit above or below, or a tie), where the leading 19 digits and one
    // unit more round apart, and random long texts such as a numeric column's.
    TEST(PlainNumberText, LongDigitRunsRoundCorrectly)
    {
        std::vector<std::string> texts;
        for (std::string const& midpoint :
             {std::string("9007199254740993"), std::string("18014398509481986"), std::string("16777217"),
              std::string("33554434"), std::string("2305843009213693953")})
        {
            for (std::string const& zeros : {std::string(4, '0'), std::string(20, '0')})
            {
                // std::stoull holds each of these exactly, as the longest has 19 digits and stays
                // below 2^64.
                std::string const below = std::to_string(std::stoull(midpoint) - 1);
                texts.push_back(midpoint + zeros);
                texts.push_back(midpoint + zeros + "1");
                // One nine more than there are zeros makes this as long as the text above it. With
                // four zeros the two are 900719925474099300001 and 900719925474099299999, one unit
                // either side of the same number.
                texts.push_back(below + std::string(zeros.size() + 1, '9'));
                texts.push_back("0." + midpoint + zeros + "1e-5");
                // Here the nines follow the point. With four zeros the magnitude is
                // 9007199254740992.9999999, just under 2^53 + 1, the middle between two doubles,
                // so the result must be -9007199254740992.
                texts.push_back("-" + below + "." + std::string(zeros.size() + 3, '9'));
            }
        }
        // Midpoints between neighbouring doubles cut to 25 digits, and one unit above: the
        // midpoint lies inside the leading 19 digits' unit, away from both of its ends.
        for (char const* text :
             {"1000000000000000111022302e-24", "1000000000000000111022303e-24", "3000000000000000190734863e-14",
              "3000000000000000190734864e-14", "1234567890000000115833245e-19", "1234567890000000115833246e-19",
              "7000000000000000064401609e-29", "7000000000000000064401610e-29", "9500000000000000655360000e-4",
              "9500000000000000655360001e-4", "1700000000000000237959783e276", "1700000000000000237959784e276",
              "2500000000000000145538190e-324", "2500000000000000145538191e-324", "3333333333333333425851918e-25",
              "3333333333333333425851919e-25"})
        {
            texts.push_back(text);
        }
        // The seed is fixed and the standard defines this engine's sequence, so a failing text
        // comes back on the next run.
        std::mt19937_64 random(20261214);
        for (int i = 0; i < 20000; ++i)
        {
            // The first digit is 1 to 9, so every digit after it is significant and the text
            // really exceeds 19 significant digits.
            std::string digits = std::to_string(1 + random() % 9);
            size_t const count = 20 + random() % 19;
            KadroTest::AppendRandomDigits(digits, count, random);
            // The point may stand before the first digit, when it is 0. substr throws if the start
            // lies beyond the string, so digits must hold at least count characters by now.
            size_t const point = random() % (count + 1);
            std::string text = digits.substr(0, point) + "." + digits.substr(point);
            // Every third text gets an exponent from -40 to 39. Together with the moving point
            // this can take the float reads from subnormals up to infinity.
            if (0 == i % 3)
                text += "e" + std::to_string(static_cast<int>(random() % 80) - 40);
            texts.push_back(text);
        }
        for (std::string const& text : texts)
        {
            bool failed = true;
            double const value =
                NumberConverter::ConvertStringToFloatingPoint<double>(text.data(), text.size(), false, &failed);
            EXPECT_TRUE(SameBits(std::strtod(text.c_str(), nullptr), value)) << text;
            float const single =
                NumberConverter::ConvertStringToFloatingPoint<float>(text.data(), text.size(), false, &failed);
            EXPECT_TRUE(SameBits(std::strtof(text.c_str(), nullptr), single)) << text;
        }
    }

    TEST(PlainNumberText, TheGeneralPathGivesTheSameBits)
    {
        std::vector<std::string> const texts = PlainTexts();
        std::vector<double> fast;
        for (std::string const& text : texts)
        {
            // These reads come before the switch below is set. Moved after it, both sides would
            // use the same parser and the comparison would prove nothing.
            fast.push_back(NumberConverter::ConvertStringToFloatingPoint<double>(text.data(), text.size(), true));
        }
        // The switch is a static shared by all conversions, so it is held through a scoped object
        // and applies from here to the end of the test.
        ParserSwitch general(ConversionUtilities::s_UseStdlibStrtod, true);
        for (size_t i = 0; i < texts.size(); ++i)
        {
            double const value =
                NumberConverter::ConvertStringToFloatingPoint<double>(texts[i].data(), texts[i].size(), true);
            EXPECT_TRUE(SameBits(value, fast[i])) << texts[i];
        }
    }

    // Texts outside the plain form keep the general path's outcome: the words, blanks, exponents
    // of four digits or more (read while below 309), stray bytes, texts past the copy's size.
    TEST(PlainNumberText, OtherTextsKeepTheirOutcome)
    {
        double const inf = std::numeric_limits<double>::infinity();
        // The cases trace the exponent limit: in 1e1000 the digits read so far make 100, below
        // 309, so the last zero is still taken and the result is infinity. In 1e3100 they make
        // 310, reading stops, and the zero left over makes the text fail.
        struct Case
        {
            // A std::string because two cases hold a NUL byte and need an explicit length; a plain
            // character pointer would end there. The literal with "3" is split because "\03" would
            // be read as one octal escape.
            std::string text;
            bool failed;
            // Compared only when failed is false; the 0 in the failing cases is a filler.
            double value;
        } const cases[] = {
            {"NaN", false, std::numeric_limits<double>::quiet_NaN()},
            {"Infinity", false, inf},
            {"-Infinity", false, -inf},
            {"", false, 0.0},
            {" 1.5", false, 1.5},
            {"1e1000", false, inf},
            {"1e-0400", false, 0.0},
            {"1e0022", false, 1e22},
            {"1e3100", true, 0},
            {"1.5 ", true, 0},
            {"1.5x", true, 0},
            {"1e", true, 0},
            {"1e+", true, 0},
            {"1e5.", true, 0},
            {".", true, 0},
            {"-", true, 0},
            {"+", true, 0},
            {"--1", true, 0},
            {"1..2", true, 0},
            {"0x10", true, 0},
            {"1,5", true, 0},
            {"e5", true, 0},
            {std::string("1\0", 2), true, 0},
            {std::string("12\0"
                         "3",
                         4),
             true, 0},
            {std::string(1280, '1'), true, 0},
        };
        for (Case const& c : cases)
        {
            // Set to the opposite of what is expected, so a call that leaves the flag alone is
            // caught for both outcomes.
            bool failed = !c.failed;
            double const value =
                NumberConverter::ConvertStringToFloatingPoint<double>(c.text.data(), c.text.size(), false, &failed);
            EXPECT_EQ(c.failed, failed) << c.text;
            if (!c.failed)
            {
                // Any NaN will do, since sign and payload may differ between sources. Everything
                // else is compared by bits, so the empty text must give +0.0 and not -0.0.
                EXPECT_TRUE(std::isnan(c.value) ? std::isnan(value) : SameBits(c.value, value)) << c.text;
            }
        }
        try
        {
            NumberConverter::ConvertStringToType<double>("1.5x", 4, true);
            // Reached only if the call above returns; without it a converter that accepted the
            // text would pass unnoticed.
            ADD_FAILURE() << "1.5x parsed";
        }
        catch (NumberConversionInvalidDataException const& e)
        {
            EXPECT_EQ("StrToNumConvFailed", KadroTest::Utf8(e.GetMessageKeyOrText()));
            ASSERT_EQ(1u, e.GetMessageParams().size());
            EXPECT_EQ("1.5x", KadroTest::Utf8(e.GetMessageParams()[0]));
        }
    }

    TEST(PlainNumberText, IntegersOfEveryWidth)
    {
        // The type is named twice on each line and must match, since the boundary texts are those
        // of the list's type: 32768 tests the edge of short but says nothing special about int.
        ExpectIntegers<signed char>(IntegerTexts<signed char>());
        ExpectIntegers<short>(IntegerTexts<short>());
        ExpectIntegers<unsigned short>(IntegerTexts<unsigned short>());
        ExpectIntegers<int>(IntegerTexts<int>());
        ExpectIntegers<unsigned int>(IntegerTexts<unsigned int>());
        ExpectIntegers<long long>(IntegerTexts<long long>());
        ExpectIntegers<unsigned long long>(IntegerTexts<unsigned long long>());
    }

    // The caller promises digits; another byte keeps the checked loop's arithmetic (digit = byte - '0').
    TEST(PlainNumberText, IntegerBytesOtherThanDigitsKeepTheirValue)
    {
        // 'a' counts as 49, so "12a" is 120 + 49 = 169.
        EXPECT_EQ(12 * 10 + ('a' - '0'), NumberConverter::ConvertStringToIntegerTypeUnsafe<int>("12a", 3));
        EXPECT_EQ(-(12 * 10 + ('a' - '0')), NumberConverter::ConvertStringToIntegerTypeUnsafe<int>("-12a", 4));
        // 'z' counts as 74: "1z" is 84 and fits signed char, while "12z" is 194, above 127, and
        // must throw. A byte that is no digit is thus subject to the same range test.
        EXPECT_EQ(10 + ('z' - '0'), NumberConverter::ConvertStringToIntegerTypeUnsafe<signed char>("1z", 2));
        EXPECT_THROW(NumberConverter::ConvertStringToIntegerTypeUnsafe<signed char>("12z", 3),
                     NumberConversionOutOfRangeException);
    }

    // A copy in a heap block of exactly the text's length, without terminator: the readers take
    // eight bytes at a time, and AddressSanitizer stops any read past the end.
    class ExactCopy
    {
    public:
        // An empty text still gets one byte, so Data() points at a real block, while Length()
        // stays 0 and tells the reader to take nothing.
        explicit ExactCopy(std::string const& in_text) :
            m_length(in_text.size()), m_bytes(new char[in_text.empty() ? 1 : in_text.size()])
        {
            std::memcpy(m_bytes.get(), in_text.data(), in_text.size());
        }
        // The pointer is valid only while this object lives and has no terminator behind it, so it
        // must be passed together with Length() and not to strtod.
        char const* Data() const { return m_bytes.get(); }
        size_t Length() const { return m_length; }

    private:
        size_t m_length;
        std::unique_ptr<char[]> m_bytes;
    };

    // Restores the rounding mode a test changes.
    class RoundingMode
    {
    public:
        // The initialiser saves the current mode before the body changes it. The mode belongs to
        // the thread's floating-point environment and affects all arithmetic until the destructor
        // runs.
        explicit RoundingMode(int in_mode) : m_saved(std::fegetround()) { std::fesetround(in_mode); }
        ~RoundingMode() { std::fesetround(m_saved); }

    private:
        int m_saved;
    };

    // Repeats the integer comparison on blocks without slack. Only the kind of exception is
    // checked here; ExpectIntegers checks its key and parameter.
    template <typename T>
    void ExpectExactCopies()
    {
        for (std::string const& text : IntegerTexts<T>())
        {
            ExactCopy const copy(text);
            T expected = 0;
            Outcome const outcome = ByteArithmetic<T>(text, expected);
            if (OK == outcome)
            {
                EXPECT_EQ(expected, NumberConverter::ConvertStringToIntegerTypeUnsafe<T>(copy.Data(), copy.Length()))
                    << text;
            }
            else
            {
                EXPECT_THROW(NumberConverter::ConvertStringToIntegerTypeUnsafe<T>(copy.Data(), copy.Length()),
                             NumberConversionOutOfRangeException)
                    << text;
            }
        }
    }

    TEST(PlainNumberText, ReadsStayInsideTheText)
    {
        for (std::string const& text : PlainTexts())
        {
            ExactCopy const copy(text);
            double const value =
                NumberConverter::ConvertStringToFloatingPoint<double>(copy.Data(), copy.Length(), true);
            // strtod needs a terminated string and therefore reads the original text, while the
            // converter was given the exact copy.
            EXPECT_TRUE(SameBits(std::strtod(text.c_str(), nullptr), value)) << text;
            float const single = NumberConverter::ConvertStringToFloatingPoint<float>(copy.Data(), copy.Length(), true);
            EXPECT_TRUE(SameBits(std::strtof(text.c_str(), nullptr), single)) << text;
        }
        ExpectExactCopies<short>();
        ExpectExactCopies<unsigned short>();
        ExpectExactCopies<int>();
        ExpectExactCopies<unsigned int>();
        ExpectExactCopies<long long>();
        ExpectExactCopies<unsigned long long>();
    }

    // Like ExpectIntegers for a single text, but made for texts with arbitrary bytes: it reads
    // from an exact copy and, on failure, checks that the oracle failed too without comparing the
    // message key.
    template <typename T>
    void ExpectByteArithmetic(std::string const& in_text)
    {
        ExactCopy const copy(in_text);
        T expected = 0;
        Outcome const outcome = ByteArithmetic<T>(in_text, expected);
        try
        {
            T const value = NumberConverter::ConvertStringToIntegerTypeUnsafe<T>(copy.Data(), copy.Length());
            EXPECT_EQ(OK, outcome) << in_text;
            EXPECT_EQ(expected, value) << in_text;
        }
        catch (NumberConversionOutOfRangeException const& e)
        {
            EXPECT_NE(OK, outcome) << in_text;
            // Protects the index below; a failure leaves this helper only, and the caller
            // continues with the next type.
            ASSERT_EQ(1u, e.GetMessageParams().size());
            // Bytes that are not UTF-8 show as replacement characters in the message.
            bool const ascii =
                in_text.end() == std::find_if(in_text.begin(), in_text.end(),
                                              [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
            if (ascii)
            {
                EXPECT_EQ(in_text, KadroTest::Utf8(e.GetMessageParams()[0]));
            }
        }
    }

    // One byte that is not a digit, at every place of texts of 1 to 19 characters: the short
    // reader leaves such texts to the checked loop, whose arithmetic they keep.
    TEST(PlainNumberText, AByteOtherThanADigitAnywhereKeepsTheCheckedArithmetic)
    {
        // '/' and ':' are the neighbours of the digits and count as 255 and 10. The last bytes
        // with the high bit set show whether char's sign leaks into the result: '\xB0' must count
        // as 128.
        char const strays[] = {'/', ':', ' ', '.', 'a', '\0', '\x80', '\xB0', '\xFF', '+', '-'};
        for (size_t n = 1; n <= 19; ++n)
        {
            for (size_t at = 0; at < n; ++at)
            {
                for (char stray : strays)
                {
                    std::string text = Digits(n);
                    // In "123" a ':' at place 1 gives 1 * 10 + 10 = 20, then 203. At place 0 a '+'
                    // or '-' becomes a real sign instead, so "-23" is -23 for signed targets and
                    // UNSIGNED_ for the others.
                    text[at] = stray;
                    ExpectByteArithmetic<short>(text);
                    ExpectByteArithmetic<int>(text);
                    ExpectByteArithmetic<unsigned int>(text);
                    ExpectByteArithmetic<long long>(text);
                    ExpectByteArithmetic<unsigned long long>(text);
                    // The added sign moves the stray one place on and takes the negative branch.
                    // If the stray is itself a '-' at the front, only the first minus is a sign
                    // and the second counts as 253.
                    ExpectByteArithmetic<long long>("-" + text);
                }
            }
        }
    }

    // Integers a target holds exactly are read without the rounding step, so they must be the
    // same in every rounding mode; one past the exact range still rounds as the general path.
    TEST(PlainNumberText, ExactIntegersInEveryRoundingMode)
    {
        // The largest magnitude is 2^53, up to which a double holds every integer. "-0" is in the
        // list because the bit comparison requires its sign to survive.
        char const* const exact[] = {"0",
                                     "-0",
                                     "1",
                                     "-1",
                                     "42",
                                     "-42",
                                     "000042",
                                     "16777215",
                                     "16777216",
                                     "-16777216",
                                     "123456789",
                                     "9007199254740991",
                                     "9007199254740992",
                                     "-9007199254740992"};
        // 16777217 is 2^24 + 1, exact as a double but not as a float; 9007199254740993 is 2^53 + 1
        // and fits neither. The last text has more digits than 64 bits can hold.
        char const* const inexact[] = {"16777217", "-16777217", "9007199254740993", "-9007199254740993",
                                       "123456789012345678901"};
        for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO})
        {
            // Declared inside the loop, so the earlier mode is back before the next one is set.
            RoundingMode const rounding(mode);
            for (char const* text : exact)
            {
                ExactCopy const copy(text);
                double const value =
                    NumberConverter::ConvertStringToFloatingPoint<double>(copy.Data(), copy.Length(), true);
                EXPECT_TRUE(SameBits(std::strtod(text, nullptr), value)) << text << " mode " << mode;
                // 16777216 is 2^24, up to which a float holds every integer. Larger texts such as
                // 123456789 would be rounded, which is not what this list is about.
                if (std::fabs(std::strtod(text, nullptr)) <= 16777216.0)
                {
                    float const single =
                        NumberConverter::ConvertStringToFloatingPoint<float>(copy.Data(), copy.Length(), true);
                    EXPECT_TRUE(SameBits(std::strtof(text, nullptr), single)) << text << " mode " << mode;
                }
            }
            for (char const* text : inexact)
            {
                ExactCopy const copy(text);
                // Both fast reads must happen before the switch further down, and in the same
                // rounding mode as the general reads they are compared with.
                double const fast =
                    NumberConverter::ConvertStringToFloatingPoint<double>(copy.Data(), copy.Length(), true);
                float const fastSingle =
                    NumberConverter::ConvertStringToFloatingPoint<float>(copy.Data(), copy.Length(), true);
                // Its scope is one pass of the loop, so the next text's first two reads use the
                // in-place parser again. Declared outside the loop, it would make both sides of
                // the comparison the general path.
                ParserSwitch general(ConversionUtilities::s_UseStdlibStrtod, true);
                EXPECT_TRUE(SameBits(
                    fast, NumberConverter::ConvertStringToFloatingPoint<double>(copy.Data(), copy.Length(), true)))
                    << text << " mode " << mode;
                EXPECT_TRUE(SameBits(
                    fastSingle, NumberConverter::ConvertStringToFloatingPoint<float>(copy.Data(), copy.Length(), true)))
                    << text << " mode " << mode;
            }
        }
    }
}
