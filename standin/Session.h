#ifndef KADRO_STANDIN_SESSION_H
#define KADRO_STANDIN_SESSION_H

// One client connection and its own connection to PostgreSQL, relayed on the
// session's own thread so that a slow or stuck client holds up nobody else.
// See README.md for the phases and the relay buffers.

#include "CatalogLookup.h"
#include "Options.h"
#include "RoundTrips.h"
#include "RowDescription.h"
#include "Stream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace Kadro
{
    namespace Standin
    {
        /// What every session shares; it outlives them all.
        struct SessionContext
        {
            const StandinOptions* options = nullptr;
            SSL_CTX* tls = nullptr; ///< null: SSLRequest is answered 'N'
            CatalogLookup* lookup = nullptr;
            int stopFd = -1; ///< readable once the stand-in stops
        };

        /// Bytes read from one side and not yet written to the other, allocated once
        /// per session.
        constexpr size_t RELAY_BUFFER_SIZE = 256 * 1024;
        /// The largest message held whole (row descriptions, the client's statements).
        constexpr size_t MAX_HELD_MESSAGE = 1024 * 1024;
        /// Rewritten bytes one pass of a direction gathers; once there are this many, the
        /// next message to rewrite waits for the next pass.
        constexpr size_t MAX_STAGED_PASS = RELAY_BUFFER_SIZE;

        class Session
        {
        public:
            Session(int in_clientFd, std::string in_peer, uint64_t in_id, const SessionContext& in_context);
            Session(const Session&) = delete;
            Session& operator=(const Session&) = delete;

            /// Serves the connection to its end and logs one line. Never throws.
            void Run();

        private:
            struct Endpoint
            {
                Stream stream;
                short readWait = 0;  ///< poll event a read waits for; 0: try now
                short writeWait = 0; ///< poll event a write waits for; 0: try now
                bool gone = false;
            };

            /// Bytes waiting to go out: [start, end) of the buffer or of staging.
            struct Segment
            {
                bool staged = false;
                size_t start = 0;
                size_t end = 0;
            };

            /// One direction of the relay. [0, scan) of the buffer is parsed,
            /// [scan, end) not yet; what one pass parsed goes out in order as
            /// segments, in one write where the stream can: spans of the buffer
            /// itself and, for rewritten messages, their bytes in staging.
            struct Direction
            {
                std::unique_ptr<uint8_t[]> data;
                size_t capacity = 0;
                size_t scan = 0;
                size_t end = 0;
                size_t need = 0; ///< bytes a held message needs from scan on
                std::vector<Segment> out;
                size_t outNext = 0; ///< the first segment not yet written
                std::vector<uint8_t> staging;
                uint64_t passRemaining = 0; ///< bytes of the current message still to pass
                uint64_t moved = 0;

                void Add(bool in_staged, size_t in_start, size_t in_end)
                {
                    if (in_start < in_end)
                        out.push_back({in_staged, in_start, in_end});
                }
            };

            /// How a message is treated once its header is known.
            struct Handling
            {
                size_t need = 0;      ///< bytes needed in the buffer before deciding; 0: pass
                bool rewrite = false; ///< may be replaced by staged bytes
            };

            // Start-up phase.
            bool Startup();
            bool AcceptTls(Deadline in_deadline);
            bool ReadClientExact(uint8_t* out_buffer, size_t in_size, Deadline in_deadline);
            bool WriteClientAll(const uint8_t* in_data, size_t in_size, Deadline in_deadline);
            bool WaitClient(short in_events, Deadline in_deadline);
            void Refuse(const char* in_sqlState, const std::string& in_message, Deadline in_deadline);

            // Relay phase.
            void Relay();
            bool ReadInto(Endpoint& io_from, Direction& io_d);
            bool WriteFrom(Endpoint& io_to, Direction& io_d);
            bool MakeRoom(Direction& io_d);
            bool Process(Direction& io_d, bool in_fromServer);
            Handling ClassifyFromServer(char in_type, uint32_t in_length) const;
            Handling ClassifyFromClient(char in_type, uint32_t in_length) const;
            void Inspect(char in_type, const uint8_t* in_message, uint32_t in_length);
            bool RewriteFromServer(char in_type, const uint8_t* in_message, uint32_t in_length,
                                   std::vector<uint8_t>& out_staged);
            bool RewriteFromClient(char in_type, const uint8_t* in_message, uint32_t in_length,
                                   std::vector<uint8_t>& out_staged);
            void Account(char in_type, bool in_fromServer);
            void Fail(bool in_fromServer, const std::string& in_message);
            void FinishWithError();
            void CancelIfBusy();
            Deadline RelayDeadline() const;
            static bool Pending(const Direction& in_d);
            static bool Unfinished(const Direction& in_d);
            /// Bytes for in_to not yet on its socket: in the direction's buffer or TLS records.
            static bool Unsent(const Endpoint& in_to, const Direction& in_d);

            void LogEnd() const;

            const SessionContext& m_context;
            const StandinOptions& m_options;
            const std::string m_peer;
            const uint64_t m_id;
            Clock::time_point m_started;
            Clock::time_point m_lastProgress;

            Endpoint m_client;
            Endpoint m_server;
            std::unique_ptr<Direction> m_toServer;
            std::unique_ptr<Direction> m_toClient;

            // What the start-up said and what the server answered.
            bool m_cancelRequest = false;
            bool m_sslAsked = false;
            bool m_gssAsked = false;
            std::string m_tls = "no";
            std::string m_user;
            std::string m_database;
            bool m_countedByLookup = false; ///< the catalog look-up counts this session as a client
            long m_version = 0;
            bool m_authenticated = false;
            bool m_ready = false;
            bool m_haveKey = false;
            uint8_t m_cancelPacket[16] = {};

            // The client's messages by type and by round trip, for the log line: what a driver
            // sends shows there.
            std::array<uint64_t, 256> m_clientMessages{};
            RoundTrips m_roundTrips;

            // Whether the server may be running something for the client.
            uint64_t m_unansweredSyncs = 0;
            bool m_openExtended = false;
            bool m_clientTerminated = false;

            // A protocol violation ends the session.
            bool m_failed = false;
            bool m_failureFromServer = false;
            std::string m_failure;

            RowDescriptionLayout m_layout;
            std::vector<ColumnAttributes> m_attributes;
            unsigned m_lookupFailures = 0;
            std::string m_lookupError;

            std::string m_end = "ended";
        };
    }
}

#endif
