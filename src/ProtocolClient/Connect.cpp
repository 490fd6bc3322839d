// The connection's life cycle: the record, starting a connect and driving it
// to its end within its time limit, dropping a connection and forgetting what
// the server said. The state machine itself is in ConnectPoll.cpp.

#include "Connect.h"

#include "Auth.h"
#include "ConnectOptions.h"
#include "ConnectionIO.h"
#include "Encodings.h"
#include "Results.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Builds a pg_conn record, drives a connect on it and takes it apart again. PQconnectStartParams
// parses the options into a fresh record and calls connectDBStart, which resets the connect state
// and makes the first PQconnectPoll step; PQconnectdbParams then lets connectDBComplete alternate
// between waiting on the socket and polling until the connect succeeds or fails. The outcome is in
// conn->status and conn->errorMessage, so a non-null record can still stand for a failed connect.
// Dropping the connection, the server's data and the address list are separate calls, and
// freePGconn releases the record itself.
#define PGINVALID_SOCKET (-1)

static void defaultNoticeReceiverHook(void* arg, const pg_result* res)
{
    defaultNoticeReceiver(arg, res);
}

// Returns a record with nothing started, or null when memory runs out. calloc matters: it leaves
// the option strings and host list zero, which freePGconn needs to take down a half-built record.
pg_conn* makeEmptyPGconn(void)
{
    pg_conn* conn = (pg_conn*)calloc(1, sizeof(pg_conn));
    if (conn == nullptr)
    {
        return nullptr;
    }
    // Counted as soon as the record exists, so that freePGconn on the failure path below has an
    // opening to match its closing.
    pqResultBlockCacheConnectionOpened();
    conn->blockReserve = pqBlockReserveOpen();
    conn->noticeHooks.noticeRec = defaultNoticeReceiverHook;
    conn->noticeHooks.noticeProc = defaultNoticeProcessor;
    conn->status = CONNECTION_BAD;
    conn->asyncStatus = COMMAND_IDLE;
    conn->xactStatus = TRANS_IDLE;
    // connectDBStart does not poll until this is true.
    conn->options_valid = false;
    conn->client_encoding = PG_SQL_ASCII;
    conn->verbosity = 1;
    conn->show_context = 1;
    conn->sock = PGINVALID_SOCKET;
    conn->whichhost = -1;
    conn->pversion = PG_PROTOCOL(3, 0);
    conn->setenv_state = SETENV_IDLE;
    conn->connectDeadline = (time_t)-1;
    conn->commandDeadlineMs = -1;

    // Rows stream in: a larger buffer takes more of them per read.
    conn->inBufSize = 64 * 1024;
    conn->inBuffer = (char*)malloc(conn->inBufSize);
    conn->outBufSize = 16 * 1024;
    conn->outBuffer = (char*)malloc(conn->outBufSize);
    conn->maxMessageLength = PQ_MAX_MESSAGE_LENGTH;
    conn->rowBufLen = 32;
    conn->rowBuf = (PGdataValue*)malloc(conn->rowBufLen * sizeof(PGdataValue));
    initPQExpBuffer(&conn->errorMessage);
    initPQExpBuffer(&conn->workBuffer);
    // One check covers all the allocations, since free accepts null and freePGconn can release
    // whichever of them succeeded.
    if (conn->inBuffer == nullptr || conn->outBuffer == nullptr || conn->rowBuf == nullptr ||
        PQExpBufferBroken(&conn->errorMessage) || PQExpBufferBroken(&conn->workBuffer))
    {
        freePGconn(conn);
        return nullptr;
    }
    return conn;
}

// Sets each string to null after freeing it, so a second call does no harm. A new string option in
// pg_conn must be added to this list, or it leaks.
static void freeOptionFields(pg_conn* conn)
{
    char** fields[] = {
        &conn->pghost,
        &conn->pghostaddr,
        &conn->pgport,
        &conn->pgtty,
        &conn->connect_timeout,
        &conn->client_encoding_initial,
        &conn->pgoptions,
        &conn->client_protocol_version,
        &conn->appname,
        &conn->fbappname,
        &conn->dbName,
        &conn->replication,
        &conn->pguser,
        &conn->pgpass,
        &conn->pgpassfile,
        &conn->keepalives,
        &conn->keepalives_idle,
        &conn->keepalives_interval,
        &conn->keepalives_count,
        &conn->sslmode,
        &conn->sslcompression,
        &conn->sslkey,
        &conn->sslcert,
        &conn->sslrootcert,
        &conn->sslcrl,
        &conn->requirepeer,
        &conn->ssldefaultrootcert,
        &conn->proxyhost,
        &conn->proxyport,
        &conn->proxyauthtype,
        &conn->proxycredentials,
        &conn->min_tls,
        &conn->driver_version,
        &conn->os_version,
        &conn->plugin_name,
        &conn->target_session_attrs,
    };
    for (char** field : fields)
    {
        if (*field != nullptr && (field == &conn->pgpass || field == &conn->proxycredentials))
        {
            // A plain memset just before free may be optimised away, so explicit_bzero wipes the
            // secret.
            explicit_bzero(*field, strlen(*field));
        }
        free(*field);
        *field = nullptr;
    }
}

// Does not close the socket or release the address list, notifications, parameter statuses or
// sasl_state. pqDropConnection, release_conn_addrinfo and pqDropServerData do that and must run
// first if those are in use. conn must not be null.
void freePGconn(pg_conn* conn)
{
    // Before the count: the last connection's kept blocks are unmapped with the process's.
    pqBlockReserveClose(conn->blockReserve);
    conn->blockReserve = nullptr;
    pqResultBlockCacheConnectionClosed();
    for (int i = 0; i < conn->nconnhost && conn->connhost; i++)
    {
        free(conn->connhost[i].host);
        free(conn->connhost[i].hostaddr);
        free(conn->connhost[i].port);
        if (conn->connhost[i].password != nullptr)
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
    free(conn->lastRowDesc);
    pqReleaseRowDescription(conn->lastRowDescAttrs);
    termPQExpBuffer(&conn->errorMessage);
    termPQExpBuffer(&conn->workBuffer);
    free(conn);
}

// Closes the transport and discards unsent output, but keeps the record and its options for
// another attempt. With flushInput false, bytes already received stay in the input buffer.
void pqDropConnection(pg_conn* conn, bool flushInput)
{
    // The secure layer is shut down first, while the socket it runs on is still open.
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
    conn->closesAhead = 0;
    conn->closesSynced = false;
    conn->beginAhead = 0;
    if (conn->sasl_state)
    {
        pg_fe_free_sasl_state(conn);
    }
}

void pqDropServerData(pg_conn* conn)
{
    pgNotify* notify = conn->notifyHead;
    while (notify != nullptr)
    {
        pgNotify* prev = notify;
        notify = notify->next;
        free(prev);
    }
    // Head and tail are cleared together; a tail left behind would point to freed memory.
    conn->notifyHead = conn->notifyTail = nullptr;
    pgParameterStatus* pstatus = conn->pstatus;
    while (pstatus != nullptr)
    {
        pgParameterStatus* prev = pstatus;
        pstatus = pstatus->next;
        free(prev);
    }
    conn->pstatus = nullptr;
    conn->npstatus = 0;
    conn->client_encoding = PG_SQL_ASCII;
    conn->sversion = 0;
    conn->last_sqlstate[0] = '\0';
    conn->auth_req_received = false;
    conn->password_needed = false;
    conn->be_pid = 0;
    conn->be_key = 0;
}

// addrlist_family decides which free applies, so code that sets addrlist must keep it in step.
// Both are reset here, and a repeated call frees nothing.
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
        conn->addrlist = nullptr;
    }
    conn->addrlist_family = AF_UNSPEC;
    conn->addr_cur = nullptr;
}

// Sends one whole message and flushes it. A nonzero result from a step ends the sequence and
// returns -1; 0 means that all four steps succeeded.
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

// Null, "", "0" and "-5" give true with 0, "1" gives 2, "10" gives 10, and "10s" gives false with
// 0.
bool pqParseConnectTimeout(const char* in_text, int* out_seconds)
{
    *out_seconds = 0;
    if (in_text == nullptr || in_text[0] == '\0')
    {
        return true;
    }
    char* end = nullptr;
    errno = 0;
    long v = strtol(in_text, &end, 10);
    if (end == in_text || *end != '\0')
    {
        return false;
    }
    // 0 or a negative value means no limit; a huge one is as good as a year
    const long year = 24L * 3600 * 365;
    // The cap of 31536000 seconds also keeps the cast to int in range.
    if (v > year || (errno == ERANGE && v > 0))
    {
        v = year;
    }
    if (v <= 0)
    {
        return true;
    }
    if (v == 1)
    {
        v = 2; // one second could expire at once when the clock ticks over
    }
    *out_seconds = (int)v;
    return true;
}

int pqConnectTimeoutSeconds(const pg_conn* conn)
{
    int seconds = 0;
    return pqParseConnectTimeout(conn->connect_timeout, &seconds) ? seconds : 0;
}

time_t pqConnectDeadline(const pg_conn* conn)
{
    int seconds = pqConnectTimeoutSeconds(conn);
    return seconds > 0 ? time(nullptr) + seconds : (time_t)-1;
}

bool pqConnectDeadlinePassed(const pg_conn* conn)
{
    // The clock counts whole seconds: a limit of 2 set at 100.9 gives the deadline 102, so the
    // real wait is between one and two seconds.
    return conn->connectDeadline != (time_t)-1 && time(nullptr) >= conn->connectDeadline;
}

// ---------------------------------------------------------------- public entry points

pg_conn* PQconnectStartParams(const char* const* keywords, const char* const* values, int expand_dbname)
{
    (void)expand_dbname; // a database name never redirects the connection
    pg_conn* conn = makeEmptyPGconn();
    if (conn == nullptr)
    {
        return nullptr;
    }
    PQconninfoOption* connOptions = conninfo_array_parse(keywords, values, &conn->errorMessage, true, 0);
    // From here on a failure returns the record and not null, so the caller can read the message;
    // it must check the status and still free the record.
    if (connOptions == nullptr)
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

// Returns 1 when the first poll step asks to wait for writing. Any other result, or options that
// are not valid, drops the connection and returns 0.
int connectDBStart(pg_conn* conn)
{
    if (!conn)
    {
        return 0;
    }
    if (conn->options_valid)
    {
        conn->inStart = conn->inCursor = conn->inEnd = 0;
        conn->outCount = 0;
        resetPQExpBuffer(&conn->errorMessage);
        // No host is current yet; with try_next_host set, PQconnectPoll begins at the first host
        // entry.
        conn->whichhost = -1;
        conn->try_next_addr = false;
        conn->try_next_host = true;
        conn->status = CONNECTION_NEEDED;
        if (PQconnectPoll(conn) == POLLING_WRITING)
        {
            return 1;
        }
    }
    pqDropConnection(conn, true);
    conn->status = CONNECTION_BAD;
    return 0;
}

namespace
{
    /// Waits for the socket within the connection's deadline: 0 ready, 1 the
    /// time is up ("timeout expired"), -1 failed. The deadline is checked
    /// before the poll, so a peer that keeps sending cannot hold the connect
    /// past it.
    int waitForConnectStep(pg_conn* conn, bool in_forRead)
    {
        if (pqConnectDeadlinePassed(conn))
        {
            printfPQExpBuffer(&conn->errorMessage, "timeout expired\n");
            return 1;
        }
        return pqWaitTimed(in_forRead, !in_forRead, conn, conn->connectDeadline);
    }
}

int connectDBComplete(pg_conn* conn)
{
    if (conn == nullptr || conn->status == CONNECTION_BAD)
    {
        return 0;
    }
    // Matches the one result that connectDBStart accepts, so the loop waits for the socket before
    // it polls again.
    PollingStatusType flag = POLLING_WRITING;
    for (;;)
    {
        int ret = 0;
        switch (flag)
        {
        case POLLING_OK:
            // Texts left by addresses that failed earlier are dropped once a connect succeeds.
            resetPQExpBuffer(&conn->errorMessage);
            return 1;
        case POLLING_READING:
        case POLLING_WRITING:
            ret = waitForConnectStep(conn, flag == POLLING_READING);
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
            // A timeout is not final: this state hands the choice of address back to
            // PQconnectPoll, while a failed wait (-1) ends the connect at once.
            conn->status = CONNECTION_NEEDED;
        }
        flag = PQconnectPoll(conn);
    }
}
