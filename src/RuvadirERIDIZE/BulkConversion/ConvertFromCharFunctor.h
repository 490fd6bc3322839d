#ifndef KADRO_RUVADIRERIDIZE_BULKCONVERSION_CONVERTFROMCHARFUNCTOR_H
#define KADRO_RUVADIRERIDIZE_BULKCONVERSION_CONVERTFROMCHARFUNCTOR_H

// The driver's column segments hold the server's text for numbers, dates, times, timestamps and
// GUIDs. ConvertFromCharFunctor parses a cell's text into the source type's value with a parse
// policy and hands that value to the pair's standard functor, so the application sees what a
// typed value would have given. Text that does not parse is an error of its row: the policy posts
// it and nothing is written, rather than a marker value delivered as if it were data.

#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFunctor.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/TDWType.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// Parses with Converter (Parse(text, length, value, listener): false when the text is no
        /// value, its error posted), then converts the value with the pair's SqlToCFunctor, which
        /// it holds (the standard functors are final) with the state the default map gives it.
        template <Support::TDWType S, Support::TDWType T, class Converter, class Value>
        class ConvertFromCharFunctor
        {
        public:
            using Standard = Support::SqlToCFunctor<S, T>;
            /// The server's money type: its scale is the currency's fraction digits.
            static constexpr int32_t MONEY_TYPE = 790;
            static constexpr Support::TDWType SOURCE_TYPE = S;
            static constexpr Support::TDWType TARGET_TYPE = T;

            ConvertFromCharFunctor() = default;

            ConvertFromCharFunctor(const Support::SqlTypeMetadata& in_source,
                                   const Support::SqlCTypeMetadata& in_target) :
                m_standard(in_source, in_target),
                m_sourceScale((MONEY_TYPE == in_source.GetDataSourceType()) ? in_source.GetScale() : int16_t(-1))
            {
            }

            void operator()(const void* in_text, int64_t in_textLength, void* io_target, int64_t& io_targetLength,
                            Support::IConversionListener& io_listener)
            {
                Value value;
                bool parsed = false;
                if constexpr (TakesSourceScale<Converter>::value)
                {
                    // A money column's scale is its currency's fraction digits.
                    parsed = Converter::Parse(static_cast<const char*>(in_text), static_cast<size_t>(in_textLength),
                                              value, io_listener, m_sourceScale);
                }
                else
                {
                    parsed = Converter::Parse(static_cast<const char*>(in_text), static_cast<size_t>(in_textLength),
                                              value, io_listener);
                }
                if (!parsed)
                {
                    return;
                }
                m_standard(&value, static_cast<int64_t>(sizeof(Value)), io_target, io_targetLength, io_listener);
            }

            Standard m_standard;
            /// A money column's scale, -1 for other columns and functors made without metadata.
            int16_t m_sourceScale = -1;

        private:
            template <class C, typename = void>
            struct TakesSourceScale : std::false_type
            {
            };
            template <class C>
            struct TakesSourceScale<C, std::enable_if_t<C::TAKES_SOURCE_SCALE>> : std::true_type
            {
            };
        };
    }
}

#endif
