// A relay on loopback between the driver (without TLS) and the stand-in that makes a cancel land on
// the driver's own rollback or close, as a request can that the driver stopped waiting for (its
// answer late on a loaded machine) and that reaches the server only then: cancel requests are
// counted, not forwarded, and while one is counted the next "rollback;" or "close ..." text the
// driver sends is answered by the relay itself as the server answers a cancelled command (57014,
// the transaction left aborted), without reaching the server. Every other byte passes as it is.

#ifndef KADRO_TESTS_RUVADIRERIDIZE_CANCELLANDINGRELAY_H
#define KADRO_TESTS_RUVADIRERIDIZE_CANCELLANDINGRELAY_H

#include "BoundedThread.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace KadroTest
{
    class CancelLandingRelay
    {
    public:
        explicit CancelLandingRelay(int in_targetPort) : m_targetPort(in_targetPort)
        {
            m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address = Loopback(0);
            socklen_t length = sizeof address;
            if ((m_listener < 0) || (0 != bind(m_listener, reinterpret_cast<sockaddr*>(&address), length)) ||
                (0 != listen(m_listener, 16)) ||
                (0 != getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length)) || (0 != pipe(m_stop)))
                throw std::runtime_error("the relay cannot listen");
            m_port = ntohs(address.sin_port);
            m_thread.reset(new BoundedThread([this] { Accept(); }));
        }

        ~CancelLandingRelay()
        {
            char const byte = 0;
            (void)!write(m_stop[1], &byte, 1);
            // Each join is bounded: a relay that never ends fails the test that runs it.
            m_thread->Join();
            for (std::unique_ptr<BoundedThread>& relay : m_relays)
                relay->Join();
            close(m_listener);
            close(m_stop[0]);
            close(m_stop[1]);
        }

        CancelLandingRelay(CancelLandingRelay const&) = delete;
        CancelLandingRelay& operator=(CancelLandingRelay const&) = delete;

        int Port() const { return m_port; }
        /// Cancel requests that reached the relay.
        int CancelRequests() const { return m_cancelRequests.load(); }
        /// The driver's own commands the relay answered as cancelled.
        int Landed() const { return m_landed.load(); }

        /// Runs on the relay's thread when a rollback or close of the driver's arrives, before it
        /// is answered or forwarded (the driver waits for its answer meanwhile). Set before the
        /// driver connects.
        void OnOwnCommand(std::function<void()> in_action) { m_onOwnCommand = std::move(in_action); }

    private:
        static sockaddr_in Loopback(int in_port)
        {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(in_port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            return address;
        }

        /// Waits for in_fd (and the stop pipe); false when the relay stops.
        bool WaitReadable(int in_fd) const
        {
            pollfd fds[2] = {{in_fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            while (poll(fds, 2, -1) < 0)
            {
            }
            return 0 == fds[1].revents;
        }

        bool ReadExact(int in_fd, char* out_bytes, size_t in_size) const
        {
            for (size_t done = 0; done < in_size;)
            {
                if (!WaitReadable(in_fd))
                    return false;
                ssize_t const n = recv(in_fd, out_bytes + done, in_size - done, 0);
                if (n <= 0)
                    return false;
                done += static_cast<size_t>(n);
            }
            return true;
        }

        static bool WriteAll(int in_fd, std::string const& in_bytes)
        {
            for (size_t done = 0; done < in_bytes.size();)
            {
                ssize_t const n = send(in_fd, in_bytes.data() + done, in_bytes.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                done += static_cast<size_t>(n);
            }
            return true;
        }

        static uint32_t Length(char const* in_bytes)
        {
            uint32_t value = 0;
            std::memcpy(&value, in_bytes, 4);
            return ntohl(value);
        }

        static std::string Message(char in_type, std::string const& in_body)
        {
            uint32_t const length = htonl(static_cast<uint32_t>(in_body.size() + 4));
            return std::string(1, in_type) + std::string(reinterpret_cast<char const*>(&length), 4) + in_body;
        }

        void Accept()
        {
            for (;;)
            {
                if (!WaitReadable(m_listener))
                    return;
                int const client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0)
                    m_relays.emplace_back(new BoundedThread([this, client] { Relay(client); }));
            }
        }

        void Relay(int in_client)
        {
            // The first packet: a cancel request, or the start-up that the stand-in gets.
            char head[8];
            std::string first;
            if (ReadExact(in_client, head, 8) && (Length(head) >= 8) && (Length(head) <= 10000))
            {
                first.assign(head, 8);
                first.resize(Length(head));
                if (!ReadExact(in_client, &first[8], first.size() - 8))
                    first.clear();
            }
            if ((16 == first.size()) && (80877102 == Length(&first[4])))
            {
                ++m_cancelRequests;
                close(in_client);
                return;
            }
            int const server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in const target = Loopback(m_targetPort);
            if (!first.empty() && (server >= 0) &&
                (0 == connect(server, reinterpret_cast<sockaddr const*>(&target), sizeof target)) &&
                WriteAll(server, first))
                Pass(in_client, server);
            if (server >= 0)
                close(server);
            close(in_client);
        }

        /// Copies the server's bytes as they come, and the client's message by message.
        void Pass(int in_client, int in_server)
        {
            std::string pending;
            char buffer[65536];
            for (;;)
            {
                pollfd fds[3] = {{in_client, POLLIN, 0}, {in_server, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
                if (poll(fds, 3, -1) < 0)
                    continue;
                if (0 != fds[2].revents)
                    return;
                if (0 != fds[1].revents)
                {
                    ssize_t const n = recv(in_server, buffer, sizeof buffer, 0);
                    if ((n <= 0) || !WriteAll(in_client, std::string(buffer, static_cast<size_t>(n))))
                        return;
                }
                if (0 == fds[0].revents)
                    continue;
                ssize_t const n = recv(in_client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    return;
                pending.append(buffer, static_cast<size_t>(n));
                while ((pending.size() >= 5) && (pending.size() >= 1 + Length(&pending[1])))
                {
                    size_t const size = 1 + Length(&pending[1]);
                    std::string const message = pending.substr(0, size);
                    pending.erase(0, size);
                    if (!Forward(in_client, in_server, message))
                        return;
                }
            }
        }

        bool Forward(int in_client, int in_server, std::string const& in_message)
        {
            std::string const text = ('Q' == in_message[0]) ? in_message.substr(5) : std::string();
            bool const own = (0 == text.compare(0, 8, "rollback")) || (0 == text.compare(0, 6, "close "));
            if (own && m_onOwnCommand)
                m_onOwnCommand();
            if (own && (m_cancelRequests.load() > m_landed.load()))
            {
                ++m_landed;
                std::string error;
                for (char const* field : {"SERROR", "VERROR", "C57014", "Mcanceling statement due to user request"})
                    error += std::string(field) + '\0';
                error += '\0';
                return WriteAll(in_client, Message('E', error) + Message('Z', "E"));
            }
            return WriteAll(in_server, in_message);
        }

        int m_targetPort;
        int m_listener = -1;
        int m_port = 0;
        int m_stop[2] = {-1, -1};
        std::atomic<int> m_cancelRequests{0};
        std::atomic<int> m_landed{0};
        std::function<void()> m_onOwnCommand;
        std::unique_ptr<BoundedThread> m_thread;
        std::vector<std::unique_ptr<BoundedThread>> m_relays; // the accepting thread's
    };
}

#endif
