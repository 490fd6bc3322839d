/*
 * Converts between interval kinds through one field-mapping template. Convert reads the source
 * into an array of units, SqlToSqlMapIntervalFields spreads these over the units the target has,
 * the fraction is rescaled where both sides carry seconds, and the result is written back. Units
 * are indexed from coarse to fine, so comparing the FIRST and LAST of the two kinds decides
 * whether a field is split, summed, copied or counted as lost. The classes at the end only fix the
 * source kind and leave the target kind as their parameter.
 */
#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_INTERVALTOINTERVALCVT_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_INTERVALTOINTERVALCVT_H

// Intervals into intervals of the same family. Only the source's leading field is ever split or
// summed into the target's leading unit; finer fields travel unchanged. A non-zero part the target
// has no field for is an interval field overflow; the target's leading field is tested, in 64
// bits, against its leading precision; fractions are rescaled between seconds precisions.

#include "IntervalKinds.h"
#include "NumToIntervalCvt.h"
#include "SqlToSqlCommon.h"

namespace Kadro
{
    namespace Support
    {
        /// Maps the source's fields onto the target kind's units; true when a non-zero part was
        /// lost. The fraction is carried as it is when both kinds have seconds; the converter
        /// rescales it between their precisions.
        template <class SK, class TK>
        bool SqlToSqlMapIntervalFields(const SqlToSqlIntervalFields& in_source, SqlToSqlIntervalFields& out_target)
        {
            constexpr bool yearMonth = SK::YEAR_MONTH;
            const int a = TK::FIRST;
            const int b = TK::LAST;
            const int sa = SK::FIRST;
            const int sb = SK::LAST;
            bool lost = false;
            // The reset gives a zero to whatever the code below doesn't assign: target fields
            // finer than the source's last unit, and the fraction when the source has no seconds.
            // HOUR into HOUR TO MINUTE gets its zero minutes from here.
            out_target = SqlToSqlIntervalFields();
            out_target.m_isNegative = in_source.m_isNegative;
            // The target starts at a coarser unit, so the source's leading value is divided
            // upwards one unit at a time. HOUR 50 into DAY TO HOUR leaves 50 % 24 = 2 as the hours
            // and carries 50 / 24 = 2 into the days.
            if (a < sa)
            {
                uint64_t rest = in_source.m_unit[sa];
                for (int unit = sa; unit > a; --unit)
                {
                    const uint64_t ratio = SqlToSqlUnitRatio(yearMonth, unit);
                    const uint64_t part = rest % ratio;
                    rest /= ratio;
                    if (unit <= b)
                    {
                        out_target.m_unit[unit] = part;
                    }
                    else
                    {
                        // With plain DAY as the target there is no hour field: 50 hours leave a
                        // remainder of 2, which is a loss, while 48 hours pass exactly.
                        lost = lost || (0 != part);
                    }
                }
                out_target.m_unit[a] = rest;
            }
            else
            {
                uint64_t sum = 0;
                // The target starts at the same or a finer unit, so the source fields down to that
                // unit are added up in it: 1 day 2 hours into HOUR gives 1 * 24 + 2 = 26. The test
                // against sb covers a source that ends before the target begins, such as DAY into
                // MINUTE.
                for (int unit = sa; (unit <= sb) && (unit <= a); ++unit)
                {
                    sum += in_source.m_unit[unit] * SqlToSqlUnitFactor(yearMonth, unit, a);
                }
                out_target.m_unit[a] = sum;
            }
            // Starting one past the finer of the two leading units skips the fields already split
            // or summed, so none is counted twice. For 1 day 2 hours 30 minutes into HOUR, only
            // the 30 minutes get here, and they are lost.
            for (int unit = ((a > sa) ? a : sa) + 1; unit <= sb; ++unit)
            {
                if (unit <= b)
                {
                    out_target.m_unit[unit] = in_source.m_unit[unit];
                }
                else
                {
                    lost = lost || (0 != in_source.m_unit[unit]);
                }
            }
            if (SK::HAS_SECONDS)
            {
                if (TK::HAS_SECONDS)
                {
                    out_target.m_fraction = in_source.m_fraction;
                }
                else
                {
                    // SECOND 60.5 into MINUTE divides evenly into 1 minute, yet the half second
                    // still makes the cast lossy.
                    lost = lost || (0 != in_source.m_fraction);
                }
            }
            return lost;
        }

        /// Rescales a fraction of p digits to q digits; returns the truncation result (if any).
        AutoPtr<ConversionResult> SqlToSqlRescaleFraction(uint64_t& io_fraction, int in_sourcePrecision,
                                                          int in_targetPrecision, bool in_negative);

        /// The conversion of every pair of interval kinds of one family.
        template <TDWType S, TDWType T>
        class SqlToSqlIntervalToIntervalCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                typedef SqlToSqlIntervalKind<S> SK;
                typedef SqlToSqlIntervalKind<T> TK;
                static_assert(SK::YEAR_MONTH == TK::YEAR_MONTH, "intervals of one family only");
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                const SqlToSqlIntervalFields source =
                    SqlToSqlReadInterval<S>(SqlToSqlValue<typename SK::Value>(in_source));
                SqlToSqlIntervalFields target;
                AutoPtr<ConversionResult> result;
                // A lost part doesn't stop the conversion. The result is held back while the
                // remaining fields are still written to the target.
                if (SqlToSqlMapIntervalFields<SK, TK>(source, target))
                {
                    result = ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(CONV_OVERFLOW_INVALID);
                }
                // A target with seconds reaches down to the finest unit, so the mapping has lost
                // nothing in this branch and the assignment to result below replaces no earlier
                // overflow.
                if (SK::HAS_SECONDS && TK::HAS_SECONDS)
                {
                    const int sourcePrecision = SqlToSqlSecondsPrecision(in_source);
                    const int targetPrecision = SqlToSqlSecondsPrecision(io_target);
                    // Either precision outside 0 to 9 comes back as -1. Returning here leaves the
                    // target's value unwritten.
                    if ((sourcePrecision < 0) || (targetPrecision < 0))
                    {
                        return ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION()->Clone();
                    }
                    // Works in place on the mapped fraction: 123456 at precision 6 becomes 123 at
                    // precision 3, with a truncation result. The sign is passed along because it
                    // decides the direction in which the truncation is reported.
                    result = SqlToSqlRescaleFraction(target.m_fraction, sourcePrecision, targetPrecision,
                                                     source.m_isNegative);
                }
                // The value and its length are stored before the leading precision is tested, so
                // the target has already been written when the overflow below is returned.
                SqlToSqlWriteInterval<T>(target, SqlToSqlValue<typename TK::Value>(io_target));
                io_target.SetConvertedLength(sizeof(typename TK::Value));
                // This test comes last and wins over a pending loss or truncation. It looks at the
                // mapped leading field, not the source's: 5 days into HOUR give 120, three digits,
                // which overflow a leading precision of 2.
                if (NumberConverter::GetNumberOfDigits<unsigned long long>(target.m_unit[TK::FIRST]) >
                    io_target.GetMetadata()->GetLengthOrIntervalPrecision())
                {
                    return SqlToSqlFieldOverflow(source.m_isNegative);
                }
                return result;
            }
        };

        // These classes add no behaviour of their own. Each one binds a source kind so that a
        // converter can be named by its target kind alone.
        template <TDWType T>
        class STSIntervalDayToIntervalCvt : public SqlToSqlIntervalToIntervalCvt<TDW_SQL_INTERVAL_DAY, T>
        {
        };
        template <TDWType T>
        class STSIntervalDayHourToIntervalCvt : public SqlToSqlIntervalToIntervalCvt<TDW_SQL_INTERVAL_DAY_TO_HOUR, T>
        {
        };
        template <TDWType T>
        class STSIntervalDayMinuteToIntervalCvt
            : public SqlToSqlIntervalToIntervalCvt<TDW_SQL_INTERVAL_DAY_TO_MINUTE, T>
        {
        };
        template <TDWType T>
        class STSIntervalDaySecondToIntervalCvt
            : public SqlToSqlIntervalToIntervalCvt<TDW_SQL_INTERVAL_DAY_TO_SECOND, T>
        {
        };
        template <TDWType T>
        class STSIntervalHourToIntervalCvt : public SqlToSqlIntervalToIntervalCvt<TDW_SQL_INTERVAL_HOUR, T>
        {
        };
        template <TDWType T>
        class STSIntervalHourMinuteToIntervalCvt
            : public SqlToSqlIntervalToIntervalCvt<TDW_SQL_INTERVAL_HOUR_TO_MINUTE, T>
        {
        };
        template <TDWType T>
        class STSIntervalHourSecondToIntervalCvt
            : public SqlToSqlIntervalToIntervalCvt<TDW_SQL_INTERVAL_HOUR_TO_SECOND, T>
        {
        };
        template <TDWType T>
        class STSIntervalMinuteToIntervalCvt : public SqlToSqlIntervalToIntervalCvt<TDW_SQL_INTERVAL_MINUTE, T>
        {
        };
        template <TDWType T>
        class STSIntervalMinuteSecondToIntervalCvt
            : public SqlToSqlIntervalToIntervalCvt<TDW_SQL_INTERVAL_MINUTE_TO_SECOND, T>
        {
        };
        template <TDWType T>
        class STSIntervalSecondToIntervalCvt : public SqlToSqlIntervalToIntervalCvt<TDW_SQL_INTERVAL_SECOND, T>
        {
        };
        // The year-month sources accept only year-month targets: with a day-time T, the
        // static_assert in Convert stops the build.
        template <TDWType T>
        class STSIntervalMonthToIntervalCvt : public SqlToSqlIntervalToIntervalCvt<TDW_SQL_INTERVAL_MONTH, T>
        {
        };
        template <TDWType T>
        class STSIntervalYearToIntervalCvt : public SqlToSqlIntervalToIntervalCvt<TDW_SQL_INTERVAL_YEAR, T>
        {
        };
        template <TDWType T>
        class STSIntervalYearMonthToIntervalCvt
            : public SqlToSqlIntervalToIntervalCvt<TDW_SQL_INTERVAL_YEAR_TO_MONTH, T>
        {
        };
    }
}

#endif
