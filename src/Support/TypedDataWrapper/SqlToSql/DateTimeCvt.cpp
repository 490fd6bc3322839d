/*
 * Converts dates, times and timestamps to text, from text and among themselves, one template
 * specialisation per pair. Text output goes through two small formatters that check field widths
 * before writing into fixed buffers; times and timestamps share one routine for this. Conversions
 * between records copy fields into the target and then cut the fraction there, so the source is
 * left as it was. Text input is loaded first and then parsed straight into the target record, with
 * a listener carrying the outcome back. NULL is not looked at here, so callers must settle it
 * first.
 */
#include "DateTimeCvt.h"

#include "NumToIntervalCvt.h"

#include "Support/ConversionUtilities.h"
#include "Support/TypedDataWrapper/Conversion/StringTypesConversion.h"
#include "Support/TypedDataWrapper/SingleRowConversionListener.h"

#include <cstdio>
#include <ctime>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            /// The part of a nanosecond fraction below precision p (0..9).
            uint32_t FractionBeyond(uint32_t in_fraction, int in_precision)
            {
                // For 123456789 at precision 7 the divisor is 10^2 and the result 89. Precision 9
                // divides by 1 and gives 0; precision 0 gives the whole fraction. A precision
                // above 9 would make the exponent wrap when cast to unsigned.
                return static_cast<uint32_t>(in_fraction % SqlToSqlPow10(static_cast<unsigned int>(9 - in_precision)));
            }

            /// Cuts a fraction to the target's seconds precision; a non-zero cut is reported.
            AutoPtr<ConversionResult> CutFraction(uint32_t& io_fraction, const SqlData& in_target)
            {
                const int precision = SqlToSqlSecondsPrecision(in_target);
                // A negative precision marks one that cannot be used, and must not reach the power
                // of ten. The fraction is then left uncut.
                if (precision < 0)
                {
                    return ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION()->Clone();
                }
                const uint32_t cut = FractionBeyond(io_fraction, precision);
                // Subtracting the remainder sets the lower digits to 0 and keeps the nanosecond
                // scale: 123456789 at precision 3 loses 456789 and becomes 123000000. If those
                // digits were already 0, no result is reported.
                io_fraction -= cut;
                return (0 != cut) ? ConversionResult::FRACTIONAL_TRUNCATION_CONV_RESULT(CONV_FRACTIONAL_ROUNDED_DOWN)
                                  : SqlToSqlNoResult();
            }

            /// Writes [-]YYYY-MM-DD; false when a field does not fit its slot.
            bool DateText(int in_year, unsigned in_month, unsigned in_day, char* out_text, size_t& out_length)
            {
                const unsigned year = static_cast<unsigned>((in_year < 0) ? -in_year : in_year);
                // These are limits of width, not of the calendar: month 13 passes. They hold the
                // text to 11 characters at most, as in -9999-99-99, which fits the 16 bytes with
                // its terminator.
                if ((year > 9999) || (in_month > 99) || (in_day > 99))
                {
                    return false;
                }
                // The sign is written apart from the year so that the year keeps four digits: -44
                // gives -0044.
                out_length = static_cast<size_t>(
                    std::snprintf(out_text, 16, "%s%04u-%02u-%02u", (in_year < 0) ? "-" : "", year, in_month, in_day));
                return true;
            }

            /// Writes HH:MM:SS[.f] (p digits of the nine-digit fraction when asked); false when a
            /// field does not fit its slot.
            bool TimeText(unsigned in_hour, unsigned in_minute, unsigned in_second, uint32_t in_fraction,
                          int in_precision, bool in_withFraction, char* out_text, size_t& out_length)
            {
                // Two digits per field and nine for the fraction are what the formats below can
                // hold without growing.
                if ((in_hour > 99) || (in_minute > 99) || (in_second > 99) || (in_fraction > 999999999u))
                {
                    return false;
                }
                int length = std::snprintf(out_text, 16, "%02u:%02u:%02u", in_hour, in_minute, in_second);
                if (in_withFraction)
                {
                    // The fraction is padded to nine digits before its first digits are taken, so
                    // leading zeros survive: 5000000 becomes 005000000, and precision 3 writes
                    // .005. The precision must be above 0 here, or a lone point would be written.
                    // With nine digits the text takes 18 characters and a terminator, which the
                    // caller's buffer must hold.
                    char digits[16];
                    std::snprintf(digits, sizeof(digits), "%09u", static_cast<unsigned>(in_fraction));
                    length += std::snprintf(out_text + length, 16, ".%.*s", in_precision, digits);
                }
                out_length = static_cast<size_t>(length);
                return true;
            }

            // Gives the current date in the local time zone, so the result depends on the zone of
            // the process and on the moment of the call.
            void Today(int16_t& out_year, uint16_t& out_month, uint16_t& out_day)
            {
                const std::time_t now = std::time(nullptr);
                std::tm local{};
                localtime_r(&now, &local);
                // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 stand for January 2024.
                out_year = static_cast<int16_t>(local.tm_year + 1900);
                out_month = static_cast<uint16_t>(local.tm_mon + 1);
                out_day = static_cast<uint16_t>(local.tm_mday);
            }

            /// Time or timestamp text with the fraction at the source's precision.
            AutoPtr<ConversionResult> TimeOrTimestampToText(const TDWTimestamp& in_value, bool in_hasDate,
                                                            bool in_keepZeroFraction, SqlData& in_source,
                                                            SqlData& io_target, bool in_wide)
            {
                const int precision = SqlToSqlSecondsPrecision(in_source);
                if (precision < 0)
                {
                    return ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION()->Clone();
                }
                // The test looks at the whole fraction, not at the digits that will be shown. A
                // fraction of 400 at precision 3 is therefore written as .000 even when zero
                // fractions are not kept.
                const bool withFraction = (precision > 0) && ((0 != in_value.m_fraction) || in_keepZeroFraction);
                // The longest text is 11 characters of date, a blank, 18 of time and the
                // terminator, 31 bytes in all.
                char text[48];
                size_t length = 0;
                if (in_hasDate)
                {
                    if (!DateText(in_value.m_year, in_value.m_month, in_value.m_day, text, length))
                    {
                        return ConversionResult::DATETIME_FIELD_OVERFLOW_CONV_RESULT();
                    }
                    // The blank takes the place of the terminator DateText wrote; TimeText then
                    // continues right after it and ends the string again.
                    text[length++] = ' ';
                }
                size_t timeLength = 0;
                if (!TimeText(in_value.m_hour, in_value.m_minute, in_value.m_second, in_value.m_fraction, precision,
                              withFraction, text + length, timeLength))
                {
                    return ConversionResult::DATETIME_FIELD_OVERFLOW_CONV_RESULT();
                }
                length += timeLength;
                // The text is stored before lost digits are looked for, so a truncation result
                // below still comes with a filled target.
                if (!SqlToSqlPutText(text, length, io_target, in_wide))
                {
                    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
                }
                // Digits beyond the precision are lost from the text, also when it shows none.
                if (0 == FractionBeyond(in_value.m_fraction, precision))
                {
                    return SqlToSqlNoResult();
                }
                // The same loss is reported differently by kind: fractional truncation for a
                // timestamp, string truncation for a time.
                return in_hasDate ? ConversionResult::FRACTIONAL_TRUNCATION_CONV_RESULT(CONV_FRACTIONAL_INVALID)
                                  : ConversionResult::STRING_TRUNCATION_CONV_RESULT();
            }
        }

        template <>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToText<TDWDate>(SqlData& in_source, SqlData& io_target, bool in_wide)
        {
            const TDWDate& date = SqlToSqlValue<TDWDate>(in_source);
            char text[16];
            size_t length = 0;
            // Validate comes first because DateText checks only that the fields fit their slots
            // and would write a month such as 13.
            if (!TDWDate::Validate(date.m_year, date.m_month, date.m_day) ||
                !DateText(date.m_year, date.m_month, date.m_day, text, length))
            {
                return ConversionResult::DATETIME_FIELD_OVERFLOW_CONV_RESULT();
            }
            if (!SqlToSqlPutText(text, length, io_target, in_wide))
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
            }
            return SqlToSqlNoResult();
        }

        template <>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToText<TDWTime>(SqlData& in_source, SqlData& io_target, bool in_wide)
        {
            const TDWTime& time = SqlToSqlValue<TDWTime>(in_source);
            // The date fields are not filled in, because the shared routine reads them only when
            // its date flag is true, and here it is false.
            TDWTimestamp value;
            value.m_hour = time.m_hour;
            value.m_minute = time.m_minute;
            value.m_second = time.m_second;
            value.m_fraction = time.m_fraction;
            return TimeOrTimestampToText(value, false, ConversionUtilities::s_keepZeroTimeFraction, in_source,
                                         io_target, in_wide);
        }

        template <>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToText<TDWTimestamp>(SqlData& in_source, SqlData& io_target,
                                                                       bool in_wide)
        {
            // The fraction precision comes from the source's metadata, not the target's, so the
            // text shows what the source type declares.
            return TimeOrTimestampToText(SqlToSqlValue<TDWTimestamp>(in_source), true,
                                         ConversionUtilities::s_keepZeroTimestampFraction, in_source, io_target,
                                         in_wide);
        }

        template <>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToDateTime<TDWDate, TDWTimestamp>(SqlData& in_source,
                                                                                    SqlData& io_target)
        {
            io_target.SetConvertedLength(sizeof(TDWTimestamp));
            const TDWDate& date = SqlToSqlValue<TDWDate>(in_source);
            TDWTimestamp& target = SqlToSqlValue<TDWTimestamp>(io_target);
            // The time fields are set to midnight explicitly, so that no field keeps what the
            // target record held before. Nothing can be lost, so there is no truncation to report.
            target.m_year = date.m_year;
            target.m_month = date.m_month;
            target.m_day = date.m_day;
            target.m_hour = 0;
            target.m_minute = 0;
            target.m_second = 0;
            target.m_fraction = 0;
            return SqlToSqlNoResult();
        }

        template <>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToDateTime<TDWTime, TDWTime>(SqlData& in_source, SqlData& io_target)
        {
            io_target.SetConvertedLength(sizeof(TDWTime));
            TDWTime& target = SqlToSqlValue<TDWTime>(io_target);
            // The copy is made first and the cut applied to it; the precision is the target's. A
            // time of 10:20:30.987 going to precision 1 becomes 10:20:30.9 and is reported as
            // truncated.
            target = SqlToSqlValue<TDWTime>(in_source);
            return CutFraction(target.m_fraction, io_target);
        }

        template <>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToDateTime<TDWTime, TDWTimestamp>(SqlData& in_source,
                                                                                    SqlData& io_target)
        {
            io_target.SetConvertedLength(sizeof(TDWTimestamp));
            const TDWTime& time = SqlToSqlValue<TDWTime>(in_source);
            TDWTimestamp& target = SqlToSqlValue<TDWTimestamp>(io_target);
            // A time has no date of its own, so the current one is used. The clock is read for
            // each value, which means that rows converted on both sides of midnight get different
            // dates.
            Today(target.m_year, target.m_month, target.m_day);
            target.m_hour = time.m_hour;
            target.m_minute = time.m_minute;
            target.m_second = time.m_second;
            target.m_fraction = time.m_fraction;
            return CutFraction(target.m_fraction, io_target);
        }

        template <>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToDateTime<TDWTimestamp, TDWDate>(SqlData& in_source,
                                                                                    SqlData& io_target)
        {
            io_target.SetConvertedLength(sizeof(TDWDate));
            const TDWTimestamp& value = SqlToSqlValue<TDWTimestamp>(in_source);
            TDWDate& target = SqlToSqlValue<TDWDate>(io_target);
            target.m_year = value.m_year;
            target.m_month = value.m_month;
            target.m_day = value.m_day;
            // Dropping the time counts as a loss only if some part of it is not zero. A timestamp
            // at exactly midnight converts without a report, while one nanosecond later is enough
            // to cause one. The date is stored in both cases.
            const bool timeDropped =
                (0 != value.m_hour) || (0 != value.m_minute) || (0 != value.m_second) || (0 != value.m_fraction);
            return timeDropped ? ConversionResult::FRACTIONAL_TRUNCATION_CONV_RESULT(CONV_FRACTIONAL_ROUNDED_DOWN)
                               : SqlToSqlNoResult();
        }

        template <>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToDateTime<TDWTimestamp, TDWTime>(SqlData& in_source,
                                                                                    SqlData& io_target)
        {
            io_target.SetConvertedLength(sizeof(TDWTime));
            const TDWTimestamp& value = SqlToSqlValue<TDWTimestamp>(in_source);
            TDWTime& target = SqlToSqlValue<TDWTime>(io_target);
            // The date part is left behind without a report; only a cut in the fraction produces a
            // result.
            target.m_hour = value.m_hour;
            target.m_minute = value.m_minute;
            target.m_second = value.m_second;
            target.m_fraction = value.m_fraction;
            return CutFraction(target.m_fraction, io_target);
        }

        template <>
        AutoPtr<ConversionResult> SqlToSqlDateTimeToDateTime<TDWTimestamp, TDWTimestamp>(SqlData& in_source,
                                                                                         SqlData& io_target)
        {
            io_target.SetConvertedLength(sizeof(TDWTimestamp));
            TDWTimestamp& target = SqlToSqlValue<TDWTimestamp>(io_target);
            // Even between two timestamps the fraction may shrink, since the target can have a
            // lower precision than the source.
            target = SqlToSqlValue<TDWTimestamp>(in_source);
            return CutFraction(target.m_fraction, io_target);
        }

        template <>
        AutoPtr<ConversionResult> SqlToSqlTextToDateTime<TDWDate>(SqlData& in_source, SqlData& io_target, bool in_wide)
        {
            io_target.SetConvertedLength(sizeof(TDWDate));
            SqlToSqlSourceText text;
            // A source that cannot be loaded as text is reported as an invalid character value,
            // and the parser is not run.
            if (!text.Load(in_source, in_wide))
            {
                return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
            }
            TDWDate& date = SqlToSqlValue<TDWDate>(io_target);
            SingleRowConversionListener listener;
            // The parser receives the target's own fields and writes into them directly. What it
            // reports goes to the listener, so the outcome must be taken from there after the
            // call.
            StringTypesConversion::StringToDate(text.Data(), text.Length(), false, date.m_year, date.m_month,
                                                date.m_day, listener);
            return listener.TakeResult();
        }

        template <>
        AutoPtr<ConversionResult> SqlToSqlTextToDateTime<TDWTime>(SqlData& in_source, SqlData& io_target, bool in_wide)
        {
            io_target.SetConvertedLength(sizeof(TDWTime));
            SqlToSqlSourceText text;
            if (!text.Load(in_source, in_wide))
            {
                return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
            }
            TDWTime& time = SqlToSqlValue<TDWTime>(io_target);
            SingleRowConversionListener listener;
            // The target's precision is passed to the parser, so the fraction is not put through
            // CutFraction afterwards as it is between records.
            StringTypesConversion::StringToTime(text.Data(), text.Length(), false,
                                                io_target.GetMetadata()->GetPrecision(), time.m_hour, time.m_minute,
                                                time.m_second, time.m_fraction, listener);
            return listener.TakeResult();
        }

        template <>
        AutoPtr<ConversionResult> SqlToSqlTextToDateTime<TDWTimestamp>(SqlData& in_source, SqlData& io_target,
                                                                       bool in_wide)
        {
            io_target.SetConvertedLength(sizeof(TDWTimestamp));
            SqlToSqlSourceText text;
            if (!text.Load(in_source, in_wide))
            {
                return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
            }
            SingleRowConversionListener listener;
            // Unlike the date and time parsers, this one takes the address of the whole target
            // record instead of single fields. The listener is local to the call, so a result
            // cannot leak from one value into the next.
            StringTypesConversion::StringToTimestamp(text.Data(), text.Length(), false,
                                                     io_target.GetMetadata()->GetPrecision(),
                                                     &SqlToSqlValue<TDWTimestamp>(io_target), listener);
            return listener.TakeResult();
        }
    }
}
