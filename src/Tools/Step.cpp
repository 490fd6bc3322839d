// The stepping channel's exchange with the controlling host process.

#include "KadroSockets.h"
#include "Tools/KadroStep.h"
#include "Tools/KadroTools.h"

#include <string.h>

// Sends a prefixed text to the host and waits for a one-byte answer; a failed exchange closes the
// socket, which turns later calls into no-ops.
extern "C" void step_at(KadroStepObject* io_object, char const* in_text)
{
    if (!io_object || io_object->socket == -1)
        return;
    const size_t limit = 999;
    char message[1000];
    char const* prefix = step_prefix(io_object);
    size_t prefixLength = strlen(prefix);
    kadrocopy(message, limit, prefix, static_cast<long>(prefixLength));
    // Copies the terminator too. With a 10-byte prefix 989 bytes remain, so a text over 988
    // characters ends the process in bytecopy.
    kadrocopy(message + prefixLength, limit - prefixLength, in_text, -1);
    step_send(io_object, message);
}

extern "C" void step_send(KadroStepObject* io_object, char const* in_message)
{
    if (!io_object || io_object->socket == -1)
        return;
    int length = static_cast<int>(strlen(in_message)) + 1;
    // Starts nonzero because only a received 0 means success.
    unsigned char answer = 1;
    bool ok = sock_send(io_object->socket, reinterpret_cast<unsigned char const*>(in_message), length) == length;
    if (ok)
        ok = sock_recv(io_object->socket, &answer, 1) == 1 && answer == 0;
    if (!ok)
    {
        sock_close(io_object->socket);
        io_object->socket = -1;
    }
}
