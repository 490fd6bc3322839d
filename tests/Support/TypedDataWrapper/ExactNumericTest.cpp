/*
 * Exercises the decimal type TDWExactNumericType from outside: text is parsed into a value, an
 * operation is applied, and the result is printed and compared with an expected string. The small
 * helpers at the top do the parsing and printing, so an expectation usually covers the parser and
 * a printer as well as the operation under test. Fixed cases come first and pin limits, signs of
 * zero, error codes and overflow flags. The last test replays lines printed by a Python script,
 * each naming an operation, its operands and the expected outcome. Most getters report through
 * bool out-parameters, which the tests read before the next call reuses them.
 */
#include "ScopedState.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"

#include "RandomDigits.h"
#include "Support/ConversionUtilities.h"
#include "TDWTestHelpers.h"
#include "TestSupport.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Kadro::Support;

namespace
{
    // Parses through FromString, which throws when it refuses the text. Callers can therefore wrap
    // Num itself in EXPECT_TDW_ERROR, and a value that comes back was accepted.
    TDWExactNumericType Num(const std::string& in_text)
    {
        TDWExactNumericType value;
        value.FromString(in_text.data(), in_text.size());
        return value;
    }

    // ToCharArray hands over a heap array, which the unique_ptr releases with delete[]. The strlen
    // check proves that the text is terminated exactly at the reported length.
    std::string Plain(const TDWExactNumericType& in_value, bool in_leadingZero = true)
    {
        size_t length = 0;
        std::unique_ptr<char[]> text(in_value.ToCharArray(length, in_leadingZero));
        EXPECT_EQ(std::strlen(text.get()), length);
        return std::string(text.get(), length);
    }

    // Builds the string from the returned length, so the key need not be terminated in the buffer.
    std::string Key(const TDWExactNumericType& in_value)
    {
        char buffer[TDWExactNumericType::KEY_BUFFER_SIZE];
        size_t length = in_value.ToCharKey(buffer);
        return std::string(buffer, length);
    }

    std::string Scientific(const TDWExactNumericType& in_value)
    {
        char buffer[TDWExactNumericType::SCIENTIFIC_BUFFER_SIZE];
        size_t length = in_value.ToCharArrayInScientific(buffer);
        return std::string(buffer, length);
    }

    // Keeps a trailing empty field, because the oracle's fields are read by position.
    std::vector<std::string> Split(const std::string& in_line)
    {
        std::vector<std::string> fields;
        std::string field;
        std::istringstream stream(in_line);
        while (std::getline(stream, field, '|'))
        {
            fields.push_back(field);
        }
        // getline yields nothing after a final separator: "a|b|" gives a and b from the loop, and
        // the third, empty field is added here.
        if (!in_line.empty() && '|' == in_line.back())
        {
            fields.push_back("");
        }
        return fields;
    }
}

TEST(ExactNumericText, ParseExamples)
{
    // Scale counts digits after the point and goes negative when trailing integer zeros are folded
    // away: "1500" is held as 15 with scale -2. An exponent is subtracted from the scale, so
    // "1.25e-2" is 125 with scale 2 + 2 = 4. Fraction zeros are kept, as in "0.000" with scale 3.
    // A zero prints without a minus and counts as positive even when the text had one.
    struct Case
    {
        const char* text;
        const char* plain;
        int scale;
        bool positive;
    } cases[] = {
        {"-0012.3400", "-12.3400", 4, false},
        {".5", "0.5", 1, true},
        {"5.", "5", 0, true},
        {"0.000", "0.000", 3, true},
        {"1500", "1500", -2, true},
        {"1.5E3", "1500", -2, true},
        {"0e5", "0", -5, true},
        {"-0", "0", 0, true},
        {"-0.00", "0.00", 2, true},
        {"+7", "7", 0, true},
        {"000", "0", 0, true},
        {"0.", "0", 0, true},
        {"00.0050", "0.0050", 4, true},
        {"1.25e-2", "0.0125", 4, true},
        {"12e+3", "12000", -3, true},
    };
    for (const Case& c : cases)
    {
        TDWExactNumericType value = Num(c.text);
        EXPECT_EQ(c.plain, Plain(value)) << c.text;
        EXPECT_EQ(c.scale, value.GetScale()) << c.text;
        EXPECT_EQ(c.positive, value.IsPositive()) << c.text;
        EXPECT_TRUE(value.IsValid());
    }
    TDWExactNumericType negativeZero = Num("-0.00");
    EXPECT_TRUE(negativeZero == 0);
    EXPECT_TRUE(negativeZero.IsZero());
    // This constructor takes magnitude, scale and sign separately: 5, 3 and -1 make -0.005. The
    // flag drops just the zero before the point, not the zeros after it.
    EXPECT_EQ("-.005", Plain(TDWExactNumericType(uint32_t(5), 3, int16_t(-1)), false));
    EXPECT_EQ("-0.005", Plain(TDWExactNumericType(uint32_t(5), 3, int16_t(-1)), true));
}

// Text that is not a number is refused with 22018 (not read as 0, not an internal HY000).
TEST(ExactNumericText, RefusesTextThatIsNotANumber)
{
    // Many of these start with a valid number, such as "0abc" or "1 ", so the parser must consume
    // the whole length and may not stop at the first odd character. "1e40000" is well formed but
    // its exponent is too large, and it gets the same error as malformed text. The last literal is
    // split because a hex escape would otherwise swallow the 1 that follows it.
    const char* texts[] = {"",
                           "+",
                           "-",
                           ".",
                           "e5",
                           "1.2.3",
                           "1e",
                           "1e40000",
                           "1x",
                           "0abc",
                           "0x1F",
                           " 1",
                           "1 ",
                           "1 2",
                           "1,000",
                           "12-3",
                           "--1",
                           "+-1",
                           "1e5x",
                           "0.5.",
                           "-.",
                           "1e+",
                           "0e",
                           "1e1.5",
                           ("\x80"
                            "1")};
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        TDWExactNumericType value;
        EXPECT_TDW_ERROR(value.FromString(text, std::strlen(text)), KD_ERR_TDW_NUMERIC_STRING);
        EXPECT_EQ(DIAG_22018, SupportError(KD_ERR_TDW_NUMERIC_STRING).GetDiagState());

        // With false as the last argument the constructor does not throw; the refusal shows in
        // IsValid instead.
        TDWExactNumericType quiet(text, std::strlen(text), false);
        EXPECT_FALSE(quiet.IsValid()) << "'" << text << "'";
    }
    // The error carries the refused text as its first parameter and an operation name as its
    // second, so both are checked as well as the code.
    try
    {
        Num("0x1F");
        FAIL();
    }
    catch (const ErrorException& e)
    {
        EXPECT_EQ("0x1F", TdwTest::Param(e, 0));
        EXPECT_EQ("ToString", TdwTest::Param(e, 1));
    }
    // Nothing after the given length is read.
    TDWExactNumericType bounded;
    bounded.FromString("12x", 2);
    EXPECT_EQ("12", Plain(bounded));
}

TEST(ExactNumericText, DigitCap)
{
    // 134 is the largest digit count for which every number fits 448 bits: 2^448 is about
    // 7.27e134, above any 134-digit number but below many of 135 digits.
    std::string digits134 = "9" + std::string(133, '1');
    EXPECT_EQ(134, Num(digits134).GetPrecision());
    // Leading zeros, zeros after the point of a number below one and trailing integer zeros
    // do not count.
    EXPECT_NO_THROW(Num("000" + digits134));
    EXPECT_NO_THROW(Num("0.000" + digits134));
    // The three zeros go into a negative scale, so the coefficient still has 134 digits.
    EXPECT_NO_THROW(Num(digits134 + "000"));
    EXPECT_NO_THROW(Num("-" + digits134.substr(0, 60) + "." + digits134.substr(60)));

    // One more significant digit is a range error, not a text error: the text is a number, just
    // too long.
    std::string digits135 = digits134 + "1";
    EXPECT_TDW_ERROR(Num(digits135), KD_ERR_TDW_NUMERIC_RANGE);
    TDWExactNumericType quiet(digits135.data(), digits135.size(), false);
    EXPECT_FALSE(quiet.IsValid());
    // A copy's invalid mark is clear; assignment keeps it.
    TDWExactNumericType copy(quiet);
    EXPECT_TRUE(copy.IsValid());
    // Declared first and assigned afterwards on purpose. Writing it as one initialised declaration
    // would call the copy constructor, which clears the mark.
    TDWExactNumericType assigned;
    assigned = quiet;
    EXPECT_FALSE(assigned.IsValid());
}

TEST(ExactNumericArithmetic, AddCompareScale)
{
    // The sum keeps the operands' scale of 1, so zero prints as "0.0" and not "0".
    TDWExactNumericType zero = Num("0.5") + Num("-0.5");
    EXPECT_TRUE(zero.IsZero());
    EXPECT_EQ(-1, zero.GetSign()); // the right operand's sign
    EXPECT_EQ("0.0", Plain(zero));
    // At the common scale of 134 the 1 becomes 10^134, and the exact sum has 135 digits. Addition
    // raises an error here instead of dropping the small operand.
    EXPECT_TDW_ERROR(Num("1") + Num("1e-134"), KD_ERR_TDW_NUMERIC_ARITHMETIC);
    // The result takes the larger of the two scales: 1 becomes 100 at scale 2, and 125 + 100 is
    // 2.25.
    EXPECT_EQ("2.25", Plain(Num("1.25") + Num("1")));
    EXPECT_EQ("-0.75", Plain(Num("0.5") + Num("-1.25")));

    // Comparison goes by value, so a different scale does not make two numbers differ.
    EXPECT_EQ(0, Num("1.50").Compare(Num("1.5")));
    EXPECT_EQ(-1, Num("-2").Compare(Num("1")));
    EXPECT_EQ(1, Num("0").Compare(Num("-0.001")));
    EXPECT_EQ(-1, Num("0").Compare(Num("0.001")));
    // Scaling one side past 448 bits decides the comparison.
    EXPECT_EQ(1, Num("1e300").Compare(Num("99999")));
    EXPECT_EQ(-1, Num("-1e300").Compare(Num("-99999")));
    EXPECT_EQ(-1, Num("99999").Compare(Num("1e300")));
    EXPECT_TRUE(Num("5") >= 5);
    EXPECT_TRUE(Num("4.99") < 5);

    TDWExactNumericType value = Num("1.25");
    // SetScale cuts digits off and returns true when something nonzero was lost, whereas Round
    // goes to the nearest value with halves away from zero. 1.25 therefore becomes 1.2 here and
    // 1.3 below, and -1.25 rounds to -1.3.
    EXPECT_TRUE(value.SetScale(1));
    EXPECT_EQ("1.2", Plain(value));
    value = Num("1.25");
    value.Round(1);
    EXPECT_EQ("1.3", Plain(value));
    value = Num("-1.25");
    value.Round(1);
    EXPECT_EQ("-1.3", Plain(value));
    value = Num("1.249");
    value.Round(1);
    EXPECT_EQ("1.2", Plain(value));

    bool overflow = false;
    value = Num("15");
    // Scale -1 keeps tens only. Dropping the 5 of 15 would change the integer part, which counts
    // as overflow, not truncation.
    value.SetScale(-1, overflow);
    EXPECT_TRUE(overflow);
    EXPECT_EQ("15", Plain(value)); // left as it was
    // Without the flag argument the same overflow is thrown.
    EXPECT_TDW_ERROR(Num("15").SetScale(-1), KD_ERR_TDW_NUMERIC_ARITHMETIC);
    value = Num("10.5");
    // 10.5 is 105 at scale 1, and going to scale -1 divides by 100. The integer digit lost is a 0,
    // so just the .5 is cut: the call reports truncation without overflow and leaves 1 at scale
    // -1, which prints as 10.
    EXPECT_TRUE(value.SetScale(-1, overflow));
    EXPECT_FALSE(overflow);
    EXPECT_EQ("10", Plain(value));

    EXPECT_TRUE(Num("1.01").HasFraction());
    EXPECT_FALSE(Num("1.00").HasFraction());
    EXPECT_FALSE(Num("100").HasFraction());

    bool truncated = false;
    value = Num("123.456");
    // Adjust takes precision and scale: 123.456 cut to two decimals is 123.45, exactly five
    // digits. With precision 4 there is room for two integer digits, so the next call refuses the
    // same number instead of losing its leading digit.
    value.Adjust(5, 2, &truncated);
    EXPECT_TRUE(truncated);
    EXPECT_EQ("123.45", Plain(value));
    EXPECT_TDW_ERROR(Num("123.456").Adjust(4, 2, nullptr), KD_ERR_TDW_NUMERIC_RANGE);
    // At scale 3 the 1 becomes 1000, four digits against a precision of 2.
    EXPECT_TDW_ERROR(Num("1").Adjust(2, 3, nullptr), KD_ERR_TDW_NUMERIC_RANGE);

    EXPECT_EQ(5, Num("123.45").GetPrecision());
    // Zeros between the point and the first digit count towards precision, so 0.005 has 3. Folded
    // integer zeros count too: 1500 has 4 although its coefficient is 15.
    EXPECT_EQ(3, Num("0.005").GetPrecision());
    EXPECT_EQ(4, Num("1500").GetPrecision());
}

TEST(ExactNumericText, KeyScientificHash)
{
    // Equal values must give the same key whatever their scale, so trailing fraction zeros are
    // dropped, as is a lone zero before the point. Zero has the key "0" without a sign.
    EXPECT_EQ("1.5", Key(Num("1.50")));
    EXPECT_EQ("1.5", Key(Num("1.5")));
    EXPECT_EQ("1.5", Key(TDWExactNumericType(uint32_t(15), 1, int16_t(1))));
    EXPECT_EQ("2", Key(Num("2.000")));
    EXPECT_EQ("1500", Key(Num("1500")));
    EXPECT_EQ(".5", Key(Num("0.5")));
    EXPECT_EQ("-.5", Key(Num("-0.50")));
    EXPECT_EQ("0", Key(Num("-0.00")));
    // A value this long gets the fixed key "X" in place of its digits.
    EXPECT_EQ("X", Key(Num(std::string(133, '7'))));
    // Hash must agree with Compare: 1.50 and 1.5 are equal, so the same argument has to give the
    // same hash.
    EXPECT_EQ(Num("1.50").Hash(7), Num("1.5").Hash(7));
    EXPECT_NE(Num("1.50").Hash(7), Num("1.51").Hash(7));

    EXPECT_EQ("0", Scientific(Num("0.00")));
    // The coefficient is printed as a whole number and the negated scale as the exponent, so -1.5
    // is -15e-1. Positive exponents such as 9 and 64 get a leading zero, 100 does not, and scale 0
    // prints no exponent at all. The exact spelling is pinned here.
    EXPECT_EQ("-15e-1", Scientific(Num("-1.5")));
    EXPECT_EQ("15e09", Scientific(Num("15e9")));
    EXPECT_EQ("1e100", Scientific(Num("1e100")));
    EXPECT_EQ("1e064", Scientific(Num("1e64")));
    EXPECT_EQ("123", Scientific(Num("123")));
}

TEST(ExactNumericConstruction, IntegersFloatsBytesAndStructs)
{
    // The smallest value of each signed type is the hard case, because its magnitude does not fit
    // that type: 128 is no int8_t.
    EXPECT_EQ("-128", Plain(TDWExactNumericType(int8_t(-128))));
    EXPECT_EQ("-32768", Plain(TDWExactNumericType(int16_t(-32768))));
    EXPECT_EQ("-2147483648", Plain(TDWExactNumericType(int32_t(INT32_MIN))));
    EXPECT_EQ("-9223372036854775808", Plain(TDWExactNumericType(int64_t(INT64_MIN))));
    EXPECT_EQ("18446744073709551615", Plain(TDWExactNumericType(uint64_t(UINT64_MAX))));
    EXPECT_EQ("-1.23", Plain(TDWExactNumericType(int16_t(-123), 2)));
    // A double is taken with 17 significant digits and a float with 9, enough to identify the
    // binary value, so 0.1 does not print as 0.1.
    EXPECT_EQ("0.10000000000000001", Plain(TDWExactNumericType(0.1)));
    EXPECT_EQ("0.100000001", Plain(TDWExactNumericType(0.1f)));
    EXPECT_EQ("0", Plain(TDWExactNumericType(-0.0)));
    EXPECT_TRUE(TDWExactNumericType(-0.0).IsPositive());
    // The smallest subnormals and the largest finite values check that the digits land at the
    // right place: 17 digits and 292 zeros make the 309 digits of the largest double.
    EXPECT_EQ("0." + std::string(323, '0') + "49406564584124654", Plain(TDWExactNumericType(std::nextafter(0.0, 1.0))));
    EXPECT_EQ("-0." + std::string(44, '0') + "140129846", Plain(TDWExactNumericType(-std::nextafter(0.0f, 1.0f))));
    EXPECT_EQ("17976931348623157" + std::string(292, '0'), Plain(TDWExactNumericType(1.7976931348623157e308)));
    EXPECT_EQ("340282347" + std::string(30, '0'), Plain(TDWExactNumericType(3.40282347e38f)));

    unsigned char bytes[55];
    std::memset(bytes, 0, sizeof(bytes));
    bytes[0] = 0x39;
    bytes[1] = 0x30; // 12345
    TDWExactNumericType fromBytes;
    // The bytes hold the magnitude with the least significant first: 0x39, 0x30 is 0x3039, or
    // 12345. Sign and scale come as separate arguments, and the last one chooses between throwing
    // and marking the value invalid.
    fromBytes.Set(bytes, 55, false, 2, true);
    EXPECT_EQ("-123.45", Plain(fromBytes));
    // 55 bytes is the longest input taken; 56 and a negative length are refused, even though the
    // bytes here hold a small number.
    EXPECT_TDW_ERROR(fromBytes.Set(bytes, 56, true, 0, true), KD_ERR_TDW_NUMERIC_RANGE);
    EXPECT_TDW_ERROR(fromBytes.Set(bytes, -1, true, 0, true), KD_ERR_TDW_NUMERIC_RANGE);
    fromBytes.Set(bytes, 56, true, 0, false);
    EXPECT_FALSE(fromBytes.IsValid());
    EXPECT_EQ("-123.45", Plain(fromBytes)); // value unchanged

    SQL_NUMERIC_STRUCT numeric;
    std::memset(&numeric, 0, sizeof(numeric));
    // In this ODBC structure sign 0 means negative and 1 positive.
    numeric.sign = 0;
    numeric.val[0] = 0x39;
    numeric.val[1] = 0x30;
    numeric.precision = 99; // not read
    // The scale comes from the argument; the structure's own scale field is 0 here and would give
    // -12345.
    EXPECT_EQ("-1.2345", Plain(TDWExactNumericType(numeric, int16_t(4))));
}

TEST(ExactNumericValidation, RawBuffers)
{
    TDWExactNumericType value = Num("-12.5");
    unsigned char raw[sizeof(TDWExactNumericType)];
    // Takes the object's bytes as they lie in memory. The offsets used below depend on the class
    // layout and must follow any change to its members.
    std::memcpy(raw, &value, sizeof(raw));
    EXPECT_NO_THROW(TDWExactNumericType::Validate(nullptr, raw, sizeof(raw)));

    unsigned char badSign[sizeof(raw)];
    std::memcpy(badSign, raw, sizeof(raw));
    badSign[4 + 60] = 7; // the sign byte follows the exponent and the coefficient (words, count, padding)
    EXPECT_TDW_ERROR(TDWExactNumericType::Validate(nullptr, badSign, sizeof(badSign)), KD_ERR_INVALID_NUMERIC);

    unsigned char badCount[sizeof(raw)];
    std::memcpy(badCount, raw, sizeof(raw));
    // The words occupy the 56 bytes before the count, room for 14 of 32 bits, so a count of 15
    // points past them.
    badCount[4 + 56] = 15;
    EXPECT_TDW_ERROR(TDWExactNumericType::Validate(nullptr, badCount, sizeof(badCount)), KD_ERR_INVALID_NUMERIC);
}

TEST(ExactNumericExtraction, EdgeCases)
{
    bool overflow = false;
    bool truncated = false;
    // The fraction is dropped before the range check, so 2147483647.9 still fits. For the same
    // reason -0.5 becomes 0 in an unsigned type without overflow, while -1 overflows. Each call
    // sets the flag afresh, and an overflow returns 0.
    EXPECT_EQ(INT32_MAX, Num("2147483647.9").GetInt32(overflow));
    EXPECT_FALSE(overflow);
    EXPECT_EQ(0, Num("2147483648").GetInt32(overflow));
    EXPECT_TRUE(overflow);
    EXPECT_EQ(INT32_MIN, Num("-2147483648").GetInt32(overflow));
    EXPECT_FALSE(overflow);
    EXPECT_EQ(0, Num("-0.5").GetUInt8(overflow));
    EXPECT_FALSE(overflow);
    EXPECT_EQ(0, Num("-1").GetUInt8(overflow));
    EXPECT_TRUE(overflow);
    EXPECT_EQ(255, Num("255.9").GetUInt8(overflow));
    EXPECT_FALSE(overflow);
    EXPECT_EQ(0, Num("1e30").GetInt64(overflow));
    EXPECT_TRUE(overflow);

    // Returns the first digits of the fraction as an integer, as many as the last argument asks
    // for. Shorter fractions are padded on the right: .345 at nine digits is 345000000, and
    // nothing is truncated.
    EXPECT_EQ(123u, Num("0.123456").GetFraction(truncated, overflow, 3));
    EXPECT_TRUE(truncated);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(34u, Num("12.345").GetFraction(truncated, overflow, 2));
    EXPECT_TRUE(truncated);
    EXPECT_EQ(345000000u, Num("12.345").GetFraction(truncated, overflow, 9));
    EXPECT_FALSE(truncated);
    EXPECT_EQ(0u, Num("12").GetFraction(truncated, overflow, 9));

    SQL_NUMERIC_STRUCT out;
    std::memset(&out, 0, sizeof(out));
    // 123.456 at precision 5 and scale 2 is cut to 12345, which is 0x3039 and is stored low byte
    // first.
    Num("123.456").ToSqlNumericStruct(out, 5, 2, overflow, truncated);
    EXPECT_FALSE(overflow);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(5, out.precision);
    EXPECT_EQ(2, out.scale);
    EXPECT_EQ(1, out.sign);
    EXPECT_EQ(0x39, out.val[0]);
    EXPECT_EQ(0x30, out.val[1]);
    SQL_NUMERIC_STRUCT untouched;
    // The fill pattern shows whether an overflowing call wrote to the value: 123.45 needs five
    // digits and is offered four.
    std::memset(&untouched, 0x5A, sizeof(untouched));
    Num("123.456").ToSqlNumericStruct(untouched, 4, 2, overflow, truncated);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(0x5A, untouched.val[0]);
    Num("5").ToSqlNumericStruct(untouched, 10, -1, overflow, truncated);
    EXPECT_TRUE(overflow);
    // A requested precision of 300 is accepted but stored as 127. Cutting 0.7 to scale 0 leaves 0
    // and reports truncation.
    Num("0.7").ToSqlNumericStruct(out, 300, 0, overflow, truncated);
    EXPECT_FALSE(overflow);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(127, out.precision);
    EXPECT_EQ(0, out.val[0]);
    // A zero keeps its stored sign, and the structure shows it although IsPositive and the plain
    // text do not.
    Num("-0.00").ToSqlNumericStruct(out, 10, 2, overflow, truncated);
    EXPECT_EQ(0, out.sign);
}

// The underflow test looks at the whole built float: 1.0 and 0.5 have zero fraction bits but
// are not zero.
TEST(ExactNumericExtraction, GetSingle)
{
    // The overflow flag covers both ends of the range: 1e39 and 1e-50 each give 0 with the flag
    // set, while subnormals such as 1.4e-45 are ordinary results. Floats near 123456789 are 8
    // apart, so it becomes 123456792, which is 3 away, and not 123456784, which is 5 away.
    struct Case
    {
        const char* text;
        float expected;
        bool overflow;
    } cases[] = {
        {"1", 1.0f, false},
        {"0.5", 0.5f, false},
        {"2", 2.0f, false},
        {"-4", -4.0f, false},
        {"0.1", 0.1f, false},
        {"3.4028234e38", 3.4028234e38f, false},
        {"1e39", 0.0f, true},
        {"1e-50", 0.0f, true},
        {"1.1754944e-38", 1.1754944e-38f, false},
        {"1.4e-45", 1.4e-45f, false},
        {"123456789", 123456792.0f, false},
        {"0", 0.0f, false},
        {"1e120", 0.0f, true},
        {"-1e-120", 0.0f, true},
        {"1e30000", 0.0f, true},
        {"1e-30000", 0.0f, true},
        {"3e-39", 3e-39f, false},
        {"-2.5e-40", -2.5e-40f, false},
    };
    for (const Case& c : cases)
    {
        // Starts at the opposite of the expected flag, so a call that forgets to write it fails
        // the check.
        bool overflow = !c.overflow;
        float value = Num(c.text).GetSingle(overflow);
        EXPECT_EQ(c.expected, value) << c.text;
        EXPECT_EQ(c.overflow, overflow) << c.text;
    }
    bool overflow = true;
    EXPECT_TRUE(std::signbit(Num("-0").GetSingle(overflow)));
    EXPECT_FALSE(overflow);
    // 134 digits scaled down: about 1.11e33.
    EXPECT_FLOAT_EQ(1.11111111e33f, Num(std::string(134, '1') + "e-100").GetSingle(overflow));
    EXPECT_FALSE(overflow);
}

TEST(ExactNumericExtraction, GetDouble)
{
    bool overflow = false;
    EXPECT_EQ(0.1, Num("0.1").GetDouble(overflow));
    EXPECT_FALSE(overflow);
    // An overflowing double comes back as 0.0 with the flag set, not as infinity.
    EXPECT_EQ(0.0, Num(std::string(134, '9') + "e300").GetDouble(overflow));
    EXPECT_TRUE(overflow);
}

// Values of up to 38 digits go to the double without their text: the result must be the C
// library's correctly rounded reading of the value's text, sign and zero included.
TEST(ExactNumericExtraction, GetDoubleMatchesTheTextsReading)
{
    // Mixes signed zeros, full 38-digit coefficients and rounding edges. 9007199254740993 is 2^53
    // + 1, exactly halfway between two doubles, and must go to the even one, 9007199254740992. The
    // last text lies just above half the smallest subnormal, so it has to round up to that and not
    // down to zero.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "0.000",
                                      "1",
                                      "-1",
                                      "0.1",
                                      "-2.675",
                                      "1e22",
                                      "1e23",
                                      "1e-22",
                                      "9007199254740993",
                                      "90071992547409930000",
                                      "90071992547409930001",
                                      "20408.142857142857142857",
                                      "0.14285714285714285714",
                                      std::string(38, '9'),
                                      "1" + std::string(37, '0') + "1e-5",
                                      "-" + std::string(38, '9') + "e-38",
                                      "1" + std::string(37, '0') + "e-60",
                                      "17976931348623157" + std::string(21, '0') + "e270",
                                      "4.9406564584124654e-324",
                                      "2.4703282292062328e-324"};
    // The fixed seed makes each run try the same texts, so a failure can be repeated.
    std::mt19937_64 random(1214);
    for (int i = 0; i < 5000; ++i)
    {
        std::string digits = std::to_string(1 + random() % 9);
        size_t const count = 1 + random() % 38;
        KadroTest::AppendRandomDigits(digits, count, random);
        // The cast to int comes before the subtraction because random() is unsigned and a small
        // remainder minus 45 would wrap. Exponents run from -45 to 14.
        texts.push_back((0 == i % 2 ? "-" : "") + digits + "e" + std::to_string(static_cast<int>(random() % 60) - 45));
    }
    for (std::string const& text : texts)
    {
        bool overflow = true;
        double const value = Num(text).GetDouble(overflow);
        double const expected = std::strtod(Scientific(Num(text)).c_str(), nullptr);
        EXPECT_FALSE(overflow) << text;
        // Compares the bytes because == would accept 0.0 for -0.0.
        EXPECT_EQ(0, std::memcmp(&value, &expected, sizeof value))
            << text << ": " << value << " instead of " << expected;
    }
}

// Differential test against Python's decimal module (a fixed seed: the same cases every run).
TEST(ExactNumericOracle, AgreesWithPythonDecimal)
{
    KadroTest::CommandResult run = KadroTest::RunCommand({"python3", TDW_ORACLE_SCRIPT, "250"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    // This is a static setting shared with other code, so it is changed through a scoped object.
    // The local's name hides the C function in this test, which is why the calls below are spelled
    // std::strtod.
    KadroTest::ScopedValue<bool> strtod(ConversionUtilities::s_UseStdlibStrtod, true);

    std::istringstream lines(run.output);
    std::string line;
    int checked = 0;
    while (std::getline(lines, line))
    {
        // The first field names the operation, operands follow, then the expected outcome or a
        // word such as ERR, OVF or RANGE. The check below covers three fields, so a line must also
        // carry whatever further fields its branch reads.
        std::vector<std::string> f = Split(line);
        ASSERT_GE(f.size(), 3u) << line;
        const std::string& op = f[0];
        ++checked;
        if ("parse" == op)
        {
            if ("RANGE" == f[2])
            {
                EXPECT_TDW_ERROR(Num(f[1]), KD_ERR_TDW_NUMERIC_RANGE);
                continue;
            }
            TDWExactNumericType value = Num(f[1]);
            EXPECT_EQ(f[3], Plain(value)) << line;
            EXPECT_EQ(std::stoi(f[4]), value.GetScale()) << line;
            EXPECT_EQ(std::stoi(f[5]), value.GetPrecision()) << line;
            // Printing and parsing again gives an equal value with the same key.
            TDWExactNumericType again = Num(Plain(value));
            EXPECT_EQ(0, again.Compare(value)) << line;
            EXPECT_EQ(Key(value), Key(again)) << line;
        }
        else if ("round" == op)
        {
            TDWExactNumericType value = Num(f[1]);
            int16_t scale = static_cast<int16_t>(std::stoi(f[2]));
            if ("ERR" == f[3])
            {
                EXPECT_TDW_ERROR(value.Round(scale), KD_ERR_TDW_NUMERIC_ARITHMETIC);
                continue;
            }
            value.Round(scale);
            EXPECT_EQ(f[3], Plain(value)) << line;
        }
        else if ("rescale" == op)
        {
            TDWExactNumericType value = Num(f[1]);
            bool overflow = false;
            bool truncated = value.SetScale(static_cast<int16_t>(std::stoi(f[2])), overflow);
            if ("OVF" == f[3])
            {
                EXPECT_TRUE(overflow) << line;
                continue;
            }
            EXPECT_FALSE(overflow) << line;
            EXPECT_EQ(f[3], Plain(value)) << line;
            EXPECT_EQ("1" == f[4], truncated) << line;
        }
        else if ("compare" == op)
        {
            EXPECT_EQ(std::stoi(f[3]), Num(f[1]).Compare(Num(f[2]))) << line;
            // Swapping the operands must flip the sign of the result, which catches a comparison
            // that treats its two sides differently.
            EXPECT_EQ(-std::stoi(f[3]), Num(f[2]).Compare(Num(f[1]))) << line;
            // Equal numbers may be written with different scales, yet must share key and hash.
            if ("0" == f[3])
            {
                EXPECT_EQ(Key(Num(f[1])), Key(Num(f[2]))) << line;
                EXPECT_EQ(Num(f[1]).Hash(11), Num(f[2]).Hash(11)) << line;
            }
        }
        else if ("add" == op)
        {
            if ("ERR" == f[3])
            {
                EXPECT_TDW_ERROR(Num(f[1]) + Num(f[2]), KD_ERR_TDW_NUMERIC_ARITHMETIC);
                continue;
            }
            EXPECT_EQ(f[3], Plain(Num(f[1]) + Num(f[2]))) << line;
        }
        else if ("int" == op)
        {
            TDWExactNumericType value = Num(f[1]);
            bool overflow = false;
            // Collects "value:flag" for the signed widths 8 to 64 and then the unsigned ones, in
            // the order of the oracle's fields from index 2. The flag is shared, so each entry is
            // stored before the next getter runs. On overflow an unsigned entry is written as 0
            // whatever was returned, whereas a signed one keeps the returned value.
            std::vector<std::string> got;
            long long i8 = value.GetInt8(overflow);
            got.push_back(std::to_string(i8) + ":" + (overflow ? "1" : "0"));
            long long i16 = value.GetInt16(overflow);
            got.push_back(std::to_string(i16) + ":" + (overflow ? "1" : "0"));
            long long i32 = value.GetInt32(overflow);
            got.push_back(std::to_string(i32) + ":" + (overflow ? "1" : "0"));
            long long i64 = value.GetInt64(overflow);
            got.push_back(std::to_string(i64) + ":" + (overflow ? "1" : "0"));
            unsigned long long u8 = value.GetUInt8(overflow);
            got.push_back(std::to_string(overflow ? 0 : u8) + ":" + (overflow ? "1" : "0"));
            unsigned long long u16 = value.GetUInt16(overflow);
            got.push_back(std::to_string(overflow ? 0 : u16) + ":" + (overflow ? "1" : "0"));
            unsigned long long u32 = value.GetUInt32(overflow);
            got.push_back(std::to_string(overflow ? 0 : u32) + ":" + (overflow ? "1" : "0"));
            unsigned long long u64 = value.GetUInt64(overflow);
            got.push_back(std::to_string(overflow ? 0 : u64) + ":" + (overflow ? "1" : "0"));
            for (size_t i = 0; i < got.size(); ++i)
            {
                EXPECT_EQ(f[2 + i], got[i]) << line << " width " << i;
            }
        }
        else if ("numeric" == op)
        {
            SQL_NUMERIC_STRUCT out;
            std::memset(&out, 0, sizeof(out));
            bool overflow = false;
            bool truncated = false;
            Num(f[1]).ToSqlNumericStruct(out, static_cast<int16_t>(std::stoi(f[2])),
                                         static_cast<int16_t>(std::stoi(f[3])), overflow, truncated);
            if ("OVF" == f[4])
            {
                EXPECT_TRUE(overflow) << line;
                continue;
            }
            EXPECT_FALSE(overflow) << line;
            // 16 bytes make 32 hex digits plus the terminator. Bytes are printed in stored order,
            // so 12345 starts with 3930. Each snprintf writes its own terminator, which the next
            // one overwrites.
            char hex[33];
            for (int i = 0; i < 16; ++i)
            {
                snprintf(hex + 2 * i, 3, "%02x", out.val[i]);
            }
            char got[128];
            snprintf(got, sizeof(got), "%d,%d,%d,%s,%d", out.sign, out.scale, out.precision, hex, truncated ? 1 : 0);
            EXPECT_EQ(f[4], got) << line;
        }
        else if ("double" == op)
        {
            bool overflow = false;
            double value = Num(f[1]).GetDouble(overflow);
            // Where Python reaches infinity, GetDouble reports overflow and returns 0.0.
            if ("inf" == f[2] || "-inf" == f[2])
            {
                EXPECT_TRUE(overflow) << line;
                EXPECT_EQ(0.0, value);
                continue;
            }
            EXPECT_FALSE(overflow) << line;
            EXPECT_EQ(std::strtod(f[2].c_str(), nullptr), value) << line;
        }
        else if ("fromdouble" == op)
        {
            // The input travels as the hex bit pattern and is copied into the double, so no
            // decimal reading can alter it on the way.
            uint64_t bits = std::stoull(f[1], nullptr, 16);
            double x;
            std::memcpy(&x, &bits, sizeof(x));
            EXPECT_EQ(f[2], Plain(TDWExactNumericType(x))) << line;
        }
        else if ("fromsingle" == op)
        {
            uint32_t bits = static_cast<uint32_t>(std::stoul(f[1], nullptr, 16));
            float x;
            std::memcpy(&x, &bits, sizeof(x));
            EXPECT_EQ(f[2], Plain(TDWExactNumericType(x))) << line;
        }
        else if ("single" == op)
        {
            // The leading 24 bits are rounded on the first dropped bit only: one unit in the
            // last place of freedom against the correctly rounded float.
            bool overflow = true;
            float value = Num(f[1]).GetSingle(overflow);
            EXPECT_FALSE(overflow) << line;
            uint32_t got;
            std::memcpy(&got, &value, sizeof(got));
            // For floats of the same sign, neighbouring values have neighbouring bit patterns, so
            // the difference of the patterns is the distance in last places. The 64-bit signed
            // type keeps the subtraction from wrapping.
            int64_t expected = static_cast<int64_t>(std::stoul(f[2], nullptr, 16));
            EXPECT_LE(std::llabs(static_cast<int64_t>(got) - expected), 1) << line;
        }
        else
        {
            // An operation without a branch here fails the test instead of being skipped silently.
            ADD_FAILURE() << "unknown case " << line;
        }
    }
    // Without this an oracle that exits normally but prints nothing would pass.
    EXPECT_GT(checked, 0) << "the oracle printed no case";
}
