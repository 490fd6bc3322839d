/*
 * Compares byte strings without regard to case and edits them in place: trimming blanks, removing
 * or replacing text, changing case. The editing functions change the caller's own string, and
 * those with a result hand back the same reference, so calls can be chained. The shorter
 * ReplaceAll overloads work out lengths and pass on to the counted one, which holds the
 * replacement loop.
 */
#include "Support/NarrowStringUtilities.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            const char* const s_blanks = " \v\n\t\r\f";
        }

        bool IsEqualCI(std::string const& in_left, std::string const& in_right)
        {
            // The size test comes first, so "ab" and "abc" differ without a character being
            // compared.
            return (in_left.size() == in_right.size()) &&
                   (0 == strncasecmp(in_left.c_str(), in_right.c_str(), in_left.size()));
        }

        std::string& LTrim(std::string& io_string)
        {
            // With blanks alone the search gives npos, and erasing npos characters from 0 empties
            // the string.
            io_string.erase(0, io_string.find_first_not_of(s_blanks));
            return io_string;
        }

        std::string& RTrim(std::string& io_string)
        {
            std::string::size_type last = io_string.find_last_not_of(s_blanks);
            // npos means blanks alone, so everything goes; "ab  " gives last = 1 and is cut from
            // index 2.
            io_string.erase(std::string::npos == last ? 0 : last + 1);
            return io_string;
        }

        void RemoveAll(std::string& io_string, char in_char)
        {
            io_string.erase(std::remove(io_string.begin(), io_string.end(), in_char), io_string.end());
        }

        std::string& ReplaceAll(std::string& io_string, char const* in_old, size_t in_oldLength, char const* in_new,
                                size_t in_newLength)
        {
            // An empty pattern matches at every position, so the loop below would never end
            // without this exit.
            if ((nullptr == in_old) || (0 == in_oldLength))
            {
                return io_string;
            }
            if (nullptr == in_new)
            {
                // A null replacement deletes each match, whatever length was passed with it.
                in_newLength = 0;
            }
            std::string::size_type pos = io_string.find(in_old, 0, in_oldLength);
            while (std::string::npos != pos)
            {
                io_string.replace(pos, in_oldLength, in_new ? in_new : "", in_newLength);
                // Searching on after the inserted text keeps "a" to "aa" finite: the new
                // characters are not matched again.
                pos = io_string.find(in_old, pos + in_newLength, in_oldLength);
            }
            return io_string;
        }

        std::string& ReplaceAll(std::string& io_string, char const* in_old, char in_new)
        {
            return ReplaceAll(io_string, in_old, in_old ? std::strlen(in_old) : 0, &in_new, 1);
        }

        std::string& ReplaceAll(std::string& io_string, char in_old, char const* in_new)
        {
            return ReplaceAll(io_string, &in_old, 1, in_new, in_new ? std::strlen(in_new) : 0);
        }

        std::string& ReplaceAll(std::string& io_string, char const* in_old, char const* in_new)
        {
            return ReplaceAll(io_string, in_old, in_old ? std::strlen(in_old) : 0, in_new,
                              in_new ? std::strlen(in_new) : 0);
        }

        std::string& StrToLower(std::string& io_string)
        {
            for (char& c : io_string)
            {
                // tolower is defined only for EOF and unsigned char values, so a negative char
                // must be cast first.
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            return io_string;
        }

        std::string& StrToUpper(std::string& io_string)
        {
            for (char& c : io_string)
            {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            return io_string;
        }
    }
}
