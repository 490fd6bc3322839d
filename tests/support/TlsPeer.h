#ifndef KADRO_TESTS_SUPPORT_TLSPEER_H
#define KADRO_TESTS_SUPPORT_TLSPEER_H

// A loopback peer that accepts the session's TLS request, runs the server's side of the handshake
// with the certificate and the highest TLS version it is given, and closes: enough to see what
// the driver's TLS settings make of a server, without one behind it. With it, the certificate it
// shows, made for the names a test gives and written where SSLCertPath can name it.

#include "LoopbackListener.h"
#include "TestCertificates.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

namespace KadroTest
{
    /// A self-signed certificate with the names given, written to the path.
    struct PeerCertificate
    {
        PeerCertificate(CertSpec const& in_spec, std::string const& in_path) : path(in_path)
        {
            cert = MakeCert(in_spec, &key);
            FILE* file = fopen(path.c_str(), "w");
            bool const written = (nullptr != file) && (1 == PEM_write_X509(file, cert));
            if (nullptr != file)
                fclose(file);
            if (!written)
            {
                X509_free(cert);
                EVP_PKEY_free(key);
                throw std::runtime_error("certificate not written");
            }
        }
        ~PeerCertificate()
        {
            X509_free(cert);
            EVP_PKEY_free(key);
        }
        PeerCertificate(PeerCertificate const&) = delete;
        PeerCertificate& operator=(PeerCertificate const&) = delete;

        X509* cert = nullptr;
        EVP_PKEY* key = nullptr;
        std::string path;
    };

    class TlsPeer
    {
    public:
        /// Takes a reference of its own to the certificate and the key.
        TlsPeer(X509* in_cert, EVP_PKEY* in_key, int in_maxVersion) : m_ctx(SSL_CTX_new(TLS_server_method()))
        {
            if (!m_ctx || (1 != SSL_CTX_use_certificate(m_ctx, in_cert)) ||
                (1 != SSL_CTX_use_PrivateKey(m_ctx, in_key)) ||
                (1 != SSL_CTX_set_max_proto_version(m_ctx, in_maxVersion)))
            {
                SSL_CTX_free(m_ctx);
                throw std::runtime_error("TLS peer context not made");
            }
            m_listen = ListenOnLoopback(m_port);
            if (m_listen < 0)
            {
                SSL_CTX_free(m_ctx);
                throw std::runtime_error("TLS peer not listening");
            }
            m_thread = std::thread([this] { Serve(); });
        }

        ~TlsPeer()
        {
            m_stop = true;
            m_thread.join();
            close(m_listen);
            SSL_CTX_free(m_ctx);
        }

        TlsPeer(TlsPeer const&) = delete;
        TlsPeer& operator=(TlsPeer const&) = delete;

        int Port() const { return m_port; }

        /// Handshakes completed so far.
        int Handshakes() const { return m_handshakes; }

    private:
        void Serve()
        {
            while (!m_stop)
            {
                int const peer = AcceptBounded(m_listen);
                if (peer < 0)
                    continue;
                unsigned char request[8];
                if ((8 == recv(peer, request, sizeof request, MSG_WAITALL)) && (1 == send(peer, "S", 1, MSG_NOSIGNAL)))
                {
                    SSL* ssl = SSL_new(m_ctx);
                    SSL_set_fd(ssl, peer);
                    if (1 == SSL_accept(ssl))
                    {
                        ++m_handshakes;
                        SSL_shutdown(ssl);
                    }
                    SSL_free(ssl);
                }
                close(peer);
            }
        }

        SSL_CTX* m_ctx;
        int m_listen = -1;
        int m_port = 0;
        std::atomic<bool> m_stop{false};
        std::atomic<int> m_handshakes{0};
        std::thread m_thread;
    };
}

#endif
