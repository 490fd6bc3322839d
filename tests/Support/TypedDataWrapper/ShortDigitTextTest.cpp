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
    std::string Digits(size_t in_count, char in_first)
    {
        std::string text;
        for (size_t i = 0; i < in_count; ++i)
        {
            text.push_back(static_cast<char>('0' + ((in_first - '0' + i) % 10)));
        }
        return text;
    }

    std::string WithoutLeadingZeros(std::string const& in_digits)
    {
        size_t const first = in_digits.find_first_not_of('0');
        return (std::string::npos == first) ? "0" : in_digits.substr(first);
    }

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
        size_t const count = texts.size();
        for (size_t i = 0; i < count; ++i)
        {
            texts.push_back("0" + texts[i]);
            texts.push_back(std::string(20, '0') + texts[i]);
        }
        return texts;
    }

    // The tests live in the namespace so that its helpers hide those of other files in a unity batch.

    TEST(ShortDigitText, EveryLengthReadsBackAsWritten)
    {
        LargeInteger large;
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
                EXPECT_EQ(0u, value.GetWords()[i]) << text << " word " << i;
            }
            if (count > 0)
            {
                EXPECT_NE(0u, value.GetWords()[count - 1]) << text;
            }
        }
    }

    TEST(ShortDigitText, ShortAndPaddedFormsAreTheSameNumber)
    {
        for (size_t n = 1; n <= 19; ++n)
        {
            std::string const digits = Digits(n, '3');
            std::string const padded = std::string(25 - n, '0') + digits;
            LargeInteger shortForm;
            shortForm.FromString(digits.data(), static_cast<int>(digits.size()));
            LargeInteger longForm;
            longForm.FromString(padded.data(), static_cast<int>(padded.size()));
            EXPECT_EQ(0, shortForm.Compare(longForm)) << digits;
            EXPECT_EQ(longForm.GetWordCount(), shortForm.GetWordCount()) << digits;
            EXPECT_EQ(0, std::memcmp(longForm.GetWords(), shortForm.GetWords(),
                                     sizeof(uint32_t) * LargeInteger::WORD_ARRAY_SIZE))
                << digits;
        }
    }

    TEST(ShortDigitText, ABadByteIsTheSameErrorAtEveryLength)
    {
        for (std::string const& text : {std::string("12a4"), std::string("x"), std::string(18, '1') + "/",
                                        std::string(19, '1') + ":", std::string(30, '1') + "a"})
        {
            LargeInteger value(uint64_t(77));
            EXPECT_TDW_ERROR(value.FromString(text.data(), static_cast<int>(text.size())), KD_ERR_INVALID_ARG_PARAM);
            EXPECT_EQ(0, value.Compare(LargeInteger(uint64_t(77)))) << text;
        }
    }

    // Numeric text over the same lengths: the value reads back with its scale and sign.
    TEST(ShortDigitText, NumericTextOfEveryLength)
    {
        for (size_t n = 1; n <= 40; ++n)
        {
            std::string const digits = Digits(n, '1');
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
                    std::unique_ptr<char[]> written(value.ToCharArray(length, true));
                    std::string const expected =
                        std::string(sign) + (whole.empty() ? "0" : whole) + (fraction.empty() ? "" : "." + fraction);
                    EXPECT_EQ(expected, std::string(written.get(), length)) << text;
                    // A whole number keeps its trailing zeros as a negative scale.
                    int scale = static_cast<int>(fraction.size());
                    if (fraction.empty())
                    {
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
}
