#ifndef KIV_CLOUDCLIENT_CORE_HTTP_HTTPCLIENT_H
#define KIV_CLOUDCLIENT_CORE_HTTP_HTTPCLIENT_H

// The abstract transport: send one request, get one response (or none when
// the transfer failed).

#include "CloudClient/core/http/HttpResponse.h"
#include "CloudClient/core/utils/RateLimiterInterface.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace Kiv
{
    namespace Http
    {
        class HttpClient
        {
        public:
            HttpClient() = default;
            virtual ~HttpClient() = default;
            HttpClient(const HttpClient&) = delete;
            HttpClient& operator=(const HttpClient&) = delete;

            /// The response, or null when the transfer failed.
            virtual std::shared_ptr<HttpResponse>
            MakeRequest(HttpRequest& io_request, Utils::RateLimits::RateLimiterInterface* in_readLimiter = nullptr,
                        Utils::RateLimits::RateLimiterInterface* in_writeLimiter = nullptr) const = 0;
            /// As above; the response shares ownership of the request.
            virtual std::shared_ptr<HttpResponse>
            MakeRequest(const std::shared_ptr<HttpRequest>& io_request,
                        Utils::RateLimits::RateLimiterInterface* in_readLimiter = nullptr,
                        Utils::RateLimits::RateLimiterInterface* in_writeLimiter = nullptr) const
            {
                (void)io_request;
                (void)in_readLimiter;
                (void)in_writeLimiter;
                return nullptr;
            }

            bool IsRequestProcessingEnabled() const { return !m_disableRequestProcessing.load(); }
            /// Stops transfers and ends every retry wait early; a caller's
            /// switch for shutting a client down.
            void DisableRequestProcessing();
            void EnableRequestProcessing() { m_disableRequestProcessing.store(false); }
            /// Waits the given time, or less when processing is disabled meanwhile.
            bool RetryRequestSleep(std::chrono::milliseconds in_sleepTime);
            /// The request's continue handler's answer, or true without one.
            bool ContinueRequest(const HttpRequest& in_request) const;

        private:
            std::atomic<bool> m_disableRequestProcessing{false};
            std::mutex m_requestProcessingSignalLock;
            std::condition_variable m_requestProcessingSignal;
        };
    }

    namespace Client
    {
        struct ClientConfiguration;
    }

    namespace Http
    {
        class HttpClientFactory
        {
        public:
            virtual ~HttpClientFactory() = default;
            virtual std::shared_ptr<HttpClient>
            CreateHttpClient(const Client::ClientConfiguration& in_config) const = 0;
            virtual std::shared_ptr<HttpRequest> CreateHttpRequest(const std::string& in_uri, HttpMethod in_method,
                                                                   const IOStreamFactory& in_streamFactory) const = 0;
            virtual std::shared_ptr<HttpRequest> CreateHttpRequest(const URI& in_uri, HttpMethod in_method,
                                                                   const IOStreamFactory& in_streamFactory) const = 0;
            virtual void InitStaticState() {}
            virtual void CleanupStaticState() {}
        };

        /// Whether the default factory initialises and cleans up libcurl's
        /// global state, and installs the broken-pipe handler; read at InitHttp.
        void SetInitCleanupCurlFlag(bool in_initCleanupFlag);
        void SetInstallSigPipeHandlerFlag(bool in_installHandler);
        void InitHttp();
        void CleanupHttp();
        void SetHttpClientFactory(const std::shared_ptr<HttpClientFactory>& in_factory);
        std::shared_ptr<HttpClient> CreateHttpClient(const Client::ClientConfiguration& in_config);
        std::shared_ptr<HttpRequest> CreateHttpRequest(const std::string& in_uri, HttpMethod in_method,
                                                       const IOStreamFactory& in_streamFactory);
        std::shared_ptr<HttpRequest> CreateHttpRequest(const URI& in_uri, HttpMethod in_method,
                                                       const IOStreamFactory& in_streamFactory);
        /// Swallows SIGPIPE so a write on a broken connection fails instead of
        /// ending the process.
        void LogAndSwallowHandler(int in_signal);
    }
}

#endif
