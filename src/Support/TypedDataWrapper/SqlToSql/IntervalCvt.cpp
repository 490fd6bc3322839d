/*
 * Turns interval values into exact numerics and moves second fractions between precisions. A
 * single field enters as an integer at scale 0, while a SECOND value is packed with its fraction
 * into one integer and then brought to the target's scale. Both numeric conversions set the
 * converted length first, test the range next and write the value last, so a refused value changes
 * nothing but the length. The fraction helper touches only its own argument. Dropped digits come
 * back as a truncation result built from the sign, alongside a stored value.
 */
#include "IntervalOutCvt.h"
#include "IntervalToIntervalCvt.h"

namespace Kadro
{
    namespace Support
    {
        // Scales by the power of ten between the two precisions, cutting toward zero. 123456 at
        // precision 6 becomes 123 at precision 3: the divisor is 1000 and the remainder 456 makes
        // the result non-null. 5 at precision 1 becomes 500 at precision 3 with a null result.
        AutoPtr<ConversionResult> SqlToSqlRescaleFraction(uint64_t& io_fraction, int in_sourcePrecision,
                                                          int in_targetPrecision, bool in_negative)
        {
            uint64_t fraction = io_fraction;
            AutoPtr<ConversionResult> result;
            if (in_sourcePrecision > in_targetPrecision)
            {
                const uint64_t divisor =
                    SqlToSqlPow10(static_cast<unsigned int>(in_sourcePrecision - in_targetPrecision));
                // The remainder has to be tested before the division discards it. 120000 going
                // from 6 to 3 digits leaves none, so nothing is reported.
                if (0 != (fraction % divisor))
                {
                    result = SqlToSqlTruncatedTowardZero(in_negative);
                }
                fraction /= divisor;
            }
            else
            {
                fraction *= SqlToSqlPow10(static_cast<unsigned int>(in_targetPrecision - in_sourcePrecision));
            }
            if (fraction >= SqlToSqlPow10(static_cast<unsigned int>(in_targetPrecision)))
            {
                // A source fraction of 10^p or more breaks its value's rules; it is left as it was.
                return result.IsNull() ? SqlToSqlTruncatedTowardZero(in_negative) : std::move(result);
            }
            io_fraction = fraction;
            return result;
        }

        AutoPtr<ConversionResult> SqlToSqlIntervalFieldToExact(uint32_t in_value, bool in_negative, SqlData& io_target)
        {
            io_target.SetConvertedLength(sizeof(TDWExactNumericType));
            const SqlTypeMetadata& metadata = *io_target.GetMetadata();
            // Digits available before the decimal point: precision 5 and scale 2 leave 3, so 999
            // is stored and 1000 is out of range.
            const int room = metadata.GetPrecision() - metadata.GetScale();
            if ((room >= 0) && (NumberConverter::GetNumberOfDigits<unsigned int>(in_value) > room))
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(in_negative ? CONV_OVERFLOW_TOO_SMALL
                                                                                      : CONV_OVERFLOW_TOO_LARGE);
            }
            SqlToSqlValue<TDWExactNumericType>(io_target) =
                TDWExactNumericType(static_cast<uint64_t>(in_value), 0, static_cast<int16_t>(in_negative ? -1 : 1));
            return SqlToSqlNoResult();
        }

        // Range errors take precedence over lost digits, because truncation is returned only after
        // the number has been stored.
        AutoPtr<ConversionResult> SqlToSqlSecondToExact(SqlData& in_source, SqlData& io_target)
        {
            io_target.SetConvertedLength(sizeof(TDWExactNumericType));
            const TDWSecondInterval& value = SqlToSqlValue<TDWSecondInterval>(in_source);
            if (value.m_second > TDW_INTERVAL_LEADING_MAX)
            {
                return ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(CONV_OVERFLOW_INVALID);
            }
            const int precision = SqlToSqlSecondsPrecision(in_source);
            if (precision < 0)
            {
                return ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION()->Clone();
            }
            const bool negative = value.m_isNegative;
            const SqlTypeMetadata& metadata = *io_target.GetMetadata();
            const int scale = metadata.GetScale();
            const int room = metadata.GetPrecision() - scale;
            if ((room >= 0) && (NumberConverter::GetNumberOfDigits<unsigned int>(value.m_second) > room))
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(negative ? CONV_OVERFLOW_TOO_SMALL
                                                                                   : CONV_OVERFLOW_TOO_LARGE);
            }
            // Digits beyond the scale are dropped, zeros included, and reported.
            const bool truncated = (precision > scale) && (0 != value.m_fraction);
            // Seconds and fraction as one integer of p fraction digits: below 10^18 + 10^9.
            const uint64_t whole = static_cast<uint64_t>(value.m_second) * SqlToSqlPow10(precision) + value.m_fraction;
            // 12.25 seconds at precision 6 arrive as 12 * 1000000 + 250000 = 12250000 with scale
            // 6. SetScale then brings that to the target's scale, and its overflow flag is turned
            // into the same range error as above.
            TDWExactNumericType number(whole, precision, static_cast<int16_t>(negative ? -1 : 1));
            bool overflow = false;
            number.SetScale(static_cast<int16_t>(scale), overflow);
            if (overflow)
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(negative ? CONV_OVERFLOW_TOO_SMALL
                                                                                   : CONV_OVERFLOW_TOO_LARGE);
            }
            SqlToSqlValue<TDWExactNumericType>(io_target) = number;
            return truncated ? SqlToSqlTruncatedTowardZero(negative) : SqlToSqlNoResult();
        }
    }
}
