/*
 * Declares an HTTP client whose two MakeRequest overloads take a request by reference or by shared
 * pointer and give back a shared response. Both accept optional limiters for reading and writing,
 * and the private worker receives the response pointer by reference, so it can replace it for its
 * caller. Proxy, certificate and redirect settings sit in private members that the const request
 * methods can't change. The static functions belong to the process and not to one client.
 */
#ifndef KIV_CLOUDCLIENT_CORE_HTTP_CURL_CURLHTTPCLIENT_H
#define KIV_CLOUDCLIENT_CORE_HTTP_CURL_CURLHTTPCLIENT_H

// The transport on libcurl's easy interface. Certificates and host names are
// always checked (TLS 1.2 at least); nothing of the configuration turns that off.

#include "CloudClient/core/client/ClientConfiguration.h"
#include "CloudClient/core/http/HttpClient.h"
#include "core/http/curl/CurlHandleContainer.h"

#include <atomic>
#include <string>

namespace Kiv
{
    namespace Http
    {
        namespace Standard
        {
            // Declaring the class is enough, since this header names it only inside a shared
            // pointer reference.
            class StandardHttpResponse;
        }

        class CurlHttpClient : public HttpClient
        {
        public:
            explicit CurlHttpClient(const Client::ClientConfiguration& in_config);

            std::shared_ptr<HttpResponse>
            MakeRequest(HttpRequest& io_request, Utils::RateLimits::RateLimiterInterface* in_readLimiter = nullptr,
                        Utils::RateLimits::RateLimiterInterface* in_writeLimiter = nullptr) const override;
            std::shared_ptr<HttpResponse>
            MakeRequest(const std::shared_ptr<HttpRequest>& io_request,
                        Utils::RateLimits::RateLimiterInterface* in_readLimiter = nullptr,
                        Utils::RateLimits::RateLimiterInterface* in_writeLimiter = nullptr) const override;

            static void InitGlobalState();
            static void CleanupGlobalState();
            /// Whether InitGlobalState has run in this process.
            static bool IsGlobalStateInitialized() { return isInit.load(); }

            // libcurl is a C interface that can't call a member function on an object, so these
            // callbacks are static and reach their state through io_userData. A write count short
            // of in_size * in_count makes libcurl end the transfer.
            static std::size_t WriteData(char* in_data, std::size_t in_size, std::size_t in_count, void* io_userData);
            static std::size_t WriteHeader(char* in_data, std::size_t in_size, std::size_t in_count, void* io_userData);
            static std::size_t ReadBody(char* out_data, std::size_t in_size, std::size_t in_count, void* io_userData);
            static int SeekBody(void* io_userData, curl_off_t in_offset, int in_origin);

        private:
            void MakeRequestInternal(HttpRequest& io_request,
                                     std::shared_ptr<Standard::StandardHttpResponse>& io_response,
                                     Utils::RateLimits::RateLimiterInterface* in_readLimiter,
                                     Utils::RateLimits::RateLimiterInterface* in_writeLimiter) const;

            // Mutable so that the const request methods can still change the container.
            mutable CurlHandleContainer m_curlHandleContainer;
            bool m_isUsingProxy;
            std::string m_proxyUserName;
            std::string m_proxyPassword;
            std::string m_proxyScheme;
            std::string m_proxyHost;
            unsigned m_proxyPort;
            std::string m_caPath;
            std::string m_caFile;
            bool m_disableExpectHeader;
            bool m_allowRedirects;

            // One flag for all clients; being atomic, it can be read from any thread without a
            // lock.
            static std::atomic<bool> isInit;
        };

        /// Sets the method options of a handle for the request.
        void SetOptCodeForHttpMethod(CURL* io_handle, const HttpRequest& in_request);
    }
}

#endif
