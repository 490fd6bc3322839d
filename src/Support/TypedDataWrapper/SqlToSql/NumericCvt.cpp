/*
 * Puts number values into a target that has less room for them: an exact numeric into a scale and
 * precision, a double into a float. Each Convert settles null first, then sets the converted
 * length, and only then writes the value, so the length is set even when the outcome is out of
 * range. Exact numerics are fitted in place, so the value has to be in the target before
 * SqlToSqlFitExactNumeric runs. An empty result means nothing was lost or refused.
 */
#include "NumericCvt.h"

#include <sql.h>

#include <cmath>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            AutoPtr<ConversionResult> NumericOutOfRangeBySign(bool in_positive)
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(in_positive ? CONV_OVERFLOW_TOO_LARGE
                                                                                      : CONV_OVERFLOW_TOO_SMALL);
            }
        }

        AutoPtr<ConversionResult> SqlToSqlFitExactNumeric(TDWExactNumericType& io_value,
                                                          const SqlTypeMetadata& in_metadata, bool in_checkDecimal)
        {
            AutoPtr<ConversionResult> result;
            const int16_t scale = in_metadata.GetScale();
            if (io_value.GetScale() != scale)
            {
                bool overflow = false;
                const bool truncated = io_value.SetScale(scale, overflow);
                if (overflow)
                {
                    return NumericOutOfRangeBySign(io_value.IsPositive());
                }
                // The truncation is kept rather than returned, because the precision test below
                // can still replace it. With scale 1 and precision 4, 1234.56 loses its last
                // digit, still has five digits and ends as out of range.
                if (truncated)
                {
                    // Cutting digits moves a value towards zero, which is down for a positive
                    // value and up for a negative one.
                    result = ConversionResult::FRACTIONAL_TRUNCATION_CONV_RESULT(
                        io_value.IsPositive() ? CONV_FRACTIONAL_ROUNDED_DOWN : CONV_FRACTIONAL_ROUNDED_UP);
                }
            }
            // Only SQL_DECIMAL can skip this test; for other types in_checkDecimal has no effect.
            if ((in_checkDecimal || (SQL_DECIMAL != in_metadata.GetSqlType())) &&
                (in_metadata.GetPrecision() < io_value.GetPrecision()))
            {
                return NumericOutOfRangeBySign(io_value.IsPositive());
            }
            return result;
        }

        AutoPtr<ConversionResult> DoubleToSingleCvt::Convert(SqlData& in_source, SqlData& io_target)
        {
            if (SqlToSqlTakeNull(in_source, io_target))
            {
                return SqlToSqlNoResult();
            }
            io_target.SetConvertedLength(sizeof(float));
            const double value = SqlToSqlValue<double>(in_source);
            float& target = SqlToSqlValue<float>(io_target);
            // The largest finite float; values beyond it are reported even where rounding would
            // have given it, and the target holds the infinity of their sign.
            const double largest = static_cast<double>(std::numeric_limits<float>::max());
            // An infinite source is carried over with an empty result; without this branch the
            // tests below would report it as out of range.
            if (std::isinf(value))
            {
                target = static_cast<float>(value);
                return SqlToSqlNoResult();
            }
            // Compared as doubles, which hold every float exactly. 1e39 is stored as infinity and
            // reported as too large.
            if (value > largest)
            {
                target = std::numeric_limits<float>::infinity();
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_LARGE);
            }
            if (value < -largest)
            {
                target = -std::numeric_limits<float>::infinity();
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_SMALL);
            }
            // NaN fails both comparisons above and so arrives here. It is replaced by the standard
            // quiet NaN, so its payload is not kept.
            target = std::isnan(value) ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(value);
            return SqlToSqlNoResult();
        }

        AutoPtr<ConversionResult> KDNExactNumToKDNExactNumCvt::Convert(SqlData& in_source, SqlData& io_target)
        {
            if (SqlToSqlTakeNull(in_source, io_target))
            {
                return SqlToSqlNoResult();
            }
            io_target.SetConvertedLength(sizeof(TDWExactNumericType));
            return ConvertNumeric(&SqlToSqlValue<TDWExactNumericType>(in_source), 0,
                                  &SqlToSqlValue<TDWExactNumericType>(io_target), io_target.GetMetadata());
        }

        AutoPtr<ConversionResult> KDNExactNumToKDNExactNumCvt::ConvertNumeric(const TDWExactNumericType* in_source,
                                                                              short, TDWExactNumericType* io_target,
                                                                              const SqlTypeMetadata* in_metadata)
        {
            // Source and target may be the same object, in which case the value is fitted where it
            // stands.
            if (in_source != io_target)
            {
                *io_target = *in_source;
            }
            // False lifts the digit limit for SQL_DECIMAL only; the scale is applied either way.
            return SqlToSqlFitExactNumeric(*io_target, *in_metadata, false);
        }
    }
}
