/*
 * Loads one interval value, collects its leading and fraction precision from the functor, and
 * hands it to the narrow or wide entry point of IntervalToOtherTypesConversion. Both end in
 * WriteText, so the two targets follow the same text rules and differ in code unit and encoding.
 */
#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_INTERVALTOTEXTFUNCTORS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_INTERVALTOTEXTFUNCTORS_H

// The thirteen SQL interval kinds as text into C CHAR and C WCHAR.

#include "Support/TypedDataWrapper/SqlToC/IntervalToOtherTypesConversion.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFrame.h"

namespace Kadro
{
    namespace Support
    {
        template <>
        struct SqlToCFamilyBody<SqlToCFamily::INTERVAL_TO_TEXT>
        {
            template <TDWType S, TDWType T, typename F>
            static void Run(F& in_functor, const void* in_source, int64_t in_sourceLength, void* io_target,
                            int64_t& io_targetLength, IConversionListener& io_listener)
            {
                // From here on V alone carries the kind: IntervalTextKind maps it back to the
                // fields to print, so S is not passed on.
                typedef typename SqlToC::SqlValue<S>::type V;
                const V value = SqlToC::Load<V>(in_source);
                const int64_t leadingPrecision = SqlToC::ToSigned(in_functor.m_sourceLeadingPrecision);
                // Stays 0 for kinds without seconds, which have no fraction digits to print.
                int16_t fractionPrecision = 0;
                if constexpr (SqlToC::GetIntervalKind(S).HasSeconds())
                {
                    fractionPrecision = in_functor.m_sourcePrecision;
                }
                // Goes in as the target's capacity, in bytes for C WCHAR, and comes back as the
                // text's length, so it must be set before either call.
                io_targetLength = in_functor.m_targetLength;
                if constexpr (TDW_C_CHAR == T)
                {
                    SqlToC::IntervalToOtherTypesConversion::ConvertToChar(&value, in_sourceLength, io_target,
                                                                          io_targetLength, leadingPrecision,
                                                                          fractionPrecision, io_listener);
                }
                else
                {
                    static_assert(TDW_C_WCHAR == T, "interval text into C CHAR or C WCHAR");
                    SqlToC::IntervalToOtherTypesConversion::ConvertToWCharHelper(
                        &value, in_sourceLength, io_target, io_targetLength, leadingPrecision, fractionPrecision,
                        in_functor.m_targetEncoding, io_listener);
                }
            }
        };
    }
}

#endif
