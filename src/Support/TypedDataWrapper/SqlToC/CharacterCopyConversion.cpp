/*
 * Moves character data between SQL and C buffers, either as a plain copy when both encodings are
 * the same or through an encoding converter. The copy is specialised by code unit width, and the
 * width function tells which specialisation applies. The converting path fills the caller's buffer
 * first and then keeps draining the same converter, so that the reported length covers the whole
 * text.
 */
#include "Support/TypedDataWrapper/SqlToC/CharacterCopyFunctors.h"

#include "Support/EncodingInfo.h"
#include "Support/TypedDataWrapper/Conversion/StringTypesConversion.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFunctor.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

namespace Kadro
{
    namespace Support
    {
        // A result of 0 means the encodings differ and a plain copy will not do. Otherwise the
        // result is 1, 2 or 4, the widths instantiated below; a width other than 1 or 2 is mapped
        // to 4.
        int GetCharacterCopyUnit(EncodingType in_sourceEncoding, EncodingType in_targetEncoding)
        {
            if (in_sourceEncoding != in_targetEncoding)
            {
                return 0;
            }
            const uint8_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_sourceEncoding);
            return ((1 == unit) || (2 == unit)) ? unit : 4;
        }

        template <int N>
        CharToCharIdentEncCvtFunctor<N>::CharToCharIdentEncCvtFunctor(const SqlCTypeMetadata& in_target) :
            m_targetLength(SqlToC::ToSigned(in_target.GetOctetLength()))
        {
        }

        template <int N>
        void CharToCharIdentEncCvtFunctor<N>::operator()(const void* in_source, int64_t in_sourceLength,
                                                         void* io_target, int64_t& io_targetLength,
                                                         IConversionListener& io_listener)
        {
            StringTypesConversion::CharIdenticalHelper<N, true, false>(in_source, in_sourceLength, io_target,
                                                                       io_targetLength, m_targetLength, io_listener);
        }

        // The template bodies live in this source file, so a new width needs its own instantiation
        // here to link.
        template class CharToCharIdentEncCvtFunctor<1>;
        template class CharToCharIdentEncCvtFunctor<2>;
        template class CharToCharIdentEncCvtFunctor<4>;

        CharToFromWCharCvtFunctor::CharToFromWCharCvtFunctor(const SqlTypeMetadata& in_source,
                                                             const SqlCTypeMetadata& in_target) :
            m_sourceEncoding(in_source.GetEncoding()),
            m_targetEncoding(in_target.GetEncoding())
        {
        }

        // The member converter carries its position from the helper into the loop below, so one
        // functor object must not run two conversions at the same time.
        void CharToFromWCharCvtFunctor::operator()(const void* in_source, int64_t in_sourceLength, void* io_target,
                                                   int64_t& io_targetLength, IConversionListener& io_listener)
        {
            int64_t written = 0;
            StringTypesConversion::ConvertCharHelper(in_source, in_sourceLength, m_sourceEncoding, io_target,
                                                     io_targetLength, m_targetEncoding, written, nullptr, true, false,
                                                     m_converter, io_listener);
            // What did not fit is measured here through the same converter: each pass reports the
            // text it wrote, its terminator already left out.
            int64_t total = written;
            // The scratch text is thrown away; only the counts matter.
            unsigned char scratch[1024];
            while (m_converter->HasTargetDataLeft())
            {
                m_converter->SetTarget(scratch, sizeof(scratch));
                int32_t pass = m_converter->Convert(false);
                if (-1 == pass)
                {
                    // After a -1 the conversion is tried once more with the other flag. A second
                    // failure adds nothing, and the loop ends either way.
                    pass = m_converter->Convert(true);
                    total += (pass < 0) ? 0 : pass;
                    break;
                }
                // A pass without progress must end the loop, or it would spin while the converter
                // still reports data left.
                if (pass <= 0)
                {
                    break;
                }
                total += pass;
            }
            // With 1000 written to the caller and passes of 1023 and 200 the result is 2223.
            io_targetLength = total;
        }
    }
}
