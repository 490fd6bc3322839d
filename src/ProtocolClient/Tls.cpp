// TLS transport of the protocol client on OpenSSL 3: context set-up from the
// connection's TLS options, the handshake, host-name checks, reading and
// writing through a BIO over the connection's own socket functions, and the
// certificate hash for SCRAM channel binding.

#include "Tls.h"

#include "ConnectOptions.h"
#include "ConnectionIO.h"
#include "SupportFunctions.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <errno.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace
{
    /// What one receive for TLS may bring in: a few records of the largest size.
    constexpr int kTlsReceive = 64 * 1024;

    const size_t s_maxPath = 1024;
    const size_t s_errBufSize = 128;
    const char s_errOutOfMemory[] = "out of memory allocating error description";

    bool s_doSsl = true;
    bool s_doCrypto = true;
    bool s_sslInitialized = false;
    pthread_mutex_t s_sslConfigMutex = PTHREAD_MUTEX_INITIALIZER;

    BIO_METHOD* s_bioMethod = nullptr;
    pthread_once_t s_bioOnce = PTHREAD_ONCE_INIT;

    /// Replaces what this TLS call wrote into the error text (everything after
    /// in_mark, such as the socket layer's own text) with the message.
    void TlsError(pg_conn* in_conn, size_t in_mark, const char* in_fmt, ...) __attribute__((format(printf, 3, 4)));

    void TlsError(pg_conn* in_conn, size_t in_mark, const char* in_fmt, ...)
    {
        truncatePQExpBuffer(&in_conn->errorMessage, in_mark);
        va_list args;
        va_start(args, in_fmt);
        appendPQExpBufferV(&in_conn->errorMessage, in_fmt, args);
        va_end(args);
    }

    /// Error text of the TLS library's oldest queued error.
    void TlsLibError(pg_conn* in_conn, size_t in_mark, const char* in_fmt)
    {
        char* text = SSLerrmessage(ERR_get_error());
        TlsError(in_conn, in_mark, in_fmt, text);
        SSLerrfree(text);
    }

    /// A file of certificates that did not load: its name, the TLS library's reason and what it
    /// must hold. Frees the context; answers null for the caller to return.
    SSL_CTX* FileNotLoaded(pg_conn* in_conn, size_t in_mark, SSL_CTX* io_ctx, const char* in_what,
                           const std::string& in_path, const char* in_held)
    {
        char* text = SSLerrmessage(ERR_get_error());
        TlsError(in_conn, in_mark,
                 "Unable to load %s from the file \"%s\": %s. It must be readable and hold %s in PEM form.\n", in_what,
                 in_path.c_str(), text, in_held);
        SSLerrfree(text);
        SSL_CTX_free(io_ctx);
        return nullptr;
    }

    const char* SslMode(const pg_conn* in_conn)
    {
        // The safe default when no mode reached the record.
        return (in_conn->sslmode && *in_conn->sslmode) ? in_conn->sslmode : "verify-full";
    }

    bool IsSet(const char* in_text)
    {
        return in_text && *in_text;
    }

    /// Writes in_dir and in_file into the path buffer; longer paths are cut.
    void HomePath(char (&out_path)[s_maxPath], const char* in_dir, const char* in_file)
    {
        if (snprintf(out_path, s_maxPath, "%s/%s", in_dir, in_file) >= static_cast<int>(s_maxPath))
        {
            out_path[s_maxPath - 1] = '\0';
        }
    }

    /// The name the server's certificate must carry: the host text, or, for a host given only
    /// by its address, that address (which then matches only the certificate's addresses).
    const char* CurrentHost(const pg_conn* in_conn)
    {
        if (in_conn->connhost && in_conn->whichhost >= 0 && in_conn->whichhost < in_conn->nconnhost)
        {
            const pg_conn_host& entry = in_conn->connhost[in_conn->whichhost];
            if (IsSet(entry.host) || !IsSet(entry.hostaddr))
            {
                return entry.host;
            }
            return entry.hostaddr;
        }
        return nullptr;
    }

    /// The file of the certificate authorities to trust: sslrootcert, else ~/.postgresql/root.crt;
    /// empty without either.
    std::string RootCertificateFile(const pg_conn* in_conn)
    {
        if (IsSet(in_conn->sslrootcert))
        {
            return in_conn->sslrootcert;
        }
        char homedir[s_maxPath] = "";
        if (!pqGetHomeDirectory(homedir, sizeof(homedir)))
        {
            return std::string();
        }
        char path[s_maxPath];
        HomePath(path, homedir, ".postgresql/root.crt");
        return path;
    }

    /// A server certificate the handshake did not trust, with what a user checks next: the
    /// library's verdict, the server's name and the files of authorities it was checked against.
    void CertificateNotTrusted(pg_conn* in_conn, size_t in_mark)
    {
        std::string files;
        const std::string candidates[] = {IsSet(in_conn->ssldefaultrootcert) ? in_conn->ssldefaultrootcert : "",
                                          RootCertificateFile(in_conn)};
        for (const std::string& file : candidates)
        {
            struct stat st;
            if (!file.empty() && stat(file.c_str(), &st) == 0)
            {
                files += (files.empty() ? "\"" : " and \"") + file + "\"";
            }
        }
        const char* host = CurrentHost(in_conn);
        TlsError(in_conn, in_mark,
                 "SSL error: certificate verify failed (%s): the certificate of the server \"%s\" was checked "
                 "against the certificate authorities in %s\n",
                 X509_verify_cert_error_string(SSL_get_verify_result(in_conn->ssl)), host ? host : "",
                 files.empty() ? "no file" : files.c_str());
    }

    /// The lowest TLS version "min_tls" allows: "1.2" and "1.3" name their
    /// versions; otherwise the first character counts, "1" allowing TLS 1.1
    /// and "0" TLS 1.0; anything else (the default "2", or "3") is TLS 1.2.
    int MinimumTlsVersion(const char* in_minTls)
    {
        if (in_minTls == nullptr)
        {
            return TLS1_2_VERSION;
        }
        if (strcmp(in_minTls, "1.3") == 0)
        {
            return TLS1_3_VERSION;
        }
        if (strcmp(in_minTls, "1.2") == 0)
        {
            return TLS1_2_VERSION;
        }
        switch (in_minTls[0])
        {
        case '1':
            return TLS1_1_VERSION;
        case '0':
            return TLS1_VERSION;
        default:
            return TLS1_2_VERSION;
        }
    }

    // ---- socket BIO: TLS records go through the connection's socket functions

    // TLS asks for a record's header and then its body; the socket is read in larger pieces,
    // kept in the connection's buffer, so that a receive serves several records.
    int my_sock_read(BIO* h, char* buf, int size)
    {
        pg_conn* conn = static_cast<pg_conn*>(BIO_get_data(h));
        BIO_clear_retry_flags(h);
        if (conn->ssl_rbuf_start == conn->ssl_rbuf_end)
        {
            conn->ssl_rbuf_start = conn->ssl_rbuf_end = 0;
            if (!conn->ssl_rbuf && size < kTlsReceive)
                conn->ssl_rbuf = static_cast<char*>(malloc(kTlsReceive));
            bool const direct = !conn->ssl_rbuf || size >= kTlsReceive;
            int res = static_cast<int>(pqsecure_raw_read(conn, direct ? buf : conn->ssl_rbuf,
                                                         static_cast<size_t>(direct ? size : kTlsReceive)));
            if (res < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            {
                BIO_set_retry_read(h);
            }
            if (direct || res <= 0)
                return res;
            conn->ssl_rbuf_end = res;
        }
        int const n = std::min(size, conn->ssl_rbuf_end - conn->ssl_rbuf_start);
        memcpy(buf, conn->ssl_rbuf + conn->ssl_rbuf_start, static_cast<size_t>(n));
        conn->ssl_rbuf_start += n;
        return n;
    }

    int my_sock_write(BIO* h, const char* buf, int size)
    {
        pg_conn* conn = static_cast<pg_conn*>(BIO_get_data(h));
        int res = static_cast<int>(pqsecure_raw_write(conn, buf, static_cast<size_t>(size)));
        BIO_clear_retry_flags(h);
        if (res <= 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        {
            BIO_set_retry_write(h);
        }
        return res;
    }

    long my_sock_ctrl(BIO* h, int cmd, long, void* ptr)
    {
        switch (cmd)
        {
        case BIO_CTRL_FLUSH:
            return 1; // every write goes straight to the socket
        case BIO_C_GET_FD:
        {
            pg_conn* conn = static_cast<pg_conn*>(BIO_get_data(h));
            if (ptr)
            {
                *static_cast<int*>(ptr) = conn ? conn->sock : -1;
            }
            return conn ? conn->sock : -1;
        }
        case BIO_CTRL_GET_CLOSE:
            return BIO_NOCLOSE; // the connection closes its own socket
        default:
            return 0;
        }
    }

    int my_sock_create(BIO* h)
    {
        BIO_set_init(h, 1);
        return 1;
    }

    void CreateBioMethod()
    {
        int index = BIO_get_new_index();
        if (index == -1)
        {
            return;
        }
        BIO_METHOD* method = BIO_meth_new(index | BIO_TYPE_SOURCE_SINK, "protocol client socket");
        if (!method)
        {
            return;
        }
        if (!BIO_meth_set_read(method, my_sock_read) || !BIO_meth_set_write(method, my_sock_write) ||
            !BIO_meth_set_ctrl(method, my_sock_ctrl) || !BIO_meth_set_create(method, my_sock_create))
        {
            BIO_meth_free(method);
            return;
        }
        s_bioMethod = method;
    }

    BIO_METHOD* my_BIO_s_socket()
    {
        pthread_once(&s_bioOnce, CreateBioMethod);
        return s_bioMethod;
    }

    int my_SSL_set_fd(pg_conn* conn)
    {
        BIO_METHOD* method = my_BIO_s_socket();
        BIO* bio = method ? BIO_new(method) : nullptr;
        if (!bio)
        {
            ERR_raise(ERR_LIB_BIO, ERR_R_BIO_LIB);
            return 0;
        }
        BIO_set_data(bio, conn);
        SSL_set_bio(conn->ssl, bio, bio);
        return 1;
    }

    int verify_cb(int ok, X509_STORE_CTX*)
    {
        return ok;
    }

    // ---- context set-up

    /// A file a context was loaded from, with what tells a changed file apart.
    struct FileIdentity
    {
        std::string path; ///< empty: no such file is used
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        struct timespec modified = {0, 0};
    };

    /// True when the file exists; out_id names it.
    bool Identify(const char* in_path, FileIdentity* out_id, int* out_errno = nullptr)
    {
        struct stat st;
        if (stat(in_path, &st) != 0)
        {
            if (out_errno)
            {
                *out_errno = errno;
            }
            return false;
        }
        out_id->path = in_path;
        out_id->device = st.st_dev;
        out_id->inode = st.st_ino;
        out_id->size = st.st_size;
        out_id->modified = st.st_mtim;
        return true;
    }

    /// The files a context is built from; equal sets give equal contexts.
    struct TlsFiles
    {
        FileIdentity defaultRoot;
        FileIdentity root;
        FileIdentity crl;
        FileIdentity cert;

        std::string Key() const
        {
            std::string key;
            for (const FileIdentity* f : {&defaultRoot, &root, &crl, &cert})
            {
                char id[160];
                snprintf(id, sizeof(id), "|%lu:%lu:%lld:%lld.%ld|", static_cast<unsigned long>(f->device),
                         static_cast<unsigned long>(f->inode), static_cast<long long>(f->size),
                         static_cast<long long>(f->modified.tv_sec), f->modified.tv_nsec);
                key += f->path;
                key.push_back('\0');
                key += id;
            }
            return key;
        }
    };

    /// Contexts are costly to make (and a root certificate file costly to
    /// read), so one is kept per distinct set of files for the process and
    /// shared by the connections: a context is not changed once made, and
    /// OpenSSL lets threads make TLS objects from one context at once.
    class ContextCache
    {
    public:
        /// A reference to the context for in_files (the caller frees it), or
        /// nullptr when none is kept.
        SSL_CTX* Find(const std::string& in_key)
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            for (Entry& e : m_entries)
            {
                if (e.key == in_key)
                {
                    e.lastUse = ++m_clock;
                    SSL_CTX_up_ref(e.ctx);
                    return e.ctx;
                }
            }
            return nullptr;
        }

        void Keep(const std::string& in_key, SSL_CTX* in_ctx)
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (SSL_CTX_up_ref(in_ctx) != 1)
            {
                return;
            }
            if (m_entries.size() >= s_maxContexts)
            {
                auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                               [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
                SSL_CTX_free(oldest->ctx);
                m_entries.erase(oldest);
            }
            m_entries.push_back(Entry{in_key, in_ctx, ++m_clock});
        }

    private:
        static const size_t s_maxContexts = 16;
        struct Entry
        {
            std::string key;
            SSL_CTX* ctx;
            unsigned long lastUse;
        };
        std::mutex m_mutex;
        std::vector<Entry> m_entries;
        unsigned long m_clock = 0;
    };

    ContextCache& Contexts()
    {
        // Lives as long as the process: contexts are shared across connections.
        static ContextCache* s_cache = new ContextCache();
        return *s_cache;
    }

    /// A new context from in_files; nullptr with a message.
    SSL_CTX* MakeContext(pg_conn* conn, size_t in_mark, const TlsFiles& in_files)
    {
        SSL_CTX* ctx = SSL_CTX_new(TLS_method());
        if (!ctx)
        {
            TlsLibError(conn, in_mark, "could not create SSL context: %s\n");
            return nullptr;
        }
        SSL_CTX_set_options(ctx, SSL_OP_NO_SSLv3);
        SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

        // The product's default root certificate, before the ordinary one.
        if (!in_files.defaultRoot.path.empty() &&
            SSL_CTX_load_verify_locations(ctx, in_files.defaultRoot.path.c_str(), nullptr) != 1)
        {
            ERR_clear_error();
        }
        if (!in_files.root.path.empty())
        {
            if (SSL_CTX_load_verify_locations(ctx, in_files.root.path.c_str(), nullptr) != 1)
            {
                return FileNotLoaded(conn, in_mark, ctx, "CA certificates", in_files.root.path, "the certificates");
            }
            X509_STORE* store = SSL_CTX_get_cert_store(ctx);
            if (store && !in_files.crl.path.empty() && X509_STORE_load_file(store, in_files.crl.path.c_str()) == 1)
            {
                X509_STORE_set_flags(store, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
            }
            ERR_clear_error();
        }
        if (!in_files.cert.path.empty() && SSL_CTX_use_certificate_chain_file(ctx, in_files.cert.path.c_str()) != 1)
        {
            return FileNotLoaded(conn, in_mark, ctx, "the client certificate", in_files.cert.path, "the certificate");
        }
        return ctx;
    }

    int initialize_SSL(pg_conn* conn, size_t in_mark)
    {
        char homedir[s_maxPath] = "";
        bool haveHomedir = false;
        if (!(IsSet(conn->sslcert) && IsSet(conn->sslkey) && IsSet(conn->sslrootcert) && IsSet(conn->sslcrl)))
        {
            haveHomedir = pqGetHomeDirectory(homedir, sizeof(homedir));
        }

        TlsFiles files;
        char path[s_maxPath];
        if (IsSet(conn->ssldefaultrootcert))
        {
            Identify(conn->ssldefaultrootcert, &files.defaultRoot);
        }
        path[0] = '\0';
        // Only the verifying modes check the server's certificate, so only they read the file of
        // authorities: one that does not load cannot fail a connect that would not use it.
        const bool verifying = SslMode(conn)[0] == 'v';
        if (verifying && IsSet(conn->sslrootcert))
        {
            snprintf(path, sizeof(path), "%s", conn->sslrootcert);
        }
        else if (verifying && haveHomedir)
        {
            HomePath(path, homedir, ".postgresql/root.crt");
        }
        if (path[0] && Identify(path, &files.root))
        {
            char crl[s_maxPath] = "";
            if (IsSet(conn->sslcrl))
            {
                snprintf(crl, sizeof(crl), "%s", conn->sslcrl);
            }
            else if (haveHomedir)
            {
                HomePath(crl, homedir, ".postgresql/root.crl");
            }
            if (crl[0])
            {
                Identify(crl, &files.crl);
            }
        }
        const bool haveRootCert = !files.defaultRoot.path.empty() || !files.root.path.empty();

        // Client certificate: a missing file means none.
        path[0] = '\0';
        if (IsSet(conn->sslcert))
        {
            snprintf(path, sizeof(path), "%s", conn->sslcert);
        }
        else if (haveHomedir)
        {
            HomePath(path, homedir, ".postgresql/postgresql.crt");
        }
        int certErrno = 0;
        if (path[0] && !Identify(path, &files.cert, &certErrno) && certErrno != ENOENT && certErrno != ENOTDIR)
        {
            TlsError(conn, in_mark, "could not open certificate file\n");
            return -1;
        }
        const bool haveCert = !files.cert.path.empty();

        const std::string key = files.Key();
        SSL_CTX* ctx = Contexts().Find(key);
        if (!ctx)
        {
            ctx = MakeContext(conn, in_mark, files);
            if (!ctx)
            {
                return -1;
            }
            Contexts().Keep(key, ctx);
        }

        // The TLS object keeps the context alive.
        conn->ssl = SSL_new(ctx);
        if (!conn->ssl || !SSL_set_app_data(conn->ssl, conn) || !my_SSL_set_fd(conn))
        {
            TlsLibError(conn, in_mark, "could not establish SSL connection: %s\n");
            SSL_CTX_free(ctx);
            return -1;
        }
        conn->ssl_in_use = true;
        conn->ssl_wants_socket = false;
        conn->ssl_held_err = SSL_ERROR_NONE;
        SSL_CTX_free(ctx);

        // Client key.
        if (haveCert)
        {
            if (IsSet(conn->sslkey) && strchr(conn->sslkey, ':'))
            {
                // "engine:key" names an OpenSSL engine, an interface that
                // OpenSSL 3 has deprecated; it is refused rather than half-done.
                char engine[s_maxPath];
                snprintf(engine, sizeof(engine), "%.*s", static_cast<int>(strcspn(conn->sslkey, ":")), conn->sslkey);
                TlsError(conn, in_mark, "could not load SSL engine \"%s\": %s\n", engine, "engines are not supported");
                return -1;
            }
            path[0] = '\0';
            if (IsSet(conn->sslkey))
            {
                snprintf(path, sizeof(path), "%s", conn->sslkey);
            }
            else if (haveHomedir)
            {
                HomePath(path, homedir, ".postgresql/postgresql.key");
            }
            struct stat st;
            if (!path[0] || stat(path, &st) != 0)
            {
                TlsError(conn, in_mark, "certificate present, but not private key file\n");
                return -1;
            }
            if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            {
                TlsError(conn, in_mark,
                         "private key file has group or world access; permissions should be u=rw (0600) or less\n");
                return -1;
            }
            if (SSL_use_PrivateKey_file(conn->ssl, path, SSL_FILETYPE_PEM) != 1)
            {
                TlsLibError(conn, in_mark, "could not load private key file: %s\n");
                return -1;
            }
            if (SSL_check_private_key(conn->ssl) != 1)
            {
                char* text = SSLerrmessage(ERR_get_error());
                TlsError(conn, in_mark, "certificate does not match private key file \"%s\": %s\n", path, text);
                SSLerrfree(text);
                return -1;
            }
        }

        if (!conn->sslcompression || conn->sslcompression[0] == '0')
        {
            SSL_set_options(conn->ssl, SSL_OP_NO_COMPRESSION);
        }
        else
        {
            SSL_clear_options(conn->ssl, SSL_OP_NO_COMPRESSION);
        }

        if (SSL_set_min_proto_version(conn->ssl, MinimumTlsVersion(conn->min_tls)) != 1)
        {
            TlsLibError(conn, in_mark, "could not establish SSL connection: %s\n");
            return -1;
        }

        // Only the verifying modes check the server's certificate.
        if (SslMode(conn)[0] != 'v')
        {
            SSL_set_verify(conn->ssl, SSL_VERIFY_NONE, nullptr);
            return 0;
        }
        if (!haveRootCert)
        {
            TlsError(conn, in_mark,
                     "SSL certificate verification failed because the certificate is missing or incorrect.\n");
            return -1;
        }
        SSL_set_verify(conn->ssl, SSL_VERIFY_PEER, verify_cb);
        return 0;
    }

    PollingStatusType open_client_SSL(pg_conn* conn, size_t in_mark)
    {
        ERR_clear_error();
        errno = 0;
        int r = SSL_connect(conn->ssl);
        if (r <= 0)
        {
            int err = SSL_get_error(conn->ssl, r);
            switch (err)
            {
            case SSL_ERROR_WANT_READ:
                return POLLING_READING;
            case SSL_ERROR_WANT_WRITE:
                return POLLING_WRITING;
            case SSL_ERROR_SYSCALL:
                if (r == -1 && errno != 0)
                {
                    char buf[256];
                    TlsError(conn, in_mark, "SSL SYSCALL error: %s\n", pqStrerror(errno, buf, sizeof(buf)));
                }
                else
                {
                    TlsError(conn, in_mark, "SSL SYSCALL error: EOF detected\n");
                }
                break;
            case SSL_ERROR_SSL:
                if (ERR_GET_REASON(ERR_peek_error()) == SSL_R_CERTIFICATE_VERIFY_FAILED &&
                    SSL_get_verify_result(conn->ssl) != X509_V_OK)
                {
                    ERR_clear_error();
                    CertificateNotTrusted(conn, in_mark);
                }
                else
                {
                    TlsLibError(conn, in_mark, "SSL error: %s\n");
                }
                break;
            default:
                TlsError(conn, in_mark, "unrecognized SSL error code: %d\n", err);
                break;
            }
            pgtls_close(conn);
            return POLLING_FAILED;
        }

        conn->peer = SSL_get1_peer_certificate(conn->ssl);
        if (!conn->peer)
        {
            TlsLibError(conn, in_mark, "certificate could not be obtained: %s\n");
            pgtls_close(conn);
            return POLLING_FAILED;
        }
        conn->auth_errmark = in_mark;
        if (!pq_verify_peer_name_matches_certificate(conn))
        {
            pgtls_close(conn);
            return POLLING_FAILED;
        }
        return POLLING_OK;
    }

    /// The address bytes of an IPv4 or IPv6 literal; 0 when in_host is none.
    size_t ParseAddress(const char* in_host, unsigned char* out_bytes)
    {
        if (inet_pton(AF_INET, in_host, out_bytes) == 1)
        {
            return 4;
        }
        if (inet_pton(AF_INET6, in_host, out_bytes) == 1)
        {
            return 16;
        }
        return 0;
    }

    /// Outcome of the host-name search: 1 match, 0 none, -1 bad name.
    int pgtls_verify_peer_name_matches_certificate_guts(pg_conn* conn, int* names_examined, char** first_name)
    {
        *names_examined = 0;
        *first_name = nullptr;
        const char* host = CurrentHost(conn);
        unsigned char address[16];
        size_t addressLen = ParseAddress(host, address);
        int rc = 0;
        bool haveDnsName = false;
        bool haveIpName = false;

        GENERAL_NAMES* names =
            static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(conn->peer, NID_subject_alt_name, nullptr, nullptr));
        if (names)
        {
            int count = sk_GENERAL_NAME_num(names);
            for (int i = 0; i < count && rc == 0; ++i)
            {
                const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
                char* stored = nullptr;
                if (name->type == GEN_DNS)
                {
                    haveDnsName = true;
                    (*names_examined)++;
                    const ASN1_STRING* data = name->d.dNSName;
                    rc = pq_verify_peer_name_matches_certificate_name(
                        conn, data ? reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)) : nullptr,
                        data ? static_cast<size_t>(ASN1_STRING_length(data)) : 0, &stored);
                    // A DNS name never vouches for an address, even when it is written as one.
                    if (rc == 1 && addressLen != 0)
                    {
                        rc = 0;
                    }
                }
                else if (name->type == GEN_IPADD && addressLen != 0)
                {
                    // An address is matched against the certificate's addresses.
                    haveIpName = true;
                    (*names_examined)++;
                    const ASN1_OCTET_STRING* data = name->d.iPAddress;
                    size_t len = data ? static_cast<size_t>(ASN1_STRING_length(data)) : 0;
                    char text[INET6_ADDRSTRLEN] = "";
                    if (len == 4 || len == 16)
                    {
                        inet_ntop(len == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(data), text, sizeof(text));
                        rc = (len == addressLen && memcmp(ASN1_STRING_get0_data(data), address, len) == 0) ? 1 : 0;
                    }
                    stored = strdup(text);
                }
                else
                {
                    continue;
                }
                if (!*first_name)
                {
                    *first_name = stored;
                }
                else
                {
                    free(stored);
                }
            }
            GENERAL_NAMES_free(names);
        }

        // The common name counts only when no alternative name of the host's
        // kind is there.
        if (rc == 0 && !haveDnsName && !haveIpName)
        {
            X509_NAME* subject = X509_get_subject_name(conn->peer);
            int index = subject ? X509_NAME_get_index_by_NID(subject, NID_commonName, -1) : -1;
            if (index >= 0)
            {
                (*names_examined)++;
                const X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, index);
                const ASN1_STRING* data = entry ? X509_NAME_ENTRY_get_data(entry) : nullptr;
                char* stored = nullptr;
                rc = pq_verify_peer_name_matches_certificate_name(
                    conn, data ? reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)) : nullptr,
                    data ? static_cast<size_t>(ASN1_STRING_length(data)) : 0, &stored);
                *first_name = stored;
            }
        }
        return rc;
    }
}

// ---------------------------------------------------------------- hooks

void destroy_ssl_system(void)
{
    // OpenSSL 3 cleans up after itself at exit; nothing to undo here.
}

void pgtls_init_library(int do_ssl, int do_crypto)
{
    s_doSsl = do_ssl != 0;
    s_doCrypto = do_crypto != 0;
}

int pgtls_init(pg_conn*)
{
    if (pthread_mutex_lock(&s_sslConfigMutex) != 0)
    {
        return -1;
    }
    if (!s_sslInitialized && s_doSsl)
    {
        OPENSSL_init_ssl(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    }
    s_sslInitialized = true;
    // Locking callbacks are no longer needed: initialise-crypto has no further effect.
    (void)s_doCrypto;
    pthread_mutex_unlock(&s_sslConfigMutex);
    return 0;
}

PollingStatusType pgtls_open_client(pg_conn* conn)
{
    size_t mark = conn->errorMessage.len;
    if (!conn->ssl)
    {
        if (initialize_SSL(conn, mark) != 0)
        {
            pgtls_close(conn);
            return POLLING_FAILED;
        }
    }
    return open_client_SSL(conn, mark);
}

void pgtls_close(pg_conn* conn)
{
    if (conn->ssl)
    {
        SSL_shutdown(conn->ssl);
        SSL_free(conn->ssl);
        conn->ssl = nullptr;
        ERR_clear_error();
    }
    conn->ssl_in_use = false;
    free(conn->ssl_rbuf);
    conn->ssl_rbuf = nullptr;
    conn->ssl_rbuf_start = conn->ssl_rbuf_end = 0;
    if (conn->peer)
    {
        X509_free(conn->peer);
        conn->peer = nullptr;
    }
    conn->engine = nullptr;
}

namespace
{
    /// Bytes received and not yet read by the application, processed by TLS or not.
    bool TlsBuffered(pg_conn* in_conn)
    {
        return in_conn->ssl_rbuf_start != in_conn->ssl_rbuf_end || SSL_has_pending(in_conn->ssl);
    }

    /// The failures pgtls_read and pgtls_write share: writes the error text,
    /// sets errno for the socket layer and returns -1. Reads errno as the
    /// TLS call left it, so nothing may run in between.
    ssize_t TlsIoFailed(pg_conn* in_conn, size_t in_mark, int in_err, int in_n, unsigned long in_ecode)
    {
        int resultErrno = ECONNRESET;
        switch (in_err)
        {
        case SSL_ERROR_SYSCALL:
            if (in_n < 0 && errno != 0)
            {
                resultErrno = errno;
                if (resultErrno == EPIPE || resultErrno == ECONNRESET)
                {
                    TlsError(in_conn, in_mark,
                             "server closed the connection unexpectedly\n\tThis probably means the server terminated "
                             "abnormally\n\tbefore or while processing the request.\n");
                }
                else
                {
                    char buf[256];
                    TlsError(in_conn, in_mark, "SSL SYSCALL error: %s\n", pqStrerror(resultErrno, buf, sizeof(buf)));
                }
            }
            else
            {
                TlsError(in_conn, in_mark, "SSL SYSCALL error: EOF detected\n");
            }
            break;
        case SSL_ERROR_SSL:
        {
            char* text = SSLerrmessage(in_ecode);
            TlsError(in_conn, in_mark, "SSL error: %s\n", text);
            SSLerrfree(text);
            break;
        }
        case SSL_ERROR_ZERO_RETURN:
            TlsError(in_conn, in_mark, "SSL connection has been closed unexpectedly\n");
            break;
        default:
            TlsError(in_conn, in_mark, "unrecognized SSL error code: %d\n", in_err);
            break;
        }
        errno = resultErrno;
        return -1;
    }

    // SSL_get_error reads the thread's error queue, so it must hold nothing from earlier calls; an
    // empty queue is left alone, since clearing one still walks all of its slots.
    void ForgetEarlierTlsErrors()
    {
        if (ERR_peek_error() != 0)
            ERR_clear_error();
    }
} // namespace

// One receive can bring several records (my_sock_read); a read takes every record the caller
// has room for, so that the socket is waited on only when no whole record is buffered.
ssize_t pgtls_read(pg_conn* conn, void* ptr, size_t len)
{
    size_t mark = conn->errorMessage.len;
    if (conn->ssl_held_err != SSL_ERROR_NONE)
    {
        int const err = conn->ssl_held_err;
        conn->ssl_held_err = SSL_ERROR_NONE;
        errno = conn->ssl_held_errno;
        return TlsIoFailed(conn, mark, err, conn->ssl_held_n, conn->ssl_held_ecode);
    }
    int maxLen = len > INT32_MAX ? INT32_MAX : static_cast<int>(len);
    int total = 0;
    for (;;)
    {
        errno = 0;
        ForgetEarlierTlsErrors();
        int n = SSL_read(conn->ssl, static_cast<char*>(ptr) + total, maxLen - total);
        int err = SSL_get_error(conn->ssl, n);
        unsigned long ecode = (err != SSL_ERROR_NONE || n < 0) ? ERR_get_error() : 0;
        switch (err)
        {
        case SSL_ERROR_NONE:
            if (n < 0)
            {
                TlsError(conn, mark, "SSL_read failed but did not provide error information\n");
                errno = ECONNRESET;
                return n;
            }
            total += n;
            conn->ssl_wants_socket = false;
            if (total == maxLen || n == 0 || !TlsBuffered(conn))
            {
                errno = 0;
                return total;
            }
            continue;
        case SSL_ERROR_WANT_READ:
            conn->ssl_wants_socket = true;
            errno = 0;
            return total;
        case SSL_ERROR_WANT_WRITE:
            continue; // a renegotiation needs the socket: read again at once
        default:
            if (total > 0)
            {
                // The bytes before the failure go up first.
                conn->ssl_held_err = err;
                conn->ssl_held_n = n;
                conn->ssl_held_errno = errno;
                conn->ssl_held_ecode = ecode;
                errno = 0;
                return total;
            }
            return TlsIoFailed(conn, mark, err, n, ecode);
        }
    }
}

ssize_t pgtls_write(pg_conn* conn, const void* ptr, size_t len)
{
    size_t mark = conn->errorMessage.len;
    int maxLen = len > INT32_MAX ? INT32_MAX : static_cast<int>(len);
    errno = 0;
    ForgetEarlierTlsErrors();
    int n = SSL_write(conn->ssl, ptr, maxLen);
    int err = SSL_get_error(conn->ssl, n);
    unsigned long ecode = (err != SSL_ERROR_NONE || n < 0) ? ERR_get_error() : 0;
    int resultErrno = 0;
    switch (err)
    {
    case SSL_ERROR_NONE:
        if (n < 0)
        {
            TlsError(conn, mark, "SSL_write failed but did not provide error information\n");
            resultErrno = ECONNRESET;
        }
        errno = resultErrno;
        return n;
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
        return 0; // the caller retries with the same bytes
    default:
        return TlsIoFailed(conn, mark, err, n, ecode);
    }
}

bool pgtls_read_pending(pg_conn* conn)
{
    if (!conn->ssl)
        return false;
    if (conn->ssl_held_err != SSL_ERROR_NONE)
        return true;
    // Buffered bytes hold a whole record unless the last read stopped on them; they include
    // any decrypted bytes not yet read, so those need their own check only then.
    if (!conn->ssl_wants_socket)
        return TlsBuffered(conn);
    return SSL_pending(conn->ssl) > 0;
}

// ---------------------------------------------------------------- channel binding

char* pgtls_get_peer_certificate_hash(pg_conn* conn, size_t* out_len)
{
    *out_len = 0;
    size_t mark = conn->auth_errmark;
    if (!conn->peer)
    {
        TlsError(conn, mark, "could not determine server certificate signature algorithm\n");
        return nullptr;
    }
    int algoNid = NID_undef;
    if (!OBJ_find_sigid_algs(X509_get_signature_nid(conn->peer), &algoNid, nullptr))
    {
        TlsError(conn, mark, "could not determine server certificate signature algorithm\n");
        return nullptr;
    }
    const EVP_MD* algo;
    switch (algoNid)
    {
    case NID_md5:
    case NID_sha1:
        // RFC 5929: these weak hashes are replaced by SHA-256.
        algo = EVP_sha256();
        break;
    default:
        algo = EVP_get_digestbynid(algoNid);
        if (!algo)
        {
            TlsError(conn, mark, "could not find digest for NID %s\n", OBJ_nid2sn(algoNid));
            return nullptr;
        }
        break;
    }
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int hashSize = 0;
    if (!X509_digest(conn->peer, algo, hash, &hashSize))
    {
        TlsError(conn, mark, "could not generate peer certificate hash\n");
        return nullptr;
    }
    char* result = static_cast<char*>(malloc(hashSize));
    if (!result)
    {
        TlsError(conn, mark, "out of memory\n");
        return nullptr;
    }
    memcpy(result, hash, hashSize);
    *out_len = hashSize;
    return result;
}

// ---------------------------------------------------------------- host names

bool wildcard_certificate_match(const char* pattern, const char* string)
{
    size_t lenpat = strlen(pattern);
    size_t lenstr = strlen(string);
    if (lenpat < 3 || pattern[0] != '*' || pattern[1] != '.')
    {
        return false;
    }
    if (lenpat > lenstr)
    {
        return false;
    }
    // The tail from the pattern's dot on must match, case aside.
    if (pg_strcasecmp(pattern + 1, string + lenstr - lenpat + 1) != 0)
    {
        return false;
    }
    // The asterisk stands for exactly one label: no dot before the tail.
    const char* firstDot = strchr(string, '.');
    if (firstDot < string + lenstr - lenpat + 1)
    {
        return false;
    }
    return true;
}

int pq_verify_peer_name_matches_certificate_name(pg_conn* conn, const char* namedata, size_t namelen,
                                                 char** out_store_name)
{
    *out_store_name = nullptr;
    size_t mark = conn->auth_errmark;
    if (!namedata)
    {
        TlsError(conn, mark, "SSL certificate's name entry is missing\n");
        return -1;
    }
    if (memchr(namedata, '\0', namelen))
    {
        // "good.example\0.evil.example" must not pass as good.example.
        TlsError(conn, mark, "SSL certificate's name contains embedded null\n");
        return -1;
    }
    char* name = static_cast<char*>(malloc(namelen + 1));
    if (!name)
    {
        TlsError(conn, mark, "out of memory\n");
        return -1;
    }
    memcpy(name, namedata, namelen);
    name[namelen] = '\0';
    *out_store_name = name;

    const char* host = CurrentHost(conn);
    if (!host)
    {
        return 0;
    }
    if (pg_strcasecmp(name, host) == 0)
    {
        return 1;
    }
    unsigned char address[16];
    // Wildcards stand for host-name labels, never for parts of an address.
    if (ParseAddress(host, address) == 0 && wildcard_certificate_match(name, host))
    {
        return 1;
    }
    return 0;
}

bool pq_verify_peer_name_matches_certificate(pg_conn* conn)
{
    if (strcmp(SslMode(conn), "verify-full") != 0)
    {
        return true;
    }
    size_t mark = conn->auth_errmark;
    const char* host = CurrentHost(conn);
    if (!host || !*host)
    {
        TlsError(conn, mark, "host name must be specified for a verified SSL connection\n");
        return false;
    }
    int namesExamined = 0;
    char* firstName = nullptr;
    int rc = pgtls_verify_peer_name_matches_certificate_guts(conn, &namesExamined, &firstName);
    if (rc == 0)
    {
        if (namesExamined == 0)
        {
            TlsError(conn, mark, "could not get server's host name from server certificate\n");
        }
        else if (namesExamined == 1)
        {
            TlsError(conn, mark, "server certificate for \"%s\" does not match host name \"%s\"\n",
                     firstName ? firstName : "", host);
        }
        else if (namesExamined == 2)
        {
            TlsError(conn, mark, "server certificate for \"%s\" (and %d other name) does not match host name \"%s\"\n",
                     firstName ? firstName : "", namesExamined - 1, host);
        }
        else
        {
            TlsError(conn, mark, "server certificate for \"%s\" (and %d other names) does not match host name \"%s\"\n",
                     firstName ? firstName : "", namesExamined - 1, host);
        }
    }
    free(firstName);
    return rc == 1;
}

// ---------------------------------------------------------------- error texts

char* SSLerrmessage(unsigned long ecode)
{
    char* buf = static_cast<char*>(malloc(s_errBufSize));
    if (!buf)
    {
        return const_cast<char*>(s_errOutOfMemory);
    }
    if (ecode == 0)
    {
        snprintf(buf, s_errBufSize, "no SSL error reported");
        return buf;
    }
    const char* reason = ERR_reason_error_string(ecode);
    if (reason)
    {
        snprintf(buf, s_errBufSize, "%s", reason);
        return buf;
    }
    snprintf(buf, s_errBufSize, "SSL error code %lu", ecode);
    return buf;
}

void SSLerrfree(char* buf)
{
    if (buf != s_errOutOfMemory)
    {
        free(buf);
    }
}
