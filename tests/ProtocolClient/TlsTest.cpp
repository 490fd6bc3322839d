// TLS layer without a server: host-name checks against certificates made in
// the test, the channel-binding hash, the set-up failures that come before
// any handshake, and reading records sent by a peer in the test's thread.

#include "Tls.h"
#include "ConnectionIO.h"
#include "TlsTestSupport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

using KadroTest::BareConn;
using KadroTest::CertSpec;
using KadroTest::MakeCert;

// The star stands for exactly one whole, non-empty label at the left end, and letters are compared
// without regard to case. So "*.b.c" matches "a.b.c" but neither "x.a.b.c", which has two labels
// there, nor ".b.c", where the label is empty. A star inside a label or further to the right has
// no special meaning.
TEST(TlsTest, WildcardPatterns)
{
    struct Case
    {
        const char* pattern;
        const char* host;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"*.b.c", "a.b.c", true}, {"*.b.c", "A.B.C", true},   {"*.b.c", "x.a.b.c", false}, {"*.b.c", "b.c", false},
        {"*.b.c", ".b.c", false}, {"*.b.c", "a.bb.c", false}, {"a*.b.c", "ab.b.c", false}, {"*", "a", false},
        {"*.", "a.", false},      {"*b.c", "ab.c", false},    {"*.c", "b.c", true},        {"x.*.c", "x.y.c", false},
    };
    for (const Case& tc : cases)
    {
        EXPECT_EQ(wildcard_certificate_match(tc.pattern, tc.host), tc.matches) << tc.pattern << " " << tc.host;
    }
}

// The certificate is placed in the connection record directly, so the name check runs without a
// handshake. Both the verdict and the exact message are compared, since the message must tell the
// user which name the certificate carries.
TEST(TlsTest, HostNameChecks)
{
    struct Case
    {
        const char* name;
        CertSpec cert;
        const char* host;
        const char* sslmode;
        bool passes;
        const char* message;
    };
    // Each certificate lists its DNS names, then its IP names, then the common name. The common
    // name counts only when there is no alternative name that applies, and an address is matched
    // by IP names, not by a DNS name spelled like it. A refusal quotes the first name examined and
    // counts the rest, so three names give "and 2 other names". The name with the zero byte is
    // built with its full length of 28, because read as a C string it would equal the host
    // exactly.
    const std::vector<Case> cases = {
        {"DNS name", {{"localhost"}, {}, ""}, "localhost", "verify-full", true, ""},
        {"DNS name in another case", {{"LocalHost"}, {}, ""}, "localhost", "verify-full", true, ""},
        {"DNS name mismatch",
         {{"localhost"}, {}, ""},
         "otherhost",
         "verify-full",
         false,
         "server certificate for \"localhost\" does not match host name \"otherhost\"\n"},
        {"second of two names", {{"a.example", "b.example"}, {}, ""}, "b.example", "verify-full", true, ""},
        {"two names, none matches",
         {{"a.example", "b.example"}, {}, ""},
         "c.example",
         "verify-full",
         false,
         "server certificate for \"a.example\" (and 1 other name) does not match host name \"c.example\"\n"},
        {"three names, none matches",
         {{"a.example", "b.example", "d.example"}, {}, ""},
         "c.example",
         "verify-full",
         false,
         "server certificate for \"a.example\" (and 2 other names) does not match host name \"c.example\"\n"},
        {"wildcard", {{"*.example.com"}, {}, ""}, "db.example.com", "verify-full", true, ""},
        {"wildcard covers one label only",
         {{"*.example.com"}, {}, ""},
         "a.db.example.com",
         "verify-full",
         false,
         "server certificate for \"*.example.com\" does not match host name \"a.db.example.com\"\n"},
        {"common name without alternative names",
         {{}, {}, "db.example.com"},
         "db.example.com",
         "verify-full",
         true,
         ""},
        {"DNS names come before the common name",
         {{"other.example"}, {}, "db.example.com"},
         "db.example.com",
         "verify-full",
         false,
         "server certificate for \"other.example\" does not match host name \"db.example.com\"\n"},
        {"embedded zero byte",
         {{std::string("db.example.com\0.evil.example", 28)}, {}, ""},
         "db.example.com",
         "verify-full",
         false,
         "SSL certificate's name contains embedded null\n"},
        {"no name at all",
         {{}, {}, ""},
         "localhost",
         "verify-full",
         false,
         "could not get server's host name from server certificate\n"},
        {"IP name for an address", {{"localhost"}, {"127.0.0.1"}, ""}, "127.0.0.1", "verify-full", true, ""},
        {"IPv6 name for an address", {{}, {"::1"}, ""}, "::1", "verify-full", true, ""},
        {"IP name mismatch",
         {{}, {"127.0.0.1"}, ""},
         "127.0.0.2",
         "verify-full",
         false,
         "server certificate for \"127.0.0.1\" does not match host name \"127.0.0.2\"\n"},
        {"IP name does not serve a host name",
         {{}, {"127.0.0.1"}, ""},
         "localhost",
         "verify-full",
         false,
         "could not get server's host name from server certificate\n"},
        {"DNS name written as the address",
         {{"127.0.0.1"}, {}, ""},
         "127.0.0.1",
         "verify-full",
         false,
         "server certificate for \"127.0.0.1\" does not match host name \"127.0.0.1\"\n"},
        {"DNS name beside the wrong IP name",
         {{"127.0.0.1"}, {"10.0.0.1"}, ""},
         "127.0.0.1",
         "verify-full",
         false,
         "server certificate for \"127.0.0.1\" (and 1 other name) does not match host name \"127.0.0.1\"\n"},
        {"no wildcard for an address",
         {{"*.0.0.1"}, {}, ""},
         "127.0.0.1",
         "verify-full",
         false,
         "server certificate for \"*.0.0.1\" does not match host name \"127.0.0.1\"\n"},
        {"common name ignored next to an IP name",
         {{}, {"10.0.0.1"}, "127.0.0.1"},
         "127.0.0.1",
         "verify-full",
         false,
         "server certificate for \"10.0.0.1\" does not match host name \"127.0.0.1\"\n"},
        {"empty host",
         {{"localhost"}, {}, ""},
         "",
         "verify-full",
         false,
         "host name must be specified for a verified SSL connection\n"},
        {"verify-ca checks no name", {{"localhost"}, {}, ""}, "otherhost", "verify-ca", true, ""},
        {"require checks no name", {{"localhost"}, {}, ""}, "otherhost", "require", true, ""},
    };
    for (const Case& tc : cases)
    {
        // The last two rows differ from a failing one only in sslmode: below verify-full the name
        // is not compared at all.
        BareConn c(tc.host, tc.sslmode);
        c.conn->peer = MakeCert(tc.cert);
        EXPECT_EQ(pq_verify_peer_name_matches_certificate(c.conn), tc.passes) << tc.name;
        // Accepted certificates must leave the error text empty, so the message is compared in
        // those rows too.
        EXPECT_EQ(c.Error(), tc.message) << tc.name;
    }
}

// A host given only by its address is checked against the certificate's addresses; a host name
// given beside the address is what the certificate must name.
TEST(TlsTest, AHostGivenByAddressAloneIsCheckedAgainstTheCertificatesAddresses)
{
    // Host and address are separate columns, because the check takes the host when there is one
    // and falls back to the address only when the host is empty.
    struct Case
    {
        const char* name;
        CertSpec cert;
        const char* host;
        const char* hostaddr;
        bool passes;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"IPv4 name", {{"localhost"}, {"127.0.0.1"}, ""}, "", "127.0.0.1", true, ""},
        {"IPv6 name", {{}, {"::1"}, ""}, "", "::1", true, ""},
        {"another address",
         {{"localhost"}, {"127.0.0.1"}, ""},
         "",
         "127.0.0.2",
         false,
         "server certificate for \"localhost\" (and 1 other name) does not match host name \"127.0.0.2\"\n"},
        {"DNS names only",
         {{"localhost"}, {}, ""},
         "",
         "127.0.0.1",
         false,
         "server certificate for \"localhost\" does not match host name \"127.0.0.1\"\n"},
        {"the address of a DNS name",
         {{"127.0.0.1"}, {}, ""},
         "",
         "127.0.0.1",
         false,
         "server certificate for \"127.0.0.1\" does not match host name \"127.0.0.1\"\n"},
        {"a host name beside it is what counts",
         {{}, {"127.0.0.1"}, ""},
         "db.example.com",
         "127.0.0.1",
         false,
         "could not get server's host name from server certificate\n"},
        {"neither",
         {{"localhost"}, {}, ""},
         "",
         "",
         false,
         "host name must be specified for a verified SSL connection\n"},
    };
    for (const Case& tc : cases)
    {
        BareConn c(tc.host, "verify-full");
        // The address is set after construction, since the constructor takes only the host and the
        // mode. An empty string stands for no address, as in the last row, where nothing is left
        // to compare with.
        c.conn->connhost[0].hostaddr = strdup(tc.hostaddr);
        c.conn->peer = MakeCert(tc.cert);
        EXPECT_EQ(pq_verify_peer_name_matches_certificate(c.conn), tc.passes) << tc.name;
        EXPECT_EQ(c.Error(), tc.message) << tc.name;
    }
}

// The tls-server-end-point binding hashes the certificate with the digest of its own signature,
// except that MD5 and SHA-1 are replaced by SHA-256. Ed25519 signatures name no separate digest,
// so there is no hash to give and the call must fail.
TEST(TlsTest, ChannelBindingHashFollowsTheSignature)
{
    struct Case
    {
        const char* name;
        const char* keyType;
        const EVP_MD* signDigest;
        const EVP_MD* expected; ///< null: no hash
    };
    const std::vector<Case> cases = {
        {"SHA-384 signature", "EC", EVP_sha384(), EVP_sha384()},
        {"SHA-512 signature", "EC", EVP_sha512(), EVP_sha512()},
        {"SHA-256 signature", "EC", EVP_sha256(), EVP_sha256()},
        {"SHA-1 signature hashed with SHA-256", "EC", EVP_sha1(), EVP_sha256()},
        {"Ed25519 has no digest", "ED25519", nullptr, nullptr},
    };
    for (const Case& tc : cases)
    {
        BareConn c;
        CertSpec spec{{"localhost"}, {}, ""};
        // The key type and the signing digest are set apart from the names, so that rows differ
        // only in how the certificate is signed.
        spec.keyType = tc.keyType;
        spec.digest = tc.signDigest;
        c.conn->peer = MakeCert(spec);
        size_t len = 0;
        char* hash = pgtls_get_peer_certificate_hash(c.conn, &len);
        if (!tc.expected)
        {
            EXPECT_EQ(hash, nullptr) << tc.name;
            // Searching backwards from position 0 can match only at the start, so this tests a
            // prefix. The number that follows in the text is OpenSSL's and is not compared.
            EXPECT_EQ(c.Error().rfind("could not find digest for NID ", 0), 0u) << tc.name << ": " << c.Error();
            continue;
        }
        // An assertion, not an expectation: the lines below read from the pointer.
        ASSERT_NE(hash, nullptr) << tc.name << ": " << c.Error();
        unsigned char expected[EVP_MAX_MD_SIZE];
        unsigned int expectedLen = 0;
        X509_digest(c.conn->peer, tc.expected, expected, &expectedLen);
        // The hash is raw bytes and may contain zeros, so both sides are compared by length and
        // not as C strings.
        EXPECT_EQ(std::string(hash, len), std::string(reinterpret_cast<char*>(expected), expectedLen)) << tc.name;
        free(hash);
    }
}

namespace
{
    /// A connection record with one end of a socket pair and TLS options,
    /// for set-up failures that happen before the first byte goes out.
    struct SetupConn : BareConn
    {
        // The test's end of the pair. It is used to see what the client sent and to play the
        // server.
        int peerSock = -1;

        explicit SetupConn(const char* in_sslmode) : BareConn("localhost", in_sslmode)
        {
            int fds[2];
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
            {
                // Nothing leaks here: the call failed, so no descriptor was created, and the
                // destructor does not run for an object whose constructor throws.
                throw std::runtime_error("socketpair");
            }
            conn->sock = fds[0];
            peerSock = fds[1];
            // The client and its peer run on one thread, so a client that blocked for an answer
            // would wait for ever. Non-blocking calls return and let the test act for the other
            // side.
            fcntl(conn->sock, F_SETFL, O_NONBLOCK);
        }
        // Only the peer's end is closed here; the other descriptor belongs to the connection
        // record.
        ~SetupConn() { close(peerSock); }

        // Replaces a heap string in the record. The field must be null or come from malloc,
        // because it is freed first. The new value arrives as a std::string with storage of its
        // own, so it remains valid after that.
        static void Set(char*& io_field, const std::string& in_value)
        {
            free(io_field);
            io_field = strdup(in_value.c_str());
        }
    };

    void WriteFile(const std::string& in_path, const std::string& in_text, mode_t in_mode)
    {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the mode changes.
        std::ofstream(in_path) << in_text;
        // The mode is set explicitly because the one a new file gets depends on the process's
        // umask, and the key rows need exact permissions.
        chmod(in_path.c_str(), in_mode);
    }

    // Gives the certificate in the text form that the client reads from files.
    std::string Pem(X509* in_cert)
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, in_cert);
        char* data = nullptr;
        long len = BIO_get_mem_data(bio, &data);
        // The data pointer leads into the BIO's own memory, so the text has to be copied before
        // the BIO is freed.
        std::string out(data, static_cast<size_t>(len));
        BIO_free(bio);
        return out;
    }

    std::string Pem(EVP_PKEY* in_key)
    {
        BIO* bio = BIO_new(BIO_s_mem());
        // No cipher and no passphrase: the key is written in the clear, so that loading it never
        // asks for a password.
        PEM_write_bio_PrivateKey(bio, in_key, nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        long len = BIO_get_mem_data(bio, &data);
        std::string out(data, static_cast<size_t>(len));
        BIO_free(bio);
        return out;
    }
}

// Prepares good and faulty files, then opens a client once per row and expects it to fail on that
// row's fault. The files are checked in the order root certificate, client certificate, key, so a
// row about the key needs the earlier ones to be acceptable.
TEST(TlsTest, SetupFailuresBeforeTheHandshake)
{
    KadroTest::TempDir dir;
    // This path is never created, so it serves wherever a file must be absent.
    const std::string missing = dir.Path() + "/missing.crt";
    const std::string notPem = dir.Path() + "/not-pem.crt";
    WriteFile(notPem, "this is not a certificate\n", 0600);
    EVP_PKEY* key = nullptr;
    X509* cert = MakeCert(CertSpec{{"cert_user"}, {}, "cert_user"}, &key);
    const std::string certFile = dir.Path() + "/client.crt";
    const std::string keyFile = dir.Path() + "/client.key";
    const std::string openKeyFile = dir.Path() + "/open.key";
    const std::string otherKeyFile = dir.Path() + "/other.key";
    WriteFile(certFile, Pem(cert), 0644);
    WriteFile(keyFile, Pem(key), 0600);
    // The same key as in keyFile but readable by the group, so that the permissions are the only
    // thing wrong with it.
    WriteFile(openKeyFile, Pem(key), 0640);
    EVP_PKEY* otherKey = nullptr;
    // Only the key of this second pair is written out. Used with the first certificate, it is
    // valid in itself but does not belong to it.
    X509* otherCert = MakeCert(CertSpec{{"x"}, {}, ""}, &otherKey);
    WriteFile(otherKeyFile, Pem(otherKey), 0600);
    // The client reads everything from the files, so the objects are no longer needed once these
    // are written.
    X509_free(cert);
    X509_free(otherCert);
    EVP_PKEY_free(key);
    EVP_PKEY_free(otherKey);

    struct Case
    {
        const char* name;
        const char* sslmode;
        std::string rootCert;
        std::string clientCert;
        std::string clientKey;
        std::string messagePrefix;
    };
    // With sslmode "require" a missing root certificate is no fault, so those rows get as far as
    // the client certificate and key. The verify modes cannot do without it and fail at once.
    const std::vector<Case> cases = {
        {"verify-ca with no root certificate", "verify-ca", missing, "", "",
         "SSL certificate verification failed because the certificate is missing or incorrect.\n"},
        {"verify-full with no root certificate", "verify-full", missing, "", "",
         "SSL certificate verification failed because the certificate is missing or incorrect.\n"},
        {"root certificate not PEM", "verify-full", notPem, "", "",
         "Unable to load CA certificates from the file \"" + notPem +
             "\": no certificate or crl found. It must be "
             "readable and hold the certificates in PEM form.\n"},
        {"client certificate not PEM", "require", missing, notPem, keyFile,
         "Unable to load the client certificate from the file \"" + notPem + "\": "},
        {"client key missing", "require", missing, certFile, missing,
         "certificate present, but not private key file\n"},
        {"client key readable by the group", "require", missing, certFile, openKeyFile,
         "private key file has group or world access; permissions should be u=rw (0600) or less\n"},
        {"client key not PEM", "require", missing, certFile, notPem, "could not load private key file: "},
        // OpenSSL finds the mismatch while loading the key.
        {"client key of another certificate", "require", missing, certFile, otherKeyFile,
         "could not load private key file: key values mismatch\n"},
        {"engine keys refused", "require", missing, certFile, "someengine:somekey",
         "could not load SSL engine \"someengine\": engines are not supported\n"},
    };
    ASSERT_EQ(pgtls_init(nullptr), 0);
    for (const Case& tc : cases)
    {
        SetupConn c(tc.sslmode);
        SetupConn::Set(c.conn->sslrootcert, tc.rootCert);
        // The revocation list is absent in every row and must not become the reported failure.
        SetupConn::Set(c.conn->sslcrl, missing);
        // An empty column turns into the missing path, so a row that is about the root certificate
        // has no client certificate either.
        SetupConn::Set(c.conn->sslcert, tc.clientCert.empty() ? missing : tc.clientCert);
        SetupConn::Set(c.conn->sslkey, tc.clientKey.empty() ? missing : tc.clientKey);
        // Text already in the buffer must survive: the failure is added after it, which the prefix
        // check below confirms.
        appendPQExpBufferStr(&c.conn->errorMessage, "earlier text\n");
        EXPECT_EQ(pgtls_open_client(c.conn), POLLING_FAILED) << tc.name;
        EXPECT_EQ(c.Error().rfind("earlier text\n" + tc.messagePrefix, 0), 0u) << tc.name << ": " << c.Error();
        EXPECT_FALSE(c.conn->ssl_in_use) << tc.name;
        // A failed set-up must not leave a half-made session in the record, or later code could
        // take the connection for an encrypted one.
        EXPECT_EQ(c.conn->ssl, nullptr) << tc.name;
        // Nothing went out: the failure comes before the handshake.
        char byte;
        // The result -1 means that no bytes are waiting. A closed client socket would give 0, so
        // this also shows that the client's end is still open.
        EXPECT_EQ(recv(c.peerSock, &byte, 1, MSG_DONTWAIT), -1) << tc.name;
    }
}

// Three sources of text: the code 0, which means no error, a code for which OpenSSL has a reason
// text, and one for which it has none, where the number itself is printed.
TEST(TlsTest, ErrorTexts)
{
    // The library's texts are loaded with the first context, as on the
    // connect path.
    ASSERT_EQ(pgtls_init(nullptr), 0);
    SSL_CTX_free(SSL_CTX_new(TLS_method()));
    char* text = SSLerrmessage(0);
    EXPECT_STREQ(text, "no SSL error reported");
    // Every result goes back through SSLerrfree, even the fixed sentence for code 0, so callers
    // need not tell the cases apart.
    SSLerrfree(text);
    text = SSLerrmessage(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_CERTIFICATE_VERIFY_FAILED));
    EXPECT_STREQ(text, "certificate verify failed");
    SSLerrfree(text);
    // The library number reserved for users has no reason texts registered here, which forces the
    // numeric form.
    text = SSLerrmessage(ERR_PACK(ERR_LIB_USER, 0, 4000));
    EXPECT_EQ(std::string(text).rfind("SSL error code ", 0), 0u);
    SSLerrfree(text);
}

// The client has not shaken hands yet, so the first read or write starts the handshake by itself.
// Both calls therefore fail in the same place, and this is why a write can report an error about
// reading.
TEST(TlsTest, ReadAndWriteFailureTexts)
{
    // The peer is no TLS server: one end closes its side, the other answers
    // the client hello with bytes that are not a TLS record.
    struct Case
    {
        const char* name;
        bool write;
        bool peerSendsGarbage;
        const char* messagePrefix;
    };
    const std::vector<Case> cases = {
        // OpenSSL 3 reports the end of input in the handshake as a TLS error.
        {"read, peer closed", false, false, "earlier text\nSSL error: unexpected eof while reading\n"},
        {"write, peer closed", true, false, "earlier text\nSSL error: unexpected eof while reading\n"},
        {"read, not TLS", false, true, "earlier text\nSSL error: "},
        {"write, not TLS", true, true, "earlier text\nSSL error: "},
    };
    ASSERT_EQ(pgtls_init(nullptr), 0);
    for (const Case& tc : cases)
    {
        SetupConn c("require");
        fcntl(c.conn->sock, F_SETFL, 0); // block, so the handshake reaches the failure at once
        if (tc.peerSendsGarbage)
        {
            // The garbage is sent without its terminator and lies in the socket buffer before the
            // client starts. The client finds it as the supposed answer to its hello.
            const char garbage[] = "HTTP/1.1 400 Bad Request\r\n\r\n";
            ASSERT_EQ(send(c.peerSock, garbage, sizeof(garbage) - 1, 0), static_cast<ssize_t>(sizeof(garbage) - 1));
        }
        // Only the sending direction is closed. The client can still write its hello and read what
        // was sent earlier, and then meets the end of input; with the whole socket closed, its
        // write would fail first.
        shutdown(c.peerSock, SHUT_WR);
        SSL_CTX* ctx = SSL_CTX_new(TLS_method());
        c.conn->ssl = SSL_new(ctx);
        // The session holds its own reference to the context, so the test can drop its reference
        // at once.
        SSL_CTX_free(ctx);
        SSL_set_fd(c.conn->ssl, c.conn->sock);
        SSL_set_connect_state(c.conn->ssl);
        appendPQExpBufferStr(&c.conn->errorMessage, "earlier text\n");
        char buf[16] = "x";
        // Cleared first, so that the value found after the call must come from the call.
        errno = 0;
        ssize_t n = tc.write ? pgtls_write(c.conn, buf, 1) : pgtls_read(c.conn, buf, sizeof(buf));
        // Saved before the checks, because their own code may change errno.
        int savedErrno = errno;
        EXPECT_EQ(n, -1) << tc.name;
        // Whatever the cause, callers see the same pair, -1 and ECONNRESET, as for a connection
        // that the peer has broken off.
        EXPECT_EQ(savedErrno, ECONNRESET) << tc.name;
        EXPECT_EQ(c.Error().rfind(tc.messagePrefix, 0), 0u) << tc.name << ": " << c.Error();
        pgtls_close(c.conn);
    }
}

namespace
{
    /// A TLS peer in the test's own thread: it reads the client's bytes from its end of the
    /// socket pair, and what it writes stays in a memory buffer until the test sends it, whole
    /// or in pieces.
    struct RecordPeer : SetupConn
    {
        SSL_CTX* ctx = nullptr;
        SSL* ssl = nullptr;
        // Owned by ssl once it has been attached. This pointer is kept only so that Written can
        // reach the buffer.
        BIO* out = nullptr;

        RecordPeer() : SetupConn("require")
        {
            // The directory is gone when the constructor returns, and that does no harm: the path
            // is wanted precisely because nothing exists there.
            KadroTest::TempDir dir;
            const std::string missing = dir.Path() + "/missing";
            // With the four files absent and the mode "require", the client neither verifies the
            // server nor offers a certificate, and the handshake depends on nothing outside the
            // test.
            for (char** field : {&conn->sslrootcert, &conn->sslcrl, &conn->sslcert, &conn->sslkey})
                Set(*field, missing);
            EVP_PKEY* key = nullptr;
            X509* cert = MakeCert(CertSpec{{"localhost"}, {}, "localhost"}, &key);
            ctx = SSL_CTX_new(TLS_method());
            SSL_CTX_use_certificate(ctx, cert);
            SSL_CTX_use_PrivateKey(ctx, key);
            // The context has taken its own references to the certificate and key.
            X509_free(cert);
            EVP_PKEY_free(key);
            ssl = SSL_new(ctx);
            out = BIO_new(BIO_s_mem());
            // Input comes straight from the socket while output goes to memory. BIO_NOCLOSE leaves
            // the descriptor to the SetupConn destructor, so it is not closed twice.
            SSL_set_bio(ssl, BIO_new_socket(peerSock, BIO_NOCLOSE), out);
            SSL_set_accept_state(ssl);
            // Without this the server's handshake step would block waiting for the client, which
            // can only run on the same thread.
            fcntl(peerSock, F_SETFL, O_NONBLOCK);
        }
        ~RecordPeer()
        {
            // Frees both BIOs with the session. This runs before the base destructor closes the
            // socket beneath it.
            SSL_free(ssl);
            SSL_CTX_free(ctx);
        }

        /// Both sides' handshake steps until both are done, then the client reads what the
        /// server sent after it (session tickets) so that nothing is left over.
        bool Handshake()
        {
            PollingStatusType client = POLLING_WRITING;
            // The limit of 100 rounds turns a handshake that makes no progress into a failed test
            // and not an endless loop.
            for (int step = 0; step < 100 && (client != POLLING_OK || !SSL_is_init_finished(ssl)); ++step)
            {
                // A finished client is not called again, while the server may still need a round
                // to take in the client's last message.
                if (client != POLLING_OK)
                    client = pgtls_open_client(conn);
                if (client == POLLING_FAILED)
                    return false;
                if (!SSL_is_init_finished(ssl))
                    SSL_do_handshake(ssl);
                // The server's output only reaches the client through this call. Without it the
                // client would never see an answer.
                Send(Written());
            }
            char byte;
            // A read returns 0 when nothing is waiting, which ends the loop, as does an error.
            while (pgtls_read(conn, &byte, 1) > 0)
            {
            }
            // Both sides are checked, since the loop above may also have ended at its limit.
            return client == POLLING_OK && SSL_is_init_finished(ssl);
        }

        /// The records of in_data, one per in_recordSize bytes, as encrypted bytes.
        std::string Records(const std::string& in_data, size_t in_recordSize)
        {
            // One SSL_write makes one record as long as the piece fits into 16384 bytes, the TLS
            // maximum. With 5000 bytes and a size of 2000 the records hold 2000, 2000 and 1000.
            // The size must not be zero, or the loop would not advance.
            for (size_t at = 0; at < in_data.size(); at += in_recordSize)
                SSL_write(ssl, in_data.data() + at, static_cast<int>(std::min(in_recordSize, in_data.size() - at)));
            return Written();
        }

        // Takes the bytes out of the memory buffer and empties it, so a second call returns only
        // what was written since. The copy must be made before the reset, which discards the data.
        std::string Written()
        {
            char* data = nullptr;
            long len = BIO_get_mem_data(out, &data);
            std::string bytes(data, static_cast<size_t>(len));
            (void)BIO_reset(out);
            return bytes;
        }

        // Repeats until everything is in the socket. The client reads on this same thread, only
        // after the call returns, so the bytes must fit into the socket's buffer.
        void Send(const std::string& in_bytes)
        {
            for (size_t at = 0; at < in_bytes.size();)
            {
                ssize_t n = send(peerSock, in_bytes.data() + at, in_bytes.size() - at, 0);
                if (n > 0)
                    at += static_cast<size_t>(n);
            }
        }

        /// Readable for the client, as the socket check decides: buffered bytes first, then the
        /// socket within in_ms.
        bool Readable(int in_ms) { return pqSocketCheck(conn, 1, 0, time(nullptr) + (in_ms + 999) / 1000) > 0; }
    };

    // Steps of 7 through 26 letters visit each letter once before repeating: a, h, o, v, c and so
    // on. As 1000 is no multiple of 26, neighbouring records of that size begin with different
    // letters, and a lost or swapped one shows in the comparison.
    std::string Pattern(size_t in_size)
    {
        std::string data(in_size, '\0');
        for (size_t i = 0; i < in_size; ++i)
            data[i] = static_cast<char>('a' + (i * 7) % 26);
        return data;
    }
}

// A read can take more from the socket than it hands out. If the client then asked only the socket
// whether data is there, it would wait for bytes it already holds.
TEST(TlsTest, RecordsReceivedTogetherAreReadWithoutWaitingOnTheSocket)
{
    ASSERT_EQ(pgtls_init(nullptr), 0);
    RecordPeer peer;
    ASSERT_TRUE(peer.Handshake()) << peer.Error();
    // Many records in one send, read through a buffer smaller than all of them: after a read
    // that fills the buffer, the rest must count as readable although the socket is empty.
    const std::string data = Pattern(40 * 1000);
    // Forty records of 1000 bytes against a buffer of 3000: it takes at least 14 reads, and the
    // socket may be drained long before the last of them.
    peer.Send(peer.Records(data, 1000));
    std::string received;
    char buf[3000];
    while (received.size() < data.size())
    {
        // This fails if the buffered rest is overlooked, because no more bytes will come and the
        // wait of two seconds runs out.
        ASSERT_TRUE(peer.Readable(2000)) << "waited on the socket after " << received.size() << " bytes";
        ssize_t n = pgtls_read(peer.conn, buf, sizeof(buf));
        // Zero is allowed, since it only means that no whole record was available yet; a negative
        // result is a failure.
        ASSERT_GE(n, 0) << peer.Error();
        received.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(received, data);
    EXPECT_FALSE(pgtls_read_pending(peer.conn));
}

// The smallest case of buffered data: 5000 bytes in one record, read as 3000 and then 2000.
TEST(TlsTest, TheUnreadRestOfARecordCountsAsReadable)
{
    ASSERT_EQ(pgtls_init(nullptr), 0);
    RecordPeer peer;
    ASSERT_TRUE(peer.Handshake()) << peer.Error();
    // One record read through a smaller buffer: its decrypted rest is readable with the socket
    // empty, and nothing is once it is read.
    const std::string data = Pattern(5000);
    peer.Send(peer.Records(data, data.size()));
    char buf[3000];
    ASSERT_TRUE(peer.Readable(2000));
    // A record can only be decrypted as a whole, so after this read the other 2000 bytes sit in
    // memory and the socket has nothing more to announce.
    ASSERT_EQ(pgtls_read(peer.conn, buf, sizeof(buf)), 3000) << peer.Error();
    EXPECT_TRUE(pgtls_read_pending(peer.conn));
    ASSERT_EQ(pgtls_read(peer.conn, buf, sizeof(buf)), 2000) << peer.Error();
    EXPECT_EQ(std::string(buf, 2000), data.substr(3000));
    EXPECT_FALSE(pgtls_read_pending(peer.conn));
}

// The socket reports data, yet nothing can be delivered until the record is complete. The read
// must then give 0, neither an error nor an end of connection.
TEST(TlsTest, ARecordCutAcrossSendsWaitsForItsRest)
{
    ASSERT_EQ(pgtls_init(nullptr), 0);
    RecordPeer peer;
    ASSERT_TRUE(peer.Handshake()) << peer.Error();
    const std::string data = Pattern(5000);
    const std::string bytes = peer.Records(data, data.size());
    // The first 100 bytes hold the record's header and only a small part of its 5000 encrypted
    // bytes.
    peer.Send(bytes.substr(0, 100));
    char buf[8192];
    ASSERT_TRUE(peer.Readable(2000));
    EXPECT_EQ(pgtls_read(peer.conn, buf, sizeof(buf)), 0);
    // A part of a record is nothing to read: the client waits on the socket, not in a loop.
    EXPECT_FALSE(pgtls_read_pending(peer.conn));
    peer.Send(bytes.substr(100));
    std::string received;
    // Checks readiness before each read, so if the rest never arrived, the loop would end after
    // the wait and the comparison below would fail.
    while (received.size() < data.size() && peer.Readable(2000))
    {
        ssize_t n = pgtls_read(peer.conn, buf, sizeof(buf));
        ASSERT_GE(n, 0) << peer.Error();
        received.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(received, data);
}

// A read that has already gathered data must return it and keep the failure for the next call;
// otherwise the good bytes would be lost.
TEST(TlsTest, AFailureAfterDataComesAfterTheData)
{
    ASSERT_EQ(pgtls_init(nullptr), 0);
    RecordPeer peer;
    ASSERT_TRUE(peer.Handshake()) << peer.Error();
    // A whole record, then one whose bytes cannot be decrypted, in one send.
    std::string bytes = peer.Records("hello", 5);
    // The header announces 32 bytes and exactly 32 follow, so the record is complete and fails in
    // decryption, not for want of input. The length 5 is given because the header contains a zero
    // byte.
    bytes += std::string("\x17\x03\x03\x00\x20", 5) + std::string(32, '\x5a');
    peer.Send(bytes);
    char buf[100];
    ASSERT_TRUE(peer.Readable(2000));
    // The buffer has room for 100 bytes, but the read stops at 5, where the damaged record begins.
    ASSERT_EQ(pgtls_read(peer.conn, buf, sizeof(buf)), 5) << peer.Error();
    EXPECT_EQ(std::string(buf, 5), "hello");
    // A failure that is held back counts as pending too. Without that the caller would wait on an
    // empty socket and never learn of it.
    EXPECT_TRUE(pgtls_read_pending(peer.conn));
    appendPQExpBufferStr(&peer.conn->errorMessage, "earlier text\n");
    errno = 0;
    EXPECT_EQ(pgtls_read(peer.conn, buf, sizeof(buf)), -1);
    EXPECT_EQ(errno, ECONNRESET);
    EXPECT_EQ(peer.Error().rfind("earlier text\nSSL error: ", 0), 0u) << peer.Error();
    // Once reported, the failure is no longer pending, so a caller that loops while data is
    // pending comes to an end.
    EXPECT_FALSE(pgtls_read_pending(peer.conn));
}

// OpenSSL keeps one error queue per thread, and SSL_get_error looks into it to classify a result.
// An old entry can therefore make a harmless "try again" look like a TLS failure unless the queue
// is cleared before the operation.
TEST(TlsTest, AnErrorLeftOnTheThreadsQueueIsNotTakenForAReadsOwn)
{
    ASSERT_EQ(pgtls_init(nullptr), 0);
    RecordPeer peer;
    ASSERT_TRUE(peer.Handshake()) << peer.Error();
    char buf[100];
    // Another library on this thread failed earlier and left its error queued: a read that
    // finds nothing waits for more, and one that finds a record returns it.
    ERR_raise(ERR_LIB_SYS, EINVAL);
    EXPECT_EQ(pgtls_read(peer.conn, buf, sizeof(buf)), 0) << peer.Error();
    // Raised anew before each operation, because the call before it may have emptied the queue.
    ERR_raise(ERR_LIB_SYS, EINVAL);
    peer.Send(peer.Records("hello", 5));
    ASSERT_TRUE(peer.Readable(2000));
    ASSERT_EQ(pgtls_read(peer.conn, buf, sizeof(buf)), 5) << peer.Error();
    EXPECT_EQ(std::string(buf, 5), "hello");
    ERR_raise(ERR_LIB_SYS, EINVAL);
    EXPECT_EQ(pgtls_write(peer.conn, "ping", 4), 4) << peer.Error();
    // The foreign error is gone after the write, so it cannot mislead a later call either.
    EXPECT_EQ(ERR_peek_error(), 0u);
}
