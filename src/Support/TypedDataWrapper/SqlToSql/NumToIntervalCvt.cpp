/*
 * Implements the casts from exact numerics into intervals, with two small helpers that the
 * templated converters use too. Both casts set the converted length, pass a null on, and get the
 * whole part from SqlToSqlExactLeadingField before they touch the target's fields. They differ in
 * the fraction: a single field drops it and reports that, while SECOND keeps the digits its
 * seconds precision allows.
 */
#include "NumToIntervalCvt.h"

#include "PlatformAbstraction/DigitRun.h"

namespace Kadro
{
    namespace Support
    {
        uint64_t SqlToSqlPow10(unsigned int in_exponent)
        {
            // The clamp keeps the index inside the table; 10^19 is also the largest power of ten
            // that 64 unsigned bits can hold.
            return DigitRun::POW10[(in_exponent > 19) ? 19 : in_exponent];
        }

        int SqlToSqlSecondsPrecision(const SqlData& in_data)
        {
            const int16_t precision = in_data.GetMetadata()->GetPrecision();
            return ((precision < 0) || (precision > 9)) ? -1 : precision;
        }

        AutoPtr<ConversionResult> SqlToSqlExactLeadingField(const TDWExactNumericType& in_value,
                                                            uint64_t in_leadingPrecision, uint32_t& out_field)
        {
            bool overflow = false;
            // Holding the whole part in 64 bits lets the lowest 32-bit value be negated without
            // overflow.
            const int64_t whole = in_value.GetInt32(overflow);
            const uint64_t magnitude = static_cast<uint64_t>((whole < 0) ? -whole : whole);
            // 1234.5 against a leading precision of 3 has the magnitude 1234, four digits, and is
            // refused. out_field is left unassigned on this path.
            if (overflow || !SqlToSqlLeadingFits(magnitude, in_leadingPrecision))
            {
                return SqlToSqlFieldOverflow(!in_value.IsPositive());
            }
            out_field = static_cast<uint32_t>(magnitude);
            return SqlToSqlNoResult();
        }

        AutoPtr<ConversionResult> SqlToSqlExactToSingleField(SqlData& in_source, SqlData& io_target)
        {
            io_target.SetConvertedLength(sizeof(TDWSingleFieldInterval));
            if (SqlToSqlTakeNull(in_source, io_target))
            {
                return SqlToSqlNoResult();
            }
            const TDWExactNumericType& value = SqlToSqlValue<TDWExactNumericType>(in_source);
            uint32_t field = 0;
            AutoPtr<ConversionResult> failure =
                SqlToSqlExactLeadingField(value, io_target.GetMetadata()->GetLengthOrIntervalPrecision(), field);
            if (!failure.IsNull())
            {
                return failure;
            }
            const bool negative = !value.IsPositive();
            TDWSingleFieldInterval& target = SqlToSqlValue<TDWSingleFieldInterval>(io_target);
            target.m_value = field;
            target.m_isNegative = negative;
            // -7.5 stores 7 with the negative flag and reports rounding up, since cutting toward
            // zero raises a negative value.
            return value.HasFraction() ? SqlToSqlTruncatedTowardZero(negative) : SqlToSqlNoResult();
        }

        AutoPtr<ConversionResult> SqlToSqlExactToSecond(SqlData& in_source, SqlData& io_target)
        {
            io_target.SetConvertedLength(sizeof(TDWSecondInterval));
            if (SqlToSqlTakeNull(in_source, io_target))
            {
                return SqlToSqlNoResult();
            }
            const TDWExactNumericType& value = SqlToSqlValue<TDWExactNumericType>(in_source);
            uint32_t field = 0;
            AutoPtr<ConversionResult> failure =
                SqlToSqlExactLeadingField(value, io_target.GetMetadata()->GetLengthOrIntervalPrecision(), field);
            if (!failure.IsNull())
            {
                return failure;
            }
            const bool negative = !value.IsPositive();
            TDWSecondInterval& target = SqlToSqlValue<TDWSecondInterval>(io_target);
            target.m_second = field;
            target.m_fraction = 0;
            target.m_isNegative = negative;
            // Without fraction digits the seconds precision is not consulted, so a whole number
            // succeeds whatever that precision is.
            if (value.GetScale() < 1)
            {
                return SqlToSqlNoResult();
            }
            const int precision = SqlToSqlSecondsPrecision(io_target);
            // The whole seconds, the sign and a zero fraction are already in the target when this
            // failure is returned.
            if (precision < 0)
            {
                return ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION()->Clone();
            }
            bool truncated = false;
            bool overflow = false;
            target.m_fraction = value.GetFraction(truncated, overflow, static_cast<uint16_t>(precision));
            return (value.GetScale() > precision) ? SqlToSqlTruncatedTowardZero(negative) : SqlToSqlNoResult();
        }
    }
}
