#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLFUNCTORBASE_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLFUNCTORBASE_H

// The frame of the C-to-SQL functors: CToSqlFunctor<C, S> converts one application value of C type C into a SQL
// value of type S. One class template per family of the catalogue (CToSqlCatalogue.h); a functor
// copies what it needs from the two metadata objects when it is built and never changes afterwards
// (except the transcoder cache of text copies). It posts problems to the listener and never throws
// for bad data. Its room is the in/out length it is handed: the converter sizes the SQL value by
// the pair's length rule (CToSqlLengthRules.h) and passes the length the value really has.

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
#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlLengthRules.h"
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

        /// What every functor shares: its pair, its length rule and the two lengths the rules read.
        template <TDWType C, TDWType S>
        class CToSqlFunctorBase
        {
        public:
            static constexpr TDWType SOURCE = C;
            static constexpr TDWType TARGET = S;
            static constexpr CToSqlLengthRule LENGTH_RULE = GetCToSqlLengthRule(C, S);

            /// The builder rule's declared length, set when the functor is built.
            uint64_t GetTargetLength() const { return m_targetLength; }
            /// The capped rules' column capacity in bytes; 0 is not limited.
            uint64_t GetColumnCapacity() const { return m_columnCapacity; }

        protected:
            uint64_t m_targetLength = 0;
            uint64_t m_columnCapacity = 0;
        };

        namespace CToSqlDetail
        {
            /// The smaller of the column's length and in_cap characters (a column of 0 holds no
            /// text), in bytes of the column's encoding for wide targets.
            inline uint64_t TextLength(uint64_t in_cap, const SqlTypeMetadata& in_target, bool in_wide)
            {
                const uint64_t column = in_target.GetLengthOrIntervalPrecision();
                const uint64_t characters = (column < in_cap) ? column : in_cap;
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
