#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_CHARTOINTERVALTYPESCONVERSION_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_CHARTOINTERVALTYPESCONVERSION_H

// Text into SQL intervals: a bare value ('5 12:30:00', '3-6', '90') or a whole SQL interval
// literal that the interval literal parser recognises. Fields are carried into the target in 64-bit
// arithmetic and checked before they are narrowed.

#include "Support/EncodingType.h"
#include "Support/IntervalParserFacade.h"
#include "Support/TypedDataWrapper/Conversion/IntervalEngine.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/TDWType.h"

#include <cstddef>
#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// Outcome of the interval text parsers.
        enum ConversionStatus : int32_t
        {
            CONV_STATUS_SUCCESS = 0,
            CONV_STATUS_MALFORMED = 1,
            CONV_STATUS_FRACTION_TOO_LONG = 2,
            CONV_STATUS_LEADING_TOO_SMALL = 3,
            CONV_STATUS_LEADING_TOO_LARGE = 4,
            CONV_STATUS_NOT_REPRESENTABLE_NEGATIVE = 5,
            CONV_STATUS_NOT_REPRESENTABLE_POSITIVE = 6
        };

        /// Bits of the fields present.
        const uint32_t INTERVAL_FIELD_DAY = 1;
        const uint32_t INTERVAL_FIELD_HOUR = 2;
        const uint32_t INTERVAL_FIELD_MINUTE = 4;
        const uint32_t INTERVAL_FIELD_SECOND = 8;
        const uint32_t INTERVAL_FIELD_YEAR = 1;
        const uint32_t INTERVAL_FIELD_MONTH = 2;

        struct DaySecondValueStruct
        {
            uint32_t m_day = 0;
            uint32_t m_hour = 0;
            uint32_t m_minute = 0;
            uint32_t m_second = 0;
            uint32_t m_fraction = 0;
            uint8_t m_fieldCount = 0;
            uint32_t m_leadingPrecision = 0;
            int16_t m_fractionalPrecision = 0;
            bool m_isNegative = false;
            bool m_isLeadingPrecisionSet = false;
            bool m_isFractionalPrecisionSet = false;
            uint32_t m_fieldsPresent = 0;
            /// Digits of the fraction as written.
            uint8_t m_fractionDigits = 0;
        };

        struct YearMonthValueStruct
        {
            uint32_t m_year = 0;
            uint32_t m_month = 0;
            uint32_t m_leadingPrecision = 0;
            bool m_isSingleField = true;
            bool m_isNegative = false;
            bool m_isLeadingPrecisionSet = false;
            uint32_t m_fieldsPresent = 0;
        };

        class CharToIntervalTypesConversion
        {
        public:
            /// A literal (through the facade) or a bare value of a day-time kind; status 1 when the
            /// literal is of another kind or has other fields than the kind.
            static ConversionStatus CharIntervalLiteralToDaySecondInterval(const char* in_text, size_t in_length,
                                                                           DaySecondValueStruct& out_value,
                                                                           IntervalType in_type,
                                                                           IntervalParserFacade* in_facade,
                                                                           int16_t in_fractionalPrecision);
            static ConversionStatus CharIntervalLiteralToYearMonthInterval(const char* in_text, size_t in_length,
                                                                           YearMonthValueStruct& out_value,
                                                                           IntervalType in_type,
                                                                           IntervalParserFacade* in_facade);

            /// Bare values.
            static ConversionStatus CharToDaySecondInterval(const char* in_text, size_t in_length,
                                                            DaySecondValueStruct& out_value, IntervalType in_type,
                                                            int16_t in_fractionalPrecision);
            static ConversionStatus CharToYearMonthInterval(const char* in_text, size_t in_length,
                                                            YearMonthValueStruct& out_value, IntervalType in_type);

            /// Reads one field: the leading one 1 to 9 digits (a tenth gives status 3 or 4), the
            /// others 1 or 2 digits.
            static ConversionStatus ParseIntervalField(const char*& io_cursor, const char* in_end, bool in_isLeading,
                                                       bool in_isNegative, uint32_t& out_value);

            /// Text of length in_length into the SQL interval of kind in_type (posting every outcome);
            /// out_value holds the slots of the target. A null facade gets a local one.
            static void ConvertCharToInterval(const char* in_text, size_t in_length, IntervalType in_type,
                                              uint64_t in_leadingPrecision, int16_t in_fractionalPrecision,
                                              IntervalFields& out_value, IConversionListener& in_listener,
                                              IntervalParserFacade* in_facade);

            /// Text into the SQL interval value of T; out_targetLength gets the value's size first.
            template <TDWType T>
            static void ConvertToSqlInterval(const char* in_text, size_t in_length,
                                             typename SqlIntervalValue<T>::Type* io_target, int64_t& out_targetLength,
                                             int16_t in_fractionalPrecision, uint64_t in_leadingPrecision,
                                             IConversionListener& in_listener, IntervalParserFacade* in_facade)
            {
                out_targetLength = sizeof(typename SqlIntervalValue<T>::Type);
                IntervalFields fields;
                ConvertCharToInterval(in_text, in_length, GetIntervalType(T), in_leadingPrecision,
                                      in_fractionalPrecision, fields, in_listener, in_facade);
                if (nullptr != io_target)
                {
                    FromIntervalFields(fields, GetIntervalType(T), *io_target);
                }
            }

            /// Wide text: narrowed first (a code unit above 0xFF is an invalid character value).
            template <TDWType T>
            static void ConvertWCharToSqlInterval(const void* in_text, int64_t in_byteLength, EncodingType in_encoding,
                                                  typename SqlIntervalValue<T>::Type* io_target,
                                                  int64_t& out_targetLength, int16_t in_fractionalPrecision,
                                                  uint64_t in_leadingPrecision, IConversionListener& in_listener,
                                                  IntervalParserFacade* in_facade)
            {
                out_targetLength = sizeof(typename SqlIntervalValue<T>::Type);
                IntervalFields fields;
                if (!ConvertWCharToInterval(in_text, in_byteLength, in_encoding, GetIntervalType(T),
                                            in_leadingPrecision, in_fractionalPrecision, fields, in_listener,
                                            in_facade))
                {
                    return;
                }
                if (nullptr != io_target)
                {
                    FromIntervalFields(fields, GetIntervalType(T), *io_target);
                }
            }

            static bool ConvertWCharToInterval(const void* in_text, int64_t in_byteLength, EncodingType in_encoding,
                                               IntervalType in_type, uint64_t in_leadingPrecision,
                                               int16_t in_fractionalPrecision, IntervalFields& out_value,
                                               IConversionListener& in_listener, IntervalParserFacade* in_facade);
        };
    }
}

#endif
