#ifndef KADRO_TESTS_SUPPORT_RANDOMDIGITS_H
#define KADRO_TESTS_SUPPORT_RANDOMDIGITS_H

#include <cstddef>
#include <random>
#include <string>

namespace KadroTest
{
    /// Appends uniformly drawn decimal digits until the text is in_length long (a text already
    /// that long is left as it is).
    inline void AppendRandomDigits(std::string& io_text, size_t in_length, std::mt19937_64& io_random)
    {
        while (io_text.size() < in_length)
        {
            io_text.push_back(static_cast<char>('0' + io_random() % 10));
        }
    }
}

#endif
