// Connection establishment: the connection record, the non-blocking connect
// state machine over several hosts and addresses, socket options, the TLS
// request and the hand-off to authentication.

#include "PQClientInternal.h"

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

#define PGINVALID_SOCKET (-1)

static void defaultNoticeReceiverHook(void* arg, const pg_result* res)
{
    defaultNoticeReceiver(arg, res);
}

pg_conn* makeEmptyPGconn(void)
{
    pg_conn* conn = (pg_conn*)calloc(1, sizeof(pg_conn));
    if (conn == NULL)
    {
        return NULL;
    }
    conn->noticeHooks.noticeRec = defaultNoticeReceiverHook;
    conn->noticeHooks.noticeProc = defaultNoticeProcessor;
    conn->status = CONNECTION_BAD;
    conn->asyncStatus = COMMAND_IDLE;
    conn->xactStatus = TRANS_IDLE;
    conn->options_valid = false;
    conn->client_encoding = PG_SQL_ASCII;
    conn->std_strings = false;
    conn->verbosity = 1;
    conn->show_context = 1;
    conn->sock = PGINVALID_SOCKET;
    conn->whichhost = -1;
    conn->pversion = PG_PROTOCOL(3, 0);
    conn->setenv_state = SETENV_IDLE;

    conn->inBufSize = 16 * 1024;
    conn->inBuffer = (char*)malloc(conn->inBufSize);
    conn->outBufSize = 16 * 1024;
    conn->outBuffer = (char*)malloc(conn->outBufSize);
    conn->rowBufLen = 32;
    conn->rowBuf = (PGdataValue*)malloc(conn->rowBufLen * sizeof(PGdataValue));
    initPQExpBuffer(&conn->errorMessage);
    initPQExpBuffer(&conn->workBuffer);
    if (conn->inBuffer == NULL || conn->outBuffer == NULL || conn->rowBuf == NULL ||
        PQExpBufferBroken(&conn->errorMessage) || PQExpBufferBroken(&conn->workBuffer))
    {
        freePGconn(conn);
        return NULL;
    }
    return conn;
}

static void freeOptionFields(pg_conn* conn)
{
    char** fields[] = {
        &conn->pghost,          &conn->pghostaddr,       &conn->pgport,
        &conn->pgtty,           &conn->connect_timeout,  &conn->client_encoding_initial,
        &conn->pgoptions,       &conn->client_protocol_version, &conn->appname,
        &conn->fbappname,       &conn->dbName,           &conn->replication,
        &conn->pguser,          &conn->pgpass,           &conn->pgpassfile,
        &conn->keepalives,      &conn->keepalives_idle,  &conn->keepalives_interval,
        &conn->keepalives_count, &conn->sslmode,         &conn->sslcompression,
        &conn->sslkey,          &conn->sslcert,          &conn->sslrootcert,
        &conn->sslcrl,          &conn->requirepeer,      &conn->ssldefaultrootcert,
        &conn->proxyhost,       &conn->proxyport,        &conn->proxyauthtype,
        &conn->proxycredentials, &conn->min_tls,         &conn->driver_version,
        &conn->os_version,      &conn->plugin_name,      &conn->target_session_attrs,
    };
    for (char** field : fields)
    {
        if (*field != NULL && (field == &conn->pgpass || field == &conn->proxycredentials))
        {
            explicit_bzero(*field, strlen(*field));
        }
        free(*field);
        *field = NULL;
    }
}

void freePGconn(pg_conn* conn)
{
    for (int i = 0; i < conn->nconnhost && conn->connhost; i++)
    {
        free(conn->connhost[i].host);
        free(conn->connhost[i].hostaddr);
        free(conn->connhost[i].port);
        if (conn->connhost[i].password != NULL)
        {
            explicit_bzero(conn->connhost[i].password, strlen(conn->connhost[i].password));
            free(conn->connhost[i].password);
        }
    }
    free(conn->connhost);
    freeOptionFields(conn);
    free(conn->last_query);
    free(conn->inBuffer);
    free(conn->outBuffer);
    free(conn->rowBuf);
    termPQExpBuffer(&conn->errorMessage);
    termPQExpBuffer(&conn->workBuffer);
    free(conn);
}

void pqDropConnection(pg_conn* conn, bool flushInput)
{
    pqsecure_close(conn);
    if (conn->sock != PGINVALID_SOCKET)
    {
        close(conn->sock);
    }
    conn->sock = PGINVALID_SOCKET;
    if (flushInput)
    {
        conn->inStart = conn->inCursor = conn->inEnd = 0;
    }
    conn->outCount = 0;
    if (conn->sasl_state)
    {
        pg_fe_free_sasl_state(conn);
    }
}

void pqDropServerData(pg_conn* conn)
{
    pgNotify* notify = conn->notifyHead;
    while (notify != NULL)
    {
        pgNotify* prev = notify;
        notify = notify->next;
        free(prev);
    }
    conn->notifyHead = conn->notifyTail = NULL;
    pgParameterStatus* pstatus = conn->pstatus;
    while (pstatus != NULL)
    {
        pgParameterStatus* prev = pstatus;
        pstatus = pstatus->next;
        free(prev);
    }
    conn->pstatus = NULL;
    conn->client_encoding = PG_SQL_ASCII;
    conn->std_strings = false;
    conn->sversion = 0;
    conn->last_sqlstate[0] = '\0';
    conn->auth_req_received = false;
    conn->password_needed = false;
    conn->be_pid = 0;
    conn->be_key = 0;
}

void release_conn_addrinfo(pg_conn* conn)
{
    if (conn->addrlist)
    {
        // a Unix-domain entry is built by hand, not by the resolver
        if (conn->addrlist_family == AF_UNIX)
        {
            free(conn->addrlist);
        }
        else
        {
            freeaddrinfo(conn->addrlist);
        }
        conn->addrlist = NULL;
    }
    conn->addrlist_family = AF_UNSPEC;
    conn->addr_cur = NULL;
}

int pqPacketSend(pg_conn* conn, char pack_type, const void* buf, size_t buf_len)
{
    if (pqPutMsgStart(pack_type, true, conn))
    {
        return -1;
    }
    if (pqPutMsgBytes(buf, buf_len, conn))
    {
        return -1;
    }
    if (pqPutMsgEnd(conn))
    {
        return -1;
    }
    if (pqFlush(conn))
    {
        return -1;
    }
    return 0;
}

int pqConnectTimeoutSeconds(const pg_conn* conn)
{
    if (conn->connect_timeout == NULL || conn->connect_timeout[0] == '\0')
    {
        return 0;
    }
    char* end = NULL;
    errno = 0;
    long v = strtol(conn->connect_timeout, &end, 10);
    if (errno != 0 || end == conn->connect_timeout || v <= 0)
    {
        return 0;
    }
    if (v > 24 * 3600 * 365)
    {
        v = 24 * 3600 * 365;
    }
    if (v == 1)
    {
        v = 2; // one second could expire at once when the clock ticks over
    }
    return (int)v;
}

static bool proxyInUse(const pg_conn* conn)
{
    return conn->proxyhost != NULL && conn->proxyhost[0] != '\0';
}

// ---------------------------------------------------------------- address text

char* pg_inet_net_ntop(int af, const void* src, int bits, char* dst, size_t size)
{
    (void)bits;
    if (af == AF_INET)
    {
        const unsigned char* b = (const unsigned char*)src;
        int n = snprintf(dst, size, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
        if (n < 0 || (size_t)n >= size)
        {
            return NULL;
        }
        return dst;
    }
    if (af != AF_INET6)
    {
        return NULL;
    }
    const unsigned char* b = (const unsigned char*)src;
    unsigned int words[8];
    for (int i = 0; i < 8; i++)
    {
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
            if (curLen > bestLen)
            {
                bestBase = curBase;
                bestLen = curLen;
            }
            curBase = -1;
        }
    }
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
        bool embeddedV4 = i == 6 && bestBase == 0 &&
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
    if (strlen(tmp) + 1 > size)
    {
        return NULL;
    }
    strcpy(dst, tmp);
    return dst;
}

static void connectFailureMessage(pg_conn* conn, int errorno)
{
    char sebuf[256];
    if (conn->raddr.addr.ss_family == AF_UNIX && !proxyInUse(conn))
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
    if (displayed_host == NULL)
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
                          sizeof(host_addr)) == NULL)
        {
            strcpy(host_addr, "???");
        }
    }
    else if (conn->raddr.addr.ss_family == AF_INET6)
    {
        if (pg_inet_net_ntop(AF_INET6, &((struct sockaddr_in6*)&conn->raddr.addr)->sin6_addr.s6_addr, 128, host_addr,
                          sizeof(host_addr)) == NULL)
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

static bool parseIntOption(const char* in_text, int* out_value)
{
    char* end = NULL;
    errno = 0;
    long v = strtol(in_text, &end, 10);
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

static bool keepaliveValue(pg_conn* conn, const char* in_text, const char* in_what, int* out_value)
{
    if (!parseIntOption(in_text, out_value))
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

static bool useKeepalives(pg_conn* conn)
{
    int on = 1;
    if (conn->keepalives != NULL && conn->keepalives[0] != '\0')
    {
        if (!parseIntOption(conn->keepalives, &on))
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

// ---------------------------------------------------------------- public entry points

pg_conn* PQconnectStartParams(const char* const* keywords, const char* const* values, int expand_dbname)
{
    (void)expand_dbname; // a database name never redirects the connection
    pg_conn* conn = makeEmptyPGconn();
    if (conn == NULL)
    {
        return NULL;
    }
    PQconninfoOption* connOptions = conninfo_array_parse(keywords, values, &conn->errorMessage, true, 0);
    if (connOptions == NULL)
    {
        conn->status = CONNECTION_BAD;
        return conn;
    }
    if (!fillPGconn(conn, connOptions))
    {
        PQconninfoFree(connOptions);
        conn->status = CONNECTION_BAD;
        return conn;
    }
    PQconninfoFree(connOptions);
    if (!connectOptions2(conn))
    {
        return conn;
    }
    if (!connectDBStart(conn))
    {
        conn->status = CONNECTION_BAD;
    }
    return conn;
}

pg_conn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expand_dbname)
{
    pg_conn* conn = PQconnectStartParams(keywords, values, expand_dbname);
    if (conn && conn->status != CONNECTION_BAD)
    {
        (void)connectDBComplete(conn);
    }
    return conn;
}

int connectDBStart(pg_conn* conn)
{
    if (!conn)
    {
        return 0;
    }
    if (!conn->options_valid)
    {
        goto connect_errReturn;
    }
    conn->inStart = conn->inCursor = conn->inEnd = 0;
    conn->outCount = 0;
    resetPQExpBuffer(&conn->errorMessage);
    conn->whichhost = -1;
    conn->try_next_addr = false;
    conn->try_next_host = true;
    conn->status = CONNECTION_NEEDED;
    if (PQconnectPoll(conn) == POLLING_WRITING)
    {
        return 1;
    }

connect_errReturn:
    pqDropConnection(conn, true);
    conn->status = CONNECTION_BAD;
    return 0;
}

int connectDBComplete(pg_conn* conn)
{
    PollingStatusType flag = POLLING_WRITING;
    time_t finish_time = (time_t)-1;
    int timeout = 0;
    int last_whichhost = -2;
    struct addrinfo* last_addr_cur = NULL;

    if (conn == NULL || conn->status == CONNECTION_BAD)
    {
        return 0;
    }
    timeout = pqConnectTimeoutSeconds(conn);

    for (;;)
    {
        int ret = 0;
        if (timeout > 0 && (conn->whichhost != last_whichhost || conn->addr_cur != last_addr_cur))
        {
            finish_time = time(NULL) + timeout;
            last_whichhost = conn->whichhost;
            last_addr_cur = conn->addr_cur;
        }
        switch (flag)
        {
        case POLLING_OK:
            resetPQExpBuffer(&conn->errorMessage);
            return 1;
        case POLLING_READING:
            ret = pqWaitTimed(1, 0, conn, finish_time);
            if (ret == -1)
            {
                conn->status = CONNECTION_BAD;
                return 0;
            }
            break;
        case POLLING_WRITING:
            ret = pqWaitTimed(0, 1, conn, finish_time);
            if (ret == -1)
            {
                conn->status = CONNECTION_BAD;
                return 0;
            }
            break;
        default:
            conn->status = CONNECTION_BAD;
            return 0;
        }
        if (ret == 1)
        {
            // this address ran out of time: go on to the next one
            conn->try_next_addr = true;
            conn->status = CONNECTION_NEEDED;
        }
        flag = PQconnectPoll(conn);
    }
}

// ---------------------------------------------------------------- the state machine

static bool resolveHost(pg_conn* conn, pg_conn_host* ch)
{
    char portstr[16];
    int thisport = DEF_PGPORT;
    if (ch->port != NULL && ch->port[0] != '\0')
    {
        if (!parseIntOption(ch->port, &thisport) || thisport < 1 || thisport > 65535)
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
            appendPQExpBuffer(&conn->errorMessage, "could not translate host name \"%s\" to address: %s\n",
                              ch->host, gai_strerror(ret));
            conn->addrlist = NULL;
            return false;
        }
        break;
    case CHT_HOST_ADDRESS:
        hint.ai_flags = AI_NUMERICHOST;
        ret = getaddrinfo(ch->hostaddr, portstr, &hint, &conn->addrlist);
        if (ret || !conn->addrlist)
        {
            appendPQExpBuffer(&conn->errorMessage, "could not parse network address \"%s\": %s\n", ch->hostaddr,
                              gai_strerror(ret));
            conn->addrlist = NULL;
            return false;
        }
        break;
    case CHT_UNIX_SOCKET:
    {
        char path[UNIXSOCK_PATH_BUFLEN + 64];
        const char* dir = (ch->host && ch->host[0]) ? ch->host : "/tmp";
        snprintf(path, sizeof(path), "%s/.s.PGSQL.%d", dir, thisport);
        if (strlen(path) >= UNIXSOCK_PATH_BUFLEN)
        {
            appendPQExpBuffer(&conn->errorMessage,
                              "Unix-domain socket path \"%s\" is too long (maximum %d bytes)\n", path,
                              (int)(UNIXSOCK_PATH_BUFLEN - 1));
            return false;
        }
        // one entry made here; release_conn_addrinfo frees it by its family
        struct addrinfo* ai = (struct addrinfo*)calloc(1, sizeof(struct addrinfo) + sizeof(struct sockaddr_un));
        if (ai == NULL)
        {
            appendPQExpBufferStr(&conn->errorMessage, "out of memory\n");
            return false;
        }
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

    if (proxyInUse(conn))
    {
        // the server's own address is known to the client; the sockets go to the proxy
        memcpy(&conn->raddr.addr, conn->addrlist->ai_addr, conn->addrlist->ai_addrlen);
        conn->raddr.salen = conn->addrlist->ai_addrlen;
        release_conn_addrinfo(conn);
        struct addrinfo* proxylist = NULL;
        memset(&hint, 0, sizeof(hint));
        hint.ai_socktype = SOCK_STREAM;
        hint.ai_family = AF_UNSPEC;
        int proxyport = 0;
        if (conn->proxyport == NULL || !parseIntOption(conn->proxyport, &proxyport) || proxyport < 1 ||
            proxyport > 65535)
        {
            appendPQExpBuffer(&conn->errorMessage, "invalid proxy port number: \"%s\"\n",
                              conn->proxyport ? conn->proxyport : "");
            return false;
        }
        snprintf(portstr, sizeof(portstr), "%d", proxyport);
        if (getaddrinfo(conn->proxyhost, portstr, &hint, &proxylist) != 0)
        {
            proxylist = NULL;
        }
        conn->addrlist = proxylist;
        if (proxylist == NULL)
        {
            return false;
        }
    }
    return true;
}

static void newConnectionSameAddress(pg_conn* conn)
{
    pqDropConnection(conn, true);
    pqDropServerData(conn);
    conn->asyncStatus = COMMAND_IDLE;
    conn->xactStatus = TRANS_IDLE;
    pqClearAsyncResult(conn);
    conn->status = CONNECTION_NEEDED;
}

static void resetForNewAttempt(pg_conn* conn)
{
    conn->pversion = PG_PROTOCOL(3, 0);
    conn->send_appname = !conn->retried_without_appname;
    conn->allow_ssl_try = conn->sslmode[0] != 'd';
    conn->wait_ssl_try = conn->sslmode[0] == 'a';
    newConnectionSameAddress(conn);
}

static void freeAddrList(pg_conn* conn)
{
    release_conn_addrinfo(conn);
}

static PollingStatusType readPendingInput(pg_conn* conn, bool* out_return)
{
    *out_return = false;
    int n = pqReadData(conn);
    if (n < 0)
    {
        *out_return = true;
        conn->status = CONNECTION_BAD;
        return POLLING_FAILED;
    }
    if (n == 0)
    {
        *out_return = true;
        return POLLING_READING;
    }
    return POLLING_OK;
}

static bool checkPeer(pg_conn* conn)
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
    struct passwd* pass = NULL;
    int passerr = pqGetpwuid(peercred.uid, &pass_buf, pwdbuf, sizeof(pwdbuf), &pass);
    if (pass == NULL)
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
    if (strcmp(conn->requirepeer, pass->pw_name) != 0)
    {
        appendPQExpBuffer(&conn->errorMessage, "requirepeer specifies \"%s\", but actual peer user name is \"%s\"\n",
                          conn->requirepeer, pass->pw_name);
        return false;
    }
    return true;
}

PollingStatusType PQconnectPoll(pg_conn* conn)
{
    bool reset_connection_state_machine = false;
    bool need_new_connection = false;
    char sebuf[256];
    int optval;

    if (conn == NULL)
    {
        return POLLING_FAILED;
    }

    switch (conn->status)
    {
    case CONNECTION_BAD:
        return POLLING_FAILED;
    case CONNECTION_OK:
        return POLLING_OK;
    case CONNECTION_AWAITING_RESPONSE:
    case CONNECTION_AUTH_OK:
    case CONNECTION_CHECK_WRITABLE:
    case CONNECTION_CONSUME:
    {
        bool ret;
        PollingStatusType st = readPendingInput(conn, &ret);
        if (ret)
        {
            if (st == POLLING_FAILED)
            {
                goto error_return;
            }
            return st;
        }
        break;
    }
    case CONNECTION_NEEDED:
    case CONNECTION_STARTED:
    case CONNECTION_MADE:
    case CONNECTION_SSL_STARTUP:
    case CONNECTION_SETENV:
        break;
    default:
        appendPQExpBufferStr(&conn->errorMessage,
                             "invalid connection state, probably indicative of memory corruption\n");
        goto error_return;
    }

keep_going:
    if (conn->try_next_addr)
    {
        if (conn->addr_cur && conn->addr_cur->ai_next)
        {
            conn->addr_cur = conn->addr_cur->ai_next;
            reset_connection_state_machine = true;
        }
        else
        {
            conn->try_next_host = true;
        }
        conn->try_next_addr = false;
    }

    if (conn->try_next_host)
    {
        if (conn->whichhost + 1 >= conn->nconnhost)
        {
            goto error_return;
        }
        conn->whichhost++;
        freeAddrList(conn);
        conn->try_next_host = false;
        pg_conn_host* ch = &conn->connhost[conn->whichhost];
        if (!resolveHost(conn, ch))
        {
            freeAddrList(conn);
            conn->try_next_host = true;
            goto keep_going;
        }
        conn->addr_cur = conn->addrlist;
        reset_connection_state_machine = true;
        conn->try_next_host = false;
    }

    if (reset_connection_state_machine)
    {
        conn->retried_without_appname = false;
        resetForNewAttempt(conn);
        reset_connection_state_machine = false;
        need_new_connection = true;
    }

    if (need_new_connection)
    {
        newConnectionSameAddress(conn);
        conn->send_appname = !conn->retried_without_appname;
        need_new_connection = false;
    }

    switch (conn->status)
    {
    case CONNECTION_NEEDED:
    {
        struct addrinfo* addr_cur = conn->addr_cur;
        if (addr_cur == NULL)
        {
            conn->try_next_host = true;
            goto keep_going;
        }
        SockAddr* target = proxyInUse(conn) ? &conn->proxyaddr : &conn->raddr;
        memcpy(&target->addr, addr_cur->ai_addr, addr_cur->ai_addrlen);
        target->salen = addr_cur->ai_addrlen;

        conn->sock = socket(addr_cur->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (conn->sock == PGINVALID_SOCKET)
        {
            int saved = errno;
            if (addr_cur->ai_next != NULL || conn->whichhost + 1 < conn->nconnhost)
            {
                conn->try_next_addr = true;
                goto keep_going;
            }
            appendPQExpBuffer(&conn->errorMessage, "could not create socket: %s\n",
                              pqStrerror(saved, sebuf, sizeof(sebuf)));
            goto error_return;
        }
        if (addr_cur->ai_family != AF_UNIX)
        {
            int on = 1;
            if (setsockopt(conn->sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) < 0)
            {
                appendPQExpBuffer(&conn->errorMessage, "could not set socket to TCP no delay mode: %s\n",
                                  pqStrerror(errno, sebuf, sizeof(sebuf)));
                conn->try_next_addr = true;
                goto keep_going;
            }
        }
        if (!pg_set_noblock(conn->sock))
        {
            appendPQExpBuffer(&conn->errorMessage, "could not set socket to nonblocking mode: %s\n",
                              pqStrerror(errno, sebuf, sizeof(sebuf)));
            conn->try_next_addr = true;
            goto keep_going;
        }
        if (fcntl(conn->sock, F_SETFD, FD_CLOEXEC) == -1)
        {
            appendPQExpBuffer(&conn->errorMessage, "could not set socket to close-on-exec mode: %s\n",
                              pqStrerror(errno, sebuf, sizeof(sebuf)));
            conn->try_next_addr = true;
            goto keep_going;
        }
        if (addr_cur->ai_family != AF_UNIX && !useKeepalives(conn))
        {
            conn->try_next_addr = true;
            goto keep_going;
        }
        // this platform suppresses SIGPIPE per send (MSG_NOSIGNAL)
        conn->sigpipe_so = false;
        conn->sigpipe_flag = true;

        bool inProgress = false;
        time_t finish = (time_t)-1;
        int timeout = pqConnectTimeoutSeconds(conn);
        if (timeout > 0)
        {
            finish = time(NULL) + timeout;
        }
        int rc = connect_by_proxy(conn->sock, conn, target, &conn->errorMessage, finish, &inProgress);
        if (rc == 0)
        {
            conn->status = CONNECTION_STARTED;
            goto keep_going;
        }
        if (inProgress)
        {
            conn->status = CONNECTION_STARTED;
            return POLLING_WRITING;
        }
        if (!proxyInUse(conn))
        {
            connectFailureMessage(conn, errno);
        }
        conn->try_next_addr = true;
        goto keep_going;
    }

    case CONNECTION_STARTED:
    {
        socklen_t optlen = sizeof(optval);
        if (getsockopt(conn->sock, SOL_SOCKET, SO_ERROR, (char*)&optval, &optlen) == -1)
        {
            appendPQExpBuffer(&conn->errorMessage, "could not get socket error status: %s\n",
                              pqStrerror(errno, sebuf, sizeof(sebuf)));
            goto error_return;
        }
        if (optval != 0)
        {
            connectFailureMessage(conn, optval);
            conn->try_next_addr = true;
            goto keep_going;
        }
        conn->laddr.salen = sizeof(conn->laddr.addr);
        if (getsockname(conn->sock, (struct sockaddr*)&conn->laddr.addr, &conn->laddr.salen) < 0)
        {
            appendPQExpBuffer(&conn->errorMessage, "could not get client address from socket: %s\n",
                              pqStrerror(errno, sebuf, sizeof(sebuf)));
            goto error_return;
        }
        conn->status = CONNECTION_MADE;
        return POLLING_WRITING;
    }

    case CONNECTION_MADE:
    {
        bool unixSocket = conn->addr_cur && conn->addr_cur->ai_family == AF_UNIX;
        if (unixSocket && conn->requirepeer && conn->requirepeer[0])
        {
            if (!checkPeer(conn))
            {
                goto error_return;
            }
        }
        if (unixSocket)
        {
            conn->allow_ssl_try = false;
        }
        if (conn->allow_ssl_try && !conn->wait_ssl_try && !conn->ssl_in_use)
        {
            uint32_t pv = htonl(NEGOTIATE_SSL_CODE);
            if (pqPacketSend(conn, 0, &pv, sizeof(pv)) != 0)
            {
                appendPQExpBuffer(&conn->errorMessage, "could not send SSL negotiation packet: %s\n",
                                  pqStrerror(errno, sebuf, sizeof(sebuf)));
                goto error_return;
            }
            conn->status = CONNECTION_SSL_STARTUP;
            return POLLING_READING;
        }
        int packetlen;
        char* startpacket = PG_PROTOCOL_MAJOR(conn->pversion) >= 3
                                ? pqBuildStartupPacket3(conn, &packetlen, EnvironmentOptions)
                                : pqBuildStartupPacket2(conn, &packetlen, EnvironmentOptions);
        if (!startpacket)
        {
            appendPQExpBufferStr(&conn->errorMessage, "out of memory\n");
            goto error_return;
        }
        if (pqPacketSend(conn, 0, startpacket, packetlen) != 0)
        {
            appendPQExpBuffer(&conn->errorMessage, "could not send startup packet: %s\n",
                              pqStrerror(errno, sebuf, sizeof(sebuf)));
            free(startpacket);
            goto error_return;
        }
        free(startpacket);
        conn->status = CONNECTION_AWAITING_RESPONSE;
        return POLLING_READING;
    }

    case CONNECTION_SSL_STARTUP:
    {
        if (!conn->ssl_in_use)
        {
            char SSLok;
            // nothing may follow the answer byte before the handshake
            int rdresult = pqReadData(conn);
            if (rdresult < 0)
            {
                goto error_return;
            }
            conn->inCursor = conn->inStart;
            if (pqGetc(&SSLok, conn) < 0)
            {
                return POLLING_READING;
            }
            if (SSLok == 'S')
            {
                conn->inStart = conn->inCursor;
                if (conn->inEnd > conn->inStart)
                {
                    appendPQExpBufferStr(&conn->errorMessage,
                                         "received unencrypted data after SSL response\n");
                    goto error_return;
                }
                if (pqsecure_initialize(conn) != 0)
                {
                    goto error_return;
                }
            }
            else if (SSLok == 'N')
            {
                conn->inStart = conn->inCursor;
                if (conn->sslmode[0] == 'r' || conn->sslmode[0] == 'v')
                {
                    appendPQExpBufferStr(&conn->errorMessage,
                                         "Cannot enable SSL for the connection when connecting to a server that "
                                         "has not enabled SSL.\n");
                    goto error_return;
                }
                conn->allow_ssl_try = false;
                conn->status = CONNECTION_MADE;
                return POLLING_WRITING;
            }
            else if (SSLok == 'E')
            {
                // the server cannot handle the request: read its error below
                conn->status = CONNECTION_AWAITING_RESPONSE;
                goto keep_going;
            }
            else
            {
                appendPQExpBuffer(&conn->errorMessage, "received invalid response to SSL negotiation: %c\n",
                                  SSLok);
                goto error_return;
            }
        }
        PollingStatusType pollres = pqsecure_open_client(conn);
        if (pollres == POLLING_OK)
        {
            conn->status = CONNECTION_MADE;
            return POLLING_WRITING;
        }
        if (pollres == POLLING_FAILED)
        {
            // a failed handshake never falls back to a clear-text connection
            pqDropConnection(conn, true);
            goto error_return;
        }
        return pollres;
    }

    case CONNECTION_AWAITING_RESPONSE:
    {
        char beresp;
        int msgLength;
        int avail;
        int areq;

        conn->inCursor = conn->inStart;
        if (pqGetc(&beresp, conn))
        {
            return POLLING_READING;
        }
        if (!(beresp == 'R' || beresp == 'E'))
        {
            appendPQExpBuffer(&conn->errorMessage, "expected authentication request from server, but received %c\n",
                              beresp);
            goto error_return;
        }
        if (PG_PROTOCOL_MAJOR(conn->pversion) >= 3)
        {
            if (pqGetInt(&msgLength, 4, conn))
            {
                return POLLING_READING;
            }
        }
        else
        {
            msgLength = 8;
        }
        if (PG_PROTOCOL_MAJOR(conn->pversion) < 3 && beresp == 'E')
        {
            // a protocol-2 error is one string
            conn->inCursor = conn->inStart + 1;
            if (pqGets_append(&conn->errorMessage, conn))
            {
                return POLLING_READING;
            }
            conn->inStart = conn->inCursor;
            appendPQExpBufferChar(&conn->errorMessage, '\n');
            goto error_return;
        }
        if (beresp == 'R' && (msgLength < 8 || msgLength > 2000))
        {
            appendPQExpBuffer(&conn->errorMessage, "expected authentication request from server, but received %c\n",
                              beresp);
            goto error_return;
        }
        if (beresp == 'E' && (msgLength < 8 || msgLength > 30000))
        {
            // a protocol-2 server's error text: try again speaking protocol 2.0
            conn->inCursor = conn->inStart + 1;
            if (pqGets_append(&conn->errorMessage, conn))
            {
                return POLLING_READING;
            }
            conn->inStart = conn->inCursor;
            appendPQExpBufferChar(&conn->errorMessage, '\n');
            if (PG_PROTOCOL_MAJOR(conn->pversion) >= 3)
            {
                conn->pversion = PG_PROTOCOL(2, 0);
                need_new_connection = true;
                goto keep_going;
            }
            goto error_return;
        }
        msgLength -= 4;
        if (PG_PROTOCOL_MAJOR(conn->pversion) < 3)
        {
            // the request code, then the salt of an MD5 request
            conn->inCursor = conn->inStart + 1;
            int code;
            if (pqGetInt(&code, 4, conn))
            {
                return POLLING_READING;
            }
            msgLength = code == 5 ? 8 : 4;
            conn->inCursor = conn->inStart + 1;
        }
        avail = conn->inEnd - conn->inCursor;
        if (avail < msgLength)
        {
            if (pqCheckInBufferSpace((size_t)conn->inCursor + (size_t)msgLength, conn))
            {
                goto error_return;
            }
            return POLLING_READING;
        }
        if (beresp == 'E')
        {
            int realEnd = conn->inEnd;
            conn->inEnd = conn->inCursor + msgLength;
            int rc = pqGetErrorNotice3(conn, true);
            conn->inEnd = realEnd;
            if (rc)
            {
                appendPQExpBufferStr(&conn->errorMessage, "received invalid error message from server\n");
                goto error_return;
            }
            conn->inStart = conn->inCursor;
            pgpassfileWarning(conn);
            if (conn->sslmode[0] == 'a' && !conn->ssl_in_use && conn->allow_ssl_try && conn->wait_ssl_try)
            {
                // "allow": the clear connection was rejected, try once with TLS
                conn->wait_ssl_try = false;
                need_new_connection = true;
                goto keep_going;
            }
            if (conn->sslmode[0] == 'p' && conn->ssl_in_use && conn->allow_ssl_try && !conn->wait_ssl_try)
            {
                // "prefer", named by the caller: the server refused this TLS session
                // (not a failed handshake), try once without TLS
                conn->allow_ssl_try = false;
                need_new_connection = true;
                goto keep_going;
            }
            goto error_return;
        }

        conn->auth_req_received = true;
        if (pqGetInt(&areq, 4, conn))
        {
            return POLLING_READING;
        }
        msgLength -= 4;
        {
            // the authentication code sees only this message
            int realEnd = conn->inEnd;
            int payloadEnd = conn->inCursor + msgLength;
            conn->inEnd = payloadEnd;
            int res = pg_fe_sendauth(areq, msgLength, conn);
            conn->inEnd = realEnd;
            conn->inStart = payloadEnd;
            if (res != 0)
            {
                goto error_return;
            }
        }
        if (pqFlush(conn))
        {
            goto error_return;
        }
        if (areq == 0)
        {
            conn->status = CONNECTION_AUTH_OK;
            conn->asyncStatus = COMMAND_BUSY;
        }
        goto keep_going;
    }

    case CONNECTION_AUTH_OK:
    {
        if (PQisBusy(conn))
        {
            return POLLING_READING;
        }
        pg_result* res = PQgetResult(conn);
        if (res)
        {
            const char* sqlstate = PQresultErrorField(res, 'C');
            bool appnameWasSent = conn->send_appname && (conn->appname || conn->fbappname);
            if (res->resultStatus == RESULT_FATAL && appnameWasSent && sqlstate && strcmp(sqlstate, "42704") == 0 &&
                !conn->retried_without_appname)
            {
                PQclear(res);
                conn->retried_without_appname = true;
                need_new_connection = true;
                goto keep_going;
            }
            if (res->resultStatus != RESULT_FATAL)
            {
                appendPQExpBufferStr(&conn->errorMessage, "unexpected message from server during startup\n");
            }
            else if (conn->errorMessage.len == 0 || conn->errorMessage.data[conn->errorMessage.len - 1] != '\n')
            {
                appendPQExpBufferChar(&conn->errorMessage, '\n');
            }
            PQclear(res);
            goto error_return;
        }
        if (PG_PROTOCOL_MAJOR(conn->pversion) < 3)
        {
            conn->status = CONNECTION_SETENV;
            conn->setenv_state = SETENV_ENCODING_SEND;
            conn->next_eo = EnvironmentOptions;
            return POLLING_WRITING;
        }
        goto startup_done;
    }

    case CONNECTION_SETENV:
    {
        PollingStatusType envres = pqSetenvPoll(conn);
        if (envres == POLLING_FAILED)
        {
            goto error_return;
        }
        if (envres != POLLING_OK)
        {
            return envres;
        }
        goto startup_done;
    }

    startup_done:
    {
        if (conn->sversion >= 70400 && conn->target_session_attrs != NULL &&
            strcmp(conn->target_session_attrs, "read-write") == 0)
        {
            conn->status = CONNECTION_OK;
            if (!PQsendQuery(conn, "SHOW transaction_read_only"))
            {
                goto error_return;
            }
            conn->status = CONNECTION_CHECK_WRITABLE;
            return POLLING_READING;
        }
        freeAddrList(conn);
        conn->status = CONNECTION_OK;
        return POLLING_OK;
    }

    case CONNECTION_CHECK_WRITABLE:
    {
        conn->status = CONNECTION_OK;
        if (!PQconsumeInput(conn))
        {
            goto error_return;
        }
        if (PQisBusy(conn))
        {
            conn->status = CONNECTION_CHECK_WRITABLE;
            return POLLING_READING;
        }
        pg_result* res = PQgetResult(conn);
        const pg_conn_host* ch = &conn->connhost[conn->whichhost];
        const char* displayed_host = ch->type == CHT_HOST_ADDRESS ? ch->hostaddr : ch->host;
        const char* displayed_port = (ch->port && ch->port[0]) ? ch->port : DEF_PGPORT_STR;
        bool readOnly = false;
        if (res && PQresultStatus(res) == RESULT_ROWS && PQntuples(res) == 1 && PQnfields(res) == 1)
        {
            readOnly = strncmp(PQgetvalue(res, 0, 0), "on", 2) == 0;
            if (!readOnly)
            {
                PQclear(res);
                conn->status = CONNECTION_CONSUME;
                goto keep_going;
            }
        }
        // A read-only server sends us to the next host; a failed test only
        // to the next address of this one.
        PQclear(res);
        appendPQExpBuffer(&conn->errorMessage,
                          readOnly ? "could not make a writable connection to server \"%s:%s\"\n"
                                   : "test \"SHOW transaction_read_only\" failed on server \"%s:%s\"\n",
                          displayed_host ? displayed_host : "", displayed_port);
        conn->status = CONNECTION_OK;
        pqPutMsgStart('X', false, conn);
        pqPutMsgEnd(conn);
        pqFlush(conn);
        if (readOnly)
        {
            conn->try_next_host = true;
        }
        else
        {
            conn->try_next_addr = true;
        }
        goto keep_going;
    }

    case CONNECTION_CONSUME:
    {
        conn->status = CONNECTION_OK;
        if (!PQconsumeInput(conn))
        {
            goto error_return;
        }
        if (PQisBusy(conn))
        {
            conn->status = CONNECTION_CONSUME;
            return POLLING_READING;
        }
        pg_result* res;
        while ((res = PQgetResult(conn)) != NULL)
        {
            PQclear(res);
            if (PQisBusy(conn))
            {
                conn->status = CONNECTION_CONSUME;
                return POLLING_READING;
            }
        }
        freeAddrList(conn);
        conn->status = CONNECTION_OK;
        return POLLING_OK;
    }

    default:
        appendPQExpBuffer(&conn->errorMessage,
                          "invalid connection state %d, probably indicative of memory corruption\n",
                          (int)conn->status);
        goto error_return;
    }

error_return:
    conn->status = CONNECTION_BAD;
    return POLLING_FAILED;
}
