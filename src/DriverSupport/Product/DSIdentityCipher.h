#ifndef KADRO_DRIVERSUPPORT_PRODUCT_DSIDENTITYCIPHER_H
#define KADRO_DRIVERSUPPORT_PRODUCT_DSIDENTITYCIPHER_H

#include <cstddef>
#include <memory>
#include <string>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace Kadro
{
    namespace DriverSupport
    {
        /// The identity file's cipher, on OpenSSL 3's EVP interface: AES-256 in CBC mode, its key
        /// and initialisation vector derived from a pass phrase and an 8-byte salt as
        /// EVP_BytesToKey does with SHA-1 and 5 rounds. Blocks are decrypted as they come, with
        /// the padding left in, so that a caller can keep what it decrypted before a failure and
        /// judge the padding of the last block itself. Key material is wiped when the object goes.
        class DSIdentityCipher
        {
        public:
            static constexpr size_t BLOCK_SIZE = 16;
            static constexpr size_t SALT_SIZE = 8;
            static constexpr int ROUNDS = 5;

            /// Derives the key and starts decrypting. Without a cipher context it raises
            /// "DSOpenSSLOutofMemory" ("EVP_CIPHER_CTX"); a step OpenSSL refuses raises
            /// "DSOpenSSLError" naming the step (both HY000, the driver-support messages).
            DSIdentityCipher(std::string const& in_passPhrase, unsigned char const (&in_salt)[SALT_SIZE]);
            ~DSIdentityCipher();

            DSIdentityCipher(DSIdentityCipher const&) = delete;
            DSIdentityCipher& operator=(DSIdentityCipher const&) = delete;

            /// Decrypts whole blocks (in_length a multiple of BLOCK_SIZE) and appends them.
            void DecryptBlocks(unsigned char const* in_data, size_t in_length, std::string& io_text);

            /// Removes valid PKCS#7 padding from a text of whole blocks; false, and the text
            /// unchanged, when the last block carries none.
            static bool RemovePadding(std::string& io_text);

        private:
            struct ContextDeleter
            {
                void operator()(EVP_CIPHER_CTX* in_context) const;
            };

            std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> m_context;
        };
    }
}

#endif
