#ifndef KADRO_RUVADIRERIDIZE_BULKCONVERSION_ZEVNUMBERTEXTFUNCTOR_H
#define KADRO_RUVADIRERIDIZE_BULKCONVERSION_ZEVNUMBERTEXTFUNCTOR_H

// The server's text of a number into C CHAR or C WCHAR, as the single-value converters deliver it
// (DSCharConverter, DSWCharConverter): whole; with fraction digits dropped (01004, the whole length
// reported); or, when the sign, the integer digits or the exponent do not fit, refused (22003) with
// nothing written. A number is never cut to another number.

#include "Support/TypedDataWrapper/Conversion/NumberTextFit.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlToC/CharacterCopyFunctors.h"
#include "Support/TypedDataWrapper/SqlToCConverters/SqlToCConverter.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/TDWType.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        template <Support::TDWType T>
        class ZEVNumberTextFunctor
        {
        public:
            static_assert((Support::TDW_C_CHAR == T) || (Support::TDW_C_WCHAR == T), "text targets only");
            static constexpr Support::TDWType TARGET_TYPE = T;

            /// The buffer's length in bytes and, for C WCHAR, its encoding.
            int64_t m_targetLength = 0;
            Support::EncodingType m_targetEncoding = Support::ENC_UTF_8;

            ZEVNumberTextFunctor(const Support::SqlTypeMetadata& in_source,
                                 const Support::SqlCTypeMetadata& in_target) :
                m_targetLength(static_cast<int64_t>(in_target.GetOctetLength())),
                m_targetEncoding(in_target.GetEncoding()), m_wide(in_source, in_target)
            {
            }

            /// io_targetLength out: the whole text's length in the buffer's code units, in bytes.
            void operator()(const void* in_source, int64_t in_sourceLength, void* io_target, int64_t& io_targetLength,
                            Support::IConversionListener& io_listener)
            {
                const char* text = static_cast<const char*>(in_source);
                const size_t length = (in_sourceLength > 0) ? static_cast<size_t>(in_sourceLength) : 0;
                const int64_t unit =
                    (Support::TDW_C_CHAR == T) ? 1 : Support::SqlToCFrame::CodeUnitOf(m_targetEncoding);
                io_targetLength = static_cast<int64_t>(length) * unit;
                if ((nullptr == io_target) || (m_targetLength < unit))
                {
                    // Measured only: the frame reports the cut.
                    return;
                }
                const Support::NumberTextFit fit =
                    Support::FitNumberText(text, length, static_cast<size_t>(m_targetLength / unit - 1));
                if (Support::NumberTextFit::OUT_OF_RANGE == fit.m_kind)
                {
                    io_listener.Post(
                        *Support::ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(Support::CONV_OVERFLOW_INVALID));
                    return;
                }
                if constexpr (Support::TDW_C_CHAR == T)
                {
                    // As the server sent it, byte for byte.
                    char* target = static_cast<char*>(io_target);
                    std::memcpy(target, text, fit.m_head);
                    std::memcpy(target + fit.m_head, text + fit.m_tail, fit.m_tailLength);
                    target[fit.Written()] = '\0';
                }
                else
                {
                    const char* piece = text;
                    std::string shortened;
                    if (0 != fit.m_tailLength)
                    {
                        // A shortened mantissa before its exponent: a few characters, rarely.
                        shortened.assign(text, fit.m_head);
                        shortened.append(text + fit.m_tail, fit.m_tailLength);
                        piece = shortened.data();
                    }
                    int64_t room = m_targetLength;
                    m_wide(piece, static_cast<int64_t>(fit.Written()), io_target, room, io_listener);
                }
                if (Support::NumberTextFit::FRACTION_CUT == fit.m_kind)
                {
                    io_listener.Post(*Support::ConversionResult::MAKE_STRING_TRUNCATION());
                }
            }

        private:
            /// Widens the kept text into the buffer's encoding; unused for C CHAR.
            Support::CharToFromWCharCvtFunctor m_wide;
        };
    }
}

#endif
