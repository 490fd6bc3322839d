#ifndef KIV_CLOUDCLIENT_CORE_CRYPTO_CIPHER_H
#define KIV_CLOUDCLIENT_CORE_CRYPTO_CIPHER_H

// Symmetric ciphers and the secure random source.

#include "CloudClient/core/crypto/CryptoBuffer.h"

#include <cstddef>

namespace Kiv
{
    namespace Utils
    {
        namespace Crypto
        {
            class SecureRandomBytes
            {
            public:
                virtual ~SecureRandomBytes() = default;
                virtual void GetBytes(unsigned char* out_buffer, std::size_t in_length) = 0;
                /// True while no failure was recorded.
                explicit operator bool() const { return !m_failure; }

            protected:
                bool m_failure = false;
            };

            class SymmetricCipher
            {
            public:
                /// Copies the three buffers and validates them.
                SymmetricCipher(const CryptoBuffer& in_key, const CryptoBuffer& in_iv, const CryptoBuffer& in_tag);
                virtual ~SymmetricCipher();
                SymmetricCipher(const SymmetricCipher&) = delete;
                SymmetricCipher& operator=(const SymmetricCipher&) = delete;

                /// True while no failure was recorded.
                explicit operator bool() const { return !m_failure; }

                virtual CryptoBuffer EncryptBuffer(const CryptoBuffer& in_plain) = 0;
                virtual CryptoBuffer FinalizeEncryption() = 0;
                virtual CryptoBuffer DecryptBuffer(const CryptoBuffer& in_cipher) = 0;
                virtual CryptoBuffer FinalizeDecryption() = 0;
                virtual void Reset() = 0;
                virtual std::size_t GetBlockSizeBytes() const = 0;
                virtual std::size_t GetKeyLengthBits() const = 0;

                const CryptoBuffer& GetKey() const { return m_key; }
                const CryptoBuffer& GetIV() const { return m_initializationVector; }
                const CryptoBuffer& GetTag() const { return m_tag; }

                /// n random bytes; in CTR mode the last quarter is a counter
                /// 00 .. 00 01. Empty when no random bytes could be had.
                static CryptoBuffer GenerateIV(std::size_t in_ivLengthBytes, bool in_ctrMode = false);

            protected:
                /// For ciphers built from a key alone: the vector is in_iv.
                SymmetricCipher(const CryptoBuffer& in_key, CryptoBuffer&& in_iv);

                /// Keys are exactly 32 bytes (AES-256); a vector, when given, at
                /// least 12. Anything else marks the cipher failed.
                void Validate();

                CryptoBuffer m_key;
                CryptoBuffer m_initializationVector;
                CryptoBuffer m_tag;
                bool m_failure = false;
            };

            /// n random bytes (in CTR mode only the first three quarters are
            /// filled); empty, with a Fatal line, when the source fails.
            CryptoBuffer GenerateXRandomBytes(std::size_t in_lengthBytes, bool in_ctrMode);
        }
    }
}

#endif
