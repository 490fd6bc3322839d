// The HTTP CONNECT tunnel: exact request bytes, split replies, refusals, early
// close, time-outs, cancel through the tunnel, and tinyproxy with Basic
// authentication.

#include "PQTestPeer.h"
#include "ProtocolClient/PQClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>

namespace
{
    // The request is read and recorded before the mode is looked at, so a refusing or silent proxy
    // still shows what the client sent.
    enum class ProxyMode
    {
        Accept,      ///< 200, then relay
        AcceptSplit, ///< 200 sent in three pieces, then relay
        Refuse407,
        CloseEarly, ///< close without a reply
        Silent      ///< never answer
    };

    /// A tiny CONNECT proxy on loopback that records each request.
    class TestProxy
    {
    public:
        explicit TestProxy(ProxyMode in_mode) : m_mode(in_mode)
        {
            // The socket listens before the thread starts, so a client can connect as soon as the
            // constructor returns. The thread starts in the body, when the mutex and vectors
            // declared after it already exist.
            m_listen = PQTest::ListenOnLoopback(16, &m_port);
            m_acceptor = std::thread([this] { AcceptLoop(); });
        }

        ~TestProxy()
        {
            // The flag is set first, then shutdown wakes the acceptor out of a blocking accept4.
            m_stop = true;
            shutdown(m_listen, SHUT_RDWR);
            close(m_listen);
            // The acceptor is joined before the handlers because it is what adds to m_handlers;
            // after this the vector no longer changes. The handlers end when their clients close,
            // so a test finishes its connections before the proxy goes out of scope. Otherwise a
            // relay can sit in poll for up to 30 seconds.
            m_acceptor.join();
            for (std::thread& t : m_handlers)
            {
                t.join();
            }
        }

        int Port() const { return m_port; }
        std::vector<std::string> Requests()
        {
            // Returns a copy made under the lock, since a handler may append at any moment.
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_requests;
        }

    private:
        void AcceptLoop()
        {
            while (!m_stop)
            {
                int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                {
                    return;
                }
                std::lock_guard<std::mutex> lock(m_mutex);
                // One thread per connection, so that a cancel can open its own tunnel while the
                // session's tunnel is still relaying.
                m_handlers.emplace_back([this, fd] { Handle(fd); });
            }
        }

        static void SendAll(int fd, const std::string& in_bytes)
        {
            size_t sent = 0;
            while (sent < in_bytes.size())
            {
                // send may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns a
                // write to a closed peer into an error return; without it SIGPIPE would end the
                // whole test process.
                ssize_t n = send(fd, in_bytes.data() + sent, in_bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                {
                    return;
                }
                sent += n;
            }
        }

        void Handle(int fd)
        {
            std::string request;
            char c;
            // Reads one byte at a time so that nothing after the empty line is consumed; those
            // bytes belong to the tunnel and are left for Relay. A request without an empty line
            // ends at 8192 bytes or when the client closes.
            while (request.size() < 8192 && recv(fd, &c, 1, 0) == 1)
            {
                request.push_back(c);
                if (request.size() >= 4 && request.compare(request.size() - 4, 4, "\r\n\r\n") == 0)
                {
                    break;
                }
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Recorded before any reply goes out, so a client that has seen an answer can rely
                // on its request being in the list. A request cut short is recorded too, with the
                // text that arrived.
                m_requests.push_back(request);
            }
            switch (m_mode)
            {
            case ProxyMode::CloseEarly:
                close(fd);
                return;
            case ProxyMode::Refuse407:
                SendAll(fd, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n");
                close(fd);
                return;
            case ProxyMode::Silent:
                // Discards input until the client gives up and closes, which is what lets this
                // thread finish.
                while (recv(fd, &c, 1, 0) > 0)
                {
                }
                close(fd);
                return;
            case ProxyMode::AcceptSplit:
                // The first cut falls inside the status code and the second before the empty line,
                // so a client that judges the reply before it is complete would fail here. The
                // pauses make it likely that the pieces arrive in separate reads.
                SendAll(fd, "HTTP/1.1 2");
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                SendAll(fd, "00 Connection established\r\n");
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                SendAll(fd, "\r\n");
                break;
            case ProxyMode::Accept:
                SendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
                break;
            }
            Relay(fd, request);
        }

        static void Relay(int fd, const std::string& in_request)
        {
            // "CONNECT host:port HTTP/1.1"
            size_t sp = in_request.find(' ');
            size_t sp2 = in_request.find(' ', sp + 1);
            std::string target = in_request.substr(sp + 1, sp2 - sp - 1);
            // The last colon is the one before the port, also for a bracketed address such as
            // "[::1]:5".
            size_t colon = target.rfind(':');
            int port = atoi(target.c_str() + colon + 1);
            int up = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            // Only the port of the request is used; the relay connects to loopback whatever host
            // was named.
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(port);
            if (connect(up, (sockaddr*)&addr, sizeof(addr)) != 0)
            {
                close(up);
                close(fd);
                return;
            }
            // The two entries are each other's destination: data read from fds[i] is sent to fds[1
            // - i].
            pollfd fds[2] = {{fd, POLLIN, 0}, {up, POLLIN, 0}};
            char buf[65536];
            for (;;)
            {
                // An error, or 30 seconds without traffic in either direction, ends the tunnel.
                if (poll(fds, 2, 30000) <= 0)
                {
                    break;
                }
                bool done = false;
                for (int i = 0; i < 2; i++)
                {
                    // Hang-up and error are handled by reading as well: recv then reports the end.
                    // If they were ignored, poll would return at once each time and the loop would
                    // spin.
                    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                    {
                        ssize_t n = recv(fds[i].fd, buf, sizeof(buf), 0);
                        if (n <= 0)
                        {
                            // The end of one side ends the tunnel as a whole. Both sockets are
                            // closed below, so the other side sees a close too.
                            done = true;
                            break;
                        }
                        SendAll(fds[1 - i].fd, std::string(buf, n));
                    }
                }
                if (done)
                {
                    break;
                }
            }
            close(up);
            close(fd);
        }

        ProxyMode m_mode;
        int m_listen = -1;
        int m_port = 0;
        // Atomic because the destructor's thread writes it while the acceptor reads it.
        std::atomic<bool> m_stop{false};
        std::thread m_acceptor;
        // Guards m_requests and the growth of m_handlers.
        std::mutex m_mutex;
        std::vector<std::thread> m_handlers;
        std::vector<std::string> m_requests;
    };

    // The shared server's trust_user needs no authentication, so these tests
    // exercise the plain connection path alone.
    class ProxyTunnel : public ::testing::Test
    {
    protected:
        static KadroTest::PgServer& Server() { return KadroTest::PgServer::Shared(); }

        // Entries of in_extra replace the defaults below, including the host and the proxy port.
        // The caller owns the connection, failed or not.
        pg_conn* Connect(int in_proxyPort, std::vector<std::pair<std::string, std::string>> in_extra = {})
        {
            std::vector<std::pair<std::string, std::string>> kv = {
                {"host", "127.0.0.1"},
                {"port", std::to_string(Server().Port())},
                {"user", "trust_user"},
                {"dbname", Server().Database()},
                {"sslmode", "disable"},
                {"proxyhost", "127.0.0.1"},
                {"proxyport", std::to_string(in_proxyPort)},
            };
            return PQTest::ConnectWithOptions(std::move(kv), in_extra, 1);
        }

        static std::string QueryOne(pg_conn* in_conn, const char* in_sql)
        {
            pg_result* res = PQexec(in_conn, in_sql);
            // On failure the error text is returned in place of the value, so a mismatch in
            // EXPECT_EQ shows the reason. The statement has to yield at least one row, as the
            // first field is read without checking the row count.
            std::string out = PQresultStatus(res) == RESULT_ROWS ? PQgetvalue(res, 0, 0) : PQresultErrorMessage(res);
            PQclear(res);
            return out;
        }
    };
}

TEST_F(ProxyTunnel, RequestBytesAndAQueryThroughTheTunnel)
{
    // A reply in one piece and a reply in three must lead to the same request and a working
    // session. Each round has its own proxy, so the request count starts from zero.
    for (ProxyMode mode : {ProxyMode::Accept, ProxyMode::AcceptSplit})
    {
        TestProxy proxy(mode);
        pg_conn* conn = Connect(proxy.Port(), {{"proxycredentials", "dXNlcjpwdw=="}});
        ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
        EXPECT_EQ(QueryOne(conn, "SELECT 'through'"), "through");
        PQfinish(conn);
        auto requests = proxy.Requests();
        ASSERT_EQ(requests.size(), 1u);
        // The credentials are expected exactly as passed in, under the scheme Basic because no
        // proxyauthtype is given.
        EXPECT_EQ(requests[0], "CONNECT 127.0.0.1:" + std::to_string(Server().Port()) +
                                   " HTTP/1.1\r\nProxy-Authorization: Basic dXNlcjpwdw==\r\n\r\n");
    }
    // without credentials: the request line and the empty line only, scheme as given
    TestProxy proxy(ProxyMode::Accept);
    // A scheme without credentials produces no Proxy-Authorization line.
    pg_conn* conn = Connect(proxy.Port(), {{"proxyauthtype", "Bearer"}});
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    PQfinish(conn);
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0], "CONNECT 127.0.0.1:" + std::to_string(Server().Port()) + " HTTP/1.1\r\n\r\n");
}

TEST_F(ProxyTunnel, RefusalsAndEarlyClose)
{
    {
        TestProxy proxy(ProxyMode::Refuse407);
        pg_conn* conn = Connect(proxy.Port());
        EXPECT_EQ(PQstatus(conn), CONNECTION_BAD);
        // The whole reply, headers and empty line included, is expected in the message, not just
        // the status line.
        EXPECT_STREQ(PQerrorMessage(conn), "Proxy returned error: HTTP/1.1 407 Proxy Authentication Required\r\n"
                                           "Proxy-Authenticate: Basic\r\n\r\n");
        PQfinish(conn);
    }
    {
        TestProxy proxy(ProxyMode::CloseEarly);
        pg_conn* conn = Connect(proxy.Port());
        EXPECT_EQ(PQstatus(conn), CONNECTION_BAD);
        // Nothing follows the prefix because the proxy closed without sending a byte.
        EXPECT_STREQ(PQerrorMessage(conn), "Proxy returned error: ");
        PQfinish(conn);
    }
}

TEST_F(ProxyTunnel, ConnectTimeoutBoundsTheProxyExchange)
{
    TestProxy proxy(ProxyMode::Silent);
    auto start = std::chrono::steady_clock::now();
    // The TCP connection to the proxy succeeds at once, so the two seconds can only run out while
    // waiting for its reply. The limit of five seconds below leaves room for a slow machine.
    pg_conn* conn = Connect(proxy.Port(), {{"connect_timeout", "2"}});
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(PQstatus(conn), CONNECTION_BAD);
    EXPECT_NE(std::string(PQerrorMessage(conn)).find("timeout expired"), std::string::npos) << PQerrorMessage(conn);
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    PQfinish(conn);
}

TEST_F(ProxyTunnel, ServerNameIsResolvedBeforeTheProxyIsContacted)
{
    TestProxy proxy(ProxyMode::Accept);
    // The .invalid domain is reserved and does not resolve. The empty request list below shows
    // that the failure came before any tunnel was asked for.
    pg_conn* conn = Connect(proxy.Port(), {{"host", "no-such-host.invalid"}});
    EXPECT_EQ(PQstatus(conn), CONNECTION_BAD);
    EXPECT_NE(std::string(PQerrorMessage(conn)).find("could not translate host name \"no-such-host.invalid\""),
              std::string::npos);
    EXPECT_TRUE(proxy.Requests().empty());
    PQfinish(conn);

    // The extra value replaces the valid proxy port that Connect puts in the list.
    pg_conn* noPort = Connect(proxy.Port(), {{"proxyport", "x"}});
    EXPECT_EQ(PQstatus(noPort), CONNECTION_BAD);
    EXPECT_STREQ(PQerrorMessage(noPort), "invalid proxy port number: \"x\"\n");
    PQfinish(noPort);
}

TEST_F(ProxyTunnel, CancelGoesThroughItsOwnTunnel)
{
    TestProxy proxy(ProxyMode::Accept);
    pg_conn* conn = Connect(proxy.Port());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    // Taken before the query starts, because this thread is then blocked in PQexec and the cancel
    // has to come from another one.
    pg_cancel* cancel = PQgetCancel(conn);
    std::thread canceller(
        [&]
        {
            // Gives the query time to reach the server, so that there is something to cancel.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            char errbuf[256];
            EXPECT_EQ(PQcancel(cancel, errbuf, sizeof(errbuf)), 1) << errbuf;
        });
    auto start = std::chrono::steady_clock::now();
    pg_result* res = PQexec(conn, "SELECT pg_sleep(60)");
    auto elapsed = std::chrono::steady_clock::now() - start;
    // The thread uses the cancel object, so it is joined before that object is freed.
    canceller.join();
    PQfreeCancel(cancel);
    // 57014 is the SQLSTATE of a cancelled query. The sleep would last 60 seconds, so ending
    // within two also shows that the cancel arrived.
    EXPECT_STREQ(PQresultErrorField(res, 'C'), "57014");
    EXPECT_LT(elapsed, std::chrono::seconds(2));
    PQclear(res);
    // Only the statement was cancelled; the session and its tunnel must still work.
    EXPECT_EQ(QueryOne(conn, "SELECT 3"), "3");
    PQfinish(conn);
    EXPECT_EQ(proxy.Requests().size(), 2u); // one tunnel for the session, one for the cancel
}

TEST_F(ProxyTunnel, FailedCancelReportsOnlyInItsBuffer)
{
    TestProxy proxy(ProxyMode::Accept);
    pg_conn* conn = Connect(proxy.Port());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    pg_cancel* cancel = PQgetCancel(conn);
    // point the cancel's tunnel at a closed port
    free(conn->proxyport);
    // The port is changed both as text and, below, in the resolved address. The cancel object was
    // made earlier and is still expected to fail, so PQcancel has to see the connection's proxy
    // settings as they are when it is called.
    conn->proxyport = strdup("1");
    ((sockaddr_in*)&conn->proxyaddr.addr)->sin_port = htons(1);
    char errbuf[256];
    EXPECT_EQ(PQcancel(cancel, errbuf, sizeof(errbuf)), 0);
    // rfind with position 0 tests for a prefix. The system's error text that follows is not
    // compared.
    EXPECT_EQ(std::string(errbuf).rfind("PQcancel() -- connect() failed: ", 0), 0u) << errbuf;
    char small[10];
    EXPECT_EQ(PQcancel(cancel, small, sizeof(small)), 0);
    // Ten bytes hold nine characters and the terminator, so the message is cut after "PQcancel(".
    EXPECT_STREQ(small, "PQcancel(");
    EXPECT_EQ(PQstatus(conn), CONNECTION_OK);
    // The connection must show no trace of the failed cancels, neither in its status nor in its
    // message.
    EXPECT_STREQ(PQerrorMessage(conn), "");
    PQfreeCancel(cancel);
    char none[64];
    // A null cancel object is reported as a failure with its own text.
    EXPECT_EQ(PQcancel(nullptr, none, sizeof(none)), 0);
    EXPECT_STREQ(none, "PQcancel() -- no cancel object supplied");
    PQfinish(conn);
}

TEST(ProxyRequest, TextOnTheRequestLineIsChecked)
{
    // A null input means that the option is not set.
    struct Case
    {
        const char* host;
        const char* hostaddr;
        const char* port;
        const char* scheme;
        const char* credentials;
        const char* request; ///< nullptr: refused
    };
    // The accepted rows show that hostaddr wins over host, a missing port becomes 5432, an IPv6
    // address gets brackets and a missing scheme becomes Basic. The six rows with a null request
    // must be refused: a space or line break would change the structure of the request, and a
    // comma is not accepted in a host name.
    const Case cases[] = {
        {"dbhost", "10.1.2.3", "5439", nullptr, nullptr, "CONNECT 10.1.2.3:5439 HTTP/1.1\r\n\r\n"},
        {"dbhost", nullptr, nullptr, nullptr, nullptr, "CONNECT dbhost:5432 HTTP/1.1\r\n\r\n"},
        {nullptr, "::1", "5", nullptr, nullptr, "CONNECT [::1]:5 HTTP/1.1\r\n\r\n"},
        {"dbhost", nullptr, "1", nullptr, "abc", "CONNECT dbhost:1 HTTP/1.1\r\nProxy-Authorization: Basic abc\r\n\r\n"},
        {"db host", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"db\r\nX-Evil: 1", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"a,b", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"dbhost", nullptr, "1 HTTP/1.0", nullptr, nullptr, nullptr},
        {"dbhost", nullptr, nullptr, "Basic\r\n", "abc", nullptr},
        {"dbhost", nullptr, nullptr, nullptr, "abc\r\nX: y", nullptr},
    };
    for (const Case& c : cases)
    {
        PQTest::Conn conn;
        conn->nconnhost = 1;
        // The host entry and the strings below come from calloc and strdup because the record
        // releases them with free when conn goes out of scope. Zeroed memory leaves the fields not
        // set here null.
        conn->connhost = (pg_conn_host*)calloc(1, sizeof(pg_conn_host));
        conn->whichhost = 0;
        conn->connhost[0].host = c.host ? strdup(c.host) : nullptr;
        conn->connhost[0].hostaddr = c.hostaddr ? strdup(c.hostaddr) : nullptr;
        // The type has to agree with the fields above: an address is marked as such even when a
        // name is present too.
        conn->connhost[0].type = c.hostaddr ? CHT_HOST_ADDRESS : CHT_HOST_NAME;
        conn->connhost[0].port = c.port ? strdup(c.port) : nullptr;
        conn->proxyauthtype = c.scheme ? strdup(c.scheme) : nullptr;
        conn->proxycredentials = c.credentials ? strdup(c.credentials) : nullptr;
        PQExpBufferData out, err;
        initPQExpBuffer(&out);
        initPQExpBuffer(&err);
        bool ok = pqBuildProxyRequest(conn.Get(), &out, &err);
        if (c.request)
        {
            EXPECT_TRUE(ok) << err.data;
            EXPECT_STREQ(out.data, c.request);
        }
        else
        {
            EXPECT_FALSE(ok) << (c.host ? c.host : "");
            // A refusal has to leave a reason in err; its wording and the content of out are not
            // compared.
            EXPECT_NE(err.len, 0u);
        }
        termPQExpBuffer(&out);
        termPQExpBuffer(&err);
    }
}

namespace
{
    /// A child process that is stopped (SIGTERM, then waited for) when the
    /// guard ends, on every path out of a test.
    class ChildGuard
    {
    public:
        explicit ChildGuard(pid_t in_pid) : m_pid(in_pid) {}
        ~ChildGuard()
        {
            // A pid of 0 or below is never signalled: kill would take 0 as the caller's process
            // group and -1 as every process it may signal.
            if (m_pid > 0)
            {
                kill(m_pid, SIGTERM);
                int status = 0;
                // Waiting reaps the child, so no zombie stays behind and tinyproxy is gone before
                // the test's earlier objects are destroyed.
                waitpid(m_pid, &status, 0);
            }
        }
        // Two guards for one pid would signal it twice, the second time when the number may
        // already belong to another process.
        ChildGuard(const ChildGuard&) = delete;
        ChildGuard& operator=(const ChildGuard&) = delete;

    private:
        pid_t m_pid;
    };
}

TEST_F(ProxyTunnel, TinyproxyWithBasicAuthentication)
{
    // tinyproxy is a declared dependency (scripts/install-deps.sh)
    ASSERT_EQ(access("/usr/bin/tinyproxy", X_OK), 0) << "tinyproxy is not installed";
    KadroTest::TempDir dir;
    // a free port for tinyproxy
    int port = 0;
    // The listener is closed at once: it serves to learn a free port number, and tinyproxy has to
    // bind that port itself.
    close(PQTest::ListenOnLoopback(1, &port));
    std::string conf = dir.Path() + "/tinyproxy.conf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the child reads it.
    std::ofstream(conf) << "Port " << port << "\nListen 127.0.0.1\nTimeout 60\nMaxClients 10\n"
                        << "Allow 127.0.0.1\nBasicAuth pquser pqpass\nConnectPort " << Server().Port() << "\n"
                        << "LogLevel Critical\n"
                        << (geteuid() == 0 ? "User nobody\nGroup nogroup\n" : "");
    // When the test runs as root, tinyproxy switches to the user nobody, who needs to be able to
    // enter the directory.
    chmod(dir.Path().c_str(), 0755);
    pid_t pid = fork();
    if (pid == 0)
    {
        // The -d option keeps tinyproxy in the foreground, so the pid from fork stays the process
        // that ChildGuard has to stop.
        execl("/usr/bin/tinyproxy", "tinyproxy", "-d", "-c", conf.c_str(), (char*)nullptr);
        // Reached only if execl failed. _exit leaves without running the exit handlers or flushing
        // the buffers inherited from the test process.
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Set up before the next assertion that can return from the test, so the child is stopped on
    // those paths too.
    ChildGuard proxyProcess(pid);
    // wait until it listens
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    bool up = false;
    for (int i = 0; i < 100 && !up; i++)
    {
        // Each attempt uses a new socket, since one whose connect failed should not be reused.
        // With 100 attempts and 50 ms pauses the wait is about five seconds.
        int s = socket(AF_INET, SOCK_STREAM, 0);
        up = connect(s, (sockaddr*)&addr, sizeof(addr)) == 0;
        close(s);
        if (!up)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_TRUE(up) << "tinyproxy did not start";

    // base64 of pquser:pqpass
    // the server ends the sleep itself should the cancel never arrive
    pg_conn* conn =
        Connect(port, {{"proxycredentials", "cHU3l1DaHsBylVHsfi=="}, {"options", "-c statement_timeout=20000"}});
    // Declared before the cancel guard and so destroyed after it; the connection outlives the
    // cancel object.
    std::unique_ptr<pg_conn, void (*)(pg_conn*)> connGuard(conn, PQfinish);
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    EXPECT_EQ(QueryOne(conn, "SELECT 'via tinyproxy'"), "via tinyproxy");

    std::unique_ptr<pg_cancel, void (*)(pg_cancel*)> cancel(PQgetCancel(conn), PQfreeCancel);
    ASSERT_NE(cancel, nullptr);
    // The cancel's own copy of the server address points at a closed port:
    // only the tunnel can carry the request.
    ((sockaddr_in*)&cancel->raddr.addr)->sin_port = htons(1);
    // Written by the canceller thread; -1 means that it has not stored a result yet.
    std::atomic<int> cancelled{-1};
    std::atomic<long> cancelMs{-1};
    std::thread canceller(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            char errbuf[256] = "";
            // Started after the pause, so cancelMs measures PQcancel alone.
            auto start = std::chrono::steady_clock::now();
            cancelled = PQcancel(cancel.get(), errbuf, sizeof(errbuf));
            cancelMs =
                (long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                    .count();
        });
    auto start = std::chrono::steady_clock::now();
    pg_result* res = PQexec(conn, "SELECT pg_sleep(60)");
    auto elapsed = std::chrono::steady_clock::now() - start;
    canceller.join();
    EXPECT_EQ(cancelled, 1);
    EXPECT_LT(cancelMs, 10000);
    EXPECT_STREQ(PQresultErrorField(res, 'C'), "57014");
    // A statement timeout ends a query with 57014 as well, so the code alone does not prove that
    // the cancel worked. Ending within ten seconds does, because the timeout would fire only after
    // twenty.
    EXPECT_LT(elapsed, std::chrono::seconds(10));
    PQclear(res);

    pg_conn* wrong = Connect(port, {{"proxycredentials", "cHX3m5TkAurba95z"}});
    EXPECT_EQ(PQstatus(wrong), CONNECTION_BAD);
    // The prefix stops before the minor version, so HTTP/1.0 and HTTP/1.1 replies both match.
    EXPECT_EQ(std::string(PQerrorMessage(wrong)).rfind("Proxy returned error: HTTP/1.", 0), 0u)
        << PQerrorMessage(wrong);
    // tinyproxy answers 401 rather than 407
    EXPECT_NE(std::string(PQerrorMessage(wrong)).find(" 40"), std::string::npos) << PQerrorMessage(wrong);
    PQfinish(wrong);
}

TEST(ProxyRequest, ProxyNameThatDoesNotResolveIsNamed)
{
    // Uses no fixture because no server is needed: the attempt has to fail while the proxy's name
    // is being looked up.
    pg_conn* conn = PQTest::ConnectWithOptions({{"host", "127.0.0.1"},
                                                {"port", "5432"},
                                                {"user", "u"},
                                                {"sslmode", "disable"},
                                                {"proxyhost", "no-such-proxy.invalid"},
                                                {"proxyport", "3128"}},
                                               {}, 0);
    EXPECT_EQ(PQstatus(conn), CONNECTION_BAD);
    // Only the start is compared, as the resolver's own text follows it.
    EXPECT_EQ(std::string(PQerrorMessage(conn))
                  .rfind("could not translate proxy host name \"no-such-proxy.invalid\" "
                         "to address: ",
                         0),
              0u)
        << PQerrorMessage(conn);
    PQfinish(conn);
}
