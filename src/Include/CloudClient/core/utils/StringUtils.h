#ifndef KIV_CLOUDCLIENT_CORE_UTILS_STRINGUTILS_H
#define KIV_CLOUDCLIENT_CORE_UTILS_STRINGUTILS_H

// Stateless text functions on 8-bit text. Nothing here looks at the process's
// locale: white space and case are those of the C locale.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Kiv
{
    namespace Utils
    {
        class StringUtils
        {
        public:
            /// Replaces every occurrence of in_from, left to right, without
            /// rescanning what was inserted. A null or empty search text
            /// changes nothing.
            static void Replace(std::string& io_text, const char* in_from, const char* in_to);

            static std::string ToLower(const char* in_text);
            static std::string ToLower(const std::string& in_text) { return ToLower(in_text.c_str()); }
            static bool CaselessCompare(const char* in_a, const char* in_b);

            /// Parts between separators, empty parts dropped. With a limit n,
            /// at most n - 1 parts are cut and the rest is the last part whole.
            static std::vector<std::string> Split(const std::string& in_text, char in_separator);
            static std::vector<std::string> Split(const std::string& in_text, char in_separator,
                                                  std::size_t in_numberOfParts);

            /// The non-empty lines, cut at each line feed (a carriage return
            /// stays in its line).
            static std::vector<std::string> SplitOnLine(const std::string& in_text);

            /// Percent-encodes every byte but letters, digits and "-._~".
            static std::string URLEncode(const char* in_text);
            static std::string URLEncode(const std::string& in_text) { return URLEncode(in_text.c_str()); }
            /// Decodes "%xx" escapes; "+" stays.
            static std::string URLDecode(const char* in_text);
            static std::string URLDecode(const std::string& in_text) { return URLDecode(in_text.c_str()); }

            static std::string LTrim(const char* in_text);
            static std::string RTrim(const char* in_text);
            static std::string Trim(const char* in_text);
            static std::string LTrim(const std::string& in_text) { return LTrim(in_text.c_str()); }
            static std::string RTrim(const std::string& in_text) { return RTrim(in_text.c_str()); }
            static std::string Trim(const std::string& in_text) { return Trim(in_text.c_str()); }

            static std::int32_t ConvertToInt32(const char* in_text);
            static std::int64_t ConvertToInt64(const char* in_text);
            static bool ConvertToBool(const char* in_text);
            static double ConvertToDouble(const char* in_text);

            /// White space as the C locale has it; bytes of 0x80 and above never are.
            static bool IsSpace(unsigned char in_byte)
            {
                return in_byte == ' ' || (in_byte >= 0x09 && in_byte <= 0x0D);
            }
        };
    }
}

#endif
