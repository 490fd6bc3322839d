#ifndef KADRO_TOOLS_KADROTRACE_H
#define KADRO_TOOLS_KADROTRACE_H

// The trace channel: switched on by the environment variable "TR4CE"
// (level, flag letters, optional ":path"), read once per process.

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C"
{
#endif

    /// Mode word: 0x7FFFFFFF until the switch is read, 0 when off, else level in the
    /// lowest byte and the KADRO_TRACE_* flags in the second.
    extern volatile int kadro_trace_mode;

#define KADRO_TRACE_UNREAD 0x7FFFFFFF

#define KADRO_TRACE_FLUSH 0x01     /* f */
#define KADRO_TRACE_ELAPSED 0x02   /* s */
#define KADRO_TRACE_THREAD 0x04    /* t */
#define KADRO_TRACE_NOFILE 0x08    /* n */
#define KADRO_TRACE_PROCESS 0x10   /* p */
#define KADRO_TRACE_LOCKED 0x20    /* l */
#define KADRO_TRACE_TIMEOFDAY 0x80 /* T */

#define KADRO_TRACE_LEVEL(mode) ((mode)&0xFF)
#define KADRO_TRACE_FLAGS(mode) (((mode) >> 8) & 0xFF)

    /// Size of the stack buffer a trace line starts in.
    extern const size_t buf_local_max;

    void kadro_trace(int in_level, char const* in_functionName, char const* in_fileName, int in_line,
                     char const* in_format, ...) __attribute__((format(printf, 5, 6)));
    void kadro_trace_va(int in_level, char const* in_functionName, char const* in_fileName, int in_line,
                        char const* in_format, va_list in_arguments) __attribute__((format(printf, 5, 0)));
    void _kadro_trace_check(void);
    void kadro_tstack(int in_level, char const* in_functionName, char const* in_fileName, int in_line);
    void kadro_stack(FILE* in_stream);
    void kadro_tdump(int in_level, char const* in_functionName, char const* in_fileName, int in_line,
                     unsigned char const* in_data, int in_length, char const* in_label);
    void kadro_trace_write(void const* in_text, size_t in_length, bool in_flush);
    void kadro_trace_lock_file(bool in_lock);
    void kadro_trace_abort(char const* in_where, char const* in_action) __attribute__((noreturn));
    void on_sigprof(int in_signal);

#ifdef __cplusplus
}
#endif

// Call-site forms: one test of the mode word when the trace is off.
#define KD_TRACE(level, ...)                                                                                           \
    do                                                                                                                 \
    {                                                                                                                  \
        if (kadro_trace_mode)                                                                                          \
            kadro_trace((level), __func__, __FILE__, __LINE__, __VA_ARGS__);                                           \
    } while (0)

#define KD_TSTACK(level)                                                                                               \
    do                                                                                                                 \
    {                                                                                                                  \
        if (kadro_trace_mode)                                                                                          \
            kadro_tstack((level), __func__, __FILE__, __LINE__);                                                       \
    } while (0)

#define KD_TDUMP(level, data, length, label)                                                                           \
    do                                                                                                                 \
    {                                                                                                                  \
        if (kadro_trace_mode)                                                                                          \
            kadro_tdump((level), __func__, __FILE__, __LINE__, (data), (length), (label));                             \
    } while (0)

#endif
