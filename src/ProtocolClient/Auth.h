#ifndef KADRO_PROTOCOLCLIENT_AUTH_H
#define KADRO_PROTOCOLCLIENT_AUTH_H

// Authentication request codes and the password answers. pg_fe_sendauth and
// pg_fe_free_sasl_state are declared in PQClientInternal.h.

#include "PQClientInternal.h"

#define AUTH_REQ_OK 0
#define AUTH_REQ_KRB4 1
#define AUTH_REQ_KRB5 2
#define AUTH_REQ_PASSWORD 3
#define AUTH_REQ_CRYPT 4
#define AUTH_REQ_MD5 5
#define AUTH_REQ_SCM_CREDS 6
#define AUTH_REQ_GSS 7
#define AUTH_REQ_GSS_CONT 8
#define AUTH_REQ_SSPI 9
#define AUTH_REQ_SASL 10
#define AUTH_REQ_SASL_CONT 11
#define AUTH_REQ_SASL_FIN 12

/// Queues the cleartext (AUTH_REQ_PASSWORD) or MD5 (AUTH_REQ_MD5, salt read
/// from the input) answer; -1 with a message on failure.
int pg_password_sendauth(pg_conn* conn, const char* password, int32_t areq);

#endif
