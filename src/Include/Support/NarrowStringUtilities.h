#ifndef KADRO_SUPPORT_NARROWSTRINGUTILITIES_H
#define KADRO_SUPPORT_NARROWSTRINGUTILITIES_H

#include <cstddef>
#include <string>

namespace Kadro
{
    namespace Support
    {
        /// Equal sizes and strncasecmp over that size (current C locale).
        bool IsEqualCI(std::string const& in_left, std::string const& in_right);

        /// Remove leading or trailing characters of " \v\n\t\r\f".
        std::string& LTrim(std::string& io_string);
        std::string& RTrim(std::string& io_string);

        void RemoveAll(std::string& io_string, char in_char);

        // Each replaces from the start and searches on after the inserted text; the text searched
        // for must not be null or empty.
        std::string& ReplaceAll(std::string& io_string, char const* in_old, char in_new);
        std::string& ReplaceAll(std::string& io_string, char in_old, char const* in_new);
        std::string& ReplaceAll(std::string& io_string, char const* in_old, size_t in_oldLength, char const* in_new,
                                size_t in_newLength);
        std::string& ReplaceAll(std::string& io_string, char const* in_old, char const* in_new);

        std::string& StrToLower(std::string& io_string);
        std::string& StrToUpper(std::string& io_string);
    }
}

#endif
