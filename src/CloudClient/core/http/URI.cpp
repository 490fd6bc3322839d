/*
 * Splits the text of a URL into scheme, authority, port, path and query string, and builds the
 * text again from those parts. Both constructors pass their text to ParseURIParts, which sets the
 * scheme first so that a port written in the text can replace the scheme's default. The query
 * string is held as one string that is empty or starts with "?", and the methods that add, list
 * and sort parameters rely on that form. The path is held as parsed and is percent-encoded when
 * GetURIString builds the text.
 */
#include "CloudClient/core/http/URI.h"

#include "CloudClient/core/utils/StringUtils.h"

#include <algorithm>

namespace Kiv
{
    namespace Http
    {
        namespace
        {
            const std::uint16_t kHttpPort = 80;
            const std::uint16_t kHttpsPort = 443;

            // True for a byte that may stand unescaped in a path segment. The fixed ASCII ranges
            // keep the answer independent of the locale, which isalnum would not. The set is
            // narrower than RFC 3986 allows: "!", "'", "(", ")", "*" and "+" are absent, so "+"
            // comes out as "%2B".
            bool IsRfc3986PathByte(unsigned char in_byte)
            {
                if ((in_byte >= 'A' && in_byte <= 'Z') || (in_byte >= 'a' && in_byte <= 'z') ||
                    (in_byte >= '0' && in_byte <= '9'))
                {
                    return true;
                }
                switch (in_byte)
                {
                case '-':
                case '.':
                case '_':
                case '~':
                case '$':
                case '&':
                case ',':
                case ':':
                case ';':
                case '=':
                case '@':
                    return true;
                default:
                    return false;
                }
            }

            /// "/" and each non-empty segment through the encoder, and a final
            /// "/" when the path ends in one.
            template <typename Encoder>
            std::string EncodeSegments(const std::string& in_path, Encoder in_encode)
            {
                // Besides giving an empty result for an empty path, this guards the back() call
                // below, which is undefined on an empty string.
                if (in_path.empty())
                {
                    return std::string();
                }
                std::string result;
                // Encoding segment by segment keeps the separating "/" out of the encoder's reach.
                // The slash goes in front of the segment, so "a/b" gains a leading one and becomes
                // "/a/b", while "/a//b" shrinks to "/a/b".
                for (const std::string& segment : Utils::StringUtils::Split(in_path, '/'))
                {
                    result += '/';
                    result += in_encode(segment);
                }
                // The loop writes no slash after the last segment, so a closing one is restored
                // here. For the path "/" the loop adds nothing and this step supplies the whole
                // result.
                if (in_path.back() == '/')
                {
                    result += '/';
                }
                return result;
            }

            /// Byte-wise comparison of unsigned bytes, the shorter first on a tie.
            bool ByteLess(const std::string& in_a, const std::string& in_b)
            {
                // Plain char may be signed, in which case byte 0xC3 would sort before 'a'. The
                // casts place it after the ASCII characters on such platforms too.
                return std::lexicographical_compare(
                    in_a.begin(), in_a.end(), in_b.begin(), in_b.end(),
                    [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
            }

            // Keeps parameters that share a name in ascending byte order of their values, whatever
            // order they arrive in.
            void InsertValueOrderedParameter(QueryStringParameterCollection& io_parameters, const std::string& in_name,
                                             const std::string& in_value)
            {
                auto range = io_parameters.equal_range(in_name);
                auto position = range.first;
                // Passes the values that are less than or equal to the new one, so 2 added to 1
                // and 3 lands between them, and a duplicate lands behind its equal.
                while (position != range.second && !ByteLess(in_value, position->second))
                {
                    ++position;
                }
                // Among equal keys the hint decides the place: the new element goes just before
                // position. Without it, the element would go to the end of the range and the value
                // order would be lost.
                io_parameters.emplace_hint(position, in_name, in_value);
            }
        }

        URI::URI(const std::string& in_text)
        {
            ParseURIParts(in_text);
        }

        // A null pointer is parsed as empty text, which gives scheme HTTP, an empty authority, the
        // path "/" and no query string.
        URI::URI(const char* in_text)
        {
            ParseURIParts(in_text ? in_text : "");
        }

        // Moves the port along with the scheme only while the port is unset (0) or is the other
        // scheme's default. Switching from HTTP on 80 to HTTPS gives 443, but a port of 8080
        // stays.
        void URI::SetScheme(Scheme in_scheme)
        {
            if (in_scheme == Scheme::HTTP && (m_port == 0 || m_port == kHttpsPort))
            {
                m_port = kHttpPort;
            }
            else if (in_scheme == Scheme::HTTPS && (m_port == 0 || m_port == kHttpPort))
            {
                m_port = kHttpsPort;
            }
            m_scheme = in_scheme;
        }

        void URI::ParseURIParts(const std::string& in_text)
        {
            const std::size_t separator = in_text.find(SEPARATOR);
            std::size_t start = 0;
            // Scheme: the text before "://"; none at all reads as http.
            if (separator != std::string::npos)
            {
                SetScheme(SchemeMapper::FromString(in_text.substr(0, separator).c_str()));
                start = separator + 3;
            }
            else
            {
                SetScheme(Scheme::HTTP);
            }

            // Authority: up to the first ":", "/" or "?".
            std::size_t authorityEnd = in_text.find_first_of(":/?", start);
            m_authority =
                in_text.substr(start, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - start);

            // Port: only when the colon comes before any "/" or "?".
            std::size_t colon = in_text.find(':', start);
            std::size_t slashOrQuery = in_text.find_first_of("/?", start);
            if (colon != std::string::npos && (slashOrQuery == std::string::npos || slashOrQuery > colon))
            {
                std::uint32_t port = 0;
                for (std::size_t i = colon + 1; i < in_text.size() && in_text[i] >= '0' && in_text[i] <= '9'; ++i)
                {
                    port = port * 10 + static_cast<std::uint32_t>(in_text[i] - '0');
                }
                m_port = static_cast<std::uint16_t>(port & 0xFFFF);
            }

            // Path: from the first "/" before the query; "/" when there is none.
            std::size_t query = in_text.find('?');
            std::string beforeQuery =
                in_text.substr(start, query == std::string::npos || query < start ? std::string::npos : query - start);
            if (query != std::string::npos && query < start)
            {
                beforeQuery.clear();
            }
            std::size_t slash = beforeQuery.find('/');
            m_path = slash == std::string::npos ? "/" : beforeQuery.substr(slash);

            // The "?" stays in the stored string, as the parameter methods expect.
            m_queryString = query == std::string::npos ? std::string() : in_text.substr(query);
        }

        // Accepts the query with or without its "?" and stores it with one. An empty string stays
        // empty, so no lone "?" is added to the URL.
        void URI::SetQueryString(const std::string& in_queryString)
        {
            if (in_queryString.empty() || in_queryString[0] == '?')
            {
                m_queryString = in_queryString;
            }
            else
            {
                m_queryString = "?" + in_queryString;
            }
        }

        // Name and value are encoded before joining, so a "&" or "=" inside them cannot be taken
        // for a separator. The first parameter brings the "?", later ones a "&": "?a=1", then
        // "?a=1&b=2".
        void URI::AddQueryStringParameter(const char* in_name, const std::string& in_value)
        {
            m_queryString += m_queryString.empty() ? "?" : "&";
            m_queryString += Utils::StringUtils::URLEncode(in_name);
            m_queryString += '=';
            m_queryString += Utils::StringUtils::URLEncode(in_value);
        }

        QueryStringParameterCollection URI::GetQueryStringParameters(bool in_decode) const
        {
            QueryStringParameterCollection parameters;
            const std::string& q = m_queryString;
            // Index 0 holds the "?", so reading starts behind it.
            std::size_t position = 1;
            while (!q.empty() && position < q.size())
            {
                std::size_t end = q.find('&', position);
                if (end == std::string::npos)
                {
                    end = q.size();
                }
                std::string parameter = q.substr(position, end - position);
                // Splits at the first "=" only: "a=b=c" gives the name "a" and the value "b=c". A
                // parameter without "=" gets an empty value.
                std::size_t equals = parameter.find('=');
                std::string name = equals == std::string::npos ? parameter : parameter.substr(0, equals);
                std::string value = equals == std::string::npos ? std::string() : parameter.substr(equals + 1);
                if (in_decode)
                {
                    // Decoding waits until the pieces are split, since a decoded "%26" or "%3D"
                    // would look like a separator. It comes before the insertion, so decoded
                    // values decide the order.
                    name = Utils::StringUtils::URLDecode(name);
                    value = Utils::StringUtils::URLDecode(value);
                }
                InsertValueOrderedParameter(parameters, name, value);
                // For the last parameter end is q.size(), which puts position past the end and
                // stops the loop.
                position = end + 1;
            }
            return parameters;
        }

        // Rewrites the query string in the order of the parameter collection. Repeated names come
        // out sorted by value, and a bare name gains a "=": "?x=2&x" becomes "?x=&x=2". A query
        // without any "=" is left untouched.
        void URI::CanonicalizeQueryString()
        {
            if (m_queryString.find('=') == std::string::npos)
            {
                return;
            }
            std::string canonical = "?";
            bool first = true;
            // Undecoded parameters are used because they are written back as they are; decoded
            // ones would need encoding again.
            for (const auto& parameter : GetQueryStringParameters(false))
            {
                if (!first)
                {
                    canonical += '&';
                }
                first = false;
                canonical += parameter.first;
                canonical += '=';
                canonical += parameter.second;
            }
            m_queryString = canonical;
        }

        std::string URI::GetURIString(bool in_includeQueryString) const
        {
            std::string text = SchemeMapper::ToString(m_scheme);
            text += SEPARATOR;
            text += m_authority;
            // The port is written only when it differs from the default of the current scheme, so
            // HTTPS on 443 shows none but HTTPS on 80 shows ":80".
            if (!((m_scheme == Scheme::HTTPS && m_port == kHttpsPort) ||
                  (m_scheme == Scheme::HTTP && m_port == kHttpPort)))
            {
                text += ':';
                text += std::to_string(m_port);
            }
            if (m_path != "/")
            {
                text += URLEncodePathRFC3986(m_path);
            }
            if (in_includeQueryString)
            {
                text += m_queryString;
            }
            return text;
        }

        std::string URI::URLEncodePath(const std::string& in_path)
        {
            return EncodeSegments(in_path, [](const std::string& in_segment)
                                  { return Utils::StringUtils::URLEncode(in_segment); });
        }

        // Escapes the bytes that IsRfc3986PathByte rejects. "%" is among them and becomes "%25",
        // so the input is taken as unescaped text.
        std::string URI::URLEncodePathRFC3986(const std::string& in_path)
        {
            static const char digits[] = "0123456789ABCDEF";
            return EncodeSegments(in_path,
                                  [](const std::string& in_segment)
                                  {
                                      std::string encoded;
                                      for (char c : in_segment)
                                      {
                                          // The unsigned value keeps the shift below within 0 to
                                          // 15, as a negative char would index outside digits. A
                                          // space, 0x20, gives "%20".
                                          unsigned char byte = static_cast<unsigned char>(c);
                                          if (IsRfc3986PathByte(byte))
                                          {
                                              encoded += c;
                                          }
                                          else
                                          {
                                              encoded += '%';
                                              encoded += digits[byte >> 4];
                                              encoded += digits[byte & 0x0F];
                                          }
                                      }
                                      return encoded;
                                  });
        }
    }
}
