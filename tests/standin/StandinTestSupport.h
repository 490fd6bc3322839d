#ifndef KADRO_TESTS_STANDIN_STANDINTESTSUPPORT_H
#define KADRO_TESTS_STANDIN_STANDINTESTSUPPORT_H

// Helpers of the stand-in's tests: raw protocol bytes over a socket with
// deadlines, a stand-in process of a test's own, and protocol-client
// connections through a stand-in.

#include "ProtocolClient/PQClient.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace StandinTest
{
    /// The throwaway server every live test of the stand-in shares.
    inline KadroTest::PgServer& Server()
    {
        return KadroTest::PgServer::Shared();
    }

    inline const uint8_t* Bytes(const std::string& in_s)
    {
        return reinterpret_cast<const uint8_t*>(in_s.data());
    }

    using KeyValues = std::vector<std::pair<std::string, std::string>>;

    /// Counts into *in_count the application data records a TLS 1.3 connection receives
    /// (their inner type tells them from post-handshake messages).
    inline void CountRecordsReceived(SSL* io_ssl, int* in_count)
    {
        SSL_set_msg_callback_arg(io_ssl, in_count);
        SSL_set_msg_callback(io_ssl,
                             [](int in_write, int, int in_type, const void* in_buf, size_t in_len, SSL*, void* in_arg)
                             {
                                 if (!in_write && in_type == SSL3_RT_INNER_CONTENT_TYPE && in_len == 1 &&
                                     *static_cast<const unsigned char*>(in_buf) == SSL3_RT_APPLICATION_DATA)
                                     ++*static_cast<int*>(in_arg);
                             });
    }

    struct ConnCloser
    {
        void operator()(pg_conn* in_conn) const { PQfinish(in_conn); }
    };
    struct ResultClearer
    {
        void operator()(pg_result* in_res) const { PQclear(in_res); }
    };
    using ConnPtr = std::unique_ptr<pg_conn, ConnCloser>;
    using ResultPtr = std::unique_ptr<pg_result, ResultClearer>;

    inline std::string Int32(uint32_t in_v)
    {
        const uint32_t n = htonl(in_v);
        return std::string(reinterpret_cast<const char*>(&n), 4);
    }

    inline std::string Int16(uint16_t in_v)
    {
        const uint16_t n = htons(in_v);
        return std::string(reinterpret_cast<const char*>(&n), 2);
    }

    /// A protocol message: type, length, body.
    inline std::string Message(char in_type, const std::string& in_body)
    {
        return std::string(1, in_type) + Int32(uint32_t(in_body.size() + 4)) + in_body;
    }

    /// A first packet: length, code, then the given bytes.
    inline std::string Packet(uint32_t in_code, const std::string& in_rest = std::string())
    {
        return Int32(uint32_t(in_rest.size() + 8)) + Int32(in_code) + in_rest;
    }

    /// Start-up parameters as NUL-terminated pairs and the final NUL.
    inline std::string Parameters(const KeyValues& in_pairs)
    {
        std::string out;
        for (const auto& p : in_pairs)
            out += p.first + '\0' + p.second + '\0';
        return out + '\0';
    }

    /// A field of an ErrorResponse body, or "" when it has none.
    inline std::string ErrorField(const std::string& in_body, char in_code)
    {
        size_t pos = 0;
        while (pos < in_body.size() && in_body[pos] != '\0')
        {
            const char code = in_body[pos++];
            const size_t end = in_body.find('\0', pos);
            if (end == std::string::npos)
                return "";
            if (code == in_code)
                return in_body.substr(pos, end - pos);
            pos = end + 1;
        }
        return "";
    }

    /// A plain socket to 127.0.0.1 that speaks raw bytes; every wait has a limit.
    class RawClient
    {
    public:
        struct Reply
        {
            char type = 0; ///< 0: the peer closed; -1: nothing came in time
            std::string body;
        };

        explicit RawClient(int in_port)
        {
            m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(uint16_t(in_port));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
                throw std::runtime_error("cannot connect to port " + std::to_string(in_port));
        }
        ~RawClient() { Close(); }
        RawClient(const RawClient&) = delete;
        RawClient& operator=(const RawClient&) = delete;

        int Fd() const { return m_fd; }

        void Close()
        {
            if (m_fd >= 0)
                close(m_fd);
            m_fd = -1;
        }

        /// Closes with a reset instead of an orderly end, as a killed process does
        /// when unread data is left.
        void Reset()
        {
            linger l{1, 0};
            setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            Close();
        }

        bool Send(const std::string& in_bytes)
        {
            size_t done = 0;
            while (done < in_bytes.size())
            {
                const ssize_t n = send(m_fd, in_bytes.data() + done, in_bytes.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                done += size_t(n);
            }
            return true;
        }

        /// Exactly in_size bytes, or fewer when the peer closed or time ran out.
        std::string ReadBytes(size_t in_size, int in_timeoutMs = 10000)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(in_timeoutMs);
            std::string out;
            while (out.size() < in_size)
            {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                        .count();
                pollfd p{m_fd, POLLIN, 0};
                if (left <= 0 || poll(&p, 1, int(left)) <= 0)
                    break;
                char buffer[65536];
                const ssize_t n = recv(m_fd, buffer, std::min(sizeof buffer, in_size - out.size()), 0);
                if (n <= 0)
                {
                    m_closed = true;
                    break;
                }
                out.append(buffer, size_t(n));
            }
            return out;
        }

        Reply Read(int in_timeoutMs = 10000)
        {
            Reply reply;
            const std::string header = ReadBytes(5, in_timeoutMs);
            if (header.size() < 5)
            {
                reply.type = m_closed ? 0 : -1;
                return reply;
            }
            uint32_t length = 0;
            std::memcpy(&length, header.data() + 1, 4);
            length = ntohl(length);
            reply.body = ReadBytes(length - 4, in_timeoutMs);
            reply.type = reply.body.size() == length - 4 ? header[0] : char(m_closed ? 0 : -1);
            return reply;
        }

        /// True when the peer closes within the time (whatever it sends first is dropped).
        bool ClosedByPeer(int in_timeoutMs = 10000)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(in_timeoutMs);
            while (std::chrono::steady_clock::now() < deadline)
            {
                ReadBytes(1 << 20, 200);
                if (m_closed)
                    return true;
            }
            return false;
        }

    private:
        int m_fd = -1;
        bool m_closed = false;
    };

    /// A stand-in of the test's own in front of the shared server, stopped (and
    /// its exit status checked: 0 means no leak and no crash under the sanitizers)
    /// by Stop or the destructor.
    class StandinProcess
    {
    public:
        StandinProcess(const KadroTest::PgServer& in_server, const std::vector<std::string>& in_args,
                       const std::string& in_upstreamPort = std::string())
        {
            m_log = m_dir.Path() + "/standin.log";
            std::vector<std::string> argv = {KADRO_STANDIN_BINARY,
                                             "--server-host",
                                             in_server.Host(),
                                             "--server-port",
                                             in_upstreamPort.empty() ? std::to_string(in_server.Port())
                                                                     : in_upstreamPort,
                                             "--lookup-user",
                                             "standin_lookup",
                                             "--lookup-host",
                                             in_server.Get("KADRO_PG_SOCKET_DIR"),
                                             "--lookup-port",
                                             std::to_string(in_server.Port())};
            argv.insert(argv.end(), in_args.begin(), in_args.end());
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(&a[0]);
            args.push_back(nullptr);

            int out[2];
            if (pipe2(out, O_CLOEXEC) != 0)
                throw std::runtime_error("pipe failed");
            // Forked rather than spawned, so that the stand-in ends with this
            // thread even when the test program dies without its destructors.
            const int logFd = open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            const pid_t parent = getpid();
            m_pid = fork();
            if (m_pid == 0)
            {
                prctl(PR_SET_PDEATHSIG, SIGTERM);
                if (getppid() != parent)
                    _exit(127);
                dup2(nullFd, 0);
                dup2(out[1], 1);
                dup2(logFd, 2);
                execv(args[0], args.data());
                _exit(127);
            }
            close(logFd);
            close(nullFd);
            close(out[1]);
            if (m_pid < 0)
            {
                close(out[0]);
                throw std::runtime_error("cannot start the stand-in");
            }
            // The first line names the port.
            std::string line;
            for (;;)
            {
                pollfd p{out[0], POLLIN, 0};
                char c;
                if (poll(&p, 1, 30000) <= 0 || read(out[0], &c, 1) != 1)
                    break;
                if (c == '\n')
                    break;
                line += c;
            }
            close(out[0]);
            const std::string key = "KADRO_STANDIN_PORT=";
            if (line.compare(0, key.size(), key) != 0)
            {
                Stop();
                throw std::runtime_error("the stand-in did not start:\n" + Log());
            }
            m_port = std::atoi(line.c_str() + key.size());
        }

        ~StandinProcess()
        {
            const int status = Stop();
            EXPECT_EQ(status, 0) << Log();
        }

        StandinProcess(const StandinProcess&) = delete;
        StandinProcess& operator=(const StandinProcess&) = delete;

        int Port() const { return m_port; }
        pid_t Pid() const { return m_pid; }

        std::string Log() const
        {
            std::ifstream in(m_log);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }

        /// Stops the stand-in with SIGTERM and answers its exit status (128 +
        /// signal when a signal ended it).
        int Stop()
        {
            if (m_pid <= 0)
                return m_status;
            kill(m_pid, SIGTERM);
            int status = 0;
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR)
            {
            }
            m_pid = -1;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_status;
        }

    private:
        KadroTest::TempDir m_dir;
        std::string m_log;
        pid_t m_pid = -1;
        int m_port = 0;
        int m_status = -1;
    };

    /// True once the process is gone, or a zombie nobody reaps (a process started
    /// by a script that has ended may stay one in a container); waits up to 10 s.
    inline bool ProcessEnded(int in_pid)
    {
        for (int i = 0; i < 200; ++i)
        {
            if (kill(in_pid, 0) == -1 && errno == ESRCH)
                return true;
            std::ifstream stat("/proc/" + std::to_string(in_pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const size_t close = text.rfind(')');
            if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z')
                return true;
            usleep(50000);
        }
        return false;
    }

    /// What the driver always sends, over TLS verify-full to localhost.
    inline KeyValues DriverKeywords(const KadroTest::PgServer& in_server, int in_port)
    {
        return {{"host", "localhost"},
                {"port", std::to_string(in_port)},
                {"dbname", in_server.Database()},
                {"user", "scram_user"},
                {"password", "scram-pass"},
                {"sslmode", "verify-full"},
                {"sslrootcert", in_server.CaFile()},
                {"connect_timeout", "20"},
                {"options", "-c extra_float_digits=2"},
                {"client_protocol_version", "1"},
                {"driver_version", "1.4.27.1000"},
                {"os_version", "Linux test"},
                {"plugin_name", "none"}};
    }

    /// Connects with the keywords, replacing or adding the extra ones.
    inline ConnPtr Connect(KeyValues in_keywords, const KeyValues& in_extra = {})
    {
        for (const auto& e : in_extra)
        {
            bool replaced = false;
            for (auto& k : in_keywords)
            {
                if (k.first == e.first)
                {
                    k.second = e.second;
                    replaced = true;
                }
            }
            if (!replaced)
                in_keywords.push_back(e);
        }
        std::vector<const char*> keys;
        std::vector<const char*> values;
        for (const auto& k : in_keywords)
        {
            keys.push_back(k.first.c_str());
            values.push_back(k.second.c_str());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        return ConnPtr(PQconnectdbParams(keys.data(), values.data(), 0));
    }

    /// Runs a statement that must succeed (a setup step).
    inline void Exec(pg_conn* in_conn, const std::string& in_sql)
    {
        ResultPtr res(PQexec(in_conn, in_sql.c_str()));
        const ResultStatusType status = PQresultStatus(res.get());
        ASSERT_TRUE(status == RESULT_COMMAND_DONE || status == RESULT_ROWS)
            << in_sql << ": " << PQerrorMessage(in_conn);
    }
}

#endif
