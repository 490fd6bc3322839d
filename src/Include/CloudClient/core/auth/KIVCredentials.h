#ifndef KIV_CLOUDCLIENT_CORE_AUTH_KIVCREDENTIALS_H
#define KIV_CLOUDCLIENT_CORE_AUTH_KIVCREDENTIALS_H

// Platform credentials and the providers that hand them out. An empty access
// key id (or secret key) means there are none: the signer then sends the
// request unsigned.

#include "CloudClient/core/utils/ReaderWriterLock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kiv
{
    namespace Auth
    {
        class KIVCredentials
        {
        public:
            KIVCredentials() = default;
            KIVCredentials(const std::string& in_accessKeyId, const std::string& in_secretKey,
                           const std::string& in_sessionToken = std::string()) :
                m_accessKeyId(in_accessKeyId),
                m_secretKey(in_secretKey), m_sessionToken(in_sessionToken)
            {
            }

            const std::string& GetKIVAccessKeyId() const { return m_accessKeyId; }
            const std::string& GetKIVSecretKey() const { return m_secretKey; }
            const std::string& GetSessionToken() const { return m_sessionToken; }
            void SetKIVAccessKeyId(const std::string& in_value) { m_accessKeyId = in_value; }
            void SetKIVSecretKey(const std::string& in_value) { m_secretKey = in_value; }
            void SetSessionToken(const std::string& in_value) { m_sessionToken = in_value; }

        private:
            std::string m_accessKeyId;
            std::string m_secretKey;
            std::string m_sessionToken;
        };

        class KIVCredentialsProvider
        {
        public:
            KIVCredentialsProvider() = default;
            virtual ~KIVCredentialsProvider() = default;
            KIVCredentialsProvider(const KIVCredentialsProvider&) = delete;
            KIVCredentialsProvider& operator=(const KIVCredentialsProvider&) = delete;

            virtual KIVCredentials GetKIVCredentials() = 0;
            /// True when more than in_reloadFrequencyMs passed since the last load.
            virtual bool IsTimeToRefresh(long in_reloadFrequencyMs);
            /// Records the load time; derived providers load first.
            virtual void Reload();

        protected:
            mutable Utils::Threading::ReaderWriterLock m_reloadLock;

        private:
            std::int64_t m_lastLoadedMs = 0;
        };

        extern const char ACCESS_KEY_ENV_VAR[];
        extern const char SECRET_KEY_ENV_VAR[];
        extern const char SESSION_TOKEN_ENV_VAR[];

        /// The process environment, read on every call; caches nothing.
        class EnvironmentKIVCredentialsProvider : public KIVCredentialsProvider
        {
        public:
            KIVCredentials GetKIVCredentials() override;
        };

        /// The first provider of its list that yields an access key id and a
        /// secret key; asks them all again on every call.
        class KIVCredentialsProviderChain : public KIVCredentialsProvider
        {
        public:
            KIVCredentials GetKIVCredentials() override;
            const std::vector<std::shared_ptr<KIVCredentialsProvider>>& GetProviders() const { return m_providerChain; }

        protected:
            void AddProvider(const std::shared_ptr<KIVCredentialsProvider>& in_provider)
            {
                m_providerChain.push_back(in_provider);
            }

        private:
            std::vector<std::shared_ptr<KIVCredentialsProvider>> m_providerChain;
        };

        /// The credentials given to its constructor.
        class SimpleKIVCredentialsProvider : public KIVCredentialsProvider
        {
        public:
            explicit SimpleKIVCredentialsProvider(const KIVCredentials& in_credentials) : m_credentials(in_credentials)
            {
            }
            SimpleKIVCredentialsProvider(const std::string& in_accessKeyId, const std::string& in_secretKey,
                                         const std::string& in_sessionToken = std::string()) :
                m_credentials(in_accessKeyId, in_secretKey, in_sessionToken)
            {
            }
            KIVCredentials GetKIVCredentials() override { return m_credentials; }

        private:
            KIVCredentials m_credentials;
        };

        /// No credentials: requests go out unsigned.
        class AnonymousKIVCredentialsProvider : public KIVCredentialsProvider
        {
        public:
            KIVCredentials GetKIVCredentials() override { return KIVCredentials(); }
        };
    }
}

#endif
