#ifndef KADRO_TESTS_DRIVERIAMSUPPORT_LOOPBACKTESTSUPPORT_H
#define KADRO_TESTS_DRIVERIAMSUPPORT_LOOPBACKTESTSUPPORT_H

// A raw TCP client for the loopback sign-in server's tests, the text of a
// well-formed sign-in post, and a flood of half-sent posts.

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace IamTest
{
    /// One connection to 127.0.0.1 (or ::1); closed when the object goes.
    class RawClient
    {
    public:
        explicit RawClient(unsigned in_port, bool in_ipv6 = false)
        {
            if (in_ipv6)
            {
                m_fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in6 address = {};
                address.sin6_family = AF_INET6;
                address.sin6_port = htons(static_cast<std::uint16_t>(in_port));
                address.sin6_addr = in6addr_loopback;
                m_connected = (0 == ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
            }
            else
            {
                m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in address = {};
                address.sin_family = AF_INET;
                address.sin_port = htons(static_cast<std::uint16_t>(in_port));
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                m_connected = (0 == ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
            }
        }
        ~RawClient() { Close(); }
        RawClient(RawClient const&) = delete;
        RawClient& operator=(RawClient const&) = delete;

        bool Connected() const { return m_connected; }

        bool Send(std::string const& in_bytes)
        {
            std::size_t sent = 0;
            while (sent < in_bytes.size())
            {
                ssize_t const n = ::send(m_fd, in_bytes.data() + sent, in_bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                {
                    return false;
                }
                sent += static_cast<std::size_t>(n);
            }
            return true;
        }

        /// Everything the server sends until it closes, or until the wait ends.
        std::string ReadAll(std::chrono::milliseconds in_wait = std::chrono::milliseconds(5000))
        {
            std::string answer;
            auto const end = std::chrono::steady_clock::now() + in_wait;
            for (;;)
            {
                auto const left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
                if (left.count() <= 0)
                {
                    return answer;
                }
                pollfd wait = {m_fd, POLLIN, 0};
                if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
                {
                    return answer;
                }
                char buffer[4096];
                ssize_t const n = ::recv(m_fd, buffer, sizeof(buffer), 0);
                if (n <= 0)
                {
                    return answer;
                }
                answer.append(buffer, static_cast<std::size_t>(n));
            }
        }

        void Close()
        {
            if (m_fd >= 0)
            {
                ::close(m_fd);
                m_fd = -1;
            }
        }

    private:
        int m_fd = -1;
        bool m_connected = false;
    };

    /// A form post to the sign-in path with a correct Content-Length.
    inline std::string FormPost(std::string const& in_body, std::string const& in_path = "/talvenor/",
                                std::string const& in_contentType = "application/x-www-form-urlencoded")
    {
        return "POST " + in_path + " HTTP/1.1\r\nHost: localhost\r\nContent-Type: " + in_contentType +
               "\r\nContent-Length: " + std::to_string(in_body.size()) + "\r\n\r\n" + in_body;
    }

    /// The head of a post to the sign-in path that announces one byte more than a body may have; it
    /// carries a cookie that no log may show.
    inline std::string TooLargePost(std::size_t in_bodyLimit)
    {
        return "POST /talvenor/ HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(in_bodyLimit + 1) + "\r\nCookie: session-3319\r\n\r\n";
    }

    /// What another local process can do to the loopback server while a browser posts: from a
    /// few threads, connection after connection sends the first half of a sign-in post and holds
    /// it, until the object goes.
    class HalfSentFlood
    {
    public:
        explicit HalfSentFlood(unsigned in_port, int in_threads = 3)
        {
            for (int i = 0; i < in_threads; ++i)
            {
                m_threads.emplace_back([this, in_port] { Run(in_port); });
            }
        }
        ~HalfSentFlood()
        {
            m_stop.store(true);
            for (std::thread& t : m_threads)
            {
                t.join();
            }
        }
        HalfSentFlood(HalfSentFlood const&) = delete;
        HalfSentFlood& operator=(HalfSentFlood const&) = delete;

        /// Waits (bounded) until the flood has sent its half post on at least that many connections.
        bool WaitSent(std::size_t in_count, std::chrono::seconds in_limit = std::chrono::seconds(10)) const
        {
            auto const end = std::chrono::steady_clock::now() + in_limit;
            while (m_sent.load() < in_count)
            {
                if (std::chrono::steady_clock::now() >= end)
                {
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return true;
        }

    private:
        void Run(unsigned in_port)
        {
            std::string const half = "POST /talvenor/ HTTP/1.1\r\nHost: localhost\r\nContent-Type: "
                                     "application/x-www-form-urlencoded\r\nContent-Length: 64\r\n\r\ncode=";
            std::deque<int> held;
            while (!m_stop.load())
            {
                int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                sockaddr_in address = {};
                address.sin_family = AF_INET;
                address.sin_port = htons(static_cast<std::uint16_t>(in_port));
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                bool connected = (0 == ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
                if (!connected && (EINPROGRESS == errno))
                {
                    // A full backlog drops the handshake: bounded, then the next try.
                    pollfd wait = {fd, POLLOUT, 0};
                    int error = 0;
                    socklen_t length = sizeof(error);
                    connected = (1 == ::poll(&wait, 1, 200)) &&
                                (0 == ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length)) && (0 == error);
                }
                if (connected &&
                    (::send(fd, half.data(), half.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(half.size())))
                {
                    ++m_sent;
                }
                held.push_back(fd);
                if (held.size() > 64)
                {
                    ::close(held.front());
                    held.pop_front();
                }
            }
            for (int const fd : held)
            {
                ::close(fd);
            }
        }

        std::atomic<bool> m_stop{false};
        std::atomic<std::size_t> m_sent{0};
        std::vector<std::thread> m_threads;
    };

    /// Posts and returns the answer, all on one new connection.
    inline std::string PostAndRead(unsigned in_port, std::string const& in_request)
    {
        RawClient client(in_port);
        if (!client.Connected() || !client.Send(in_request))
        {
            return "<no connection>";
        }
        return client.ReadAll();
    }
}

#endif
