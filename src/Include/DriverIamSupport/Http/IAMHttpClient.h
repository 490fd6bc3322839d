#ifndef KADRO_DRIVERIAMSUPPORT_HTTP_IAMHTTPCLIENT_H
#define KADRO_DRIVERIAMSUPPORT_HTTP_IAMHTTPCLIENT_H

// The one interface the plug-ins talk to identity providers through. It knows
// nothing of any provider.

#include "CloudClient/core/http/HttpTypes.h"

#include <cstdint>
#include <map>
#include <string>

namespace Kadro
{
    namespace DriverIamSupport
    {
        struct HttpClientConfig
        {
            /// Empty means DEFAULT_USER_AGENT.
            std::string m_userAgent;
            std::string m_caPath;
            /// Empty means the driver's default CA file.
            std::string m_caFile;
            /// Empty means no proxy at all (proxy environment variables included).
            std::string m_proxyHost;
            std::string m_proxyUser;
            std::string m_proxyPassword;
            std::uint16_t m_proxyPort = 0;
            /// Kept for the record's shape: certificates and host names are always checked.
            bool m_verifyTls = true;
            bool m_followRedirects = false;
            /// Bound on one whole exchange, redirects included; 0 or less means 60000.
            std::int64_t m_timeoutMs = 0;
        };

        struct HttpResponse
        {
            std::uint16_t m_statusCode = 0;
            /// Every header line of every response of the exchange, status lines included.
            std::string m_header;
            std::string m_body;
        };

        class IAMHttpClient
        {
        public:
            virtual ~IAMHttpClient();

            HttpResponse MakeHttpRequest(std::string const& in_url, Kiv::Http::HttpMethod in_method,
                                         std::map<std::string, std::string> const& in_headers,
                                         std::string const& in_body) const;

            /// One string member per entry, in map order, as indented JSON.
            static std::string CreateHttpJsonRequestBody(std::map<std::string, std::string> const& in_fields);
            /// name=value pairs joined with "&", percent-encoded, spaces as "+".
            static std::string CreateHttpFormRequestBody(std::map<std::string, std::string> const& in_fields);
            /// Raises the sign-in error "<message> Response code: <status>" unless the status is 200.
            static void CheckHttpResponseStatus(HttpResponse const& in_response, std::string const& in_message);

        protected:
            virtual HttpResponse DoMakeHttpRequest(std::string const& in_url, Kiv::Http::HttpMethod in_method,
                                                   std::map<std::string, std::string> const& in_headers,
                                                   std::string const& in_body) const = 0;
        };
    }
}

#endif
