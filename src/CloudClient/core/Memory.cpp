/*
 * Forwards to the C heap, asking for one byte when the size is zero, so that null means only a
 * failed allocation.
 */
#include "CloudClient/core/Memory.h"

#include <cstdlib>

namespace Kiv
{
    void* Malloc(const char*, std::size_t in_size)
    {
        return std::malloc(in_size ? in_size : 1);
    }

    void Free(void* in_pointer)
    {
        std::free(in_pointer);
    }
}
