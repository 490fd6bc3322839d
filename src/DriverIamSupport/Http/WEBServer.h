#ifndef KADRO_DRIVERIAMSUPPORT_HTTP_WEBSERVER_H
#define KADRO_DRIVERIAMSUPPORT_HTTP_WEBSERVER_H

// The loopback sign-in server: on a thread of its own for one browser sign-in,
// it waits on 127.0.0.1 (and ::1 on the same port when it can) for the form
// post that ends the sign-in. Every connection gets a fresh parser, a byte
// bound and a deadline. Only a post the acceptance test takes ends the run
// (200 page). Any other request gets the 400 page, or nothing when it sent
// nothing, and the server keeps waiting until its time-out or Stop: any local
// process can reach the port, and its posts must not end another user's
// sign-in. A refused post to the sign-in path is logged with its reason.

#include "Http/Parser.h"
#include "Http/Socket.h"
#include "Support/ILogger.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>

namespace Kadro
{
    namespace DriverIamSupport
    {
        extern std::string const ValidResponse;
        extern std::string const InvalidResponse;

        /// What one connection may send in all: the largest body and room for the request line and
        /// headers. A longer request gets the 400 page.
        constexpr std::size_t WEB_SERVER_MAX_REQUEST_BYTES = PARSER_MAX_BODY_BYTES + 16384;
        /// How long one connection may take to send its request.
        constexpr std::chrono::seconds WEB_SERVER_CONNECTION_DEADLINE(10);
        /// Requests under way at once. A connection that begins a request beyond them closes the one
        /// under way that has been quiet the longest: stalled requests never keep the post out.
        constexpr std::size_t WEB_SERVER_MAX_CONNECTIONS = 8;
        /// Connections that have sent nothing yet, held apart from the requests under way. A new
        /// connection beyond them closes the oldest of them: idle connections never keep the post
        /// out, and never close a request under way.
        constexpr std::size_t WEB_SERVER_MAX_IDLE_CONNECTIONS = 8;

        class WEBServer
        {
        public:
            /// Whether a complete post ends the sign-in; when not, why (a short text without
            /// anything the post carried but names).
            using Acceptance = std::function<bool(Parser const&, std::string& out_reason)>;

            /// The time-out text must be decimal seconds (std::invalid_argument or
            /// std::out_of_range otherwise). Nothing is opened yet.
            WEBServer(Support::ILogger* in_logger, std::string const& in_expectedState, std::string const& in_port,
                      std::string const& in_timeout);
            /// Stops and joins a thread still running.
            ~WEBServer();
            WEBServer(WEBServer const&) = delete;
            WEBServer& operator=(WEBServer const&) = delete;

            /// Replaces the default test: a "code" whose "state" is the expected one.
            void SetAcceptance(Acceptance in_acceptance) { m_acceptance = std::move(in_acceptance); }
            /// Replaces WEB_SERVER_CONNECTION_DEADLINE (tests); before LaunchServer only.
            void SetConnectionDeadline(std::chrono::milliseconds in_deadline) { m_connectionDeadline = in_deadline; }

            /// Starts the thread; the sign-in error when it cannot.
            void LaunchServer();
            bool IsListening() const { return m_listening.load(); }
            /// True once the thread has ended (listening or not).
            bool IsDone() const { return m_done.load(); }
            unsigned GetListenPort() const { return m_boundPort; }
            /// Asks the thread to end at once; safe from any thread.
            void Stop();
            void Join();

            // Read after Join only.
            /// True when the run accepted no connection at all.
            bool IsTimeout() const { return 0 == m_acceptedConnections; }
            /// The accepted post's code, form-decoded once.
            std::string GetCode() const { return m_code; }
            /// The accepted post's SAMLResponse, as posted.
            std::string GetSamlResponse() const { return m_samlResponse; }
            /// Why the last refused post to the sign-in path was refused, or empty.
            std::string GetRefusal() const { return m_refusal; }
            /// The sign-in error naming the last refusal, when the run took no post but refused one.
            void ThrowIfRefused() const;
            int GetAcceptedConnections() const { return m_acceptedConnections; }

        private:
            struct Connection;

            void ListenerThread();
            bool WEBServerInit();
            void Serve();
            /// True when the connection's request ended the run.
            bool HandleReadable(Connection& io_connection, std::list<Connection>& io_connections);
            /// Closes, unanswered, the connection that gives way when one more of its kind (idle, or
            /// under way) would pass the bound; in_newcomer is not counted.
            void MakeRoom(std::list<Connection>& io_connections, Connection const* in_newcomer, bool in_underWay);
            /// True when the answer ends the run: an accepted post. A refused post to the sign-in
            /// path that was not cut short (its deadline, or the peer left before it was whole) is
            /// logged and kept as m_refusal.
            bool Answer(Connection& io_connection, Parser::Progress in_progress, std::string in_refusal = "",
                        bool in_cutShort = false);

            Support::ILogger* m_log;
            std::string const m_expectedState;
            std::string const m_portText;
            int const m_timeoutSeconds;
            Acceptance m_acceptance;
            std::chrono::milliseconds m_connectionDeadline = WEB_SERVER_CONNECTION_DEADLINE;
            std::thread m_thread;
            std::unique_ptr<Socket> m_listenV4;
            std::unique_ptr<Socket> m_listenV6;
            /// The wake-up pipe: its read end is the listener thread's; its write end is read by
            /// Stop, which a cancel calls from another thread, also while LaunchServer makes it.
            int m_wakeRead = -1;
            std::atomic<int> m_wakeWrite{-1};
            unsigned m_boundPort = 0;
            int m_acceptedConnections = 0;
            /// Counts reads, to tell which request under way has been quiet the longest.
            std::uint64_t m_reads = 0;
            bool m_taken = false;
            std::string m_code;
            std::string m_samlResponse;
            std::string m_refusal;
            std::atomic<bool> m_listening{false};
            std::atomic<bool> m_stop{false};
            std::atomic<bool> m_done{false};
        };
    }
}

#endif
