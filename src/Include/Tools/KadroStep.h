#ifndef KADRO_TOOLS_KADROSTEP_H
#define KADRO_TOOLS_KADROSTEP_H

// The stepping channel's wire side: a per-thread object owned by a controlling host
// process, a socket followed directly by a zero-terminated prefix text.

#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct KadroStepObject
    {
        int32_t socket; /* -1 when this thread's channel is closed */
        /* the zero-terminated prefix follows directly */
    } KadroStepObject;

    static inline char const* step_prefix(KadroStepObject const* in_object)
    {
        return (char const*)in_object + sizeof(int32_t);
    }

    /// Sends prefix + text and waits for the host's one zero byte.
    void step_at(KadroStepObject* io_object, char const* in_text);
    /// Sends the message with its zero and waits for one zero byte; any other answer
    /// closes the channel of this thread for good.
    void step_send(KadroStepObject* io_object, char const* in_message);

#ifdef __cplusplus
}
#endif

#endif
