// Digit texts of up to 19 digits are read in one 64-bit pass, up to 38 in two joined by a
// 128-bit product; longer ones in chunks. Each gives the value the text writes, whichever word
// array was there before.

#include "Support/TypedDataWrapper/LargeInteger.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"

#include "TDWTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Kadro::Support;

namespace ShortDigitTextTest
{
    // Counts upward from the first digit and wraps after 9, so Digits(5, '7') is "78901".
    // Neighbouring digits differ, which makes a swapped or skipped digit change the value.
    std::string Digits(size_t in_count, char in_first)
    {
        std::string text;
        for (size_t i = 0; i < in_count; ++i)
        {
            text.push_back(static_cast<char>('0' + ((in_first - '0' + i) % 10)));
        }
        return text;
    }

    // A text of zeros only becomes "0", the form in which ToString writes zero.
    std::string WithoutLeadingZeros(std::string const& in_digits)
    {
        size_t const first = in_digits.find_first_not_of('0');
        return (std::string::npos == first) ? "0" : in_digits.substr(first);
    }

    // Builds the string from the returned length instead of looking for a terminator, so a wrong
    // length shows in the comparison.
    std::string Written(LargeInteger const& in_value)
    {
        char buffer[200];
        int const length = in_value.ToString(buffer, 0);
        return std::string(buffer, static_cast<size_t>(length));
    }

    // Digit counts 1 to 40 and the 64-bit edges, each also behind leading zeros.
    std::vector<std::string> DigitTexts()
    {
        std::vector<std::string> texts;
        // Running to 40 covers both sides of the switches after 19 and after 38 digits.
        for (size_t n = 1; n <= 40; ++n)
        {
            texts.push_back(Digits(n, '1'));
            texts.push_back(Digits(n, '7'));
            texts.push_back(std::string(n, '9'));
            texts.push_back("1" + std::string(n - 1, '0'));
            texts.push_back(std::string(n, '0'));
        }
        for (char const* text :
             {"4294967295", "4294967296", "9223372036854775807", "9223372036854775808", "18446744073709551615",
              "18446744073709551616", "9999999999999999999", "10000000000000000000", "79228162514264337593543950335",
              "79228162514264337593543950336", "340282366920938463463374607431768211455"})
        {
            texts.push_back(text);
        }
        // The count is taken before the loop because the loop appends to the same vector; testing
        // against size() would never end.
        size_t const count = texts.size();
        for (size_t i = 0; i < count; ++i)
        {
            texts.push_back("0" + texts[i]);
            // Twenty zeros push even a one-digit text to 21 characters, so small values also come
            // in at lengths beyond a single 64-bit pass.
            texts.push_back(std::string(20, '0') + texts[i]);
        }
        return texts;
    }

    // The tests live in the namespace so that its helpers hide those of other files in a unity batch.

    TEST(ShortDigitText, EveryLengthReadsBackAsWritten)
    {
        LargeInteger large;
        // Forty nines need 133 bits and so fill five words, more than any text of up to 38 digits
        // can overwrite.
        large.FromString(std::string(40, '9').c_str(), 40);
        for (std::string const& text : DigitTexts())
        {
            // Reuses one value so that words a longer number left behind would show.
            LargeInteger value = large;
            value.FromString(text.data(), static_cast<int>(text.size()));
            EXPECT_EQ(WithoutLeadingZeros(text), Written(value)) << text;
            uint16_t const count = value.GetWordCount();
            for (uint16_t i = count; i < LargeInteger::WORD_ARRAY_SIZE; ++i)
            {
                // Words above the count have to be zero, not merely ignored, because other tests
                // here compare the whole array byte by byte.
                EXPECT_EQ(0u, value.GetWords()[i]) << text << " word " << i;
            }
            if (count > 0)
            {
                // The highest counted word must not be zero, so each number has exactly one word
                // count.
                EXPECT_NE(0u, value.GetWords()[count - 1]) << text;
            }
        }
    }

    TEST(ShortDigitText, ShortAndPaddedFormsAreTheSameNumber)
    {
        for (size_t n = 1; n <= 19; ++n)
        {
            std::string const digits = Digits(n, '3');
            // The padded text is 25 characters at each n, from 24 zeros and one digit to 6 zeros
            // and 19 digits, so it exceeds the one-pass length while the bare digits do not.
            std::string const padded = std::string(25 - n, '0') + digits;
            LargeInteger shortForm;
            shortForm.FromString(digits.data(), static_cast<int>(digits.size()));
            LargeInteger longForm;
            longForm.FromString(padded.data(), static_cast<int>(padded.size()));
            EXPECT_EQ(0, shortForm.Compare(longForm)) << digits;
            EXPECT_EQ(longForm.GetWordCount(), shortForm.GetWordCount()) << digits;
            // Compare could call two values equal while unused words differ; the byte comparison
            // over the full array rules that out.
            EXPECT_EQ(0, std::memcmp(longForm.GetWords(), shortForm.GetWords(),
                                     sizeof(uint32_t) * LargeInteger::WORD_ARRAY_SIZE))
                << digits;
        }
    }

    TEST(ShortDigitText, ABadByteIsTheSameErrorAtEveryLength)
    {
        // '/' and ':' are the characters just before '0' and just after '9', so a range check that
        // is off by one would let them in. The lengths 4, 1, 19, 20 and 31 fall on both sides of
        // the 19-digit limit.
        for (std::string const& text : {std::string("12a4"), std::string("x"), std::string(18, '1') + "/",
                                        std::string(19, '1') + ":", std::string(30, '1') + "a"})
        {
            LargeInteger value(uint64_t(77));
            EXPECT_TDW_ERROR(value.FromString(text.data(), static_cast<int>(text.size())), KD_ERR_INVALID_ARG_PARAM);
            // A failed read leaves the target as it was: 77 is still there, so digits must not be
            // stored before the text is known to be good.
            EXPECT_EQ(0, value.Compare(LargeInteger(uint64_t(77)))) << text;
        }
    }

    // Numeric text over the same lengths: the value reads back with its scale and sign.
    TEST(ShortDigitText, NumericTextOfEveryLength)
    {
        for (size_t n = 1; n <= 40; ++n)
        {
            std::string const digits = Digits(n, '1');
            // Up to seven digits the point visits each position; longer texts use steps of n / 4,
            // so 40 digits are split at 0, 10, 20, 30 and 40. Position 0 gives a text such as
            // ".123", and position n gives a whole number without a point.
            for (size_t point = 0; point <= n; point += (n > 4) ? n / 4 : 1)
            {
                for (char const* sign : {"", "-"})
                {
                    std::string const whole = digits.substr(0, point);
                    std::string const fraction = digits.substr(point);
                    std::string text = sign + whole + (fraction.empty() ? "" : "." + fraction);
                    TDWExactNumericType value;
                    value.FromString(text.data(), text.size());
                    size_t length = 0;
                    // The caller owns the returned array and must release it with delete[], which
                    // the unique_ptr does. The length comes back through the first argument.
                    std::unique_ptr<char[]> written(value.ToCharArray(length, true));
                    // An empty whole part is written back as 0, so ".123" returns as "0.123".
                    std::string const expected =
                        std::string(sign) + (whole.empty() ? "0" : whole) + (fraction.empty() ? "" : "." + fraction);
                    EXPECT_EQ(expected, std::string(written.get(), length)) << text;
                    // A whole number keeps its trailing zeros as a negative scale.
                    int scale = static_cast<int>(fraction.size());
                    if (fraction.empty())
                    {
                        // Each trailing zero lowers the scale by one: "1234567890" has scale -1.
                        // Stopping at i = 1 keeps the first digit out of the count.
                        for (size_t i = whole.size(); (i > 1) && ('0' == whole[i - 1]); --i)
                        {
                            --scale;
                        }
                    }
                    EXPECT_EQ(scale, value.GetScale()) << text;
                }
            }
        }
    }

    // A numeric as 128-bit arithmetic reads it: an integer gives its trailing zeros to the
    // exponent, a point makes the exponent minus the count of characters after it.
    struct WideNumeric
    {
        int sign;
        int exponent;
        // 128 bits are enough for any 38 digits, as 10^38 - 1 is below 2^128. Longer texts could
        // wrap, so the caller counts the digits before it relies on this.
        unsigned __int128 coefficient;
    };

    WideNumeric WideRead(std::string const& in_text)
    {
        WideNumeric result{1, 0, 0};
        size_t pos = 0;
        if (('-' == in_text[0]) || ('+' == in_text[0]))
        {
            result.sign = ('-' == in_text[0]) ? -1 : 1;
            ++pos;
        }
        size_t const point = in_text.find('.');
        for (; pos < in_text.size(); ++pos)
        {
            if ('.' != in_text[pos])
            {
                // The digits on both sides of the point run together: "1.50" gives 150, and the
                // exponent of -2 set below puts the point back. Characters are not checked, so the
                // text must already be well formed.
                result.coefficient = result.coefficient * 10 + static_cast<unsigned>(in_text[pos] - '0');
            }
        }
        if (std::string::npos != point)
        {
            result.exponent = -static_cast<int>(in_text.size() - point - 1);
        }
        else
        {
            // Without the zero test the loop would not end, since 0 divides by 10 forever. "100"
            // becomes 1 with exponent 2, while "0" and "00" keep exponent 0.
            while ((0 != result.coefficient) && (0 == result.coefficient % 10))
            {
                result.coefficient /= 10;
                ++result.exponent;
            }
        }
        return result;
    }

    // The plain texts the server sends ([sign] digits [. digits]) are read in one pass up to 38
    // digits. Each must give what the general reader gives for the same text with an exponent
    // part, and, up to 38 digits, what 128-bit arithmetic gives, word for word.
    TEST(ShortDigitText, PlainNumericMatchesTheGeneralReaderAndWideArithmetic)
    {
        std::vector<std::string> bodies;
        for (size_t n = 1; n <= 40; ++n)
        {
            for (std::string const& digits : {Digits(n, '1'), Digits(n, '7'), std::string(n, '9'),
                                              "1" + std::string(n - 1, '0'), std::string(n, '0')})
            {
                // Every digit string is used whole, with the point in front, behind and in the
                // middle, and once more after three leading zeros. For n = 1 the middle split has
                // nothing before the point, so that form equals the one with the point in front.
                bodies.push_back(digits);
                bodies.push_back("." + digits);
                bodies.push_back(digits + ".");
                bodies.push_back(digits.substr(0, n / 2) + "." + digits.substr(n / 2));
                bodies.push_back("000" + digits.substr(0, n / 3) + "." + digits.substr(n / 3));
            }
        }
        for (char const* body : {"0", "00", "0.", ".0", "0.000", "100", "0100", "5.", ".5", "1.50", "00.5",
                                 "18446744073709551615", "18446744073709551616", "9223372036854775808",
                                 "99999999999999999999999999999999999999", "340282366920938463463374607431768211455",
                                 "170141183460469231731687303715884105728", "0.00000000000000000000000000000000000001"})
        {
            bodies.push_back(body);
        }
        for (std::string const& body : bodies)
        {
            for (char const* sign : {"", "-", "+"})
            {
                std::string const text = sign + body;
                // In a block of exactly its length: the reader takes eight bytes at a time.
                std::unique_ptr<char[]> exact(new char[text.size()]);
                // The block has no terminator and no spare bytes, unlike a std::string, so a
                // memory checker can catch a read that goes past the last character.
                std::memcpy(exact.get(), text.data(), text.size());
                TDWExactNumericType plain;
                plain.FromString(exact.get(), text.size());
                // An exponent of zero leaves the value unchanged but takes the text out of the
                // plain form, which sends it through the general reader.
                std::string const twin = text + "e0";
                TDWExactNumericType general;
                general.FromString(twin.data(), twin.size());
                EXPECT_TRUE(plain.IsValid()) << text;
                EXPECT_EQ(general.GetSign(), plain.GetSign()) << text;
                EXPECT_EQ(general.GetExponent(), plain.GetExponent()) << text;
                EXPECT_EQ(general.GetCoefficient().GetWordCount(), plain.GetCoefficient().GetWordCount()) << text;
                EXPECT_EQ(0, std::memcmp(general.GetCoefficient().GetWords(), plain.GetCoefficient().GetWords(),
                                         sizeof(uint32_t) * LargeInteger::WORD_ARRAY_SIZE))
                    << text;
                size_t digits = 0;
                for (char c : text)
                {
                    // Leading zeros count as digits too, so the limit is on digits written, not on
                    // the size of the value.
                    digits += ((c >= '0') && (c <= '9')) ? 1 : 0;
                }
                if (digits <= 38)
                {
                    WideNumeric const wide = WideRead(text);
                    EXPECT_EQ(wide.sign, plain.GetSign()) << text;
                    EXPECT_EQ(wide.exponent, plain.GetExponent()) << text;
                    uint32_t words[LargeInteger::WORD_ARRAY_SIZE] = {};
                    for (int i = 0; i < 4; ++i)
                    {
                        // The coefficient fills at most four words and the rest stay zero, so the
                        // comparison also proves that the reader left nothing in the higher words.
                        words[i] = static_cast<uint32_t>(wide.coefficient >> (32 * i));
                    }
                    EXPECT_EQ(0, std::memcmp(words, plain.GetCoefficient().GetWords(), sizeof(words))) << text;
                }
            }
        }
    }

    // Texts next to the plain form keep the general reader's error, with the text in it.
    TEST(ShortDigitText, NearlyPlainNumericTextKeepsItsError)
    {
        // The cases cover texts without a digit, repeated signs or points, stray characters at
        // either end, and a bad byte far into a long text. The last one is given its length of 3
        // explicitly, because its third byte is a NUL that a plain C string would lose.
        for (std::string const& text : {std::string(""),
                                        std::string("-"),
                                        std::string("+"),
                                        std::string("."),
                                        std::string("-."),
                                        std::string("1.5x"),
                                        std::string("1..5"),
                                        std::string("1.5."),
                                        std::string("..5"),
                                        std::string("--1"),
                                        std::string("+-1"),
                                        std::string("1-"),
                                        std::string(" 1"),
                                        std::string("1 "),
                                        std::string("1,5"),
                                        std::string("1e"),
                                        std::string("0x1"),
                                        std::string("1/2"),
                                        std::string(20, '1') + ":",
                                        std::string(30, '2') + "." + std::string(7, '3') + "a",
                                        std::string("12\0", 3)})
        {
            TDWExactNumericType value;
            bool thrown = false;
            try
            {
                value.FromString(text.data(), text.size());
            }
            catch (ErrorException const& e)
            {
                thrown = true;
                EXPECT_EQ(TdwTest::KeyOf(KD_ERR_TDW_NUMERIC_STRING), TdwTest::KeyOf(e)) << text;
                // The whole text is reported unchanged, including outer spaces and the embedded
                // NUL.
                EXPECT_EQ(text, TdwTest::Param(e, 0));
            }
            EXPECT_TRUE(thrown) << text;
            // With false the constructor reports the same texts through IsValid and does not
            // throw.
            TDWExactNumericType quiet(text.data(), text.size(), false);
            EXPECT_FALSE(quiet.IsValid()) << text;
        }
    }
}
