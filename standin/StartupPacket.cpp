/*
 * Checks the first packet of a client connection and turns a protocol 3 start-up packet into the
 * one to pass on to PostgreSQL. The length field can be checked alone with CheckStartupLength
 * before the rest is read; the whole packet then goes to ClassifyStartupPacket or to
 * ParseStartupPacket, which classifies it again itself. The parse walks name and value texts,
 * notes a few of them and rebuilds the packet without the warehouse's own. No state is shared
 * between calls, and a failure comes back as false with the reason in out_error.
 */
#include "StartupPacket.h"

#include "Wire.h"

#include <cstdlib>
#include <cstring>

namespace Kadro
{
    namespace Standin
    {
        namespace
        {
            constexpr const char* s_warehouseParameters[] = {"client_protocol_version", "driver_version", "os_version",
                                                             "plugin_name"};

            /// The NUL-terminated text at in_pos, or false when no NUL comes before in_end.
            bool ReadCString(const uint8_t* in_begin, size_t in_end, size_t& io_pos, std::string& out_text)
            {
                // The search covers only the bytes left, so a text without its NUL is never
                // followed past the packet. At the very end zero bytes are searched, which finds
                // nothing and gives false.
                const void* nul = std::memchr(in_begin + io_pos, 0, in_end - io_pos);
                if (!nul)
                    return false;
                const size_t length = size_t(static_cast<const uint8_t*>(nul) - (in_begin + io_pos));
                out_text.assign(reinterpret_cast<const char*>(in_begin + io_pos), length);
                // Steps over the NUL to the next text. On failure io_pos stays where it was.
                io_pos += length + 1;
                return true;
            }
        }

        bool IsWarehouseStartupParameter(const std::string& in_name)
        {
            for (const char* name : s_warehouseParameters)
            {
                if (in_name == name)
                    return true;
            }
            return false;
        }

        long ParseProtocolVersion(const std::string& in_text)
        {
            return std::strtol(in_text.c_str(), nullptr, 10);
        }

        bool CheckStartupLength(uint32_t in_length, std::string& out_error)
        {
            if (in_length < MIN_STARTUP_PACKET || in_length > MAX_STARTUP_PACKET)
            {
                out_error = "invalid length of startup packet";
                return false;
            }
            return true;
        }

        bool ClassifyStartupPacket(const uint8_t* in_packet, size_t in_length, StartupKind& out_kind,
                                   std::string& out_error)
        {
            // The size tests stand first: the length field is read only when at least
            // MIN_STARTUP_PACKET bytes are there.
            if (in_length < MIN_STARTUP_PACKET || in_length > MAX_STARTUP_PACKET || ReadUint32(in_packet) != in_length)
            {
                out_error = "invalid length of startup packet";
                return false;
            }
            const uint32_t code = ReadUint32(in_packet + 4);
            if (code == SSL_REQUEST_CODE || code == GSSENC_REQUEST_CODE)
            {
                // The kind is set before the size is judged, so out_kind counts only when the call
                // returns true.
                out_kind = code == SSL_REQUEST_CODE ? StartupKind::SslRequest : StartupKind::GssEncRequest;
                if (in_length == MIN_STARTUP_PACKET)
                    return true;
                out_error = "invalid length of encryption request packet";
                return false;
            }
            if (code == CANCEL_REQUEST_CODE)
            {
                out_kind = StartupKind::CancelRequest;
                if (in_length == CANCEL_PACKET)
                    return true;
                out_error = "invalid length of cancel request packet";
                return false;
            }
            // The upper 16 bits are the major version: 0x00030000 gives 3. The minor version is
            // not tested here.
            if ((code >> 16) == 3)
            {
                out_kind = StartupKind::Startup;
                return true;
            }
            out_error = "unsupported frontend protocol " + std::to_string(code >> 16) + "." +
                        std::to_string(code & 0xffff) + ": server supports 3.0 to 3.0";
            return false;
        }

        bool ParseStartupPacket(const uint8_t* in_packet, size_t in_length, StartupPacket& out_packet,
                                std::string& out_error)
        {
            StartupKind kind;
            if (!ClassifyStartupPacket(in_packet, in_length, kind, out_error))
                return false;
            if (kind != StartupKind::Startup)
            {
                out_error = "expected a startup packet";
                return false;
            }

            // Clears what a reused out_packet held. A failure further down leaves it partly
            // filled.
            out_packet = StartupPacket();
            out_packet.protocol = ReadUint32(in_packet + 4);
            std::vector<uint8_t>& fwd = out_packet.forwarded;
            fwd.reserve(in_length);
            // Holds the place of the length field, which is known only once the kept parameters
            // are in.
            AppendUint32(fwd, 0);
            AppendUint32(fwd, out_packet.protocol);

            // Pairs of texts up to an empty name, which must be the last byte.
            size_t pos = 8;
            std::string name;
            std::string value;
            for (;;)
            {
                if (!ReadCString(in_packet, in_length, pos, name))
                {
                    out_error = "invalid startup packet layout: missing terminator";
                    return false;
                }
                // Only an empty name ends the list. An empty value is read as a value below and
                // does not end it.
                if (name.empty())
                    break;
                if (!ReadCString(in_packet, in_length, pos, value))
                {
                    out_error = "invalid startup packet layout: parameter without a value";
                    return false;
                }
                // Noted here because the next test drops the parameter from the forwarded packet.
                if (name == "client_protocol_version")
                {
                    out_packet.hasClientProtocolVersion = true;
                    out_packet.clientProtocolVersion = ParseProtocolVersion(value);
                }
                if (IsWarehouseStartupParameter(name))
                    continue;
                if (name == "user")
                    out_packet.user = value;
                else if (name == "database")
                    out_packet.database = value;
                AppendCString(fwd, name);
                AppendCString(fwd, value);
            }
            // After "user", "a" and the empty name, pos has gone from 8 to 13, 15 and 16, so the
            // packet must be 16 bytes long.
            if (pos != in_length)
            {
                out_error = "invalid startup packet layout: expected terminator as last byte";
                return false;
            }
            fwd.push_back(0);
            PutUint32(fwd.data(), uint32_t(fwd.size()));
            return true;
        }
    }
}
