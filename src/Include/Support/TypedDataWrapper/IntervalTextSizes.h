#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_INTERVALTEXTSIZES_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_INTERVALTEXTSIZES_H

// Characters of the SQL text of a C interval value, terminating NUL included: one position for a
// minus sign, the leading field's digits, a separator and two digits per later field, and a point
// with the fraction digits for the types that end in seconds.
//
// The template argument is the C interval type (TDW_C_INTERVAL_DAY .. TDW_C_INTERVAL_YEAR_TO_MONTH).

#include "Support/TypedDataWrapper/TDWType.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        namespace IntervalTextSizesImpl
        {
            struct Shape
            {
                uint64_t fixed;     ///< characters besides the leading digits
                bool endsInSeconds; ///< a fraction may follow
            };

            constexpr Shape ShapeOf(TDWType in_type)
            {
                switch (in_type)
                {
                case TDW_C_INTERVAL_YEAR:   // Y
                case TDW_C_INTERVAL_MONTH:  // M
                case TDW_C_INTERVAL_DAY:    // D
                case TDW_C_INTERVAL_HOUR:   // H
                case TDW_C_INTERVAL_MINUTE: // M
                    return {2, false};
                case TDW_C_INTERVAL_SECOND: // S[.f]
                    return {2, true};
                case TDW_C_INTERVAL_YEAR_TO_MONTH:  // Y-MM
                case TDW_C_INTERVAL_DAY_TO_HOUR:    // D HH
                case TDW_C_INTERVAL_HOUR_TO_MINUTE: // H:MM
                    return {5, false};
                case TDW_C_INTERVAL_DAY_TO_MINUTE: // D HH:MM
                    return {8, false};
                case TDW_C_INTERVAL_DAY_TO_SECOND: // D HH:MM:SS[.f]
                    return {11, true};
                case TDW_C_INTERVAL_HOUR_TO_SECOND: // H:MM:SS[.f]
                    return {8, true};
                case TDW_C_INTERVAL_MINUTE_TO_SECOND: // M:SS[.f]
                    return {5, true};
                default:
                    return {0, false};
                }
            }

            constexpr bool IsCIntervalType(TDWType in_type)
            {
                return in_type >= TDW_C_INTERVAL_DAY && in_type <= TDW_C_INTERVAL_YEAR_TO_MONTH;
            }
        }

        /// Buffer size of the SQL text of a C interval of the given type.
        template <TDWType TYPE>
        uint64_t ComputeCIntervalToSqlCharSize(uint64_t in_leadingPrecision, int16_t in_secondsPrecision)
        {
            static_assert(IntervalTextSizesImpl::IsCIntervalType(TYPE), "not a C interval type");
            constexpr IntervalTextSizesImpl::Shape shape = IntervalTextSizesImpl::ShapeOf(TYPE);
            uint64_t size = in_leadingPrecision + shape.fixed;
            if (shape.endsInSeconds && 0 != in_secondsPrecision)
            {
                // The point and the fraction digits; the precision is added as it is.
                size += static_cast<uint64_t>(static_cast<int64_t>(in_secondsPrecision)) + 1;
            }
            return size;
        }
    }
}

#endif
