/*
 * Turns date, time and timestamp fields into narrow or wide text. The public methods handle
 * capacities and reported lengths, while the local helpers validate the fields, build ASCII text
 * and post problems to the listener; wide variants build the same ASCII text in a stack buffer and
 * convert it at the end. The length argument is the capacity on entry and the text length on
 * return, in bytes for wide targets, so it must be read before it is overwritten. A null target
 * asks for the length only. Time text may be shortened within its fraction to fit, whereas dates
 * and timestamps must fit whole.
 */
#include "Support/TypedDataWrapper/Conversion/DateTimeTypesConversion.h"

#include "Support/ConversionUtilities.h"
#include "Support/EncodingInfo.h"
#include "Support/KadroAssert.h"
#include "Support/Platform.h"
#include "Support/TypedDataWrapper/Conversion/ConversionHelpers.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Support/WideStringConverter.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            using namespace ConvHelpers;

            // Shared by the date and time conversions for text that does not fit or cannot be
            // widened; timestamps post a truncation error instead.
            const ConversionResult& DtOutOfRange()
            {
                return *ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID);
            }

            /// Writes the date text (10 or 11 characters, no terminator kept) and returns its length.
            int DtFormatDate(int16_t in_year, uint16_t in_month, uint16_t in_day, char* out_text)
            {
                char buffer[32];
                // The year is promoted to int before it is negated, so even the lowest int16_t
                // value does not overflow. Year -44 gives "-0044-03-15". The callers reserve 10 or
                // 11 characters, which matches years of up to four digits.
                int length = (in_year < 0)
                                 ? std::snprintf(buffer, sizeof(buffer), "-%04d-%02u-%02u", -in_year,
                                                 static_cast<unsigned>(in_month), static_cast<unsigned>(in_day))
                                 : std::snprintf(buffer, sizeof(buffer), "%04d-%02u-%02u", in_year,
                                                 static_cast<unsigned>(in_month), static_cast<unsigned>(in_day));
                std::memcpy(out_text, buffer, static_cast<size_t>(length));
                return length;
            }

            void DtFormatTime(uint16_t in_hour, uint16_t in_minute, uint16_t in_second, char* out_text)
            {
                char buffer[32];
                std::snprintf(buffer, sizeof(buffer), "%02u:%02u:%02u", static_cast<unsigned>(in_hour),
                              static_cast<unsigned>(in_minute), static_cast<unsigned>(in_second));
                // Exactly eight characters are copied and the terminator stays behind, so the
                // caller can put a fraction or nothing after them. This relies on fields of at
                // most two digits, which the callers validate first.
                std::memcpy(out_text, buffer, 8);
            }

            /// The nine digits of a fraction in nanoseconds.
            void DtFractionDigits(uint32_t in_fraction, char* out_digits)
            {
                char buffer[32];
                // The leading zeros carry the place value: 5000000 nanoseconds become "005000000",
                // so cutting the text after three digits gives the milliseconds, "005".
                std::snprintf(buffer, sizeof(buffer), "%09u", in_fraction);
                std::memcpy(out_digits, buffer, 9);
            }

            // Widens ASCII text into the target encoding. in_length counts characters while
            // in_bytes is the size of the output in bytes, so callers multiply by the code unit
            // size. The platform object must be set up before the first wide conversion.
            bool DtWide(const char* in_text, int64_t in_length, void* io_target, int64_t in_bytes,
                        EncodingType in_encoding)
            {
                KD_ASSERT(Platform::s_platform);
                return Platform::s_platform->GetWStringConverter()->ConvertFromASCIIString(
                    in_text, static_cast<int>(in_length), io_target, static_cast<int>(in_bytes), in_encoding, false);
            }

            /// The time text into out_text; n in: the room in characters, out: the length written.
            /// out_fullLength is the length of the whole text. False when it posted an error.
            bool DtTimeText(uint16_t in_hour, uint16_t in_minute, uint16_t in_second, uint32_t in_fraction,
                            int16_t in_precision, int64_t in_room, char* out_text, int64_t& out_length,
                            int64_t& out_fullLength, IConversionListener& in_listener, bool in_measureOnly)
            {
                if (!TDWTime::Validate(in_hour, in_minute, in_second, 0))
                {
                    in_listener.Post(*ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
                    return false;
                }
                if (in_precision > 9)
                {
                    in_listener.Post(*ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION());
                    return false;
                }
                // A zero fraction is written only if the setting asks for it. With a precision of
                // zero or less there is no fraction part, and a nonzero fraction is then left out
                // without a warning.
                const bool hasFraction =
                    in_precision > 0 && (0 != in_fraction || ConversionUtilities::s_keepZeroTimeFraction);
                // Eight characters for hh:mm:ss, then the point and the digits: precision 3 gives
                // 12.
                int64_t n = hasFraction ? in_precision + 9 : 8;
                out_fullLength = n;
                // Stops before the room is looked at, so measuring works with a capacity of zero.
                // out_length stays unset here; only out_fullLength is valid.
                if (in_measureOnly)
                {
                    return true;
                }
                int64_t digits = hasFraction ? in_precision : 0;
                // Only fraction digits may be dropped to fit. With precision 6 the full text has
                // 15 characters; a room of 12 leaves 6 - 3 = 3 digits, as in "12:34:56.123". If a
                // fraction is due, a room below 9 is an error.
                if (in_room < n)
                {
                    if (!hasFraction || in_room < 9)
                    {
                        in_listener.Post(DtOutOfRange());
                        return false;
                    }
                    // A room of 9 keeps no digit: the point goes too.
                    digits = in_precision - (n - in_room);
                    n = (0 == digits) ? 8 : in_room;
                }
                DtFormatTime(in_hour, in_minute, in_second, out_text);
                if (hasFraction)
                {
                    char fraction[9];
                    DtFractionDigits(in_fraction, fraction);
                    if (digits > 0)
                    {
                        out_text[8] = '.';
                        std::memcpy(out_text + 9, fraction, static_cast<size_t>(digits));
                    }
                    // Looks at the digits left out, whether precision or room cut them. Only a
                    // nonzero one loses information, and one warning is enough: 120000000 cut to
                    // three digits is silent, 123400000 posts because of the 4.
                    for (int64_t i = digits; i < 9; ++i)
                    {
                        if ('0' != fraction[i])
                        {
                            in_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION());
                            break;
                        }
                    }
                }
                out_length = n;
                return true;
            }

            /// The timestamp text into a room of in_room characters; false when it posted an error.
            bool DtTimestampText(int16_t in_year, uint16_t in_month, uint16_t in_day, uint16_t in_hour,
                                 uint16_t in_minute, uint16_t in_second, uint32_t in_fraction, int16_t in_precision,
                                 char* io_target, int64_t& io_targetLength, IConversionListener& in_listener)
            {
                if (!TDWDate::Validate(in_year, in_month, in_day) ||
                    !TDWTime::Validate(in_hour, in_minute, in_second, in_fraction))
                {
                    in_listener.Post(*ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
                    return false;
                }
                if (in_precision > 9)
                {
                    in_listener.Post(*ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION());
                    return false;
                }
                const bool hasFraction =
                    in_precision > 0 && (0 != in_fraction || ConversionUtilities::s_keepZeroTimestampFraction);
                const int64_t dateLength = (in_year < 0) ? 11 : 10;
                // The 9 stands for the blank and hh:mm:ss. With a four-digit positive year and
                // precision 3 the sum is 10 + 9 + 4 = 23.
                const int64_t n = dateLength + 9 + (hasFraction ? in_precision + 1 : 0);
                const int64_t capacity = io_targetLength;
                // Unlike a time, a timestamp is never shortened to fit. The check also runs for a
                // null target, so a measuring call has to pass a large enough capacity too.
                if (n > capacity)
                {
                    in_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION_ERR());
                    return false;
                }
                io_targetLength = n;
                if (nullptr == io_target)
                {
                    return true;
                }
                // Filling with zeros first supplies the trailing fraction digits: the copy at the
                // end writes only the significant ones, so 120000000 at precision 6 becomes
                // ".120000" by copying just "12".
                std::memset(io_target, '0', static_cast<size_t>(n));
                // The terminator is optional: text that fills the room exactly goes without one,
                // and the reported length does not count it.
                if (n < capacity)
                {
                    io_target[n] = '\0';
                }
                DtFormatDate(in_year, in_month, in_day, io_target);
                io_target[dateLength] = ' ';
                DtFormatTime(in_hour, in_minute, in_second, io_target + dateLength + 1);
                if (!hasFraction)
                {
                    return true;
                }
                char* fractionText = io_target + dateLength + 9;
                *fractionText++ = '.';
                char digits[9];
                DtFractionDigits(in_fraction, digits);
                // Counts the digits up to the last nonzero one, which is the precision the value
                // really needs: 123400000 needs 4.
                int significant = 9;
                while (significant > 0 && '0' == digits[significant - 1])
                {
                    --significant;
                }
                if (0 == in_fraction)
                {
                    significant = in_precision;
                }
                // A timestamp fraction must fit its precision exactly, so 123400000 is refused at
                // precision 3, where a time would be cut with a warning. The length and the text
                // up to the point have already been stored by now.
                if (significant > in_precision)
                {
                    in_listener.Post(*ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION());
                    return false;
                }
                std::memcpy(fractionText, digits, static_cast<size_t>(significant));
                return true;
            }
        }

        // Writes all of the date or none of it, and adds no terminator, so the caller must go by
        // the returned length.
        void DateTimeTypesConversion::ConvertCDateToChar(const int16_t& in_year, const uint16_t& in_month,
                                                         const uint16_t& in_day, char* io_target,
                                                         int64_t& io_targetLength, IConversionListener& in_listener)
        {
            if (!TDWDate::Validate(in_year, in_month, in_day))
            {
                in_listener.Post(*ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
                return;
            }
            const int64_t n = (in_year < 0) ? 11 : 10;
            const int64_t capacity = AbsLength(io_targetLength);
            // Set before the null and room checks, so the caller learns the needed length even
            // when the text does not fit. Only invalid fields leave it unchanged.
            io_targetLength = n;
            if (nullptr == io_target)
            {
                return;
            }
            if (n > capacity)
            {
                in_listener.Post(DtOutOfRange());
                return;
            }
            DtFormatDate(in_year, in_month, in_day, io_target);
        }

        // Same steps as the narrow variant, but capacity and reported length are in bytes: ten
        // characters with two-byte units need 20.
        void DateTimeTypesConversion::ConvertCDateToWChar(const int16_t& in_year, const uint16_t& in_month,
                                                          const uint16_t& in_day, void* io_target,
                                                          int64_t& io_targetLength, const EncodingType& in_encoding,
                                                          IConversionListener& in_listener)
        {
            if (!TDWDate::Validate(in_year, in_month, in_day))
            {
                in_listener.Post(*ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
                return;
            }
            const int64_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
            const int64_t n = (in_year < 0) ? 11 : 10;
            const int64_t capacity = AbsLength(io_targetLength);
            io_targetLength = n * unit;
            if (nullptr == io_target)
            {
                return;
            }
            if (n * unit > capacity)
            {
                in_listener.Post(DtOutOfRange());
                return;
            }
            char text[16];
            DtFormatDate(in_year, in_month, in_day, text);
            if (!DtWide(text, n, io_target, n * unit, in_encoding))
            {
                in_listener.Post(DtOutOfRange());
            }
        }

        // Reports the full length even if fraction digits were cut to fit, so the caller can see
        // from a length above its capacity that text is missing. When an error is posted, neither
        // the target nor the length is changed.
        void DateTimeTypesConversion::ConvertCTimeToChar(const uint16_t& in_hour, const uint16_t& in_minute,
                                                         const uint16_t& in_second, const uint32_t& in_fraction,
                                                         int16_t in_precision, char* io_target,
                                                         int64_t& io_targetLength, IConversionListener& in_listener)
        {
            const int64_t capacity = AbsLength(io_targetLength);
            char text[24];
            int64_t length = 0;
            int64_t fullLength = 0;
            if (!DtTimeText(in_hour, in_minute, in_second, in_fraction, in_precision, capacity, text, length,
                            fullLength, in_listener, nullptr == io_target))
            {
                return;
            }
            io_targetLength = fullLength;
            if (nullptr == io_target)
            {
                return;
            }
            std::memcpy(io_target, text, static_cast<size_t>(length));
            // Happens when the room is 9 and a fraction is due: at precision 6 only the 8
            // characters of hh:mm:ss are written. A room of 12 is filled completely, so the length
            // stays at the full 15.
            if (length < capacity && length < fullLength)
            {
                // Fewer characters than the room: report what was written.
                io_targetLength = length;
            }
        }

        void DateTimeTypesConversion::ConvertCTimeToWChar(const uint16_t& in_hour, const uint16_t& in_minute,
                                                          const uint16_t& in_second, const uint32_t& in_fraction,
                                                          int16_t in_precision, void* io_target,
                                                          int64_t& io_targetLength, const EncodingType& in_encoding,
                                                          IConversionListener& in_listener)
        {
            const int64_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
            const int64_t capacity = AbsLength(io_targetLength);
            char text[24];
            int64_t length = 0;
            int64_t fullLength = 0;
            // The division rounds down, so a partial code unit at the end is not used: 25 bytes
            // with two-byte units give a room of 12 characters.
            if (!DtTimeText(in_hour, in_minute, in_second, in_fraction, in_precision, capacity / unit, text, length,
                            fullLength, in_listener, nullptr == io_target))
            {
                return;
            }
            io_targetLength = fullLength * unit;
            if (nullptr == io_target)
            {
                return;
            }
            if (!DtWide(text, length, io_target, length * unit, in_encoding))
            {
                in_listener.Post(DtOutOfRange());
                return;
            }
            // Compared in bytes, so a spare odd byte also leads here: 24 bytes written into 25 are
            // reported as 24, not as the full length.
            if (length * unit < capacity && length < fullLength)
            {
                io_targetLength = length * unit;
            }
        }

        void DateTimeTypesConversion::ConvertCTimestampToChar(const int16_t& in_year, const uint16_t& in_month,
                                                              const uint16_t& in_day, const uint16_t& in_hour,
                                                              const uint16_t& in_minute, const uint16_t& in_second,
                                                              const uint32_t& in_fraction, int16_t in_precision,
                                                              char* io_target, int64_t& io_targetLength,
                                                              IConversionListener& in_listener)
        {
            // The helper has already posted any error, so its result needs no handling. The
            // capacity is passed on as given, without the AbsLength step used for dates and times.
            DtTimestampText(in_year, in_month, in_day, in_hour, in_minute, in_second, in_fraction, in_precision,
                            io_target, io_targetLength, in_listener);
        }

        void DateTimeTypesConversion::ConvertCTimestampToWChar(const int16_t& in_year, const uint16_t& in_month,
                                                               const uint16_t& in_day, const uint16_t& in_hour,
                                                               const uint16_t& in_minute, const uint16_t& in_second,
                                                               const uint32_t& in_fraction, int16_t in_precision,
                                                               void* io_target, int64_t& io_targetLength,
                                                               const EncodingType& in_encoding,
                                                               IConversionListener& in_listener)
        {
            const int64_t capacity = io_targetLength;
            // The longest text has 31 characters; a larger room behaves alike, so the scratch text
            // stays on the stack whatever the capacity.
            char scratch[40];
            // A byte count is used here as a character count. That refuses nothing that could fit,
            // because a code unit takes at least one byte; the exact check in bytes follows once
            // the length is known. The limit of 32 also keeps the helper's terminator inside
            // scratch.
            int64_t length = (capacity > 32) ? 32 : capacity;
            if (!DtTimestampText(in_year, in_month, in_day, in_hour, in_minute, in_second, in_fraction, in_precision,
                                 scratch, length, in_listener))
            {
                return;
            }
            const int64_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
            // With two-byte units, 23 characters need 46 bytes: a capacity of 40 passes the helper
            // but is refused here.
            if (length * unit > capacity)
            {
                in_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION_ERR());
                return;
            }
            if (nullptr != io_target && !DtWide(scratch, length, io_target, length * unit, in_encoding))
            {
                in_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION_ERR());
                return;
            }
            // Stored last, so each error path above leaves the caller's length as it was.
            io_targetLength = length * unit;
        }
    }
}
