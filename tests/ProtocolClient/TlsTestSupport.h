/*
 * Plays the server's half of a SCRAM login in memory and supplies a hand-filled connection record,
 * so authentication and TLS steps can run without a network peer. An exchange calls First with the
 * client's opening body and then Final with its proof. Final relies on the text First stored,
 * because both sides sign the same transcript. The record wrapper feeds bytes into the input
 * buffer, collects queued output and releases everything when it goes out of scope.
 */
#ifndef KADRO_TESTS_PROTOCOLCLIENT_TLSTESTSUPPORT_H
#define KADRO_TESTS_PROTOCOLCLIENT_TLSTESTSUPPORT_H

// Helpers of the authentication and TLS tests: certificates made on the spot
// and a bare connection record.

#include "PQClientInternal.h"
#include "Scram.h"
#include "TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <stdlib.h>
#include <string.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace KadroTest
{
    inline std::string Base64(const std::string& in_bytes)
    {
        // The extra byte leaves room for a terminator; the result is cut to the n characters the
        // encoder reports.
        std::vector<char> out(static_cast<size_t>(pg_b64_enc_len(static_cast<int>(in_bytes.size()))) + 1);
        int n = pg_b64_encode(in_bytes.data(), static_cast<int>(in_bytes.size()), out.data());
        return std::string(out.data(), static_cast<size_t>(n));
    }

    inline std::string Hmac(const std::string& in_key, const std::string& in_data)
    {
        scram_HMAC_ctx ctx;
        scram_HMAC_init(&ctx, reinterpret_cast<const uint8_t*>(in_key.data()), static_cast<int>(in_key.size()));
        scram_HMAC_update(&ctx, in_data.data(), static_cast<int>(in_data.size()));
        uint8_t out[SCRAM_KEY_LEN];
        scram_HMAC_final(out, &ctx);
        // The digest is raw binary and may contain zero bytes, so its length is given explicitly.
        return std::string(reinterpret_cast<char*>(out), SCRAM_KEY_LEN);
    }

    /// The server side of SCRAM-SHA-256 for one password, enough to answer a
    /// client and to check its proof.
    struct ScramServer
    {
        std::string password;
        // Used raw in the key derivation but sent Base64-encoded.
        std::string salt = "0123456789abcdef";
        int iterations = 4096;
        // Both transcript parts are set by First and must stay byte for byte as exchanged, or the
        // signatures in Final differ.
        std::string clientFirstBare;
        std::string serverFirst;

        std::string SaltedPassword() const
        {
            uint8_t out[SCRAM_KEY_LEN];
            // The password is passed as a C string and so ends at its first zero byte, while the
            // salt carries its own length.
            scram_SaltedPassword(password.c_str(), salt.data(), static_cast<int>(salt.size()), iterations, out);
            return std::string(reinterpret_cast<char*>(out), SCRAM_KEY_LEN);
        }

        /// Answers the SASLInitialResponse body with a server-first-message.
        std::string First(const std::string& in_initialResponse)
        {
            // body: mechanism \0 int32 length, client-first-message
            size_t zero = in_initialResponse.find('\0');
            // Skips the zero byte and the four length bytes: after the 13 characters of
            // SCRAM-SHA-256, zero is 13 and the message starts at 18.
            std::string message = in_initialResponse.substr(zero + 5);
            // Drops the channel-binding header, which is not part of the bare message:
            // "n,,n=,r=abc" becomes "n=,r=abc".
            clientFirstBare = message.substr(message.find("n="));
            // Takes everything after the first "r=", so the nonce must come last and the user name
            // must not contain "r=".
            std::string clientNonce = clientFirstBare.substr(clientFirstBare.find("r=") + 2);
            // The server nonce has to extend the client's. For client nonce abc this gives
            // "r=abcSRVNONCE,s=MDEyMzQ1Njc4OWFiY2RlZg==,i=4096".
            serverFirst = "r=" + clientNonce + "SRVNONCE,s=" + Base64(salt) + ",i=" + std::to_string(iterations);
            return serverFirst;
        }

        /// Checks the client's proof; answers the server-final-message (or
        /// an empty text when the proof is wrong).
        std::string Final(const std::string& in_clientFinal, std::string* out_withoutProof = nullptr)
        {
            std::string withoutProof = in_clientFinal.substr(0, in_clientFinal.find(",p="));
            if (out_withoutProof)
            {
                *out_withoutProof = withoutProof;
            }
            std::string authMessage = clientFirstBare + "," + serverFirst + "," + withoutProof;
            std::string salted = SaltedPassword();
            std::string clientKey = Hmac(salted, "Client Key");
            uint8_t stored[SCRAM_KEY_LEN];
            scram_H(reinterpret_cast<const uint8_t*>(clientKey.data()), SCRAM_KEY_LEN, stored);
            std::string signature = Hmac(std::string(reinterpret_cast<char*>(stored), SCRAM_KEY_LEN), authMessage);
            std::string proof(SCRAM_KEY_LEN, '\0');
            for (int i = 0; i < SCRAM_KEY_LEN; ++i)
            {
                // The proof is the client key masked with a signature keyed by its hash. Knowing
                // the password, this side can rebuild the proof and compare it as Base64 text.
                proof[i] = static_cast<char>(clientKey[i] ^ signature[i]);
            }
            if (in_clientFinal.substr(in_clientFinal.find(",p=") + 3) != Base64(proof))
            {
                return std::string();
            }
            // Signing the same transcript under the server key lets the client verify that the
            // server knows the password's keys too.
            return "v=" + Base64(Hmac(Hmac(salted, "Server Key"), authMessage));
        }
    };

    /// A connection record as the connect code makes it, for driving the
    /// authentication and TLS steps directly.
    struct BareConn
    {
        pg_conn* conn;

        explicit BareConn(const char* in_host = "localhost", const char* in_sslmode = "verify-full")
        {
            conn = makeEmptyPGconn();
            if (!conn)
            {
                throw std::runtime_error("no connection record");
            }
            conn->pversion = PG_PROTOCOL(3, 0);
            conn->sslmode = strdup(in_sslmode);
            conn->pguser = strdup("scram_user");
            conn->nconnhost = 1;
            conn->whichhost = 0;
            // Zeroed memory leaves the host fields not set here null; the single entry matches
            // nconnhost 1 and whichhost 0.
            conn->connhost = static_cast<pg_conn_host*>(calloc(1, sizeof(pg_conn_host)));
            conn->connhost[0].host = strdup(in_host);
        }
        ~BareConn()
        {
            pqDropConnection(conn, true);
            if (conn->peer)
            {
                X509_free(conn->peer);
                // Cleared so that freePGconn does not meet a dangling certificate pointer.
                conn->peer = nullptr;
            }
            freePGconn(conn);
        }
        BareConn(const BareConn&) = delete;
        BareConn& operator=(const BareConn&) = delete;

        std::string Error() const { return conn->errorMessage.data ? conn->errorMessage.data : ""; }

        void SetPassword(const char* in_password)
        {
            // Releases the earlier copy, so the password can be changed repeatedly; null leaves
            // none set.
            free(conn->pgpass);
            conn->pgpass = in_password ? strdup(in_password) : nullptr;
        }

        /// Puts bytes into the input buffer as the payload of one request.
        void SetInput(const std::string& in_bytes)
        {
            // Must precede the copy, since the buffer is not grown here; a payload of exactly
            // inBufSize bytes still fits.
            ASSERT_INPUT_FITS(in_bytes.size());
            memcpy(conn->inBuffer, in_bytes.data(), in_bytes.size());
            // Rewinding the positions discards any unread input from an earlier call.
            conn->inStart = 0;
            conn->inCursor = 0;
            conn->inEnd = static_cast<int>(in_bytes.size());
        }

        /// What was queued for sending, and forgets it.
        std::string TakeOutput()
        {
            std::string out(conn->outBuffer, static_cast<size_t>(conn->outCount));
            conn->outCount = 0;
            return out;
        }

    private:
        void ASSERT_INPUT_FITS(size_t in_size) const
        {
            if (in_size > static_cast<size_t>(conn->inBufSize))
            {
                throw std::runtime_error("payload too large for the test buffer");
            }
        }
    };
}

#endif
