/*
 * Passes bytes between clients and a loopback server on one thread, spoiling the traffic as the
 * current fault settings say. Run does the work: each round it polls, accepts, carries out control
 * lines, moves bytes through the two buffers of each Pair, then removes the pairs marked dead. The
 * fault setters only store atomics, so a test's thread may call them while Run reads them; the
 * pairs have no lock and belong to Run and to Command, which Run calls. Another program reaches
 * Command through FaultProxyCommand, which sends one line and reads the answer.
 */
#include "FaultProxy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace KadroTest
{
    namespace
    {
        const uint32_t CANCEL_REQUEST_CODE = 80877102;
        const uint32_t SSL_REQUEST_CODE = 80877103;

        long long NowMs()
        {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        }

        void NonBlocking(int in_fd)
        {
            fcntl(in_fd, F_SETFL, fcntl(in_fd, F_GETFL) | O_NONBLOCK);
        }

        // The port is left 0 for the kernel to choose, so getsockname has to read it back. The
        // listener is non-blocking because Run accepts in a loop until accept4 fails.
        int Listen(int& out_port)
        {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                throw std::runtime_error("fault proxy: socket failed");
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            // A fixed receive buffer for the accepted sockets: the kernel would otherwise grow it up
            // to tcp_rmem's maximum (tens of megabytes), and a frozen proxy would then take in a
            // whole large statement whose send a test means to block.
            int const receiveBuffer = 256 * 1024;
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0 ||
                getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            {
                close(fd);
                throw std::runtime_error("fault proxy: cannot listen");
            }
            NonBlocking(fd);
            out_port = ntohs(address.sin_port);
            return fd;
        }

        // Gives -1 on failure rather than throwing, and a blocking socket: FaultProxyCommand
        // relies on recv waiting, while Run switches its own to non-blocking.
        int ConnectLoopback(int in_port)
        {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return -1;
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<uint16_t>(in_port));
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            {
                close(fd);
                return -1;
            }
            return fd;
        }

        /// Writes what the socket takes now; false when the peer is gone.
        bool Drain(int in_fd, std::string& io_pending)
        {
            // True also when the socket is full: the unsent rest stays in io_pending for a later
            // round. MSG_NOSIGNAL turns a write to a closed peer into an error, where SIGPIPE
            // would by default end the test program.
            while (!io_pending.empty())
            {
                ssize_t n = send(in_fd, io_pending.data(), io_pending.size(), MSG_NOSIGNAL);
                if (n > 0)
                {
                    io_pending.erase(0, static_cast<size_t>(n));
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            }
            return true;
        }

        // Reads four bytes in network order, so 00 00 00 08 gives 8. The caller must have checked
        // that four bytes are there from in_at on; memcpy avoids an unaligned read.
        uint32_t Word(const std::string& in_bytes, size_t in_at)
        {
            uint32_t word = 0;
            std::memcpy(&word, in_bytes.data() + in_at, 4);
            return ntohl(word);
        }
    }

    // One client connection and its way to the server. Run sets dead, the sweep at the end of the
    // round erases the Pair, and the destructor closes both sockets. The server side stays -1
    // until the client's first 8 bytes have been judged.
    struct FaultProxy::Pair
    {
        int client = -1;
        int server = -1;
        bool classified = false;
        bool streaming = false; // a cancel request answered with bytes for ever
        bool tlsRequested = false;
        bool tlsAnswered = false;
        // An absolute limit on serverBytes, not a remainder; -1 means no cut.
        long cutAfter = -1;
        long serverBytes = 0;
        bool dead = false;
        // While held: the client's bytes waiting unread, and since when that count has stood.
        int heldQueued = -1;
        long long heldQueuedSinceMs = 0;
        std::string toServer;
        std::string toClient;

        ~Pair()
        {
            if (client >= 0)
                close(client);
            if (server >= 0)
                close(server);
        }
    };

    FaultProxy::FaultProxy(int in_targetPort) : m_targetPort(in_targetPort)
    {
        m_listener = Listen(m_port);
        m_control = Listen(m_controlPort);
        if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error("fault proxy: pipe failed");
        m_thread = std::thread([this] { Run(); });
    }

    FaultProxy::~FaultProxy()
    {
        // The order matters: the flag before the byte, so the woken loop sees it; the join before
        // the closes, so Run never polls a descriptor number that is already closed.
        m_stop = true;
        (void)!write(m_wake[1], "x", 1);
        m_thread.join();
        close(m_listener);
        close(m_control);
        close(m_wake[0]);
        close(m_wake[1]);
    }

    void FaultProxy::Forward()
    {
        m_frozen = false;
        m_stallUntilMs = 0;
        m_cutAfter = -1;
        m_streamOnCancel = false;
        m_closeDuringTls = false;
    }

    void FaultProxy::Freeze()
    {
        m_frozen = true;
    }
    void FaultProxy::Thaw()
    {
        // Lifts only the freeze: a stall still running goes on holding until its deadline, whereas
        // Forward clears both.
        m_frozen = false;
    }
    void FaultProxy::Stall(int in_ms)
    {
        // A new stall replaces the old deadline instead of adding to it: 500 ms set at 10000 ends
        // at 10500, but 100 ms set at 10050 then ends it at 10150.
        m_stallUntilMs = NowMs() + in_ms;
    }
    void FaultProxy::CutAfter(long in_bytes)
    {
        m_cutAfter = in_bytes;
    }
    void FaultProxy::StreamOnCancel(bool in_on)
    {
        m_streamOnCancel = in_on;
    }
    void FaultProxy::CloseDuringTls(bool in_on)
    {
        m_closeDuringTls = in_on;
    }

    void FaultProxy::OnCommand(const std::string& in_name, std::function<void()> in_action)
    {
        std::lock_guard<std::mutex> lock(m_commandsLock);
        m_commands[in_name] = std::move(in_action);
    }

    // Runs on the proxy's thread, which is why it may walk m_pairs without a lock. "stall 500"
    // splits into "stall" and "500"; without its argument, "stall" or "cut" is looked up among the
    // registered names instead.
    std::string FaultProxy::Command(const std::string& in_line)
    {
        const size_t space = in_line.find(' ');
        const std::string name = in_line.substr(0, space);
        const std::string argument = (space == std::string::npos) ? std::string() : in_line.substr(space + 1);
        if (name == "freeze")
            Freeze();
        else if (name == "thaw")
            Thaw();
        else if (name == "forward")
            Forward();
        else if (name == "stall" && !argument.empty())
            Stall(std::stoi(argument));
        else if (name == "cut" && !argument.empty())
        {
            // Live connections too: each is cut that many bytes from now.
            const long bytes = std::stol(argument);
            // A connection that has passed 500 bytes gets the limit 520 from "cut 20"; a later one
            // starts at 0 and gets 20.
            for (const auto& pair : m_pairs)
                pair->cutAfter = pair->serverBytes + bytes;
            CutAfter(bytes);
        }
        else if (name == "stream-cancel")
            StreamOnCancel(true);
        else if (name == "held-quiet")
        {
            // How long the client has added no byte to what the held proxy leaves unread: the time
            // its send has been blocked (-1 when nothing waits).
            long long since = -1;
            // The latest start wins, so the answer is the shortest wait: starts at 1000 and 1400
            // give 600 at time 2000.
            for (const auto& pair : m_pairs)
            {
                if (pair->heldQueued > 0)
                    since = std::max(since, pair->heldQueuedSinceMs);
            }
            return "ok " + std::to_string((since < 0) ? -1 : NowMs() - since) + "\n";
        }
        else if (name == "close-tls")
            CloseDuringTls(true);
        else
        {
            std::function<void()> action;
            {
                std::lock_guard<std::mutex> lock(m_commandsLock);
                auto found = m_commands.find(name);
                if (found == m_commands.end())
                    return "error\n";
                // Copied out so that the lock is free while the action runs: an action that calls
                // OnCommand would otherwise deadlock. Forwarding pauses until it returns, as both
                // share this thread.
                action = found->second;
            }
            action();
        }
        return "ok\n";
    }

    void FaultProxy::Run()
    {
        std::vector<std::unique_ptr<Pair>>& pairs = m_pairs;
        struct Control
        {
            int fd;
            std::string line;
        };
        std::vector<Control> controls;
        const std::string stream(4096, 'N');
        while (!m_stop)
        {
            const bool holding = m_frozen || NowMs() < m_stallUntilMs;
            for (const auto& pair : pairs)
            {
                // FIONREAD counts the bytes waiting unread. The clock restarts whenever the count
                // changes: 4096 seen at 1000 and still there at 1300 means 300 ms of quiet.
                // Outside a hold the count is -1, so the next hold starts afresh.
                int queued = -1;
                if (!holding || pair->streaming || (ioctl(pair->client, FIONREAD, &queued) != 0))
                    queued = -1;
                if (queued != pair->heldQueued)
                {
                    pair->heldQueued = queued;
                    pair->heldQueuedSinceMs = NowMs();
                }
            }
            std::vector<pollfd> fds;
            // Later code finds entries by position: wake pipe 0, listener 1, control 2, then one
            // per control connection, then two per pair. With two control connections firstPair is
            // 5, and the second pair sits at 7 and 8.
            fds.push_back({m_wake[0], POLLIN, 0});
            fds.push_back({m_listener, POLLIN, 0});
            fds.push_back({m_control, POLLIN, 0});
            for (const Control& control : controls)
                fds.push_back({control.fd, POLLIN, 0});
            const size_t polledControls = controls.size();
            const size_t firstPair = fds.size();
            for (const auto& pair : pairs)
            {
                short clientEvents = 0;
                short serverEvents = 0;
                // Tested before the hold, so an endless answer keeps flowing even while the proxy
                // is frozen.
                if (pair->streaming)
                    clientEvents = POLLOUT;
                else if (!holding)
                {
                    // POLLOUT only with bytes to send: an idle socket is nearly always writable,
                    // and poll would keep returning at once.
                    clientEvents = static_cast<short>(POLLIN | (pair->toClient.empty() ? 0 : POLLOUT));
                    serverEvents = static_cast<short>(POLLIN | (pair->toServer.empty() ? 0 : POLLOUT));
                }
                fds.push_back({pair->client, clientEvents, 0});
                fds.push_back({pair->server, serverEvents, 0}); // -1 (not yet connected) is skipped
            }
            // The fault setters do not write to the wake pipe, so the 50 ms limit is what lets a
            // thaw or the end of a stall be noticed when there is no traffic.
            if (poll(fds.data(), fds.size(), 50) < 0 && errno != EINTR)
                break;
            if (fds[0].revents != 0)
            {
                char drain[16];
                while (read(m_wake[0], drain, sizeof drain) > 0)
                {
                }
            }
            if (fds[1].revents & POLLIN)
            {
                for (int fd; (fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
                {
                    auto pair = std::make_unique<Pair>();
                    pair->client = fd;
                    pair->cutAfter = m_cutAfter;
                    pairs.push_back(std::move(pair));
                    ++m_connections;
                }
            }
            if (fds[2].revents & POLLIN)
            {
                for (int fd; (fd = accept4(m_control, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
                    controls.push_back({fd, std::string()});
            }
            // Only what was polled: connections accepted just now wait for the next round.
            for (size_t c = 0; c < polledControls; ++c)
            {
                if (fds[3 + c].revents == 0)
                    continue;
                char buffer[256];
                ssize_t n = read(controls[c].fd, buffer, sizeof buffer);
                if (n > 0)
                    controls[c].line.append(buffer, static_cast<size_t>(n));
                else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                {
                    close(controls[c].fd);
                    // Only marked here: erasing now would shift the positions that fds[3 + c]
                    // relies on.
                    controls[c].fd = -1;
                    continue;
                }
                // One read may hold part of a line or several lines; whole ones are run and
                // answered in order, and the rest waits for more bytes.
                for (size_t end; (end = controls[c].line.find('\n')) != std::string::npos;)
                {
                    std::string answer = Command(controls[c].line.substr(0, end));
                    controls[c].line.erase(0, end + 1);
                    if (!Drain(controls[c].fd, answer))
                        break;
                }
            }
            // Pairs accepted in this round have no entries in fds; the second condition leaves
            // them for the next.
            for (size_t i = 0; i < pairs.size() && firstPair + 2 * i + 1 < fds.size(); ++i)
            {
                Pair& pair = *pairs[i];
                const pollfd& clientFd = fds[firstPair + 2 * i];
                const pollfd& serverFd = fds[firstPair + 2 * i + 1];
                if (pair.streaming)
                {
                    std::string chunk = stream;
                    if ((clientFd.revents & (POLLERR | POLLHUP)) || !Drain(pair.client, chunk))
                        pair.dead = true;
                    continue;
                }
                if (clientFd.revents & (POLLIN | POLLHUP | POLLERR))
                {
                    char buffer[16384];
                    ssize_t n = recv(pair.client, buffer, sizeof buffer, 0);
                    if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR)))
                        pair.dead = true;
                    else if (n > 0)
                    {
                        if (pair.tlsAnswered && m_closeDuringTls)
                        {
                            // The client's first handshake bytes: the connection ends here.
                            pair.dead = true;
                            continue;
                        }
                        pair.toServer.append(buffer, static_cast<size_t>(n));
                        // The code lies in bytes 4 to 7, so fewer than 8 bytes wait in toServer
                        // with no server connected. Connecting this late keeps a streamed cancel
                        // request from ever reaching the server.
                        if (!pair.classified && pair.toServer.size() >= 8)
                        {
                            pair.classified = true;
                            const uint32_t code = Word(pair.toServer, 4);
                            if (code == CANCEL_REQUEST_CODE)
                            {
                                ++m_cancelRequests;
                                if (m_streamOnCancel)
                                {
                                    pair.streaming = true;
                                    pair.toServer.clear();
                                    continue;
                                }
                            }
                            pair.tlsRequested = (code == SSL_REQUEST_CODE);
                            pair.server = ConnectLoopback(m_targetPort);
                            if (pair.server < 0)
                            {
                                pair.dead = true;
                                continue;
                            }
                            NonBlocking(pair.server);
                        }
                    }
                }
                if (pair.server >= 0 && (serverFd.revents & (POLLIN | POLLHUP | POLLERR)))
                {
                    char buffer[16384];
                    ssize_t n = recv(pair.server, buffer, sizeof buffer, 0);
                    if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR)))
                        pair.dead = true;
                    else if (n > 0)
                    {
                        size_t take = static_cast<size_t>(n);
                        // With a limit of 100 and 90 bytes passed, a read of 30 keeps 10 and ends
                        // the pair; a read of exactly 10 does not, but the next server byte does.
                        if (pair.cutAfter >= 0 && pair.serverBytes + n > pair.cutAfter)
                        {
                            take = static_cast<size_t>(pair.cutAfter - pair.serverBytes);
                            pair.dead = true;
                        }
                        pair.serverBytes += static_cast<long>(take);
                        pair.toClient.append(buffer, take);
                        if (pair.tlsRequested && take > 0)
                            pair.tlsAnswered = true;
                    }
                }
                // Tried without waiting for POLLOUT, so bytes can leave in the round they came in.
                // A pair marked dead by a cut still gets this attempt, which is how the client
                // receives the last bytes before the close.
                if (pair.server >= 0 && !Drain(pair.server, pair.toServer))
                    pair.dead = true;
                if (!Drain(pair.client, pair.toClient))
                    pair.dead = true;
                else if (pair.dead && !pair.toClient.empty())
                    (void)Drain(pair.client, pair.toClient);
            }
            // Backwards, so that an erase does not move an index still to be visited, and only
            // after the loop above, which matches pairs to fds by position.
            for (size_t i = pairs.size(); i-- > 0;)
            {
                if (pairs[i]->dead)
                    pairs.erase(pairs.begin() + static_cast<long>(i));
            }
            for (size_t c = controls.size(); c-- > 0;)
            {
                if (controls[c].fd < 0)
                    controls.erase(controls.begin() + static_cast<long>(c));
            }
        }
        for (Control& control : controls)
            close(control.fd);
    }

    // Blocks with no time limit until the answer line arrives or the connection closes. The answer
    // follows the command's run, so true means the fault is already set. The comparison is exact:
    // an "ok 600" from "held-quiet" gives false.
    bool FaultProxyCommand(int in_controlPort, const std::string& in_command)
    {
        int fd = ConnectLoopback(in_controlPort);
        if (fd < 0)
            return false;
        const std::string line = in_command + "\n";
        bool ok = send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
        std::string answer;
        char buffer[16];
        while (ok && answer.find('\n') == std::string::npos)
        {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<size_t>(n));
        }
        close(fd);
        return ok && answer == "ok\n";
    }
}
