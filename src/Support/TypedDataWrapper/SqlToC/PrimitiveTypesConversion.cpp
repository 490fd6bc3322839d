/*
 * Writes integers, given as a sign and an unsigned magnitude, as narrow text, wide text or a
 * single-field interval. Both text paths share one formatter and differ in how they check the room
 * and count the length. Digits are not shortened to fit: a text that is too long is reported as
 * out of range. With a null target the text paths only report the length, while the interval path
 * still makes its checks.
 */
#include "Support/TypedDataWrapper/SqlToC/PrimitiveTypesConversion.h"

#include <cstring>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            // Returns the number of characters and adds no terminator. Keeping the sign apart from
            // an unsigned magnitude lets the lowest 64-bit integer, whose magnitude is 2^63, be
            // formatted like any other.
            size_t PrimitiveTypesConversion::FormatInteger(bool in_isNegative, uint64_t in_magnitude,
                                                           char (&out_text)[INTEGER_TEXT_SIZE])
            {
                // Digits least significant first from the end, then moved to the front.
                char digits[INTEGER_TEXT_SIZE];
                size_t start = INTEGER_TEXT_SIZE;
                // The body runs before the test so that zero yields one digit. For -305 the digits
                // 5, 0, 3 are stored backwards from the end, then copied behind the '-', giving a
                // length of 4.
                do
                {
                    digits[--start] = static_cast<char>('0' + (in_magnitude % 10));
                    in_magnitude /= 10;
                } while (0 != in_magnitude);
                size_t length = 0;
                if (in_isNegative)
                {
                    out_text[length++] = '-';
                }
                const size_t count = INTEGER_TEXT_SIZE - start;
                std::memcpy(out_text + length, digits + start, count);
                return length + count;
            }

            // Returns true only when the text has been written; both a null target and a lack of
            // room give false, but only the latter posts a result.
            bool PrimitiveTypesConversion::WriteIntegerChar(bool in_isNegative, uint64_t in_magnitude, void* io_target,
                                                            int64_t in_capacity, int64_t& out_length,
                                                            IConversionListener& io_listener)
            {
                char text[INTEGER_TEXT_SIZE];
                const size_t length = FormatInteger(in_isNegative, in_magnitude, text);
                if (nullptr == io_target)
                {
                    out_length = static_cast<int64_t>(length);
                    return false;
                }
                // The whole text and its terminator, or nothing: digits are never dropped.
                if (static_cast<int64_t>(length) >= in_capacity)
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                    out_length = in_capacity;
                    return false;
                }
                std::memcpy(io_target, text, length);
                static_cast<char*>(io_target)[length] = '\0';
                out_length = static_cast<int64_t>(length);
                return true;
            }

            void PrimitiveTypesConversion::WriteIntegerWChar(bool in_isNegative, uint64_t in_magnitude, void* io_target,
                                                             int64_t in_capacity, int64_t& out_length,
                                                             EncodingType in_encoding, IConversionListener& io_listener)
            {
                char text[INTEGER_TEXT_SIZE];
                const size_t length = FormatInteger(in_isNegative, in_magnitude, text);
                // In bytes and without the terminator: "-305" in two-byte units gives 8. It is set
                // before the room is known, so a failed write reports it too.
                out_length = static_cast<int64_t>(length * CodeUnitBytes(in_encoding));
                if (nullptr == io_target)
                {
                    return;
                }
                // The only room test on this path; it receives the capacity in bytes.
                if (!WidenText(text, length, io_target, in_capacity, in_encoding, true))
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                }
            }

            void PrimitiveTypesConversion::WriteIntegerInterval(bool in_isNegative, uint64_t in_magnitude,
                                                                TDWType in_target, uint64_t in_leadingPrecision,
                                                                void* io_target, int64_t& out_length,
                                                                IConversionListener& io_listener)
            {
                const IntervalKind kind = GetIntervalKind(in_target);
                out_length = C_INTERVAL_SIZE;
                CInterval interval;
                interval.m_type = kind.m_code;
                interval.m_sign = in_isNegative ? 1 : 0;
                bool fits = true;
                // The digit count is tested first, so a value over both limits posts one result.
                // Zero can land here only when the precision does not admit even its own digits,
                // and it is then reported as too small.
                if (DigitCount(in_magnitude) > in_leadingPrecision)
                {
                    PostIntervalFieldOverflow(io_listener,
                                              (0 == in_magnitude) ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE);
                    fits = false;
                }
                else if (in_magnitude > TDW_INTERVAL_LEADING_MAX)
                {
                    PostIntervalFieldOverflow(io_listener, CONV_OVERFLOW_TOO_LARGE);
                    fits = false;
                }
                if (fits)
                {
                    interval.m_fields[GetCIntervalField(kind.m_lead)] = static_cast<uint32_t>(in_magnitude);
                }
                // The structure is stored even when the value does not fit; it then has the type
                // and sign, but no leading value was assigned.
                if (nullptr != io_target)
                {
                    Store(io_target, interval);
                }
            }
        }
    }
}
