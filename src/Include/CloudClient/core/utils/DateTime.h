/*
 * Declares a time point, held as one signed microsecond count plus a validity flag, and the
 * parsers that turn text into calendar fields. DateParser keeps the state both walks share, and
 * each subclass supplies its own Parse(). A parser is used in order: construct it on a text, call
 * Parse(), check WasParseSuccessful(), then read the std::tm and the UTC flag.
 */
#ifndef KIV_CLOUDCLIENT_CORE_UTILS_DATETIME_H
#define KIV_CLOUDCLIENT_CORE_UTILS_DATETIME_H

// The runtime's time point: microseconds since the epoch, read from and
// written as RFC 822 and ISO 8601 texts in GMT.

#include <cstdint>
#include <ctime>
#include <string>

namespace Kiv
{
    namespace Utils
    {
        enum class DateFormat : std::int32_t
        {
            RFC822 = 0,
            ISO_8601 = 1,
            AutoDetect = 2
        };

        class DateTime
        {
        public:
            /// The epoch, valid.
            DateTime() = default;
            DateTime(const std::string& in_text, DateFormat in_format);
            DateTime(const char* in_text, DateFormat in_format);

            static DateTime Now();
            /// A time point from microseconds since the epoch.
            static DateTime FromMicros(std::int64_t in_micros);

            /// Parses in_text; the time point changes only on success.
            void ConvertTimestampStringToTimePoint(const char* in_text, DateFormat in_format);

            bool WasParseSuccessful() const { return m_valid; }
            // Integer division drops the fraction towards zero: 1999 micros give 1, and -1500 give
            // -1, not -2.
            std::int64_t Millis() const { return m_micros / 1000; }
            std::int64_t Micros() const { return m_micros; }

            DateTime operator+(std::int64_t in_millis) const;
            std::int64_t operator-(const DateTime& in_other) const;
            static std::int64_t Diff(const DateTime& in_a, const DateTime& in_b) { return in_a - in_b; }
            // Compares the instant alone; m_valid takes no part, so an invalid time point can
            // equal a valid one.
            bool operator==(const DateTime& in_other) const { return m_micros == in_other.m_micros; }
            bool operator!=(const DateTime& in_other) const { return !(*this == in_other); }

            std::string ToGmtString(DateFormat in_format) const;
            std::string ToGmtString(const char* in_format) const;
            int GetHour(bool in_localTime) const;

            static std::string CalculateGmtTimestampAsString(const char* in_format);

        private:
            std::int64_t m_micros = 0;
            bool m_valid = true;
        };

        /// Shared by both text forms: the walk's results.
        class DateParser
        {
        public:
            explicit DateParser(const char* in_text);
            virtual ~DateParser() = default;
            virtual void Parse() = 0;

            // Also true before Parse() has run, since m_error starts out false.
            bool WasParseSuccessful() const { return !m_error; }
            const std::tm& GetParsedTimestamp() const { return m_parsedTimestamp; }
            bool ShouldIParseThisAsUTC() const { return m_utcAssumed; }

        protected:
            /// Refuses texts over 100 characters before any state is entered.
            bool CheckLength();

            bool m_error = false;
            // A bare pointer that the destructor does not free, so the text must outlive the
            // parse.
            const char* m_toParse;
            // By the std::tm convention years count from 1900 and months from 0: March 2024 is
            // tm_year 124, tm_mon 2.
            std::tm m_parsedTimestamp{};
            bool m_utcAssumed = true;
            // Room for six characters and a closing zero.
            char m_tz[7] = {0, 0, 0, 0, 0, 0, 0};
            int m_state = 0;
        };

        class RFC822DateParser : public DateParser
        {
        public:
            using DateParser::DateParser;
            void Parse() override;
        };

        class ISO_8601DateParser : public DateParser
        {
        public:
            using DateParser::DateParser;
            void Parse() override;
        };
    }

    namespace Time
    {
        std::time_t TimeGM(std::tm* in_tm);
        // The output comes first and the time goes by value, unlike POSIX localtime_r.
        void LocalTime(std::tm* out_tm, std::time_t in_seconds);
        void GMTime(std::tm* out_tm, std::time_t in_seconds);
    }
}

#endif
