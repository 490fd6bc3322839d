#ifndef KADRO_STANDIN_STREAM_H
#define KADRO_STANDIN_STREAM_H

// One non-blocking socket, plain or TLS (server side). Every call returns at
// once; the caller waits with poll on the event the call asked for.

#include <cstddef>
#include <cstdint>
#include <memory>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

namespace Kadro
{
    namespace Standin
    {
        enum class IoStatus
        {
            Done,      ///< bytes moved (or the handshake finished)
            WantRead,  ///< try again when the socket is readable
            WantWrite, ///< try again when the socket is writable
            Closed,    ///< the peer closed the stream
            Failed     ///< an error; the stream is unusable
        };

        struct IoResult
        {
            IoStatus status = IoStatus::Failed;
            size_t bytes = 0;
        };

        /// Bytes to write, not owned.
        struct ByteSpan
        {
            const uint8_t* data = nullptr;
            size_t size = 0;
        };

        /// The most plaintext one TLS record carries.
        constexpr size_t MAX_TLS_RECORD = 16384;

        class Stream
        {
        public:
            explicit Stream(int in_fd = -1) : m_fd(in_fd) {}
            ~Stream();
            Stream(const Stream&) = delete;
            Stream& operator=(const Stream&) = delete;

            int Fd() const { return m_fd; }
            bool IsOpen() const { return m_fd >= 0; }
            /// Takes over a socket (closing the one held before).
            void Attach(int in_fd)
            {
                Close();
                m_fd = in_fd;
            }
            bool IsTls() const { return m_ssl != nullptr; }
            /// "TLSv1.3" and the like, or "none".
            const char* TlsVersion() const;

            /// Starts server-side TLS on the socket; AcceptTls then runs the
            /// handshake step by step.
            bool BeginTls(SSL_CTX* in_context);
            IoStatus AcceptTls();

            IoResult Read(uint8_t* out_buffer, size_t in_size);
            /// Plain: sends what the socket takes. TLS: encrypts what the outgoing
            /// records' buffer takes and sends as much of it as the socket takes in
            /// one call; the rest waits there (HasPendingOutput) and goes first at the
            /// next Write or Flush.
            IoResult Write(const uint8_t* in_data, size_t in_size);
            /// Writes the spans in order as one stream of bytes; bytes counts from the
            /// first span on. Plain: one send of as many spans as it takes. TLS: records
            /// are filled across the spans' ends, so that short spans share a record
            /// (a span's last bytes short of a record are copied to join the next).
            IoResult Write(const ByteSpan* in_spans, size_t in_count);

            /// TLS records encrypted but not yet sent.
            bool HasPendingOutput() const;
            /// Sends the waiting records: Done when none is left.
            IoStatus Flush();

            /// Closes the socket (after a TLS close_notify, if it can be sent at once).
            void Close();

        private:
            IoStatus TlsStatus(int in_rc);
            IoResult WriteTls(const ByteSpan* in_spans, size_t in_count);
            IoResult SendPlain(const ByteSpan* in_spans, size_t in_count);

            int m_fd = -1;
            SSL* m_ssl = nullptr;
            /// The socket's side of the TLS write buffer (a BIO pair): records
            /// gather there so that one send carries several.
            BIO* m_records = nullptr;
            /// One record's worth of short spans put together (TLS only).
            std::unique_ptr<uint8_t[]> m_joined;
        };
    }
}

#endif
