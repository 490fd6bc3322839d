#ifndef KADRO_DRIVERIAMSUPPORT_HTTP_IAMCURLHTTPCLIENT_H
#define KADRO_DRIVERIAMSUPPORT_HTTP_IAMCURLHTTPCLIENT_H

// The identity-provider client on one libcurl easy handle: cookies and open
// connections carry over between the requests of one client.

#include "DriverIamSupport/Http/IAMHttpClient.h"

#include <cstddef>
#include <cstdint>
#include <string>

typedef void CURL;

namespace Kadro
{
    namespace DriverIamSupport
    {
        extern std::string const DEFAULT_USER_AGENT;

        /// At most this many redirects per request; https only.
        constexpr int IAM_MAX_REDIRECTS = 5;
        /// At most this many bytes of headers or body per request.
        constexpr std::size_t IAM_MAX_RESPONSE_BYTES = 8u * 1024u * 1024u;
        /// The time-out when the configuration gives none.
        constexpr std::int64_t IAM_DEFAULT_TIMEOUT_MS = 60000;

        /// Appends size times count bytes to the std::string target; refuses (returns 0) once the
        /// target would grow beyond IAM_MAX_RESPONSE_BYTES.
        std::size_t WriteDataCallback(char* in_data, std::size_t in_size, std::size_t in_count, void* io_target);

        class IAMCurlHttpClient : public IAMHttpClient
        {
        public:
            explicit IAMCurlHttpClient(HttpClientConfig const& in_config);
            ~IAMCurlHttpClient() override;
            IAMCurlHttpClient(IAMCurlHttpClient const&) = delete;
            IAMCurlHttpClient& operator=(IAMCurlHttpClient const&) = delete;

        protected:
            HttpResponse DoMakeHttpRequest(std::string const& in_url, Kiv::Http::HttpMethod in_method,
                                           std::map<std::string, std::string> const& in_headers,
                                           std::string const& in_body) const override;

        private:
            CURL* m_curl;
            std::string m_userAgent;
            std::string m_caPath;
            std::string m_caFile;
            bool m_followRedirects;
            bool m_useProxy;
            std::int64_t m_timeoutMs;
        };
    }
}

#endif
