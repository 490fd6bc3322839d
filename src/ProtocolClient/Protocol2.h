#ifndef KADRO_PROTOCOLCLIENT_PROTOCOL2_H
#define KADRO_PROTOCOLCLIENT_PROTOCOL2_H

// The protocol 2.0 fallback: parser, start-up packet and environment exchange.

#include "ConnRecord.h"

void pqParseInput2(pg_conn* conn);
char* pqBuildStartupPacket2(pg_conn* conn, int* packetlen, const EnvironmentOption* options);
PollingStatusType pqSetenvPoll(pg_conn* conn);

#endif
