// The process-ending check.

#include "Tools/KadroAbort.h"
#include "Tools/KadroBuf.h"
#include "Tools/KadroTrace.h"

#include <stdio.h>
#include <stdlib.h>

namespace
{
    // The attribute has the compiler check the arguments from position 2 against the format at
    // position 1. GCC does not accept it after the parameter list of a definition, hence the
    // separate declaration.
    void TraceAbortLine(char const* in_format, ...) __attribute__((format(printf, 1, 2)));

    void TraceAbortLine(char const* in_format, ...)
    {
        va_list arguments;
        va_start(arguments, in_format);
        kadro_trace_va(1, "kadro_abort_impl", __FILE__, __LINE__, in_format, arguments);
        va_end(arguments);
    }
}

extern "C" void kadro_abort(char const* in_functionName, char const* in_fileName, int in_line, char const* in_format,
                            ...)
{
    unsigned char reasonStorage[2048];
    BUF reason;
    // The 2048 bytes are only a starting size: a longer reason makes the buffer move to the heap.
    buf_init_borrowed(&reason, reasonStorage, sizeof(reasonStorage));
    va_list arguments;
    va_start(arguments, in_format);
    buf_vprintf(&reason, in_format, arguments);
    va_end(arguments);
    // buf_vprintf leaves the closing NUL outside the counted bytes; appending the one byte of ""
    // makes it part of the data before the text is used as a C string.
    buf_append(&reason, "", 1);

    // The header is built as text, not as a second format: a '%' in a function or
    // file name must not be read as a conversion.
    unsigned char messageStorage[2048];
    BUF message;
    buf_init_borrowed(&message, messageStorage, sizeof(messageStorage));
    buf_printf(&message, "kadro_abort() called from %s%s at %s:%d for reason: %s",
               in_functionName ? in_functionName : "<UNKNOWN>", in_functionName ? "()" : "",
               in_fileName ? in_fileName : "?", in_line, reinterpret_cast<char const*>(reason.data + reason.get));
    buf_append(&message, "", 1);
    char const* text = reinterpret_cast<char const*>(message.data + message.get);

    TraceAbortLine("%s", text);
    fprintf(stderr, "%s\n", text);
    if (kadro_trace_mode)
        kadro_tstack(1, "kadro_abort_impl", __FILE__, __LINE__);
    kadro_stack(stderr);
    // abort() need not flush stdio, so pending output on all streams is written first.
    fflush(nullptr);
    abort();
}
