#ifndef KADRO_PROTOCOLCLIENT_TLS_H
#define KADRO_PROTOCOLCLIENT_TLS_H

// The TLS layer: set-up from the connection's TLS options, the handshake,
// reads and writes through the connection's own socket functions, the
// channel-binding hash, host-name checks and error texts. A NULL sslmode
// counts as verify-full; "min_tls" names the lowest version (see Tls.cpp).

#include "ConnRecord.h"

#include <stdbool.h>
#include <stddef.h>
#include <sys/types.h>

void pgtls_init_library(int do_ssl, int do_crypto);
int pgtls_init(pg_conn* conn);
/// One handshake step: POLLING_READING/WRITING while it needs the socket,
/// POLLING_OK when done (ssl_in_use set), POLLING_FAILED with a message.
PollingStatusType pgtls_open_client(pg_conn* conn);
void pgtls_close(pg_conn* conn);
/// Byte count, 0 (retry later) or -1 with errno set and a message.
ssize_t pgtls_read(pg_conn* conn, void* ptr, size_t len);
ssize_t pgtls_write(pg_conn* conn, const void* ptr, size_t len);
/// TLS holds decrypted bytes not yet read.
bool pgtls_read_pending(pg_conn* conn);

/// Hash of the server certificate for tls-server-end-point channel binding,
/// as an owned (malloc'ed) byte array of *out_len bytes; NULL with a message.
char* pgtls_get_peer_certificate_hash(pg_conn* conn, size_t* out_len);

/// The host-name check of verify-full (every other mode passes): true when
/// conn->peer names the host being tried; false with a message.
bool pq_verify_peer_name_matches_certificate(pg_conn* conn);

/// Compares one certificate name with the host being tried: 1 match, 0 no
/// match, -1 a bad name (message written). *out_store_name gets an owned copy
/// of the name when it could be read.
int pq_verify_peer_name_matches_certificate_name(pg_conn* conn, const char* namedata, size_t namelen,
                                                 char** out_store_name);

/// "*.b.c" matches "a.b.c" (one left-most label), not "x.a.b.c" nor "b.c".
bool wildcard_certificate_match(const char* pattern, const char* string);

/// Counterpart of the library initialisation; nothing to do with OpenSSL 3.
void destroy_ssl_system(void);

/// An owned text for a TLS library error code, at most 127 characters.
char* SSLerrmessage(unsigned long ecode);
void SSLerrfree(char* buf);

#endif
