/*
 * Sends UDP datagrams to the loopback address of the local machine, over IPv4 or IPv6. The
 * constructor opens the socket and the destructor closes it; if opening fails, the negative
 * descriptor stays in m_socket and the other methods test for it. ConnectToLocalHost is optional:
 * it fixes the target port for later sends, while without it SendDataToLocalHost addresses each
 * datagram by its port argument.
 */
#include "CloudClient/core/net/SimpleUDP.h"

#include "CloudClient/core/utils/Logging.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Kiv
{
    namespace Net
    {
        namespace
        {
            const char* const kTag = "SimpleUDP";

            void SetBufferSize(int in_socket, int in_option, std::size_t in_size, const char* in_what)
            {
                // Zero means that the system's default size is kept.
                if (in_size == 0)
                {
                    return;
                }
                // The socket option is read as an int, so the address of a size_t must not be
                // passed here.
                int size = static_cast<int>(in_size);
                // A refused size is only logged; the socket remains usable with the size it had.
                if (::setsockopt(in_socket, SOL_SOCKET, in_option, &size, sizeof(size)) != 0)
                {
                    KIV_LOG_STREAM(Utils::Logging::LogLevel::Warn, kTag,
                                   in_what << in_size << " for socket " << in_socket
                                           << " error message: " << std::strerror(errno));
                }
            }
        }

        SimpleUDP::SimpleUDP(bool in_IPV4, std::size_t in_sendBufSize, std::size_t in_receiveBufSize,
                             bool in_nonBlocking) :
            m_addressFamily(in_IPV4 ? AF_INET : AF_INET6)
        {
            // SOCK_CLOEXEC keeps the descriptor from leaking into programs started through exec.
            m_socket = ::socket(m_addressFamily, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
            if (m_socket < 0)
            {
                return;
            }
            if (in_nonBlocking)
            {
                // The current flags are read first because F_SETFL replaces the whole set;
                // O_NONBLOCK is added to what is there. If reading fails, the socket stays
                // blocking.
                int flags = ::fcntl(m_socket, F_GETFL, 0);
                if (flags != -1)
                {
                    ::fcntl(m_socket, F_SETFL, flags | O_NONBLOCK);
                }
            }
            SetBufferSize(m_socket, SO_SNDBUF, in_sendBufSize, "Failed to set UDP send buffer size to ");
            SetBufferSize(m_socket, SO_RCVBUF, in_receiveBufSize, "Failed to set UDP receive buffer size to ");
        }

        SimpleUDP::~SimpleUDP()
        {
            if (m_socket >= 0)
            {
                ::close(m_socket);
            }
        }

        // Returns 0 on success and -1 on failure, also when there is no socket. Connecting a UDP
        // socket sends no packet, so success does not show that anyone listens on the port.
        int SimpleUDP::ConnectToLocalHost(std::uint16_t in_port)
        {
            if (m_socket < 0)
            {
                return -1;
            }
            int result;
            if (m_addressFamily == AF_INET)
            {
                sockaddr_in address{};
                address.sin_family = AF_INET;
                // Port and address go into the structure in network byte order, hence htons and
                // htonl.
                address.sin_port = htons(in_port);
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                result = ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            }
            else
            {
                sockaddr_in6 address{};
                address.sin6_family = AF_INET6;
                address.sin6_port = htons(in_port);
                address.sin6_addr = in6addr_loopback;
                result = ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            }
            // A failed attempt also clears the flag, so later sends go back to using their own
            // port argument.
            m_connected = result == 0;
            return result;
        }

        // Gives the caller no sign of failure: without a socket it does nothing, and the results
        // of the send calls are dropped. A datagram may be lost, as is normal for UDP.
        void SimpleUDP::SendDataToLocalHost(const std::uint8_t* in_data, std::size_t in_length,
                                            std::uint16_t in_port) const
        {
            if (m_socket < 0)
            {
                return;
            }
            // On a connected socket in_port is ignored; the data goes to the port given to
            // ConnectToLocalHost.
            if (m_connected)
            {
                (void)::send(m_socket, in_data, in_length, MSG_NOSIGNAL);
                return;
            }
            if (m_addressFamily == AF_INET)
            {
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(in_port);
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                (void)::sendto(m_socket, in_data, in_length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
                               sizeof(address));
            }
            else
            {
                sockaddr_in6 address{};
                address.sin6_family = AF_INET6;
                address.sin6_port = htons(in_port);
                address.sin6_addr = in6addr_loopback;
                (void)::sendto(m_socket, in_data, in_length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
                               sizeof(address));
            }
        }

        // POSIX sockets need no process-wide set-up or tear-down, so both functions are empty.
        void InitNetwork() {}
        void CleanupNetwork() {}
    }
}
