#ifndef KADRO_TESTS_SUPPORT_SECURITY_TOKENBYTES_H
#define KADRO_TESTS_SUPPORT_SECURITY_TOKENBYTES_H

#include "Support/AutoArrayPtr.h"

#include <cstring>
#include <string>

namespace SecurityTest
{
    typedef Kadro::Support::AutoArrayPtr<unsigned char> Token;

    /// A token holding a copy of the bytes.
    inline Token Bytes(std::string const& in_bytes)
    {
        unsigned char* array = new unsigned char[in_bytes.size()];
        std::memcpy(array, in_bytes.data(), in_bytes.size());
        return Token(array, in_bytes.size());
    }
}

#endif
