/*
 * Pins down which date texts are accepted, which instant they give, and how instants are written
 * back and subtracted. Parsing leaves two results on the object, a success flag and a time in
 * milliseconds since 1970, and the tests check them separately because a failure changes only the
 * flag. The log is captured where a text is accepted or refused with a message.
 */
#include "CloudClient/core/utils/DateTime.h"

#include "CloudTestSupport.h"

using Kiv::Utils::DateFormat;
using Kiv::Utils::DateTime;

namespace
{
    // Midnight is 978307200 s after the epoch; ten hours add 36000 s, and the sum is held in
    // milliseconds.
    const long long kJan2001 = 978343200000LL; // 2001-01-01T10:00:00Z
}

TEST(DateTimeTest, ParsesTheTwoFormsByTheirRules)
{
    // The RFC822 rows ignore case, accept a one-digit day and read the year 01 as 2001, but need a
    // space after the seconds. A +0100 zone gives the same instant as GMT. The ISO rows need
    // dashes, a capital T and a Z; fractions are dropped and text after the Z is ignored.
    struct Case
    {
        const char* text;
        DateFormat format;
        bool valid;
        // Rows that fail expect 0, as an object built from an unreadable text stays at the epoch.
        // The last row shows normalising: 31 April becomes 1 May, 120 days after 1 January.
        long long millis;
    } cases[] = {
        {"Mon, 01 Jan 2001 10:00:00 GMT", DateFormat::RFC822, true, kJan2001},
        {"mon, 1 jan 01 10:00:00 utc", DateFormat::RFC822, true, kJan2001},
        {"Mon, 01 Jan 2001 10:00:00 ", DateFormat::RFC822, true, kJan2001},
        {"Mon, 01 Jan 2001 10:00:00 +0100", DateFormat::RFC822, true, kJan2001},
        {"Monday, 01 January 2001 10:00:00 GMT", DateFormat::RFC822, true, kJan2001},
        {"Mon, 01 Jan 2001 10:00:00 UCT", DateFormat::RFC822, true, kJan2001},
        {"Mon, 01 Jan 2001 10:00:00", DateFormat::RFC822, false, 0},
        {"Mon,01 Jan 2001 10:00:00 GMT", DateFormat::RFC822, false, 0},
        {"Mon, 01 Jan 2001 1:00:00 GMT", DateFormat::RFC822, false, 0},
        {"Mon, 01 Jan 201 10:00:00 GMT", DateFormat::RFC822, false, 0},
        {"Xyz, 01 Jan 2001 10:00:00 GMT", DateFormat::RFC822, false, 0},
        {"Mon, 01 Jab 2001 10:00:00 GMT", DateFormat::RFC822, false, 0},
        {"2001-01-01T10:00:00Z", DateFormat::ISO_8601, true, kJan2001},
        {"2001-01-01T10:00:00.123456Z", DateFormat::ISO_8601, true, kJan2001},
        {"2001-01-01T10:00:00Zxyz", DateFormat::ISO_8601, true, kJan2001},
        {"2001-01-01T10:00:00", DateFormat::ISO_8601, false, 0},
        {"2001-01-01T10:00:00+00:00", DateFormat::ISO_8601, false, 0},
        {"2001-01-01t10:00:00Z", DateFormat::ISO_8601, false, 0},
        {"2001-01-01 10:00:00Z", DateFormat::ISO_8601, false, 0},
        {"2001-1-01T10:00:00Z", DateFormat::ISO_8601, false, 0},
        {"Mon, 01 Jan 2001 10:00:00 GMT", DateFormat::AutoDetect, true, kJan2001},
        {"2001-01-01T10:00:00Z", DateFormat::AutoDetect, true, kJan2001},
        {"2001-01-01", DateFormat::AutoDetect, false, 0},
        // Long runs of digits neither overflow nor stop leading zeros from reading.
        {"Mon, 00000000000000000001 Jan 2001 10:00:00 GMT", DateFormat::RFC822, true, kJan2001},
        {"20020012001999999999999-01-01T10:00:00Z", DateFormat::ISO_8601, false, 0},
        {"2001-01-01T10:00:0099999999999999Z", DateFormat::ISO_8601, false, 0},
        // Not range-checked: the calendar conversion normalises.
        {"2001-04-31T00:00:00Z", DateFormat::ISO_8601, true, 988675200000LL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        DateTime time(c.text, c.format);
        EXPECT_EQ(c.valid, time.WasParseSuccessful());
        EXPECT_EQ(c.millis, time.Millis());
    }
}

TEST(DateTimeTest, AFailedParseKeepsThePreviousTimePoint)
{
    DateTime time("2001-01-01T10:00:00Z", DateFormat::ISO_8601);
    // The flag describes the latest parse, whereas the time still comes from the earlier one.
    // Callers must check the flag before relying on the time.
    time.ConvertTimestampStringToTimePoint("garbage", DateFormat::AutoDetect);
    EXPECT_FALSE(time.WasParseSuccessful());
    EXPECT_EQ(kJan2001, time.Millis());
}

TEST(DateTimeTest, NamedLocalZonesAndLongTextsAreLogged)
{
    KivTest::ScopedCapture capture(Kiv::Utils::Logging::LogLevel::Warn);
    DateTime est("Mon, 01 Jan 2001 10:00:00 EST", DateFormat::RFC822);
    EXPECT_TRUE(est.WasParseSuccessful());
    // The zone name causes a warning, not a failure.
    EXPECT_EQ(1u, capture.log->Messages("Non-UTC timestamp detected").size());

    // One character over the limit. The next text has 20 + 80 = 100 characters and still parses,
    // so the two cases mark the boundary.
    DateTime tooLong(std::string(101, '1'), DateFormat::AutoDetect);
    EXPECT_FALSE(tooLong.WasParseSuccessful());
    EXPECT_FALSE(capture.log->Messages("Incoming String to parse too long with len 101").empty());
    EXPECT_TRUE(DateTime(std::string("2001-01-01T10:00:00Z") + std::string(80, 'x'), DateFormat::ISO_8601)
                    .WasParseSuccessful());
}

TEST(DateTimeTest, WritesGmtTextsAndDoesMillisecondArithmetic)
{
    DateTime epoch;
    EXPECT_EQ("1970-01-01T00:00:00Z", epoch.ToGmtString(DateFormat::ISO_8601));
    EXPECT_EQ("Thu, 01 Jan 1970 00:00:00 GMT", epoch.ToGmtString(DateFormat::RFC822));
    // AutoDetect only makes sense for reading; it names no output form, so the text is empty.
    EXPECT_EQ("", epoch.ToGmtString(DateFormat::AutoDetect));
    EXPECT_EQ("19700101T000000Z", epoch.ToGmtString("%Y%m%dT%H%M%SZ"));

    // Microseconds are cut, not rounded: 1999 gives 1 ms.
    EXPECT_EQ(1, DateTime::FromMicros(1999).Millis());
    DateTime later = epoch + 1500;
    // The difference is left minus right in signed milliseconds, and Diff keeps the same order of
    // arguments.
    EXPECT_EQ(1500, later - epoch);
    EXPECT_EQ(-1500, epoch - later);
    EXPECT_EQ(-1500, DateTime::Diff(epoch, later));
    EXPECT_TRUE(DateTime::FromMicros(1500000) == later);
    // With false, the hour is the one written in the UTC text.
    EXPECT_EQ(10, DateTime("2001-01-01T10:00:00Z", DateFormat::ISO_8601).GetHour(false));
}
