// Dates and timestamps the server writes in a DateStyle other than ISO, read in the ISO form, and
// the reported DateStyle they are read by.

#include "DataEngine/ZEVConverterUtilities.h"
#include "DataEngine/ZEVDateStyle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace Kadro::Support;
using namespace Kadro::RuvadirERIDIZE;

namespace
{
    /// RestyleDateTime of the text in a heap block of exactly its length, no terminator: the
    /// sanitizer stops any read past it. "" when the text is in none of the forms.
    std::string Restyled(std::string const& in_text, bool in_dayFirst)
    {
        std::unique_ptr<char[]> const exact(new char[in_text.size() + 1]);
        std::memcpy(exact.get(), in_text.data(), in_text.size());
        char out[ZEVConverterUtilities::RESTYLED_MAX];
        size_t const length = ZEVConverterUtilities::RestyleDateTime(in_text.empty() ? nullptr : exact.get(),
                                                                     in_text.size(), in_dayFirst, out);
        EXPECT_LE(length, ZEVConverterUtilities::RESTYLED_MAX);
        return std::string(out, length);
    }
}

TEST(DateStyleTest, TheReportReadsAsFormAndOrder)
{
    struct Case
    {
        char const* report;
        ZEVDateStyle::Form form;
        ZEVDateStyle::Order order;
        char const* name;
    } const cases[] = {
        {"ISO, MDY", ZEVDateStyle::ISO, ZEVDateStyle::MDY, "ISO, MDY"},
        {"German, DMY", ZEVDateStyle::GERMAN, ZEVDateStyle::DMY, "German, DMY"},
        {"SQL, DMY", ZEVDateStyle::SQL, ZEVDateStyle::DMY, "SQL, DMY"},
        {"Postgres, MDY", ZEVDateStyle::POSTGRES, ZEVDateStyle::MDY, "Postgres, MDY"},
        {"postgres, ymd", ZEVDateStyle::POSTGRES, ZEVDateStyle::YMD, "Postgres, YMD"},
        {"SQL", ZEVDateStyle::SQL, ZEVDateStyle::MDY, "SQL, MDY"},
        {"DMY, sql", ZEVDateStyle::SQL, ZEVDateStyle::DMY, "SQL, DMY"},
        // Not reported: PostgreSQL's default.
        {nullptr, ZEVDateStyle::ISO, ZEVDateStyle::MDY, "ISO, MDY"},
        {"", ZEVDateStyle::ISO, ZEVDateStyle::MDY, "ISO, MDY"},
        {"XSD, DMY", ZEVDateStyle::OTHER, ZEVDateStyle::DMY, "another style, DMY"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(nullptr == c.report ? "(null)" : c.report);
        ZEVDateStyle const style = ZEVDateStyle::FromReport(c.report);
        EXPECT_EQ(c.form, style.m_form);
        EXPECT_EQ(c.order, style.m_order);
        EXPECT_EQ(c.name, style.Name());
        EXPECT_EQ(ZEVDateStyle::ISO == c.form, style.IsIso());
        EXPECT_EQ(ZEVDateStyle::DMY == c.order, style.DayFirst());
        // A session keeps it in one byte.
        ZEVDateStyle const kept = ZEVDateStyle::FromCode(style.Code());
        EXPECT_EQ(style.m_form, kept.m_form);
        EXPECT_EQ(style.m_order, kept.m_order);
    }
}

// Every form PostgreSQL writes dates, timestamps and timestamps with time zone in under the SQL,
// German and Postgres DateStyles, in both orders of day and month, reads as the ISO text: the
// fraction as written, the zone dropped (an abbreviation, an empty one, or a numeric offset), the
// era kept.
TEST(DateStyleTest, AnotherStylesTextReadsAsIso)
{
    struct Case
    {
        char const* text;
        bool dayFirst;
        char const* iso;
    } const cases[] = {
        // Dates.
        {"29.02.2024", false, "2024-02-29"},
        {"29.02.2024", true, "2024-02-29"},
        {"02/29/2024", false, "2024-02-29"},
        {"29/02/2024", true, "2024-02-29"},
        {"02-29-2024", false, "2024-02-29"},
        {"29-02-2024", true, "2024-02-29"},
        {"03/15/0044 BC", false, "0044-03-15 BC"},
        {"01.01.10000", true, "10000-01-01"},
        // Fields keep their digits; the readers judge the ranges.
        {"02/31/2024", false, "2024-02-31"},
        // Timestamps.
        {"02/29/2024 13:45:00", false, "2024-02-29 13:45:00"},
        {"29/02/2024 13:45:00.25", true, "2024-02-29 13:45:00.25"},
        {"29.02.2024 23:59:59.999999", false, "2024-02-29 23:59:59.999999"},
        {"29.02.2024 00:00:00.123456789", false, "2024-02-29 00:00:00.123456789"},
        {"Thu Feb 29 13:45:00 2024", false, "2024-02-29 13:45:00"},
        {"Thu Feb 29 13:45:00.5 2024", true, "2024-02-29 13:45:00.5"},
        {"Thu 29 Feb 13:45:00 2024", true, "2024-02-29 13:45:00"},
        {"Thu 29 Feb 13:45:00 2024", false, "2024-02-29 13:45:00"},
        {"Sat Jan 01 00:00:00 10000", false, "10000-01-01 00:00:00"},
        {"15.03.0044 12:00:00 BC", false, "0044-03-15 12:00:00 BC"},
        // Timestamps with time zone: the session's abbreviation, or its offset where it has none
        // (after a blank in the Postgres form, right after the seconds in the others).
        {"02/29/2024 13:45:00 CET", false, "2024-02-29 13:45:00"},
        {"29.02.2024 13:45:00.5 -03", false, "2024-02-29 13:45:00.5"},
        {"29/02/2024 13:45:00+05:30", true, "2024-02-29 13:45:00"},
        {"29.02.2024 13:45:00.123456-00:53:28", false, "2024-02-29 13:45:00.123456"},
        {"Thu Feb 29 13:45:00 2024 UTC", false, "2024-02-29 13:45:00"},
        {"Thu Feb 29 13:45:00.5 2024 +05:30", false, "2024-02-29 13:45:00.5"},
        {"Tue Mar 15 12:00:00 0044 LMT BC", false, "0044-03-15 12:00:00 BC"},
        {"03/15/0044 12:00:00+01 BC", false, "0044-03-15 12:00:00 BC"},
        // A zone given as a POSIX offset ('+05:30') has an empty abbreviation: a blank ends the text.
        {"02/29/2024 13:45:00 ", false, "2024-02-29 13:45:00"},
        {"29/02/2024 05:00:00.5 ", true, "2024-02-29 05:00:00.5"},
        {"29.02.2024 14:00:00.5 ", false, "2024-02-29 14:00:00.5"},
        {"Thu Feb 29 05:00:00.5 2024 ", false, "2024-02-29 05:00:00.5"},
        {"03/15/0044 12:00:00  BC", false, "0044-03-15 12:00:00 BC"},
        // Not another style's text: ISO, and whatever no style writes.
        {"2024-02-29", false, ""},
        {"2024-02-29 13:45:00", true, ""},
        {"", false, ""},
        {"29.02.24", false, ""},
        {"9.02.2024", false, ""},
        {"29.02.2024x", false, ""},
        {"29/02.2024", false, ""},
        {"29.02.20245678901", false, ""},
        {"02/29/2024  13:45:00", false, ""},
        {"02/29/2024 13:45", false, ""},
        {"02/29/2024 13:45:00.", false, ""},
        {"02/29/2024 13:45:00.1234567890", false, ""},
        {"02/29/2024 13:45:00 CET CEST", false, ""},
        {"02/29/2024 13:45:00+05x", false, ""},
        {"02/29/2024 1a:45:00", false, ""},
        {"Thu Foo 29 13:45:00 2024", false, ""},
        {"Thu Feb 29 13:45:00 24", false, ""},
        {"Thu Feb 29 13:45:00 2024+01", false, ""},
        {"Thu Feb 2x 13:45:00 2024", false, ""},
        {"infinity", false, ""},
        {"-infinity", false, ""},
        {" BC", false, ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + (c.dayFirst ? " DMY" : " MDY"));
        EXPECT_EQ(c.iso, Restyled(c.text, c.dayFirst));
    }
}

// What the rewrite gives is what the readers take: the fields come out as the server meant them.
TEST(DateStyleTest, TheRewrittenTextReadsAsTheValue)
{
    char out[ZEVConverterUtilities::RESTYLED_MAX];
    char const german[] = "29.02.2024 13:45:01.25 CET";
    size_t length = ZEVConverterUtilities::RestyleDateTime(german, sizeof german - 1, false, out);
    TDWTimestamp timestamp;
    ZEVConverterUtilities::ConvertStringToTimestamp(out, length, timestamp, true);
    EXPECT_EQ(2024, timestamp.m_year);
    EXPECT_EQ(2u, timestamp.m_month);
    EXPECT_EQ(29u, timestamp.m_day);
    EXPECT_EQ(13u, timestamp.m_hour);
    EXPECT_EQ(45u, timestamp.m_minute);
    EXPECT_EQ(1u, timestamp.m_second);
    EXPECT_EQ(250000000u, timestamp.m_fraction);

    char const era[] = "Tue 15 Mar 12:00:00 0044 LMT BC";
    length = ZEVConverterUtilities::RestyleDateTime(era, sizeof era - 1, true, out);
    ZEVConverterUtilities::ConvertStringToTimestamp(out, length, timestamp, true);
    EXPECT_EQ(-44, timestamp.m_year);
    EXPECT_EQ(3u, timestamp.m_month);
    EXPECT_EQ(15u, timestamp.m_day);

    char const sql[] = "03/04/2024";
    TDWDate date;
    length = ZEVConverterUtilities::RestyleDateTime(sql, sizeof sql - 1, true, out);
    ZEVConverterUtilities::ConvertStringToDate(out, length, date, true);
    EXPECT_EQ(2024, date.m_year);
    EXPECT_EQ(4u, date.m_month);
    EXPECT_EQ(3u, date.m_day);
}

TEST(DateStyleTest, IsoTextIsToldFromTheOtherStyles)
{
    struct Case
    {
        char const* text;
        size_t length;
        bool iso;
        bool other;
    } const cases[] = {
        {"2024-02-29", 10, true, false},
        {"2024-02-29 13:45:00+01", 22, true, false},
        {"10000-01-01", 11, true, false},
        {"0044-03-15 BC", 13, true, false},
        {"29.02.2024", 10, false, true},
        {"02/29/2024 13:45:00", 19, false, true},
        {"02-29-2024", 10, false, true},
        {"Thu Feb 29 13:45:00 2024", 24, false, true},
        {"Thu 29 Feb 13:45:00 2024", 24, false, true},
        // Only the given length is read.
        {"2024-02-29", 4, false, false},
        {"29.02.2024", 9, false, false},
        // Text no style writes.
        {"21-06-30", 8, false, false},
        {"29.02/2024", 10, false, false},
        {"Thu Feb 2x", 10, false, false},
        {"123456-01-01", 12, false, false},
        {"", 0, false, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.text, c.length));
        EXPECT_EQ(c.iso, ZEVConverterUtilities::BeginsAsIsoDate(c.text, c.length));
        EXPECT_EQ(c.other, ZEVConverterUtilities::BeginsAsOtherStyleDate(c.text, c.length));
    }
    EXPECT_FALSE(ZEVConverterUtilities::BeginsAsIsoDate(nullptr, 10));
    EXPECT_FALSE(ZEVConverterUtilities::BeginsAsOtherStyleDate(nullptr, 10));
}
