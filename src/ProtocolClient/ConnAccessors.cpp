// Connection accessors, client encoding, notice processor, cancel requests and
// closing.

#include "ProtocolClient/PQClient.h"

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
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// A cancel's send and its wait for the server to close are bounded: the request
// has no answer.
#define CANCEL_READ_TIMEOUT_SECONDS 5

// Answers questions about a connection record, sets its client encoding and hooks, sends cancel
// requests and closes the connection. The plain accessors read fields without contacting the
// server and give a fixed fallback for a null connection. A cancel runs on a socket of its own:
// its object copies the server address, process id, key and wait limit, but keeps a pointer to the
// connection for proxy and timeout settings, so the connection must still exist when the cancel is
// sent. One deadline taken at the start bounds the cancel's connect, send and final wait. Closing
// sends the terminate message before the socket is dropped.
const char* PQdb(const pg_conn* conn)
{
    if (!conn)
    {
        return nullptr;
    }
    return conn->dbName;
}

// A null connection gives -1, the same value the record holds while no socket is open.
int PQsocket(const pg_conn* conn)
{
    if (!conn)
    {
        return -1;
    }
    return conn->sock;
}

// The name the caller gave wins over the numeric address. The text is empty, not null, when the
// current host has neither or when whichhost is still -1 because no host was tried.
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

// A transaction state is passed on only when the connection is up and no command is in progress.
// During a command the last ReadyForQuery is out of date, so the answer is TRANS_ACTIVE whatever
// it said.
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

// Skips the checks of PQtransactionStatus and gives the last reported state even while a command
// runs. It reads just the one atomic field, which is what lets another thread call it.
TransactionStatusType PQreportedTransactionStatus(const pg_conn* conn)
{
    return conn ? conn->xactStatus.load() : TRANS_UNKNOWN;
}

uint64_t PQtransactionsAborted(const pg_conn* conn)
{
    return conn ? conn->transactionsAborted : 0;
}

// Searches the list from its head and compares names with case. The returned text belongs to the
// list entry, so the caller must not free it or keep it past that entry.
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

// The field first holds the version asked for in the options and is later replaced by the
// server's, so what comes back depends on how far the start-up has come.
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

// The pointer leads into the connection's own buffer: later messages or a reset change the text
// under it, so copy it to keep it.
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

// Runs a SET on the server and waits for its result, so it needs an established connection.
// Returns 0 on success and -1 for a bad argument, an unknown encoding, lack of memory or a refused
// statement.
int PQsetClientEncoding(pg_conn* conn, const char* encoding)
{
    if (!conn || conn->status != CONNECTION_OK || !encoding)
    {
        return -1;
    }
    if (strcmp(encoding, "auto") == 0)
    {
        // Resolved before the checks below, so a name taken from the locale passes the same length
        // and table tests as one from the caller.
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
    // An append that ran out of memory marks the buffer broken instead of reporting it, so one
    // check after the last append covers them both.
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

// A null hook is stored like any other and so replaces the earlier one, unlike in
// PQsetNoticeProcessor.
void PQsetParameterStatusHook(pg_conn* conn, PQparameterStatusHook hook, void* arg)
{
    if (conn != nullptr)
    {
        conn->parameterHook = hook;
        conn->parameterHookArg = arg;
    }
}

PQnoticeProcessor PQsetNoticeProcessor(pg_conn* conn, PQnoticeProcessor proc, void* arg)
{
    if (conn == nullptr)
    {
        return nullptr;
    }
    PQnoticeProcessor old = conn->noticeHooks.noticeProc;
    // A null processor changes neither field, so passing null is a way to ask for the current one.
    // Function and argument are replaced together, since the argument only has meaning for its own
    // function.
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
    // Without an open socket there is no server process to cancel, so no object is made.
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
    // Taken once here: a wait limit changed afterwards does not affect this cancel object.
    cancel->waitLimitMs = conn->waitLimitMs.load(std::memory_order_relaxed);
    return cancel;
}

void PQfreeCancel(pg_cancel* cancel)
{
    free(cancel);
}

// Writes the prefix, then the detail or the errno text, and a newline, cutting them to fit. A size
// of zero or less leaves the buffer untouched.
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
        // The 2 keeps room for the newline and the terminator. With a buffer of 40 and a prefix of
        // 29 characters, at most 9 characters of text follow, then the newline and the terminator
        // fill the last 2 bytes.
        snprintf(errbuf + used, errbufsize - used, "%.*s\n", (int)(errbufsize - used - 2), text);
    }
}

namespace
{
    /// > 0 ready, 0 the deadline (monotonic milliseconds, -1: none) has passed, < 0 failed.
    /// The deadline is checked before each poll, so a peer that keeps sending cannot hold the
    /// cancel past it.
    int waitCancelSocket(int in_sock, bool in_forRead, int64_t in_finishMs)
    {
        for (;;)
        {
            int64_t const now = pqMonotonicMs();
            if (in_finishMs >= 0 && now >= in_finishMs)
            {
                errno = ETIMEDOUT;
                return 0;
            }
            struct pollfd waitFd;
            waitFd.fd = in_sock;
            waitFd.events = (short)(POLLERR | (in_forRead ? POLLIN : POLLOUT));
            waitFd.revents = 0;
            int64_t const span = in_finishMs < 0 ? -1 : in_finishMs - now;
            // The remaining time is worked out again on each round, so a signal that interrupts
            // the poll does not lengthen the wait. The clamp keeps a long span from overflowing
            // poll's int, and -1 waits without end.
            int rc = poll(&waitFd, 1, span > INT_MAX ? INT_MAX : (int)span);
            if (rc < 0 && errno == EINTR)
            {
                continue;
            }
            if (rc == 0)
            {
                errno = ETIMEDOUT;
            }
            return rc;
        }
    }

    /// The end of the whole cancel request (monotonic milliseconds, -1 none): the connection's
    /// connect_timeout, and its wait limit when that is shorter.
    int64_t cancelDeadline(const pg_cancel* in_cancel)
    {
        int64_t span = (int64_t)pqConnectTimeoutSeconds(in_cancel->conn) * 1000;
        // A span of zero or less means no connect timeout, so any positive wait limit then
        // applies. A timeout of 10 s with a limit of 3000 ms gives 3000 ms; with neither set the
        // result is -1.
        if (in_cancel->waitLimitMs > 0 && (span <= 0 || in_cancel->waitLimitMs < span))
        {
            span = in_cancel->waitLimitMs;
        }
        return span > 0 ? pqMonotonicMs() + span : -1;
    }

    /// Connects the cancel socket, directly or through the proxy, by in_finishMs. 0, or -1 with
    /// errno (and, from a proxy exchange, a text in io_sink).
    int connectCancelSocket(int in_sock, const pg_conn* in_conn, const SockAddr* in_target, PQExpBuffer io_sink,
                            int64_t in_finishMs)
    {
        // The proxy exchange counts in whole seconds: rounded up.
        time_t finish =
            in_finishMs < 0 ? (time_t)-1 : time(nullptr) + (time_t)((in_finishMs - pqMonotonicMs() + 999) / 1000);
        bool inProgress = false;
        if (connect_by_proxy(in_sock, in_conn, in_target, io_sink, finish, &inProgress) == 0)
        {
            return 0;
        }
        if (!inProgress)
        {
            return -1;
        }
        // The socket is non-blocking, so a connect still under way is finished when the socket
        // becomes writable.
        if (waitCancelSocket(in_sock, false, in_finishMs) <= 0)
        {
            return -1;
        }
        int optval = 0;
        socklen_t optlen = sizeof(optval);
        // A failed connect makes the socket ready too, so only SO_ERROR tells success from
        // failure. Its value goes into errno because the caller builds its message from there.
        if (getsockopt(in_sock, SOL_SOCKET, SO_ERROR, &optval, &optlen) < 0)
        {
            return -1;
        }
        if (optval != 0)
        {
            errno = optval;
            return -1;
        }
        return 0;
    }

    /// The earlier of the cancel's deadline and CANCEL_READ_TIMEOUT_SECONDS from now.
    int64_t readDeadline(int64_t in_finishMs)
    {
        // A cancel deadline 2 s away is kept, while one 30 s away, or none, becomes 5 s from now.
        int64_t const capped = pqMonotonicMs() + CANCEL_READ_TIMEOUT_SECONDS * 1000;
        return (in_finishMs >= 0 && in_finishMs < capped) ? in_finishMs : capped;
    }

    // Sends the request as four 32-bit words in network byte order. On failure errno holds the
    // reason, ETIMEDOUT when the wait for room in the socket ran out.
    bool sendCancelRequest(int in_sock, const pg_cancel* in_cancel, int64_t in_finishMs)
    {
        struct
        {
            uint32_t packetlen;
            uint32_t code;
            uint32_t pid;
            uint32_t key;
        } crp;
        // The length counts itself: four words of 4 bytes make 16.
        crp.packetlen = htonl(16);
        crp.code = htonl(CANCEL_REQUEST_CODE);
        crp.pid = htonl((uint32_t)in_cancel->be_pid);
        crp.key = htonl((uint32_t)in_cancel->be_key);
        int64_t const finish = readDeadline(in_finishMs);
        for (;;)
        {
            // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error, where a SIGPIPE
            // could end the process.
            ssize_t n = send(in_sock, &crp, sizeof(crp), MSG_NOSIGNAL);
            if (n == (ssize_t)sizeof(crp))
            {
                return true;
            }
            if (n < 0 && errno == EINTR)
            {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitCancelSocket(in_sock, false, finish) > 0)
            {
                continue;
            }
            // A partly sent request is given up, because the loop would start the packet again
            // from its first byte. A short send sets no errno, so EIO stands in for it.
            if (n >= 0)
            {
                errno = EIO;
            }
            return false;
        }
    }

    /// The request has no answer: waits for the server to close the socket, reading whatever
    /// comes, until the cancel's deadline and for CANCEL_READ_TIMEOUT_SECONDS at most.
    void awaitServerClose(int in_sock, int64_t in_finishMs)
    {
        int64_t const finish = readDeadline(in_finishMs);
        char buf[4096];
        while (waitCancelSocket(in_sock, true, finish) > 0)
        {
            ssize_t n = recv(in_sock, buf, sizeof(buf), 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            {
                continue;
            }
            // Zero means the server closed its side. An error ends the wait as well, without a
            // report, since the request has already gone out.
            if (n <= 0)
            {
                return;
            }
        }
    }
}

// Returns 1 once the request was sent and 0 with a message in errbuf otherwise. A 1 does not say
// that a command was stopped. The caller's errno is put back on each path, so a cancel leaves no
// trace in it.
static int internal_cancel(const pg_cancel* cancel, char* errbuf, int errbufsize)
{
    int save_errno = errno;
    const pg_conn* conn = cancel->conn;
    bool useProxy = pqProxyInUse(conn);
    // The socket's address family must match the address it connects to first, which with a proxy
    // is the proxy's and may differ from the server's.
    const SockAddr* target = useProxy ? &conn->proxyaddr : &cancel->raddr;
    int64_t const finishMs = cancelDeadline(cancel);
    int tmpsock = socket(target->addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (tmpsock < 0)
    {
        appendCancelError(errbuf, errbufsize, "PQcancel() -- socket() failed: ", errno, nullptr);
        errno = save_errno;
        return 0;
    }
    // the proxy exchange reports into a sink of its own, never the connection
    PQExpBufferData sink;
    initPQExpBuffer(&sink);
    if (connectCancelSocket(tmpsock, conn, target, &sink, finishMs) != 0)
    {
        // Saved at once, because the calls that follow may change errno before the message is
        // built.
        int connectErrno = errno;
        appendCancelError(errbuf, errbufsize, "PQcancel() -- connect() failed: ", connectErrno,
                          useProxy && sink.len > 0 ? sink.data : nullptr);
        termPQExpBuffer(&sink);
        close(tmpsock);
        errno = save_errno;
        return 0;
    }
    termPQExpBuffer(&sink);
    if (!sendCancelRequest(tmpsock, cancel, finishMs))
    {
        appendCancelError(errbuf, errbufsize, "PQcancel() -- send() failed: ", errno, nullptr);
        close(tmpsock);
        errno = save_errno;
        return 0;
    }
    awaitServerClose(tmpsock, finishMs);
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
    // Only an established session is told goodbye; during start-up or after a failure the socket
    // is just dropped.
    if (conn->sock >= 0 && conn->status == CONNECTION_OK)
    {
        pqPutMsgStart('X', false, conn);
        pqPutMsgEnd(conn);
        (void)pqFlush(conn);
    }
}

// Ends the session but keeps the record itself, which PQfinish frees afterwards. The terminate
// message has to go first, while the socket is open and the status still CONNECTION_OK. After this
// PQtransactionStatus answers TRANS_UNKNOWN because of the bad status, while
// PQreportedTransactionStatus answers TRANS_IDLE.
void closePGconn(pg_conn* conn)
{
    sendTerminateConn(conn);
    pqDropConnection(conn, true);
    conn->status = CONNECTION_BAD;
    conn->asyncStatus = COMMAND_IDLE;
    conn->xactStatus = TRANS_IDLE;
    pqClearAsyncResult(conn);
    // Emptied after the terminate and drop steps, so that text they may have added does not stay
    // behind.
    resetPQExpBuffer(&conn->errorMessage);
    release_conn_addrinfo(conn);
    pqDropServerData(conn);
}

// Accepts null. Cancel objects made from this connection still point at it and must not be sent
// afterwards, only freed.
void PQfinish(pg_conn* conn)
{
    if (conn)
    {
        closePGconn(conn);
        freePGconn(conn);
    }
}
