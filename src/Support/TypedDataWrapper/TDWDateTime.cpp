/*
 * Parses, checks, formats and hashes date, time and timestamp values held in small fixed-layout
 * structs. Text goes through DtParseTime and DtReadDigits, which tell a wrong shape (DT_FORMAT)
 * from wrong content (DT_VALUE); Set turns either into an exception or, with throwing off, into
 * marker fields that Validate refuses. Parsing does no calendar or clock range check: the text
 * constructors add it after Set, and with throwing off the caller has to ask. TDWTimestamp reuses
 * the date and time code for checking and printing. Hashing reads raw struct bytes, so the field
 * layout matters.
 */
#include "Support/TypedDataWrapper/TDWDateTime.h"

#include "Support/FoundationToolsDecl.h"
#include "Support/TypedDataWrapper/MurmurHashUtility.h"
#include "TDWThrow.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace Kadro
{
    namespace Support
    {
        // Index 0 is a filler so that months 1 to 12 index the table directly; TDWDate::Validate
        // checks the month before it reads here.
        const uint16_t MONTH_DAYS[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const uint16_t MONTH_DAYS_LEAP[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

        // Hash reads these structs as raw bytes with fixed lengths, so a changed layout has to
        // stop the build.
        static_assert(sizeof(TDWDate) == 6, "date layout: year, month, day");
        static_assert(sizeof(TDWTime) == 12, "time layout: hour, minute, second, padding, fraction");
        // Six 16-bit fields fill 12 bytes, which puts the 32-bit fraction on a 4-byte boundary
        // without padding, so the 16 hashed bytes are field data alone.
        static_assert(sizeof(TDWTimestamp) == 16, "timestamp layout: six 16-bit fields, fraction");

        namespace
        {
            // Marker values for the fields of an unreadable text. Both lie outside the ranges
            // Validate accepts, so a failed parse cannot pass for midnight.
            const uint16_t DT_MAX16 = 65535;
            const uint32_t DT_MAX32 = 4294967295u;

            // The two kinds of failure are kept apart because Set maps them to different error
            // codes.
            enum DtFailure
            {
                DT_OK,
                DT_FORMAT,
                DT_VALUE
            };

            inline bool DtIsDigit(char in_c)
            {
                return in_c >= '0' && in_c <= '9';
            }

            // Fixed-width decimal field; false on a non-digit.
            bool DtReadDigits(const char* in_text, size_t in_count, uint32_t& out_value)
            {
                // No overflow test: callers here pass at most 9 digits, and 999999999 fits in 32
                // bits. out_value is written on success alone.
                uint32_t value = 0;
                for (size_t i = 0; i < in_count; ++i)
                {
                    if (!DtIsDigit(in_text[i]))
                    {
                        return false;
                    }
                    value = value * 10 + static_cast<uint32_t>(in_text[i] - '0');
                }
                out_value = value;
                return true;
            }

            // HH:MM:SS[.f{1,9}] of 8..18 characters; no range check.
            DtFailure DtParseTime(const char* in_text, size_t in_length, uint16_t& out_hour, uint16_t& out_minute,
                                  uint16_t& out_second, uint32_t& out_fraction)
            {
                // 8 is HH:MM:SS, 18 is that plus a point and nine digits. This has to come first,
                // since the fixed positions below are read without further length checks.
                if (in_length < 8 || in_length > 18)
                {
                    return DT_FORMAT;
                }
                if (':' != in_text[2] || ':' != in_text[5])
                {
                    return DT_FORMAT;
                }
                uint32_t hour = 0;
                uint32_t minute = 0;
                uint32_t second = 0;
                // The parts are gathered in locals and stored together at the end, so a failure
                // part way does not leave a half-changed time.
                if (!DtReadDigits(in_text, 2, hour) || !DtReadDigits(in_text + 3, 2, minute) ||
                    !DtReadDigits(in_text + 6, 2, second))
                {
                    return DT_VALUE;
                }
                uint32_t fraction = 0;
                if (in_length > 8)
                {
                    if ('.' != in_text[8])
                    {
                        return DT_VALUE;
                    }
                    // A lone trailing point, as in "12:34:56.", gives length 9 and so 0 digits,
                    // which is refused.
                    size_t digits = in_length - 9;
                    if (0 == digits || !DtReadDigits(in_text + 9, digits, fraction))
                    {
                        return DT_VALUE;
                    }
                    // Scales the fraction to billionths: .5 is read as 5 with one digit, and eight
                    // rounds make it 500000000.
                    for (size_t i = digits; i < 9; ++i)
                    {
                        fraction *= 10;
                    }
                }
                out_hour = static_cast<uint16_t>(hour);
                out_minute = static_cast<uint16_t>(minute);
                out_second = static_cast<uint16_t>(second);
                out_fraction = fraction;
                return DT_OK;
            }

            bool DtIsLeapYear(int in_year)
            {
                // Historical numbering: year -1 is tested as 0.
                int year = (in_year < 0) ? in_year + 1 : in_year;
                // 1900 is divisible by 100 but not by 400 and is a common year; 2000 is a leap
                // year. With the shift above, -1 and -5 are leap years, being tested as 0 and -4.
                return (0 == year % 4 && 0 != year % 100) || 0 == year % 400;
            }

            // Shared by TDWTime and TDWTimestamp, so both accept the same clock range. Seconds up
            // to 61 leave room for leap seconds.
            bool DtTimeFieldsValid(uint16_t in_hour, uint16_t in_minute, uint16_t in_second, uint32_t in_fraction)
            {
                return in_hour <= 23 && in_minute <= 59 && in_second <= 61 && in_fraction <= 999999999u;
            }

            // Copies a formatted text into a caller's buffer of known size, cut to fit.
            void DtCopyBounded(const char* in_text, char* out_buffer, size_t in_size)
            {
                size_t length = std::strlen(in_text);
                // in_size must be at least 1: one byte is kept for the terminator, and in_size - 1
                // would wrap for 0.
                if (length >= in_size)
                {
                    length = in_size - 1;
                }
                std::memcpy(out_buffer, in_text, length);
                out_buffer[length] = '\0';
            }
        }

        // Date -------------------------------------------------------------------------------

        bool TDWDate::Validate(int16_t in_year, uint16_t in_month, uint16_t in_day)
        {
            // There is no year 0: the count goes from -1 to 1, which is the numbering DtIsLeapYear
            // expects.
            if (0 == in_year || in_year < -9999 || in_year > 9999)
            {
                return false;
            }
            if (in_month < 1 || in_month > 12 || 0 == in_day)
            {
                return false;
            }
            // The month was checked above, so the index is within the table. 2023-02-29 fails
            // against 28, 2024-02-29 passes against 29.
            const uint16_t* days = DtIsLeapYear(in_year) ? MONTH_DAYS_LEAP : MONTH_DAYS;
            return in_day <= days[in_month];
        }

        std::string TDWDate::ToString() const
        {
            char buffer[32];
            int year = m_year;
            // The sign is printed apart so that the zero padding covers four digits: -44 becomes
            // -0044, where %04d alone would give -044. Unchecked fields fit too;
            // -32768-65535-65535 takes 18 characters.
            std::snprintf(buffer, sizeof(buffer), "%s%04d-%02u-%02u", (year < 0) ? "-" : "", (year < 0) ? -year : year,
                          static_cast<unsigned>(m_month), static_cast<unsigned>(m_day));
            return buffer;
        }

        uint32_t TDWDate::Hash(const unsigned char* in_data, uint32_t in_seed)
        {
            return MurmurHashUtility::Hash(in_data, 6, in_seed);
        }

        // Time -------------------------------------------------------------------------------

        TDWTime::TDWTime() : m_hour(0), m_minute(0), m_second(0), m_fraction(0) {}

        TDWTime::TDWTime(const char* in_text, size_t in_length, bool in_throwOnError) :
            m_hour(0), m_minute(0), m_second(0), m_fraction(0)
        {
            // Set lets 25:00:00 through, because it checks no ranges. The test below catches that
            // when throwing is on; otherwise the caller has to use IsValid.
            Set(in_text, in_length, in_throwOnError);
            if (in_throwOnError && !IsValid())
            {
                TDW_THROW_SUPPORT(KD_ERR_INVALID_TIME_VALUE, kadro_wstring(std::string(in_text, in_length)));
            }
        }

        void TDWTime::Set(const char* in_text, size_t in_length, bool in_throwOnError)
        {
            // A null text keeps this starting value and so counts as a format failure.
            DtFailure failure = DT_FORMAT;
            if (nullptr != in_text)
            {
                failure = DtParseTime(in_text, in_length, m_hour, m_minute, m_second, m_fraction);
            }
            if (DT_OK == failure)
            {
                return;
            }
            if (in_throwOnError)
            {
                kadro_wstring text((nullptr == in_text) ? std::string() : std::string(in_text, in_length));
                if (DT_FORMAT == failure)
                {
                    TDW_THROW_SUPPORT(KD_ERR_INVALID_TIME_FORMAT, text);
                }
                TDW_THROW_SUPPORT(KD_ERR_INVALID_TIME_VALUE, text);
            }
            // With throwing off, the old contents are overwritten, so a reused object does not
            // keep its former time after a failed Set.
            m_hour = DT_MAX16;
            m_minute = DT_MAX16;
            m_second = DT_MAX16;
            m_fraction = DT_MAX32;
        }

        bool TDWTime::Validate(uint16_t in_hour, uint16_t in_minute, uint16_t in_second, uint32_t in_fraction)
        {
            return DtTimeFieldsValid(in_hour, in_minute, in_second, in_fraction);
        }

        // Writes a point and the first in_precision digits of the nine-digit fraction, cutting
        // rather than rounding, and returns the length without the terminator. 120000000 at
        // precision 3 gives .120 and returns 4.
        int TDWTime::AppendFractionString(uint32_t in_fraction, uint16_t in_precision, char* out_buffer,
                                          size_t in_bufferLength, bool in_keepZeroFraction)
        {
            KD_SUPPORT_ASSERT(nullptr != out_buffer);
            KD_SUPPORT_ASSERT(in_bufferLength > 0);
            // The buffer is terminated even when nothing is added, since the caller appends to a
            // text in place. With in_keepZeroFraction, a zero at precision 3 gives .000.
            if (0 == in_precision || (0 == in_fraction && !in_keepZeroFraction))
            {
                out_buffer[0] = '\0';
                return 0;
            }
            uint16_t precision = (in_precision > 9) ? 9 : in_precision;
            KD_SUPPORT_ASSERT(static_cast<size_t>(precision) + 2 <= in_bufferLength);
            char digits[16];
            // Leading zeros carry the place value: 5000000 prints as 005000000, so that precision
            // 3 yields .005.
            std::snprintf(digits, sizeof(digits), "%09u", static_cast<unsigned>(in_fraction));
            out_buffer[0] = '.';
            std::memcpy(out_buffer + 1, digits, precision);
            out_buffer[precision + 1] = '\0';
            return precision + 1;
        }

        std::string TDWTime::ToString(uint16_t in_precision, bool in_keepZeroFraction) const
        {
            char buffer[48];
            int length = std::snprintf(buffer, sizeof(buffer), "%02u:%02u:%02u", static_cast<unsigned>(m_hour),
                                       static_cast<unsigned>(m_minute), static_cast<unsigned>(m_second));
            AppendFractionString(m_fraction, in_precision, buffer + length, sizeof(buffer) - length,
                                 in_keepZeroFraction);
            return buffer;
        }

        uint32_t TDWTime::Hash(const unsigned char* in_data, uint32_t in_seed)
        {
            return MurmurHashUtility::Hash(in_data, 6, in_seed);
        }

        // Timestamp --------------------------------------------------------------------------

        TDWTimestamp::TDWTimestamp() :
            m_year(1900), m_month(1), m_day(1), m_hour(0), m_minute(0), m_second(0), m_fraction(0)
        {
        }

        // Delegating to the default constructor sets midnight first, so a text with a date and no
        // time ends as 00:00:00.
        TDWTimestamp::TDWTimestamp(const char* in_text, size_t in_length, bool in_throwOnError) : TDWTimestamp()
        {
            Set(in_text, in_length, in_throwOnError);
            if (in_throwOnError && !IsValid())
            {
                TDW_THROW_SUPPORT(KD_ERR_INVALID_TIMESTAMP_VALUE, kadro_wstring(std::string(in_text, in_length)));
            }
        }

        // Accepts a date, a date and a time parted by one blank, or a time alone, which takes
        // today's date. The routes meet in one time parse and one error exit.
        void TDWTimestamp::Set(const char* in_text, size_t in_length, bool in_throwOnError)
        {
            DtFailure failure = DT_OK;
            // The piece of text shown in the error: the whole text for a bad date, the rest from a
            // wrong separator on, or the time part.
            std::string parameter;
            const char* text = in_text;
            size_t length = (nullptr == in_text) ? 0 : in_length;

            // The time part and where it starts, once the date part (if any) is read.
            const char* timeText = nullptr;
            size_t timeLength = 0;
            bool hasTime = false;

            // From 7 characters on, the index signLength + 4 used below, at most 5, stays inside
            // the text.
            if (nullptr == text || length <= 6)
            {
                failure = DT_FORMAT;
                parameter.assign((nullptr == text) ? "" : std::string(text, length));
            }
            else
            {
                size_t signLength = ('-' == text[0]) ? 1 : 0;
                // Position 4 is a dash in 2024-03-01 and a digit in 12:34:56, which is how the two
                // are told apart. A leading minus moves the position by one.
                if ('-' != text[signLength + 4])
                {
                    // No date part: today's local date, the whole text is the time.
                    time_t now = std::time(nullptr);
                    struct tm local;
                    localtime_r(&now, &local);
                    int year = local.tm_year + 1900;
                    KD_SUPPORT_ASSERT(year <= 65535 && local.tm_mon >= 0 && local.tm_mon <= 11 && local.tm_mday >= 1 &&
                                      local.tm_mday <= 31);
                    m_year = static_cast<int16_t>(year);
                    m_month = static_cast<uint16_t>(local.tm_mon + 1);
                    m_day = static_cast<uint16_t>(local.tm_mday);
                    timeText = text;
                    timeLength = length;
                    hasTime = true;
                }
                else if (length < signLength + 10 || '-' != text[signLength + 7])
                {
                    // The length test stands before the test for the second dash and keeps that
                    // read in bounds.
                    failure = DT_FORMAT;
                    parameter.assign(text, length);
                }
                else
                {
                    uint32_t year = 0;
                    uint32_t month = 0;
                    uint32_t day = 0;
                    const char* date = text + signLength;
                    if (!DtReadDigits(date, 4, year) || !DtReadDigits(date + 5, 2, month) ||
                        !DtReadDigits(date + 8, 2, day))
                    {
                        failure = DT_VALUE;
                        parameter.assign(text, length);
                    }
                    else
                    {
                        // The sign is applied after the digits are read: -0044-03-15 gives 44 and
                        // then -44.
                        m_year = static_cast<int16_t>(signLength ? -static_cast<int>(year) : static_cast<int>(year));
                        m_month = static_cast<uint16_t>(month);
                        m_day = static_cast<uint16_t>(day);
                        size_t dateLength = signLength + 10;
                        if (length > dateLength)
                        {
                            if (' ' != text[dateLength])
                            {
                                failure = DT_FORMAT;
                                parameter.assign(text + dateLength, length - dateLength);
                            }
                            else
                            {
                                timeText = text + dateLength + 1;
                                timeLength = length - dateLength - 1;
                                hasTime = true;
                            }
                        }
                    }
                }
            }

            if (DT_OK == failure && hasTime)
            {
                // A date followed by one blank and nothing else counts as midnight.
                if (0 == timeLength)
                {
                    m_hour = 0;
                    m_minute = 0;
                    m_second = 0;
                    m_fraction = 0;
                }
                else
                {
                    failure = DtParseTime(timeText, timeLength, m_hour, m_minute, m_second, m_fraction);
                    if (DT_OK != failure)
                    {
                        parameter.assign(timeText, timeLength);
                    }
                }
            }

            if (DT_OK == failure)
            {
                return;
            }
            if (in_throwOnError)
            {
                if (DT_FORMAT == failure)
                {
                    TDW_THROW_SUPPORT(KD_ERR_INVALID_TIMESTAMP_FORMAT, kadro_wstring(parameter));
                }
                TDW_THROW_SUPPORT(KD_ERR_INVALID_TIMESTAMP_VALUE, kadro_wstring(parameter));
            }
            // 32767 is above the 9999 that Validate allows, so the date part is invalid as well as
            // the time part.
            m_year = 32767;
            m_month = DT_MAX16;
            m_day = DT_MAX16;
            m_hour = DT_MAX16;
            m_minute = DT_MAX16;
            m_second = DT_MAX16;
            m_fraction = DT_MAX32;
        }

        bool TDWTimestamp::Validate(const TDWTimestamp& in_value)
        {
            return TDWDate::Validate(in_value.m_year, in_value.m_month, in_value.m_day) &&
                   DtTimeFieldsValid(in_value.m_hour, in_value.m_minute, in_value.m_second, in_value.m_fraction);
        }

        // No buffer length is passed in, so this is a contract: out_buffer must hold in_precision
        // + 23 bytes, or 32 for a precision above 9.
        void TDWTimestamp::ToCharArray(char* out_buffer, uint16_t in_precision, bool in_keepZeroFraction) const
        {
            KD_SUPPORT_ASSERT(nullptr != out_buffer);
            // Formatted apart and cut to the caller's size, so that even an invalid value
            // (wider fields) never writes past the buffer.
            char text[96];
            TDWDate date = {m_year, m_month, m_day};
            TDWTime time;
            time.m_hour = m_hour;
            time.m_minute = m_minute;
            time.m_second = m_second;
            time.m_fraction = m_fraction;
            std::string dateText = date.ToString();
            std::string timeText = time.ToString(in_precision, in_keepZeroFraction);
            std::snprintf(text, sizeof(text), "%s %s", dateText.c_str(), timeText.c_str());
            // At precision 3, a sign, 19 characters, a point, 3 digits and the terminator make 25,
            // within the limit of 26. Above precision 9 the fraction stops at nine digits, so 9 +
            // 23 = 32 is enough.
            size_t size = (in_precision > 9) ? 32 : static_cast<size_t>(in_precision) + 23;
            DtCopyBounded(text, out_buffer, size);
        }

        std::string TDWTimestamp::ToString(uint16_t in_precision, bool in_keepZeroFraction) const
        {
            // Must stay at 32 bytes or more, the largest size ToCharArray cuts to.
            char buffer[40];
            ToCharArray(buffer, in_precision, in_keepZeroFraction);
            return buffer;
        }

        uint32_t TDWTimestamp::Hash(const unsigned char* in_data, uint32_t in_seed)
        {
            return MurmurHashUtility::Hash(in_data, 16, in_seed);
        }
    }
}
