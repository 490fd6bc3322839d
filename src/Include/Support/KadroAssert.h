/*
 * Two macros end the process through kadro_abort and pass it the function, file and line of the
 * place where the macro is used. KD_ASSERT tests a condition first, while KD_ABORT is
 * unconditional and takes its reason from the caller.
 */
#ifndef KADRO_SUPPORT_KADROASSERT_H
#define KADRO_SUPPORT_KADROASSERT_H

// Internal checks: a condition that must hold ends the process with
// "Assertion Failed: <condition>". Never for bad input, files or peer replies.

#include "Support/ErrorText.h"
#include "Tools/KadroAbort.h"

// The do/while (0) makes the macro one statement, so it can stand before an else and needs its own
// semicolon. The condition is evaluated once, and no build switch here removes it. Its text goes
// in as an argument for %s, not as the format: KD_ASSERT(count % 2 == 0) prints its percent sign
// literally. The catch keeps an exception thrown by the first kadro_abort from reaching the
// caller, and aborts again with that exception's message.
#define KD_ASSERT(condition)                                                                                           \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
        {                                                                                                              \
            try                                                                                                        \
            {                                                                                                          \
                kadro_abort(__func__, __FILE__, __LINE__, "Assertion Failed: %s", #condition);                         \
            }                                                                                                          \
            catch (...)                                                                                                \
            {                                                                                                          \
                kadro_abort(__func__, __FILE__, __LINE__, "Exception occurred while calling kadro_abort(): %s",        \
                            kadro_getCurrentExceptionMessageNoFail(nullptr));                                          \
            }                                                                                                          \
        }                                                                                                              \
    } while (0)

/// An internal fatal check with its own reason (printf-style).
#define KD_ABORT(...) kadro_abort(__func__, __FILE__, __LINE__, __VA_ARGS__)

#endif
