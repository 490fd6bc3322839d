#ifndef KADRO_SUPPORT_INTERVALPARSERFACADE_H
#define KADRO_SUPPORT_INTERVALPARSERFACADE_H

#include "Support/AutoPtr.h"

#include <cstdint>
#include <string>

namespace Kadro
{
    namespace Support
    {
        /// The kind of an interval qualifier; -1 for none or a field pair that is not allowed.
        enum IntervalType : int32_t
        {
            INTERVAL_TYPE_NONE = -1,
            INTERVAL_MONTH = 0,
            INTERVAL_YEAR = 1,
            INTERVAL_YEAR_TO_MONTH = 2,
            INTERVAL_DAY = 3,
            INTERVAL_HOUR = 4,
            INTERVAL_MINUTE = 5,
            INTERVAL_SECOND = 6,
            INTERVAL_DAY_TO_HOUR = 7,
            INTERVAL_DAY_TO_MINUTE = 8,
            INTERVAL_DAY_TO_SECOND = 9,
            INTERVAL_HOUR_TO_MINUTE = 10,
            INTERVAL_HOUR_TO_SECOND = 11,
            INTERVAL_MINUTE_TO_SECOND = 12
        };

        /// What an interval literal says: filled by IntervalParserFacade::Parse.
        struct IntervalData
        {
            IntervalType m_type = INTERVAL_TYPE_NONE;
            /// The text between the outer quotes, unchanged (a doubled quote stays doubled).
            std::string m_value;
            bool m_isNegative = false;
            int32_t m_leadingPrecision = 2;
            int16_t m_fractionalPrecision = 6;
            bool m_isLeadingPrecisionSet = false;
            bool m_isFractionalPrecisionSet = false;
        };

        class IntervalParser;

        /// Reads SQL interval literals such as INTERVAL -'1 02:03' DAY TO MINUTE or
        /// {INTERVAL '1-2' YEAR TO MONTH}. One thread at a time.
        class IntervalParserFacade
        {
        public:
            IntervalParserFacade();
            ~IntervalParserFacade();

            /// True when in_text starts with a complete literal (or holds none at all: then
            /// m_type stays -1); out_data is reset first.
            bool Parse(char const* in_text, IntervalData& out_data);

        private:
            IntervalParserFacade(IntervalParserFacade const&) = delete;
            IntervalParserFacade& operator=(IntervalParserFacade const&) = delete;

            AutoPtr<IntervalParser> m_intervalParser;
        };
    }
}

#endif
