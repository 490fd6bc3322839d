#ifndef KIV_CLOUDCLIENT_CORE_HTTP_URI_H
#define KIV_CLOUDCLIENT_CORE_HTTP_URI_H

// The address of one request, split into parts. Its path encoders and query
// parser are exact inputs of the request signature.

#include "CloudClient/core/http/HttpTypes.h"

#include <cstdint>
#include <map>
#include <string>

namespace Kiv
{
    namespace Http
    {
        /// Query parameters by name (byte-wise), equal names by value.
        using QueryStringParameterCollection = std::multimap<std::string, std::string>;

        class URI
        {
        public:
            URI() = default;
            explicit URI(const std::string& in_text);
            explicit URI(const char* in_text);

            Scheme GetScheme() const { return m_scheme; }
            /// Moves a default port (0, 80, 443) to the new scheme's default.
            void SetScheme(Scheme in_scheme);
            const std::string& GetAuthority() const { return m_authority; }
            void SetAuthority(const std::string& in_authority) { m_authority = in_authority; }
            std::uint16_t GetPort() const { return m_port; }
            void SetPort(std::uint16_t in_port) { m_port = in_port; }
            const std::string& GetPath() const { return m_path; }
            void SetPath(const std::string& in_path) { m_path = in_path; }
            std::string GetURLEncodedPath() const { return URLEncodePath(m_path); }

            const std::string& GetQueryString() const { return m_queryString; }
            void SetQueryString(const std::string& in_queryString);
            /// Appends "name=value", both percent-encoded; nothing is sorted.
            void AddQueryStringParameter(const char* in_name, const std::string& in_value);
            QueryStringParameterCollection GetQueryStringParameters(bool in_decode = true) const;
            /// Rewrites the query string in canonical order (encoded form kept).
            void CanonicalizeQueryString();

            std::string GetURIString(bool in_includeQueryString = true) const;

            static std::string URLEncodePath(const std::string& in_path);
            static std::string URLEncodePathRFC3986(const std::string& in_path);

        private:
            void ParseURIParts(const std::string& in_text);

            Scheme m_scheme = Scheme::HTTP;
            std::string m_authority;
            std::uint16_t m_port = 80;
            std::string m_path;
            std::string m_queryString;
        };
    }
}

#endif
