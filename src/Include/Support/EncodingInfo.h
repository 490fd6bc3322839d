#ifndef KADRO_SUPPORT_ENCODINGINFO_H
#define KADRO_SUPPORT_ENCODINGINFO_H

#include "Support/EncodingType.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// Facts about an encoding that conversion code sizes its buffers by. Values outside
        /// 0 to ENC_MAX are answered with the stated defaults, never refused.
        class EncodingInfo
        {
        public:
            static char const* GetEncodingName(EncodingType in_encoding);

            static uint8_t GetNumBytesInCodeUnit(EncodingType in_encoding);

            static uint8_t GetMaxCodeUnitsInCodePoint(EncodingType in_encoding);

            static uint8_t GetMaxBytesInCodePoint(EncodingType in_encoding);

            /// Upper bound of the bytes in_numBytes bytes of source text take in the target;
            /// 2^64 - 1 means no bound.
            static uint64_t GetMaxBytesAfterConversion(uint64_t in_numBytes, EncodingType in_sourceEncoding,
                                                       EncodingType in_targetEncoding);

            static bool IsAsciiCompatible(EncodingType in_encoding);

            /// Byte length of NUL-terminated text, the terminator (one code unit) excluded.
            static int64_t GetNullTerminatedStringLength(void const* in_text, EncodingType in_encoding);

        private:
            EncodingInfo() = delete;
        };
    }
}

#endif
