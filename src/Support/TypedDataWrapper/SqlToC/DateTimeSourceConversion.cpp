/*
 * Converts date, time and timestamp values to narrow or wide text and to the C date and time
 * structures. For text, a Format method builds the whole string in a local buffer and marks where
 * its fraction digits start, and PlaceText then checks the room, cuts digits if it may, copies or
 * widens, and reports what was lost. There io_targetLength holds the capacity in bytes on entry
 * and the full text length in bytes on return. The structure conversions set the length, fill a
 * local and store it when the target is not null; where a non-zero part is dropped that must be
 * reported, they post a warning after the store.
 */
#include "Support/TypedDataWrapper/SqlToC/DateTimeSourceFunctors.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            namespace
            {
                // Nanoseconds in one second; a remainder by it has at most nine digits.
                const uint32_t NANOSECONDS = 1000000000u;
                const int16_t MAX_FRACTION_DIGITS = 9;

                /// A source column's fraction precision within 0 to 9.
                int16_t ClampPrecision(int16_t in_precision)
                {
                    // For example -1 becomes 0 and 12 becomes 9. AppendFraction copies this many
                    // digits out of nine, so a larger value would read past them.
                    return (in_precision < 0)
                               ? 0
                               : ((MAX_FRACTION_DIGITS < in_precision) ? MAX_FRACTION_DIGITS : in_precision);
                }

                uint32_t PowerOfTen(int in_exponent)
                {
                    // The exponent must stay within 0 to 9: 1000000000 fits 32 bits and the next
                    // power does not. Exponent 0 gives 1, and a remainder by 1 drops nothing.
                    uint32_t power = 1;
                    for (int i = 0; i < in_exponent; ++i)
                    {
                        power *= 10;
                    }
                    return power;
                }

                /// The nine digits of a fraction in nanoseconds.
                void FractionDigits(uint32_t in_fraction, char (&out_digits)[10])
                {
                    // Zero padding keeps each digit in its decimal place: 5000000 becomes
                    // "005000000". The remainder limits the number to nine digits, which with the
                    // terminator fill the buffer exactly.
                    std::snprintf(out_digits, sizeof(out_digits), "%09u", in_fraction % NANOSECONDS);
                }

                /// "." and the first p digits, when p is above 0 and the fraction is shown.
                size_t AppendFraction(uint32_t in_fraction, int16_t in_precision, bool in_keepZero, char* out_text,
                                      size_t in_length, size_t& out_cutFrom)
                {
                    // A cut position equal to the length tells PlaceText that nothing may be cut.
                    // It holds for each text without a fraction.
                    out_cutFrom = in_length;
                    // A zero fraction is left out, point included, unless the caller's setting
                    // keeps it.
                    if ((0 == in_precision) || ((0 == in_fraction) && !in_keepZero))
                    {
                        return in_length;
                    }
                    char digits[10];
                    FractionDigits(in_fraction, digits);
                    out_text[in_length++] = '.';
                    // The mark lies after the point. With precision 3, "12:34:56.789" has its
                    // point at index 8, the mark at 9 and a length of 12.
                    out_cutFrom = in_length;
                    // Digits are cut, not rounded: 999999999 at precision 3 gives "999". The point
                    // has overwritten the terminator and no new one is written, so callers must go
                    // by the returned length.
                    std::memcpy(out_text + in_length, digits, static_cast<size_t>(in_precision));
                    return in_length + static_cast<size_t>(in_precision);
                }
            }

            size_t DateTimeTypesConversion::FormatDate(int16_t in_year, uint16_t in_month, uint16_t in_day,
                                                       char (&out_text)[TEXT_SIZE])
            {
                const int year = in_year;
                // The sign is printed apart from the number so that it does not use up one of the
                // four padded places: year -44 gives "-0044", where a plain %04d would give
                // "-044".
                const int written = std::snprintf(out_text, TEXT_SIZE, "%s%04d-%02u-%02u", (year < 0) ? "-" : "",
                                                  (year < 0) ? -year : year, static_cast<unsigned>(in_month),
                                                  static_cast<unsigned>(in_day));
                // snprintf returns the length the text needs, which is the length written only
                // while TEXT_SIZE can hold the longest text.
                return static_cast<size_t>(written);
            }

            size_t DateTimeTypesConversion::FormatTime(const TDWTime& in_value, int16_t in_precision,
                                                       char (&out_text)[TEXT_SIZE], size_t& out_cutFrom)
            {
                // The fields are printed as they come, without a range check. %02u sets a minimum
                // width, so a three-digit value makes the text longer instead of being cut.
                const int written =
                    std::snprintf(out_text, TEXT_SIZE, "%02u:%02u:%02u", static_cast<unsigned>(in_value.m_hour),
                                  static_cast<unsigned>(in_value.m_minute), static_cast<unsigned>(in_value.m_second));
                return AppendFraction(in_value.m_fraction, ClampPrecision(in_precision),
                                      ConversionUtilities::s_keepZeroTimeFraction, out_text,
                                      static_cast<size_t>(written), out_cutFrom);
            }

            size_t DateTimeTypesConversion::FormatTimestamp(const TDWTimestamp& in_value, int16_t in_precision,
                                                            char (&out_text)[TEXT_SIZE], size_t& out_cutFrom)
            {
                // The date comes first and its length is where the time part starts, overwriting
                // the date's terminator.
                size_t length = FormatDate(in_value.m_year, in_value.m_month, in_value.m_day, out_text);
                length += static_cast<size_t>(std::snprintf(
                    out_text + length, TEXT_SIZE - length, " %02u:%02u:%02u", static_cast<unsigned>(in_value.m_hour),
                    static_cast<unsigned>(in_value.m_minute), static_cast<unsigned>(in_value.m_second)));
                // The cut mark counts from the start of the whole text: "2024-01-02 03:04:05.123"
                // has 19 characters before the point, so the mark is 20 and the length 23. Whether
                // a zero fraction is kept has its own setting here, apart from the one for times.
                return AppendFraction(in_value.m_fraction, ClampPrecision(in_precision),
                                      ConversionUtilities::s_keepZeroTimestampFraction, out_text, length, out_cutFrom);
            }

            // Shared last step of the text conversions. in_capacity is taken by value because
            // callers pass the same variable for it and for io_targetLength, which is overwritten
            // before the capacity is used. in_cutFrom is the first character that may be dropped,
            // and in_fraction is read for TEXT_TIME alone.
            void DateTimeTypesConversion::PlaceText(const char* in_text, size_t in_length, size_t in_cutFrom,
                                                    TextKind in_kind, uint32_t in_fraction, void* io_target,
                                                    int64_t in_capacity, int64_t& io_targetLength, bool in_isWide,
                                                    EncodingType in_encoding, IConversionListener& io_listener)
            {
                const int64_t unit = in_isWide ? CodeUnitBytes(in_encoding) : 1;
                // Reports the full text in bytes without the terminator, even when the text is cut
                // or refused below, so a caller can size a buffer from it.
                io_targetLength = static_cast<int64_t>(in_length) * unit;
                if (nullptr == io_target)
                {
                    return;
                }
                const int64_t capacity = (TEXT_TIMESTAMP == in_kind) ? NonNegative(in_capacity) : Capacity(in_capacity);
                // Characters that fit before the terminator.
                const int64_t room = capacity / unit - 1;
                size_t kept = in_length;
                // The room is signed on purpose: a capacity of 0 gives -1, so even an empty text
                // would not fit. With two-byte units, 7 bytes hold 3 units and leave room for 2
                // characters.
                if (room < static_cast<int64_t>(in_length))
                {
                    // Only fraction digits may go; the point stays when all of them go.
                    if ((in_cutFrom < in_length) && (static_cast<int64_t>(in_cutFrom) <= room))
                    {
                        // For "12:34:56.789" with its mark at 9, a capacity of 11 gives room 10
                        // and the text "12:34:56.7", and a capacity of 10 gives "12:34:56.".
                        kept = static_cast<size_t>(room);
                    }
                    else
                    {
                        // The same text with a capacity of 9 ends here: "12:34:56" alone would
                        // fit, but the mark at 9 is beyond the room of 8. The target is left
                        // unwritten.
                        PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                        return;
                    }
                }
                if (in_isWide)
                {
                    // The capacity passed on is in bytes, while kept counts characters.
                    if (!WidenText(in_text, kept, io_target, capacity, in_encoding, true))
                    {
                        PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                        return;
                    }
                }
                else
                {
                    // kept is at most capacity - 1 at this point, so the terminator fits.
                    std::memcpy(io_target, in_text, kept);
                    static_cast<char*>(io_target)[kept] = '\0';
                }
                bool truncated = false;
                // Times are compared with the source's nanoseconds, so digits hidden by the
                // column's precision count as well as digits cut for lack of room. A time shown
                // without any fraction gives no warning here.
                if ((TEXT_TIME == in_kind) && (in_cutFrom < in_length))
                {
                    // Any non-zero digit of the nanoseconds that the text does not show.
                    char digits[10];
                    FractionDigits(in_fraction, digits);
                    // kept - in_cutFrom is the number of digits shown, and kept is not below the
                    // mark here, so the subtraction cannot wrap. For 123456789 at precision 3 the
                    // loop starts at digit 3, finds '4' and reports truncation even in a large
                    // buffer. For 500000000 cut to ".5" it finds only zeros and stays silent.
                    for (size_t d = kept - in_cutFrom; d < 9; ++d)
                    {
                        truncated = truncated || ('0' != digits[d]);
                    }
                }
                else if (TEXT_TIMESTAMP == in_kind)
                {
                    // For timestamps any cut counts, even one that loses only zeros, while digits
                    // hidden by the precision do not.
                    truncated = kept < in_length;
                }
                if (truncated)
                {
                    // Posted after the copy, so the shortened text is already in place. Dates do
                    // not get this far when short of room, as they have nothing to cut.
                    PostStringTruncation(io_listener);
                }
            }

            void DateTimeTypesConversion::ConvertDateToChar(const int16_t& in_year, const uint16_t& in_month,
                                                            const uint16_t& in_day, void* io_target,
                                                            int64_t& io_targetLength, IConversionListener& io_listener)
            {
                // An invalid date is refused before anything is written, so both the target and
                // the caller's length stay as they were.
                if (!TDWDate::Validate(in_year, in_month, in_day))
                {
                    io_listener.Post(*ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
                    return;
                }
                char text[TEXT_SIZE];
                const size_t length = FormatDate(in_year, in_month, in_day, text);
                // Passing the length as the cut mark makes the date all or nothing. The encoding
                // plays no part for narrow text, whose unit is one byte.
                PlaceText(text, length, length, TEXT_DATE, 0, io_target, io_targetLength, io_targetLength, false,
                          ENC_UTF_8, io_listener);
            }

            void DateTimeTypesConversion::ConvertDateToWChar(const int16_t& in_year, const uint16_t& in_month,
                                                             const uint16_t& in_day, void* io_target,
                                                             int64_t& io_targetLength, EncodingType in_encoding,
                                                             IConversionListener& io_listener)
            {
                // The same check as for narrow text, also made before the length is touched.
                if (!TDWDate::Validate(in_year, in_month, in_day))
                {
                    io_listener.Post(*ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
                    return;
                }
                char text[TEXT_SIZE];
                const size_t length = FormatDate(in_year, in_month, in_day, text);
                // The wide flag makes PlaceText count the length in bytes of in_encoding's code
                // units: a ten-character date takes 20 bytes with two-byte units.
                PlaceText(text, length, length, TEXT_DATE, 0, io_target, io_targetLength, io_targetLength, true,
                          in_encoding, io_listener);
            }

            void DateTimeTypesConversion::ConvertTimeToChar(const uint16_t& in_hour, const uint16_t& in_minute,
                                                            const uint16_t& in_second, const uint32_t& in_fraction,
                                                            int16_t in_precision, void* io_target,
                                                            int64_t& io_targetLength, IConversionListener& io_listener)
            {
                // The separate fields are gathered into one value because FormatTime takes a
                // TDWTime.
                TDWTime time;
                time.m_hour = in_hour;
                time.m_minute = in_minute;
                time.m_second = in_second;
                time.m_fraction = in_fraction;
                char text[TEXT_SIZE];
                size_t cutFrom = 0;
                const size_t length = FormatTime(time, in_precision, text, cutFrom);
                // The raw nanoseconds go along with the text, so that PlaceText can see digits
                // that the precision kept out of it.
                PlaceText(text, length, cutFrom, TEXT_TIME, in_fraction, io_target, io_targetLength, io_targetLength,
                          false, ENC_UTF_8, io_listener);
            }

            void DateTimeTypesConversion::ConvertTimeToWChar(const uint16_t& in_hour, const uint16_t& in_minute,
                                                             const uint16_t& in_second, const uint32_t& in_fraction,
                                                             int16_t in_precision, void* io_target,
                                                             int64_t& io_targetLength, EncodingType in_encoding,
                                                             IConversionListener& io_listener)
            {
                TDWTime time;
                time.m_hour = in_hour;
                time.m_minute = in_minute;
                time.m_second = in_second;
                time.m_fraction = in_fraction;
                char text[TEXT_SIZE];
                size_t cutFrom = 0;
                const size_t length = FormatTime(time, in_precision, text, cutFrom);
                // The cut mark counts characters, not bytes, so the same value serves narrow and
                // wide text.
                PlaceText(text, length, cutFrom, TEXT_TIME, in_fraction, io_target, io_targetLength, io_targetLength,
                          true, in_encoding, io_listener);
            }

            void DateTimeTypesConversion::ConvertTimestampToChar(const TDWTimestamp& in_value, int16_t in_precision,
                                                                 void* io_target, int64_t& io_targetLength,
                                                                 IConversionListener& io_listener)
            {
                char text[TEXT_SIZE];
                size_t cutFrom = 0;
                const size_t length = FormatTimestamp(in_value, in_precision, text, cutFrom);
                // The length argument appears twice: its incoming value is copied as the capacity,
                // and the reference receives the text length.
                PlaceText(text, length, cutFrom, TEXT_TIMESTAMP, in_value.m_fraction, io_target, io_targetLength,
                          io_targetLength, false, ENC_UTF_8, io_listener);
            }

            void DateTimeTypesConversion::ConvertTimestampToWChar(const TDWTimestamp& in_value, int16_t in_precision,
                                                                  void* io_target, int64_t& io_targetLength,
                                                                  EncodingType in_encoding,
                                                                  IConversionListener& io_listener)
            {
                char text[TEXT_SIZE];
                size_t cutFrom = 0;
                const size_t length = FormatTimestamp(in_value, in_precision, text, cutFrom);
                // Differs from the narrow form in the wide flag and the encoding alone, so a
                // change to the layout of the text belongs in FormatTimestamp.
                PlaceText(text, length, cutFrom, TEXT_TIMESTAMP, in_value.m_fraction, io_target, io_targetLength,
                          io_targetLength, true, in_encoding, io_listener);
            }

            void DateTimeTypesConversion::ConvertDateToTimestamp(const TDWDate& in_value, void* io_target,
                                                                 int64_t& io_targetLength)
            {
                io_targetLength = sizeof(CTimestamp);
                if (nullptr != io_target)
                {
                    // A date becomes midnight of that day. Nothing is lost, which is why this
                    // conversion has no listener.
                    const CTimestamp timestamp = {in_value.m_year, in_value.m_month, in_value.m_day, 0, 0, 0, 0};
                    Store(io_target, timestamp);
                }
            }

            void DateTimeTypesConversion::ConvertTimeToTime(const TDWTime& in_value, void* io_target,
                                                            int64_t& io_targetLength, IConversionListener& io_listener)
            {
                // Leap seconds (60 and 61) are times; the fraction is not checked, it is dropped.
                if ((24 <= in_value.m_hour) || (60 <= in_value.m_minute) || (62 <= in_value.m_second))
                {
                    // Refused before the length is set, so an invalid time changes neither the
                    // length nor the target.
                    io_listener.Post(*ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
                    return;
                }
                io_targetLength = sizeof(CTime);
                if (nullptr != io_target)
                {
                    const CTime time = {in_value.m_hour, in_value.m_minute, in_value.m_second};
                    Store(io_target, time);
                }
                // Tested outside the null check, so a caller that passes no target still gets the
                // warning.
                if (0 != in_value.m_fraction)
                {
                    PostFractionalTruncation(io_listener, CONV_FRACTIONAL_ROUNDED_DOWN);
                }
            }

            void DateTimeTypesConversion::ConvertTimeToTimestamp(const TDWTime& in_value, int16_t in_precision,
                                                                 void* io_target, int64_t& io_targetLength,
                                                                 IConversionListener& io_listener)
            {
                // Set before the precision check, so the length is reported even when the
                // precision is refused.
                io_targetLength = sizeof(CTimestamp);
                // The application's precision becomes a power of ten: outside 0 to 9 it is refused.
                if ((in_precision < 0) || (MAX_FRACTION_DIGITS < in_precision))
                {
                    io_listener.Post(*ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION());
                    return;
                }
                // The digits beyond the precision: 123456789 at precision 3 is divided by 1000000,
                // so 456789 is dropped and 123000000 stays.
                const uint32_t dropped = in_value.m_fraction % PowerOfTen(MAX_FRACTION_DIGITS - in_precision);
                if (nullptr != io_target)
                {
                    // A time carries no date, so today's date in the local time zone fills that
                    // part. The result therefore depends on the day of the call.
                    const std::time_t now = std::time(nullptr);
                    std::tm local;
                    std::memset(&local, 0, sizeof(local));
                    // localtime_r fills the caller's own structure, not a shared static one, so
                    // concurrent conversions do not disturb each other.
                    localtime_r(&now, &local);
                    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become the year
                    // 2024 and month 1.
                    const CTimestamp timestamp = {static_cast<int16_t>(local.tm_year + 1900),
                                                  static_cast<uint16_t>(local.tm_mon + 1),
                                                  static_cast<uint16_t>(local.tm_mday),
                                                  in_value.m_hour,
                                                  in_value.m_minute,
                                                  in_value.m_second,
                                                  in_value.m_fraction - dropped};
                    Store(io_target, timestamp);
                }
                if (0 != dropped)
                {
                    PostFractionalTruncation(io_listener, CONV_FRACTIONAL_ROUNDED_DOWN);
                }
            }

            void DateTimeTypesConversion::ConvertTimestampToDate(const TDWTimestamp& in_value, void* io_target,
                                                                 int64_t& io_targetLength,
                                                                 IConversionListener& io_listener)
            {
                io_targetLength = sizeof(CDate);
                if (nullptr != io_target)
                {
                    const CDate date = {in_value.m_year, in_value.m_month, in_value.m_day};
                    Store(io_target, date);
                }
                // Any non-zero part of the time counts as a loss; a timestamp at exact midnight
                // converts without a warning.
                if ((0 != in_value.m_hour) || (0 != in_value.m_minute) || (0 != in_value.m_second) ||
                    (0 != in_value.m_fraction))
                {
                    PostFractionalTruncation(io_listener, CONV_FRACTIONAL_ROUNDED_DOWN);
                }
            }

            void DateTimeTypesConversion::ConvertTimestampToTime(const TDWTimestamp& in_value, void* io_target,
                                                                 int64_t& io_targetLength,
                                                                 IConversionListener& io_listener)
            {
                io_targetLength = sizeof(CTime);
                if (nullptr != io_target)
                {
                    const CTime time = {in_value.m_hour, in_value.m_minute, in_value.m_second};
                    Store(io_target, time);
                }
                // Losing the date part is not reported, only a non-zero fraction is.
                if (0 != in_value.m_fraction)
                {
                    PostFractionalTruncation(io_listener, CONV_FRACTIONAL_ROUNDED_DOWN);
                }
            }

            void DateTimeTypesConversion::ConvertTimestampToTimestamp(const TDWTimestamp& in_value,
                                                                      int16_t in_precision, void* io_target,
                                                                      int64_t& io_targetLength,
                                                                      IConversionListener& io_listener)
            {
                io_targetLength = sizeof(CTimestamp);
                // The precision is clamped here, where ConvertTimeToTimestamp refuses it: -1 acts
                // as 0 and drops the whole fraction, and 12 acts as 9 and drops nothing.
                const uint32_t dropped =
                    in_value.m_fraction % PowerOfTen(MAX_FRACTION_DIGITS - ClampPrecision(in_precision));
                if (nullptr != io_target)
                {
                    // dropped is a remainder of the fraction and so not larger than it, which
                    // keeps the unsigned subtraction from wrapping.
                    const CTimestamp timestamp = {in_value.m_year,
                                                  in_value.m_month,
                                                  in_value.m_day,
                                                  in_value.m_hour,
                                                  in_value.m_minute,
                                                  in_value.m_second,
                                                  in_value.m_fraction - dropped};
                    Store(io_target, timestamp);
                }
                if (0 != dropped)
                {
                    PostFractionalTruncation(io_listener, CONV_FRACTIONAL_ROUNDED_DOWN);
                }
            }

            // Writes a time as a packed ten-byte image with its full fraction. On entry
            // io_targetLength must hold the capacity.
            void FixedTypesConversion::ConvertToTDWTime(const void* in_source, int64_t /*in_sourceLength*/,
                                                        void* io_target, int64_t& io_targetLength,
                                                        IConversionListener& io_listener)
            {
                // Three two-byte fields and one four-byte fraction: 2 + 2 + 2 + 4.
                const int64_t imageSize = 10;
                // Checked before the null test, so a caller asking for the length alone must also
                // pass at least 10. On refusal the length stays unchanged.
                if (io_targetLength < imageSize)
                {
                    PostNumericOutOfRange(io_listener, CONV_OVERFLOW_INVALID);
                    return;
                }
                io_targetLength = imageSize;
                if (nullptr == io_target)
                {
                    return;
                }
                const TDWTime time = Load<TDWTime>(in_source);
                // The fields are copied one by one to offsets 0, 2, 4 and 6, because a structure
                // would normally have two padding bytes before the four-byte fraction. Each field
                // keeps the byte order of the machine.
                unsigned char image[10];
                std::memcpy(image, &time.m_hour, 2);
                std::memcpy(image + 2, &time.m_minute, 2);
                std::memcpy(image + 4, &time.m_second, 2);
                std::memcpy(image + 6, &time.m_fraction, 4);
                std::memcpy(io_target, image, sizeof(image));
            }
        }
    }
}
