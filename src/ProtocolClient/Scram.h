#ifndef KADRO_PROTOCOLCLIENT_SCRAM_H
#define KADRO_PROTOCOLCLIENT_SCRAM_H

// The SCRAM-SHA-256 client (with and without channel binding), the hash
// primitives it uses, and the MD5 password hashing of the MD5 method.

#include "ConnRecord.h"

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include <openssl/evp.h>

#define SCRAM_KEY_LEN 32
#define SCRAM_RAW_NONCE_LEN 18
#define SCRAM_SHA_256_NAME "SCRAM-SHA-256"
#define SCRAM_SHA_256_PLUS_NAME "SCRAM-SHA-256-PLUS"
#define MD5_PASSWD_LEN 35

typedef enum
{
    FE_SCRAM_INIT = 0,
    FE_SCRAM_NONCE_SENT = 1,
    FE_SCRAM_PROOF_SENT = 2,
    FE_SCRAM_FINISHED = 3
} fe_scram_state_enum;

/// The state of one SCRAM exchange; every text is owned.
typedef struct fe_scram_state
{
    fe_scram_state_enum state;
    pg_conn* conn;
    char* password; ///< prepared password (secret)
    char* sasl_mechanism;
    uint8_t SaltedPassword[SCRAM_KEY_LEN]; ///< secret
    char* client_nonce;
    char* client_first_message_bare;
    char* client_final_message_without_proof;
    char* server_first_message;
    char* salt;
    int saltlen;
    int iterations;
    char* nonce;
    char* server_final_message;
    char ServerSignature[SCRAM_KEY_LEN];
    bool verified; ///< the server's signature was checked and matched
} fe_scram_state;

/// HMAC-SHA-256 in steps.
typedef struct scram_HMAC_ctx
{
    EVP_MAC_CTX* mac;
    bool failed;
} scram_HMAC_ctx;

bool scram_HMAC_init(scram_HMAC_ctx* ctx, const uint8_t* key, int keylen);
void scram_HMAC_update(scram_HMAC_ctx* ctx, const char* str, int slen);
/// Writes the 32-byte result and releases the context; false on a failure of
/// any step.
bool scram_HMAC_final(uint8_t* result, scram_HMAC_ctx* ctx);
bool scram_SaltedPassword(const char* password, const char* salt, int saltlen, int iterations, uint8_t* result);

enum class HiOutcome
{
    Done,
    Failed,
    TimedOut
};

/// Hi() that stops once in_deadline (absolute seconds, -1 for none) has
/// passed; the result is wiped unless it is Done.
HiOutcome scram_SaltedPasswordBefore(const char* password, const char* salt, int saltlen, int iterations,
                                     time_t deadline, uint8_t* result);
bool scram_H(const uint8_t* input, int len, uint8_t* result);
bool scram_ClientKey(const uint8_t* salted_password, uint8_t* result);
bool scram_ServerKey(const uint8_t* salted_password, uint8_t* result);

/// Fills buf from the strong random source; false on failure.
bool pg_frontend_random(char* buf, int len);

fe_scram_state* pg_fe_scram_init(pg_conn* conn, const char* password, const char* sasl_mechanism);
/// One step of the exchange. Messages go to the connection's error text.
void pg_fe_scram_exchange(fe_scram_state* state, char* input, int inputlen, char** output, int* outputlen, bool* done,
                          bool* success);
void pg_fe_scram_free(fe_scram_state* state);

/// MD5 of the bytes as 32 lowercase hex digits and a terminator (33 bytes).
bool pg_md5_hash(const void* buff, size_t len, char* hexsum);
/// "md5" and the MD5 of password followed by salt (MD5_PASSWD_LEN + 1 bytes).
bool pg_md5_encrypt(const char* passwd, const char* salt, size_t salt_len, char* buf);

/// Replaces what the current authentication request wrote into the error text
/// (everything after conn->auth_errmark) with the message.
void pqAuthError(pg_conn* conn, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

#endif
