#ifndef KADRO_PROTOCOLCLIENT_PROXYTUNNEL_H
#define KADRO_PROTOCOLCLIENT_PROXYTUNNEL_H

// The HTTP CONNECT tunnel through a proxy, for the connection and for cancel
// requests. Nothing here writes into the connection record.

#include "ConnRecord.h"

#include <stdbool.h>
#include <time.h>

/// Connects in_sock to the server, directly or through the proxy (whose CONNECT
/// exchange runs before it returns). Writes nothing into the connection: texts
/// go to io_err. in_finish is an absolute deadline (-1 none). 0 on success;
/// without a proxy, a connect still under way answers -1 with *out_inProgress.
int connect_by_proxy(int in_sock, const pg_conn* in_conn, const SockAddr* in_target, PQExpBuffer io_err,
                     time_t in_finish, bool* out_inProgress);
/// Builds the CONNECT request for the host entry being tried; false with a
/// message when a text may not go on the request line.
bool pqBuildProxyRequest(const pg_conn* conn, PQExpBuffer out, PQExpBuffer err);
/// Reads a proxy reply up to its blank line (bounded) and checks its status line.
int pqReadProxyReply(int sock, PQExpBuffer err, time_t finish);

#endif
