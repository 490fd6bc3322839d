#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_CHARACTERTOINTERVALFUNCTORS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_CHARACTERTOINTERVALFUNCTORS_H

// Interval text of a character column (a bare value or an interval literal) into the thirteen C
// interval kinds: parsed by the shared interval text routines, its fields folded into the
// target's in 64 bits, the literal's and the target's precisions applied, and the outcome posted.

#include "Support/EncodingType.h"
#include "Support/IntervalParserFacade.h"
#include "Support/TypedDataWrapper/Conversion/CharToIntervalTypesConversion.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFrame.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            class CharToIntervalTypesConversion
            {
            public:
                /// Into a C interval without seconds (YEAR, MONTH, YEAR TO MONTH, DAY, HOUR, MINUTE,
                /// DAY TO HOUR, DAY TO MINUTE, HOUR TO MINUTE). The length is always 28.
                static void ConvertToCInterval(IntervalType in_type, const char* in_text, int64_t in_length,
                                               void* io_target, int64_t& io_targetLength, uint64_t in_leadingPrecision,
                                               IConversionListener& io_listener, IntervalParserFacade* in_parser);

                /// Into a C interval with seconds, its fraction at in_fractionPrecision digits.
                static void ConvertToCIntervalSeconds(IntervalType in_type, const char* in_text, int64_t in_length,
                                                      void* io_target, int64_t& io_targetLength,
                                                      uint64_t in_leadingPrecision, int16_t in_fractionPrecision,
                                                      IConversionListener& io_listener,
                                                      IntervalParserFacade* in_parser);

                /// Wide text narrowed (a character above 255 is 22018, nothing written), then one of
                /// the two above by the kind.
                static void ConvertWCharToCInterval(IntervalType in_type, const void* in_text, int64_t in_length,
                                                    EncodingType in_encoding, void* io_target, int64_t& io_targetLength,
                                                    int16_t in_fractionPrecision, uint64_t in_leadingPrecision,
                                                    IConversionListener& io_listener, IntervalParserFacade* in_parser);

                /// The result of a parser status: 1 invalid character value, 2 to 4 interval field
                /// overflow (invalid, too small, too large), 5 and 6 fractional truncation (rounded
                /// up, rounded down); nothing for 0 or any other value.
                static void ConvertErrorPosting(int32_t in_status, IConversionListener& io_listener);
            };
        }

        template <>
        struct SqlToCFamilyBody<SqlToCFamily::CHARACTER_TO_INTERVAL>
        {
            template <TDWType S, TDWType T, typename F>
            static void Run(F& in_functor, const void* in_source, int64_t in_sourceLength, void* io_target,
                            int64_t& io_targetLength, IConversionListener& io_listener)
            {
                using SqlToC::CharToIntervalTypesConversion;
                if constexpr (SqlToC::IsWideCharacterSource(S))
                {
                    CharToIntervalTypesConversion::ConvertWCharToCInterval(
                        GetIntervalType(T), in_source, in_sourceLength, in_functor.m_sourceEncoding, io_target,
                        io_targetLength, in_functor.m_targetPrecision, in_functor.m_targetLeadingPrecision, io_listener,
                        &in_functor.m_intervalParser);
                }
                else if constexpr (SqlToC::GetIntervalKind(T).HasSeconds())
                {
                    CharToIntervalTypesConversion::ConvertToCIntervalSeconds(
                        GetIntervalType(T), static_cast<const char*>(in_source), in_sourceLength, io_target,
                        io_targetLength, in_functor.m_targetLeadingPrecision, in_functor.m_targetPrecision, io_listener,
                        &in_functor.m_intervalParser);
                }
                else
                {
                    CharToIntervalTypesConversion::ConvertToCInterval(
                        GetIntervalType(T), static_cast<const char*>(in_source), in_sourceLength, io_target,
                        io_targetLength, in_functor.m_targetLeadingPrecision, io_listener,
                        &in_functor.m_intervalParser);
                }
            }
        };
    }
}

#endif
