#include "Stream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <sys/socket.h>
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

        void Stream::Close()
        {
            if (m_ssl)
            {
                // Best effort: a peer that is gone or not reading gets no close_notify.
                SSL_shutdown(m_ssl);
                if (m_records)
                    (void)Flush();
                SSL_free(m_ssl);
                m_ssl = nullptr;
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

        bool Stream::BeginTls(SSL_CTX* in_context)
        {
            m_ssl = SSL_new(in_context);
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
            SSL_set_accept_state(m_ssl);
            return true;
        }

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
                const int size = m_records ? BIO_nread0(m_records, &data) : 0;
                if (size <= 0)
                    return IoStatus::Done;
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
            IoResult result;
            if (m_ssl)
            {
                for (;;)
                {
                    const IoStatus waiting = Flush();
                    if (waiting != IoStatus::Done)
                    {
                        result.status = waiting;
                        return result;
                    }
                    size_t put = 0;
                    const int rc = SSL_write_ex(m_ssl, in_data, in_size, &put);
                    if (rc == 1)
                    {
                        result.status = IoStatus::Done;
                        result.bytes = put;
                        // What the socket does not take now waits for the next Write or Flush.
                        const IoStatus sent = Flush();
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
            for (;;)
            {
                const ssize_t n = send(m_fd, in_data, in_size, MSG_NOSIGNAL);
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
