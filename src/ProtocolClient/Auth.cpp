// Answers to the server's authentication requests during start-up: cleartext
// and MD5 passwords, and SASL with SCRAM-SHA-256 (with or without channel
// binding). Passwords go only into the answer message, never into a text.

#include "Auth.h"

#include "ConnectionIO.h"
#include "Scram.h"

#include <openssl/crypto.h>

#include <stdlib.h>
#include <string.h>

namespace
{
    /// The password of the host being tried (from the password file), else the
    /// "password" option; NULL when there is none or it is empty.
    const char* CurrentPassword(const pg_conn* in_conn)
    {
        const char* password = nullptr;
        // The index is checked against the host array because no host may be selected yet; the
        // connection-wide password is then the only source.
        if (in_conn->connhost && in_conn->whichhost >= 0 && in_conn->whichhost < in_conn->nconnhost)
        {
            password = in_conn->connhost[in_conn->whichhost].password;
        }
        // An empty host password counts as none, so it falls back to the option instead of being
        // sent as an empty answer.
        if (!password || !*password)
        {
            password = in_conn->pgpass;
        }
        // The pointer still belongs to the connection: callers must not free it.
        return (password && *password) ? password : nullptr;
    }

    /// Queues a password-type message ("p" under protocol 3, no type byte
    /// under protocol 2) with the bytes given.
    bool QueuePasswordMessage(pg_conn* in_conn, const char* in_bytes, size_t in_len)
    {
        char type = PG_PROTOCOL_MAJOR(in_conn->pversion) >= 3 ? 'p' : 0;
        // The chain stops at the first step that fails, so pqPutMsgEnd never completes a message
        // whose body could not be added.
        return pqPutMsgStart(type, true, in_conn) == 0 && pqPutnchar(in_bytes, in_len, in_conn) == 0 &&
               pqPutMsgEnd(in_conn) == 0;
    }

    int pg_SASL_init(pg_conn* conn, int payloadlen)
    {
        // One exchange per connection at a time: a second request would overwrite the pointer to
        // the running state. pg_fe_free_sasl_state must clear it before another exchange can
        // start.
        if (conn->sasl_state)
        {
            pqAuthError(conn, "duplicate SASL authentication request\n");
            return -1;
        }
        // The list must end inside this message. One 13-character name takes 14 bytes with its
        // terminator and the closing empty name 1 more, so a payload of 15 ends with the cursor
        // exactly at payloadEnd, which is accepted.
        int payloadEnd = conn->inCursor + payloadlen;
        const char* selected = nullptr;
        PQExpBufferData mechanism;
        initPQExpBuffer(&mechanism);
        for (;;)
        {
            if (pqGets(&mechanism, conn) != 0 || conn->inCursor > payloadEnd)
            {
                termPQExpBuffer(&mechanism);
                pqAuthError(conn, "fe_sendauth: invalid authentication request from server: invalid list of "
                                  "authentication mechanisms\n");
                return -1;
            }
            // Must come before the look at the first character: a buffer that ran out of memory
            // holds an empty string and would pass for the end of the list.
            if (PQExpBufferDataBroken(mechanism))
            {
                termPQExpBuffer(&mechanism);
                pqAuthError(conn, "out of memory\n");
                return -1;
            }
            // An empty name closes the list.
            if (mechanism.data[0] == '\0')
            {
                break;
            }
            if (strcmp(mechanism.data, SCRAM_SHA_256_PLUS_NAME) == 0)
            {
                // This fails the whole request, even when the plain mechanism was already selected
                // from the same list.
                if (!conn->ssl_in_use)
                {
                    // Offered over a clear connection it can only be a forgery.
                    termPQExpBuffer(&mechanism);
                    pqAuthError(conn, "server offered SCRAM-SHA-256-PLUS authentication over a non-SSL connection\n");
                    return -1;
                }
                // Assigned whatever was selected before, while the plain name is taken only when
                // nothing is selected. The channel-binding variant therefore wins in either order
                // of the list.
                selected = SCRAM_SHA_256_PLUS_NAME;
            }
            else if (strcmp(mechanism.data, SCRAM_SHA_256_NAME) == 0 && !selected)
            {
                selected = SCRAM_SHA_256_NAME;
            }
        }
        termPQExpBuffer(&mechanism);
        if (!selected)
        {
            pqAuthError(conn, "none of the server's SASL authentication mechanisms are supported\n");
            return -1;
        }

        // Set before the lookup, so the connection records that the server wanted a password even
        // when none is found.
        conn->password_needed = true;
        const char* password = CurrentPassword(conn);
        if (!password)
        {
            pqAuthError(conn, "fe_sendauth: no password supplied\n");
            return -1;
        }
        fe_scram_state* state = pg_fe_scram_init(conn, password, selected);
        if (!state)
        {
            pqAuthError(conn, "out of memory\n");
            return -1;
        }
        // Stored before the first exchange step, so that on a later failure the connection owns
        // the state and pg_fe_free_sasl_state can release it.
        conn->sasl_state = state;

        char* output = nullptr;
        int outputlen = 0;
        bool done = false;
        bool success = false;
        // The client speaks first in SCRAM: there is no server data yet, hence the null input and
        // the length -1. The output buffer is this function's to free on each path.
        pg_fe_scram_exchange(state, nullptr, -1, &output, &outputlen, &done, &success);
        if (done && !success)
        {
            free(output);
            return -1;
        }
        bool queued = pqPutMsgStart('p', true, conn) == 0 && pqPuts(selected, conn) == 0;
        if (queued && output)
        {
            // The selected name goes first with its terminator, then a four-byte length, then the
            // first SCRAM message, which has no terminator of its own.
            queued = pqPutInt(outputlen, 4, conn) == 0 && pqPutnchar(output, static_cast<size_t>(outputlen), conn) == 0;
        }
        queued = queued && pqPutMsgEnd(conn) == 0;
        free(output);
        return queued ? 0 : -1;
    }

    // Feeds one server message to the running exchange and queues the reply, if there is one. The
    // caller has checked that sasl_state is set and that payloadlen is not negative. Some failures
    // return -1 without a text; pg_fe_sendauth then adds a general one.
    int pg_SASL_continue(pg_conn* conn, int payloadlen, bool final)
    {
        // One byte more than the payload for the terminator added below, so an empty payload still
        // gets a valid one-byte string.
        char* challenge = static_cast<char*>(malloc(static_cast<size_t>(payloadlen) + 1));
        if (!challenge)
        {
            pqAuthError(conn, "out of memory allocating SASL buffer (%d)\n", payloadlen);
            return -1;
        }
        if (pqGetnchar(challenge, static_cast<size_t>(payloadlen), conn) != 0)
        {
            free(challenge);
            return -1;
        }
        challenge[payloadlen] = '\0';

        char* output = nullptr;
        int outputlen = 0;
        bool done = false;
        bool success = false;
        pg_fe_scram_exchange(static_cast<fe_scram_state*>(conn->sasl_state), challenge, payloadlen, &output, &outputlen,
                             &done, &success);
        free(challenge);

        // The server calls this its last message, but the exchange still expects more. Accepting
        // it would end the exchange without its closing step, so the pending output is dropped and
        // the request fails.
        if (final && !done)
        {
            free(output);
            pqAuthError(conn, "AuthenticationSASLFinal received from server, but SASL authentication was not "
                              "completed\n");
            return -1;
        }
        if (output)
        {
            bool queued = pqPutMsgStart('p', true, conn) == 0 &&
                          pqPutnchar(output, static_cast<size_t>(outputlen), conn) == 0 && pqPutMsgEnd(conn) == 0;
            free(output);
            if (!queued)
            {
                return -1;
            }
        }
        // Finished without success means that the exchange rejected what the server sent.
        if (done && !success)
        {
            return -1;
        }
        return 0;
    }

    int pg_local_sendauth(pg_conn* conn)
    {
        pqAuthError(conn, "SCM_CRED authentication method not supported\n");
        return -1;
    }
}

// The password must not be null. Each code other than AUTH_REQ_PASSWORD takes the MD5 path and
// reads a salt from the input, so callers pass only the two documented codes.
int pg_password_sendauth(pg_conn* conn, const char* password, int32_t areq)
{
    if (areq == AUTH_REQ_PASSWORD)
    {
        // The count includes the terminator, which the message carries: a password of 8 characters
        // is sent as 9 bytes.
        if (!QueuePasswordMessage(conn, password, strlen(password) + 1))
        {
            pqAuthError(conn, "fe_sendauth: error sending password authentication\n");
            return -1;
        }
        return 0;
    }

    // MD5: "md5" and md5(md5(password + user) in hex + salt).
    char salt[4];
    if (pqGetnchar(salt, sizeof(salt), conn) != 0)
    {
        pqAuthError(conn, "fe_sendauth: error sending password authentication\n");
        return -1;
    }
    const char* user = conn->pguser ? conn->pguser : "";
    char inner[MD5_PASSWD_LEN + 1];
    char outer[MD5_PASSWD_LEN + 1];
    // The first call hashes the password with the user name as salt and yields "md5" plus 32 hex
    // digits. The second skips those 3 letters and hashes only the digits with the server's four
    // salt bytes. A failure skips the steps after it.
    bool ok = pg_md5_encrypt(password, user, strlen(user), inner) &&
              pg_md5_encrypt(inner + strlen("md5"), salt, sizeof(salt), outer) &&
              QueuePasswordMessage(conn, outer, strlen(outer) + 1);
    // Both buffers are wiped on success and failure alike, before the result is looked at.
    // OPENSSL_cleanse is used because a compiler may drop a plain memset on a buffer that is not
    // read again.
    OPENSSL_cleanse(inner, sizeof(inner));
    OPENSSL_cleanse(outer, sizeof(outer));
    if (!ok)
    {
        pqAuthError(conn, "fe_sendauth: error sending password authentication\n");
        return -1;
    }
    return 0;
}

int pg_fe_sendauth(int32_t areq, int payloadlen, pg_conn* conn)
{
    // Marks where this request's messages begin, which also shows later whether a handler has
    // added any text.
    conn->auth_errmark = conn->errorMessage.len;
    if (payloadlen < 0)
    {
        payloadlen = 0;
    }
    // Taken before a handler moves the cursor. With the cursor at 9 and a payload of 12 the
    // request ends at 21; if the buffer holds data only up to 18, the cursor is left at 18.
    int payloadEnd = conn->inCursor + payloadlen;

    // Failure is the default, so the cases that only post a message and break return -1.
    int result = -1;
    switch (areq)
    {
    case AUTH_REQ_OK:
    {
        // A SCRAM exchange that was started must have proved the server.
        const fe_scram_state* state = static_cast<const fe_scram_state*>(conn->sasl_state);
        // Without a SASL state there was no exchange to verify, and the server's OK is accepted as
        // it is.
        if (state && !state->verified)
        {
            pqAuthError(conn, "server finished authentication before its SCRAM signature was verified\n");
            break;
        }
        result = 0;
        break;
    }
    case AUTH_REQ_KRB4:
        pqAuthError(conn, "Kerberos 4 authentication not supported\n");
        break;
    case AUTH_REQ_KRB5:
        pqAuthError(conn, "Kerberos 5 authentication not supported\n");
        break;
    case AUTH_REQ_CRYPT:
        pqAuthError(conn, "Crypt authentication not supported\n");
        break;
    case AUTH_REQ_PASSWORD:
    case AUTH_REQ_MD5:
    {
        conn->password_needed = true;
        const char* password = CurrentPassword(conn);
        if (!password)
        {
            pqAuthError(conn, "fe_sendauth: no password supplied\n");
            break;
        }
        result = pg_password_sendauth(conn, password, areq);
        break;
    }
    case AUTH_REQ_SCM_CREDS:
        result = pg_local_sendauth(conn);
        break;
    case AUTH_REQ_GSS:
    case AUTH_REQ_GSS_CONT:
        pqAuthError(conn, "GSSAPI authentication not supported\n");
        break;
    case AUTH_REQ_SSPI:
        pqAuthError(conn, "SSPI authentication not supported\n");
        break;
    case AUTH_REQ_SASL:
        result = pg_SASL_init(conn, payloadlen);
        break;
    case AUTH_REQ_SASL_CONT:
    case AUTH_REQ_SASL_FIN:
        // pg_SASL_continue hands the state straight to the exchange, so a continuation or final
        // message before AUTH_REQ_SASL has to stop here.
        if (!conn->sasl_state)
        {
            pqAuthError(conn, "fe_sendauth: invalid authentication request from server: AUTH_REQ_SASL_CONT without "
                              "AUTH_REQ_SASL\n");
            break;
        }
        result = pg_SASL_continue(conn, payloadlen, areq == AUTH_REQ_SASL_FIN);
        // An unchanged length means that the handler failed without a message, so a general one is
        // added; a more specific text is left alone.
        if (result != 0 && conn->errorMessage.len == conn->auth_errmark)
        {
            pqAuthError(conn, "fe_sendauth: error in SASL authentication\n");
        }
        break;
    default:
        pqAuthError(conn, "authentication method %u not supported\n", static_cast<unsigned>(areq));
        break;
    }
    // The request's payload is consumed whatever was read of it.
    conn->inCursor = payloadEnd < conn->inEnd ? payloadEnd : conn->inEnd;
    return result;
}

// Clearing the pointer prevents a second free and lets pg_SASL_init accept a new exchange on the
// same connection record.
void pg_fe_free_sasl_state(pg_conn* conn)
{
    pg_fe_scram_free(static_cast<fe_scram_state*>(conn->sasl_state));
    conn->sasl_state = nullptr;
}
