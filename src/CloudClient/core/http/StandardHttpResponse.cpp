/*
 * Implements the standard response: a header map under lower-cased names, and a body stream built
 * from the factory carried by the originating request. That factory must therefore be set before
 * the response is made.
 */
#include "CloudClient/core/http/HttpResponse.h"

#include "CloudClient/core/utils/StringUtils.h"

namespace Kiv
{
    namespace Http
    {
        namespace Standard
        {
            namespace
            {
                const std::string kEmpty;
            }

            StandardHttpResponse::StandardHttpResponse(const HttpRequest& in_originatingRequest) :
                HttpResponse(in_originatingRequest), m_bodyStream(in_originatingRequest.GetResponseStreamFactory())
            {
            }

            // The pointer must not be null, since it is dereferenced to delegate before the body
            // hands the shared request to the base.
            StandardHttpResponse::StandardHttpResponse(
                const std::shared_ptr<const HttpRequest>& in_originatingRequest) :
                StandardHttpResponse(*in_originatingRequest)
            {
                SetOriginatingRequest(in_originatingRequest);
            }

            bool StandardHttpResponse::HasHeader(const char* in_headerName) const
            {
                return m_headerMap.count(Utils::StringUtils::ToLower(in_headerName)) > 0;
            }

            // An absent header and an empty one both give an empty string; HasHeader tells them
            // apart.
            const std::string& StandardHttpResponse::GetHeader(const std::string& in_headerName) const
            {
                auto found = m_headerMap.find(Utils::StringUtils::ToLower(in_headerName));
                return found == m_headerMap.end() ? kEmpty : found->second;
            }

            void StandardHttpResponse::AddHeader(const std::string& in_name, const std::string& in_value)
            {
                // A repeated name keeps only the last value.
                m_headerMap[Utils::StringUtils::ToLower(in_name)] = in_value;
            }
        }
    }
}
