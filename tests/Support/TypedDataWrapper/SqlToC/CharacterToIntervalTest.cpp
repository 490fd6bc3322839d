/*
 * Checks how character text becomes a 28-byte C interval, from plain fields such as 5 12:30:00 and
 * from INTERVAL literals. ParseInterval encodes the text for its source type and passes ConvBytes
 * a setter for the functor's members, which gives a deferred call; a row pairs that with the
 * expected diagnostic, bytes and length. The length is 28 in every row, failures and the missing
 * buffer included.
 */
#include "SqlToCTestSupport.h"

using namespace Kadro::Support;
using namespace SqlToCTest;

namespace
{
    /// Interval text into C interval T with leading precision in_leading and fraction precision
    /// in_fraction; wide sources get the text in UTF-16LE.
    template <TDWType S, TDWType T>
    std::function<Outcome()> ParseInterval(const std::string& in_text, uint64_t in_leading, int16_t in_fraction = 6,
                                           bool in_nullTarget = false)
    {
        // Neither form carries a terminator, so the parser has to stop at the length it is given.
        const std::vector<unsigned char> bytes = SqlToC::IsWideCharacterSource(S)
                                                     ? WideText(in_text, 2, false)
                                                     : std::vector<unsigned char>(in_text.begin(), in_text.end());
        return ConvBytes<S, T>(
            bytes, 28,
            [=](SqlToCFunctor<S, T>& io_functor)
            {
                io_functor.m_targetLeadingPrecision = in_leading;
                io_functor.m_targetPrecision = in_fraction;
                // The branch is discarded for narrow sources, so their functors need no
                // m_sourceEncoding member.
                if constexpr (SqlToC::IsWideCharacterSource(S))
                {
                    io_functor.m_sourceEncoding = ENC_UTF_16LE;
                }
            },
            in_nullTarget);
    }

    // Expected where a failure leaves the whole structure zero, interval kind included. Other
    // failures keep the kind, which the rows write as IntervalBytes with a kind and no fields.
    const std::vector<unsigned char> ZEROS(28, 0);
}

TEST(CharacterToIntervalTest, FieldsFoldIntoTheTargetKind)
{
    // Fields sit at fixed places whatever the kind: year then month, or day, hour, minute, second
    // and fraction, so 30:15 is {0, 30, 15}. Smaller units fold upwards or are dropped: 1-6 is 1 *
    // 12 + 6 = 18 months, but as YEAR it loses the 6 and posts 01S07. The letter tells which way
    // the cut moved the value: D for 5 12:30:00, U for -5 12, as -5 is the larger. The leading
    // field is bound only by its precision, so 30 hours pass, while month 12 after a year is
    // refused.
    RunCases({
        {"DAY 5", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_DAY>("5", 2), "", IntervalBytes(3, 0, {5}), 28},
        {"DAY with hours dropped", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_DAY>("5 12:30:00", 2), "01S07:D",
         IntervalBytes(3, 0, {5}), 28},
        {"negative DAY with hours dropped", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_DAY>("-5 12", 2), "01S07:U",
         IntervalBytes(3, 1, {5}), 28},
        {"DAY TO HOUR", ParseInterval<TDW_SQL_VARCHAR, TDW_C_INTERVAL_DAY_TO_HOUR>("5 12", 2), "",
         IntervalBytes(8, 0, {5, 12}), 28},
        {"HOUR TO MINUTE 30:15", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_HOUR_TO_MINUTE>("30:15", 2), "",
         IntervalBytes(11, 0, {0, 30, 15}), 28},
        {"MONTH from 1-6", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_MONTH>("1-6", 2), "",
         IntervalBytes(2, 0, {0, 18}), 28},
        {"YEAR from 1-6", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_YEAR>("1-6", 2), "01S07:D",
         IntervalBytes(1, 0, {1}), 28},
        {"YEAR TO MONTH from 5", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_YEAR_TO_MONTH>("5", 2), "",
         IntervalBytes(7, 0, {5, 0}), 28},
        {"YEAR TO MONTH 1-12", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_YEAR_TO_MONTH>("1-12", 2), "22018",
         IntervalBytes(7, 0), 28},
        {"wide HOUR", ParseInterval<TDW_SQL_WCHAR, TDW_C_INTERVAL_HOUR>("-7", 2), "", IntervalBytes(4, 1, {0, 7}), 28},
    });
}

TEST(CharacterToIntervalTest, PrecisionsAndFailures)
{
    // L marks a value too large and S one too small, so 100 and -100 differ. A literal has to meet
    // two precisions: '123' DAY(3) fits its own but not the target's 2, and leaves zeros; '1234'
    // DAY(3) breaks its own but fits the target's 9, so 1234 is stored along with the error. A
    // missing buffer doesn't silence the check.
    RunCases({
        {"DAY 100 in precision 2", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_DAY>("100", 2), "22015:L", ZEROS, 28},
        {"DAY -100 in precision 2", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_DAY>("-100", 2), "22015:S", ZEROS, 28},
        {"no interval into HOUR", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_HOUR>("hello", 2), "22018",
         IntervalBytes(4, 0), 28},
        {"no interval into SECOND", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_SECOND>("hello", 2), "22018", ZEROS, 28},
        {"literal within its precision, beyond the target's",
         ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_DAY>("INTERVAL '123' DAY(3)", 2), "22015:L", ZEROS, 28},
        {"literal beyond its own precision",
         ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_DAY>("INTERVAL '1234' DAY(3)", 9), "22015:L",
         IntervalBytes(3, 0, {1234}), 28},
        {"literal of another kind", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_DAY>("INTERVAL '5' HOUR", 9), "22018",
         IntervalBytes(3, 0), 28},
        {"ten leading digits", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_MINUTE>("1234567890", 10), "22015:L",
         IntervalBytes(5, 0), 28},
        {"no buffer", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_DAY>("100", 2, 6, true), "22015:L", {}, 28},
    });
}

// The sign inside a literal's quotes combines with the one before them, never flips silently.
TEST(CharacterToIntervalTest, LiteralSignsCombine)
{
    // Two minus signs cancel, so -'-5' is positive, while a plus leaves the inner sign alone. The
    // structure has one sign for all its fields: '-1-6' gives sign 1 with {1, 6}, where the second
    // dash is only a separator.
    RunCases({
        {"'-5' YEAR", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_YEAR>("INTERVAL '-5' YEAR", 2), "",
         IntervalBytes(1, 1, {5}), 28},
        {"-'-5' YEAR", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_YEAR>("INTERVAL -'-5' YEAR", 2), "",
         IntervalBytes(1, 0, {5}), 28},
        {"-'5' YEAR", ParseInterval<TDW_SQL_VARCHAR, TDW_C_INTERVAL_YEAR>("INTERVAL -'5' YEAR", 2), "",
         IntervalBytes(1, 1, {5}), 28},
        {"'-1-6' YEAR TO MONTH",
         ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_YEAR_TO_MONTH>("INTERVAL '-1-6' YEAR TO MONTH", 2), "",
         IntervalBytes(7, 1, {1, 6}), 28},
        {"wide '-3 04' DAY TO HOUR",
         ParseInterval<TDW_SQL_WCHAR, TDW_C_INTERVAL_DAY_TO_HOUR>("INTERVAL '-3 04' DAY TO HOUR", 2), "",
         IntervalBytes(8, 1, {3, 4}), 28},
        {"+'-2.5' SECOND", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_SECOND>("{INTERVAL +'-2.5' SECOND}", 2), "",
         IntervalBytes(6, 1, {0, 0, 0, 2, 500000}), 28},
        {"-'-2.5' SECOND", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_SECOND>("INTERVAL -'-2.5' SECOND", 2), "",
         IntervalBytes(6, 0, {0, 0, 0, 2, 500000}), 28},
    });
}

TEST(CharacterToIntervalTest, SecondsKeepTheirFractionToThePrecision)
{
    // The fraction is stored in units of the target's fraction precision: .5 at 6 digits is
    // 500000, .4 at 3 digits is 400, and .000123 at 6 is 123. Extra digits are cut, not rounded,
    // so .3456789 gives 345678 and posts 01S07. The leading precision applies to whichever field
    // comes first, here the minutes of 100:00. A fraction precision of 10 is refused even though
    // the text has no fraction.
    RunCases({
        {"12.5", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_SECOND>("12.5", 2, 6), "",
         IntervalBytes(6, 0, {0, 0, 0, 12, 500000}), 28},
        {"12.3456789 to 6 digits", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_SECOND>("12.3456789", 2, 6), "01S07:D",
         IntervalBytes(6, 0, {0, 0, 0, 12, 345678}), 28},
        {"-1:02.5", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_MINUTE_TO_SECOND>("-1:02.5", 2, 6), "",
         IntervalBytes(13, 1, {0, 0, 1, 2, 500000}), 28},
        {"5 03:07:09.000123",
         ParseInterval<TDW_SQL_LONGVARCHAR, TDW_C_INTERVAL_DAY_TO_SECOND>("5 03:07:09.000123", 2, 6), "",
         IntervalBytes(10, 0, {5, 3, 7, 9, 123}), 28},
        {"minutes beyond the precision", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_MINUTE_TO_SECOND>("100:00", 2, 6),
         "22015:L", ZEROS, 28},
        {"wide HOUR TO SECOND", ParseInterval<TDW_SQL_WCHAR, TDW_C_INTERVAL_HOUR_TO_SECOND>("1:02:03.4", 2, 3), "",
         IntervalBytes(12, 0, {0, 1, 2, 3, 400}), 28},
        {"fraction precision 10", ParseInterval<TDW_SQL_CHAR, TDW_C_INTERVAL_SECOND>("1", 2, 10), "22015:precision",
         ZEROS, 28},
    });
}
