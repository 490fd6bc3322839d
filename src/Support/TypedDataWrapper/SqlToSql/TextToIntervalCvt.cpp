/*
 * Turns text into a SQL interval value. SqlToSqlTextToInterval looks up the target kind and takes
 * the year-month or the day-time path. Each path parses the text into a plain record of fields,
 * moves those fields into the units the target kind holds, and ends in FinishInterval, which
 * checks the leading precision, cuts the fraction and stores the value. Failures travel back as a
 * ConversionResult and a null result means success, so every parsing step must be tested before
 * its output is used.
 */
#include "TextToIntervalCvt.h"

#include "NumToIntervalCvt.h"

#include "Support/NumberConverter.h"
#include "Support/TypedDataWrapper/Conversion/ConversionHelpers.h"

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // The cast is needed where char is signed: a byte above 127 would otherwise become a
            // negative index into the lookup table.
            bool IsDigit(char in_char)
            {
                return 0 != NumberConverter::s_isDigitLookupTable[static_cast<unsigned char>(in_char)];
            }

            // Removes spaces only, not tabs. The length is tested first, so text made up of blanks
            // ends at length 0 and the character before the text is never read.
            void DropTrailingBlanks(const char* in_text, size_t& io_length)
            {
                while ((0 != io_length) && (' ' == in_text[io_length - 1]))
                {
                    --io_length;
                }
            }

            /// One field of digits at the cursor: at most 9 for the leading field, 2 for others.
            AutoPtr<ConversionResult> ParseIntervalField(const char*& io_cursor, const char* in_end, bool in_leading,
                                                         bool in_negative, uint32_t& out_field)
            {
                // A field needs at least one digit. The end is tested before the character is
                // read, because the text is bounded by its length and need not end in a null.
                if ((io_cursor == in_end) || !IsDigit(*io_cursor))
                {
                    return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
                }
                // Nine digits give at most 999999999, which fits in 32 bits, so the sum below
                // cannot wrap.
                const int most = in_leading ? 9 : 2;
                uint32_t value = 0;
                int count = 0;
                while ((io_cursor != in_end) && IsDigit(*io_cursor) && (count < most))
                {
                    value = value * 10 + static_cast<uint32_t>(*io_cursor - '0');
                    ++io_cursor;
                    ++count;
                }
                // A digit left over means the field is too long. A leading field of ten digits is
                // a field overflow that depends on the sign, while a later field such as "123" is
                // malformed text. Only the length is judged here: "99" passes as hours, and the
                // callers deal with values beyond the unit's usual range.
                if ((io_cursor != in_end) && IsDigit(*io_cursor))
                {
                    return in_leading ? SqlToSqlFieldOverflow(in_negative)
                                      : ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
                }
                // The output is written only on success, although the cursor has moved in either
                // case.
                out_field = value;
                return SqlToSqlNoResult();
            }

            /// The fraction's digits, which must run to the end of the text.
            AutoPtr<ConversionResult> ParseFractionalSeconds(const char* in_cursor, const char* in_end,
                                                             uint32_t& out_fraction, uint8_t& out_digits)
            {
                if ((in_cursor == in_end) || !IsDigit(*in_cursor))
                {
                    return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
                }
                uint32_t value = 0;
                uint8_t count = 0;
                // Stops after nine digits, so the value stays within 32 bits.
                while ((in_cursor != in_end) && IsDigit(*in_cursor) && (count < 9))
                {
                    value = value * 10 + static_cast<uint32_t>(*in_cursor - '0');
                    ++in_cursor;
                    ++count;
                }
                // The rest is searched for other characters before the length is judged, so
                // "1234567890x" is reported as an invalid character and "1234567890" as an
                // overflow.
                for (const char* rest = in_cursor; rest != in_end; ++rest)
                {
                    if (!IsDigit(*rest))
                    {
                        return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
                    }
                }
                if (in_cursor != in_end)
                {
                    return ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(CONV_OVERFLOW_INVALID);
                }
                // The digit count goes with the value because leading zeros are lost in it: "05"
                // and "5" both give 5, but with 2 digits and 1 digit.
                out_fraction = value;
                out_digits = count;
                return SqlToSqlNoResult();
            }

            /// Fills the day-time target's units from the parsed fields: finer parts must divide
            /// evenly into the target's last unit, non-leading units carry into coarser ones, and
            /// coarser parts are summed into the leading unit; all in 64 bits.
            bool SpreadDayTime(const uint64_t in_fields[4], const SqlToSqlKindInfo& in_kind,
                               SqlToSqlIntervalFields& out_target)
            {
                // Indexes run from day (0) to second (3), so a higher index is a finer unit.
                uint64_t accumulated[4] = {in_fields[0], in_fields[1], in_fields[2], in_fields[3]};
                const int first = in_kind.m_first;
                const int last = in_kind.m_last;
                // Each finer field must divide evenly by itself; remainders are not added
                // together. With HOUR as the last unit, 59 minutes and 60 seconds fail on the 59,
                // although together they make an hour. With MINUTE as the last unit, 60 seconds
                // add 1 minute and 30 seconds fail.
                for (int unit = SQLTOSQL_UNIT_SECOND; unit > last; --unit)
                {
                    const uint64_t factor = SqlToSqlUnitFactor(false, last, unit);
                    if (0 != (in_fields[unit] % factor))
                    {
                        return false;
                    }
                    accumulated[last] += in_fields[unit] / factor;
                }
                // Runs from the finest kept unit upward so that each carry reaches the next
                // coarser one: 75 seconds leave 15 and carry 1 minute, and 30 hours under a
                // leading day leave 6 and carry 1 day.
                uint64_t carry = 0;
                for (int unit = last; unit > first; --unit)
                {
                    const uint64_t total = accumulated[unit] + carry;
                    const uint64_t ratio = SqlToSqlUnitRatio(false, unit);
                    out_target.m_unit[unit] = total % ratio;
                    carry = total / ratio;
                }
                // The leading unit is not reduced, as nothing coarser is there to take a carry.
                // Coarser fields are added to it instead: "1 02:30" into HOUR TO MINUTE stores 30
                // minutes and 2 + 24 = 26 hours. The width of 64 bits is needed, since 999999999
                // days are about 8.6e13 seconds.
                uint64_t leading = accumulated[first] + carry;
                for (int unit = SQLTOSQL_UNIT_DAY; unit < first; ++unit)
                {
                    leading += in_fields[unit] * SqlToSqlUnitFactor(false, unit, first);
                }
                out_target.m_unit[first] = leading;
                return true;
            }

            // Last step of both paths. The checks run before the store, so a leading field that is
            // too long leaves the target buffer unwritten.
            AutoPtr<ConversionResult> FinishInterval(TDWType in_kind, const SqlToSqlKindInfo& in_info,
                                                     SqlToSqlIntervalFields& io_fields, uint8_t in_fractionDigits,
                                                     int in_precision, SqlData& io_target)
            {
                const bool negative = io_fields.m_isNegative;
                // Counts the digits of the converted leading field and not those typed: "5 00:00"
                // into HOUR gives 120 and needs a precision of 3.
                if (NumberConverter::GetNumberOfDigits<unsigned long long>(io_fields.m_unit[in_info.m_first]) >
                    io_target.GetMetadata()->GetLengthOrIntervalPrecision())
                {
                    return SqlToSqlFieldOverflow(negative);
                }
                AutoPtr<ConversionResult> result;
                // A fraction with more digits than the target keeps is cut, not rounded: 123456
                // with 6 digits and a precision of 3 is divided by 1000 and gives 123, and the
                // truncation is returned while the value is still stored. Shorter fractions need
                // no work here, because the parser has already scaled them up.
                if (in_info.m_hasSeconds && (0 != io_fields.m_fraction) && (in_fractionDigits > in_precision))
                {
                    io_fields.m_fraction /= SqlToSqlPow10(static_cast<unsigned int>(in_fractionDigits - in_precision));
                    result = SqlToSqlTruncatedTowardZero(negative);
                }
                // A failed store replaces a truncation result noted above.
                if (!SqlToSqlStoreInterval(in_kind, io_fields, io_target.GetBuffer()))
                {
                    return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
                }
                return result;
            }

            AutoPtr<ConversionResult> DayTimeTextToInterval(const char* in_text, size_t in_length, TDWType in_kind,
                                                            const SqlToSqlKindInfo& in_info, SqlData& io_target)
            {
                // Stays 0 for kinds without seconds, in which case the parser does no padding. A
                // negative precision from the target is refused before the text is read.
                int precision = 0;
                if (in_info.m_hasSeconds)
                {
                    precision = SqlToSqlSecondsPrecision(io_target);
                    if (precision < 0)
                    {
                        return ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION()->Clone();
                    }
                }
                SqlToSqlDayTimeText text;
                AutoPtr<ConversionResult> failure =
                    SqlToSqlParseDayTime(in_text, in_length, text, static_cast<short>(precision));
                if (!failure.IsNull())
                {
                    return failure;
                }
                // The order must match the SQLTOSQL_UNIT indexes, by which SpreadDayTime reads the
                // array.
                uint64_t fields[4] = {text.m_day, text.m_hour, text.m_minute, text.m_second};
                SqlToSqlIntervalFields target;
                target.m_isNegative = text.m_isNegative;
                // A lone number has no separator, so the parser has put it in m_day whatever unit
                // it means. It skips SpreadDayTime: "90" into MINUTE is 90 minutes, not 90 days.
                if (1 == text.m_fieldCount)
                {
                    // One number is the target's leading field.
                    target.m_unit[in_info.m_first] = text.m_day;
                }
                else
                {
                    // The parser reads "12:30" as hour 12 and minute 30, since only a following
                    // '.' would mark seconds. The zero tests turn away "1 02" and "5.25", which
                    // also count two fields. As 12 minutes and 30 seconds, the text gives 750 in a
                    // SECOND target.
                    const bool minutesAndSeconds =
                        (2 == text.m_fieldCount) && (0 == text.m_day) && (0 == text.m_second) &&
                        (0 == text.m_fraction) &&
                        ((TDW_SQL_INTERVAL_MINUTE_TO_SECOND == in_kind) || (TDW_SQL_INTERVAL_SECOND == in_kind));
                    if (minutesAndSeconds)
                    {
                        // Two numbers joined by ':' are minutes and seconds for these kinds.
                        fields[SQLTOSQL_UNIT_MINUTE] = text.m_hour;
                        fields[SQLTOSQL_UNIT_SECOND] = text.m_minute;
                        // Without this the first number would count twice, once as hours and once
                        // as minutes.
                        fields[SQLTOSQL_UNIT_HOUR] = 0;
                    }
                    // A nonzero fraction cannot be held by a kind without seconds and counts as an
                    // overflow, as does a finer field that does not divide evenly.
                    if ((!in_info.m_hasSeconds && (0 != text.m_fraction)) || !SpreadDayTime(fields, in_info, target))
                    {
                        return ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(CONV_OVERFLOW_INVALID);
                    }
                    target.m_fraction = in_info.m_hasSeconds ? text.m_fraction : 0;
                }
                return FinishInterval(in_kind, in_info, target, text.m_fractionDigits, precision, io_target);
            }

            // Months and years need no spreading loop, so each target kind is filled directly from
            // the one or two parsed numbers.
            AutoPtr<ConversionResult> YearMonthTextToInterval(const char* in_text, size_t in_length, TDWType in_kind,
                                                              const SqlToSqlKindInfo& in_info, SqlData& io_target)
            {
                SqlToSqlYearMonthText text;
                AutoPtr<ConversionResult> failure = SqlToSqlParseYearMonth(in_text, in_length, text);
                if (!failure.IsNull())
                {
                    return failure;
                }
                SqlToSqlIntervalFields target;
                target.m_isNegative = text.m_isNegative;
                // YEAR takes a single number only, so "3-00" is refused even though it has no
                // months. MONTH takes a single number as months and a pair as a total: "2-03"
                // gives 12 * 2 + 3 = 27. The cast to 64 bits is needed, as 12 * 999999999 does not
                // fit in 32. For YEAR TO MONTH a single number is years.
                switch (in_kind)
                {
                case TDW_SQL_INTERVAL_YEAR:
                    if (!text.m_isSingleField)
                    {
                        return ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(CONV_OVERFLOW_INVALID);
                    }
                    target.m_unit[SQLTOSQL_UNIT_YEAR] = text.m_first;
                    break;
                case TDW_SQL_INTERVAL_MONTH:
                    target.m_unit[SQLTOSQL_UNIT_MONTH] =
                        text.m_isSingleField ? text.m_first : (12 * static_cast<uint64_t>(text.m_first) + text.m_month);
                    break;
                default:
                    target.m_unit[SQLTOSQL_UNIT_YEAR] = text.m_first;
                    target.m_unit[SQLTOSQL_UNIT_MONTH] = text.m_isSingleField ? 0 : text.m_month;
                    break;
                }
                return FinishInterval(in_kind, in_info, target, 0, 0, io_target);
            }
        }

        // Fills only the fields found in the text and counts up m_fieldCount, so out_value must be
        // freshly constructed; reusing a record would mix two values. The text may start at any
        // unit, and the separators decide which.
        AutoPtr<ConversionResult> SqlToSqlParseDayTime(const char* in_text, size_t in_length,
                                                       SqlToSqlDayTimeText& out_value, short in_fractionDigits)
        {
            const char* cursor = in_text;
            size_t length = in_length;
            out_value.m_isNegative = !LTrimAndGetSign(cursor, length);
            DropTrailingBlanks(cursor, length);
            if (0 == length)
            {
                return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
            }
            const char* end = cursor + length;
            // The character that ends the first run of digits tells which field leads.
            const char* scan = cursor;
            // This scan only looks ahead; cursor stays at the first digit for the real parse
            // below.
            while ((scan != end) && IsDigit(*scan))
            {
                ++scan;
            }
            // Day is the start when the first number ends in a blank or ends the text.
            int unit = SQLTOSQL_UNIT_DAY;
            if ((scan != end) && ('.' == *scan))
            {
                unit = SQLTOSQL_UNIT_SECOND;
            }
            else if ((scan != end) && (':' == *scan))
            {
                ++scan;
                while ((scan != end) && IsDigit(*scan))
                {
                    ++scan;
                }
                // After "12:30" the next character decides: with '.' the numbers are minutes and
                // seconds, as in "12:30.5", and otherwise hours and minutes, as in "12:30" or
                // "12:30:15".
                unit = ((scan != end) && ('.' == *scan)) ? SQLTOSQL_UNIT_MINUTE : SQLTOSQL_UNIT_HOUR;
            }
            else if ((scan != end) && (' ' != *scan))
            {
                return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
            }
            // Both arrays are indexed by unit, and each separator is the one that follows its
            // field: blank after day, ':' after hour and minute, '.' after second.
            uint32_t* const fields[4] = {&out_value.m_day, &out_value.m_hour, &out_value.m_minute, &out_value.m_second};
            static const char s_separators[4] = {' ', ':', ':', '.'};
            bool leading = true;
            // Reads a field and its separator in turn. "1 02:03:04.5" gives day 1, hour 2, minute
            // 3 and second 4, then leaves the loop for the fraction. The text may stop after any
            // field, so "1 02:03" returns from inside the loop with a count of 3.
            while (true)
            {
                AutoPtr<ConversionResult> failure =
                    ParseIntervalField(cursor, end, leading, out_value.m_isNegative, *fields[unit]);
                if (!failure.IsNull())
                {
                    return failure;
                }
                ++out_value.m_fieldCount;
                // From here on a field may have two digits at most.
                leading = false;
                if (cursor == end)
                {
                    return SqlToSqlNoResult();
                }
                if (s_separators[unit] != *cursor)
                {
                    return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
                }
                ++cursor;
                if (cursor == end)
                {
                    // A separator must be followed by its field.
                    return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
                }
                // Leaves before the increment, because unit 4 would lie past the end of both
                // arrays.
                if (SQLTOSQL_UNIT_SECOND == unit)
                {
                    break;
                }
                ++unit;
            }
            AutoPtr<ConversionResult> failure =
                ParseFractionalSeconds(cursor, end, out_value.m_fraction, out_value.m_fractionDigits);
            if (!failure.IsNull())
            {
                return failure;
            }
            ++out_value.m_fieldCount;
            // Scales a short fraction to the requested digits: 5 with 1 digit becomes 500 for 3
            // digits. m_fractionDigits keeps the typed count, so FinishInterval sees that nothing
            // has to be cut.
            if (out_value.m_fractionDigits < in_fractionDigits)
            {
                out_value.m_fraction *= static_cast<uint32_t>(
                    SqlToSqlPow10(static_cast<unsigned int>(in_fractionDigits - out_value.m_fractionDigits)));
            }
            return SqlToSqlNoResult();
        }

        // Accepts "Y" or "Y-M" with an optional sign. Unlike the day-time parser it does not know
        // which unit a single number means, and leaves that to the caller through m_isSingleField.
        AutoPtr<ConversionResult> SqlToSqlParseYearMonth(const char* in_text, size_t in_length,
                                                         SqlToSqlYearMonthText& out_value)
        {
            const char* cursor = in_text;
            size_t length = in_length;
            out_value.m_isNegative = !LTrimAndGetSign(cursor, length);
            DropTrailingBlanks(cursor, length);
            const char* end = cursor + length;
            // Empty or blank text needs no test of its own, since a field without digits is
            // already refused.
            AutoPtr<ConversionResult> failure =
                ParseIntervalField(cursor, end, true, out_value.m_isNegative, out_value.m_first);
            if (!failure.IsNull())
            {
                return failure;
            }
            if (cursor == end)
            {
                out_value.m_isSingleField = true;
                out_value.m_month = 0;
                return SqlToSqlNoResult();
            }
            if ('-' != *cursor)
            {
                return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
            }
            ++cursor;
            out_value.m_isSingleField = false;
            failure = ParseIntervalField(cursor, end, false, out_value.m_isNegative, out_value.m_month);
            if (!failure.IsNull())
            {
                return failure;
            }
            // Months are not carried into years: "2-12" is refused, and so is any text after the
            // month. Trailing blanks have already been dropped.
            if ((cursor != end) || (out_value.m_month >= 12))
            {
                return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
            }
            return SqlToSqlNoResult();
        }

        AutoPtr<ConversionResult> SqlToSqlTextToInterval(const char* in_text, size_t in_length, TDWType in_kind,
                                                         SqlData& io_target)
        {
            const SqlToSqlKindInfo info = SqlToSqlKindInfoOf(in_kind);
            // The length is that of the stored interval record, not of the text. It is set before
            // parsing, so it is in place even when the conversion fails.
            io_target.SetConvertedLength(static_cast<int64_t>(info.m_size));
            return info.m_yearMonth ? YearMonthTextToInterval(in_text, in_length, in_kind, info, io_target)
                                    : DayTimeTextToInterval(in_text, in_length, in_kind, info, io_target);
        }
    }
}
