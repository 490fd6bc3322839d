// Bad input from either side: a malformed or oversized start-up packet or
// message gets ErrorResponse 08P01 and a closed connection, and the stand-in
// keeps serving (and ends cleanly: its exit status is checked when it stops).

#include "StandinTestSupport.h"
#include "Wire.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace StandinTest;
using namespace Kadro::Standin;
using KadroTest::PgServer;

namespace
{
    // The error must be the very next message, so callers first read whatever legitimately comes
    // before it. With the default empty prefix the text check compares zero characters and passes
    // for any message.
    void ExpectProtocolViolation(RawClient& io_client, const std::string& in_messagePrefix = std::string())
    {
        const RawClient::Reply reply = io_client.Read();
        ASSERT_EQ(reply.type, 'E') << "got " << int(reply.type) << ": " << reply.body;
        EXPECT_EQ(ErrorField(reply.body, 'C'), "08P01");
        EXPECT_EQ(ErrorField(reply.body, 'S'), "FATAL");
        EXPECT_EQ(ErrorField(reply.body, 'M').compare(0, in_messagePrefix.size(), in_messagePrefix), 0)
            << ErrorField(reply.body, 'M');
        EXPECT_TRUE(io_client.ClosedByPeer());
    }

    /// A plain start-up as trust_user, read up to ReadyForQuery.
    bool StartSession(RawClient& io_client, const std::string& in_user = "trust_user")
    {
        // Returns false on a refused start-up or an ended stream. Parameter and key messages are
        // skipped, so after true the next bytes read belong to the caller's own request.
        if (!io_client.Send(Packet(
                PROTOCOL_3_0,
                Parameters({{"user", in_user}, {"database", Server().Database()}, {"client_protocol_version", "1"}}))))
            return false;
        for (;;)
        {
            const RawClient::Reply reply = io_client.Read();
            if (reply.type <= 0 || reply.type == 'E')
                return false;
            if (reply.type == 'Z')
                return true;
        }
    }

    void ExpectStillServing(int in_port)
    {
        ConnPtr conn = Connect(DriverKeywords(Server(), in_port),
                               {{"user", "trust_user"}, {"password", ""}, {"sslmode", "disable"}});
        ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
        ResultPtr res(PQexec(conn.get(), "SELECT 41 + 1"));
        ASSERT_EQ(PQresultStatus(res.get()), RESULT_ROWS) << PQerrorMessage(conn.get());
        EXPECT_STREQ(PQgetvalue(res.get(), 0, 0), "42");
    }

    /// A scripted stand-in for PostgreSQL on 127.0.0.1: serves one connection at
    /// a time on its own thread; the user name of the start-up picks the script.
    class FakeServer
    {
    public:
        // One scripted behaviour. The bytes are sent as they stand, so they can hold frames that
        // no real server would send.
        struct Script
        {
            std::string user;
            bool beforeReady = false; ///< the bytes answer the start-up packet
            std::string bytes;
        };

        // Binds to port 0, from the zeroed address, so the system picks a free port that
        // getsockname then reads back. The thread starts last, when the socket it polls is ready.
        explicit FakeServer(std::vector<Script> in_scripts) : m_scripts(std::move(in_scripts))
        {
            m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof addr;
            if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_fd, 8) != 0 ||
                getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
                throw std::runtime_error("fake server cannot listen");
            m_port = ntohs(addr.sin_port);
            m_thread = std::thread([this] { Serve(); });
        }

        ~FakeServer()
        {
            // Stop, join, close, in that order: the thread must not poll a descriptor that is
            // already closed. It sees the flag between connections, at most 100 ms later when
            // idle, but not while it serves one.
            m_stop = true;
            m_thread.join();
            close(m_fd);
        }

        int Port() const { return m_port; }

    private:
        // Takes exactly in_size bytes, so those of the next message stay in the socket. False on a
        // close, an error or 10 s of silence; the limit holds for each wait, not for the whole
        // read.
        static bool ReadExact(int in_fd, std::string& out, size_t in_size)
        {
            out.clear();
            while (out.size() < in_size)
            {
                pollfd p{in_fd, POLLIN, 0};
                if (poll(&p, 1, 10000) <= 0)
                    return false;
                char buffer[4096];
                const ssize_t n = recv(in_fd, buffer, std::min(sizeof buffer, in_size - out.size()), 0);
                if (n <= 0)
                    return false;
                out.append(buffer, size_t(n));
            }
            return true;
        }

        // Copies the four bytes because they may be unaligned, then converts from network order.
        // The caller must have read at least in_at + 4 bytes.
        static uint32_t ReadLength(const std::string& in_bytes, size_t in_at)
        {
            uint32_t length = 0;
            std::memcpy(&length, in_bytes.data() + in_at, 4);
            return ntohl(length);
        }

        static void SendAll(int in_fd, const std::string& in_bytes)
        {
            size_t done = 0;
            while (done < in_bytes.size())
            {
                // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
                // closed peer into an error return; SIGPIPE would end the test program.
                const ssize_t n = send(in_fd, in_bytes.data() + done, in_bytes.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                done += size_t(n);
            }
        }

        void ServeOne(int in_fd)
        {
            std::string head;
            std::string body;
            // A start-up packet has no type byte, and its length counts itself: a length of 8
            // leaves 4 bytes to read. The later message has a type byte first, so its head is 5
            // bytes with the length at offset 1.
            if (!ReadExact(in_fd, head, 4) || !ReadExact(in_fd, body, ReadLength(head, 0) - 4))
                return;
            const Script* script = nullptr;
            for (const Script& s : m_scripts)
            {
                // Both NULs are part of the pattern, so a user whose name merely begins with a
                // script's name does not match it.
                if (body.find(std::string("user") + '\0' + s.user + '\0') != std::string::npos)
                    script = &s;
            }
            if (!script)
                return;
            if (!script->beforeReady)
            {
                // A minimal successful login: authentication accepted, a process id and key, and
                // ready while idle.
                SendAll(in_fd, Message('R', Int32(0)) + Message('K', Int32(4242) + Int32(99)) + Message('Z', "I"));
                // Waits for one message, whatever it is, so that the script's bytes arrive as the
                // answer to a query.
                if (!ReadExact(in_fd, head, 5))
                    return;
                if (!ReadExact(in_fd, body, ReadLength(head, 1) - 4))
                    return;
            }
            SendAll(in_fd, script->bytes);
            // Until the stand-in closes its side.
            while (ReadExact(in_fd, body, 1))
            {
            }
        }

        void Serve()
        {
            while (!m_stop)
            {
                pollfd p{m_fd, POLLIN, 0};
                // The short wait lets the loop look at m_stop; a bare accept would block until
                // someone connects.
                if (poll(&p, 1, 100) <= 0)
                    continue;
                const int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    continue;
                ServeOne(fd);
                close(fd);
            }
        }

        std::vector<Script> m_scripts;
        int m_fd = -1;
        int m_port = 0;
        // Atomic because the destructor sets it while the serving thread reads it.
        std::atomic<bool> m_stop{false};
        std::thread m_thread;
    };
}

TEST(StandinMalformedInput, BadStartUpPacketsGet08P01AndAClosedConnection)
{
    // One process takes every case in turn, so damage done by one packet would show in the cases
    // after it or in the final query.
    StandinProcess standin(Server(), {});
    // The length counts itself and the four-byte code, so 4 and 7 are too short. For 10001 and 2
    // GiB the announced bytes are never sent, so the refusal has to come from the length alone.
    // Literals with NULs inside carry an explicit size, since std::string would stop at the first
    // one.
    const struct
    {
        const char* name;
        std::string bytes;
        std::string before; ///< what the stand-in answers first
    } cases[] = {
        {"length field alone", Int32(4), ""},
        {"short", Int32(7) + "abc", ""},
        {"oversized", Int32(10001) + Int32(PROTOCOL_3_0), ""},
        {"length of 2 GiB", Int32(0x7fffffff), ""},
        {"SSLRequest with a body", Packet(SSL_REQUEST_CODE, "abcd"), ""},
        {"cancel request of a bad length", Packet(CANCEL_REQUEST_CODE, Int32(1)), ""},
        {"protocol 2.0", Packet(0x00020000, Parameters({{"user", "trust_user"}})), ""},
        {"unknown protocol version", Packet(1234), ""},
        {"parameters without terminator", Packet(PROTOCOL_3_0, std::string("user\0trust_user\0", 16)), ""},
        {"name without value", Packet(PROTOCOL_3_0, std::string("user\0", 5)), ""},
        {"bytes after the terminator", Packet(PROTOCOL_3_0, std::string("user\0trust_user\0\0x", 18)), ""},
        {"second SSLRequest", Packet(SSL_REQUEST_CODE) + Packet(SSL_REQUEST_CODE), "N"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RawClient client(standin.Port());
        ASSERT_TRUE(client.Send(c.bytes));
        if (!c.before.empty())
        {
            // Reads just the 'N' for the first SSLRequest, so that the error for the second is the
            // next message.
            EXPECT_EQ(client.ReadBytes(c.before.size()), c.before);
        }
        ExpectProtocolViolation(client);
    }
    ExpectStillServing(standin.Port());
}

TEST(StandinMalformedInput, BadMessagesFromTheClientGet08P01AndAClosedConnection)
{
    StandinProcess standin(Server(), {});
    // A length counts its own four bytes, so 3 and 0 are impossible. 0xffffffff must be reported
    // as 4294967295, which shows that the length is read as unsigned and not as -1.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"length below four", std::string("Q") + Int32(3), "invalid message length 3"},
        {"length zero", std::string("S") + Int32(0), "invalid message length 0"},
        {"oversized", std::string("Q") + Int32(0x40000000) + "SELECT 1", "invalid message length 1073741824"},
        {"largest length", std::string("d") + Int32(0xffffffff), "invalid message length 4294967295"},
        {"bad length after a good message", Message('Q', std::string("SELECT 1\0", 9)) + "P" + Int32(1),
         "invalid message length 1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RawClient client(standin.Port());
        // The session must be ready first, or the bytes would be judged as part of the start-up.
        ASSERT_TRUE(StartSession(client));
        ASSERT_TRUE(client.Send(c.bytes));
        // Replies to a good message before the bad one may come first.
        RawClient::Reply reply;
        while ((reply = client.Read()).type > 0 && reply.type != 'E')
        {
        }
        ASSERT_EQ(reply.type, 'E');
        EXPECT_EQ(ErrorField(reply.body, 'C'), "08P01");
        EXPECT_EQ(ErrorField(reply.body, 'M'), c.message);
        EXPECT_TRUE(client.ClosedByPeer());
    }
    ExpectStillServing(standin.Port());
}

TEST(StandinMalformedInput, BadMessagesFromTheServerGet08P01AndAClosedConnection)
{
    // One complete 20-byte column entry: name "a", no table, type 23 (int4) of size 4, text
    // format. The script that announces two columns but holds one entry runs out of data at the
    // second.
    const std::string oneColumn =
        std::string("a\0", 2) + Int32(0) + Int16(0) + Int32(23) + Int16(4) + Int32(0) + Int16(0);
    FakeServer fake({
        {"bad_length", false, std::string("D") + Int32(2)},
        {"huge_length", false, std::string("D") + Int32(0xffffffff)},
        {"short_description", false, Message('T', Int16(2) + oneColumn)},
        {"description_too_long", false, Message('T', Int16(1) + std::string(2 * 1024 * 1024, 'x'))},
        {"bad_auth_message", true, std::string("R") + Int32(1)},
    });
    StandinProcess standin(Server(), {}, std::to_string(fake.Port()));
    const struct
    {
        const char* user;
        const char* message;
    } cases[] = {
        {"bad_length", "invalid message from the database server: invalid message length 2"},
        {"huge_length", "invalid message from the database server: invalid message length 4294967295"},
        {"short_description", "invalid message from the database server: insufficient data in \"T\" message"},
        {"description_too_long", "invalid message from the database server: message too long to rewrite"},
        {"bad_auth_message", "invalid message from the database server: invalid message length 1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.user);
        RawClient client(standin.Port());
        // This script fails before ReadyForQuery, where StartSession would consume the error and
        // return false. Only the packet is sent, and the error is left for the check below.
        if (std::string(c.user) == "bad_auth_message")
        {
            ASSERT_TRUE(client.Send(Packet(PROTOCOL_3_0, Parameters({{"user", c.user}}))));
        }
        else
        {
            ASSERT_TRUE(StartSession(client, c.user));
            ASSERT_TRUE(client.Send(Message('Q', std::string("SELECT 1\0", 9))));
        }
        ExpectProtocolViolation(client, c.message);
    }
}
