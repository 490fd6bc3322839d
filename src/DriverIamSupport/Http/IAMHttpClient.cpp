/*
 * Offers a common entry for HTTP requests, with helpers that build JSON or form bodies and check
 * the status. MakeHttpRequest hands its arguments unchanged to DoMakeHttpRequest and does not look
 * at the status, so a caller that needs a 200 passes the response to CheckHttpResponseStatus
 * itself.
 */
#include "DriverIamSupport/Http/IAMHttpClient.h"

#include "CloudClient/core/utils/Json.h"
#include "CloudClient/core/utils/StringUtils.h"
#include "DriverIamSupport/Core/IAMUtils.h"
#include "Support/NarrowStringUtilities.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        IAMHttpClient::~IAMHttpClient() {}

        HttpResponse IAMHttpClient::MakeHttpRequest(std::string const& in_url, Kiv::Http::HttpMethod in_method,
                                                    std::map<std::string, std::string> const& in_headers,
                                                    std::string const& in_body) const
        {
            return DoMakeHttpRequest(in_url, in_method, in_headers, in_body);
        }

        std::string IAMHttpClient::CreateHttpJsonRequestBody(std::map<std::string, std::string> const& in_fields)
        {
            Kiv::Utils::Json::JsonValue json;
            for (auto const& field : in_fields)
            {
                // Each value is written as a JSON string, even one that looks like a number or a
                // boolean.
                json.WithString(field.first, field.second);
            }
            return Kiv::Utils::Json::JsonView(json).WriteReadable(true);
        }

        std::string IAMHttpClient::CreateHttpFormRequestBody(std::map<std::string, std::string> const& in_fields)
        {
            std::string body;
            for (auto const& field : in_fields)
            {
                // Works as a "not the first field" test because each field adds at least "=".
                if (!body.empty())
                {
                    body += "&";
                }
                body += Kiv::Utils::StringUtils::URLEncode(field.first) + "=" +
                        Kiv::Utils::StringUtils::URLEncode(field.second);
            }
            // Must follow the encoding: "a b" becomes "a%20b", then "a+b". A plus put in earlier
            // would itself be encoded as "%2B".
            Support::ReplaceAll(body, "%20", "+");
            return body;
        }

        void IAMHttpClient::CheckHttpResponseStatus(HttpResponse const& in_response, std::string const& in_message)
        {
            // Other success codes, such as 204, fail as well.
            if (200 != in_response.m_statusCode)
            {
                ThrowIamError(in_message + " Response code: " + std::to_string(in_response.m_statusCode));
            }
        }
    }
}
