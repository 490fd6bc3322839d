// Authentication requests as the connect code hands them over: the answers
// that get queued, the refusals, and a whole SASL exchange with a scripted
// server side, including the ways it must fail.

#include "Auth.h"
#include "Scram.h"
#include "TlsTestSupport.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>
#include <vector>

using KadroTest::BareConn;
using KadroTest::Base64;
using KadroTest::CertSpec;
using KadroTest::Hmac;
using KadroTest::MakeCert;

namespace
{
    std::string Int32(uint32_t in_value)
    {
        // Most significant byte first, as the protocol sends its integers: 14 becomes 00 00 00 0e.
        std::string out(4, '\0');
        out[0] = static_cast<char>(in_value >> 24);
        out[1] = static_cast<char>(in_value >> 16);
        out[2] = static_cast<char>(in_value >> 8);
        out[3] = static_cast<char>(in_value);
        return out;
    }

    /// A "p" message as it is queued.
    std::string PasswordMessage(const std::string& in_body)
    {
        // The length counts itself and the body but not the "p": "clear-pass" with its NUL is 11
        // bytes, so the field holds 15.
        return "p" + Int32(static_cast<uint32_t>(in_body.size() + 4)) + in_body;
    }

    // Feeds one request to pg_fe_sendauth and returns its result: 0 when it was handled, -1 when
    // it was refused with a text in Error(). The code travels as an argument, so the payload holds
    // only what follows it in the message.
    int SendAuth(BareConn& io_conn, int32_t in_code, const std::string& in_payload)
    {
        io_conn.SetInput(in_payload);
        int rc = pg_fe_sendauth(in_code, static_cast<int>(in_payload.size()), io_conn.conn);
        // Whatever happened, the payload is consumed.
        EXPECT_EQ(io_conn.conn->inCursor, static_cast<int>(in_payload.size()));
        return rc;
    }

    std::string Md5Hex(const std::string& in_bytes)
    {
        unsigned char digest[16];
        unsigned int len = 0;
        // Hashes by size and not up to a NUL, since the salt may contain one.
        EVP_Digest(in_bytes.data(), in_bytes.size(), digest, &len, EVP_md5(), nullptr);
        static const char s_digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char b : digest)
        {
            // High half first, in lower case: the byte 0xfe gives "fe", and the 16 bytes give 32
            // characters.
            out += s_digits[b >> 4];
            out += s_digits[b & 15];
        }
        return out;
    }

    /// Runs a SASL start and the first continuation; answers the client-final
    /// message body.
    std::string StartExchange(BareConn& io_conn, KadroTest::ScramServer& io_server, const std::string& in_mechanisms)
    {
        // These checks are EXPECT because an ASSERT of GoogleTest returns without a value and
        // would not compile in a function that returns a string.
        EXPECT_EQ(SendAuth(io_conn, AUTH_REQ_SASL, in_mechanisms), 0) << io_conn.Error();
        std::string initial = io_conn.TakeOutput();
        // The first five bytes are the "p" and the length; the server side takes the body only.
        // io_server keeps the state of the exchange, so the caller can go on with Final on the
        // same object.
        std::string serverFirst = io_server.First(initial.substr(5));
        EXPECT_EQ(SendAuth(io_conn, AUTH_REQ_SASL_CONT, serverFirst), 0) << io_conn.Error();
        return io_conn.TakeOutput().substr(5);
    }
}

TEST(AuthTest, CleartextAndMd5Answers)
{
    BareConn c;
    c.SetPassword("clear-pass");
    ASSERT_EQ(SendAuth(c, AUTH_REQ_PASSWORD, ""), 0);
    EXPECT_EQ(c.TakeOutput(), PasswordMessage(std::string("clear-pass") + '\0'));
    // Set although the password was there: it records that the server asked for one.
    EXPECT_TRUE(c.conn->password_needed);

    // MD5: "md5" + md5(hex(md5(password + user)) + salt).
    free(c.conn->pguser);
    // The old value was released with free, so the new one has to come from malloc, as strdup's
    // does.
    c.conn->pguser = strdup("md5_user");
    c.SetPassword("md5-pass");
    // The last salt byte is NUL and the third is above 0x7f, so handling the salt as a C string or
    // as plain ASCII would give another hash.
    std::string salt("\x01\x02\xfe\x00", 4);
    ASSERT_EQ(SendAuth(c, AUTH_REQ_MD5, salt), 0);
    // The password comes directly before the user name. The inner digest enters the outer hash as
    // its 32 hex characters followed by the four raw salt bytes, not as 16 binary bytes.
    std::string expected = "md5" + Md5Hex(Md5Hex("md5-passmd5_user") + salt);
    EXPECT_EQ(c.TakeOutput(), PasswordMessage(expected + '\0'));

    // The password file's entry for the host wins over nothing else given.
    c.SetPassword(nullptr);
    c.conn->connhost[0].password = strdup("from-file");
    ASSERT_EQ(SendAuth(c, AUTH_REQ_PASSWORD, ""), 0);
    EXPECT_EQ(c.TakeOutput(), PasswordMessage(std::string("from-file") + '\0'));

    // Protocol 2: the same bytes without a type byte.
    c.conn->pversion = PG_PROTOCOL(2, 0);
    ASSERT_EQ(SendAuth(c, AUTH_REQ_PASSWORD, ""), 0);
    // The length is 4 for itself, 9 for "from-file" and 1 for the NUL.
    EXPECT_EQ(c.TakeOutput(), Int32(14) + "from-file" + '\0');
}

TEST(AuthTest, PasswordMissingOrSaltShort)
{
    // Null and empty both count as no password. The cast gives both list elements the same type,
    // without which the list's type could not be deduced.
    for (const char* password : {static_cast<const char*>(nullptr), ""})
    {
        for (int32_t code : {AUTH_REQ_PASSWORD, AUTH_REQ_MD5, AUTH_REQ_SASL})
        {
            BareConn c;
            c.SetPassword(password);
            // MD5 gets its four salt bytes and SASL a complete mechanism list, so the missing
            // password is the only reason left to refuse them.
            std::string payload = code == AUTH_REQ_MD5 ? std::string("salt") : std::string("SCRAM-SHA-256\0\0", 15);
            EXPECT_EQ(SendAuth(c, code, payload), -1);
            EXPECT_EQ(c.Error(), "fe_sendauth: no password supplied\n");
            EXPECT_TRUE(c.conn->password_needed);
            // A refused request must leave nothing queued for the server.
            EXPECT_EQ(c.conn->outCount, 0);
        }
    }
    BareConn c;
    c.SetPassword("md5-pass");
    // The salt has two bytes instead of four. A password is set, so the general sending error
    // appears and not the one about a missing password.
    EXPECT_EQ(SendAuth(c, AUTH_REQ_MD5, "ab"), -1);
    EXPECT_EQ(c.Error(), "fe_sendauth: error sending password authentication\n");
}

TEST(AuthTest, RefusedRequests)
{
    struct Case
    {
        int32_t code;
        const char* message;
    };
    // Both SASL follow-up codes give the same text when no SASL start came before, and that text
    // names AUTH_REQ_SASL_CONT even for the final one. Unknown codes are printed as unsigned
    // numbers, so -1 appears as 4294967295.
    const std::vector<Case> cases = {
        {AUTH_REQ_KRB4, "Kerberos 4 authentication not supported\n"},
        {AUTH_REQ_KRB5, "Kerberos 5 authentication not supported\n"},
        {AUTH_REQ_CRYPT, "Crypt authentication not supported\n"},
        {AUTH_REQ_SCM_CREDS, "SCM_CRED authentication method not supported\n"},
        {AUTH_REQ_GSS, "GSSAPI authentication not supported\n"},
        {AUTH_REQ_GSS_CONT, "GSSAPI authentication not supported\n"},
        {AUTH_REQ_SSPI, "SSPI authentication not supported\n"},
        {AUTH_REQ_SASL_CONT,
         "fe_sendauth: invalid authentication request from server: AUTH_REQ_SASL_CONT without AUTH_REQ_SASL\n"},
        {AUTH_REQ_SASL_FIN,
         "fe_sendauth: invalid authentication request from server: AUTH_REQ_SASL_CONT without AUTH_REQ_SASL\n"},
        {13, "authentication method 13 not supported\n"},
        {-1, "authentication method 4294967295 not supported\n"},
    };
    for (const Case& tc : cases)
    {
        BareConn c;
        // With a password present, the refusal can only come from the request code.
        c.SetPassword("secret-pass");
        // Messages of earlier attempts stay; this request's message follows.
        appendPQExpBufferStr(&c.conn->errorMessage, "earlier host failed\n");
        EXPECT_EQ(SendAuth(c, tc.code, "xy"), -1) << tc.code;
        EXPECT_EQ(c.Error(), std::string("earlier host failed\n") + tc.message) << tc.code;
        EXPECT_EQ(c.conn->outCount, 0);
    }
}

TEST(AuthTest, MechanismChoice)
{
    struct Case
    {
        const char* name;
        std::string mechanisms;
        bool tls;
        const char* chosen; ///< null: refused with the message
        const char* message;
    };
    // The explicit sizes include the NULs: two names of 13 and 18 characters with their
    // terminators and the closing NUL make 14 + 19 + 1 = 34. The list without its end stops after
    // the name's own terminator at 14, and the last row lacks even that one.
    const std::vector<Case> cases = {
        {"plain over clear", std::string("SCRAM-SHA-256\0\0", 15), false, "SCRAM-SHA-256", ""},
        {"plain over TLS", std::string("SCRAM-SHA-256\0\0", 15), true, "SCRAM-SHA-256", ""},
        {"PLUS wins over TLS wherever it stands", std::string("SCRAM-SHA-256\0SCRAM-SHA-256-PLUS\0\0", 34), true,
         "SCRAM-SHA-256-PLUS", ""},
        {"PLUS without TLS is refused", std::string("SCRAM-SHA-256-PLUS\0SCRAM-SHA-256\0\0", 34), false, nullptr,
         "server offered SCRAM-SHA-256-PLUS authentication over a non-SSL connection\n"},
        {"unknown names skipped", std::string("OTHER\0SCRAM-SHA-256\0\0", 21), false, "SCRAM-SHA-256", ""},
        {"nothing known", std::string("OTHER\0SCRAM-SHA-1\0\0", 19), false, nullptr,
         "none of the server's SASL authentication mechanisms are supported\n"},
        {"list without its end", std::string("SCRAM-SHA-256\0", 14), false, nullptr,
         "fe_sendauth: invalid authentication request from server: invalid list of authentication mechanisms\n"},
        {"name without terminator", "SCRAM-SHA-256", false, nullptr,
         "fe_sendauth: invalid authentication request from server: invalid list of authentication mechanisms\n"},
    };
    for (const Case& tc : cases)
    {
        BareConn c;
        c.SetPassword("pencil");
        // The flag is set by hand with no TLS session behind it. The certificate made below takes
        // the place of the server's, from which tls-server-end-point channel binding derives its
        // data.
        c.conn->ssl_in_use = tc.tls;
        if (tc.tls)
        {
            c.conn->peer = MakeCert(CertSpec{{"localhost"}, {}, ""});
        }
        int rc = SendAuth(c, AUTH_REQ_SASL, tc.mechanisms);
        std::string out = c.TakeOutput();
        // Cleared before any branch can leave the loop body, so that the connection is not torn
        // down with the flag set and no session behind it.
        c.conn->ssl_in_use = false;
        if (!tc.chosen)
        {
            EXPECT_EQ(rc, -1) << tc.name;
            EXPECT_EQ(c.Error(), tc.message) << tc.name;
            EXPECT_TRUE(out.empty()) << tc.name;
            continue;
        }
        ASSERT_EQ(rc, 0) << tc.name << ": " << c.Error();
        std::string body = out.substr(5);
        std::string mechanism = body.substr(0, body.find('\0'));
        EXPECT_EQ(mechanism, tc.chosen) << tc.name;
        // The body is the mechanism name, its NUL, a four-byte length and then the client's first
        // message. For SCRAM-SHA-256 the message starts at 13 + 1 + 4 = 18, which is the name's
        // size plus 5.
        std::string first = body.substr(mechanism.size() + 5);
        // The header tells the server about channel binding: "p" uses it, "y" says that the client
        // could but saw no PLUS mechanism offered, and "n" that it does not. Plain SCRAM over TLS
        // must therefore send "y", which lets a server that did offer PLUS notice that its list
        // was changed.
        const char* header = strcmp(tc.chosen, "SCRAM-SHA-256-PLUS") == 0 ? "p=tls-server-end-point,,"
                             : tc.tls                                     ? "y,,"
                                                                          : "n,,";
        EXPECT_EQ(first.substr(0, strlen(header)), header) << tc.name;
        EXPECT_EQ(body.substr(mechanism.size() + 1, 4), Int32(static_cast<uint32_t>(first.size()))) << tc.name;
    }
}

TEST(AuthTest, WholeScramExchange)
{
    BareConn c;
    c.SetPassword("pencil");
    KadroTest::ScramServer server;
    server.password = "pencil";
    // Client and server side hold the same password, so the exchange passes through all requests
    // in order: start, continuation, final, AuthenticationOk.
    std::string clientFinal = StartExchange(c, server, std::string("SCRAM-SHA-256\0\0", 15));
    std::string serverFinal = server.Final(clientFinal);
    ASSERT_FALSE(serverFinal.empty()) << "the client's proof did not verify";
    EXPECT_EQ(SendAuth(c, AUTH_REQ_SASL_FIN, serverFinal), 0) << c.Error();
    // The final request is only verified; the client has no answer to send to it.
    EXPECT_EQ(c.conn->outCount, 0);
    // Accepted only because the server's signature was verified in the step before.
    EXPECT_EQ(SendAuth(c, AUTH_REQ_OK, ""), 0) << c.Error();
    EXPECT_EQ(c.Error(), "");

    // A second SASL start in the same connection is refused.
    EXPECT_EQ(SendAuth(c, AUTH_REQ_SASL, std::string("SCRAM-SHA-256\0\0", 15)), -1);
    // The finished exchange still belongs to the connection, which is how the second start is
    // recognized.
    EXPECT_EQ(c.Error(), "duplicate SASL authentication request\n");
}

TEST(AuthTest, ScramExchangeFailures)
{
    // AuthenticationOk before the server proved itself ends the connection.
    {
        // Each block has its own connection, since the SASL state left by one case would change
        // the result of the next.
        BareConn c;
        c.SetPassword("pencil");
        KadroTest::ScramServer server;
        server.password = "pencil";
        // The client's final message is queued but never answered, so the client has sent its
        // proof and seen no signature.
        StartExchange(c, server, std::string("SCRAM-SHA-256\0\0", 15));
        EXPECT_EQ(SendAuth(c, AUTH_REQ_OK, ""), -1);
        EXPECT_EQ(c.Error(), "server finished authentication before its SCRAM signature was verified\n");
    }
    // ... also right after the SASL start.
    {
        BareConn c;
        c.SetPassword("pencil");
        ASSERT_EQ(SendAuth(c, AUTH_REQ_SASL, std::string("SCRAM-SHA-256\0\0", 15)), 0);
        EXPECT_EQ(SendAuth(c, AUTH_REQ_OK, ""), -1);
    }
    // The final request before the exchange could finish.
    {
        BareConn c;
        c.SetPassword("pencil");
        ASSERT_EQ(SendAuth(c, AUTH_REQ_SASL, std::string("SCRAM-SHA-256\0\0", 15)), 0);
        KadroTest::ScramServer server;
        std::string serverFirst = server.First(c.TakeOutput().substr(5));
        // The text is a proper first message of the server, so only the request code is out of
        // place: the client has not sent its proof yet.
        EXPECT_EQ(SendAuth(c, AUTH_REQ_SASL_FIN, serverFirst), -1);
        EXPECT_EQ(c.Error(),
                  "AuthenticationSASLFinal received from server, but SASL authentication was not completed\n");
    }
    // A server that does not know the password cannot sign.
    {
        BareConn c;
        c.SetPassword("pencil");
        KadroTest::ScramServer server;
        server.password = "pencil";
        std::string clientFinal = StartExchange(c, server, std::string("SCRAM-SHA-256\0\0", 15));
        // Copied after the exchange began, so both share its messages and differ in the password
        // only.
        KadroTest::ScramServer impostor = server;
        impostor.password = "guess";
        std::string withoutProof;
        // Called only to get the client's message without its proof; the result is ignored, since
        // a proof made with "pencil" does not verify against "guess".
        impostor.Final(clientFinal, &withoutProof);
        std::string authMessage = server.clientFirstBare + "," + server.serverFirst + "," + withoutProof;
        // The server signature as SCRAM defines it: the key is the HMAC of "Server Key" under the
        // salted password, and it signs the three messages joined by commas. Only the salted
        // password is wrong here.
        std::string forged = "v=" + Base64(Hmac(Hmac(impostor.SaltedPassword(), "Server Key"), authMessage));
        EXPECT_EQ(SendAuth(c, AUTH_REQ_SASL_FIN, forged), -1);
        EXPECT_EQ(c.Error(), "incorrect server signature\n");
        // The failed check does not count as a finished exchange, so AuthenticationOk is still
        // refused.
        EXPECT_EQ(SendAuth(c, AUTH_REQ_OK, ""), -1);
    }
    // A continuation whose data is cut short: the generic SASL text.
    {
        BareConn c;
        c.SetPassword("pencil");
        ASSERT_EQ(SendAuth(c, AUTH_REQ_SASL, std::string("SCRAM-SHA-256\0\0", 15)), 0);
        c.SetInput("r=abc");
        // Announces 50 bytes while the input holds 5. Called directly because SendAuth passes the
        // real size and expects the whole payload to be consumed.
        EXPECT_EQ(pg_fe_sendauth(AUTH_REQ_SASL_CONT, 50, c.conn), -1);
        EXPECT_EQ(c.Error(), "fe_sendauth: error in SASL authentication\n");
    }
}

TEST(AuthTest, PasswordNeverInErrorText)
{
    const char* password = "Very-Secret-Pass";
    BareConn c;
    c.SetPassword(password);
    KadroTest::ScramServer server;
    // The passwords may differ because the server side only supplies its first message here and
    // never checks the proof.
    server.password = "other";
    std::string clientFinal = StartExchange(c, server, std::string("SCRAM-SHA-256\0\0", 15));
    EXPECT_EQ(clientFinal.find(password), std::string::npos);
    // The server answers with an error attribute in place of a signature; its value ends up in the
    // message behind a fixed prefix.
    EXPECT_EQ(SendAuth(c, AUTH_REQ_SASL_FIN, "e=invalid-proof"), -1);
    EXPECT_EQ(c.Error().find(password), std::string::npos);
    EXPECT_EQ(c.Error(), "error received from server in SCRAM exchange: invalid-proof\n");
}
