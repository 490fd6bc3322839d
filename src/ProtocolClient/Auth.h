#ifndef KADRO_PROTOCOLCLIENT_AUTH_H
#define KADRO_PROTOCOLCLIENT_AUTH_H

// Answers to the server's authentication requests during start-up.

#include "ConnRecord.h"

#include <stdint.h>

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

/// Answers one authentication request: in_areq is the request code already
/// read, payloadlen the bytes of the message left at the input cursor. It
/// reads its payload with pqGetnchar & co., queues its answer with
/// pqPutMsgStart/pqPutMsgEnd (the caller flushes) and always leaves the cursor
/// at the end of the payload. 0 on success, -1 with a message: within one
/// request a later message replaces an earlier one, texts from before the
/// request are kept (conn->auth_errmark). An AuthenticationOk after a SCRAM
/// exchange that did not verify the server's signature answers -1.
int pg_fe_sendauth(int32_t areq, int payloadlen, pg_conn* conn);
/// Frees conn->sasl_state and sets it to NULL (when a connection is dropped).
void pg_fe_free_sasl_state(pg_conn* conn);

/// Queues the cleartext (AUTH_REQ_PASSWORD) or MD5 (AUTH_REQ_MD5, salt read
/// from the input) answer; -1 with a message on failure.
int pg_password_sendauth(pg_conn* conn, const char* password, int32_t areq);

#endif
