#ifndef KIV_CLOUDCLIENT_CORE_CRYPTO_OPENSSLIMPL_H
#define KIV_CLOUDCLIENT_CORE_CRYPTO_OPENSSLIMPL_H

// The built-in crypto on OpenSSL 3: digests through EVP, HMAC through EVP_MAC,
// AES-256 in CBC (PKCS7), CTR (128-bit big-endian counter) and RFC 3394 key
// wrap, random bytes from RAND_bytes. Every refusal of the library becomes a
// failed outcome or a failed cipher; nothing aborts.

#include "CloudClient/core/crypto/Cipher.h"
#include "CloudClient/core/crypto/Hash.h"

#include <openssl/evp.h>

namespace Kiv
{
    namespace Utils
    {
        namespace Crypto
        {
            class MD5OpenSSLImpl : public Hash
            {
            public:
                HashResult Calculate(const std::string& in_text) override;
                HashResult Calculate(std::istream& io_stream) override;
            };

            class Sha256OpenSSLImpl : public Hash
            {
            public:
                HashResult Calculate(const std::string& in_text) override;
                HashResult Calculate(std::istream& io_stream) override;
            };

            class Sha256HMACOpenSSLImpl : public HMAC
            {
            public:
                HashResult Calculate(const ByteBuffer& in_toSign, const ByteBuffer& in_secret) override;
            };

            class SecureRandomBytes_OpenSSLImpl : public SecureRandomBytes
            {
            public:
                void GetBytes(unsigned char* out_buffer, std::size_t in_length) override;
            };

            /// The streaming cipher shared by CBC and CTR: one encrypting and
            /// one decrypting context, made again by Reset.
            class OpenSSLCipher : public SymmetricCipher
            {
            public:
                ~OpenSSLCipher() override;

                CryptoBuffer EncryptBuffer(const CryptoBuffer& in_plain) override;
                CryptoBuffer FinalizeEncryption() override;
                CryptoBuffer DecryptBuffer(const CryptoBuffer& in_cipher) override;
                CryptoBuffer FinalizeDecryption() override;
                void Reset() override;

            protected:
                OpenSSLCipher(const CryptoBuffer& in_key, CryptoBuffer&& in_iv, const char* in_tag);
                OpenSSLCipher(const CryptoBuffer& in_key, const CryptoBuffer& in_iv, const char* in_tag);

                /// Creates both contexts for the mode; a vector that is not one
                /// whole block fails the cipher (the library would read past it).
                void InitCipher(const EVP_CIPHER* in_cipher, bool in_padding, const char* in_modeName);
                void ReleaseContexts();

            private:
                EVP_CIPHER_CTX* m_encryptor = nullptr;
                EVP_CIPHER_CTX* m_decryptor = nullptr;
                const char* m_logTag;
            };

            class AES_CBC_Cipher_OpenSSL : public OpenSSLCipher
            {
            public:
                static const std::size_t BlockSizeBytes = 16;
                static const std::size_t KeyLengthBits = 256;

                explicit AES_CBC_Cipher_OpenSSL(const CryptoBuffer& in_key);
                AES_CBC_Cipher_OpenSSL(const CryptoBuffer& in_key, const CryptoBuffer& in_iv);
                void Reset() override;
                std::size_t GetBlockSizeBytes() const override { return BlockSizeBytes; }
                std::size_t GetKeyLengthBits() const override { return KeyLengthBits; }

            private:
                void Init();
            };

            class AES_CTR_Cipher_OpenSSL : public OpenSSLCipher
            {
            public:
                static const std::size_t BlockSizeBytes = 16;
                static const std::size_t KeyLengthBits = 256;

                explicit AES_CTR_Cipher_OpenSSL(const CryptoBuffer& in_key);
                AES_CTR_Cipher_OpenSSL(const CryptoBuffer& in_key, const CryptoBuffer& in_iv);
                void Reset() override;
                std::size_t GetBlockSizeBytes() const override { return BlockSizeBytes; }
                std::size_t GetKeyLengthBits() const override { return KeyLengthBits; }

            private:
                void Init();
            };

            /// RFC 3394 with its default initial value, one shot: input
            /// gathers in a working buffer and is wrapped at finalisation.
            class AES_KeyWrap_Cipher_OpenSSL : public SymmetricCipher
            {
            public:
                static const std::size_t BlockSizeBytes = 8;
                static const std::size_t KeyLengthBits = 256;

                explicit AES_KeyWrap_Cipher_OpenSSL(const CryptoBuffer& in_key);

                CryptoBuffer EncryptBuffer(const CryptoBuffer& in_plain) override;
                CryptoBuffer FinalizeEncryption() override;
                CryptoBuffer DecryptBuffer(const CryptoBuffer& in_cipher) override;
                CryptoBuffer FinalizeDecryption() override;
                void Reset() override;
                std::size_t GetBlockSizeBytes() const override { return BlockSizeBytes; }
                std::size_t GetKeyLengthBits() const override { return KeyLengthBits; }

            private:
                CryptoBuffer Wrap(bool in_encrypt);
                CryptoBuffer m_workingKeyBuffer;
            };
        }
    }
}

#endif
