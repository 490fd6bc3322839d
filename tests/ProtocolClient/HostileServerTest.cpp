// Servers that never stop talking or never answer: each connect or cancel must
// end within its time limit with a clear message, whatever the peer sends.
// The time bounds here only prove that the call ended; speed is measured in
// bench/ProtocolClient.

#include "PQTestPeer.h"
#include "ProtocolClient/PQClient.h"
#include "Scram.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace PQTest;

namespace
{
    using Clock = std::chrono::steady_clock;

    /// A loopback server that runs a script on each connection it accepts,
    /// one connection after the other. Scripts stop when the client leaves or
    /// the server is destroyed.
    class ScriptedServer
    {
    public:
        using Script = std::function<void(ScriptedServer&, int in_fd, int in_index)>;

        // The thread starts in the body, not in the initialiser list: m_stop, m_mutex and
        // m_recorded are declared after m_thread and must exist before Run uses them.
        explicit ScriptedServer(Script in_script) : m_script(std::move(in_script))
        {
            m_listen = ListenOnLoopback(8, &m_port);
            m_thread = std::thread([this] { Run(); });
        }
        ~ScriptedServer()
        {
            // The flag comes first so that a script between two sends, or Run between two
            // connections, sees it; the shutdown then wakes a waiting accept4. A script blocked in
            // a send or read is freed when the client leaves, which is why tests declare the
            // server before the connection: the connection is destroyed first.
            m_stop = true;
            shutdown(m_listen, SHUT_RDWR);
            close(m_listen);
            m_thread.join();
        }
        ScriptedServer(const ScriptedServer&) = delete;
        ScriptedServer& operator=(const ScriptedServer&) = delete;

        int Port() const { return m_port; }
        // For scripts with a wait loop of their own, which have to end before the destructor's
        // join can return.
        bool Stopping() const { return m_stop; }

        /// Waits (bounded) until the socket is readable.
        static bool Readable(int in_fd, int in_ms = 10000)
        {
            pollfd p{in_fd, POLLIN, 0};
            // A hang-up or socket error also makes poll return 1, so true can mean that the next
            // recv reports the end. A timeout or a failed poll gives false.
            return poll(&p, 1, in_ms) == 1;
        }

        // The wait limit applies to each piece, not to the whole: a client that keeps sending a
        // little can take longer than 10 seconds in total. On false, out_data holds what had
        // arrived.
        static bool ReadExactly(int in_fd, std::string& out_data, size_t in_len)
        {
            out_data.clear();
            while (out_data.size() < in_len)
            {
                char buf[4096];
                if (!Readable(in_fd))
                {
                    return false;
                }
                ssize_t n = recv(in_fd, buf, std::min(sizeof(buf), in_len - out_data.size()), 0);
                if (n <= 0)
                {
                    return false;
                }
                out_data.append(buf, static_cast<size_t>(n));
            }
            return true;
        }

        // Reads a number in network byte order. The caller must make sure that 4 bytes exist from
        // in_pos on; memcpy is used because that position need not be aligned.
        static uint32_t Int32At(const std::string& in_data, size_t in_pos)
        {
            uint32_t v;
            memcpy(&v, in_data.data() + in_pos, 4);
            return ntohl(v);
        }

        /// The start-up packet (TLS requests refused); false when the client left.
        static bool ReadStartup(int in_fd)
        {
            // A client that asks for TLS sends two packets. The first is answered with 'N' and the
            // loop goes on to read the start-up proper, whose contents are dropped.
            for (;;)
            {
                std::string len;
                std::string body;
                if (!ReadExactly(in_fd, len, 4) || !ReadExactly(in_fd, body, Int32At(len, 0) - 4))
                {
                    return false;
                }
                if (body != std::string("\x04\xd2\x16\x2f", 4))
                {
                    return true;
                }
                send(in_fd, "N", 1, MSG_NOSIGNAL);
            }
        }

        /// A typed message of the client.
        static bool ReadMessage(int in_fd, std::string& out_body)
        {
            std::string head;
            // The length follows the type byte, hence position 1, and counts its own 4 bytes,
            // which have already been read with the head.
            return ReadExactly(in_fd, head, 5) && ReadExactly(in_fd, out_body, Int32At(head, 1) - 4);
        }

        // A single send may take just part of a large text, so it repeats from where the last one
        // stopped. It blocks while the client does not read, and gives false once the client is
        // gone.
        static bool Send(int in_fd, const std::string& in_bytes)
        {
            size_t sent = 0;
            while (sent < in_bytes.size())
            {
                ssize_t n = send(in_fd, in_bytes.data() + sent, in_bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                {
                    return false;
                }
                sent += static_cast<size_t>(n);
            }
            return true;
        }

        /// Sends what in_next gives until the client leaves (or the server stops).
        void Stream(int in_fd, const std::function<std::string()>& in_next)
        {
            // The flag is looked at between chunks only; a send blocked on a full socket buffer
            // ends when the client reads or closes.
            while (!m_stop && Send(in_fd, in_next()))
            {
            }
        }

        /// Bytes the scripts kept for the test to look at.
        void Record(const std::string& in_bytes)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_recorded.push_back(in_bytes);
        }
        std::vector<std::string> Recorded()
        {
            // Hands out a copy, so the test can look through it without the lock while a script
            // may still add to the list.
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_recorded;
        }

    private:
        void Run()
        {
            // Counts accepted connections from 0. SessionThenCancel relies on this to tell the
            // session from the cancels that follow it.
            for (int index = 0; !m_stop; index++)
            {
                int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                {
                    return;
                }
                // Runs on the server thread and blocks further accepts until it returns. The
                // descriptor is closed here, so a script returns to end the connection and need
                // not close it.
                m_script(*this, fd, index);
                close(fd);
            }
        }

        Script m_script;
        int m_listen = -1;
        int m_port = 0;
        // Written by the thread that destroys the server and read by the server thread, hence
        // atomic.
        std::atomic<bool> m_stop{false};
        std::thread m_thread;
        std::mutex m_mutex;
        std::vector<std::string> m_recorded;
    };

    std::string AuthOk()
    {
        return Msg('R').I32(0).Bytes();
    }

    /// Connects to the scripted server with the options given (sslmode
    /// disable); the time it took goes to *out_elapsed.
    pg_conn* ConnectTo(int in_port, const std::vector<std::pair<std::string, std::string>>& in_extra,
                       Clock::duration* out_elapsed)
    {
        auto start = Clock::now();
        pg_conn* conn = ConnectWithOptions(
            {{"host", "127.0.0.1"}, {"port", std::to_string(in_port)}, {"user", "u"}, {"sslmode", "disable"}}, in_extra,
            0);
        *out_elapsed = Clock::now() - start;
        return conn;
    }

    using PQTest::ConnPtr;
}

TEST(HostileServer, EndlessErrorTextDuringStartupEndsTheConnect)
{
    // An 'E' whose length is out of range is a protocol-2 error text; this one
    // never ends.
    ScriptedServer server(
        [](ScriptedServer& io_server, int in_fd, int)
        {
            if (!ScriptedServer::ReadStartup(in_fd))
            {
                return;
            }
            std::string head("E\x7f\xff\xff\xff", 5);
            ScriptedServer::Send(in_fd, head);
            // Contains no zero byte, so the text never reaches its end. Four chunks make 32768
            // bytes, which is already past the 30000 that the message names.
            const std::string chunk(8192, 'x');
            io_server.Stream(in_fd, [&] { return chunk; });
        });
    // An empty value sets no time limit. With and without one the size limit must stop the client,
    // so both rounds expect the same message.
    for (const char* timeout : {"", "5"})
    {
        SCOPED_TRACE(std::string("connect_timeout ") + timeout);
        Clock::duration elapsed;
        ConnPtr conn(ConnectTo(server.Port(), {{"connect_timeout", timeout}}, &elapsed));
        EXPECT_EQ(PQstatus(conn.get()), CONNECTION_BAD);
        EXPECT_STREQ(PQerrorMessage(conn.get()), "error message from server has no end within 30000 bytes\n");
        EXPECT_LT(elapsed, std::chrono::seconds(10));
    }
}

TEST(HostileServer, EndlessParameterStatusDuringStartupEndsTheConnect)
{
    struct Case
    {
        const char* what;
        bool newNames;       ///< every message names a new parameter
        const char* timeout; ///< connect_timeout
        const char* message;
    };
    const Case cases[] = {
        // the list is full long before any time limit
        {"new names without a time limit", true, "", "server sent too many parameter status messages\n"},
        // data is always waiting, yet the deadline holds
        {"one name over and over", false, "2", "timeout expired\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The script keeps a reference to the current case, so the server is created inside the
        // loop and destroyed before the case changes.
        ScriptedServer server(
            [&c](ScriptedServer& io_server, int in_fd, int)
            {
                if (!ScriptedServer::ReadStartup(in_fd) || !ScriptedServer::Send(in_fd, AuthOk()))
                {
                    return;
                }
                // Lives across batches, so new names never repeat: the first batch brings p0 to
                // p99, the second starts at p100. In the other case the name stays "p" and only
                // its value changes.
                long n = 0;
                io_server.Stream(in_fd,
                                 [&]
                                 {
                                     std::string batch;
                                     for (int i = 0; i < 100; i++, n++)
                                     {
                                         batch +=
                                             ParameterStatus(c.newNames ? "p" + std::to_string(n) : std::string("p"),
                                                             std::to_string(n));
                                     }
                                     return batch;
                                 });
            });
        Clock::duration elapsed;
        ConnPtr conn(ConnectTo(server.Port(), {{"connect_timeout", c.timeout}}, &elapsed));
        EXPECT_EQ(PQstatus(conn.get()), CONNECTION_BAD);
        EXPECT_STREQ(PQerrorMessage(conn.get()), c.message);
        EXPECT_LT(elapsed, std::chrono::seconds(10));
    }
}

TEST(HostileServer, DataRowBeforeAnyDescriptionFailsTheStartup)
{
    ScriptedServer server(
        [](ScriptedServer&, int in_fd, int)
        {
            if (ScriptedServer::ReadStartup(in_fd))
            {
                ScriptedServer::Send(in_fd, AuthOk() + DataRow({"stray"}) + ReadyForQuery());
                std::string rest;
                // Waits for the client to react. If the script returned at once, the closed socket
                // could be reported in place of the misplaced row.
                ScriptedServer::ReadMessage(in_fd, rest);
            }
        });
    Clock::duration elapsed;
    ConnPtr conn(ConnectTo(server.Port(), {}, &elapsed));
    EXPECT_EQ(PQstatus(conn.get()), CONNECTION_BAD);
    EXPECT_STREQ(PQerrorMessage(conn.get()),
                 "server sent data (\"D\" message) without prior row description (\"T\" message)\n");
}

TEST(HostileServer, HugeScramIterationCountEndsAtTheConnectTimeout)
{
    ScriptedServer server(
        [](ScriptedServer&, int in_fd, int)
        {
            // Offers a single login mechanism; the empty string ends the list.
            if (!ScriptedServer::ReadStartup(in_fd) ||
                !ScriptedServer::Send(in_fd, Msg('R').I32(10).Str("SCRAM-SHA-256").Str("").Bytes()))
            {
                return;
            }
            std::string initial;
            if (!ScriptedServer::ReadMessage(in_fd, initial))
            {
                return;
            }
            // The nonce is the last part of the client's first message, so the rest of the text
            // after "r=" is the nonce.
            std::string nonce = initial.substr(initial.find("r=") + 2);
            // The reply's nonce must begin with the client's own, or the client would refuse it
            // before computing anything; "srv" is the server's share. With 2147483647 rounds the
            // key cannot be finished within the 2 seconds allowed.
            ScriptedServer::Send(in_fd, Msg('R').I32(11).Raw("r=" + nonce + "srv,s=c2FsdHNhbHQ=,i=2147483647").Bytes());
            // the client computes; it leaves when its time is up
            std::string rest;
            // Keeps the socket open meanwhile, so that the client's own deadline ends the attempt
            // and not a lost connection.
            ScriptedServer::ReadMessage(in_fd, rest);
        });
    Clock::duration elapsed;
    ConnPtr conn(ConnectTo(server.Port(), {{"password", "pw"}, {"connect_timeout", "2"}}, &elapsed));
    EXPECT_EQ(PQstatus(conn.get()), CONNECTION_BAD);
    EXPECT_STREQ(PQerrorMessage(conn.get()), "timeout expired\n");
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST(HostileServer, SaltedPasswordStopsAtItsDeadline)
{
    uint8_t out[SCRAM_KEY_LEN];
    // A fill other than zero shows that the function really clears the buffer: untouched bytes
    // would still be 0xAA.
    memset(out, 0xAA, sizeof(out));
    auto start = Clock::now();
    // The deadline lies one second in the past, so the function has to look at the clock during
    // its rounds and not just after the last one.
    EXPECT_EQ(scram_SaltedPasswordBefore("pw", "salt", 4, 2147483647, time(nullptr) - 1, out), HiOutcome::TimedOut);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    // nothing of a half-done key is left behind
    for (uint8_t b : out)
    {
        EXPECT_EQ(b, 0);
    }
}

namespace
{
    /// A server for a cancel test: the first connection is a session that
    /// stays open; later ones (the cancels) are recorded and then answered by
    /// in_cancelScript.
    ScriptedServer::Script SessionThenCancel(std::function<void(ScriptedServer&, int)> in_cancelScript)
    {
        // The handler is captured by copy because the returned script outlives this call.
        return [in_cancelScript](ScriptedServer& io_server, int in_fd, int in_index)
        {
            if (in_index == 0)
            {
                // Process 4242 and key 99 are what a cancel for this session has to repeat.
                if (ScriptedServer::ReadStartup(in_fd) &&
                    ScriptedServer::Send(in_fd, AuthOk() + Msg('K').I32(4242).I32(99).Bytes() + ReadyForQuery()))
                {
                    // Connections are served one after the other, so a cancel waits in the listen
                    // queue until this loop ends. That happens after 200 ms without a message,
                    // when the client leaves, or when the server stops.
                    while (!io_server.Stopping() && ScriptedServer::Readable(in_fd, 200))
                    {
                        std::string body;
                        if (!ScriptedServer::ReadMessage(in_fd, body))
                        {
                            return;
                        }
                    }
                }
                return;
            }
            std::string request;
            // A cancel request has a fixed size: length, request code, process number and key, 4
            // bytes each. It is recorded only when complete, but the cancel script runs either
            // way.
            if (ScriptedServer::ReadExactly(in_fd, request, 16))
            {
                io_server.Record(request);
            }
            in_cancelScript(io_server, in_fd);
        };
    }
}

TEST(HostileServer, CancelEndsWhileTheServerKeepsSending)
{
    ScriptedServer server(SessionThenCancel(
        [](ScriptedServer& io_server, int in_fd)
        {
            const std::string chunk(4096, 'z');
            io_server.Stream(in_fd, [&] { return chunk; });
        }));
    Clock::duration elapsed;
    ConnPtr conn(ConnectTo(server.Port(), {}, &elapsed));
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    pg_cancel* cancel = PQgetCancel(conn.get());
    ASSERT_NE(cancel, nullptr);
    char errbuf[256] = "";
    auto start = Clock::now();
    // The request counts as delivered, hence 1, although the server answers with a stream that has
    // no end. What it sends must neither fail the call nor hold it.
    EXPECT_EQ(PQcancel(cancel, errbuf, sizeof(errbuf)), 1) << errbuf;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    PQfreeCancel(cancel);
    auto requests = server.Recorded();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(ScriptedServer::Int32At(requests[0], 0), 16u);
    // The request code for a cancel, 1234 * 65536 + 5678, stands where a start-up packet has its
    // protocol version.
    EXPECT_EQ(ScriptedServer::Int32At(requests[0], 4), 80877102u);
    EXPECT_EQ(ScriptedServer::Int32At(requests[0], 8), 4242u);
    EXPECT_EQ(ScriptedServer::Int32At(requests[0], 12), 99u);
}

TEST(HostileServer, CancelConnectEndsAtTheConnectTimeout)
{
    // The cancel script stays empty because the cancel is sent to another address below; this
    // server only provides the session.
    ScriptedServer server(SessionThenCancel([](ScriptedServer&, int) {}));
    Clock::duration elapsed;
    ConnPtr conn(ConnectTo(server.Port(), {{"connect_timeout", "2"}}, &elapsed));
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());

    // A listener whose backlog is full: a new connect to it never completes.
    int backlogPort = 0;
    int full = ListenOnLoopback(0, &backlogPort);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(backlogPort));
    std::vector<int> fillers;
    for (int i = 0; i < 4; i++)
    {
        // Non-blocking, because those connects that no longer fit into the queue stay pending and
        // would otherwise hang the test here.
        int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        (void)!connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        // Kept open until the cancel is over; closing one early could make room in the queue and
        // let the cancel through.
        fillers.push_back(s);
    }
    // Gives the kernel time to settle the connects, so that the queue is full before the cancel
    // starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    pg_cancel* cancel = PQgetCancel(conn.get());
    ASSERT_NE(cancel, nullptr);
    // Redirects the cancel to the full listener. The length has to be set along with the address,
    // as both are used for the connect.
    memcpy(&cancel->raddr.addr, &addr, sizeof(addr));
    cancel->raddr.salen = sizeof(addr);
    char errbuf[256] = "";
    auto start = Clock::now();
    EXPECT_EQ(PQcancel(cancel, errbuf, sizeof(errbuf)), 0);
    auto took = Clock::now() - start;
    // Shows that the call waited for its limit: an address that refused the connect would have
    // failed at once.
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(10));
    // A search limited to position 0 tests for the prefix. The text after it comes from the system
    // and is left open.
    EXPECT_EQ(std::string(errbuf).rfind("PQcancel() -- connect() failed: ", 0), 0u) << errbuf;
    PQfreeCancel(cancel);
    for (int s : fillers)
    {
        close(s);
    }
    close(full);
}

// A connection reset while rows of the answer still sit unread in the input buffer: the command
// fails with the lost connection, and what was left of its answer is dropped without notices that
// a message "arrived from server while idle".
TEST(HostileServer, RowsLeftByAResetConnectionRaiseNoIdleNotices)
{
    // Lets the test wait until the script has reset the connection. It is also fulfilled when the
    // script fails early, so the test does not sit out its 10 seconds. A promise takes one value,
    // so this server is meant for a single connection.
    std::promise<void> resetSent;
    std::future<void> reset = resetSent.get_future();
    ScriptedServer server(
        [&](ScriptedServer&, int in_fd, int)
        {
            std::string query;
            if (!ScriptedServer::ReadStartup(in_fd) ||
                !ScriptedServer::Send(in_fd, AuthOk() + Msg('K').I32(7).I32(8).Bytes() + ReadyForQuery()) ||
                !ScriptedServer::ReadMessage(in_fd, query))
            {
                resetSent.set_value();
                return;
            }
            // Some 40 KB of rows, read by the client in one go, then a reset.
            std::string rows = RowDescription({Col("v")}, false);
            // Each row takes 1 + 4 + 2 + 4 + 200 = 211 bytes: type, length, column count, value
            // length and value. 190 of them make 40090 bytes. No completion message follows, so
            // the answer is cut off in the middle.
            for (int i = 0; i < 190; i++)
            {
                rows += DataRow({std::string(200, 'r')});
            }
            ScriptedServer::Send(in_fd, rows);
            // A second descriptor for the same socket lets the script choose the moment of the
            // last close, although Run closes in_fd only after the script returns.
            const int last = dup(in_fd);
            // Lingering switched on with a time of 0 makes the last close send a reset in place of
            // an orderly end.
            linger abort{1, 0};
            setsockopt(last, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
            // The script's own descriptor goes to /dev/null; closing the last one resets.
            const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
            // Replaces the socket under the same number, so in_fd stays valid for Run to close.
            // Closing it here instead would free the number, and Run could then close a descriptor
            // that another thread had just been given.
            dup2(null, in_fd);
            close(null);
            close(last);
            resetSent.set_value();
        });
    Clock::duration elapsed;
    ConnPtr conn(ConnectTo(server.Port(), {}, &elapsed));
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    std::vector<std::string> notices;
    // The processor is a plain function pointer, so the lambda can capture nothing and reaches the
    // vector through the void pointer.
    PQsetNoticeProcessor(
        conn.get(),
        [](void* io_notices, const char* in_text)
        { static_cast<std::vector<std::string>*>(io_notices)->push_back(in_text); },
        &notices);
    // Only sends. The rows are read by the first PQgetResult, which the test holds back until the
    // reset has arrived.
    ASSERT_EQ(PQsendQuery(conn.get(), "select v"), 1);
    ASSERT_EQ(reset.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The reset has arrived when the socket reports it.
    pollfd waitFd{PQsocket(conn.get()), POLLIN, 0};
    auto const end = Clock::now() + std::chrono::seconds(5);
    // While unread rows wait, poll returns at once with POLLIN, so the loop looks for the error or
    // hang-up bit, which poll reports even though it was not asked for.
    while (0 == (waitFd.revents & (POLLERR | POLLHUP)) && Clock::now() < end)
    {
        poll(&waitFd, 1, 100);
    }
    int results = 0;
    // The limit of 1000 ends the test if the client kept producing results for the lost
    // connection.
    for (pg_result* result = PQgetResult(conn.get()); result != nullptr && results < 1000;
         result = PQgetResult(conn.get()))
    {
        PQclear(result);
        results++;
    }
    // With the command over, the client counts as idle. Another read gives any leftover rows a
    // chance to be handled in that state, which is where the unwanted notices would arise.
    PQconsumeInput(conn.get());
    EXPECT_EQ(PQgetResult(conn.get()), nullptr);
    EXPECT_EQ(PQstatus(conn.get()), CONNECTION_BAD);
    // The text after the check is evaluated only when it fails, and then the list has at least one
    // entry, so front() is valid.
    EXPECT_TRUE(notices.empty()) << notices.size() << " notices, the first: " << notices.front();
}

// A cancel socket whose server streams bytes without end holds the cancel request no longer than
// connect_timeout, as it holds a connect.
TEST(HostileServer, ACancelToACancelSocketThatStreamsEndsAtTheConnectTimeout)
{
    ScriptedServer server(SessionThenCancel([](ScriptedServer&, int) {}));
    Clock::duration elapsed;
    ConnPtr conn(ConnectTo(server.Port(), {{"connect_timeout", "2"}}, &elapsed));
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    int port = 0;
    const int listener = ListenOnLoopback(8, &port);
    std::atomic<bool> stop{false};
    std::thread streamer(
        [&]
        {
            // Takes one connection, the cancel. It needs a thread of its own because PQcancel
            // blocks the test thread while the bytes stream in.
            const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            const std::string chunk(4096, 'z');
            // Ends when the client closes its socket and the send fails, or when the test sets the
            // flag.
            while (!stop && fd >= 0 && send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0)
            {
            }
            if (fd >= 0)
            {
                close(fd);
            }
        });
    pg_cancel* cancel = PQgetCancel(conn.get());
    ASSERT_NE(cancel, nullptr);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // The cancel goes to the streaming listener, while the 2 second limit still comes from the
    // connection it was made from.
    memcpy(&cancel->raddr.addr, &addr, sizeof(addr));
    cancel->raddr.salen = sizeof(addr);
    char errbuf[256] = "";
    const auto start = Clock::now();
    // The connect and the request succeed, so running into the limit while waiting for the server
    // to close still gives 1. In the test with the full queue no connect came about, and the
    // result there is 0.
    EXPECT_EQ(PQcancel(cancel, errbuf, sizeof(errbuf)), 1) << errbuf;
    const auto took = Clock::now() - start;
    // The two bounds enclose the limit of 2 seconds: the call must wait for the server to close,
    // but not beyond its time.
    EXPECT_GE(took, std::chrono::milliseconds(1500));
    EXPECT_LT(took, std::chrono::milliseconds(3500));
    stop = true;
    PQfreeCancel(cancel);
    // The thread uses the listener, the flag and the chunk loop until it ends, so it is joined
    // before the listener is closed.
    streamer.join();
    close(listener);
}
