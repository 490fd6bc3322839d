// Bounded copies and formatting, error names, environment lookup, identifiers.

#include "Tools/KadroTools.h"
#include "Tools/KadroTrace.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

// Supplies checked copies, bounded formatting, error names, environment lookup and identifiers
// unique within the process. The copy helpers end in bytecopy, which passes a size violation to
// the failure routine here; that routine reports to the trace file and stderr, then aborts, so no
// caller goes on with a cut copy. Formatting is milder: text that does not fit yields -1 and the
// process continues.
extern "C" void kadro_tool_fail(char const* in_check, int in_line, char const* in_condition)
{
    char text[512];
    int length = snprintf(text, sizeof(text), "%s:%d: failed: %s\n", in_check, in_line, in_condition);
    if (length < 0)
        length = 0;
    // snprintf returns the length it wanted, not what it stored: a 600-character message is cut to
    // the 511 that text holds.
    if (static_cast<size_t>(length) >= sizeof(text))
        length = sizeof(text) - 1;
    // Straight to the trace file: the line builder itself may be what failed.
    int mode = kadro_trace_mode;
    if (mode != 0 && mode != KADRO_TRACE_UNREAD && KADRO_TRACE_LEVEL(mode) >= 1)
        kadro_trace_write(text, static_cast<size_t>(length), true);
    fputs(text, stderr);
    // abort need not flush stdio, so buffered output of every stream is written out first.
    fflush(nullptr);
    abort();
}

extern "C" void* bytecopy(void* out_destination, size_t in_destinationSize, void const* in_source,
                          size_t in_sourceLength)
{
    if (!(in_sourceLength <= in_destinationSize))
        kadro_tool_fail("bytecopy", __LINE__, "srclen <= dstsize");
    unsigned char* to = static_cast<unsigned char*>(out_destination);
    unsigned char const* from = static_cast<unsigned char const*>(in_source);
    for (size_t i = 0; i < in_sourceLength; ++i)
        to[i] = from[i];
    return out_destination;
}

extern "C" void* kadrocopy(void* out_destination, size_t in_size, char const* in_source, long in_length)
{
    // A negative length copies the whole string with its terminator. Otherwise exactly in_length
    // bytes are copied and no terminator is added.
    size_t length = in_length < 0 ? strlen(in_source) + 1 : static_cast<size_t>(in_length);
    return bytecopy(out_destination, in_size, in_source, length);
}

extern "C" char const* errname(int in_number)
{
    // Widened to long so that negating the lowest int does not overflow.
    long number = in_number;
    if (number < 0)
        number = -number;
    // Numbers offset by 10000 are accepted as well: -10011 becomes 10011, then 11, which is EAGAIN
    // on Linux.
    if (number >= 10000)
        number -= 10000;
    if (number == 0)
        return "";
    if (number > 0x7FFFFFFF)
        return "Eunknown";
    char const* name = strerrorname_np(static_cast<int>(number));
    return name ? name : "Eunknown";
}

extern "C" int kadro_sprintf(char* out_buffer, size_t in_size, char const* in_format, ...)
{
    // in_size - 1 would wrap around for an empty buffer.
    if (in_size == 0)
        return -1;
    va_list arguments;
    va_start(arguments, in_format);
    int result = Kadro::kadro_vsnprintf(out_buffer, in_size, in_size - 1, in_format, arguments);
    va_end(arguments);
    return result;
}

namespace
{
    double SecondsNow()
    {
        struct timeval tv;
        gettimeofday(&tv, nullptr);
        return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
    }
}

extern "C" void uuid_gen(double out_identifier[2])
{
    // Threads of different connections call this at once, each under its own connection's lock
    // only: the time is read once (a local static is initialized once, whatever the threads) and
    // the counter counts atomically, so no two calls get the same pair.
    static double const s_firstTime = SecondsNow();
    static uint64_t s_counter = 0;
    // Relaxed order is enough, as no other data is published through the counter. The first call
    // gets 1.
    uint64_t const count = __atomic_add_fetch(&s_counter, 1, __ATOMIC_RELAXED);
    out_identifier[0] = s_firstTime;
    out_identifier[1] = static_cast<double>(count);
}

namespace Kadro
{
    int kadro_vsnprintf(char* out_buffer, size_t in_size, size_t in_maximum, char const* in_format,
                        va_list in_arguments)
    {
        // Guarantees that in_maximum + 1 neither wraps nor exceeds the buffer.
        if (in_maximum >= in_size)
            return -1;
        va_list copy;
        // Formatting consumes the copy, so the caller's list stays usable.
        va_copy(copy, in_arguments);
        int result = vsnprintf(out_buffer, in_maximum + 1, in_format, copy);
        va_end(copy);
        if (result < 0 || static_cast<size_t>(result) > in_maximum)
            return -1;
        return result;
    }

    char* kadro_getenv(char** out_value, size_t* out_length, char const* in_name)
    {
        // Points into the environment itself: the caller must not free it, and a later change of
        // the variable may invalidate it.
        char* value = getenv(in_name);
        *out_value = value;
        if (out_length)
            *out_length = value ? strlen(value) : 0;
        return value;
    }

    // Unlike strncpy it neither stops at a terminator nor pads with zeros.
    char* kadro_strncpy(char* out_destination, size_t in_size, char const* in_source, size_t in_length)
    {
        return static_cast<char*>(kadrocopy(out_destination, in_size, in_source, static_cast<long>(in_length)));
    }
}
