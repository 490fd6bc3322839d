#ifndef KADRO_DRIVERIAMSUPPORT_HTTP_SOCKET_H
#define KADRO_DRIVERIAMSUPPORT_HTTP_SOCKET_H

// The loopback sign-in server's sockets: one listening or accepted TCP socket,
// the resolved listening address, and a wait for readability on any number of
// descriptors (poll, so no descriptor number is too large).

#include "Support/ILogger.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct addrinfo;

namespace Kadro
{
    namespace DriverIamSupport
    {
        class AddrInformation
        {
        public:
            /// Numeric loopback node and port only: nothing is looked up by name.
            AddrInformation(Support::ILogger* in_logger, std::string const& in_node, std::string const& in_port);
            ~AddrInformation();
            AddrInformation(AddrInformation const&) = delete;
            AddrInformation& operator=(AddrInformation const&) = delete;

            addrinfo const* List() const { return m_list; }

        private:
            [[maybe_unused]] Support::ILogger* m_log;
            addrinfo* m_list = nullptr;
        };

        class Socket
        {
        public:
            explicit Socket(Support::ILogger* in_logger, int in_descriptor = -1);
            ~Socket();
            Socket(Socket const&) = delete;
            Socket& operator=(Socket const&) = delete;

            /// Binds the node and port, non-blocking, listening with the backlog. Fails with
            /// LoopbackServerError.
            void PrepareListenSocket(std::string const& in_node, std::string const& in_port);
            std::uint16_t GetListenPort() const;
            /// A new non-blocking, close-on-exec connection, or -1.
            int Accept();
            /// What one read gives: the count, 0 at the end of the stream, -1 with errno.
            long Receive(char* out_buffer, std::size_t in_length);
            /// Sends all of it, waiting for room until the deadline; false when it could not.
            bool Send(char const* in_data, std::size_t in_length, std::chrono::steady_clock::time_point in_deadline);
            bool Close();
            int Descriptor() const { return m_descriptor; }

        private:
            Support::ILogger* m_log;
            unsigned const m_backlog = 10;
            int m_descriptor;
        };

        class Selector
        {
        public:
            explicit Selector(Support::ILogger* in_logger) : m_log(in_logger) {}

            /// -1 is ignored.
            void Register(int in_descriptor);
            void Clear() { m_descriptors.clear(); }
            /// The registered descriptors that are readable (or closed) within the time-out.
            std::vector<int> Select(std::chrono::milliseconds in_timeout);

        private:
            [[maybe_unused]] Support::ILogger* m_log;
            std::vector<int> m_descriptors;
        };
    }
}

#endif
