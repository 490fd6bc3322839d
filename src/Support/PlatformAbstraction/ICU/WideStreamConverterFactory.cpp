/*
 * Picks the stream converter for a pair of encodings, trying the simplest way first: a plain byte
 * copy, then a built-in conversion function if m_useKdconv is set, then ICU. The caller receives a
 * new object and has to delete it.
 */
#include "Support/WideStreamConverterFactory.h"

#include "KdconvStreamConverter.h"
#include "Support/EncodingInfo.h"
#include "Support/WideStringConverter.h"
#include "Tools/KadroCharsetConverters.h"
#include "WideStreamBlitter.h"
#include "WideStreamConverter.h"

namespace Kadro
{
    namespace Support
    {
        WideStreamConverterFactory::WideStreamConverterFactory(bool in_useKdconv) : m_useKdconv(in_useKdconv) {}

        WideStreamConverterFactory::~WideStreamConverterFactory() {}

        void WideStreamConverterFactory::SetUseKdconv(bool in_useKdconv)
        {
            // Converters made earlier keep their kind; this affects later calls of
            // MakeNewWStreamConverter.
            m_useKdconv = in_useKdconv;
        }

        IWStreamConverter* WideStreamConverterFactory::MakeNewWStreamConverter(EncodingType in_source,
                                                                               EncodingType in_target,
                                                                               bool in_isNulTerminated)
        {
            // Bytes are copied as they are, so malformed input in equal encodings comes out
            // unchanged. This case does not depend on m_useKdconv.
            if ((in_source == in_target) || ((ENC_US_ASCII == in_source) && EncodingInfo::IsAsciiCompatible(in_target)))
            {
                return new WideStreamBlitter(in_source, in_target, in_isNulTerminated);
            }
            if (m_useKdconv)
            {
                kdconv_fn builtIn = kdconv_proc(WideStringConverter::GetBuiltInIndex(in_source),
                                                WideStringConverter::GetBuiltInIndex(in_target));
                // A pair with no built-in function falls through to ICU.
                if (nullptr != builtIn)
                {
                    return new KdconvStreamConverter(builtIn, in_source, in_target, in_isNulTerminated);
                }
            }
            return new WideStreamConverter(in_source, in_target, in_isNulTerminated);
        }
    }
}
