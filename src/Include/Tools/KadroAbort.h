#ifndef KADRO_TOOLS_KADROABORT_H
#define KADRO_TOOLS_KADROABORT_H

// The process-ending check, for broken internal invariants only: never for bad
// input, a bad file or a peer's reply.

#ifdef __cplusplus
extern "C"
{
#endif

    /// Writes "kadro_abort() called from <function>() at <file>:<line> for reason: <reason>"
    /// to the trace and to standard error with a stack trace, then aborts.
    void kadro_abort(char const* in_functionName, char const* in_fileName, int in_line, char const* in_format, ...)
        __attribute__((noreturn, format(printf, 4, 5)));

#ifdef __cplusplus
}
#endif

#endif
