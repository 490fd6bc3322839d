#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLFUNCTORBASE_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLFUNCTORBASE_H

// The frame of the C-to-SQL functors: CToSqlFunctor<C, S> converts one application value of C type C into a SQL
// value of type S. One class template per family of the catalogue (CToSqlCatalogue.h); a functor
// copies what it needs from the two metadata objects when it is built and never changes afterwards
// (except the transcoder cache of text copies). It posts problems to the listener and never throws
// for bad data. Variable-size targets (text, binary) have a capacity that their converter sizes the
// SQL value's buffer with.

#include "Support/EncodingInfo.h"
#include "Support/IntervalParserFacade.h"
#include "Support/Platform.h"
#include "Support/TypedDataWrapper/Conversion/ApproxNumTypesConversion.h"
#include "Support/TypedDataWrapper/Conversion/CIntervalTypesConversion.h"
#include "Support/TypedDataWrapper/Conversion/CharToIntervalTypesConversion.h"
#include "Support/TypedDataWrapper/Conversion/ConversionHelpers.h"
#include "Support/TypedDataWrapper/Conversion/DateTimeTypesConversion.h"
#include "Support/TypedDataWrapper/Conversion/GuidTypesConversion.h"
#include "Support/TypedDataWrapper/Conversion/NumericTypesConversion.h"
#include "Support/TypedDataWrapper/Conversion/StringTypesConversion.h"
#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlCatalogue.h"
#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlTraits.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/WideStringConverter.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        template <TDWType C, TDWType S, typename = void>
        class CToSqlFunctor;

        /// What every functor shares: its pair and, for fixed-size targets, no capacity.
        template <TDWType C, TDWType S>
        class CToSqlFunctorBase
        {
        public:
            static constexpr TDWType SOURCE = C;
            static constexpr TDWType TARGET = S;

            int64_t GetCapacity() const { return m_capacity; }
            /// Text and binary sources size the target by the value at hand.
            void RefreshCapacity(int64_t) {}

        protected:
            int64_t m_capacity = 0;
        };

        namespace CToSqlDetail
        {
            /// A capacity of at most in_cap characters, capped by the column length (0: no cap).
            inline int64_t TextCapacity(int64_t in_cap, const SqlTypeMetadata& in_target, bool in_wide)
            {
                const uint64_t column = in_target.GetLengthOrIntervalPrecision();
                const int64_t characters =
                    (0 != column && column < static_cast<uint64_t>(in_cap)) ? static_cast<int64_t>(column) : in_cap;
                return in_wide ? characters * EncodingInfo::GetNumBytesInCodeUnit(in_target.GetEncoding()) : characters;
            }

            inline int64_t SafeLength(int64_t in_length)
            {
                return (in_length < 0) ? 0 : in_length;
            }

            template <typename T>
            T* As(void* in_target)
            {
                return static_cast<T*>(in_target);
            }

            /// Stores an integer v of type V into the SQL integer S with exact bound checks.
            template <TDWType S, typename V>
            void StoreInteger(V in_value, void* io_target, int64_t& io_targetLength, IConversionListener& in_listener)
            {
                typedef typename SqlValueOf<S>::Type T;
                const bool below =
                    std::is_signed<V>::value && in_value < 0 &&
                    (std::is_unsigned<T>::value ||
                     static_cast<long long>(in_value) < static_cast<long long>(std::numeric_limits<T>::min()));
                const bool above = in_value > 0 && static_cast<unsigned long long>(in_value) >
                                                       static_cast<unsigned long long>(std::numeric_limits<T>::max());
                if (below || above)
                {
                    in_listener.Post(ConvHelpers::NumericOutOfRange(below));
                    return;
                }
                const T stored = static_cast<T>(in_value);
                std::memcpy(io_target, &stored, sizeof(stored));
                io_targetLength = sizeof(T);
            }
        }

    }
}

#endif
