/*
 * Moves bytes over one non-blocking socket, directly with recv and sendmsg or, once BeginTls has
 * set m_ssl, through OpenSSL. TLS input is read from the socket by OpenSSL itself, while its
 * output gathers in a BIO pair, from whose near half, m_records, Flush sends it. A TLS stream
 * needs BeginTls, then AcceptTls until it answers Done, then Read and Write. Errors of both paths
 * are mapped to IoStatus, so a caller need not look at errno or the OpenSSL error queue.
 */
#include "Stream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Kadro
{
    namespace Standin
    {
        Stream::~Stream()
        {
            Close();
        }

        namespace
        {
            // Room for the relay's whole buffer (256 KiB) as records, with their
            // headers and tags.
            constexpr size_t RECORD_BUFFER = 288 * 1024;
        }

        // Each part is reset once released, so a second call does nothing. The order matters:
        // SSL_shutdown writes close_notify into the pair, Flush needs the socket to send it, and
        // only then are the TLS objects and the descriptor released.
        void Stream::Close()
        {
            if (m_ssl)
            {
                // Best effort: a peer that is gone or not reading gets no close_notify.
                SSL_shutdown(m_ssl);
                if (m_records)
                    (void)Flush();
                // Frees the two BIOs handed over in BeginTls as well, but not m_records, which
                // belongs to this class.
                SSL_free(m_ssl);
                m_ssl = nullptr;
                // The error queue belongs to the thread, so an entry left here could be taken for
                // an error of the next stream served on it.
                ERR_clear_error();
            }
            if (m_records)
            {
                BIO_free(m_records);
                m_records = nullptr;
            }
            if (m_fd >= 0)
            {
                close(m_fd);
                m_fd = -1;
            }
        }

        const char* Stream::TlsVersion() const
        {
            return m_ssl ? SSL_get_version(m_ssl) : "none";
        }

        // Expects an attached socket and no TLS on it yet, as m_ssl is overwritten. Nothing is
        // sent here. After a failure m_ssl may stay set until Close frees it.
        bool Stream::BeginTls(SSL_CTX* in_context)
        {
            m_ssl = SSL_new(in_context);
            // BIO_NOCLOSE leaves the descriptor to Close, which would otherwise close it a second
            // time.
            BIO* socket = m_ssl ? BIO_new_socket(m_fd, BIO_NOCLOSE) : nullptr;
            BIO* records = nullptr;
            if (!socket || BIO_new_bio_pair(&records, RECORD_BUFFER, &m_records, RECORD_BUFFER) != 1)
            {
                BIO_free(socket);
                ERR_clear_error();
                return false;
            }
            // Records are read from the socket as they come and written into the pair.
            SSL_set_bio(m_ssl, socket, records);
            m_joined.reset(new uint8_t[MAX_TLS_RECORD]);
            SSL_set_accept_state(m_ssl);
            return true;
        }

        // Must follow the failed call at once, on the same thread: SSL_get_error looks at the
        // result, the SSL object and the thread's error queue together.
        IoStatus Stream::TlsStatus(int in_rc)
        {
            const int error = SSL_get_error(m_ssl, in_rc);
            ERR_clear_error();
            switch (error)
            {
            case SSL_ERROR_WANT_READ:
                return IoStatus::WantRead;
            case SSL_ERROR_WANT_WRITE:
                return IoStatus::WantWrite;
            case SSL_ERROR_ZERO_RETURN:
                return IoStatus::Closed;
            case SSL_ERROR_SYSCALL:
                // An end of stream without close_notify is how most clients leave.
                return IoStatus::Closed;
            default:
                return IoStatus::Failed;
            }
        }

        bool Stream::HasPendingOutput() const
        {
            return m_records && BIO_ctrl_pending(m_records) > 0;
        }

        IoStatus Stream::Flush()
        {
            for (;;)
            {
                char* data = nullptr;
                // Shows the next contiguous bytes without taking them out. The pair's buffer is a
                // ring, so bytes that wrap around its end come in another round. A plain stream
                // has no pair and is Done at once.
                const int size = m_records ? BIO_nread0(m_records, &data) : 0;
                if (size <= 0)
                    return IoStatus::Done;
                // Only what send took is then removed from the pair: of 20,000 waiting bytes with
                // 8,000 sent, the next round starts at byte 8,000. MSG_NOSIGNAL turns a broken
                // pipe into EPIPE instead of a SIGPIPE that could end the process.
                const ssize_t n = send(m_fd, data, size_t(size), MSG_NOSIGNAL);
                if (n > 0)
                    BIO_nread(m_records, &data, int(n));
                else if (n < 0 && errno == EINTR)
                    continue;
                else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    return IoStatus::WantWrite;
                else if (n < 0 && (errno == EPIPE || errno == ECONNRESET))
                    return IoStatus::Closed;
                else
                    return IoStatus::Failed;
            }
        }

        IoStatus Stream::AcceptTls()
        {
            const int rc = SSL_do_handshake(m_ssl);
            const IoStatus status = rc == 1 ? IoStatus::Done : TlsStatus(rc);
            if (status == IoStatus::Closed || status == IoStatus::Failed)
                return status;
            // The handshake's own records go out before it waits for the peer.
            const IoStatus flushed = Flush();
            // Unsent records outrank the handshake's own wish: waiting to read would stall, as the
            // peer cannot answer what it has not received. A finished handshake with records left
            // gives WantWrite too, and the next call only flushes the rest.
            return flushed == IoStatus::Done ? status : flushed;
        }

        IoResult Stream::Read(uint8_t* out_buffer, size_t in_size)
        {
            IoResult result;
            if (m_ssl)
            {
                // Records a read wrote (tickets, key updates) leave when they can; a
                // peer that does not read yet still gets to send.
                if (HasPendingOutput())
                    (void)Flush();
                size_t got = 0;
                // Plaintext beyond in_size stays inside OpenSSL, where poll on the socket does not
                // show it, so a caller should read on until WantRead before waiting.
                const int rc = SSL_read_ex(m_ssl, out_buffer, in_size, &got);
                if (rc == 1)
                {
                    result.status = IoStatus::Done;
                    result.bytes = got;
                }
                else
                    result.status = TlsStatus(rc);
                return result;
            }
            for (;;)
            {
                // A zero result is taken as the peer's end of stream, so in_size must not be zero,
                // for which recv gives zero as well.
                const ssize_t n = recv(m_fd, out_buffer, in_size, 0);
                if (n > 0)
                {
                    result.status = IoStatus::Done;
                    result.bytes = size_t(n);
                }
                else if (n == 0)
                    result.status = IoStatus::Closed;
                else if (errno == EINTR)
                    continue;
                else if (errno == EAGAIN || errno == EWOULDBLOCK)
                    result.status = IoStatus::WantRead;
                else if (errno == ECONNRESET)
                    result.status = IoStatus::Closed;
                else
                    result.status = IoStatus::Failed;
                return result;
            }
        }

        IoResult Stream::Write(const uint8_t* in_data, size_t in_size)
        {
            const ByteSpan span = {in_data, in_size};
            return Write(&span, 1);
        }

        IoResult Stream::Write(const ByteSpan* in_spans, size_t in_count)
        {
            // WriteTls chooses its way by the size of the first span, so that one must hold bytes.
            // Empty spans further on do no harm.
            while (in_count > 0 && in_spans->size == 0)
            {
                ++in_spans;
                --in_count;
            }
            if (m_ssl)
                return WriteTls(in_spans, in_count);
            if (in_count == 0)
            {
                IoResult result;
                result.status = IoStatus::Done;
                return result;
            }
            return SendPlain(in_spans, in_count);
        }

        IoResult Stream::WriteTls(const ByteSpan* in_spans, size_t in_count)
        {
            IoResult result;
            for (;;)
            {
                // Older records go first. If some stay behind, the call ends with WantWrite and
                // takes none of the new bytes.
                const IoStatus waiting = Flush();
                if (waiting != IoStatus::Done || in_count == 0)
                {
                    result.status = waiting;
                    return result;
                }
                // Whole records of a long first span go straight from it; a shorter
                // one is put together with what follows, up to one record. A retry
                // after WantWrite thus offers the same bytes, as TLS requires.
                const uint8_t* data = in_spans[0].data;
                // A first span of 40,000 bytes is cut to 32,768, two full records; its last 7,232
                // bytes join what follows at a later call.
                size_t size = in_spans[0].size;
                if (size >= MAX_TLS_RECORD)
                    size -= size % MAX_TLS_RECORD;
                else if (in_count > 1)
                {
                    size = 0;
                    // Spans of 100, 200 and 20,000 bytes fill one record with 100 + 200 + 16,084
                    // bytes.
                    for (size_t i = 0; i < in_count && size < MAX_TLS_RECORD; ++i)
                    {
                        const size_t n = std::min(in_spans[i].size, MAX_TLS_RECORD - size);
                        std::memcpy(m_joined.get() + size, in_spans[i].data, n);
                        size += n;
                    }
                    data = m_joined.get();
                }
                size_t put = 0;
                const int rc = SSL_write_ex(m_ssl, data, size, &put);
                if (rc == 1)
                {
                    result.status = IoStatus::Done;
                    // May be less than size when partial writes are enabled; the caller goes on
                    // from there. The bytes count as taken although their records may still wait
                    // in the pair.
                    result.bytes = put;
                    // What the socket does not take now waits for the next Write or Flush.
                    const IoStatus sent = Flush();
                    // A WantWrite from this flush is not reported, because the bytes are taken and
                    // must not be offered again. HasPendingOutput tells of the rest.
                    if (sent == IoStatus::Closed || sent == IoStatus::Failed)
                        result.status = sent;
                    return result;
                }
                result.status = TlsStatus(rc);
                // Anything but a full record buffer ends the call; a full one is
                // sent and the same bytes are written on.
                if (result.status != IoStatus::WantWrite)
                    return result;
            }
        }

        IoResult Stream::SendPlain(const ByteSpan* in_spans, size_t in_count)
        {
            // Spans beyond these go at the next call.
            constexpr size_t s_maxSpans = 64;
            iovec vectors[s_maxSpans];
            const size_t count = std::min(in_count, s_maxSpans);
            for (size_t i = 0; i < count; ++i)
            {
                // iov_base is not const, but sendmsg only reads from it.
                vectors[i].iov_base = const_cast<uint8_t*>(in_spans[i].data);
                vectors[i].iov_len = in_spans[i].size;
            }
            msghdr message = {};
            message.msg_iov = vectors;
            message.msg_iovlen = count;
            IoResult result;
            for (;;)
            {
                // The socket may take less than offered, even ending inside a span, so the caller
                // must advance by bytes and not by spans.
                const ssize_t n = sendmsg(m_fd, &message, MSG_NOSIGNAL);
                if (n >= 0)
                {
                    result.status = IoStatus::Done;
                    result.bytes = size_t(n);
                }
                else if (errno == EINTR)
                    continue;
                else if (errno == EAGAIN || errno == EWOULDBLOCK)
                    result.status = IoStatus::WantWrite;
                else if (errno == EPIPE || errno == ECONNRESET)
                    result.status = IoStatus::Closed;
                else
                    result.status = IoStatus::Failed;
                return result;
            }
        }
    }
}
