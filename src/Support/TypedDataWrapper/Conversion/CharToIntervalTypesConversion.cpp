/*
 * Reads interval text into IntervalFields. Wide text is narrowed first and then takes the same
 * path as narrow text, through ConvertCharToInterval. That method picks the day-time or year-month
 * reader, which first asks an IntervalParserFacade whether the text is a full literal and
 * otherwise reads it as a bare value such as "1 12:30". The readers report a ConversionStatus and
 * do not post anything; ConvertCharToInterval then normalizes the fields, checks the precisions
 * and turns the final status into a result for the listener.
 */
#include "Support/TypedDataWrapper/Conversion/CharToIntervalTypesConversion.h"

#include "Support/NumberConverter.h"
#include "Support/TypedDataWrapper/Conversion/ConversionHelpers.h"
#include "Support/TypedDataWrapper/Conversion/StringTypesConversion.h"

#include <string>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            using namespace ConvHelpers;

            // A plain range test does not depend on the locale and, unlike isdigit, is well
            // defined for negative char values.
            bool CtDigit(char in_c)
            {
                return in_c >= '0' && in_c <= '9';
            }

            // Chooses the status by direction: a value with too large a magnitude is too small
            // when negative and too large when positive.
            ConversionStatus CtBySign(bool in_isNegative, ConversionStatus in_negative, ConversionStatus in_positive)
            {
                return in_isNegative ? in_negative : in_positive;
            }

            /// The fields a kind is written with.
            uint32_t CtDayTimeFields(IntervalType in_type)
            {
                const IntervalShape shape = GetIntervalShape(in_type);
                uint32_t bits = 0;
                for (int slot = shape.m_leading; slot <= shape.m_last; ++slot)
                {
                    // Bit n stands for slot n, the same layout CharToDaySecondInterval uses for
                    // m_fieldsPresent. Hour to second covers slots 1 to 3 and gives 2 + 4 + 8 =
                    // 14.
                    bits |= 1u << slot;
                }
                return bits;
            }

            // Lets the reader address the named members by slot number, 0 for days up to 3 for
            // seconds. The index is not checked and must be in that range; the pointer is valid as
            // long as io_value is.
            uint32_t* CtSlot(DaySecondValueStruct& io_value, int in_slot)
            {
                uint32_t* slots[4] = {&io_value.m_day, &io_value.m_hour, &io_value.m_minute, &io_value.m_second};
                return slots[in_slot];
            }

            // Sets the state the literal parser starts from. The type must begin as
            // INTERVAL_TYPE_NONE, because CtParseLiteral takes a type that is still unset as a
            // sign that no literal was recognized. The precisions of 2 and 6 stand unless the
            // parser replaces them.
            void CtPrepare(IntervalData& out_data)
            {
                out_data = IntervalData();
                out_data.m_type = INTERVAL_TYPE_NONE;
                out_data.m_isNegative = false;
                out_data.m_leadingPrecision = 2;
                out_data.m_fractionalPrecision = 6;
            }

            /// Asks the facade; false when the text is no literal.
            bool CtParseLiteral(const char* in_text, size_t in_length, IntervalParserFacade* in_facade,
                                IntervalData& out_data)
            {
                CtPrepare(out_data);
                // Parse takes a terminated string, while the input is only bounded by its length,
                // so a terminated copy is made. in_text must point to in_length readable
                // characters.
                const std::string text(in_text, in_length);
                if (nullptr == in_facade)
                {
                    // Without a parser from the caller, one is created just for this call; the
                    // outcome is kept in out_data.
                    IntervalParserFacade local;
                    return local.Parse(text.c_str(), out_data) && INTERVAL_TYPE_NONE != out_data.m_type;
                }
                return in_facade->Parse(text.c_str(), out_data) && INTERVAL_TYPE_NONE != out_data.m_type;
            }
        }

        // Reads one run of digits at io_cursor and leaves the cursor on the first character after
        // it, which the caller then checks as a separator. out_value is set only on success.
        // in_isNegative serves only to choose the direction of an overflow status.
        ConversionStatus CharToIntervalTypesConversion::ParseIntervalField(const char*& io_cursor, const char* in_end,
                                                                           bool in_isLeading, bool in_isNegative,
                                                                           uint32_t& out_value)
        {
            if (io_cursor == in_end || !CtDigit(*io_cursor))
            {
                return CONV_STATUS_MALFORMED;
            }
            // Nine digits are at most 999999999, which fits in 32 bits. Following fields have at
            // most two digits.
            const int limit = in_isLeading ? 9 : 2;
            uint32_t value = 0;
            int digits = 0;
            while (io_cursor != in_end && CtDigit(*io_cursor))
            {
                // Tested before the next digit is added, so value cannot overflow. Leading zeros
                // count as digits too. A tenth digit in the leading field is a range problem,
                // while a third digit in a following field is a syntax error.
                if (digits == limit)
                {
                    return in_isLeading
                               ? CtBySign(in_isNegative, CONV_STATUS_LEADING_TOO_SMALL, CONV_STATUS_LEADING_TOO_LARGE)
                               : CONV_STATUS_MALFORMED;
                }
                value = value * 10 + static_cast<uint32_t>(*io_cursor - '0');
                ++digits;
                ++io_cursor;
            }
            out_value = value;
            return CONV_STATUS_SUCCESS;
        }

        // Reads a bare day-time value. It works out which field comes first, reads fields in order
        // up to the end of the text, and finally reinterprets forms that are ambiguous for the
        // wanted type. m_fieldCount and m_fieldsPresent are added to, not set, so out_value must
        // arrive freshly initialized. Range limits on hours, minutes and seconds are left to the
        // callers.
        ConversionStatus CharToIntervalTypesConversion::CharToDaySecondInterval(const char* in_text, size_t in_length,
                                                                                DaySecondValueStruct& out_value,
                                                                                IntervalType in_type,
                                                                                int16_t in_fractionalPrecision)
        {
            const char* text = in_text;
            size_t length = (nullptr == in_text) ? 0 : in_length;
            // The helper's answer is negated because it reports true for a value that is not
            // negative.
            out_value.m_isNegative = !LTrimAndGetSign(text, length);
            while (length > 0 && ' ' == text[length - 1])
            {
                --length;
            }
            // Reached for null, empty and blank input alike.
            if (0 == length)
            {
                return CONV_STATUS_MALFORMED;
            }
            const char* end = text + length;
            // The first field is told by what follows the leading digits.
            const char* scan = text;
            while (scan != end && CtDigit(*scan))
            {
                ++scan;
            }
            if (scan == text)
            {
                return CONV_STATUS_MALFORMED;
            }
            int slot = 0;
            // A number alone or followed by a blank is taken as days, as in "5" or "5 12:30".
            if (scan == end || ' ' == *scan)
            {
                slot = 0;
            }
            else if ('.' == *scan)
            {
                // A point can only follow seconds, so "12.5" starts with the seconds.
                slot = 3;
            }
            else if (':' == *scan)
            {
                const char* next = scan + 1;
                while (next != end && CtDigit(*next))
                {
                    ++next;
                }
                // One colon is ambiguous, so the end of the second number decides. In "10:30.5" a
                // point follows, which makes it minutes and seconds; "10:30" and "10:30:15" start
                // with hours.
                slot = (next != end && '.' == *next) ? 2 : 1;
            }
            else
            {
                return CONV_STATUS_MALFORMED;
            }
            // Indexed by the field just read: a blank follows days, a colon follows hours and
            // minutes, a point follows seconds.
            static const char s_separators[4] = {' ', ':', ':', '.'};
            const char* cursor = text;
            bool leading = true;
            // Slot 3 always ends in a break or a return, so the slot never runs past the tables of
            // four.
            for (;; ++slot)
            {
                ConversionStatus status =
                    ParseIntervalField(cursor, end, leading, out_value.m_isNegative, *CtSlot(out_value, slot));
                if (CONV_STATUS_SUCCESS != status)
                {
                    return status;
                }
                leading = false;
                ++out_value.m_fieldCount;
                out_value.m_fieldsPresent |= 1u << slot;
                // The text may stop after any complete field. A dangling separator does not pass:
                // in "5 12:" the next round finds no digit and reports malformed text.
                if (cursor == end)
                {
                    break;
                }
                if (*cursor != s_separators[slot])
                {
                    return CONV_STATUS_MALFORMED;
                }
                ++cursor;
                if (3 != slot)
                {
                    continue;
                }
                // The fraction: 1 to 9 digits, then the end of the text.
                uint32_t fraction = 0;
                int digits = 0;
                while (cursor != end && CtDigit(*cursor))
                {
                    // Nine digits are the limit for a fraction. A tenth gets a status of its own,
                    // which is later posted as a field overflow instead of as invalid text.
                    if (9 == digits)
                    {
                        return CONV_STATUS_FRACTION_TOO_LONG;
                    }
                    fraction = fraction * 10 + static_cast<uint32_t>(*cursor - '0');
                    ++digits;
                    ++cursor;
                }
                if (0 == digits || cursor != end)
                {
                    return CONV_STATUS_MALFORMED;
                }
                // Brings a short fraction to units of the wanted precision: ".5" at precision 3
                // becomes 5 * 100 = 500. The limit of 9 keeps the product within 32 bits. A
                // fraction longer than the precision is left as written, and the caller cuts it.
                if (in_fractionalPrecision > digits && in_fractionalPrecision <= 9)
                {
                    fraction *= static_cast<uint32_t>(PowerOfTen(in_fractionalPrecision - digits));
                }
                out_value.m_fraction = fraction;
                // Keeps the number of digits typed, not the number after scaling, so that the
                // caller can tell how many are surplus.
                out_value.m_fractionDigits = static_cast<uint8_t>(digits);
                break;
            }
            // A value that did not say which field it meant is read as the kind's fields.
            if (INTERVAL_FIELD_DAY == out_value.m_fieldsPresent)
            {
                // A lone number was stored as days. For types that start with a later field it is
                // moved there, so "45" for a minute interval means 45 minutes. Types starting with
                // days keep target at -1 and are left alone.
                int target = -1;
                switch (in_type)
                {
                case INTERVAL_HOUR:
                case INTERVAL_HOUR_TO_MINUTE:
                case INTERVAL_HOUR_TO_SECOND:
                    target = 1;
                    break;
                case INTERVAL_MINUTE:
                case INTERVAL_MINUTE_TO_SECOND:
                    target = 2;
                    break;
                case INTERVAL_SECOND:
                    target = 3;
                    break;
                default:
                    break;
                }
                if (target > 0)
                {
                    *CtSlot(out_value, target) = out_value.m_day;
                    // Must be cleared, or the same number would be counted again as days when the
                    // fields are added up.
                    out_value.m_day = 0;
                    out_value.m_fieldsPresent = 1u << target;
                }
            }
            else if ((INTERVAL_FIELD_HOUR | INTERVAL_FIELD_MINUTE) == out_value.m_fieldsPresent &&
                     (INTERVAL_SECOND == in_type || INTERVAL_MINUTE_TO_SECOND == in_type))
            {
                // "10:30" was read as hours and minutes, but for these types it means 10 minutes
                // 30 seconds. The order matters: the minutes must be copied to the seconds before
                // the hours overwrite them.
                out_value.m_second = out_value.m_minute;
                out_value.m_minute = out_value.m_hour;
                out_value.m_hour = 0;
                out_value.m_fieldsPresent = INTERVAL_FIELD_MINUTE | INTERVAL_FIELD_SECOND;
            }
            return CONV_STATUS_SUCCESS;
        }

        // Reads a bare year-month value, either one number or "years-months" such as "5-3". The
        // numbers are held in locals until they are known to be good, so on failure only the sign
        // in out_value has been written.
        ConversionStatus CharToIntervalTypesConversion::CharToYearMonthInterval(const char* in_text, size_t in_length,
                                                                                YearMonthValueStruct& out_value,
                                                                                IntervalType in_type)
        {
            const char* text = in_text;
            size_t length = (nullptr == in_text) ? 0 : in_length;
            out_value.m_isNegative = !LTrimAndGetSign(text, length);
            while (length > 0 && ' ' == text[length - 1])
            {
                --length;
            }
            if (0 == length)
            {
                return CONV_STATUS_MALFORMED;
            }
            const char* cursor = text;
            const char* end = text + length;
            uint32_t first = 0;
            ConversionStatus status = ParseIntervalField(cursor, end, true, out_value.m_isNegative, first);
            if (CONV_STATUS_SUCCESS != status)
            {
                return status;
            }
            if (cursor == end)
            {
                out_value.m_isSingleField = true;
                // A single number means months only for a month interval; for other types it is
                // taken as years.
                if (INTERVAL_MONTH == in_type)
                {
                    out_value.m_month = first;
                    out_value.m_fieldsPresent = INTERVAL_FIELD_MONTH;
                }
                else
                {
                    out_value.m_year = first;
                    out_value.m_fieldsPresent = INTERVAL_FIELD_YEAR;
                }
                return CONV_STATUS_SUCCESS;
            }
            if ('-' != *cursor)
            {
                return CONV_STATUS_MALFORMED;
            }
            ++cursor;
            uint32_t month = 0;
            // The month must be 0 to 11 and end the text. Any failure of this second field is
            // reported as malformed, since it is never a leading field.
            if (CONV_STATUS_SUCCESS != ParseIntervalField(cursor, end, false, out_value.m_isNegative, month) ||
                cursor != end || month > 11)
            {
                return CONV_STATUS_MALFORMED;
            }
            out_value.m_year = first;
            out_value.m_month = month;
            out_value.m_isSingleField = false;
            out_value.m_fieldsPresent = INTERVAL_FIELD_YEAR | INTERVAL_FIELD_MONTH;
            return CONV_STATUS_SUCCESS;
        }

        // Accepts a full literal or, if the parser does not recognize one, the bare value form.
        // The literal path is the stricter one: its type must equal in_type, its fields must be
        // exactly those of that type, and the following fields must be in range. A bare value
        // skips these tests, and ConvertCharToInterval evens out its fields instead.
        ConversionStatus CharToIntervalTypesConversion::CharIntervalLiteralToDaySecondInterval(
            const char* in_text, size_t in_length, DaySecondValueStruct& out_value, IntervalType in_type,
            IntervalParserFacade* in_facade, int16_t in_fractionalPrecision)
        {
            out_value = DaySecondValueStruct();
            IntervalData data;
            if (!CtParseLiteral(in_text, in_length, in_facade, data))
            {
                out_value = DaySecondValueStruct();
                return CharToDaySecondInterval(in_text, in_length, out_value, in_type, in_fractionalPrecision);
            }
            // A precision stated in the literal decides the units of the fraction; otherwise the
            // target's precision does. ConvertCharToInterval has to know which one was used, so
            // the flag is passed on below.
            const int16_t precision =
                data.m_isFractionalPrecisionSet ? data.m_fractionalPrecision : in_fractionalPrecision;
            // Reads the quoted part by the literal's own type, not by in_type. A mismatch between
            // the two is tested only after the precisions and the sign have been recorded.
            ConversionStatus status =
                CharToDaySecondInterval(data.m_value.data(), data.m_value.size(), out_value, data.m_type, precision);
            out_value.m_leadingPrecision = static_cast<uint32_t>(data.m_leadingPrecision);
            out_value.m_fractionalPrecision = data.m_fractionalPrecision;
            out_value.m_isLeadingPrecisionSet = data.m_isLeadingPrecisionSet;
            out_value.m_isFractionalPrecisionSet = data.m_isFractionalPrecisionSet;
            // A sign inside the quotes combines with the one before them: -'-5' is 5.
            out_value.m_isNegative = (data.m_isNegative != out_value.m_isNegative);
            if (data.m_type != in_type)
            {
                return CONV_STATUS_MALFORMED;
            }
            if (CONV_STATUS_SUCCESS != status)
            {
                return status;
            }
            // Missing or extra fields are refused: '10:30' in an hour to second literal sets only
            // the hour and minute bits, 2 + 4 = 6, where 14 is wanted.
            if (out_value.m_fieldsPresent != CtDayTimeFields(in_type))
            {
                return CONV_STATUS_MALFORMED;
            }
            // Fields after the leading one must be in their range.
            const int leadingSlot = GetIntervalShape(in_type).m_leading;
            // The leading field is exempt from these limits. With hours leading, 100 hours is
            // allowed while the minutes and seconds must stay below 60.
            if ((leadingSlot < 1 && out_value.m_hour > 23) || (leadingSlot < 2 && out_value.m_minute >= 60) ||
                (leadingSlot < 3 && out_value.m_second >= 60))
            {
                return CONV_STATUS_MALFORMED;
            }
            return status;
        }

        // The year-month counterpart of the day-time literal reader, with the same fallback to a
        // bare value and the same way of combining the two signs.
        ConversionStatus CharToIntervalTypesConversion::CharIntervalLiteralToYearMonthInterval(
            const char* in_text, size_t in_length, YearMonthValueStruct& out_value, IntervalType in_type,
            IntervalParserFacade* in_facade)
        {
            out_value = YearMonthValueStruct();
            IntervalData data;
            if (!CtParseLiteral(in_text, in_length, in_facade, data))
            {
                out_value = YearMonthValueStruct();
                return CharToYearMonthInterval(in_text, in_length, out_value, in_type);
            }
            ConversionStatus status =
                CharToYearMonthInterval(data.m_value.data(), data.m_value.size(), out_value, data.m_type);
            out_value.m_leadingPrecision = static_cast<uint32_t>(data.m_leadingPrecision);
            out_value.m_isLeadingPrecisionSet = data.m_isLeadingPrecisionSet;
            out_value.m_isNegative = (data.m_isNegative != out_value.m_isNegative);
            if (data.m_type != in_type)
            {
                return CONV_STATUS_MALFORMED;
            }
            // The month range needs no test here, because CharToYearMonthInterval already refuses
            // a month above 11 after a year.
            const uint32_t wanted = (INTERVAL_YEAR == in_type)    ? INTERVAL_FIELD_YEAR
                                    : (INTERVAL_MONTH == in_type) ? INTERVAL_FIELD_MONTH
                                                                  : (INTERVAL_FIELD_YEAR | INTERVAL_FIELD_MONTH);
            // The field mask means something only after a successful read, so an earlier failure
            // keeps its own status.
            if (CONV_STATUS_SUCCESS == status && out_value.m_fieldsPresent != wanted)
            {
                return CONV_STATUS_MALFORMED;
            }
            return status;
        }

        // Converts text to the fields of in_type and posts at most one result. The fields read are
        // summed in the target's smallest unit and spread out again, so a bare "1 30" for day to
        // hour becomes 24 + 30 = 54 hours and then 2 days 6 hours. A value that loses detail is
        // still stored, cut down, along with the posted result; callers must watch the listener.
        void CharToIntervalTypesConversion::ConvertCharToInterval(const char* in_text, size_t in_length,
                                                                  IntervalType in_type, uint64_t in_leadingPrecision,
                                                                  int16_t in_fractionalPrecision,
                                                                  IntervalFields& out_value,
                                                                  IConversionListener& in_listener,
                                                                  IntervalParserFacade* in_facade)
        {
            const IntervalShape shape = GetIntervalShape(in_type);
            out_value = IntervalFields();
            // More than nine digits would take the fraction beyond the scaling the code below does
            // in 32 bits.
            if (shape.HasSeconds() && (in_fractionalPrecision < 0 || in_fractionalPrecision > 9))
            {
                in_listener.Post(*ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_INVALID));
                return;
            }
            ConversionStatus status = CONV_STATUS_SUCCESS;
            bool negative = false;
            bool literalLeadingSet = false;
            uint64_t literalLeading = 0;
            bool literalFractionSet = false;
            int literalFraction = 0;
            int fractionDigits = 0;
            // 64-bit slots leave room for the sum: 999999999 days in seconds is about 8.64 *
            // 10^13.
            uint64_t slots[4] = {0, 0, 0, 0};
            uint32_t fraction = 0;
            uint32_t present = 0;
            if (shape.m_isDayTime)
            {
                DaySecondValueStruct value;
                status = CharIntervalLiteralToDaySecondInterval(in_text, in_length, value, in_type, in_facade,
                                                                in_fractionalPrecision);
                negative = value.m_isNegative;
                literalLeadingSet = value.m_isLeadingPrecisionSet;
                literalLeading = value.m_leadingPrecision;
                literalFractionSet = value.m_isFractionalPrecisionSet;
                literalFraction = value.m_fractionalPrecision;
                fractionDigits = value.m_fractionDigits;
                slots[0] = value.m_day;
                slots[1] = value.m_hour;
                slots[2] = value.m_minute;
                slots[3] = value.m_second;
                fraction = value.m_fraction;
                present = value.m_fieldsPresent;
            }
            else
            {
                YearMonthValueStruct value;
                status = CharIntervalLiteralToYearMonthInterval(in_text, in_length, value, in_type, in_facade);
                negative = value.m_isNegative;
                literalLeadingSet = value.m_isLeadingPrecisionSet;
                literalLeading = value.m_leadingPrecision;
                slots[0] = value.m_year;
                slots[1] = value.m_month;
                present = value.m_fieldsPresent;
            }
            // The sign is stored even when reading failed.
            out_value.m_isNegative = negative;
            uint64_t leading = 0;
            if (CONV_STATUS_SUCCESS == status)
            {
                // Carry everything into the target's last unit, then spread upwards.
                const int last = shape.m_last;
                bool representable = true;
                uint64_t total = 0;
                for (int slot = 0; slot < 4; ++slot)
                {
                    if (slot <= last)
                    {
                        // Fields at or above the target's last unit are multiplied down into it:
                        // one day counts as 24 when the last unit is hours.
                        total += slots[slot] * GetIntervalUnitRatio(shape.m_isDayTime, slot, last);
                    }
                    else if (shape.m_isDayTime || slot < 2)
                    {
                        // Finer fields are divided up into the last unit, and a remainder means
                        // that detail is lost. For day to hour, "1 12:30" gives 36 hours, and the
                        // 30 minutes left over make it not representable. The slot test above
                        // keeps year-month types, which use only slots 0 and 1, from asking for a
                        // ratio of a slot they do not have.
                        const uint64_t ratio = GetIntervalUnitRatio(shape.m_isDayTime, last, slot);
                        total += slots[slot] / ratio;
                        representable = representable && (0 == slots[slot] % ratio);
                    }
                }
                if (shape.m_isDayTime && !shape.HasSeconds() && 0 != fraction)
                {
                    representable = false;
                }
                // Tests whether a month was written, not its value: "5-0" leaves no remainder in
                // the division above, yet it is not accepted as an exact year interval.
                if (INTERVAL_YEAR == in_type && (present & INTERVAL_FIELD_MONTH))
                {
                    representable = false;
                }
                // Goes from the last field upwards, leaving the remainder in each field and
                // passing the quotient on. What is left at the end is the leading field, which has
                // no upper limit of its own here.
                for (int slot = last; slot > shape.m_leading; --slot)
                {
                    const uint64_t ratio = GetIntervalUnitRatio(shape.m_isDayTime, slot - 1, slot);
                    out_value.m_field[slot] = static_cast<uint32_t>(total % ratio);
                    total /= ratio;
                }
                leading = total;
                // The stored field is clamped to 32 bits, but leading keeps the full value, and
                // the range checks below use that one.
                out_value.m_field[shape.m_leading] = (total > UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(total);
                out_value.m_fraction = fraction;
                if (!representable)
                {
                    status = CtBySign(negative, CONV_STATUS_NOT_REPRESENTABLE_NEGATIVE,
                                      CONV_STATUS_NOT_REPRESENTABLE_POSITIVE);
                }
            }
            // For these statuses the fields have been computed and still need their checks. Other
            // statuses left out_value without fields and go straight to the switch.
            const bool filled = CONV_STATUS_SUCCESS == status || CONV_STATUS_NOT_REPRESENTABLE_NEGATIVE == status ||
                                CONV_STATUS_NOT_REPRESENTABLE_POSITIVE == status;
            if (filled)
            {
                // Counted after the carry, so the digits are those of the normalized leading
                // field.
                const int leadingDigits = NumberConverter::GetNumberOfDigits<unsigned long long>(leading);
                // A literal that states its own leading precision is held to it first; the
                // target's precision is tested further down.
                if (CONV_STATUS_SUCCESS == status && literalLeadingSet &&
                    static_cast<uint64_t>(leadingDigits) > literalLeading)
                {
                    status = CtBySign(negative, CONV_STATUS_LEADING_TOO_SMALL, CONV_STATUS_LEADING_TOO_LARGE);
                }
                // The fraction is in units of the precision stated in the literal and has to be
                // brought to the target's units.
                if (CONV_STATUS_SUCCESS == status && shape.HasSeconds() && literalFractionSet)
                {
                    const int e = literalFraction;
                    const int digits = (0 == out_value.m_fraction)
                                           ? 0
                                           : NumberConverter::GetNumberOfDigits<unsigned int>(out_value.m_fraction);
                    // More digits than the literal allows are cut: with a stated precision of 2,
                    // 1234 becomes 12 and the loss is recorded in the status.
                    if (e >= 0 && digits > e)
                    {
                        out_value.m_fraction /= static_cast<uint32_t>(PowerOfTen(digits - e));
                        status = CtBySign(negative, CONV_STATUS_NOT_REPRESENTABLE_NEGATIVE,
                                          CONV_STATUS_NOT_REPRESENTABLE_POSITIVE);
                    }
                    if (e >= 0 && e < in_fractionalPrecision)
                    {
                        // With a stated precision of 2 and a target precision of 6, 12 becomes
                        // 120000.
                        out_value.m_fraction *= static_cast<uint32_t>(PowerOfTen(in_fractionalPrecision - e));
                    }
                    else if (e > in_fractionalPrecision && e <= 9)
                    {
                        // Going to fewer digits, 123456 from precision 6 to 3 becomes 123, and the
                        // remainder of 456 marks the value as not representable.
                        const uint32_t unit = static_cast<uint32_t>(PowerOfTen(e - in_fractionalPrecision));
                        if (0 != out_value.m_fraction % unit)
                        {
                            status = CtBySign(negative, CONV_STATUS_NOT_REPRESENTABLE_NEGATIVE,
                                              CONV_STATUS_NOT_REPRESENTABLE_POSITIVE);
                        }
                        out_value.m_fraction /= unit;
                    }
                    // The fraction is now in the target's units, so the cut for surplus typed
                    // digits below must not run again.
                    fractionDigits = 0;
                }
                // The comparison with >= depends on the order in which the statuses are declared.
                // Changing that order changes which values have their leading field checked.
                const bool checkLeading = CONV_STATUS_SUCCESS == status ||
                                          (shape.HasSeconds() && status >= CONV_STATUS_NOT_REPRESENTABLE_NEGATIVE);
                if (checkLeading &&
                    (static_cast<uint64_t>(leadingDigits) > in_leadingPrecision || leading > TDW_INTERVAL_LEADING_MAX))
                {
                    in_listener.Post(IntervalOverflow(negative));
                    return;
                }
                // Also covers statuses for which the leading check was skipped, such as a year
                // interval that lost its months. An oversized leading field is then posted as
                // invalid text.
                bool valid = leading <= TDW_INTERVAL_LEADING_MAX;
                for (int slot = shape.m_leading + 1; slot <= shape.m_last; ++slot)
                {
                    const uint32_t limit = !shape.m_isDayTime ? 12 : ((1 == slot) ? 24 : 60);
                    valid = valid && out_value.m_field[slot] < limit;
                }
                if (!valid)
                {
                    in_listener.Post(InvalidChar());
                    return;
                }
                // Cuts a fraction typed with more digits than the target holds: "1.23456" at
                // precision 3 has 5 digits, so 23456 / 100 = 234. The typed count is used because
                // it includes leading zeros, which the number itself does not show.
                if (CONV_STATUS_SUCCESS == status && shape.HasSeconds() && fractionDigits > in_fractionalPrecision)
                {
                    out_value.m_fraction /= static_cast<uint32_t>(PowerOfTen(fractionDigits - in_fractionalPrecision));
                    status = CtBySign(negative, CONV_STATUS_NOT_REPRESENTABLE_NEGATIVE,
                                      CONV_STATUS_NOT_REPRESENTABLE_POSITIVE);
                }
            }
            // The detailed statuses collapse into a few results here. Values that are out of range
            // or lost detail are posted as too small when negative and, through the default
            // branch, as too large when positive.
            switch (status)
            {
            case CONV_STATUS_SUCCESS:
                return;
            case CONV_STATUS_MALFORMED:
                in_listener.Post(InvalidChar());
                return;
            case CONV_STATUS_FRACTION_TOO_LONG:
                in_listener.Post(*ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_INVALID));
                return;
            case CONV_STATUS_LEADING_TOO_SMALL:
            case CONV_STATUS_NOT_REPRESENTABLE_NEGATIVE:
                in_listener.Post(*ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_TOO_SMALL));
                return;
            default:
                in_listener.Post(*ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_TOO_LARGE));
                return;
            }
        }

        // Narrows wide text and passes it to ConvertCharToInterval. The return value says only
        // whether the text could be narrowed; problems with the interval itself reach the caller
        // through the listener. On false, out_value has not been touched.
        bool CharToIntervalTypesConversion::ConvertWCharToInterval(
            const void* in_text, int64_t in_byteLength, EncodingType in_encoding, IntervalType in_type,
            uint64_t in_leadingPrecision, int16_t in_fractionalPrecision, IntervalFields& out_value,
            IConversionListener& in_listener, IntervalParserFacade* in_facade)
        {
            if (in_byteLength < 0 || in_byteLength > INT32_MAX - 8)
            {
                in_listener.Post(InvalidChar());
                return false;
            }
            // One char for each input byte is enough, since a character takes at least one byte in
            // the source. The extra one keeps the buffer non-empty for a length of 0.
            std::vector<char> buffer(static_cast<size_t>(in_byteLength) + 1);
            size_t length = 0;
            if (!StringTypesConversion::NarrowWideText(in_text, in_byteLength, in_encoding, buffer.data(), length))
            {
                in_listener.Post(InvalidChar());
                return false;
            }
            ConvertCharToInterval(buffer.data(), length, in_type, in_leadingPrecision, in_fractionalPrecision,
                                  out_value, in_listener, in_facade);
            // Returned even if ConvertCharToInterval posted a result.
            return true;
        }
    }
}
