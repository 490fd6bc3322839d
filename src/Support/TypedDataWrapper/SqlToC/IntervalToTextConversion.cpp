/*
 * Formats an interval as text, narrow or wide. The text is first built in full in a local buffer:
 * the signed, padded leading field, the remaining fields down to the last one of the type, then
 * the fraction. Only after that is it measured against the target, so the reported length is that
 * of the whole text even when less is written. Fraction digits may be cut with a warning, but a
 * target too small for the whole fields gets an error and no text.
 */
#include "Support/TypedDataWrapper/SqlToC/IntervalToOtherTypesConversion.h"

#include "Support/TypedDataWrapper/Conversion/ConversionHelpers.h"

#include <cstdio>
#include <cstring>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            namespace
            {
                /// Room for the longest text: a padded lead, three fields of up to ten digits, nine
                /// fraction digits and the separators.
                const size_t INTERVAL_TEXT_SIZE = 96;
                const size_t LEAD_SIZE = 32;
                /// Zeros the lead is padded to at most; real leading precisions stay far below.
                const int64_t MAX_PADDED_LEAD = 18;
            }

            void IntervalToOtherTypesConversion::WriteText(const IntervalFields& in_value, IntervalType in_type,
                                                           int64_t in_leadingPrecision, int16_t in_fractionPrecision,
                                                           void* io_target, int64_t& io_targetLength, bool in_isWide,
                                                           EncodingType in_encoding, IConversionListener& io_listener)
            {
                const IntervalShape shape = GetIntervalShape(in_type);
                const int64_t capacity = Capacity(io_targetLength);
                const int64_t unit = in_isWide ? CodeUnitBytes(in_encoding) : 1;
                // Limited to 0 to 9 digits, and 0 for a type without seconds, so the power of ten
                // below and the printed width stay in range.
                const int fractionDigits =
                    !shape.HasSeconds()
                        ? 0
                        : ((in_fractionPrecision < 0) ? 0 : ((9 < in_fractionPrecision) ? 9 : in_fractionPrecision));
                if ((0 < fractionDigits) && (in_value.m_fraction >= ConvHelpers::PowerOfTen(fractionDigits)))
                {
                    // More fraction digits than the column's precision: no valid value of the type.
                    PostIntervalFieldOverflow(io_listener, CONV_OVERFLOW_INVALID);
                    return;
                }
                char text[INTERVAL_TEXT_SIZE];
                char lead[LEAD_SIZE];
                // A negative leading precision means no padding; a large one is held to 18 so that
                // the padded lead fits its buffer.
                const int64_t padTo =
                    (in_leadingPrecision < 0)
                        ? 0
                        : ((MAX_PADDED_LEAD < in_leadingPrecision) ? MAX_PADDED_LEAD : in_leadingPrecision);
                const char* leadText = GetLeadingIntervalField(in_value.m_field[shape.m_leading], in_value.m_isNegative,
                                                               static_cast<uint64_t>(padTo), lead, LEAD_SIZE);
                size_t length = std::strlen(leadText);
                std::memcpy(text, leadText, length);
                for (int slot = shape.m_leading + 1; slot <= shape.m_last; ++slot)
                {
                    // Year-month fields are joined by '-'. In a day-time type slot 1 follows the
                    // day after a space and later slots follow a ':', as in "5 04:03:02".
                    const char separator = !shape.m_isDayTime ? '-' : ((1 == slot) ? ' ' : ':');
                    length += static_cast<size_t>(std::snprintf(text + length, INTERVAL_TEXT_SIZE - length, "%c%02u",
                                                                separator, in_value.m_field[slot]));
                }
                // Length without the fraction, the least that may be written. For "5 04:03:02.120"
                // it is 10, while length is 14.
                const size_t whole = length;
                if (0 < fractionDigits)
                {
                    length += static_cast<size_t>(std::snprintf(text + length, INTERVAL_TEXT_SIZE - length, ".%0*u",
                                                                fractionDigits, in_value.m_fraction));
                }
                // Set before the room is tested, so a cut or refused text still reports the bytes
                // it needs, terminator not counted.
                io_targetLength = static_cast<int64_t>(length) * unit;
                if (nullptr == io_target)
                {
                    return;
                }
                // Room in characters, with one unit kept back for the terminator.
                const int64_t room = capacity / unit - 1;
                size_t kept = length;
                if (room < static_cast<int64_t>(length))
                {
                    // Only fraction digits may go; a point left last goes with them.
                    if ((whole == length) || (room < static_cast<int64_t>(whole)))
                    {
                        PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                        return;
                    }
                    kept = static_cast<size_t>(room);
                    // With 14 characters of "5 04:03:02.120" and a narrow capacity of 12, room is
                    // 11, which would end in the point, so 10 are kept. A capacity of 13 keeps 12
                    // characters, "5 04:03:02.1".
                    if (kept == whole + 1)
                    {
                        kept = whole;
                    }
                }
                if (in_isWide)
                {
                    if (!WidenText(text, kept, io_target, capacity, in_encoding, true))
                    {
                        PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                        return;
                    }
                }
                else
                {
                    std::memcpy(io_target, text, kept);
                    static_cast<char*>(io_target)[kept] = '\0';
                }
                if (kept < length)
                {
                    PostFractionalTruncationBySign(io_listener, in_value.m_isNegative);
                }
            }
        }
    }
}
