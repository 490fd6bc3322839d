/*
 * Wraps the POSIX calls of a small TCP server that must not block. A Socket owns its descriptor
 * and closes it when destroyed; PrepareListenSocket makes it a listener, and Accept returns the
 * bare descriptor of a new connection, which the caller has to own. Selector waits until
 * registered descriptors have something to read, but does not own them, so they must stay open
 * while it is in use. Setup failures throw LoopbackServerError, while the transfer calls report
 * through their return values.
 */
#include "Http/Socket.h"

#include "Core/IAMText.h"
#include "Http/LoopbackServerError.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Kadro
{
    namespace DriverIamSupport
    {
        AddrInformation::AddrInformation(Support::ILogger* in_logger, std::string const& in_node,
                                         std::string const& in_port) :
            m_log(in_logger)
        {
            addrinfo hints = {};
            hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            if (0 != ::getaddrinfo(in_node.c_str(), in_port.c_str(), &hints, &m_list))
            {
                m_list = nullptr;
                throw LoopbackServerError("Unable to get address information.");
            }
        }

        AddrInformation::~AddrInformation()
        {
            if (nullptr != m_list)
            {
                ::freeaddrinfo(m_list);
            }
        }

        Socket::Socket(Support::ILogger* in_logger, int in_descriptor) : m_log(in_logger), m_descriptor(in_descriptor)
        {
        }

        Socket::~Socket()
        {
            Close();
        }

        // Listens on the first address that can be bound and passes over those that cannot. Call
        // it on a Socket that holds no descriptor yet, since the test after the loop takes any
        // descriptor as success.
        void Socket::PrepareListenSocket(std::string const& in_node, std::string const& in_port)
        {
            AddrInformation const addresses(m_log, in_node, in_port);
            for (addrinfo const* a = addresses.List(); nullptr != a; a = a->ai_next)
            {
                // Close-on-exec keeps a program started by this process from inheriting the port
                // and holding it open.
                int const fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
                if (fd < 0)
                {
                    continue;
                }
                int const one = 1;
                // Lets a fixed port be bound again while connections of an earlier run linger in
                // TIME_WAIT. The descriptor is not in m_descriptor yet, so the failure path closes
                // it by hand.
                if (0 != ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)))
                {
                    ::close(fd);
                    throw LoopbackServerError("Unable to reuse the address.");
                }
                // Keeps the IPv6 socket off IPv4 traffic, so a separate IPv4 socket can use the
                // same port.
                if (AF_INET6 == a->ai_family)
                {
                    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
                }
                if (0 == ::bind(fd, a->ai_addr, a->ai_addrlen))
                {
                    m_descriptor = fd;
                    break;
                }
                ::close(fd);
            }
            if (m_descriptor < 0)
            {
                throw LoopbackServerError("Can not start listening on port: " + in_port);
            }
            // A client may vanish between the poll and the accept; a blocking listener would then
            // hang in Accept. The existing flags are read first so that they are kept.
            int const flags = ::fcntl(m_descriptor, F_GETFL, 0);
            if ((flags < 0) || (0 != ::fcntl(m_descriptor, F_SETFL, flags | O_NONBLOCK)))
            {
                Close();
                throw LoopbackServerError("Unable to set socket to non-blocking mode.");
            }
            if (0 != ::listen(m_descriptor, static_cast<int>(m_backlog)))
            {
                Close();
                throw LoopbackServerError("Can not start listening on port: " + in_port);
            }
        }

        // Asks the system for the bound port, which is the way to learn it when port "0" let the
        // system choose. Returns 0 on failure or for another address family.
        std::uint16_t Socket::GetListenPort() const
        {
            sockaddr_storage address = {};
            socklen_t length = sizeof(address);
            if (0 != ::getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&address), &length))
            {
                return 0;
            }
            std::uint16_t port = 0;
            if (AF_INET == address.ss_family)
            {
                // The port is stored in network byte order; without ntohs, 8080 would read as
                // 36895 on a little-endian machine.
                port = ntohs(reinterpret_cast<sockaddr_in const*>(&address)->sin_port);
            }
            else if (AF_INET6 == address.ss_family)
            {
                port = ntohs(reinterpret_cast<sockaddr_in6 const*>(&address)->sin6_port);
            }
            KD_TRACE(4, "Listening port: %u", static_cast<unsigned>(port));
            KADRO_IAM_LOG_DEBUG(m_log, "Socket", "GetListenPort", "Listening port: %u", static_cast<unsigned>(port));
            return port;
        }

        int Socket::Accept()
        {
            // On Linux an accepted socket does not inherit non-blocking mode, so it is requested
            // here. The result is -1 when no connection is waiting.
            return ::accept4(m_descriptor, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        }

        // 0 means the peer has closed. -1 also covers "nothing there yet", which errno shows as
        // EAGAIN, so read errno before making another call.
        long Socket::Receive(char* out_buffer, std::size_t in_length)
        {
            ssize_t result;
            do
            {
                result = ::recv(m_descriptor, out_buffer, in_length, 0);
            } while ((result < 0) && (EINTR == errno));
            return static_cast<long>(result);
        }

        // Sends everything or returns false, in which case a part may already be out. The deadline
        // is looked at only when the socket takes no more bytes.
        bool Socket::Send(char const* in_data, std::size_t in_length, std::chrono::steady_clock::time_point in_deadline)
        {
            std::size_t sent = 0;
            while (sent < in_length)
            {
                // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise
                // SIGPIPE would by default end the whole process.
                ssize_t const n = ::send(m_descriptor, in_data + sent, in_length - sent, MSG_NOSIGNAL);
                if (n > 0)
                {
                    sent += static_cast<std::size_t>(n);
                    continue;
                }
                if ((n < 0) && (EINTR == errno))
                {
                    continue;
                }
                if ((n < 0) && (EAGAIN != errno) && (EWOULDBLOCK != errno))
                {
                    return false;
                }
                // Rounds down to whole milliseconds, so 0.7 ms left counts as expired.
                auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    in_deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0)
                {
                    return false;
                }
                // The result of the wait is not needed: the loop tries to send again and, if there
                // is still no room, checks the deadline again.
                pollfd room = {m_descriptor, POLLOUT, 0};
                ::poll(&room, 1, static_cast<int>(left.count()));
            }
            return true;
        }

        bool Socket::Close()
        {
            if (m_descriptor < 0)
            {
                return false;
            }
            int const result = ::close(m_descriptor);
            // Cleared even if close failed, because Linux has released the number by then and may
            // give it to another file. A second Close, or the destructor, then does nothing.
            m_descriptor = -1;
            return 0 == result;
        }

        void Selector::Register(int in_descriptor)
        {
            if (in_descriptor >= 0)
            {
                m_descriptors.push_back(in_descriptor);
            }
        }

        // Returns the ready descriptors in the order they were registered. A timeout, an error and
        // an interrupting signal all give an empty list.
        std::vector<int> Selector::Select(std::chrono::milliseconds in_timeout)
        {
            std::vector<pollfd> waits;
            waits.reserve(m_descriptors.size());
            for (int const fd : m_descriptors)
            {
                waits.push_back(pollfd{fd, POLLIN, 0});
            }
            std::vector<int> ready;
            // poll takes a negative timeout as "wait forever", so an overdue one becomes 0 and
            // only looks.
            int const timeout = static_cast<int>(in_timeout.count() < 0 ? 0 : in_timeout.count());
            int const count = ::poll(waits.data(), static_cast<nfds_t>(waits.size()), timeout);
            if (count <= 0)
            {
                return ready;
            }
            for (pollfd const& wait : waits)
            {
                // Hang-ups and errors count as ready, so that the caller's next call on the
                // descriptor finds out what happened.
                if (0 != (wait.revents & (POLLIN | POLLHUP | POLLERR)))
                {
                    ready.push_back(wait.fd);
                }
            }
            return ready;
        }
    }
}
