/*
 * Runs the loopback server that receives one browser sign-in's form post. LaunchServer makes a
 * wake-up pipe and starts a thread, which binds the listeners and then loops in Serve, polling the
 * pipe, the listeners and the open connections together. Bytes go from HandleReadable into the
 * connection's parser, and a request that is complete, refused or cut short goes to Answer, which
 * replies, closes and stores the results. Those results are plain members written by the thread,
 * so callers join it before reading them. Stop may be called from another thread because it
 * touches only atomics and the pipe.
 */
#include "Http/WEBServer.h"

#include "Core/IAMText.h"
#include "DriverIamSupport/Core/IAMUtils.h"
#include "Http/LoopbackServerError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <list>
#include <sys/socket.h>
#include <unistd.h>

namespace Kadro
{
    namespace DriverIamSupport
    {
        namespace
        {
            char const CLASS_NAME[] = "WEBServer";

            // Content-Length is the body's size in bytes, so a body of "Hello" gives 5. The empty
            // line after the last header separates it from the body.
            std::string Page(char const* in_status, std::string const& in_body)
            {
                return std::string("HTTP/1.1 ") + in_status + "\r\nContent-Length: " + std::to_string(in_body.size()) +
                       "\r\nConnection: close\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + in_body;
            }

            int ParseTimeout(std::string const& in_text)
            {
                // As std::stoi reads it: a leading decimal number, else std::invalid_argument.
                return std::stoi(in_text, nullptr, 10);
            }
        }

        std::string const ValidResponse =
            Page("200 OK", "<!DOCTYPE html><html><body><p style='font: italic bold 30px Arial,sans-serif;"
                           "background-color: #edde9c;color: #bc2e1e;background-color: #fff;color:#202c2d;"
                           "text-shadow:0 1px #808d93,-1px 0 #cdd2d5,-3px 4px #cdd2d5;'>Thank you for using Velmar "
                           "Talvenor! You can now close this window.</p></body></html>");
        std::string const InvalidResponse =
            Page("400 Bad Request",
                 "<!DOCTYPE html><html><body>The request could not be understood by the server!</p></body></html>");

        // State of one accepted connection. The deadline is fixed at construction and no read
        // extends it, so a peer that sends a byte at a time gains no time: with the default of 10
        // seconds the whole request has to fit in those 10 seconds.
        struct WEBServer::Connection
        {
            Connection(Support::ILogger* in_logger, int in_descriptor, std::chrono::milliseconds in_deadline,
                       int in_number) :
                socket(in_logger, in_descriptor),
                parser("POST", "/talvenor/", "HTTP/1.1", 8192, in_logger),
                deadline(std::chrono::steady_clock::now() + in_deadline), number(in_number)
            {
            }

            Socket socket;
            Parser parser;
            std::size_t received = 0;
            std::chrono::steady_clock::time_point deadline;
            /// Its place among the run's accepted connections: how the log names it.
            int const number;
            /// The run's read count at its last read.
            std::uint64_t lastRead = 0;
            // Set when the socket has been closed. The entry stays in the list until the end of
            // the pass, because Serve may be iterating over it, and code walking the list has to
            // skip it.
            bool closed = false;
        };

        // The time-out is parsed in the initializer list, so a bad text throws before there is a
        // thread or descriptor to clean up.
        WEBServer::WEBServer(Support::ILogger* in_logger, std::string const& in_expectedState,
                             std::string const& in_port, std::string const& in_timeout) :
            m_log(in_logger),
            m_expectedState(in_expectedState), m_portText(in_port), m_timeoutSeconds(ParseTimeout(in_timeout))
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "WEBServer");
            std::string const expected = in_expectedState;
            // Default test, used unless SetAcceptance replaces it. It holds its own copy of the
            // expected state, and an empty expected state accepts no post at all.
            m_acceptance = [expected](Parser const& in_parser, std::string& out_reason)
            {
                if (!expected.empty() && !in_parser.RetrieveAuthCode(expected).empty())
                {
                    return true;
                }
                // A post without a "code" field gets the first reason. One that has the field but
                // yielded no code for the expected state gets the second.
                out_reason = !in_parser.HasField("code") ? "it carries no authorization code."
                                                         : "its state is not this sign-in's.";
                return false;
            };
        }

        // The thread is joined before the pipe is closed, since it polls the read end until it
        // finishes; closing earlier could let the number be reused for another file under it. The
        // exchange leaves -1 behind, so the write end is given up exactly once.
        WEBServer::~WEBServer()
        {
            Stop();
            Join();
            for (int const fd : {m_wakeRead, m_wakeWrite.exchange(-1)})
            {
                if (fd >= 0)
                {
                    ::close(fd);
                }
            }
        }

        // Call it once per object: assigning to a std::thread that is still joinable terminates
        // the process.
        void WEBServer::LaunchServer()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "LaunchServer");
            int wake[2] = {-1, -1};
            // Close-on-exec keeps the pipe out of programs the process starts, and non-blocking
            // keeps Stop from hanging on a full pipe.
            if (0 != ::pipe2(wake, O_CLOEXEC | O_NONBLOCK))
            {
                ThrowIamError("Unable to start the sign-in server.");
            }
            m_wakeRead = wake[0];
            // Stored before the thread starts. A Stop that came earlier found -1 and wrote
            // nothing, but its flag is set, so Serve's loop condition fails on the first test.
            m_wakeWrite.store(wake[1]);
            m_thread = std::thread(&WEBServer::ListenerThread, this);
        }

        // The flag ends the loop; the byte only cuts short a wait in Select. The byte is never
        // read back, so the pipe stays readable from then on. A failed write can be ignored
        // because a full pipe already wakes the thread.
        void WEBServer::Stop()
        {
            m_stop.store(true);
            int const wake = m_wakeWrite.load();
            if (wake >= 0)
            {
                char const byte = 1;
                ssize_t const ignored = ::write(wake, &byte, 1);
                (void)ignored;
            }
        }

        // A refusal stays stored even when a later post is accepted, so m_taken is tested too: a
        // bad post followed by the right one is no error.
        void WEBServer::ThrowIfRefused() const
        {
            if (!m_taken && !m_refusal.empty())
            {
                ThrowIamError("The identity provider's post to the driver was refused: " + m_refusal);
            }
        }

        // The joinable test makes a second call, or a call without a launch, do nothing. The
        // destructor relies on this after a caller's own Join.
        void WEBServer::Join()
        {
            if (m_thread.joinable())
            {
                m_thread.join();
            }
        }

        void WEBServer::ListenerThread()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "ListenerThread");
            // Nothing may leave this thread: any other failure ends the run with empty results.
            try
            {
                if (WEBServerInit())
                {
                    // Set after m_boundPort is written. The atomic store publishes that plain
                    // member, so a thread that has seen IsListening return true can read the port.
                    m_listening.store(true);
                    Serve();
                }
            }
            catch (std::exception const& e)
            {
                KD_TRACE(3, "%s", e.what());
                KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "ListenerThread", "%s", e.what());
            }
            // The listeners are released before m_done is set, so whoever sees IsDone finds the
            // port no longer held by them. m_listening is not reset: done without listening means
            // that the start failed.
            m_listenV4.reset();
            m_listenV6.reset();
            m_done.store(true);
        }

        // The IPv4 listener is required and the IPv6 one optional. Only LoopbackServerError is
        // handled here; other exceptions go on to ListenerThread.
        bool WEBServer::WEBServerInit()
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "WEBServerInit");
            try
            {
                m_listenV4.reset(new Socket(m_log));
                m_listenV4->PrepareListenSocket("127.0.0.1", m_portText);
                // The port is read back from the socket because a requested port of 0 lets the
                // system choose. If it chose 50123, the IPv6 listener below must ask for 50123 and
                // not for 0.
                m_boundPort = m_listenV4->GetListenPort();
            }
            catch (LoopbackServerError const& e)
            {
                KD_TRACE(3, "%s", e.what());
                KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "WEBServerInit", "%s", e.what());
                m_listenV4.reset();
                return false;
            }
            // A browser may reach "localhost" over IPv6 first; without IPv6 the IPv4 socket serves.
            try
            {
                m_listenV6.reset(new Socket(m_log));
                m_listenV6->PrepareListenSocket("::1", std::to_string(m_boundPort));
            }
            catch (LoopbackServerError const& e)
            {
                KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "WEBServerInit", "No IPv6 loopback: %s", e.what());
                m_listenV6.reset();
            }
            return true;
        }

        // Each pass waits, accepts, serves what is readable, expires what is late and then drops
        // closed entries. It ends on an accepted post, on Stop or at the overall time-out.
        void WEBServer::Serve()
        {
            using Clock = std::chrono::steady_clock;
            Clock::time_point const end = Clock::now() + std::chrono::seconds(m_timeoutSeconds);
            // A list, because a Connection can be neither copied nor moved and references to
            // entries must stay valid while others are added.
            std::list<Connection> connections;
            Selector selector(m_log);
            bool finished = false;
            while (!finished && !m_stop.load() && (Clock::now() < end))
            {
                // The wait ends at the nearest of the run's end and the connections' deadlines.
                Clock::time_point wake = end;
                selector.Clear();
                selector.Register(m_wakeRead);
                selector.Register(m_listenV4 ? m_listenV4->Descriptor() : -1);
                selector.Register(m_listenV6 ? m_listenV6->Descriptor() : -1);
                for (Connection& c : connections)
                {
                    selector.Register(c.socket.Descriptor());
                    wake = std::min(wake, c.deadline);
                }
                // The cast drops fractions of a millisecond, so one is added to avoid spinning on
                // a zero wait just before a deadline: 0.4 ms left gives 0 + 1 = 1 ms. A wait is
                // capped at one second.
                auto const wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()) +
                                  std::chrono::milliseconds(1);
                std::vector<int> const ready = selector.Select(std::min(wait, std::chrono::milliseconds(1000)));
                for (int const fd : ready)
                {
                    bool const isListener = (m_listenV4 && (fd == m_listenV4->Descriptor())) ||
                                            (m_listenV6 && (fd == m_listenV6->Descriptor()));
                    if (!isListener)
                    {
                        continue;
                    }
                    Socket& listener = (m_listenV4 && (fd == m_listenV4->Descriptor())) ? *m_listenV4 : *m_listenV6;
                    int const accepted = listener.Accept();
                    ++m_acceptedConnections;
                    if (accepted < 0)
                    {
                        continue;
                    }
                    // Room is made before the newcomer is added, so it cannot be chosen itself.
                    // With 8 idle connections the oldest closes and the count is 8 again.
                    MakeRoom(connections, nullptr, false);
                    connections.emplace_back(m_log, accepted, m_connectionDeadline, m_acceptedConnections);
                }
                for (Connection& c : connections)
                {
                    // Once a post is accepted, the remaining connections get no page; they go away
                    // with the list when Serve returns.
                    if (finished)
                    {
                        break;
                    }
                    if (c.closed)
                    {
                        continue;
                    }
                    bool readable = false;
                    for (int const fd : ready)
                    {
                        readable = readable || (fd == c.socket.Descriptor());
                    }
                    if (readable)
                    {
                        finished = HandleReadable(c, connections);
                    }
                    else if (Clock::now() >= c.deadline)
                    {
                        // Cut short: an answer only to a connection that sent something.
                        Answer(c, c.parser.ReadAnything() ? Parser::Progress::Rejected : Parser::Progress::NeedMore,
                               std::string(), true);
                    }
                }
                // Removal waits until here because the loop above holds references into the list.
                connections.remove_if([](Connection const& c) { return c.closed; });
            }
        }

        void WEBServer::MakeRoom(std::list<Connection>& io_connections, Connection const* in_newcomer, bool in_underWay)
        {
            // A new connection may be the browser's before it has sent its post, and a request
            // under way may be its post arriving in pieces: idle connections only ever give way to
            // idle ones, the oldest first; requests under way to one that begins, the one quiet the
            // longest first (a stalled request, not the one arriving).
            std::size_t count = 0;
            // Idle connections have lastRead 0, and the strict comparison keeps the first one met,
            // which is the oldest as entries are appended. Among requests under way, the smallest
            // read number is the one quiet the longest.
            Connection* victim = nullptr;
            for (Connection& c : io_connections)
            {
                if (c.closed || (&c == in_newcomer) || (c.parser.ReadAnything() != in_underWay))
                {
                    continue;
                }
                ++count;
                if ((nullptr == victim) || (c.lastRead < victim->lastRead))
                {
                    victim = &c;
                }
            }
            // The newcomer is left out of the count, so a limit of 8 means 8 others: with 7 others
            // under way nothing closes, with 8 one does.
            if ((nullptr == victim) ||
                (count < (in_underWay ? WEB_SERVER_MAX_CONNECTIONS : WEB_SERVER_MAX_IDLE_CONNECTIONS)))
            {
                return;
            }
            KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "Serve", "Connection %d closed to make room for another.",
                                victim->number);
            victim->socket.Close();
            victim->closed = true;
        }

        bool WEBServer::HandleReadable(Connection& io_connection, std::list<Connection>& io_connections)
        {
            char buffer[16384];
            long const n = io_connection.socket.Receive(buffer, sizeof(buffer));
            // A ready descriptor may still have nothing to read: MakeRoom can close a connection
            // and the other listener's accept can get the same number back in the same pass. The
            // connection just waits on.
            if ((n < 0) && ((EAGAIN == errno) || (EWOULDBLOCK == errno)))
            {
                return false;
            }
            if (n <= 0)
            {
                // The peer went before its request was whole (the body is taken by its length, so
                // the end of the stream never completes one): cut short, nobody to tell.
                return Answer(io_connection,
                              io_connection.parser.ReadAnything() ? Parser::Progress::Rejected
                                                                  : Parser::Progress::NeedMore,
                              std::string(), true);
            }
            io_connection.received += static_cast<std::size_t>(n);
            // Checked before the parser sees the new bytes. A request of exactly the limit still
            // passes.
            if (io_connection.received > WEB_SERVER_MAX_REQUEST_BYTES)
            {
                KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "HandleConnection", "Request of more than %u bytes refused.",
                                    static_cast<unsigned>(WEB_SERVER_MAX_REQUEST_BYTES));
                return Answer(io_connection, Parser::Progress::Rejected,
                              "The post is larger than " + std::to_string(WEB_SERVER_MAX_REQUEST_BYTES) + " bytes.");
            }
            // Taken before Feed, which changes the answer. The connection turns from idle to under
            // way only once, so MakeRoom runs for it at most once, and not at all when its first
            // read completes the request.
            bool const begins = !io_connection.parser.ReadAnything();
            io_connection.lastRead = ++m_reads;
            Parser::Progress const progress = io_connection.parser.Feed(buffer, static_cast<std::size_t>(n));
            if (Parser::Progress::NeedMore == progress)
            {
                if (begins)
                {
                    MakeRoom(io_connections, &io_connection, true);
                }
                return false;
            }
            return Answer(io_connection, progress);
        }

        // NeedMore here means that the peer sent nothing and gets no page. Rejected gets the 400
        // page, and Finished is decided by the acceptance test.
        bool WEBServer::Answer(Connection& io_connection, Parser::Progress in_progress, std::string in_refusal,
                               bool in_cutShort)
        {
            // Sending happens on the only server thread, so a peer that does not read its answer
            // can delay the others by about a second.
            auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            Parser const& parser = io_connection.parser;
            bool accepted = false;
            if (Parser::Progress::Finished == in_progress)
            {
                // The test writes its reason into in_refusal, a by-value copy, which is used below
                // if the post is refused.
                accepted = m_acceptance && m_acceptance(parser, in_refusal);
                if (accepted)
                {
                    m_taken = true;
                    m_code = FormDecode(parser.RetrieveAuthCode(m_expectedState));
                    m_samlResponse = parser.RetrieveSamlResponse();
                    io_connection.socket.Send(ValidResponse.data(), ValidResponse.size(), deadline);
                }
            }
            if (!accepted && (Parser::Progress::NeedMore != in_progress))
            {
                io_connection.socket.Send(InvalidResponse.data(), InvalidResponse.size(), deadline);
            }
            // Lets the peer read the answer before the close resets a connection with unread bytes.
            ::shutdown(io_connection.socket.Descriptor(), SHUT_WR);
            io_connection.socket.Close();
            io_connection.closed = true;
            // Any local process can post here: a refused post ends nothing, the sign-in waits on
            // for the provider's. It is named in the log by its place and size, never by what it
            // carried, and its reason is the sign-in's error if no post is taken before the end.
            if (!accepted && !in_cutShort && (Parser::Progress::NeedMore != in_progress) && parser.IsExpectedRequest())
            {
                // The caller's or the test's reason comes first, then the parser's. The fixed text
                // keeps m_refusal from being empty, which ThrowIfRefused would take for no
                // refusal.
                m_refusal = !in_refusal.empty() ? in_refusal : parser.GetRejection();
                if (m_refusal.empty())
                {
                    m_refusal = "The post could not be read.";
                }
                KADRO_IAM_LOG_WARNING(m_log, CLASS_NAME, "HandleConnection",
                                      "Post of connection %d (%zu bytes) to the sign-in path refused: %s",
                                      io_connection.number, io_connection.received, m_refusal.c_str());
            }
            return accepted;
        }
    }
}
