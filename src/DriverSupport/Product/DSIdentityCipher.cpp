/*
 * Derives an AES key from a pass phrase and salt, then decrypts ciphertext in whole blocks and
 * strips the padding as a separate step. The constructor does the set-up, and the cipher context
 * it fills is the state that later DecryptBlocks calls advance, so one object serves one stream,
 * read in order. The caller gathers the text over these calls and passes it to RemovePadding after
 * the last. OpenSSL failures surface as ErrorException.
 */
#include "Product/DSIdentityCipher.h"

#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <vector>

namespace Kadro
{
    namespace DriverSupport
    {
        using namespace Kadro::Support;

        namespace
        {
            // The driver-support messages.
            constexpr int DS_MESSAGE_COMPONENT = 110;

            constexpr size_t KEY_SIZE = 32;
            constexpr size_t IV_SIZE = 16;

            struct CipherDeleter
            {
                void operator()(EVP_CIPHER* in_cipher) const { EVP_CIPHER_free(in_cipher); }
            };

            struct DigestDeleter
            {
                void operator()(EVP_MD* in_digest) const { EVP_MD_free(in_digest); }
            };

            /// Key and initialisation vector, wiped when they go out of scope.
            struct KeyMaterial
            {
                // These are fixed arrays that EVP_BytesToKey fills, so the cipher's own lengths
                // must be checked against them before that call.
                unsigned char key[KEY_SIZE];
                unsigned char iv[IV_SIZE];

                ~KeyMaterial()
                {
                    // OPENSSL_cleanse is used because a plain memset of memory about to die may be
                    // optimised away.
                    OPENSSL_cleanse(key, sizeof(key));
                    OPENSSL_cleanse(iv, sizeof(iv));
                }
            };

            [[noreturn]] void ThrowOpenSslError(char const* in_step)
            {
                KDTHROW(ErrorException(DIAG_GENERAL_ERROR, DS_MESSAGE_COMPONENT, kadro_wstring("DSOpenSSLError"),
                                       std::vector<kadro_wstring>{kadro_wstring(in_step)}));
            }
        }

        void DSIdentityCipher::ContextDeleter::operator()(EVP_CIPHER_CTX* in_context) const
        {
            // Frees the context and wipes the key schedule it holds.
            EVP_CIPHER_CTX_free(in_context);
        }

        DSIdentityCipher::DSIdentityCipher(std::string const& in_passPhrase, unsigned char const (&in_salt)[SALT_SIZE])
        {
            m_context.reset(EVP_CIPHER_CTX_new());
            if (!m_context)
            {
                KDTHROW(ErrorException(DIAG_GENERAL_ERROR, DS_MESSAGE_COMPONENT, kadro_wstring("DSOpenSSLOutofMemory"),
                                       std::vector<kadro_wstring>{kadro_wstring("EVP_CIPHER_CTX")}));
            }
            // Fetched objects are reference counted and need a matching free, which the deleters
            // give on a throw as well as on return.
            std::unique_ptr<EVP_CIPHER, CipherDeleter> const cipher(EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr));
            std::unique_ptr<EVP_MD, DigestDeleter> const digest(EVP_MD_fetch(nullptr, "SHA1", nullptr));
            if (!cipher || !digest)
            {
                ThrowOpenSslError("EVP_CIPHER_fetch");
            }
            // EVP_BytesToKey writes as many bytes as the cipher asks for and takes the pass phrase
            // length as an int. A longer key would overrun the arrays, and a size above INT_MAX
            // would not survive the cast.
            if ((static_cast<size_t>(EVP_CIPHER_get_key_length(cipher.get())) != KEY_SIZE) ||
                (static_cast<size_t>(EVP_CIPHER_get_iv_length(cipher.get())) != IV_SIZE) ||
                (in_passPhrase.size() > static_cast<size_t>(INT_MAX)))
            {
                ThrowOpenSslError("EVP_BytesToKey");
            }
            // The destructor wipes these bytes even if a later step throws; the context has taken
            // what it needs once EVP_DecryptInit_ex2 returns.
            KeyMaterial material;
            int const keyLength = EVP_BytesToKey(
                cipher.get(), digest.get(), in_salt, reinterpret_cast<unsigned char const*>(in_passPhrase.data()),
                static_cast<int>(in_passPhrase.size()), ROUNDS, material.key, material.iv);
            if (static_cast<size_t>(keyLength) != KEY_SIZE)
            {
                ThrowOpenSslError("EVP_BytesToKey");
            }
            if (1 != EVP_DecryptInit_ex2(m_context.get(), cipher.get(), material.key, material.iv, nullptr))
            {
                ThrowOpenSslError("EVP_DecryptInit_ex2");
            }
            // The padding is judged by RemovePadding, so that a bad last block is kept.
            EVP_CIPHER_CTX_set_padding(m_context.get(), 0);
        }

        DSIdentityCipher::~DSIdentityCipher() {}

        void DSIdentityCipher::DecryptBlocks(unsigned char const* in_data, size_t in_length, std::string& io_text)
        {
            // Lengths that are zero, not a multiple of 16 or above INT_MAX add nothing and raise
            // no error: 32 bytes are decrypted, 40 are ignored entirely.
            if ((0 == in_length) || (0 != in_length % BLOCK_SIZE) || (in_length > static_cast<size_t>(INT_MAX)))
            {
                return;
            }
            // OpenSSL asks for room for one block beyond the input length.
            std::vector<unsigned char> plain(in_length + BLOCK_SIZE);
            int written = 0;
            // In CBC mode a block depends on the ciphertext block before it, and the context
            // carries that over between calls. With padding off, whole blocks come out at once and
            // no final call is needed.
            if (1 != EVP_DecryptUpdate(m_context.get(), plain.data(), &written, in_data, static_cast<int>(in_length)))
            {
                ThrowOpenSslError("EVP_DecryptUpdate");
            }
            io_text.append(reinterpret_cast<char const*>(plain.data()), static_cast<size_t>(written));
        }

        bool DSIdentityCipher::RemovePadding(std::string& io_text)
        {
            if (io_text.empty() || (0 != io_text.size() % BLOCK_SIZE))
            {
                return false;
            }
            // PKCS#7 fills the last block with bytes that each hold the number of bytes added,
            // from 1 to 16. The range check also keeps the subtraction below from passing the
            // start of the text.
            unsigned char const count = static_cast<unsigned char>(io_text.back());
            if ((0 == count) || (count > BLOCK_SIZE))
            {
                return false;
            }
            // For 32 bytes ending in 03 03 03 the loop checks positions 29 to 31, and the text
            // shrinks to 29. One differing byte leaves it whole.
            for (size_t i = io_text.size() - count; i < io_text.size(); ++i)
            {
                if (static_cast<unsigned char>(io_text[i]) != count)
                {
                    return false;
                }
            }
            io_text.resize(io_text.size() - count);
            return true;
        }
    }
}
