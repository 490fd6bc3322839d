#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_NUMERICCVT_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_NUMERICCVT_H

// Numbers into numbers: between the fixed-size integer and floating-point types, and to and from
// the exact numerics. Bounds are compared exactly (no value is rounded before it is tested) and
// no NaN, infinity or out-of-range value ever reaches a cast.

#include "SqlToSqlCommon.h"

#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        /// a < b for integers of any signedness, without the usual conversions.
        template <class A, class B>
        constexpr bool SqlToSqlCmpLess(A in_a, B in_b)
        {
            if constexpr (std::is_signed<A>::value == std::is_signed<B>::value)
            {
                return in_a < in_b;
            }
            else if constexpr (std::is_signed<A>::value)
            {
                return (in_a < 0) || (static_cast<std::make_unsigned_t<A>>(in_a) < in_b);
            }
            else
            {
                return (in_b >= 0) && (in_a < static_cast<std::make_unsigned_t<B>>(in_b));
            }
        }

        /// Whether a finite double lies above the largest value of the integer type T. 2^63 - 1
        /// and 2^64 - 1 have no double; the next power of two has, and no double lies between.
        template <class T>
        bool SqlToSqlAboveMax(double in_value)
        {
            constexpr int digits = std::numeric_limits<T>::digits;
            if constexpr (digits <= 53)
            {
                return in_value > static_cast<double>(std::numeric_limits<T>::max());
            }
            else
            {
                constexpr double limit = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
                return in_value >= limit;
            }
        }

        /// Whether a double lies below the smallest value of the integer type T (a power of two or
        /// zero, so exact); negative zero does not.
        template <class T>
        bool SqlToSqlBelowMin(double in_value)
        {
            return in_value < static_cast<double>(std::numeric_limits<T>::min());
        }

        /// The exact numeric assignment for each integer representation (the fixed-width types
        /// name long long and long differently).
        template <class S>
        void SqlToSqlAssignInteger(TDWExactNumericType& io_value, S in_value)
        {
            if constexpr (std::is_signed<S>::value)
            {
                io_value = static_cast<int64_t>(in_value);
            }
            else
            {
                io_value = static_cast<uint64_t>(in_value);
            }
        }

        /// Brings an exact numeric to the metadata's scale and tests its precision. Dropped digits
        /// give a fractional truncation; a value that cannot take the scale or has more digits
        /// than the precision gives numeric out of range by its sign. in_checkDecimal false lets a
        /// SQL_DECIMAL target take any number of digits.
        AutoPtr<ConversionResult> SqlToSqlFitExactNumeric(TDWExactNumericType& io_value,
                                                          const SqlTypeMetadata& in_metadata, bool in_checkDecimal);

        /// A float or double into the target's exact numeric at its scale and precision.
        template <class T>
        AutoPtr<ConversionResult> ApproxNumToNumeric(const T& in_value, SqlData& io_target)
        {
            static_assert(std::is_floating_point<T>::value, "floating-point sources only");
            if (std::isnan(in_value))
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
            }
            if (std::isinf(in_value))
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT((in_value > 0) ? CONV_OVERFLOW_TOO_LARGE
                                                                                         : CONV_OVERFLOW_TOO_SMALL);
            }
            TDWExactNumericType& target = SqlToSqlValue<TDWExactNumericType>(io_target);
            target = in_value;
            return SqlToSqlFitExactNumeric(target, *io_target.GetMetadata(), true);
        }

        /// Widening: every source value is a target value.
        template <class S, class T>
        class NumToNumCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                io_target.SetConvertedLength(sizeof(T));
                SqlToSqlValue<T>(io_target) = static_cast<T>(SqlToSqlValue<S>(in_source));
                return SqlToSqlNoResult();
            }
        };

        /// Integer conversions that can leave the target's range; the class names say which
        /// bounds the pair needs tested.
        template <class S, class T, bool TestMin, bool TestMax>
        class SqlToSqlIntegerRangeCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                io_target.SetConvertedLength(sizeof(T));
                const S value = SqlToSqlValue<S>(in_source);
                if (TestMin && SqlToSqlCmpLess(value, std::numeric_limits<T>::min()))
                {
                    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_SMALL);
                }
                if (TestMax && SqlToSqlCmpLess(std::numeric_limits<T>::max(), value))
                {
                    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_LARGE);
                }
                SqlToSqlValue<T>(io_target) = static_cast<T>(value);
                return SqlToSqlNoResult();
            }
        };

        /// Unsigned source whose largest value exceeds the target's.
        template <class S, class T>
        class NumToNumMaxCvt : public SqlToSqlIntegerRangeCvt<S, T, false, true>
        {
        };

        /// Signed source into an unsigned target at least as wide.
        template <class S, class T>
        class NumToNumMinCvt : public SqlToSqlIntegerRangeCvt<S, T, true, false>
        {
        };

        /// Signed source into a narrower target.
        template <class S, class T>
        class NumToNumRangeCvt : public SqlToSqlIntegerRangeCvt<S, T, true, true>
        {
        };

        /// A float or double into an integer type: both bounds, then the fraction is cut.
        template <class F, class T>
        class ApproxNumToNumCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                io_target.SetConvertedLength(sizeof(T));
                const double value = SqlToSqlValue<F>(in_source);
                if (std::isnan(value))
                {
                    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
                }
                if (SqlToSqlAboveMax<T>(value))
                {
                    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_LARGE);
                }
                if (SqlToSqlBelowMin<T>(value))
                {
                    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_SMALL);
                }
                AutoPtr<ConversionResult> result;
                if (0.0 != value - std::floor(value))
                {
                    result = ConversionResult::FRACTIONAL_TRUNCATION_CONV_RESULT(
                        (value < 0) ? CONV_FRACTIONAL_ROUNDED_UP : CONV_FRACTIONAL_ROUNDED_DOWN);
                }
                SqlToSqlValue<T>(io_target) = static_cast<T>(value);
                return result;
            }
        };

        /// A double into REAL: stored first (an infinity when it does not fit), then tested.
        class DoubleToSingleCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override;
        };

        /// An exact numeric into an integer or floating-point type.
        template <class T>
        class KDNExactNumToNumCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                io_target.SetConvertedLength(sizeof(T));
                const TDWExactNumericType& value = SqlToSqlValue<TDWExactNumericType>(in_source);
                bool overflow = false;
                SqlToSqlValue<T>(io_target) = Get(value, overflow);
                if (overflow)
                {
                    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(
                        value.IsPositive() ? CONV_OVERFLOW_TOO_LARGE : CONV_OVERFLOW_TOO_SMALL);
                }
                if (std::is_integral<T>::value && value.HasFraction())
                {
                    return ConversionResult::FRACTIONAL_TRUNCATION_CONV_RESULT(
                        value.IsPositive() ? CONV_FRACTIONAL_ROUNDED_DOWN : CONV_FRACTIONAL_ROUNDED_UP);
                }
                return SqlToSqlNoResult();
            }

        private:
            static T Get(const TDWExactNumericType& in_value, bool& out_overflow)
            {
                if constexpr (std::is_same<T, signed char>::value)
                    return in_value.GetInt8(out_overflow);
                else if constexpr (std::is_same<T, unsigned char>::value)
                    return in_value.GetUInt8(out_overflow);
                else if constexpr (std::is_same<T, short>::value)
                    return in_value.GetInt16(out_overflow);
                else if constexpr (std::is_same<T, unsigned short>::value)
                    return in_value.GetUInt16(out_overflow);
                else if constexpr (std::is_same<T, int>::value)
                    return in_value.GetInt32(out_overflow);
                else if constexpr (std::is_same<T, unsigned int>::value)
                    return in_value.GetUInt32(out_overflow);
                else if constexpr (std::is_same<T, long long>::value)
                    return in_value.GetInt64(out_overflow);
                else if constexpr (std::is_same<T, unsigned long long>::value)
                    return in_value.GetUInt64(out_overflow);
                else if constexpr (std::is_same<T, float>::value)
                    return in_value.GetSingle(out_overflow);
                else
                    return in_value.GetDouble(out_overflow);
            }
        };

        /// An integer, float or double into an exact numeric at the target's scale and precision.
        template <class S>
        class NumToKDNExactNumCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                io_target.SetConvertedLength(sizeof(TDWExactNumericType));
                const S value = SqlToSqlValue<S>(in_source);
                if constexpr (std::is_floating_point<S>::value)
                {
                    return ApproxNumToNumeric(value, io_target);
                }
                else
                {
                    TDWExactNumericType& target = SqlToSqlValue<TDWExactNumericType>(io_target);
                    SqlToSqlAssignInteger(target, value);
                    return SqlToSqlFitExactNumeric(target, *io_target.GetMetadata(), true);
                }
            }
        };

        /// Exact numeric into exact numeric.
        class KDNExactNumToKDNExactNumCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override;

            /// Copies, rescales to the metadata's scale and tests its precision (except for
            /// SQL_DECIMAL). The short is not used.
            static AutoPtr<ConversionResult> ConvertNumeric(const TDWExactNumericType* in_source, short in_unused,
                                                            TDWExactNumericType* io_target,
                                                            const SqlTypeMetadata* in_metadata);
        };
    }
}

#endif
