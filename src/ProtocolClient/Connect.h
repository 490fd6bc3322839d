#ifndef KADRO_PROTOCOLCLIENT_CONNECT_H
#define KADRO_PROTOCOLCLIENT_CONNECT_H

// The connection's life cycle: making and freeing the record, starting and
// completing a connect, dropping a connection and what the server said.

#include "ConnRecord.h"

#include <stdbool.h>
#include <stddef.h>
#include <time.h>

pg_conn* makeEmptyPGconn(void);
void freePGconn(pg_conn* conn);
void closePGconn(pg_conn* conn);
int connectDBStart(pg_conn* conn);
int connectDBComplete(pg_conn* conn);
void pqDropConnection(pg_conn* conn, bool flushInput);
void pqDropServerData(pg_conn* conn);
void release_conn_addrinfo(pg_conn* conn);
int pqPacketSend(pg_conn* conn, char pack_type, const void* buf, size_t buf_len);
/// "connect_timeout" in seconds (1 counts as 2); 0 for none. The option is
/// checked when the connection starts.
int pqConnectTimeoutSeconds(const pg_conn* conn);
/// True when in_text is a valid "connect_timeout" value; *out_seconds gets it.
bool pqParseConnectTimeout(const char* in_text, int* out_seconds);
/// The deadline of a connect step that began now: -1 without a time limit.
time_t pqConnectDeadline(const pg_conn* conn);
/// True when the connection has a deadline and it has passed.
bool pqConnectDeadlinePassed(const pg_conn* conn);

#endif
