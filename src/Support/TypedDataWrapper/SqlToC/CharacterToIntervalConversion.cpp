/*
 * Parses interval text into a C interval struct for one target kind. The parser's fields are moved
 * into 64-bit slots, carried into the units of the target, checked against the leading precisions
 * and the valid range, and only then narrowed and stored. Targets with seconds take their own
 * path, because their fraction must also be rescaled between the precision in the text and that of
 * the target. Wide text is narrowed first and then handed to one of the two paths. Problems are
 * mostly held as a status code, which ConvertErrorPosting turns into a listener post.
 */
#include "Support/TypedDataWrapper/SqlToC/CharacterToIntervalFunctors.h"

#include "Support/TypedDataWrapper/Conversion/IntervalEngine.h"
#include "Support/TypedDataWrapper/Conversion/StringTypesConversion.h"

#include <climits>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            namespace
            {
                /// A parsed interval with 64-bit fields, before it is narrowed into the target.
                struct WideFields
                {
                    // Slots hold day, hour, minute and second, or year and month in the first two.
                    // A folded total can outgrow 32 bits before it is checked: 999999999 days are
                    // 86399999913600 seconds.
                    uint64_t m_field[4] = {0, 0, 0, 0};
                    uint32_t m_fraction = 0;
                    bool m_isNegative = false;
                };

                int32_t BySign(bool in_isNegative, ConversionStatus in_negative, ConversionStatus in_positive)
                {
                    return in_isNegative ? in_negative : in_positive;
                }

                /// Carries the fields into the target's units: everything is counted in the target's
                /// lowest unit, then spread upwards. Parts below that unit are dropped; true when a
                /// dropped part is not 0.
                bool FoldDayTime(const uint64_t (&in_slots)[4], uint32_t in_fraction, IntervalShape in_shape,
                                 WideFields& io_value)
                {
                    const int last = in_shape.m_last;
                    uint64_t total = 0;
                    // A fraction has no place in a target without seconds, so a nonzero one counts
                    // as lost.
                    bool dropped = (!in_shape.HasSeconds()) && (0 != in_fraction);
                    for (int slot = 0; slot < 4; ++slot)
                    {
                        if (slot <= last)
                        {
                            // Slots down to the target's lowest unit are multiplied up. For a
                            // target ending in minutes, one day adds 1440.
                            total += in_slots[slot] * GetIntervalUnitRatio(true, slot, last);
                        }
                        else
                        {
                            // Slots finer than the target are divided down. For an hour target, 90
                            // minutes add 1 hour, and the remaining 30 minutes mark the value as
                            // dropped.
                            const uint64_t ratio = GetIntervalUnitRatio(true, last, slot);
                            total += in_slots[slot] / ratio;
                            dropped = dropped || (0 != in_slots[slot] % ratio);
                        }
                    }
                    // For a day to minute target, 1 day 25 hours 61 minutes total 3001 minutes.
                    // Minute takes 3001 % 60 = 1 and leaves 50 hours, hour takes 50 % 24 = 2, and
                    // 2 days remain.
                    for (int slot = last; slot > in_shape.m_leading; --slot)
                    {
                        const uint64_t ratio = GetIntervalUnitRatio(true, slot - 1, slot);
                        io_value.m_field[slot] = total % ratio;
                        total /= ratio;
                    }
                    // The leading field takes whatever is left and has no upper limit here, so 2
                    // days in an hour to minute target become 48 hours. Callers must check it
                    // afterwards.
                    io_value.m_field[in_shape.m_leading] = total;
                    return dropped;
                }

                /// The leading field at most 999999999 and a month below 12 (the other trailing
                /// fields are in range by the folding).
                bool IsValid(const WideFields& in_value, IntervalShape in_shape)
                {
                    // The month limit applies only when a year leads. A month-only interval may
                    // hold 14, while 14 months beside a year are refused.
                    return (in_value.m_field[in_shape.m_leading] <= TDW_INTERVAL_LEADING_MAX) &&
                           (in_shape.m_isDayTime || (in_shape.m_leading == in_shape.m_last) ||
                            (in_value.m_field[1] < 12));
                }

                // With in_withKind false the target gets a default interval and in_value is
                // ignored, which is how refused values are stored.
                void WriteTarget(const WideFields& in_value, IntervalType in_type, bool in_withKind, void* io_target)
                {
                    if (nullptr == io_target)
                    {
                        return;
                    }
                    if (!in_withKind)
                    {
                        const CInterval zeros;
                        Store(io_target, zeros);
                        return;
                    }
                    IntervalFields fields;
                    for (int slot = 0; slot < 4; ++slot)
                    {
                        // The cast loses nothing as long as the value has passed IsValid or is all
                        // zeros, so callers must check before they write with the kind.
                        fields.m_field[slot] = static_cast<uint32_t>(in_value.m_field[slot]);
                    }
                    fields.m_fraction = in_value.m_fraction;
                    fields.m_isNegative = in_value.m_isNegative;
                    WriteCIntervalStruct(fields, in_type, io_target);
                }

                /// A fraction of in_digits digits brought down to in_wanted digits; true when a
                /// dropped digit was not 0.
                bool CutFraction(uint32_t& io_fraction, int in_digits, int in_wanted)
                {
                    // A fraction that is already short enough is left alone and is not padded with
                    // zeros.
                    if (in_digits <= in_wanted)
                    {
                        return false;
                    }
                    // The exponent stops at 19 because 10^19 is the largest power of ten that fits
                    // 64 bits. It already exceeds any 32-bit fraction, so the result is then 0. In
                    // the ordinary case, 123456 cut from 6 digits to 3 is divided by 1000 and
                    // gives 123, with 456 dropped.
                    const uint64_t unit =
                        ConvHelpers::PowerOfTen((in_digits - in_wanted > 19) ? 19 : in_digits - in_wanted);
                    const bool dropped = 0 != (io_fraction % unit);
                    io_fraction = static_cast<uint32_t>(io_fraction / unit);
                    return dropped;
                }
            }

            // Maps a status to one listener post. Both conversions call it late, so that a
            // stronger error found in between can replace a pending truncation notice.
            void CharToIntervalTypesConversion::ConvertErrorPosting(int32_t in_status, IConversionListener& io_listener)
            {
                switch (in_status)
                {
                case CONV_STATUS_MALFORMED:
                    io_listener.Post(*ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
                    return;
                case CONV_STATUS_FRACTION_TOO_LONG:
                    PostIntervalFieldOverflow(io_listener, CONV_OVERFLOW_INVALID);
                    return;
                case CONV_STATUS_LEADING_TOO_SMALL:
                    PostIntervalFieldOverflow(io_listener, CONV_OVERFLOW_TOO_SMALL);
                    return;
                case CONV_STATUS_LEADING_TOO_LARGE:
                    PostIntervalFieldOverflow(io_listener, CONV_OVERFLOW_TOO_LARGE);
                    return;
                // Cutting moves a value towards zero. For a negative interval that is upwards, as
                // from -1.9 to -1, and for a positive one downwards.
                case CONV_STATUS_NOT_REPRESENTABLE_NEGATIVE:
                    PostFractionalTruncation(io_listener, CONV_FRACTIONAL_ROUNDED_UP);
                    return;
                case CONV_STATUS_NOT_REPRESENTABLE_POSITIVE:
                    PostFractionalTruncation(io_listener, CONV_FRACTIONAL_ROUNDED_DOWN);
                    return;
                // Success and codes not listed here post nothing, so callers may pass the status
                // on without testing it.
                default:
                    return;
                }
            }

            // Handles year-month targets and day-time targets; the fraction of the stored struct
            // stays 0 on this path.
            void CharToIntervalTypesConversion::ConvertToCInterval(
                IntervalType in_type, const char* in_text, int64_t in_length, void* io_target, int64_t& io_targetLength,
                uint64_t in_leadingPrecision, IConversionListener& io_listener, IntervalParserFacade* in_parser)
            {
                // Set before any check, so every exit reports the same length.
                io_targetLength = C_INTERVAL_SIZE;
                const IntervalShape shape = GetIntervalShape(in_type);
                const size_t length = static_cast<size_t>(NonNegative(in_length));
                WideFields value;
                int32_t status = CONV_STATUS_SUCCESS;
                bool literalLeadingSet = false;
                uint64_t literalLeading = 0;
                bool dropped = false;
                if (!shape.m_isDayTime)
                {
                    YearMonthValueStruct parsed;
                    // The Support qualifier is needed because the unqualified name would find this
                    // class, which has the same name, and not the parser's.
                    status = Support::CharToIntervalTypesConversion::CharIntervalLiteralToYearMonthInterval(
                        in_text, length, parsed, in_type, in_parser);
                    value.m_isNegative = parsed.m_isNegative;
                    literalLeadingSet = parsed.m_isLeadingPrecisionSet;
                    literalLeading = parsed.m_leadingPrecision;
                    if (INTERVAL_YEAR == in_type)
                    {
                        value.m_field[0] = parsed.m_year;
                        // Text of 1 year 6 months into a year target keeps 1 and counts the months
                        // as dropped. For a single-field text the month is not looked at.
                        dropped = !parsed.m_isSingleField && (0 != parsed.m_month);
                    }
                    else if (INTERVAL_MONTH == in_type)
                    {
                        // 2 years 3 months become 27 months. The cast makes the multiplication run
                        // in 64 bits, so a large year does not wrap.
                        value.m_field[1] = parsed.m_isSingleField
                                               ? parsed.m_month
                                               : static_cast<uint64_t>(parsed.m_year) * 12 + parsed.m_month;
                    }
                    else
                    {
                        value.m_field[0] = parsed.m_year;
                        value.m_field[1] = parsed.m_isSingleField ? 0 : parsed.m_month;
                    }
                }
                else
                {
                    DaySecondValueStruct parsed;
                    status = Support::CharToIntervalTypesConversion::CharIntervalLiteralToDaySecondInterval(
                        in_text, length, parsed, in_type, in_parser, 0);
                    value.m_isNegative = parsed.m_isNegative;
                    literalLeadingSet = parsed.m_isLeadingPrecisionSet;
                    literalLeading = parsed.m_leadingPrecision;
                    const uint64_t slots[4] = {parsed.m_day, parsed.m_hour, parsed.m_minute, parsed.m_second};
                    // The fraction is passed in only so that a nonzero one is noticed as dropped.
                    dropped = FoldDayTime(slots, parsed.m_fraction, shape, value);
                }
                const bool parsed = CONV_STATUS_SUCCESS == status;
                if (!parsed)
                {
                    // The fields were filled above before the status was looked at, so they are
                    // cleared here and nothing from a failed parse reaches the target.
                    value = WideFields();
                }
                else if (dropped)
                {
                    status = BySign(value.m_isNegative, CONV_STATUS_NOT_REPRESENTABLE_NEGATIVE,
                                    CONV_STATUS_NOT_REPRESENTABLE_POSITIVE);
                }
                else
                {
                    // Digits are counted after folding, in the target's units. 5 days into an hour
                    // target are 120, which is 3 digits and too many for a precision of 2.
                    const uint64_t leadingDigits = DigitCount(value.m_field[shape.m_leading]);
                    // A precision written in the text itself is tested before the target's.
                    // Breaking it only sets the status, and the value can still be written below.
                    if (literalLeadingSet && (leadingDigits > literalLeading))
                    {
                        status =
                            BySign(value.m_isNegative, CONV_STATUS_LEADING_TOO_SMALL, CONV_STATUS_LEADING_TOO_LARGE);
                    }
                    else if (leadingDigits > in_leadingPrecision)
                    {
                        // Breaking the target's precision ends the conversion at once and leaves
                        // an interval without a kind.
                        PostIntervalFieldOverflowBySign(io_listener, value.m_isNegative);
                        WriteTarget(value, in_type, false, io_target);
                        return;
                    }
                }
                // A range error replaces a pending status, which is then not posted. Failed parses
                // skip the test because their fields are already zero and their own error is still
                // to be posted.
                if (parsed && !IsValid(value, shape))
                {
                    io_listener.Post(*ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
                    WriteTarget(value, in_type, false, io_target);
                    return;
                }
                ConvertErrorPosting(status, io_listener);
                // A text that did not parse leaves a zero interval of the kind.
                WriteTarget(value, in_type, true, io_target);
            }

            // The fraction passes through up to three scales: the digits written, the precision
            // given in the text, and the target's precision. The variable digits tracks which
            // scale value.m_fraction is in, and must change together with it.
            void CharToIntervalTypesConversion::ConvertToCIntervalSeconds(
                IntervalType in_type, const char* in_text, int64_t in_length, void* io_target, int64_t& io_targetLength,
                uint64_t in_leadingPrecision, int16_t in_fractionPrecision, IConversionListener& io_listener,
                IntervalParserFacade* in_parser)
            {
                io_targetLength = C_INTERVAL_SIZE;
                WideFields value;
                // The precision becomes a power of ten: one outside ODBC's 0 to 9 is refused.
                if ((in_fractionPrecision < 0) || (9 < in_fractionPrecision))
                {
                    io_listener.Post(*ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION());
                    WriteTarget(value, in_type, false, io_target);
                    return;
                }
                const IntervalShape shape = GetIntervalShape(in_type);
                DaySecondValueStruct parsed;
                // The parser is given the target's fraction precision, to which it may scale a
                // shorter fraction.
                int32_t status = Support::CharToIntervalTypesConversion::CharIntervalLiteralToDaySecondInterval(
                    in_text, static_cast<size_t>(NonNegative(in_length)), parsed, in_type, in_parser,
                    in_fractionPrecision);
                // Unlike in ConvertToCInterval, a text that does not parse leaves an interval
                // without a kind.
                if (CONV_STATUS_SUCCESS != status)
                {
                    ConvertErrorPosting(status, io_listener);
                    WriteTarget(value, in_type, false, io_target);
                    return;
                }
                value.m_isNegative = parsed.m_isNegative;
                const uint64_t slots[4] = {parsed.m_day, parsed.m_hour, parsed.m_minute, parsed.m_second};
                // The result can be ignored: with seconds as the lowest unit no slot is finer than
                // the target, and the fraction is passed as 0 because it is handled separately
                // below.
                FoldDayTime(slots, 0, shape, value);
                value.m_fraction = parsed.m_fraction;
                // The digits the fraction stands for: as written, or the precision the parser
                // scaled a shorter fraction to.
                const int parserPrecision =
                    parsed.m_isFractionalPrecisionSet ? parsed.m_fractionalPrecision : in_fractionPrecision;
                const int written = parsed.m_fractionDigits;
                // One written digit under a precision of 6 counts as 6 digits, since .5 then
                // arrives as 500000. Eight written digits under the same precision stay 8 and are
                // cut later.
                int digits = ((written < parserPrecision) && (parserPrecision <= 9)) ? parserPrecision : written;
                if (parsed.m_isLeadingPrecisionSet &&
                    (DigitCount(value.m_field[shape.m_leading]) > parsed.m_leadingPrecision))
                {
                    status = BySign(value.m_isNegative, CONV_STATUS_LEADING_TOO_SMALL, CONV_STATUS_LEADING_TOO_LARGE);
                }
                else if (parsed.m_isFractionalPrecisionSet && (0 <= parsed.m_fractionalPrecision))
                {
                    const int literal = parsed.m_fractionalPrecision;
                    // With 6 digits and a precision of 3 in the text, 123456 becomes 123 and the
                    // loss is remembered in the status.
                    if (CutFraction(value.m_fraction, digits, literal))
                    {
                        status = BySign(value.m_isNegative, CONV_STATUS_NOT_REPRESENTABLE_NEGATIVE,
                                        CONV_STATUS_NOT_REPRESENTABLE_POSITIVE);
                    }
                    digits = (digits < literal) ? digits : literal;
                    if (literal < in_fractionPrecision)
                    {
                        // The fraction stands at exactly literal digits here, so 123 at precision
                        // 3 becomes 123000 at precision 6. The product stays below 10^9 and fits
                        // 32 bits, because the target precision was limited to 9 at the start.
                        value.m_fraction *=
                            static_cast<uint32_t>(ConvHelpers::PowerOfTen(in_fractionPrecision - literal));
                        digits = in_fractionPrecision;
                    }
                }
                // Only success and the two truncation codes may go on, since those still have a
                // value to store. A broken leading precision stops here and stores zeros.
                if ((CONV_STATUS_SUCCESS != status) && (CONV_STATUS_NOT_REPRESENTABLE_NEGATIVE != status) &&
                    (CONV_STATUS_NOT_REPRESENTABLE_POSITIVE != status))
                {
                    ConvertErrorPosting(status, io_listener);
                    WriteTarget(WideFields(), in_type, false, io_target);
                    return;
                }
                if (DigitCount(value.m_field[shape.m_leading]) > in_leadingPrecision)
                {
                    PostIntervalFieldOverflowBySign(io_listener, value.m_isNegative);
                    WriteTarget(WideFields(), in_type, false, io_target);
                    return;
                }
                if (!IsValid(value, shape))
                {
                    io_listener.Post(*ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
                    WriteTarget(WideFields(), in_type, false, io_target);
                    return;
                }
                // CutFraction must stay on the left of the condition. It has to shorten the
                // fraction even when an earlier cut has already set the status; the status test
                // only keeps that first notice in place.
                if (CutFraction(value.m_fraction, digits, in_fractionPrecision) && (CONV_STATUS_SUCCESS == status))
                {
                    status = BySign(value.m_isNegative, CONV_STATUS_NOT_REPRESENTABLE_NEGATIVE,
                                    CONV_STATUS_NOT_REPRESENTABLE_POSITIVE);
                }
                ConvertErrorPosting(status, io_listener);
                WriteTarget(value, in_type, true, io_target);
            }

            // Narrows the text and then chooses the path by whether the target has seconds.
            void CharToIntervalTypesConversion::ConvertWCharToCInterval(
                IntervalType in_type, const void* in_text, int64_t in_length, EncodingType in_encoding, void* io_target,
                int64_t& io_targetLength, int16_t in_fractionPrecision, uint64_t in_leadingPrecision,
                IConversionListener& io_listener, IntervalParserFacade* in_parser)
            {
                io_targetLength = C_INTERVAL_SIZE;
                const int64_t unit = CodeUnitBytes(in_encoding);
                // A trailing partial code unit is ignored: 7 bytes of 2-byte units count as 3
                // units.
                const int64_t units = NonNegative(in_length) / unit;
                std::vector<char> narrow;
                size_t narrowLength = 0;
                // The limit keeps the unit count plus 1 within the range of int, and a longer text
                // is refused before any memory is allocated.
                bool narrowed = units < INT_MAX;
                if (narrowed)
                {
                    // The extra element gives room after the text and a usable buffer for empty
                    // input.
                    narrow.resize(static_cast<size_t>(units) + 1);
                    narrowed = Support::StringTypesConversion::NarrowWideText(in_text, units * unit, in_encoding,
                                                                              narrow.data(), narrowLength);
                }
                // On this exit the target is not written at all; only its length has been set.
                if (!narrowed)
                {
                    io_listener.Post(*ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
                    return;
                }
                if (GetIntervalShape(in_type).HasSeconds())
                {
                    // The leading precision comes before the fraction precision here, the reverse
                    // of this method's own parameters. Both are integers, so a swap would compile
                    // without an error.
                    ConvertToCIntervalSeconds(in_type, narrow.data(), static_cast<int64_t>(narrowLength), io_target,
                                              io_targetLength, in_leadingPrecision, in_fractionPrecision, io_listener,
                                              in_parser);
                }
                else
                {
                    // The fraction precision is not passed on, because a target without seconds
                    // stores no fraction.
                    ConvertToCInterval(in_type, narrow.data(), static_cast<int64_t>(narrowLength), io_target,
                                       io_targetLength, in_leadingPrecision, io_listener, in_parser);
                }
            }
        }
    }
}
