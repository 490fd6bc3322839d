#ifndef KADRO_TESTS_SUPPORT_LOOPBACKLISTENER_H
#define KADRO_TESTS_SUPPORT_LOOPBACKLISTENER_H

// The listening side of a test's loopback peer: a socket on a free loopback port, and the next
// connection to it with bounded sends and receives. A peer's thread polls in short steps, so it
// sees its stop flag between connections.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace KadroTest
{
    /// A socket listening on a free loopback port, its port in out_port; -1 when none could be made.
    inline int ListenOnLoopback(int& out_port)
    {
        int const fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if ((fd < 0) || (0 != bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address)) ||
            (0 != listen(fd, 8)) || (0 != getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length)))
        {
            if (fd >= 0)
                close(fd);
            return -1;
        }
        out_port = ntohs(address.sin_port);
        return fd;
    }

    /// The next connection to in_listen, or -1 when none came within 50 ms. Its sends and receives
    /// wait at most 5 s: a client that stops talking cannot hold the peer.
    inline int AcceptBounded(int in_listen)
    {
        pollfd ready{in_listen, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0)
            return -1;
        int const peer = accept4(in_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return -1;
        timeval limit{5, 0};
        setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        return peer;
    }
}

#endif
