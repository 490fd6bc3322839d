#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_NUMTOINTERVALCVT_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_NUMTOINTERVALCVT_H

// Numbers into intervals. A number fills the one field of DAY, HOUR, MINUTE, MONTH or YEAR, or the
// seconds (and fraction) of SECOND; it never fills a multi-field kind. The field must fit the
// target's leading precision and nine digits; NaN and infinities never reach a cast.

#include "SqlToSqlCommon.h"

#include "Support/NumberConverter.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWIntervals.h"
#include "Support/TypedDataWrapper/TDWType.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        /// 10^in_exponent for 0..19 (larger exponents give 10^19).
        uint64_t SqlToSqlPow10(unsigned int in_exponent);

        /// Interval field overflow on the side of the value's sign.
        inline AutoPtr<ConversionResult> SqlToSqlFieldOverflow(bool in_negative)
        {
            return ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(in_negative ? CONV_OVERFLOW_TOO_SMALL
                                                                                     : CONV_OVERFLOW_TOO_LARGE);
        }

        /// Fractional truncation toward zero for a value of that sign.
        inline AutoPtr<ConversionResult> SqlToSqlTruncatedTowardZero(bool in_negative)
        {
            return ConversionResult::FRACTIONAL_TRUNCATION_CONV_RESULT(in_negative ? CONV_FRACTIONAL_ROUNDED_UP
                                                                                   : CONV_FRACTIONAL_ROUNDED_DOWN);
        }

        /// Whether a leading field fits a leading precision and nine digits.
        inline bool SqlToSqlLeadingFits(uint64_t in_value, uint64_t in_leadingPrecision)
        {
            return (in_value <= TDW_INTERVAL_LEADING_MAX) &&
                   (NumberConverter::GetNumberOfDigits<unsigned long long>(in_value) <= in_leadingPrecision);
        }

        /// The seconds precision of a value's metadata, or -1 when it is outside 0..9.
        int SqlToSqlSecondsPrecision(const SqlData& in_data);

        /// An exact numeric's integer part as the magnitude of a leading field; false (with the
        /// overflow result) when it does not fit.
        AutoPtr<ConversionResult> SqlToSqlExactLeadingField(const TDWExactNumericType& in_value,
                                                            uint64_t in_leadingPrecision, uint32_t& out_field);

        /// The sign and magnitude of an integer, without negating the most negative value.
        template <class T>
        uint64_t SqlToSqlMagnitude(T in_value, bool& out_negative)
        {
            out_negative = in_value < 0;
            if constexpr (std::is_signed<T>::value)
            {
                return out_negative ? (0 - static_cast<uint64_t>(in_value)) : static_cast<uint64_t>(in_value);
            }
            else
            {
                return static_cast<uint64_t>(in_value);
            }
        }

        /// The work of an integer source into a single-field interval.
        template <class T, class V>
        AutoPtr<ConversionResult> ConvertNumToSingleFieldInterval(V& in_source, V& io_target)
        {
            io_target.SetConvertedLength(sizeof(TDWSingleFieldInterval));
            if (SqlToSqlTakeNull(in_source, io_target))
            {
                return SqlToSqlNoResult();
            }
            bool negative = false;
            const uint64_t magnitude = SqlToSqlMagnitude(SqlToSqlValue<T>(in_source), negative);
            if (!SqlToSqlLeadingFits(magnitude, io_target.GetMetadata()->GetLengthOrIntervalPrecision()))
            {
                return SqlToSqlFieldOverflow(negative);
            }
            TDWSingleFieldInterval& target = SqlToSqlValue<TDWSingleFieldInterval>(io_target);
            target.m_value = static_cast<uint32_t>(magnitude);
            target.m_isNegative = negative;
            return SqlToSqlNoResult();
        }

        /// The work of an integer source into SECOND.
        template <class T, class V>
        AutoPtr<ConversionResult> ConvertNumToSecondInterval(V& in_source, V& io_target)
        {
            io_target.SetConvertedLength(sizeof(TDWSecondInterval));
            if (SqlToSqlTakeNull(in_source, io_target))
            {
                return SqlToSqlNoResult();
            }
            bool negative = false;
            const uint64_t magnitude = SqlToSqlMagnitude(SqlToSqlValue<T>(in_source), negative);
            if (!SqlToSqlLeadingFits(magnitude, io_target.GetMetadata()->GetLengthOrIntervalPrecision()))
            {
                return SqlToSqlFieldOverflow(negative);
            }
            TDWSecondInterval& target = SqlToSqlValue<TDWSecondInterval>(io_target);
            target.m_second = static_cast<uint32_t>(magnitude);
            target.m_fraction = 0;
            target.m_isNegative = negative;
            return SqlToSqlNoResult();
        }

        /// An exact numeric into a single-field interval (the integer part; the fraction is cut).
        AutoPtr<ConversionResult> SqlToSqlExactToSingleField(SqlData& in_source, SqlData& io_target);

        /// An exact numeric into SECOND (the fraction at the target's seconds precision).
        AutoPtr<ConversionResult> SqlToSqlExactToSecond(SqlData& in_source, SqlData& io_target);

        /// A float or double into a single-field interval (K not SECOND) or SECOND.
        template <class F>
        AutoPtr<ConversionResult> SqlToSqlApproxToInterval(SqlData& in_source, SqlData& io_target, bool in_second)
        {
            io_target.SetConvertedLength(in_second ? sizeof(TDWSecondInterval) : sizeof(TDWSingleFieldInterval));
            if (SqlToSqlTakeNull(in_source, io_target))
            {
                return SqlToSqlNoResult();
            }
            const F value = SqlToSqlValue<F>(in_source);
            if (std::isnan(value))
            {
                return ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(CONV_OVERFLOW_INVALID);
            }
            const bool negative = value < 0;
            const F magnitude = negative ? -value : value;
            // The float nearest to 999,999,999 is 1e9, which the digit test stops.
            if (magnitude > static_cast<F>(TDW_INTERVAL_LEADING_MAX))
            {
                return SqlToSqlFieldOverflow(negative);
            }
            const F whole = std::floor(magnitude);
            const uint32_t field = static_cast<uint32_t>(whole);
            if (NumberConverter::GetNumberOfDigits<unsigned int>(field) >
                io_target.GetMetadata()->GetLengthOrIntervalPrecision())
            {
                return SqlToSqlFieldOverflow(negative);
            }
            if (!in_second)
            {
                TDWSingleFieldInterval& target = SqlToSqlValue<TDWSingleFieldInterval>(io_target);
                target.m_value = field;
                target.m_isNegative = negative;
                return (magnitude != whole) ? SqlToSqlTruncatedTowardZero(negative) : SqlToSqlNoResult();
            }
            const int precision = SqlToSqlSecondsPrecision(io_target);
            if (precision < 0)
            {
                return ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION()->Clone();
            }
            const F scale = static_cast<F>(static_cast<double>(SqlToSqlPow10(static_cast<unsigned int>(precision))));
            TDWSecondInterval& target = SqlToSqlValue<TDWSecondInterval>(io_target);
            target.m_second = field;
            target.m_fraction = static_cast<uint32_t>(scale * (magnitude - whole));
            target.m_isNegative = negative;
            return SqlToSqlNoResult();
        }

        /// A number into DAY, HOUR, MINUTE, MONTH or YEAR (K names the kind).
        template <class T, TDWType K>
        class NumToSingleFieldIntervalCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if constexpr (std::is_same<T, TDWExactNumericType>::value)
                {
                    return SqlToSqlExactToSingleField(in_source, io_target);
                }
                else
                {
                    return ConvertNumToSingleFieldInterval<T>(in_source, io_target);
                }
            }
        };

        /// A number into SECOND.
        template <class T>
        class NumToSecondIntervalCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if constexpr (std::is_same<T, TDWExactNumericType>::value)
                {
                    return SqlToSqlExactToSecond(in_source, io_target);
                }
                else
                {
                    return ConvertNumToSecondInterval<T>(in_source, io_target);
                }
            }
        };

        /// A float or double into a single-field kind or SECOND.
        template <class F, TDWType K>
        class ApproxNumToSingleFieldIntervalCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                return SqlToSqlApproxToInterval<F>(in_source, io_target, TDW_SQL_INTERVAL_SECOND == K);
            }
        };

        /// Any number into a multi-field interval: always refused, touching nothing.
        class NumToIntervalCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData&, SqlData&) override
            {
                return ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(CONV_OVERFLOW_INVALID);
            }
        };
    }
}

#endif
