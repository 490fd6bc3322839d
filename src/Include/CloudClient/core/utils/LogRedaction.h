#ifndef KIV_CLOUDCLIENT_CORE_UTILS_LOGREDACTION_H
#define KIV_CLOUDCLIENT_CORE_UTILS_LOGREDACTION_H

// What the runtime's log lines show of secrets: nothing. Header values that
// authorise a request and the values of a URL's query (presigned signatures,
// tokens) are replaced before any line is built.

#include <string>

namespace Kiv
{
    namespace Utils
    {
        namespace Logging
        {
            /// True for the names of headers whose value is a credential
            /// (authorization, security token, cookies, proxy authorization), in any case.
            bool IsSensitiveHeader(const std::string& in_name);

            /// The value as a log line may show it: "***" for a sensitive header.
            std::string RedactHeaderValue(const std::string& in_name, const std::string& in_value);

            /// The URL with every query value replaced by "***" (names kept).
            std::string RedactUrl(const std::string& in_url);

            /// A text of "name:value" lines (canonical headers, raw header
            /// lines) with the values of sensitive headers replaced.
            std::string RedactHeaderLines(const std::string& in_text);

            /// An access key id as a log line may show it: its first four
            /// characters and "***" ("***" alone for a short one).
            std::string MaskKeyId(const std::string& in_keyId);

            /// The "Signature=..." part of an authorization value replaced.
            std::string RedactAuthorization(const std::string& in_value);
        }
    }
}

#endif
