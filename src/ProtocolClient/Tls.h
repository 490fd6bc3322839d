#ifndef KADRO_PROTOCOLCLIENT_TLS_H
#define KADRO_PROTOCOLCLIENT_TLS_H

// The TLS layer's helpers beyond the hooks declared in PQClientInternal.h:
// channel-binding hash, host-name checks and error texts.

#include "PQClientInternal.h"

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
