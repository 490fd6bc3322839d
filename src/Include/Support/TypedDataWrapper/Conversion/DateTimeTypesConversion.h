#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_DATETIMETYPESCONVERSION_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_DATETIMETYPESCONVERSION_H

// Application dates, times and timestamps as SQL text (no terminator). Fields are zero-padded, a
// negative year gets a '-'. A fraction-digit count above 9 posts INVALID_FRACTIONAL_PRECISION and
// writes nothing.

#include "Support/EncodingType.h"
#include "Support/TypedDataWrapper/ConversionResult.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class DateTimeTypesConversion
        {
        public:
            /// YYYY-MM-DD; a room below the text posts NUMERIC_OUT_OF_RANGE_INVALID.
            static void ConvertCDateToChar(const int16_t& in_year, const uint16_t& in_month, const uint16_t& in_day,
                                           char* io_target, int64_t& io_targetLength, IConversionListener& in_listener);
            static void ConvertCDateToWChar(const int16_t& in_year, const uint16_t& in_month, const uint16_t& in_day,
                                            void* io_target, int64_t& io_targetLength, const EncodingType& in_encoding,
                                            IConversionListener& in_listener);

            /// hh:mm:ss[.f] with in_precision fraction digits; a short room cuts fraction digits
            /// (STRING_TRUNCATION when a cut digit was not 0). io_targetLength ends as the full length.
            static void ConvertCTimeToChar(const uint16_t& in_hour, const uint16_t& in_minute,
                                           const uint16_t& in_second, const uint32_t& in_fraction, int16_t in_precision,
                                           char* io_target, int64_t& io_targetLength, IConversionListener& in_listener);
            static void ConvertCTimeToWChar(const uint16_t& in_hour, const uint16_t& in_minute,
                                            const uint16_t& in_second, const uint32_t& in_fraction,
                                            int16_t in_precision, void* io_target, int64_t& io_targetLength,
                                            const EncodingType& in_encoding, IConversionListener& in_listener);

            /// YYYY-MM-DD hh:mm:ss[.f]; a room below the text posts STRING_TRUNCATION_ERR, more
            /// significant fraction digits than in_precision INVALID_FRACTIONAL_PRECISION.
            static void ConvertCTimestampToChar(const int16_t& in_year, const uint16_t& in_month,
                                                const uint16_t& in_day, const uint16_t& in_hour,
                                                const uint16_t& in_minute, const uint16_t& in_second,
                                                const uint32_t& in_fraction, int16_t in_precision, char* io_target,
                                                int64_t& io_targetLength, IConversionListener& in_listener);
            static void ConvertCTimestampToWChar(const int16_t& in_year, const uint16_t& in_month,
                                                 const uint16_t& in_day, const uint16_t& in_hour,
                                                 const uint16_t& in_minute, const uint16_t& in_second,
                                                 const uint32_t& in_fraction, int16_t in_precision, void* io_target,
                                                 int64_t& io_targetLength, const EncodingType& in_encoding,
                                                 IConversionListener& in_listener);
        };
    }
}

#endif
