#ifndef KADRO_PROTOCOLCLIENT_PROTOCOL3_H
#define KADRO_PROTOCOLCLIENT_PROTOCOL3_H

// Protocol 3.0 messages from the server and the start-up packet.

#include "ConnRecord.h"
#include "Results.h"

#include <stdbool.h>

void pqParseInput3(pg_conn* conn);
int pqGetErrorNotice3(pg_conn* conn, bool isError);
void pqBuildErrorMessage3(PQExpBuffer msg, const pg_result* res, int verbosity, int show_context);
/// A server reports a few dozen parameters; past this many names a new one
/// is not kept, so a stream of names cannot grow the list without end.
#define PG_MAX_PARAMETERS 1000

/// Records one server parameter; false when a new name was not kept because
/// the list is full.
bool pqSaveParameterStatus(pg_conn* conn, const char* name, const char* value);
void pqQueueNotify(pg_conn* conn, int in_bePid, const char* in_relname, const char* in_extra);
char* pqBuildStartupPacket3(pg_conn* conn, int* packetlen, const EnvironmentOption* options);
int pqGetInt4(int* result, pg_conn* conn);
int pqGetInt2(int* result, pg_conn* conn);
int pqProtocolVersionNumber(const char* text);

#endif
