#ifndef KADRO_SUPPORT_WIDESTREAMBLITTER_H
#define KADRO_SUPPORT_WIDESTREAMBLITTER_H

#include "Support/AbstractWideStreamConverter.h"

namespace Kadro
{
    namespace Support
    {
        /// Copies bytes for a source and target in the same encoding (or ASCII into an
        /// ASCII-compatible one). In the NUL-terminated mode only whole target code units are
        /// copied, so the terminator never lands inside a code unit.
        class WideStreamBlitter : public AbstractWideStreamConverter
        {
        public:
            WideStreamBlitter(EncodingType in_sourceEnc, EncodingType in_targetEnc, bool in_isNulTerminated);

            void ReInitialize() override;

        protected:
            void DoConvert() override;
            void DoConvertWithNul() override;

        private:
            void Copy(int64_t in_room, int64_t in_remaining);
            int64_t GetRemainingSource() const;
            int64_t GetRoom() const;

            // NUL-terminated mode: bytes of a code unit that a source piece ended inside of.
            unsigned char m_carry[4];
            uint8_t m_carryCount;
        };
    }
}

#endif
