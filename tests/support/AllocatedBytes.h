#ifndef KADRO_TESTS_SUPPORT_ALLOCATEDBYTES_H
#define KADRO_TESTS_SUPPORT_ALLOCATEDBYTES_H

// The bytes the process's allocator has handed out and not yet taken back: a test that streams
// data watches it stay flat, which no output of the code shows.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KADRO_TEST_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KADRO_TEST_SANITIZER_ALLOCATOR 1
#endif
#endif

#ifdef KADRO_TEST_SANITIZER_ALLOCATOR
// The sanitizer runtime's own count (GCC ships the runtime without its interface headers).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#else
#include <malloc.h>
#endif

namespace KadroTest
{
    /// Every thread's allocations, the large ones the C library maps on their own included.
    inline size_t AllocatedBytes()
    {
#ifdef KADRO_TEST_SANITIZER_ALLOCATOR
        return __sanitizer_get_current_allocated_bytes();
#else
        struct mallinfo2 const info = mallinfo2();
        return info.uordblks + info.hblkhd;
#endif
    }
}

#endif
