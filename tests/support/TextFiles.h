#ifndef KADRO_TESTS_SUPPORT_TEXTFILES_H
#define KADRO_TESTS_SUPPORT_TEXTFILES_H

// Files read whole and text counted, for every test program: one copy instead of one per file.

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

namespace KadroTest
{
    /// The file's bytes, whole; empty when it cannot be read.
    inline std::string ReadFile(std::string const& in_path)
    {
        std::ifstream in(in_path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    /// How many times in_part stands in in_text, overlapping places counted.
    inline std::size_t CountOccurrences(std::string const& in_text, std::string const& in_part)
    {
        std::size_t count = 0;
        for (std::size_t at = in_text.find(in_part); std::string::npos != at; at = in_text.find(in_part, at + 1))
        {
            ++count;
        }
        return count;
    }
}

#endif
