/*
 * Runs a child process that speaks the server side of the PostgreSQL wire protocol and answers
 * each query with prepared bytes. The constructor opens the listening socket, has BuildReply make
 * the messages and forks; the parent keeps just the child's pid, the port and the reply size. The
 * child accepts a connection, stays in Serve until that client leaves or the stream fails, then
 * accepts the next. The text of a query is read but never looked at. The destructor stops the
 * child and collects it.
 */
#include "RowStreamPeer.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KadroBench
{
    namespace
    {
        void PutInt16(std::string& io_out, int in_v)
        {
            uint16_t v = htons(static_cast<uint16_t>(in_v));
            io_out.append(reinterpret_cast<const char*>(&v), 2);
        }

        void PutInt32(std::string& io_out, int in_v)
        {
            uint32_t v = htonl(static_cast<uint32_t>(in_v));
            io_out.append(reinterpret_cast<const char*>(&v), 4);
        }

        // The length covers itself and the body but not the type byte: a four-byte body gives
        // length 8 and 9 bytes in all.
        std::string Message(char in_type, const std::string& in_body)
        {
            std::string out(1, in_type);
            PutInt32(out, static_cast<int>(in_body.size()) + 4);
            return out + in_body;
        }

        bool SendAll(int in_fd, const char* in_data, size_t in_len)
        {
            while (in_len > 0)
            {
                ssize_t n = send(in_fd, in_data, in_len, MSG_NOSIGNAL);
                if (n <= 0)
                {
                    return false;
                }
                in_data += n;
                in_len -= static_cast<size_t>(n);
            }
            return true;
        }

        // A recv may return less than asked for, so it repeats until in_len bytes are in. An
        // orderly close by the peer returns 0 and counts as failure; a length of 0 succeeds
        // without touching the socket, which lets messages without a body through.
        bool RecvAll(int in_fd, char* out_data, size_t in_len)
        {
            while (in_len > 0)
            {
                ssize_t n = recv(in_fd, out_data, in_len, 0);
                if (n <= 0)
                {
                    return false;
                }
                out_data += n;
                in_len -= static_cast<size_t>(n);
            }
            return true;
        }

        /// Reads the start-up packet, refusing TLS requests; false when the peer left.
        bool ReadStartup(int in_fd)
        {
            // A client whose TLS request is refused may go on in plain text on the same
            // connection, so the loop then reads the real start-up packet.
            for (;;)
            {
                uint32_t len = 0;
                if (!RecvAll(in_fd, reinterpret_cast<char*>(&len), 4))
                {
                    return false;
                }
                len = ntohl(len);
                // The length includes its own four bytes, so 8 is the least that leaves room for a
                // four-byte code; the upper bound limits what is allocated for a client's claim.
                if (len < 8 || len > 10000)
                {
                    return false;
                }
                std::string body(len - 4, '\0');
                if (!RecvAll(in_fd, &body[0], body.size()))
                {
                    return false;
                }
                if (len == 8 && body == std::string("\x04\xd2\x16\x2f", 4))
                {
                    if (!SendAll(in_fd, "N", 1))
                    {
                        return false;
                    }
                    continue;
                }
                return true;
            }
        }

        void Serve(int in_fd, const RowShape& in_shape, const ReplyParts& in_reply, const std::string& in_chunk,
                   int in_chunkRows)
        {
            if (!ReadStartup(in_fd))
            {
                return;
            }
            // The greeting is gathered into one string and sent at once; the closing 'Z' is what
            // tells the client it may send queries.
            std::string hello;
            std::string auth;
            PutInt32(auth, 0);
            hello += Message('R', auth);
            std::string key;
            PutInt32(key, 4242);
            PutInt32(key, 1);
            hello += Message('K', key);
            hello += Message('Z', "I");
            if (!SendAll(in_fd, hello.data(), hello.size()))
            {
                return;
            }
            for (;;)
            {
                char head[5];
                if (!RecvAll(in_fd, head, 5))
                {
                    return;
                }
                uint32_t len;
                memcpy(&len, head + 1, 4);
                len = ntohl(len);
                std::string body(len >= 4 ? len - 4 : 0, '\0');
                // The body is taken off the stream before the type is acted on, so the next read
                // starts at a message head even after a message that is skipped.
                if (!RecvAll(in_fd, &body[0], body.size()) || head[0] == 'X')
                {
                    return;
                }
                if (head[0] != 'Q')
                {
                    continue;
                }
                if (!SendAll(in_fd, in_reply.description.data(), in_reply.description.size()))
                {
                    return;
                }
                // All rows are equal, so any prefix of the chunk that is a whole number of rows
                // will do. A million rows at 512 a chunk make 1953 full sends and a last one of 64
                // rows.
                int left = in_shape.rows;
                while (left > 0)
                {
                    int now = left < in_chunkRows ? left : in_chunkRows;
                    if (!SendAll(in_fd, in_chunk.data(), in_reply.row.size() * static_cast<size_t>(now)))
                    {
                        return;
                    }
                    left -= now;
                }
                if (!SendAll(in_fd, in_reply.tail.data(), in_reply.tail.size()))
                {
                    return;
                }
            }
        }
    }

    // Holds one row message however many rows are asked for; the sender repeats it. The row count
    // itself appears only in the command tag.
    ReplyParts BuildReply(const RowShape& in_shape)
    {
        ReplyParts parts;
        std::string body;
        PutInt16(body, in_shape.columns);
        for (int c = 0; c < in_shape.columns; c++)
        {
            body += "col" + std::to_string(c);
            body.push_back('\0');
            PutInt32(body, 0);
            PutInt16(body, 0);
            PutInt32(body, 25);
            PutInt16(body, -1);
            PutInt32(body, -1);
            PutInt16(body, 0);
        }
        parts.description = Message('T', body);
        std::string row;
        PutInt16(row, in_shape.columns);
        for (int c = 0; c < in_shape.columns; c++)
        {
            // Values of 5 and 19 bytes alternate, so with 10 columns a row message is 5 + 2 + 10 *
            // 4 + 5 * 5 + 5 * 19 = 167 bytes.
            const char* value = c % 2 ? "a medium text value" : "12345";
            PutInt32(row, static_cast<int>(strlen(value)));
            row += value;
        }
        parts.row = Message('D', row);
        std::string tag = "SELECT " + std::to_string(in_shape.rows);
        tag.push_back('\0');
        parts.tail = Message('C', tag) + Message('Z', "I");
        return parts;
    }

    // The socket listens before the fork, so a client can connect as soon as the constructor
    // returns; until the child calls accept, the connection waits in the backlog.
    RowStreamPeer::RowStreamPeer(const RowShape& in_shape)
    {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        // The port was left at 0, so bind picks a free one, and getsockname writes it back into
        // addr for m_port.
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 16) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        {
            throw std::runtime_error("cannot listen on loopback");
        }
        m_port = ntohs(addr.sin_port);
        ReplyParts reply = BuildReply(in_shape);
        // With the default shape this is 237 + 167 * 1000000 + 26 = 167000263 bytes.
        m_replyBytes =
            reply.description.size() + reply.row.size() * static_cast<size_t>(in_shape.rows) + reply.tail.size();
        m_pid = fork();
        if (m_pid < 0)
        {
            throw std::runtime_error("fork failed");
        }
        if (m_pid == 0)
        {
            // Sending 512 rows at a time, 85504 bytes with the default columns, keeps the number
            // of system calls low without holding the whole reply in memory.
            const int chunkRows = 512;
            std::string chunk;
            for (int i = 0; i < chunkRows; i++)
            {
                chunk += reply.row;
            }
            // The child never leaves this loop except through _exit, so it does not return into
            // the caller's code or run the exit handlers and stream flushes it inherited.
            for (;;)
            {
                int conn = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (conn < 0)
                {
                    _exit(0);
                }
                Serve(conn, in_shape, reply, chunk, chunkRows);
                close(conn);
            }
        }
        // Only the parent gets here; closing its copy leaves the child as the one owner of the
        // listening socket.
        close(fd);
    }

    RowStreamPeer::~RowStreamPeer()
    {
        if (m_pid > 0)
        {
            // The child serves until it is killed, so the signal has to come before the wait;
            // waitpid then reaps it so that no zombie stays behind.
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
}
