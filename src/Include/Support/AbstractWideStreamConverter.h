#ifndef KADRO_SUPPORT_ABSTRACTWIDESTREAMCONVERTER_H
#define KADRO_SUPPORT_ABSTRACTWIDESTREAMCONVERTER_H

#include "Support/IWStreamConverter.h"

namespace Kadro
{
    namespace Support
    {
        /// Buffers, state and the calling protocol shared by the stream converters; a concrete
        /// class supplies the regular and the NUL-terminated conversion step.
        class AbstractWideStreamConverter : public IWStreamConverter
        {
        public:
            AbstractWideStreamConverter(EncodingType in_sourceEnc, EncodingType in_targetEnc, bool in_isNulTerminated);
            ~AbstractWideStreamConverter() override;

            AbstractWideStreamConverter(AbstractWideStreamConverter const&) = delete;
            AbstractWideStreamConverter& operator=(AbstractWideStreamConverter const&) = delete;

            void SetSource(unsigned char const* in_sourceBuffer, int64_t in_sourceLength) override;
            void SetTarget(unsigned char* in_targetBuffer, int64_t in_targetLength) override;
            bool CanConvert(EncodingType in_source, EncodingType in_target) override;
            int32_t Convert(bool in_isLastSource) override;
            bool HasTargetDataLeft() override;
            void ReInitialize() override;

        protected:
            virtual void DoConvert() = 0;
            virtual void DoConvertWithNul() = 0;

            /// Whether a NUL-terminated target may end inside a character: a wide target is measured
            /// in code units (ODBC's wide lengths are), so a character of several units is split at
            /// one; 8-bit text keeps its characters whole.
            bool SplitsAtCodeUnits() const { return 1 < m_targetCodeUnitSize; }

            /// The bytes of a character that does not fit whole which go into in_room bytes of a
            /// NUL-terminated target.
            int64_t SplitRoom(int64_t in_room) const;

            EncodingType m_sourceEnc;
            EncodingType m_targetEnc;
            bool m_isNulTerminated;
            bool m_finishedSource;
            bool m_isTargetFull;
            bool m_hasPendingOutput;
            unsigned char const* m_sourceStart;
            unsigned char const* m_sourcePtr;
            int64_t m_sourceLength;
            unsigned char* m_targetStart;
            unsigned char* m_targetPtr;
            int64_t m_targetLength;
            int64_t m_bytesWritten;
            uint8_t m_targetCodeUnitSize;
            uint8_t m_maxBytesInTargetCodePoint;
            bool m_isLastSource;
        };
    }
}

#endif
