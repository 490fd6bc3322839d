#ifndef KADRO_TOOLS_KADROTOOLS_H
#define KADRO_TOOLS_KADROTOOLS_H

// Bounded copies and formatting, error names, environment lookup, identifiers.

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /// A failed check of a low-level tool: "%s:%d: failed: %s\n" on the trace and on
    /// standard error, then abort.
    void kadro_tool_fail(char const* in_check, int in_line, char const* in_condition) __attribute__((noreturn));

    /// Copies in_sourceLength bytes; a source longer than the destination aborts.
    void* bytecopy(void* out_destination, size_t in_destinationSize, void const* in_source, size_t in_sourceLength);

    /// Copies in_length bytes, or the whole zero-terminated source with its zero when
    /// in_length is negative; not fitting aborts.
    void* kadrocopy(void* out_destination, size_t in_size, char const* in_source, long in_length);

    /// Symbolic name of an error number ("" for 0, "Eunknown" when unknown).
    char const* errname(int in_number);

    /// At most in_size - 1 characters; -1 when the text was cut or in_size is 0.
    int kadro_sprintf(char* out_buffer, size_t in_size, char const* in_format, ...)
        __attribute__((format(printf, 3, 4)));

    /// A pair unique within the process: time of the first call and a counter.
    void uuid_gen(double out_identifier[2]);

#ifdef __cplusplus
}

namespace Kadro
{
    /// At most in_maximum characters (in_maximum < in_size); -1 when the text is longer.
    int kadro_vsnprintf(char* out_buffer, size_t in_size, size_t in_maximum, char const* in_format,
                        va_list in_arguments) __attribute__((format(printf, 4, 0)));

    // The same function under the namespace, so that a using-directive makes no ambiguity.
    using ::kadro_sprintf;

    char* kadro_getenv(char** out_value, size_t* out_length, char const* in_name);

    /// kadrocopy with the same arguments; a length with the top bit set counts as negative.
    char* kadro_strncpy(char* out_destination, size_t in_size, char const* in_source, size_t in_length);
}
#endif

#endif
