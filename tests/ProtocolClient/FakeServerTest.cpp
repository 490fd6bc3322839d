// A scripted server for what PostgreSQL lacks: the warehouse's start-up
// parameters (compared byte for byte), server_protocol_version, the extended
// row description, and replies delivered one byte at a time.

#include "PQTestPeer.h"
#include "ProtocolClient/PQClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <thread>

using namespace PQTest;

namespace
{
    // Start-up replies are fixed by the constructor arguments, while the public members are set by
    // a test before it connects and read back once the client has its answer. One thread serves a
    // connection to its end before it accepts the next, so a client that reconnects is answered
    // after its first socket is closed.
    class FakeServer
    {
    public:
        /// in_script answers each frontend message (type byte, body) with bytes.
        FakeServer(std::string in_afterStartup, bool in_oneByteAtATime) :
            m_afterStartup(std::move(in_afterStartup)), m_trickle(in_oneByteAtATime)
        {
            // The port must be known before the constructor returns, so listening comes before the
            // thread starts. A client may connect at once: the kernel queues it until Run reaches
            // accept4.
            m_listen = ListenOnLoopback(4, &m_port);
            m_thread = std::thread([this] { Run(); });
        }
        ~FakeServer()
        {
            // Closing a listening socket does not by itself wake a thread blocked in accept4; the
            // shutdown does. Run then gets a negative descriptor and returns, which lets join
            // finish. A connection still being served has to end first, so tests call PQfinish
            // before the server goes out of scope.
            shutdown(m_listen, SHUT_RDWR);
            close(m_listen);
            m_thread.join();
        }
        int Port() const { return m_port; }
        // The last start-up packet as it came over the wire, length word included. A later
        // connection overwrites it, so after a retry it shows the second attempt.
        std::string m_startup;
        int m_sslRequests = 0;
        // Counted before the refusal check in Serve, so a start-up that is turned away for its
        // application_name counts too.
        int m_connections = 0;
        bool m_refuseAppName = false;
        // Bodies of the 'Q' messages, each still with the zero byte that ends the query text.
        std::vector<std::string> m_queries;
        // Must be set before a client sends a query, since calling an empty std::function throws
        // on the server thread. The result goes out unchanged, so it has to include the
        // ReadyForQuery that ends the reply.
        std::function<std::string(const std::string&)> m_onQuery;

    private:
        // Collects exactly n bytes however TCP splits them. On a closed or failed socket it
        // returns false and leaves the partial data in out; for n of 0 it succeeds without
        // touching the socket.
        bool ReadN(int fd, std::string& out, size_t n)
        {
            out.clear();
            char buf[4096];
            while (out.size() < n)
            {
                // Asks for no more than is still missing, so that the bytes of the next message
                // stay in the socket for the next call.
                ssize_t r = recv(fd, buf, std::min(sizeof(buf), n - out.size()), 0);
                if (r <= 0)
                {
                    return false;
                }
                out.append(buf, r);
            }
            return true;
        }
        void Send(int fd, const std::string& in_bytes)
        {
            if (!m_trickle)
            {
                // Without MSG_NOSIGNAL, writing to a client that has already left would raise
                // SIGPIPE and end the whole test process.
                send(fd, in_bytes.data(), in_bytes.size(), MSG_NOSIGNAL);
                return;
            }
            // One send and a pause of 200 microseconds for each byte let the client see messages
            // cut at arbitrary points, even inside a length word. A reply of 100 bytes thus takes
            // at least 20 ms.
            for (char c : in_bytes)
            {
                send(fd, &c, 1, MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        void Run()
        {
            for (;;)
            {
                int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                {
                    return;
                }
                Serve(fd);
            }
        }

        // Goes through a connection in three steps: TLS requests are refused until a real start-up
        // packet comes, the start-up is answered or turned down, then typed messages are read
        // until 'X' or the end of the stream.
        void Serve(int fd)
        {
            std::string len;
            std::string body;
            while (ReadN(fd, len, 4))
            {
                uint32_t n;
                memcpy(&n, len.data(), 4);
                n = ntohl(n);
                // The length counts its own 4 bytes and a 4-byte code must follow, so 8 is the
                // minimum and n - 4 bytes remain to be read. The upper limit keeps a garbled
                // length from making the server wait for data that will not come.
                if (n < 8 || n > 10000 || !ReadN(fd, body, n - 4))
                {
                    break;
                }
                if (n == 8 && body == std::string("\x04\xd2\x16\x2f", 4))
                {
                    m_sslRequests++;
                    send(fd, "N", 1, MSG_NOSIGNAL); // no TLS here
                    // The refusal is a bare byte with no length. A client that accepts it sends
                    // its start-up packet over the same socket, which the next round reads.
                    continue;
                }
                break;
            }
            if (!body.empty())
            {
                // The length word is put back in front so that the test can compare the packet
                // from its first byte.
                m_startup = len + body;
                m_connections++;
                // The count of 17 is the 16 letters of the name plus its zero byte. It has to be
                // given, because a string built from the plain literal would stop before that
                // zero.
                if (m_refuseAppName && body.find(std::string("application_name\0", 17)) != std::string::npos)
                {
                    // an old server that knows no application_name
                    Send(fd, Msg('R').I32(0).Bytes() +
                                 ErrorResponse("42704", "unrecognized configuration parameter \"application_name\""));
                    // Returning brings Run back to accept4, where the client's second attempt may
                    // already be queued.
                    close(fd);
                    return;
                }
                // The client counts as connected only at the closing ReadyForQuery, so the
                // scripted parameters have to come before it. The 99 is the process number that
                // the test finds again in be_pid.
                Send(fd,
                     Msg('R').I32(0).Bytes() + m_afterStartup + Msg('K').I32(99).I32(1234).Bytes() + ReadyForQuery());
                std::string head;
                // A typed message starts with a type byte and a length that counts itself but not
                // the type. For the query "SELECT a" the body has 9 bytes with its zero, the
                // length says 13, and 13 - 4 = 9 bytes are read.
                while (ReadN(fd, head, 5))
                {
                    uint32_t ml;
                    memcpy(&ml, head.data() + 1, 4);
                    std::string mbody;
                    ReadN(fd, mbody, ntohl(ml) - 4);
                    if (head[0] == 'X')
                    {
                        break;
                    }
                    // Other message types are read in full and dropped without a reply, which
                    // keeps the stream in step.
                    if (head[0] == 'Q')
                    {
                        m_queries.push_back(mbody);
                        Send(fd, m_onQuery(mbody));
                    }
                }
            }
            close(fd);
        }

        std::string m_afterStartup;
        bool m_trickle;
        int m_listen;
        int m_port = 0;
        std::thread m_thread;
    };

    // Keys and values are matched by position and both lists end with a null pointer. host, port
    // and sslmode steer the client alone: the start-up packet the test expects does not contain
    // them.
    pg_conn* ConnectTo(int in_port, const char* in_protocolVersion)
    {
        std::string port = std::to_string(in_port);
        const char* keys[] = {"host",
                              "port",
                              "user",
                              "dbname",
                              "sslmode",
                              "options",
                              "client_protocol_version",
                              "driver_version",
                              "os_version",
                              "plugin_name",
                              "application_name",
                              nullptr};
        const char* values[] = {
            "127.0.0.1",        port.c_str(), "u",       "d",    "disable", "-c extra_float_digits=2",
            in_protocolVersion, "Kadro 1.0",  "Linux 6", "okta", "app",     nullptr};
        return PQconnectdbParams(keys, values, 1);
    }

    // One described column and two rows. The test expects "x" to be followed by a null, which the
    // second row's marker string asks for.
    std::string ExtendedReply()
    {
        Column a;
        a.name = "label";
        a.schema = "sales";
        a.table = "orders";
        a.column = "order_id";
        a.catalog = "dev";
        // Bits 0x01 and 0x10 are set; the test expects the client to report this as nullable 0 and
        // incrementable 1.
        a.flags = 0x0011;
        return RowDescription({a}, true) + DataRow({"x"}) + DataRow({"\x01NULL"}) + CommandComplete("SELECT 2") +
               ReadyForQuery();
    }
}

TEST(FakeServer, StartupParametersAndExtendedDescriptions)
{
    // The same expectations hold for replies sent whole and byte by byte, so a parser that relies
    // on complete messages in one read fails the second round.
    for (bool trickle : {false, true})
    {
        FakeServer server(ParameterStatus("server_protocol_version", "2") + ParameterStatus("server_version", "8.0.2") +
                              ParameterStatus("client_encoding", "UTF8"),
                          trickle);
        server.m_onQuery = [](const std::string&) { return ExtendedReply(); };
        pg_conn* conn = ConnectTo(server.Port(), "1");
        ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
        EXPECT_STREQ(PQextendedProtocolVersion(conn), "2");
        // Major, minor and patch take two decimal digits each below the major: 8 * 10000 + 0 * 100
        // + 2 = 80002.
        EXPECT_EQ(PQserverVersion(conn), 80002);
        EXPECT_EQ(conn->be_pid, 99);

        std::string expected;
        // Names and values alternate, each ended by a zero byte. The order counts as well, since
        // the packets are compared as whole strings.
        for (const char* s :
             {"user", "u", "database", "d", "options", "-c extra_float_digits=2", "client_protocol_version", "1",
              "driver_version", "Kadro 1.0", "os_version", "Linux 6", "plugin_name", "okta", "application_name", "app"})
        {
            expected += s;
            expected.push_back('\0');
        }
        // An empty name, a lone zero byte, ends the parameter list.
        expected.push_back('\0');
        std::string prefix(8, '\0');
        // The length covers the parameters, its own 4 bytes and the 4 bytes of the version.
        uint32_t n = htonl((uint32_t)(expected.size() + 8));
        memcpy(&prefix[0], &n, 4);
        // The major version sits in the upper 16 bits: 3 * 65536 = 196608 is protocol 3.0.
        uint32_t v = htonl(196608);
        memcpy(&prefix[4], &v, 4);
        EXPECT_EQ(server.m_startup, prefix + expected);

        pg_result* res = PQexec(conn, "SELECT label FROM sales.orders");
        ASSERT_EQ(PQresultStatus(res), RESULT_ROWS) << PQerrorMessage(conn);
        EXPECT_EQ(PQntuples(res), 2);
        EXPECT_STREQ(PQfname(res, 0), "label");
        EXPECT_STREQ(PQfschemaname(res, 0), "sales");
        EXPECT_STREQ(PQftablename(res, 0), "orders");
        EXPECT_STREQ(PQfcolumnname(res, 0), "order_id");
        EXPECT_STREQ(PQfcatalogname(res, 0), "dev");
        EXPECT_EQ(PQfnullable(res, 0), 0);
        EXPECT_EQ(PQfincrementable(res, 0), 1);
        EXPECT_EQ(PQgetisnull(res, 1, 0), 1);
        PQclear(res);
        PQfinish(conn);
    }
}

TEST(FakeServer, MalformedReplyBecomesAnErrorResult)
{
    // No parameter messages at all: the client must be able to connect without learning the
    // server's version or encoding.
    FakeServer server(std::string(), false);
    server.m_onQuery = [](const std::string&)
    {
        // a data row that claims more values than it holds, then a good query end
        return RowDescription({Col("a")}, false) + Msg('D').I16(1).I32(100).Raw("abc").Bytes() +
               CommandComplete("SELECT 1") + ReadyForQuery();
    };
    pg_conn* conn = ConnectTo(server.Port(), "0");
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    pg_result* res = PQexec(conn, "SELECT a");
    // The row announces a value of 100 bytes and carries 3. The client has to notice this instead
    // of reading on into the messages that follow.
    EXPECT_EQ(PQresultStatus(res), RESULT_FATAL);
    EXPECT_STREQ(PQresultErrorMessage(res), "insufficient data in \"D\" message\n");
    PQclear(res);
    // Only the query fails. The client is expected to go past the bad row to the ReadyForQuery, so
    // the connection stays open and outside a transaction.
    EXPECT_EQ(PQstatus(conn), CONNECTION_OK);
    EXPECT_EQ(PQtransactionStatus(conn), TRANS_IDLE);
    PQfinish(conn);
}

namespace
{
    /// A protocol-2 server: it refuses the protocol-3 start-up with a plain error
    /// text, then serves a protocol-2 session.
    class Protocol2Server
    {
    public:
        Protocol2Server()
        {
            m_listen = ListenOnLoopback(4, &m_port);
            m_thread = std::thread([this] { Run(); });
        }
        ~Protocol2Server()
        {
            // Run serves at most two connections and then ends by itself. The shutdown is for a
            // client that did not come back, where the thread still waits in accept4.
            shutdown(m_listen, SHUT_RDWR);
            close(m_listen);
            m_thread.join();
        }
        int Port() const { return m_port; }
        // Start-up packets without their length word: index 0 is the refused protocol-3 attempt,
        // index 1 the protocol-2 packet.
        std::vector<std::string> m_packets;
        // Query texts without the closing zero byte, unlike those that FakeServer keeps.
        std::vector<std::string> m_queries;

    private:
        // Gives the packet after its length word, or an empty string when the client leaves before
        // sending a full length.
        static std::string ReadStartup(int fd)
        {
            uint32_t n = 0;
            if (recv(fd, &n, 4, MSG_WAITALL) != 4)
            {
                return std::string();
            }
            n = ntohl(n);
            // The length counts itself, so a packet that announces 296 bytes leaves the 292 that
            // the test checks.
            std::string body(n - 4, '\0');
            recv(fd, &body[0], body.size(), MSG_WAITALL);
            return body;
        }
        // Messages of protocol 2 carry no length, so this zero byte is what tells the client where
        // a text ends.
        static std::string Text(const std::string& in_s) { return in_s + std::string(1, '\0'); }
        static std::string Row(const std::string& in_value)
        {
            // 'D', bitmap with the one column present, length counting itself
            std::string out("D\x80", 2);
            // "one" gives 3 + 4 = 7, and an empty value gives 4 with no bytes after it. That
            // differs from a null, whose bit in the bitmap would be clear.
            uint32_t len = htonl((uint32_t)in_value.size() + 4);
            out.append((const char*)&len, 4);
            return out + in_value;
        }
        static std::string Description(const std::string& in_name)
        {
            // Type byte and a two-byte column count of 1. The explicit size of 3 keeps the zero
            // byte in the string. After the name come the type number, then a size and a modifier
            // of -1, written as bytes with all bits set.
            std::string out("T\x00\x01", 3);
            out += Text(in_name);
            uint32_t typ = htonl(25);
            out.append((const char*)&typ, 4);
            out += std::string("\xff\xff", 2);
            out += std::string("\xff\xff\xff\xff", 4);
            return out;
        }
        void Run()
        {
            // first connection: the protocol-3 packet, refused in protocol-2 form
            int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
            {
                return;
            }
            m_packets.push_back(ReadStartup(fd));
            // An 'E' followed directly by text, with no length, is how the client recognises an
            // older server. It then connects again with the protocol-2 packet.
            std::string refuse = "E" + Text("FATAL:  unsupported frontend protocol\n");
            send(fd, refuse.data(), refuse.size(), MSG_NOSIGNAL);
            close(fd);

            fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
            {
                return;
            }
            m_packets.push_back(ReadStartup(fd));
            // 'R' with a zero word (5 bytes), 'K' with process 7 and key 8 (9 bytes) and 'Z' (1
            // byte) make 15. The size must be given because the literal contains zero bytes.
            std::string hello("R\x00\x00\x00\x00K\x00\x00\x00\x07\x00\x00\x00\x08Z", 15);
            send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
            char c;
            while (recv(fd, &c, 1, 0) == 1)
            {
                if (c == 'X')
                {
                    break;
                }
                std::string q;
                // With no length to go by, the query is read one byte at a time up to its zero, so
                // nothing of the next message is taken.
                while (recv(fd, &c, 1, 0) == 1 && c != '\0')
                {
                    q.push_back(c);
                }
                m_queries.push_back(q);
                std::string reply;
                if (q == "begin; select version(); end")
                {
                    // The client sends this itself while connecting, to learn the version. Three
                    // commands in one query give three completion messages but a single 'Z' at the
                    // end.
                    reply = "C" + Text("BEGIN") + "P" + Text("blank") + Description("version") +
                            Row("PostgreSQL 7.4.30 on x86_64") + "C" + Text("SELECT") + "C" + Text("COMMIT") + "Z";
                }
                else if (q == "select pg_client_encoding()")
                {
                    reply = "P" + Text("blank") + Description("pg_client_encoding") + Row("LATIN1") + "C" +
                            Text("SELECT") + "Z";
                }
                else if (q.rfind("SET ", 0) == 0)
                {
                    // A search from position 0 backwards can match only at the start, so this
                    // branch takes each query beginning with "SET ", whatever the variable.
                    reply = "C" + Text("SET") + "Z";
                }
                else if (q == "bad")
                {
                    // Severity, message and detail come as one text here. The client has to split
                    // it at the colon and at the line break, as the checks of the fields S, M and
                    // D show.
                    reply = "E" + Text("ERROR:  bad thing\n   more detail\n") + "Z";
                }
                else
                {
                    reply = "P" + Text("blank") + Description("v") + Row("one") + Row("") + "C" + Text("SELECT") + "Z";
                }
                send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            close(fd);
        }

        int m_listen;
        int m_port = 0;
        std::thread m_thread;
    };
}

TEST(FakeServer, FallsBackToProtocol2)
{
    // Either variable, if set in the environment, could add a SET of its own and displace the
    // timezone command that the test expects as the first query.
    ScopedEnv datestyle("PGDATESTYLE", nullptr);
    ScopedEnv geqo("PGGEQO", nullptr);
    Protocol2Server server;
    std::string port = std::to_string(server.Port());
    const char* keys[] = {"host", "port", "user", "dbname", "sslmode", "options", nullptr};
    const char* values[] = {"127.0.0.1", port.c_str(), "u", "d", "disable", "-c x=1", nullptr};
    pg_conn* conn = nullptr;
    {
        // Needed only while connecting, when the client turns PGTZ into a SET command; hence the
        // inner block.
        ScopedEnv tz("PGTZ", "Europe/O'Brien");
        conn = PQconnectdbParams(keys, values, 0);
    }
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    EXPECT_EQ(conn->pversion, PG_PROTOCOL(2, 0));
    // 7.4.30 becomes 7 * 10000 + 4 * 100 + 30 = 70430.
    EXPECT_EQ(PQserverVersion(conn), 70430);
    EXPECT_STREQ(PQparameterStatus(conn, "client_encoding"), "LATIN1");
    ASSERT_EQ(server.m_packets.size(), 2u);
    ASSERT_EQ(server.m_packets[1].size(), 292u);
    // The protocol-2 packet has fields of fixed width: version at 0, database at 4, user at 4 + 64
    // = 68 and options at 68 + 32 = 100. Short values end with a zero byte inside their field.
    EXPECT_EQ(server.m_packets[1].substr(0, 4), std::string("\x00\x02\x00\x00", 4));
    EXPECT_EQ(server.m_packets[1].substr(4, 2), std::string("d\0", 2));
    EXPECT_EQ(server.m_packets[1].substr(68, 2), std::string("u\0", 2));
    EXPECT_EQ(server.m_packets[1].substr(100, 7), std::string("-c x=1\0", 7));
    ASSERT_GE(server.m_queries.size(), 3u);
    // the environment value is quoted with its quote doubled
    EXPECT_EQ(server.m_queries[0], "SET timezone = 'Europe/O''Brien'");

    pg_result* res = PQexec(conn, "SELECT v");
    ASSERT_EQ(PQresultStatus(res), RESULT_ROWS) << PQerrorMessage(conn);
    EXPECT_EQ(PQntuples(res), 2);
    EXPECT_STREQ(PQgetvalue(res, 0, 0), "one");
    EXPECT_EQ(PQgetCell(res, 1, 0).len, 0);
    PQclear(res);

    res = PQexec(conn, "bad");
    EXPECT_EQ(PQresultStatus(res), RESULT_FATAL);
    EXPECT_STREQ(PQresultErrorField(res, 'S'), "ERROR");
    EXPECT_STREQ(PQresultErrorField(res, 'M'), "bad thing");
    EXPECT_STREQ(PQresultErrorField(res, 'D'), "more detail");
    PQclear(res);

    // extended-protocol operations need protocol 3
    EXPECT_EQ(PQsendQueryParams(conn, "SELECT 1", 0, nullptr, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_STREQ(PQerrorMessage(conn), "function requires at least protocol version 3.0\n");
    PQfinish(conn);
}

TEST(FakeServer, ServerWithoutTls)
{
    struct Case
    {
        const char* sslmode;
        bool connects;
    };
    const Case cases[] = {{"require", false}, {"verify-full", false}, {"verify-ca", false},
                          {"prefer", true},   {"allow", true},        {"disable", true}};
    for (const Case& c : cases)
    {
        // A new server for each mode starts the count of TLS requests at zero.
        FakeServer server(std::string(), false);
        server.m_onQuery = [](const std::string&) { return CommandComplete("SET") + ReadyForQuery(); };
        std::string port = std::to_string(server.Port());
        const char* keys[] = {"host", "port", "user", "sslmode", nullptr};
        const char* values[] = {"127.0.0.1", port.c_str(), "u", c.sslmode, nullptr};
        pg_conn* conn = PQconnectdbParams(keys, values, 0);
        if (c.connects)
        {
            EXPECT_EQ(PQstatus(conn), CONNECTION_OK) << c.sslmode << ": " << PQerrorMessage(conn);
            // "prefer" asks first; "allow" and "disable" never ask
            EXPECT_EQ(server.m_sslRequests, strcmp(c.sslmode, "prefer") == 0 ? 1 : 0) << c.sslmode;
        }
        else
        {
            // These three modes demand TLS, so the server's refusal must end the attempt instead
            // of leading to a plain connection.
            EXPECT_EQ(PQstatus(conn), CONNECTION_BAD) << c.sslmode;
            EXPECT_STREQ(PQerrorMessage(conn), "Cannot enable SSL for the connection when connecting to a server that "
                                               "has not enabled SSL.\n")
                << c.sslmode;
        }
        PQfinish(conn);
    }
    // the default mode is verify-full
    FakeServer server(std::string(), false);
    std::string port = std::to_string(server.Port());
    const char* keys[] = {"host", "port", "user", nullptr};
    const char* values[] = {"127.0.0.1", port.c_str(), "u", nullptr};
    // A value in the environment would take the place of the default that this part checks.
    ScopedEnv sslmode("PGSSLMODE", nullptr);
    pg_conn* conn = PQconnectdbParams(keys, values, 0);
    EXPECT_EQ(PQstatus(conn), CONNECTION_BAD);
    // Asked once and gave up. No query handler is set because the attempt must fail before any
    // query.
    EXPECT_EQ(server.m_sslRequests, 1);
    PQfinish(conn);
}

TEST(FakeServer, ConnectTimeoutOfOneWaitsTwoSecondsPerAddress)
{
    // a listener that never answers: the kernel completes the TCP handshake
    int quietPort = 0;
    int quiet = ListenOnLoopback(4, &quietPort);
    std::string port = std::to_string(quietPort);
    const char* keys[] = {"host", "port", "user", "sslmode", "connect_timeout", nullptr};
    const char* values[] = {"127.0.0.1", port.c_str(), "u", "disable", "1", nullptr};
    auto start = std::chrono::steady_clock::now();
    pg_conn* conn = PQconnectdbParams(keys, values, 0);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(PQstatus(conn), CONNECTION_BAD);
    EXPECT_STREQ(PQerrorMessage(conn), "timeout expired\n");
    // The lower bound rules out an immediate failure, the upper one leaves a slow machine some
    // room beyond the two seconds.
    EXPECT_GE(elapsed, std::chrono::milliseconds(1000));
    EXPECT_LT(elapsed, std::chrono::milliseconds(3500));
    PQfinish(conn);
    // Closed only after the attempt is over; with the listener gone earlier, the connect would
    // fail as refused or lost and not by its timeout.
    close(quiet);
}

TEST(FakeServer, RetriesOnceWithoutTheApplicationName)
{
    FakeServer server(std::string(), false);
    server.m_refuseAppName = true;
    server.m_onQuery = [](const std::string&) { return CommandComplete("SET") + ReadyForQuery(); };
    std::string port = std::to_string(server.Port());
    const char* keys[] = {"host", "port", "user", "sslmode", "fallback_application_name", nullptr};
    const char* values[] = {"127.0.0.1", port.c_str(), "u", "disable", "kadro", nullptr};
    pg_conn* conn = PQconnectdbParams(keys, values, 0);
    EXPECT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    // The first attempt carries the fallback name and is refused, the second leaves it out.
    // m_startup holds the second packet, so the name must not be found there.
    EXPECT_EQ(server.m_connections, 2);
    EXPECT_EQ(server.m_startup.find("application_name"), std::string::npos);
    PQfinish(conn);
}
