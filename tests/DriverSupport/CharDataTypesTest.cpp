/*
 * Checks values that keep a text form and a binary form side by side, and their conversion to and
 * from narrow and wide application buffers. Attaching text makes the text current; asking for the
 * binary value parses that text and hands out a writable reference; the next conversion to
 * characters then prints the binary form again. The fixture's helpers drive these steps and hold
 * the metadata and text copies that the values point to. Truncation and range problems come back
 * as a ConversionResult, where a null result means success, while unparsable text and fields too
 * wide to print raise ErrorException.
 */
#include "DriverSupport/DSCharDataTypes.h"

#include "DriverSupport/DSCharConverter.h"
#include "DriverSupportTestSupport.h"
#include "Support/ErrorException.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"

#include <sqlext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace Kadro::Support;
using namespace Kadro::DriverSupport;
using namespace DSTest;

namespace
{
    class CharDataTypesTest : public ::testing::Test
    {
    protected:
        CharDataTypesTest()
        {
            m_metadataFactory.SetSqlDataTypeUtilities(&m_sqlUtilities);
            m_cMetadataFactory.SetSqlCDataTypeUtilities(&m_cUtilities);
        }

        // Each call makes new metadata, so setting a precision for one case does not leak into the
        // next. The fixture keeps ownership and the pointer stays good until the test ends.
        SqlTypeMetadata* Metadata(int16_t in_sqlType)
        {
            m_metadata.emplace_back(m_metadataFactory.CreateNewSqlTypeMetadata(in_sqlType, false, TDW_BUFFER_OWNED));
            return m_metadata.back().get();
        }

        // Wraps the buffer without copying it, so the caller must keep it alive. The length
        // describes source text; targets leave it at 0, because their capacity is given to the
        // converter instead.
        std::unique_ptr<SqlCData> CData(int16_t in_cType, void* in_buffer, int64_t in_length = 0)
        {
            std::unique_ptr<SqlCData> data(new SqlCData(m_cMetadataFactory, in_cType));
            data->SetDataPtr(static_cast<unsigned char*>(in_buffer));
            data->SetLength(in_length);
            return data;
        }

        /// The value's text as a 1-byte application buffer of the given length receives it.
        std::string Text(SqlData& in_value, int64_t in_bufferLength = 256)
        {
            // At least one byte is allocated, so a zero or negative length still yields a usable
            // pointer.
            std::vector<char> buffer(static_cast<size_t>(in_bufferLength > 0 ? in_bufferLength : 1), '#');
            std::unique_ptr<SqlCData> target = CData(SQL_C_CHAR, buffer.data());
            DSCharConverter converter(in_bufferLength);
            AutoPtr<ConversionResult> result = converter.Convert(in_value, *target);
            // Any result, even a truncation warning, fails the test here, so cases that expect one
            // call the converter themselves.
            EXPECT_EQ(nullptr, result.Get());
            return std::string(buffer.data());
        }

        /// Attaches the text (copied into memory the test keeps, without a terminator).
        void SetText(SqlData& io_value, std::string const& in_text)
        {
            // The spare byte is left unset: a parser that ignores the length finds no terminator
            // to stop it.
            m_texts.emplace_back(new char[in_text.size() + 1]);
            std::memcpy(m_texts.back().get(), in_text.data(), in_text.size());
            std::unique_ptr<SqlCData> source =
                CData(SQL_C_CHAR, m_texts.back().get(), static_cast<int64_t>(in_text.size()));
            // Length 0 does no harm in this direction: the source carries its own length, and the
            // converter's buffer length matters only when writing to the application.
            DSCharConverter converter(0);
            EXPECT_EQ(nullptr, converter.Convert(*source, io_value).Get());
        }

        // The factories hold pointers to these two utilities, so the utilities are declared first
        // and destroyed last.
        SqlDataTypeUtilities m_sqlUtilities;
        SqlCDataTypeUtilities m_cUtilities;
        SqlTypeMetadataFactory m_metadataFactory;
        SqlCTypeMetadataFactory m_cMetadataFactory;
        std::vector<std::unique_ptr<SqlTypeMetadata>> m_metadata;
        // Attached narrow text is not copied by the value, so every text lives here until the test
        // ends, even after a later SetText replaces it.
        std::vector<std::unique_ptr<char[]>> m_texts;
    };

    // Goes through GetBuffer, which parses newer text first (and can throw) and marks the value as
    // handed out. The cast is unchecked, so T must be the structure that belongs to the value's
    // SQL type.
    template <typename T>
    T& Value(SqlData& io_data)
    {
        return *static_cast<T*>(io_data.GetBuffer());
    }
}

TEST_F(CharDataTypesTest, BitTextReadsZeroOnlyForALeadingZero)
{
    // Only the first character decides: "01" reads 0 although it ends in 1, while the empty text
    // and "f" read 1 because neither starts with '0'.
    struct Case
    {
        char const* text;
        unsigned expected;
    } const cases[] = {{"0", 0}, {"1", 1}, {"t", 1}, {"", 1}, {"01", 0}, {"f", 1}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        DSCharBitType bit(Metadata(SQL_BIT));
        SetText(bit, c.text);
        EXPECT_EQ(c.expected, Value<uint8_t>(bit));
    }
}

TEST_F(CharDataTypesTest, ABinaryValueChangedAfterItWasHandedOutIsPrintedAgain)
{
    DSCharBitType bit(Metadata(SQL_BIT));
    SetText(bit, "1");
    EXPECT_EQ("1", Text(bit));
    // The write itself cannot be noticed; it is the GetBuffer call inside Value that sets the flag
    // and causes the reprint below.
    Value<uint8_t>(bit) = 0;
    EXPECT_TRUE(bit.IsValueHandedOut());
    EXPECT_EQ("0", Text(bit));
    // Printing clears the flag, so a later change has to fetch the buffer again to be seen.
    EXPECT_FALSE(bit.IsValueHandedOut());
    EXPECT_FALSE(bit.IsTextNewer());
    EXPECT_TRUE(bit.OwnsText());
}

TEST_F(CharDataTypesTest, TimeKeepsHoursMinutesAndSecondsOnly)
{
    DSCharTimeType time(Metadata(SQL_TYPE_TIME));
    SetText(time, "12:34:56.789");
    TDWTime& value = Value<TDWTime>(time);
    EXPECT_EQ(12, value.m_hour);
    EXPECT_EQ(34, value.m_minute);
    EXPECT_EQ(56, value.m_second);
    EXPECT_EQ(0u, value.m_fraction);
    // The binary value was handed out above, so this text is printed from it and the ".789" of the
    // original is gone.
    EXPECT_EQ("12:34:56", Text(time));
    // Each change goes through a fresh GetBuffer, as the binary value's users take it.
    TDWTime& changed = Value<TDWTime>(time);
    changed.m_hour = 7;
    changed.m_minute = 5;
    changed.m_second = 0;
    EXPECT_EQ("07:05:00", Text(time));
    // Single-digit fields are padded with a zero, which keeps the text at eight characters.
    EXPECT_EQ(8u, time.GetTextLength());
}

// The five characters sit in a six-byte allocation, so a parser that assumed the full hh:mm:ss
// form would run off its end.
TEST_F(CharDataTypesTest, ATimeTextShorterThanEightCharactersFailsWithoutReadingPastIt)
{
    DSCharTimeType time(Metadata(SQL_TYPE_TIME));
    SetText(time, "12:34");
    EXPECT_THROW(time.GetBuffer(), ErrorException);
    // A failed parse changes no flag: the text is still the current form and no binary value
    // counts as handed out.
    EXPECT_TRUE(time.IsTextNewer());
    EXPECT_FALSE(time.IsValueHandedOut());
}

// The initialisers run day, hour, minute, second, fraction, sign. The fraction counts units of the
// last digit the precision allows, so 5 at precision 3 prints as ".005". A zero fraction prints no
// point at all, even at precision 6, and days are not padded.
TEST_F(CharDataTypesTest, DaySecondIntervalsPrintSignDaysClockAndFraction)
{
    struct Case
    {
        char const* name;
        TDWDaySecondInterval value;
        int16_t precision;
        char const* expected;
    } const cases[] = {
        {"negative, no fraction", {1, 2, 3, 4, 0, true}, 6, "-1 02:03:04"},
        {"fraction right-aligned in the precision", {0, 0, 0, 1, 5, false}, 3, "0 00:00:01.005"},
        {"many days", {123456, 23, 59, 59, 999999, false}, 6, "123456 23:59:59.999999"},
        {"the widest day count, negative, with a fraction",
         {4294967295u, 1, 1, 1, 1, true},
         9,
         "-4294967295 01:01:01.000000001"},
        {"precision 0 without a fraction", {2, 0, 0, 0, 0, false}, 0, "2 00:00:00"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        SqlTypeMetadata* metadata = Metadata(SQL_INTERVAL_DAY_TO_SECOND);
        metadata->SetPrecision(c.precision);
        DSCharIntervalDaySecondType interval(metadata);
        // Writing through the handed-out buffer is enough to make Text print the interval; no text
        // was ever attached.
        Value<TDWDaySecondInterval>(interval) = c.value;
        EXPECT_EQ(c.expected, Text(interval));
        // Read after Text, which has just rebuilt the text. The widest case comes to 30
        // characters: sign, ten day digits, a space, eight for the clock, the point and nine
        // fraction digits.
        EXPECT_EQ(strlen(c.expected), interval.GetTextLength());
    }
}

// Hours have two places, so 100 does not fit; 1234 needs four digits where precision 3 gives
// three; and precision 0 leaves no place for a fraction of 5. Each is refused rather than printed
// cut or widened.
TEST_F(CharDataTypesTest, AFieldWiderThanItsPlaceFailsToPrint)
{
    struct Case
    {
        char const* name;
        TDWDaySecondInterval value;
        int16_t precision;
    } const cases[] = {{"hours above 99", {1, 100, 0, 0, 0, false}, 6},
                       {"a fraction longer than the precision", {1, 0, 0, 0, 1234, false}, 3},
                       {"a fraction with no digits allowed", {1, 0, 0, 0, 5, false}, 0}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        SqlTypeMetadata* metadata = Metadata(SQL_INTERVAL_DAY_TO_SECOND);
        metadata->SetPrecision(c.precision);
        DSCharIntervalDaySecondType interval(metadata);
        Value<TDWDaySecondInterval>(interval) = c.value;
        std::vector<char> buffer(64, '#');
        std::unique_ptr<SqlCData> target = CData(SQL_C_CHAR, buffer.data());
        DSCharConverter converter(64);
        // This failure is an exception, not a ConversionResult as for a buffer that is too short.
        EXPECT_THROW(converter.Convert(interval, *target), ErrorException);
    }
}

TEST_F(CharDataTypesTest, IntervalTextParsesWithinItsLength)
{
    DSCharIntervalDaySecondType interval(Metadata(SQL_INTERVAL_DAY_TO_SECOND));
    SetText(interval, "-3 04:05:06.5");
    TDWDaySecondInterval const& value = Value<TDWDaySecondInterval>(interval);
    // The sign goes into its own flag, so the day count stays a positive 3.
    EXPECT_TRUE(value.m_isNegative);
    EXPECT_EQ(3u, value.m_day);
    EXPECT_EQ(4u, value.m_hour);
    EXPECT_EQ(5u, value.m_minute);
    EXPECT_EQ(6u, value.m_second);
    // The digit after the point comes back as the plain number 5.
    EXPECT_EQ(5u, value.m_fraction);
}

TEST_F(CharDataTypesTest, NumbersAndGuidsRoundTripThroughTheirText)
{
    DSCharRealType real(Metadata(SQL_REAL));
    SetText(real, "1.5");
    // 1.5, like -2.25 and 0.125 below, is exact in binary, so plain equality is a fair check.
    EXPECT_EQ(1.5f, Value<float>(real));
    Value<float>(real) = -2.25f;
    EXPECT_EQ("-2.25", Text(real));

    DSCharDoubleType dbl(Metadata(SQL_DOUBLE));
    SetText(dbl, "-1e300");
    EXPECT_EQ(-1e300, Value<double>(dbl));
    Value<double>(dbl) = 0.125;
    EXPECT_EQ("0.125", Text(dbl));

    DSCharExactNumericType exact(Metadata(SQL_NUMERIC));
    // These 24 digits are more than a double can hold, so the text survives only if the exact
    // numeric type keeps them all.
    SetText(exact, "-12345678901234567890.0125");
    EXPECT_EQ("-12345678901234567890.0125", Text(exact)) << "unchanged text is passed as it came";
    // Marks the value as handed out although nothing changes, so the next Text prints from the
    // binary form instead of passing the original through.
    exact.GetBuffer();
    EXPECT_EQ("-12345678901234567890.0125", Text(exact));
    Value<TDWExactNumericType>(exact).Set("0.5", 3, true);
    EXPECT_EQ("0.5", Text(exact));

    DSCharGuidType guid(Metadata(SQL_GUID));
    SetText(guid, "0e984725-c51c-4bf4-9960-e1c80e27aba0");
    guid.GetBuffer();
    // The upper-case letters show that the text was printed again from the binary GUID and not
    // passed on as it came.
    EXPECT_EQ("0E984725-C51C-4BF4-9960-E1C80E27ABA0", Text(guid));
    EXPECT_EQ(36u, guid.GetTextLength());
}

// A value handed out and changed is written back as text that reads as the same value: a
// parameter sent to the server as text arrives whole, not rounded to 15 (or 7) digits, and a
// negative zero keeps its sign (the server's float8 and real keep it).
TEST_F(CharDataTypesTest, FloatingValuesWrittenAsTextReadBackWhole)
{
    // The list covers a value that needs 17 digits, the smallest subnormal, the largest finite
    // double and both zeros.
    for (double const v : {0.30000000000000004, -9223372036854775808.0, 2.0 / 3.0, 1e-308, 4.9406564584124654e-324,
                           1.7976931348623157e308, 0.125, 1e300, -0.0, 0.0})
    {
        DSCharDoubleType dbl(Metadata(SQL_DOUBLE));
        Value<double>(dbl) = v;
        const std::string text = Text(dbl);
        SCOPED_TRACE(text);
        EXPECT_EQ(v, std::strtod(text.c_str(), nullptr));
        // -0.0 == 0.0 holds, so the comparison above cannot notice a lost sign; signbit can.
        EXPECT_EQ(std::signbit(v), std::signbit(std::strtod(text.c_str(), nullptr)));
        // With 17 digits the longest form is a sign, the digits, a point and an exponent such as
        // "e+018", 24 characters together.
        EXPECT_LE(text.size(), 25u);
    }
    // The literal 16777217 is stored as 16777216, the nearest float. Seven digits would print
    // 1.677722e+007, which reads back as 16777220.
    for (float const v : {1.0f / 3.0f, 16777217.0f, -3.4028235e38f, 1.1754944e-38f, 0.5f, -0.0f, 0.0f})
    {
        DSCharRealType real(Metadata(SQL_REAL));
        Value<float>(real) = v;
        const std::string text = Text(real);
        SCOPED_TRACE(text);
        EXPECT_EQ(v, std::strtof(text.c_str(), nullptr));
        EXPECT_EQ(std::signbit(v), std::signbit(std::strtof(text.c_str(), nullptr)));
    }
    // A value its short form holds keeps the short form.
    DSCharDoubleType dbl(Metadata(SQL_DOUBLE));
    // Seventeen digits would give 0.10000000000000001; the short "0.1" already reads back as the
    // same double, so it is kept.
    Value<double>(dbl) = 0.1;
    EXPECT_EQ("0.1", Text(dbl));
    Value<double>(dbl) = 1e20;
    // The exponent is printed with three digits, which anything comparing these texts must expect.
    EXPECT_EQ("1e+020", Text(dbl));
}

TEST_F(CharDataTypesTest, BadTextFailsWhenTheValueIsAskedForAndLeavesTheFlags)
{
    DSCharRealType real(Metadata(SQL_REAL));
    SetText(real, "abc");
    EXPECT_EQ("abc", Text(real)) << "text reaches a character buffer unparsed";
    // Attaching and copying text never parse it, so bad text shows up only at this call.
    EXPECT_THROW(real.GetBuffer(), ErrorException);
    EXPECT_TRUE(real.IsTextNewer());
    EXPECT_FALSE(real.IsValueHandedOut());
}

// Text is cut where the buffer ends; a number's text only in its fraction digits, or it is out of
// range and nothing is written.
TEST_F(CharDataTypesTest, CharacterBuffersGetTheTextTruncatedAndTerminated)
{
    // The buffer length includes the terminator. "-12.345" has 7 characters: length 8 holds it, 7
    // leaves "-12.34", and 5 leaves room for "-12." but the bare point is dropped too. Length 3
    // would lose a digit of the whole part, so it is refused. An exponent must survive as well:
    // "1.5e+300" shrinks to "1e+300" at length 7 and fails at 6.
    struct Case
    {
        int16_t sqlType;
        char const* text;
        int64_t bufferLength;
        char const* written; ///< nullptr: nothing written
        int state;           ///< -1 for none
    } const cases[] = {
        {SQL_DOUBLE, "-12.345", 8, "-12.345", -1},
        {SQL_DOUBLE, "-12.345", 7, "-12.34", CONV_STRING_TRUNCATION},
        {SQL_DOUBLE, "-12.345", 5, "-12", CONV_STRING_TRUNCATION},
        {SQL_DOUBLE, "-12.345", 4, "-12", CONV_STRING_TRUNCATION},
        {SQL_DOUBLE, "-12.345", 3, nullptr, CONV_NUMERIC_OUT_OF_RANGE},
        {SQL_DOUBLE, "12345", 5, nullptr, CONV_NUMERIC_OUT_OF_RANGE},
        {SQL_DOUBLE, "1.5e+300", 7, "1e+300", CONV_STRING_TRUNCATION},
        {SQL_DOUBLE, "1.5e+300", 6, nullptr, CONV_NUMERIC_OUT_OF_RANGE},
        {SQL_BIGINT, "123456789012", 3, nullptr, CONV_NUMERIC_OUT_OF_RANGE},
        {SQL_INTEGER, "-42", 2, nullptr, CONV_NUMERIC_OUT_OF_RANGE},
        {SQL_NUMERIC, "12345", 1, nullptr, CONV_NUMERIC_OUT_OF_RANGE},
        {SQL_NUMERIC, "12345", 100, "12345", -1},
        // Other text is cut anywhere.
        {SQL_TYPE_TIME, "12:34:56", 4, "12:", CONV_STRING_TRUNCATION},
        {SQL_TYPE_TIME, "12:34:56", 1, "", CONV_STRING_TRUNCATION},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " into " + std::to_string(c.bufferLength));
        // One class serves all cases: the SQL type in the metadata decides whether text is cut as
        // a number. The text is never parsed here, so a time in a double's class does no harm.
        DSCharDoubleType value(Metadata(c.sqlType));
        SetText(value, c.text);
        // Eight bytes beyond the stated length keep their filler unless the converter writes too
        // far.
        std::vector<char> buffer(static_cast<size_t>(c.bufferLength) + 8, '#');
        std::unique_ptr<SqlCData> target = CData(SQL_C_CHAR, buffer.data());
        DSCharConverter converter(c.bufferLength);
        AutoPtr<ConversionResult> result = converter.Convert(value, *target);
        EXPECT_EQ(c.state, result.IsNull() ? -1 : static_cast<int>(result->GetConversionState()));
        EXPECT_FALSE(target->IsNull());
        if (nullptr == c.written)
        {
            EXPECT_EQ('#', buffer[0]) << "nothing written";
            continue;
        }
        // The reported length is that of the full text, not of the part written: 7 even when only
        // "-12.34" arrives, so the application can tell how much it needs.
        EXPECT_EQ(static_cast<int64_t>(std::strlen(c.text)), target->GetConvertedLength());
        EXPECT_STREQ(c.written, buffer.data());
        // Nothing past the buffer.
        EXPECT_EQ('#', buffer[static_cast<size_t>(c.bufferLength)]);
    }
}

TEST_F(CharDataTypesTest, ANullOrEmptyBufferGetsNothingWritten)
{
    DSCharDoubleType value(Metadata(SQL_DOUBLE));
    SetText(value, "12345");
    char guard = '#';
    // With no room even for a terminator the single guard byte must stay untouched, yet a result
    // is returned and the full length of 5 is still reported.
    for (int64_t length : {int64_t(0), int64_t(-5)})
    {
        std::unique_ptr<SqlCData> target = CData(SQL_C_CHAR, &guard);
        DSCharConverter converter(length);
        EXPECT_NE(nullptr, converter.Convert(value, *target).Get());
        EXPECT_EQ('#', guard);
        EXPECT_EQ(5, target->GetConvertedLength());
    }
}

// A buffer length above 4 GiB is not read as its low 32 bits: nothing was cut.
TEST_F(CharDataTypesTest, AHugeBufferLengthIsNoTruncation)
{
    DSCharDoubleType value(Metadata(SQL_DOUBLE));
    SetText(value, "12345");
    std::vector<char> buffer(16, '#');
    std::unique_ptr<SqlCData> target = CData(SQL_C_CHAR, buffer.data());
    // The low 32 bits of this length are 2, which would leave room for one digit and make "12345"
    // out of range. The real buffer has 16 bytes, enough for the six that are written.
    DSCharConverter converter((int64_t(1) << 32) + 2);
    EXPECT_EQ(nullptr, converter.Convert(value, *target).Get());
    EXPECT_STREQ("12345", buffer.data());
}

TEST_F(CharDataTypesTest, NullValuesPassInBothDirections)
{
    DSCharDoubleType value(Metadata(SQL_DOUBLE));
    value.SetNull(true);
    char buffer[8] = "#######";
    std::unique_ptr<SqlCData> target = CData(SQL_C_CHAR, buffer);
    DSCharConverter converter(8);
    EXPECT_EQ(nullptr, converter.Convert(value, *target).Get());
    EXPECT_TRUE(target->IsNull());
    // A null is reported only through the flag; the application's buffer keeps its old contents.
    EXPECT_STREQ("#######", buffer);

    std::unique_ptr<SqlCData> source = CData(SQL_C_CHAR, buffer, 3);
    source->SetNull(true);
    // Cleared first, so that the check below proves the conversion set the null flag and not the
    // earlier SetNull.
    value.SetNull(false);
    EXPECT_EQ(nullptr, converter.Convert(*source, value).Get());
    EXPECT_TRUE(value.IsNull());
}

TEST_F(CharDataTypesTest, AttachingTheApplicationsTextReleasesARebuiltTextAndCopiesNothing)
{
    DSCharDoubleType value(Metadata(SQL_DOUBLE));
    SetText(value, "1");
    Value<double>(value) = 2.0;
    EXPECT_EQ("2", Text(value));
    ASSERT_TRUE(value.OwnsText());

    // The length of 3 ends the text before "xyz", so both the length and the parsed 3.5 show that
    // reading stops there.
    char application[] = "3.5xyz";
    std::unique_ptr<SqlCData> source = CData(SQL_C_CHAR, application, 3);
    DSCharConverter converter(0);
    EXPECT_EQ(nullptr, converter.Convert(*source, value).Get());
    EXPECT_FALSE(value.OwnsText());
    // The value points straight into the application's memory, which must therefore stay valid and
    // unchanged while the value uses it.
    EXPECT_EQ(application, value.GetText());
    EXPECT_EQ(3u, value.GetTextLength());
    EXPECT_EQ(3.5, Value<double>(value));
}

// Text set after the binary value was handed out is the value: it must not be printed over.
TEST_F(CharDataTypesTest, NewTextWinsOverABinaryValueHandedOutEarlier)
{
    DSCharDoubleType value(Metadata(SQL_DOUBLE));
    SetText(value, "1");
    Value<double>(value) = 2.0;
    // The handed-out flag from the line above must not outlive this text, or Text would print "2"
    // over it.
    SetText(value, "7.25");
    EXPECT_EQ("7.25", Text(value));
    EXPECT_EQ(7.25, Value<double>(value));
}

TEST_F(CharDataTypesTest, ApplicationOffsetsAreHonouredInBothDirections)
{
    DSCharDoubleType value(Metadata(SQL_DOUBLE));
    // The dots on both sides would spoil the number if either the offset or the length were
    // ignored.
    char rows[32] = "....4.25....";
    std::unique_ptr<SqlCData> source = CData(SQL_C_CHAR, rows, 4);
    source->SetOffset(4);
    DSCharConverter converter(8);
    EXPECT_EQ(nullptr, converter.Convert(*source, value).Get());
    EXPECT_EQ(4.25, Value<double>(value));

    char out[32];
    std::memset(out, '#', sizeof(out));
    std::unique_ptr<SqlCData> target = CData(SQL_C_CHAR, out);
    target->SetOffset(16);
    EXPECT_EQ(nullptr, converter.Convert(value, *target).Get());
    EXPECT_STREQ("4.25", out + 16);
    // The byte just before the offset shows that writing began at 16 and not earlier.
    EXPECT_EQ('#', out[15]);
}

// Buffer lengths and indicators count bytes. Ten bytes of UTF-16 are five units, four characters
// and a terminator, and an odd eleventh byte is unused. The indicator is the full text without
// terminator: 5 characters make 10 bytes in UTF-16 and 20 in UTF-32.
TEST_F(CharDataTypesTest, WideBuffersGetTheTextInCodeUnits)
{
    struct Case
    {
        EncodingType encoding;
        int64_t bufferLength;
        size_t characters;
        bool truncated;
        int64_t indicator;
    } const cases[] = {
        {ENC_UTF_16LE, 10, 4, true, 10},  {ENC_UTF_16LE, 12, 5, false, 10}, {ENC_UTF_16LE, 11, 4, true, 10},
        {ENC_UTF_32LE, 24, 5, false, 20}, {ENC_UTF_32LE, 20, 4, true, 20},  {ENC_UTF_16LE, 1, 0, true, 10},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.encoding) + "/" + std::to_string(c.bufferLength));
        // "1.345" cut keeps "1.34": the same characters as a text would.
        DSCharDoubleType value(Metadata(SQL_DOUBLE));
        SetText(value, "1.345");
        std::vector<unsigned char> buffer(static_cast<size_t>(c.bufferLength) + 8, 0xAB);
        std::unique_ptr<SqlCData> target = CData(SQL_C_WCHAR, buffer.data());
        DSWCharConverter converter(c.bufferLength, c.encoding);
        AutoPtr<ConversionResult> result = converter.Convert(value, *target);
        EXPECT_EQ(c.truncated, nullptr != result.Get());
        EXPECT_EQ(c.indicator, target->GetConvertedLength());
        size_t const unit = (ENC_UTF_16LE == c.encoding) ? 2 : 4;
        size_t const room = static_cast<size_t>(c.bufferLength) / unit;
        for (size_t i = 0; i < c.characters; ++i)
        {
            EXPECT_EQ(static_cast<unsigned char>("1.345"[i]), buffer[i * unit]);
            // The low byte comes first in both encodings, so for these ASCII characters the second
            // byte is zero.
            EXPECT_EQ(0, buffer[i * unit + 1]);
        }
        // A one-byte buffer has no whole unit, so not even a terminator can be written.
        if (room > 0)
        {
            EXPECT_EQ(0, buffer[c.characters * unit]) << "terminated";
        }
        for (size_t i = static_cast<size_t>(c.bufferLength); i < buffer.size(); ++i)
        {
            EXPECT_EQ(0xAB, buffer[i]) << "nothing past the buffer at " << i;
        }
    }
}

TEST_F(CharDataTypesTest, WideBuffersRefuseANumberCutShort)
{
    for (EncodingType encoding : {ENC_UTF_16LE, ENC_UTF_32LE})
    {
        SCOPED_TRACE(encoding);
        int64_t const unit = (ENC_UTF_16LE == encoding) ? 2 : 4;
        DSCharDoubleType value(Metadata(SQL_BIGINT));
        SetText(value, "-12345");
        // "-12345" needs seven units with its terminator. Six are offered first; the eight spare
        // bytes have room for the seventh, so the same buffer serves the second conversion.
        std::vector<unsigned char> buffer(static_cast<size_t>(6 * unit) + 8, 0xAB);
        std::unique_ptr<SqlCData> target = CData(SQL_C_WCHAR, buffer.data());
        AutoPtr<ConversionResult> result = DSWCharConverter(6 * unit, encoding).Convert(value, *target);
        ASSERT_NE(nullptr, result.Get());
        EXPECT_EQ(CONV_NUMERIC_OUT_OF_RANGE, result->GetConversionState());
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](unsigned char in_byte) { return 0xAB == in_byte; }))
            << "nothing written";
        // The refusal left the value usable: one more unit of room and the same text converts.
        EXPECT_EQ(nullptr, DSWCharConverter(7 * unit, encoding).Convert(value, *target).Get());
    }
}

TEST_F(CharDataTypesTest, WideTextIsNarrowedIntoAnOwnedCopy)
{
    DSCharDoubleType value(Metadata(SQL_DOUBLE));
    unsigned char wide[] = {'6', 0, '.', 0, '5', 0, 'x', 0};
    // Six bytes are three UTF-16 units, so the 'x' that follows is not part of the text.
    std::unique_ptr<SqlCData> source = CData(SQL_C_WCHAR, wide, 6);
    DSWCharConverter converter(0, ENC_UTF_16LE);
    EXPECT_EQ(nullptr, converter.Convert(*source, value).Get());
    EXPECT_TRUE(value.OwnsText());
    EXPECT_EQ(3u, value.GetTextLength());
    // Changing the source afterwards has no effect, unlike with narrow text, which is used in
    // place.
    wide[0] = '9';
    EXPECT_EQ(6.5, Value<double>(value));

    // A character beyond one byte cannot be carried: the old text stays.
    unsigned char other[] = {'1', 0, 0x3B, 0x04};
    std::unique_ptr<SqlCData> bad = CData(SQL_C_WCHAR, other, 4);
    AutoPtr<ConversionResult> result = converter.Convert(*bad, value);
    ASSERT_NE(nullptr, result.Get());
    EXPECT_EQ(CONV_NUMERIC_OUT_OF_RANGE, result->GetConversionState());
    EXPECT_EQ(CONV_OVERFLOW_INVALID, result->GetOverflowSpecifier());
    // Built with the length because attached text need not have a terminator.
    EXPECT_EQ("6.5", std::string(value.GetText(), value.GetTextLength()));
}

TEST_F(CharDataTypesTest, OnlyCharacterCarriedValuesAreConverted)
{
    // The general factory makes a value without the text form the converter works on, even though
    // its SQL type is the same SQL_DOUBLE used above. That is refused by an exception instead of a
    // ConversionResult.
    std::unique_ptr<SqlData> plain(SqlDataFactory().CreateNewSqlData(Metadata(SQL_DOUBLE)));
    char buffer[16];
    std::unique_ptr<SqlCData> target = CData(SQL_C_CHAR, buffer);
    DSCharConverter converter(16);
    EXPECT_THROW(converter.Convert(*plain, *target), ErrorException);
}
