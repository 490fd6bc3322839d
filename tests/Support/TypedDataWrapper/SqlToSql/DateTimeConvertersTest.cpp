// Dates, times and timestamps from text, as text, and among the three kinds.

#include "SqlToSqlTestSupport.h"

#include "Support/ConversionUtilities.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"

#include <ctime>

using namespace SqlToSqlTest;

namespace
{
    /// Restores a conversion switch when a test ends.
    class SwitchGuard
    {
    public:
        // m_saved is initialized before the body assigns the new value, so it holds the old one.
        // The switch is kept by reference and must outlive the guard.
        SwitchGuard(bool& io_switch, bool in_value) : m_switch(io_switch), m_saved(io_switch) { io_switch = in_value; }
        ~SwitchGuard() { m_switch = m_saved; }

    private:
        bool& m_switch;
        bool m_saved;
    };

    // The fraction counts billionths of a second: 123456700 stands for .1234567, and 1 is the
    // smallest part that can be lost.
    TDWTime MakeTime(uint16_t in_hour, uint16_t in_minute, uint16_t in_second, uint32_t in_fraction)
    {
        TDWTime time;
        time.m_hour = in_hour;
        time.m_minute = in_minute;
        time.m_second = in_second;
        time.m_fraction = in_fraction;
        return time;
    }

    TDWTimestamp MakeTimestamp(int16_t in_year, uint16_t in_month, uint16_t in_day, uint16_t in_hour,
                               uint16_t in_minute, uint16_t in_second, uint32_t in_fraction)
    {
        TDWTimestamp value;
        value.m_year = in_year;
        value.m_month = in_month;
        value.m_day = in_day;
        value.m_hour = in_hour;
        value.m_minute = in_minute;
        value.m_second = in_second;
        value.m_fraction = in_fraction;
        return value;
    }

    // Gives the local date, not the UTC one, because the tests compare it with the date that a
    // conversion from a time alone fills in.
    std::string Today()
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // Ten characters and the terminating zero fit for any four-digit year.
        char text[16];
        std::strftime(text, sizeof(text), "%Y-%m-%d", &local);
        return text;
    }

    class DateTimeConvertersTest : public SqlToSqlFixture
    {
    protected:
        SqlData& Narrow(const std::string& in_text)
        {
            SqlData& value = Bytes(TDW_SQL_VARCHAR, in_text);
            value.GetMetadata()->SetEncoding(ENC_UTF_8);
            return value;
        }

        // The precision belongs to the target here and limits how many fraction digits a
        // conversion into it may keep.
        SqlData& WithPrecision(TDWType in_type, int16_t in_precision)
        {
            SqlData& value = Value(in_type);
            value.GetMetadata()->SetPrecision(in_precision);
            return value;
        }

        // Nine fraction digits are printed whatever the precision, so digits that a conversion cut
        // must appear as zeros and cannot hide behind a shorter text.
        static std::string Show(const TDWTimestamp& in_value)
        {
            char text[48];
            std::snprintf(text, sizeof(text), "%04d-%02u-%02u %02u:%02u:%02u.%09u", in_value.m_year, in_value.m_month,
                          in_value.m_day, in_value.m_hour, in_value.m_minute, in_value.m_second, in_value.m_fraction);
            return text;
        }

        static std::string Show(const TDWDate& in_value)
        {
            char text[32];
            std::snprintf(text, sizeof(text), "%04d-%02u-%02u", in_value.m_year, in_value.m_month, in_value.m_day);
            return text;
        }

        static std::string Show(const TDWTime& in_value)
        {
            char text[32];
            std::snprintf(text, sizeof(text), "%02u:%02u:%02u.%09u", in_value.m_hour, in_value.m_minute,
                          in_value.m_second, in_value.m_fraction);
            return text;
        }
    };
}

TEST_F(DateTimeConvertersTest, TextBecomesADateTimeOrTimestamp)
{
    struct Case
    {
        const char* m_text;
        TDWType m_target;
        // Below 0 the target keeps the precision it was made with. The date cases use this.
        int16_t m_precision;
        Outcome m_outcome;
        std::string m_value; // in the form Show writes; "" when not compared
    };
    const std::string today = Today();
    // A loss is reported only when something other than zero goes. At precision 2, .1234 is cut to
    // .12 and reported, while .120 drops just a zero and is not. A date target reports the time of
    // day it loses, but a time target drops the date silently. Text without the part the target
    // needs is refused, as is 2024-02-30, which has the right form but is no calendar date.
    const Case cases[] = {
        {"2024-02-29", TDW_SQL_TYPE_DATE, -1, None(), "2024-02-29"},
        {"  2024-02-29  ", TDW_SQL_TYPE_DATE, -1, None(), "2024-02-29"},
        {"2024-02-29 10:00:00", TDW_SQL_TYPE_DATE, -1, CutDown(), "2024-02-29"},
        {"10:20:30", TDW_SQL_TYPE_DATE, -1, InvalidChar(), ""},
        // Blank text is no date, as it is no time: 22018.
        {"   ", TDW_SQL_TYPE_DATE, -1, InvalidChar(), ""},
        {"{d '2024-02-29'}", TDW_SQL_TYPE_DATE, -1, None(), "2024-02-29"},
        {"2024-02-29", TDW_SQL_TYPE_TIME, 6, InvalidChar(), ""},
        {"2024-02-29 10:20:30", TDW_SQL_TYPE_TIME, 6, None(), "10:20:30.000000000"},
        {"   ", TDW_SQL_TYPE_TIME, 6, InvalidChar(), ""},
        {"10:20:30.1234", TDW_SQL_TYPE_TIME, 2, CutDown(), "10:20:30.120000000"},
        {"{ts '2024-02-29 10:20:30.1234567'}", TDW_SQL_TYPE_TIMESTAMP, 3, CutDown(), "2024-02-29 10:20:30.123000000"},
        {"2024-02-29 10:20:30.120", TDW_SQL_TYPE_TIMESTAMP, 2, None(), "2024-02-29 10:20:30.120000000"},
        {"   ", TDW_SQL_TYPE_TIMESTAMP, 6, InvalidChar(), ""},
        {"2024-02-30", TDW_SQL_TYPE_TIMESTAMP, 6, InvalidChar(), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "'" << c.m_text << "' into " << c.m_target);
        SqlData& target = (c.m_precision < 0) ? Value(c.m_target) : WithPrecision(c.m_target, c.m_precision);
        EXPECT_EQ(c.m_outcome, Convert(Narrow(c.m_text), target));
        if (!c.m_value.empty())
        {
            // The target's type is known only at run time, while Get and the Show overloads need
            // it at compile time, so each kind has its own branch.
            switch (c.m_target)
            {
            case TDW_SQL_TYPE_DATE:
                EXPECT_EQ(c.m_value, Show(Get<TDWDate>(target)));
                // The converted length counts the bytes of the stored value, not the characters of
                // the text: 6 here, although the text has 10.
                EXPECT_EQ(6, target.GetConvertedLength());
                break;
            case TDW_SQL_TYPE_TIME:
                EXPECT_EQ(c.m_value, Show(Get<TDWTime>(target)));
                EXPECT_EQ(static_cast<int64_t>(sizeof(TDWTime)), target.GetConvertedLength());
                break;
            default:
                EXPECT_EQ(c.m_value, Show(Get<TDWTimestamp>(target)));
                EXPECT_EQ(16, target.GetConvertedLength());
                break;
            }
        }
    }
    // A time alone given to a timestamp takes today's date.
    SqlData& timestamp = WithPrecision(TDW_SQL_TYPE_TIMESTAMP, 0);
    EXPECT_EQ(None(), Convert(Narrow("10:20:30"), timestamp));
    EXPECT_EQ(today + " 10:20:30.000000000", Show(Get<TDWTimestamp>(timestamp)));
    // Wide text with a character beyond U+00FF cannot be a date.
    SqlData& wide = Bytes(TDW_SQL_WVARCHAR, std::string("2\0\x00\x01", 4));
    // The four bytes 32 00 00 01 read as the units U+0032 and U+0100. The explicit length is
    // needed because the zeros would otherwise end the string after its first character.
    wide.GetMetadata()->SetEncoding(ENC_UTF_16LE);
    SqlData& date = Value(TDW_SQL_TYPE_DATE);
    EXPECT_EQ(InvalidChar(), Convert(wide, date));
    SqlData& wideDate = Bytes(TDW_SQL_WCHAR, Utf16("2024-02-29"));
    wideDate.GetMetadata()->SetEncoding(ENC_UTF_16LE);
    // Uses the target of the refused conversion again, so a failure must not keep a later
    // conversion from filling it.
    EXPECT_EQ(None(), Convert(wideDate, date));
    EXPECT_EQ("2024-02-29", Show(Get<TDWDate>(date)));
}

TEST_F(DateTimeConvertersTest, DatesTimesAndTimestampsBecomeText)
{
    // With both switches off, a zero fraction is left out even when the precision is above 0. A
    // later guard in this test turns the time switch on again; guards unwind in reverse order, so
    // that one puts back false and this one the value from before the test.
    SwitchGuard keepTime(ConversionUtilities::s_keepZeroTimeFraction, false);
    SwitchGuard keepTimestamp(ConversionUtilities::s_keepZeroTimestampFraction, false);
    struct Case
    {
        std::string m_label;
        // Points to a value made while the table is built; it must stay alive until the loop has
        // converted it, twice for cases that have a text.
        SqlData* m_source;
        Outcome m_outcome;
        const char* m_text;
    };
    // Fractions are cut, not rounded: .55 at precision 1 gives .5, and .1234567 at precision 3
    // gives .123. The same kind of loss is reported differently by kind, StringCut for a time and
    // CutInvalid for a timestamp. A year below zero keeps four digits after its sign. Month 13 and
    // hour 100 are refused, so they have no text to compare.
    const Case cases[] = {
        {"date", &Fixed(TDW_SQL_TYPE_DATE, TDWDate{2024, 3, 7}), None(), "2024-03-07"},
        {"negative year", &Fixed(TDW_SQL_TYPE_DATE, TDWDate{-44, 3, 15}), None(), "-0044-03-15"},
        {"month 13", &Fixed(TDW_SQL_TYPE_DATE, TDWDate{2024, 13, 1}), DateOverflow(), nullptr},
        {"time", &Fixed(TDW_SQL_TYPE_TIME, MakeTime(8, 5, 9, 0)), None(), "08:05:09"},
        {"time cut", &Fixed(TDW_SQL_TYPE_TIME, MakeTime(8, 5, 9, 123456700)), StringCut(), "08:05:09.123"},
        {"timestamp p1", &Fixed(TDW_SQL_TYPE_TIMESTAMP, MakeTimestamp(2024, 1, 2, 3, 4, 5, 500000000)), None(),
         "2024-01-02 03:04:05.5"},
        {"timestamp cut", &Fixed(TDW_SQL_TYPE_TIMESTAMP, MakeTimestamp(2024, 1, 2, 3, 4, 5, 550000000)), CutInvalid(),
         "2024-01-02 03:04:05.5"},
        {"hour 100", &Fixed(TDW_SQL_TYPE_TIME, MakeTime(100, 5, 9, 0)), DateOverflow(), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_label);
        const TDWType type = c.m_source->GetMetadata()->GetTDWType();
        // For text the precision of the source, not of the target, sets the number of fraction
        // digits. Times get 3 and timestamps 1; dates get 1 as well, but have no fraction to show.
        c.m_source->GetMetadata()->SetPrecision((TDW_SQL_TYPE_TIME == type) ? 3 : 1);
        SqlData& narrow = Value(TDW_SQL_CHAR);
        EXPECT_EQ(c.m_outcome, Convert(*c.m_source, narrow));
        if (nullptr != c.m_text)
        {
            EXPECT_EQ(c.m_text, Text(narrow));
            EXPECT_EQ(static_cast<int64_t>(std::strlen(c.m_text)), narrow.GetConvertedLength());
            SqlData& wide = Value(TDW_SQL_WVARCHAR);
            wide.GetMetadata()->SetEncoding(ENC_UTF_32LE);
            EXPECT_EQ(c.m_outcome, Convert(*c.m_source, wide));
            // UTF-32 takes four bytes for each character, so the 10 characters of a date must give
            // 40, both as the converted length and as the length of the value.
            EXPECT_EQ(static_cast<int64_t>(4 * std::strlen(c.m_text)), wide.GetConvertedLength());
            EXPECT_EQ(4 * std::strlen(c.m_text), wide.GetLength());
        }
    }

    // A zero fraction is shown when its switch asks for it.
    SwitchGuard keep(ConversionUtilities::s_keepZeroTimeFraction, true);
    SqlData& time = Fixed(TDW_SQL_TYPE_TIME, MakeTime(8, 5, 9, 0));
    time.GetMetadata()->SetPrecision(3);
    SqlData& text = Value(TDW_SQL_VARCHAR);
    EXPECT_EQ(None(), Convert(time, text));
    EXPECT_EQ("08:05:09.000", Text(text));

    // Precision 0 shows no fraction; a fraction that is there is lost and reported.
    SqlData& timestamp = Fixed(TDW_SQL_TYPE_TIMESTAMP, MakeTimestamp(2024, 1, 2, 3, 4, 5, 500000000));
    timestamp.GetMetadata()->SetPrecision(0);
    // The target still holds the 12 characters of the time above; the longer timestamp must
    // replace them completely.
    EXPECT_EQ(CutInvalid(), Convert(timestamp, text));
    EXPECT_EQ("2024-01-02 03:04:05", Text(text));
    SqlData& whole = Fixed(TDW_SQL_TYPE_TIMESTAMP, MakeTimestamp(2024, 1, 2, 3, 4, 5, 0));
    whole.GetMetadata()->SetPrecision(0);
    EXPECT_EQ(None(), Convert(whole, text));
    // A fraction of one billionth checks that even the smallest loss is reported.
    SqlData& timeP0 = Fixed(TDW_SQL_TYPE_TIME, MakeTime(8, 5, 9, 1));
    timeP0.GetMetadata()->SetPrecision(0);
    EXPECT_EQ(StringCut(), Convert(timeP0, text));
    // The target held 19 characters before this conversion, so a length left over from them would
    // show here.
    EXPECT_EQ("08:05:09", Text(text));
}

TEST_F(DateTimeConvertersTest, KindsConvertAmongThemselvesCuttingTheFraction)
{
    SqlData& date = Value(TDW_SQL_TYPE_DATE);
    EXPECT_EQ(None(), Convert(Fixed(TDW_SQL_TYPE_TIMESTAMP, MakeTimestamp(2024, 2, 29, 0, 0, 0, 0)), date));
    EXPECT_EQ("2024-02-29", Show(Get<TDWDate>(date)));
    EXPECT_EQ(6, date.GetConvertedLength());
    // The same date at midnight converted without a report; a single second in the time of day is
    // enough to make the loss count.
    EXPECT_EQ(CutDown(), Convert(Fixed(TDW_SQL_TYPE_TIMESTAMP, MakeTimestamp(2024, 2, 29, 0, 0, 1, 0)), date));

    // Between these kinds the target's precision decides the cut: at 3, the fraction 123456789
    // becomes 123000000. The sources are given no precision of their own.
    SqlData& timestamp = WithPrecision(TDW_SQL_TYPE_TIMESTAMP, 3);
    EXPECT_EQ(None(), Convert(Fixed(TDW_SQL_TYPE_DATE, TDWDate{2024, 2, 29}), timestamp));
    EXPECT_EQ("2024-02-29 00:00:00.000000000", Show(Get<TDWTimestamp>(timestamp)));
    EXPECT_EQ(16, timestamp.GetConvertedLength());
    EXPECT_EQ(CutDown(),
              Convert(Fixed(TDW_SQL_TYPE_TIMESTAMP, MakeTimestamp(2024, 2, 29, 1, 2, 3, 123456789)), timestamp));
    EXPECT_EQ("2024-02-29 01:02:03.123000000", Show(Get<TDWTimestamp>(timestamp)));

    SqlData& time = WithPrecision(TDW_SQL_TYPE_TIME, 3);
    EXPECT_EQ(CutDown(), Convert(Fixed(TDW_SQL_TYPE_TIME, MakeTime(1, 2, 3, 123456789)), time));
    EXPECT_EQ("01:02:03.123000000", Show(Get<TDWTime>(time)));
    // Dropping the date is not reported, and .1 fits into three digits, so nothing counts as lost.
    EXPECT_EQ(None(), Convert(Fixed(TDW_SQL_TYPE_TIMESTAMP, MakeTimestamp(2024, 2, 29, 4, 5, 6, 100000000)), time));
    EXPECT_EQ("04:05:06.100000000", Show(Get<TDWTime>(time)));

    // A time takes the local date of the moment it is converted.
    const std::string before = Today();
    // Precision 9 keeps the whole fraction, so the conversion has nothing to cut.
    SqlData& now = WithPrecision(TDW_SQL_TYPE_TIMESTAMP, 9);
    EXPECT_EQ(None(), Convert(Fixed(TDW_SQL_TYPE_TIME, MakeTime(23, 59, 59, 999999999)), now));
    // Midnight may pass during the conversion. Taking the date on both sides of it and accepting
    // either keeps the test from failing then.
    const std::string after = Today();
    // The first 10 characters are the date and the one after them is a space, so the time compared
    // below starts at 11.
    const std::string converted = Show(Get<TDWTimestamp>(now)).substr(0, 10);
    EXPECT_TRUE((converted == before) || (converted == after)) << converted;
    EXPECT_EQ("23:59:59.999999999", Show(Get<TDWTimestamp>(now)).substr(11));
}
