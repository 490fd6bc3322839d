/*
 * Holds the header names shared by the HTTP code and turns methods and schemes into text, and
 * scheme text back into a value. Neither mapping reports an error: unknown input falls to a fixed
 * default.
 */
#include "CloudClient/core/http/HttpTypes.h"

#include "CloudClient/core/utils/StringUtils.h"

namespace Kiv
{
    namespace Http
    {
        const char DATE_HEADER[] = "date";
        const char KIV_DATE_HEADER[] = "X-Vqr-Date";
        const char KIV_SECURITY_TOKEN[] = "X-Vqr-Security-Token";
        const char KIV_AUTHORIZATION_HEADER[] = "authorization";
        const char CONTENT_LENGTH_HEADER[] = "content-length";
        const char CONTENT_TYPE_HEADER[] = "content-type";
        const char USER_AGENT_HEADER[] = "user-agent";
        const char HOST_HEADER[] = "host";
        const char X_VQR_EXPIRES_HEADER[] = "X-Vqr-Expires";
        const char CONTENT_MD5_HEADER[] = "content-md5";
        const char API_VERSION_HEADER[] = "x-vqr-api-version";
        const char SEPARATOR[] = "://";

        namespace HttpMethodMapper
        {
            const char* GetNameForHttpMethod(HttpMethod in_method)
            {
                switch (in_method)
                {
                case HttpMethod::HTTP_POST:
                    return "POST";
                case HttpMethod::HTTP_DELETE:
                    return "DELETE";
                case HttpMethod::HTTP_PUT:
                    return "PUT";
                case HttpMethod::HTTP_HEAD:
                    return "HEAD";
                case HttpMethod::HTTP_PATCH:
                    return "PATCH";
                // Covers GET itself and any value not listed above, so a new method needs its own
                // case or it is sent as GET.
                default:
                    return "GET";
                }
            }
        }

        namespace SchemeMapper
        {
            const char* ToString(Scheme in_scheme)
            {
                return in_scheme == Scheme::HTTPS ? "https" : "http";
            }

            // Case and surrounding blanks do not matter: " HTTP " gives HTTP. Everything else,
            // empty or unknown text included, gives HTTPS, so plain HTTP is used only when it is
            // named exactly.
            Scheme FromString(const char* in_text)
            {
                std::string text = Utils::StringUtils::ToLower(Utils::StringUtils::Trim(in_text));
                return text == "http" ? Scheme::HTTP : Scheme::HTTPS;
            }
        }
    }
}
