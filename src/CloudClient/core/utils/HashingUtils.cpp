/*
 * Turns text into a 32-bit hash and byte buffers into hexadecimal or Base64 text. The methods do
 * not depend on each other and keep no state between calls.
 */
#include "CloudClient/core/utils/HashingUtils.h"

#include "CloudClient/core/utils/Base64.h"

namespace Kiv
{
    namespace Utils
    {
        namespace
        {
            // Built at load and never changed: safe to share between threads.
            const Base64::Base64 s_base64;
        }

        std::int32_t HashingUtils::HashString(const char* in_text)
        {
            // Unsigned, because overflow then wraps instead of being undefined. "ab" gives 97 * 31
            // + 98 = 3105; null and empty text give 0.
            std::uint32_t hash = 0;
            for (const char* p = in_text ? in_text : ""; *p; ++p)
            {
                // Bytes from 0x80 up count as negative whether or not plain char is signed, so
                // hashes agree across platforms: 0xFF adds -1.
                const auto byte = static_cast<std::int32_t>(static_cast<signed char>(*p));
                hash = hash * 31u + static_cast<std::uint32_t>(byte);
            }
            return static_cast<std::int32_t>(hash);
        }

        std::string HashingUtils::HexEncode(const ByteBuffer& in_bytes)
        {
            static const char digits[] = "0123456789abcdef";
            std::string result;
            result.reserve(in_bytes.GetLength() * 2);
            for (std::size_t i = 0; i < in_bytes.GetLength(); ++i)
            {
                // The high half comes first: 0x4D becomes "4d".
                result += digits[in_bytes[i] >> 4];
                result += digits[in_bytes[i] & 0x0F];
            }
            return result;
        }

        std::string HashingUtils::Base64Encode(const ByteBuffer& in_bytes)
        {
            return s_base64.Encode(in_bytes);
        }
    }
}
