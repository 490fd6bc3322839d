#ifndef KADRO_STANDIN_WIRE_H
#define KADRO_STANDIN_WIRE_H

// Byte-level pieces of the frontend/backend protocol 3.0 that the stand-in reads
// and writes: big-endian integers, message framing limits and the few messages
// the stand-in makes itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kadro
{
    namespace Standin
    {
        /// Codes in place of a protocol version in the first packet of a connection.
        constexpr uint32_t PROTOCOL_3_0 = 196608;
        constexpr uint32_t SSL_REQUEST_CODE = 80877103;
        constexpr uint32_t GSSENC_REQUEST_CODE = 80877104;
        constexpr uint32_t CANCEL_REQUEST_CODE = 80877102;

        /// A start-up packet (length field included) is at least the length and the
        /// code, and PostgreSQL itself refuses one above 10000 bytes.
        constexpr size_t MIN_STARTUP_PACKET = 8;
        constexpr size_t MAX_STARTUP_PACKET = 10000;
        constexpr size_t CANCEL_PACKET = 16;

        /// The length of a message counts itself (4) and the body; PostgreSQL never
        /// sends or accepts one of 1 GiB or more.
        constexpr uint32_t MIN_MESSAGE_LENGTH = 4;
        constexpr uint32_t MAX_MESSAGE_LENGTH = 0x3fffffff;

        /// Type byte and length field.
        constexpr size_t MESSAGE_HEADER = 5;

        inline uint32_t ReadUint32(const uint8_t* in_p)
        {
            return (uint32_t(in_p[0]) << 24) | (uint32_t(in_p[1]) << 16) | (uint32_t(in_p[2]) << 8) | uint32_t(in_p[3]);
        }

        inline uint16_t ReadUint16(const uint8_t* in_p)
        {
            return uint16_t((uint16_t(in_p[0]) << 8) | uint16_t(in_p[1]));
        }

        inline void PutUint32(uint8_t* out_p, uint32_t in_v)
        {
            out_p[0] = uint8_t(in_v >> 24);
            out_p[1] = uint8_t(in_v >> 16);
            out_p[2] = uint8_t(in_v >> 8);
            out_p[3] = uint8_t(in_v);
        }

        inline void AppendUint32(std::vector<uint8_t>& io_out, uint32_t in_v)
        {
            uint8_t b[4];
            PutUint32(b, in_v);
            io_out.insert(io_out.end(), b, b + 4);
        }

        inline void AppendUint16(std::vector<uint8_t>& io_out, uint16_t in_v)
        {
            io_out.push_back(uint8_t(in_v >> 8));
            io_out.push_back(uint8_t(in_v));
        }

        /// Appends the bytes of a text and its terminating NUL.
        inline void AppendCString(std::vector<uint8_t>& io_out, const char* in_text, size_t in_length)
        {
            io_out.insert(io_out.end(), in_text, in_text + in_length);
            io_out.push_back(0);
        }

        inline void AppendCString(std::vector<uint8_t>& io_out, const std::string& in_text)
        {
            AppendCString(io_out, in_text.data(), in_text.size());
        }

        /// Starts a message of the given type; FinishMessage fills in its length.
        size_t BeginMessage(std::vector<uint8_t>& io_out, char in_type);
        void FinishMessage(std::vector<uint8_t>& io_out, size_t in_start);

        /// ErrorResponse with severity, SQLSTATE and message text.
        void AppendErrorResponse(std::vector<uint8_t>& io_out, const char* in_severity, const char* in_sqlState,
                                 const std::string& in_message);

        /// ParameterStatus name = value.
        void AppendParameterStatus(std::vector<uint8_t>& io_out, const char* in_name, const std::string& in_value);

        /// SQLSTATEs the stand-in reports itself.
        constexpr const char* SQLSTATE_PROTOCOL_VIOLATION = "08P01";
        constexpr const char* SQLSTATE_CONNECTION_FAILURE = "08006";
        constexpr const char* SQLSTATE_TOO_MANY_CONNECTIONS = "53300";
    }
}

#endif
