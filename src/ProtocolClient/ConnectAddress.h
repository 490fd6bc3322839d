#ifndef KADRO_PROTOCOLCLIENT_CONNECTADDRESS_H
#define KADRO_PROTOCOLCLIENT_CONNECTADDRESS_H

// What the connect state machine does with hosts, addresses and sockets:
// resolving a host entry, socket options, the peer check of Unix-domain
// sockets and the connection-failure texts.

#include "ConnRecord.h"

#include <stdbool.h>
#include <stddef.h>

/// An IPv4 (32 bits) or IPv6 (128 bits) address as text; NULL when it does not fit.
char* pg_inet_net_ntop(int af, const void* src, int bits, char* dst, size_t size);
/// A whole decimal integer that fits 32 bits.
bool pqParseIntOption(const char* in_text, int* out_value);
/// True when "proxyhost" names a proxy.
bool pqProxyInUse(const pg_conn* conn);
/// Resolves the host entry into conn->addrlist (with a proxy: the proxy's
/// addresses, the server's own address in conn->raddr); false with a message.
bool pqResolveHost(pg_conn* conn, const pg_conn_host* ch);
/// TCP_NODELAY, non-blocking, close-on-exec and keep-alives on conn->sock;
/// false with a message.
bool pqSetSocketOptions(pg_conn* conn, int in_family);
/// "requirepeer" against the peer of a Unix-domain socket; false with a message.
bool pqCheckRequirePeer(pg_conn* conn);
/// Appends the connection-failure text for the address being tried.
void connectFailureMessage(pg_conn* conn, int errorno);

#endif
