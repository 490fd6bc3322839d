// SCRAM-SHA-256 client (RFC 5802 with the SHA-256 profile of RFC 7677, channel
// binding tls-server-end-point of RFC 5929) and its hash primitives, all on
// OpenSSL's EVP interfaces.

#include "Scram.h"

#include "SaslPrep.h"
#include "SupportFunctions.h"
#include "Tls.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// ---------------------------------------------------------------- primitives

bool scram_HMAC_init(scram_HMAC_ctx* ctx, const uint8_t* key, int keylen)
{
    // Errors are remembered in the context, so a caller may ignore this result, go on with
    // scram_HMAC_update and look only at scram_HMAC_final. The final call is needed even after a
    // failure here, because it is what frees the context.
    ctx->failed = false;
    ctx->mac = nullptr;
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!mac)
    {
        ctx->failed = true;
        return false;
    }
    ctx->mac = EVP_MAC_CTX_new(mac);
    // The MAC context holds its own reference to the algorithm, so the fetched one can be dropped
    // at once, whether or not the context was made.
    EVP_MAC_free(mac);
    if (!ctx->mac)
    {
        ctx->failed = true;
        return false;
    }
    // The parameter constructor takes a non-const char pointer, hence the local array. The 0
    // passed as its size makes OpenSSL measure the string itself.
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_END};
    // Keys longer than a block are hashed first by HMAC itself.
    if (EVP_MAC_init(ctx->mac, key, static_cast<size_t>(keylen), params) != 1)
    {
        ctx->failed = true;
        return false;
    }
    return true;
}

void scram_HMAC_update(scram_HMAC_ctx* ctx, const char* str, int slen)
{
    // After an earlier failure this does nothing; the failure comes out in scram_HMAC_final.
    if (ctx->failed || !ctx->mac)
    {
        return;
    }
    if (EVP_MAC_update(ctx->mac, reinterpret_cast<const unsigned char*>(str), static_cast<size_t>(slen)) != 1)
    {
        ctx->failed = true;
    }
}

// Ends the computation and releases the context in every case, so the context needs a new
// scram_HMAC_init before any further use. The bytes in result count only when the answer is true.
bool scram_HMAC_final(uint8_t* result, scram_HMAC_ctx* ctx)
{
    bool ok = !ctx->failed && ctx->mac;
    if (ok)
    {
        size_t outlen = 0;
        ok = EVP_MAC_final(ctx->mac, result, &outlen, SCRAM_KEY_LEN) == 1 && outlen == SCRAM_KEY_LEN;
    }
    EVP_MAC_CTX_free(ctx->mac);
    ctx->mac = nullptr;
    return ok;
}

namespace
{
    /// Iterations of Hi() between two looks at the deadline (well under a millisecond).
    const int s_hiSlice = 1024;
    // The block size of SHA-256 in bytes, which is the length that HMAC pads its key to.
    const size_t s_hmacBlock = 64;

    /// Owns the digest contexts of one Hi() computation.
    struct HiContexts
    {
        // All members start as null, so the destructor is correct on every early return, including
        // one where only some of the allocations succeeded: OpenSSL's free functions accept null.
        EVP_MD* md = nullptr;
        EVP_MD_CTX* inner = nullptr;
        EVP_MD_CTX* outer = nullptr;
        EVP_MD_CTX* work = nullptr;
        ~HiContexts()
        {
            EVP_MD_CTX_free(inner);
            EVP_MD_CTX_free(outer);
            EVP_MD_CTX_free(work);
            EVP_MD_free(md);
        }
    };

    /// out = HMAC(key, in_data) from the keyed inner and outer states.
    bool HmacFromStates(HiContexts& io_ctx, const unsigned char* in_data, size_t in_len, const unsigned char* in_data2,
                        size_t in_len2, unsigned char* out)
    {
        // HMAC is H(outer pad, H(inner pad, data)). Copying a state that has already absorbed its
        // pad saves hashing the pad again on each call. The data is consumed before out is
        // written, so in_data and out may be the same buffer, which the iteration loop relies on.
        // The second piece of data is optional and is skipped when its length is 0.
        unsigned int len = 0;
        return EVP_MD_CTX_copy_ex(io_ctx.work, io_ctx.inner) == 1 &&
               EVP_DigestUpdate(io_ctx.work, in_data, in_len) == 1 &&
               (in_len2 == 0 || EVP_DigestUpdate(io_ctx.work, in_data2, in_len2) == 1) &&
               EVP_DigestFinal_ex(io_ctx.work, out, &len) == 1 && EVP_MD_CTX_copy_ex(io_ctx.work, io_ctx.outer) == 1 &&
               EVP_DigestUpdate(io_ctx.work, out, SCRAM_KEY_LEN) == 1 &&
               EVP_DigestFinal_ex(io_ctx.work, out, &len) == 1 && len == SCRAM_KEY_LEN;
    }
}

HiOutcome scram_SaltedPasswordBefore(const char* password, const char* salt, int saltlen, int iterations,
                                     time_t deadline, uint8_t* result)
{
    // Hi() of RFC 5802 is PBKDF2 with HMAC-SHA-256 and a single output block.
    // The HMAC key pads are hashed once; each iteration then costs two
    // digest blocks, and the work is cut into slices so that a deadline ends
    // it whatever iteration count the server chose.
    HiContexts ctx;
    // Fetched once for the whole computation, so that the initialisations below do not look the
    // algorithm up again.
    ctx.md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    ctx.inner = EVP_MD_CTX_new();
    ctx.outer = EVP_MD_CTX_new();
    ctx.work = EVP_MD_CTX_new();
    // An iteration count below 1 has no meaning in PBKDF2, and a negative salt length would turn
    // into a huge size_t. The early failures up to the first HMAC leave result untouched.
    if (!ctx.md || !ctx.inner || !ctx.outer || !ctx.work || iterations < 1 || saltlen < 0)
    {
        return HiOutcome::Failed;
    }
    // The zero fill matters: HMAC pads a short key with zeros up to the block size.
    unsigned char key[s_hmacBlock] = {0};
    size_t passwordLen = strlen(password);
    unsigned int keyLen = 0;
    // HMAC replaces a key longer than a block by its digest. A 70-byte password becomes 32 digest
    // bytes and 32 zeros, while one of exactly 64 bytes is used as it is.
    if (passwordLen > s_hmacBlock)
    {
        if (EVP_Digest(password, passwordLen, key, &keyLen, ctx.md, nullptr) != 1)
        {
            return HiOutcome::Failed;
        }
    }
    else
    {
        memcpy(key, password, passwordLen);
    }
    unsigned char ipad[s_hmacBlock];
    unsigned char opad[s_hmacBlock];
    for (size_t i = 0; i < s_hmacBlock; i++)
    {
        // 0x36 and 0x5c are the inner and outer pad bytes that the HMAC standard fixes.
        ipad[i] = key[i] ^ 0x36;
        opad[i] = key[i] ^ 0x5c;
    }
    // Each state absorbs exactly one full block here. From now on inner and outer are only copied
    // from, never updated.
    bool ok =
        EVP_DigestInit_ex2(ctx.inner, ctx.md, nullptr) == 1 && EVP_DigestUpdate(ctx.inner, ipad, sizeof(ipad)) == 1 &&
        EVP_DigestInit_ex2(ctx.outer, ctx.md, nullptr) == 1 && EVP_DigestUpdate(ctx.outer, opad, sizeof(opad)) == 1;
    // The pads reveal the key by a simple XOR, so all three buffers are wiped, and this happens
    // before ok is tested so that the failure path is covered too.
    OPENSSL_cleanse(key, sizeof(key));
    OPENSSL_cleanse(ipad, sizeof(ipad));
    OPENSSL_cleanse(opad, sizeof(opad));
    if (!ok)
    {
        return HiOutcome::Failed;
    }

    // PBKDF2 appends the number of the output block, as a big-endian 32-bit integer, to the salt
    // of the first HMAC. A single block is needed, so the number is 1.
    static const unsigned char s_blockOne[4] = {0, 0, 0, 1};
    unsigned char u[SCRAM_KEY_LEN];
    HiOutcome outcome = HiOutcome::Done;
    if (!HmacFromStates(ctx, reinterpret_cast<const unsigned char*>(salt), static_cast<size_t>(saltlen), s_blockOne,
                        sizeof(s_blockOne), u))
    {
        outcome = HiOutcome::Failed;
    }
    else
    {
        // The result starts as U1, and every later U is XORed into it.
        memcpy(result, u, SCRAM_KEY_LEN);
    }
    // U1 is already counted, so the loop starts at 2: a count of 1 never enters it, and a count of
    // 4096 runs it 4095 times.
    for (int i = 2; outcome == HiOutcome::Done && i <= iterations; i++)
    {
        // A deadline of -1 means none. With 4096 iterations the clock is read at i = 1024, 2048,
        // 3072 and 4096; with fewer than 1024 it is not read at all.
        if (i % s_hiSlice == 0 && deadline != (time_t)-1 && time(nullptr) >= deadline)
        {
            outcome = HiOutcome::TimedOut;
            break;
        }
        // U(i) is the HMAC of U(i-1), computed in place.
        if (!HmacFromStates(ctx, u, SCRAM_KEY_LEN, nullptr, 0, u))
        {
            outcome = HiOutcome::Failed;
            break;
        }
        for (int k = 0; k < SCRAM_KEY_LEN; k++)
        {
            result[k] ^= u[k];
        }
    }
    OPENSSL_cleanse(u, sizeof(u));
    // A half-finished XOR must not be taken for a key, so the result is zeroed on a timeout or a
    // failure.
    if (outcome != HiOutcome::Done)
    {
        OPENSSL_cleanse(result, SCRAM_KEY_LEN);
    }
    return outcome;
}

// The same computation without a deadline. It can then only finish or fail, so a bool is enough.
bool scram_SaltedPassword(const char* password, const char* salt, int saltlen, int iterations, uint8_t* result)
{
    return scram_SaltedPasswordBefore(password, salt, saltlen, iterations, (time_t)-1, result) == HiOutcome::Done;
}

// Plain SHA-256 in one call. The result buffer must hold SCRAM_KEY_LEN bytes.
bool scram_H(const uint8_t* input, int len, uint8_t* result)
{
    unsigned int outlen = 0;
    return EVP_Digest(input, static_cast<size_t>(len), result, &outlen, EVP_sha256(), nullptr) == 1 &&
           outlen == SCRAM_KEY_LEN;
}

namespace
{
    // HMAC of a text under a SCRAM_KEY_LEN-byte key. The result of the init call is not looked at,
    // because a failure there stays in the context and makes scram_HMAC_final answer false.
    bool KeyHmac(const uint8_t* in_key, const char* in_text, uint8_t* out_result)
    {
        scram_HMAC_ctx ctx;
        scram_HMAC_init(&ctx, in_key, SCRAM_KEY_LEN);
        scram_HMAC_update(&ctx, in_text, static_cast<int>(strlen(in_text)));
        return scram_HMAC_final(out_result, &ctx);
    }

    // Wipes a text before giving its memory back. OPENSSL_cleanse is used because a plain memset
    // just before free may be optimised away. The length is taken with strlen, so the text must
    // still be terminated. Null is accepted.
    void FreeSecret(char* io_text)
    {
        if (io_text)
        {
            OPENSSL_cleanse(io_text, strlen(io_text));
            free(io_text);
        }
    }

    /// base64 of the bytes as an owned text.
    char* Base64(const char* in_bytes, int in_len)
    {
        // The extra byte is for the terminator, which is put at the length the encoder reports.
        char* out = static_cast<char*>(malloc(static_cast<size_t>(pg_b64_enc_len(in_len)) + 1));
        if (!out)
        {
            return nullptr;
        }
        int n = pg_b64_encode(in_bytes, in_len, out);
        out[n] = '\0';
        return out;
    }
}

// The key behind the client's proof. The label is fixed by RFC 5802 and has to match byte for
// byte, the space included.
bool scram_ClientKey(const uint8_t* salted_password, uint8_t* result)
{
    return KeyHmac(salted_password, "Client Key", result);
}

// The key with which the server signs the exchange. It differs from the client key only in its
// label, so both come from one salted password.
bool scram_ServerKey(const uint8_t* salted_password, uint8_t* result)
{
    return KeyHmac(salted_password, "Server Key", result);
}

bool pg_frontend_random(char* buf, int len)
{
    return pg_strong_random(buf, static_cast<size_t>(len));
}

// Cuts the connection's message back to auth_errmark before writing, so a later call replaces the
// earlier authentication message instead of adding to it, while text from before the mark stays. A
// caller should therefore not report a general error after a helper that has already written a
// specific one.
void pqAuthError(pg_conn* conn, const char* fmt, ...)
{
    truncatePQExpBuffer(&conn->errorMessage, conn->auth_errmark);
    va_list args;
    va_start(args, fmt);
    appendPQExpBufferV(&conn->errorMessage, fmt, args);
    va_end(args);
}

// ---------------------------------------------------------------- MD5

bool pg_md5_hash(const void* buff, size_t len, char* hexsum)
{
    // The buffer has room for OpenSSL's largest digest, and the length is then checked to be the
    // 16 bytes of MD5. The call can fail where the OpenSSL configuration does not offer MD5.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLen = 0;
    if (EVP_Digest(buff, len, digest, &digestLen, EVP_md5(), nullptr) != 1 || digestLen != 16)
    {
        return false;
    }
    static const char s_hex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < 16; ++i)
    {
        // The high half of the byte comes first: 0x3F becomes "3f". hexsum needs 33 bytes, 32
        // digits and the terminator.
        hexsum[i * 2] = s_hex[digest[i] >> 4];
        hexsum[i * 2 + 1] = s_hex[digest[i] & 0x0F];
    }
    hexsum[32] = '\0';
    return true;
}

// Writes "md5" and the hex digest of the password followed by the salt. buf needs 36 bytes: 3 for
// the prefix, 32 digits and the terminator that pg_md5_hash adds. The salt comes with a length and
// is copied as raw bytes, so it may contain zeros.
bool pg_md5_encrypt(const char* passwd, const char* salt, size_t salt_len, char* buf)
{
    size_t passwdLen = strlen(passwd);
    // The extra byte keeps the request above zero when password and salt are both empty, where
    // malloc could answer null without being short of memory.
    char* crypt = static_cast<char*>(malloc(passwdLen + salt_len + 1));
    if (!crypt)
    {
        return false;
    }
    memcpy(crypt, passwd, passwdLen);
    memcpy(crypt + passwdLen, salt, salt_len);
    memcpy(buf, "md5", 3);
    bool ok = pg_md5_hash(crypt, passwdLen + salt_len, buf + 3);
    // The joined buffer holds the password in clear, so it is wiped whether or not the hash
    // succeeded.
    OPENSSL_cleanse(crypt, passwdLen + salt_len);
    free(crypt);
    return ok;
}

// ---------------------------------------------------------------- SCRAM exchange

namespace
{
    /// Reads "<attr>=<value>" at *io_cursor, answering the value (terminated in
    /// place) and moving the cursor past the following comma.
    char* read_attr_value(char** io_cursor, char in_attr, pg_conn* in_conn)
    {
        // With "r=abc,s=QUJD" and attribute r, this answers "abc" and leaves the cursor at
        // "s=QUJD". The value points into the message and lives only as long as it does. An empty
        // value is answered as an empty text, not as null. On an error the cursor stays where it
        // was.
        char* begin = *io_cursor;
        if (*begin != in_attr)
        {
            pqAuthError(in_conn, "malformed SCRAM message (attribute \"%c\" expected)\n", in_attr);
            return nullptr;
        }
        begin++;
        if (*begin != '=')
        {
            pqAuthError(in_conn, "malformed SCRAM message (expected character \"=\" for attribute \"%c\")\n", in_attr);
            return nullptr;
        }
        begin++;
        char* end = begin;
        while (*end && *end != ',')
        {
            end++;
        }
        // After the last attribute the cursor rests on the message's own terminator, so a caller
        // can tell that everything was read by testing *cursor for '\0'.
        if (*end)
        {
            *end = '\0';
            *io_cursor = end + 1;
        }
        else
        {
            *io_cursor = end;
        }
        return begin;
    }

    // The mechanism name alone decides this. Both client messages ask here, so the header sent
    // first and the one confirmed later come from the same choice.
    bool UsesChannelBinding(const fe_scram_state* in_state)
    {
        return strcmp(in_state->sasl_mechanism, SCRAM_SHA_256_PLUS_NAME) == 0;
    }

    // Builds the client-first-message and keeps two things for later steps: the nonce, which the
    // server's reply must begin with, and the message without its header, which goes into both
    // signatures. The returned text belongs to the caller.
    char* build_client_first_message(fe_scram_state* state)
    {
        pg_conn* conn = state->conn;
        char raw[SCRAM_RAW_NONCE_LEN];
        if (!pg_frontend_random(raw, SCRAM_RAW_NONCE_LEN))
        {
            pqAuthError(conn, "could not generate nonce\n");
            return nullptr;
        }
        // The nonce travels as base64, whose alphabet has no comma, so it cannot break the
        // attribute list.
        state->client_nonce = Base64(raw, SCRAM_RAW_NONCE_LEN);
        OPENSSL_cleanse(raw, sizeof(raw));
        if (!state->client_nonce)
        {
            pqAuthError(conn, "out of memory\n");
            return nullptr;
        }
        // The user name goes empty: the server takes it from the start-up packet.
        PQExpBufferData buf;
        initPQExpBuffer(&buf);
        // The first letter is the channel binding flag of RFC 5802: p means that binding is used,
        // y that the client could do it but believes the server cannot, n that the client does not
        // support it. The y lets a server that did offer binding notice that its offer was lost on
        // the way.
        if (UsesChannelBinding(state))
        {
            appendPQExpBufferStr(&buf, "p=tls-server-end-point");
        }
        else if (conn->ssl_in_use)
        {
            appendPQExpBufferStr(&buf, "y");
        }
        else
        {
            appendPQExpBufferStr(&buf, "n");
        }
        // buf holds just the flag here, and the 2 stands for the two commas that follow. For
        // "n,,n=,r=..." this gives 1 + 2 = 3, so the bare message starts at "n=,r=".
        size_t headerLen = buf.len + 2;
        appendPQExpBuffer(&buf, ",,n=,r=%s", state->client_nonce);
        // Appends do not report a lack of memory one by one; they mark the buffer as broken, so
        // one test after the last append covers them all.
        if (PQExpBufferDataBroken(buf))
        {
            termPQExpBuffer(&buf);
            pqAuthError(conn, "out of memory\n");
            return nullptr;
        }
        state->client_first_message_bare = strdup(buf.data + headerLen);
        if (!state->client_first_message_bare)
        {
            termPQExpBuffer(&buf);
            pqAuthError(conn, "out of memory\n");
            return nullptr;
        }
        char* result = strdup(buf.data);
        termPQExpBuffer(&buf);
        if (!result)
        {
            pqAuthError(conn, "out of memory\n");
        }
        return result;
    }

    // Takes nonce, salt and iteration count out of the server-first-message, in exactly this
    // order. What it stores in the state is freed by pg_fe_scram_free, also after a failure
    // halfway.
    bool read_server_first_message(fe_scram_state* state, char* input)
    {
        pg_conn* conn = state->conn;
        // The copy has to come before the parsing, because read_attr_value writes terminators into
        // input, while the signatures are computed over the message exactly as it was received.
        state->server_first_message = strdup(input);
        if (!state->server_first_message)
        {
            pqAuthError(conn, "out of memory\n");
            return false;
        }
        char* cursor = input;
        char* nonce = read_attr_value(&cursor, 'r', conn);
        if (!nonce)
        {
            return false;
        }
        size_t clientNonceLen = strlen(state->client_nonce);
        // The server extends the client's nonce, so its value must begin with ours; this ties the
        // reply to this exchange. The length is compared first so that memcmp stays within the
        // received text.
        if (strlen(nonce) < clientNonceLen || memcmp(nonce, state->client_nonce, clientNonceLen) != 0)
        {
            pqAuthError(conn, "invalid SCRAM response (nonce mismatch)\n");
            return false;
        }
        // The combined nonce is kept, as the final message has to send it back whole.
        state->nonce = strdup(nonce);
        if (!state->nonce)
        {
            pqAuthError(conn, "out of memory\n");
            return false;
        }
        char* encodedSalt = read_attr_value(&cursor, 's', conn);
        if (!encodedSalt)
        {
            return false;
        }
        int encodedLen = static_cast<int>(strlen(encodedSalt));
        // The size is an upper bound for the decoded salt; the true length comes from the decoder.
        // Salt is binary and may contain zeros, so later code goes by saltlen and not by a
        // terminator.
        state->salt = static_cast<char*>(malloc(static_cast<size_t>(pg_b64_dec_len(encodedLen)) + 1));
        if (!state->salt)
        {
            pqAuthError(conn, "out of memory\n");
            return false;
        }
        state->saltlen = pg_b64_decode(encodedSalt, encodedLen, state->salt);
        if (state->saltlen < 0)
        {
            pqAuthError(conn, "malformed SCRAM message (invalid salt)\n");
            return false;
        }
        char* iterations = read_attr_value(&cursor, 'i', conn);
        if (!iterations)
        {
            return false;
        }
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an old value would
        // look like an error.
        errno = 0;
        long value = strtol(iterations, &end, 10);
        // strtol would skip leading blanks and accept a sign, so the first character must be a
        // digit: " 4096" and "+4096" are refused, and so is an empty value. The test of *end
        // refuses "4096x", and the upper limit makes the cast to int below exact.
        if (*iterations < '0' || *iterations > '9' || *end != '\0' || errno != 0 || value < 1 || value > INT32_MAX)
        {
            pqAuthError(conn, "malformed SCRAM message (invalid iteration count)\n");
            return false;
        }
        state->iterations = static_cast<int>(value);
        if (*cursor != '\0')
        {
            pqAuthError(conn, "malformed SCRAM message (garbage at end of server-first-message)\n");
        }
        return true;
    }

    /// The client proof; false with a message. Hi() ends at the connect deadline.
    bool calculate_client_proof(fe_scram_state* state, const char* client_final_message_without_proof, uint8_t* result)
    {
        uint8_t clientKey[SCRAM_KEY_LEN];
        uint8_t storedKey[SCRAM_KEY_LEN];
        uint8_t clientSignature[SCRAM_KEY_LEN];
        // The salted password is left in the state, because verify_server_signature derives the
        // server key from it later. A second derivation would cost all the iterations again.
        HiOutcome hi = scram_SaltedPasswordBefore(state->password, state->salt, state->saltlen, state->iterations,
                                                  state->conn->connectDeadline, state->SaltedPassword);
        if (hi == HiOutcome::TimedOut)
        {
            pqAuthError(state->conn, "timeout expired\n");
            return false;
        }
        // The proof starts from ClientKey = HMAC(SaltedPassword, "Client Key") and StoredKey =
        // H(ClientKey). The signature is made with StoredKey, the value the server keeps.
        bool ok = hi == HiOutcome::Done && scram_ClientKey(state->SaltedPassword, clientKey) &&
                  scram_H(clientKey, SCRAM_KEY_LEN, storedKey);
        if (ok)
        {
            // The signed text is client-first-bare, server-first and client-final-without-proof,
            // joined by commas. It is fed in pieces instead of being assembled.
            // verify_server_signature must feed the same pieces in the same order, or the server's
            // signature will not match.
            scram_HMAC_ctx ctx;
            scram_HMAC_init(&ctx, storedKey, SCRAM_KEY_LEN);
            scram_HMAC_update(&ctx, state->client_first_message_bare,
                              static_cast<int>(strlen(state->client_first_message_bare)));
            scram_HMAC_update(&ctx, ",", 1);
            scram_HMAC_update(&ctx, state->server_first_message, static_cast<int>(strlen(state->server_first_message)));
            scram_HMAC_update(&ctx, ",", 1);
            scram_HMAC_update(&ctx, client_final_message_without_proof,
                              static_cast<int>(strlen(client_final_message_without_proof)));
            ok = scram_HMAC_final(clientSignature, &ctx);
        }
        if (ok)
        {
            for (int i = 0; i < SCRAM_KEY_LEN; i++)
            {
                // The server can compute the signature from its StoredKey, undo this XOR to get
                // the client key, and compare that key's hash with StoredKey. So the proof shows
                // knowledge of the key without sending it in clear.
                result[i] = clientKey[i] ^ clientSignature[i];
            }
        }
        else
        {
            pqAuthError(state->conn, "out of memory\n");
        }
        // Reached on success and on failure alike; only the early return for a timeout skips it,
        // and at that point none of the three has been filled.
        OPENSSL_cleanse(clientKey, sizeof(clientKey));
        OPENSSL_cleanse(storedKey, sizeof(storedKey));
        OPENSSL_cleanse(clientSignature, sizeof(clientSignature));
        return ok;
    }

    // Builds the client-final-message: the channel binding data, the combined nonce and the proof.
    // It needs the state that read_server_first_message has filled. The returned text belongs to
    // the caller.
    char* build_client_final_message(fe_scram_state* state)
    {
        pg_conn* conn = state->conn;
        PQExpBufferData buf;
        initPQExpBuffer(&buf);
        if (UsesChannelBinding(state))
        {
            // With channel binding, c= carries the header of the first message followed by the
            // hash of the server's certificate, together in one base64 text. A man in the middle
            // with another certificate would make the two sides' hashes differ.
            size_t hashLen = 0;
            char* hash = pgtls_get_peer_certificate_hash(conn, &hashLen);
            if (!hash)
            {
                termPQExpBuffer(&buf);
                return nullptr; // the message is written
            }
            // Has to equal the flag and commas that build_client_first_message sent, since the
            // server compares them. The subtraction of 1 leaves out the literal's terminator,
            // which must not get into the encoded bytes.
            static const char s_header[] = "p=tls-server-end-point,,";
            size_t headerLen = sizeof(s_header) - 1;
            char* raw = static_cast<char*>(malloc(headerLen + hashLen));
            if (!raw)
            {
                free(hash);
                termPQExpBuffer(&buf);
                pqAuthError(conn, "out of memory\n");
                return nullptr;
            }
            memcpy(raw, s_header, headerLen);
            // The hash is binary, so it is copied by its length and not as a text.
            memcpy(raw + headerLen, hash, hashLen);
            free(hash);
            char* encoded = Base64(raw, static_cast<int>(headerLen + hashLen));
            free(raw);
            if (!encoded)
            {
                termPQExpBuffer(&buf);
                pqAuthError(conn, "out of memory\n");
                return nullptr;
            }
            appendPQExpBuffer(&buf, "c=%s", encoded);
            free(encoded);
        }
        else if (conn->ssl_in_use)
        {
            appendPQExpBufferStr(&buf, "c=eSws"); // base64 of "y,,"
        }
        else
        {
            appendPQExpBufferStr(&buf, "c=biws"); // base64 of "n,,"
        }
        appendPQExpBuffer(&buf, ",r=%s", state->nonce);
        if (PQExpBufferDataBroken(buf))
        {
            termPQExpBuffer(&buf);
            pqAuthError(conn, "out of memory\n");
            return nullptr;
        }
        // Copied before the proof is appended, because the proof is computed over this text and
        // cannot cover itself. The copy stays in the state for checking the server's signature.
        state->client_final_message_without_proof = strdup(buf.data);
        uint8_t proof[SCRAM_KEY_LEN];
        if (!state->client_final_message_without_proof)
        {
            termPQExpBuffer(&buf);
            pqAuthError(conn, "out of memory\n");
            return nullptr;
        }
        if (!calculate_client_proof(state, state->client_final_message_without_proof, proof))
        {
            termPQExpBuffer(&buf);
            return nullptr; // the message is written
        }
        char* encodedProof = Base64(reinterpret_cast<char*>(proof), SCRAM_KEY_LEN);
        // The encoded form is all that is needed from here on, so the raw proof is wiped before
        // the allocation result is tested.
        OPENSSL_cleanse(proof, sizeof(proof));
        if (!encodedProof)
        {
            termPQExpBuffer(&buf);
            pqAuthError(conn, "out of memory\n");
            return nullptr;
        }
        appendPQExpBuffer(&buf, ",p=%s", encodedProof);
        free(encodedProof);
        // A broken buffer must not be duplicated, as its contents are not the full message. Both
        // kinds of failure end as a null result and share the message below.
        char* result = PQExpBufferDataBroken(buf) ? nullptr : strdup(buf.data);
        termPQExpBuffer(&buf);
        if (!result)
        {
            pqAuthError(conn, "out of memory\n");
        }
        return result;
    }

    // Reads the server's last message, which carries either an error (e=) or the signature (v=).
    // True only means that a well-formed signature has been stored; whether it is the right one is
    // decided by verify_server_signature.
    bool read_server_final_message(fe_scram_state* state, char* input)
    {
        pg_conn* conn = state->conn;
        state->server_final_message = strdup(input);
        if (!state->server_final_message)
        {
            pqAuthError(conn, "out of memory\n");
            return false;
        }
        char* cursor = input;
        if (*cursor == 'e')
        {
            // The exchange has failed whether or not the error text can be read; if it cannot,
            // read_attr_value has already reported that.
            char* errmsg = read_attr_value(&cursor, 'e', conn);
            if (errmsg)
            {
                pqAuthError(conn, "error received from server in SCRAM exchange: %s\n", errmsg);
            }
            return false;
        }
        char* encoded = read_attr_value(&cursor, 'v', conn);
        if (!encoded)
        {
            return false;
        }
        int encodedLen = static_cast<int>(strlen(encoded));
        // The signature is decoded into a buffer sized from the received text and not straight
        // into ServerSignature, whose size is fixed while the server decides the length of the
        // text.
        char* decoded = static_cast<char*>(malloc(static_cast<size_t>(pg_b64_dec_len(encodedLen)) + 1));
        if (!decoded)
        {
            pqAuthError(conn, "out of memory\n");
            return false;
        }
        int decodedLen = pg_b64_decode(encoded, encodedLen, decoded);
        // One test covers a signature that is too short or too long and also the negative answer
        // for invalid base64. Only after it is the fixed-size copy below within bounds.
        if (decodedLen != SCRAM_KEY_LEN)
        {
            free(decoded);
            pqAuthError(conn, "malformed SCRAM message (invalid server signature)\n");
            return false;
        }
        memcpy(state->ServerSignature, decoded, SCRAM_KEY_LEN);
        free(decoded);
        if (*cursor != '\0')
        {
            // Anything after the signature fails the exchange: nothing may
            // ride along with the message that proves the server.
            pqAuthError(conn, "malformed SCRAM message (garbage at end of server-final-message)\n");
            return false;
        }
        return true;
    }

    // Recomputes the signature that only a party knowing the server key can make, and compares it
    // with the one received. It relies on the salted password from calculate_client_proof and on
    // ServerSignature from read_server_final_message, so both must have succeeded. A failing hash
    // function is answered as false, like a mismatch.
    bool verify_server_signature(fe_scram_state* state)
    {
        uint8_t serverKey[SCRAM_KEY_LEN];
        uint8_t expected[SCRAM_KEY_LEN];
        if (!scram_ServerKey(state->SaltedPassword, serverKey))
        {
            return false;
        }
        // The same three pieces, with the same commas, as in calculate_client_proof, but under the
        // server key.
        scram_HMAC_ctx ctx;
        scram_HMAC_init(&ctx, serverKey, SCRAM_KEY_LEN);
        scram_HMAC_update(&ctx, state->client_first_message_bare,
                          static_cast<int>(strlen(state->client_first_message_bare)));
        scram_HMAC_update(&ctx, ",", 1);
        scram_HMAC_update(&ctx, state->server_first_message, static_cast<int>(strlen(state->server_first_message)));
        scram_HMAC_update(&ctx, ",", 1);
        scram_HMAC_update(&ctx, state->client_final_message_without_proof,
                          static_cast<int>(strlen(state->client_final_message_without_proof)));
        // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not tell how
        // much of a signature was right. It runs only if the HMAC succeeded, as expected is not
        // filled otherwise.
        bool ok =
            scram_HMAC_final(expected, &ctx) && CRYPTO_memcmp(expected, state->ServerSignature, SCRAM_KEY_LEN) == 0;
        OPENSSL_cleanse(serverKey, sizeof(serverKey));
        return ok;
    }
}

// Makes the state for one exchange, to be released with pg_fe_scram_free. The mechanism name and
// the password are copied, but conn is only pointed to and has to outlive the state.
fe_scram_state* pg_fe_scram_init(pg_conn* conn, const char* password, const char* sasl_mechanism)
{
    // calloc leaves every pointer null, so pg_fe_scram_free works at whichever step the exchange
    // stops.
    fe_scram_state* state = static_cast<fe_scram_state*>(calloc(1, sizeof(fe_scram_state)));
    if (!state)
    {
        return nullptr;
    }
    state->conn = conn;
    state->state = FE_SCRAM_INIT;
    state->sasl_mechanism = strdup(sasl_mechanism);
    if (!state->sasl_mechanism)
    {
        free(state);
        return nullptr;
    }
    char* prepared = nullptr;
    pg_saslprep_rc rc = pg_saslprep(password, &prepared);
    // SASLPREP_OOM also stands for a password longer than SASLPREP_MAX_INPUT, so a null state can
    // mean either. Only the other two codes, invalid UTF-8 and prohibited text, lead to the raw
    // password below.
    if (rc == SASLPREP_OOM)
    {
        free(state->sasl_mechanism);
        free(state);
        return nullptr;
    }
    if (rc != SASLPREP_SUCCESS)
    {
        // Not a valid SASLprep string: the password is used as it is.
        prepared = strdup(password);
        if (!prepared)
        {
            free(state->sasl_mechanism);
            free(state);
            return nullptr;
        }
    }
    state->password = prepared;
    return state;
}

void pg_fe_scram_exchange(fe_scram_state* state, char* input, int inputlen, char** output, int* outputlen, bool* done,
                          bool* success)
{
    // Each call takes one step. An output with *done still false is to be sent to the server, and
    // its reply goes into the next call. When *done is true the exchange is over and *success
    // gives the verdict; a failure leaves its message on the connection. The outputs are reset
    // first, so every early return below reports a failure by setting *done alone.
    pg_conn* conn = state->conn;
    *done = false;
    *success = false;
    *output = nullptr;
    *outputlen = 0;

    // The client speaks first, so the first call has no input to check.
    if (state->state != FE_SCRAM_INIT)
    {
        if (inputlen == 0 || !input)
        {
            pqAuthError(conn, "malformed SCRAM message (empty message)\n");
            *done = true;
            return;
        }
        // The parsers work on terminated text, so a zero byte inside the message would hide
        // whatever follows it. Comparing the lengths refuses such a message. input itself must be
        // terminated, as strlen runs on it.
        if (inputlen != static_cast<int>(strlen(input)))
        {
            pqAuthError(conn, "malformed SCRAM message (length mismatch)\n");
            *done = true;
            return;
        }
    }

    switch (state->state)
    {
    case FE_SCRAM_INIT:
        *output = build_client_first_message(state);
        if (!*output)
        {
            *done = true;
            return;
        }
        *outputlen = static_cast<int>(strlen(*output));
        // The state advances only once the message is ready; a failed step leaves it unchanged and
        // ends the exchange through *done.
        state->state = FE_SCRAM_NONCE_SENT;
        return;
    case FE_SCRAM_NONCE_SENT:
        // Parsing writes terminators into the caller's input buffer, so the buffer no longer holds
        // the original message afterwards.
        if (!read_server_first_message(state, input))
        {
            *done = true;
            return;
        }
        *output = build_client_final_message(state);
        if (!*output)
        {
            *done = true;
            return;
        }
        *outputlen = static_cast<int>(strlen(*output));
        state->state = FE_SCRAM_PROOF_SENT;
        return;
    case FE_SCRAM_PROOF_SENT:
        if (!read_server_final_message(state, input))
        {
            *done = true;
            return;
        }
        *success = verify_server_signature(state);
        if (!*success)
        {
            pqAuthError(conn, "incorrect server signature\n");
        }
        // The verdict is also kept in the state, so that it can still be looked up after this call
        // has returned.
        state->verified = *success;
        *done = true;
        state->state = FE_SCRAM_FINISHED;
        return;
    default:
        // Reached when the function is called again after the exchange has finished.
        pqAuthError(conn, "invalid SCRAM exchange state\n");
        *done = true;
        return;
    }
}

// Releases the state with everything it owns; null is accepted. Messages handed out by
// pg_fe_scram_exchange are separate copies, and the connection is not touched.
void pg_fe_scram_free(fe_scram_state* state)
{
    if (!state)
    {
        return;
    }
    FreeSecret(state->password);
    free(state->sasl_mechanism);
    // The salted password is as good as the password for this user and salt, so it is wiped too.
    // It is an array inside the state, which is why this has to come before the state itself is
    // freed.
    OPENSSL_cleanse(state->SaltedPassword, sizeof(state->SaltedPassword));
    free(state->client_nonce);
    free(state->client_first_message_bare);
    free(state->client_final_message_without_proof);
    free(state->server_first_message);
    free(state->salt);
    free(state->nonce);
    free(state->server_final_message);
    free(state);
}
