/*
 * Listens on the loopback address and runs each accepted connection as a Session on its own
 * thread. Run polls the listening socket and the stop descriptor; between waits it joins finished
 * threads and has the catalog look-up drop its idle connections. The listening thread alone
 * touches m_workers and m_nextId, while m_active is shared with the session threads under m_lock.
 * Open must succeed before Run, and Run closes the socket, so it serves once per Open.
 */
#include "Listener.h"

#include "Log.h"
#include "Net.h"
#include "Wire.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace Kadro
{
    namespace Standin
    {
        namespace
        {
            // Sessions see the stop at once; a catalog look-up may hold one for its
            // own deadline.
            constexpr auto s_stopGrace = std::chrono::seconds(20);
            // A side connection of the catalog look-up unused this long is closed, so
            // that it does not keep its database in use between clients' queries.
            constexpr auto s_lookupIdleLife = std::chrono::seconds(10);
        }

        Listener::~Listener()
        {
            if (m_fd >= 0)
                close(m_fd);
        }

        // On failure the descriptor may stay in m_fd, where the destructor closes it.
        bool Listener::Open(int in_port, std::string& out_error)
        {
            // Non-blocking, because a pending connection can vanish between poll and accept4,
            // which would otherwise hold up the loop and the stop.
            m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (m_fd < 0)
            {
                out_error = std::string("socket: ") + std::strerror(errno);
                return false;
            }
            const int on = 1;
            // Lets a restarted process bind the port while old connections still linger in
            // TIME_WAIT.
            setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            sockaddr_in addr;
            std::memset(&addr, 0, sizeof addr);
            addr.sin_family = AF_INET;
            addr.sin_port = htons(uint16_t(in_port));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_fd, 128) != 0)
            {
                out_error = "cannot listen on 127.0.0.1:" + std::to_string(in_port) + ": " + std::strerror(errno);
                return false;
            }
            // Reads back the port actually bound: for in_port 0 the kernel picks one, and Port()
            // has to report that number.
            socklen_t length = sizeof addr;
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length);
            m_port = ntohs(addr.sin_port);
            return true;
        }

        // Undoes one count made in Accept, either at the end of a session's thread or when that
        // thread could not be started.
        void Listener::SessionEnded()
        {
            std::lock_guard<std::mutex> guard(m_lock);
            --m_active;
            m_ended.notify_all();
        }

        void Listener::Accept()
        {
            sockaddr_storage addr;
            socklen_t length = sizeof addr;
            const int fd = accept4(m_fd, reinterpret_cast<sockaddr*>(&addr), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
            {
                // Out of descriptors: pause instead of spinning on the pending connection.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return;
            }
            PrepareSocket(fd);
            char host[INET6_ADDRSTRLEN] = "?";
            int port = 0;
            if (addr.ss_family == AF_INET)
            {
                const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
                inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
                port = ntohs(in->sin_port);
            }
            const std::string peer = std::string(host) + ":" + std::to_string(port);
            // Refused connections use up a number too, so each log line can be matched to one
            // connection.
            const uint64_t id = ++m_nextId;

            {
                // The check and the increment share one lock, so the count stays exact while
                // sessions end on other threads.
                std::lock_guard<std::mutex> guard(m_lock);
                if (m_active >= m_context.options->maxConnections)
                {
                    std::vector<uint8_t> error;
                    AppendErrorResponse(error, "FATAL", SQLSTATE_TOO_MANY_CONNECTIONS,
                                        "sorry, too many clients already");
                    // Best effort without waiting: the socket buffer takes it.
                    (void)!send(fd, error.data(), error.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    close(fd);
                    LogLine("connection " + std::to_string(id) + " from " + peer + ": refused, too many connections");
                    return;
                }
                ++m_active;
            }
            try
            {
                // Shared by the thread and its Worker entry, so the flag stays valid for whichever
                // of them lasts longer.
                auto done = std::make_shared<std::atomic<bool>>(false);
                std::thread thread(
                    [this, fd, peer, id, done]
                    {
                        {
                            // The inner block destroys the session before SessionEnded runs, so a
                            // count of 0 means that no Session object is left using m_context.
                            Session session(fd, peer, id, m_context);
                            session.Run();
                        }
                        SessionEnded();
                        *done = true;
                    });
                m_workers.push_back({std::move(thread), std::move(done)});
            }
            catch (const std::system_error& e)
            {
                // No thread took over the descriptor, so it is closed here, and the count made
                // above is taken back.
                close(fd);
                LogLine("connection " + std::to_string(id) + " from " + peer + ": cannot start a thread: " + e.what());
                SessionEnded();
            }
        }

        void Listener::JoinFinished()
        {
            for (auto it = m_workers.begin(); it != m_workers.end();)
            {
                // The flag is the last thing a thread sets, so join returns almost at once and
                // does not hold up new connections.
                if (*it->done)
                {
                    it->thread.join();
                    it = m_workers.erase(it);
                }
                else
                    ++it;
            }
        }

        bool Listener::Run()
        {
            for (;;)
            {
                pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_context.stopFd, POLLIN, 0}};
                // Wakes now and then to join the threads of ended sessions.
                const int rc = poll(fds, 2, 1000);
                JoinFinished();
                // Runs after each wait of at most a second, so an unused side connection normally
                // lives about 10 to 11 seconds.
                if (m_context.lookup)
                    m_context.lookup->CloseIdle(s_lookupIdleLife);
                if (rc < 0 && errno == EINTR)
                    continue;
                // The stop descriptor is only polled and never read here, so it stays readable for
                // the sessions.
                if (rc < 0 || fds[1].revents)
                    break;
                if (fds[0].revents & POLLIN)
                    Accept();
            }
            // Closed before the wait, so that no new client connects while the sessions end; -1
            // keeps the destructor from closing it again.
            close(m_fd);
            m_fd = -1;
            bool ended;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                ended = m_ended.wait_for(guard, s_stopGrace, [this] { return m_active == 0; });
            }
            // The remaining threads are left unjoined. Destroying the Listener now would terminate
            // the process through std::thread's destructor, so the caller must exit without
            // destroying it.
            if (!ended)
                return false;
            for (Worker& worker : m_workers)
                worker.thread.join();
            m_workers.clear();
            return true;
        }
    }
}
