/*
 * Converts intervals to other intervals, integers and NUMERIC, and checks the arithmetic between
 * fields, the rescaling of fractions and the limits of each target. Single, Seconds and DaySecond
 * build source values; Leading and Numeric build the setup step that gives a functor its
 * precisions before the conversion runs. Each row then compares the posted state, the target bytes
 * and the reported length. Losing a smaller unit or fraction digits posts 01S07 and still delivers
 * a value, while a result that is out of range posts 22003 or 22015.
 */
#include "SqlToCTestSupport.h"

using namespace Kadro::Support;
using namespace SqlToCTest;

namespace
{
    // The magnitude is unsigned and the sign is a separate flag, so sources such as negative zero
    // or 4294967295 can be expressed.
    TDWSingleFieldInterval Single(uint32_t in_value, bool in_isNegative = false)
    {
        return TDWSingleFieldInterval{in_value, in_isNegative};
    }

    // in_fraction has no fixed unit: 500 is half a second at precision 3 but 0.0005 seconds at
    // precision 6. The functor's source precision decides.
    TDWSecondInterval Seconds(uint32_t in_second, uint32_t in_fraction, bool in_isNegative = false)
    {
        return TDWSecondInterval{in_second, in_fraction, in_isNegative};
    }

    // Takes no sign; m_isNegative keeps whatever default the struct gives it, and the rows that
    // use this helper expect sign 0.
    TDWDaySecondInterval DaySecond(uint32_t in_day, uint32_t in_hour, uint32_t in_minute, uint32_t in_second,
                                   uint32_t in_fraction)
    {
        TDWDaySecondInterval value;
        value.m_day = in_day;
        value.m_hour = in_hour;
        value.m_minute = in_minute;
        value.m_second = in_second;
        value.m_fraction = in_fraction;
        return value;
    }

    /// The target's leading precision; pairs that both have seconds get fraction precision 6 on
    /// both sides, or the given ones.
    template <TDWType S, TDWType T>
    std::function<void(SqlToCFunctor<S, T>&)> Leading(uint64_t in_precision, int16_t in_sourceFraction = 6,
                                                      int16_t in_targetFraction = 6)
    {
        // Captures by value, since the function runs after Leading has returned.
        return [=](SqlToCFunctor<S, T>& io_functor)
        {
            io_functor.m_targetLeadingPrecision = in_precision;
            // Compile-time choice: the fraction precisions are assigned only if source and target
            // both have seconds. For a pair such as DAY to SECOND the two fraction arguments are
            // ignored, because the source has no fraction to rescale.
            if constexpr (SqlToC::BothHaveSeconds(S, T))
            {
                io_functor.m_sourcePrecision = in_sourceFraction;
                io_functor.m_targetPrecision = in_targetFraction;
            }
        };
    }

    template <TDWType S>
    std::function<void(SqlToCFunctor<S, TDW_C_NUMERIC>&)> Numeric(int16_t in_precision, int16_t in_scale,
                                                                  int16_t in_source = 6)
    {
        return [=](SqlToCFunctor<S, TDW_C_NUMERIC>& io_functor)
        {
            // Precision and scale describe the target; what the source side needs depends on its
            // kind and is set below.
            io_functor.m_targetPrecision = in_precision;
            io_functor.m_targetScale = in_scale;
            // SECOND is the only source here with a fraction, so it alone needs the seconds
            // precision; for other kinds in_source is ignored.
            if constexpr (TDW_SQL_INTERVAL_SECOND == S)
            {
                io_functor.m_sourcePrecision = in_source;
            }
            else
            {
                // This 9 shows up again in the result: the DAY rows below expect 9 as the
                // precision in the NUMERIC bytes.
                io_functor.m_sourceLeadingPrecision = 9;
            }
        };
    }
}

// Fields above the target's leading one are folded into it: 3 days 30 hours become 3 * 24 + 30 =
// 102 hours. A source whose leading field is smaller than the target's is split instead: 100 hours
// become 4 days 4 hours. Trailing fields are passed on as they are, even beyond their usual range,
// so 75 seconds stay 75 and 30 hours are not carried into the day.
TEST(IntervalToValueTest, IntervalsFoldAndSplitTheirLeadingField)
{
    // A leading precision wide enough for the results it is used with, so those rows test only the
    // arithmetic.
    const uint64_t ANY = 9;
    // DAY_TO_SECOND 3 30:70:75 gives 3 * 1440 + 30 * 60 + 70 = 6190 minutes. 200000 seconds split
    // into 2 days, 7 hours, 33 minutes and 20 seconds. A unit the target lacks is dropped, and
    // 01S07 is posted only if it was not zero: 100 hours to DAY posts, 48 hours does not. Negative
    // values are cut towards zero too, marked U. Between equal kinds the month 27 is kept, not
    // turned into years. Unlike interval-to-text, the no-buffer row still posts the loss.
    RunCases({
        {"DAY 3 to HOUR", Conv<TDW_SQL_INTERVAL_DAY, TDW_C_INTERVAL_HOUR>(Single(3), 28), "",
         IntervalBytes(4, 0, {0, 72}), 28},
        {"DAY 3 to SECOND",
         Conv<TDW_SQL_INTERVAL_DAY, TDW_C_INTERVAL_SECOND>(Single(3), 28,
                                                           Leading<TDW_SQL_INTERVAL_DAY, TDW_C_INTERVAL_SECOND>(ANY)),
         "", IntervalBytes(6, 0, {0, 0, 0, 259200}), 28},
        {"DAY_TO_HOUR 3 30 to HOUR",
         Conv<TDW_SQL_INTERVAL_DAY_TO_HOUR, TDW_C_INTERVAL_HOUR>(TDWDayHourInterval{3, 30}, 28), "",
         IntervalBytes(4, 0, {0, 102}), 28},
        {"DAY_TO_HOUR 3 30 to DAY",
         Conv<TDW_SQL_INTERVAL_DAY_TO_HOUR, TDW_C_INTERVAL_DAY>(TDWDayHourInterval{3, 30}, 28), "01S07:D",
         IntervalBytes(3, 0, {3}), 28},
        {"DAY_TO_MINUTE to HOUR_TO_MINUTE",
         Conv<TDW_SQL_INTERVAL_DAY_TO_MINUTE, TDW_C_INTERVAL_HOUR_TO_MINUTE>(TDWDayMinuteInterval{3, 30, 70}, 28), "",
         IntervalBytes(11, 0, {0, 102, 70}), 28},
        {"DAY_TO_SECOND to MINUTE_TO_SECOND",
         Conv<TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_C_INTERVAL_MINUTE_TO_SECOND>(
             DaySecond(3, 30, 70, 75, 17), 28,
             Leading<TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_C_INTERVAL_MINUTE_TO_SECOND>(ANY)),
         "", IntervalBytes(13, 0, {0, 0, 6190, 75, 17}), 28},
        {"DAY_TO_SECOND to DAY_TO_HOUR",
         Conv<TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_C_INTERVAL_DAY_TO_HOUR>(DaySecond(3, 30, 70, 75, 17), 28), "01S07:D",
         IntervalBytes(8, 0, {3, 30}), 28},
        {"HOUR 100 to DAY", Conv<TDW_SQL_INTERVAL_HOUR, TDW_C_INTERVAL_DAY>(Single(100), 28), "01S07:D",
         IntervalBytes(3, 0, {4}), 28},
        {"HOUR 48 to DAY", Conv<TDW_SQL_INTERVAL_HOUR, TDW_C_INTERVAL_DAY>(Single(48), 28), "",
         IntervalBytes(3, 0, {2}), 28},
        {"HOUR_TO_MINUTE to DAY_TO_SECOND",
         Conv<TDW_SQL_INTERVAL_HOUR_TO_MINUTE, TDW_C_INTERVAL_DAY_TO_SECOND>(TDWHourMinuteInterval{100, 70}, 28), "",
         IntervalBytes(10, 0, {4, 4, 70, 0, 0}), 28},
        {"MINUTE 3000 to DAY_TO_HOUR", Conv<TDW_SQL_INTERVAL_MINUTE, TDW_C_INTERVAL_DAY_TO_HOUR>(Single(3000), 28), "",
         IntervalBytes(8, 0, {2, 2}), 28},
        {"MINUTE 3000 to DAY", Conv<TDW_SQL_INTERVAL_MINUTE, TDW_C_INTERVAL_DAY>(Single(3000), 28), "01S07:D",
         IntervalBytes(3, 0, {2}), 28},
        {"MINUTE_TO_SECOND to HOUR_TO_SECOND",
         Conv<TDW_SQL_INTERVAL_MINUTE_TO_SECOND, TDW_C_INTERVAL_HOUR_TO_SECOND>(
             TDWMinuteSecondInterval{3000, 75, 17}, 28,
             Leading<TDW_SQL_INTERVAL_MINUTE_TO_SECOND, TDW_C_INTERVAL_HOUR_TO_SECOND>(ANY)),
         "", IntervalBytes(12, 0, {0, 50, 0, 75, 17}), 28},
        {"SECOND to DAY_TO_SECOND",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_INTERVAL_DAY_TO_SECOND>(
             Seconds(200000, 17), 28, Leading<TDW_SQL_INTERVAL_SECOND, TDW_C_INTERVAL_DAY_TO_SECOND>(ANY)),
         "", IntervalBytes(10, 0, {2, 7, 33, 20, 17}), 28},
        {"SECOND to HOUR_TO_MINUTE",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_INTERVAL_HOUR_TO_MINUTE>(Seconds(200000, 17), 28), "01S07:D",
         IntervalBytes(11, 0, {0, 55, 33}), 28},
        {"SECOND to MINUTE", Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_INTERVAL_MINUTE>(Seconds(200000, 17), 28), "01S07:D",
         IntervalBytes(5, 0, {0, 0, 3333}), 28},
        {"MONTH 27 to YEAR", Conv<TDW_SQL_INTERVAL_MONTH, TDW_C_INTERVAL_YEAR>(Single(27), 28), "01S07:D",
         IntervalBytes(1, 0, {2}), 28},
        {"MONTH -27 to YEAR", Conv<TDW_SQL_INTERVAL_MONTH, TDW_C_INTERVAL_YEAR>(Single(27, true), 28), "01S07:U",
         IntervalBytes(1, 1, {2}), 28},
        {"MONTH 24 to YEAR", Conv<TDW_SQL_INTERVAL_MONTH, TDW_C_INTERVAL_YEAR>(Single(24), 28), "",
         IntervalBytes(1, 0, {2}), 28},
        {"MONTH 27 to YEAR_TO_MONTH", Conv<TDW_SQL_INTERVAL_MONTH, TDW_C_INTERVAL_YEAR_TO_MONTH>(Single(27), 28), "",
         IntervalBytes(7, 0, {2, 3}), 28},
        {"YEAR_TO_MONTH 3 27 to MONTH",
         Conv<TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_C_INTERVAL_MONTH>(TDWYearMonthInterval{3, 27}, 28), "",
         IntervalBytes(2, 0, {0, 63}), 28},
        {"YEAR_TO_MONTH same kind keeps 27",
         Conv<TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_C_INTERVAL_YEAR_TO_MONTH>(TDWYearMonthInterval{3, 27}, 28), "",
         IntervalBytes(7, 0, {3, 27}), 28},
        {"DAY 5 to DAY with precision 0",
         Conv<TDW_SQL_INTERVAL_DAY, TDW_C_INTERVAL_DAY>(Single(5), 28,
                                                        Leading<TDW_SQL_INTERVAL_DAY, TDW_C_INTERVAL_DAY>(0)),
         "", IntervalBytes(3, 0, {5}), 28},
        {"no buffer", Conv<TDW_SQL_INTERVAL_MONTH, TDW_C_INTERVAL_YEAR>(Single(27), 28, {}, true), "01S07:D", {}, 28},
    });
}

// A fraction counts units of 10^-p seconds, p the precision of its side: rescaled between the
// two, never copied as a number.
TEST(IntervalToValueTest, FractionsAreRescaledBetweenSecondsPrecisions)
{
    // Keeps the leading precision at 9 so that only the two fraction precisions vary.
    auto precisions = [](int16_t in_source, int16_t in_target)
    { return Leading<TDW_SQL_INTERVAL_SECOND, TDW_C_INTERVAL_SECOND>(9, in_source, in_target); };
    // Going from precision 3 to 6 multiplies by 1000, so 500 becomes 500000. Going back divides:
    // 123456 becomes 123, and the remainder 456 posts 01S07, while 500000 divides evenly and posts
    // nothing. Into precision 0 the whole fraction is lost. 45 at precision 2 becomes 4500 at
    // precision 4, with 1 hour 2 minutes folded to 62. 5000 exceeds the 999 that precision 3
    // allows and is refused. Precisions 10 and -1 are refused as such, on the target and on the
    // source side.
    RunCases({
        {"1.500 (p3) into p6",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_INTERVAL_SECOND>(Seconds(1, 500), 28, precisions(3, 6)), "",
         IntervalBytes(6, 0, {0, 0, 0, 1, 500000}), 28},
        {"1.500000 (p6) into p3",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_INTERVAL_SECOND>(Seconds(1, 500000), 28, precisions(6, 3)), "",
         IntervalBytes(6, 0, {0, 0, 0, 1, 500}), 28},
        {"1.123456 (p6) into p3 drops digits",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_INTERVAL_SECOND>(Seconds(1, 123456), 28, precisions(6, 3)), "01S07:D",
         IntervalBytes(6, 0, {0, 0, 0, 1, 123}), 28},
        {"-1.123456 (p6) into p0",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_INTERVAL_SECOND>(Seconds(1, 123456, true), 28, precisions(6, 0)),
         "01S07:U", IntervalBytes(6, 1, {0, 0, 0, 1, 0}), 28},
        {"0.5 (p1) into p9", Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_INTERVAL_SECOND>(Seconds(0, 5), 28, precisions(1, 9)),
         "", IntervalBytes(6, 0, {0, 0, 0, 0, 500000000}), 28},
        {"DAY_TO_SECOND p2 into MINUTE_TO_SECOND p4",
         Conv<TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_C_INTERVAL_MINUTE_TO_SECOND>(
             DaySecond(0, 1, 2, 3, 45), 28,
             Leading<TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_C_INTERVAL_MINUTE_TO_SECOND>(9, 2, 4)),
         "", IntervalBytes(13, 0, {0, 0, 62, 3, 4500}), 28},
        {"a fraction beyond its own precision",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_INTERVAL_SECOND>(Seconds(1, 5000), 28, precisions(3, 6)),
         "22015:I",
         {},
         28},
        {"target precision 10",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_INTERVAL_SECOND>(Seconds(1, 5), 28, precisions(1, 10)),
         "22015:precision",
         {},
         28},
        {"source precision -1",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_INTERVAL_SECOND>(Seconds(1, 5), 28, precisions(-1, 6)),
         "22015:precision",
         {},
         28},
    });
}

// The leading precision is compared with the target's leading field after folding, not with the
// source's number: 100 minutes have three digits, but their 6000 seconds have four and fail in
// precision 3. Only the leading field counts, so hour 12 passes in precision 1 next to day 3,
// while day 30 does not.
TEST(IntervalToValueTest, LeadingPrecisionChecksAndTotalsBeyond32Bits)
{
    // Rows that only exceed the precision still expect the converted fields in the buffer beside
    // the posted 22015. The last two exceed the 32-bit field itself: 50000 days are 4320000000
    // seconds, which would wrap to 25032704, and the precision of 18 makes sure the digit count is
    // not what refuses them. 999999999 years are 11999999988 months. S and L follow the sign of
    // the value.
    RunCases({
        {"SECOND 200000 in precision 5",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_INTERVAL_SECOND>(
             Seconds(200000, 17), 28, Leading<TDW_SQL_INTERVAL_SECOND, TDW_C_INTERVAL_SECOND>(5)),
         "22015:L", IntervalBytes(6, 0, {0, 0, 0, 200000, 17}), 28},
        {"negative MINUTE 100 to SECOND in precision 3",
         Conv<TDW_SQL_INTERVAL_MINUTE, TDW_C_INTERVAL_SECOND>(
             Single(100, true), 28, Leading<TDW_SQL_INTERVAL_MINUTE, TDW_C_INTERVAL_SECOND>(3)),
         "22015:S", IntervalBytes(6, 1, {0, 0, 0, 6000}), 28},
        {"DAY_TO_HOUR 3 12 in precision 1 checks the day",
         Conv<TDW_SQL_INTERVAL_DAY_TO_HOUR, TDW_C_INTERVAL_DAY_TO_HOUR>(
             TDWDayHourInterval{3, 12}, 28, Leading<TDW_SQL_INTERVAL_DAY_TO_HOUR, TDW_C_INTERVAL_DAY_TO_HOUR>(1)),
         "", IntervalBytes(8, 0, {3, 12}), 28},
        {"DAY_TO_HOUR 30 12 in precision 1",
         Conv<TDW_SQL_INTERVAL_DAY_TO_HOUR, TDW_C_INTERVAL_DAY_TO_MINUTE>(
             TDWDayHourInterval{30, 12}, 28, Leading<TDW_SQL_INTERVAL_DAY_TO_HOUR, TDW_C_INTERVAL_DAY_TO_MINUTE>(1)),
         "22015:L", IntervalBytes(9, 0, {30, 12, 0}), 28},
        {"DAY 50000 to SECOND does not wrap",
         Conv<TDW_SQL_INTERVAL_DAY, TDW_C_INTERVAL_SECOND>(Single(50000), 28,
                                                           Leading<TDW_SQL_INTERVAL_DAY, TDW_C_INTERVAL_SECOND>(18)),
         "22015:L",
         {},
         28},
        {"YEAR 999999999 to MONTH does not wrap",
         Conv<TDW_SQL_INTERVAL_YEAR, TDW_C_INTERVAL_MONTH>(Single(999999999, true), 28),
         "22015:S",
         {},
         28},
    });
}

// The range check has to use the sign and the magnitude together: 128 is too large for STINYINT,
// yet -128 fits as 0x80, and in the same way a magnitude of 2^31 is valid for SLONG only when
// negative.
TEST(IntervalToValueTest, SingleFieldsIntoIntegers)
{
    RunCases({
        {"YEAR 128 to STINYINT", Conv<TDW_SQL_INTERVAL_YEAR, TDW_C_STINYINT>(Single(128), 1), "22003:L", {}, 1},
        {"YEAR -128 to STINYINT", Conv<TDW_SQL_INTERVAL_YEAR, TDW_C_STINYINT>(Single(128, true), 1), "", {0x80}, 1},
        {"YEAR -129 to STINYINT", Conv<TDW_SQL_INTERVAL_YEAR, TDW_C_TINYINT>(Single(129, true), 1), "22003:S", {}, 1},
        {"negative zero to UBIGINT", Conv<TDW_SQL_INTERVAL_DAY, TDW_C_UBIGINT>(Single(0, true), 8), "22003:S", {}, 8},
        {"HOUR 65535 to USHORT", Conv<TDW_SQL_INTERVAL_HOUR, TDW_C_USHORT>(Single(65535), 2), "",
         BytesOf<uint16_t>(65535), 2},
        {"MINUTE -5 to SBIGINT", Conv<TDW_SQL_INTERVAL_MINUTE, TDW_C_SBIGINT>(Single(5, true), 8), "",
         BytesOf<int64_t>(-5), 8},
        {"MONTH max to ULONG", Conv<TDW_SQL_INTERVAL_MONTH, TDW_C_ULONG>(Single(4294967295u), 4), "",
         BytesOf<uint32_t>(4294967295u), 4},
        {"DAY 2^31 negative to SLONG", Conv<TDW_SQL_INTERVAL_DAY, TDW_C_SLONG>(Single(2147483648u, true), 4), "",
         BytesOf<int32_t>(INT32_MIN), 4},
        {"SLONG in 3 bytes",
         Conv<TDW_SQL_INTERVAL_DAY, TDW_C_SLONG>(Single(1), 4,
                                                 [](SqlToCFunctor<TDW_SQL_INTERVAL_DAY, TDW_C_SLONG>& io_functor)
                                                 { io_functor.m_targetLength = 3; }),
         "22003:I",
         {},
         3},
        {"SECOND 5.7 to SLONG", Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_SLONG>(Seconds(5, 7), 4), "01S07:D",
         BytesOf<int32_t>(5), 4},
        {"SECOND -5.7 to SSHORT", Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_SSHORT>(Seconds(5, 7, true), 2), "01S07:U",
         BytesOf<int16_t>(-5), 2},
        {"SECOND 300 to STINYINT", Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_STINYINT>(Seconds(300, 0), 1), "22003:L", {}, 1},
    });
}

// The source kind decides how the NUMERIC is labelled. DAY uses the target's precision and scale
// only to check for room: NUMERIC(4,2) leaves two digits before the point, so 123 is refused,
// while 5 is stored unscaled with precision 9 and scale 0. SECOND is scaled to the target and
// carries the target's precision and scale.
TEST(IntervalToValueTest, SingleFieldsIntoNumeric)
{
    // The sign argument is 1 for positive and 0 for negative. At scale 2, 5.123456 becomes 5 * 100
    // + 12 = 512, and the lost 3456 posts 01S07; 5.120000 gives the same 512 without a posting. A
    // larger scale appends zeros: 512345600 at scale 8. In 5.000123 the zeros before 123 count,
    // giving 5000123 at scale 6. At scale 20 the magnitude is 5 * 10^20, above 2^64, so the
    // expected value takes nine bytes, lowest first, and 64-bit arithmetic would not be enough.
    RunCases({
        {"DAY 5 to NUMERIC(10,2)",
         Conv<TDW_SQL_INTERVAL_DAY, TDW_C_NUMERIC>(Single(5), 19, Numeric<TDW_SQL_INTERVAL_DAY>(10, 2)), "",
         NumericBytes(9, 0, 1, 5), 19},
        {"DAY -5", Conv<TDW_SQL_INTERVAL_DAY, TDW_C_NUMERIC>(Single(5, true), 19, Numeric<TDW_SQL_INTERVAL_DAY>(10, 2)),
         "", NumericBytes(9, 0, 0, 5), 19},
        {"DAY 123 to NUMERIC(4,2)",
         Conv<TDW_SQL_INTERVAL_DAY, TDW_C_NUMERIC>(Single(123), 19, Numeric<TDW_SQL_INTERVAL_DAY>(4, 2)),
         "22003:L",
         {},
         19},
        {"SECOND 5.123456 to NUMERIC(10,2)",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_NUMERIC>(Seconds(5, 123456), 19, Numeric<TDW_SQL_INTERVAL_SECOND>(10, 2)),
         "01S07:D", NumericBytes(10, 2, 1, 512), 19},
        {"SECOND 5.120000",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_NUMERIC>(Seconds(5, 120000), 19, Numeric<TDW_SQL_INTERVAL_SECOND>(10, 2)),
         "", NumericBytes(10, 2, 1, 512), 19},
        {"SECOND 5.123456 at scale 8",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_NUMERIC>(Seconds(5, 123456), 19, Numeric<TDW_SQL_INTERVAL_SECOND>(10, 8)),
         "", NumericBytes(10, 8, 1, 512345600), 19},
        {"SECOND 5.000123 at scale 2",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_NUMERIC>(Seconds(5, 123), 19, Numeric<TDW_SQL_INTERVAL_SECOND>(10, 2)),
         "01S07:D", NumericBytes(10, 2, 1, 500), 19},
        {"SECOND 5.000123 at scale 6",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_NUMERIC>(Seconds(5, 123), 19, Numeric<TDW_SQL_INTERVAL_SECOND>(10, 6)), "",
         NumericBytes(10, 6, 1, 5000123), 19},
        {"SECOND -5 at scale 2",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_NUMERIC>(Seconds(5, 0, true), 19, Numeric<TDW_SQL_INTERVAL_SECOND>(10, 2)),
         "", NumericBytes(10, 2, 0, 500), 19},
        {"fraction longer than its precision",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_NUMERIC>(Seconds(5, 1234567), 19, Numeric<TDW_SQL_INTERVAL_SECOND>(10, 2)),
         "22015:I",
         {},
         19},
        {"scale 20 beyond 64 bits",
         Conv<TDW_SQL_INTERVAL_SECOND, TDW_C_NUMERIC>(Seconds(5, 0), 19, Numeric<TDW_SQL_INTERVAL_SECOND>(38, 20)), "",
         std::vector<unsigned char>{38, 20, 1, 0x00, 0x00, 0x50, 0xEF, 0xE2, 0xD6, 0xE4, 0x1A, 0x1B, 0, 0, 0, 0, 0, 0,
                                    0},
         19},
    });
}
