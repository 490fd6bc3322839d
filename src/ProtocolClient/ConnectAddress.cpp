// What the connect state machine does with hosts, addresses and sockets:
// resolving a host entry (and the proxy), socket options, the peer check of
// Unix-domain sockets and the connection-failure texts.

#include "ConnectAddress.h"

#include "Connect.h"
#include "ConnectionIO.h"
#include "SupportFunctions.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/un.h>
#include <unistd.h>

// Turns a host entry into socket addresses, prepares and checks the sockets opened for them, and
// words the failures. pqResolveHost fills conn->addrlist and keeps addrlist_family in step with
// how that list must be freed. With a proxy in use, the list holds the proxy's addresses while
// conn->raddr keeps the server's. pqSetSocketOptions needs an open conn->sock, and
// pqCheckRequirePeer a connected Unix-domain one. These three return false on failure with a text
// added to conn->errorMessage, and leave it to the caller to close or release what is open.
bool pqProxyInUse(const pg_conn* conn)
{
    return conn->proxyhost != nullptr && conn->proxyhost[0] != '\0';
}

// ---------------------------------------------------------------- address text

char* pg_inet_net_ntop(int af, const void* src, int bits, char* dst, size_t size)
{
    (void)bits;
    if (af == AF_INET)
    {
        const unsigned char* b = (const unsigned char*)src;
        int n = snprintf(dst, size, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
        // snprintf returns the length it wanted, so size or more means that the text was cut.
        if (n < 0 || (size_t)n >= size)
        {
            return nullptr;
        }
        return dst;
    }
    if (af != AF_INET6)
    {
        return nullptr;
    }
    const unsigned char* b = (const unsigned char*)src;
    unsigned int words[8];
    for (int i = 0; i < 8; i++)
    {
        // The bytes are in network order and are joined by shifts, so the host's byte order plays
        // no part: 0x20 and 0x01 give 0x2001.
        words[i] = ((unsigned)b[2 * i] << 8) | b[2 * i + 1];
    }
    // the longest run of two or more zero groups (the first of equal runs)
    int bestBase = -1, bestLen = 0, curBase = -1, curLen = 0;
    for (int i = 0; i < 8; i++)
    {
        if (words[i] == 0)
        {
            if (curBase < 0)
            {
                curBase = i;
                curLen = 1;
            }
            else
            {
                curLen++;
            }
        }
        else if (curBase >= 0)
        {
            // Strictly greater keeps the first of equal runs: 2001:db8:0:0:1:0:0:1 has runs of
            // length 2 at groups 2 and 5, so bestBase stays 2 and the text is 2001:db8::1:0:0:1.
            if (curLen > bestLen)
            {
                bestBase = curBase;
                bestLen = curLen;
            }
            curBase = -1;
        }
    }
    // A run that reaches the last group is not closed inside the loop, so it is compared here.
    if (curBase >= 0 && curLen > bestLen)
    {
        bestBase = curBase;
        bestLen = curLen;
    }
    if (bestLen < 2)
    {
        bestBase = -1;
    }
    char tmp[64];
    char* tp = tmp;
    for (int i = 0; i < 8; i++)
    {
        if (bestBase >= 0 && i >= bestBase && i < bestBase + bestLen)
        {
            // The run writes one colon; the second comes from the group after it or, for a run
            // that reaches the end, from the check after the loop. fe80 and seven zero groups give
            // "fe80:" here and "fe80::" there.
            if (i == bestBase)
            {
                *tp++ = ':';
            }
            continue;
        }
        if (i != 0)
        {
            *tp++ = ':';
        }
        // Five leading zero groups and then ffff mark an IPv4 address in the last four bytes: with
        // words[6] 0x0a00 and words[7] 0x0001 the text ends as ::ffff:10.0.0.1. Exactly six
        // leading zero groups are printed the same way.
        bool embeddedV4 =
            i == 6 && bestBase == 0 &&
            (bestLen == 6 || (bestLen == 7 && words[7] != 0x0001) || (bestLen == 5 && words[5] == 0xffff));
        if (embeddedV4)
        {
            tp += sprintf(tp, "%u.%u.%u.%u", b[12], b[13], b[14], b[15]);
            break;
        }
        tp += sprintf(tp, "%x", words[i]);
    }
    if (bestBase >= 0 && bestBase + bestLen == 8)
    {
        *tp++ = ':';
    }
    *tp = '\0';
    // tmp holds the longest form, eight groups of four digits with seven colons, or 39 characters.
    // dst is written only when the text and its terminator fit.
    if (strlen(tmp) + 1 > size)
    {
        return nullptr;
    }
    strcpy(dst, tmp);
    return dst;
}

// Adds to errorMessage without clearing it, so the texts of several addresses can pile up. Outside
// the Unix-domain branch, conn->whichhost must be a valid index into connhost.
void connectFailureMessage(pg_conn* conn, int errorno)
{
    char sebuf[256];
    // No server was reached at this address: the client could not establish the connection. The
    // next address starts with a clean state, so this one stays only when every address failed.
    snprintf(conn->last_sqlstate, sizeof(conn->last_sqlstate), "%s", "08001");
    // With a proxy the socket goes to the proxy, so the Unix-domain hint is not given even if
    // raddr holds such an address.
    if (conn->raddr.addr.ss_family == AF_UNIX && !pqProxyInUse(conn))
    {
        char service[128] = "";
        const struct sockaddr_un* un = (const struct sockaddr_un*)&conn->raddr.addr;
        snprintf(service, sizeof(service), "%s", un->sun_path);
        appendPQExpBuffer(&conn->errorMessage,
                          "could not connect to server: %s\n"
                          "\tIs the server running locally and accepting\n"
                          "\tconnections on Unix domain socket \"%s\"?\n",
                          pqStrerror(errorno, sebuf, sizeof(sebuf)), service);
        return;
    }
    const pg_conn_host* ch = &conn->connhost[conn->whichhost];
    const char* displayed_host = ch->type == CHT_HOST_ADDRESS ? ch->hostaddr : ch->host;
    if (displayed_host == nullptr)
    {
        displayed_host = "";
    }
    const char* displayed_port = (ch->port && ch->port[0]) ? ch->port : DEF_PGPORT_STR;
    char host_addr[64];
    if (ch->type == CHT_HOST_ADDRESS)
    {
        snprintf(host_addr, sizeof(host_addr), "%s", ch->hostaddr);
    }
    else if (conn->raddr.addr.ss_family == AF_INET)
    {
        if (pg_inet_net_ntop(AF_INET, &((struct sockaddr_in*)&conn->raddr.addr)->sin_addr.s_addr, 32, host_addr,
                             sizeof(host_addr)) == nullptr)
        {
            strcpy(host_addr, "???");
        }
    }
    else if (conn->raddr.addr.ss_family == AF_INET6)
    {
        if (pg_inet_net_ntop(AF_INET6, &((struct sockaddr_in6*)&conn->raddr.addr)->sin6_addr.s6_addr, 128, host_addr,
                             sizeof(host_addr)) == nullptr)
        {
            strcpy(host_addr, "???");
        }
    }
    else
    {
        strcpy(host_addr, "???");
    }
    if (ch->type != CHT_HOST_ADDRESS && strcmp(displayed_host, host_addr) != 0)
    {
        appendPQExpBuffer(&conn->errorMessage,
                          "could not connect to server: %s\n"
                          "\tIs the server running on host \"%s\" (%s) and accepting\n"
                          "\tTCP/IP connections on port %s?\n",
                          pqStrerror(errorno, sebuf, sizeof(sebuf)), displayed_host, host_addr, displayed_port);
    }
    else
    {
        appendPQExpBuffer(&conn->errorMessage,
                          "could not connect to server: %s\n"
                          "\tIs the server running on host \"%s\" and accepting\n"
                          "\tTCP/IP connections on port %s?\n",
                          pqStrerror(errorno, sebuf, sizeof(sebuf)), displayed_host, displayed_port);
    }
}

// ---------------------------------------------------------------- socket options

bool pqParseIntOption(const char* in_text, int* out_value)
{
    char* end = nullptr;
    // A successful strtol does not clear errno, so a leftover value would make a good number look
    // bad.
    errno = 0;
    long v = strtol(in_text, &end, 10);
    // The whole text must be a number in the 32-bit range: "", "10s" and "3000000000" are refused.
    // *out_value is written only on success, which lets callers preset a default.
    if (end == in_text || *end != '\0' || errno != 0 || v > INT32_MAX || v < INT32_MIN)
    {
        return false;
    }
    *out_value = (int)v;
    return true;
}

static bool setSockInt(pg_conn* conn, int in_level, int in_option, const char* in_name, int in_value)
{
    if (setsockopt(conn->sock, in_level, in_option, &in_value, sizeof(in_value)) < 0)
    {
        char sebuf[256];
        appendPQExpBuffer(&conn->errorMessage, "setsockopt(%s) failed: %s\n", in_name,
                          pqStrerror(errno, sebuf, sizeof(sebuf)));
        return false;
    }
    return true;
}

// in_text must not be null; useKeepalives checks that before each call. A negative number becomes
// 0 and is not refused.
static bool keepaliveValue(pg_conn* conn, const char* in_text, const char* in_what, int* out_value)
{
    if (!pqParseIntOption(in_text, out_value))
    {
        appendPQExpBuffer(&conn->errorMessage, "%s parameter must be an integer\n", in_what);
        return false;
    }
    if (*out_value < 0)
    {
        *out_value = 0;
    }
    return true;
}

// Unset counts as on. An explicit 0 returns true at once and so skips the three timing options
// too; any other integer, even -1, turns keepalives on.
static bool useKeepalives(pg_conn* conn)
{
    int on = 1;
    if (conn->keepalives != nullptr && conn->keepalives[0] != '\0')
    {
        if (!pqParseIntOption(conn->keepalives, &on))
        {
            appendPQExpBufferStr(&conn->errorMessage, "keepalives parameter must be an integer\n");
            return false;
        }
    }
    if (on == 0)
    {
        return true;
    }
    if (!setSockInt(conn, SOL_SOCKET, SO_KEEPALIVE, "SO_KEEPALIVE", 1))
    {
        return false;
    }
    int v;
    // Unset or empty leaves the system's own setting in place, here and for the two options below.
    if (conn->keepalives_idle && conn->keepalives_idle[0])
    {
        if (!keepaliveValue(conn, conn->keepalives_idle, "keepalives_idle", &v) ||
            !setSockInt(conn, IPPROTO_TCP, TCP_KEEPIDLE, "TCP_KEEPALIVE", v))
        {
            return false;
        }
    }
    if (conn->keepalives_interval && conn->keepalives_interval[0])
    {
        if (!keepaliveValue(conn, conn->keepalives_interval, "keepalives_interval", &v) ||
            !setSockInt(conn, IPPROTO_TCP, TCP_KEEPINTVL, "TCP_KEEPINTVL", v))
        {
            return false;
        }
    }
    if (conn->keepalives_count && conn->keepalives_count[0])
    {
        if (!keepaliveValue(conn, conn->keepalives_count, "keepalives_count", &v) ||
            !setSockInt(conn, IPPROTO_TCP, TCP_KEEPCNT, "TCP_KEEPCNT", v))
        {
            return false;
        }
    }
    return true;
}

// Stops at the first option that fails and returns false with the socket still open.
bool pqSetSocketOptions(pg_conn* conn, int in_family)
{
    char sebuf[256];
    // TCP_NODELAY belongs to TCP, so Unix-domain sockets are left out. It keeps small messages
    // from being held back to be merged with later ones.
    if (in_family != AF_UNIX)
    {
        int on = 1;
        if (setsockopt(conn->sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) < 0)
        {
            appendPQExpBuffer(&conn->errorMessage, "could not set socket to TCP no delay mode: %s\n",
                              pqStrerror(errno, sebuf, sizeof(sebuf)));
            return false;
        }
    }
    // Nonblocking mode lets the connect wait with a deadline and not hang inside a socket call.
    if (!pg_set_noblock(conn->sock))
    {
        appendPQExpBuffer(&conn->errorMessage, "could not set socket to nonblocking mode: %s\n",
                          pqStrerror(errno, sebuf, sizeof(sebuf)));
        return false;
    }
    // Without close-on-exec, a program started by this process would inherit the connection's
    // socket.
    if (fcntl(conn->sock, F_SETFD, FD_CLOEXEC) == -1)
    {
        appendPQExpBuffer(&conn->errorMessage, "could not set socket to close-on-exec mode: %s\n",
                          pqStrerror(errno, sebuf, sizeof(sebuf)));
        return false;
    }
    return in_family == AF_UNIX || useKeepalives(conn);
}

// conn->addrlist is overwritten without being freed, so an earlier list has to be released first.
// On success it holds at least one entry.
bool pqResolveHost(pg_conn* conn, const pg_conn_host* ch)
{
    char portstr[16];
    // Stays in force when the port is absent or empty; "0" and "65536" are refused below.
    int thisport = DEF_PGPORT;
    if (ch->port != nullptr && ch->port[0] != '\0')
    {
        if (!pqParseIntOption(ch->port, &thisport) || thisport < 1 || thisport > 65535)
        {
            appendPQExpBuffer(&conn->errorMessage, "invalid port number: \"%s\"\n", ch->port);
            return false;
        }
    }
    snprintf(portstr, sizeof(portstr), "%d", thisport);

    struct addrinfo hint;
    memset(&hint, 0, sizeof(hint));
    hint.ai_socktype = SOCK_STREAM;
    hint.ai_family = AF_UNSPEC;
    int ret;
    switch (ch->type)
    {
    case CHT_HOST_NAME:
        ret = getaddrinfo(ch->host, portstr, &hint, &conn->addrlist);
        if (ret || !conn->addrlist)
        {
            appendPQExpBuffer(&conn->errorMessage, "could not translate host name \"%s\" to address: %s\n", ch->host,
                              gai_strerror(ret));
            snprintf(conn->last_sqlstate, sizeof(conn->last_sqlstate), "%s", "08001");
            conn->addrlist = nullptr;
            return false;
        }
        break;
    case CHT_HOST_ADDRESS:
        // AI_NUMERICHOST rules out a name lookup, so a text that is not a numeric address fails at
        // once.
        hint.ai_flags = AI_NUMERICHOST;
        ret = getaddrinfo(ch->hostaddr, portstr, &hint, &conn->addrlist);
        if (ret || !conn->addrlist)
        {
            appendPQExpBuffer(&conn->errorMessage, "could not parse network address \"%s\": %s\n", ch->hostaddr,
                              gai_strerror(ret));
            conn->addrlist = nullptr;
            return false;
        }
        break;
    case CHT_UNIX_SOCKET:
    {
        // The 64 extra bytes mean that even a path cut by snprintf is long enough to fail the
        // length check. With no host and port 5432 the path is "/tmp/.s.PGSQL.5432".
        char path[UNIXSOCK_PATH_BUFLEN + 64];
        const char* dir = (ch->host && ch->host[0]) ? ch->host : "/tmp";
        snprintf(path, sizeof(path), "%s/.s.PGSQL.%d", dir, thisport);
        // Has to come before the strcpy into sun_path, which has no bound of its own.
        if (strlen(path) >= UNIXSOCK_PATH_BUFLEN)
        {
            appendPQExpBuffer(&conn->errorMessage, "Unix-domain socket path \"%s\" is too long (maximum %d bytes)\n",
                              path, (int)(UNIXSOCK_PATH_BUFLEN - 1));
            return false;
        }
        // one entry made here; release_conn_addrinfo frees it by its family
        struct addrinfo* ai = (struct addrinfo*)calloc(1, sizeof(struct addrinfo) + sizeof(struct sockaddr_un));
        if (ai == nullptr)
        {
            appendPQExpBufferStr(&conn->errorMessage, "out of memory\n");
            return false;
        }
        // The address lies right behind the addrinfo in the same block, so one free releases both.
        // calloc left ai_next null, which ends the list after this entry.
        struct sockaddr_un* un = (struct sockaddr_un*)(ai + 1);
        un->sun_family = AF_UNIX;
        strcpy(un->sun_path, path);
        ai->ai_family = AF_UNIX;
        ai->ai_socktype = SOCK_STREAM;
        ai->ai_addr = (struct sockaddr*)un;
        ai->ai_addrlen = sizeof(struct sockaddr_un);
        conn->addrlist = ai;
        conn->addrlist_family = AF_UNIX;
        break;
    }
    }
    if (ch->type != CHT_UNIX_SOCKET)
    {
        conn->addrlist_family = AF_UNSPEC;
    }

    if (pqProxyInUse(conn))
    {
        // the server's own address is known to the client; the sockets go to the proxy
        memcpy(&conn->raddr.addr, conn->addrlist->ai_addr, conn->addrlist->ai_addrlen);
        conn->raddr.salen = conn->addrlist->ai_addrlen;
        // The server's list can go now that raddr has its address. This also resets
        // addrlist_family to AF_UNSPEC, so that the proxy's list goes to freeaddrinfo later even
        // if the server's entry was a Unix-domain one.
        release_conn_addrinfo(conn);
        struct addrinfo* proxylist = nullptr;
        memset(&hint, 0, sizeof(hint));
        hint.ai_socktype = SOCK_STREAM;
        hint.ai_family = AF_UNSPEC;
        int proxyport = 0;
        if (conn->proxyport == nullptr || !pqParseIntOption(conn->proxyport, &proxyport) || proxyport < 1 ||
            proxyport > 65535)
        {
            appendPQExpBuffer(&conn->errorMessage, "invalid proxy port number: \"%s\"\n",
                              conn->proxyport ? conn->proxyport : "");
            return false;
        }
        snprintf(portstr, sizeof(portstr), "%d", proxyport);
        int rc = getaddrinfo(conn->proxyhost, portstr, &hint, &proxylist);
        if (rc != 0 || proxylist == nullptr)
        {
            appendPQExpBuffer(&conn->errorMessage, "could not translate proxy host name \"%s\" to address: %s\n",
                              conn->proxyhost, rc != 0 ? gai_strerror(rc) : "no address");
            return false;
        }
        conn->addrlist = proxylist;
    }
    return true;
}

// Compares the name of the user at the other end of the socket with conn->requirepeer, which must
// not be null. The user ID comes from the kernel and not from anything the server sends.
bool pqCheckRequirePeer(pg_conn* conn)
{
    char sebuf[256];
    struct ucred peercred;
    socklen_t so_len = sizeof(peercred);
    if (getsockopt(conn->sock, SOL_SOCKET, SO_PEERCRED, &peercred, &so_len) != 0 || so_len != sizeof(peercred))
    {
        appendPQExpBuffer(&conn->errorMessage, "could not get peer credentials: %s\n",
                          pqStrerror(errno, sebuf, sizeof(sebuf)));
        return false;
    }
    char pwdbuf[8192];
    struct passwd pass_buf;
    struct passwd* pass = nullptr;
    int passerr = pqGetpwuid(peercred.uid, &pass_buf, pwdbuf, sizeof(pwdbuf), &pass);
    // A null pass with passerr 0 means that the lookup worked but found no such user; a nonzero
    // passerr is the error itself.
    if (pass == nullptr)
    {
        if (passerr != 0)
        {
            appendPQExpBuffer(&conn->errorMessage, "could not look up local user ID %d: %s\n", (int)peercred.uid,
                              pqStrerror(passerr, sebuf, sizeof(sebuf)));
        }
        else
        {
            appendPQExpBuffer(&conn->errorMessage, "local user with ID %d does not exist\n", (int)peercred.uid);
        }
        return false;
    }
    // The names must match exactly, including case. pw_name may point into pwdbuf, so it must not
    // be kept after the function returns.
    if (strcmp(conn->requirepeer, pass->pw_name) != 0)
    {
        appendPQExpBuffer(&conn->errorMessage, "requirepeer specifies \"%s\", but actual peer user name is \"%s\"\n",
                          conn->requirepeer, pass->pw_name);
        return false;
    }
    return true;
}
