#ifndef KADRO_SUPPORT_WIDESTREAMCONVERTER_H
#define KADRO_SUPPORT_WIDESTREAMCONVERTER_H

#include "Support/AbstractWideStreamConverter.h"

#include <unicode/utypes.h>

struct UConverter;

namespace Kadro
{
    namespace Support
    {
        /// The general stream converter: ICU decodes the source into an intermediate UTF-16 buffer
        /// and encodes it into the target.
        class WideStreamConverter : public AbstractWideStreamConverter
        {
        public:
            WideStreamConverter(EncodingType in_sourceEnc, EncodingType in_targetEnc, bool in_isNulTerminated);
            ~WideStreamConverter() override;

            void ReInitialize() override;

        protected:
            void DoConvert() override;
            void DoConvertWithNul() override;

        private:
            static const int INTERMEDIATE_UNITS = 7168;

            void Refill();
            /// Encodes into the target up to in_limit; true when it stopped because the limit was reached.
            bool ConvertUpTo(unsigned char* in_limit);
            /// Writes one character's bytes; what does not fit (all of it, or the units past a split)
            /// is kept for the next target.
            bool PlaceCharacter(char const* in_bytes, size_t in_count, unsigned char* in_limit);
            void CheckStatus(UErrorCode in_status);

            UConverter* m_sourceConverter;
            UConverter* m_targetConverter;
            UChar m_intermediate[INTERMEDIATE_UNITS];
            UChar* m_intermediateRead;
            UChar* m_intermediateEnd;
            unsigned char m_targetPartialBuffer[16];
            uint8_t m_partialCount;
        };
    }
}

#endif
