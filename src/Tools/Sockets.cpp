// Thin socket calls with trace summaries and dumps.

#include "KadroSockets.h"
#include "Tools/KadroTrace.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
    // Maps errno to the result codes: EAGAIN or EWOULDBLOCK gives -2, another nonzero error gives
    // -1, and 0 stays 0. errno is copied first, so the value judged is the one the socket call
    // left behind.
    int GetSockErr()
    {
        int error = errno;
        if (kadro_trace_mode)
            kadro_trace(4, "getSockErr", __FILE__, __LINE__, "err = %d ", error);
        if (error == EAGAIN || error == EWOULDBLOCK)
            return -2;
        return error ? -1 : 0;
    }

    // Loops only while a signal interrupts the call. A short count goes back as it is, so the
    // caller has to compare it with in_size.
    int Transfer(int in_socket, unsigned char* io_buffer, int in_size, bool in_send, bool in_dump)
    {
        int result;
        for (;;)
        {
            // Cleared so that an error left by earlier code cannot be taken for one of this call.
            errno = 0;
            // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising
            // SIGPIPE, whose default action ends the process.
            ssize_t count = in_send ? send(in_socket, io_buffer, static_cast<size_t>(in_size), MSG_NOSIGNAL)
                                    : recv(in_socket, io_buffer, static_cast<size_t>(in_size), 0);
            result = static_cast<int>(count);
            if (kadro_trace_mode)
            {
                kadro_trace(3, in_send ? "sock_send" : "sock_recv", __FILE__, __LINE__, "skt=%d size=%d: %d ",
                            in_socket, in_size, result);
                if (in_dump)
                    kadro_tdump(in_send ? 4 : 3, in_send ? "sock_send" : "sock_recv", __FILE__, __LINE__, io_buffer,
                                result, "buf");
            }
            if (result >= 0)
                break;
            // This test relies on the trace calls above restoring errno.
            if (errno == EINTR)
                continue;
            result = GetSockErr();
            break;
        }
        if (kadro_trace_mode)
            kadro_trace(2, in_send ? "sock_send" : "sock_recv", __FILE__, __LINE__, "skt=%d size=%d > %d ", in_socket,
                        in_size, result);
        return result;
    }
}

extern "C" void sock_close(int in_socket)
{
    if (in_socket == -1)
        return;
    KD_TRACE(2, "skt=%d", in_socket);
    close(in_socket);
}

extern "C" int sock_recv(int in_socket, unsigned char* out_buffer, int in_size)
{
    return Transfer(in_socket, out_buffer, in_size, false, true);
}

extern "C" int sock_send(int in_socket, unsigned char const* in_data, int in_size)
{
    // The cast only fits the shared parameter type; send does not write to the buffer.
    return Transfer(in_socket, const_cast<unsigned char*>(in_data), in_size, true, true);
}

extern "C" int sock_recv_nodump(int in_socket, unsigned char* out_buffer, int in_size)
{
    return Transfer(in_socket, out_buffer, in_size, false, false);
}

extern "C" int sock_send_nodump(int in_socket, unsigned char const* in_data, int in_size)
{
    return Transfer(in_socket, const_cast<unsigned char*>(in_data), in_size, true, false);
}
