#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_INTERVALOUTCVT_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_INTERVALOUTCVT_H

// Intervals into text and numbers. Text is the value part of an interval literal of the source's
// kind (3 04:05:06.250000, 100:05, 2-06); numbers take the one field of a single-field kind or the
// seconds of SECOND. Multi-field kinds never become numbers.

#include "IntervalKinds.h"
#include "NumToIntervalCvt.h"
#include "SqlToSqlCommon.h"

#include "Support/TypedDataWrapper/TDWExactNumericType.h"

#include <limits>
#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        /// Writes an interval of kind K (its fields read by unit) as text into a narrow or wide
        /// target: the value must be valid for its kind and its leading field fit the source's
        /// leading precision.
        AutoPtr<ConversionResult> SqlToSqlIntervalToText(const SqlToSqlIntervalFields& in_fields, bool in_valid,
                                                         bool in_yearMonth, int in_first, int in_last,
                                                         SqlData& in_source, SqlData& io_target, bool in_wide);

        /// A single-field or SECOND value (its field v, the fraction in units of 10^-p) into an
        /// integer type.
        template <class T>
        AutoPtr<ConversionResult> SqlToSqlIntervalFieldToInteger(uint32_t in_value, uint32_t in_fraction,
                                                                 bool in_negative, SqlData& io_target)
        {
            io_target.SetConvertedLength(sizeof(T));
            T& target = SqlToSqlValue<T>(io_target);
            if (in_negative)
            {
                // Unsigned targets take no negative value, not even zero.
                if (std::is_unsigned<T>::value ||
                    (in_value > 0 - static_cast<uint64_t>(static_cast<int64_t>(std::numeric_limits<T>::min()))))
                {
                    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_SMALL);
                }
                target = static_cast<T>(-static_cast<int64_t>(in_value));
            }
            else
            {
                if (static_cast<uint64_t>(in_value) > static_cast<uint64_t>(std::numeric_limits<T>::max()))
                {
                    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_LARGE);
                }
                target = static_cast<T>(in_value);
            }
            return (0 != in_fraction) ? SqlToSqlTruncatedTowardZero(in_negative) : SqlToSqlNoResult();
        }

        /// A single-field value into an exact numeric (an integer at scale 0).
        AutoPtr<ConversionResult> SqlToSqlIntervalFieldToExact(uint32_t in_value, bool in_negative, SqlData& io_target);

        /// A SECOND value into an exact numeric at the target's scale.
        AutoPtr<ConversionResult> SqlToSqlSecondToExact(SqlData& in_source, SqlData& io_target);

        /// Interval of kind S into character text (X char* or wchar_t*), an integer or an exact
        /// numeric (X the target's value type).
        template <TDWType S, class X>
        class SqlToSqlIntervalOutCvt : public ISqlToSqlConverter
        {
            typedef SqlToSqlIntervalKind<S> SK;
            static constexpr bool TEXT = std::is_same<X, char*>::value || std::is_same<X, wchar_t*>::value;
            static constexpr bool SINGLE = SK::FIRST == SK::LAST;

        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if constexpr (!TEXT && !SINGLE)
                {
                    // No number holds a multi-field interval; refused whatever the value, null too.
                    io_target.SetConvertedLength(sizeof(X));
                    return ConversionResult::INVALID_MULTI_FIELD_INTERVAL_CONVERSION();
                }
                else
                {
                    if (SqlToSqlTakeNull(in_source, io_target))
                    {
                        return SqlToSqlNoResult();
                    }
                    const typename SK::Value& value = SqlToSqlValue<typename SK::Value>(in_source);
                    const SqlToSqlIntervalFields fields = SqlToSqlReadInterval<S>(value);
                    if constexpr (TEXT)
                    {
                        return SqlToSqlIntervalToText(fields, value.IsValid(), SK::YEAR_MONTH, SK::FIRST, SK::LAST,
                                                      in_source, io_target, std::is_same<X, wchar_t*>::value);
                    }
                    else if constexpr (std::is_same<X, TDWExactNumericType>::value)
                    {
                        if constexpr (SK::HAS_SECONDS)
                        {
                            return SqlToSqlSecondToExact(in_source, io_target);
                        }
                        else
                        {
                            return SqlToSqlIntervalFieldToExact(static_cast<uint32_t>(fields.m_unit[SK::FIRST]),
                                                                fields.m_isNegative, io_target);
                        }
                    }
                    else
                    {
                        return SqlToSqlIntervalFieldToInteger<X>(static_cast<uint32_t>(fields.m_unit[SK::FIRST]),
                                                                 static_cast<uint32_t>(fields.m_fraction),
                                                                 fields.m_isNegative, io_target);
                    }
                }
            }
        };

        /// The five single-field kinds share one layout and one behaviour.
        template <class X>
        class STSIntervalSingleFieldCvt : public SqlToSqlIntervalOutCvt<TDW_SQL_INTERVAL_DAY, X>
        {
        };
        template <class X>
        class STSIntervalSecondCvt : public SqlToSqlIntervalOutCvt<TDW_SQL_INTERVAL_SECOND, X>
        {
        };
        template <class X>
        class STSIntervalDayHourCvt : public SqlToSqlIntervalOutCvt<TDW_SQL_INTERVAL_DAY_TO_HOUR, X>
        {
        };
        template <class X>
        class STSIntervalDayMinuteCvt : public SqlToSqlIntervalOutCvt<TDW_SQL_INTERVAL_DAY_TO_MINUTE, X>
        {
        };
        template <class X>
        class STSIntervalDaySecondCvt : public SqlToSqlIntervalOutCvt<TDW_SQL_INTERVAL_DAY_TO_SECOND, X>
        {
        };
        template <class X>
        class STSIntervalHourMinuteCvt : public SqlToSqlIntervalOutCvt<TDW_SQL_INTERVAL_HOUR_TO_MINUTE, X>
        {
        };
        template <class X>
        class STSIntervalHourSecondCvt : public SqlToSqlIntervalOutCvt<TDW_SQL_INTERVAL_HOUR_TO_SECOND, X>
        {
        };
        template <class X>
        class STSIntervalMinuteSecondCvt : public SqlToSqlIntervalOutCvt<TDW_SQL_INTERVAL_MINUTE_TO_SECOND, X>
        {
        };
        template <class X>
        class STSIntervalYearMonthCvt : public SqlToSqlIntervalOutCvt<TDW_SQL_INTERVAL_YEAR_TO_MONTH, X>
        {
        };
    }
}

#endif
