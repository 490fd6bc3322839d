/*
 * Opens stream sockets to PostgreSQL, over TCP or a Unix socket, and writes to them, waiting in
 * poll for a slow peer. ConnectToServer works out the addresses and ConnectOne tries one of them;
 * ForwardCancel combines ConnectToServer and WriteAll on a short-lived connection. Deadlines are
 * points in time, not durations, so several steps can share one without their waits adding up;
 * PollTimeout turns what is left into poll's milliseconds.
 */
#include "Net.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Kadro
{
    namespace Standin
    {
        namespace
        {
            // True also when poll reports an error or a hang-up: the caller learns the cause from
            // its next call, SO_ERROR in ConnectOne or send in WriteAll.
            bool WaitWritable(int in_fd, Deadline in_deadline)
            {
                for (;;)
                {
                    pollfd p = {in_fd, POLLOUT, 0};
                    const int rc = poll(&p, 1, PollTimeout(in_deadline));
                    if (rc > 0)
                        return true;
                    // A signal only interrupts the wait. The loop polls again with the time that
                    // is left, so signals do not extend the deadline.
                    if (rc == 0 || errno != EINTR)
                        return false;
                }
            }

            /// Connects one socket, waiting at most until the deadline.
            int ConnectOne(int in_family, const sockaddr* in_addr, socklen_t in_length, Deadline in_deadline,
                           std::string& out_error)
            {
                const int fd = socket(in_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                if (fd < 0)
                {
                    out_error = std::string("socket: ") + std::strerror(errno);
                    return -1;
                }
                // A non-blocking TCP connect usually answers EINPROGRESS; its outcome is known
                // once the socket turns writable.
                if (connect(fd, in_addr, in_length) != 0 && errno != EINPROGRESS)
                {
                    out_error = std::string("connect: ") + std::strerror(errno);
                    close(fd);
                    return -1;
                }
                int error = 0;
                socklen_t size = sizeof error;
                // Writable does not mean connected: a refused connection wakes poll too, and
                // SO_ERROR then holds the reason.
                if (!WaitWritable(fd, in_deadline))
                    error = ETIMEDOUT;
                else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                    error = errno;
                if (error != 0)
                {
                    out_error = std::string("connect: ") + std::strerror(error);
                    close(fd);
                    return -1;
                }
                PrepareSocket(fd);
                return fd;
            }
        }

        int PollTimeout(Deadline in_deadline)
        {
            // Rounded down to whole milliseconds: 2.7 ms left gives 2, and poll gets 3. The cap of
            // one day keeps the result within an int, so with a later deadline poll can return 0
            // too early.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(in_deadline - Clock::now()).count();
            if (left <= 0)
                return 0;
            // One extra millisecond, so that a wake-up finds the deadline passed.
            return left >= 86400000 ? 86400000 : int(left) + 1;
        }

        bool PrepareSocket(int in_fd)
        {
            const int flags = fcntl(in_fd, F_GETFL);
            if (flags < 0 || fcntl(in_fd, F_SETFL, flags | O_NONBLOCK) != 0)
                return false;
            fcntl(in_fd, F_SETFD, FD_CLOEXEC);
            sockaddr_storage addr;
            socklen_t length = sizeof addr;
            // TCP_NODELAY belongs to TCP, so the socket's family is asked first.
            if (getsockname(in_fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0 &&
                (addr.ss_family == AF_INET || addr.ss_family == AF_INET6))
            {
                const int on = 1;
                setsockopt(in_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            }
            return true;
        }

        int ConnectToServer(const ServerAddress& in_address, Deadline in_deadline, std::string& out_error)
        {
            if (!in_address.host.empty() && in_address.host[0] == '/')
            {
                sockaddr_un un;
                std::memset(&un, 0, sizeof un);
                un.sun_family = AF_UNIX;
                // Host "/tmp" and port "5432" give "/tmp/.s.PGSQL.5432". A path that just fills
                // sun_path is refused below as well, because the copy includes the terminating
                // NUL.
                const std::string path = in_address.host + "/.s.PGSQL." + in_address.port;
                if (path.size() >= sizeof un.sun_path)
                {
                    out_error = "Unix socket path too long";
                    return -1;
                }
                std::memcpy(un.sun_path, path.c_str(), path.size() + 1);
                return ConnectOne(AF_UNIX, reinterpret_cast<const sockaddr*>(&un), sizeof un, in_deadline, out_error);
            }

            addrinfo hints;
            std::memset(&hints, 0, sizeof hints);
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_flags = AI_NUMERICSERV;
            addrinfo* list = nullptr;
            const int rc = getaddrinfo(in_address.host.c_str(), in_address.port.c_str(), &hints, &list);
            if (rc != 0)
            {
                out_error = std::string("cannot resolve the server address: ") + gai_strerror(rc);
                return -1;
            }
            int fd = -1;
            // The first address that connects ends the loop. An earlier failure may have left its
            // text in out_error, so that text counts only when -1 is returned.
            for (addrinfo* a = list; a && fd < 0; a = a->ai_next)
                fd = ConnectOne(a->ai_family, a->ai_addr, a->ai_addrlen, in_deadline, out_error);
            freeaddrinfo(list);
            return fd;
        }

        bool WriteAll(int in_fd, const uint8_t* in_data, size_t in_size, Deadline in_deadline)
        {
            size_t done = 0;
            while (done < in_size)
            {
                // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE; without it SIGPIPE
                // would by default end the process.
                const ssize_t n = send(in_fd, in_data + done, in_size - done, MSG_NOSIGNAL);
                if (n > 0)
                {
                    done += size_t(n);
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitWritable(in_fd, in_deadline))
                    continue;
                return false;
            }
            return true;
        }

        bool ForwardCancel(const ServerAddress& in_address, const uint8_t* in_packet, Deadline in_deadline)
        {
            std::string error;
            const int fd = ConnectToServer(in_address, in_deadline, error);
            if (fd < 0)
                return false;
            const bool sent = WriteAll(fd, in_packet, 16, in_deadline);
            // The server closes the connection once it has read the request; waiting
            // for that keeps the request from being cut off by our close.
            if (sent)
            {
                // Poll reports the end of the stream as readable. How this wait ends does not
                // change the result, which tells only whether the packet was written.
                pollfd p = {fd, POLLIN, 0};
                while (poll(&p, 1, PollTimeout(in_deadline)) < 0 && errno == EINTR)
                {
                }
            }
            close(fd);
            return sent;
        }
    }
}
