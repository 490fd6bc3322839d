#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_TDWINTERVALS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_TDWINTERVALS_H

// Values of the SQL interval types: unsigned 32-bit fields, leading field first, then a one-byte
// negative flag. Stored as raw bytes; the hash reads the fields and the flag (no padding).

#include <cstddef>
#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// Largest leading field: nine decimal digits.
        const uint32_t TDW_INTERVAL_LEADING_MAX = 999999999u;

        /// DAY, HOUR, MINUTE, MONTH or YEAR.
        class TDWSingleFieldInterval
        {
        public:
            uint32_t m_value = 0;
            bool m_isNegative = false;

            bool IsValid() const { return Validate(m_value); }
            static bool Validate(uint32_t in_value);
            static uint32_t Hash(const unsigned char* in_data, uint32_t in_seed);
        };

        class TDWSecondInterval
        {
        public:
            uint32_t m_second = 0;
            uint32_t m_fraction = 0;
            bool m_isNegative = false;

            bool IsValid() const;
            static bool Validate(uint32_t in_second, uint32_t in_fraction);
            static uint32_t Hash(const unsigned char* in_data, uint32_t in_seed);
        };

        class TDWYearMonthInterval
        {
        public:
            uint32_t m_year = 0;
            uint32_t m_month = 0;
            bool m_isNegative = false;

            bool IsValid() const { return Validate(m_year, m_month); }
            static bool Validate(uint32_t in_year, uint32_t in_month);
            static uint32_t Hash(const unsigned char* in_data, uint32_t in_seed);
        };

        class TDWDayHourInterval
        {
        public:
            uint32_t m_day = 0;
            uint32_t m_hour = 0;
            bool m_isNegative = false;

            bool IsValid() const { return Validate(m_day, m_hour); }
            static bool Validate(uint32_t in_day, uint32_t in_hour);
            static uint32_t Hash(const unsigned char* in_data, uint32_t in_seed);
        };

        class TDWDayMinuteInterval
        {
        public:
            uint32_t m_day = 0;
            uint32_t m_hour = 0;
            uint32_t m_minute = 0;
            bool m_isNegative = false;

            bool IsValid() const { return Validate(m_day, m_hour, m_minute); }
            static bool Validate(uint32_t in_day, uint32_t in_hour, uint32_t in_minute);
            static uint32_t Hash(const unsigned char* in_data, uint32_t in_seed);
        };

        class TDWDaySecondInterval
        {
        public:
            uint32_t m_day = 0;
            uint32_t m_hour = 0;
            uint32_t m_minute = 0;
            uint32_t m_second = 0;
            uint32_t m_fraction = 0;
            bool m_isNegative = false;

            /// "[+|-]D H:M:S.F"; never reads past in_length (a NUL inside it ends the text).
            void Set(const char* in_text, size_t in_length, bool in_throwOnError);
            /// The same for a NUL-terminated text.
            void Set(const char* in_text, bool in_throwOnError);

            bool IsValid() const;
            static bool Validate(uint32_t in_day, uint32_t in_hour, uint32_t in_minute, uint32_t in_second,
                                 uint32_t in_fraction);
            static uint32_t Hash(const unsigned char* in_data, uint32_t in_seed);
        };

        class TDWHourMinuteInterval
        {
        public:
            uint32_t m_hour = 0;
            uint32_t m_minute = 0;
            bool m_isNegative = false;

            bool IsValid() const { return Validate(m_hour, m_minute); }
            static bool Validate(uint32_t in_hour, uint32_t in_minute);
            static uint32_t Hash(const unsigned char* in_data, uint32_t in_seed);
        };

        class TDWHourSecondInterval
        {
        public:
            uint32_t m_hour = 0;
            uint32_t m_minute = 0;
            uint32_t m_second = 0;
            uint32_t m_fraction = 0;
            bool m_isNegative = false;

            bool IsValid() const;
            static bool Validate(uint32_t in_hour, uint32_t in_minute, uint32_t in_second, uint32_t in_fraction);
            static uint32_t Hash(const unsigned char* in_data, uint32_t in_seed);
        };

        class TDWMinuteSecondInterval
        {
        public:
            uint32_t m_minute = 0;
            uint32_t m_second = 0;
            uint32_t m_fraction = 0;
            bool m_isNegative = false;

            bool IsValid() const;
            static bool Validate(uint32_t in_minute, uint32_t in_second, uint32_t in_fraction);
            static uint32_t Hash(const unsigned char* in_data, uint32_t in_seed);
        };

        /// Cuts the text at the separator positions and converts each slice (strict decimal) into
        /// the next field; fields after the last slice become 0. No separators: the whole text
        /// goes into the first field.
        template <size_t N>
        void ConvertSlices(const char* in_text, size_t in_length, const size_t* in_positions, size_t in_separatorCount,
                           uint32_t* const (&out_fields)[N]);
    }
}

#include "Support/TypedDataWrapper/TDWIntervals.inl"

#endif
