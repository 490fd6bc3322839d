#ifndef KIV_CLOUDCLIENT_CORE_CRYPTO_HASH_H
#define KIV_CLOUDCLIENT_CORE_CRYPTO_HASH_H

// Digests and HMACs. A result is the digest, or a failed outcome when the
// crypto library refused: callers treat that as a failure, never abort.

#include "CloudClient/core/utils/Array.h"
#include "CloudClient/core/utils/Outcome.h"

#include <istream>
#include <memory>
#include <string>

namespace Kiv
{
    namespace Utils
    {
        namespace Crypto
        {
            using HashResult = Outcome<ByteBuffer, bool>;

            class Hash
            {
            public:
                virtual ~Hash() = default;
                virtual HashResult Calculate(const std::string& in_text) = 0;
                /// The whole stream, whatever its read position; the position is kept.
                virtual HashResult Calculate(std::istream& io_stream) = 0;
            };

            class HMAC
            {
            public:
                virtual ~HMAC() = default;
                virtual HashResult Calculate(const ByteBuffer& in_toSign, const ByteBuffer& in_secret) = 0;
            };

            /// SHA-256 through the process's SHA-256 factory.
            class Sha256 : public Hash
            {
            public:
                Sha256();
                HashResult Calculate(const std::string& in_text) override;
                HashResult Calculate(std::istream& io_stream) override;

            private:
                std::shared_ptr<Hash> m_hashImpl;
            };

            /// HMAC-SHA256 through the process's HMAC factory.
            class Sha256HMAC : public HMAC
            {
            public:
                Sha256HMAC();
                HashResult Calculate(const ByteBuffer& in_toSign, const ByteBuffer& in_secret) override;

            private:
                std::shared_ptr<HMAC> m_hmacImpl;
            };
        }
    }
}

#endif
