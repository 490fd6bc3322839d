#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_TEXTTOINTERVALCVT_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_TEXTTOINTERVALCVT_H

// Bare interval text (5, -3 04:30:15.25, 10:30, 2-06) into any interval kind. The parser reads the
// fields the text holds; the fields are then added up into the target's units, in 64 bits, and a
// part finer than the target's last field must divide evenly. A text of one number is the
// target's leading field.

#include "IntervalKinds.h"
#include "SqlToSqlCommon.h"

#include <cstddef>
#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// What a day-time text holds.
        struct SqlToSqlDayTimeText
        {
            uint32_t m_day = 0;
            uint32_t m_hour = 0;
            uint32_t m_minute = 0;
            uint32_t m_second = 0;
            /// As read, scaled up to the digits asked for when it had fewer.
            uint32_t m_fraction = 0;
            /// Fields read, the fraction included.
            uint8_t m_fieldCount = 0;
            uint8_t m_fractionDigits = 0;
            bool m_isNegative = false;
        };

        /// What a year-month text holds.
        struct SqlToSqlYearMonthText
        {
            uint32_t m_first = 0;
            uint32_t m_month = 0;
            bool m_isSingleField = false;
            bool m_isNegative = false;
        };

        /// Parses day-time text; the fraction is scaled up to in_fractionDigits digits.
        AutoPtr<ConversionResult> SqlToSqlParseDayTime(const char* in_text, size_t in_length,
                                                       SqlToSqlDayTimeText& out_value, short in_fractionDigits);

        /// Parses year-month text.
        AutoPtr<ConversionResult> SqlToSqlParseYearMonth(const char* in_text, size_t in_length,
                                                         SqlToSqlYearMonthText& out_value);

        /// Text into an interval of kind K.
        AutoPtr<ConversionResult> SqlToSqlTextToInterval(const char* in_text, size_t in_length, TDWType in_kind,
                                                         SqlData& io_target);

        /// Character text (X char* or wchar_t*) into the interval kind K.
        template <class X, TDWType K>
        class CharToIntervalCvt : public ISqlToSqlConverter
        {
        public:
            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
            {
                if (SqlToSqlTakeNull(in_source, io_target))
                {
                    return SqlToSqlNoResult();
                }
                SqlToSqlSourceText text;
                if (!text.Load(in_source, SqlToSqlIsWide<X>::value))
                {
                    return ConversionResult::INVALID_CHAR_VAL_FOR_CAST();
                }
                return SqlToSqlTextToInterval(text.Data(), text.Length(), K, io_target);
            }
        };
    }
}

#endif
