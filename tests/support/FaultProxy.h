#ifndef KADRO_TESTS_SUPPORT_FAULTPROXY_H
#define KADRO_TESTS_SUPPORT_FAULTPROXY_H

// A TCP proxy on loopback between the driver and a server (the warehouse stand-in) that can
// misbehave on demand: cut a connection after some bytes, stall or freeze (stop forwarding while
// keeping every socket open), answer a cancel request with an endless stream of bytes, close a
// connection in the middle of its TLS handshake.
//
// It runs on a thread of its own. A test sets the faults directly; a program the test runs sets
// them through the control port, one command a line ("freeze", "thaw", "stall <ms>",
// "cut <bytes>", "stream-cancel", "close-tls", "forward", or a name the test registered with
// OnCommand), each answered "ok" (or "error") once it holds. "held-quiet" is answered
// "ok <ms>": while the proxy holds, how long the client has sent it no byte more (its send
// blocked), -1 when none waits.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KadroTest
{
    class FaultProxy
    {
    public:
        /// Listens on 127.0.0.1 (an ephemeral port) and forwards to in_targetPort there.
        explicit FaultProxy(int in_targetPort);
        ~FaultProxy();
        FaultProxy(const FaultProxy&) = delete;
        FaultProxy& operator=(const FaultProxy&) = delete;

        int Port() const { return m_port; }
        int ControlPort() const { return m_controlPort; }

        /// Every connection forwards again; nothing is frozen.
        void Forward();
        /// Stops forwarding on every connection, old and new; the sockets stay open.
        void Freeze();
        void Thaw();
        /// Forwards nothing for in_ms milliseconds, then goes on.
        void Stall(int in_ms);
        /// Closes each new connection once in_bytes have gone from the server to the client.
        void CutAfter(long in_bytes);
        /// A cancel request is not forwarded: its socket gets bytes for ever.
        void StreamOnCancel(bool in_on);
        /// A connection that asks for TLS is closed when the client's handshake begins.
        void CloseDuringTls(bool in_on);

        /// A control command of the test's own: in_action runs on the proxy's thread, and the
        /// command is answered "ok" once it returns.
        void OnCommand(const std::string& in_name, std::function<void()> in_action);

        /// Cancel requests seen so far.
        int CancelRequests() const { return m_cancelRequests.load(); }
        /// Connections accepted so far, cancel requests among them.
        int Connections() const { return m_connections.load(); }

    private:
        struct Pair;
        void Run();
        std::string Command(const std::string& in_line);

        int m_listener = -1;
        int m_control = -1;
        int m_port = 0;
        int m_controlPort = 0;
        int m_targetPort = 0;
        int m_wake[2] = {-1, -1};
        std::atomic<bool> m_stop{false};
        std::atomic<bool> m_frozen{false};
        std::atomic<long long> m_stallUntilMs{0};
        std::atomic<long> m_cutAfter{-1};
        std::atomic<bool> m_streamOnCancel{false};
        std::atomic<bool> m_closeDuringTls{false};
        std::atomic<int> m_cancelRequests{0};
        std::atomic<int> m_connections{0};
        std::mutex m_commandsLock;
        std::map<std::string, std::function<void()>> m_commands;
        std::vector<std::unique_ptr<Pair>> m_pairs; // the proxy's thread only
        std::thread m_thread;
    };

    /// Sends one control command to a fault proxy and waits for its answer; true for "ok".
    bool FaultProxyCommand(int in_controlPort, const std::string& in_command);
}

#endif
