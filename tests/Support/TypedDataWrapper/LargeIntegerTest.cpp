/*
 * Exercises an unsigned integer of up to 448 bits, held as fourteen 32-bit words, lowest first,
 * with a count of the words in use. Most tests enter a value as decimal text and read it back as
 * decimal text, so a fault in either conversion shows up far beyond the text tests. Failures are
 * reported in three ways, and the tests keep them apart: exceptions from parsing, adding,
 * subtracting and validating, an overflow flag from scaling and the getters, and process death for
 * a word count out of range.
 */
#include "Support/TypedDataWrapper/LargeInteger.h"

#include "TDWTestHelpers.h"

#include <string>

using Kadro::Support::LargeInteger;
using namespace Kadro::Support;

namespace
{
    // Passes the digits with their length and lets any exception through, so the error tests can
    // wrap this call directly.
    LargeInteger FromText(const std::string& in_digits)
    {
        LargeInteger value;
        value.FromString(in_digits.data(), static_cast<int>(in_digits.size()));
        return value;
    }

    // Also checks on each call that ToString ends the text with a terminator and returns its
    // length without it. The 300 bytes leave ample room for 135 digits, the point and any padding
    // zeros used here.
    std::string Text(const LargeInteger& in_value, int in_frac = 0)
    {
        char buffer[300];
        int length = in_value.ToString(buffer, in_frac);
        EXPECT_EQ(std::string(buffer).size(), static_cast<size_t>(length));
        return buffer;
    }

    // 2^448 - 1 and 2^448 in decimal.
    const std::string MAX_448 =
        "726838724295606890549323807888004534353641360687318060281490199180639288113397923326191050713763565560"
        "762521606266177933534601628614655";
    // The smallest value that does not fit: it needs 449 bits, and so a fifteenth word.
    const std::string POW_448 =
        "726838724295606890549323807888004534353641360687318060281490199180639288113397923326191050713763565560"
        "762521606266177933534601628614656";
}

TEST(LargeIntegerTables, PowersAndDigitCounts)
{
    // Entry k holds 10^(k+1) and 5^(k+1): check each against its decimal text.
    std::string ten = "1";
    // The text gains its zero before the comparison, so entry 0 is checked against "10".
    for (size_t k = 0; k < LargeInteger::s_powersOfTen.size(); ++k)
    {
        ten += "0";
        ASSERT_EQ(ten, Text(LargeInteger::s_powersOfTen[k])) << k;
    }
    // 10^134 has 446 bits, more than the 416 that thirteen words hold.
    EXPECT_EQ(14, LargeInteger::s_powersOfTen[133].GetWordCount());
    // 5^165 = 10^165 / 2^165 has 384 bits.
    EXPECT_EQ(12, LargeInteger::s_powersOfFive[164].GetWordCount());
    EXPECT_EQ("5", Text(LargeInteger::s_powersOfFive[0]));
    EXPECT_EQ("30517578125", Text(LargeInteger::s_powersOfFive[14]));

    // The index is a bit count from 0 to 448, hence 449 entries, and the entry is the digit count
    // of the largest number with that many bits. Three bits reach 7, one digit; four bits reach
    // 15, two digits; 32 bits reach 4294967295, ten digits.
    EXPECT_EQ(449u, LargeInteger::s_maxDigits.size());
    EXPECT_EQ(1, LargeInteger::s_maxDigits[0]);
    EXPECT_EQ(1, LargeInteger::s_maxDigits[3]);
    EXPECT_EQ(2, LargeInteger::s_maxDigits[4]);
    EXPECT_EQ(10, LargeInteger::s_maxDigits[32]);
    EXPECT_EQ(20, LargeInteger::s_maxDigits[64]);
    EXPECT_EQ(135, LargeInteger::s_maxDigits[448]);
}

TEST(LargeIntegerText, FromStringAndBack)
{
    LargeInteger zero = FromText("000");
    // Zero is held as no words at all, not as one word of value 0.
    EXPECT_EQ(0, zero.GetWordCount());

    LargeInteger max = FromText(MAX_448);
    ASSERT_EQ(14, max.GetWordCount());
    for (int i = 0; i < 14; ++i)
    {
        EXPECT_EQ(0xFFFFFFFFu, max.GetWords()[i]);
    }
    EXPECT_EQ(MAX_448, Text(max));
    EXPECT_EQ("1234567890123456789012345678901234567890",
              Text(FromText("0001234567890123456789012345678901234567890")));

    // Digits that are too large and an empty text are different errors: the first is an arithmetic
    // error, the second a bad argument.
    EXPECT_TDW_ERROR(FromText(POW_448), KD_ERR_TDW_NUMERIC_ARITHMETIC);
    EXPECT_TDW_ERROR(FromText(""), KD_ERR_INVALID_ARG_PARAM);
    try
    {
        FromText("12a4");
        FAIL() << "12a4 accepted";
    }
    catch (const ErrorException& e)
    {
        EXPECT_EQ("InvalidArgumentParam", TdwTest::KeyOf(e));
        EXPECT_EQ("FromString", TdwTest::Param(e, 0));
        EXPECT_EQ("TypedDataWrapper/LargeInteger", TdwTest::Param(e, 1));
    }
}

TEST(LargeIntegerText, ToStringWithFractionDigits)
{
    // frac is how many of the digits belong after the point. Seven places for the five digits of
    // 12345 need two padding zeros, giving .0012345. No 0 is written before the point, zero prints
    // as a bare 0 whatever frac is, and a negative frac acts like 0.
    struct Case
    {
        const char* value;
        int frac;
        const char* text;
    } cases[] = {
        {"0", 3, "0"},
        {"5", 3, ".005"},
        {"7", 1, ".7"},
        {"12345", 2, "123.45"},
        {"12345", 5, ".12345"},
        {"12345", 7, ".0012345"},
        {"12345", -1, "12345"},
        {"1500", 3, "1.500"},
        {"100000000000000000000", 3, "100000000000000000.000"},
        {"1000000000", 0, "1000000000"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.text, Text(FromText(c.value), c.frac)) << c.value << " f=" << c.frac;
    }
}

TEST(LargeIntegerText, DigitCount)
{
    // 4294967295 and 4294967296 both have ten digits but take one and two words, so the count must
    // not jump with the word count.
    struct Case
    {
        std::string value;
        int digits;
    } cases[] = {{"0", 1},           {"9", 1},           {"10", 2},          {"999999999", 9},
                 {"4294967295", 10}, {"4294967296", 10}, {"9999999999", 10}, {"1" + std::string(134, '0'), 135},
                 {MAX_448, 135}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.digits, FromText(c.value).DigitCount()) << c.value;
    }
    // Every power of ten and its predecessor.
    for (int k = 1; k <= 134; ++k)
    {
        // Bit length alone cannot settle these pairs: 9 and 10 both have four bits but one and two
        // digits. Testing both sides of each power catches a count that is off by one.
        std::string power = "1" + std::string(k, '0');
        std::string below(k, '9');
        EXPECT_EQ(k + 1, FromText(power).DigitCount());
        EXPECT_EQ(k, FromText(below).DigitCount());
    }
}

TEST(LargeIntegerArithmetic, AddAndSubtract)
{
    // The carry out of the top word must open a new word, here the second and, in the next check,
    // the third.
    EXPECT_EQ("4294967296", Text(LargeInteger(0xFFFFFFFFu) + LargeInteger(1u)));
    EXPECT_EQ("18446744073709551616", Text(LargeInteger(uint64_t(0xFFFFFFFFFFFFFFFFull)) + LargeInteger(1u)));

    LargeInteger difference = FromText("4294967296") - LargeInteger(1u);
    // The borrow empties the second word, so the count has to drop to 1; a leading zero word would
    // upset comparisons that look at word counts.
    EXPECT_EQ(1, difference.GetWordCount());
    EXPECT_EQ(0xFFFFFFFFu, difference.GetWords()[0]);
    EXPECT_EQ("0", Text(FromText("123456789012345678901234567890") - FromText("123456789012345678901234567890")));
    EXPECT_EQ("99999999999999999999", Text(FromText("100000000000000000000") - LargeInteger(1u)));

    // The type has no sign, so taking a larger number from a smaller one is refused rather than
    // wrapped, whether the two have equal word counts or not.
    EXPECT_TDW_ERROR(LargeInteger(5u) - LargeInteger(7u), KD_ERR_INVALID_ARG_PARAM);
    EXPECT_TDW_ERROR(LargeInteger(5u) - FromText("100000000000"), KD_ERR_INVALID_ARG_PARAM);
    try
    {
        LargeInteger sum = FromText(MAX_448) + LargeInteger(1u);
        FAIL() << Text(sum);
    }
    catch (const ErrorException& e)
    {
        EXPECT_EQ("TDWNumericArithmeticError", TdwTest::KeyOf(e));
        EXPECT_EQ("Add", TdwTest::Param(e, 0));
    }
}

TEST(LargeIntegerArithmetic, ScaleByPow10)
{
    LargeInteger value = FromText("123456789012345678901234567890");
    LargeInteger remainder;
    // A negative exponent divides. Quotient and remainder together keep the whole value:
    // 1234567890 x 10^20 + 12345678901234567890 is the number put in. The return value is true on
    // overflow, so false means success.
    EXPECT_FALSE(value.ScaleByPow10(-20, &remainder));
    EXPECT_EQ("1234567890", Text(value));
    EXPECT_EQ("12345678901234567890", Text(remainder));

    // Dividing everything away leaves the whole value in the remainder.
    value = FromText(MAX_448);
    remainder.Clear();
    // 10^140 is itself too large for 448 bits, so this case has to work without the divisor ever
    // being representable.
    EXPECT_FALSE(value.ScaleByPow10(-140, &remainder));
    EXPECT_EQ("0", Text(value));
    EXPECT_EQ(MAX_448, Text(remainder));

    value = FromText("17");
    // 17 x 10^133 has 135 digits and still lies below 2^448. The remainder pointer may be null.
    EXPECT_FALSE(value.ScaleByPow10(133, nullptr));
    EXPECT_EQ("17" + std::string(133, '0'), Text(value));

    // Scaling up past 448 bits is a flag, not an exception.
    value = FromText(MAX_448);
    EXPECT_TRUE(value.ScaleByPow10(1, nullptr));
    value = FromText("1");
    // 10^135 needs 449 bits, so even a value of 1 overflows.
    EXPECT_TRUE(value.ScaleByPow10(135, nullptr));

    // Halves round up, not to even: 2.5 gives 3. The rounding looks at the whole dropped part at
    // once: 12.49 gives 12, while rounding digit by digit would go through 125 to 13. The row of
    // nines checks that the carry can lengthen the number.
    struct Case
    {
        const char* value;
        int exponent;
        const char* rounded;
    } cases[] = {{"14", -1, "1"},    {"15", -1, "2"},    {"25", -1, "3"},
                 {"1249", -2, "12"}, {"1250", -2, "13"}, {"999999999999999999995", -1, "100000000000000000000"},
                 {"5", -1, "1"},     {"4", -1, "0"},     {"3", 2, "300"}};
    for (const Case& c : cases)
    {
        LargeInteger v = FromText(c.value);
        EXPECT_FALSE(v.ScaleByPow10AndRound(c.exponent));
        EXPECT_EQ(c.rounded, Text(v)) << c.value << " " << c.exponent;
    }
}

TEST(LargeIntegerArithmetic, SetValueScaleByPow2)
{
    // The coefficient times 10^exponent stands for significand x 2^power. Small powers come out
    // exact, such as 2^-1 = 5 x 10^-1. Large ones keep the leading digits only: 2^384 is about
    // 3.94 x 10^115, returned as a 19-digit coefficient with exponent 97.
    struct Case
    {
        uint64_t significand;
        int16_t power;
        const char* coefficient;
        int16_t exponent;
    } cases[] = {
        {1, 32, "4294967296", 0},
        {3, 2, "12", 0},
        {1, -1, "5", -1},
        {1, 384, "3940200619639447921", 97},
        {1, -166, "10691058840368782585", -69},
        {0, 10, "0", 0},
        {7, 0, "7", 0},
        {0xFFFFFFFFFFFFFFFFull, 64, "340282366920938463444927863358058659840", 0},
    };
    for (const Case& c : cases)
    {
        LargeInteger value;
        int16_t exponent = value.SetValueScaleByPow2(c.significand, c.power);
        EXPECT_EQ(c.coefficient, Text(value)) << c.significand << "*2^" << c.power;
        EXPECT_EQ(c.exponent, exponent) << c.significand << "*2^" << c.power;
    }
    LargeInteger two32;
    two32.SetValueScaleByPow2(1, 32);
    EXPECT_EQ(2, two32.GetWordCount());
}

TEST(LargeIntegerConversions, SignedAndUnsignedGetters)
{
    bool overflow = false;
    // The first argument says whether the number is negative, since the value holds only the
    // magnitude. 128 therefore fits as -128 but not as +128. On overflow the signed getters return
    // 0.
    EXPECT_EQ(-128, LargeInteger(128u).GetInt8(true, overflow));
    EXPECT_FALSE(overflow);
    EXPECT_EQ(0, LargeInteger(128u).GetInt8(false, overflow));
    EXPECT_TRUE(overflow);
    EXPECT_EQ(127, LargeInteger(127u).GetInt8(false, overflow));
    EXPECT_FALSE(overflow);
    EXPECT_EQ(-32768, LargeInteger(32768u).GetInt16(true, overflow));
    EXPECT_FALSE(overflow);
    EXPECT_EQ(INT32_MIN, LargeInteger(2147483648u).GetInt32(true, overflow));
    EXPECT_FALSE(overflow);
    EXPECT_EQ(0, LargeInteger(2147483648u).GetInt32(false, overflow));
    EXPECT_TRUE(overflow);
    EXPECT_EQ(INT64_MIN, LargeInteger(uint64_t(1) << 63).GetInt64(true, overflow));
    EXPECT_FALSE(overflow);
    EXPECT_EQ(0, LargeInteger(uint64_t(1) << 63).GetInt64(false, overflow));
    EXPECT_TRUE(overflow);
    EXPECT_EQ(0, FromText("100000000000000000000").GetInt64(true, overflow));
    EXPECT_TRUE(overflow);

    // The unsigned getters differ from the signed ones: on overflow they return the low bits, so
    // 300 gives 300 - 256 = 44 and 70000 gives 70000 - 65536 = 4464.
    EXPECT_EQ(44, LargeInteger(300u).GetUInt8(overflow));
    EXPECT_TRUE(overflow);
    EXPECT_EQ(255, LargeInteger(255u).GetUInt8(overflow));
    EXPECT_FALSE(overflow);
    EXPECT_EQ(4464, LargeInteger(70000u).GetUInt16(overflow));
    EXPECT_TRUE(overflow);
    EXPECT_EQ(0u, FromText("4294967296").GetUInt32(overflow));
    EXPECT_TRUE(overflow);
    // Three words: overflow and the low 64 bits.
    EXPECT_EQ(5u, FromText("18446744073709551621").GetUInt64(overflow)); // 2^64 + 5
    EXPECT_TRUE(overflow);
    EXPECT_EQ(5u, FromText("340282366920938463463374607431768211461").GetUInt64(overflow)); // 2^128 + 5
    EXPECT_TRUE(overflow);
}

TEST(LargeIntegerConversions, SqlStructArray)
{
    uint8_t bytes[16];
    uint8_t precision = 0;
    bool overflow = true;
    // overflow starts as true to show that a good call resets it. The value is 2^32 + 1, so the
    // first two words are both 1 and the bytes come out low byte first.
    FromText("4294967297").GetAsSqlStructArr(bytes, precision, overflow);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(10, precision);
    const uint8_t expected[16] = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(expected, bytes, 16));

    LargeInteger(0u).GetAsSqlStructArr(bytes, precision, overflow);
    EXPECT_FALSE(overflow);
    // Zero counts as one digit, although it has no words.
    EXPECT_EQ(1, precision);

    // 10^38: 39 digits in 4 words: written, with overflow.
    FromText("1" + std::string(38, '0')).GetAsSqlStructArr(bytes, precision, overflow);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(39, precision);
    // Byte 15 is the top byte of the fourth word, so the full value was stored despite the flag. A
    // caller must check overflow and not judge by the bytes.
    EXPECT_EQ(0x4B, bytes[15]);

    // Five words: overflow, nothing written.
    memset(bytes, 0xAB, sizeof(bytes));
    // These marker values show that the outputs keep what the caller had: 10^40 has 133 bits and
    // would need a fifth word.
    precision = 77;
    FromText("1" + std::string(40, '0')).GetAsSqlStructArr(bytes, precision, overflow);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(77, precision);
    EXPECT_EQ(0xAB, bytes[0]);
}

TEST(LargeIntegerComparison, CompareAndGreater)
{
    // The right side is a signed int and must be compared as one; turned into an unsigned number,
    // -1 would be larger than 0.
    EXPECT_TRUE(LargeInteger(0u) > -1);
    EXPECT_TRUE(LargeInteger(5u) > 4);
    EXPECT_FALSE(LargeInteger(5u) > 5);
    EXPECT_TRUE(FromText("4294967296") > 2147483647);
    // The longer number wins although its low word is 0 and the other's is 0xFFFFFFFF, so word
    // counts or high words must decide before low words.
    EXPECT_EQ(1, FromText("4294967296").Compare(LargeInteger(0xFFFFFFFFu)));
    EXPECT_EQ(-1, FromText("4294967296").Compare(FromText("4294967297")));
    EXPECT_EQ(0, FromText("4294967296").Compare(FromText("04294967296")));
    EXPECT_TRUE(FromText("4294967297") > FromText("4294967296"));
}

TEST(LargeIntegerConversions, Top24Bits)
{
    int16_t exponent = 0;
    // The first argument is a power of ten applied to the value. The result is a 24-bit
    // significand with its top bit set, and exponent receives the power of two of that top bit.
    // Zero has no top bit and gives 0 with -127.
    EXPECT_EQ(0u, LargeInteger(0u).GetTop24Bits(0, exponent));
    EXPECT_EQ(-127, exponent);
    EXPECT_EQ(1u << 23, LargeInteger(1u).GetTop24Bits(0, exponent));
    EXPECT_EQ(0, exponent);
    // 2^24 + 1 rounds half up to 2^24 + 2.
    EXPECT_EQ((1u << 23) + 1, LargeInteger((1u << 24) + 1).GetTop24Bits(0, exponent));
    EXPECT_EQ(24, exponent);
    // 5 x 10^-1 = 0.5 = 2^-1.
    EXPECT_EQ(1u << 23, LargeInteger(5u).GetTop24Bits(-1, exponent));
    EXPECT_EQ(-1, exponent);
    // 10^30 = 2^99 x 1.577...
    EXPECT_EQ(0xC9F2CAu, LargeInteger(1u).GetTop24Bits(30, exponent));
    EXPECT_EQ(99, exponent);
}

TEST(LargeIntegerValidation, Validate)
{
    EXPECT_NO_THROW(FromText(MAX_448).Validate());
    LargeInteger raw;
    uint16_t badCount = 15;
    // Writes the count straight into the object, which works only while the 16-bit count directly
    // follows the fourteen words. 15 is one more than the array holds.
    memcpy(reinterpret_cast<unsigned char*>(&raw) + 14 * sizeof(uint32_t), &badCount, sizeof(badCount));
    EXPECT_TDW_ERROR(raw.Validate(), KD_ERR_INVALID_NUMERIC);
}

TEST(LargeIntegerConstruction, FromWordsAndIntegers)
{
    const uint32_t words[3] = {1, 2, 3};
    LargeInteger value(words, 3);
    EXPECT_EQ(3, value.GetWordCount());
    EXPECT_EQ("55340232229718589441", Text(value)); // 3*2^64 + 2*2^32 + 1
    // The expected text is the assertion's own condition, so rewording that assertion breaks this
    // check.
    EXPECT_DEATH(LargeInteger(words, 15), "in_wordCount <= WORD_ARRAY_SIZE");

    LargeInteger assigned;
    // The sign is dropped and the magnitude kept. The most negative values are the hard case,
    // because their magnitude does not fit the signed type they come from.
    assigned = static_cast<int32_t>(INT32_MIN);
    EXPECT_EQ("2147483648", Text(assigned));
    assigned = static_cast<int64_t>(INT64_MIN);
    EXPECT_EQ("9223372036854775808", Text(assigned));
    assigned = static_cast<uint64_t>(0);
    EXPECT_EQ(0, assigned.GetWordCount());
    EXPECT_EQ(1, LargeInteger(uint8_t(200)).GetWordCount());
    EXPECT_EQ(0, LargeInteger(uint16_t(0)).GetWordCount());
}
