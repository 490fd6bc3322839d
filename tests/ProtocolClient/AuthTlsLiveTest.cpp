// Authentication and TLS against a real PostgreSQL server: SCRAM (prepared
// passwords, channel binding), MD5, cleartext, client certificates, the
// verification modes, the minimum TLS version, and that a failed handshake
// never ends in a clear-text session.

#include "PQClientInternal.h"
#include "PQTestPeer.h"
#include "ProtocolClient/PQClient.h"
#include "Scram.h"
#include "TlsTestSupport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <openssl/pem.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    using Options = std::vector<std::pair<std::string, std::string>>;

    using PQTest::ConnPtr;

    ConnPtr Connect(const KadroTest::PgServer& in_server, const Options& in_options)
    {
        Options kv = {
            {"host", in_server.Host()},
            {"port", std::to_string(in_server.Port())},
            {"dbname", in_server.Database()},
            {"sslmode", "disable"},
        };
        return ConnPtr(PQTest::ConnectWithOptions(std::move(kv), in_options, 0));
    }

    std::string CurrentUser(pg_conn* in_conn)
    {
        pg_result* res = PQexec(in_conn, "SELECT current_user");
        std::string user = PQresultStatus(res) == RESULT_ROWS ? PQgetvalue(res, 0, 0) : "(failed)";
        PQclear(res);
        return user;
    }

    bool UsesTls(pg_conn* in_conn)
    {
        pg_result* res = PQexec(in_conn, "SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
        bool tls = PQresultStatus(res) == RESULT_ROWS && std::string(PQgetvalue(res, 0, 0)) == "t";
        PQclear(res);
        return tls;
    }

    const fe_scram_state* Scram(pg_conn* in_conn)
    {
        return static_cast<const fe_scram_state*>(in_conn->sasl_state);
    }

    std::string ErrorText(pg_conn* in_conn)
    {
        return PQerrorMessage(in_conn);
    }
}

TEST(AuthTlsLive, PasswordMethods)
{
    KadroTest::PgServer& server = KadroTest::PgServer::Shared();
    struct Case
    {
        const char* name;
        const char* user;
        std::string password;
    };
    const std::vector<Case> cases = {
        {"SCRAM", "scram_user", "scram-pass"},
        // The same password as a user may type it: fullwidth letters and hyphen,
        // a soft hyphen inside. SASLprep makes it "scram-pass" again.
        {"SCRAM with a prepared password", "scram_user",
         "\xEF\xBD\x93\xEF\xBD\x83\xEF\xBD\x92\xC2\xAD\xEF\xBD\x81\xEF\xBD\x8D\xEF\xBC\x8D\xEF\xBD\x90\xEF\xBD\x81"
         "\xEF\xBD\x93\xEF\xBD\x93"},
        {"MD5", "md5_user", "md5-pass"},
        {"cleartext", "clear_user", "clear-pass"},
    };
    for (const Case& tc : cases)
    {
        ConnPtr conn = Connect(server, {{"user", tc.user}, {"password", tc.password}});
        ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << tc.name << ": " << ErrorText(conn.get());
        EXPECT_EQ(CurrentUser(conn.get()), tc.user) << tc.name;
        EXPECT_FALSE(UsesTls(conn.get())) << tc.name;
    }
}

TEST(AuthTlsLive, WrongPasswordGives28P01)
{
    KadroTest::PgServer& server = KadroTest::PgServer::Shared();
    const std::string wrong = "Not-The-Password-123";
    for (const char* user : {"scram_user", "md5_user", "clear_user"})
    {
        ConnPtr conn = Connect(server, {{"user", user}, {"password", wrong}});
        EXPECT_EQ(PQstatus(conn.get()), CONNECTION_BAD) << user;
        EXPECT_STREQ(PQsqlState(conn.get()), "28P01") << user;
        EXPECT_NE(ErrorText(conn.get()).find("password authentication failed"), std::string::npos)
            << user << ": " << ErrorText(conn.get());
        EXPECT_EQ(ErrorText(conn.get()).find(wrong), std::string::npos) << user;
    }
    ConnPtr none = Connect(server, {{"user", "scram_user"}});
    EXPECT_EQ(PQstatus(none.get()), CONNECTION_BAD);
    EXPECT_NE(ErrorText(none.get()).find("fe_sendauth: no password supplied\n"), std::string::npos)
        << ErrorText(none.get());
}

TEST(AuthTlsLive, VerifyFullWithChannelBinding)
{
    KadroTest::PgServer& server = KadroTest::PgServer::Shared();
    for (const char* host : {"localhost", "127.0.0.1"})
    {
        ConnPtr conn = Connect(server, {{"host", host},
                                        {"user", "tls_user"},
                                        {"password", "tls-pass"},
                                        {"sslmode", "verify-full"},
                                        {"sslrootcert", server.CaFile()}});
        ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << host << ": " << ErrorText(conn.get());
        EXPECT_TRUE(UsesTls(conn.get())) << host;
        // Over TLS the server offers the PLUS mechanism; the exchange bound
        // the session to the certificate (hashed with SHA-384) and proved the
        // server.
        ASSERT_NE(Scram(conn.get()), nullptr);
        EXPECT_STREQ(Scram(conn.get())->sasl_mechanism, "SCRAM-SHA-256-PLUS") << host;
        EXPECT_TRUE(Scram(conn.get())->verified) << host;
        EXPECT_EQ(CurrentUser(conn.get()), "tls_user");
    }
}

TEST(AuthTlsLive, VerificationModesAndRootCertificates)
{
    KadroTest::PgServer& server = KadroTest::PgServer::Shared();
    KadroTest::TempDir dir;
    // A certificate authority that did not sign the server's certificate.
    const std::string otherCa = dir.Path() + "/other-ca.crt";
    {
        X509* cert = KadroTest::MakeCert(KadroTest::CertSpec{{}, {}, "Other CA"});
        FILE* f = fopen(otherCa.c_str(), "w");
        ASSERT_NE(f, nullptr);
        PEM_write_X509(f, cert);
        fclose(f);
        X509_free(cert);
    }
    const std::string missing = dir.Path() + "/missing.crt";
    const std::string notPem = dir.Path() + "/hostname";
    std::ofstream(notPem) << "db-host\n";

    struct Case
    {
        const char* name;
        Options options;
        bool connects;
        std::string message; ///< part of the error text
    };
    const std::vector<Case> cases = {
        {"verify-full, name not in the certificate",
         {{"host", "kadro-other-name"},
          {"hostaddr", "127.0.0.1"},
          {"sslmode", "verify-full"},
          {"sslrootcert", server.CaFile()}},
         false,
         "server certificate for \"localhost\" does not match host name \"kadro-other-name\"\n"},
        {"verify-full by the address alone, which the certificate names",
         {{"host", ""}, {"hostaddr", "127.0.0.1"}, {"sslmode", "verify-full"}, {"sslrootcert", server.CaFile()}},
         true,
         ""},
        {"verify-ca ignores the name",
         {{"host", "kadro-other-name"},
          {"hostaddr", "127.0.0.1"},
          {"sslmode", "verify-ca"},
          {"sslrootcert", server.CaFile()}},
         true,
         ""},
        {"verify-full with another authority",
         {{"sslmode", "verify-full"}, {"sslrootcert", otherCa}},
         false,
         // The verdict, the name of the server and the file it was checked against.
         "SSL error: certificate verify failed (self-signed certificate in certificate chain): the certificate of "
         "the server \"localhost\" was checked against the certificate authorities in \"" +
             otherCa + "\"\n"},
        {"verify-full with no root certificate",
         {{"sslmode", "verify-full"}, {"sslrootcert", missing}},
         false,
         "SSL certificate verification failed because the certificate is missing or incorrect.\n"},
        {"default root certificate alone",
         {{"sslmode", "verify-full"}, {"sslrootcert", missing}, {"ssldefaultrootcert", server.CaFile()}},
         true,
         ""},
        {"require does not verify", {{"sslmode", "require"}, {"sslrootcert", otherCa}}, true, ""},
        {"require reads no file of authorities", {{"sslmode", "require"}, {"sslrootcert", notPem}}, true, ""},
        {"verify-ca with a file that holds no certificate",
         {{"sslmode", "verify-ca"}, {"sslrootcert", notPem}},
         false,
         "Unable to load CA certificates from the file \"" + notPem +
             "\": no certificate or crl found. It must be readable and hold the certificates in PEM form.\n"},
    };
    for (const Case& tc : cases)
    {
        Options options = tc.options;
        options.push_back({"user", "scram_user"});
        options.push_back({"password", "scram-pass"});
        if (std::none_of(options.begin(), options.end(), [](const auto& in_o) { return in_o.first == "host"; }))
        {
            options.push_back({"host", "localhost"});
        }
        ConnPtr conn = Connect(server, options);
        if (tc.connects)
        {
            ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << tc.name << ": " << ErrorText(conn.get());
            EXPECT_TRUE(UsesTls(conn.get())) << tc.name;
        }
        else
        {
            // scram_user may log in without TLS: a failure here proves that
            // nothing fell back to a clear-text session.
            EXPECT_EQ(PQstatus(conn.get()), CONNECTION_BAD) << tc.name;
            EXPECT_NE(ErrorText(conn.get()).find(tc.message), std::string::npos)
                << tc.name << ": " << ErrorText(conn.get());
        }
    }
}

TEST(AuthTlsLive, ClientCertificate)
{
    KadroTest::PgServer& server = KadroTest::PgServer::Shared();
    ConnPtr conn = Connect(server, {{"host", "localhost"},
                                    {"user", "cert_user"},
                                    {"sslmode", "verify-full"},
                                    {"sslrootcert", server.CaFile()},
                                    {"sslcert", server.ClientCert()},
                                    {"sslkey", server.ClientKey()}});
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << ErrorText(conn.get());
    EXPECT_EQ(CurrentUser(conn.get()), "cert_user");

    // Without its certificate the role cannot log in.
    KadroTest::TempDir dir;
    ConnPtr without = Connect(server, {{"host", "localhost"},
                                       {"user", "cert_user"},
                                       {"sslmode", "verify-full"},
                                       {"sslrootcert", server.CaFile()},
                                       {"sslcert", dir.Path() + "/none.crt"}});
    EXPECT_EQ(PQstatus(without.get()), CONNECTION_BAD);
}

TEST(AuthTlsLive, MinimumTlsVersion)
{
    // A server that speaks at most TLS 1.1.
    KadroTest::PgServerOptions options;
    options.confLines = {"ssl_min_protocol_version = 'TLSv1'", "ssl_max_protocol_version = 'TLSv1.1'",
                         "ssl_ciphers = 'DEFAULT:@SECLEVEL=0'"};
    KadroTest::PgServer old(options);
    struct Case
    {
        const char* minTls;  ///< empty: not given
        bool versionRefused; ///< refused by the version check itself
    };
    // "1" lets TLS 1.1 through the version check (OpenSSL's security level then
    // refuses the old handshake), so the refusal with "2" is the option's work;
    // not given, the default is TLS 1.2 as well.
    // "1.2" and "1.3" name their versions: not TLS 1.1 by their first character.
    const Case cases[] = {{"2", true}, {"1", false}, {"", true}, {"1.2", true}, {"1.3", true}};
    for (const Case& tc : cases)
    {
        Options connOptions = {
            {"host", "localhost"}, {"user", "scram_user"}, {"password", "scram-pass"}, {"sslmode", "require"}};
        if (*tc.minTls)
        {
            connOptions.push_back({"min_tls", tc.minTls});
        }
        ConnPtr conn = Connect(old, connOptions);
        EXPECT_EQ(PQstatus(conn.get()), CONNECTION_BAD) << tc.minTls;
        std::string error = ErrorText(conn.get());
        EXPECT_NE(error.find("SSL error: "), std::string::npos) << tc.minTls << ": " << error;
        if (tc.versionRefused)
        {
            EXPECT_NE(error.find("SSL error: tlsv1 alert protocol version\n"), std::string::npos) << error;
        }
        else if (*tc.minTls)
        {
            EXPECT_EQ(error.find("protocol version"), std::string::npos) << error;
        }
    }
    // The same server in clear text works: the failure above is the version.
    ConnPtr clear = Connect(old, {{"user", "scram_user"}, {"password", "scram-pass"}});
    EXPECT_EQ(PQstatus(clear.get()), CONNECTION_OK) << ErrorText(clear.get());
}

// Connections keep one TLS context per set of certificate files for the
// process: threads share it, and a root file that changes or goes away is
// read again, never served from what was kept.
TEST(AuthTlsLive, KeptTlsContextsFollowTheirFiles)
{
    KadroTest::PgServer& server = KadroTest::PgServer::Shared();
    KadroTest::TempDir dir;
    const std::string root = dir.Path() + "/root.crt";
    {
        std::ifstream in(server.CaFile(), std::ios::binary);
        std::ofstream(root, std::ios::binary) << in.rdbuf();
    }
    const Options options = {{"host", "localhost"},
                             {"user", "scram_user"},
                             {"password", "scram-pass"},
                             {"sslmode", "verify-full"},
                             {"sslrootcert", root}};

    std::vector<std::thread> threads;
    std::atomic<int> connected{0};
    for (int t = 0; t < 4; t++)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 3; i++)
                {
                    ConnPtr conn = Connect(server, options);
                    if (PQstatus(conn.get()) == CONNECTION_OK && UsesTls(conn.get()))
                    {
                        connected++;
                    }
                }
            });
    }
    for (std::thread& t : threads)
    {
        t.join();
    }
    EXPECT_EQ(connected, 12);

    // the same path, now not a certificate file at all
    std::ofstream(root, std::ios::trunc) << "not a certificate\n";
    ConnPtr broken = Connect(server, options);
    EXPECT_EQ(PQstatus(broken.get()), CONNECTION_BAD);
    EXPECT_EQ(ErrorText(broken.get()).find("Unable to load CA certificates from the file \"" + root + "\""), 0u)
        << ErrorText(broken.get());

    // and gone: verification has no root certificate left
    ASSERT_EQ(remove(root.c_str()), 0);
    ConnPtr missing = Connect(server, options);
    EXPECT_EQ(PQstatus(missing.get()), CONNECTION_BAD);
    EXPECT_EQ(ErrorText(missing.get()),
              "SSL certificate verification failed because the certificate is missing or incorrect.\n");
}
