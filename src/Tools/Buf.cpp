// The growable byte buffer.

#include "Tools/KadroBuf.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace
{
    const size_t MIN_BUFFER_FOR_FORMATTED_STR = 1024;

    // Rounds up to a power of two, at least 8: 0 gives 8 and 1000 gives 1024.
    size_t NextSize(size_t in_needed)
    {
        size_t size = 8;
        while (size < in_needed)
            size *= 2;
        return size;
    }
}

// The caller keeps ownership of the storage, which must outlive its use here; _buf_fit leaves it
// behind when the contents outgrow it.
extern "C" void buf_init_borrowed(BUF* io_buf, void* in_storage, size_t in_size)
{
    io_buf->data = static_cast<unsigned char*>(in_storage);
    io_buf->size = in_size;
    io_buf->flags = BUF_BORROWED;
    io_buf->get = 0;
    io_buf->put = 0;
}

// Only heap storage is released. The cleared fields leave an empty buffer that _buf_fit can grow
// again, since realloc of a null pointer allocates.
extern "C" void buf_free(BUF* io_buf)
{
    if (!buf_borrowed(io_buf) && !buf_mapped(io_buf))
        free(io_buf->data);
    io_buf->data = nullptr;
    io_buf->size = 0;
    io_buf->flags = 0;
    io_buf->get = 0;
    io_buf->put = 0;
}

extern "C" void buf_pack(BUF* io_buf)
{
    if (io_buf->get == 0)
        return;
    size_t unread = io_buf->put - io_buf->get;
    // The old and new positions can overlap, which memcpy does not allow.
    memmove(io_buf->data, io_buf->data + io_buf->get, unread);
    io_buf->get = 0;
    io_buf->put = unread;
}

// Makes room for in_n bytes after put, packing first and allocating only if that is not enough.
// With size 2048, get 100 and put 2000, a request for 200 finds 48 free, then 148 after packing,
// and NextSize(2100) gives 4096. Pointers into data may be stale afterwards.
extern "C" void _buf_fit(BUF* io_buf, size_t in_n)
{
    if (buf_mapped(io_buf))
        kadro_tool_fail("_buf_fit", __LINE__, "!buf_mapped(my)");
    if (io_buf->size - io_buf->put >= in_n)
        return;
    buf_pack(io_buf);
    size_t unread = io_buf->put;
    if (io_buf->size - io_buf->put >= in_n)
        return;
    size_t newSize = NextSize(in_n + unread);
    if (buf_borrowed(io_buf))
    {
        unsigned char* storage = static_cast<unsigned char*>(malloc(newSize));
        if (!storage)
            kadro_tool_fail("_buf_fit", __LINE__, "storage != NULL");
        if (unread)
            memcpy(storage, io_buf->data, unread);
        io_buf->data = storage;
        // The new block belongs to the buffer, so buf_free must now release it.
        io_buf->flags &= ~BUF_BORROWED;
    }
    else
    {
        unsigned char* storage = static_cast<unsigned char*>(realloc(io_buf->data, newSize));
        if (!storage)
            kadro_tool_fail("_buf_fit", __LINE__, "storage != NULL");
        io_buf->data = storage;
    }
    io_buf->size = newSize;
}

extern "C" BUF* buf_vprintf(BUF* io_buf, char const* in_format, va_list in_arguments)
{
    _buf_fit(io_buf, MIN_BUFFER_FOR_FORMATTED_STR);
    size_t available = io_buf->size - io_buf->put;
    if (!(available >= MIN_BUFFER_FOR_FORMATTED_STR))
        kadro_tool_fail("buf_vprintf", __LINE__, "available >= minBufferForFormattedStr");
    int ret;
    for (;;)
    {
        // vsnprintf uses up a va_list, so each try needs its own copy.
        va_list copy;
        va_copy(copy, in_arguments);
        ret = vsnprintf(reinterpret_cast<char*>(io_buf->data + io_buf->put), available, in_format, copy);
        va_end(copy);
        // A length equal to available does not fit, because the NUL needs one byte more.
        if (ret < 0 || static_cast<size_t>(ret) < available)
            break;
        // Did not fit: double the attempt (at least to what the text needs) and retry.
        size_t attempt = available * 2;
        if (attempt < static_cast<size_t>(ret) + 1)
            attempt = static_cast<size_t>(ret) + 1;
        _buf_fit(io_buf, attempt);
        available = io_buf->size - io_buf->put;
    }
    if (!(ret >= 0))
        kadro_tool_fail("buf_vprintf", __LINE__, "ret >= 0");
    if (!(static_cast<size_t>(ret) < available))
        kadro_tool_fail("buf_vprintf", __LINE__, "(size_t)ret < available");
    // The NUL is written but not counted, so a following print overwrites it.
    buf_gain(io_buf, static_cast<size_t>(ret));
    return io_buf;
}

extern "C" BUF* buf_printf(BUF* io_buf, char const* in_format, ...)
{
    va_list arguments;
    va_start(arguments, in_format);
    buf_vprintf(io_buf, in_format, arguments);
    va_end(arguments);
    return io_buf;
}

// in_data must not point into this buffer, because _buf_fit can move or free the old bytes.
extern "C" BUF* buf_append(BUF* io_buf, void const* in_data, size_t in_length)
{
    _buf_fit(io_buf, in_length);
    if (in_length)
        memcpy(io_buf->data + io_buf->put, in_data, in_length);
    buf_gain(io_buf, in_length);
    return io_buf;
}
