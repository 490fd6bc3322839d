/*
 * Turns C++ values into protocol bytes and runs the client's own parser over them. The message
 * functions chain Msg calls, and the conversion to std::string computes the length word last, once
 * the body is complete. Conn::Feed appends such strings to the input buffer and Conn::Drain parses
 * them, so a test calls Busy, Feed and Drain in that order and then reads m_results and m_notices.
 * The two functions at the end serve tests that need real sockets: one opens a listener for a
 * scripted server, the other connects with a default keyword list and overrides.
 */
#ifndef KADRO_TESTS_PROTOCOLCLIENT_PQTESTPEER_H
#define KADRO_TESTS_PROTOCOLCLIENT_PQTESTPEER_H

// Helpers for the protocol client tests: server messages built byte by byte,
// and a connection record wired to an in-memory or socketpair peer.

#include "PQClientInternal.h"
#include "ScopedState.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace PQTest
{
    /// Owners of a connection and a result, so a failing assertion leaks nothing.
    struct ConnCloser
    {
        // PQfinish closes the connection and frees the record, so a pointer held by a ConnPtr must
        // not be finished by hand as well.
        void operator()(pg_conn* in_conn) const { PQfinish(in_conn); }
    };
    struct ResultClearer
    {
        void operator()(pg_result* in_res) const { PQclear(in_res); }
    };
    using ConnPtr = std::unique_ptr<pg_conn, ConnCloser>;
    using ResultPtr = std::unique_ptr<pg_result, ResultClearer>;

    using KadroTest::ScopedEnv;

    /// One server message: type byte, length, body.
    class Msg
    {
    public:
        explicit Msg(char in_type) : m_type(in_type) {}

        // Appends two bytes in network order. The cast keeps the low 16 bits, so -1 goes out as FF
        // FF.
        Msg& I16(int in_v)
        {
            uint16_t v = htons((uint16_t)in_v);
            m_body.append((const char*)&v, 2);
            return *this;
        }
        // The same for four bytes; -1 becomes FF FF FF FF, which DataRow uses as the length of a
        // NULL.
        Msg& I32(int in_v)
        {
            uint32_t v = htonl((uint32_t)in_v);
            m_body.append((const char*)&v, 4);
            return *this;
        }
        Msg& Str(const std::string& in_s)
        {
            m_body.append(in_s);
            m_body.push_back('\0');
            return *this;
        }
        // Adds neither a terminator nor a length, so the caller supplies whatever framing the
        // field needs.
        Msg& Raw(const std::string& in_s)
        {
            m_body.append(in_s);
            return *this;
        }
        /// The wire form; in_lengthDelta falsifies the length word.
        std::string Bytes(int in_lengthDelta = 0) const
        {
            std::string out(1, m_type);
            // The length word counts itself and the body but not the type byte.
            // CommandComplete("SELECT 1") has a 9-byte body with its terminator, so the word holds
            // 13 and the message is 14 bytes long.
            uint32_t len = htonl((uint32_t)(m_body.size() + 4 + in_lengthDelta));
            out.append((const char*)&len, 4);
            out.append(m_body);
            return out;
        }
        // Lets the functions below return a Msg chain directly as a string. It uses the true
        // length; a test that wants a false one calls Bytes itself.
        operator std::string() const { return Bytes(); }

    private:
        char m_type;
        std::string m_body;
    };

    // The fields under the marker are written only when RowDescription is called with in_extended
    // set, and are ignored otherwise.
    struct Column
    {
        std::string name;
        int typid = 25;
        int format = 0;
        // extended part
        std::string schema, table, column, catalog;
        int flags = 0;
    };

    inline Column Col(const std::string& in_name)
    {
        Column c;
        c.name = in_name;
        return c;
    }

    inline std::string RowDescription(const std::vector<Column>& in_cols, bool in_extended)
    {
        Msg m('T');
        m.I16((int)in_cols.size());
        for (const Column& c : in_cols)
        {
            // After the name come table, column number, type, type size, type modifier and format,
            // 18 bytes in all (4+2+4+2+4+2). Only the name, type and format vary by column; the
            // order and widths have to stay as they are for the parser to find the next column.
            m.Str(c.name).I32(16384).I16(2).I32(c.typid).I16(-1).I32(-1).I16(c.format);
            if (in_extended)
            {
                // The extra part follows its own column's fields directly and is not gathered at
                // the end of the message.
                m.Str(c.schema).Str(c.table).Str(c.column).Str(c.catalog).I16(c.flags);
            }
        }
        return m;
    }

    /// Values of a DataRow; a value of "\x01NULL" stands for NULL.
    inline std::string DataRow(const std::vector<std::string>& in_values)
    {
        Msg m('D');
        m.I16((int)in_values.size());
        for (const std::string& v : in_values)
        {
            // An empty string is a value and not NULL: it takes the other branch and is sent with
            // length 0. A NULL is length -1 with no bytes after it.
            if (v == "\x01NULL")
            {
                m.I32(-1);
            }
            else
            {
                m.I32((int)v.size()).Raw(v);
            }
        }
        return m;
    }

    inline std::string CommandComplete(const std::string& in_tag)
    {
        return Msg('C').Str(in_tag);
    }

    inline std::string ReadyForQuery(char in_status = 'I')
    {
        return Msg('Z').Raw(std::string(1, in_status));
    }

    inline std::string ErrorResponse(const std::string& in_sqlstate, const std::string& in_message, char in_type = 'E')
    {
        // Each field is a code letter, its text and a zero byte, and a lone zero byte ends the
        // list. The zeros are built with std::string(1, '\0') because a string made from the
        // literal "\0" would be empty. The severity stays ERROR whatever in_type is, also when 'N'
        // is passed for a notice.
        return Msg(in_type)
            .Raw("SERROR")
            .Raw(std::string(1, '\0'))
            .Raw("C" + in_sqlstate)
            .Raw(std::string(1, '\0'))
            .Raw("M" + in_message)
            .Raw(std::string(1, '\0'))
            .Raw(std::string(1, '\0'));
    }

    inline std::string ParameterStatus(const std::string& in_name, const std::string& in_value)
    {
        return Msg('S').Str(in_name).Str(in_value);
    }

    /// A connection record that is "connected" without a socket: bytes are put
    /// straight into its input buffer.
    class Conn
    {
    public:
        Conn()
        {
            m_conn = makeEmptyPGconn();
            m_conn->status = CONNECTION_OK;
            m_conn->client_protocol_version = strdup("1");
            // The hook keeps a raw pointer to this object, which is why copying is deleted: a
            // copy's notices would land in the original, and both would free the same record.
            m_conn->noticeHooks.noticeRec = &Conn::OnNotice;
            m_conn->noticeHooks.noticeRecArg = this;
        }
        ~Conn()
        {
            ClearResults();
            // The constructor opens no socket, so a descriptor found here was attached by the
            // test. This object owns it from then on and closes it.
            if (m_conn->sock >= 0)
            {
                close(m_conn->sock);
                m_conn->sock = -1;
            }
            pqClearAsyncResult(m_conn);
            pqDropServerData(m_conn);
            free(m_conn->client_protocol_version);
            // Cleared so that freePGconn does not meet a dangling pointer.
            m_conn->client_protocol_version = nullptr;
            freePGconn(m_conn);
        }
        Conn(const Conn&) = delete;
        Conn& operator=(const Conn&) = delete;

        pg_conn* operator->() { return m_conn; }
        pg_conn* Get() { return m_conn; }

        /// Starts a command as a send would.
        void Busy(SentKind in_kind = SENT_SIMPLE)
        {
            m_conn->asyncStatus = COMMAND_BUSY;
            m_conn->queryclass = in_kind;
        }

        void Feed(const std::string& in_bytes)
        {
            // The argument is the total wanted, bytes already buffered plus new ones. inBuffer and
            // inEnd are read again after the call, since making room can move the data. Calls
            // accumulate, so one message may be fed in several pieces.
            if (pqCheckInBufferSpace((size_t)m_conn->inEnd + in_bytes.size(), m_conn) != 0)
            {
                throw std::runtime_error("input buffer");
            }
            memcpy(m_conn->inBuffer + m_conn->inEnd, in_bytes.data(), in_bytes.size());
            m_conn->inEnd += (int)in_bytes.size();
        }

        /// Parses and hands out whatever results are complete, as PQgetResult does
        /// without waiting. Results go to m_results.
        void Drain()
        {
            for (;;)
            {
                // The parser stops at each complete result. Taking it and going back to
                // COMMAND_BUSY lets parsing continue, so two results fed together need two rounds
                // and give two entries. The loop ends in any other state, and Idle then tells
                // whether the command is over.
                pqParseInput3(m_conn);
                if (m_conn->asyncStatus == COMMAND_READY)
                {
                    m_results.push_back(pqPrepareAsyncResult(m_conn));
                    m_conn->asyncStatus = COMMAND_BUSY;
                    continue;
                }
                break;
            }
        }

        bool Idle() const { return m_conn->asyncStatus == COMMAND_IDLE; }

        // Owned by this object and freed by ClearResults, so a test must not clear an entry
        // itself.
        std::vector<pg_result*> m_results;
        std::vector<std::string> m_notices;

        void ClearResults()
        {
            for (pg_result* r : m_results)
            {
                PQclear(r);
            }
            m_results.clear();
        }

    private:
        static void OnNotice(void* in_arg, const pg_result* in_res)
        {
            // The text is copied into a std::string, so it outlives the result it came from.
            static_cast<Conn*>(in_arg)->m_notices.push_back(PQresultErrorMessage(in_res));
        }

        pg_conn* m_conn;
    };

    /// A listening TCP socket on a free loopback port, for the scripted
    /// servers; throws when it cannot listen.
    inline int ListenOnLoopback(int in_backlog, int* out_port)
    {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        // Port 0 in addr lets the kernel pick a free port, and getsockname reads back which one.
        // The tests run left to right and stop at the first failure, so nothing is called on a bad
        // descriptor.
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, in_backlog) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        {
            if (fd >= 0)
            {
                close(fd);
            }
            throw std::runtime_error("cannot listen on loopback");
        }
        *out_port = ntohs(addr.sin_port);
        return fd;
    }

    /// PQconnectdbParams with in_base, where each of in_extra replaces the
    /// keyword of the same name or is added after the others.
    inline pg_conn* ConnectWithOptions(std::vector<std::pair<std::string, std::string>> in_base,
                                       const std::vector<std::pair<std::string, std::string>>& in_extra,
                                       int in_expandDbname)
    {
        // in_base is a by-value copy, so the caller's list stays unchanged. If in_extra repeats a
        // keyword, the last value wins, because the first one is already in in_base when the
        // second is looked up.
        for (const auto& e : in_extra)
        {
            bool replaced = false;
            for (auto& k : in_base)
            {
                if (k.first == e.first)
                {
                    k.second = e.second;
                    replaced = true;
                }
            }
            if (!replaced)
            {
                in_base.push_back(e);
            }
        }
        // These arrays point into the strings of in_base, so they are filled only after the list
        // has its final form; a later push_back could leave them dangling.
        std::vector<const char*> keys;
        std::vector<const char*> values;
        for (const auto& k : in_base)
        {
            keys.push_back(k.first.c_str());
            values.push_back(k.second.c_str());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        // The caller owns the returned connection and has to call PQfinish even when connecting
        // failed.
        return PQconnectdbParams(keys.data(), values.data(), in_expandDbname);
    }
}

#endif
