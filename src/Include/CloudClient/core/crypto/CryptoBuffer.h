/*
 * Adds wiping to ByteBuffer at the points where contents are replaced or given up: both
 * assignments and the destructor. Copy and move construction need no wipe, since a new object
 * holds no old bytes.
 */
#ifndef KIV_CLOUDCLIENT_CORE_CRYPTO_CRYPTOBUFFER_H
#define KIV_CLOUDCLIENT_CORE_CRYPTO_CRYPTOBUFFER_H

// A byte array that zeroes itself before it lets its memory go: keys, vectors,
// plain text and derived signing keys live in these.

#include "CloudClient/core/platform/Platform.h"
#include "CloudClient/core/utils/Array.h"

#include <initializer_list>

namespace Kiv
{
    namespace Utils
    {
        class CryptoBuffer : public ByteBuffer
        {
        public:
            CryptoBuffer() = default;
            explicit CryptoBuffer(std::size_t in_length) : ByteBuffer(in_length) {}
            CryptoBuffer(const unsigned char* in_data, std::size_t in_length) : ByteBuffer(in_data, in_length) {}
            /// The buffers one after the other.
            CryptoBuffer(std::initializer_list<const ByteBuffer*> in_parts);
            explicit CryptoBuffer(const ByteBuffer& in_bytes) : ByteBuffer(in_bytes) {}
            CryptoBuffer(const CryptoBuffer& in_other) = default;
            CryptoBuffer(CryptoBuffer&& in_other) noexcept = default;
            CryptoBuffer& operator=(const CryptoBuffer& in_other)
            {
                // Without this check, self-assignment would wipe the buffer and then copy the
                // zeros.
                if (this != &in_other)
                {
                    // Has to precede the base assignment, after which the old storage may be out
                    // of reach.
                    Zero();
                    ByteBuffer::operator=(in_other);
                }
                return *this;
            }
            CryptoBuffer& operator=(CryptoBuffer&& in_other) noexcept
            {
                if (this != &in_other)
                {
                    Zero();
                    ByteBuffer::operator=(std::move(in_other));
                }
                return *this;
            }
            // Runs before the base destructor, while the bytes still exist.
            ~CryptoBuffer() override { Zero(); }

            // Clears the contents but keeps the length: 32 key bytes become 32 zero bytes.
            void Zero() { Security::SecureMemClear(GetUnderlyingData(), GetLength()); }
        };
    }
}

#endif
