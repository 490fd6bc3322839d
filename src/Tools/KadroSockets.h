#ifndef KADRO_TOOLS_KADROSOCKETS_H
#define KADRO_TOOLS_KADROSOCKETS_H

// Thin socket calls: one receive or send, retried on EINTR. Results: the byte
// count (0 on a receive when the peer closed), -2 when the call would block,
// -1 on any other failure.

#ifdef __cplusplus
extern "C"
{
#endif

    void sock_close(int in_socket);
    int sock_recv(int in_socket, unsigned char* out_buffer, int in_size);
    int sock_send(int in_socket, unsigned char const* in_data, int in_size);

    /// As sock_recv and sock_send, but the bytes are never dumped to the trace: for
    /// callers whose data may carry credentials. The summary lines stay.
    int sock_recv_nodump(int in_socket, unsigned char* out_buffer, int in_size);
    int sock_send_nodump(int in_socket, unsigned char const* in_data, int in_size);

#ifdef __cplusplus
}
#endif

#endif
