#ifndef KIV_CLOUDCLIENT_CORE_AUTH_KIVAUTHSIGNER_H
#define KIV_CLOUDCLIENT_CORE_AUTH_KIVAUTHSIGNER_H

// Request signing: signature version 4 ("KIV4-HMAC-SHA256") in headers or,
// presigned, in the query string; the null signer; the provider that finds a
// signer by name.

#include "CloudClient/core/auth/KIVCredentials.h"
#include "CloudClient/core/crypto/CryptoBuffer.h"
#include "CloudClient/core/crypto/Hash.h"
#include "CloudClient/core/http/HttpRequest.h"
#include "CloudClient/core/utils/DateTime.h"
#include "CloudClient/core/utils/ReaderWriterLock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Kiv
{
    namespace Auth
    {
        extern const char SIGV4_SIGNER[];
        extern const char NULL_SIGNER[];
    }

    namespace Client
    {
        class KIVAuthSigner
        {
        public:
            virtual ~KIVAuthSigner() = default;

            virtual bool SignRequest(Http::HttpRequest& io_request) const = 0;
            virtual bool SignRequest(Http::HttpRequest& io_request, bool) const { return SignRequest(io_request); }
            virtual bool PresignRequest(Http::HttpRequest& io_request, long long in_expirationInSeconds) const = 0;
            virtual bool PresignRequest(Http::HttpRequest& io_request, const char* in_region,
                                        long long in_expirationInSeconds) const = 0;
            virtual bool PresignRequest(Http::HttpRequest& io_request, const char* in_region,
                                        const char* in_serviceName, long long in_expirationInSeconds) const = 0;
            virtual const char* GetName() const = 0;

            /// The correction the request road learnt from the service's clock.
            virtual void SetClockSkew(std::int64_t in_milliseconds) { m_clockSkew.exchange(in_milliseconds); }
            /// Now, corrected by the clock skew.
            virtual Utils::DateTime GetSigningTimestamp() const { return Utils::DateTime::Now() + m_clockSkew.load(); }
            virtual std::int64_t GetClockSkewOffset() const { return m_clockSkew.load(); }

        private:
            std::atomic<std::int64_t> m_clockSkew{0};
        };

        class KIVAuthV4Signer : public KIVAuthSigner
        {
        public:
            enum class PayloadSigningPolicy : std::int32_t
            {
                RequestDependent = 0,
                Always = 1,
                Never = 2
            };

            /// Warms the signing-key cache with one credentials lookup.
            KIVAuthV4Signer(const std::shared_ptr<Auth::KIVCredentialsProvider>& in_credentialsProvider,
                            const char* in_serviceName, const std::string& in_region,
                            PayloadSigningPolicy in_signingPolicy = PayloadSigningPolicy::RequestDependent,
                            bool in_urlEscapePath = true);

            bool SignRequest(Http::HttpRequest& io_request) const override { return SignRequest(io_request, true); }
            bool SignRequest(Http::HttpRequest& io_request, bool in_signBody) const override;
            bool PresignRequest(Http::HttpRequest& io_request, long long in_expirationInSeconds) const override;
            bool PresignRequest(Http::HttpRequest& io_request, const char* in_region,
                                long long in_expirationInSeconds) const override;
            bool PresignRequest(Http::HttpRequest& io_request, const char* in_region, const char* in_serviceName,
                                long long in_expirationInSeconds) const override;
            const char* GetName() const override { return Auth::SIGV4_SIGNER; }

            /// The signing key of this signer's region and service, through the
            /// one-entry cache. Empty when the derivation failed (not cached).
            Utils::CryptoBuffer ComputeHash(const std::string& in_secretKey, const std::string& in_simpleDate) const;
            /// The signing key derived afresh; empty on failure.
            Utils::CryptoBuffer ComputeHash(const std::string& in_secretKey, const std::string& in_simpleDate,
                                            const std::string& in_region, const std::string& in_serviceName) const;
            /// Lower-case hex SHA-256 of the body (rewound afterwards); empty on failure.
            std::string ComputePayloadHash(Http::HttpRequest& io_request) const;
            std::string GenerateStringToSign(const std::string& in_dateValue, const std::string& in_simpleDate,
                                             const std::string& in_canonicalRequestHash, const std::string& in_region,
                                             const std::string& in_serviceName) const;
            /// Lower-case hex HMAC of the string under the key; empty on failure.
            std::string GenerateSignature(const std::string& in_stringToSign, const Utils::ByteBuffer& in_key) const;

            /// How many times a signing key was derived, for tests of the cache.
            std::uint64_t DerivationsForTesting() const { return m_derivations.load(); }

        private:
            struct Canonical
            {
                std::string headers;       ///< "name:value\n" lines
                std::string signedHeaders; ///< names joined by ";"
            };
            Canonical CanonicalHeaders(const Http::HttpRequest& in_request) const;

            std::shared_ptr<Auth::KIVCredentialsProvider> m_credentialsProvider;
            std::string m_serviceName;
            std::string m_region;
            std::unique_ptr<Utils::Crypto::Sha256> m_hash;
            std::unique_ptr<Utils::Crypto::Sha256HMAC> m_HMAC;
            std::set<std::string> m_unsignedHeaders;
            mutable Utils::CryptoBuffer m_partialSignature;
            mutable std::string m_currentDateStr;
            mutable std::string m_currentSecretKey;
            mutable Utils::Threading::ReaderWriterLock m_partialSignatureLock;
            PayloadSigningPolicy m_payloadSigningPolicy;
            bool m_urlEscapePath;
            mutable std::atomic<std::uint64_t> m_derivations{0};
        };

        /// Leaves requests unsigned; presigning always fails.
        class KIVNullSigner : public KIVAuthSigner
        {
        public:
            bool SignRequest(Http::HttpRequest&) const override { return true; }
            bool SignRequest(Http::HttpRequest&, bool) const override { return true; }
            bool PresignRequest(Http::HttpRequest&, long long) const override { return false; }
            bool PresignRequest(Http::HttpRequest&, const char*, long long) const override { return false; }
            bool PresignRequest(Http::HttpRequest&, const char*, const char*, long long) const override
            {
                return false;
            }
            const char* GetName() const override { return Auth::NULL_SIGNER; }
        };

        namespace SigningInternals
        {
            /// Header values as the signature sees them: names and values
            /// trimmed, lines joined by ",", runs of blanks folded to one.
            Http::HeaderValueCollection CanonicalizeHeaders(Http::HeaderValueCollection&& in_headers);
            /// Method, canonical path and canonical query, each with "\n"; sorts
            /// the request's query string in place.
            std::string CanonicalizeRequestSigningString(Http::HttpRequest& io_request, bool in_urlEscapePath);
        }
    }

    namespace Auth
    {
        class KIVAuthSignerProvider
        {
        public:
            virtual std::shared_ptr<Client::KIVAuthSigner> GetSigner(const std::string& in_signerName) const = 0;
            virtual ~KIVAuthSignerProvider() = default;
        };

        /// The null signer first, then the given one.
        class DefaultAuthSignerProvider : public KIVAuthSignerProvider
        {
        public:
            explicit DefaultAuthSignerProvider(const std::shared_ptr<Client::KIVAuthSigner>& in_signer);
            std::shared_ptr<Client::KIVAuthSigner> GetSigner(const std::string& in_signerName) const override;

        private:
            std::vector<std::shared_ptr<Client::KIVAuthSigner>> m_signers;
        };
    }
}

#endif
