/*
 * Converts single ODBC C values to SQL data and checks the SQLSTATE and the stored result, mostly
 * from tables of border cases. A test makes a source and a target through the fixture, adjusts
 * their metadata, passes both to Run and then reads the target; metadata must be set before Run,
 * which converts by it. An empty state means success, a state starting with 01 a warning with
 * usable data, and one starting with 22 a refusal. Some tests change process-wide switches through
 * a scoped guard, so that later conversions see the old setting again.
 */
#include "CToSqlTestSupport.h"

#include "Support/ConversionUtilities.h"
#include "Support/TypedDataWrapper/Conversion/ConversionHelpers.h"
#include "Support/TypedDataWrapper/Conversion/NumericTypesConversion.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace Kadro::Support;

namespace
{
    ::testing::Environment* const s_platform = ::testing::AddGlobalTestEnvironment(new CToSqlTest::PlatformEnvironment);

    // Adds the step that the text tests share: convert into a character column and hand back state
    // and text as one pair, so that a single comparison covers both.
    class CToSqlConversionTest : public CToSqlTest::Fixture
    {
    protected:
        /// Text into a text column of in_length characters: SQLSTATE and text.
        std::pair<std::string, std::string> ToText(SqlCData& in_source, int16_t in_sqlType, uint64_t in_length)
        {
            SqlData& target = Target(in_sqlType, in_length);
            std::string state = Run(in_source, target);
            // The text is read on success or after a warning such as 01004. After an error such as
            // 22003 it is left empty, so tables expect "" there. The test for an empty state comes
            // first and guards the access to its first character.
            return {state, state.empty() || '0' == state[0] ? Bytes(target) : std::string()};
        }
    };

    /// Restores a process switch when the test ends.
    class ScopedSwitch
    {
    public:
        // The old value is saved in the initializer list, before the body overwrites the switch.
        // Saving it in the body after the assignment would restore the new value.
        ScopedSwitch(bool& io_switch, bool in_value) : m_switch(io_switch), m_old(io_switch) { io_switch = in_value; }
        ~ScopedSwitch() { m_switch = m_old; }

    private:
        // A reference to the switch itself, which must outlive this object; the switches used here
        // are static members.
        bool& m_switch;
        bool m_old;
    };

    // The interval type stays zero, as the kind is given by the C type passed along with the
    // structure. The fraction counts in units of the precision set later: 7 at precision 3 is
    // .007.
    SQL_INTERVAL_STRUCT DayToSecond(uint32_t d, uint32_t h, uint32_t m, uint32_t s, uint32_t f, bool negative)
    {
        SQL_INTERVAL_STRUCT value{};
        value.interval_sign = negative ? 1 : 0;
        value.intval.day_second = {d, h, m, s, f};
        return value;
    }
}

TEST_F(CToSqlConversionTest, IntegerBoundsAreComparedExactly)
{
    struct Case
    {
        int16_t cType;
        // Wide enough for all the C types in the table; it is narrowed to the matching type when
        // the source is made.
        long long value;
        int16_t sqlType;
        const char* state;
        // Compared when the state is empty; the zeros in the refused rows are placeholders.
        long long stored;
    };
    // Each limit is paired with its neighbour: -2147483648 fits INTEGER and -2147483649 does not.
    // TINYINT is signed here, so 128 is refused, and BIT takes 1 but neither 2 nor -1.
    const Case cases[] = {
        {SQL_C_SBIGINT, -2147483649LL, SQL_INTEGER, "22003", 0},
        {SQL_C_SBIGINT, -2147483648LL, SQL_INTEGER, "", -2147483648LL},
        {SQL_C_SBIGINT, 2147483648LL, SQL_INTEGER, "22003", 0},
        {SQL_C_SSHORT, -129, SQL_TINYINT, "22003", 0},
        {SQL_C_SSHORT, 128, SQL_TINYINT, "22003", 0},
        {SQL_C_SSHORT, 127, SQL_TINYINT, "", 127},
        {SQL_C_SLONG, 2, SQL_BIT, "22003", 0},
        {SQL_C_SLONG, -1, SQL_BIT, "22003", 0},
        {SQL_C_SLONG, 1, SQL_BIT, "", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.cType << " " << c.value << " -> " << c.sqlType);
        // The cast decides how many bytes SourceOf sees, and these must match the C type. An
        // int64_t labelled SQL_C_SSHORT would not be a valid source.
        SqlCData& source = (SQL_C_SBIGINT == c.cType)  ? SourceOf(c.cType, static_cast<int64_t>(c.value))
                           : (SQL_C_SSHORT == c.cType) ? SourceOf(c.cType, static_cast<int16_t>(c.value))
                                                       : SourceOf(c.cType, static_cast<int32_t>(c.value));
        SqlData& target = Target(c.sqlType);
        EXPECT_EQ(c.state, Run(source, target));
        if (0 == *c.state)
        {
            // Zeroed first, because the copy fills just the target's length in bytes, the low ones
            // on a little-endian machine.
            long long stored = 0;
            std::memcpy(&stored, target.GetBuffer(), target.GetLength());
            // Four copied bytes are not sign-extended: -2147483648 would read as 2147483648. The
            // cast to 32 bits brings the sign back. The other stored values are not negative and
            // need none.
            EXPECT_EQ(c.stored, (SQL_INTEGER == c.sqlType) ? static_cast<int32_t>(stored) : stored);
        }
    }
    // 2^63 is out of range for the signed 64-bit target.
    EXPECT_EQ("22003", Run(SourceOf(SQL_C_UBIGINT, uint64_t(1) << 63), Target(SQL_BIGINT)));
}

TEST_F(CToSqlConversionTest, IntegersAsTextKeepEveryIntegerDigit)
{
    // The smallest 64-bit value has 19 digits and a sign, exactly 20 characters. With 19, an
    // integer digit would be lost, which is an error and not a truncation warning.
    EXPECT_EQ(std::make_pair(std::string(""), std::string("-9223372036854775808")),
              ToText(SourceOf(SQL_C_SBIGINT, std::numeric_limits<int64_t>::min()), SQL_CHAR, 20));
    EXPECT_EQ("22003", ToText(SourceOf(SQL_C_SBIGINT, std::numeric_limits<int64_t>::min()), SQL_CHAR, 19).first);
    SqlCData& scaled = SourceOf(SQL_C_SSHORT, static_cast<int16_t>(-12345));
    // Scale 2 turns -12345 into -123.45, which has 7 characters. In a column of 6 the last
    // fraction digit is dropped with 01004.
    scaled.GetMetadata()->SetScale(2);
    EXPECT_EQ(std::make_pair(std::string("01004"), std::string("-123.4")), ToText(scaled, SQL_VARCHAR, 6));
}

// Casting a NaN or an out-of-range double to an integer is undefined in C++, so the range has to
// be checked before the cast. The table puts such values against each kind of target.
TEST_F(CToSqlConversionTest, FloatingPointNeverReachesAnUndefinedCast)
{
    struct Case
    {
        double value;
        int16_t sqlType;
        const char* state;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // -1e300 is refused by REAL but -infinity is accepted, since a float can hold infinity.
    // 2147483647.0 is the last double with an integer value that fits INTEGER. 1.5 into BIT is no
    // range error: the fraction is dropped with 01S07. Interval targets report 22015 instead of
    // 22003.
    const Case cases[] = {
        {1e300, SQL_REAL, "22003"},
        {-1e300, SQL_REAL, "22003"},
        {-inf, SQL_REAL, ""},
        {nan, SQL_INTEGER, "22003"},
        {nan, SQL_BIT, "22003"},
        {inf, SQL_BIGINT, "22003"},
        {-inf, SQL_SMALLINT, "22003"},
        {18446744073709551616.0, SQL_BIGINT, "22003"},
        {-129.0, SQL_TINYINT, "22003"},
        {2147483648.0, SQL_INTEGER, "22003"},
        {2147483647.0, SQL_INTEGER, ""},
        {inf, SQL_NUMERIC, "22003"},
        {nan, SQL_INTERVAL_DAY, "22015"},
        {inf, SQL_INTERVAL_SECOND, "22015"},
        {1.5, SQL_BIT, "01S07"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.value << " -> " << c.sqlType);
        EXPECT_EQ(c.state, Run(SourceOf(SQL_C_DOUBLE, c.value), Target(c.sqlType)));
    }
    SqlData& big = Target(SQL_NUMERIC);
    big.GetMetadata()->SetPrecision(20);
    SqlData& unsignedBig = m_factory.GetCToSqlBuilder(TDW_C_DOUBLE, TDW_SQL_UBIGINT) ? Target(SQL_BIGINT) : big;
    (void)unsignedBig;
}

// A float bound as an exact number goes with its shortest digits (0.1, not the double's binary
// tail; the text form leaves out the leading zero), padded to the bound scale; digits past that scale stay, with 01S07,
// for the target's own type to round (a client that binds as described loses none); integer digits past the precision
// less the scale are out of range.
TEST_F(CToSqlConversionTest, AFloatIntoAnExactNumberKeepsItsShortestDigits)
{
    // NUMERIC(21,0) takes 1e20 with its 21 digits and refuses 1e21 with 22. NUMERIC(5,1) leaves 5
    // - 1 = 4 integer digits, so 12345.5 is refused although only one fraction digit is asked for.
    struct Case
    {
        double value;
        // Sends the value as a float. Its shortest digits are those of the float:
        // 0.3333333432674408 goes as .33333334, not with the digits of the double.
        bool single;
        int16_t precision;
        int16_t scale;
        const char* state;
        // Null where the conversion is refused and there is no number to read.
        const char* text;
    } const cases[] = {
        {0.1234567891, false, 28, 6, "01S07", ".1234567891"},
        {12.34, false, 19, 2, "", "12.34"},
        {1234.56, false, 19, 2, "", "1234.56"},
        {0.1, false, 28, 6, "", ".100000"},
        {2.5, false, 20, 0, "01S07", "2.5"},
        {-0.5, false, 5, 1, "", "-.5"},
        {1e20, false, 21, 0, "", "100000000000000000000"},
        {1e21, false, 21, 0, "22003", nullptr},
        {12345.5, false, 5, 1, "22003", nullptr},
        {0.1, true, 10, 2, "", ".10"},
        {0.3333333432674408, true, 10, 2, "01S07", ".33333334"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.value << " into (" << c.precision << "," << c.scale << ")");
        // The arguments after the type are length, precision and scale; an exact number has no use
        // for the length.
        SqlData& target = Target(SQL_NUMERIC, 0, c.precision, c.scale);
        const std::string state = c.single ? Run(SourceOf(SQL_C_FLOAT, static_cast<float>(c.value)), target)
                                           : Run(SourceOf(SQL_C_DOUBLE, c.value), target);
        EXPECT_EQ(c.state, state);
        if (nullptr == c.text)
            continue;
        size_t length = 0;
        // The returned array is owned here, and its length comes back through the first argument.
        // The string is built from both, so no terminator is relied on.
        std::unique_ptr<char[]> text(Value<TDWExactNumericType>(target).ToCharArray(length, false));
        EXPECT_EQ(c.text, std::string(text.get(), length));
    }
}

// Fraction digits may go with a warning. Integer digits and the exponent may not, because the
// shortened text would still read as a number, but a different one.
TEST_F(CToSqlConversionTest, ApproximateTextCutsOnlyFractionDigits)
{
    struct Case
    {
        double value;
        uint64_t length;
        const char* state;
        const char* text;
    };
    // 123.456 in 5 characters is 123.4; with a sign the same width leaves "-123." and its point.
    // 1.25e20 is 1.25e+020 in full, 9 characters; for 7 the fraction and its point go, which
    // leaves 1e+020. Infinity is refused rather than cut.
    const Case cases[] = {
        {0.1, 10, "", "0.1"},
        {1e15, 10, "", "1e+015"},
        {3e9, 24, "", "3000000000"},
        {123.456, 5, "01S07", "123.4"},
        {-123.456, 5, "01S07", "-123."},
        {123456, 3, "22003", ""},
        {1e20, 5, "22003", ""}, // the exponent cannot be kept: never '1e+02'
        {1.25e20, 7, "01S07", "1e+020"},
        {std::numeric_limits<double>::quiet_NaN(), 10, "", "NaN"},
        {std::numeric_limits<double>::infinity(), 5, "22003", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.value << " into " << c.length);
        EXPECT_EQ(std::make_pair(std::string(c.state), std::string(c.text)),
                  ToText(SourceOf(SQL_C_DOUBLE, c.value), SQL_VARCHAR, c.length));
    }
    // The largest float needs more digits than fit: sign, 3.40 and the four characters after the e
    // make exactly 10.
    EXPECT_EQ(std::make_pair(std::string("01S07"), std::string("-3.40e+038")),
              ToText(SourceOf(SQL_C_FLOAT, -std::numeric_limits<float>::max()), SQL_VARCHAR, 10));
    // A float switches to the exponent form earlier than a double: the same 3e9 is written as
    // 3000000000 from a double in the table above.
    EXPECT_EQ(std::make_pair(std::string(""), std::string("3e+009")),
              ToText(SourceOf(SQL_C_FLOAT, 3e9f), SQL_VARCHAR, 14));
}

TEST_F(CToSqlConversionTest, TextToNumbers)
{
    struct Case
    {
        const char* text;
        int16_t sqlType;
        const char* state;
    };
    // Blanks around a number are trimmed, a tab is not. 1e39 is too large for REAL, but the tiny
    // 1e-39 is accepted. INFIN is read as infinity while "in" is not. A lost fraction is 22001 for
    // INTEGER but 01S07 for BIT. The GUID escape is accepted in lower case alone.
    const Case cases[] = {
        {"  12.5  ", SQL_REAL, ""},
        {"\t12.5", SQL_REAL, "22018"},
        {"1e39", SQL_REAL, "22003"},
        {"-1e39", SQL_REAL, "22003"},
        {"1e-39", SQL_REAL, ""},
        {"1e400", SQL_DOUBLE, "22003"},
        {"in", SQL_DOUBLE, "22018"},
        {"INFIN", SQL_DOUBLE, ""},
        {"INFINITY", SQL_NUMERIC, "22003"},
        {"NaN", SQL_INTEGER, "22003"},
        {"1.5", SQL_INTEGER, "22001"},
        {"3000000000", SQL_INTEGER, "22003"},
        {"0.5", SQL_BIT, "01S07"},
        {"2", SQL_BIT, "22003"},
        {"", SQL_BIT, "22003"},
        {"yes", SQL_BIT, "22018"},
        {"{GUID '12345678-9ABC-DEF0-0102-030405060708'}", SQL_GUID, "22003"},
        {"{guid '12345678-9ABC-DEF0-0102-030405060708'}", SQL_GUID, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.state, Run(Text(c.text), Target(c.sqlType)));
    }
    SqlData& real = Target(SQL_REAL);
    EXPECT_EQ("", Run(Text("  12.5  "), real));
    // 12.5 has an exact binary form, so comparing floats for equality is sound here.
    EXPECT_EQ(12.5f, Value<float>(real));
    SqlData& numeric = Target(SQL_NUMERIC, 0, 5, 1);
    // Text is stricter than a double or a numeric structure: a digit past the scale is refused
    // with 22003, where those go whole with 01S07.
    EXPECT_EQ("22003", Run(Text("1.25"), numeric));
    // DECIMAL keeps its declared precision as NUMERIC does.
    EXPECT_EQ("22003", Run(Text("12345.6"), Target(SQL_DECIMAL, 0, 3, 1)));
    // 21 digits against a precision of 20, then the same with a sign, which does not count as a
    // digit, and then the 20 digits that just fit.
    EXPECT_EQ("22003", Run(Text("123456789012345678901"), Target(SQL_DECIMAL, 0, 20, 0)));
    EXPECT_EQ("22003", Run(Text("-123456789012345678901"), Target(SQL_DECIMAL, 0, 20, 0)));
    EXPECT_EQ("", Run(Text("12345678901234567890"), Target(SQL_DECIMAL, 0, 20, 0)));
    // 12345.6 uses all of DECIMAL(6,1): five integer digits and one fraction digit.
    SqlData& decimal = Target(SQL_DECIMAL, 0, 6, 1);
    EXPECT_EQ("", Run(Text("12345.6"), decimal));
    size_t length = 0;
    std::unique_ptr<char[]> text(Value<TDWExactNumericType>(decimal).ToCharArray(length, false));
    EXPECT_EQ("12345.6", std::string(text.get(), length));
}

// A numeric structure fitted to the column's scale keeps within the column's precision, also when
// the structure's own precision is the same: 38 digits at scale 2 are 40.
TEST_F(CToSqlConversionTest, NumericStructuresKeepTheColumnsPrecision)
{
    struct Case
    {
        int16_t sqlType;
        int16_t precision;
        int16_t scale;
        const char* digits; ///< the structure's value, scale 0
        const char* state;
    };
    // Fitting to the scale appends zeros, and these count. 36 nines at scale 2 make 38 digits and
    // fit. 12345 in NUMERIC(5,1) becomes 12345.0 with six digits and is refused, while 1234
    // becomes 1234.0 with five.
    const Case cases[] = {
        {SQL_NUMERIC, 38, 2, "99999999999999999999999999999999999999", "22003"},
        {SQL_DECIMAL, 38, 2, "99999999999999999999999999999999999999", "22003"},
        {SQL_NUMERIC, 38, 2, "999999999999999999999999999999999999", ""},
        {SQL_NUMERIC, 38, 0, "99999999999999999999999999999999999999", ""},
        {SQL_DECIMAL, 20, 0, "123456789012345678901", "22003"},
        {SQL_DECIMAL, 20, 0, "12345678901234567890", ""},
        {SQL_NUMERIC, 5, 1, "12345", "22003"},
        {SQL_NUMERIC, 5, 1, "1234", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.digits) + " into " + std::to_string(c.sqlType) + "(" + std::to_string(c.precision) +
                     "," + std::to_string(c.scale) + ")");
        // The digits as a little-endian 128-bit magnitude.
        SQL_NUMERIC_STRUCT numeric{};
        // The precision is that of the structure, not of the column. A sign of 1 means positive in
        // this ODBC structure, and the scale stays 0 from the initializer.
        numeric.precision = 38;
        numeric.sign = 1;
        // Each digit multiplies the whole number by ten and adds itself, lowest byte first. After
        // "25" the first byte is 25; a following 6 gives 25 * 10 + 6 = 256, which stores 0 and
        // carries 1 into the second byte.
        for (const char* d = c.digits; *d; ++d)
        {
            unsigned carry = static_cast<unsigned>(*d - '0');
            for (unsigned char& byte : numeric.val)
            {
                // At most 255 * 10 + 9 = 2559, so the carry never exceeds 9. Nothing is lost past
                // the sixteenth byte, since 38 digits stay below 2^128.
                const unsigned next = byte * 10u + carry;
                byte = static_cast<unsigned char>(next & 0xFF);
                carry = next >> 8;
            }
        }
        SqlCData& source = SourceOf(SQL_C_NUMERIC, numeric);
        // The source's metadata carries precision and scale too, and is set to agree with the
        // structure.
        source.GetMetadata()->SetPrecision(38);
        source.GetMetadata()->SetScale(0);
        EXPECT_EQ(c.state, Run(source, Target(c.sqlType, 0, c.precision, c.scale)));
    }
}

// An exact number with digits past the bound scale goes whole, with 01S07, for the target's own
// type to round (0.1234567891 bound as the NUMERIC(28,6) a numeric marker is described as loses
// none); trailing zeros past it are dropped without a warning; integer digits past the precision
// less the scale are out of range.
TEST_F(CToSqlConversionTest, AnExactNumberPastTheBoundScaleGoesWhole)
{
    // 1500 at scale 3 is 1.500 and is padded to 1.500000. 15000 at scale 4 is 1.5000 and loses its
    // zeros silently. 123456 at scale 1 is 12345.6, one integer digit too many for NUMERIC(5,1);
    // at scale 2 it is 1234.56, which fits and keeps both fraction digits.
    struct Case
    {
        SQLSMALLINT sqlType;
        int16_t precision;
        int16_t scale;
        // The value without its decimal point; cScale says how many of its digits are the
        // fraction.
        unsigned long long magnitude;
        int16_t cScale;
        const char* state;
        const char* text;
    } const cases[] = {
        {SQL_NUMERIC, 28, 6, 1234567891ULL, 10, "01S07", ".1234567891"},
        {SQL_DECIMAL, 38, 2, 12345ULL, 3, "01S07", "12.345"},
        {SQL_NUMERIC, 28, 6, 1500ULL, 3, "", "1.500000"},
        {SQL_NUMERIC, 5, 1, 15000ULL, 4, "", "1.5"},
        {SQL_NUMERIC, 5, 1, 123456ULL, 1, "22003", nullptr},
        {SQL_NUMERIC, 5, 1, 123456ULL, 2, "01S07", "1234.56"},
        {SQL_NUMERIC, 5, 1, 123456ULL, 3, "01S07", "123.456"},
        {SQL_DECIMAL, 4, 2, 123456ULL, 3, "22003", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.magnitude) + "e-" + std::to_string(c.cScale) + " into " +
                     std::to_string(c.sqlType) + "(" + std::to_string(c.precision) + "," + std::to_string(c.scale) +
                     ")");
        SQL_NUMERIC_STRUCT numeric{};
        numeric.precision = 38;
        numeric.scale = static_cast<SQLSCHAR>(c.cScale);
        numeric.sign = 1;
        // Spreads the 64-bit magnitude over the low 8 bytes, lowest first. The upper 8 of the 16
        // bytes stay zero from the initializer.
        for (size_t i = 0; i < 8; ++i)
            numeric.val[i] = static_cast<SQLCHAR>((c.magnitude >> (8 * i)) & 0xFF);
        SqlCData& source = SourceOf(SQL_C_NUMERIC, numeric);
        source.GetMetadata()->SetPrecision(38);
        // Must equal the scale stored in the structure, so that both descriptions of the source
        // agree.
        source.GetMetadata()->SetScale(c.cScale);
        SqlData& target = Target(c.sqlType, 0, c.precision, c.scale);
        EXPECT_EQ(c.state, Run(source, target));
        if (nullptr == c.text)
            continue;
        size_t length = 0;
        std::unique_ptr<char[]> text(Value<TDWExactNumericType>(target).ToCharArray(length, false));
        EXPECT_EQ(c.text, std::string(text.get(), length));
    }
}

TEST_F(CToSqlConversionTest, HexTextNeverSendsUnsetBytes)
{
    struct Case
    {
        const char* text;
        const char* state;
        // Null where the text is refused. The expected bytes are read as a C string, so a case
        // with a zero byte in it would be compared short.
        const char* bytes;
    };
    // A prefix followed by blanks is an empty value, but the bare prefix is refused. Four pairs
    // fill the column of 4 bytes exactly, and a fifth is 22001 instead of being cut.
    const Case cases[] = {
        {"0x0aFF", "", "\x0a\xff"},
        {"0x  ", "", ""},
        {"0x", "22018", nullptr},
        {"ABC", "22018", nullptr},   // an odd digit
        {"AB CD", "22018", nullptr}, // a blank inside the pairs
        {" ABCD", "22018", nullptr}, // a leading blank
        {"AAGG", "22018", nullptr},
        {"AABBCCDDEE", "22001", nullptr}, // more pairs than the column holds
        {"AABBCCDD", "", "\xaa\xbb\xcc\xdd"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Made anew for each case, so the bytes compared come from this conversion and not from
        // the one before.
        SqlData& target = Target(SQL_VARBINARY, 4);
        EXPECT_EQ(c.state, Run(Text(c.text), target));
        if (nullptr != c.bytes)
        {
            EXPECT_EQ(std::string(c.bytes), Bytes(target));
        }
    }
}

TEST_F(CToSqlConversionTest, TextToDatesAndIntervals)
{
    struct Case
    {
        const char* text;
        int16_t sqlType;
        const char* state;
    };
    // 2024 is a leap year and 2023 is not. A timestamp with a time of day does not go into a DATE:
    // 22008. Hour 24 and month 12 are refused, as is a blank after the sign. 9999999999 does not
    // fit the 32-bit field, and ten fraction digits are too many.
    const Case cases[] = {
        {"2024-02-29", SQL_TYPE_DATE, ""},
        {"2023-02-29", SQL_TYPE_DATE, "22018"},
        {"{d '2024-01-15'}", SQL_TYPE_DATE, ""},
        {"{D '2024-01-15'}", SQL_TYPE_DATE, "22018"},
        {"{ts '2024-01-15 10:00:00'}", SQL_TYPE_DATE, "22008"},
        {"2024-01-15", SQL_TYPE_TIME, "22018"},
        {"2024-01-15 24:00:00", SQL_TYPE_TIMESTAMP, "22018"},
        {"5x", SQL_INTERVAL_DAY, "22018"},
        {"123", SQL_INTERVAL_DAY, "22015"},
        {"1:30", SQL_INTERVAL_HOUR, "22015"},
        {"3-12", SQL_INTERVAL_YEAR_TO_MONTH, "22018"},
        {"12.1234567890", SQL_INTERVAL_SECOND, "22015"},
        {"- 5", SQL_INTERVAL_DAY, "22018"},
        {"9999999999", SQL_INTERVAL_SECOND, "22015"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.state, Run(Text(c.text), Target(c.sqlType)));
    }
    SqlData& days = Target(SQL_INTERVAL_DAY, 2);
    // 24 hours make a whole day, so 1 day 24 hours goes into a DAY column as 2 without loss.
    EXPECT_EQ("", Run(Text("1 24"), days));
    EXPECT_EQ(2u, Value<TDWSingleFieldInterval>(days).m_value);
    SqlData& seconds = Target(SQL_INTERVAL_SECOND, 2, 6);
    EXPECT_EQ("", Run(Text("12.5"), seconds));
    EXPECT_EQ(12u, Value<TDWSecondInterval>(seconds).m_second);
    // The fraction is scaled to the column's precision of 6: .5 becomes 500000.
    EXPECT_EQ(500000u, Value<TDWSecondInterval>(seconds).m_fraction);
    SqlData& dayToSecond = Target(SQL_INTERVAL_DAY_TO_SECOND, 2, 6);
    // Fields past their range are carried upwards. 61 seconds are 1 minute and 1 second, 61 + 1
    // minutes are 1 hour and 2 minutes, 25 + 1 hours are 1 day and 2 hours, so the result is 2
    // days 02:02:01.
    EXPECT_EQ("", Run(Text("1 25:61:61"), dayToSecond));
    const TDWDaySecondInterval& carried = Value<TDWDaySecondInterval>(dayToSecond);
    EXPECT_EQ(2u, carried.m_day);
    EXPECT_EQ(2u, carried.m_hour);
    EXPECT_EQ(2u, carried.m_minute);
    EXPECT_EQ(1u, carried.m_second);
}

TEST_F(CToSqlConversionTest, IntervalsMoveBetweenKindsWithChecks)
{
    SQL_INTERVAL_STRUCT dayHour{};
    dayHour.intval.day_second.day = 1;
    dayHour.intval.day_second.hour = 2;
    SqlData& hours = Target(SQL_INTERVAL_HOUR, 2);
    // One day and 2 hours are 26 hours. The same value is then refused by a DAY column, which
    // would have to drop the 2 hours.
    EXPECT_EQ("", Run(SourceOf(SQL_C_INTERVAL_DAY_TO_HOUR, dayHour), hours));
    EXPECT_EQ(26u, Value<TDWSingleFieldInterval>(hours).m_value);
    EXPECT_EQ("22015", Run(SourceOf(SQL_C_INTERVAL_DAY_TO_HOUR, dayHour), Target(SQL_INTERVAL_DAY, 2)));

    SQL_INTERVAL_STRUCT bigDay{};
    // 3000000 days are 4320000000 minutes, more than 32 bits hold. Wrapped they would be 25032704,
    // which has 8 digits and would pass the column's leading precision of 9, so the product must
    // be checked before it is narrowed.
    bigDay.intval.day_second.day = 3000000;
    SqlData& minutes = Target(SQL_INTERVAL_MINUTE, 9);
    EXPECT_EQ("22015", Run(SourceOf(SQL_C_INTERVAL_DAY, bigDay), minutes));
    // A refused interval leaves the value at zero instead of a partial result.
    EXPECT_EQ(0u, Value<TDWSingleFieldInterval>(minutes).m_value);

    SQL_INTERVAL_STRUCT second{};
    // 100 seconds are too many for the seconds field of a DAY TO SECOND value and are spread to 1
    // minute 40 seconds.
    second.intval.day_second.second = 100;
    SqlData& spread = Target(SQL_INTERVAL_DAY_TO_SECOND, 2, 6);
    EXPECT_EQ("", Run(SourceOf(SQL_C_INTERVAL_SECOND, second), spread));
    EXPECT_EQ(1u, Value<TDWDaySecondInterval>(spread).m_minute);
    EXPECT_EQ(40u, Value<TDWDaySecondInterval>(spread).m_second);
}

TEST_F(CToSqlConversionTest, IntervalTextAndItsLengthArithmetic)
{
    SqlCData& source = SourceOf(SQL_C_INTERVAL_DAY_TO_SECOND, DayToSecond(3, 4, 5, 6, 7, false));
    // For an interval source this is the precision of the leading field, and the precision set
    // next counts the fraction digits. Without padding the leading 5 has no effect on the text:
    // the day stays "3".
    source.GetMetadata()->SetLengthOrIntervalPrecision(5);
    source.GetMetadata()->SetPrecision(3);
    EXPECT_EQ(std::make_pair(std::string(""), std::string("3 04:05:06.007")), ToText(source, SQL_VARCHAR, 40));

    SqlCData& negative = SourceOf(SQL_C_INTERVAL_DAY_TO_SECOND, DayToSecond(3, 4, 5, 6, 7, true));
    negative.GetMetadata()->SetLengthOrIntervalPrecision(5);
    negative.GetMetadata()->SetPrecision(3);
    {
        // Pads the day to its precision of 5 digits, with the sign in front and not counted. The
        // block ends the guard, so the next conversion writes the short form again.
        ScopedSwitch pad(ConversionUtilities::s_padIntervalLeadingField, true);
        EXPECT_EQ(std::make_pair(std::string(""), std::string("-00003 04:05:06.007")),
                  ToText(negative, SQL_VARCHAR, 40));
    }
    // The text -3 04:05:06.007 has 15 characters and is refused as a whole by a column of 10,
    // since a cut interval would be another value.
    EXPECT_EQ("22001", ToText(negative, SQL_VARCHAR, 10).first);

    // A leading precision whose text size would wrap is refused, never used as a size.
    SqlCData& huge = SourceOf(SQL_C_INTERVAL_DAY_TO_SECOND, DayToSecond(3, 4, 5, 6, 7, false));
    huge.GetMetadata()->SetLengthOrIntervalPrecision(~uint64_t(0));
    huge.GetMetadata()->SetPrecision(3);
    EXPECT_EQ("22015", ToText(huge, SQL_VARCHAR, 40).first);
}

TEST_F(CToSqlConversionTest, DatesTimesAndGuidsAsText)
{
    // Laid out like the ODBC date structure, a signed 16-bit year followed by two unsigned 16-bit
    // fields, because the converter reads the raw bytes.
    struct
    {
        int16_t year;
        uint16_t month;
        uint16_t day;
    } date{2024, 2, 29}, old{-44, 3, 15}, bad{2023, 2, 29};
    EXPECT_EQ(std::make_pair(std::string(""), std::string("2024-02-29")),
              ToText(SourceOf(SQL_C_TYPE_DATE, date), SQL_CHAR, 20));
    // A negative year gets a sign in front of its four padded digits, 11 characters in all.
    EXPECT_EQ(std::make_pair(std::string(""), std::string("-0044-03-15")),
              ToText(SourceOf(SQL_C_TYPE_DATE, old), SQL_CHAR, 20));
    EXPECT_EQ("22008", ToText(SourceOf(SQL_C_TYPE_DATE, bad), SQL_CHAR, 20).first);
    // The date needs 10 characters. It is refused in 8, as cutting it would drop part of the day.
    EXPECT_EQ("22003", ToText(SourceOf(SQL_C_TYPE_DATE, date), SQL_CHAR, 8).first);

    // The first three fields are stored lowest byte first, so 78 56 34 12 reads as 12345678. The
    // last eight bytes are written in the order in which they stand.
    const unsigned char guid[16] = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(std::make_pair(std::string(""), std::string("12345678-9ABC-DEF0-0102-030405060708")),
              ToText(Source(SQL_C_GUID, guid, 16), SQL_VARCHAR, 40));
    // A GUID text is never cut: a short column refuses it as string right truncation.
    EXPECT_EQ("22001", ToText(Source(SQL_C_GUID, guid, 16), SQL_VARCHAR, 35).first);
    // The driver manager's encoding and the column's are set alike, so the 36 characters of the
    // GUID take 2 bytes each: 72.
    kadro_wstring::s_driverManagerEncoding = ENC_UTF_16LE;
    SqlData& wide = Target(SQL_WVARCHAR, 40);
    wide.GetMetadata()->SetEncoding(ENC_UTF_16LE);
    EXPECT_EQ("", Run(Source(SQL_C_GUID, guid, 16), wide));
    EXPECT_EQ(72u, wide.GetLength());
}

TEST_F(CToSqlConversionTest, CharacterCopiesRefuseWhatDoesNotFit)
{
    EXPECT_EQ(std::make_pair(std::string(""), std::string("0123456789")), ToText(Text("0123456789"), SQL_VARCHAR, 10));
    // The column's byte limit is its length times the most bytes a code point takes (4 in UTF-8).
    EXPECT_EQ("22001", ToText(Text(std::string(41, 'a')), SQL_VARCHAR, 10).first);
    // Forty one-byte characters pass a column of 10 because bytes are checked, not characters: 10
    // * 4 = 40.
    EXPECT_EQ("", ToText(Text(std::string(40, 'a')), SQL_VARCHAR, 10).first);
}

// The error comes first in one half and last in the other, so keeping simply the first or the last
// result would fail one of them.
TEST_F(CToSqlConversionTest, SeveralOutcomesHandBackTheMostSevere)
{
    SingleRowConversionListener listener;
    listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
    listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION());
    // The listener hands its result over to the caller and is then used again for the next posts.
    AutoPtr<ConversionResult> kept = listener.Take();
    EXPECT_EQ("22003", CToSqlTest::StateOf(kept.Get()));
    listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION());
    listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION_ERR());
    kept = listener.Take();
    EXPECT_EQ("22001", CToSqlTest::StateOf(kept.Get()));
}

TEST_F(CToSqlConversionTest, ExactNumericTextAndItsSwitches)
{
    struct Case
    {
        // The value is sign * digits / 10^scale, so a negative scale appends zeros: 12 at scale -2
        // is 1200.
        uint64_t digits;
        int scale;
        int16_t sign;
        bool leadingZero;
        bool truncateZero;
        int64_t capacity;
        const char* state;
        const char* text;
    };
    // 123.45 in 5 characters is 123.4, in 4 it is 123 without a dangling point, and in 2 an
    // integer digit would go: 22003. A zero of scale 3 is "0" when zeros are truncated, otherwise
    // .000, or 0.000 with the leading zero. In 2 characters .000 becomes .0 with a warning.
    const Case cases[] = {
        {150, 2, 1, false, true, 10, "", "1.50"},
        {5, 3, -1, false, true, 10, "", "-.005"},
        {5, 3, -1, true, true, 10, "", "-0.005"},
        {12, -2, 1, false, true, 10, "", "1200"},
        {12345, 2, 1, false, true, 5, "01004", "123.4"},
        {12345, 2, 1, false, true, 4, "01004", "123"},
        {12345, 2, 1, false, true, 2, "22003", ""},
        {12, -2, 1, false, true, 3, "22003", ""},
        {0, 3, 1, false, true, 10, "", "0"},
        {0, 3, 1, false, false, 10, "", ".000"},
        {0, 3, 1, true, false, 10, "", "0.000"},
        {0, 3, 1, false, false, 2, "01004", ".0"},
        {0, 3, 1, false, true, 0, "22003", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sign * static_cast<long long>(c.digits) << "e-" << c.scale << " into "
                                        << c.capacity);
        // Both guards live for one pass of the loop, so no case inherits the switches of the one
        // before.
        ScopedSwitch leading(ConversionUtilities::s_keepNumstringLeadingZero, c.leadingZero);
        ScopedSwitch zero(ConversionUtilities::s_numstringTruncateZero, c.truncateZero);
        const TDWExactNumericType value(c.digits, c.scale, c.sign);
        // Larger than the greatest capacity in the table, so the length passed in is the limit
        // under test and not the array.
        char buffer[16] = {};
        // Goes in as the capacity and comes back as the text's length. A refusal leaves it
        // unchanged, which the last branch checks.
        int64_t length = c.capacity;
        SingleRowConversionListener listener;
        NumericTypesConversion::ConvertExactNumericToChar(&value, 0, buffer, length, listener, false);
        AutoPtr<ConversionResult> result = listener.Take();
        EXPECT_EQ(c.state, CToSqlTest::StateOf(result.Get()));
        if (nullptr == result.Get() || 'S' == CToSqlTest::StateOf(result.Get())[0] ||
            '0' == CToSqlTest::StateOf(result.Get())[0])
        {
            // Built with the returned length, so the check does not depend on a terminator.
            EXPECT_EQ(c.text, std::string(buffer, static_cast<size_t>(length)));
        }
        else
        {
            EXPECT_EQ(c.capacity, length);
        }
    }
}

TEST_F(CToSqlConversionTest, LeadingFieldAndSignHelpers)
{
    char buffer[16];
    {
        ScopedSwitch pad(ConversionUtilities::s_padIntervalLeadingField, true);
        // Padding fills up to the precision: 5 at precision 3 is 005 behind the sign. It never
        // shortens, so 1234 at precision 2 keeps its four digits.
        EXPECT_STREQ("-005", GetLeadingIntervalField(5, true, 3, buffer, 16));
        EXPECT_STREQ("1234", GetLeadingIntervalField(1234, false, 2, buffer, 16));
    }
    // The guard is gone, and the same arguments now give the unpadded field. Zero still gives one
    // digit, even at precision 0.
    EXPECT_STREQ("-5", GetLeadingIntervalField(5, true, 3, buffer, 16));
    EXPECT_STREQ("0", GetLeadingIntervalField(0, false, 0, buffer, 16));

    struct Case
    {
        const char* text;
        bool positive;
        const char* rest;
    };
    // Blanks before the sign are dropped and the sign is consumed, but a blank after it stays in
    // the rest. Text without a sign, blank or empty counts as positive.
    const Case cases[] = {{"   -12", false, "12"}, {"+ 7", true, " 7"}, {"    ", true, ""}, {"", true, ""}};
    for (const Case& c : cases)
    {
        // A copy of the pointer, because the call moves both text and length past what it has
        // trimmed.
        const char* text = c.text;
        size_t length = std::strlen(text);
        EXPECT_EQ(c.positive, LTrimAndGetSign(text, length)) << c.text;
        EXPECT_EQ(c.rest, std::string(text, length)) << c.text;
    }
}

// Values that go to text and come back through the text parsers arrive unchanged.
TEST_F(CToSqlConversionTest, RoundTripsThroughText)
{
    // The two limits are the critical values: the digits of the smallest one, read without its
    // sign, do not fit a signed 64-bit number.
    const int64_t integers[] = {0, -1, 42, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
    for (int64_t value : integers)
    {
        SCOPED_TRACE(value);
        const std::string text = ToText(SourceOf(SQL_C_SBIGINT, value), SQL_VARCHAR, 20).second;
        SqlData& back = Target(SQL_BIGINT);
        EXPECT_EQ("", Run(Text(text), back));
        EXPECT_EQ(value, Value<long long>(back));
    }

    const unsigned char guid[16] = {0xEF, 0xBE, 0xAD, 0xDE, 0x34, 0x12, 0x78, 0x56, 9, 8, 7, 6, 5, 4, 3, 2};
    const std::string guidText = ToText(Source(SQL_C_GUID, guid, 16), SQL_VARCHAR, 36).second;
    SqlData& guidBack = Target(SQL_GUID);
    EXPECT_EQ("", Run(Text(guidText), guidBack));
    // Compares the value that went through text with a direct conversion of the same bytes, so
    // both paths must agree on the byte order of each field.
    EXPECT_EQ(GuidTypesConversion::ToTDWGuid(guid), Value<TDWGuid>(guidBack));

    // Laid out like the ODBC timestamp structure: six 16-bit fields and then a 32-bit fraction in
    // nanoseconds.
    struct
    {
        int16_t year;
        uint16_t month, day, hour, minute, second;
        uint32_t fraction;
    } stamp{2024, 1, 2, 3, 4, 5, 123456789};
    SqlCData& stampSource = SourceOf(SQL_C_TYPE_TIMESTAMP, stamp);
    // Nine fraction digits are needed on both sides, here and at the target below, for 123456789
    // to survive.
    stampSource.GetMetadata()->SetPrecision(9);
    const std::pair<std::string, std::string> stampText = ToText(stampSource, SQL_VARCHAR, 40);
    EXPECT_EQ("2024-01-02 03:04:05.123456789", stampText.second);
    SqlData& stampBack = Target(SQL_TYPE_TIMESTAMP, 0, 9);
    EXPECT_EQ("", Run(Text(stampText.second), stampBack));
    EXPECT_EQ(123456789u, Value<TDWTimestamp>(stampBack).m_fraction);
    EXPECT_EQ(5u, Value<TDWTimestamp>(stampBack).m_second);

    SqlCData& interval = SourceOf(SQL_C_INTERVAL_DAY_TO_SECOND, DayToSecond(3, 4, 5, 6, 7, true));
    interval.GetMetadata()->SetLengthOrIntervalPrecision(5);
    interval.GetMetadata()->SetPrecision(3);
    const std::string intervalText = ToText(interval, SQL_VARCHAR, 40).second;
    // Takes the source's precisions, 5 for the days and 3 for the fraction, so that .007 comes
    // back as 7.
    SqlData& intervalBack = Target(SQL_INTERVAL_DAY_TO_SECOND, 5, 3);
    EXPECT_EQ("", Run(Text(intervalText), intervalBack));
    const TDWDaySecondInterval& back = Value<TDWDaySecondInterval>(intervalBack);
    EXPECT_EQ(3u, back.m_day);
    EXPECT_EQ(6u, back.m_second);
    EXPECT_EQ(7u, back.m_fraction);
    // The sign is kept apart from the fields, which are unsigned, so it has to be checked by
    // itself.
    EXPECT_TRUE(back.m_isNegative);
}
