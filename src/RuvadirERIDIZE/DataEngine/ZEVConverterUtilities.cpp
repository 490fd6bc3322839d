/*
 * Reads the server's text for dates, timestamps and money into typed values, and rewrites text
 * with other date styles, zones or currency signs into plainer forms. A timestamp first goes
 * through a fast reader for one fixed layout, and what that refuses goes to a general parser. The
 * parsers return a Failure instead of throwing; the public converters then either raise it or fill
 * the result with invalid markers. The date and zone rewriters answer text they do not recognise
 * with a length of 0 or with the whole text. No state is kept between calls.
 */
#include "DataEngine/ZEVConverterUtilities.h"

#include "Support/KadroThrow.h"
#include "Support/SupportError.h"
#include "Support/SupportException.h"
#include "Support/kadro_wstring.h"

#include <cstring>
#include <string>
#include <vector>

using namespace Kadro::Support;

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        namespace
        {
            // Two digits give at most 99 and nine fraction digits at most 999999999, so neither
            // marker can be mistaken for a field that was read.
            const uint16_t INVALID_FIELD = 0xFFFF;
            const uint32_t INVALID_FRACTION = 0xFFFFFFFFu;

            inline bool IsDigit(char in_char)
            {
                // The cast back to an unsigned byte wraps characters below '0' to large values, so
                // one comparison covers both ends: '/' gives 255 and ':' gives 10, both above 9.
                return static_cast<unsigned char>(static_cast<unsigned char>(in_char) - '0') <= 9;
            }

            inline uint16_t Digit(char in_char)
            {
                // No check is made here: a character that is not a digit gives a meaningless
                // number, which callers discard through their own IsDigit test.
                return static_cast<uint16_t>(static_cast<unsigned char>(in_char) - '0');
            }

            /// Two characters as a number; out_allDigits is cleared when either is not a digit.
            inline uint16_t TwoDigits(const char* in_text, bool& io_allDigits)
            {
                // The flag is only ever cleared, so one flag can run through several calls and be
                // tested once at the end. The number is computed either way and counts only while
                // the flag holds.
                io_allDigits = io_allDigits && IsDigit(in_text[0]) && IsDigit(in_text[1]);
                return static_cast<uint16_t>(Digit(in_text[0]) * 10 + Digit(in_text[1]));
            }

            /// What went wrong and which part of the text the message shows.
            struct Failure
            {
                // NO_FAILURE here means success, and the other two fields then have no meaning.
                SupportErrorType m_kind;
                // Offset and length within the text that was parsed; a count of 0 makes the
                // message show an empty part.
                size_t m_start;
                size_t m_count;
            };

            // Stands for success in Failure::m_kind, so no parser may report KD_ERR_MIN as a real
            // error.
            const SupportErrorType NO_FAILURE = KD_ERR_MIN;

            inline Failure Ok()
            {
                return Failure{NO_FAILURE, 0, 0};
            }

            /// Width of the year: 5 for a year of five digits (the server writes years above
            /// 9999 in full), which moves every later position by one; else 4.
            inline size_t YearWidth(const char* in_text, size_t in_length)
            {
                // The length test comes first because it guards the read of position 5.
                // "12024-02-29" has '4' at position 4 and '-' at position 5 and may be five wide;
                // "2024-02-29" has its '-' at position 4 and is four wide.
                if ((in_length > 5) && ('-' != in_text[4]) && ('-' == in_text[5]))
                {
                    for (size_t i = 0; i < 5; ++i)
                    {
                        if (!IsDigit(in_text[i]))
                        {
                            // Position 4 is known not to be '-', so with a width of 4 the caller's
                            // own separator check refuses the text.
                            return 4;
                        }
                    }
                    return 5;
                }
                return 4;
            }

            /// Reads the year, the month and the day of text whose separators are checked,
            /// writing each as it is read. False when a character is not a digit or a year of
            /// five digits does not fit below the invalid marker's year.
            template <typename Value>
            bool ReadDate(const char* in_text, size_t in_yearWidth, Value& out_value)
            {
                bool allDigits = true;
                // Wider than the field it ends in, so that five digits, up to 99999, can be
                // compared before they are narrowed.
                uint32_t year = 0;
                for (size_t i = 0; i < in_yearWidth; ++i)
                {
                    allDigits = allDigits && IsDigit(in_text[i]);
                    year = year * 10 + Digit(in_text[i]);
                }
                // Tested before anything is stored: a year at or above the marker would look like
                // a failed conversion to whoever reads the result.
                if (allDigits && (year >= static_cast<uint32_t>(ZEVConverterUtilities::INVALID_YEAR)))
                {
                    return false;
                }
                // The mask matters only when a character was not a digit and the sum is
                // meaningless; a year that passed the test above is unchanged by it.
                out_value.m_year = static_cast<int16_t>(year & 0x7FFF);
                // 0 or 1, added to each position after the year. In "12024-02-29" the month is
                // read from 6 and the day from 9 instead of 5 and 8.
                const size_t off = in_yearWidth - 4;
                out_value.m_month = TwoDigits(in_text + 5 + off, allDigits);
                out_value.m_day = TwoDigits(in_text + 8 + off, allDigits);
                // Only the digits are checked, not the calendar: a month of 13 is returned as 13.
                return allDigits;
            }

            // Checks the layout first and the digits second, so that a misplaced separator is a
            // format error and a wrong character inside a field a value error. On failure out_date
            // may already hold some fields; the caller overwrites them.
            Failure ParseDate(const char* in_text, size_t in_length, TDWDate& out_date)
            {
                const Failure whole = {KD_ERR_INVALID_DATE_FORMAT, 0, in_length};
                if (in_length < 10)
                {
                    return whole;
                }
                const size_t width = YearWidth(in_text, in_length);
                const size_t off = width - 4;
                // A five-digit year needs eleven characters, so the length is tested again before
                // the shifted separators are read.
                if ((in_length < 10 + off) || ('-' != in_text[4 + off]) || ('-' != in_text[7 + off]))
                {
                    return whole;
                }
                if (!ReadDate(in_text, width, out_date))
                {
                    return Failure{KD_ERR_INVALID_DATE_VALUE, 0, in_length};
                }
                // In a text of exactly ten characters these two are the day's digits, which
                // ReadDate has already checked, so only longer text can match. "0044-03-15 BC"
                // gives the year -44.
                if (('B' == in_text[in_length - 2]) && ('C' == in_text[in_length - 1]))
                {
                    out_date.m_year = static_cast<int16_t>(-out_date.m_year);
                }
                return Ok();
            }

            /// A zone offset at the end of the first in_length characters: "+hh" (the sign
            /// alone is checked), "+hh:mm" or "+hh:mm:ss". Returns its length, 0 for none.
            size_t ZoneLength(const char* in_text, size_t in_length)
            {
                // The caller must pass at least 3 characters, since the next test reads the third
                // from the end without a check and a shorter length would wrap around.
                auto isSign = [](char c) { return ('+' == c) || ('-' == c); };
                if (isSign(in_text[in_length - 3]))
                {
                    return 3;
                }
                // The server writes the minutes (and seconds) of offsets that are not whole hours.
                for (size_t fields = 2; fields <= 3; ++fields)
                {
                    // 6 characters for "+hh:mm" and 9 for "+hh:mm:ss".
                    const size_t zone = 3 * fields;
                    // At least one character must remain in front of the zone; the longer form
                    // would need even more, so the search ends here.
                    if (in_length < zone + 1)
                    {
                        break;
                    }
                    const char* start = in_text + in_length - zone;
                    bool matches = isSign(start[0]);
                    for (size_t f = 0; matches && (f < fields); ++f)
                    {
                        const char* field = start + 3 * f;
                        // Each field is three characters, a lead and two digits. The first lead is
                        // the sign tested above and the others must be colons: "+05:30" splits
                        // into "+05" and ":30".
                        matches = ((0 == f) || (':' == field[0])) && IsDigit(field[1]) && IsDigit(field[2]);
                    }
                    if (matches)
                    {
                        return zone;
                    }
                }
                return 0;
            }

            inline uint64_t Load8(const char* in_text)
            {
                // Copied because the text may start at any address. The masks used on the word
                // take the first character as its lowest byte, which holds on a little-endian
                // machine. Eight bytes must be readable.
                uint64_t word;
                std::memcpy(&word, in_text, sizeof(word));
                return word;
            }

            /// Bytes that are not digits where in_digitMask has 0xFF: a byte below '0' borrows
            /// from the next and one far above '9' carries into it, but either is marked itself.
            inline bool AllDigits(uint64_t in_word, uint64_t in_digitMask)
            {
                // After the subtraction a digit is 0 to 9. Adding 0x76 takes 9 to 0x7F, with the
                // top bit still clear, and 10 (from ':') to 0x80, which sets it. The plain offset
                // is tested as well, because a byte that is already 0x80 or more can lose its top
                // bit in the addition.
                const uint64_t offset = (in_word & in_digitMask) - (0x3030303030303030ULL & in_digitMask);
                return 0 == ((offset | (offset + (0x7676767676767676ULL & in_digitMask))) & in_digitMask &
                             0x8080808080808080ULL);
            }

            /// Byte i of the result: the two digits at bytes i and i + 1 of the word as a number
            /// (meaningful where both are digits).
            inline uint64_t DigitPairs(uint64_t in_word)
            {
                // The low half of an ASCII digit is its value, and the shift brings the following
                // digit down beside it: '2' and '9' give 2 * 10 + 9 = 29. Even two halves of 15
                // give only 165, so no byte spills into the next one, whatever the separators
                // hold.
                const uint64_t digits = in_word & 0x0F0F0F0F0F0F0F0FULL;
                return digits * 10 + (digits >> 8);
            }

            inline uint16_t PairAt(uint64_t in_pairs, unsigned in_at)
            {
                // in_at is the position of the pair's first digit within the loaded word, so 0 to
                // 6 name a full pair.
                return static_cast<uint16_t>((in_pairs >> (8 * in_at)) & 0xFF);
            }

            /// The form the server writes for a timestamp without zone, era or five-digit year:
            /// "yyyy-mm-dd hh:mm:ss" and an optional point with 1 to 9 digits. False for any other
            /// text, which takes the general reader; the fields are those it would give.
            bool ReadServerTimestamp(const char* in_text, size_t in_length, TDWTimestamp& out_timestamp)
            {
                // 19 is the text without a fraction and 29 the one with a point and nine digits.
                // The lower bound also keeps the three loads inside the text, as the last covers
                // characters 11 to 18. A null text arrives with length 0 and leaves here.
                if ((in_length < 19) || (in_length > 29))
                {
                    return false;
                }
                // "yyyy-mm-", "dd hh:mm", then ":ss" as the last three bytes of "hh:mm:ss".
                const uint64_t date = Load8(in_text);
                // The last two words overlap: "hh:mm" is checked in this one, so only the seconds,
                // the top two bytes of the next word, still need their digits tested.
                const uint64_t middle = Load8(in_text + 8);
                const uint64_t time = Load8(in_text + 11);
                // The separators are compared in place: '-' (0x2D) at characters 4 and 7, the
                // blank (0x20) at 10 and ':' (0x3A) at 13. The character at 16 is tested alone.
                // Nothing is written to out_timestamp until every check has passed, so the general
                // reader starts from an untouched result.
                if (((date & 0xFF0000FF00000000ULL) != 0x2D00002D00000000ULL) ||
                    !AllDigits(date, 0x00FFFF00FFFFFFFFULL) ||
                    ((middle & 0x0000FF0000FF0000ULL) != 0x00003A0000200000ULL) ||
                    !AllDigits(middle, 0xFFFF00FFFF00FFFFULL) || (':' != in_text[16]) ||
                    !AllDigits(time, 0xFFFF000000000000ULL))
                {
                    return false;
                }
                uint32_t fraction = 0;
                if (in_length > 19)
                {
                    // A point with nothing after it is left to the general reader, which reports
                    // it as a value error.
                    if (('.' != in_text[19]) || (20 == in_length))
                    {
                        return false;
                    }
                    // The length limit allows at most nine digits, so the sum stays within
                    // 999999999 and fits 32 bits.
                    for (size_t i = 20; i < in_length; ++i)
                    {
                        const unsigned digit = static_cast<unsigned char>(in_text[i]) - static_cast<unsigned>('0');
                        if (digit > 9)
                        {
                            return false;
                        }
                        fraction = fraction * 10 + digit;
                    }
                    static const uint32_t s_scale[10] = {1000000000, 100000000, 10000000, 1000000, 100000,
                                                         10000,      1000,      100,      10,      1};
                    // Scales to billionths of a second, indexed by the number of digits: ".5"
                    // makes the length 21, so index 1 turns 5 into 500000000. Index 0 is not
                    // reached, as a bare point was refused above.
                    fraction *= s_scale[in_length - 20];
                }
                const uint64_t datePairs = DigitPairs(date);
                const uint64_t middlePairs = DigitPairs(middle);
                // Pairs are picked by their place in each word: "2024-02-" has 20 at 0, 24 at 2
                // and 2 at 5, and the year is 20 * 100 + 24.
                out_timestamp.m_year = static_cast<int16_t>(PairAt(datePairs, 0) * 100 + PairAt(datePairs, 2));
                out_timestamp.m_month = PairAt(datePairs, 5);
                // In "dd hh:mm" the day starts at 0, the hour at 3 and the minute at 6.
                out_timestamp.m_day = PairAt(middlePairs, 0);
                out_timestamp.m_hour = PairAt(middlePairs, 3);
                out_timestamp.m_minute = PairAt(middlePairs, 6);
                out_timestamp.m_second = PairAt(DigitPairs(time), 6);
                out_timestamp.m_fraction = fraction;
                return true;
            }

            // Cuts the era and the zone off the end first, then reads date and time from the front
            // within the shortened length. The zone is dropped and not applied: "13:45:00+01"
            // keeps the hour 13. A failure may leave some fields written, which the caller
            // replaces with markers.
            Failure ParseTimestamp(const char* in_text, size_t in_length, TDWTimestamp& out_timestamp)
            {
                // With seven characters, four remain after an era is removed, which is still
                // enough for ZoneLength.
                if (in_length < 7)
                {
                    return Failure{KD_ERR_INVALID_TIMESTAMP_FORMAT, 0, in_length};
                }
                size_t length = in_length;
                const bool beforeCommonEra = ('B' == in_text[length - 2]) && ('C' == in_text[length - 1]);
                if (beforeCommonEra)
                {
                    // Three characters go, the two letters and the blank before them.
                    length -= 3;
                }
                // The era has to be gone first, because the server writes it after the offset, as
                // in "0044-03-15 12:00:00+01 BC", and ZoneLength looks only at the end.
                length -= ZoneLength(in_text, length);

                const size_t width = YearWidth(in_text, length);
                const size_t off = width - 4;
                const Failure head = {KD_ERR_INVALID_TIMESTAMP_FORMAT, 0, length};
                // in_length >= 7, so position 4 is inside the text even when length is shorter.
                if ('-' != in_text[4 + off])
                {
                    return head;
                }
                // Fewer characters than a full date remain. A bare date ends up here too: the
                // "-29" of "2024-02-29" is taken for a zone, which leaves 7 characters, and the
                // message shows "2024-02".
                if (length <= 9 + off)
                {
                    return head;
                }
                if ('-' != in_text[7 + off])
                {
                    return head;
                }
                if (!ReadDate(in_text, width, out_timestamp))
                {
                    return Failure{KD_ERR_INVALID_TIMESTAMP_VALUE, 0, length};
                }
                // Safe from overflow, since ReadDate only lets through years below the marker.
                if (beforeCommonEra)
                {
                    out_timestamp.m_year = static_cast<int16_t>(-out_timestamp.m_year);
                }

                const size_t spaceAt = 10 + off;
                // A date followed directly by a zone, such as "2024-02-29+01", has exactly the
                // date left. It is refused with an empty part in the message.
                if (length == spaceAt)
                {
                    return Failure{KD_ERR_INVALID_TIMESTAMP_FORMAT, 0, 0};
                }
                if (' ' != in_text[spaceAt])
                {
                    return Failure{KD_ERR_INVALID_TIMESTAMP_FORMAT, spaceAt, length - spaceAt};
                }
                const size_t timeAt = spaceAt + 1;
                // A blank with no time after it means midnight.
                if (length == timeAt)
                {
                    out_timestamp.m_hour = 0;
                    out_timestamp.m_minute = 0;
                    out_timestamp.m_second = 0;
                    out_timestamp.m_fraction = 0;
                    return Ok();
                }
                const Failure timeFormat = {KD_ERR_INVALID_TIMESTAMP_FORMAT, timeAt, length - timeAt};
                const Failure timeValue = {KD_ERR_INVALID_TIMESTAMP_VALUE, timeAt, length - timeAt};
                // 8 characters are "hh:mm:ss" and 18 add a point and nine digits. The lower bound
                // makes the fixed positions below readable, and the upper one keeps the fraction
                // within 32 bits.
                if ((length < timeAt + 8) || (length > timeAt + 18))
                {
                    return timeFormat;
                }
                if ((':' != in_text[timeAt + 2]) || (':' != in_text[timeAt + 5]))
                {
                    return timeFormat;
                }
                // Only noted here and judged at the returns below; a bad fraction found earlier
                // gives the same failure, so the order does not show.
                bool timeDigits = true;
                out_timestamp.m_hour = TwoDigits(in_text + timeAt, timeDigits);
                out_timestamp.m_minute = TwoDigits(in_text + timeAt + 3, timeDigits);
                out_timestamp.m_second = TwoDigits(in_text + timeAt + 6, timeDigits);

                const size_t pointAt = timeAt + 8;
                if (length == pointAt)
                {
                    out_timestamp.m_fraction = 0;
                    return timeDigits ? Ok() : timeValue;
                }
                if ('.' != in_text[pointAt])
                {
                    return timeValue;
                }
                // Between 0 and 9, because of the length limit above.
                const size_t digits = length - pointAt - 1;
                if (0 == digits)
                {
                    return timeValue;
                }
                uint32_t fraction = 0;
                for (size_t i = pointAt + 1; i < length; ++i)
                {
                    if (!IsDigit(in_text[i]))
                    {
                        return timeValue;
                    }
                    fraction = fraction * 10 + Digit(in_text[i]);
                }
                // Pads to nine places, so that the fraction counts billionths of a second: ".25"
                // is read as 25 and multiplied by ten seven times, giving 250000000.
                for (size_t i = digits; i < 9; ++i)
                {
                    fraction *= 10;
                }
                out_timestamp.m_fraction = fraction;
                return timeDigits ? Ok() : timeValue;
            }

            [[noreturn]] void Raise(const Failure& in_failure, const char* in_text)
            {
                // A null text was parsed with length 0 and so fails with a count of 0; the test
                // keeps that pointer out of the string's constructor.
                const std::string part = (0 == in_failure.m_count)
                                             ? std::string()
                                             : std::string(in_text + in_failure.m_start, in_failure.m_count);
                KDTHROW(
                    SupportException(SupportError(in_failure.m_kind), MakeLocalizableStringVec(kadro_wstring(part))));
            }

            bool IsNegativeMark(char in_char)
            {
                // Besides the minus sign, an opening bracket marks a negative amount, as in
                // "($1.50)". RewriteCurrency also uses this to tell a sign before the digits from
                // a separator.
                return ('(' == in_char) || ('-' == in_char) || ('[' == in_char);
            }
        }

        // The values stand with the declarations in the class. Before C++17 these definitions are
        // needed as well wherever a constant is bound to a reference or has its address taken.
        const int16_t ZEVConverterUtilities::INVALID_YEAR;
        const size_t ZEVConverterUtilities::RESTYLED_MAX;

        void ZEVConverterUtilities::ConvertStringToDate(const char* in_value, uint64_t in_length, TDWDate& out_date,
                                                        bool in_throwOnError)
        {
            // A null text counts as empty whatever length came with it, so it fails the first
            // length check and is never read.
            const size_t length = (nullptr == in_value) ? 0 : static_cast<size_t>(in_length);
            const Failure failure = ParseDate(in_value, length, out_date);
            if (NO_FAILURE == failure.m_kind)
            {
                return;
            }
            if (in_throwOnError)
            {
                Raise(failure, in_value);
            }
            // All fields are set, because the parser may have stored the year before it failed on
            // the month or day.
            out_date.m_year = INVALID_YEAR;
            out_date.m_month = INVALID_FIELD;
            out_date.m_day = INVALID_FIELD;
        }

        namespace
        {
            // Every timestamp text but the server's own form.
            __attribute__((noinline)) void ConvertOtherTimestamp(const char* in_value, size_t in_length,
                                                                 TDWTimestamp& out_timestamp, bool in_throwOnError)
            {
                // The pointer may be null here, but only with a length of 0, which the parser
                // refuses before it reads.
                const Failure failure = ParseTimestamp(in_value, in_length, out_timestamp);
                if (NO_FAILURE == failure.m_kind)
                {
                    return;
                }
                if (in_throwOnError)
                {
                    Raise(failure, in_value);
                }
                // Every field is overwritten, since a text with a good date and a bad time has
                // already stored its date.
                out_timestamp.m_year = ZEVConverterUtilities::INVALID_YEAR;
                out_timestamp.m_month = INVALID_FIELD;
                out_timestamp.m_day = INVALID_FIELD;
                out_timestamp.m_hour = INVALID_FIELD;
                out_timestamp.m_minute = INVALID_FIELD;
                out_timestamp.m_second = INVALID_FIELD;
                out_timestamp.m_fraction = INVALID_FRACTION;
            }
        }

        void ZEVConverterUtilities::ConvertStringToTimestamp(const char* in_value, uint64_t in_length,
                                                             TDWTimestamp& out_timestamp, bool in_throwOnError)
        {
            const size_t length = (nullptr == in_value) ? 0 : static_cast<size_t>(in_length);
            // The fast reader's refusal is not an error yet: text with a zone, an era or a
            // five-digit year is refused there and read properly by the general one.
            if (!ReadServerTimestamp(in_value, length, out_timestamp))
            {
                ConvertOtherTimestamp(in_value, length, out_timestamp, in_throwOnError);
            }
        }

        ZEVConverterUtilities::ZonelessText ZEVConverterUtilities::DropTimestampZone(const char* in_text,
                                                                                     uint64_t in_length)
        {
            // The fields are the length to keep, where the era starts and how long it is. This
            // value keeps everything and has no separate era.
            const ZonelessText whole = {in_length, in_length, 0};
            if (nullptr == in_text)
            {
                return whole;
            }
            // The length test keeps the subtraction from wrapping around on very short text.
            const bool beforeCommonEra = (in_length >= 3) && (0 == std::memcmp(in_text + in_length - 3, " BC", 3));
            const size_t length = static_cast<size_t>(in_length) - (beforeCommonEra ? 3 : 0);
            // A date, a time and at least "+hh": anything shorter is not the server's form.
            const size_t zone = (length >= 22) ? ZoneLength(in_text, length) : 0;
            // Without a zone the era already follows the time directly, so the text can be used as
            // it is, and no pieces need joining.
            if (0 == zone)
            {
                return whole;
            }
            // For "0044-03-15 12:00:00+01 BC" the zone is characters 19 to 21, which gives a head
            // of 19, a tail at 22 and a tail length of 3. The caller has to join the two parts;
            // without an era the head alone is the result.
            return ZonelessText{length - zone, length, beforeCommonEra ? 3u : 0u};
        }

        ZEVConverterUtilities::ZonelessText ZEVConverterUtilities::DropTimeZone(const char* in_text, uint64_t in_length)
        {
            // A time and at least "+hh": anything shorter is not the server's form.
            const size_t zone =
                ((nullptr != in_text) && (in_length >= 11)) ? ZoneLength(in_text, static_cast<size_t>(in_length)) : 0;
            // With no zone, or a null text, the head is the whole length. "13:45:00+01" has 11
            // characters and keeps 8.
            return ZonelessText{in_length - zone, in_length, 0};
        }

        namespace
        {
            inline bool IsLetter(char in_char)
            {
                // Setting this bit folds capitals onto small letters ('A' 0x41 becomes 'a' 0x61).
                // Bytes beyond ASCII fall outside the range whether char is signed or not.
                char const lower = static_cast<char>(in_char | 0x20);
                return (lower >= 'a') && (lower <= 'z');
            }

            char const MONTH_NAMES[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

            /// The month number (1 to 12) of the three letters at in_text, 0 for none.
            unsigned MonthOfName(char const* in_text)
            {
                for (unsigned m = 0; m < 12; ++m)
                {
                    // Compares only at steps of three, so letters that straddle two names, such as
                    // "anF", do not match. Case matters: "feb" gives 0.
                    if (0 == std::memcmp(in_text, MONTH_NAMES + 3 * m, 3))
                    {
                        return m + 1;
                    }
                }
                return 0;
            }

            /// Reads "hh:mm:ss" and an optional point with 1 to 9 digits from io_at; false (io_at
            /// anywhere) for anything else.
            bool ReadTime(char const* in_text, size_t in_end, size_t& io_at)
            {
                // The start is kept apart because io_at moves on. On success io_at stands just
                // behind the time, which is how the caller learns where it ends.
                size_t const at = io_at;
                if ((in_end < at + 8) || (':' != in_text[at + 2]) || (':' != in_text[at + 5]))
                {
                    return false;
                }
                // The digit positions in "hh:mm:ss"; 2 and 5 are the colons tested above.
                static size_t const DIGITS[] = {0, 1, 3, 4, 6, 7};
                for (size_t const i : DIGITS)
                {
                    if (!IsDigit(in_text[at + i]))
                    {
                        return false;
                    }
                }
                io_at = at + 8;
                if ((io_at < in_end) && ('.' == in_text[io_at]))
                {
                    size_t digits = 0;
                    while ((io_at + 1 + digits < in_end) && IsDigit(in_text[io_at + 1 + digits]))
                    {
                        ++digits;
                    }
                    // The same limit of nine digits as in the timestamp readers, so a rewritten
                    // time is not refused by them for its length.
                    if ((0 == digits) || (digits > 9))
                    {
                        return false;
                    }
                    // Past the point and its digits: "13:45:00.25" moves io_at by 8 + 3 = 11 in
                    // all.
                    io_at += 1 + digits;
                }
                return true;
            }

            /// Whether what is left from in_at is a zone as the server writes it after a time:
            /// a blank and its abbreviation ("CET", "-03", or none at all: a zone given as a POSIX
            /// offset, "+05:30", has an empty one), or, in the SQL and German forms, a numeric
            /// offset right after the seconds ("+05:30"). Nothing left is no zone.
            bool IsZoneTail(char const* in_text, size_t in_at, size_t in_end, bool in_numericAllowed)
            {
                if (in_at == in_end)
                {
                    return true;
                }
                if (' ' == in_text[in_at])
                {
                    // A second blank would mean that more than a zone follows, and the text is
                    // then refused rather than cut short.
                    for (size_t i = in_at + 1; i < in_end; ++i)
                    {
                        if (' ' == in_text[i])
                        {
                            return false;
                        }
                    }
                    return true;
                }
                // A sign with nothing behind it is no offset.
                if (!in_numericAllowed || (('+' != in_text[in_at]) && ('-' != in_text[in_at])) || (in_at + 1 == in_end))
                {
                    return false;
                }
                for (size_t i = in_at + 1; i < in_end; ++i)
                {
                    // The places of the colons are not checked, since the caller only needs to
                    // know that the rest can be dropped.
                    if (!IsDigit(in_text[i]) && (':' != in_text[i]))
                    {
                        return false;
                    }
                }
                return true;
            }

            /// Reads the year's digits from io_at: at least four (the server pads to four), at most
            /// ten (a year the readers refuse as a value, still shown whole).
            bool ReadYear(char const* in_text, size_t in_end, size_t& io_at, size_t& out_start, size_t& out_count)
            {
                // The start and count are given back instead of a number, so the digits can be
                // copied unchanged. The upper limit of ten also bounds the length of the rewritten
                // text.
                out_start = io_at;
                while ((io_at < in_end) && IsDigit(in_text[io_at]))
                {
                    ++io_at;
                }
                out_count = io_at - out_start;
                return (out_count >= 4) && (out_count <= 10);
            }
        }

        bool ZEVConverterUtilities::BeginsAsIsoDate(char const* in_text, size_t in_length)
        {
            size_t digits = 0;
            // Stops after five digits, the widest year the readers accept: in "123456-01-01" the
            // next character is then '6' and not '-', so the answer is false. A null text counts
            // no digits.
            while ((nullptr != in_text) && (digits < in_length) && (digits < 5) && IsDigit(in_text[digits]))
            {
                ++digits;
            }
            return (digits >= 4) && (digits < in_length) && ('-' == in_text[digits]);
        }

        bool ZEVConverterUtilities::BeginsAsOtherStyleDate(char const* in_text, size_t in_length)
        {
            // Both patterns below look at exactly the first ten characters, so this one test
            // covers all their reads.
            if ((nullptr == in_text) || (in_length < 10))
            {
                return false;
            }
            char const separator = in_text[2];
            // Two digits, a separator, two digits, the same separator and four year digits. An ISO
            // date cannot match, as the third character of its year is a digit and no separator.
            bool const numbered = IsDigit(in_text[0]) && IsDigit(in_text[1]) &&
                                  (('/' == separator) || ('.' == separator) || ('-' == separator)) &&
                                  IsDigit(in_text[3]) && IsDigit(in_text[4]) && (separator == in_text[5]) &&
                                  IsDigit(in_text[6]) && IsDigit(in_text[7]) && IsDigit(in_text[8]) &&
                                  IsDigit(in_text[9]);
            // A weekday, then "Feb 29" or "29 Feb". Any letters pass for the names here; only
            // RestyleDateTime compares the month with the real ones.
            bool const named = IsLetter(in_text[0]) && IsLetter(in_text[1]) && IsLetter(in_text[2]) &&
                               (' ' == in_text[3]) &&
                               ((IsLetter(in_text[4]) && IsLetter(in_text[5]) && IsLetter(in_text[6]) &&
                                 (' ' == in_text[7]) && IsDigit(in_text[8]) && IsDigit(in_text[9])) ||
                                (IsDigit(in_text[4]) && IsDigit(in_text[5]) && (' ' == in_text[6]) &&
                                 IsLetter(in_text[7]) && IsLetter(in_text[8]) && IsLetter(in_text[9])));
            return numbered || named;
        }

        // Finds where the year, month, day and time lie in the input and only then writes them in
        // ISO order. Every refusal returns 0 before the first write, so out_text is untouched by
        // text that is not recognised. The zone is checked but left out: "Thu Feb 29 13:45:00 2024
        // CET" becomes "2024-02-29 13:45:00" and returns 19.
        size_t ZEVConverterUtilities::RestyleDateTime(char const* in_text, size_t in_length, bool in_dayFirst,
                                                      char* out_text)
        {
            // The shortest is a date of "dd.mm.yyyy".
            if ((nullptr == in_text) || (in_length < 10))
            {
                return 0;
            }
            // The end of the text without its era. With the shortest input it can drop to 7, but
            // the era itself still backs the fixed reads below, and the year is read only up to
            // here.
            size_t end = in_length;
            bool const beforeCommonEra = (0 == std::memcmp(in_text + end - 3, " BC", 3));
            if (beforeCommonEra)
            {
                end -= 3;
            }
            char month[2];
            char day[2];
            size_t yearStart = 0;
            size_t yearCount = 0;
            size_t timeStart = 0;
            size_t timeEnd = 0;
            size_t at = 0;
            if (IsLetter(in_text[0]))
            {
                // Postgres: "Thu Feb 29 13:45:00 2024", or under DMY "Thu 29 Feb 13:45:00 2024";
                // a zone after the year.
                if ((end < 24) || !IsLetter(in_text[1]) || !IsLetter(in_text[2]) || (' ' != in_text[3]))
                {
                    return 0;
                }
                // The text itself shows the order, so in_dayFirst plays no part in this branch.
                // The name starts at 4 and the day at 8, or the day at 4 and the name at 7, with
                // the blank between them at 7 or 6.
                bool const nameFirst = IsLetter(in_text[4]);
                char const* const name = in_text + (nameFirst ? 4 : 7);
                char const* const digits = in_text + (nameFirst ? 8 : 4);
                unsigned const number = MonthOfName(name);
                if ((0 == number) || (' ' != in_text[nameFirst ? 7 : 6]) || (' ' != in_text[10]) ||
                    !IsDigit(digits[0]) || !IsDigit(digits[1]))
                {
                    return 0;
                }
                // Written out as two digits: 2 gives "02" and 12 gives "12".
                month[0] = static_cast<char>('0' + number / 10);
                month[1] = static_cast<char>('0' + number % 10);
                day[0] = digits[0];
                day[1] = digits[1];
                at = 11;
                timeStart = at;
                if (!ReadTime(in_text, end, at))
                {
                    return 0;
                }
                timeEnd = at;
                // In this form the year follows the time, so something must still come after it.
                if ((at >= end) || (' ' != in_text[at]))
                {
                    return 0;
                }
                ++at;
                // After a year a zone must be set off by a blank; a sign directly behind the
                // digits is refused.
                if (!ReadYear(in_text, end, at, yearStart, yearCount) || !IsZoneTail(in_text, at, end, false))
                {
                    return 0;
                }
            }
            else
            {
                // "mm/dd/yyyy" (SQL), "dd.mm.yyyy" (German), "mm-dd-yyyy" (Postgres dates); the day
                // first under DMY, and always in German. A time, then a zone, may follow.
                char const separator = in_text[2];
                if (!IsDigit(in_text[0]) || !IsDigit(in_text[1]) || !IsDigit(in_text[3]) || !IsDigit(in_text[4]) ||
                    (('/' != separator) && ('.' != separator) && ('-' != separator)) || (separator != in_text[5]))
                {
                    return 0;
                }
                bool const dayFirst = in_dayFirst || ('.' == separator);
                char const* const first = in_text;
                char const* const second = in_text + 3;
                // For "02/29/2024" without in_dayFirst the day is taken from position 3 and the
                // month from position 0; under DMY the two change places.
                std::memcpy(day, dayFirst ? first : second, 2);
                std::memcpy(month, dayFirst ? second : first, 2);
                at = 6;
                if (!ReadYear(in_text, end, at, yearStart, yearCount))
                {
                    return 0;
                }
                // A date alone leaves timeStart and timeEnd both 0, which is what suppresses the
                // time in the output.
                if (at < end)
                {
                    if (' ' != in_text[at])
                    {
                        return 0;
                    }
                    ++at;
                    timeStart = at;
                    if (!ReadTime(in_text, end, at) || !IsZoneTail(in_text, at, end, true))
                    {
                        return 0;
                    }
                    // IsZoneTail does not move the position, so it still marks the end of the
                    // seconds or fraction and the zone stays outside the copied range.
                    timeEnd = at;
                }
            }
            // At most 38 characters are written: 10 for the year, 6 for "-mm-dd", 19 for a blank
            // and a time with nine fraction digits, and 3 for the era. No terminating zero is
            // added; only the returned length marks the end.
            size_t out = 0;
            std::memcpy(out_text + out, in_text + yearStart, yearCount);
            out += yearCount;
            out_text[out++] = '-';
            out_text[out++] = month[0];
            out_text[out++] = month[1];
            out_text[out++] = '-';
            out_text[out++] = day[0];
            out_text[out++] = day[1];
            if (timeEnd > timeStart)
            {
                out_text[out++] = ' ';
                std::memcpy(out_text + out, in_text + timeStart, timeEnd - timeStart);
                out += timeEnd - timeStart;
            }
            // The era goes last, after any time, where the date and timestamp readers look for it.
            if (beforeCommonEra)
            {
                std::memcpy(out_text + out, " BC", 3);
                out += 3;
            }
            return out;
        }

        // Writes an optional '-', the digits and at most one '.', and returns the length. The
        // result is never longer than the input, since the sign and the point each stand for a
        // character that was there; the callers size their buffers by this. "($1,234.50)" becomes
        // "-1234.50".
        uint64_t ZEVConverterUtilities::RewriteCurrency(const char* in_text, uint64_t in_length, char* out_buffer,
                                                        int16_t in_fractionDigits)
        {
            const size_t length = (nullptr == in_text) ? 0 : static_cast<size_t>(in_length);
            bool negative = false;
            size_t digitCount = 0;
            for (size_t i = 0; i < length; ++i)
            {
                // A sign counts wherever it stands, before or after the symbol or at the very end,
                // so the whole text is searched first.
                negative = negative || IsNegativeMark(in_text[i]);
                digitCount += IsDigit(in_text[i]) ? 1 : 0;
            }

            // The last run of digits is the fraction when a separator stands before it with digits
            // ahead. Groups of the integral part always have three digits, so a run of any other
            // length is a fraction; a run of three is one only when its separator differs from the
            // one before the previous group ("1,234.567"); "1,234" stays an integer.
            size_t fractionStart = length;
            // With no fraction the start stays at the end of the text, and the copy loop below
            // then takes every digit as integral.
            size_t fractionLength = 0;
            size_t last = length;
            // Skips what follows the last digit, such as a closing bracket or a symbol written
            // behind the amount.
            while ((last > 0) && !IsDigit(in_text[last - 1]))
            {
                --last;
            }
            if (last > 0)
            {
                size_t runStart = last - 1;
                while ((runStart > 0) && IsDigit(in_text[runStart - 1]))
                {
                    --runStart;
                }
                // Comparing this run with digitCount tells whether any digits stand before it.
                const size_t run = last - runStart;
                const bool separated = (runStart > 0) && !IsNegativeMark(in_text[runStart - 1]);
                // A decimal separator: a point, a comma, or the end of a character of more bytes.
                const char before = separated ? in_text[runStart - 1] : '\0';
                const bool decimalMark =
                    ('.' == before) || (',' == before) || (0 != (static_cast<unsigned char>(before) & 0x80));
                bool isFraction = separated && (digitCount > run) && (3 != run);
                // A negative value means the number of fraction digits is not known, and the text
                // has to be judged by its runs and separators. From 0 up the value replaces the
                // guess made just above.
                if (in_fractionDigits >= 0)
                {
                    // The currency's own fraction digits decide: the server always prints all of
                    // them after its decimal separator, and none when it has none ("$1.000" is a
                    // thousand pesos, or one dinar).
                    isFraction = (0 < in_fractionDigits) && (static_cast<size_t>(in_fractionDigits) == run) &&
                                 separated && decimalMark;
                }
                else if (separated && (digitCount == run) && decimalMark)
                {
                    // Nothing before the separator but the symbol: "$.99" is 0.99.
                    isFraction = true;
                }
                else if (separated && (digitCount > run) && (3 == run))
                {
                    // The separator before this run, and the one before the previous run.
                    size_t sepStart = runStart - 1;
                    // A separator may be several bytes long, so it is walked back to the preceding
                    // digit. In "1,234.567" runStart is 6, and the walks give sepStart 5,
                    // prevStart 2 and prevSepStart 1.
                    while ((sepStart > 0) && !IsDigit(in_text[sepStart - 1]))
                    {
                        --sepStart;
                    }
                    size_t prevStart = sepStart;
                    while ((prevStart > 0) && IsDigit(in_text[prevStart - 1]))
                    {
                        --prevStart;
                    }
                    size_t prevSepStart = prevStart;
                    // In "$1,234" this reaches 0, since what stands before the first group is the
                    // symbol and not a separator. There is then nothing to compare with, and the
                    // amount stays an integer.
                    while ((prevSepStart > 0) && !IsDigit(in_text[prevSepStart - 1]))
                    {
                        --prevSepStart;
                    }
                    // The lengths are compared before the bytes, so the comparison reads only
                    // within both separators.
                    const size_t sepLength = runStart - sepStart;
                    const size_t prevSepLength = prevStart - prevSepStart;
                    // The previous separator counts only between two groups of digits.
                    const bool hasPrevious = (prevSepLength > 0) && (prevSepStart > 0) && (sepStart - prevStart == 3);
                    // "1,234.567" has ',' and then '.', so 567 is a fraction; "1,234,567" repeats
                    // its separator and stays 1234567.
                    isFraction =
                        hasPrevious && !((sepLength == prevSepLength) &&
                                         (0 == std::memcmp(in_text + sepStart, in_text + prevSepStart, sepLength)));
                }
                if (isFraction)
                {
                    fractionStart = runStart;
                    fractionLength = run;
                }
            }

            size_t out = 0;
            if (negative)
            {
                out_buffer[out++] = '-';
            }
            // Copies only digits, which drops the symbol, blanks and group separators, and the
            // decimal separator too if there is one.
            for (size_t i = 0; i < fractionStart; ++i)
            {
                if (IsDigit(in_text[i]))
                {
                    out_buffer[out++] = in_text[i];
                }
            }
            // The point replaces whatever decimal separator the text used. No zero is put before
            // it, so "$.99" comes out as ".99".
            if (0 != fractionLength)
            {
                out_buffer[out++] = '.';
                std::memcpy(out_buffer + out, in_text + fractionStart, fractionLength);
                out += fractionLength;
            }
            return out;
        }

        // Rewrites in place: io_length comes in as the length of the text and goes out as the
        // length of the result.
        void ZEVConverterUtilities::ConvertCurrencyStringToDecimal(char* io_text, uint64_t& io_length,
                                                                   int16_t in_fractionDigits)
        {
            if (nullptr == io_text)
            {
                io_length = 0;
                return;
            }
            // Built apart: a sign written first would overwrite digits not read yet.
            char small[256];
            std::vector<char> large;
            char* buffer = small;
            // Up to 256 characters fit the stack buffer; longer text takes the heap. The input's
            // length is enough, as the rewritten text does not grow.
            if (io_length > sizeof(small))
            {
                large.resize(static_cast<size_t>(io_length));
                buffer = large.data();
            }
            const uint64_t length = RewriteCurrency(io_text, io_length, buffer, in_fractionDigits);
            // It fits back for the same reason. No terminating zero is written, so the caller must
            // go by io_length.
            std::memcpy(io_text, buffer, static_cast<size_t>(length));
            io_length = length;
        }

        TDWExactNumericType ZEVConverterUtilities::ConvertCurrencyStringToNumeric(const char* in_text,
                                                                                  uint64_t in_length,
                                                                                  bool in_throwOnError,
                                                                                  int16_t in_fractionDigits)
        {
            // The length is set to 0 for a null text before it sizes the buffer.
            const uint64_t length = (nullptr == in_text) ? 0 : in_length;
            char small[256];
            std::vector<char> large;
            char* buffer = small;
            if (length > sizeof(small))
            {
                large.resize(static_cast<size_t>(length));
                buffer = large.data();
            }
            const uint64_t rewritten = RewriteCurrency(in_text, length, buffer, in_fractionDigits);
            // The rewriting itself reports no errors; whether text that is no valid number throws
            // is left to the numeric type, which gets the caller's choice.
            return TDWExactNumericType(buffer, static_cast<size_t>(rewritten), in_throwOnError);
        }
    }
}
