#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_TDWDATETIME_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_TDWDATETIME_H

// SQL DATE, TIME and TIMESTAMP values. They are stored as raw bytes in column buffers, so the
// field order and widths are also the byte layout that the hashes read.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Kadro
{
    namespace Support
    {
        /// Days per month, indexed by month (index 0 holds 0).
        extern const uint16_t MONTH_DAYS[13];
        extern const uint16_t MONTH_DAYS_LEAP[13];

        class TDWDate
        {
        public:
            int16_t m_year;   ///< -9999..9999 without 0; -1 is the year before 1
            uint16_t m_month; ///< 1..12
            uint16_t m_day;   ///< 1..days of the month

            bool IsValid() const { return Validate(m_year, m_month, m_day); }
            static bool Validate(int16_t in_year, uint16_t in_month, uint16_t in_day);

            /// [-]YYYY-MM-DD
            std::string ToString() const;

            /// Hash of the 6 bytes of a stored date.
            static uint32_t Hash(const unsigned char* in_data, uint32_t in_seed);
        };

        class TDWTime
        {
        public:
            uint16_t m_hour;     ///< 0..23
            uint16_t m_minute;   ///< 0..59
            uint16_t m_second;   ///< 0..61 (leap seconds)
            uint32_t m_fraction; ///< nanoseconds

            TDWTime();
            /// Parses the text; with in_throwOnError an out-of-range result throws too.
            TDWTime(const char* in_text, size_t in_length, bool in_throwOnError);

            /// HH:MM:SS[.f{1,9}]; no range check. Without throwing a failure leaves the invalid marker.
            void Set(const char* in_text, size_t in_length, bool in_throwOnError);

            bool IsValid() const { return Validate(m_hour, m_minute, m_second, m_fraction); }
            static bool Validate(uint16_t in_hour, uint16_t in_minute, uint16_t in_second, uint32_t in_fraction);

            std::string ToString(uint16_t in_precision, bool in_keepZeroFraction) const;

            /// Writes "." and the first in_precision (at most 9) digits of the nine-digit fraction.
            static int AppendFractionString(uint32_t in_fraction, uint16_t in_precision, char* out_buffer,
                                            size_t in_bufferLength, bool in_keepZeroFraction);

            /// Hash of hour, minute and second of a stored time (6 bytes; not the fraction).
            static uint32_t Hash(const unsigned char* in_data, uint32_t in_seed);
        };

        class TDWTimestamp
        {
        public:
            int16_t m_year;
            uint16_t m_month;
            uint16_t m_day;
            uint16_t m_hour;
            uint16_t m_minute;
            uint16_t m_second;
            uint32_t m_fraction; ///< nanoseconds

            /// Presets 1900-01-01 00:00:00, then parses; with in_throwOnError an invalid result throws.
            TDWTimestamp(const char* in_text, size_t in_length, bool in_throwOnError);
            TDWTimestamp();

            /// [-]YYYY-MM-DD[ [HH:MM:SS[.f]]] or a time alone (today's local date).
            void Set(const char* in_text, size_t in_length, bool in_throwOnError);

            bool IsValid() const { return Validate(*this); }
            static bool Validate(const TDWTimestamp& in_value);

            std::string ToString(uint16_t in_precision, bool in_keepZeroFraction) const;

            /// The buffer holds in_precision + 23 characters (32 when the precision exceeds 9).
            void ToCharArray(char* out_buffer, uint16_t in_precision, bool in_keepZeroFraction) const;

            /// Hash of all 16 bytes of a stored timestamp.
            static uint32_t Hash(const unsigned char* in_data, uint32_t in_seed);
        };
    }
}

#endif
