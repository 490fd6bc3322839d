/*
 * Relays one client connection to PostgreSQL, changing a few messages on the way. Run calls
 * Startup, which handles TLS, cancel requests and the startup packet and connects to the server,
 * and then Relay. For each direction Relay repeats three steps: ReadInto fills a buffer, Process
 * splits it into messages and queues segments of the buffer or of rewritten bytes in staging, and
 * WriteFrom sends them. The buffer and staging are reused only once the queue is empty. m_ready,
 * set at the first ReadyForQuery after authentication, switches the rules for messages, and m_end
 * collects the reason that LogEnd prints.
 */
#include "Session.h"

#include "Log.h"
#include "Net.h"
#include "ReadOnlySetting.h"
#include "StartupPacket.h"
#include "WarehouseSql.h"
#include "Wire.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <poll.h>

namespace Kadro
{
    namespace Standin
    {
        namespace
        {
            // Closing words to a peer that may no longer read get this long.
            constexpr auto s_farewellTime = std::chrono::seconds(5);

            Deadline Earlier(Deadline in_a, Deadline in_b)
            {
                return in_a < in_b ? in_a : in_b;
            }

            // The status decides, not the operation: under TLS a read may have to wait until the
            // socket is writable, and a write until it is readable.
            short ToPollEvent(IoStatus in_status)
            {
                return in_status == IoStatus::WantWrite ? POLLOUT : POLLIN;
            }
        }

        // Takes over the client's socket, which Run closes at the end. The options pointer is
        // dereferenced here and must not be null.
        Session::Session(int in_clientFd, std::string in_peer, uint64_t in_id, const SessionContext& in_context) :
            m_context(in_context), m_options(*in_context.options), m_peer(std::move(in_peer)), m_id(in_id)
        {
            m_client.stream.Attach(in_clientFd);
        }

        // The closing steps run whether the session ended normally, by refusal or by an exception.
        // The last two have a try block each, so that a failure in one does not skip the other or
        // leave this method.
        void Session::Run()
        {
            m_started = Clock::now();
            try
            {
                // When Startup answers false it has already put the reason into m_end.
                if (Startup())
                    Relay();
            }
            catch (const std::exception& e)
            {
                m_end = std::string("internal error: ") + e.what();
            }
            catch (...)
            {
                m_end = "internal error";
            }
            m_client.stream.Close();
            m_server.stream.Close();
            try
            {
                // The flag is set after ClientEntered has returned, so the look-up is told of a
                // departure only for a client it has counted.
                if (m_countedByLookup)
                    m_context.lookup->ClientLeft(m_database);
            }
            catch (...)
            {
            }
            try
            {
                LogEnd();
            }
            catch (...)
            {
            }
        }

        // ---- start-up ----

        bool Session::WaitClient(short in_events, Deadline in_deadline)
        {
            for (;;)
            {
                // The stop descriptor is watched along with the client, so that a shutdown also
                // ends sessions stuck in start-up or in a farewell.
                pollfd fds[2] = {{m_client.stream.Fd(), in_events, 0}, {m_context.stopFd, POLLIN, 0}};
                const int rc = poll(fds, 2, PollTimeout(in_deadline));
                if (rc < 0 && errno == EINTR)
                    continue;
                if (rc < 0)
                {
                    m_end = std::string("poll failed: ") + std::strerror(errno);
                    return false;
                }
                if (fds[1].revents)
                {
                    m_end = "the stand-in is stopping";
                    return false;
                }
                if (rc == 0)
                {
                    // FinishWithError waits here too, long after start-up, hence the two texts.
                    m_end = m_ready ? "timed out writing to the client" : "timed out during start-up";
                    return false;
                }
                // True may also mean an error or a hang-up on the client's socket; the caller's
                // next read or write then reports it.
                return true;
            }
        }

        // Asks for no more than in_size bytes. What follows an SSLRequest is the TLS handshake,
        // which must stay in the socket for AcceptTls and not end up in the packet buffer.
        bool Session::ReadClientExact(uint8_t* out_buffer, size_t in_size, Deadline in_deadline)
        {
            size_t got = 0;
            while (got < in_size)
            {
                const IoResult r = m_client.stream.Read(out_buffer + got, in_size - got);
                if (r.status == IoStatus::Done)
                {
                    got += r.bytes;
                    continue;
                }
                if (r.status == IoStatus::Closed || r.status == IoStatus::Failed)
                {
                    m_end = "client left during start-up";
                    return false;
                }
                if (!WaitClient(ToPollEvent(r.status), in_deadline))
                    return false;
            }
            return true;
        }

        bool Session::WriteClientAll(const uint8_t* in_data, size_t in_size, Deadline in_deadline)
        {
            size_t put = 0;
            while (put < in_size)
            {
                const IoResult r = m_client.stream.Write(in_data + put, in_size - put);
                if (r.status == IoStatus::Done)
                {
                    put += r.bytes;
                    continue;
                }
                if (r.status == IoStatus::Closed || r.status == IoStatus::Failed)
                {
                    m_end = "client left";
                    return false;
                }
                if (!WaitClient(ToPollEvent(r.status), in_deadline))
                    return false;
            }
            for (;;)
            {
                // A finished write may leave encrypted records in the stream that the socket has
                // not taken yet. Without this loop the last bytes, such as an error text before
                // closing, could be lost.
                const IoStatus status = m_client.stream.Flush();
                if (status == IoStatus::Done)
                    break;
                if (status == IoStatus::Closed || status == IoStatus::Failed)
                {
                    m_end = "client left";
                    return false;
                }
                if (!WaitClient(ToPollEvent(status), in_deadline))
                    return false;
            }
            return true;
        }

        void Session::Refuse(const char* in_sqlState, const std::string& in_message, Deadline in_deadline)
        {
            std::vector<uint8_t> error;
            AppendErrorResponse(error, "FATAL", in_sqlState, in_message);
            // Whether the client still receives the error does not matter. m_end is set afterwards
            // because a failed write puts its own reason there.
            WriteClientAll(error.data(), error.size(), Earlier(in_deadline, Clock::now() + s_farewellTime));
            m_end = "refused (" + std::string(in_sqlState) + " " + in_message + ")";
        }

        bool Session::AcceptTls(Deadline in_deadline)
        {
            if (!m_client.stream.BeginTls(m_context.tls))
            {
                m_end = "cannot start TLS";
                return false;
            }
            // The handshake takes several turns, and each unfinished one says which socket event
            // it waits for. All turns share the start-up deadline.
            for (;;)
            {
                const IoStatus status = m_client.stream.AcceptTls();
                if (status == IoStatus::Done)
                {
                    m_tls = m_client.stream.TlsVersion();
                    return true;
                }
                if (status == IoStatus::Closed || status == IoStatus::Failed)
                {
                    m_end = "TLS handshake failed";
                    return false;
                }
                if (!WaitClient(ToPollEvent(status), in_deadline))
                    return false;
            }
        }

        bool Session::Startup()
        {
            // Counted from the start of the session and shared by the steps up to the first
            // ReadyForQuery, so a client cannot gain time by sending its packets slowly.
            const Deadline deadline = m_started + std::chrono::seconds(m_options.startupTimeout);
            std::vector<uint8_t> packet(MAX_STARTUP_PACKET);
            std::string error;
            uint32_t length = 0;
            // SSLRequest and GSSENCRequest may come first, each once, before TLS.
            for (;;)
            {
                // The length comes first and counts its own four bytes, so the second read takes
                // length - 4.
                if (!ReadClientExact(packet.data(), 4, deadline))
                    return false;
                length = ReadUint32(packet.data());
                // The read below relies on this check: a length under 4 would wrap around in the
                // subtraction, and one above MAX_STARTUP_PACKET would run past the buffer.
                if (!CheckStartupLength(length, error))
                {
                    Refuse(SQLSTATE_PROTOCOL_VIOLATION, error, deadline);
                    return false;
                }
                if (!ReadClientExact(packet.data() + 4, length - 4, deadline))
                    return false;
                StartupKind kind;
                if (!ClassifyStartupPacket(packet.data(), length, kind, error))
                {
                    Refuse(SQLSTATE_PROTOCOL_VIOLATION, error, deadline);
                    return false;
                }
                if (kind == StartupKind::Startup)
                    break;
                // PostgreSQL sends no answer to a cancel request, so the client gets none here
                // either, and the connection ends. This path has its own short deadline and opens
                // no relay.
                if (kind == StartupKind::CancelRequest)
                {
                    m_cancelRequest = true;
                    m_end = ForwardCancel(m_options.server, packet.data(), Clock::now() + s_farewellTime)
                                ? "cancel request forwarded"
                                : "cancel request could not be forwarded";
                    return false;
                }
                const bool ssl = kind == StartupKind::SslRequest;
                // Each request may come once and only in plain text. This also bounds the loop:
                // after one SSLRequest and one GSSENCRequest, the next packet has to be a startup
                // packet or a cancel request.
                if (m_client.stream.IsTls() || (ssl ? m_sslAsked : m_gssAsked))
                {
                    Refuse(SQLSTATE_PROTOCOL_VIOLATION, ssl ? "unexpected SSLRequest" : "unexpected GSSENCRequest",
                           deadline);
                    return false;
                }
                (ssl ? m_sslAsked : m_gssAsked) = true;
                // GSS encryption gets 'N', and so does TLS when no TLS context is set. After 'N'
                // the client may go on in plain text or try the other request.
                const uint8_t answer = ssl && m_context.tls ? 'S' : 'N';
                // The one-byte answer has to leave unencrypted, so it is written before AcceptTls
                // changes the stream.
                if (!WriteClientAll(&answer, 1, deadline))
                    return false;
                if (answer == 'S' && !AcceptTls(deadline))
                    return false;
            }

            StartupPacket startup;
            if (!ParseStartupPacket(packet.data(), length, startup, error))
            {
                Refuse(SQLSTATE_PROTOCOL_VIOLATION, error, deadline);
                return false;
            }
            m_user = startup.user;
            // PostgreSQL uses the same default: without a database name, the user's name stands
            // for it.
            m_database = startup.database.empty() ? startup.user : startup.database;
            if (m_context.lookup)
            {
                m_context.lookup->ClientEntered(m_database);
                m_countedByLookup = true;
            }
            // The extended row description is in force only when both sides want it.
            m_version = startup.hasClientProtocolVersion
                            ? std::max(0L, std::min(startup.clientProtocolVersion, m_options.protocolVersion))
                            : 0;

            const int fd = ConnectToServer(m_options.server, deadline, error);
            if (fd < 0)
            {
                Refuse(SQLSTATE_CONNECTION_FAILURE, "the stand-in could not connect to the database server: " + error,
                       deadline);
                return false;
            }
            m_server.stream.Attach(fd);

            // Made only once the server is connected. LogEnd takes a non-null m_toServer as the
            // sign that there are byte counts to print.
            m_toServer.reset(new Direction);
            m_toClient.reset(new Direction);
            for (Direction* d : {m_toServer.get(), m_toClient.get()})
            {
                d->data.reset(new uint8_t[RELAY_BUFFER_SIZE]);
                d->capacity = RELAY_BUFFER_SIZE;
            }
            m_toServer->staging = std::move(startup.forwarded);
            // Queued as the first segment before anything is read. While it is pending, Process
            // does not touch the client's next bytes, so the startup packet reaches the server
            // ahead of them.
            m_toServer->Add(true, 0, m_toServer->staging.size());
            return true;
        }

        // ---- relay ----

        bool Session::Pending(const Direction& in_d)
        {
            return in_d.outNext < in_d.out.size();
        }

        // Bytes can wait in two places: in the queue, and inside the stream as records already
        // encrypted. The client has everything only when both are empty.
        bool Session::Unsent(const Endpoint& in_to, const Direction& in_d)
        {
            return Pending(in_d) || in_to.stream.HasPendingOutput();
        }

        // Also counts bytes not yet split into messages and a passing message whose rest has not
        // arrived. The answer decides between the I/O timeout and the idle timeout.
        bool Session::Unfinished(const Direction& in_d)
        {
            return Pending(in_d) || in_d.scan < in_d.end || in_d.passRemaining > 0;
        }

        // Answers whether there is free space after end. Queued segments refer to positions in the
        // buffer, so nothing may move while one is pending; a slow receiver thereby stops the
        // reading from the sender.
        bool Session::MakeRoom(Direction& io_d)
        {
            if (Pending(io_d))
                return false;
            if (io_d.scan == io_d.end)
            {
                io_d.scan = io_d.end = 0;
                return true;
            }
            // Only the start of a message that is held whole is ever moved here:
            // passed messages leave the buffer as they arrive.
            if (io_d.scan > 0)
            {
                // With scan at 900 and end at 1000, the 100 bytes left move to the front, giving
                // scan 0 and end 100. memmove is needed because the two ranges may overlap.
                std::memmove(io_d.data.get(), io_d.data.get() + io_d.scan, io_d.end - io_d.scan);
                io_d.end -= io_d.scan;
                io_d.scan = 0;
            }
            // Grows only when a held message cannot fit even from the start of the buffer. Process
            // refuses needs above MAX_HELD_MESSAGE, which limits the size.
            if (io_d.end == io_d.capacity && io_d.need > io_d.capacity)
            {
                std::unique_ptr<uint8_t[]> bigger(new uint8_t[io_d.need]);
                std::memcpy(bigger.get(), io_d.data.get(), io_d.end);
                io_d.data = std::move(bigger);
                io_d.capacity = io_d.need;
            }
            return io_d.end < io_d.capacity;
        }

        // Answers whether anything changed. A peer that has just gone counts as a change, so that
        // Relay makes another round before it judges whether the session is over.
        bool Session::ReadInto(Endpoint& io_from, Direction& io_d)
        {
            // readWait holds the event of an earlier attempt that could not go on. Until poll sees
            // that event and Relay clears it, another attempt would be wasted.
            if (io_from.gone || io_from.readWait)
                return false;
            if (io_d.end == io_d.capacity && !MakeRoom(io_d))
                return false;
            const IoResult r = io_from.stream.Read(io_d.data.get() + io_d.end, io_d.capacity - io_d.end);
            switch (r.status)
            {
            case IoStatus::Done:
                io_d.end += r.bytes;
                return true;
            case IoStatus::WantRead:
            case IoStatus::WantWrite:
                io_from.readWait = ToPollEvent(r.status);
                return false;
            default:
                io_from.gone = true;
                return true;
            }
        }

        // Sends what Process queued, several segments per call, and answers whether anything
        // changed. Like ReadInto it leaves the awaited event in the endpoint when the socket is
        // full.
        bool Session::WriteFrom(Endpoint& io_to, Direction& io_d)
        {
            if (io_to.gone || io_to.writeWait)
                return false;
            if (!Pending(io_d))
            {
                // Records encrypted by an earlier write that the socket did not take.
                if (!io_to.stream.HasPendingOutput())
                    return false;
                const IoStatus status = io_to.stream.Flush();
                if (status == IoStatus::WantWrite)
                {
                    io_to.writeWait = POLLOUT;
                    return false;
                }
                if (status != IoStatus::Done)
                    io_to.gone = true;
                return true;
            }
            // One call takes this many segments at most; the rest go at the next.
            constexpr size_t s_maxSpans = 64;
            ByteSpan spans[s_maxSpans];
            const size_t count = std::min(io_d.out.size() - io_d.outNext, s_maxSpans);
            for (size_t i = 0; i < count; ++i)
            {
                const Segment& s = io_d.out[io_d.outNext + i];
                // Segments store offsets and not pointers, because staging may be reallocated
                // while later messages of the same pass are added. The addresses are worked out
                // only here, when the pass is complete.
                spans[i].data = (s.staged ? io_d.staging.data() : io_d.data.get()) + s.start;
                spans[i].size = s.end - s.start;
            }
            const IoResult r = io_to.stream.Write(spans, count);
            switch (r.status)
            {
            case IoStatus::Done:
                io_d.moved += r.bytes;
                // Marks off the bytes taken. With segments of 10 and 20 bytes and 15 written, the
                // first is finished and the second keeps 15, which the next call sends.
                for (size_t left = r.bytes; left > 0;)
                {
                    Segment& s = io_d.out[io_d.outNext];
                    const size_t n = std::min(left, s.end - s.start);
                    s.start += n;
                    left -= n;
                    if (s.start == s.end)
                        ++io_d.outNext;
                }
                return r.bytes > 0;
            case IoStatus::WantRead:
            case IoStatus::WantWrite:
                io_to.writeWait = ToPollEvent(r.status);
                return false;
            default:
                io_to.gone = true;
                return true;
            }
        }

        // Chooses how a message is treated. A need of 0 lets it pass in pieces as it arrives;
        // otherwise Process waits for that many bytes and then calls RewriteFromServer or Inspect,
        // depending on the rewrite flag.
        Session::Handling Session::ClassifyFromServer(char in_type, uint32_t in_length) const
        {
            // The length field counts itself but not the type byte before it.
            const size_t total = size_t(in_length) + 1;
            Handling h;
            if (!m_ready)
            {
                // A length of 8 is the least that holds the authentication code, which Inspect
                // reads. The rest of the message need not be held for that.
                if (in_type == 'R' && in_length >= 8)
                    h.need = MESSAGE_HEADER + 4;
                else if (in_type == 'K')
                    h.need = total;
                else if (in_type == 'Z' && m_authenticated)
                {
                    h.need = total;
                    h.rewrite = true;
                }
                return h;
            }
            // m_version is the lower of the two sides' numbers, or 0 when the client named none:
            // client 2 and option 1 give 1, so row descriptions are rewritten. At 0 they pass as
            // PostgreSQL sent them.
            if (in_type == 'T' && m_version >= 1)
            {
                h.need = total;
                h.rewrite = true;
            }
            return h;
        }

        // Before m_ready the client sends authentication data, which passes without being looked
        // at.
        Session::Handling Session::ClassifyFromClient(char in_type, uint32_t in_length) const
        {
            Handling h;
            // Statements are read whole to be rewritten; longer ones pass through unread.
            if (m_ready && (in_type == 'Q' || in_type == 'P') && size_t(in_length) + 1 <= MAX_HELD_MESSAGE)
            {
                h.need = size_t(in_length) + 1;
                h.rewrite = true;
            }
            return h;
        }

        void Session::Inspect(char in_type, const uint8_t* in_message, uint32_t in_length)
        {
            // Code 0 is AuthenticationOk; other codes ask the client for something or carry data
            // on the way there.
            if (in_type == 'R' && ReadUint32(in_message + MESSAGE_HEADER) == 0)
                m_authenticated = true;
            else if (in_type == 'K' && in_length == 12)
            {
                // A CancelRequest carrying the backend's own key.
                PutUint32(m_cancelPacket, 16);
                // A length of 12 means a process ID and a key of four bytes each. They follow the
                // length 16 and the request code, which completes the 16 bytes that ForwardCancel
                // sends. A key of another size passes to the client, but then m_haveKey stays
                // false and the session sends no cancel of its own.
                PutUint32(m_cancelPacket + 4, CANCEL_REQUEST_CODE);
                std::memcpy(m_cancelPacket + 8, in_message + MESSAGE_HEADER, 8);
                m_haveKey = true;
            }
        }

        // Appends the replacement for one whole message to out_staged. False means that the
        // session has failed, unlike in RewriteFromClient, where it means that the message stays
        // as it is.
        bool Session::RewriteFromServer(char in_type, const uint8_t* in_message, uint32_t in_length,
                                        std::vector<uint8_t>& out_staged)
        {
            if (in_type == 'Z')
            {
                // The warehouse's parameters, then the first ReadyForQuery itself.
                AppendParameterStatus(out_staged, "server_protocol_version", std::to_string(m_version));
                AppendParameterStatus(out_staged, "datashare_enabled", m_options.datashare);
                out_staged.insert(out_staged.end(), in_message, in_message + in_length + 1);
                // Takes effect at once: messages behind this one in the same buffer are already
                // classified by the rules for a running session.
                m_ready = true;
                return true;
            }
            std::string error;
            const uint8_t* body = in_message + MESSAGE_HEADER;
            const size_t bodyLength = in_length - 4;
            if (!ParseRowDescription(body, bodyLength, m_layout, error))
            {
                Fail(true, error);
                return false;
            }
            // A failed look-up does not end the session. It is counted for the log line, and the
            // message still goes out in the extended form, because the client's reader expects
            // that layout.
            if (!m_context.lookup->Describe(m_database, m_layout.keys, m_attributes, error))
            {
                ++m_lookupFailures;
                m_lookupError = error;
            }
            // Several row descriptions of one pass share staging: it grows as a vector does.
            const size_t size = out_staged.size() + in_length + 1 + ExtendedPartSize(m_attributes, m_database);
            // With a capacity of 1000 and 1100 bytes needed it reserves 2000; with 5000 needed,
            // 5000. Reserving just the size needed could copy the whole of staging for each
            // description.
            if (size > out_staged.capacity())
                out_staged.reserve(std::max(size, 2 * out_staged.capacity()));
            AppendExtendedRowDescription(body, bodyLength, m_layout, m_attributes, m_database, out_staged);
            return true;
        }

        // False leaves the message to pass unchanged, which also covers malformed ones: the server
        // then judges them and words the error itself.
        bool Session::RewriteFromClient(char in_type, const uint8_t* in_message, uint32_t in_length,
                                        std::vector<uint8_t>& out_staged)
        {
            const char* const body = reinterpret_cast<const char*>(in_message + MESSAGE_HEADER);
            const size_t bodyLength = in_length - 4;
            // Parse: the statement's name, its text, then the parameter types as they came.
            size_t textStart = 0;
            if (in_type == 'P')
            {
                const void* const nameEnd = std::memchr(body, 0, bodyLength);
                if (nameEnd == nullptr)
                    return false;
                textStart = size_t(static_cast<const char*>(nameEnd) - body) + 1;
            }
            const void* const textEnd = std::memchr(body + textStart, 0, bodyLength - textStart);
            if (textEnd == nullptr)
                return false;
            const size_t textLength = size_t(static_cast<const char*>(textEnd) - body) - textStart;
            // In a simple query the text's NUL must be the last byte. With bytes after it the
            // message is not a proper Query and is left to the server.
            if (in_type == 'Q' && textStart + textLength + 1 != bodyLength)
                return false;
            std::string query;
            // The read-only setting is looked for in simple queries only, and first. A Parse goes
            // straight to RewriteWarehouseSql, whose 0 leaves the message as it was.
            if (!(in_type == 'Q' && RewriteReadOnlySetting(body, textLength, query)) &&
                RewriteWarehouseSql(body + textStart, textLength, query) == 0)
                return false;
            const size_t start = BeginMessage(out_staged, in_type);
            out_staged.insert(out_staged.end(), body, body + textStart);
            AppendCString(out_staged, query);
            // For a Parse with name "s1", text "select 1" and a two-byte parameter count,
            // textStart is 3, textLength 8 and tail 12, so the last two of the 14 body bytes
            // follow the new text.
            const size_t tail = textStart + textLength + 1;
            out_staged.insert(out_staged.end(), body + tail, body + bodyLength);
            FinishMessage(out_staged, start);
            return true;
        }

        // Runs once per message, when its header is handled and possibly before its body has
        // arrived. It tracks what the server still owes the client, which CancelIfBusy and the
        // round trips depend on.
        void Session::Account(char in_type, bool in_fromServer)
        {
            if (in_fromServer)
            {
                // A ReadyForQuery answers one Query, FunctionCall or Sync. The first one of a
                // session answers none of them, hence the test against 0.
                if (in_type == 'Z' && m_unansweredSyncs > 0)
                    --m_unansweredSyncs;
                return;
            }
            // Without the cast a type byte above 127 could be a negative index where char is
            // signed.
            ++m_clientMessages[static_cast<uint8_t>(in_type)];
            // Terminate awaits no answer: no round trip.
            if (in_type != 'X')
                m_roundTrips.Add(in_type, m_unansweredSyncs == 0 && !m_openExtended);
            // The state changes only after the round trip was noted, which needs it as it was
            // before this message. In P, B, E, S the P starts a trip and the others join it; a
            // further P joins too if it comes before the ReadyForQuery.
            switch (in_type)
            {
            case 'Q':
            case 'F':
                ++m_unansweredSyncs;
                break;
            case 'S':
                ++m_unansweredSyncs;
                m_openExtended = false;
                break;
            case 'P':
            case 'B':
            case 'E':
            case 'D':
            case 'C':
            case 'H':
                m_openExtended = true;
                break;
            case 'X':
                m_clientTerminated = true;
                break;
            default:
                break;
            }
        }

        // Only records the failure, and the first one wins. Relay notices m_failed after its
        // current steps and calls FinishWithError, so nothing is closed in the middle of a pass.
        void Session::Fail(bool in_fromServer, const std::string& in_message)
        {
            if (m_failed)
                return;
            m_failed = true;
            m_failureFromServer = in_fromServer;
            m_failure = in_message;
        }

        // Splits the buffered bytes into messages and queues what can go out, answering whether
        // anything was queued. It starts only when the previous queue is fully sent, since it
        // clears the queue and staging that those segments refer to.
        bool Session::Process(Direction& io_d, bool in_fromServer)
        {
            if (m_failed || Pending(io_d))
                return false;
            if (io_d.scan == io_d.end)
            {
                io_d.scan = io_d.end = 0;
                return false;
            }
            io_d.out.clear();
            io_d.outNext = 0;
            io_d.staging.clear();
            io_d.need = 0;
            // Start of the original bytes not queued yet. Passing messages extend this span, so
            // many small ones leave as one segment.
            size_t spanStart = io_d.scan;
            while (io_d.scan < io_d.end)
            {
                // The rest of a message whose header was handled earlier. Of 1000 bytes with 300
                // in the buffer, 300 go now and passRemaining stays at 700; the next 700 bytes
                // pass without being taken for a header.
                if (io_d.passRemaining > 0)
                {
                    const size_t n = size_t(std::min<uint64_t>(io_d.passRemaining, io_d.end - io_d.scan));
                    io_d.scan += n;
                    io_d.passRemaining -= n;
                    continue;
                }
                const size_t available = io_d.end - io_d.scan;
                if (available < MESSAGE_HEADER)
                {
                    io_d.need = MESSAGE_HEADER;
                    break;
                }
                const uint8_t* message = io_d.data.get() + io_d.scan;
                const char type = char(message[0]);
                const uint32_t length = ReadUint32(message + 1);
                // Checked before anything is computed from the length. After a bad length the next
                // message cannot be found, so the stream cannot go on.
                if (length < MIN_MESSAGE_LENGTH || length > MAX_MESSAGE_LENGTH)
                {
                    Fail(in_fromServer, "invalid message length " + std::to_string(length));
                    break;
                }
                const size_t total = size_t(length) + 1;
                const Handling h = in_fromServer ? ClassifyFromServer(type, length) : ClassifyFromClient(type, length);
                if (h.need > 0)
                {
                    // Only the server's messages can get here with a rewrite in mind, because
                    // ClassifyFromClient lets long statements pass. A long row description cannot
                    // pass unchanged: the client would read it in the wrong layout.
                    if (h.need > MAX_HELD_MESSAGE)
                    {
                        Fail(in_fromServer, "message too long to rewrite (" + std::to_string(length) + " bytes)");
                        break;
                    }
                    if (available < h.need)
                    {
                        // Leaves scan at the start of the message and tells MakeRoom how much
                        // space it takes. The bytes before it are still queued below.
                        io_d.need = h.need;
                        break;
                    }
                    if (h.rewrite)
                    {
                        // The limit is tested before a message is added, so the last one may go
                        // beyond it. The remaining messages stay in the buffer and are handled
                        // after this batch has been sent.
                        if (io_d.staging.size() >= MAX_STAGED_PASS)
                            break;
                        const size_t stagedStart = io_d.staging.size();
                        const bool staged = in_fromServer ? RewriteFromServer(type, message, length, io_d.staging)
                                                          : RewriteFromClient(type, message, length, io_d.staging);
                        if (m_failed)
                            break;
                        if (staged)
                        {
                            // What went before goes first, so that staged bytes keep their place.
                            io_d.Add(false, spanStart, io_d.scan);
                            // Three messages at 0 to 6, 6 to 40 and 40 to 70, of which the second
                            // is rewritten, give buffer bytes 0 to 6, the staged bytes, and buffer
                            // bytes 40 to 70.
                            io_d.Add(true, stagedStart, io_d.staging.size());
                            io_d.scan += total;
                            spanStart = io_d.scan;
                            Account(type, in_fromServer);
                            continue;
                        }
                        // Removes whatever the rewrite may have appended; the original message
                        // passes below.
                        io_d.staging.resize(stagedStart);
                    }
                    else
                        Inspect(type, message, length);
                }
                Account(type, in_fromServer);
                // Counts the header as well, since scan still stands on the type byte. The top of
                // the loop moves it along.
                io_d.passRemaining = total;
            }
            // Runs after each way out of the loop, also after a failure, so the complete messages
            // before the bad one are still delivered.
            io_d.Add(false, spanStart, io_d.scan);
            return Pending(io_d);
        }

        // Start-up has one fixed end, whereas the other two limits start anew whenever something
        // moves. A long transfer is therefore not cut off as long as bytes keep flowing.
        Deadline Session::RelayDeadline() const
        {
            if (!m_ready)
                return m_started + std::chrono::seconds(m_options.startupTimeout);
            if (Unfinished(*m_toServer) || Unfinished(*m_toClient) || m_client.stream.HasPendingOutput())
                return m_lastProgress + std::chrono::seconds(m_options.ioTimeout);
            return m_lastProgress + std::chrono::seconds(m_options.idleTimeout);
        }

        // Sends the stored key on a new connection when the client still has an answer coming. It
        // appends to m_end, so callers set the reason first.
        void Session::CancelIfBusy()
        {
            if (!m_haveKey || m_clientTerminated || (m_unansweredSyncs == 0 && !m_openExtended))
                return;
            // Closing the connection alone stops the server only when it next
            // writes; a running query is cancelled at once.
            if (ForwardCancel(m_options.server, m_cancelPacket, Clock::now() + s_farewellTime))
                m_end += ", its query cancelled";
        }

        // Ends the session after a protocol violation: sends what is already queued for the
        // client, then an error in PostgreSQL's own form, and cancels a running query when the
        // client was at fault.
        void Session::FinishWithError()
        {
            const std::string reason = std::string("protocol violation by the ") +
                                       (m_failureFromServer ? "server" : "client") + ": " + m_failure;
            Direction& down = *m_toClient;
            // The error goes to the client only between two messages of its stream.
            if (!m_client.gone && down.passRemaining == 0)
            {
                const Deadline deadline = Clock::now() + s_farewellTime;
                bool ok = true;
                while (ok && Unsent(m_client, down))
                {
                    // Outside Relay's loop nothing else clears this, and WriteFrom would refuse to
                    // try again.
                    m_client.writeWait = 0;
                    if (!WriteFrom(m_client, down) && !m_client.gone)
                        ok = WaitClient(m_client.writeWait ? m_client.writeWait : POLLOUT, deadline);
                    ok = ok && !m_client.gone;
                }
                if (ok)
                {
                    std::vector<uint8_t> error;
                    AppendErrorResponse(error, "FATAL", SQLSTATE_PROTOCOL_VIOLATION,
                                        m_failureFromServer ? "invalid message from the database server: " + m_failure
                                                            : m_failure);
                    WriteClientAll(error.data(), error.size(), deadline);
                }
            }
            // Set after the farewell, because the waits and writes above may have put their own
            // reason into m_end.
            m_end = reason;
            if (!m_failureFromServer)
                CancelIfBusy();
        }

        void Session::Relay()
        {
            Direction& up = *m_toServer;
            Direction& down = *m_toClient;
            m_lastProgress = Clock::now();
            for (;;)
            {
                bool progress = ReadInto(m_client, up);
                // What the client sent before it left still reaches the server.
                progress |= Process(up, false);
                progress |= WriteFrom(m_server, up);
                // Nobody is left to read the answers once the client has gone, so the server's
                // output is no longer taken in.
                if (!m_client.gone)
                {
                    progress |= ReadInto(m_server, down);
                    progress |= Process(down, true);
                    progress |= WriteFrom(m_client, down);
                }
                // Tested before progress, so that a failed session does not start another round.
                if (m_failed)
                {
                    FinishWithError();
                    return;
                }
                if (progress)
                {
                    m_lastProgress = Clock::now();
                    continue;
                }

                // Nothing moves: see whether the session is over, else wait.
                if (m_client.gone && (m_server.gone || !Pending(up)))
                {
                    m_end = m_clientTerminated ? "client closed" : "client left";
                    CancelIfBusy();
                    return;
                }
                // The server's last words, often an error that explains the closing, are delivered
                // before the session ends.
                if (m_server.gone && !Unsent(m_client, down))
                {
                    m_end = "server closed the connection";
                    return;
                }

                pollfd fds[3];
                fds[0] = {m_client.stream.Fd(), 0, 0};
                fds[1] = {m_server.stream.Fd(), 0, 0};
                fds[2] = {m_context.stopFd, POLLIN, 0};
                if (!m_client.gone)
                {
                    // readWait is 0 when reading stopped because of a full buffer. More input then
                    // does not wake the loop; the other side becoming writable does.
                    fds[0].events = short(m_client.readWait | (Unsent(m_client, down) ? m_client.writeWait : 0));
                    fds[1].events = short(m_server.gone ? 0 : m_server.readWait);
                }
                // Added even without a client, since its last messages may still be on their way
                // to the server.
                if (!m_server.gone && Pending(up))
                    fds[1].events = short(fds[1].events | m_server.writeWait);
                const Deadline deadline = RelayDeadline();
                const int rc = poll(fds, 3, PollTimeout(deadline));
                if (rc < 0 && errno != EINTR)
                {
                    m_end = std::string("poll failed: ") + std::strerror(errno);
                    return;
                }
                if (rc > 0 && fds[2].revents)
                {
                    m_end = "the stand-in is stopping";
                    return;
                }
                // The clock is asked again because poll can return 0 early: PollTimeout limits one
                // wait to a day, while --idle-timeout may be as long as seven.
                if (rc == 0 && Clock::now() >= deadline)
                {
                    m_end = !m_ready                             ? "timed out during start-up"
                            : Unfinished(up) || Unfinished(down) ? "timed out waiting for a peer"
                                                                 : "idle timeout";
                    // A query that runs past the idle timeout without a byte moving also ends
                    // here, and is cancelled rather than left running.
                    CancelIfBusy();
                    return;
                }
                for (int i = 0; i < 2 && rc > 0; ++i)
                {
                    Endpoint& e = i == 0 ? m_client : m_server;
                    const short revents = fds[i].revents;
                    // Compared by event and not by direction, because a TLS read may be waiting
                    // for POLLOUT. An error or a hang-up clears both waits, so the next read or
                    // write runs into it and marks the peer as gone.
                    if (revents & (e.readWait | POLLERR | POLLHUP))
                        e.readWait = 0;
                    if (revents & (e.writeWait | POLLERR | POLLHUP))
                        e.writeWait = 0;
                }
            }
        }

        // Builds the session's single log line. Parts that depend on how far the session got, such
        // as the user, byte counts and backend, appear only when they were set.
        void Session::LogEnd() const
        {
            const double seconds = std::chrono::duration<double>(Clock::now() - m_started).count();
            char elapsed[32];
            std::snprintf(elapsed, sizeof elapsed, "%.3f", seconds);
            std::string line = "connection " + std::to_string(m_id) + " from " + m_peer;
            if (m_cancelRequest)
                line += ": cancel request";
            else if (!m_user.empty() || !m_database.empty())
                line += ": user " + LogName(m_user) + " database " + LogName(m_database) + " tls " + m_tls +
                        " protocol " + std::to_string(m_version);
            line += ": " + m_end + " after " + elapsed + " s";
            if (m_toServer)
                line += "; " + std::to_string(m_toServer->moved) + " bytes to the server, " +
                        std::to_string(m_toClient->moved) + " bytes to the client";
            // Offset 8 of the cancel packet holds the backend's process ID. The secret key behind
            // it is not logged.
            if (m_haveKey)
                line += "; backend " + std::to_string(ReadUint32(m_cancelPacket + 8));
            std::string messages;
            for (size_t type = 0; type < m_clientMessages.size(); ++type)
            {
                // One Parse and two Queries print as "P 1 Q 2", in the order of the byte values.
                // Types that are not printable are left out of the line.
                if (m_clientMessages[type] > 0 && std::isgraph(static_cast<int>(type)))
                    messages += " " + std::string(1, char(type)) + " " + std::to_string(m_clientMessages[type]);
            }
            if (!messages.empty())
                line += "; client messages" + messages;
            const std::string roundTrips = m_roundTrips.Describe();
            if (!roundTrips.empty())
                line += "; round trips " + roundTrips;
            if (m_lookupFailures > 0)
                line += "; " + std::to_string(m_lookupFailures) +
                        " catalog look-ups failed (last: " + LogName(m_lookupError) + ")";
            LogLine(line);
        }
    }
}
