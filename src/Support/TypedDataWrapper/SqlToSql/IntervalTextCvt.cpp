/*
 * Formats an interval, already split into units, as literal text for a narrow or wide target.
 * Validity, leading precision and fraction are checked first; then the text is built in a local
 * buffer from the leading field to the fraction and handed over in one piece. The target is
 * therefore not touched when a check refuses the value.
 */
#include "IntervalOutCvt.h"

#include "Support/NumberConverter.h"
#include "Support/TypedDataWrapper/Conversion/ConversionHelpers.h"

#include <cstdio>
#include <cstring>

namespace Kadro
{
    namespace Support
    {
        AutoPtr<ConversionResult> SqlToSqlIntervalToText(const SqlToSqlIntervalFields& in_fields, bool in_valid,
                                                         bool in_yearMonth, int in_first, int in_last,
                                                         SqlData& in_source, SqlData& io_target, bool in_wide)
        {
            if (!in_valid)
            {
                return ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(CONV_OVERFLOW_INVALID);
            }
            // The leading field must fit the declared digits: 100 hours at leading precision 2 has
            // three digits and is refused.
            const uint64_t leadingPrecision = in_source.GetMetadata()->GetLengthOrIntervalPrecision();
            const uint32_t leading = static_cast<uint32_t>(in_fields.m_unit[in_first]);
            // A leading precision beyond nine digits is no interval's; it never sizes the text.
            if ((leadingPrecision > 9) ||
                (NumberConverter::GetNumberOfDigits<unsigned int>(leading) > leadingPrecision))
            {
                return ConversionResult::INVALID_LEADING_PRECISION_CONV_RESULT();
            }
            const bool seconds = !in_yearMonth && (SQLTOSQL_UNIT_SECOND == in_last);
            int precision = 0;
            if (seconds)
            {
                precision = SqlToSqlSecondsPrecision(in_source);
                // At precision 0 the limit is 10^0 = 1, so only a zero fraction passes and no
                // decimal point is needed later.
                if ((precision < 0) || (in_fields.m_fraction >= SqlToSqlPow10(static_cast<unsigned int>(precision))))
                {
                    // A fraction of more digits than its precision is no well-formed value.
                    return ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(CONV_OVERFLOW_INVALID);
                }
            }
            // Sign, nine leading digits, three two-digit fields with separators, '.', nine digits.
            char text[48];
            char leadingText[12];
            // The sign is handled here with the leading field, so the later parts are written
            // unsigned. The text is read from the returned pointer, not from leadingText directly.
            const char* start = GetLeadingIntervalField(leading, in_fields.m_isNegative, leadingPrecision, leadingText,
                                                        sizeof(leadingText));
            size_t length = std::strlen(start);
            std::memcpy(text, start, length);
            for (int unit = in_first + 1; unit <= in_last; ++unit)
            {
                // An hour that is not the leading field can only follow a day, hence the space;
                // minutes and seconds take a colon.
                const char separator = in_yearMonth ? '-' : ((SQLTOSQL_UNIT_HOUR == unit) ? ' ' : ':');
                // Adding the returned count is right only while nothing is cut off. The longest
                // text is 1 + 9 + 3 * 3 + 1 + 9 = 29 characters, which fits.
                length += static_cast<size_t>(std::snprintf(text + length, sizeof(text) - length, "%c%02u", separator,
                                                            static_cast<unsigned>(in_fields.m_unit[unit])));
            }
            if (seconds && (precision > 0))
            {
                // Zero padding keeps the fraction's place value: 5000 at precision 6 prints as
                // .005000, not .5000.
                length += static_cast<size_t>(std::snprintf(text + length, sizeof(text) - length, ".%0*u", precision,
                                                            static_cast<unsigned>(in_fields.m_fraction)));
            }
            if (!SqlToSqlPutText(text, length, io_target, in_wide))
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
            }
            return SqlToSqlNoResult();
        }
    }
}
