#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_DATETIMECVT_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_DATETIMECVT_H

// Dates, times and timestamps: parsed from text, written as text, and converted among the three
// kinds. Fractions are cut to the seconds precision, never rounded, and a cut that drops a digit
// other than 0 is reported.

#include "SqlToSqlCommon.h"

#include "Support/TypedDataWrapper/TDWDateTime.h"

#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        /// Text into a date, time or timestamp (T the target record).
        template <class T>
        AutoPtr<ConversionResult> SqlToSqlTextToDateTime(SqlData& in_source, SqlData& io_target, bool in_wide);

        template <>
        AutoPtr<ConversionResult> SqlToSqlTextToDateTime<TDWDate>(SqlData&, SqlData&, bool);
        template <>
        AutoPtr<ConversionResult> SqlToSqlTextToDateTime<TDWTime>(SqlData&, SqlData&, bool);
        template <>
        AutoPtr<ConversionResult> SqlToSqlTextToDateTime<TDWTimestamp>(SqlData&, SqlData&, bool);

        /// A date, time or timestamp (S the source record) written as text.
        template <class S>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToText(SqlData& in_source, SqlData& io_target, bool in_wide);

        template <>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToText<TDWDate>(SqlData&, SqlData&, bool);
        template <>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToText<TDWTime>(SqlData&, SqlData&, bool);
        template <>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToText<TDWTimestamp>(SqlData&, SqlData&, bool);

        /// Among the three kinds (S source record, T target record).
        template <class S, class T>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToDateTime(SqlData& in_source, SqlData& io_target);

        template <>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToDateTime<TDWDate, TDWTimestamp>(SqlData&, SqlData&);
        template <>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToDateTime<TDWTime, TDWTime>(SqlData&, SqlData&);
        template <>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToDateTime<TDWTime, TDWTimestamp>(SqlData&, SqlData&);
        template <>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToDateTime<TDWTimestamp, TDWDate>(SqlData&, SqlData&);
        template <>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToDateTime<TDWTimestamp, TDWTime>(SqlData&, SqlData&);
        template <>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToDateTime<TDWTimestamp, TDWTimestamp>(SqlData&, SqlData&);

        /// Converters whose source is a date, time or timestamp (S), by target X.
        template <class S, class X>
        class SqlToSqlDateTimeCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                if constexpr (std::is_same<X, char*>::value || std::is_same<X, wchar_t*>::value)
                {
                    return SqlToSqlDateTimeToText<S>(in_source, io_target, SqlToSqlIsWide<X>::value);
                }
                else
                {
                    return SqlToSqlDateTimeToDateTime<S, X>(in_source, io_target);
                }
            }
        };

        template <class X>
        class DateCvt : public SqlToSqlDateTimeCvt<TDWDate, X>
        {
        };
        template <class X>
        class TimeCvt : public SqlToSqlDateTimeCvt<TDWTime, X>
        {
        };
        template <class X>
        class TimestampCvt : public SqlToSqlDateTimeCvt<TDWTimestamp, X>
        {
        };

        /// Text into a date, time or timestamp.
        template <class T, class X>
        class SqlToSqlTextToDateTimeCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                return SqlToSqlTextToDateTime<T>(in_source, io_target, SqlToSqlIsWide<X>::value);
            }
        };

        template <class X>
        class CharToDateCvt : public SqlToSqlTextToDateTimeCvt<TDWDate, X>
        {
        };
        template <class X>
        class CharToTimeCvt : public SqlToSqlTextToDateTimeCvt<TDWTime, X>
        {
        };
        template <class X>
        class CharToTimestampCvt : public SqlToSqlTextToDateTimeCvt<TDWTimestamp, X>
        {
        };
    }
}

#endif
