#ifndef KADRO_PROTOCOLCLIENT_QUERYEXEC_H
#define KADRO_PROTOCOLCLIENT_QUERYEXEC_H

// Sending commands and collecting their results: the parts the synchronous
// wrappers and the start-up share.

#include "ConnRecord.h"

#include <stdbool.h>

/// Parses buffered input with the parser of the protocol in use.
void parseInput(pg_conn* conn);
bool PQexecStart(pg_conn* conn);
pg_result* PQexecFinish(pg_conn* conn);
/// Reads and parses what the server sent before a failed send, without waiting.
void pqHandleSendFailure(pg_conn* conn);

#endif
