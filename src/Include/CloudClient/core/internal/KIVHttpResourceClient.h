#ifndef KIV_CLOUDCLIENT_CORE_INTERNAL_KIVHTTPRESOURCECLIENT_H
#define KIV_CLOUDCLIENT_CORE_INTERNAL_KIVHTTPRESOURCECLIENT_H

// Small clients of the local credential services: one resource fetched with
// retries, the instance metadata service and the container credentials
// endpoint.

#include "CloudClient/core/client/ClientConfiguration.h"
#include "CloudClient/core/client/RetryStrategy.h"
#include "CloudClient/core/http/HttpClient.h"

#include <memory>
#include <string>

namespace Kiv
{
    namespace Internal
    {
        /// Two connections, 1000 ms to connect, 5000 ms per request, no
        /// proxy, plain http, at most 4 retries with a 1000 ms scale.
        Client::ClientConfiguration MakeDefaultHttpResourceClientConfiguration();

        class KIVHttpResourceClient
        {
        public:
            KIVHttpResourceClient(const Client::ClientConfiguration& in_config, const char* in_logTag);
            virtual ~KIVHttpResourceClient() = default;
            KIVHttpResourceClient(const KIVHttpResourceClient&) = delete;
            KIVHttpResourceClient& operator=(const KIVHttpResourceClient&) = delete;

            /// The body of endpoint + path, or an empty text when fetching
            /// fails. A non-null token goes out as "authorization".
            virtual std::string GetResource(const char* in_endpoint, const char* in_resourcePath,
                                            const char* in_authToken) const;

        protected:
            std::string m_logtag;

        private:
            std::shared_ptr<Client::RetryStrategy> m_retryStrategy;
            std::shared_ptr<Http::HttpClient> m_httpClient;
        };

        class VB3MetadataClient : public KIVHttpResourceClient
        {
        public:
            /// An empty endpoint: the instance metadata service's address.
            explicit VB3MetadataClient(const std::string& in_endpoint = std::string());
            VB3MetadataClient(const Client::ClientConfiguration& in_config, const std::string& in_endpoint);

            using KIVHttpResourceClient::GetResource;
            virtual std::string GetResource(const char* in_resourcePath) const;
            /// The first role's credentials document, or an empty text.
            virtual std::string GetDefaultCredentials() const;
            /// The availability zone cut after its number, or an empty text.
            virtual std::string GetCurrentRegion() const;

        private:
            std::string m_endpoint;
        };

        class YTRCredentialsClient : public KIVHttpResourceClient
        {
        public:
            /// The container credentials service's address + the relative path.
            explicit YTRCredentialsClient(const char* in_resourcePath);
            /// The full URI as given, with its token.
            YTRCredentialsClient(const char* in_endpoint, const char* in_token);
            YTRCredentialsClient(const Client::ClientConfiguration& in_config, const char* in_endpoint,
                                 const char* in_resourcePath, const char* in_token);

            virtual std::string GetYTRCredentials() const;

        private:
            std::string m_resourcePath;
            std::string m_endpoint;
            std::string m_token;
        };
    }
}

#endif
