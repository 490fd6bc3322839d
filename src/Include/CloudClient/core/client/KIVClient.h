#ifndef KIV_CLOUDCLIENT_CORE_CLIENT_KIVCLIENT_H
#define KIV_CLOUDCLIENT_CORE_CLIENT_KIVCLIENT_H

// The request road every operation of every service client takes: build the
// HTTP request, sign, send, turn a failed reply into an error, correct the
// signer's clock, wait and try again while the retry strategy allows.

#include "CloudClient/core/VelmarWebServiceRequest.h"
#include "CloudClient/core/auth/KIVAuthSigner.h"
#include "CloudClient/core/client/ClientConfiguration.h"
#include "CloudClient/core/client/KIVErrorMarshaller.h"
#include "CloudClient/core/client/Outcomes.h"
#include "CloudClient/core/client/RetryStrategy.h"
#include "CloudClient/core/crypto/Hash.h"
#include "CloudClient/core/http/HttpClient.h"

#include <iostream>
#include <memory>
#include <string>

namespace Kiv
{
    namespace Client
    {
        /// Base of the context an asynchronous call hands back to its handler.
        class AsyncCallerContext
        {
        public:
            AsyncCallerContext() = default;
            explicit AsyncCallerContext(const std::string& in_uuid) : m_uuid(in_uuid) {}
            virtual ~AsyncCallerContext() = default;
            const std::string& GetUUID() const { return m_uuid; }
            void SetUUID(const std::string& in_uuid) { m_uuid = in_uuid; }

        private:
            std::string m_uuid;
        };

        class KIVClient
        {
        public:
            KIVClient(const ClientConfiguration& in_configuration, const std::shared_ptr<KIVAuthSigner>& in_signer,
                      const std::shared_ptr<KIVErrorMarshaller>& in_errorMarshaller);
            virtual ~KIVClient() = default;
            KIVClient(const KIVClient&) = delete;
            KIVClient& operator=(const KIVClient&) = delete;

            /// The service's name for monitoring; null here.
            virtual const char* GetServiceClientName() const { return nullptr; }

            /// Every attempt the retry strategy allows; the last one's outcome.
            HttpResponseOutcome AttemptExhaustively(const Http::URI& in_uri, const VelmarWebServiceRequest& in_request,
                                                    Http::HttpMethod in_method, const char* in_signerName) const;
            HttpResponseOutcome AttemptOneRequest(const std::shared_ptr<Http::HttpRequest>& io_httpRequest,
                                                  const VelmarWebServiceRequest& in_request,
                                                  const char* in_signerName) const;
            /// True when it changed the signer's clock skew; the error is then retryable.
            bool AdjustClockSkew(HttpResponseOutcome& io_outcome, const char* in_signerName) const;

            /// Turns the transport off and on (waits between attempts end early).
            void DisableRequestProcessing();
            void EnableRequestProcessing();

        protected:
            virtual KIVError<CoreErrors>
            BuildKIVError(const std::shared_ptr<Http::HttpResponse>& in_response) const = 0;
            virtual void BuildHttpRequest(const VelmarWebServiceRequest& in_request,
                                          const std::shared_ptr<Http::HttpRequest>& io_httpRequest) const;
            void AddContentBodyToRequest(const std::shared_ptr<Http::HttpRequest>& io_httpRequest,
                                         const std::shared_ptr<std::iostream>& in_body, bool in_needsContentMd5) const;

            const std::shared_ptr<KIVErrorMarshaller>& GetErrorMarshaller() const { return m_errorMarshaller; }
            std::shared_ptr<KIVAuthSigner> GetSignerByName(const char* in_name) const;

        private:
            std::shared_ptr<Http::HttpClient> m_httpClient;
            std::shared_ptr<Auth::KIVAuthSignerProvider> m_signerProvider;
            std::shared_ptr<KIVErrorMarshaller> m_errorMarshaller;
            std::shared_ptr<RetryStrategy> m_retryStrategy;
            std::shared_ptr<Utils::RateLimits::RateLimiterInterface> m_writeRateLimiter;
            std::shared_ptr<Utils::RateLimits::RateLimiterInterface> m_readRateLimiter;
            std::string m_userAgent;
            std::shared_ptr<Utils::Crypto::Hash> m_hash;
            bool m_enableClockSkewAdjustment;
        };

        /// The road for services that answer in XML.
        class KIVXMLClient : public KIVClient
        {
        public:
            using KIVClient::KIVClient;

            XmlOutcome MakeRequest(const Http::URI& in_uri, const VelmarWebServiceRequest& in_request,
                                   Http::HttpMethod in_method, const char* in_signerName) const;

        protected:
            KIVError<CoreErrors> BuildKIVError(const std::shared_ptr<Http::HttpResponse>& in_response) const override;
        };
    }
}

#endif
