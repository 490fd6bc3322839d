// Integer text: right-aligned formatting, the strict, lenient and unguarded parsers with their
// errors in order, digit counts and the narrowing of lengths.

#include "KadroText.h"
#include "Support/ErrorException.h"
#include "Support/NumberConverter.h"
#include "Support/ProductException.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

using namespace Kadro::Support;

namespace
{
    using KadroTest::Utf8;

    // What a parse is expected to do. INVALID arrives as its own exception class, while the last
    // three share the out-of-range class and differ only in their message key. The trailing
    // underscores keep two names clear of the OVERFLOW and UNDERFLOW macros that some math.h
    // headers define.
    enum Outcome
    {
        OK,
        INVALID,   // NumberConversionInvalidDataException "StrToNumConvFailed"
        OVERFLOW_, // "StrToNumConvFailedOverflow"
        UNDERFLOW_,
        UNSIGNED
    };

    // Runs a parse; on failure checks the exception class, the key and the one parameter.
    template <typename T>
    void ExpectParse(std::function<T()> in_parse, Outcome in_outcome, T in_value, std::string const& in_param)
    {
        // A parse that returns although a failure was expected is caught by the outcome check in
        // this branch. in_param is the text the exception must carry and is ignored on success,
        // which is why successful cases can pass "".
        try
        {
            T value = in_parse();
            // The unary plus promotes the char types to int, so a failure message shows a number
            // and not a character.
            EXPECT_EQ(OK, in_outcome) << "parsed " << +value;
            EXPECT_EQ(in_value, value);
        }
        catch (NumberConversionInvalidDataException const& e)
        {
            EXPECT_EQ(INVALID, in_outcome);
            EXPECT_EQ("StrToNumConvFailed", Utf8(e.GetMessageKeyOrText()));
            // An ASSERT, because the next line indexes the first parameter and must not run on an
            // empty list.
            ASSERT_EQ(1u, e.GetMessageParams().size());
            EXPECT_EQ(in_param, Utf8(e.GetMessageParams()[0]));
            EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
        }
        catch (NumberConversionOutOfRangeException const& e)
        {
            // The expected outcome is checked through the key. For OK or INVALID the placeholder
            // is chosen, which matches no real key, so an unexpected range error still fails the
            // test.
            char const* key = (OVERFLOW_ == in_outcome)    ? "StrToNumConvFailedOverflow"
                              : (UNDERFLOW_ == in_outcome) ? "StrToNumConvFailedUnderflow"
                              : (UNSIGNED == in_outcome)   ? "StrToNumConvFailedUnsigned"
                                                           : "(no failure expected)";
            EXPECT_EQ(key, Utf8(e.GetMessageKeyOrText()));
            ASSERT_EQ(1u, e.GetMessageParams().size());
            EXPECT_EQ(in_param, Utf8(e.GetMessageParams()[0]));
        }
    }
}

TEST(IntegerFormatting, RightAlignedIntoTheCallersBuffer)
{
    char buffer[32];
    // A known filler makes a stray write in front of the number visible.
    std::memset(buffer, 'x', sizeof(buffer));
    // The second argument is the buffer's capacity including the NUL. With 12 the NUL lands at
    // index 11 and the single digit at 10, so the returned pointer is buffer + 10 and not the
    // start of the buffer.
    char* text = NumberConverter::ConvertToString<int>(0, 12, buffer);
    EXPECT_EQ(buffer + 10, text);
    EXPECT_EQ('0', buffer[10]);
    EXPECT_EQ('\0', buffer[11]);
    EXPECT_EQ('x', buffer[9]); // bytes in front are not touched

    // "-32768" has six characters and needs exactly 7 with the NUL, so the text fills the capacity
    // and starts at the front.
    EXPECT_EQ(buffer, NumberConverter::ConvertToString<short>(-32768, 7, buffer));
    EXPECT_STREQ("-32768", buffer);
    EXPECT_EQ(buffer, NumberConverter::ConvertToString<unsigned char>(255, 4, buffer));
    EXPECT_STREQ("255", buffer);
    EXPECT_EQ(buffer, NumberConverter::ConvertToString<long long>(LLONG_MIN, 21, buffer));
    EXPECT_STREQ("-9223372036854775808", buffer);
    // LLONG_MIN takes 20 characters and a NUL. In a capacity of 30 it starts at 30 - 21 = 9.
    EXPECT_EQ(buffer + 9, NumberConverter::ConvertToString<long long>(LLONG_MIN, 30, buffer));
    EXPECT_STREQ("-9223372036854775808", buffer + 9);
    EXPECT_STREQ("18446744073709551615", NumberConverter::ConvertToString<unsigned long long>(ULLONG_MAX, 21, buffer));
    EXPECT_STREQ("-128", NumberConverter::ConvertToString<signed char>(-128, 5, buffer));
    EXPECT_STREQ("4294967295", NumberConverter::ConvertUInt32ToString(4294967295u, 11, buffer));
    // The inner zeros of 1005 and the trailing ones of -100 must survive the digit-by-digit
    // conversion. Only the returned pointer is usable, as the text starts further back than the
    // buffer.
    EXPECT_STREQ("1005", NumberConverter::ConvertToString<int>(1005, 12, buffer));
    EXPECT_STREQ("-100", NumberConverter::ConvertToString<int>(-100, 12, buffer));
}

TEST(IntegerFormatting, TooSmallBufferFails)
{
    char buffer[32];
    try
    {
        // One byte short: the six characters would fit, but not the NUL.
        NumberConverter::ConvertToString<short>(-32768, 6, buffer);
        FAIL();
    }
    catch (NumberConversionInvalidDataException const& e)
    {
        EXPECT_EQ("NumToStrConvFailed", Utf8(e.GetMessageKeyOrText()));
        EXPECT_FALSE(e.HasMessageParams());
        EXPECT_EQ(SUPPORT_ERROR, e.GetComponentId());
    }
    // 255 needs a capacity of 4 and 10 needs 3, so both are short by the terminator alone.
    EXPECT_THROW(NumberConverter::ConvertToString<unsigned char>(255, 3, buffer), NumberConversionInvalidDataException);
    EXPECT_THROW(NumberConverter::ConvertToString<int>(10, 2, buffer), NumberConversionInvalidDataException);
    try
    {
        // The least long long takes its own route on failure. The key is the one parsing uses, and
        // the number comes along as the parameter, unlike the parameterless error for the short
        // above.
        NumberConverter::ConvertToString<long long>(LLONG_MIN, 20, buffer);
        FAIL();
    }
    catch (NumberConversionInvalidDataException const& e)
    {
        EXPECT_EQ("StrToNumConvFailed", Utf8(e.GetMessageKeyOrText()));
        ASSERT_EQ(1u, e.GetMessageParams().size());
        EXPECT_EQ("-9223372036854775808", Utf8(e.GetMessageParams()[0]));
    }
}

TEST(IntegerFormatting, ToStrings)
{
    // The least value of each signed type is included because its magnitude doesn't fit the same
    // type as a positive number, so simply negating it wouldn't work.
    EXPECT_EQ("-5", Utf8(NumberConverter::ConvertInt32ToWString(-5)));
    EXPECT_EQ("18446744073709551615", Utf8(NumberConverter::ConvertUIntNativeToWString(ULLONG_MAX)));
    EXPECT_EQ("-9223372036854775808", Utf8(NumberConverter::ConvertIntNativeToWString(LLONG_MIN)));
    EXPECT_EQ("9223372036854775807", Utf8(NumberConverter::ConvertInt64ToWString(LLONG_MAX)));
    EXPECT_EQ("-128", Utf8(NumberConverter::ConvertInt8ToWString(-128)));
    EXPECT_EQ("-32768", Utf8(NumberConverter::ConvertInt16ToWString(-32768)));
    EXPECT_EQ("65535", Utf8(NumberConverter::ConvertUInt16ToWString(65535)));
    EXPECT_EQ("4294967295", Utf8(NumberConverter::ConvertUInt32ToWString(4294967295u)));
    EXPECT_EQ("0", Utf8(NumberConverter::ConvertUInt64ToWString(0)));
    EXPECT_EQ("-2147483648", Utf8(NumberConverter::ConvertToWString<int>(INT_MIN)));
    EXPECT_EQ("-2147483648", NumberConverter::ConvertInt32ToString(INT_MIN));
    EXPECT_EQ("65535", NumberConverter::ConvertUInt16ToString(65535));
    EXPECT_EQ("100", NumberConverter::ConvertUInt32ToString(100u));
    // Every value of a range prints as the standard library does.
    for (long long v = -100000; v <= 100000; v += 7)
    {
        // A step of 7 shares no factor with 10, so the last digit runs through all ten values on
        // both sides of zero while only about 28,600 numbers are printed.
        ASSERT_EQ(std::to_string(v), Utf8(NumberConverter::ConvertIntNativeToWString(v)));
    }
}

TEST(IntegerParsing, StrictAndLenientInt32)
{
    struct Case
    {
        char const* m_text;
        bool m_strict;
        Outcome m_outcome;
        int m_value;
    };
    // Strict parsing wants the whole text to be a number. Lenient parsing stops at the first
    // character that doesn't fit and keeps what it has: "12  " gives 12, but "  12" gives 0
    // because the stop comes at once. Only one sign is read, so "+-1" is 0 as well. Leading zeros
    // are fine in strict mode.
    const Case cases[] = {
        {"  12", true, INVALID, 0},
        {"  12", false, OK, 0},
        {"12  ", false, OK, 12},
        {"12  ", true, INVALID, 0},
        {"", false, OK, 0},
        {"", true, INVALID, 0},
        {"+", true, INVALID, 0},
        {"-", false, OK, 0},
        {"+-1", false, OK, 0},
        {"007", true, OK, 7},
        {"+2147483647", true, OK, INT_MAX},
        {"-2147483648", true, OK, INT_MIN},
        {"-2147483649", true, UNDERFLOW_, 0},
        {"2147483648", false, OVERFLOW_, 0},
        {"99999999999x", true, INVALID, 0},    // the bad character is reported first
        {"99999999999x", false, OVERFLOW_, 0}, // the lenient stop still sees the overflow
    };
    for (Case const& c : cases)
    {
        // The same text can appear in both modes with different outcomes, so the trace names the
        // mode.
        SCOPED_TRACE(std::string(c.m_text) + (c.m_strict ? " strict" : " lenient"));
        // Each case runs through the C string, the wide string and the std::string overload, which
        // must agree on value, error and reported text.
        ExpectParse<int>([&] { return NumberConverter::ConvertStringToInt32(c.m_text, c.m_strict); }, c.m_outcome,
                         c.m_value, c.m_text);
        ExpectParse<int>([&] { return NumberConverter::ConvertWStringToInt32(kadro_wstring(c.m_text), c.m_strict); },
                         c.m_outcome, c.m_value, c.m_text);
        ExpectParse<int>([&] { return NumberConverter::ConvertStringToInt32(std::string(c.m_text), c.m_strict); },
                         c.m_outcome, c.m_value, c.m_text);
    }
}

TEST(IntegerParsing, UnsignedAndWideTypes)
{
    // A minus sign is refused for unsigned types as such, even before a zero and even in lenient
    // mode.
    ExpectParse<unsigned short>([] { return NumberConverter::ConvertStringToUInt16("-0", true); }, UNSIGNED, 0, "-0");
    ExpectParse<unsigned short>([] { return NumberConverter::ConvertStringToUInt16("-0", false); }, UNSIGNED, 0, "-0");
    ExpectParse<unsigned short>([] { return NumberConverter::ConvertStringToUInt16("+65535", true); }, OK, 65535, "");
    ExpectParse<unsigned short>([] { return NumberConverter::ConvertStringToUInt16("65536", true); }, OVERFLOW_, 0,
                                "65536");
    // Lenient parsing takes 70000 up to the letter and reports the overflow. The strict call below
    // reports the same text as invalid, because there the bad character comes first.
    ExpectParse<unsigned short>([] { return NumberConverter::ConvertStringToUInt16(std::string("70000a"), false); },
                                OVERFLOW_, 0, "70000a");
    ExpectParse<unsigned short>([] { return NumberConverter::ConvertWStringToUInt16(kadro_wstring("70000a"), true); },
                                INVALID, 0, "70000a");
    ExpectParse<unsigned long long>([] { return NumberConverter::ConvertStringToUInt64("18446744073709551615", true); },
                                    OK, ULLONG_MAX, "");
    // One above ULLONG_MAX. The sum would wrap to 0 in 64 bits, so the overflow has to be noticed
    // while the digits are being added.
    ExpectParse<unsigned long long>(
        [] { return NumberConverter::ConvertStringToUIntNative("18446744073709551616", true); }, OVERFLOW_, 0,
        "18446744073709551616");
    ExpectParse<unsigned long long>(
        [] { return NumberConverter::ConvertWStringToUIntNative(kadro_wstring("42"), true); }, OK, 42, "");
    // The magnitude 9223372036854775808 is valid only with the minus sign; without it, the next
    // call expects an overflow.
    ExpectParse<long long>(
        [] { return NumberConverter::ConvertWStringToIntNative(kadro_wstring("-9223372036854775808"), true); }, OK,
        LLONG_MIN, "");
    ExpectParse<long long>(
        [] { return NumberConverter::ConvertWStringToIntNative(kadro_wstring("9223372036854775808"), true); },
        OVERFLOW_, 0, "9223372036854775808");
    ExpectParse<unsigned int>([] { return NumberConverter::ConvertStringToUInt32(std::string("4294967295"), true); },
                              OK, 4294967295u, "");
    ExpectParse<unsigned int>([] { return NumberConverter::ConvertWStringToUInt32(kadro_wstring("4294967296"), true); },
                              OVERFLOW_, 0, "4294967296");
    // Going below the minimum of a signed type has its own key, separate from exceeding the
    // maximum.
    ExpectParse<short>([] { return NumberConverter::ConvertWStringToInt16(kadro_wstring("-32769"), true); }, UNDERFLOW_,
                       0, "-32769");
}

TEST(IntegerParsing, CountedTexts)
{
    // A count of zero is invalid even in lenient mode, unlike the empty C string above, which
    // leniently gives 0. The reported text is empty, since nothing of "123" was counted.
    ExpectParse<short>([] { return NumberConverter::ConvertStringToInt16("123", 0, false); }, INVALID, 0, "");
    ExpectParse<short>([] { return NumberConverter::ConvertStringToInt16("123", 0, true); }, INVALID, 0, "");
    // Only the counted characters belong to the number: the 3 after them is neither read nor
    // reported as a bad character.
    ExpectParse<short>([] { return NumberConverter::ConvertStringToInt16("123", 2, true); }, OK, 12, "");
    ExpectParse<short>([] { return NumberConverter::ConvertStringToInt16("-", 1, false); }, OK, 0, "");
    ExpectParse<short>([] { return NumberConverter::ConvertStringToInt16("+", 1, true); }, INVALID, 0, "+");
    ExpectParse<short>([] { return NumberConverter::ConvertStringToInt16("-32768", 6, true); }, OK, -32768, "");
    ExpectParse<short>([] { return NumberConverter::ConvertStringToInt16("32768", 5, true); }, OVERFLOW_, 0, "32768");
    // A NUL inside the counted characters is an ordinary non-digit.
    ExpectParse<short>([] { return NumberConverter::ConvertStringToInt16("1\0002", 3, true); }, INVALID, 0,
                       std::string("1\0002", 3));
    // An octal escape ends after three digits, so "1\0002" is the three characters 1, NUL and 2.
    // Lenient parsing stops at the NUL with 1.
    ExpectParse<short>([] { return NumberConverter::ConvertStringToInt16("1\0002", 3, false); }, OK, 1, "");
    ExpectParse<unsigned int>([] { return NumberConverter::ConvertStringToUInt32("-1", 2, false); }, UNSIGNED, 0, "-1");
    ExpectParse<unsigned int>([] { return NumberConverter::ConvertStringToUInt32("4294967295", 10, true); }, OK,
                              4294967295u, "");
}

TEST(IntegerParsing, EveryTypeAcceptsExactlyItsRange)
{
    char buffer[32];
    // Checks one integer type at both ends of its range: parse, print and digit count, then one
    // value above the maximum. The type comes from the arguments, so the calls below cast the
    // narrow values explicitly.
    auto check = [&](auto in_min, auto in_max)
    {
        typedef decltype(in_max) T;
        std::string min = std::to_string(+in_min);
        std::string max = std::to_string(+in_max);
        EXPECT_EQ(in_max, NumberConverter::ConvertStringToIntegerTypeUnsafe<T>(max.c_str(), max.size()));
        EXPECT_EQ(in_min, NumberConverter::ConvertStringToIntegerTypeUnsafe<T>(min.c_str(), min.size()));
        // The sum is done in unsigned long long, so one above a signed maximum doesn't overflow:
        // 127 gives "128". For unsigned long long itself it wraps to 0, hence the spelled-out text
        // in the branch below.
        std::string above = std::to_string(static_cast<unsigned long long>(in_max) + 1);
        if (std::is_same<T, unsigned long long>::value)
        {
            above = "18446744073709551616";
        }
        EXPECT_THROW(NumberConverter::ConvertStringToIntegerTypeUnsafe<T>(above.c_str(), above.size()),
                     NumberConversionOutOfRangeException)
            << above;
        // The capacity of 32 is larger than any of these numbers needs, so the comparison goes
        // through the returned pointer and not the start of the buffer.
        EXPECT_STREQ(max.c_str(), NumberConverter::ConvertToString<T>(in_max, sizeof(buffer), buffer));
        EXPECT_STREQ(min.c_str(), NumberConverter::ConvertToString<T>(in_min, sizeof(buffer), buffer));
        EXPECT_EQ(max.size() - (in_max < 0), NumberConverter::GetNumberOfDigits<T>(in_max));
    };
    check(static_cast<signed char>(-128), static_cast<signed char>(127));
    check(static_cast<unsigned char>(0), static_cast<unsigned char>(255));
    check(static_cast<short>(-32768), static_cast<short>(32767));
    check(static_cast<unsigned short>(0), static_cast<unsigned short>(65535));
    check(INT_MIN, INT_MAX);
    check(0u, UINT_MAX);
    check(LLONG_MIN, LLONG_MAX);
    check(0ull, ULLONG_MAX);
}

TEST(IntegerParsing, Unguarded)
{
    EXPECT_EQ(-128, NumberConverter::ConvertStringToIntegerTypeUnsafe<signed char>("-128", 4));
    ExpectParse<signed char>([] { return NumberConverter::ConvertStringToIntegerTypeUnsafe<signed char>("128", 3); },
                             OVERFLOW_, 0, "128");
    ExpectParse<signed char>([] { return NumberConverter::ConvertStringToIntegerTypeUnsafe<signed char>("-129", 4); },
                             UNDERFLOW_, 0, "-129");
    // Without digits this parser returns 0 instead of failing, for an empty text as well as for a
    // lone sign. Callers that must reject such input need a check of their own or the strict
    // parser.
    EXPECT_EQ(0, NumberConverter::ConvertStringToIntegerTypeUnsafe<signed char>("", 0));
    EXPECT_EQ(0, NumberConverter::ConvertStringToIntegerTypeUnsafe<signed char>("-", 1));
    EXPECT_EQ(0, NumberConverter::ConvertStringToIntegerTypeUnsafe<int>("+", 1));
    EXPECT_EQ(12, NumberConverter::ConvertStringToIntegerTypeUnsafe<int>("+12", 3));
    // Even here the minus sign is refused for an unsigned type, so -1 can't turn into the largest
    // value.
    ExpectParse<unsigned int>([] { return NumberConverter::ConvertStringToIntegerTypeUnsafe<unsigned int>("-1", 2); },
                              UNSIGNED, 0, "-1");
}

TEST(IntegerDigits, Counts)
{
    // The sign isn't counted: LLONG_MIN has 19 digits though its text has 20 characters. Zero
    // counts as one digit.
    EXPECT_EQ(19, NumberConverter::GetNumberOfDigits<long long>(LLONG_MIN));
    EXPECT_EQ(1, NumberConverter::GetNumberOfDigits<long long>(0));
    EXPECT_EQ(20, NumberConverter::GetNumberOfDigits<unsigned long long>(ULLONG_MAX));
    EXPECT_EQ(3, NumberConverter::GetNumberOfDigits<signed char>(-128));
    unsigned long long power = 1;
    // Both ends of each digit count are checked: for 3 these are 100 and 999, plus -100. At 19 the
    // power is 10^18, which still fits long long when negated, and 10^19 - 1 still fits the
    // unsigned type. Going on to 20 would overflow the multiplication.
    for (int digits = 1; digits <= 19; ++digits)
    {
        EXPECT_EQ(digits, NumberConverter::GetNumberOfDigits<unsigned long long>(power));
        EXPECT_EQ(digits, NumberConverter::GetNumberOfDigits<unsigned long long>(power * 10 - 1));
        EXPECT_EQ(digits, NumberConverter::GetNumberOfDigits<long long>(-static_cast<long long>(power)));
        power *= 10;
    }
}

TEST(IntegerNarrowing, LengthsBeyondIntFail)
{
    // INT_MAX is the last length that passes, and it comes back unchanged.
    EXPECT_EQ(2147483647, (kadro_number_cast_throw<int, unsigned long>(2147483647UL, "Orig", __FILE__, __LINE__)));
    struct Case
    {
        unsigned long m_value;
        char const* m_check;
    };
    // The two values sit at different edges. Cut down to an int, 2^31 would turn negative while
    // 2^32 would become a harmless-looking 0, and each is reported with its own reason. The second
    // literal needs a 64-bit unsigned long.
    const Case cases[] = {{2147483648UL, "due to being outside the maximum bound of the new type."},
                          {4294967296UL, "due to being outside the bound of the new type."}};
    for (Case const& c : cases)
    {
        try
        {
            // File and line are fixed values here, so the last two parameters of the error can be
            // compared exactly.
            kadro_number_cast_throw<int, unsigned long>(c.m_value, "Orig", "file.cpp", 12);
            // Records the failure without leaving the test, so the other value is still tried.
            ADD_FAILURE() << c.m_value;
        }
        catch (ErrorException const& e)
        {
            EXPECT_EQ("NumberCastError", Utf8(e.GetMessageKeyOrText()));
            // The order of the parameters is part of the message: the value at 0, the reason at 3,
            // the original text at 4, then line and file. The count is asserted before any of them
            // is indexed.
            ASSERT_EQ(7u, e.GetMessageParams().size());
            EXPECT_EQ(std::to_string(c.m_value), Utf8(e.GetMessageParams()[0]));
            EXPECT_EQ(c.m_check, Utf8(e.GetMessageParams()[3]));
            EXPECT_EQ("Orig", Utf8(e.GetMessageParams()[4]));
            EXPECT_EQ("12", Utf8(e.GetMessageParams()[5]));
            EXPECT_EQ("file.cpp", Utf8(e.GetMessageParams()[6]));
        }
    }
}

TEST(IntegerLookup, DigitTable)
{
    // The table is indexed by byte value from 0 to 255. A plain char may be negative for bytes
    // above 127, so it has to be converted to unsigned char before the lookup.
    for (int c = 0; c < 256; ++c)
    {
        EXPECT_EQ((c >= '0' && c <= '9') ? 1 : 0, NumberConverter::s_isDigitLookupTable[c]) << c;
    }
}
