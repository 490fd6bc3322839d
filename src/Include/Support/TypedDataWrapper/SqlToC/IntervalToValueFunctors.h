#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_INTERVALTOVALUEFUNCTORS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_INTERVALTOVALUEFUNCTORS_H

// SQL intervals into C intervals of the same ladder (year-month or day-time), and single-field
// intervals into C integers and C NUMERIC. The leading field is totalled or spread by the shared
// interval engine in 64 bits; a total beyond 32 bits is refused, never wrapped. Other fields are
// copied as they are, not normalised.

#include "Support/TypedDataWrapper/Conversion/IntervalEngine.h"
#include "Support/TypedDataWrapper/SqlToC/IntervalToOtherTypesConversion.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFrame.h"

#include <cstdint>
#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            /// The pairs whose target leading precision is checked: every day-time source into C
            /// INTERVAL_SECOND, and DAY_TO_HOUR into the C day kinds that keep its hours.
            constexpr bool ChecksLeadingPrecision(TDWType in_source, TDWType in_target)
            {
                return ((TDW_C_INTERVAL_SECOND == in_target) && !GetIntervalKind(in_source).IsYearMonth()) ||
                       ((TDW_SQL_INTERVAL_DAY_TO_HOUR == in_source) &&
                        ((TDW_C_INTERVAL_DAY_TO_HOUR == in_target) || (TDW_C_INTERVAL_DAY_TO_MINUTE == in_target) ||
                         (TDW_C_INTERVAL_DAY_TO_SECOND == in_target)));
            }

            /// The pairs whose fraction is rescaled between seconds precisions.
            constexpr bool BothHaveSeconds(TDWType in_source, TDWType in_target)
            {
                return GetIntervalShape(GetIntervalType(in_source)).HasSeconds() &&
                       GetIntervalShape(GetIntervalType(in_target)).HasSeconds();
            }
        }

        template <>
        struct SqlToCFamilyBody<SqlToCFamily::INTERVAL_TO_VALUE>
        {
            template <TDWType S, TDWType T, typename F>
            static void Run(F& in_functor, const void* in_source, int64_t /*in_sourceLength*/, void* io_target,
                            int64_t& io_targetLength, IConversionListener& io_listener)
            {
                using SqlToC::IntervalToOtherTypesConversion;
                typedef typename SqlToC::SqlValue<S>::type V;
                const V value = SqlToC::Load<V>(in_source);
                if constexpr (SqlToC::IsCInterval(T))
                {
                    int16_t sourcePrecision = -1;
                    int16_t targetPrecision = -1;
                    if constexpr (SqlToC::BothHaveSeconds(S, T))
                    {
                        sourcePrecision = in_functor.m_sourcePrecision;
                        targetPrecision = in_functor.m_targetPrecision;
                    }
                    IntervalToOtherTypesConversion::ConvertIntervalToInterval(
                        ToIntervalFields(value, GetIntervalType(S)), GetIntervalType(S), GetIntervalType(T),
                        in_functor.m_targetLeadingPrecision, SqlToC::ChecksLeadingPrecision(S, T), sourcePrecision,
                        targetPrecision, io_target, io_targetLength, io_listener);
                }
                else if constexpr (TDW_SQL_INTERVAL_SECOND == S)
                {
                    if constexpr (TDW_C_NUMERIC == T)
                    {
                        IntervalToOtherTypesConversion::ConvertSecondsToNumeric(
                            &value, io_target, io_targetLength, in_functor.m_sourcePrecision,
                            in_functor.m_targetPrecision, in_functor.m_targetScale, io_listener);
                    }
                    else
                    {
                        io_targetLength = in_functor.m_targetLength;
                        IntervalToOtherTypesConversion::ConvertSecondsToInteger<typename SqlToC::CValue<T>::type>(
                            &value, io_target, io_targetLength, io_listener);
                    }
                }
                else if constexpr (TDW_C_NUMERIC == T)
                {
                    IntervalToOtherTypesConversion::ConvertFieldToNumeric(
                        value.m_value, value.m_isNegative, in_functor.m_targetPrecision, in_functor.m_targetScale,
                        in_functor.m_sourceLeadingPrecision, io_target, io_targetLength, io_listener);
                }
                else
                {
                    typedef typename SqlToC::CValue<T>::type C;
                    IntervalToOtherTypesConversion::ConvertFieldToInteger(
                        value.m_value, value.m_isNegative, false, sizeof(C) * 8, std::is_signed<C>::value,
                        in_functor.m_targetLength, io_target, io_targetLength, io_listener);
                }
            }
        };
    }
}

#endif
