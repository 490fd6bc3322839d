/*
 * Checks how ZEVConverterUtilities turns text into dates, timestamps and money values, against
 * tables of expected results. Each table row is copied into an exactly sized buffer and passed as
 * a pointer and a length, so the converters get no terminator to stop at. The date and timestamp
 * parsers take a flag: with true, bad text raises an exception carrying a message key and the
 * offending text; with false, the value is filled with an invalid marker instead. Money has two
 * paths: one rewrites the buffer in place and shortens the length, the other builds an exact
 * numeric and leaves the text as it was.
 */
#include "DataEngine/ZEVConverterUtilities.h"

#include "Support/ErrorException.h"
#include "Support/SupportException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Kadro::Support;
using namespace Kadro::RuvadirERIDIZE;

namespace
{
    /// Field by field, so that a failure names the field.
    void ExpectSameTimestampFields(TDWTimestamp const& in_expected, TDWTimestamp const& in_actual)
    {
        EXPECT_EQ(in_expected.m_year, in_actual.m_year);
        EXPECT_EQ(in_expected.m_month, in_actual.m_month);
        EXPECT_EQ(in_expected.m_day, in_actual.m_day);
        EXPECT_EQ(in_expected.m_hour, in_actual.m_hour);
        EXPECT_EQ(in_expected.m_minute, in_actual.m_minute);
        EXPECT_EQ(in_expected.m_second, in_actual.m_second);
        EXPECT_EQ(in_expected.m_fraction, in_actual.m_fraction);
    }

    /// The text in a heap block of exactly its length, no terminator: AddressSanitizer stops
    /// any read past the given length.
    class ExactText
    {
    public:
        // The copy goes by size, not by terminator, so texts with a zero byte inside keep it. An
        // empty text gets a one-byte block that is not written, as the copy then moves zero bytes.
        explicit ExactText(std::string const& in_text) :
            m_length(in_text.size()), m_bytes(new char[in_text.empty() ? 1 : in_text.size()])
        {
            std::memcpy(m_bytes.get(), in_text.data(), in_text.size());
        }
        // Empty text comes out as a null pointer with length 0, so the rows holding "" also cover
        // null input. The pointer is not const because the money rewrite writes into the block,
        // and it is valid only while this object lives.
        char* Data() const { return m_length ? m_bytes.get() : nullptr; }
        uint64_t Length() const { return m_length; }

    private:
        uint64_t m_length;
        std::unique_ptr<char[]> m_bytes;
    };

    // A format error means the layout is wrong, as in "2020/01/01". A value error means the layout
    // passed but a field could not be taken, as in "2020-01-0a" or the year 99999. The tests map
    // the two to different message keys.
    enum Outcome
    {
        PARSED,
        FORMAT_ERROR,
        VALUE_ERROR
    };

    // Messages are compared as UTF-8 bytes, so they can be checked against the narrow literals in
    // the tables.
    std::string Narrow(kadro_wstring const& in_text)
    {
        return in_text.GetAsAnsiString(ENC_UTF_8);
    }

    /// Runs a parse that must raise; checks the SQLSTATE, the message key and the one parameter.
    template <typename Parse>
    void ExpectRaises(Parse in_parse, char const* in_key, std::string const& in_parameter)
    {
        try
        {
            in_parse();
            // Reached only when the parse returns normally. An exception of another type is not
            // caught here and fails the test by escaping it.
            ADD_FAILURE() << "no exception";
        }
        catch (SupportException const& e)
        {
            // Layout and value failures share this one SQLSTATE, so the message key is what tells
            // them apart.
            EXPECT_STREQ("22007", e.GetSQLState().c_str());
            EXPECT_EQ(in_key, Narrow(e.GetMessageKeyOrText()));
            // ASSERT leaves this helper on a wrong count, so the index on the next line cannot run
            // on an empty list. The calling test still goes on with its next row.
            ASSERT_EQ(1u, e.GetMessageParams().size());
            EXPECT_EQ(in_parameter, Narrow(e.GetMessageParams()[0]));
        }
    }

    // With the flag off, this marker is how a failed parse shows. Its year is the reason the text
    // "32767-01-01" must be refused: accepted, it would share its year with an invalid date.
    void ExpectDateMarker(TDWDate const& in_date)
    {
        EXPECT_EQ(32767, in_date.m_year);
        EXPECT_EQ(65535, in_date.m_month);
        EXPECT_EQ(65535, in_date.m_day);
    }

    // Each field holds the largest value of its width: 32767 for the signed 16-bit year, 65535 for
    // the unsigned 16-bit fields and 4294967295 for the 32-bit fraction.
    void ExpectTimestampMarker(TDWTimestamp const& in_value)
    {
        EXPECT_EQ(32767, in_value.m_year);
        EXPECT_EQ(65535, in_value.m_month);
        EXPECT_EQ(65535, in_value.m_day);
        EXPECT_EQ(65535, in_value.m_hour);
        EXPECT_EQ(65535, in_value.m_minute);
        EXPECT_EQ(65535, in_value.m_second);
        EXPECT_EQ(4294967295u, in_value.m_fraction);
    }
}

// Dates ------------------------------------------------------------------------------------

TEST(ConverterUtilitiesTest, DatesParseAtFixedPositionsWithoutRangeChecks)
{
    // Digits are taken as they stand: day 30 of February and month 13 parse, and text after the
    // tenth character is ignored unless it is the era, which negates the year. In "-020-01-01" the
    // dashes sit where a four-digit year puts them, so the layout passes and the sign then fails
    // as a digit, while "-2020-01-01" fails on layout.
    struct Case
    {
        char const* text;
        Outcome outcome;
        int year;
        unsigned month;
        unsigned day;
        char const* parameter;
    } const cases[] = {
        {"2020-02-30", PARSED, 2020, 2, 30, ""},
        {"2020-13-45", PARSED, 2020, 13, 45, ""},
        {"0044-03-15 BC", PARSED, -44, 3, 15, ""},
        {"2020-01-01xyz", PARSED, 2020, 1, 1, ""},
        {"0000-01-01", PARSED, 0, 1, 1, ""},
        // Years above 9999 come from the server in full.
        {"10000-01-01", PARSED, 10000, 1, 1, ""},
        {"12345-06-07 BC", PARSED, -12345, 6, 7, ""},
        {"2020-2-30", FORMAT_ERROR, 0, 0, 0, "2020-2-30"},
        {"2020/01/01", FORMAT_ERROR, 0, 0, 0, "2020/01/01"},
        {"2020-01", FORMAT_ERROR, 0, 0, 0, "2020-01"},
        {"", FORMAT_ERROR, 0, 0, 0, ""},
        {"123456-01-01", FORMAT_ERROR, 0, 0, 0, "123456-01-01"},
        {"-2020-01-01", FORMAT_ERROR, 0, 0, 0, "-2020-01-01"},
        {"2020-01-0a", VALUE_ERROR, 0, 0, 0, "2020-01-0a"},
        {"20x0-01-01", VALUE_ERROR, 0, 0, 0, "20x0-01-01"},
        {"-020-01-01", VALUE_ERROR, 0, 0, 0, "-020-01-01"},
        // A five-digit year that does not fit the value (or is the invalid marker's year).
        {"32767-01-01", VALUE_ERROR, 0, 0, 0, "32767-01-01"},
        {"99999-12-31", VALUE_ERROR, 0, 0, 0, "99999-12-31"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        ExactText const text(c.text);
        // Good text must give the same result under both flag values; only the handling of bad
        // text depends on the flag.
        for (bool flag : {true, false})
        {
            // Starts from values that no row expects, so a field the parser leaves unwritten shows
            // up as a mismatch.
            TDWDate date = {-1, 77, 77};
            if (PARSED == c.outcome)
            {
                ZEVConverterUtilities::ConvertStringToDate(text.Data(), text.Length(), date, flag);
                EXPECT_EQ(c.year, date.m_year);
                EXPECT_EQ(c.month, date.m_month);
                EXPECT_EQ(c.day, date.m_day);
            }
            else if (flag)
            {
                ExpectRaises([&]
                             { ZEVConverterUtilities::ConvertStringToDate(text.Data(), text.Length(), date, true); },
                             (FORMAT_ERROR == c.outcome) ? "InvalidDateFormat" : "InvalidDateValue", c.parameter);
            }
            else
            {
                // No exception may leave this call, and the marker must replace all three starting
                // values, not just the field that failed.
                ZEVConverterUtilities::ConvertStringToDate(text.Data(), text.Length(), date, false);
                ExpectDateMarker(date);
            }
        }
    }
}

TEST(ConverterUtilitiesTest, DatesReadOnlyTheGivenLength)
{
    // The text goes on past the length: neither "BC" nor anything after it counts.
    char const buffer[] = "2020-01-01 BC";
    TDWDate date = {};
    // Ten characters end right after the day. Reading on to "BC" would give -2020 instead of 2020.
    ZEVConverterUtilities::ConvertStringToDate(buffer, 10, date, true);
    EXPECT_EQ(2020, date.m_year);

    TDWDate cut = {};
    // Nine characters cut the day to one digit, "2020-01-0", which is too short even though the
    // missing digit is there in the buffer.
    ZEVConverterUtilities::ConvertStringToDate(buffer, 9, cut, false);
    ExpectDateMarker(cut);

    TDWDate none = {};
    // A null pointer with a non-zero length must raise the format error with an empty parameter,
    // not be read.
    ExpectRaises([&] { ZEVConverterUtilities::ConvertStringToDate(nullptr, 10, none, true); }, "InvalidDateFormat", "");
}

// Timestamps -------------------------------------------------------------------------------

TEST(ConverterUtilitiesTest, TimestampsParseDateTimeFractionZoneAndEra)
{
    // The fraction is held in billionths of a second, so shorter fractions are padded on the
    // right: ".1" gives 100000000 and ".000001" gives 1000. "2020-01-01 " with its trailing space
    // is midnight, whereas the same date without the space is an error in the next test. Hours,
    // minutes and seconds are not range checked either, as 25:61:99 shows.
    struct Case
    {
        char const* text;
        int year;
        unsigned month, day, hour, minute, second;
        uint32_t fraction;
    } const cases[] = {
        {"2020-01-01 12:34:56", 2020, 1, 1, 12, 34, 56, 0},
        {"2020-01-01 12:34:56.1", 2020, 1, 1, 12, 34, 56, 100000000},
        {"2020-01-01 12:34:56.5", 2020, 1, 1, 12, 34, 56, 500000000},
        {"2020-01-01 12:34:56.123456", 2020, 1, 1, 12, 34, 56, 123456000},
        {"2020-01-01 12:34:56.123456789", 2020, 1, 1, 12, 34, 56, 123456789},
        {"2020-01-01 12:34:56+05", 2020, 1, 1, 12, 34, 56, 0},
        {"2020-01-01 12:34:56-08", 2020, 1, 1, 12, 34, 56, 0},
        {"2020-01-01 12:34:56.000001+00", 2020, 1, 1, 12, 34, 56, 1000},
        {"0044-03-15 12:00:00+00 BC", -44, 3, 15, 12, 0, 0, 0},
        {"2020-01-01 ", 2020, 1, 1, 0, 0, 0, 0},
        {"2020-02-31 25:61:99", 2020, 2, 31, 25, 61, 99, 0},
        // Offsets that are not whole hours, dropped like +hh without moving the time.
        {"2020-01-01 12:34:56+05:30", 2020, 1, 1, 12, 34, 56, 0},
        {"2020-01-01 12:34:56.25-09:30", 2020, 1, 1, 12, 34, 56, 250000000},
        {"1850-06-01 10:00:00+05:53:28", 1850, 6, 1, 10, 0, 0, 0},
        {"0044-03-15 12:00:00+05:30 BC", -44, 3, 15, 12, 0, 0, 0},
        // Years above 9999 come from the server in full.
        {"10000-01-01 00:00:00", 10000, 1, 1, 0, 0, 0, 0},
        {"12345-12-31 23:59:59.999999+00", 12345, 12, 31, 23, 59, 59, 999999000},
        {"10000-01-01 01:02:03+05:30 BC", -10000, 1, 1, 1, 2, 3, 0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        ExactText const text(c.text);
        for (bool flag : {true, false})
        {
            // Whatever the value held before never shows through.
            TDWTimestamp value;
            // None of these values is expected by a row, so a field left unset, such as the time
            // of "2020-01-01 " or a missing fraction, would be caught.
            value.m_year = -7;
            value.m_month = value.m_day = value.m_hour = value.m_minute = value.m_second = 0xABCD;
            value.m_fraction = 0xABCDEF01u;
            ZEVConverterUtilities::ConvertStringToTimestamp(text.Data(), text.Length(), value, flag);
            TDWTimestamp expected;
            // The table uses wider types than the timestamp. The casts lose nothing, as the years
            // run from -10000 to 12345 and the other fields are small.
            expected.m_year = static_cast<int16_t>(c.year);
            expected.m_month = static_cast<uint16_t>(c.month);
            expected.m_day = static_cast<uint16_t>(c.day);
            expected.m_hour = static_cast<uint16_t>(c.hour);
            expected.m_minute = static_cast<uint16_t>(c.minute);
            expected.m_second = static_cast<uint16_t>(c.second);
            expected.m_fraction = c.fraction;
            ExpectSameTimestampFields(expected, value);
        }
    }
}

TEST(ConverterUtilitiesTest, BadTimestampsRaiseOrLeaveTheInvalidMarker)
{
    // The parameter shows how far the parse came. A failure in the date part reports the text from
    // its start, less any zone offset already taken off; once the date has passed, only the rest
    // is reported. So "2020-0a-01 12:34:56" comes back whole, "2020-01-01 12:34:5x" gives
    // "12:34:5x", and "2020-01-01+05" gives an empty parameter because nothing is left after the
    // date.
    struct Case
    {
        char const* text;
        Outcome outcome;
        char const* parameter;
    } const cases[] = {
        {"", FORMAT_ERROR, ""},
        // Seven characters: the last three read as a zone offset, leaving four.
        {"2020-01", FORMAT_ERROR, "2020"},
        // A bare date: its last three characters read as a zone offset.
        {"2020-01-01", FORMAT_ERROR, "2020-01"},
        {"2020-01-01+05", FORMAT_ERROR, ""},
        {"2020/01/01 12:34:56", FORMAT_ERROR, "2020/01/01 12:34:56"},
        {"2020-01/01 12:34:56", FORMAT_ERROR, "2020-01/01 12:34:56"},
        {"2020-01-01T12:34:56", FORMAT_ERROR, "T12:34:56"},
        {"2020-01-01 1:34:56", FORMAT_ERROR, "1:34:56"},
        // "-56" reads as a zone offset, leaving a time too short.
        {"2020-01-01 12-34-56", FORMAT_ERROR, "12-34"},
        {"2020-01-01 12:34:56.1234567890", FORMAT_ERROR, "12:34:56.1234567890"},
        {"123456-01-01 00:00:00", FORMAT_ERROR, "123456-01-01 00:00:00"},
        {"2020-0a-01 12:34:56", VALUE_ERROR, "2020-0a-01 12:34:56"},
        {"99999-01-01 00:00:00", VALUE_ERROR, "99999-01-01 00:00:00"},
        {"2020-01-01 12:34:5x", VALUE_ERROR, "12:34:5x"},
        {"2020-01-01 12:34:56.", VALUE_ERROR, "12:34:56."},
        {"2020-01-01 12:34:56.12a", VALUE_ERROR, "12:34:56.12a"},
        {"2020-01-01 12:3x:56.5", VALUE_ERROR, "12:3x:56.5"},
        {"2020-01-01 12:34:56,5", VALUE_ERROR, "12:34:56,5"},
        // Offsets of no known form stay errors, never data.
        {"2020-01-01 12:34:56+0530", VALUE_ERROR, "12:34:56+0530"},
        {"2020-01-01 12:34:56+5", VALUE_ERROR, "12:34:56+5"},
        {"2020-01-01 12:34:56+05:3", VALUE_ERROR, "12:34:56+05:3"},
        {"2020-01-01 12:34:56 UTC", VALUE_ERROR, "12:34:56 UTC"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        ExactText const text(c.text);
        TDWTimestamp thrown;
        ExpectRaises([&] { ZEVConverterUtilities::ConvertStringToTimestamp(text.Data(), text.Length(), thrown, true); },
                     (FORMAT_ERROR == c.outcome) ? "InvalidTimestampFormat" : "InvalidTimestampValue", c.parameter);
        // The same text again with the flag off: it must not raise, and every field must hold the
        // marker, including those that could be read before the failure.
        TDWTimestamp marked;
        ZEVConverterUtilities::ConvertStringToTimestamp(text.Data(), text.Length(), marked, false);
        ExpectTimestampMarker(marked);
    }
}

TEST(ConverterUtilitiesTest, TimestampsReadOnlyTheGivenLength)
{
    char const buffer[] = "2020-01-01 12:34:56.123456789 BC";
    TDWTimestamp value;
    // Twenty-one characters end after the first fraction digit, "2020-01-01 12:34:56.1", so the
    // fraction is 100000000. Reading further would change the fraction or, through "BC", the sign
    // of the year.
    ZEVConverterUtilities::ConvertStringToTimestamp(buffer, 21, value, true);
    EXPECT_EQ(2020, value.m_year);
    EXPECT_EQ(100000000u, value.m_fraction);

    // Every length of a valid text: a parse or a clean failure, never a read past the length.
    std::string const full = "12345-01-01 12:34:56.123456789+05:30:15 BC";
    // The text has the longest form of each part: a five-digit year, nine fraction digits, an
    // offset with seconds, and the era. Cutting it at each length from 0, a null pointer, to the
    // full 42 ends the input inside each part in turn. No result is compared; the loop passes if
    // nothing throws and AddressSanitizer stays quiet.
    for (size_t length = 0; length <= full.size(); ++length)
    {
        ExactText const text(full.substr(0, length));
        TDWTimestamp any;
        ZEVConverterUtilities::ConvertStringToTimestamp(text.Data(), text.Length(), any, false);
        TDWDate date;
        ZEVConverterUtilities::ConvertStringToDate(text.Data(), text.Length(), date, false);
    }
}

// The server's own form ("yyyy-mm-dd hh:mm:ss" and 0 to 9 fraction digits, no zone, no era,
// four-digit year) is read at fixed positions. With "+00" added the same text takes the general
// reader, which drops the offset: both must give the same fields, the same error and the same
// marker, also with any one byte changed.
TEST(ConverterUtilitiesTest, ServerFormMatchesTheGeneralReader)
{
    std::vector<std::string> texts;
    // The bases include all-zero fields and fields out of range, because neither reader checks
    // ranges and they must agree on such text too.
    for (char const* base : {"2020-01-12 13:46:40", "0001-01-01 00:00:00", "9999-12-31 23:59:59", "2020-02-31 25:61:99",
                             "0000-00-00 00:00:00", "1999-09-09 09:09:09"})
    {
        std::string const fraction = "123456789";
        // Ten digits is one more than the fraction can hold. The source string has only nine, so
        // substr stops there and a "0" is added to make "1234567890", which both readers must
        // refuse alike.
        for (size_t digits = 0; digits <= 10; ++digits)
        {
            texts.push_back(std::string(base) + ((0 == digits) ? "" : "." + fraction.substr(0, digits)) +
                            ((10 == digits) ? "0" : ""));
        }
        // A point with no digits after it is an error, not a fraction of zero.
        texts.push_back(std::string(base) + ".");
        texts.push_back(std::string(base) + ".000001");
        texts.push_back(std::string(base) + ".9");
    }
    std::vector<std::string> changed;
    // '/' and ':' are the characters just before '0' and just after '9', so a digit test that is
    // off by one lets them through. The bytes from 0x80 up are negative where char is signed, and
    // 0xB0 is '0' with the top bit set, which a check that masks bits could take for a digit.
    char const strays[] = {'/', ':', ' ', '.', 'a', 'T', '0', '9', '\0', '\x80', '\xB0', '\xFF'};
    for (std::string const& text : {std::string("2020-01-12 13:46:40"), std::string("2020-01-12 13:46:40.123456")})
    {
        // Puts each stray at each position, which covers digits and separators alike: 19 and 26
        // positions with 12 strays give 540 texts. Some equal the original, such as '0' put over a
        // '0', and simply parse.
        for (size_t at = 0; at < text.size(); ++at)
        {
            for (char stray : strays)
            {
                std::string bad = text;
                bad[at] = stray;
                changed.push_back(bad);
            }
        }
    }
    texts.insert(texts.end(), changed.begin(), changed.end());
    // Five-digit years take the general reader either way.
    texts.push_back("10000-01-12 13:46:40");
    // 32766 is the highest year that can be accepted, one below the year of the invalid marker.
    texts.push_back("32766-12-31 23:59:59.5");

    for (std::string const& text : texts)
    {
        SCOPED_TRACE(text);
        ExactText const fast(text);
        // The appended offset is what sends the text to the general reader. It does not change the
        // fields, so any difference between the two results comes from the readers themselves.
        ExactText const general(text + "+00");
        TDWTimestamp fastValue;
        ZEVConverterUtilities::ConvertStringToTimestamp(fast.Data(), fast.Length(), fastValue, false);
        TDWTimestamp generalValue;
        ZEVConverterUtilities::ConvertStringToTimestamp(general.Data(), general.Length(), generalValue, false);
        // For text that cannot be read, this compares two markers; the error texts below tell why
        // each reader refused it.
        ExpectSameTimestampFields(generalValue, fastValue);

        std::string fastError;
        std::string generalError;
        // Runs both texts with the flag on and keeps the key and parameter as one string. A string
        // left empty means that the text parsed. The general reader must report its parameter
        // without the added "+00", or the two strings would differ.
        for (auto* run : {&fastError, &generalError})
        {
            ExactText const& source = (run == &fastError) ? fast : general;
            try
            {
                TDWTimestamp thrown;
                ZEVConverterUtilities::ConvertStringToTimestamp(source.Data(), source.Length(), thrown, true);
            }
            catch (SupportException const& e)
            {
                *run = Narrow(e.GetMessageKeyOrText()) + "|" +
                       (e.GetMessageParams().empty() ? std::string() : Narrow(e.GetMessageParams()[0]));
            }
        }
        EXPECT_EQ(generalError, fastError);

        // The same text before the common era differs only in the sign of the year.
        if (generalError.empty())
        {
            // Reached only for text that parsed, so with " BC" added it must parse too; an
            // exception here is not caught and fails the test. A year of 0 stays 0 when negated.
            ExactText const era(text + " BC");
            TDWTimestamp eraValue;
            ZEVConverterUtilities::ConvertStringToTimestamp(era.Data(), era.Length(), eraValue, true);
            EXPECT_EQ(-fastValue.m_year, eraValue.m_year);
            EXPECT_EQ(fastValue.m_month, eraValue.m_month);
            EXPECT_EQ(fastValue.m_second, eraValue.m_second);
            EXPECT_EQ(fastValue.m_fraction, eraValue.m_fraction);
        }
    }

    // Fields against the text itself, for the forms that parse.
    for (size_t digits = 0; digits <= 9; ++digits)
    {
        // Two readers that agree could still both be wrong, so here the fields are checked against
        // known numbers. Each field has a value of its own, so two swapped fields would show.
        std::string const text =
            "2021-11-30 07:08:09" + ((0 == digits) ? std::string() : "." + std::string(digits, '7'));
        SCOPED_TRACE(text);
        ExactText const exact(text);
        TDWTimestamp value;
        ZEVConverterUtilities::ConvertStringToTimestamp(exact.Data(), exact.Length(), value, true);
        uint32_t fraction = 0;
        for (size_t i = 0; i < 9; ++i)
        {
            // Builds the expected billionths digit by digit, with zeros after the given digits:
            // three sevens give 777000000. Nine sevens still fit in 32 bits.
            fraction = fraction * 10 + ((i < digits) ? 7 : 0);
        }
        EXPECT_EQ(2021, value.m_year);
        EXPECT_EQ(11u, value.m_month);
        EXPECT_EQ(30u, value.m_day);
        EXPECT_EQ(7u, value.m_hour);
        EXPECT_EQ(8u, value.m_minute);
        EXPECT_EQ(9u, value.m_second);
        EXPECT_EQ(fraction, value.m_fraction);
    }
}

// Money ------------------------------------------------------------------------------------

TEST(ConverterUtilitiesTest, MoneyRewritesToPlainDecimalText)
{
    // A leading minus, a minus after the symbol, parentheses and square brackets all become one
    // leading "-". Commas, points and spaces can group digits; in "1.234,56 EUR" the point groups
    // and the comma starts the fraction. The literal with a grouping character before "234" is
    // split in two, because a hex escape would otherwise take in the digits that follow it.
    struct Case
    {
        char const* money;
        char const* decimal;
    } const cases[] = {
        {"$1,234.56", "1234.56"},
        {"-$1,234.56", "-1234.56"},
        {"($1,234.56)", "-1234.56"},
        {"[$5.00]", "-5.00"},
        {"$-1.00", "-1.00"},
        {"$1,234", "1234"},
        {"1.234,56 EUR", "1234.56"},
        {"$0.05", "0.05"},
        {"$12", "12"},
        {"", ""},
        {"$", ""},
        {"-$", "-"},
        {"$1,234,567", "1234567"},
        {"1 234 567,89 \xE2\x82\xAC", "1234567.89"},
        {"1\xE2\x80\xAF"
         "234,56 \xE2\x82\xAC",
         "1234.56"},
        // Every fraction digit is kept: a run after a separator that is not a group of three
        // is the fraction, and so is a group of three after a separator of another kind.
        {"$1,234.5", "1234.5"},
        {"1,234.567 KWD", "1234.567"},
        {"1.234,567", "1234.567"},
        {"$0.1234", "0.1234"},
        {"-$12,345,678.901", "-12345678.901"},
        // A lone group of three cannot be told from a fraction; like "$1,234", an integer.
        {"123.456", "123456"},
        // A sign between digits is no decimal separator: the text never grows.
        {"1-23", "-123"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.money);
        ExactText const text(c.money);
        uint64_t length = text.Length();
        // The rewrite happens inside the buffer, and the length goes in as the text's size and
        // comes back as the result's. The block has no spare byte, so a result longer than its
        // input would write past the end.
        ZEVConverterUtilities::ConvertCurrencyStringToDecimal(text.Data(), length);
        // The empty row has a null pointer, which std::string must not be given, hence the
        // fallback to "".
        EXPECT_EQ(std::string(c.decimal), std::string(text.Data() ? text.Data() : "", length));
    }
}

TEST(ConverterUtilitiesTest, LongMoneyTextIsRewrittenWhole)
{
    // Beyond any money value, but the rewrite still takes every digit.
    std::string money = "$1";
    std::string expected = "1";
    // Makes 605 characters of input and 454 of output, so a rewrite through a small fixed-size
    // buffer would cut the result short.
    for (int i = 0; i < 150; ++i)
    {
        money += ",234";
        expected += "234";
    }
    money += ".56";
    expected += ".56";
    ExactText const text(money);
    uint64_t length = text.Length();
    ZEVConverterUtilities::ConvertCurrencyStringToDecimal(text.Data(), length);
    EXPECT_EQ(expected, std::string(text.Data(), length));
}

TEST(ConverterUtilitiesTest, MoneyBecomesAnExactNumericAndTheTextStays)
{
    // The value is the coefficient divided by ten to the power of the scale, times the sign:
    // 123456 with scale 2 and sign -1 is -1234.56.
    struct Case
    {
        char const* money;
        uint64_t coefficient;
        int32_t scale;
        int16_t sign;
    } const cases[] = {
        {"$1,234.56", 123456, 2, 1},    {"($1,234.56)", 123456, 2, -1}, {"$0.05", 5, 2, 1},
        {"1.234,56 EUR", 123456, 2, 1}, {"$1,234.5", 12345, 1, 1},      {"$12", 12, 0, 1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.money);
        ExactText const text(c.money);
        TDWExactNumericType const expected(c.coefficient, c.scale, c.sign);
        // The second pass reads the same buffer again, so it would fail if the first had rewritten
        // it, as ConvertCurrencyStringToDecimal does.
        for (int pass = 0; pass < 2; ++pass)
        {
            TDWExactNumericType const value =
                ZEVConverterUtilities::ConvertCurrencyStringToNumeric(text.Data(), text.Length(), true);
            EXPECT_TRUE(value.IsValid());
            EXPECT_EQ(0, value.Compare(expected));
            // The scale must match the fraction digits in the text, so "$1,234.5" gives 1 and
            // "$12" gives 0.
            EXPECT_EQ(c.scale, value.GetScale());
        }
        EXPECT_EQ(std::string(c.money), std::string(text.Data(), text.Length()));
    }
}

// With the currency's fraction digits known, its text reads by them; without, "$.99" still has
// only a fraction.
TEST(ConverterUtilitiesTest, MoneyReadsByTheCurrencysFractionDigits)
{
    // A digit count of -1 stands for an unknown currency. A known count settles the lone group of
    // three: "$1.000" is "1.000" with 3 digits but "1000" with 0. The count does not pad, so "$12"
    // with 2 stays "12".
    struct Case
    {
        char const* money;
        int16_t fractionDigits;
        char const* decimal;
    } const cases[] = {
        {"$.99", -1, ".99"},
        {"$.99", 2, ".99"},
        {"-$.05", 2, "-.05"},
        {"$1.000", 3, "1.000"},
        {"BD 1.000", 3, "1.000"},
        {"$1.000", 0, "1000"},
        {"$1,234.567", 3, "1234.567"},
        {"1.234,56 \xe2\x82\xac", 2, "1234.56"},
        {"$1,234.56", 2, "1234.56"},
        {"$12", 2, "12"},
        {"($1,234.56)", 2, "-1234.56"},
        {"\xc2\xa5"
         "1,234",
         0, "1234"},
    };
    for (Case const& c : cases)
    {
        // The same money text appears with different digit counts, so the trace names both.
        SCOPED_TRACE(std::string(c.money) + " with " + std::to_string(c.fractionDigits));
        ExactText const text(c.money);
        uint64_t length = text.Length();
        ZEVConverterUtilities::ConvertCurrencyStringToDecimal(text.Data(), length, c.fractionDigits);
        EXPECT_EQ(std::string(c.decimal), std::string(text.Data(), length));
        // The call above has already overwritten the first buffer, so the numeric conversion needs
        // a fresh copy of the original text.
        ExactText const again(c.money);
        TDWExactNumericType const value =
            ZEVConverterUtilities::ConvertCurrencyStringToNumeric(again.Data(), again.Length(), true, c.fractionDigits);
        // Building the expected number from the decimal column holds both conversions to the same
        // reading of the text.
        TDWExactNumericType const expected(c.decimal, std::strlen(c.decimal), true);
        EXPECT_EQ(0, value.Compare(expected));
    }
}

TEST(ConverterUtilitiesTest, MoneyWithoutDigitsIsInvalid)
{
    // These rows have a symbol, a sign or parentheses at most. The in-place rewrite accepts such
    // text, turning "-$" into "-", but a number needs at least one digit.
    for (char const* money : {"", "$", "-$", "(EUR)"})
    {
        SCOPED_TRACE(money);
        ExactText const text(money);
        EXPECT_THROW(ZEVConverterUtilities::ConvertCurrencyStringToNumeric(text.Data(), text.Length(), true),
                     ErrorException);
        // With the flag off nothing is thrown, so callers have to ask IsValid before they use the
        // result.
        EXPECT_FALSE(
            ZEVConverterUtilities::ConvertCurrencyStringToNumeric(text.Data(), text.Length(), false).IsValid());
    }
}
