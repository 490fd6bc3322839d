/*
 * Builds the raw bytes of a stepping object in a vector, which owns them, and lets tests view
 * those bytes as a KadroStepObject.
 */
#ifndef KADRO_TESTS_TOOLS_STEPOBJECT_H
#define KADRO_TESTS_TOOLS_STEPOBJECT_H

// A stepping object as a controlling host builds it: the socket, then the prefix.

#include "Tools/KadroStep.h"

#include <cstring>
#include <stdint.h>
#include <string>
#include <vector>

namespace KadroToolsTest
{
    // The prefix "T1:" gives 4 + 3 + 1 = 8 bytes, the last being the zero.
    inline std::vector<unsigned char> StepObject(int in_socket, const std::string& in_prefix)
    {
        std::vector<unsigned char> storage(sizeof(int32_t) + in_prefix.size() + 1);
        int32_t socket = in_socket;
        memcpy(storage.data(), &socket, sizeof(socket));
        memcpy(storage.data() + sizeof(socket), in_prefix.c_str(), in_prefix.size() + 1);
        return storage;
    }

    // The pointer is valid while the vector is neither resized nor destroyed.
    inline KadroStepObject* AsStep(std::vector<unsigned char>& io_storage)
    {
        return reinterpret_cast<KadroStepObject*>(io_storage.data());
    }
}

#endif
