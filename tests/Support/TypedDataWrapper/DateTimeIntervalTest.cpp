/*
 * Checks the date, time, timestamp and interval value types: their ranges, their text forms, their
 * hashes and their sizes. Most tests walk a table of cases and name the rule or text on failure.
 * Parsing is tried in two modes chosen by the last argument of Set. With true a bad text throws,
 * and with false it leaves the fields at values that the validity check rejects. Length-bounded
 * parsing is tried on buffers that have no terminator or have one in the middle.
 */
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Support/TypedDataWrapper/TDWIntervals.h"

#include "TDWTestHelpers.h"

#include <cstring>
#include <ctime>
#include <string>

using namespace Kadro::Support;

namespace
{
    // The largest 32-bit unsigned value. A failed parse that does not throw leaves it in 32-bit
    // fields, where it is far above the limits of those fields.
    const uint32_t MAXU = 4294967295u;

    // Hashes the object's own bytes through the given static function. The second argument is the
    // same in each call, so two results differ only because of the values.
    template <typename T>
    uint32_t HashOf(const T& in_value, uint32_t (*in_hash)(const unsigned char*, uint32_t))
    {
        return in_hash(reinterpret_cast<const unsigned char*>(&in_value), 42);
    }
}

// One row per rule of the date check.
TEST(DateValidity, Rules)
{
    struct Case
    {
        // Plain int, so that a row can be written without casts. The values must still fit the
        // narrower fields they are cast to below; 10000 and -10000 fit in 16 bits.
        int year, month, day;
        bool valid;
        const char* rule;
    } cases[] = {
        {2000, 2, 29, true, "divisible by 400: leap"},
        {1900, 2, 29, false, "divisible by 100, not 400: not leap"},
        {2024, 2, 29, true, "divisible by 4: leap"},
        {2023, 2, 29, false, "not divisible by 4"},
        {2023, 2, 28, true, "February of a common year"},
        {-1, 2, 29, true, "year -1 is tested as 0"},
        {-5, 2, 29, true, "year -5 is tested as -4"},
        {-2, 2, 29, false, "year -2 is tested as -1"},
        {0, 1, 1, false, "no year 0"},
        {9999, 12, 31, true, "largest year"},
        {10000, 1, 1, false, "year above 9999"},
        {-9999, 1, 1, true, "smallest year"},
        {-10000, 1, 1, false, "year below -9999"},
        {2021, 0, 1, false, "month 0"},
        {2021, 13, 1, false, "month 13"},
        {2021, 1, 0, false, "day 0"},
        {2021, 1, 31, true, "31 days in January"},
        {2021, 4, 31, false, "30 days in April"},
        {2021, 4, 30, true, "30 days in April"},
        {2021, 12, 32, false, "31 days in December"},
    };
    for (const Case& c : cases)
    {
        TDWDate date = {static_cast<int16_t>(c.year), static_cast<uint16_t>(c.month), static_cast<uint16_t>(c.day)};
        EXPECT_EQ(c.valid, date.IsValid()) << c.rule;
        // The static check and the member must agree, so both are run on the same fields.
        EXPECT_EQ(c.valid, TDWDate::Validate(date.m_year, date.m_month, date.m_day)) << c.rule;
    }
    // A negative year prints as a minus sign followed by four digits, so -44 gives "-0044".
    TDWDate old = {-44, 3, 15};
    EXPECT_EQ("-0044-03-15", old.ToString());
    TDWDate recent = {2021, 3, 4};
    EXPECT_EQ("2021-03-04", recent.ToString());
    // Three 16-bit fields and no padding. A change of layout would show up here.
    EXPECT_EQ(6u, sizeof(TDWDate));
    EXPECT_NE(HashOf(old, TDWDate::Hash), HashOf(recent, TDWDate::Hash));
}

TEST(TimeValidity, Rules)
{
    struct Case
    {
        unsigned hour, minute, second, fraction;
        bool valid;
        const char* rule;
    } cases[] = {
        {23, 59, 59, 999999999, true, "largest ordinary time"},
        {23, 59, 61, 0, true, "two leap seconds"},
        {0, 0, 62, 0, false, "second above 61"},
        {24, 0, 0, 0, false, "hour above 23"},
        {0, 60, 0, 0, false, "minute above 59"},
        {0, 0, 0, 1000000000, false, "fraction above 999,999,999"},
        {0, 0, 0, 0, true, "midnight"},
    };
    for (const Case& c : cases)
    {
        // Goes through the static check with separate fields. Seconds up to 61 pass here, unlike
        // in the intervals below, which stop at 59.
        EXPECT_EQ(c.valid, TDWTime::Validate(c.hour, c.minute, c.second, c.fraction)) << c.rule;
    }
}

TEST(TimeText, Grammar)
{
    // Two kinds of failure are told apart. A colon in the wrong place or a tenth fraction digit is
    // a format error. A letter among the digits, a comma in place of the point, or a point with
    // nothing after it is a value error. The fraction is scaled to nine digits, so ".5" is
    // expected as 500000000.
    struct Case
    {
        const char* text;
        SupportErrorType error; // KD_ERR_MIN: accepted
        // Expected fields of an accepted text. Rejected rows leave them at zero and they are not
        // compared.
        unsigned hour, minute, second, fraction;
    } cases[] = {
        {"12:34:56", KD_ERR_MIN, 12, 34, 56, 0},
        {"12:34:56.5", KD_ERR_MIN, 12, 34, 56, 500000000},
        {"12:34:56.123456789", KD_ERR_MIN, 12, 34, 56, 123456789},
        {"99:99:99", KD_ERR_MIN, 99, 99, 99, 0}, // ranges are the check's business
        {"12:34:56.", KD_ERR_INVALID_TIME_VALUE, 0, 0, 0, 0},
        {"12:34:56.1234567890", KD_ERR_INVALID_TIME_FORMAT, 0, 0, 0, 0},
        {"1:23:45", KD_ERR_INVALID_TIME_FORMAT, 0, 0, 0, 0},
        {"12-34:56", KD_ERR_INVALID_TIME_FORMAT, 0, 0, 0, 0},
        {"12:34-56", KD_ERR_INVALID_TIME_FORMAT, 0, 0, 0, 0},
        {"1a:34:56", KD_ERR_INVALID_TIME_VALUE, 0, 0, 0, 0},
        {"12:34:56,5", KD_ERR_INVALID_TIME_VALUE, 0, 0, 0, 0},
        {"12:34:56.5x", KD_ERR_INVALID_TIME_VALUE, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        TDWTime time;
        if (KD_ERR_MIN == c.error)
        {
            time.Set(c.text, std::strlen(c.text), true);
            EXPECT_EQ(c.hour, time.m_hour);
            EXPECT_EQ(c.minute, time.m_minute);
            EXPECT_EQ(c.second, time.m_second);
            EXPECT_EQ(c.fraction, time.m_fraction);
            continue;
        }
        // The same text is parsed twice: first in the throwing mode, then in the quiet one. The
        // quiet parse leaves 65535 in the hour and the 32-bit maximum in the fraction, so a caller
        // who does not want exceptions can detect the failure through IsValid.
        EXPECT_TDW_ERROR(time.Set(c.text, std::strlen(c.text), true), c.error);
        time.Set(c.text, std::strlen(c.text), false);
        EXPECT_EQ(65535, time.m_hour);
        EXPECT_EQ(MAXU, time.m_fraction);
        EXPECT_FALSE(time.IsValid());
    }
    // A null text is reported as a format error rather than read.
    EXPECT_TDW_ERROR(TDWTime(nullptr, 0, true), KD_ERR_INVALID_TIME_FORMAT);
    // The constructor also checks the range.
    EXPECT_TDW_ERROR(TDWTime("24:00:00", 8, true), KD_ERR_INVALID_TIME_VALUE);
    EXPECT_NO_THROW(TDWTime("23:59:61", 8, true));
    // Nothing beyond the given length is read.
    TDWTime bounded("12:34:56.789", 8, true);
    // The length 8 ends right after the seconds, so ".789" is not seen and the fraction stays 0.
    EXPECT_EQ(0u, bounded.m_fraction);
}

TEST(TimeText, Printing)
{
    // The first argument of ToString is the number of fraction digits, and the second says whether
    // a zero fraction is still printed. With 0 digits the point is left out as well, whatever the
    // second argument is.
    TDWTime time("12:04:05.5", 10, true);
    EXPECT_EQ("12:04:05.500", time.ToString(3, false));
    EXPECT_EQ("12:04:05", time.ToString(0, true));
    // This is 0.005 seconds. Extra digits are cut off, not rounded: the nine digits are 005000000,
    // so one digit gives "0" and two give "00", not "01".
    time.m_fraction = 5000000;
    EXPECT_EQ("12:04:05.0", time.ToString(1, false));
    EXPECT_EQ("12:04:05.00", time.ToString(2, false));
    EXPECT_EQ("12:04:05.005000000", time.ToString(9, false));
    time.m_fraction = 123456789;
    EXPECT_EQ("12:04:05.123", time.ToString(3, false));
    // The flag matters only when the fraction itself is zero. The 0.005 above printed as ".0" with
    // the flag off, because its value was not zero even though the printed digit was.
    time.m_fraction = 0;
    EXPECT_EQ("12:04:05.000", time.ToString(3, true));
    EXPECT_EQ("12:04:05", time.ToString(3, false));
    // Three digits and a terminator do not fit into 3 bytes. This ends the process instead of
    // cutting the text short.
    char small[3];
    EXPECT_DEATH(TDWTime::AppendFractionString(123, 3, small, sizeof(small), true), "");

    // The hash covers hour, minute and second, not the fraction.
    TDWTime a("01:02:03.1", 10, true);
    TDWTime b("01:02:03.2", 10, true);
    TDWTime c("01:02:04.1", 10, true);
    EXPECT_EQ(HashOf(a, TDWTime::Hash), HashOf(b, TDWTime::Hash));
    EXPECT_NE(HashOf(a, TDWTime::Hash), HashOf(c, TDWTime::Hash));
    // Three 16-bit fields take 6 bytes, and 2 bytes of padding align the 32-bit fraction, which
    // makes 12.
    EXPECT_EQ(12u, sizeof(TDWTime));
}

// The parameter of a failure shows which part was rejected. A fault in the date gives the whole
// text, while a fault after it gives only the time part. So "2021-03-04 05:06" reports "05:06",
// and a T in place of the space is reported together with the time that follows it.
TEST(TimestampText, Grammar)
{
    struct Case
    {
        // A date with nothing after it, or with just a space, is accepted. In a newly made value
        // the time then prints as midnight.
        const char* text;
        SupportErrorType error;
        const char* parameter; // of the failure
        const char* printed;   // precision 9, zero fraction kept
    } cases[] = {
        {"2021-03-04", KD_ERR_MIN, "", "2021-03-04 00:00:00.000000000"},
        {"2021-03-04 ", KD_ERR_MIN, "", "2021-03-04 00:00:00.000000000"},
        {"2021-03-04 05:06:07.25", KD_ERR_MIN, "", "2021-03-04 05:06:07.250000000"},
        {"-0044-03-15 12:00:00", KD_ERR_MIN, "", "-0044-03-15 12:00:00.000000000"},
        {"2021-03-04T05:06:07", KD_ERR_INVALID_TIMESTAMP_FORMAT, "T05:06:07", ""},
        {"2021/03/04 05:06:07", KD_ERR_INVALID_TIMESTAMP_FORMAT, "2021/03/04 05:06:07", ""},
        {"2021-03", KD_ERR_INVALID_TIMESTAMP_FORMAT, "2021-03", ""},
        {"2021-03/04", KD_ERR_INVALID_TIMESTAMP_FORMAT, "2021-03/04", ""},
        {"2021-0a-04", KD_ERR_INVALID_TIMESTAMP_VALUE, "2021-0a-04", ""},
        {"+021-03-04", KD_ERR_INVALID_TIMESTAMP_VALUE, "+021-03-04", ""},
        {"2021-03-04 05:06", KD_ERR_INVALID_TIMESTAMP_FORMAT, "05:06", ""},
        {"2021-03-04 05:06:07.", KD_ERR_INVALID_TIMESTAMP_VALUE, "05:06:07.", ""},
        {"2021-03-04 05:0x:07", KD_ERR_INVALID_TIMESTAMP_VALUE, "05:0x:07", ""},
        {"123456", KD_ERR_INVALID_TIMESTAMP_FORMAT, "123456", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        TDWTimestamp value;
        if (KD_ERR_MIN == c.error)
        {
            value.Set(c.text, std::strlen(c.text), true);
            EXPECT_EQ(c.printed, value.ToString(9, true));
            EXPECT_TRUE(value.IsValid());
            continue;
        }
        // A try block is used because the parameter is compared as well as the error.
        try
        {
            value.Set(c.text, std::strlen(c.text), true);
            ADD_FAILURE() << "accepted";
        }
        catch (const ErrorException& e)
        {
            EXPECT_EQ(TdwTest::KeyOf(c.error), TdwTest::KeyOf(e));
            EXPECT_EQ(c.parameter, TdwTest::Param(e, 0));
        }
        value.Set(c.text, std::strlen(c.text), false);
        // The year is signed, so its failure mark is 32767, the largest 16-bit signed value and
        // well above the limit of 9999. The month is unsigned and gets 65535.
        EXPECT_EQ(32767, value.m_year);
        EXPECT_EQ(65535, value.m_month);
        EXPECT_EQ(MAXU, value.m_fraction);
        EXPECT_FALSE(value.IsValid());
    }
    EXPECT_TDW_ERROR(TDWTimestamp(nullptr, 0, true), KD_ERR_INVALID_TIMESTAMP_FORMAT);
    // The form is right but the date does not exist, as 2021 is not a leap year, so this is a
    // value error and not a format error.
    EXPECT_TDW_ERROR(TDWTimestamp("2021-02-29 00:00:00", 19, true), KD_ERR_INVALID_TIMESTAMP_VALUE);

    // A time alone takes today's local date.
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    TDWTimestamp timeOnly("05:06:07.25", 11, true);
    // The C library counts tm_year from 1900 and tm_mon from 0, hence the two offsets.
    EXPECT_EQ(local.tm_year + 1900, timeOnly.m_year);
    EXPECT_EQ(local.tm_mon + 1, timeOnly.m_month);
    EXPECT_EQ(5, timeOnly.m_hour);
    EXPECT_EQ(250000000u, timeOnly.m_fraction);

    // The date alone keeps the time fields it had.
    TDWTimestamp kept("2020-01-01 10:11:12", 19, true);
    // The object is reused on purpose. This text has no time part, so 10:11:12 from the earlier
    // value must still be there.
    kept.Set("2021-03-04", 10, true);
    EXPECT_EQ(10, kept.m_hour);
}

TEST(TimestampText, PrintingAndHash)
{
    TDWTimestamp value("2021-03-04 05:06:07.25", 22, true);
    EXPECT_EQ("2021-03-04 05:06:07.250", value.ToString(3, false));
    // Sized as the fraction precision plus 23. The text here has 23 characters and a terminator,
    // so it takes 24 of the 26 bytes.
    char buffer[3 + 23];
    value.ToCharArray(buffer, 3, false);
    EXPECT_STREQ("2021-03-04 05:06:07.250", buffer);
    EXPECT_EQ("2021-03-04 05:06:07", value.ToString(0, true));

    // An invalid value never writes past the buffer it is given.
    TDWTimestamp invalid("junk", 4, false);
    // The marks left by a failed parse have more digits than a valid value, for example 65535 in a
    // month that normally needs two. Room for a valid timestamp is therefore not enough by itself,
    // and the printing must respect the limit.
    char exact[0 + 23];
    // Zeroed so that bytes the call does not write act as terminators.
    std::memset(exact, 0, sizeof(exact));
    invalid.ToCharArray(exact, 0, false);
    EXPECT_LT(std::strlen(exact), sizeof(exact));

    TDWTimestamp other("2021-03-04 05:06:07.5", 21, true);
    // The two values differ only in the fraction, .25 against .5, so the timestamp hash must
    // include it, unlike the hash of TDWTime.
    EXPECT_NE(HashOf(value, TDWTimestamp::Hash), HashOf(other, TDWTimestamp::Hash));
    // Six 16-bit fields and the 32-bit fraction: 12 plus 4 bytes, with no padding.
    EXPECT_EQ(16u, sizeof(TDWTimestamp));
}

// One row per limit of each interval class.
TEST(IntervalValidity, Rules)
{
    // Set up before the table because the row for IsValid reads it. The leading field keeps its
    // default and the fraction is far out of range.
    TDWSecondInterval seconds;
    seconds.m_fraction = MAXU;
    struct Row
    {
        const char* rule;
        // Holds the result, not the call: each check runs while the table is being built, and the
        // loop below only compares.
        bool actual;
        bool expected;
    } rows[] = {
        {"single field: leading 999,999,999", TDWSingleFieldInterval::Validate(999999999), true},
        {"single field: leading 1,000,000,000", TDWSingleFieldInterval::Validate(1000000000), false},
        {"second: largest", TDWSecondInterval::Validate(999999999, 999999999), true},
        {"second: leading too large", TDWSecondInterval::Validate(1000000000, 0), false},
        {"second: fraction too large", TDWSecondInterval::Validate(0, 1000000000), false},
        {"second: IsValid leaves the fraction alone", seconds.IsValid(), true},
        {"year-month: largest", TDWYearMonthInterval::Validate(999999999, 11), true},
        {"year-month: leading too large", TDWYearMonthInterval::Validate(1000000000, 0), false},
        {"year-month: month 12", TDWYearMonthInterval::Validate(0, 12), false},
        {"day-hour: largest", TDWDayHourInterval::Validate(999999999, 23), true},
        {"day-hour: leading too large", TDWDayHourInterval::Validate(1000000000, 0), false},
        {"day-hour: hour 24", TDWDayHourInterval::Validate(0, 24), false},
        {"day-minute: largest", TDWDayMinuteInterval::Validate(999999999, 23, 59), true},
        {"day-minute: leading too large", TDWDayMinuteInterval::Validate(1000000000, 0, 0), false},
        {"day-minute: hour 24", TDWDayMinuteInterval::Validate(0, 24, 0), false},
        {"day-minute: minute 60", TDWDayMinuteInterval::Validate(0, 0, 60), false},
        {"day-second: largest", TDWDaySecondInterval::Validate(999999999, 23, 59, 59, 999999999), true},
        {"day-second: leading too large", TDWDaySecondInterval::Validate(1000000000, 0, 0, 0, 0), false},
        {"day-second: hour 24", TDWDaySecondInterval::Validate(0, 24, 0, 0, 0), false},
        {"day-second: minute 60", TDWDaySecondInterval::Validate(0, 0, 60, 0, 0), false},
        {"day-second: second 60 (no leap seconds)", TDWDaySecondInterval::Validate(0, 0, 0, 60, 0), false},
        {"day-second: fraction too large", TDWDaySecondInterval::Validate(0, 0, 0, 0, 1000000000), false},
        {"hour-minute: largest", TDWHourMinuteInterval::Validate(999999999, 59), true},
        {"hour-minute: leading too large", TDWHourMinuteInterval::Validate(1000000000, 0), false},
        {"hour-minute: minute 60", TDWHourMinuteInterval::Validate(0, 60), false},
        {"hour-second: largest", TDWHourSecondInterval::Validate(999999999, 59, 59, 999999999), true},
        {"hour-second: leading too large", TDWHourSecondInterval::Validate(1000000000, 0, 0, 0), false},
        {"hour-second: minute 60", TDWHourSecondInterval::Validate(0, 60, 0, 0), false},
        {"hour-second: second 60", TDWHourSecondInterval::Validate(0, 0, 60, 0), false},
        {"hour-second: fraction too large", TDWHourSecondInterval::Validate(0, 0, 0, 1000000000), false},
        {"minute-second: largest", TDWMinuteSecondInterval::Validate(999999999, 59, 999999999), true},
        {"minute-second: leading too large", TDWMinuteSecondInterval::Validate(1000000000, 0, 0), false},
        {"minute-second: second 60", TDWMinuteSecondInterval::Validate(0, 60, 0), false},
        {"minute-second: fraction too large", TDWMinuteSecondInterval::Validate(0, 0, 1000000000), false},
    };
    for (const Row& row : rows)
    {
        // The rows share one pattern. The leading field may have up to nine digits, whatever its
        // unit, and the fields after it keep to their natural limits, such as month 11, hour 23 or
        // minute 59.
        EXPECT_EQ(row.expected, row.actual) << row.rule;
    }

    // Only the second is set, so it alone can make the value invalid; the other fields pass with
    // their defaults.
    TDWDaySecondInterval daySecond;
    daySecond.m_second = 60;
    EXPECT_FALSE(daySecond.IsValid());
    daySecond.m_second = 59;
    // IsValid does not look at the fraction, so even the 32-bit maximum passes. The static
    // Validate does reject a fraction of 1000000000, so the two are not interchangeable.
    daySecond.m_fraction = MAXU;
    EXPECT_TRUE(daySecond.IsValid());
}

TEST(IntervalHash, FieldsAndSignWithoutPadding)
{
    TDWSingleFieldInterval a;
    a.m_value = 5;
    TDWSingleFieldInterval b = a;
    // Only the sign differs between the two objects, so 5 and -5 must hash differently.
    b.m_isNegative = true;
    EXPECT_NE(HashOf(a, TDWSingleFieldInterval::Hash), HashOf(b, TDWSingleFieldInterval::Hash));
    // Garbage in the padding after the flag does not change the hash.
    TDWSingleFieldInterval c;
    std::memset(static_cast<void*>(&c), 0x77, sizeof(c));
    // The named fields are set again after the fill, which leaves the padding as the only
    // difference from the first object. Hashing the whole object as raw bytes would fail here.
    c.m_value = 5;
    c.m_isNegative = false;
    EXPECT_EQ(HashOf(a, TDWSingleFieldInterval::Hash), HashOf(c, TDWSingleFieldInterval::Hash));

    TDWDaySecondInterval d1;
    d1.m_fraction = 1;
    TDWDaySecondInterval d2;
    d2.m_fraction = 2;
    EXPECT_NE(HashOf(d1, TDWDaySecondInterval::Hash), HashOf(d2, TDWDaySecondInterval::Hash));
}

TEST(IntervalText, DaySecondGrammar)
{
    // Unlike in TDWTime, the fraction is read as a plain number and not scaled, so "06.789" gives
    // 789 and ".5" gives 5. The fraction is required, single digits are accepted, and a zero
    // interval is not negative even when written with a minus.
    struct Case
    {
        const char* text;
        bool ok;
        uint32_t day, hour, minute, second, fraction;
        bool negative;
    } cases[] = {
        {"-3 04:05:06.789", true, 3, 4, 5, 6, 789, true},
        {"1 2:3:4.5", true, 1, 2, 3, 4, 5, false},
        {"+1 2:3:4.5", true, 1, 2, 3, 4, 5, false},
        {"-0 00:00:00.0", true, 0, 0, 0, 0, 0, false},
        {"999999999 23:59:59.999999999", true, 999999999, 23, 59, 59, 999999999, false},
        {"1 02:03:04", false, 0, 0, 0, 0, 0, false},
        {"1:2 3.4", false, 0, 0, 0, 0, 0, false},
        {"1 2:3:4.5x", false, 0, 0, 0, 0, 0, false},
        {"1 2:x:4.5", false, 0, 0, 0, 0, 0, false},
        {"1 2::4.5", false, 0, 0, 0, 0, 0, false},
        {"1 24:00:00.0", false, 0, 0, 0, 0, 0, false},
        {"1 23:60:00.0", false, 0, 0, 0, 0, 0, false},
        {"1 23:00:60.0", false, 0, 0, 0, 0, 0, false},
        {"1000000000 00:00:00.0", false, 0, 0, 0, 0, 0, false},
        {"99999999999 00:00:00.0", false, 0, 0, 0, 0, 0, false},
        {"", false, 0, 0, 0, 0, 0, false},
        {"-", false, 0, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        TDWDaySecondInterval value;
        if (c.ok)
        {
            // This overload takes no length. The failing texts below go through the one that does,
            // so the table exercises both.
            value.Set(c.text, true);
            EXPECT_EQ(c.day, value.m_day);
            EXPECT_EQ(c.hour, value.m_hour);
            EXPECT_EQ(c.minute, value.m_minute);
            EXPECT_EQ(c.second, value.m_second);
            EXPECT_EQ(c.fraction, value.m_fraction);
            EXPECT_EQ(c.negative, value.m_isNegative);
            continue;
        }
        // Wrong separators, stray letters, empty fields and values out of range all end in the
        // same error, unlike the separate format and value errors of a time.
        EXPECT_TDW_ERROR(value.Set(c.text, std::strlen(c.text), true), KD_ERR_INVALID_DAYSECOND_INTERVAL_VALUE);
    }
    // Without throwing, the range is not checked and a failure marks every field.
    TDWDaySecondInterval loose;
    loose.Set("1 24:00:00.0", false);
    // The hour is stored as read, and it is up to the caller to ask IsValid afterwards.
    EXPECT_EQ(24u, loose.m_hour);
    EXPECT_FALSE(loose.IsValid());
    // Fails because the fraction is missing. The sign is not part of the marking, so it still
    // shows the minus that was read before the failure.
    loose.Set("-1 02:03:04", false);
    EXPECT_EQ(MAXU, loose.m_day);
    EXPECT_EQ(MAXU, loose.m_fraction);
    EXPECT_TRUE(loose.m_isNegative);

    try
    {
        TDWDaySecondInterval value;
        value.Set("-1 02:03:04", 11, true);
        FAIL();
    }
    catch (const ErrorException& e)
    {
        // The sign has already been consumed when the failure is reported, so the parameter starts
        // at the day.
        EXPECT_EQ("1 02:03:04", TdwTest::Param(e, 0));
        EXPECT_EQ(DIAG_22007, e.GetStateKey());
    }
}

// Set(text, length) reads nothing past the length; a NUL inside it ends the text.
TEST(IntervalText, DaySecondStaysWithinLength)
{
    const char full[] = "1 02:03:04.5678";
    TDWDaySecondInterval value;
    value.Set(full, 12, true); // "1 02:03:04.5"
    EXPECT_EQ(5u, value.m_fraction);

    // A buffer with no terminator: the separators are all inside, the tail must not be read.
    char unterminated[10];
    // Copies exactly ten characters, leaving no terminator. The fraction is the last field, so
    // reading its digits has to stop because of the length.
    std::memcpy(unterminated, "1 2:3:4.56", 10);
    value.Set(unterminated, sizeof(unterminated), true);
    EXPECT_EQ(56u, value.m_fraction);
    // The failure's parameter stays within the length too.
    char noPoint[8];
    std::memcpy(noPoint, "-1 2:3:4", 8);
    try
    {
        value.Set(noPoint, sizeof(noPoint), true);
        FAIL();
    }
    catch (const ErrorException& e)
    {
        // Eight characters were given and seven come back, as the minus is dropped. Building this
        // text must not run on past the array either.
        EXPECT_EQ("1 2:3:4", TdwTest::Param(e, 0));
    }

    const char withNul[] = "1 2:3:4.5\0"
                           "99";
    // The size less one leaves out the literal's own terminator but keeps the embedded one within
    // the length. The fraction must be 5 and not pick up the 99 behind it.
    value.Set(withNul, sizeof(withNul) - 1, true);
    EXPECT_EQ(5u, value.m_fraction);
    // A null text with a nonzero length ends the process, whereas a null text given to the TDWTime
    // constructor with length 0 throws.
    EXPECT_DEATH(value.Set(static_cast<const char*>(nullptr), 3, true), "");
}

TEST(IntervalText, ConvertSlices)
{
    // Starts at 9 so that a field the function failed to write would be noticed.
    uint32_t a = 9, b = 9, c = 9;
    uint32_t* const fields[3] = {&a, &b, &c};
    // The index of the separator in "12-345". The slices are the characters before it, 12, and
    // those after it up to the length, 345.
    const size_t positions[1] = {2};
    ConvertSlices<3>("12-345", 6, positions, 1, fields);
    EXPECT_EQ(12u, a);
    EXPECT_EQ(345u, b);
    // One separator makes two slices, and the third field is set to 0 rather than left alone.
    EXPECT_EQ(0u, c);
    ConvertSlices<3>("77", 2, positions, 0, fields);
    EXPECT_EQ(77u, a);
    EXPECT_EQ(0u, b);
    // Three separators would make four slices for three fields. That ends the process instead of
    // writing past the field array.
    const size_t three[3] = {1, 2, 3};
    EXPECT_DEATH(ConvertSlices<3>("1-2-3", 5, three, 3, fields), "");
}
