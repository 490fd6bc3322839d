// Connection accessors, client encoding, notice processor, cancel requests and
// closing.

#include "PQClient.h"

#include "Connect.h"
#include "ConnectAddress.h"
#include "ConnectionIO.h"
#include "Encodings.h"
#include "Protocol3.h"
#include "ProxyTunnel.h"
#include "QueryExec.h"
#include "Results.h"
#include "SupportFunctions.h"

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// A cancel's wait for the server to close is bounded: the request has no answer.
#define CANCEL_READ_TIMEOUT_SECONDS 5

const char* PQdb(const pg_conn* conn)
{
    if (!conn)
    {
        return nullptr;
    }
    return conn->dbName;
}

const char* PQhost(const pg_conn* conn)
{
    if (!conn)
    {
        return nullptr;
    }
    if (conn->connhost != nullptr && conn->whichhost >= 0 && conn->whichhost < conn->nconnhost)
    {
        const pg_conn_host* ch = &conn->connhost[conn->whichhost];
        if (ch->host != nullptr && ch->host[0] != '\0')
        {
            return ch->host;
        }
        if (ch->hostaddr != nullptr && ch->hostaddr[0] != '\0')
        {
            return ch->hostaddr;
        }
    }
    return "";
}

ConnStatusType PQstatus(const pg_conn* conn)
{
    if (!conn)
    {
        return CONNECTION_BAD;
    }
    return conn->status;
}

TransactionStatusType PQtransactionStatus(const pg_conn* conn)
{
    if (!conn || conn->status != CONNECTION_OK)
    {
        return TRANS_UNKNOWN;
    }
    if (conn->asyncStatus != COMMAND_IDLE)
    {
        return TRANS_ACTIVE;
    }
    return conn->xactStatus;
}

const char* PQparameterStatus(const pg_conn* conn, const char* paramName)
{
    if (!conn || !paramName)
    {
        return nullptr;
    }
    for (const pgParameterStatus* pstatus = conn->pstatus; pstatus != nullptr; pstatus = pstatus->next)
    {
        if (strcmp(pstatus->name, paramName) == 0)
        {
            return pstatus->value;
        }
    }
    return nullptr;
}

const char* PQextendedProtocolVersion(const pg_conn* conn)
{
    if (!conn || conn->status == CONNECTION_BAD)
    {
        return nullptr;
    }
    return conn->client_protocol_version;
}

int PQserverVersion(const pg_conn* conn)
{
    if (!conn || conn->status == CONNECTION_BAD)
    {
        return 0;
    }
    return conn->sversion;
}

const char* PQerrorMessage(const pg_conn* conn)
{
    if (!conn)
    {
        return "connection pointer is NULL\n";
    }
    return conn->errorMessage.data;
}

const char* PQsqlState(const pg_conn* conn)
{
    if (!conn)
    {
        return "HY000";
    }
    return conn->last_sqlstate;
}

int PQsetClientEncoding(pg_conn* conn, const char* encoding)
{
    if (!conn || conn->status != CONNECTION_OK || !encoding)
    {
        return -1;
    }
    if (strcmp(encoding, "auto") == 0)
    {
        encoding = pg_encoding_to_char(pg_get_encoding_from_locale(nullptr, true));
    }
    if (strlen(encoding) > 100)
    {
        return -1;
    }
    // Only names of the encoding table reach the statement, quoted.
    if (pg_char_to_encoding(encoding) < 0)
    {
        return -1;
    }
    PQExpBufferData qbuf;
    initPQExpBuffer(&qbuf);
    appendPQExpBufferStr(&qbuf, "set client_encoding to ");
    appendQuotedLiteral(&qbuf, encoding);
    if (PQExpBufferDataBroken(qbuf))
    {
        termPQExpBuffer(&qbuf);
        return -1;
    }
    pg_result* res = PQexec(conn, qbuf.data);
    termPQExpBuffer(&qbuf);
    int status = -1;
    if (res != nullptr && res->resultStatus == RESULT_COMMAND_DONE)
    {
        status = 0;
        if (PG_PROTOCOL_MAJOR(conn->pversion) < 3)
        {
            // a protocol-2 server does not report the change itself
            pqSaveParameterStatus(conn, "client_encoding", encoding);
        }
    }
    PQclear(res);
    return status;
}

PQnoticeProcessor PQsetNoticeProcessor(pg_conn* conn, PQnoticeProcessor proc, void* arg)
{
    if (conn == nullptr)
    {
        return nullptr;
    }
    PQnoticeProcessor old = conn->noticeHooks.noticeProc;
    if (proc)
    {
        conn->noticeHooks.noticeProc = proc;
        conn->noticeHooks.noticeProcArg = arg;
    }
    return old;
}

// ---------------------------------------------------------------- cancel

pg_cancel* PQgetCancel(pg_conn* conn)
{
    if (!conn || conn->sock < 0)
    {
        return nullptr;
    }
    pg_cancel* cancel = (pg_cancel*)malloc(sizeof(pg_cancel));
    if (cancel == nullptr)
    {
        return nullptr;
    }
    memcpy(&cancel->raddr, &conn->raddr, sizeof(SockAddr));
    cancel->conn = conn;
    cancel->be_pid = conn->be_pid;
    cancel->be_key = conn->be_key;
    return cancel;
}

void PQfreeCancel(pg_cancel* cancel)
{
    free(cancel);
}

static void appendCancelError(char* errbuf, int errbufsize, const char* in_prefix, int in_errno, const char* in_detail)
{
    if (errbufsize <= 0)
    {
        return;
    }
    snprintf(errbuf, errbufsize, "%s", in_prefix);
    size_t used = strlen(errbuf);
    if ((size_t)errbufsize > used + 1)
    {
        char sebuf[256];
        const char* text = in_detail ? in_detail : pqStrerror(in_errno, sebuf, sizeof(sebuf));
        snprintf(errbuf + used, errbufsize - used, "%.*s\n", (int)(errbufsize - used - 2), text);
    }
}

static int internal_cancel(const pg_cancel* cancel, char* errbuf, int errbufsize)
{
    int save_errno = errno;
    const pg_conn* conn = cancel->conn;
    bool useProxy = conn->proxyhost != nullptr && conn->proxyhost[0] != '\0';
    const SockAddr* target = useProxy ? &conn->proxyaddr : &cancel->raddr;
    int tmpsock = socket(target->addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (tmpsock < 0)
    {
        appendCancelError(errbuf, errbufsize, "PQcancel() -- socket() failed: ", errno, nullptr);
        errno = save_errno;
        return 0;
    }
    int timeout = pqConnectTimeoutSeconds(conn);
    time_t finish = timeout > 0 ? time(nullptr) + timeout : (time_t)-1;
    for (;;)
    {
        // the proxy exchange reports into a sink of its own, never the connection
        PQExpBufferData sink;
        initPQExpBuffer(&sink);
        bool inProgress = false;
        int rc = connect_by_proxy(tmpsock, conn, target, &sink, finish, &inProgress);
        int connectErrno = errno;
        if (rc == 0)
        {
            termPQExpBuffer(&sink);
            break;
        }
        if (!useProxy && connectErrno == EINTR)
        {
            termPQExpBuffer(&sink);
            continue;
        }
        appendCancelError(errbuf, errbufsize, "PQcancel() -- connect() failed: ", connectErrno,
                          useProxy && sink.len > 0 ? sink.data : nullptr);
        termPQExpBuffer(&sink);
        close(tmpsock);
        errno = save_errno;
        return 0;
    }

    struct
    {
        uint32_t packetlen;
        uint32_t code;
        uint32_t pid;
        uint32_t key;
    } crp;
    crp.packetlen = htonl(16);
    crp.code = htonl(CANCEL_REQUEST_CODE);
    crp.pid = htonl((uint32_t)cancel->be_pid);
    crp.key = htonl((uint32_t)cancel->be_key);
    for (;;)
    {
        ssize_t n = send(tmpsock, &crp, sizeof(crp), MSG_NOSIGNAL);
        if (n == (ssize_t)sizeof(crp))
        {
            break;
        }
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        appendCancelError(errbuf, errbufsize, "PQcancel() -- send() failed: ", n < 0 ? errno : EIO, nullptr);
        close(tmpsock);
        errno = save_errno;
        return 0;
    }

    // Wait for the server to close the socket, bounded in time.
    time_t readFinish = time(nullptr) + CANCEL_READ_TIMEOUT_SECONDS;
    for (;;)
    {
        int ready = pqSocketPoll(tmpsock, 1, 0, readFinish);
        if (ready < 0 && errno == EINTR)
        {
            continue;
        }
        if (ready <= 0)
        {
            break;
        }
        char c;
        ssize_t n = recv(tmpsock, &c, 1, 0);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            break;
        }
    }
    close(tmpsock);
    errno = save_errno;
    return 1;
}

int PQcancel(pg_cancel* cancel, char* errbuf, int errbufsize)
{
    if (!cancel)
    {
        if (errbufsize > 0)
        {
            snprintf(errbuf, errbufsize, "PQcancel() -- no cancel object supplied");
        }
        return 0;
    }
    return internal_cancel(cancel, errbuf, errbufsize);
}

// ---------------------------------------------------------------- closing

static void sendTerminateConn(pg_conn* conn)
{
    if (conn->sock >= 0 && conn->status == CONNECTION_OK)
    {
        pqPutMsgStart('X', false, conn);
        pqPutMsgEnd(conn);
        (void)pqFlush(conn);
    }
}

void closePGconn(pg_conn* conn)
{
    sendTerminateConn(conn);
    pqDropConnection(conn, true);
    conn->status = CONNECTION_BAD;
    conn->asyncStatus = COMMAND_IDLE;
    conn->xactStatus = TRANS_IDLE;
    pqClearAsyncResult(conn);
    resetPQExpBuffer(&conn->errorMessage);
    release_conn_addrinfo(conn);
    pqDropServerData(conn);
}

void PQfinish(pg_conn* conn)
{
    if (conn)
    {
        closePGconn(conn);
        freePGconn(conn);
    }
}
