/*
 * Text helpers for case, splitting, trimming, URL escapes and number parsing. A null C string is
 * taken as empty text, zero or false, and Replace ignores null arguments. Replace edits its
 * argument in place, while the others build new values. Case and URL rules work on plain ASCII
 * byte ranges, so the process's locale does not affect them.
 */
#include "CloudClient/core/utils/StringUtils.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace Kiv
{
    namespace Utils
    {
        namespace
        {
            const char* const kHexUpper = "0123456789ABCDEF";

            // The unreserved set of URI syntax. Bytes from 0x80 up fall outside it, so UTF-8 text
            // is escaped byte by byte.
            bool IsUnreserved(unsigned char in_byte)
            {
                return (in_byte >= 'A' && in_byte <= 'Z') || (in_byte >= 'a' && in_byte <= 'z') ||
                       (in_byte >= '0' && in_byte <= '9') || in_byte == '-' || in_byte == '.' || in_byte == '_' ||
                       in_byte == '~';
            }
        }

        void StringUtils::Replace(std::string& io_text, const char* in_from, const char* in_to)
        {
            // An empty search text would match at every position and the loop would never end.
            if (!in_from || !in_to || !*in_from)
            {
                return;
            }
            const std::size_t fromLength = std::strlen(in_from);
            const std::size_t toLength = std::strlen(in_to);
            std::size_t position = 0;
            while ((position = io_text.find(in_from, position, fromLength)) != std::string::npos)
            {
                io_text.replace(position, fromLength, in_to, toLength);
                // Skipping the inserted text keeps it from being searched again: "a" to "aa" turns
                // "aba" into "aabaa" and stops, where a search from the same place would go on
                // forever.
                position += toLength;
            }
        }

        std::string StringUtils::ToLower(const char* in_text)
        {
            std::string result(in_text ? in_text : "");
            for (char& c : result)
            {
                unsigned char byte = static_cast<unsigned char>(c);
                // The C locale's tolower, without consulting the process's locale.
                if (byte >= 'A' && byte <= 'Z')
                {
                    c = static_cast<char>(byte - 'A' + 'a');
                }
            }
            return result;
        }

        // Folds ASCII letters only, and null equals an empty string.
        bool StringUtils::CaselessCompare(const char* in_a, const char* in_b)
        {
            return ToLower(in_a) == ToLower(in_b);
        }

        std::vector<std::string> StringUtils::Split(const std::string& in_text, char in_separator)
        {
            return Split(in_text, in_separator, std::numeric_limits<std::size_t>::max());
        }

        // Empty pieces are dropped and don't count toward the limit. The last part takes the rest
        // unsplit: "a,b,c" in 2 parts gives "a" and "b,c". A limit of 0 means no limit, and a
        // limit of 1 returns the text whole.
        std::vector<std::string> StringUtils::Split(const std::string& in_text, char in_separator,
                                                    std::size_t in_numberOfParts)
        {
            std::vector<std::string> parts;
            std::istringstream stream(in_text);
            std::string piece;
            bool ranOut = false;
            const std::size_t cut =
                in_numberOfParts == 0 ? std::numeric_limits<std::size_t>::max() : in_numberOfParts - 1;
            while (parts.size() < cut)
            {
                if (!std::getline(stream, piece, in_separator))
                {
                    ranOut = true;
                    break;
                }
                if (!piece.empty())
                {
                    parts.push_back(piece);
                }
            }
            // Reads the rest up to a 0xFF byte, which valid UTF-8 never contains, so separators
            // and newlines stay in the part.
            if (!ranOut && std::getline(stream, piece, static_cast<char>(0xFF)) && !piece.empty())
            {
                parts.push_back(piece);
            }
            return parts;
        }

        // Splits at newlines only and drops empty lines; a carriage return stays on its line and
        // makes an otherwise blank line count as non-empty.
        std::vector<std::string> StringUtils::SplitOnLine(const std::string& in_text)
        {
            std::vector<std::string> lines;
            std::istringstream stream(in_text);
            std::string line;
            while (std::getline(stream, line))
            {
                if (!line.empty())
                {
                    lines.push_back(line);
                }
            }
            return lines;
        }

        // Escapes everything outside the unreserved set, slashes included: "a b/c" becomes
        // "a%20b%2Fc". A path must therefore be encoded segment by segment if its slashes are to
        // survive.
        std::string StringUtils::URLEncode(const char* in_text)
        {
            std::string result;
            for (const char* p = in_text ? in_text : ""; *p; ++p)
            {
                // Unsigned, because a negative char would index outside the digit table below. The
                // high half comes first: 0x2F gives "2", then "F".
                unsigned char byte = static_cast<unsigned char>(*p);
                if (IsUnreserved(byte))
                {
                    result += static_cast<char>(byte);
                }
                else
                {
                    result += '%';
                    result += kHexUpper[byte >> 4];
                    result += kHexUpper[byte & 0x0F];
                }
            }
            return result;
        }

        // Only "%" is special; a plus sign stays a plus sign. Decoding can yield zero bytes, so
        // use the result's size and not its C string length.
        std::string StringUtils::URLDecode(const char* in_text)
        {
            std::string result;
            const char* p = in_text ? in_text : "";
            const std::size_t length = std::strlen(p);
            for (std::size_t i = 0; i < length; ++i)
            {
                if (p[i] != '%')
                {
                    result += p[i];
                    continue;
                }
                // The two characters after "%" as strtol reads a two-character
                // text; an escape cut short by the end reads only what is there.
                char digits[3] = {0, 0, 0};
                // Since i is below length, the subtraction cannot wrap. For a text ending in "%4",
                // one character is available and the result is byte 0x04.
                std::size_t available = length - i - 1 < 2 ? length - i - 1 : 2;
                std::memcpy(digits, p + i + 1, available);
                // Reading stops at the first character that is no hex digit, so "%4z" gives 0x04
                // and "%zz" gives a zero byte; both characters are consumed either way.
                long value = std::strtol(digits, nullptr, 16);
                result += static_cast<char>(static_cast<unsigned char>(value & 0xFF));
                i += available;
            }
            return result;
        }

        std::string StringUtils::LTrim(const char* in_text)
        {
            const char* p = in_text ? in_text : "";
            while (*p && IsSpace(static_cast<unsigned char>(*p)))
            {
                ++p;
            }
            return std::string(p);
        }

        // Walks back from the end, where end is one past the last character kept; text made only
        // of spaces brings it to 0 and gives an empty string.
        std::string StringUtils::RTrim(const char* in_text)
        {
            std::string result(in_text ? in_text : "");
            std::size_t end = result.size();
            while (end > 0 && IsSpace(static_cast<unsigned char>(result[end - 1])))
            {
                --end;
            }
            result.resize(end);
            return result;
        }

        std::string StringUtils::Trim(const char* in_text)
        {
            return LTrim(RTrim(in_text));
        }

        // Reads a leading number and ignores the rest, so "12ab" gives 12. Text without a number
        // gives 0, which callers cannot tell from a real zero.
        std::int32_t StringUtils::ConvertToInt32(const char* in_text)
        {
            return in_text ? static_cast<std::int32_t>(std::atol(in_text)) : 0;
        }

        std::int64_t StringUtils::ConvertToInt64(const char* in_text)
        {
            return in_text ? static_cast<std::int64_t>(std::atoll(in_text)) : 0;
        }

        // Accepts "true" in any case and "1"; all else is false, including "yes" and " true",
        // since nothing is trimmed.
        bool StringUtils::ConvertToBool(const char* in_text)
        {
            if (!in_text)
            {
                return false;
            }
            std::string lower = ToLower(in_text);
            return lower == "true" || lower == "1";
        }

        // Unlike the case helpers, strtod follows the process's numeric locale for the decimal
        // point.
        double StringUtils::ConvertToDouble(const char* in_text)
        {
            return in_text ? std::strtod(in_text, nullptr) : 0.0;
        }
    }
}
