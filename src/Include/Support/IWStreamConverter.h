#ifndef KADRO_SUPPORT_IWSTREAMCONVERTER_H
#define KADRO_SUPPORT_IWSTREAMCONVERTER_H

#include "Support/EncodingType.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// Piecewise conversion of character data between two encodings. Per value: SetSource,
        /// then SetTarget and Convert while HasTargetDataLeft(); a value in pieces gets SetSource
        /// again after Convert(false) returned -1. One thread at a time.
        class IWStreamConverter
        {
        public:
            virtual ~IWStreamConverter() {}

            /// Length in bytes; -3 means NUL-terminated in the source encoding.
            virtual void SetSource(unsigned char const* in_sourceBuffer, int64_t in_sourceLength) = 0;

            /// Length in bytes; -3 means the NUL-terminated length of what the buffer holds.
            virtual void SetTarget(unsigned char* in_targetBuffer, int64_t in_targetLength) = 0;

            virtual bool CanConvert(EncodingType in_source, EncodingType in_target) = 0;

            /// The bytes written into the current target (terminator excluded), or -1 when the
            /// piece is used up, the target not full and in_isLastSource false.
            virtual int32_t Convert(bool in_isLastSource) = 0;

            /// True while another target would receive more data.
            virtual bool HasTargetDataLeft() = 0;

            /// Prepares for a new value; SetTarget must follow.
            virtual void ReInitialize() = 0;
        };

        class IWStreamConverterFactory
        {
        public:
            virtual ~IWStreamConverterFactory() {}

            virtual void SetUseKdconv(bool in_useKdconv) = 0;

            /// A new converter, owned by the caller.
            virtual IWStreamConverter* MakeNewWStreamConverter(EncodingType in_source, EncodingType in_target,
                                                               bool in_isNulTerminated) = 0;
        };
    }
}

#endif
