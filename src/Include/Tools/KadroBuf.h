#ifndef KADRO_TOOLS_KADROBUF_H
#define KADRO_TOOLS_KADROBUF_H

// Growable byte buffer with formatted append. Unread data is [get, put).

#include "Tools/KadroTools.h"

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

#define BUF_MAPPED 0x1u   /* storage may not move or grow */
#define BUF_BORROWED 0x2u /* storage not owned (e.g. a stack array) */

    typedef struct BUF
    {
        unsigned char* data;
        size_t size;
        uint32_t flags;
        size_t get;
        size_t put;
    } BUF;

#define buf_mapped(my) (((my)->flags & BUF_MAPPED) != 0)
#define buf_borrowed(my) (((my)->flags & BUF_BORROWED) != 0)

    /// Starts a buffer on caller storage; the first growth copies it to the heap.
    void buf_init_borrowed(BUF* io_buf, void* in_storage, size_t in_size);
    /// Frees owned storage and empties the buffer.
    void buf_free(BUF* io_buf);

    void _buf_fit(BUF* io_buf, size_t in_n);
    void buf_pack(BUF* io_buf);
    BUF* buf_vprintf(BUF* io_buf, char const* in_format, va_list in_arguments) __attribute__((format(printf, 2, 0)));
    BUF* buf_printf(BUF* io_buf, char const* in_format, ...) __attribute__((format(printf, 2, 3)));
    /// Appends raw bytes.
    BUF* buf_append(BUF* io_buf, void const* in_data, size_t in_length);

    static inline void buf_gain(BUF* my, size_t n)
    {
        if (!(my->put + n <= my->size))
            kadro_tool_fail("buf_gain", __LINE__, "my->put + n <= my->size");
        my->put += n;
    }

    static inline void buf_lose(BUF* my, size_t n)
    {
        if (!(my->get + n <= my->put))
            kadro_tool_fail("buf_lose", __LINE__, "my->get + n <= my->put");
        my->get += n;
    }

    static inline size_t buf_unread(BUF const* my)
    {
        return my->put - my->get;
    }

#ifdef __cplusplus
}
#endif

#endif
