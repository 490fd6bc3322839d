/*
 * Rewrites text bound for the log so that credentials in header lines, query strings and
 * authorization values give way to one fixed mask. Names, separators and line breaks are kept, so
 * a masked line still shows which fields were present. RedactHeaderLines takes a block apart line
 * by line and picks the header rule or the query rule for each, while RedactUrl applies the query
 * rule to what follows the question mark. The functions keep no state and return new strings,
 * leaving their input untouched.
 */
#include "CloudClient/core/utils/LogRedaction.h"

#include "CloudClient/core/utils/StringUtils.h"

namespace Kiv
{
    namespace Utils
    {
        namespace Logging
        {
            namespace
            {
                const char* const kMask = "***";

                // Masks every non-empty value whatever its name, so no list of secret parameters
                // has to be kept: "a=1&b=&c" becomes "a=***&b=&c".
                std::string RedactQuery(const std::string& in_query)
                {
                    std::string result;
                    std::size_t position = 0;
                    // The inclusive bound gives the empty piece after a trailing "&" its own
                    // round, which adds nothing; the step to end + 1 then passes the size and ends
                    // the loop.
                    while (position <= in_query.size())
                    {
                        std::size_t end = in_query.find('&', position);
                        if (end == std::string::npos)
                        {
                            end = in_query.size();
                        }
                        std::string parameter = in_query.substr(position, end - position);
                        std::size_t equals = parameter.find('=');
                        // An empty value has nothing to hide.
                        const bool hidden = equals != std::string::npos && equals + 1 < parameter.size();
                        // Only the first "=" divides name from value, so "t=ab==" becomes "t=***"
                        // with no padding left over.
                        result += hidden ? parameter.substr(0, equals + 1) + kMask : parameter;
                        if (end < in_query.size())
                        {
                            result += '&';
                        }
                        position = end + 1;
                    }
                    return result;
                }
            }

            // Trims and lower-cases the name, then tests exact names and fragments. A name with
            // "key" counts unless it also holds "key-id": "x-api-key" is sensitive, "my-key-id" is
            // not, but "token-key-id" still is because the token test comes first.
            bool IsSensitiveHeader(const std::string& in_name)
            {
                const std::string name = StringUtils::ToLower(StringUtils::Trim(in_name));
                return name == "authorization" || name == "proxy-authorization" || name == "x-vqr-security-token" ||
                       name == "cookie" || name == "set-cookie" || name.find("token") != std::string::npos ||
                       name.find("secret") != std::string::npos || name.find("password") != std::string::npos ||
                       (name.find("key") != std::string::npos && name.find("key-id") == std::string::npos);
            }

            std::string RedactHeaderValue(const std::string& in_name, const std::string& in_value)
            {
                return IsSensitiveHeader(in_name) ? std::string(kMask) : in_value;
            }

            std::string RedactUrl(const std::string& in_url)
            {
                std::size_t query = in_url.find('?');
                if (query == std::string::npos)
                {
                    return in_url;
                }
                return in_url.substr(0, query + 1) + RedactQuery(in_url.substr(query + 1));
            }

            std::string RedactHeaderLines(const std::string& in_text)
            {
                std::string result;
                std::size_t position = 0;
                while (position < in_text.size())
                {
                    std::size_t end = in_text.find('\n', position);
                    // The last line may lack a newline; remembering that lets the result end
                    // exactly as the input did.
                    const bool lastLine = end == std::string::npos;
                    std::string line = in_text.substr(position, lastLine ? std::string::npos : end - position);
                    std::size_t colon = line.find(':');
                    if (colon != std::string::npos && IsSensitiveHeader(line.substr(0, colon)))
                    {
                        // Keep a carriage return that ends a raw header line.
                        const bool cr = !line.empty() && line.back() == '\r';
                        // The mask follows the colon directly, so the space after it goes too:
                        // "Cookie: a=1" becomes "Cookie:***".
                        line = line.substr(0, colon + 1) + kMask + (cr ? "\r" : "");
                    }
                    else if (colon == std::string::npos && line.find('=') != std::string::npos)
                    {
                        // The canonical query of a presigned request carries the
                        // token and the credential scope.
                        line = RedactQuery(line);
                    }
                    result += line;
                    if (!lastLine)
                    {
                        result += '\n';
                    }
                    position = lastLine ? in_text.size() : end + 1;
                }
                return result;
            }

            // Keeps what precedes the first "Signature=" and drops all that follows it. A value
            // without that marker has no known harmless part and is masked whole.
            std::string RedactAuthorization(const std::string& in_value)
            {
                std::size_t signature = in_value.find("Signature=");
                if (signature == std::string::npos)
                {
                    return kMask;
                }
                return in_value.substr(0, signature) + "Signature=" + kMask;
            }

            // Shows the first four characters only when the id has at least nine, so a short id is
            // never mostly revealed.
            std::string MaskKeyId(const std::string& in_keyId)
            {
                return in_keyId.size() > 8 ? in_keyId.substr(0, 4) + "***" : std::string("***");
            }
        }
    }
}
