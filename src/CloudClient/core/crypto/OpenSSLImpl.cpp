/*
 * Implements the hashes, HMAC, random bytes and AES ciphers on top of OpenSSL's EVP interface. CBC
 * and CTR share OpenSSLCipher, which sets up an encryptor and a decryptor context from one key and
 * IV, streams data through the buffer calls and ends a message with a finalize call. Key wrap
 * instead collects its input and does all the work when finalized. Failures are reported through
 * m_failure and an empty buffer, or a failed HashResult, and the cipher's later buffer and
 * finalize calls yield nothing until Reset.
 */
#include "core/crypto/OpenSSLImpl.h"

#include "CloudClient/core/utils/Logging.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace Kiv
{
    namespace Utils
    {
        namespace Crypto
        {
            using Logging::LogLevel;

            namespace
            {
                const char* const kCipherTag = "CommonCryptoImpl";
                const char* const kKeyWrapTag = "AES_KeyWrap_Cipher_CommonCrypto";
                // Size of the stack buffer that DigestStream reads into. A stream of 20000 bytes
                // is hashed in pieces of 8192, 8192 and 3616.
                const std::size_t kStreamChunk = 8192;

                /// The library's latest error code, as the failure messages show
                /// it; the queue is emptied so it does not leak into later calls.
                long TakeErrorCode()
                {
                    unsigned long code = ERR_get_error();
                    ERR_clear_error();
                    // -1 stands for an empty error queue, as when a length check fails before the
                    // library has been asked to do anything.
                    return code ? static_cast<long>(code) : -1;
                }

                // Lets the unique_ptr below free the context on whichever path DigestStream
                // returns.
                struct DigestContextDeleter
                {
                    void operator()(EVP_MD_CTX* in_context) const { EVP_MD_CTX_free(in_context); }
                };
                using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

                // Hashes the whole string in one call. The array has room for the largest digest;
                // the library sets length to the real size, 16 for MD5 and 32 for SHA-256, and
                // only that many bytes are returned.
                HashResult DigestText(const EVP_MD* in_md, const std::string& in_text)
                {
                    unsigned char digest[EVP_MAX_MD_SIZE];
                    unsigned int length = 0;
                    if (!in_md || EVP_Digest(in_text.data(), in_text.size(), digest, &length, in_md, nullptr) != 1)
                    {
                        ERR_clear_error();
                        return HashResult(false);
                    }
                    return HashResult(ByteBuffer(digest, length));
                }

                // Hashes the stream from its beginning, wherever the caller had left the read
                // position, and then puts that position back. Memory use stays at one chunk
                // whatever the stream's size.
                HashResult DigestStream(const EVP_MD* in_md, std::istream& io_stream)
                {
                    DigestContext context(EVP_MD_CTX_new());
                    bool ok = in_md && context && EVP_DigestInit_ex(context.get(), in_md, nullptr) == 1;
                    const std::streampos original = io_stream.tellg();
                    io_stream.seekg(0, std::ios_base::beg);
                    char chunk[kStreamChunk];
                    while (ok && io_stream.good())
                    {
                        io_stream.read(chunk, sizeof(chunk));
                        // The last read usually comes up short and sets the stream's fail bit, yet
                        // gcount still reports the bytes it delivered. They are hashed before the
                        // loop condition ends the loop; a count of zero is skipped.
                        std::streamsize got = io_stream.gcount();
                        if (got > 0 && EVP_DigestUpdate(context.get(), chunk, static_cast<std::size_t>(got)) != 1)
                        {
                            ok = false;
                        }
                    }
                    // Reading to the end leaves the fail bit set, and seekg does nothing on a
                    // failed stream, so the state must be cleared first. Both steps also run after
                    // a digest error, so the caller gets its position back then too.
                    io_stream.clear();
                    io_stream.seekg(original, std::ios_base::beg);
                    unsigned char digest[EVP_MAX_MD_SIZE];
                    unsigned int length = 0;
                    if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
                    {
                        ERR_clear_error();
                        return HashResult(false);
                    }
                    return HashResult(ByteBuffer(digest, length));
                }

                /// HMAC is fetched once: fetching costs a provider lookup per call.
                EVP_MAC* HmacAlgorithm()
                {
                    // Freed with the process; the library keeps its own reference.
                    static EVP_MAC* mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
                    // The local static is initialised once, even with concurrent first calls. A
                    // failed fetch is remembered as null, which Calculate turns into a failed
                    // result.
                    return mac;
                }

                // The library wants a pointer even for an empty key or message.
                const unsigned char kNothing[1] = {0};
            }

            HashResult MD5OpenSSLImpl::Calculate(const std::string& in_text)
            {
                return DigestText(EVP_md5(), in_text);
            }

            HashResult MD5OpenSSLImpl::Calculate(std::istream& io_stream)
            {
                return DigestStream(EVP_md5(), io_stream);
            }

            HashResult Sha256OpenSSLImpl::Calculate(const std::string& in_text)
            {
                return DigestText(EVP_sha256(), in_text);
            }

            HashResult Sha256OpenSSLImpl::Calculate(std::istream& io_stream)
            {
                return DigestStream(EVP_sha256(), io_stream);
            }

            // Computes HMAC-SHA256 in one init, update and final sequence and returns 32 bytes.
            // Empty keys and messages are accepted: kNothing supplies the pointer while the length
            // passed stays zero.
            HashResult Sha256HMACOpenSSLImpl::Calculate(const ByteBuffer& in_toSign, const ByteBuffer& in_secret)
            {
                EVP_MAC* mac = HmacAlgorithm();
                EVP_MAC_CTX* context = mac ? EVP_MAC_CTX_new(mac) : nullptr;
                // A writable array because the parameter constructor takes a non-const char
                // pointer; the length 0 in the call makes it measure the string. The parameter
                // only points here, so the array must stay alive until EVP_MAC_init has read it.
                char digestName[] = "SHA256";
                OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                       OSSL_PARAM_construct_end()};
                const unsigned char* key = in_secret.GetLength() ? in_secret.GetUnderlyingData() : kNothing;
                const unsigned char* data = in_toSign.GetLength() ? in_toSign.GetUnderlyingData() : kNothing;
                unsigned char result[EVP_MAX_MD_SIZE];
                std::size_t length = 0;
                // Short-circuiting keeps the order and stops at the first failure, so a null
                // context never reaches the library's init, update or final calls.
                bool ok = context && EVP_MAC_init(context, key, in_secret.GetLength(), params) == 1 &&
                          EVP_MAC_update(context, data, in_toSign.GetLength()) == 1 &&
                          EVP_MAC_final(context, result, &length, sizeof(result)) == 1;
                // Reached on success and failure alike; freeing a null context is allowed.
                EVP_MAC_CTX_free(context);
                if (!ok)
                {
                    ERR_clear_error();
                    return HashResult(false);
                }
                return HashResult(ByteBuffer(result, length));
            }

            // Fills the buffer in pieces because RAND_bytes takes an int count: a request of
            // INT_MAX + 10 bytes becomes one call for INT_MAX and one for 10. On failure m_failure
            // is set and the rest of the buffer stays unfilled, so callers must test the object
            // before using the bytes. A zero length succeeds without touching the pointer.
            void SecureRandomBytes_OpenSSLImpl::GetBytes(unsigned char* out_buffer, std::size_t in_length)
            {
                while (in_length > 0)
                {
                    int chunk = in_length > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(in_length);
                    if (!out_buffer || RAND_bytes(out_buffer, chunk) != 1)
                    {
                        ERR_clear_error();
                        m_failure = true;
                        return;
                    }
                    out_buffer += chunk;
                    in_length -= static_cast<std::size_t>(chunk);
                }
            }

            // Takes over a freshly generated IV. Here in_tag names the log source, not an
            // authentication tag. No contexts are created yet: the derived constructor does that
            // through Init, once the key and IV are in place.
            OpenSSLCipher::OpenSSLCipher(const CryptoBuffer& in_key, CryptoBuffer&& in_iv, const char* in_tag) :
                SymmetricCipher(in_key, std::move(in_iv)), m_logTag(in_tag)
            {
            }

            OpenSSLCipher::OpenSSLCipher(const CryptoBuffer& in_key, const CryptoBuffer& in_iv, const char* in_tag) :
                SymmetricCipher(in_key, in_iv, CryptoBuffer()), m_logTag(in_tag)
            {
            }

            OpenSSLCipher::~OpenSSLCipher()
            {
                ReleaseContexts();
            }

            // Freeing null is allowed, and the pointers are set to null afterwards, so the
            // destructor can run after a Reset without freeing a context twice.
            void OpenSSLCipher::ReleaseContexts()
            {
                EVP_CIPHER_CTX_free(m_encryptor);
                EVP_CIPHER_CTX_free(m_decryptor);
                m_encryptor = nullptr;
                m_decryptor = nullptr;
            }

            // Creates both contexts from the stored key and IV, so one object can encrypt and
            // decrypt independently. The member pointers are overwritten without being freed, so
            // any earlier contexts must have gone through ReleaseContexts first.
            void OpenSSLCipher::InitCipher(const EVP_CIPHER* in_cipher, bool in_padding, const char* in_modeName)
            {
                // Stricter than Validate, which lets a 12-byte or empty IV through. The init call
                // gets bare pointers and reads 32 key bytes and 16 IV bytes, so shorter buffers
                // would be read past their end. An empty IV from a failed GenerateIV is stopped
                // here too.
                const bool shapeOk = m_key.GetLength() == 32 && m_initializationVector.GetLength() == 16;
                for (int encrypt = 1; encrypt >= 0; --encrypt)
                {
                    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
                    bool ok = shapeOk && context &&
                              EVP_CipherInit_ex(context, in_cipher, nullptr, m_key.GetUnderlyingData(),
                                                m_initializationVector.GetUnderlyingData(), encrypt) == 1 &&
                              EVP_CIPHER_CTX_set_padding(context, in_padding ? 1 : 0) == 1;
                    // A context that failed to initialise is still stored below, so that
                    // ReleaseContexts frees it; m_failure keeps it from being used.
                    if (!ok)
                    {
                        m_failure = true;
                        KIV_LOG_STREAM(LogLevel::Error, m_logTag,
                                       "Error while initializing AES 256 " << in_modeName
                                                                           << (encrypt ? " encryptor" : " decryptor")
                                                                           << ". Status code: " << TakeErrorCode());
                    }
                    (encrypt ? m_encryptor : m_decryptor) = context;
                }
            }

            // Encrypts the next piece of a message and returns what is ready, which can be less
            // than was passed in. In CBC, 20 bytes yield 16 and the other 4 wait for more data or
            // for FinalizeEncryption; CTR returns all 20 at once.
            CryptoBuffer OpenSSLCipher::EncryptBuffer(const CryptoBuffer& in_plain)
            {
                if (m_failure || !m_encryptor)
                {
                    KIV_LOG(LogLevel::Fatal, kCipherTag, "Cipher not properly initialized for encryption. Aborting");
                    return CryptoBuffer();
                }
                // Room for the data plus what the context holds back between calls.
                CryptoBuffer scratch(in_plain.GetLength() + 2 * GetBlockSizeBytes());
                int written = 0;
                // For an empty input the scratch pointer stands in, so the library gets a real
                // address along with a length of zero.
                const unsigned char* data =
                    in_plain.GetLength() ? in_plain.GetUnderlyingData() : scratch.GetUnderlyingData();
                // The length is tested before the call because the library takes an int, and the
                // cast would otherwise change the value of a larger size.
                if (in_plain.GetLength() > static_cast<std::size_t>(INT_MAX) ||
                    EVP_EncryptUpdate(m_encryptor, scratch.GetUnderlyingData(), &written, data,
                                      static_cast<int>(in_plain.GetLength())) != 1)
                {
                    m_failure = true;
                    KIV_LOG_STREAM(LogLevel::Error, kCipherTag,
                                   "Encryption of buffer failed with status code: " << TakeErrorCode());
                    return CryptoBuffer();
                }
                return CryptoBuffer(scratch.GetUnderlyingData(), static_cast<std::size_t>(written));
            }

            // Ends the message and returns the held-back bytes. CBC adds 1 to 16 bytes of padding:
            // 4 waiting bytes become one 16-byte block, and a 32-byte message gets a whole extra
            // block. CTR has nothing left to return, so an empty buffer alone does not signal
            // failure. Call Reset before starting another message.
            CryptoBuffer OpenSSLCipher::FinalizeEncryption()
            {
                if (m_failure || !m_encryptor)
                {
                    KIV_LOG(LogLevel::Fatal, kCipherTag,
                            "Cipher not properly initialized for encryption finalization. Aborting");
                    return CryptoBuffer();
                }
                CryptoBuffer scratch(2 * GetBlockSizeBytes());
                int written = 0;
                if (EVP_EncryptFinal_ex(m_encryptor, scratch.GetUnderlyingData(), &written) != 1)
                {
                    m_failure = true;
                    KIV_LOG_STREAM(LogLevel::Error, kCipherTag,
                                   "Encryption of buffer failed with status code: " << TakeErrorCode());
                    return CryptoBuffer();
                }
                return CryptoBuffer(scratch.GetUnderlyingData(), static_cast<std::size_t>(written));
            }

            // Mirrors EncryptBuffer on the decryptor. With padding on, the library holds back the
            // last complete block because it may contain padding: the 32 ciphertext bytes of a
            // 20-byte CBC message yield 16 here and 4 from FinalizeDecryption.
            CryptoBuffer OpenSSLCipher::DecryptBuffer(const CryptoBuffer& in_cipher)
            {
                if (m_failure || !m_decryptor)
                {
                    KIV_LOG(LogLevel::Fatal, kCipherTag, "Cipher not properly initialized for decryption. Aborting");
                    return CryptoBuffer();
                }
                CryptoBuffer scratch(in_cipher.GetLength() + 2 * GetBlockSizeBytes());
                int written = 0;
                const unsigned char* data =
                    in_cipher.GetLength() ? in_cipher.GetUnderlyingData() : scratch.GetUnderlyingData();
                if (in_cipher.GetLength() > static_cast<std::size_t>(INT_MAX) ||
                    EVP_DecryptUpdate(m_decryptor, scratch.GetUnderlyingData(), &written, data,
                                      static_cast<int>(in_cipher.GetLength())) != 1)
                {
                    m_failure = true;
                    KIV_LOG_STREAM(LogLevel::Error, kCipherTag,
                                   "Decryption of buffer failed with status code: " << TakeErrorCode());
                    return CryptoBuffer();
                }
                return CryptoBuffer(scratch.GetUnderlyingData(), static_cast<std::size_t>(written));
            }

            CryptoBuffer OpenSSLCipher::FinalizeDecryption()
            {
                if (m_failure || !m_decryptor)
                {
                    KIV_LOG(LogLevel::Fatal, kCipherTag,
                            "Cipher not properly initialized for decryption finalization. Aborting");
                    return CryptoBuffer();
                }
                CryptoBuffer scratch(2 * GetBlockSizeBytes());
                int written = 0;
                // In CBC this is where padding is checked and removed, so a truncated ciphertext
                // or malformed padding fails here, after DecryptBuffer may already have returned
                // earlier plaintext.
                if (EVP_DecryptFinal_ex(m_decryptor, scratch.GetUnderlyingData(), &written) != 1)
                {
                    m_failure = true;
                    KIV_LOG_STREAM(LogLevel::Error, kCipherTag,
                                   "Decryption of buffer failed with status code: " << TakeErrorCode());
                    return CryptoBuffer();
                }
                return CryptoBuffer(scratch.GetUnderlyingData(), static_cast<std::size_t>(written));
            }

            // Leaves the object without contexts, so a derived Reset must call Init afterwards.
            // Key and IV are kept, which means the next message starts from the same IV.
            void OpenSSLCipher::Reset()
            {
                m_failure = false;
                ReleaseContexts();
            }

            // Encrypts under a new random IV. If none could be generated the IV is empty, and
            // InitCipher marks the cipher as failed.
            AES_CBC_Cipher_OpenSSL::AES_CBC_Cipher_OpenSSL(const CryptoBuffer& in_key) :
                OpenSSLCipher(in_key, GenerateIV(BlockSizeBytes, false), "AES_CBC_Cipher_CommonCrypto")
            {
                Init();
            }

            AES_CBC_Cipher_OpenSSL::AES_CBC_Cipher_OpenSSL(const CryptoBuffer& in_key, const CryptoBuffer& in_iv) :
                OpenSSLCipher(in_key, in_iv, "AES_CBC_Cipher_CommonCrypto")
            {
                Init();
            }

            void AES_CBC_Cipher_OpenSSL::Init()
            {
                // Padding is on because CBC works on whole blocks; it lets messages of other
                // lengths be encrypted.
                InitCipher(EVP_aes_256_cbc(), true, "CBC");
            }

            void AES_CBC_Cipher_OpenSSL::Reset()
            {
                // The base reset must come first: it frees the old contexts before Init overwrites
                // the pointers, and clears m_failure before Init may set it again.
                OpenSSLCipher::Reset();
                Init();
            }

            // GenerateIV is asked for counter mode, so the IV is a random prefix followed by a
            // block counter that starts at 1.
            AES_CTR_Cipher_OpenSSL::AES_CTR_Cipher_OpenSSL(const CryptoBuffer& in_key) :
                OpenSSLCipher(in_key, GenerateIV(BlockSizeBytes, true), "AES_CTR_Cipher_CommonCrypto")
            {
                Init();
            }

            AES_CTR_Cipher_OpenSSL::AES_CTR_Cipher_OpenSSL(const CryptoBuffer& in_key, const CryptoBuffer& in_iv) :
                OpenSSLCipher(in_key, in_iv, "AES_CTR_Cipher_CommonCrypto")
            {
                Init();
            }

            void AES_CTR_Cipher_OpenSSL::Init()
            {
                // CTR output is as long as its input, so there is no block to fill and padding is
                // off.
                InitCipher(EVP_aes_256_ctr(), false, "CTR");
            }

            void AES_CTR_Cipher_OpenSSL::Reset()
            {
                OpenSSLCipher::Reset();
                Init();
            }

            // Passes an empty IV, which Validate accepts; Wrap relies on the library's default
            // initial value instead.
            AES_KeyWrap_Cipher_OpenSSL::AES_KeyWrap_Cipher_OpenSSL(const CryptoBuffer& in_key) :
                SymmetricCipher(in_key, CryptoBuffer())
            {
            }

            // Only appends to the working buffer, since the wrap algorithm needs the whole input
            // at once. The empty return value is normal here; the result comes from
            // FinalizeEncryption. The joined buffer is complete before the assignment replaces the
            // old one.
            CryptoBuffer AES_KeyWrap_Cipher_OpenSSL::EncryptBuffer(const CryptoBuffer& in_plain)
            {
                m_workingKeyBuffer = CryptoBuffer({&m_workingKeyBuffer, &in_plain});
                return CryptoBuffer();
            }

            // Collects wrapped bytes in the same buffer that EncryptBuffer uses, so call Reset
            // before switching direction.
            CryptoBuffer AES_KeyWrap_Cipher_OpenSSL::DecryptBuffer(const CryptoBuffer& in_cipher)
            {
                m_workingKeyBuffer = CryptoBuffer({&m_workingKeyBuffer, &in_cipher});
                return CryptoBuffer();
            }

            CryptoBuffer AES_KeyWrap_Cipher_OpenSSL::FinalizeEncryption()
            {
                if (m_failure)
                {
                    KIV_LOG(LogLevel::Fatal, kCipherTag,
                            "Cipher not properly initialized for encryption finalization. Aborting");
                    return CryptoBuffer();
                }
                // Rejects a wrap with no collected input. FinalizeDecryption needs no such test
                // because Wrap requires at least 8 bytes when unwrapping.
                if (m_workingKeyBuffer.GetLength() == 0)
                {
                    m_failure = true;
                    return CryptoBuffer();
                }
                return Wrap(true);
            }

            CryptoBuffer AES_KeyWrap_Cipher_OpenSSL::FinalizeDecryption()
            {
                if (m_failure)
                {
                    KIV_LOG(LogLevel::Fatal, kCipherTag,
                            "Cipher not properly initialized for decryption finalization. Aborting");
                    return CryptoBuffer();
                }
                return Wrap(false);
            }

            // Runs the collected bytes through AES-256 key wrap in either direction. Wrapping adds
            // an 8-byte integrity block and unwrapping removes it: a 32-byte key becomes 40 bytes
            // and 40 bytes become 32 again.
            CryptoBuffer AES_KeyWrap_Cipher_OpenSSL::Wrap(bool in_encrypt)
            {
                const std::size_t inputLength = m_workingKeyBuffer.GetLength();
                // The key length is tested again because Reset clears the failure that Validate
                // recorded. The margin of 16 keeps the length within the int that the library
                // takes.
                const bool shapeOk = m_key.GetLength() == 32 && inputLength <= static_cast<std::size_t>(INT_MAX) - 16 &&
                                     (in_encrypt || inputLength >= 8);
                // This is computed before shapeOk takes effect, so the inner test keeps a short
                // unwrap input, say 5 bytes, from wrapping around to a huge size.
                const std::size_t outputLength =
                    in_encrypt ? inputLength + 8 : (inputLength >= 8 ? inputLength - 8 : 0);
                // The library writes whole blocks; give it room beyond the result.
                CryptoBuffer output(inputLength + 16);
                EVP_CIPHER_CTX* context = shapeOk ? EVP_CIPHER_CTX_new() : nullptr;
                int written = 0;
                int finalWritten = 0;
                bool ok = context != nullptr;
                if (ok)
                {
                    // Wrap ciphers have to be enabled explicitly on an EVP context, so the flag is
                    // set before the init call.
                    EVP_CIPHER_CTX_set_flags(context, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
                    // The null IV selects the default initial value, which unwrapping compares
                    // with the recovered one; a wrong key or altered data fails there. The library
                    // accepts only multiples of 8 bytes, so 20 bytes to wrap fail too. The update
                    // must deliver the entire expected length, otherwise the result is rejected.
                    ok = EVP_CipherInit_ex(context, EVP_aes_256_wrap(), nullptr, m_key.GetUnderlyingData(), nullptr,
                                           in_encrypt ? 1 : 0) == 1 &&
                         EVP_CipherUpdate(context, output.GetUnderlyingData(), &written,
                                          m_workingKeyBuffer.GetUnderlyingData(), static_cast<int>(inputLength)) == 1 &&
                         written >= 0 && static_cast<std::size_t>(written) == outputLength &&
                         EVP_CipherFinal_ex(context, output.GetUnderlyingData() + written, &finalWritten) == 1;
                }
                EVP_CIPHER_CTX_free(context);
                if (!ok)
                {
                    m_failure = true;
                    KIV_LOG_STREAM(
                        LogLevel::Error, kKeyWrapTag,
                        (in_encrypt ? "Key wrap failed with status code " : "Key unwrap failed with status code ")
                            << TakeErrorCode());
                    return CryptoBuffer();
                }
                // Only the expected length is copied, without the spare room. The working buffer
                // keeps its contents, so without a Reset the next key would be appended to this
                // one.
                return CryptoBuffer(output.GetUnderlyingData(), outputLength);
            }

            // Drops the collected input and the failure state but keeps the key, so the object can
            // process another key in either direction.
            void AES_KeyWrap_Cipher_OpenSSL::Reset()
            {
                m_failure = false;
                m_workingKeyBuffer = CryptoBuffer();
            }
        }
    }
}
