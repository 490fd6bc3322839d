#ifndef KADRO_SUPPORT_KDCONVSTREAMCONVERTER_H
#define KADRO_SUPPORT_KDCONVSTREAMCONVERTER_H

#include "Support/AbstractWideStreamConverter.h"
#include "Tools/KadroCharsetConverters.h"

namespace Kadro
{
    namespace Support
    {
        /// A stream converter over one built-in pair function.
        class KdconvStreamConverter : public AbstractWideStreamConverter
        {
        public:
            KdconvStreamConverter(kdconv_fn in_kdconvConv, EncodingType in_sourceEnc, EncodingType in_targetEnc,
                                  bool in_isNulTerminated);

            void ReInitialize() override;

        protected:
            void DoConvert() override;
            void DoConvertWithNul() override;

        private:
            /// Converts the source into the target; true when it stopped because the target was full.
            bool DoKdconvConvert(BUF& io_target);
            void DoKdconvConvertWithPartials(unsigned char* in_targetEndPtr);
            [[noreturn]] void ThrowBadInput(BUF const& in_source);

            kdconv_fn m_kdconvConv;
            BUF m_unconvertedBuff;
            BUF m_convertedBuff;
            unsigned char m_unconvertedStorage[7];
            unsigned char m_convertedStorage[16];
        };
    }
}

#endif
