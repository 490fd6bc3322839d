// Text into numbers and back, binary values as hexadecimal text and back, fixed-size images,
// character copies and transcoding, and GUID text.

#include "SqlToSqlTestSupport.h"

#include "Support/SupportException.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWGuid.h"

#include <cmath>
#include <limits>

using namespace SqlToSqlTest;

namespace
{
    // Adds text helpers to the fixture. Encodings are set on the metadata explicitly, because the
    // converters under test must read or write the bytes accordingly.
    class TextConvertersTest : public SqlToSqlFixture
    {
    protected:
        /// A character value in the given encoding holding the bytes.
        SqlData& Chars(TDWType in_type, const std::string& in_bytes, EncodingType in_encoding)
        {
            // The bytes are stored as given and then labelled; nothing is transcoded, so the
            // caller must pass bytes already in in_encoding.
            SqlData& value = Bytes(in_type, in_bytes);
            value.GetMetadata()->SetEncoding(in_encoding);
            return value;
        }

        SqlData& Narrow(const std::string& in_text) { return Chars(TDW_SQL_VARCHAR, in_text, ENC_UTF_8); }

        // Leaves the value without content; the conversion under test is expected to size and fill
        // it.
        SqlData& Target(TDWType in_type, EncodingType in_encoding)
        {
            SqlData& value = Value(in_type);
            value.GetMetadata()->SetEncoding(in_encoding);
            return value;
        }

        // Prints bytes as upper-case pairs parted by blanks, without a trailing blank: the bytes
        // 00 AB give "00 AB". An empty value gives an empty text.
        static std::string Hex(SqlData& in_value)
        {
            static const char digits[] = "0123456789ABCDEF";
            std::string text;
            // Unsigned bytes keep the shift below within 0 to 15. A negative signed char would
            // yield a negative index into digits.
            const unsigned char* bytes = static_cast<const unsigned char*>(in_value.GetBuffer());
            for (uint32_t i = 0; i < in_value.GetLength(); ++i)
            {
                // For AB the high half is 10, printed as 'A', and the low half is 11, printed as
                // 'B'.
                text += digits[bytes[i] >> 4];
                text += digits[bytes[i] & 15];
                text += ' ';
            }
            return text.empty() ? text : text.substr(0, text.size() - 1);
        }

        // ToCharArray hands back an array that the caller must delete and reports its length
        // through the first argument, so the text is copied before the array is freed.
        static std::string ExactText(const TDWExactNumericType& in_value)
        {
            size_t length = 0;
            char* text = in_value.ToCharArray(length, true);
            std::string result(text, length);
            delete[] text;
            return result;
        }
    };
}

// Pins the order of the rules. Blanks around the number are dropped but a tab is not, infinity and
// NaN words become range errors, and the fraction is cut before the range is checked: "-0.5" into
// an unsigned type stores 0 with CutUp, while "-1" is TooSmall.
TEST_F(TextConvertersTest, TextIntoIntegersFollowsTheExactNumberRules)
{
    struct Case
    {
        const char* m_text;
        TDWType m_target;
        Outcome m_outcome;
        // Compared only when something was stored; the 0 in rows that expect a refusal is a
        // filler.
        long long m_expected;
    };
    // "1.55e1" is 15.5, so 15 is stored with CutDown, and "1.5e1" is exactly 15 and reports
    // nothing. "Infin" counts as infinity although the word is incomplete, while "infx" does not.
    // The largest unsigned 64-bit number is expected as -1 because the check below reads its bits
    // as a signed long long.
    const Case cases[] = {
        {"   ", TDW_SQL_SINTEGER, InvalidChar(), 0},
        {"", TDW_SQL_SINTEGER, InvalidChar(), 0},
        {"  42  ", TDW_SQL_SINTEGER, None(), 42},
        {"\t42", TDW_SQL_SINTEGER, InvalidChar(), 0},
        {"inf", TDW_SQL_SINTEGER, TooLarge(), 0},
        {" Infin ", TDW_SQL_SINTEGER, TooLarge(), 0},
        {"INFINITY", TDW_SQL_SINTEGER, TooLarge(), 0},
        {"INFINITYX", TDW_SQL_SINTEGER, InvalidChar(), 0},
        {"infx", TDW_SQL_SINTEGER, InvalidChar(), 0},
        {"-INF", TDW_SQL_SINTEGER, TooSmall(), 0},
        {"nan", TDW_SQL_SINTEGER, RangeInvalid(), 0},
        {"1.5e1", TDW_SQL_SINTEGER, None(), 15},
        {"1.55e1", TDW_SQL_SINTEGER, CutDown(), 15},
        {"-1.55e1", TDW_SQL_SINTEGER, CutUp(), -15},
        {"5.00", TDW_SQL_SINTEGER, None(), 5},
        {"12abc", TDW_SQL_SINTEGER, InvalidChar(), 0},
        {"-1", TDW_SQL_UTINYINT, TooSmall(), 0},
        {"-0.5", TDW_SQL_UTINYINT, CutUp(), 0},
        {"256", TDW_SQL_UTINYINT, TooLarge(), 0},
        {"128", TDW_SQL_STINYINT, TooLarge(), 0},
        {"-128", TDW_SQL_STINYINT, None(), -128},
        {"18446744073709551615", TDW_SQL_UBIGINT, None(), -1},
        {"-9223372036854775808", TDW_SQL_SBIGINT, None(), std::numeric_limits<long long>::min()},
        {"9223372036854775808", TDW_SQL_SBIGINT, TooLarge(), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "'" << c.m_text << "' into " << c.m_target);
        SqlData& target = Value(c.m_target);
        EXPECT_EQ(c.m_outcome, Convert(Narrow(c.m_text), target));
        // A fractional cut is only a warning and the value is still stored, so it is checked just
        // like a clean success.
        if ("" == c.m_outcome.m_state || "01S07" == c.m_outcome.m_state)
        {
            long long stored = 0;
            // The buffer must be read at the width and signedness of the target type. The default
            // branch serves both 64-bit types.
            switch (c.m_target)
            {
            case TDW_SQL_UTINYINT:
                stored = Get<unsigned char>(target);
                break;
            case TDW_SQL_STINYINT:
                stored = Get<signed char>(target);
                break;
            case TDW_SQL_SINTEGER:
                stored = Get<int>(target);
                break;
            default:
                stored = Get<long long>(target);
                break;
            }
            EXPECT_EQ(c.m_expected, stored);
        }
    }
}

// Unlike the integer targets, floating-point ones can hold infinity and NaN, so these words
// convert without any outcome.
TEST_F(TextConvertersTest, TextIntoFloatingPointStoresTheSpecialValues)
{
    struct Case
    {
        const char* m_text;
        TDWType m_target;
        Outcome m_outcome;
        double m_expected; // NaN compares by kind
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 1E39 lies beyond the float range, which ends near 3.4E38, and is refused with the specifier
    // of its sign. The long integer row is the largest finite float written out, so the limit
    // itself counts as too large. Numbers too small to represent, such as 1E-50 for float or
    // 1e-400 for double, silently become 0.
    const Case cases[] = {
        {" 2.5 ", TDW_SQL_DOUBLE, None(), 2.5},
        {"inf", TDW_SQL_REAL, None(), inf},
        {"-INFINITY", TDW_SQL_DOUBLE, None(), -inf},
        {"NaN", TDW_SQL_REAL, None(), nan},
        {"nan", TDW_SQL_DOUBLE, None(), nan},
        {"1E39", TDW_SQL_REAL, TooLarge(), 0},
        {"-1E39", TDW_SQL_REAL, TooSmall(), 0},
        {"1E-50", TDW_SQL_REAL, None(), 0},
        {"340282346638528859811704183484516925440", TDW_SQL_REAL, TooLarge(), 0},
        {"1e400", TDW_SQL_DOUBLE, TooLarge(), 0},
        {"-1e400", TDW_SQL_FLOAT, TooSmall(), 0},
        {"1e-400", TDW_SQL_DOUBLE, None(), 0},
        {"", TDW_SQL_DOUBLE, InvalidChar(), 0},
        {"1.5x", TDW_SQL_DOUBLE, InvalidChar(), 0},
        {"INFINITYX", TDW_SQL_DOUBLE, InvalidChar(), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "'" << c.m_text << "' into " << c.m_target);
        SqlData& target = Value(c.m_target);
        EXPECT_EQ(c.m_outcome, Convert(Narrow(c.m_text), target));
        if (c.m_outcome == None())
        {
            // Widening float to double is exact, and the finite expectations, 2.5 and 0, are exact
            // in both types, so plain equality is enough below.
            const double stored = (TDW_SQL_REAL == c.m_target) ? Get<float>(target) : Get<double>(target);
            // NaN compares unequal to itself, so EXPECT_EQ could not succeed for it.
            if (std::isnan(c.m_expected))
            {
                EXPECT_TRUE(std::isnan(stored));
            }
            else
            {
                EXPECT_EQ(c.m_expected, stored);
            }
        }
        // Stands outside the success branch on purpose: the converted length is the size of the
        // target type even when the text was refused.
        EXPECT_EQ((TDW_SQL_REAL == c.m_target) ? 4 : 8, target.GetConvertedLength());
    }
}

// Contrasts two targets with rules of their own: a bit holds 0 or 1 after its fraction is cut, and
// an exact numeric is limited by its precision and scale.
TEST_F(TextConvertersTest, TextIntoBitAndExactNumerics)
{
    struct Case
    {
        const char* m_text;
        Outcome m_outcome;
        // -1 marks a refused row, in which the target must keep its earlier content.
        int m_bit;
    };
    // The cut comes before the range check, so "1.5" becomes 1 with a warning while "2" is too
    // large. Blank text gives RangeInvalid here, where the integer targets answer InvalidChar, and
    // infinity gives RangeInvalid too.
    const Case bits[] = {{"0", None(), 0},
                         {"1", None(), 1},
                         {" 1.0 ", None(), 1},
                         {"0.5", CutDown(), 0},
                         {"1.5", CutDown(), 1},
                         {"2", TooLarge(), -1},
                         {"-1", TooSmall(), -1},
                         {"   ", RangeInvalid(), -1},
                         {"inf", RangeInvalid(), -1},
                         {"NaN", RangeInvalid(), -1},
                         {"abc", InvalidChar(), -1}};
    for (const Case& c : bits)
    {
        SCOPED_TRACE(c.m_text);
        // 7 is a value no conversion to a bit produces, so finding it again proves that a refused
        // conversion wrote nothing.
        SqlData& bit = Fixed<unsigned char>(TDW_SQL_BIT, 7);
        EXPECT_EQ(c.m_outcome, Convert(Narrow(c.m_text), bit));
        EXPECT_EQ((c.m_bit < 0) ? 7 : c.m_bit, Get<unsigned char>(bit));
    }

    SqlData& numeric = Value(TDW_SQL_NUMERIC);
    // Precision 5 with scale 2 leaves three digits before the point. 123.456 loses its last digit
    // and fits as 123.45, but 1234.5 needs four whole digits and is too large.
    numeric.GetMetadata()->SetPrecision(5);
    numeric.GetMetadata()->SetScale(2);
    EXPECT_EQ(CutDown(), Convert(Narrow(" 123.456 "), numeric));
    EXPECT_EQ("123.45", ExactText(Get<TDWExactNumericType>(numeric)));
    EXPECT_EQ(TooLarge(), Convert(Narrow("1234.5"), numeric));
    EXPECT_EQ(InvalidChar(), Convert(Narrow("12,5"), numeric));
    EXPECT_EQ(InvalidChar(), Convert(Narrow(""), numeric));
    EXPECT_EQ(TooLarge(), Convert(Narrow("INF"), numeric));
    EXPECT_EQ(TooSmall(), Convert(Narrow("-inf"), numeric));
    EXPECT_EQ(RangeInvalid(), Convert(Narrow("nan"), numeric));
    // A number of 140 digits is answered with RangeInvalid and not with TooLarge, unlike the
    // merely oversized 1234.5 above.
    EXPECT_EQ(RangeInvalid(), Convert(Narrow(std::string(140, '9')), numeric));
    // The converted length is the size of the whole numeric object, not its digit count, and it
    // holds here although the last conversion was refused.
    EXPECT_EQ(static_cast<int64_t>(sizeof(TDWExactNumericType)), numeric.GetConvertedLength());
}

// Characters that have no single-byte form must end in InvalidChar for integer, bit and exact
// numeric targets alike, before any rule of the number itself applies.
TEST_F(TextConvertersTest, WideTextIsReadThroughItsSingleByteCopy)
{
    SqlData& integer = Value(TDW_SQL_SINTEGER);
    EXPECT_EQ(None(), Convert(Chars(TDW_SQL_WVARCHAR, Utf16(" 42 "), ENC_UTF_16LE), integer));
    EXPECT_EQ(42, Get<int>(integer));
    // U+FF11, a full-width digit, has no single-byte form; U+00E9 reaches the parser as one byte.
    EXPECT_EQ(InvalidChar(), Convert(Chars(TDW_SQL_WVARCHAR, std::string("\x11\xFF", 2), ENC_UTF_16LE), integer));
    // The bytes are '4' followed by U+00E9. The explicit length is needed because the zero bytes
    // would otherwise end the string early.
    EXPECT_EQ(InvalidChar(), Convert(Chars(TDW_SQL_WCHAR, std::string("4\0\xE9\0", 4), ENC_UTF_16LE), integer));
    SqlData& real = Value(TDW_SQL_REAL);
    // Three UTF-32LE units, twelve bytes, spell 2.5. The literal is split before the 5 because
    // "\0" directly followed by that digit would be read as one octal escape.
    EXPECT_EQ(None(), Convert(Chars(TDW_SQL_WLONGVARCHAR,
                                    std::string("2\0\0\0.\0\0\0"
                                                "5\0\0\0",
                                                12),
                                    ENC_UTF_32LE),
                              real));
    EXPECT_EQ(2.5f, Get<float>(real));
    SqlData& bit = Value(TDW_SQL_BIT);
    // The two bytes are U+0100 in little-endian order. Even the bit target, which reports blank
    // text as RangeInvalid, must answer InvalidChar here.
    EXPECT_EQ(InvalidChar(), Convert(Chars(TDW_SQL_WCHAR, std::string("\x00\x01", 2), ENC_UTF_16LE), bit));
    SqlData& numeric = Value(TDW_SQL_DECIMAL);
    EXPECT_EQ(InvalidChar(), Convert(Chars(TDW_SQL_WCHAR, std::string("\x00\x01", 2), ENC_UTF_16LE), numeric));
}

// Covers zero for each integer type and the extremes of several, where negating the smallest value
// or treating an unsigned one as signed would show.
TEST_F(TextConvertersTest, IntegersBecomeTheirWholeDecimalText)
{
    struct Case
    {
        TDWType m_source;
        // Two fields are needed because no single integer type here covers both the smallest
        // signed and the largest unsigned 64-bit value. The source type decides which one is read.
        long long m_signed;
        unsigned long long m_unsigned;
        const char* m_text;
    };
    const Case cases[] = {
        {TDW_SQL_STINYINT, 0, 0, "0"},
        {TDW_SQL_UTINYINT, 0, 0, "0"},
        {TDW_SQL_SSMALLINT, 0, 0, "0"},
        {TDW_SQL_USMALLINT, 0, 0, "0"},
        {TDW_SQL_SINTEGER, 0, 0, "0"},
        {TDW_SQL_UINTEGER, 0, 0, "0"},
        {TDW_SQL_SBIGINT, 0, 0, "0"},
        {TDW_SQL_UBIGINT, 0, 0, "0"},
        {TDW_SQL_STINYINT, -128, 0, "-128"},
        {TDW_SQL_SSMALLINT, -32768, 0, "-32768"},
        {TDW_SQL_SINTEGER, std::numeric_limits<int>::min(), 0, "-2147483648"},
        {TDW_SQL_SBIGINT, std::numeric_limits<long long>::min(), 0, "-9223372036854775808"},
        {TDW_SQL_UBIGINT, 0, std::numeric_limits<unsigned long long>::max(), "18446744073709551615"},
        {TDW_SQL_UTINYINT, 0, 255, "255"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_text);
        // A pointer, since a reference could not be bound later in the branches of the switch. The
        // fixture owns the value it points to.
        SqlData* source = nullptr;
        // Writes the number at the exact width of its type, so the converter finds the buffer as
        // the type prescribes. The default branch is the unsigned 64-bit type.
        switch (c.m_source)
        {
        case TDW_SQL_STINYINT:
            source = &Fixed<signed char>(c.m_source, static_cast<signed char>(c.m_signed));
            break;
        case TDW_SQL_UTINYINT:
            source = &Fixed<unsigned char>(c.m_source, static_cast<unsigned char>(c.m_unsigned));
            break;
        case TDW_SQL_SSMALLINT:
            source = &Fixed<short>(c.m_source, static_cast<short>(c.m_signed));
            break;
        case TDW_SQL_USMALLINT:
            source = &Fixed<unsigned short>(c.m_source, static_cast<unsigned short>(c.m_unsigned));
            break;
        case TDW_SQL_SINTEGER:
            source = &Fixed<int>(c.m_source, static_cast<int>(c.m_signed));
            break;
        case TDW_SQL_UINTEGER:
            source = &Fixed<unsigned int>(c.m_source, static_cast<unsigned int>(c.m_unsigned));
            break;
        case TDW_SQL_SBIGINT:
            source = &Fixed<long long>(c.m_source, c.m_signed);
            break;
        default:
            source = &Fixed<unsigned long long>(c.m_source, c.m_unsigned);
            break;
        }
        SqlData& narrow = Target(TDW_SQL_CHAR, ENC_UTF_8);
        EXPECT_EQ(None(), Convert(*source, narrow));
        EXPECT_EQ(c.m_text, Text(narrow));
        // The converted length counts bytes without a terminator: "-128" gives 4 here and 8 for
        // the UTF-16 target below.
        EXPECT_EQ(static_cast<int64_t>(std::strlen(c.m_text)), narrow.GetConvertedLength());
        SqlData& wide = Target(TDW_SQL_WVARCHAR, ENC_UTF_16LE);
        EXPECT_EQ(None(), Convert(*source, wide));
        EXPECT_EQ(Utf16(c.m_text), Text(wide));
        EXPECT_EQ(static_cast<int64_t>(2 * std::strlen(c.m_text)), wide.GetConvertedLength());
    }
    // The declared length of the target neither pads nor cuts.
    SqlData& declared = Target(TDW_SQL_CHAR, ENC_UTF_8);
    // The declared length is 3 while the text has five digits, and all five must arrive without a
    // truncation outcome.
    declared.GetMetadata()->SetLengthOrIntervalPrecision(3);
    EXPECT_EQ(None(), Convert(Fixed<int>(TDW_SQL_SINTEGER, 12345), declared));
    EXPECT_EQ("12345", Text(declared));
    SqlData& utf32 = Target(TDW_SQL_WCHAR, ENC_UTF_32LE);
    EXPECT_EQ(None(), Convert(Fixed<int>(TDW_SQL_SINTEGER, 42), utf32));
    // Two digits at four bytes each in UTF-32.
    EXPECT_EQ(8, utf32.GetConvertedLength());
}

// The expected texts fix the digit count and the exponent form, including the words for infinity
// and NaN, which the text parsers tested above accept again.
TEST_F(TextConvertersTest, FloatingPointTextHasItsSignificantDigitsAndAThreeDigitExponent)
{
    struct Case
    {
        TDWType m_source;
        double m_value;
        const char* m_text;
    };
    // The float nearest to 0.1 must print as "0.1", not with the extra digits that show once it is
    // widened to double. One third has fifteen digits. 1e20 prints as "1e+020", its exponent
    // padded to three digits, and 3000000000 as a float already takes the exponent form.
    const Case cases[] = {
        {TDW_SQL_REAL, 0.1, "0.1"},
        {TDW_SQL_DOUBLE, 1.0 / 3.0, "0.333333333333333"},
        {TDW_SQL_DOUBLE, 2.5, "2.5"},
        {TDW_SQL_DOUBLE, -2.5, "-2.5"},
        {TDW_SQL_DOUBLE, 100.0, "100"},
        {TDW_SQL_DOUBLE, 1e20, "1e+020"},
        {TDW_SQL_DOUBLE, 1e-20, "1e-020"},
        {TDW_SQL_DOUBLE, 1e100, "1e+100"},
        {TDW_SQL_REAL, 3000000000.0, "3e+009"},
        {TDW_SQL_FLOAT, std::numeric_limits<double>::infinity(), "INFINITY"},
        {TDW_SQL_REAL, -std::numeric_limits<double>::infinity(), "-INFINITY"},
        {TDW_SQL_DOUBLE, std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_text);
        // The cast to float happens before storing, so a REAL source holds the rounded float and
        // not the double from the table.
        SqlData& source = (TDW_SQL_REAL == c.m_source) ? Fixed<float>(c.m_source, static_cast<float>(c.m_value))
                                                       : Fixed<double>(c.m_source, c.m_value);
        SqlData& narrow = Target(TDW_SQL_VARCHAR, ENC_UTF_8);
        EXPECT_EQ(None(), Convert(source, narrow));
        EXPECT_EQ(c.m_text, Text(narrow));
        EXPECT_EQ(static_cast<int64_t>(std::strlen(c.m_text)), narrow.GetConvertedLength());
        SqlData& wide = Target(TDW_SQL_WVARCHAR, ENC_UTF_32LE);
        EXPECT_EQ(None(), Convert(source, wide));
        EXPECT_EQ(static_cast<int64_t>(4 * std::strlen(c.m_text)), wide.GetConvertedLength());
        // In UTF-32LE the first byte of the buffer is the code of the first ASCII character, so
        // this together with the length above gives a brief check of the wide text.
        EXPECT_EQ(c.m_text[0], static_cast<const char*>(wide.GetBuffer())[0]);
    }
}

// Trailing zeros belong to the value's scale: 12.50 must not shrink to 12.5 on its way to text.
TEST_F(TextConvertersTest, ExactNumericTextKeepsItsScaleAndSetsTheConvertedLength)
{
    SqlData& narrow = Target(TDW_SQL_CHAR, ENC_UTF_8);
    // Plants a length no conversion can yield, so the 5 expected below must have been written by
    // the converter.
    narrow.SetConvertedLength(-5);
    EXPECT_EQ(None(), Convert(Fixed(TDW_SQL_NUMERIC, TDWExactNumericType("12.50", 5, true)), narrow));
    EXPECT_EQ("12.50", Text(narrow));
    EXPECT_EQ(5, narrow.GetConvertedLength());
    SqlData& wide = Target(TDW_SQL_WCHAR, ENC_UTF_16LE);
    EXPECT_EQ(None(), Convert(Fixed(TDW_SQL_DECIMAL, TDWExactNumericType("-1.25", 5, true)), wide));
    EXPECT_EQ(Utf16("-1.25"), Text(wide));
    // Five characters, sign and point included, at two bytes each.
    EXPECT_EQ(10, wide.GetConvertedLength());
}

TEST_F(TextConvertersTest, TargetsWithAnAttachedBufferCannotBeResized)
{
    SqlTypeMetadataFactory& factory = m_metadataFactory;
    // Built by hand because Value asks for owned buffers. The metadata is declared before the data
    // so that it is destroyed after it.
    std::unique_ptr<SqlTypeMetadata> metadata(
        factory.CreateNewSqlTypeMetadata(SQL_VARCHAR, false, TDW_BUFFER_ATTACHED));
    std::unique_ptr<SqlData> attached(m_dataFactory.CreateNewSqlData(metadata.get()));
    // Four bytes would hold both "1" and "42", so the exceptions below stem from the buffer being
    // attached and not from lack of room.
    unsigned char buffer[4] = {'x', 'x', 'x', 'x'};
    attached->AttachBuffer(buffer, sizeof(buffer));
    EXPECT_THROW((void)Convert(Fixed<unsigned char>(TDW_SQL_BIT, 1), *attached), InvalidOperationException);
    EXPECT_THROW((void)Convert(Fixed<int>(TDW_SQL_SINTEGER, 42), *attached), InvalidOperationException);
    // The failed conversions must leave the caller's memory as it was.
    EXPECT_EQ('x', buffer[0]);
}

// Character targets receive the digit as text in their own encoding, so one bit takes one, two or
// four bytes, while a binary target receives the raw value.
TEST_F(TextConvertersTest, BitBecomesOneCharacterOrOneByte)
{
    SqlData& narrow = Target(TDW_SQL_VARCHAR, ENC_UTF_8);
    EXPECT_EQ(None(), Convert(Fixed<unsigned char>(TDW_SQL_BIT, 1), narrow));
    EXPECT_EQ("1", Text(narrow));
    EXPECT_EQ(1, narrow.GetConvertedLength());
    SqlData& utf16 = Target(TDW_SQL_WVARCHAR, ENC_UTF_16LE);
    EXPECT_EQ(None(), Convert(Fixed<unsigned char>(TDW_SQL_BIT, 0), utf16));
    // The length is spelled out because the literal's own zero byte would cut the expected string
    // to one character.
    EXPECT_EQ(std::string("0\0", 2), Text(utf16));
    EXPECT_EQ(2, utf16.GetConvertedLength());
    SqlData& utf32 = Target(TDW_SQL_WCHAR, ENC_UTF_32LE);
    EXPECT_EQ(None(), Convert(Fixed<unsigned char>(TDW_SQL_BIT, 1), utf32));
    EXPECT_EQ(4, utf32.GetConvertedLength());
    SqlData& binary = Value(TDW_SQL_VARBINARY);
    EXPECT_EQ(None(), Convert(Fixed<unsigned char>(TDW_SQL_BIT, 0), binary));
    // The byte is the value 00, not the character '0', which would show as 30.
    EXPECT_EQ("00", Hex(binary));
    EXPECT_EQ(1, binary.GetConvertedLength());
}

TEST_F(TextConvertersTest, FixedSizeValuesBecomeTheirBinaryImage)
{
    SqlData& integer = Value(TDW_SQL_VARBINARY);
    // A declared length of 100 must not pad the image; four bytes are expected below.
    integer.GetMetadata()->SetLengthOrIntervalPrecision(100);
    EXPECT_EQ(None(), Convert(Fixed<int>(TDW_SQL_SINTEGER, 1), integer));
    // The integer 1 in little-endian order, as it lies in memory.
    EXPECT_EQ("01 00 00 00", Hex(integer));
    EXPECT_EQ(4, integer.GetConvertedLength());
    SqlData& dbl = Value(TDW_SQL_BINARY);
    EXPECT_EQ(None(), Convert(Fixed<double>(TDW_SQL_DOUBLE, 1.0), dbl));
    // 1.0 is 3FF0000000000000 as an IEEE double, shown here from its lowest byte.
    EXPECT_EQ("00 00 00 00 00 00 F0 3F", Hex(dbl));
    TDWTime time;
    time.m_hour = 13;
    time.m_minute = 45;
    time.m_second = 30;
    time.m_fraction = 500000000;
    SqlData& timeImage = Value(TDW_SQL_BINARY);
    EXPECT_EQ(None(), Convert(Fixed(TDW_SQL_TYPE_TIME, time), timeImage));
    // Hour 13, minute 45 and second 30 take two bytes each: 0D 00, 2D 00 and 1E 00. The fraction
    // 500000000 is 1DCD6500 in hexadecimal and follows as 00 65 CD 1D. Ten bytes in all means no
    // padding between or after the fields.
    EXPECT_EQ("0D 00 2D 00 1E 00 00 65 CD 1D", Hex(timeImage));
    EXPECT_EQ(10, timeImage.GetConvertedLength());
    SqlData& dateImage = Value(TDW_SQL_LONGVARBINARY);
    EXPECT_EQ(None(), Convert(Fixed(TDW_SQL_TYPE_DATE, TDWDate{2024, 2, 29}), dateImage));
    // The year 2024 is 07E8, hence E8 07, followed by month 2 and day 29, which is 1D.
    EXPECT_EQ("E8 07 02 00 1D 00", Hex(dateImage));
}

// Each byte becomes two upper-case digits, and the way back accepts either case. Text that breaks
// off or holds a foreign character keeps the bytes decoded before it.
TEST_F(TextConvertersTest, BinaryAndHexadecimalTextConvertBothWays)
{
    SqlData& narrow = Target(TDW_SQL_VARCHAR, ENC_UTF_8);
    EXPECT_EQ(None(), Convert(Bytes(TDW_SQL_VARBINARY, std::string("\x00\xAB\x7F", 3)), narrow));
    EXPECT_EQ("00AB7F", Text(narrow));
    EXPECT_EQ(6, narrow.GetConvertedLength());
    SqlData& wide = Target(TDW_SQL_WVARCHAR, ENC_UTF_16LE);
    EXPECT_EQ(None(), Convert(Bytes(TDW_SQL_BINARY, std::string("\x00\xAB\x7F", 3)), wide));
    EXPECT_EQ(Utf16("00AB7F"), Text(wide));
    EXPECT_EQ(12, wide.GetConvertedLength());
    SqlData& empty = Target(TDW_SQL_CHAR, ENC_UTF_8);
    EXPECT_EQ(None(), Convert(Bytes(TDW_SQL_BINARY, ""), empty));
    EXPECT_EQ("", Text(empty));

    struct Case
    {
        std::string m_text;
        Outcome m_outcome;
        const char* m_bytes;
    };
    // "12 4" stores 12 and then fails on the blank. "0x1F" fails in its very first pair, so no
    // prefix notation is understood.
    const Case cases[] = {{"00ab7F", None(), "00 AB 7F"},
                          {"", None(), ""},
                          // A lone last digit cannot be stored.
                          {"ABC", InvalidChar(), "AB"},
                          {"A", InvalidChar(), ""},
                          {"0x1F", InvalidChar(), ""},
                          {"12 4", InvalidChar(), "12"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_text);
        SqlData& binary = Value(TDW_SQL_VARBINARY);
        EXPECT_EQ(c.m_outcome, Convert(Narrow(c.m_text), binary));
        // Compares only as many characters as the row expects, so the content behind the point of
        // failure is left open.
        EXPECT_EQ(c.m_bytes, Hex(binary).substr(0, std::strlen(c.m_bytes)));
        // Half the text length, rounded down, even when the text is refused: "ABC" reports 1 byte,
        // and "0x1F" reports 2 although none was decoded.
        EXPECT_EQ(static_cast<int64_t>(c.m_text.size() / 2), binary.GetConvertedLength());
    }
    SqlData& fromWide = Value(TDW_SQL_BINARY);
    EXPECT_EQ(None(), Convert(Chars(TDW_SQL_WCHAR, Utf16("0aFF"), ENC_UTF_16LE), fromWide));
    EXPECT_EQ("0A FF", Hex(fromWide));
    // '0' is followed by U+0100, which is no hexadecimal digit. The wide form must be refused just
    // like the narrow one.
    EXPECT_EQ(InvalidChar(), Convert(Chars(TDW_SQL_WCHAR, std::string("0\0\x00\x01", 4), ENC_UTF_16LE), fromWide));
}

TEST_F(TextConvertersTest, CharacterValuesAreCopiedOrTranscodedWhole)
{
    SqlData& empty = Target(TDW_SQL_CHAR, ENC_UTF_8);
    EXPECT_EQ(None(), Convert(Narrow(""), empty));
    EXPECT_EQ(0u, empty.GetLength());
    EXPECT_EQ(0, empty.GetConvertedLength());

    SqlData& shortTarget = Target(TDW_SQL_CHAR, ENC_UTF_8);
    // A declared length of 5 does not cut the ten characters, nor does it cause a StringCut
    // outcome.
    shortTarget.GetMetadata()->SetLengthOrIntervalPrecision(5);
    EXPECT_EQ(None(), Convert(Narrow("0123456789"), shortTarget));
    EXPECT_EQ("0123456789", Text(shortTarget));

    SqlData& binary = Value(TDW_SQL_VARBINARY);
    // Zero bytes at both ends show that binary copies go by length and not by a terminator.
    EXPECT_EQ(None(), Convert(Bytes(TDW_SQL_BINARY, std::string("\x00\x01\x00", 3)), binary));
    EXPECT_EQ("00 01 00", Hex(binary));

    // UTF-8 e-acute and euro sign into UTF-16LE: two bytes a character.
    SqlData& utf16 = Target(TDW_SQL_WVARCHAR, ENC_UTF_16LE);
    // Held in a variable, unlike in Convert, because the test needs to use one converter twice.
    AutoPtr<ISqlToSqlConverter> transcoder =
        m_factory.CreateNewSqlToSqlConverter(Narrow("\xC3\xA9\xE2\x82\xAC"), utf16, &m_listener);
    // The source is a new value with the same content as the one the converter was created for.
    // The temporary result lives until the end of the full expression, so Summarize may read it
    // through Get.
    EXPECT_EQ(None(), Summarize(transcoder->Convert(Narrow("\xC3\xA9\xE2\x82\xAC"), utf16).Get()));
    // U+00E9 becomes E9 00 and U+20AC becomes AC 20, so five bytes of UTF-8 turn into four.
    EXPECT_EQ(std::string("\xE9\x00\xAC\x20", 4), Text(utf16));
    EXPECT_EQ(4, utf16.GetConvertedLength());
    // The same converter serves the next value.
    EXPECT_EQ(None(), Summarize(transcoder->Convert(Narrow("ab"), utf16).Get()));
    EXPECT_EQ(Utf16("ab"), Text(utf16));

    SqlData& latin1 = Target(TDW_SQL_CHAR, ENC_LATIN1);
    EXPECT_EQ(None(), Convert(Chars(TDW_SQL_WCHAR, std::string("\xE9\x00", 2), ENC_UTF_16LE), latin1));
    // Narrowing works for a character the single-byte target can express: E9 00 shrinks to the one
    // byte E9.
    EXPECT_EQ("\xE9", Text(latin1));
}

// Converts each accepted spelling to a GUID and prints it again, so that all of them must end in
// the same plain upper-case form.
TEST_F(TextConvertersTest, GuidTextParsesInEveryAcceptedFormAndPrintsInUpperCase)
{
    const std::string plain = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    // Lower-case digits, braces, surrounding blanks and the escape form with the lower-case word
    // guid are all allowed.
    const char* const accepted[] = {"6F9619FF-8B86-D011-B42D-00C04FC964FF", "6f9619ff-8b86-d011-b42d-00c04fc964ff",
                                    "{6F9619FF-8B86-D011-B42D-00C04FC964FF}",
                                    "  6F9619FF-8B86-D011-B42D-00C04FC964FF  ",
                                    "{guid '6F9619FF-8B86-D011-B42D-00C04FC964FF'}"};
    for (const char* text : accepted)
    {
        SCOPED_TRACE(text);
        SqlData& guid = Value(TDW_SQL_GUID);
        EXPECT_EQ(None(), Convert(Narrow(text), guid));
        // The length reported for a GUID value, pinned here and again for the plain copy at the
        // end; the printed text has 36 characters.
        EXPECT_EQ(20, guid.GetConvertedLength());
        SqlData& back = Target(TDW_SQL_CHAR, ENC_UTF_8);
        EXPECT_EQ(None(), Convert(guid, back));
        EXPECT_EQ(plain, Text(back));
        EXPECT_EQ(36, back.GetConvertedLength());
    }
    // In order: a missing first hyphen, the non-hexadecimal digit G, a last group of eleven
    // digits, empty text, the keyword in capitals, and an unknown keyword. Malformed GUID text is
    // a range error here, not InvalidChar.
    const char* const refused[] = {
        "6F9619FF8B86-D011-B42D-00C04FC964FF",           "6F9619FF-8B86-D011-B42D-00C04FC964FG",
        "6F9619FF-8B86-D011-B42D-00C04FC964F",           "",
        "{GUID '6F9619FF-8B86-D011-B42D-00C04FC964FF'}", "{xxxx '6F9619FF-8B86-D011-B42D-00C04FC964FF'}"};
    for (const char* text : refused)
    {
        SCOPED_TRACE(text);
        SqlData& guid = Value(TDW_SQL_GUID);
        EXPECT_EQ(RangeInvalid(), Convert(Narrow(text), guid));
    }
    SqlData& guid = Value(TDW_SQL_GUID);
    EXPECT_EQ(None(), Convert(Chars(TDW_SQL_WVARCHAR, Utf16(plain), ENC_UTF_16LE), guid));
    // A wide character without a single-byte form is InvalidChar, unlike malformed GUID text. The
    // same value is printed below and must still give the earlier GUID, so the refusal may not
    // alter it.
    EXPECT_EQ(InvalidChar(), Convert(Chars(TDW_SQL_WVARCHAR, std::string("\x00\x01", 2), ENC_UTF_16LE), guid));
    SqlData& wide = Target(TDW_SQL_WCHAR, ENC_UTF_16LE);
    EXPECT_EQ(None(), Convert(guid, wide));
    EXPECT_EQ(Utf16(plain), Text(wide));
    // Thirty-six characters at two bytes each.
    EXPECT_EQ(72, wide.GetConvertedLength());
    SqlData& copy = Value(TDW_SQL_GUID);
    EXPECT_EQ(None(), Convert(guid, copy));
    EXPECT_TRUE(Get<TDWGuid>(copy) == Get<TDWGuid>(guid));
    EXPECT_EQ(20, copy.GetConvertedLength());
}
