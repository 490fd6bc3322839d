#ifndef KADRO_PROTOCOLCLIENT_PQCLIENTINTERNAL_H
#define KADRO_PROTOCOLCLIENT_PQCLIENTINTERNAL_H

// Every internal header of the wire-protocol client, for the tests and the
// fuzz target, which reach into the records. The library's own files include
// the headers of the concerns they use.

#include "Auth.h"
#include "ConnRecord.h"
#include "Connect.h"
#include "ConnectAddress.h"
#include "ConnectOptions.h"
#include "ConnectionIO.h"
#include "Encodings.h"
#include "PQExpBuffer.h"
#include "Protocol2.h"
#include "Protocol3.h"
#include "ProtocolClient/PQClient.h"
#include "ProxyTunnel.h"
#include "QueryExec.h"
#include "Results.h"
#include "SupportFunctions.h"
#include "Tls.h"

#endif
