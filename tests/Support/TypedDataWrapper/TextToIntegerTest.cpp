// Integer texts of a sign and up to 18 digits are read in one pass; every other text takes the
// exact reading. Both must give the same value and post the same outcome: the text with ".0"
// appended takes the exact reading and writes the same value.

#include "Support/TypedDataWrapper/Conversion/StringTypesConversion.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/SingleRowConversionListener.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace Kadro::Support;

namespace TextToIntegerTest
{
    // What one reading leaves behind, in a form that == can compare. When nothing is posted, state
    // and overflow are both -1, so two silent readings still compare equal.
    struct Outcome
    {
        long double value;
        bool posted;
        int state;
        int overflow;

        bool operator==(Outcome const& in_other) const
        {
            return value == in_other.value && posted == in_other.posted && state == in_other.state &&
                   overflow == in_other.overflow;
        }
    };

    template <typename T>
    Outcome Read(std::string const& in_text)
    {
        // 42 marks a target that was not written: ValuesAndRangeErrors expects it back after int
        // refuses "2147483648". A reading that failed but still stored something would show up
        // here.
        T value = 42;
        SingleRowConversionListener listener;
        StringTypesConversion::StringToInteger<T>(in_text.data(), in_text.size(), false, value, listener);
        ConversionResult const* result = listener.Peek();
        return {static_cast<long double>(value), nullptr != result,
                (nullptr != result) ? static_cast<int>(result->GetConversionState()) : -1,
                (nullptr != result) ? static_cast<int>(result->GetOverflowSpecifier()) : -1};
    }

    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        // Lengths 1 to 20 cross the 18-digit limit of the one-pass reading from both sides. For n
        // = 3 the bases are "123", "999" and "100". The "000" prefix adds length without adding
        // value, so with n = 16 a 19-digit text holds a 16-digit number.
        for (size_t n = 1; n <= 20; ++n)
        {
            std::string digits;
            // The digits cycle from 1 to 9 and skip 0, so n = 11 gives "12345678912" and a lost or
            // swapped digit changes the value.
            for (size_t i = 0; i < n; ++i)
                digits.push_back(static_cast<char>('1' + i % 9));
            for (std::string const& base : {digits, std::string(n, '9'), "1" + std::string(n - 1, '0')})
            {
                texts.push_back(base);
                texts.push_back("-" + base);
                texts.push_back("+" + base);
                texts.push_back("000" + base);
                texts.push_back("-000" + base);
            }
        }
        // Each limit is tried with its neighbours: 127 gives "127", "-127", "126", "128" and
        // "-128". The arithmetic is unsigned, so adding 1 to the largest limit wraps round to "0"
        // and "-0".
        for (long double limit : {127.0L, 128.0L, 255.0L, 32767.0L, 65535.0L, 2147483647.0L, 4294967295.0L,
                                  9223372036854775807.0L, 18446744073709551615.0L})
        {
            std::string const text = std::to_string(static_cast<unsigned long long>(limit));
            texts.push_back(text);
            texts.push_back("-" + text);
            texts.push_back(std::to_string(static_cast<unsigned long long>(limit) - 1));
            texts.push_back(std::to_string(static_cast<unsigned long long>(limit) + 1));
            texts.push_back("-" + std::to_string(static_cast<unsigned long long>(limit) + 1));
        }
        for (char const* text : {"0", "-0", "+0", "000"})
            texts.push_back(text);
        return texts;
    }

    template <typename T>
    void ExpectSameAsTheExactReading()
    {
        for (std::string const& text : Texts())
        {
            // The comparison is a plain bool, so the message has to name the text. Size and
            // signedness together tell the eight instantiations apart, for example "2 bytes,
            // signed" for short.
            EXPECT_TRUE(Read<T>(text) == Read<T>(text + ".0"))
                << text << " as " << sizeof(T) << " bytes, "
                << (std::numeric_limits<T>::is_signed ? "signed" : "unsigned");
        }
    }

    TEST(TextToInteger, PlainTextsReadAsTheExactReadingDoes)
    {
        ExpectSameAsTheExactReading<signed char>();
        ExpectSameAsTheExactReading<unsigned char>();
        ExpectSameAsTheExactReading<short>();
        ExpectSameAsTheExactReading<unsigned short>();
        ExpectSameAsTheExactReading<int>();
        ExpectSameAsTheExactReading<unsigned int>();
        ExpectSameAsTheExactReading<long long>();
        ExpectSameAsTheExactReading<unsigned long long>();
    }

    // Checks fixed results, because the comparison above would still pass if both readings made
    // the same mistake.
    TEST(TextToInteger, ValuesAndRangeErrors)
    {
        // The magnitude 2147483648 does not fit in int, but its negative does, so a reading that
        // checks the range before applying the sign would refuse the lowest int.
        EXPECT_EQ(-2147483648.0L, Read<int>("-2147483648").value);
        EXPECT_FALSE(Read<int>("-2147483648").posted);
        EXPECT_TRUE(Read<int>("2147483648").posted);
        EXPECT_EQ(42.0L, Read<int>("2147483648").value);
        EXPECT_EQ(255.0L, Read<unsigned char>("+00255").value);
        // Spaces around the number are skipped, unlike in the generated texts, which have none.
        EXPECT_EQ(-7.0L, Read<int>("  -7 ").value);
        EXPECT_TRUE(Read<unsigned char>("256").posted);
        // One step past each end of short, to show that the overflow specifier follows the
        // direction of the error.
        EXPECT_EQ(static_cast<int>(CONV_OVERFLOW_TOO_SMALL), Read<short>("-32769").overflow);
        EXPECT_EQ(static_cast<int>(CONV_OVERFLOW_TOO_LARGE), Read<short>("32768").overflow);
    }
}
