// SCRAM-SHA-256 client: the RFC 7677 exchange, crafted server messages, the
// channel-binding variants and the hash primitives.

#include "Scram.h"
#include "SaslPrep.h"
#include "Tls.h"
#include "TlsTestSupport.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>
#include <vector>

using KadroTest::BareConn;
using KadroTest::CertSpec;
using KadroTest::MakeCert;

namespace
{
    // The four constants belong to one exchange: the server's nonce begins with this client nonce,
    // and the proof and the signature are computed over both messages with the password "pencil".
    // Changing one of them makes the others wrong.
    const char s_rfcNonce[] = "rOprNGfwEbeRWgbNEkqO";
    const char s_rfcServerFirst[] =
        "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096";
    const char s_rfcClientFinal[] =
        "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=";
    const char s_rfcServerFinal[] = "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=";

    // Holds the result of one call to the exchange. An empty output stands both for a call that
    // returned no text and for one that returned a text of length zero.
    struct Step
    {
        std::string output;
        bool done = false;
        bool success = false;
    };

    // Feeds one server message to the client and collects its answer. The default in_len of -2
    // means the size of in_input, so embedded zero bytes are counted; another value is passed on
    // as it is, which lets a test give -1 for the opening step or 0 for an empty message.
    Step Exchange(fe_scram_state* in_state, const std::string& in_input, int in_len = -2)
    {
        Step step;
        char* output = nullptr;
        int outputlen = 0;
        std::vector<char> input(in_input.begin(), in_input.end());
        // The terminator follows the message but is not counted in len, so a nine-byte message is
        // passed with length 9 in a ten-byte buffer.
        input.push_back('\0');
        int len = in_len == -2 ? static_cast<int>(in_input.size()) : in_len;
        // Only an empty input with a negative length becomes a null pointer, which is how the
        // exchange is started. With length 0 the pointer is valid and points at the terminator.
        pg_fe_scram_exchange(in_state, in_input.empty() && len < 0 ? nullptr : input.data(), len, &output, &outputlen,
                             &step.done, &step.success);
        if (output)
        {
            // The text is copied by its reported length, and the returned buffer, which belongs to
            // the caller, is freed here.
            step.output.assign(output, static_cast<size_t>(outputlen));
            free(output);
        }
        return step;
    }

    /// An exchange whose first step has run, then set up as in RFC 7677 (user
    /// "user", its nonce), ready for the server-first-message.
    fe_scram_state* RfcState(pg_conn* in_conn)
    {
        // The password must be "pencil", because the proof expected in s_rfcClientFinal is derived
        // from it.
        fe_scram_state* state = pg_fe_scram_init(in_conn, "pencil", SCRAM_SHA_256_NAME);
        EXPECT_NE(state, nullptr);
        // This step has to run before the fields are replaced: it moves the state past the opening
        // and creates the nonce and the bare message that are exchanged below.
        Step first = Exchange(state, "", -1);
        EXPECT_FALSE(first.done);
        // The old string is freed first and the new one comes from strdup, so the field goes on
        // holding heap memory of its own.
        free(state->client_nonce);
        state->client_nonce = strdup(s_rfcNonce);
        // The bare first message is part of the text that the proof and the server signature
        // cover. It must carry the same nonce as client_nonce, and the user name "user", or
        // neither value would match the RFC's.
        free(state->client_first_message_bare);
        state->client_first_message_bare = strdup("n=user,r=rOprNGfwEbeRWgbNEkqO");
        return state;
    }

    // Writes two lower-case digits per byte, the high half first: the byte 0xba gives "ba". The
    // result can be compared directly with the published digests.
    std::string Hex(const unsigned char* in_bytes, size_t in_len)
    {
        static const char s_digits[] = "0123456789abcdef";
        std::string out;
        for (size_t i = 0; i < in_len; ++i)
        {
            out += s_digits[in_bytes[i] >> 4];
            out += s_digits[in_bytes[i] & 15];
        }
        return out;
    }

    // The buffer is sized from the encoder's own estimate plus one, and the result is cut to the
    // length the encoder reports, so nothing depends on a terminator.
    std::string Base64(const std::string& in_bytes)
    {
        std::vector<char> out(static_cast<size_t>(pg_b64_enc_len(static_cast<int>(in_bytes.size()))) + 1);
        int n = pg_b64_encode(in_bytes.data(), static_cast<int>(in_bytes.size()), out.data());
        return std::string(out.data(), static_cast<size_t>(n));
    }
}

// With the nonce fixed by RfcState the client's final message is fully determined, so it can be
// compared as a whole, proof included.
TEST(ScramTest, Rfc7677Exchange)
{
    BareConn c;
    fe_scram_state* state = RfcState(c.conn);
    Step second = Exchange(state, s_rfcServerFirst);
    EXPECT_FALSE(second.done);
    EXPECT_EQ(second.output, s_rfcClientFinal);
    Step final = Exchange(state, s_rfcServerFinal);
    EXPECT_TRUE(final.done);
    EXPECT_TRUE(final.success);
    // The state keeps its own record that the server proved knowledge of the password; it must
    // agree with the success flag handed to the caller.
    EXPECT_TRUE(state->verified);
    EXPECT_EQ(c.Error(), "");
    pg_fe_scram_free(state);
}

// Brings the client to the point where it waits for the server's final message, then gives it one
// that must end the exchange without success. The wrong signature differs from the good one only
// in its first four base64 characters, so it still decodes to 32 bytes and fails at the
// comparison. The short one has 32 characters, which decode to 24 bytes, and fails on its length.
TEST(ScramTest, ServerFinalMessagesThatFail)
{
    struct Case
    {
        const char* name;
        std::string serverFinal;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"wrong signature", "v=AAAATRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=", "incorrect server signature\n"},
        {"garbage after the signature", std::string(s_rfcServerFinal) + ",x=extra",
         "malformed SCRAM message (garbage at end of server-final-message)\n"},
        {"short signature", "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5n",
         "malformed SCRAM message (invalid server signature)\n"},
        {"server error", "e=invalid-proof", "error received from server in SCRAM exchange: invalid-proof\n"},
        {"missing attribute", "x=1", "malformed SCRAM message (attribute \"v\" expected)\n"},
        {"missing equals sign", "v", "malformed SCRAM message (expected character \"=\" for attribute \"v\")\n"},
    };
    for (const Case& tc : cases)
    {
        // A new connection and state for each row: a failed exchange is over, and the message
        // check below needs an error text that holds nothing from the row before.
        BareConn c;
        fe_scram_state* state = RfcState(c.conn);
        Exchange(state, s_rfcServerFirst);
        Step final = Exchange(state, tc.serverFinal);
        // A failure is reported as finished without success. The caller needs both flags, since
        // done alone does not tell a refusal from a completed login.
        EXPECT_TRUE(final.done) << tc.name;
        EXPECT_FALSE(final.success) << tc.name;
        EXPECT_FALSE(state->verified) << tc.name;
        EXPECT_EQ(c.Error(), tc.message) << tc.name;
        pg_fe_scram_free(state);
    }
}

// Checks how the client parses the server's first message. Here the client's own random nonce
// stays in place, so each message is built at run time around the nonce taken from the first step.
TEST(ScramTest, ServerFirstMessages)
{
    struct Case
    {
        const char* name;
        std::string serverFirst; ///< "%n" is replaced by the client nonce
        bool fails;
        const char* message;
    };
    // In "r=%nsrv" the server's part "srv" follows the client nonce, as the protocol demands. In
    // "r=X%nsrv" the nonce is present but no longer at the start, so a search for it anywhere in
    // the text would not be enough. The extension row leaves an error text, yet the exchange goes
    // on.
    const std::vector<Case> cases = {
        {"nonce shorter than the client's", "r=abc,s=QSXCR+Q6sek8bf92,i=4096", true,
         "invalid SCRAM response (nonce mismatch)\n"},
        {"nonce with another start", "r=X%nsrv,s=QSXCR+Q6sek8bf92,i=4096", true,
         "invalid SCRAM response (nonce mismatch)\n"},
        {"salt not base64", "r=%nsrv,s=@@@@,i=4096", true, "malformed SCRAM message (invalid salt)\n"},
        {"iteration count zero", "r=%nsrv,s=QSXCR+Q6sek8bf92,i=0", true,
         "malformed SCRAM message (invalid iteration count)\n"},
        {"iteration count with a letter", "r=%nsrv,s=QSXCR+Q6sek8bf92,i=4096x", true,
         "malformed SCRAM message (invalid iteration count)\n"},
        {"iteration count negative", "r=%nsrv,s=QSXCR+Q6sek8bf92,i=-1", true,
         "malformed SCRAM message (invalid iteration count)\n"},
        {"iteration count too large", "r=%nsrv,s=QSXCR+Q6sek8bf92,i=99999999999", true,
         "malformed SCRAM message (invalid iteration count)\n"},
        {"attributes out of order", "s=QSXCR+Q6sek8bf92,r=%nsrv,i=4096", true,
         "malformed SCRAM message (attribute \"r\" expected)\n"},
        {"missing iteration count", "r=%nsrv,s=QSXCR+Q6sek8bf92", true,
         "malformed SCRAM message (attribute \"i\" expected)\n"},
        {"extension after the count is noted", "r=%nsrv,s=QSXCR+Q6sek8bf92,i=16,x=1", false,
         "malformed SCRAM message (garbage at end of server-first-message)\n"},
        {"well formed", "r=%nsrv,s=QSXCR+Q6sek8bf92,i=16", false, ""},
    };
    for (const Case& tc : cases)
    {
        BareConn c;
        fe_scram_state* state = pg_fe_scram_init(c.conn, "pencil", SCRAM_SHA_256_NAME);
        ASSERT_NE(state, nullptr);
        Step first = Exchange(state, "", -1);
        // The eight characters are the header "n,,", an empty user name "n=," and "r="; the rest
        // of the message is the nonce.
        ASSERT_EQ(first.output.substr(0, 8), "n,,n=,r=") << tc.name;
        std::string nonce = first.output.substr(8);
        EXPECT_EQ(nonce.size(), 24u);
        std::string message = tc.serverFirst;
        size_t at = message.find("%n");
        // The row with "r=abc" has no placeholder and is sent unchanged.
        if (at != std::string::npos)
        {
            message.replace(at, 2, nonce);
        }
        Step second = Exchange(state, message);
        // A refused message ends the exchange with no answer. An accepted one yields the client's
        // final message and leaves the exchange open, so done and an empty output both follow the
        // fails column, while success stays false in either case.
        EXPECT_EQ(second.done, tc.fails) << tc.name;
        EXPECT_FALSE(second.success) << tc.name;
        EXPECT_EQ(second.output.empty(), tc.fails) << tc.name;
        EXPECT_EQ(c.Error(), tc.message) << tc.name;
        pg_fe_scram_free(state);
    }
}

// Covers messages whose length is itself wrong, and a message that arrives after the exchange has
// ended.
TEST(ScramTest, EmptyAndEmbeddedZeroMessages)
{
    BareConn c;
    fe_scram_state* state = RfcState(c.conn);
    Step empty = Exchange(state, "", 0);
    EXPECT_TRUE(empty.done);
    EXPECT_FALSE(empty.success);
    EXPECT_EQ(c.Error(), "malformed SCRAM message (empty message)\n");
    // The string is put together from pieces because a plain literal would end at the zero byte.
    // Its size is 9 while a C string scan sees 5 characters, and this difference is what the
    // client must notice.
    std::string withZero = std::string("r=abc") + '\0' + "def";
    // The state has already failed once, yet the expected text is the length mismatch and not the
    // invalid-state message: the form of a message is checked before the state.
    Step zero = Exchange(state, withZero);
    EXPECT_TRUE(zero.done);
    EXPECT_EQ(c.Error(), "malformed SCRAM message (length mismatch)\n");
    pg_fe_scram_free(state);

    // A finished exchange takes no further message.
    BareConn c2;
    state = RfcState(c2.conn);
    Exchange(state, s_rfcServerFirst);
    Exchange(state, s_rfcServerFinal);
    // The same message that was accepted a moment ago is refused now, so success cannot be
    // obtained again by repeating it.
    Step extra = Exchange(state, s_rfcServerFinal);
    EXPECT_TRUE(extra.done);
    EXPECT_FALSE(extra.success);
    EXPECT_EQ(c2.Error(), "invalid SCRAM exchange state\n");
    pg_fe_scram_free(state);
}

// The header sent first must return unchanged in the final message, where the server can compare
// it: "n,," encodes to "biws" and "y,," to "eSws".
TEST(ScramTest, ChannelBindingHeaders)
{
    // Without TLS "n", with TLS but no PLUS offer "y"; the final message
    // repeats the header in base64.
    for (bool tls : {false, true})
    {
        BareConn c;
        // Only the flag is set; no TLS session stands behind it. It is cleared again before the
        // connection record goes out of scope.
        c.conn->ssl_in_use = tls;
        fe_scram_state* state = pg_fe_scram_init(c.conn, "pencil", SCRAM_SHA_256_NAME);
        Step first = Exchange(state, "", -1);
        EXPECT_EQ(first.output.substr(0, 8), tls ? "y,,n=,r=" : "n,,n=,r=");
        std::string nonce = first.output.substr(8);
        Step second = Exchange(state, "r=" + nonce + "x,s=QSXCR+Q6sek8bf92,i=16");
        EXPECT_EQ(second.output.substr(0, 7), tls ? "c=eSws," : "c=biws,");
        c.conn->ssl_in_use = false;
        pg_fe_scram_free(state);
    }

    // PLUS: the certificate's hash goes into the final message.
    BareConn c;
    c.conn->ssl_in_use = true;
    // The certificate is handed to the connection record, and the test does not free it itself.
    c.conn->peer = MakeCert(CertSpec{{"localhost"}, {}, "localhost"});
    fe_scram_state* state = pg_fe_scram_init(c.conn, "pencil", SCRAM_SHA_256_PLUS_NAME);
    Step first = Exchange(state, "", -1);
    EXPECT_EQ(first.output.substr(0, 29), "p=tls-server-end-point,,n=,r=");
    // "p=tls-server-end-point,,n=,r=" is 29 characters long, so the nonce begins at offset 29.
    std::string nonce = first.output.substr(29);
    Step second = Exchange(state, "r=" + nonce + "x,s=QSXCR+Q6sek8bf92,i=16");
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int hashLen = 0;
    ASSERT_EQ(X509_digest(c.conn->peer, EVP_sha384(), hash, &hashLen), 1);
    // The header and the raw hash are joined before encoding, not encoded one by one. That is 24
    // bytes plus 48 for SHA-384, 72 in all, which give 96 base64 characters without padding.
    std::string expected =
        "c=" + Base64("p=tls-server-end-point,," + std::string(reinterpret_cast<char*>(hash), hashLen)) + ",";
    EXPECT_EQ(second.output.substr(0, expected.size()), expected);
    c.conn->ssl_in_use = false;
    pg_fe_scram_free(state);
}

// The first message names only the binding type, so the absence of a certificate shows up only in
// the second step, where the hash is needed.
TEST(ScramTest, ChannelBindingWithoutCertificateFails)
{
    BareConn c;
    c.conn->ssl_in_use = true;
    fe_scram_state* state = pg_fe_scram_init(c.conn, "pencil", SCRAM_SHA_256_PLUS_NAME);
    Step first = Exchange(state, "", -1);
    std::string nonce = first.output.substr(29);
    Step second = Exchange(state, "r=" + nonce + "x,s=QSXCR+Q6sek8bf92,i=16");
    EXPECT_TRUE(second.done);
    EXPECT_FALSE(second.success);
    EXPECT_EQ(c.Error(), "could not determine server certificate signature algorithm\n");
    c.conn->ssl_in_use = false;
    pg_fe_scram_free(state);
}

// Shows the three outcomes of preparing a password when a state is created: the prepared text is
// used, the raw text is used, or no state is created.
TEST(ScramTest, PasswordPreparation)
{
    BareConn c;
    // Prepared: fullwidth letters and a soft hyphen give the plain password.
    fe_scram_state* state = pg_fe_scram_init(c.conn, "\xEF\xBD\x90\xC2\xAD\xEF\xBD\x85ncil", SCRAM_SHA_256_NAME);
    ASSERT_NE(state, nullptr);
    EXPECT_STREQ(state->password, "pencil");
    pg_fe_scram_free(state);
    // Not preparable (a prohibited character, invalid UTF-8): used unchanged.
    for (const char* raw : {"pen\xC2\x85"
                            "cil",
                            "pen\xFF"
                            "cil"})
    {
        // The raw bytes must survive exactly, as the server may hold a verifier made from them.
        // The literals above are split before "cil" because the letter c would otherwise be read
        // as part of the hex escape.
        state = pg_fe_scram_init(c.conn, raw, SCRAM_SHA_256_NAME);
        ASSERT_NE(state, nullptr);
        EXPECT_STREQ(state->password, raw);
        pg_fe_scram_free(state);
    }
    // Too long to prepare: the exchange cannot start.
    std::string longPassword(SASLPREP_MAX_INPUT + 1, 'p');
    // One byte over the limit makes pg_saslprep answer SASLPREP_OOM, and that is not covered by
    // the fallback to the raw password.
    EXPECT_EQ(pg_fe_scram_init(c.conn, longPassword.c_str(), SCRAM_SHA_256_NAME), nullptr);
}

// Checks the building blocks against published values, apart from the exchange, so that a wrong
// proof can be traced to its cause.
TEST(ScramTest, HmacAndHashPrimitives)
{
    struct Case
    {
        std::string key;
        std::string data;
        const char* hmac;
    };
    // RFC 4231 cases 2 and 6 (a key longer than the block).
    const std::vector<Case> cases = {
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const Case& tc : cases)
    {
        scram_HMAC_ctx ctx;
        ASSERT_TRUE(
            scram_HMAC_init(&ctx, reinterpret_cast<const uint8_t*>(tc.key.data()), static_cast<int>(tc.key.size())));
        // In two pieces: the result must not depend on how the data comes.
        scram_HMAC_update(&ctx, tc.data.data(), 5);
        // The first call took five bytes, so the data in the table must be at least that long.
        scram_HMAC_update(&ctx, tc.data.data() + 5, static_cast<int>(tc.data.size() - 5));
        uint8_t out[SCRAM_KEY_LEN];
        ASSERT_TRUE(scram_HMAC_final(out, &ctx));
        EXPECT_EQ(Hex(out, sizeof(out)), tc.hmac);
    }
    uint8_t digest[SCRAM_KEY_LEN];
    ASSERT_TRUE(scram_H(reinterpret_cast<const uint8_t*>("abc"), 3, digest));
    EXPECT_EQ(Hex(digest, sizeof(digest)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // Room for 32 hex digits and the terminator.
    char md5[33];
    ASSERT_TRUE(pg_md5_hash("", 0, md5));
    EXPECT_STREQ(md5, "d41d8cd98f00b204e9800998ecf8427e");
    ASSERT_TRUE(pg_md5_hash("abc", 3, md5));
    EXPECT_STREQ(md5, "900150983cd24fb0d6963f7d28e17f72");
    char encrypted[MD5_PASSWD_LEN + 1];
    // The digest is taken over the password followed by the salt. "ab" and "c" therefore give the
    // hash of "abc" checked above, with "md5" put in front.
    ASSERT_TRUE(pg_md5_encrypt("ab", "c", 1, encrypted));
    EXPECT_STREQ(encrypted, "md5900150983cd24fb0d6963f7d28e17f72");
}

// Hi() against OpenSSL's own PBKDF2 as the oracle: short and long passwords
// (a key longer than the HMAC block is hashed first), salts and counts.
TEST(ScramTest, SaltedPasswordAgreesWithPbkdf2)
{
    struct Case
    {
        std::string password;
        std::string salt;
        int iterations;
    };
    // Lengths 64 and 65 stand on both sides of the SHA-256 block size, where hashing of the key
    // begins. One iteration leaves nothing to fold into the first HMAC result. The last salt holds
    // a zero byte, so its length has to be passed explicitly.
    const std::vector<Case> cases = {
        {"pencil", "QSXCR+Q6sek8bf92", 4096},
        {"", "salt", 1},
        {std::string(64, 'p'), "salt", 2},
        {std::string(65, 'p'), "salt", 3000},
        {std::string(1024, 'x'), std::string("\0\x01\xff", 3), 1025},
    };
    for (const Case& tc : cases)
    {
        SCOPED_TRACE(std::to_string(tc.password.size()) + " bytes, " + std::to_string(tc.iterations));
        uint8_t ours[SCRAM_KEY_LEN];
        uint8_t oracle[SCRAM_KEY_LEN];
        // The password goes in as a C string, so the passwords in the table must not hold zero
        // bytes; the salt goes in with its length.
        ASSERT_TRUE(scram_SaltedPassword(tc.password.c_str(), tc.salt.data(), static_cast<int>(tc.salt.size()),
                                         tc.iterations, ours));
        // SCRAM_KEY_LEN is the size of one SHA-256 result, so PBKDF2 produces exactly one block
        // here, and that block is what Hi() is defined to be.
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(tc.password.data(), static_cast<int>(tc.password.size()),
                                    reinterpret_cast<const unsigned char*>(tc.salt.data()),
                                    static_cast<int>(tc.salt.size()), tc.iterations, EVP_sha256(), SCRAM_KEY_LEN,
                                    oracle),
                  1);
        EXPECT_EQ(Hex(ours, sizeof(ours)), Hex(oracle, sizeof(oracle)));
    }
}
