/*
 * Decouples users of cryptography from its implementation: they call a Create function and get an
 * abstract Hash, HMAC, SymmetricCipher or SecureRandomBytes from the factory in that algorithm's
 * slot. The slots are shared by the whole process, so replacing a factory affects every user. The
 * order is to install custom factories, call InitCrypto, create objects, and call CleanupCrypto
 * last.
 */
#ifndef KIV_CLOUDCLIENT_CORE_CRYPTO_FACTORIES_H
#define KIV_CLOUDCLIENT_CORE_CRYPTO_FACTORIES_H

// Replaceable process-wide factories, one per algorithm. Start-up may install
// the caller's; InitCrypto fills the empty slots with the built-in ones.

#include "CloudClient/core/crypto/Cipher.h"
#include "CloudClient/core/crypto/Hash.h"

#include <memory>

namespace Kiv
{
    namespace Utils
    {
        namespace Crypto
        {
            // Serves both the MD5 and the SHA-256 slot. The type does not say which digest it
            // makes, so a factory put in the wrong slot still compiles.
            class HashFactory
            {
            public:
                virtual ~HashFactory() = default;
                virtual std::shared_ptr<Hash> CreateImplementation() const = 0;
                // An optional hook for process-wide set-up; a factory without static state can
                // leave it and its cleanup counterpart alone.
                virtual void InitStaticState() {}
                virtual void CleanupStaticState() {}
            };

            class HMACFactory
            {
            public:
                virtual ~HMACFactory() = default;
                virtual std::shared_ptr<HMAC> CreateImplementation() const = 0;
                virtual void InitStaticState() {}
                virtual void CleanupStaticState() {}
            };

            class SecureRandomFactory
            {
            public:
                virtual ~SecureRandomFactory() = default;
                virtual std::shared_ptr<SecureRandomBytes> CreateImplementation() const = 0;
                virtual void InitStaticState() {}
                virtual void CleanupStaticState() {}
            };

            // All three overloads are pure, so an implementation has to define each, even for a
            // mode that has no use for a vector or tag.
            class SymmetricCipherFactory
            {
            public:
                virtual ~SymmetricCipherFactory() = default;
                virtual std::shared_ptr<SymmetricCipher> CreateImplementation(const CryptoBuffer& in_key) const = 0;
                virtual std::shared_ptr<SymmetricCipher> CreateImplementation(const CryptoBuffer& in_key,
                                                                              const CryptoBuffer& in_iv,
                                                                              const CryptoBuffer& in_tag) const = 0;
                // Chosen only when all three arguments are rvalues. With (std::move(key), iv, tag)
                // the named iv and tag cannot bind here, and the call goes to the const reference
                // overload.
                virtual std::shared_ptr<SymmetricCipher>
                CreateImplementation(CryptoBuffer&& in_key, CryptoBuffer&& in_iv, CryptoBuffer&& in_tag) const = 0;
                virtual void InitStaticState() {}
                virtual void CleanupStaticState() {}
            };

            void SetMD5Factory(const std::shared_ptr<HashFactory>& in_factory);
            // The Sha256 class draws on this slot too, so a replacement also reaches code that
            // never calls CreateSha256Implementation.
            void SetSha256Factory(const std::shared_ptr<HashFactory>& in_factory);
            void SetSha256HMACFactory(const std::shared_ptr<HMACFactory>& in_factory);
            void SetAES_CBCFactory(const std::shared_ptr<SymmetricCipherFactory>& in_factory);
            void SetAES_CTRFactory(const std::shared_ptr<SymmetricCipherFactory>& in_factory);
            void SetAES_GCMFactory(const std::shared_ptr<SymmetricCipherFactory>& in_factory);
            void SetAES_KeyWrapFactory(const std::shared_ptr<SymmetricCipherFactory>& in_factory);
            void SetSecureRandomFactory(const std::shared_ptr<SecureRandomFactory>& in_factory);
            /// Accepted and ignored: OpenSSL 3 sets itself up.
            void SetInitCleanupOpenSSLFlag(bool in_init);

            // Fills only slots that are still empty, so custom factories must be installed before
            // this call to take the place of the built-in ones.
            void InitCrypto();
            void CleanupCrypto();

            std::shared_ptr<Hash> CreateMD5Implementation();
            std::shared_ptr<Hash> CreateSha256Implementation();
            std::shared_ptr<HMAC> CreateSha256HMACImplementation();
            /// Null when the slot's factory gives none (GCM by default).
            std::shared_ptr<SymmetricCipher> CreateAES_CBCImplementation(const CryptoBuffer& in_key);
            // Check the pointer and then the cipher's own bool: a key that is not exactly 32
            // bytes, or a given vector under 12, marks the object failed instead of making the
            // pointer null.
            std::shared_ptr<SymmetricCipher> CreateAES_CBCImplementation(const CryptoBuffer& in_key,
                                                                         const CryptoBuffer& in_iv);
            std::shared_ptr<SymmetricCipher> CreateAES_CTRImplementation(const CryptoBuffer& in_key);
            std::shared_ptr<SymmetricCipher> CreateAES_CTRImplementation(const CryptoBuffer& in_key,
                                                                         const CryptoBuffer& in_iv);
            std::shared_ptr<SymmetricCipher> CreateAES_GCMImplementation(const CryptoBuffer& in_key);
            // GCM authenticates its data, so decryption needs the tag that encryption produced,
            // along with the same key and vector. CBC and CTR have no tag, hence their shorter
            // signatures.
            std::shared_ptr<SymmetricCipher> CreateAES_GCMImplementation(const CryptoBuffer& in_key,
                                                                         const CryptoBuffer& in_iv,
                                                                         const CryptoBuffer& in_tag);
            // Takes the wrapping key alone; there is no overload for a vector or tag.
            std::shared_ptr<SymmetricCipher> CreateAES_KeyWrapImplementation(const CryptoBuffer& in_key);
            /// The one shared random source of the process.
            std::shared_ptr<SecureRandomBytes> CreateSecureRandomBytesImplementation();
        }
    }
}

#endif
