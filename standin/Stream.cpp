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

        void Stream::Close()
        {
            if (m_ssl)
            {
                // Best effort: a peer that is gone or not reading gets no close_notify.
                SSL_shutdown(m_ssl);
                SSL_free(m_ssl);
                m_ssl = nullptr;
                ERR_clear_error();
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
            if (!m_ssl || SSL_set_fd(m_ssl, m_fd) != 1)
            {
                ERR_clear_error();
                return false;
            }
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

        IoStatus Stream::AcceptTls()
        {
            const int rc = SSL_do_handshake(m_ssl);
            return rc == 1 ? IoStatus::Done : TlsStatus(rc);
        }

        IoResult Stream::Read(uint8_t* out_buffer, size_t in_size)
        {
            IoResult result;
            if (m_ssl)
            {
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
                size_t put = 0;
                const int rc = SSL_write_ex(m_ssl, in_data, in_size, &put);
                if (rc == 1)
                {
                    result.status = IoStatus::Done;
                    result.bytes = put;
                }
                else
                    result.status = TlsStatus(rc);
                return result;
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
