#ifndef KIV_CLOUDCLIENT_CORE_NET_SIMPLEUDP_H
#define KIV_CLOUDCLIENT_CORE_NET_SIMPLEUDP_H

// A datagram socket that only ever talks to the loopback address.

#include <cstddef>
#include <cstdint>

namespace Kiv
{
    namespace Net
    {
        class SimpleUDP
        {
        public:
            SimpleUDP(bool in_IPV4 = true, std::size_t in_sendBufSize = 0, std::size_t in_receiveBufSize = 0,
                      bool in_nonBlocking = true);
            ~SimpleUDP();
            SimpleUDP(const SimpleUDP&) = delete;
            SimpleUDP& operator=(const SimpleUDP&) = delete;

            /// Connects to the loopback address at the port.
            int ConnectToLocalHost(std::uint16_t in_port);
            /// One datagram, on the connected socket or to loopback at the
            /// port; the result of the send is not examined.
            void SendDataToLocalHost(const std::uint8_t* in_data, std::size_t in_length, std::uint16_t in_port) const;
            bool IsConnected() const { return m_connected; }

        private:
            int m_addressFamily;
            bool m_connected = false;
            int m_socket = -1;
        };

        /// Nothing to set up or take down on this platform.
        void InitNetwork();
        void CleanupNetwork();
    }
}

#endif
