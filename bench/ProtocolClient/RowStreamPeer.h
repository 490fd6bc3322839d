#ifndef KADRO_BENCH_PROTOCOLCLIENT_ROWSTREAMPEER_H
#define KADRO_BENCH_PROTOCOLCLIENT_ROWSTREAMPEER_H

// A stand-in server in a process of its own, so that its work never counts as
// the client's: it accepts connections on loopback one after the other, lets
// every start-up in without authentication, and answers every query with the
// same stream of rows.

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace KadroBench
{
    struct RowShape
    {
        int rows = 1000000;
        int columns = 10;
    };

    class RowStreamPeer
    {
    public:
        explicit RowStreamPeer(const RowShape& in_shape);
        ~RowStreamPeer();
        RowStreamPeer(const RowStreamPeer&) = delete;
        RowStreamPeer& operator=(const RowStreamPeer&) = delete;

        int Port() const { return m_port; }

        /// Bytes of the reply to one query, as they go over the wire.
        size_t ReplyBytes() const { return m_replyBytes; }

    private:
        pid_t m_pid = -1;
        int m_port = 0;
        size_t m_replyBytes = 0;
    };

    /// The server messages of a reply: the row description, one data row, the
    /// command tag and the ready-for-query that ends it.
    struct ReplyParts
    {
        std::string description;
        std::string row;
        std::string tail;
    };

    ReplyParts BuildReply(const RowShape& in_shape);
}

#endif
