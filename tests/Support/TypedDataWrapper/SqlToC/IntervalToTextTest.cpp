/*
 * Converts interval values to narrow and wide text and checks the layout, the padding of the
 * leading field and what happens when the buffer is short. Precisions builds the setup step that
 * gives a functor its precisions and, for wide targets, its encoding; Conv combines it with a
 * value and a buffer size, and RunCases runs the rows. Padding depends on a process-wide switch,
 * so each test sets it before its cases run.
 */
#include "SqlToCTestSupport.h"

#include "Support/ConversionUtilities.h"

using namespace Kadro::Support;
using namespace SqlToCTest;

namespace
{
    template <TDWType S, TDWType T>
    std::function<void(SqlToCFunctor<S, T>&)> Precisions(uint64_t in_leading, int16_t in_fraction = 6,
                                                         EncodingType in_encoding = ENC_UTF_16LE)
    {
        // Captures by value because the returned function outlives this call.
        return [=](SqlToCFunctor<S, T>& io_functor)
        {
            io_functor.m_sourceLeadingPrecision = in_leading;
            // Decided at compile time, so the assignment is only instantiated for source kinds
            // with seconds. For the others in_fraction is ignored without notice.
            if constexpr (SqlToC::GetIntervalKind(S).HasSeconds())
            {
                io_functor.m_sourcePrecision = in_fraction;
            }
            // Narrow targets skip this, and in_encoding then has no effect.
            if constexpr (TDW_C_WCHAR == T)
            {
                io_functor.m_targetEncoding = in_encoding;
            }
        };
    }

    // Fields hold magnitudes and the last member holds the sign, so the negative twin below
    // differs only in its flag.
    const TDWYearMonthInterval FIVE_YEARS_THREE_MONTHS{5, 3, false};
    const TDWYearMonthInterval MINUS_FIVE_YEARS_THREE_MONTHS{5, 3, true};

    // in_fraction counts units of the source's seconds precision: 123 at precision 6 means
    // .000123, not .123.
    TDWDaySecondInterval DaySecond(uint32_t in_day, uint32_t in_hour, uint32_t in_minute, uint32_t in_second,
                                   uint32_t in_fraction, bool in_isNegative = false)
    {
        TDWDaySecondInterval value;
        value.m_day = in_day;
        value.m_hour = in_hour;
        value.m_minute = in_minute;
        value.m_second = in_second;
        value.m_fraction = in_fraction;
        value.m_isNegative = in_isNegative;
        return value;
    }

    typedef SqlToCFunctor<TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_C_CHAR> YearMonthChar;
}

TEST(IntervalToTextTest, EveryKindHasItsText)
{
    // Fixes the switch for the first table, where the leading field is written without a leading
    // zero.
    const ScopedSwitch noPadding(ConversionUtilities::s_padIntervalLeadingField, false);
    // Fields after the leading one take two digits, so 5 years 3 months is "5-03". The leading
    // precision does not limit the text: 1234 in precision 2 is written whole and nothing is
    // posted. A fraction is zero-filled to its precision, 123 becoming .000123, and precision 0
    // drops both point and fraction. 1234567 has seven digits for a precision of 6 and is refused,
    // with the buffer's size as length.
    RunCases({
        {"YEAR 5",
         Conv<TDW_SQL_INTERVAL_YEAR, TDW_C_CHAR>(TDWSingleFieldInterval{5, false}, 10,
                                                 Precisions<TDW_SQL_INTERVAL_YEAR, TDW_C_CHAR>(2)),
         "", Text("5"), 1},
        {"YEAR 123 in precision 2",
         Conv<TDW_SQL_INTERVAL_YEAR, TDW_C_CHAR>(TDWSingleFieldInterval{123, false}, 10,
                                                 Precisions<TDW_SQL_INTERVAL_YEAR, TDW_C_CHAR>(2)),
         "", Text("123"), 3},
        {"YEAR 1234 in precision 2 is written whole",
         Conv<TDW_SQL_INTERVAL_YEAR, TDW_C_CHAR>(TDWSingleFieldInterval{1234, true}, 10,
                                                 Precisions<TDW_SQL_INTERVAL_YEAR, TDW_C_CHAR>(2)),
         "", Text("-1234"), 5},
        {"YEAR TO MONTH",
         Conv<TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_C_CHAR>(FIVE_YEARS_THREE_MONTHS, 6,
                                                          Precisions<TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_C_CHAR>(2)),
         "", Text("5-03"), 4},
        {"negative YEAR TO MONTH",
         Conv<TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_C_CHAR>(MINUS_FIVE_YEARS_THREE_MONTHS, 6,
                                                          Precisions<TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_C_CHAR>(2)),
         "", Text("-5-03"), 5},
        {"DAY TO HOUR",
         Conv<TDW_SQL_INTERVAL_DAY_TO_HOUR, TDW_C_CHAR>(TDWDayHourInterval{5, 3, false}, 10,
                                                        Precisions<TDW_SQL_INTERVAL_DAY_TO_HOUR, TDW_C_CHAR>(2)),
         "", Text("5 03"), 4},
        {"DAY TO MINUTE",
         Conv<TDW_SQL_INTERVAL_DAY_TO_MINUTE, TDW_C_CHAR>(TDWDayMinuteInterval{5, 3, 7, false}, 10,
                                                          Precisions<TDW_SQL_INTERVAL_DAY_TO_MINUTE, TDW_C_CHAR>(2)),
         "", Text("5 03:07"), 7},
        {"DAY TO SECOND",
         Conv<TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_C_CHAR>(DaySecond(5, 3, 7, 9, 123), 20,
                                                          Precisions<TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_C_CHAR>(2)),
         "", Text("5 03:07:09.000123"), 17},
        {"HOUR TO MINUTE",
         Conv<TDW_SQL_INTERVAL_HOUR_TO_MINUTE, TDW_C_CHAR>(TDWHourMinuteInterval{5, 7, false}, 10,
                                                           Precisions<TDW_SQL_INTERVAL_HOUR_TO_MINUTE, TDW_C_CHAR>(2)),
         "", Text("5:07"), 4},
        {"HOUR TO SECOND",
         Conv<TDW_SQL_INTERVAL_HOUR_TO_SECOND, TDW_C_CHAR>(TDWHourSecondInterval{5, 7, 9, 123, false}, 20,
                                                           Precisions<TDW_SQL_INTERVAL_HOUR_TO_SECOND, TDW_C_CHAR>(2)),
         "", Text("5:07:09.000123"), 14},
        {"MINUTE TO SECOND",
         Conv<TDW_SQL_INTERVAL_MINUTE_TO_SECOND, TDW_C_CHAR>(
             TDWMinuteSecondInterval{5, 9, 123, false}, 20,
             Precisions<TDW_SQL_INTERVAL_MINUTE_TO_SECOND, TDW_C_CHAR>(2)),
         "", Text("5:09.000123"), 11},
        {"SECOND",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_CHAR>(TDWSecondInterval{5, 123, false}, 20,
                                                   Precisions<TDW_SQL_INTERVAL_SECOND, TDW_C_CHAR>(2)),
         "", Text("5.000123"), 8},
        {"SECOND with precision 0",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_CHAR>(TDWSecondInterval{5, 7, false}, 20,
                                                   Precisions<TDW_SQL_INTERVAL_SECOND, TDW_C_CHAR>(2, 0)),
         "", Text("5"), 1},
        {"fraction longer than its precision",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_CHAR>(TDWSecondInterval{5, 1234567, false}, 20,
                                                   Precisions<TDW_SQL_INTERVAL_SECOND, TDW_C_CHAR>(2, 6)),
         "22015:I",
         {},
         20},
    });
    // Takes over while noPadding is still alive; being declared later, it is destroyed first.
    const ScopedSwitch padding(ConversionUtilities::s_padIntervalLeadingField, true);
    // The leading precision is the minimum width: 5 becomes "05" in precision 2, while 123 keeps
    // its three digits. The sign is not part of that width, so the negative text is "-05-03" and
    // needs 7 bytes with its terminator.
    RunCases({
        {"padded",
         Conv<TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_C_CHAR>(FIVE_YEARS_THREE_MONTHS, 6,
                                                          Precisions<TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_C_CHAR>(2)),
         "", Text("05-03"), 5},
        {"padded negative",
         Conv<TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_C_CHAR>(MINUS_FIVE_YEARS_THREE_MONTHS, 7,
                                                          Precisions<TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_C_CHAR>(2)),
         "", Text("-05-03"), 6},
        {"padding never cuts",
         Conv<TDW_SQL_INTERVAL_YEAR, TDW_C_CHAR>(TDWSingleFieldInterval{123, false}, 10,
                                                 Precisions<TDW_SQL_INTERVAL_YEAR, TDW_C_CHAR>(2)),
         "", Text("123"), 3},
    });
}

// A short buffer may cost fraction digits, with 01S07 posted, but not digits of any other field,
// which would give a wrong value. The length is that of the whole text even after a cut or a
// refusal, so the caller can see how much room is needed.
TEST(IntervalToTextTest, OnlyFractionDigitsAreCutAndTheLengthStaysWhole)
{
    const ScopedSwitch noPadding(ConversionUtilities::s_padIntervalLeadingField, false);
    auto daySecond = [](size_t in_buffer, bool in_isNegative = false)
    {
        return Conv<TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_C_CHAR>(
            DaySecond(5, 3, 7, 9, 123, in_isNegative), in_buffer,
            Precisions<TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_C_CHAR>(2));
    };
    // This kind has no fraction, so its text either fits completely, in 5 bytes, or is refused.
    auto yearMonth = [](size_t in_buffer)
    {
        return Conv<TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_C_CHAR>(
            FIVE_YEARS_THREE_MONTHS, in_buffer, Precisions<TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_C_CHAR>(2));
    };
    // The full text has 17 characters and needs 18 bytes. 17 bytes lose one digit; 12 bytes leave
    // room for 11 characters, which would end in a bare point, so the point goes as well; 11 bytes
    // just hold "5 03:07:09"; 10 would cut the seconds and are refused. Cutting a negative value
    // moves it up towards zero, hence U instead of D. Without a buffer nothing is posted, although
    // 4 bytes would be refused.
    RunCases({
        {"YEAR TO MONTH in 5", yearMonth(5), "", Text("5-03"), 4},
        {"YEAR TO MONTH in 4", yearMonth(4), "22003:I", {}, 4},
        {"DAY TO SECOND in 17", daySecond(17), "01S07:D", Text("5 03:07:09.00012"), 17},
        {"DAY TO SECOND in 12 drops the point", daySecond(12), "01S07:D", Text("5 03:07:09"), 17},
        {"DAY TO SECOND in 11", daySecond(11), "01S07:D", Text("5 03:07:09"), 17},
        {"DAY TO SECOND in 10", daySecond(10), "22003:I", {}, 17},
        {"DAY TO SECOND in 4", daySecond(4), "22003:I", {}, 17},
        {"negative DAY TO SECOND cut", daySecond(16, true), "01S07:U", Text("-5 03:07:09.000"), 18},
        {"no buffer",
         Conv<TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_C_CHAR>(
             DaySecond(5, 3, 7, 9, 123), 4, Precisions<TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_C_CHAR>(2), true),
         "",
         {},
         17},
    });
}

TEST(IntervalToTextTest, WideTextPostsOnce)
{
    const ScopedSwitch noPadding(ConversionUtilities::s_padIntervalLeadingField, false);
    auto yearMonth = [](size_t in_buffer, EncodingType in_encoding)
    {
        // The 6 is only there to reach the encoding argument; YEAR TO MONTH has no seconds and
        // ignores it.
        return Conv<TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_C_WCHAR>(
            FIVE_YEARS_THREE_MONTHS, in_buffer,
            Precisions<TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_C_WCHAR>(2, 6, in_encoding));
    };
    // Sizes are in bytes, the text in code units: "5-03" and its terminator take 5 * 2 = 10 bytes
    // in UTF-16 and 5 * 4 = 20 in UTF-32. 9 bytes hold four whole units, which leaves no room for
    // the terminator. 30 bytes hold 14 characters and a terminator, so three fraction digits
    // remain, while the length is still 17 * 2 = 34.
    RunCases({
        {"UTF-16 in 10", yearMonth(10, ENC_UTF_16LE), "", WideText("5-03", 2), 8},
        {"UTF-16 in 9", yearMonth(9, ENC_UTF_16LE), "22003:I", {}, 8},
        {"UTF-16 in 4", yearMonth(4, ENC_UTF_16LE), "22003:I", {}, 8},
        {"UTF-32 in 20", yearMonth(20, ENC_UTF_32LE), "", WideText("5-03", 4), 16},
        {"UTF-16 DAY TO SECOND in 30",
         Conv<TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_C_WCHAR>(DaySecond(5, 3, 7, 9, 123), 30,
                                                           Precisions<TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_C_WCHAR>(2)),
         "01S07:D", WideText("5 03:07:09.000", 2), 34},
    });
}
