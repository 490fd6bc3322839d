#ifndef KADRO_STANDIN_NET_H
#define KADRO_STANDIN_NET_H

// Sockets with deadlines: connecting to PostgreSQL, waiting on one socket, and
// forwarding a cancel request.

#include <chrono>
#include <cstdint>
#include <string>

namespace Kadro
{
    namespace Standin
    {
        using Clock = std::chrono::steady_clock;
        using Deadline = Clock::time_point;

        /// PostgreSQL's address: a host name or address and a port, or a Unix
        /// socket directory (a host that begins with "/") and the port that names
        /// the socket file.
        struct ServerAddress
        {
            std::string host;
            std::string port;
        };

        /// Milliseconds from now to the deadline for poll, at least 0.
        int PollTimeout(Deadline in_deadline);

        /// Non-blocking, close-on-exec, and without Nagle's delay for TCP.
        bool PrepareSocket(int in_fd);

        /// A connected non-blocking socket, or -1 with the reason.
        int ConnectToServer(const ServerAddress& in_address, Deadline in_deadline, std::string& out_error);

        /// Sends a 16-byte CancelRequest packet to the server on a new connection.
        bool ForwardCancel(const ServerAddress& in_address, const uint8_t* in_packet, Deadline in_deadline);

        /// Writes all bytes to a non-blocking plain socket before the deadline.
        bool WriteAll(int in_fd, const uint8_t* in_data, size_t in_size, Deadline in_deadline);
    }
}

#endif
