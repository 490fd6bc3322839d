#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_INTERVALTOOTHERTYPESCONVERSION_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_INTERVALTOOTHERTYPESCONVERSION_H

// SQL interval values into C intervals, C integers, C NUMERIC and text.

#include "Support/EncodingType.h"
#include "Support/TypedDataWrapper/Conversion/IntervalEngine.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFrame.h"

#include <cstdint>
#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            /// The kind whose text a value type has; the single-field kinds all read as their lead.
            template <typename V>
            struct IntervalTextKind;
            // clang-format off
            template <> struct IntervalTextKind<TDWSingleFieldInterval> { static constexpr IntervalType value = INTERVAL_DAY; };
            template <> struct IntervalTextKind<TDWSecondInterval> { static constexpr IntervalType value = INTERVAL_SECOND; };
            template <> struct IntervalTextKind<TDWYearMonthInterval> { static constexpr IntervalType value = INTERVAL_YEAR_TO_MONTH; };
            template <> struct IntervalTextKind<TDWDayHourInterval> { static constexpr IntervalType value = INTERVAL_DAY_TO_HOUR; };
            template <> struct IntervalTextKind<TDWDayMinuteInterval> { static constexpr IntervalType value = INTERVAL_DAY_TO_MINUTE; };
            template <> struct IntervalTextKind<TDWDaySecondInterval> { static constexpr IntervalType value = INTERVAL_DAY_TO_SECOND; };
            template <> struct IntervalTextKind<TDWHourMinuteInterval> { static constexpr IntervalType value = INTERVAL_HOUR_TO_MINUTE; };
            template <> struct IntervalTextKind<TDWHourSecondInterval> { static constexpr IntervalType value = INTERVAL_HOUR_TO_SECOND; };
            template <> struct IntervalTextKind<TDWMinuteSecondInterval> { static constexpr IntervalType value = INTERVAL_MINUTE_TO_SECOND; };
            // clang-format on

            class IntervalToOtherTypesConversion
            {
            public:
                /// in_source (of kind in_sourceType) into the C interval of kind in_targetType. With
                /// in_checkLeading, a target leading field of more digits than in_leadingPrecision
                /// is an interval field overflow (the target stays written). When both kinds have
                /// seconds, the fraction is rescaled from in_sourcePrecision to in_targetPrecision
                /// digits (dropped digits: fractional truncation); a precision outside 0 to 9, or a
                /// fraction the target's precision cannot hold, is an interval field overflow and
                /// nothing is written.
                static void ConvertIntervalToInterval(const IntervalFields& in_source, IntervalType in_sourceType,
                                                      IntervalType in_targetType, uint64_t in_leadingPrecision,
                                                      bool in_checkLeading, int16_t in_sourcePrecision,
                                                      int16_t in_targetPrecision, void* io_target,
                                                      int64_t& io_targetLength, IConversionListener& io_listener);

                /// A single field (and for SECOND its fraction) into an integer of in_bits bits;
                /// in_capacity below the type's size is 22003. The length out is in_capacity.
                static void ConvertFieldToInteger(uint32_t in_value, bool in_isNegative, bool in_hasFraction,
                                                  unsigned int in_bits, bool in_isSigned, int64_t in_capacity,
                                                  void* io_target, int64_t& io_targetLength,
                                                  IConversionListener& io_listener);

                /// SECOND into a signed C integer T.
                template <typename T>
                static void ConvertSecondsToInteger(const TDWSecondInterval* in_source, void* io_target,
                                                    int64_t& io_targetLength, IConversionListener& io_listener)
                {
                    ConvertFieldToInteger(in_source->m_second, in_source->m_isNegative, 0 != in_source->m_fraction,
                                          sizeof(T) * 8, std::is_signed<T>::value, io_targetLength, io_target,
                                          io_targetLength, io_listener);
                }

                /// DAY, HOUR, MINUTE, MONTH or YEAR into C NUMERIC: the value at scale 0 with the
                /// source's leading precision as the structure's precision; the target's precision
                /// and scale only bound the integer digits.
                static void ConvertFieldToNumeric(uint32_t in_value, bool in_isNegative, int16_t in_targetPrecision,
                                                  int16_t in_targetScale, uint64_t in_sourceLeadingPrecision,
                                                  void* io_target, int64_t& io_targetLength,
                                                  IConversionListener& io_listener);

                /// SECOND with in_sourcePrecision fraction digits into NUMERIC(P, S).
                static void ConvertSecondsToNumeric(const TDWSecondInterval* in_source, void* io_target,
                                                    int64_t& io_targetLength, const int16_t& in_sourcePrecision,
                                                    const int16_t& in_targetPrecision, const int16_t& in_targetScale,
                                                    IConversionListener& io_listener);

                /// The text of an interval value of kind in_type into C CHAR: the leading field
                /// (padded under the switch), the trailing fields of two digits, and for kinds with
                /// seconds in_fractionPrecision fraction digits. io_targetLength: the capacity in,
                /// the whole text's length out. Only fraction digits are ever cut (01S07); a buffer
                /// that cannot hold the rest is 22003.
                template <typename V>
                static void ConvertToChar(const V* in_source, const int64_t& /*in_sourceLength*/, void* io_target,
                                          int64_t& io_targetLength, const int64_t& in_leadingPrecision,
                                          const int16_t& in_fractionPrecision, IConversionListener& io_listener)
                {
                    WriteText(ToIntervalFields(*in_source, IntervalTextKind<V>::value), IntervalTextKind<V>::value,
                              in_leadingPrecision, in_fractionPrecision, io_target, io_targetLength, false, ENC_UTF_8,
                              io_listener);
                }

                /// The same text as code units of the encoding; io_targetLength in bytes.
                template <typename V>
                static void ConvertToWCharHelper(const V* in_source, const int64_t& /*in_sourceLength*/,
                                                 void* io_target, int64_t& io_targetLength,
                                                 const int64_t& in_leadingPrecision,
                                                 const int16_t& in_fractionPrecision, const EncodingType& in_encoding,
                                                 IConversionListener& io_listener)
                {
                    WriteText(ToIntervalFields(*in_source, IntervalTextKind<V>::value), IntervalTextKind<V>::value,
                              in_leadingPrecision, in_fractionPrecision, io_target, io_targetLength, true, in_encoding,
                              io_listener);
                }

                /// The text rules of both targets for a value of kind in_type.
                static void WriteText(const IntervalFields& in_value, IntervalType in_type, int64_t in_leadingPrecision,
                                      int16_t in_fractionPrecision, void* io_target, int64_t& io_targetLength,
                                      bool in_isWide, EncodingType in_encoding, IConversionListener& io_listener);
            };

        }
    }
}

#endif
