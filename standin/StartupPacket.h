#ifndef KADRO_STANDIN_STARTUPPACKET_H
#define KADRO_STANDIN_STARTUPPACKET_H

// The first packets of a client connection: SSLRequest, GSSENCRequest,
// CancelRequest and the start-up packet, whose warehouse parameters PostgreSQL
// does not know and must not see.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kadro
{
    namespace Standin
    {
        enum class StartupKind
        {
            Startup,
            SslRequest,
            GssEncRequest,
            CancelRequest
        };

        struct StartupPacket
        {
            uint32_t protocol = 0;
            std::string user;
            std::string database; ///< empty when the client named none
            bool hasClientProtocolVersion = false;
            long clientProtocolVersion = 0;
            /// The packet for PostgreSQL, length field included, without the
            /// warehouse's parameters.
            std::vector<uint8_t> forwarded;
        };

        /// Checks the length field of a first packet before the rest is read.
        bool CheckStartupLength(uint32_t in_length, std::string& out_error);

        /// What a whole first packet (length field included) asks for.
        bool ClassifyStartupPacket(const uint8_t* in_packet, size_t in_length, StartupKind& out_kind,
                                   std::string& out_error);

        /// Reads a start-up packet (length field included) of protocol 3.
        bool ParseStartupPacket(const uint8_t* in_packet, size_t in_length, StartupPacket& out_packet,
                                std::string& out_error);

        /// A protocol version text read as the warehouse reads it: leading white
        /// space and a sign allowed, reading stops at the first non-digit, no
        /// digits give 0.
        long ParseProtocolVersion(const std::string& in_text);

        /// client_protocol_version, driver_version, os_version, plugin_name.
        bool IsWarehouseStartupParameter(const std::string& in_name);
    }
}

#endif
