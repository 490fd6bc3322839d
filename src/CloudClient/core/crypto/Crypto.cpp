/*
 * Joins byte buffers, checks and seeds symmetric ciphers, and hands out hash, HMAC, cipher and
 * random implementations through process-wide factory slots. InitCrypto fills the slots that no
 * setter has filled and creates one shared random generator; the Create functions then read the
 * slots, and CleanupCrypto empties them. Before InitCrypto or after CleanupCrypto an empty slot
 * yields a null pointer, which Sha256 and Sha256HMAC turn into a failed HashResult. No lock guards
 * the slots, so start-up and shut-down must not overlap with other use.
 */
#include "CloudClient/core/crypto/Cipher.h"
#include "CloudClient/core/crypto/CryptoBuffer.h"
#include "CloudClient/core/crypto/Factories.h"
#include "CloudClient/core/crypto/Hash.h"

#include "CloudClient/core/utils/Logging.h"
#include "core/crypto/OpenSSLImpl.h"

#include <cstring>

namespace Kiv
{
    namespace Utils
    {
        // Concatenates the parts in two passes: the first sums the lengths, the second copies.
        // Parts of 16 bytes, null and 8 bytes give a total of 24, with copies at offsets 0 and 16.
        // The result is built in a separate buffer, so the sources are only read.
        CryptoBuffer::CryptoBuffer(std::initializer_list<const ByteBuffer*> in_parts)
        {
            std::size_t total = 0;
            for (const ByteBuffer* part : in_parts)
            {
                total += part ? part->GetLength() : 0;
            }
            CryptoBuffer joined(total);
            std::size_t offset = 0;
            for (const ByteBuffer* part : in_parts)
            {
                // Null and empty parts are skipped here just as they add nothing to the total,
                // which keeps offset within the joined buffer and spares memcpy a pointer that may
                // not be valid.
                if (part && part->GetLength())
                {
                    std::memcpy(joined.GetUnderlyingData() + offset, part->GetUnderlyingData(), part->GetLength());
                    offset += part->GetLength();
                }
            }
            // Swapping hands the joined storage to this object without another copy; the local
            // then destroys whatever this object held before.
            Swap(joined);
        }

        namespace Crypto
        {
            using Logging::LogLevel;

            namespace
            {
                const char* const kCipherTag = "Cipher";
                const char* const kFactoryTag = "CryptoFactory";

                // The process's factory slots: written only by start-up and
                // shut-down (and the setters before start-up), read in between.
                std::shared_ptr<HashFactory> s_MD5Factory;
                std::shared_ptr<HashFactory> s_Sha256Factory;
                std::shared_ptr<HMACFactory> s_Sha256HMACFactory;
                std::shared_ptr<SymmetricCipherFactory> s_AES_CBCFactory;
                std::shared_ptr<SymmetricCipherFactory> s_AES_CTRFactory;
                std::shared_ptr<SymmetricCipherFactory> s_AES_GCMFactory;
                std::shared_ptr<SymmetricCipherFactory> s_AES_KeyWrapFactory;
                std::shared_ptr<SecureRandomFactory> s_SecureRandomFactory;
                // The one generator that CreateSecureRandomBytesImplementation gives to its
                // callers. InitCrypto creates it from s_SecureRandomFactory, so a factory set
                // later does not change it.
                std::shared_ptr<SecureRandomBytes> s_SecureRandom;

                class DefaultMD5Factory : public HashFactory
                {
                public:
                    std::shared_ptr<Hash> CreateImplementation() const override
                    {
                        return std::make_shared<MD5OpenSSLImpl>();
                    }
                };

                class DefaultSHA256Factory : public HashFactory
                {
                public:
                    std::shared_ptr<Hash> CreateImplementation() const override
                    {
                        return std::make_shared<Sha256OpenSSLImpl>();
                    }
                };

                class DefaultSHA256HmacFactory : public HMACFactory
                {
                public:
                    std::shared_ptr<HMAC> CreateImplementation() const override
                    {
                        return std::make_shared<Sha256HMACOpenSSLImpl>();
                    }
                };

                /// A factory of one cipher class whose (key, iv, tag) forms
                /// ignore the tag.
                template <typename Cipher>
                class DefaultVectorCipherFactory : public SymmetricCipherFactory
                {
                public:
                    // With a key alone, the cipher class generates its own IV in its constructor.
                    std::shared_ptr<SymmetricCipher> CreateImplementation(const CryptoBuffer& in_key) const override
                    {
                        return std::make_shared<Cipher>(in_key);
                    }
                    std::shared_ptr<SymmetricCipher> CreateImplementation(const CryptoBuffer& in_key,
                                                                          const CryptoBuffer& in_iv,
                                                                          const CryptoBuffer&) const override
                    {
                        return std::make_shared<Cipher>(in_key, in_iv);
                    }
                    // Named rvalue references are lvalues, so this picks the same two-argument
                    // constructor as the const form and the caller's key and IV are not moved
                    // from.
                    std::shared_ptr<SymmetricCipher> CreateImplementation(CryptoBuffer&& in_key, CryptoBuffer&& in_iv,
                                                                          CryptoBuffer&&) const override
                    {
                        return std::make_shared<Cipher>(in_key, in_iv);
                    }
                };

                // Fills the GCM slot with a factory whose three forms log an error and return
                // null. GCM ciphers therefore need a factory installed through SetAES_GCMFactory
                // before InitCrypto runs, and callers must check the pointer they get.
                class DefaultAES_GCMFactory : public SymmetricCipherFactory
                {
                public:
                    std::shared_ptr<SymmetricCipher> CreateImplementation(const CryptoBuffer&) const override
                    {
                        return Refuse();
                    }
                    std::shared_ptr<SymmetricCipher> CreateImplementation(const CryptoBuffer&, const CryptoBuffer&,
                                                                          const CryptoBuffer&) const override
                    {
                        return Refuse();
                    }
                    std::shared_ptr<SymmetricCipher> CreateImplementation(CryptoBuffer&&, CryptoBuffer&&,
                                                                          CryptoBuffer&&) const override
                    {
                        return Refuse();
                    }

                private:
                    static std::shared_ptr<SymmetricCipher> Refuse()
                    {
                        KIV_LOG(LogLevel::Error, kFactoryTag,
                                "AES GCM is not implemented on this platform, returning null.");
                        return nullptr;
                    }
                };

                // Only the key-only form builds a cipher, because the wrap cipher's constructor
                // takes neither IV nor tag. The other two forms return null without a log entry.
                class DefaultAES_KeyWrapFactory : public SymmetricCipherFactory
                {
                public:
                    std::shared_ptr<SymmetricCipher> CreateImplementation(const CryptoBuffer& in_key) const override
                    {
                        return std::make_shared<AES_KeyWrap_Cipher_OpenSSL>(in_key);
                    }
                    std::shared_ptr<SymmetricCipher> CreateImplementation(const CryptoBuffer&, const CryptoBuffer&,
                                                                          const CryptoBuffer&) const override
                    {
                        return nullptr;
                    }
                    std::shared_ptr<SymmetricCipher> CreateImplementation(CryptoBuffer&&, CryptoBuffer&&,
                                                                          CryptoBuffer&&) const override
                    {
                        return nullptr;
                    }
                };

                class DefaultSecureRandFactory : public SecureRandomFactory
                {
                public:
                    std::shared_ptr<SecureRandomBytes> CreateImplementation() const override
                    {
                        return std::make_shared<SecureRandomBytes_OpenSSLImpl>();
                    }
                };

                // Keeps a factory that a setter has already installed and builds Default only for
                // an empty slot. InitStaticState runs in both cases, so a second InitCrypto
                // without a cleanup calls it again on the same factory.
                template <typename Slot, typename Default>
                void InitSlot(std::shared_ptr<Slot>& io_slot)
                {
                    if (!io_slot)
                    {
                        io_slot = std::make_shared<Default>();
                    }
                    io_slot->InitStaticState();
                }

                // Static state is cleaned up while the factory is still held, then the slot is
                // emptied. A repeated cleanup thus does nothing, and a later InitSlot starts again
                // from the default.
                template <typename Slot>
                void CleanupSlot(std::shared_ptr<Slot>& io_slot)
                {
                    if (io_slot)
                    {
                        io_slot->CleanupStaticState();
                        io_slot.reset();
                    }
                }
            }

            // The implementation is fetched once, at construction. An object built before
            // InitCrypto holds null and its Calculate calls return a failed result even after
            // InitCrypto has run; one built in time keeps its implementation alive past
            // CleanupCrypto through its own shared pointer.
            Sha256::Sha256() : m_hashImpl(CreateSha256Implementation()) {}

            HashResult Sha256::Calculate(const std::string& in_text)
            {
                return m_hashImpl ? m_hashImpl->Calculate(in_text) : HashResult(false);
            }

            HashResult Sha256::Calculate(std::istream& io_stream)
            {
                return m_hashImpl ? m_hashImpl->Calculate(io_stream) : HashResult(false);
            }

            // As with Sha256, the slot is read at construction, so InitCrypto must come first.
            Sha256HMAC::Sha256HMAC() : m_hmacImpl(CreateSha256HMACImplementation()) {}

            HashResult Sha256HMAC::Calculate(const ByteBuffer& in_toSign, const ByteBuffer& in_secret)
            {
                return m_hmacImpl ? m_hmacImpl->Calculate(in_toSign, in_secret) : HashResult(false);
            }

            SymmetricCipher::SymmetricCipher(const CryptoBuffer& in_key, const CryptoBuffer& in_iv,
                                             const CryptoBuffer& in_tag) :
                m_key(in_key),
                m_initializationVector(in_iv), m_tag(in_tag)
            {
                Validate();
            }

            // Used where the IV is a temporary, such as one fresh from GenerateIV. An empty IV
            // from a failed generation still passes Validate, so ciphers that need an IV must
            // check its length themselves.
            SymmetricCipher::SymmetricCipher(const CryptoBuffer& in_key, CryptoBuffer&& in_iv) :
                m_key(in_key), m_initializationVector(std::move(in_iv))
            {
                Validate();
            }

            SymmetricCipher::~SymmetricCipher() = default;

            // Requires a 32-byte key and an IV that is either absent or at least 12 bytes long. A
            // 32-byte key passes with an IV of 0 or 16 bytes and fails with one of 8. Nothing is
            // thrown: the object is still constructed, with m_failure set for later operations to
            // test.
            void SymmetricCipher::Validate()
            {
                const std::size_t ivLength = m_initializationVector.GetLength();
                if (m_key.GetLength() != 32 || (ivLength > 0 && ivLength < 12))
                {
                    m_failure = true;
                    KIV_LOG_STREAM(LogLevel::Fatal, kCipherTag,
                                   "Invalid state for symmetric cipher, key length is "
                                       << m_key.GetLength() << " iv length is " << ivLength);
                }
            }

            // Returns random bytes, or in counter mode a random prefix followed by a big-endian
            // counter that starts at 1. For 16 bytes, bytes 0 to 11 are random, 12 to 14 are zero
            // and byte 15 is 1. An empty result means that no IV could be made.
            CryptoBuffer SymmetricCipher::GenerateIV(std::size_t in_ivLengthBytes, bool in_ctrMode)
            {
                CryptoBuffer iv = GenerateXRandomBytes(in_ivLengthBytes, in_ctrMode);
                // This return also covers a requested length of zero, for which n - 1 below would
                // wrap around.
                if (iv.GetLength() == 0)
                {
                    KIV_LOG_STREAM(LogLevel::Error, kCipherTag, "Unable to generate iv of length " << in_ivLengthBytes);
                    return iv;
                }
                if (in_ctrMode)
                {
                    const std::size_t n = in_ivLengthBytes;
                    // n / 2 + n / 4 is never above the (3 * n) / 4 bytes filled by
                    // GenerateXRandomBytes, so no byte between prefix and counter is left unset.
                    // For n = 7 the counter starts at 4 while 5 bytes were filled, and byte 4 is
                    // simply overwritten.
                    for (std::size_t i = n / 2 + n / 4; i + 1 < n; ++i)
                    {
                        iv[i] = 0;
                    }
                    iv[n - 1] = 1;
                }
                return iv;
            }

            // Fills a new buffer from the shared generator. In counter mode just the first three
            // quarters are filled, 12 of 16 bytes for example, and the caller must set the rest,
            // as GenerateIV does.
            CryptoBuffer GenerateXRandomBytes(std::size_t in_lengthBytes, bool in_ctrMode)
            {
                std::shared_ptr<SecureRandomBytes> random = CreateSecureRandomBytesImplementation();
                CryptoBuffer bytes(in_lengthBytes);
                const std::size_t fill = in_ctrMode ? (3 * in_lengthBytes) / 4 : in_lengthBytes;
                if (random && fill > 0)
                {
                    random->GetBytes(bytes.GetUnderlyingData(), fill);
                }
                // GetBytes returns nothing, so success is read from the generator's own state
                // afterwards. A missing generator, as before InitCrypto, takes the same path.
                if (!random || !*random)
                {
                    // The host process is not ours to end: an empty buffer makes
                    // every cipher that needed these bytes refuse instead.
                    KIV_LOG(LogLevel::Fatal, kCipherTag,
                            "Random Number generation failed. Abort all crypto operations.");
                    return CryptoBuffer();
                }
                return bytes;
            }

            // This setter and those below only replace the pointer: no static state is initialised
            // for the new factory or cleaned up for the old one. Call them before InitCrypto,
            // which does the initialising; passing null there leaves the choice to the default.
            void SetMD5Factory(const std::shared_ptr<HashFactory>& in_factory)
            {
                s_MD5Factory = in_factory;
            }
            void SetSha256Factory(const std::shared_ptr<HashFactory>& in_factory)
            {
                s_Sha256Factory = in_factory;
            }
            void SetSha256HMACFactory(const std::shared_ptr<HMACFactory>& in_factory)
            {
                s_Sha256HMACFactory = in_factory;
            }
            void SetAES_CBCFactory(const std::shared_ptr<SymmetricCipherFactory>& in_factory)
            {
                s_AES_CBCFactory = in_factory;
            }
            void SetAES_CTRFactory(const std::shared_ptr<SymmetricCipherFactory>& in_factory)
            {
                s_AES_CTRFactory = in_factory;
            }
            void SetAES_GCMFactory(const std::shared_ptr<SymmetricCipherFactory>& in_factory)
            {
                s_AES_GCMFactory = in_factory;
            }
            void SetAES_KeyWrapFactory(const std::shared_ptr<SymmetricCipherFactory>& in_factory)
            {
                s_AES_KeyWrapFactory = in_factory;
            }
            // Replacing the factory leaves s_SecureRandom alone, so random bytes keep coming from
            // the existing generator until InitCrypto runs again.
            void SetSecureRandomFactory(const std::shared_ptr<SecureRandomFactory>& in_factory)
            {
                s_SecureRandomFactory = in_factory;
            }
            // The argument is ignored, so InitCrypto and CleanupCrypto behave the same whichever
            // value is passed.
            void SetInitCleanupOpenSSLFlag(bool) {}

            void InitCrypto()
            {
                InitSlot<HashFactory, DefaultMD5Factory>(s_MD5Factory);
                InitSlot<HashFactory, DefaultSHA256Factory>(s_Sha256Factory);
                InitSlot<HMACFactory, DefaultSHA256HmacFactory>(s_Sha256HMACFactory);
                InitSlot<SymmetricCipherFactory, DefaultVectorCipherFactory<AES_CBC_Cipher_OpenSSL>>(s_AES_CBCFactory);
                InitSlot<SymmetricCipherFactory, DefaultVectorCipherFactory<AES_CTR_Cipher_OpenSSL>>(s_AES_CTRFactory);
                InitSlot<SymmetricCipherFactory, DefaultAES_GCMFactory>(s_AES_GCMFactory);
                InitSlot<SymmetricCipherFactory, DefaultAES_KeyWrapFactory>(s_AES_KeyWrapFactory);
                InitSlot<SecureRandomFactory, DefaultSecureRandFactory>(s_SecureRandomFactory);
                // Must follow the InitSlot call for this slot, which guarantees a non-null factory
                // whose static state is ready. If a custom factory returns null here,
                // GenerateXRandomBytes returns empty buffers.
                s_SecureRandom = s_SecureRandomFactory->CreateImplementation();
            }

            // Undoes InitCrypto; afterwards the Create functions return null. Objects handed out
            // earlier stay alive for as long as their holders keep them, although the static state
            // of their factories has been cleaned up.
            void CleanupCrypto()
            {
                CleanupSlot(s_MD5Factory);
                CleanupSlot(s_Sha256Factory);
                CleanupSlot(s_Sha256HMACFactory);
                CleanupSlot(s_AES_CBCFactory);
                CleanupSlot(s_AES_CTRFactory);
                CleanupSlot(s_AES_GCMFactory);
                CleanupSlot(s_AES_KeyWrapFactory);
                if (s_SecureRandomFactory)
                {
                    // The shared generator is released before its factory cleans up static state,
                    // so that this reference does not outlive what the generator may depend on.
                    s_SecureRandom.reset();
                    CleanupSlot(s_SecureRandomFactory);
                }
            }

            // Like the Create functions below, returns null when the slot is empty, so callers
            // must test the pointer.
            std::shared_ptr<Hash> CreateMD5Implementation()
            {
                return s_MD5Factory ? s_MD5Factory->CreateImplementation() : nullptr;
            }

            std::shared_ptr<Hash> CreateSha256Implementation()
            {
                return s_Sha256Factory ? s_Sha256Factory->CreateImplementation() : nullptr;
            }

            std::shared_ptr<HMAC> CreateSha256HMACImplementation()
            {
                return s_Sha256HMACFactory ? s_Sha256HMACFactory->CreateImplementation() : nullptr;
            }

            std::shared_ptr<SymmetricCipher> CreateAES_CBCImplementation(const CryptoBuffer& in_key)
            {
                return s_AES_CBCFactory ? s_AES_CBCFactory->CreateImplementation(in_key) : nullptr;
            }

            // For a caller that already has the IV, as when decrypting; the key-only form has the
            // default factory generate a new one.
            std::shared_ptr<SymmetricCipher> CreateAES_CBCImplementation(const CryptoBuffer& in_key,
                                                                         const CryptoBuffer& in_iv)
            {
                // The empty tag only completes the three-argument form. Since in_key and in_iv are
                // const, the const-reference overload is chosen even though the tag is a
                // temporary.
                return s_AES_CBCFactory ? s_AES_CBCFactory->CreateImplementation(in_key, in_iv, CryptoBuffer())
                                        : nullptr;
            }

            std::shared_ptr<SymmetricCipher> CreateAES_CTRImplementation(const CryptoBuffer& in_key)
            {
                return s_AES_CTRFactory ? s_AES_CTRFactory->CreateImplementation(in_key) : nullptr;
            }

            std::shared_ptr<SymmetricCipher> CreateAES_CTRImplementation(const CryptoBuffer& in_key,
                                                                         const CryptoBuffer& in_iv)
            {
                return s_AES_CTRFactory ? s_AES_CTRFactory->CreateImplementation(in_key, in_iv, CryptoBuffer())
                                        : nullptr;
            }

            std::shared_ptr<SymmetricCipher> CreateAES_GCMImplementation(const CryptoBuffer& in_key)
            {
                return s_AES_GCMFactory ? s_AES_GCMFactory->CreateImplementation(in_key) : nullptr;
            }

            // With the default factory this returns null whatever the arguments are; only an
            // installed factory can use the tag.
            std::shared_ptr<SymmetricCipher> CreateAES_GCMImplementation(const CryptoBuffer& in_key,
                                                                         const CryptoBuffer& in_iv,
                                                                         const CryptoBuffer& in_tag)
            {
                return s_AES_GCMFactory ? s_AES_GCMFactory->CreateImplementation(in_key, in_iv, in_tag) : nullptr;
            }

            std::shared_ptr<SymmetricCipher> CreateAES_KeyWrapImplementation(const CryptoBuffer& in_key)
            {
                return s_AES_KeyWrapFactory ? s_AES_KeyWrapFactory->CreateImplementation(in_key) : nullptr;
            }

            // Returns the existing generator rather than a new one, so callers share it together
            // with any failure state it keeps.
            std::shared_ptr<SecureRandomBytes> CreateSecureRandomBytesImplementation()
            {
                return s_SecureRandom;
            }
        }
    }
}
