#ifndef KIV_CLOUDCLIENT_CORE_HTTP_HTTPTYPES_H
#define KIV_CLOUDCLIENT_CORE_HTTP_HTTPTYPES_H

// The vocabulary of requests and responses: methods, schemes, status codes
// and the header names the runtime uses.

#include <cstdint>
#include <string>

namespace Kiv
{
    namespace Http
    {
        enum class HttpMethod : std::int32_t
        {
            HTTP_GET = 0,
            HTTP_POST = 1,
            HTTP_DELETE = 2,
            HTTP_PUT = 3,
            HTTP_HEAD = 4,
            HTTP_PATCH = 5
        };

        enum class Scheme : std::int32_t
        {
            HTTP = 0,
            HTTPS = 1
        };

        /// The numeric status of a response; REQUEST_NOT_MADE until one arrived.
        enum class HttpResponseCode : std::int32_t
        {
            REQUEST_NOT_MADE = -1,
            OK = 200
        };

        namespace HttpMethodMapper
        {
            /// "GET" for any value outside the enumeration.
            const char* GetNameForHttpMethod(HttpMethod in_method);
        }

        namespace SchemeMapper
        {
            const char* ToString(Scheme in_scheme);
            /// Exactly "http" (trimmed, any case) is http; everything else https.
            Scheme FromString(const char* in_text);
        }

        extern const char DATE_HEADER[];
        extern const char KIV_DATE_HEADER[];
        extern const char KIV_SECURITY_TOKEN[];
        extern const char KIV_AUTHORIZATION_HEADER[];
        extern const char CONTENT_LENGTH_HEADER[];
        extern const char CONTENT_TYPE_HEADER[];
        extern const char USER_AGENT_HEADER[];
        extern const char HOST_HEADER[];
        extern const char X_VQR_EXPIRES_HEADER[];
        extern const char CONTENT_MD5_HEADER[];
        extern const char API_VERSION_HEADER[];
        extern const char SEPARATOR[];
    }
}

#endif
