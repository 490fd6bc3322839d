/*
 * Implements the standard request as a map of headers on top of the URI and method kept by its
 * base. Construction fills in the host header, and later calls set, remove, test or measure the
 * headers.
 */
#include "CloudClient/core/http/HttpRequest.h"

#include "CloudClient/core/utils/StringUtils.h"

namespace Kiv
{
    namespace Http
    {
        namespace Standard
        {
            namespace
            {
                // Has static lifetime, so a reference to it stays valid after the getter returns.
                const std::string kEmpty;
            }

            StandardHttpRequest::StandardHttpRequest(const URI& in_uri, HttpMethod in_method) :
                HttpRequest(in_uri, in_method)
            {
                // The port is left out only when it is the scheme's own: for example.com, HTTPS on
                // 443 gives "example.com", while HTTPS on 8443 gives "example.com:8443" and HTTP
                // on 443 gives "example.com:443".
                const bool defaultPort = (in_uri.GetScheme() == Scheme::HTTP && in_uri.GetPort() == 80) ||
                                         (in_uri.GetScheme() == Scheme::HTTPS && in_uri.GetPort() == 443);
                if (defaultPort)
                {
                    SetHeaderValue(HOST_HEADER, in_uri.GetAuthority());
                }
                else
                {
                    SetHeaderValue(HOST_HEADER, in_uri.GetAuthority() + ":" + std::to_string(in_uri.GetPort()));
                }
            }

            const std::string& StandardHttpRequest::GetHeaderValue(const char* in_headerName) const
            {
                auto found = m_headerMap.find(in_headerName ? in_headerName : "");
                return found == m_headerMap.end() ? kEmpty : found->second;
            }

            void StandardHttpRequest::SetHeaderValue(const char* in_headerName, const std::string& in_headerValue)
            {
                // Setting a name again replaces its value, whatever the case of the letters.
                m_headerMap[Utils::StringUtils::ToLower(in_headerName)] = Utils::StringUtils::Trim(in_headerValue);
            }

            void StandardHttpRequest::SetHeaderValue(const std::string& in_headerName,
                                                     const std::string& in_headerValue)
            {
                SetHeaderValue(in_headerName.c_str(), in_headerValue);
            }

            void StandardHttpRequest::DeleteHeader(const char* in_headerName)
            {
                m_headerMap.erase(Utils::StringUtils::ToLower(in_headerName));
            }

            bool StandardHttpRequest::HasHeader(const char* in_name) const
            {
                return m_headerMap.count(Utils::StringUtils::ToLower(in_name)) > 0;
            }

            // Counts header names and values only, without separators or body: "host" with
            // "example.com" adds 4 + 11 = 15.
            std::int64_t StandardHttpRequest::GetSize() const
            {
                std::int64_t size = 0;
                for (const auto& header : m_headerMap)
                {
                    size += static_cast<std::int64_t>(header.first.size() + header.second.size());
                }
                return size;
            }
        }
    }
}
