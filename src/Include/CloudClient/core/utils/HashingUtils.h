#ifndef KIV_CLOUDCLIENT_CORE_UTILS_HASHINGUTILS_H
#define KIV_CLOUDCLIENT_CORE_UTILS_HASHINGUTILS_H

#include "CloudClient/core/utils/Array.h"

#include <cstdint>
#include <string>

namespace Kiv
{
    namespace Utils
    {
        class HashingUtils
        {
        public:
            /// The 32-bit name hash of every enumeration and error-name lookup:
            /// h = h * 31 + b over the bytes taken as signed, wrapping. The
            /// names a reply carries round-trip only through this exact function.
            static std::int32_t HashString(const char* in_text);

            /// Two lower-case hexadecimal digits per byte.
            static std::string HexEncode(const ByteBuffer& in_bytes);

            /// Standard-alphabet base64 with "=" padding.
            static std::string Base64Encode(const ByteBuffer& in_bytes);
        };
    }
}

#endif
