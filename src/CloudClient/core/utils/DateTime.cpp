/*
 * Parses date text in two layouts into microseconds since the epoch and formats such a value back
 * into text. DateTime hands the text to a parser that walks it one character at a time as a state
 * machine and fills a std::tm. The parser's outcome decides whether the DateTime is valid, and its
 * UTC answer decides whether the fields are converted as UTC or as local time. Formatting goes the
 * other way, through whole seconds and strftime. The Time functions wrap the platform's calendar
 * calls.
 */
#include "CloudClient/core/utils/DateTime.h"

#include "CloudClient/core/utils/Logging.h"

#include <chrono>
#include <cstring>

namespace Kiv
{
    namespace Utils
    {
        namespace
        {
            const char* const kTag = "DateTime";
            // Counted in bytes without the terminator; a text of exactly 100 still passes.
            const std::size_t kMaxLength = 100;

            // Classes of the C locale; bytes of 0x80 and above belong to none.
            bool IsLetter(char in_c)
            {
                unsigned char c = static_cast<unsigned char>(in_c);
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            }
            bool IsDigit(char in_c)
            {
                return in_c >= '0' && in_c <= '9';
            }
            bool IsWhite(char in_c)
            {
                unsigned char c = static_cast<unsigned char>(in_c);
                // The range 0x09 to 0x0D covers tab, line feed, vertical tab, form feed and
                // carriage return.
                return c == ' ' || (c >= 0x09 && c <= 0x0D);
            }
            /// field = field * 10 + digit, held below 10^8: a run of digits as long
            /// as a text may be cannot overflow, and leading zeros still read.
            void AddDigit(int& io_field, char in_digit)
            {
                // The field is at most 99999999 on entry, so next is at most 999999999, which fits
                // a 32-bit int.
                const int next = io_field * 10 + (in_digit - '0');
                io_field = next > 99999999 ? 99999999 : next;
            }

            char Lower(char in_c)
            {
                // Changes ASCII capitals only and does not depend on the locale.
                return (in_c >= 'A' && in_c <= 'Z') ? static_cast<char>(in_c - 'A' + 'a') : in_c;
            }

            /// The index of the three letters at in_text among in_names, or -1.
            int MatchName(const char* in_text, const char* const* in_names, int in_count)
            {
                // Reads three characters without a length check, so the caller must make sure they
                // lie inside the text. Letters after the third are not compared: "Monday" matches
                // "Mon".
                for (int n = 0; n < in_count; ++n)
                {
                    if (Lower(in_text[0]) == Lower(in_names[n][0]) && Lower(in_text[1]) == Lower(in_names[n][1]) &&
                        Lower(in_text[2]) == Lower(in_names[n][2]))
                    {
                        return n;
                    }
                }
                return -1;
            }

            // The position in this table is the tm_wday value, so Sunday must stay first.
            const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
            // The position is the zero-based tm_mon value: "Oct" is found at 9.
            const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

            // GMT, UTC and UCT count in capitals or small letters, judged by the first three
            // characters; what follows them is not looked at.
            bool IsUtcDesignation(const char* in_zone)
            {
                // Keeps the reads at positions 1 and 2 inside the text.
                if (std::strlen(in_zone) < 3)
                {
                    return false;
                }
                char a = Lower(in_zone[1]);
                char b = Lower(in_zone[2]);
                switch (in_zone[0])
                {
                case 'G':
                case 'g':
                    return a == 'm' && b == 't';
                case 'U':
                case 'u':
                    return (a == 't' && b == 'c') || (a == 'c' && b == 't');
                case 'Z':
                    return true;
                default:
                    return false;
                }
            }

            std::string Format(std::int64_t in_micros, const char* in_format)
            {
                // The division drops the part below a second: 1500000 microseconds become second
                // 1.
                std::time_t seconds = static_cast<std::time_t>(in_micros / 1000000);
                std::tm parts{};
                // Splits the time as UTC, so the text does not depend on the time zone of the
                // process.
                Time::GMTime(&parts, seconds);
                char buffer[100];
                // strftime returns 0 when the text and its terminator do not fit the 100 bytes,
                // and the caller then gets an empty string.
                std::size_t length = std::strftime(buffer, sizeof(buffer), in_format, &parts);
                return std::string(buffer, length);
            }
        }

        // Null is treated as empty text, so the parsers can index it without a check. The text is
        // not copied and must outlive the parser.
        DateParser::DateParser(const char* in_text) : m_toParse(in_text ? in_text : "")
        {
            // A negative value makes mktime work out by itself whether daylight saving applies,
            // which matters when the fields are converted as local time.
            m_parsedTimestamp.tm_isdst = -1;
        }

        // Both Parse methods call this first and give up when it returns false; the error flag
        // then records the failure, as no field has been read.
        bool DateParser::CheckLength()
        {
            std::size_t length = std::strlen(m_toParse);
            if (length > kMaxLength)
            {
                KIV_LOG_STREAM(Logging::LogLevel::Warn, kTag, "Incoming String to parse too long with len " << length);
                m_error = true;
                return false;
            }
            return true;
        }

        // Walks a text such as "Wed, 02 Oct 2002 08:05:09 GMT" once. m_state tells which field is
        // being read and s is the index where that field starts. A separator closes a field and
        // moves to the next state, and the loop ends with the text or at the first error. The
        // weekday is stored but not compared with the date.
        void RFC822DateParser::Parse()
        {
            if (!CheckLength())
            {
                return;
            }
            std::tm& t = m_parsedTimestamp;
            int year = 0;
            std::size_t s = 0;
            // The new field starts just after the separator at in_index, so i - s is the number of
            // characters read in the current field.
            auto next = [&](int in_state, std::size_t in_index)
            {
                m_state = in_state;
                s = in_index + 1;
            };
            for (std::size_t i = 0; m_toParse[i] && !m_error; ++i)
            {
                const char c = m_toParse[i];
                switch (m_state)
                {
                case 0: // day of week
                    if (c == ',')
                    {
                        // The comma at i can be read too, so two letters are enough to stay inside
                        // the text: for "Mo," the third character is the comma, which matches no
                        // name. Shorter fields are refused before MatchName reads.
                        int day = (i - s + 1 < 3) ? -1 : MatchName(m_toParse + s, kDays, 7);
                        if (day < 0)
                        {
                            m_error = true;
                            // Leaves the switch only; the loop condition then sees m_error and
                            // stops.
                            break;
                        }
                        t.tm_wday = day;
                        next(1, i);
                    }
                    else if (!IsLetter(c))
                    {
                        m_error = true;
                    }
                    break;
                case 1: // separator
                    if (IsWhite(c))
                    {
                        next(2, i);
                    }
                    else
                    {
                        m_error = true;
                    }
                    break;
                case 2: // day of month
                    // The width is not tested here, so "2" and "02" give the same day.
                    if (IsDigit(c))
                    {
                        AddDigit(t.tm_mday, c);
                    }
                    else if (IsWhite(c))
                    {
                        next(3, i);
                    }
                    else
                    {
                        m_error = true;
                    }
                    break;
                case 3: // month
                    if (IsWhite(c))
                    {
                        // Works like the weekday, with the white space at i as the character that
                        // may be read beyond the letters.
                        int month = (i - s + 1 < 3) ? -1 : MatchName(m_toParse + s, kMonths, 12);
                        if (month < 0)
                        {
                            m_error = true;
                            break;
                        }
                        t.tm_mon = month;
                        next(4, i);
                    }
                    else if (!IsLetter(c))
                    {
                        m_error = true;
                    }
                    break;
                case 4: // year: four digits, or two meaning 20yy
                    // The width is tested before the digits. "2002" gives 2002 - 1900 = 102 and
                    // "02" gives 2 + 100 = 102, the same tm_year. White space after another number
                    // of digits falls through to the error.
                    if (IsWhite(c) && i - s == 4)
                    {
                        t.tm_year = year - 1900;
                        next(5, i);
                    }
                    else if (IsWhite(c) && i - s == 2)
                    {
                        t.tm_year = year + 100;
                        next(5, i);
                    }
                    else if (IsDigit(c))
                    {
                        AddDigit(year, c);
                    }
                    else
                    {
                        m_error = true;
                    }
                    break;
                case 5: // hour
                case 6: // minute
                {
                    // Hour and minute share one rule: exactly two digits and then a colon, so
                    // "8:05" is an error. Moving to m_state + 1 leads from hour to minute and from
                    // minute to second.
                    int& field = m_state == 5 ? t.tm_hour : t.tm_min;
                    if (c == ':' && i - s == 2)
                    {
                        next(m_state + 1, i);
                    }
                    else if (IsDigit(c))
                    {
                        AddDigit(field, c);
                    }
                    else
                    {
                        m_error = true;
                    }
                    break;
                }
                case 7: // second
                    // The second must be followed by white space. A text that stops right after
                    // the digits stays in state 7 and fails the check after the loop.
                    if (IsWhite(c) && i - s == 2)
                    {
                        next(8, i);
                    }
                    else if (IsDigit(c))
                    {
                        AddDigit(t.tm_sec, c);
                    }
                    else
                    {
                        m_error = true;
                    }
                    break;
                case 8: // zone: letters only, the first five positions
                    // The position limit keeps the index into m_tz between 0 and 4. Other
                    // characters are skipped without an error, so the state stays 8 up to the end
                    // of the text.
                    if (IsLetter(c) && i - s <= 4)
                    {
                        m_tz[i - s] = c;
                    }
                    break;
                default:
                    m_error = true;
                    break;
                }
            }
            // Position 0 is filled only when the zone starts with a letter; otherwise m_utcAssumed
            // keeps the value it had.
            if (m_tz[0] != 0)
            {
                m_utcAssumed = IsUtcDesignation(m_tz);
            }
            // Catches a text that ends too early without a wrong character: "Wed, 02 Oct 2002"
            // ends in state 4.
            if (m_state != 8)
            {
                m_error = true;
            }
        }

        // Works like the RFC 822 parser on a text such as "2002-10-02T08:05:09Z". States 0 to 2
        // read the date, 3 to 5 the time, 6 the fraction, and 7 means that the closing Z was seen.
        // The year needs four digits and the other fields two, while the fraction may have any
        // length.
        void ISO_8601DateParser::Parse()
        {
            if (!CheckLength())
            {
                return;
            }
            std::tm& t = m_parsedTimestamp;
            int year = 0;
            int month = 0;
            std::size_t s = 0;
            auto next = [&](int in_state, std::size_t in_index)
            {
                m_state = in_state;
                s = in_index + 1;
            };
            for (std::size_t i = 0; m_toParse[i] && !m_error; ++i)
            {
                const char c = m_toParse[i];
                switch (m_state)
                {
                case 0:
                    // The year is collected in a local variable and converted once, when its width
                    // is known to be right: "2002" is stored as 102.
                    if (c == '-' && i - s == 4)
                    {
                        t.tm_year = year - 1900;
                        next(1, i);
                    }
                    else if (IsDigit(c))
                    {
                        AddDigit(year, c);
                    }
                    else
                    {
                        m_error = true;
                    }
                    break;
                case 1:
                    // tm_mon counts from zero, so "10" is stored as 9.
                    if (c == '-' && i - s == 2)
                    {
                        t.tm_mon = month - 1;
                        next(2, i);
                    }
                    else if (IsDigit(c))
                    {
                        AddDigit(month, c);
                    }
                    else
                    {
                        m_error = true;
                    }
                    break;
                case 2:
                    // Only a capital T separates date and time; a space or a small t is an error.
                    if (c == 'T' && i - s == 2)
                    {
                        next(3, i);
                    }
                    else if (IsDigit(c))
                    {
                        AddDigit(t.tm_mday, c);
                    }
                    else
                    {
                        m_error = true;
                    }
                    break;
                case 3:
                case 4:
                {
                    int& field = m_state == 3 ? t.tm_hour : t.tm_min;
                    if (c == ':' && i - s == 2)
                    {
                        next(m_state + 1, i);
                    }
                    else if (IsDigit(c))
                    {
                        AddDigit(field, c);
                    }
                    else
                    {
                        m_error = true;
                    }
                    break;
                }
                case 5:
                    // The second ends with Z or, if a fraction follows, with a dot; both need
                    // exactly two digits before them.
                    if (c == 'Z' && i - s == 2)
                    {
                        next(7, i);
                    }
                    else if (c == '.' && i - s == 2)
                    {
                        next(6, i);
                    }
                    else if (IsDigit(c))
                    {
                        AddDigit(t.tm_sec, c);
                    }
                    else
                    {
                        m_error = true;
                    }
                    break;
                // The digits only have to be digits: "09.123Z" and "09Z" give the same second.
                case 6: // fraction, dropped
                    if (c == 'Z')
                    {
                        next(7, i);
                    }
                    else if (!IsDigit(c))
                    {
                        m_error = true;
                    }
                    break;
                // Characters after the Z are skipped and do not change the outcome.
                case 7:
                    break;
                default:
                    m_error = true;
                    break;
                }
            }
            // A text without the closing Z fails, so a bare date such as "2002-10-02", which ends
            // in state 2, is not accepted.
            if (m_state != 7)
            {
                m_error = true;
            }
        }

        DateTime::DateTime(const std::string& in_text, DateFormat in_format)
        {
            // The parser stops at the first null character, so anything behind an embedded one is
            // not seen.
            ConvertTimestampStringToTimePoint(in_text.c_str(), in_format);
        }

        DateTime::DateTime(const char* in_text, DateFormat in_format)
        {
            ConvertTimestampStringToTimePoint(in_text, in_format);
        }

        DateTime DateTime::Now()
        {
            auto now = std::chrono::system_clock::now().time_since_epoch();
            // The cast to microseconds drops the finer part of the clock's reading.
            return FromMicros(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
        }

        DateTime DateTime::FromMicros(std::int64_t in_micros)
        {
            // Only the time is set; m_valid stays as the default constructor leaves it.
            DateTime result;
            result.m_micros = in_micros;
            return result;
        }

        // Each layout has its own parser object because a failed Parse leaves its error flag, its
        // state and perhaps some fields behind. The second attempt of AutoDetect therefore starts
        // fresh.
        void DateTime::ConvertTimestampStringToTimePoint(const char* in_text, DateFormat in_format)
        {
            RFC822DateParser rfc(in_text);
            ISO_8601DateParser iso(in_text);
            DateParser* chosen = nullptr;
            switch (in_format)
            {
            case DateFormat::RFC822:
                rfc.Parse();
                chosen = &rfc;
                break;
            case DateFormat::ISO_8601:
                iso.Parse();
                chosen = &iso;
                break;
            case DateFormat::AutoDetect:
                rfc.Parse();
                chosen = &rfc;
                // The layouts part at the first character: an ISO 8601 text starts with a digit,
                // which the weekday state refuses at once, so trying RFC 822 first costs little.
                if (!rfc.WasParseSuccessful())
                {
                    iso.Parse();
                    chosen = &iso;
                }
                break;
            }
            // chosen stays null for an enum value outside the three cases, and the DateTime is
            // then invalid.
            m_valid = chosen && chosen->WasParseSuccessful();
            // A failed parse returns before m_micros is assigned, so callers must look at the
            // valid flag and not at the time.
            if (!m_valid)
            {
                return;
            }
            // A copy, because timegm and mktime normalise the structure they are given: hour 24
            // turns into hour 0 of the next day.
            std::tm parts = chosen->GetParsedTimestamp();
            std::time_t seconds;
            if (chosen->ShouldIParseThisAsUTC())
            {
                seconds = Time::TimeGM(&parts);
            }
            else
            {
                KIV_LOG_STREAM(Logging::LogLevel::Warn, kTag,
                               "Non-UTC timestamp detected. This is always a bug. Make the world a better place and "
                               "fix whatever sent you this timestamp: "
                                   << in_text);
                // mktime reads the fields in the time zone of the process, so the same text can
                // give another moment on another machine.
                seconds = std::mktime(&parts);
            }
            // Parsed times are whole seconds; the microsecond part is zero.
            m_micros = static_cast<std::int64_t>(seconds) * 1000000;
        }

        DateTime DateTime::operator+(std::int64_t in_millis) const
        {
            // Adding 1500 milliseconds adds 1500000 to m_micros.
            return FromMicros(m_micros + in_millis * 1000);
        }

        std::int64_t DateTime::operator-(const DateTime& in_other) const
        {
            // The result is in milliseconds, not in the stored unit, and is cut toward zero: 1999
            // microseconds apart gives 1, and -1999 gives -1.
            return (m_micros - in_other.m_micros) / 1000;
        }

        std::string DateTime::ToGmtString(DateFormat in_format) const
        {
            switch (in_format)
            {
            case DateFormat::RFC822:
                // The zone name can be a fixed text because Format splits the time as UTC.
                return Format(m_micros, "%a, %d %b %Y %H:%M:%S") + " GMT";
            case DateFormat::ISO_8601:
                return Format(m_micros, "%Y-%m-%dT%H:%M:%SZ");
            // AutoDetect names no layout to write, so it yields an empty string.
            default:
                return std::string();
            }
        }

        std::string DateTime::ToGmtString(const char* in_format) const
        {
            return Format(m_micros, in_format);
        }

        // Gives 0 to 23, either in the time zone of the process or in UTC.
        int DateTime::GetHour(bool in_localTime) const
        {
            std::tm parts{};
            std::time_t seconds = static_cast<std::time_t>(m_micros / 1000000);
            if (in_localTime)
            {
                Time::LocalTime(&parts, seconds);
            }
            else
            {
                Time::GMTime(&parts, seconds);
            }
            return parts.tm_hour;
        }

        std::string DateTime::CalculateGmtTimestampAsString(const char* in_format)
        {
            // Reads the clock on each call, so a date and a time taken by two calls may belong to
            // different seconds. Take one DateTime and format it twice when they must agree.
            return Now().ToGmtString(in_format);
        }
    }

    namespace Time
    {
        // Reads the fields as UTC, unlike mktime, and may adjust them in the caller's structure.
        std::time_t TimeGM(std::tm* in_tm)
        {
            return ::timegm(in_tm);
        }

        // The _r calls fill the caller's structure instead of a static one shared by the process,
        // so threads do not overwrite each other's result.
        void LocalTime(std::tm* out_tm, std::time_t in_seconds)
        {
            ::localtime_r(&in_seconds, out_tm);
        }

        void GMTime(std::tm* out_tm, std::time_t in_seconds)
        {
            ::gmtime_r(&in_seconds, out_tm);
        }
    }
}
