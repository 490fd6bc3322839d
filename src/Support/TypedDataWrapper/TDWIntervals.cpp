/*
 * Range checks, hashing and text parsing for interval values made of unsigned 32-bit fields and a
 * separate sign flag. In each type the leading field may run up to a shared maximum, while the
 * later ones keep to clock or calendar limits. Validate tests loose numbers before they are
 * stored, and IsValid tests the fields already held. The Hash methods read raw bytes, so they
 * depend on the layout asserted at the top. Only the day-to-second type parses text here, and it
 * marks unparsable input with a value its own IsValid rejects.
 */
#include "Support/TypedDataWrapper/TDWIntervals.h"

#include "Support/ProductException.h"
#include "Support/TypedDataWrapper/MurmurHashUtility.h"
#include "TDWThrow.h"

#include <cstring>
#include <string>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            const uint32_t IV_LEADING_MAX = TDW_INTERVAL_LEADING_MAX;
            // Nine decimal digits, the largest count of billionths below one whole second.
            const uint32_t IV_FRACTION_MAX = 999999999u;
            // The largest uint32_t. It exceeds the limits of 23 and 59, so a day-to-second value
            // filled with it fails IsValid.
            const uint32_t IV_INVALID = 4294967295u;
        }

        // The hash reads the fields and the flag: no gap may come before the flag.
        static_assert(offsetof(TDWSingleFieldInterval, m_isNegative) == 4, "no padding before the flag");
        // The expected offset is 4 bytes per field: 8 for two fields, 12 for three, 20 for five.
        // Each Hash length below is this offset plus 1 for the flag, so a changed struct needs
        // both numbers changed.
        static_assert(offsetof(TDWSecondInterval, m_isNegative) == 8, "no padding before the flag");
        static_assert(offsetof(TDWYearMonthInterval, m_isNegative) == 8, "no padding before the flag");
        static_assert(offsetof(TDWDayHourInterval, m_isNegative) == 8, "no padding before the flag");
        static_assert(offsetof(TDWDayMinuteInterval, m_isNegative) == 12, "no padding before the flag");
        static_assert(offsetof(TDWDaySecondInterval, m_isNegative) == 20, "no padding before the flag");
        static_assert(offsetof(TDWHourMinuteInterval, m_isNegative) == 8, "no padding before the flag");
        static_assert(offsetof(TDWHourSecondInterval, m_isNegative) == 16, "no padding before the flag");
        static_assert(offsetof(TDWMinuteSecondInterval, m_isNegative) == 12, "no padding before the flag");

        // A lone field is the leading one, so only the shared maximum applies, whatever unit it
        // counts.
        bool TDWSingleFieldInterval::Validate(uint32_t in_value)
        {
            return in_value <= IV_LEADING_MAX;
        }
        // 4 bytes of value and 1 of flag make 5. Stopping there keeps trailing padding, whose
        // content is undefined, out of the hash.
        uint32_t TDWSingleFieldInterval::Hash(const unsigned char* in_data, uint32_t in_seed)
        {
            return MurmurHashUtility::Hash(in_data, 5, in_seed);
        }

        // Looks at the seconds alone; the fraction is tested by Validate.
        bool TDWSecondInterval::IsValid() const
        {
            return m_second <= IV_LEADING_MAX;
        }
        // Seconds lead here, so they may pass 59: 75 seconds is in range if the shared maximum
        // allows it.
        bool TDWSecondInterval::Validate(uint32_t in_second, uint32_t in_fraction)
        {
            return in_second <= IV_LEADING_MAX && in_fraction <= IV_FRACTION_MAX;
        }
        uint32_t TDWSecondInterval::Hash(const unsigned char* in_data, uint32_t in_seed)
        {
            return MurmurHashUtility::Hash(in_data, 9, in_seed);
        }

        // Months stop at 11 because 12 would be another year.
        bool TDWYearMonthInterval::Validate(uint32_t in_year, uint32_t in_month)
        {
            return in_year <= IV_LEADING_MAX && in_month <= 11;
        }
        uint32_t TDWYearMonthInterval::Hash(const unsigned char* in_data, uint32_t in_seed)
        {
            return MurmurHashUtility::Hash(in_data, 9, in_seed);
        }

        // Hours stop at 23 because 24 would be another day; the day count has only the shared
        // maximum.
        bool TDWDayHourInterval::Validate(uint32_t in_day, uint32_t in_hour)
        {
            return in_day <= IV_LEADING_MAX && in_hour <= 23;
        }
        uint32_t TDWDayHourInterval::Hash(const unsigned char* in_data, uint32_t in_seed)
        {
            return MurmurHashUtility::Hash(in_data, 9, in_seed);
        }

        bool TDWDayMinuteInterval::Validate(uint32_t in_day, uint32_t in_hour, uint32_t in_minute)
        {
            return in_day <= IV_LEADING_MAX && in_hour <= 23 && in_minute <= 59;
        }
        uint32_t TDWDayMinuteInterval::Hash(const unsigned char* in_data, uint32_t in_seed)
        {
            return MurmurHashUtility::Hash(in_data, 13, in_seed);
        }

        // Tests the four whole fields. The fraction is left to Validate, as in the other types
        // with seconds.
        bool TDWDaySecondInterval::IsValid() const
        {
            return m_day <= IV_LEADING_MAX && m_hour <= 23 && m_minute <= 59 && m_second <= 59;
        }
        bool TDWDaySecondInterval::Validate(uint32_t in_day, uint32_t in_hour, uint32_t in_minute, uint32_t in_second,
                                            uint32_t in_fraction)
        {
            return in_day <= IV_LEADING_MAX && in_hour <= 23 && in_minute <= 59 && in_second <= 59 &&
                   in_fraction <= IV_FRACTION_MAX;
        }
        // Five fields of 4 bytes and the flag make 21 bytes. The flag counts, so an interval and
        // its negation feed different bytes to the hash.
        uint32_t TDWDaySecondInterval::Hash(const unsigned char* in_data, uint32_t in_seed)
        {
            return MurmurHashUtility::Hash(in_data, 21, in_seed);
        }

        // With no day field above it, the hour leads and may exceed 23.
        bool TDWHourMinuteInterval::Validate(uint32_t in_hour, uint32_t in_minute)
        {
            return in_hour <= IV_LEADING_MAX && in_minute <= 59;
        }
        uint32_t TDWHourMinuteInterval::Hash(const unsigned char* in_data, uint32_t in_seed)
        {
            return MurmurHashUtility::Hash(in_data, 9, in_seed);
        }

        bool TDWHourSecondInterval::IsValid() const
        {
            return m_hour <= IV_LEADING_MAX && m_minute <= 59 && m_second <= 59;
        }
        bool TDWHourSecondInterval::Validate(uint32_t in_hour, uint32_t in_minute, uint32_t in_second,
                                             uint32_t in_fraction)
        {
            return in_hour <= IV_LEADING_MAX && in_minute <= 59 && in_second <= 59 && in_fraction <= IV_FRACTION_MAX;
        }
        uint32_t TDWHourSecondInterval::Hash(const unsigned char* in_data, uint32_t in_seed)
        {
            return MurmurHashUtility::Hash(in_data, 17, in_seed);
        }

        bool TDWMinuteSecondInterval::IsValid() const
        {
            return m_minute <= IV_LEADING_MAX && m_second <= 59;
        }
        bool TDWMinuteSecondInterval::Validate(uint32_t in_minute, uint32_t in_second, uint32_t in_fraction)
        {
            return in_minute <= IV_LEADING_MAX && in_second <= 59 && in_fraction <= IV_FRACTION_MAX;
        }
        uint32_t TDWMinuteSecondInterval::Hash(const unsigned char* in_data, uint32_t in_seed)
        {
            return MurmurHashUtility::Hash(in_data, 13, in_seed);
        }

        // Measures a NUL-terminated text and passes it on; strlen makes a non-null pointer a
        // precondition.
        void TDWDaySecondInterval::Set(const char* in_text, bool in_throwOnError)
        {
            KD_SUPPORT_ASSERT(nullptr != in_text);
            Set(in_text, std::strlen(in_text), in_throwOnError);
        }

        // Parses an optional sign, then day, hour, minute, second and fraction. On failure it
        // either throws, possibly with some members already overwritten, or fills the five fields
        // with IV_INVALID.
        void TDWDaySecondInterval::Set(const char* in_text, size_t in_length, bool in_throwOnError)
        {
            KD_SUPPORT_ASSERT(nullptr != in_text);
            // Reset first, because a reused object may still carry the sign of its previous value.
            m_isNegative = false;

            // The text ends at the given length or at a NUL inside it, whichever comes first;
            // nothing beyond is read.
            const void* nul = std::memchr(in_text, '\0', in_length);
            size_t length = (nullptr == nul) ? in_length : static_cast<size_t>(static_cast<const char*>(nul) - in_text);

            bool ok = length > 0;
            const char* body = in_text;
            size_t bodyLength = length;
            // One sign is taken off here, so the positions found later count from the character
            // after it.
            if (ok && ('+' == in_text[0] || '-' == in_text[0]))
            {
                m_isNegative = ('-' == in_text[0]);
                ++body;
                --bodyLength;
            }
            ok = ok && bodyLength > 0;

            if (ok)
            {
                // The order matters: each separator is sought only after the one before it. In "5
                // 12:30:45.123" they sit at 1, 4, 7 and 10, leaving the slices 5, 12, 30, 45 and
                // 123.
                static const char separators[4] = {' ', ':', ':', '.'};
                size_t positions[4];
                size_t found = 0;
                // The scan ends at the fourth separator, so whatever follows the dot belongs to
                // the fraction slice.
                for (size_t i = 0; i < bodyLength && found < 4; ++i)
                {
                    if (body[i] == separators[found])
                    {
                        positions[found++] = i;
                    }
                }
                ok = (4 == found);
                if (ok)
                {
                    // Same order as the slices in the text; swapping two entries would store
                    // numbers in the wrong members.
                    uint32_t* const fields[5] = {&m_day, &m_hour, &m_minute, &m_second, &m_fraction};
                    try
                    {
                        ConvertSlices<5>(body, bodyLength, positions, 4, fields);
                    }
                    catch (const NumberConversionException&)
                    {
                        ok = false;
                    }
                }
                // Limits are enforced only in throwing mode. Otherwise "5 99:00:00.0" keeps its
                // hour of 99, and IsValid is what reports it.
                if (ok && in_throwOnError)
                {
                    ok = m_day <= IV_LEADING_MAX && m_hour <= 23 && m_minute <= 59 && m_second <= 59;
                }
            }

            if (ok)
            {
                // Zero has no sign: "-0 00:00:00.0" would otherwise hash differently from the same
                // text without the minus.
                if (0 == m_day && 0 == m_hour && 0 == m_minute && 0 == m_second && 0 == m_fraction)
                {
                    m_isNegative = false;
                }
                return;
            }
            if (in_throwOnError)
            {
                // The text after the sign, within the given length.
                std::string parameter(body, bodyLength);
                TDW_THROW_SUPPORT(KD_ERR_INVALID_DAYSECOND_INTERVAL_VALUE, kadro_wstring(parameter));
            }
            // Overwrites whatever the conversion managed to store, so no half-parsed interval
            // remains.
            m_day = IV_INVALID;
            m_hour = IV_INVALID;
            m_minute = IV_INVALID;
            m_second = IV_INVALID;
            m_fraction = IV_INVALID;
        }
    }
}
