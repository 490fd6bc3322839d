/*
 * Checks how date, time and timestamp sources become text, C structures and raw bytes. Small
 * builders make the source values, setup callbacks put the source precision and target encoding
 * into the functor, and the tables compare diagnostic, bytes and reported length. The common rule
 * for text is that only fraction digits may be cut to fit the buffer; a buffer too small for the
 * rest is refused with 22003:I. Whether a zero fraction is printed depends on static switches in
 * ConversionUtilities, which the text tests for times and timestamps set themselves. The last test
 * also depends on the system clock.
 */
#include "SqlToCTestSupport.h"

#include "Support/ConversionUtilities.h"

#include <ctime>

using namespace Kadro::Support;
using namespace SqlToCTest;

namespace
{
    // The fields are assigned one by one, so a date that does not exist, such as 2023-02-29, can
    // be built and its refusal left to the conversion. The year is signed to allow years before
    // zero.
    TDWDate Date(int16_t in_year, uint16_t in_month, uint16_t in_day)
    {
        TDWDate date;
        date.m_year = in_year;
        date.m_month = in_month;
        date.m_day = in_day;
        return date;
    }

    // in_fraction counts nanoseconds, so half a second is 500000000. The fields are not checked
    // here, which lets a case pass hour 25.
    TDWTime Time(uint16_t in_hour, uint16_t in_minute, uint16_t in_second, uint32_t in_fraction)
    {
        TDWTime time;
        time.m_hour = in_hour;
        time.m_minute = in_minute;
        time.m_second = in_second;
        time.m_fraction = in_fraction;
        return time;
    }

    TDWTimestamp Stamp(const char* in_text)
    {
        return TDWTimestamp(in_text, std::strlen(in_text), true);
    }

    template <TDWType S, TDWType T>
    std::function<void(SqlToCFunctor<S, T>&)> SourcePrecision(int16_t in_precision)
    {
        return [=](SqlToCFunctor<S, T>& io_functor) { io_functor.m_sourcePrecision = in_precision; };
    }

    template <TDWType S>
    std::function<void(SqlToCFunctor<S, TDW_C_WCHAR>&)> Utf16(int16_t in_precision = 6)
    {
        return [=](SqlToCFunctor<S, TDW_C_WCHAR>& io_functor)
        {
            io_functor.m_targetEncoding = ENC_UTF_16LE;
            // A date has no fraction and so needs no source precision. Because the test is
            // constexpr, the assignment is not compiled for a DATE source.
            if constexpr (TDW_SQL_TYPE_DATE != S)
            {
                io_functor.m_sourcePrecision = in_precision;
            }
        };
    }

    std::vector<unsigned char> TimestampBytes(int16_t in_year, uint16_t in_month, uint16_t in_day, uint16_t in_hour,
                                              uint16_t in_minute, uint16_t in_second, uint32_t in_fraction)
    {
        const SqlToC::CTimestamp value = {in_year, in_month, in_day, in_hour, in_minute, in_second, in_fraction};
        return BytesOf(value);
    }
}

TEST(DateTimeSourceTest, DateText)
{
    // The buffer must also hold the terminator: "2024-02-29" needs 11 bytes as CHAR and 10 * 2 + 2
    // = 22 as UTF-16. One byte less is refused and not cut, since a shortened date would be a
    // different date. The refusal still reports the text length without terminator, 20 for the
    // 21-byte UTF-16 buffer. A negative year adds a sign, so year -44 needs 12 bytes. With no
    // target the short size of 2 does not matter and the length 10 is still reported.
    RunCases({
        {"2024-02-29 in 11 bytes", Conv<TDW_SQL_TYPE_DATE, TDW_C_CHAR>(Date(2024, 2, 29), 11), "", Text("2024-02-29"),
         10},
        {"2024-02-29 in 10 bytes", Conv<TDW_SQL_TYPE_DATE, TDW_C_CHAR>(Date(2024, 2, 29), 10), "22003:I", {}, 10},
        {"2023-02-29", Conv<TDW_SQL_TYPE_DATE, TDW_C_CHAR>(Date(2023, 2, 29), 11), "22008", {}, 11},
        {"year -44", Conv<TDW_SQL_TYPE_DATE, TDW_C_CHAR>(Date(-44, 3, 15), 12), "", Text("-0044-03-15"), 11},
        {"year -44 in 11 bytes", Conv<TDW_SQL_TYPE_DATE, TDW_C_CHAR>(Date(-44, 3, 15), 11), "22003:I", {}, 11},
        {"UTF-16 in 22 bytes", Conv<TDW_SQL_TYPE_DATE, TDW_C_WCHAR>(Date(2024, 2, 29), 22, Utf16<TDW_SQL_TYPE_DATE>()),
         "", WideText("2024-02-29", 2), 20},
        {"UTF-16 in 21 bytes",
         Conv<TDW_SQL_TYPE_DATE, TDW_C_WCHAR>(Date(2024, 2, 29), 21, Utf16<TDW_SQL_TYPE_DATE>()),
         "22003:I",
         {},
         20},
        {"no buffer", Conv<TDW_SQL_TYPE_DATE, TDW_C_CHAR>(Date(2024, 2, 29), 2, {}, true), "", {}, 10},
    });
}

TEST(DateTimeSourceTest, TimeTextCutsOnlyTheFraction)
{
    // The expected text of a zero fraction depends on this static flag, so it has to be set before
    // the conversions run.
    const ScopedSwitch keepZero(ConversionUtilities::s_keepZeroTimeFraction, false);
    auto p = [](int16_t in_precision) { return SourcePrecision<TDW_SQL_TYPE_TIME, TDW_C_CHAR>(in_precision); };
    // Eleven bytes hold "01:02:03.1" and the terminator, while the reported length stays 12, the
    // full text at precision 3. Losing the digits 23 posts 01004, but losing 00 posts nothing.
    // Digits beyond the precision also post 01004, even in a buffer of 20 bytes. A fraction of 5
    // nanoseconds would print as .000 yet counts as a fraction, so 9 bytes are refused for it
    // although they are enough for the same time with a zero fraction.
    RunCases({
        {"p = 3", Conv<TDW_SQL_TYPE_TIME, TDW_C_CHAR>(Time(13, 5, 9, 120000000), 20, p(3)), "", Text("13:05:09.120"),
         12},
        {"p = 0", Conv<TDW_SQL_TYPE_TIME, TDW_C_CHAR>(Time(13, 5, 9, 120000000), 20, p(0)), "", Text("13:05:09"), 8},
        {"zero fraction", Conv<TDW_SQL_TYPE_TIME, TDW_C_CHAR>(Time(13, 5, 9, 0), 20, p(3)), "", Text("13:05:09"), 8},
        {"digits beyond the precision", Conv<TDW_SQL_TYPE_TIME, TDW_C_CHAR>(Time(1, 2, 3, 123456789), 20, p(3)),
         "01004", Text("01:02:03.123"), 12},
        {"cut to one digit", Conv<TDW_SQL_TYPE_TIME, TDW_C_CHAR>(Time(1, 2, 3, 123456789), 11, p(3)), "01004",
         Text("01:02:03.1"), 12},
        {"cut of zeros only", Conv<TDW_SQL_TYPE_TIME, TDW_C_CHAR>(Time(1, 2, 3, 100000000), 11, p(3)), "",
         Text("01:02:03.1"), 12},
        {"fraction shown, 9 bytes", Conv<TDW_SQL_TYPE_TIME, TDW_C_CHAR>(Time(1, 2, 3, 5), 9, p(3)), "22003:I", {}, 12},
        {"no fraction, 9 bytes", Conv<TDW_SQL_TYPE_TIME, TDW_C_CHAR>(Time(1, 2, 3, 0), 9, p(3)), "", Text("01:02:03"),
         8},
        {"no fraction, 8 bytes", Conv<TDW_SQL_TYPE_TIME, TDW_C_CHAR>(Time(1, 2, 3, 0), 8, p(3)), "22003:I", {}, 8},
        {"UTF-16, 20 bytes", Conv<TDW_SQL_TYPE_TIME, TDW_C_WCHAR>(Time(1, 2, 3, 0), 18, Utf16<TDW_SQL_TYPE_TIME>(3)),
         "", WideText("01:02:03", 2), 16},
        {"UTF-16, 1 byte",
         Conv<TDW_SQL_TYPE_TIME, TDW_C_WCHAR>(Time(1, 2, 3, 0), 1, Utf16<TDW_SQL_TYPE_TIME>(3)),
         "22003:I",
         {},
         16},
    });
    // The second switch is set after the first table has run, so the same zero fraction now prints
    // as ".000" and the length grows from 8 to 12.
    const ScopedSwitch keepZeroOn(ConversionUtilities::s_keepZeroTimeFraction, true);
    RunCases({{"zero fraction kept", Conv<TDW_SQL_TYPE_TIME, TDW_C_CHAR>(Time(13, 5, 9, 0), 20, p(3)), "",
               Text("13:05:09.000"), 12}});
}

TEST(DateTimeSourceTest, TimestampTextIsCutInItsFractionWithTheFullLength)
{
    const ScopedSwitch keepZero(ConversionUtilities::s_keepZeroTimestampFraction, false);
    const TDWTimestamp stamp = Stamp("2024-01-02 03:04:05.678901234");
    auto p = [](int16_t in_precision) { return SourcePrecision<TDW_SQL_TYPE_TIMESTAMP, TDW_C_CHAR>(in_precision); };
    // At precision 6 the full text has 26 characters, and the cut rows keep reporting that length.
    // 24 bytes leave room for 23 characters, three of them fraction digits. 21 bytes end in the
    // bare decimal point, and 20 are refused although the seconds and a terminator would fit;
    // without a fraction the same 20 bytes suffice. In UTF-16 the sizes double: 48 bytes hold 23
    // units and the terminator. Unlike the TIME rows, digits beyond the precision are dropped here
    // without a diagnostic.
    RunCases({
        {"p = 6", Conv<TDW_SQL_TYPE_TIMESTAMP, TDW_C_CHAR>(stamp, 40, p(6)), "", Text("2024-01-02 03:04:05.678901"),
         26},
        {"24 bytes", Conv<TDW_SQL_TYPE_TIMESTAMP, TDW_C_CHAR>(stamp, 24, p(6)), "01004",
         Text("2024-01-02 03:04:05.678"), 26},
        {"21 bytes keep the point", Conv<TDW_SQL_TYPE_TIMESTAMP, TDW_C_CHAR>(stamp, 21, p(6)), "01004",
         Text("2024-01-02 03:04:05."), 26},
        {"20 bytes", Conv<TDW_SQL_TYPE_TIMESTAMP, TDW_C_CHAR>(stamp, 20, p(6)), "22003:I", {}, 26},
        {"no fraction in 20 bytes", Conv<TDW_SQL_TYPE_TIMESTAMP, TDW_C_CHAR>(Stamp("2024-01-02 03:04:05"), 20, p(6)),
         "", Text("2024-01-02 03:04:05"), 19},
        {"UTF-16, 54 bytes", Conv<TDW_SQL_TYPE_TIMESTAMP, TDW_C_WCHAR>(stamp, 54, Utf16<TDW_SQL_TYPE_TIMESTAMP>(6)), "",
         WideText("2024-01-02 03:04:05.678901", 2), 52},
        {"UTF-16, 48 bytes", Conv<TDW_SQL_TYPE_TIMESTAMP, TDW_C_WCHAR>(stamp, 48, Utf16<TDW_SQL_TYPE_TIMESTAMP>(6)),
         "01004", WideText("2024-01-02 03:04:05.678", 2), 52},
        {"UTF-16, 40 bytes",
         Conv<TDW_SQL_TYPE_TIMESTAMP, TDW_C_WCHAR>(stamp, 40, Utf16<TDW_SQL_TYPE_TIMESTAMP>(6)),
         "22003:I",
         {},
         52},
    });
}

TEST(DateTimeSourceTest, Structures)
{
    const TDWTimestamp stamp = Stamp("2024-01-02 03:04:05.678901234");
    auto tsPrecision = [](int16_t in_precision)
    { return SourcePrecision<TDW_SQL_TYPE_TIMESTAMP, TDW_C_TYPE_TIMESTAMP>(in_precision); };
    // The binary form of a time is three 16-bit fields followed by a 32-bit fraction, 10 bytes in
    // all, whereas the C time structure has 6 bytes and no room for the fraction.
    std::vector<unsigned char> timeImage{10, 0, 11, 0, 12, 0};
    const std::vector<unsigned char> fraction = BytesOf<uint32_t>(500000000);
    timeImage.insert(timeImage.end(), fraction.begin(), fraction.end());
    // A part that the target cannot hold is dropped with 01S07:D if it is not zero: a single
    // second after midnight is enough when a timestamp becomes a date, and 4 nanoseconds when a
    // time becomes a C time. Second 61 is accepted, but hour 25 gives 22008. For timestamps the
    // source precision decides: 3 cuts .678901234 to 678000000, and 9 keeps all of it without a
    // warning.
    RunCases({
        {"DATE to TIMESTAMP", Conv<TDW_SQL_TYPE_DATE, TDW_C_TYPE_TIMESTAMP>(Date(2024, 2, 29), 16), "",
         TimestampBytes(2024, 2, 29, 0, 0, 0, 0), 16},
        {"TIME to TIME",
         Conv<TDW_SQL_TYPE_TIME, TDW_C_TYPE_TIME>(Time(23, 59, 61, 0), 6),
         "",
         {23, 0, 59, 0, 61, 0},
         6},
        {"TIME 25:00 to TIME", Conv<TDW_SQL_TYPE_TIME, TDW_C_TYPE_TIME>(Time(25, 0, 0, 0), 6), "22008", {}, 6},
        {"TIME with fraction to TIME",
         Conv<TDW_SQL_TYPE_TIME, TDW_C_TYPE_TIME>(Time(1, 2, 3, 4), 6),
         "01S07:D",
         {1, 0, 2, 0, 3, 0},
         6},
        {"TIMESTAMP to DATE",
         Conv<TDW_SQL_TYPE_TIMESTAMP, TDW_C_TYPE_DATE>(Stamp("2024-01-02 00:00:00"), 6),
         "",
         {0xE8, 0x07, 1, 0, 2, 0},
         6},
        {"TIMESTAMP with a time to DATE",
         Conv<TDW_SQL_TYPE_TIMESTAMP, TDW_C_TYPE_DATE>(Stamp("2024-01-02 00:00:01"), 6),
         "01S07:D",
         {0xE8, 0x07, 1, 0, 2, 0},
         6},
        {"TIMESTAMP to TIME",
         Conv<TDW_SQL_TYPE_TIMESTAMP, TDW_C_TYPE_TIME>(stamp, 6),
         "01S07:D",
         {3, 0, 4, 0, 5, 0},
         6},
        {"TIMESTAMP p = 3", Conv<TDW_SQL_TYPE_TIMESTAMP, TDW_C_TYPE_TIMESTAMP>(stamp, 16, tsPrecision(3)), "01S07:D",
         TimestampBytes(2024, 1, 2, 3, 4, 5, 678000000), 16},
        {"TIMESTAMP p = 9", Conv<TDW_SQL_TYPE_TIMESTAMP, TDW_C_TYPE_TIMESTAMP>(stamp, 16, tsPrecision(9)), "",
         TimestampBytes(2024, 1, 2, 3, 4, 5, 678901234), 16},
        {"TIME into 10 bytes", Conv<TDW_SQL_TYPE_TIME, TDW_C_BINARY>(Time(10, 11, 12, 500000000), 10), "", timeImage,
         10},
        {"TIME into 9 bytes", Conv<TDW_SQL_TYPE_TIME, TDW_C_BINARY>(Time(10, 11, 12, 500000000), 9), "22003:I", {}, 9},
    });
}

TEST(DateTimeSourceTest, TimeToTimestampTakesTodaysDate)
{
    SqlToCFunctor<TDW_SQL_TYPE_TIME, TDW_C_TYPE_TIMESTAMP> functor;
    // With no fraction digits in the target, the half second of the source is lost, which explains
    // the 01S07:D and the zero fraction below.
    functor.m_targetPrecision = 0;
    const TDWTime time = Time(10, 11, 12, 500000000);
    // The clock is read before and after the call because midnight may pass in between; the day
    // written may then match either reading.
    std::tm before;
    const std::time_t start = std::time(nullptr);
    localtime_r(&start, &before);
    const Outcome outcome = Call(functor, &time, sizeof(time), 16, 16);
    std::tm after;
    const std::time_t end = std::time(nullptr);
    localtime_r(&end, &after);
    EXPECT_EQ("01S07:D", outcome.m_posted);
    EXPECT_EQ(16, outcome.m_length);
    const SqlToC::CTimestamp written = ValueAt<SqlToC::CTimestamp>(outcome.m_buffer);
    EXPECT_TRUE((before.tm_mday == written.m_day) || (after.tm_mday == written.m_day));
    // tm_year counts from 1900, while the C structure holds the full year.
    EXPECT_EQ(after.tm_year + 1900, written.m_year);
    EXPECT_EQ(10, written.m_hour);
    EXPECT_EQ(11, written.m_minute);
    EXPECT_EQ(12, written.m_second);
    EXPECT_EQ(0u, written.m_fraction);

    // A fraction in nanoseconds has at most nine digits, so precision 10 is refused. The same
    // functor is used again with only this member changed.
    functor.m_targetPrecision = 10;
    EXPECT_EQ("22015:precision", Call(functor, &time, sizeof(time), 16, 16).m_posted);
}
