/*
 * Sends a query to a loopback peer and walks the reply in place, counting rows and value bytes
 * without storing any value. RawConnect comes first: it sends the start-up packet and reads up to
 * the first ready message, which leaves the stream at a message boundary for RawDrain. Both read
 * through ReadUntilReady, which cuts the byte stream into messages and hands each one to a
 * callback. The pointers a callback gets lead into a reused buffer and hold only during that call.
 */
#include "RawDrain.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace KadroBench
{
    namespace
    {
        // A message is handed on only when it lies whole in the buffer, so this also bounds the
        // longest one, type byte included.
        const size_t s_bufferSize = 256 * 1024;

        // Copied with memcpy because a field can start at any offset, aligned or not.
        uint32_t GetInt32(const unsigned char* in_p)
        {
            uint32_t v;
            memcpy(&v, in_p, 4);
            return ntohl(v);
        }

        bool SendAll(int in_fd, const std::string& in_bytes)
        {
            size_t sent = 0;
            while (sent < in_bytes.size())
            {
                // With MSG_NOSIGNAL a peer that has gone shows up as an error return instead of a
                // SIGPIPE that would end the process.
                ssize_t n = send(in_fd, in_bytes.data() + sent, in_bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                {
                    return false;
                }
                sent += static_cast<size_t>(n);
            }
            return true;
        }

        /// Reads messages until ReadyForQuery, calling in_onMessage for each.
        template <typename OnMessage>
        bool ReadUntilReady(int in_fd, OnMessage in_onMessage)
        {
            // Static to keep 256 KB off the stack; each callback type gets its own copy, and calls
            // with the same callback share it, so they must not overlap.
            static unsigned char s_buffer[s_bufferSize];
            size_t have = 0;
            for (;;)
            {
                ssize_t n = recv(in_fd, s_buffer + have, s_bufferSize - have, 0);
                if (n <= 0)
                {
                    return false;
                }
                have += static_cast<size_t>(n);
                size_t pos = 0;
                // Type byte and length take five bytes; with fewer, the length cannot be read yet.
                while (have - pos >= 5)
                {
                    uint32_t len = GetInt32(s_buffer + pos + 1);
                    if (len < 4 || len + 1 > s_bufferSize)
                    {
                        return false;
                    }
                    // The length leaves out the type byte: a 'Z' message has length 5 and needs 6
                    // bytes, so with 5 present the loop waits for more.
                    if (have - pos < len + 1)
                    {
                        break;
                    }
                    char type = static_cast<char>(s_buffer[pos]);
                    in_onMessage(type, s_buffer + pos + 5, len - 4);
                    pos += len + 1;
                    if (type == 'Z')
                    {
                        return true;
                    }
                }
                // Moves the unfinished message to the front so the next recv continues it; the
                // ranges may overlap, which memcpy does not allow.
                memmove(s_buffer, s_buffer + pos, have - pos);
                have -= pos;
            }
        }
    }

    int RawConnect(int in_port)
    {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(in_port));
        int on = 1;
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) != 0)
        {
            if (fd >= 0)
            {
                close(fd);
            }
            return -1;
        }
        std::string body;
        uint32_t version = htonl(196608);
        // The start-up packet has no type byte. The counts 5 and 6 take in the closing zeros, and
        // one more zero ends the list: 4 + 5 + 6 + 1 = 16 bytes of body, length 20.
        body.append(reinterpret_cast<const char*>(&version), 4);
        body.append("user", 5);
        body.append("bench", 6);
        body.push_back('\0');
        uint32_t len = htonl(static_cast<uint32_t>(body.size() + 4));
        std::string packet(reinterpret_cast<const char*>(&len), 4);
        packet += body;
        if (!SendAll(fd, packet) || !ReadUntilReady(fd, [](char, const unsigned char*, uint32_t) {}))
        {
            close(fd);
            return -1;
        }
        return fd;
    }

    bool RawDrain(int in_sock, RawDrainCounts* out_counts)
    {
        std::string query("Q");
        // Four bytes for the length itself and five for "rows" with its zero, which makes 10 bytes
        // on the wire with the 'Q'.
        uint32_t len = htonl(4 + 5);
        query.append(reinterpret_cast<const char*>(&len), 4);
        query.append("rows", 5);
        if (!SendAll(in_sock, query))
        {
            return false;
        }
        RawDrainCounts counts;
        bool ok = ReadUntilReady(in_sock,
                                 [&](char in_type, const unsigned char* in_body, uint32_t in_len)
                                 {
                                     if (in_type != 'D' || in_len < 2)
                                     {
                                         return;
                                     }
                                     int fields = (in_body[0] << 8) | in_body[1];
                                     const unsigned char* p = in_body + 2;
                                     for (int i = 0; i < fields; i++)
                                     {
                                         // Read as signed because a NULL is sent as length -1 with
                                         // no bytes after it; NULL and empty values both add
                                         // nothing and only the length is stepped over.
                                         int32_t vlen = static_cast<int32_t>(GetInt32(p));
                                         p += 4;
                                         if (vlen > 0)
                                         {
                                             counts.valueBytes += vlen;
                                             p += vlen;
                                         }
                                     }
                                     counts.rows++;
                                 });
        *out_counts = counts;
        // The counts are handed over even when the stream broke, and then cover the rows seen up
        // to that point.
        return ok;
    }
}
