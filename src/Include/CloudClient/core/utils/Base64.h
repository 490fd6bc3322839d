#ifndef KIV_CLOUDCLIENT_CORE_UTILS_BASE64_H
#define KIV_CLOUDCLIENT_CORE_UTILS_BASE64_H

#include "CloudClient/core/utils/Array.h"

#include <string>

namespace Kiv
{
    namespace Utils
    {
        namespace Base64
        {
            /// Base64 over one alphabet. Immutable once built, so one object
            /// serves any number of threads.
            class Base64
            {
            public:
                /// The given alphabet when it is exactly 64 characters, else the standard one.
                explicit Base64(const char* in_alphabet = nullptr);

                std::string Encode(const ByteBuffer& in_bytes) const;

                /// Lenient: foreign characters decode as 0 and still count.
                ByteBuffer Decode(const std::string& in_text) const;

            private:
                char m_alphabet[65];
                unsigned char m_reverse[256];
            };
        }
    }
}

#endif
