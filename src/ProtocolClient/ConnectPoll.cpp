// The connect state machine: one step of PQconnectPoll moves over the hosts
// and their addresses and hands the connection's status to the function of
// that state. Each state function answers what the loop does next.

#include "ProtocolClient/PQClient.h"

#include "Auth.h"
#include "Connect.h"
#include "ConnectAddress.h"
#include "ConnectOptions.h"
#include "ConnectionIO.h"
#include "Protocol2.h"
#include "Protocol3.h"
#include "ProxyTunnel.h"
#include "QueryExec.h"
#include "Results.h"
#include "SupportFunctions.h"

#include <arpa/inet.h>
#include <errno.h>
#include <string.h>
#include <sys/socket.h>

namespace
{
    /// What a state function asks of the loop of PQconnectPoll.
    enum class Step
    {
        KeepGoing, ///< run the (possibly new) state at once
        Retry,     ///< a new connection to the same address, then keep going
        Reading,   ///< wait until the socket is readable
        Writing,   ///< wait until the socket is writable
        Done,      ///< connected
        Failed     ///< the connection fails with the messages gathered
    };

    /// An error text of a protocol-2 server (or of one that does not know
    /// protocol 3) may not run on without end: past this it is refused.
    const int s_maxStartupErrorText = 30000;

    // Restarts the attempt on the current address. It leaves pversion, allow_ssl_try and
    // wait_ssl_try alone, so a choice a state changed before it answered Retry holds for the new
    // connection.
    void newConnectionSameAddress(pg_conn* conn)
    {
        pqDropConnection(conn, true);
        pqDropServerData(conn);
        conn->asyncStatus = COMMAND_IDLE;
        conn->xactStatus = TRANS_IDLE;
        pqClearAsyncResult(conn);
        conn->status = CONNECTION_NEEDED;
        // The count belongs to the old connection's bytes. Carried over, it would make
        // readStartupErrorText skip the start of the next server's text and miss a terminator
        // there.
        conn->startupScanned = 0;
        // After connectionAuthOk has set retried_without_appname this turns false, which also
        // keeps that function from asking for the same retry again.
        conn->send_appname = !conn->retried_without_appname;
    }

    /// A new address: the protocol and TLS choices start over, and so does its time limit.
    void resetStateMachine(pg_conn* conn)
    {
        conn->retried_without_appname = false;
        conn->pversion = PG_PROTOCOL(3, 0);
        // The first letter of sslmode decides. "disable" gives allow false; "allow" gives allow
        // and wait true, so the clear connection comes first; "prefer" gives allow true and wait
        // false, so TLS is asked for first.
        conn->allow_ssl_try = conn->sslmode[0] != 'd';
        conn->wait_ssl_try = conn->sslmode[0] == 'a';
        conn->connectDeadline = pqConnectDeadline(conn);
        conn->addressAnswered = false;
        newConnectionSameAddress(conn);
    }

    /// Moves to the next address or host when asked to; false when no host is left.
    bool advanceAddressOrHost(pg_conn* conn)
    {
        // Stays false when neither flag is set, so an ordinary pass of the loop leaves the running
        // connection as it is.
        bool reset = false;
        if (conn->try_next_addr)
        {
            conn->try_next_addr = false;
            if (conn->addr_cur && conn->addr_cur->ai_next)
            {
                conn->addr_cur = conn->addr_cur->ai_next;
                reset = true;
            }
            else
            {
                // The last address of this host is used up, so the loop below picks the next host
                // in the same call.
                conn->try_next_host = true;
            }
        }
        while (conn->try_next_host)
        {
            // With two hosts and whichhost 1, 1 + 1 >= 2 ends the search. The index is not moved
            // first, so it still names the last host tried.
            if (conn->whichhost + 1 >= conn->nconnhost)
            {
                return false;
            }
            conn->whichhost++;
            // The old address list belongs to the previous host and has to go before the next host
            // is resolved.
            release_conn_addrinfo(conn);
            conn->try_next_host = false;
            if (!pqResolveHost(conn, &conn->connhost[conn->whichhost]))
            {
                release_conn_addrinfo(conn);
                // A host that does not resolve is skipped: the flag is raised again so the loop
                // goes on, until a host resolves or none is left.
                conn->try_next_host = true;
                continue;
            }
            conn->addr_cur = conn->addrlist;
            reset = true;
        }
        // One reset covers the move however many hosts were skipped; it also drops the old
        // connection and sets CONNECTION_NEEDED.
        if (reset)
        {
            resetStateMachine(conn);
        }
        return true;
    }

    // Only raises a flag. The move itself happens in advanceAddressOrHost at the top of the next
    // pass, which closes the old socket through the reset or ends the attempt when nothing is
    // left.
    Step tryNextAddress(pg_conn* conn)
    {
        conn->try_next_addr = true;
        return Step::KeepGoing;
    }

    /// Reads what the socket has before a state that parses input.
    Step readPendingInput(pg_conn* conn)
    {
        int n = pqReadData(conn);
        if (n < 0)
        {
            return Step::Failed;
        }
        // Zero means that nothing has arrived yet, so the caller has to wait rather than parse the
        // same bytes again.
        return n == 0 ? Step::Reading : Step::KeepGoing;
    }

    // ---------------------------------------------------------------- the states

    Step connectionNeeded(pg_conn* conn)
    {
        char sebuf[256];
        const struct addrinfo* addr_cur = conn->addr_cur;
        // Without an address there is nothing to connect to. The status stays CONNECTION_NEEDED
        // and the next pass resolves the following host.
        if (addr_cur == nullptr)
        {
            conn->try_next_host = true;
            return Step::KeepGoing;
        }
        // With a proxy in use the resolved address is stored as the proxy's, and raddr is not
        // written here.
        SockAddr* target = pqProxyInUse(conn) ? &conn->proxyaddr : &conn->raddr;
        memcpy(&target->addr, addr_cur->ai_addr, addr_cur->ai_addrlen);
        target->salen = addr_cur->ai_addrlen;

        // SOCK_CLOEXEC keeps the descriptor from passing to programs that the process starts with
        // exec.
        conn->sock = socket(addr_cur->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (conn->sock < 0)
        {
            int saved = errno;
            // A message is written only when this was the last address of the last host. On host 0
            // of 2, 0 + 1 < 2 holds and the next candidate is tried silently.
            if (addr_cur->ai_next != nullptr || conn->whichhost + 1 < conn->nconnhost)
            {
                return tryNextAddress(conn);
            }
            appendPQExpBuffer(&conn->errorMessage, "could not create socket: %s\n",
                              pqStrerror(saved, sebuf, sizeof(sebuf)));
            return Step::Failed;
        }
        if (!pqSetSocketOptions(conn, addr_cur->ai_family))
        {
            return tryNextAddress(conn);
        }
        // this platform suppresses SIGPIPE per send (MSG_NOSIGNAL)
        conn->sigpipe_so = false;
        conn->sigpipe_flag = true;

        bool inProgress = false;
        int rc = connect_by_proxy(conn->sock, conn, target, &conn->errorMessage, conn->connectDeadline, &inProgress);
        if (rc == 0)
        {
            // Even a connect that finished at once passes through CONNECTION_STARTED, because that
            // state also fills in laddr.
            conn->status = CONNECTION_STARTED;
            return Step::KeepGoing;
        }
        if (inProgress)
        {
            // A pending connect shows its end by making the socket writable; connectionStarted
            // then asks for the outcome.
            conn->status = CONNECTION_STARTED;
            return Step::Writing;
        }
        // errno describes the failure of a direct connect only. For a proxy, connect_by_proxy was
        // handed the message buffer itself.
        if (!pqProxyInUse(conn))
        {
            connectFailureMessage(conn, errno);
        }
        return tryNextAddress(conn);
    }

    // Collects the outcome of the connect through SO_ERROR. A failing getsockopt or getsockname
    // ends the whole attempt, while a connect error stored in the socket just moves on to the next
    // address.
    Step connectionStarted(pg_conn* conn)
    {
        char sebuf[256];
        int optval = 0;
        socklen_t optlen = sizeof(optval);
        if (getsockopt(conn->sock, SOL_SOCKET, SO_ERROR, &optval, &optlen) == -1)
        {
            appendPQExpBuffer(&conn->errorMessage, "could not get socket error status: %s\n",
                              pqStrerror(errno, sebuf, sizeof(sebuf)));
            return Step::Failed;
        }
        if (optval != 0)
        {
            connectFailureMessage(conn, optval);
            return tryNextAddress(conn);
        }
        // getsockname reads this as the size of the buffer and overwrites it with the real length,
        // so it must be set before the call.
        conn->laddr.salen = sizeof(conn->laddr.addr);
        if (getsockname(conn->sock, (struct sockaddr*)&conn->laddr.addr, &conn->laddr.salen) < 0)
        {
            appendPQExpBuffer(&conn->errorMessage, "could not get client address from socket: %s\n",
                              pqStrerror(errno, sebuf, sizeof(sebuf)));
            return Step::Failed;
        }
        conn->status = CONNECTION_MADE;
        return Step::Writing;
    }

    // Can run twice on one connection. With "prefer" the first pass sends the TLS request; after
    // the handshake, or after the answer 'N', the second pass skips that and sends the startup
    // packet.
    Step connectionMade(pg_conn* conn)
    {
        char sebuf[256];
        bool unixSocket = conn->addr_cur && conn->addr_cur->ai_family == AF_UNIX;
        // The peer check comes before anything is sent, so a server process under the wrong user
        // gets no startup packet.
        if (unixSocket && conn->requirepeer && conn->requirepeer[0] && !pqCheckRequirePeer(conn))
        {
            return Step::Failed;
        }
        // TLS is not used over Unix sockets. Clearing the flag also rules out the retries in
        // startupError, which both require it.
        if (unixSocket)
        {
            conn->allow_ssl_try = false;
        }
        if (conn->allow_ssl_try && !conn->wait_ssl_try && !conn->ssl_in_use)
        {
            uint32_t pv = htonl(NEGOTIATE_SSL_CODE);
            // Packets of the start-up phase carry no type byte, hence the 0.
            if (pqPacketSend(conn, 0, &pv, sizeof(pv)) != 0)
            {
                appendPQExpBuffer(&conn->errorMessage, "could not send SSL negotiation packet: %s\n",
                                  pqStrerror(errno, sebuf, sizeof(sebuf)));
                return Step::Failed;
            }
            conn->status = CONNECTION_SSL_STARTUP;
            return Step::Reading;
        }
        int packetlen = 0;
        // Version 2.0 is reached when connectionAwaitingResponse has lowered pversion after an
        // error text in the old format.
        char* startpacket = PG_PROTOCOL_MAJOR(conn->pversion) >= 3
                                ? pqBuildStartupPacket3(conn, &packetlen, EnvironmentOptions)
                                : pqBuildStartupPacket2(conn, &packetlen, EnvironmentOptions);
        if (!startpacket)
        {
            appendPQExpBufferStr(&conn->errorMessage, "out of memory\n");
            return Step::Failed;
        }
        int rc = pqPacketSend(conn, 0, startpacket, packetlen);
        // free may change errno, so the value is kept for the message. The packet is owned here
        // and released whether or not the send worked.
        int saved = errno;
        free(startpacket);
        if (rc != 0)
        {
            appendPQExpBuffer(&conn->errorMessage, "could not send startup packet: %s\n",
                              pqStrerror(saved, sebuf, sizeof(sebuf)));
            return Step::Failed;
        }
        conn->status = CONNECTION_AWAITING_RESPONSE;
        return Step::Reading;
    }

    /// The one-byte answer to the TLS request.
    Step readSslAnswer(pg_conn* conn)
    {
        // nothing may follow the answer byte before the handshake
        if (pqReadData(conn) < 0)
        {
            return Step::Failed;
        }
        // Parsing starts from the first unconsumed byte each time, so a call that found no answer
        // yet can simply be repeated.
        conn->inCursor = conn->inStart;
        char answer;
        if (pqGetc(&answer, conn) < 0)
        {
            return Step::Reading;
        }
        switch (answer)
        {
        case 'S':
            conn->inStart = conn->inCursor;
            // Bytes behind the 'S' arrived in clear text. Kept in the buffer, they would later be
            // read as if they had come through the encrypted session.
            if (conn->inEnd > conn->inStart)
            {
                appendPQExpBufferStr(&conn->errorMessage, "received unencrypted data after SSL response\n");
                return Step::Failed;
            }
            // On success the status stays CONNECTION_SSL_STARTUP, which tells connectionSslStartup
            // to go on with the handshake.
            return pqsecure_initialize(conn) == 0 ? Step::KeepGoing : Step::Failed;
        case 'N':
            conn->inStart = conn->inCursor;
            // "require", "verify-ca" and "verify-full" insist on TLS, so a refusal ends the
            // attempt. The other modes go on in clear text.
            if (conn->sslmode[0] == 'r' || conn->sslmode[0] == 'v')
            {
                appendPQExpBufferStr(&conn->errorMessage,
                                     "Cannot enable SSL for the connection when connecting to a server that "
                                     "has not enabled SSL.\n");
                return Step::Failed;
            }
            // Without this, connectionMade would send the TLS request again instead of the startup
            // packet.
            conn->allow_ssl_try = false;
            conn->status = CONNECTION_MADE;
            return Step::Writing;
        // Unlike 'S' and 'N', this byte is not consumed: inStart still points at the 'E', which
        // connectionAwaitingResponse reads as the message type.
        case 'E':
            // the server cannot handle the request: its error is read there
            conn->status = CONNECTION_AWAITING_RESPONSE;
            return Step::KeepGoing;
        default:
            appendPQExpBuffer(&conn->errorMessage, "received invalid response to SSL negotiation: %c\n", answer);
            return Step::Failed;
        }
    }

    // Runs once per poll until the handshake ends. While ssl_in_use is false the answer byte is
    // looked for first, then the handshake takes a step and reports which socket event it needs.
    Step connectionSslStartup(pg_conn* conn)
    {
        if (!conn->ssl_in_use)
        {
            Step step = readSslAnswer(conn);
            // KeepGoing with an unchanged status means 'S'. An 'E' has changed the status, so the
            // loop must run that state instead of a handshake.
            if (step != Step::KeepGoing || conn->status != CONNECTION_SSL_STARTUP)
            {
                return step;
            }
        }
        PollingStatusType pollres = pqsecure_open_client(conn);
        switch (pollres)
        {
        case POLLING_OK:
            // Back to CONNECTION_MADE, which now finds TLS in use and sends the startup packet
            // through it.
            conn->status = CONNECTION_MADE;
            return Step::Writing;
        case POLLING_FAILED:
            // a failed handshake never falls back to a clear-text connection
            pqDropConnection(conn, true);
            return Step::Failed;
        case POLLING_READING:
            return Step::Reading;
        default:
            return Step::Writing;
        }
    }

    /// Reads the error text of a server that speaks protocol 2 (or does not
    /// know protocol 3): one string after the type byte. Bytes searched once
    /// are not searched again, and the text is bounded. 1 read, 0 more data
    /// needed, -1 refused.
    int readStartupErrorText(pg_conn* conn)
    {
        const int start = conn->inStart + 1;
        const int avail = conn->inEnd - start;
        // If 100 bytes were searched before and 160 are there now, memchr looks at the 60 new ones
        // only. The clamp keeps the length from going negative.
        const int scanned = conn->startupScanned < avail ? conn->startupScanned : avail;
        const char* base = conn->inBuffer + start;
        const char* nul = (const char*)memchr(base + scanned, '\0', (size_t)(avail - scanned));
        if (nul == nullptr)
        {
            conn->startupScanned = avail;
            if (avail > s_maxStartupErrorText)
            {
                appendPQExpBuffer(&conn->errorMessage, "error message from server has no end within %d bytes\n",
                                  s_maxStartupErrorText);
                return -1;
            }
            return 0;
        }
        appendBinaryPQExpBuffer(&conn->errorMessage, base, (size_t)(nul - base));
        appendPQExpBufferChar(&conn->errorMessage, '\n');
        // Consumes the type byte, the text and its terminator. For 'E', "bad" and the zero byte at
        // inStart 0, start is 1 and the text 3 long, giving 1 + 3 + 1 = 5.
        conn->inStart = start + (int)(nul - base) + 1;
        conn->startupScanned = 0;
        return 1;
    }

    /// An ErrorResponse during start-up: read it, then retry with or without
    /// TLS where the mode says so, else fail.
    Step startupError(pg_conn* conn, int msgLength)
    {
        int realEnd = conn->inEnd;
        // Later messages may already be in the buffer, so the parser is shown an end that stops at
        // this one; the real end is put back right after.
        conn->inEnd = conn->inCursor + msgLength;
        int rc = pqGetErrorNotice3(conn, true);
        conn->inEnd = realEnd;
        if (rc)
        {
            appendPQExpBufferStr(&conn->errorMessage, "received invalid error message from server\n");
            return Step::Failed;
        }
        conn->inStart = conn->inCursor;
        pgpassfileWarning(conn);
        if (conn->sslmode[0] == 'a' && !conn->ssl_in_use && conn->allow_ssl_try && conn->wait_ssl_try)
        {
            // "allow": the clear connection was rejected, try once with TLS
            conn->wait_ssl_try = false;
            // The retry keeps the changed flag, so connectionMade now asks for TLS. As
            // wait_ssl_try is false, a second rejection cannot take this branch again.
            return Step::Retry;
        }
        if (conn->sslmode[0] == 'p' && conn->ssl_in_use && conn->allow_ssl_try && !conn->wait_ssl_try)
        {
            // "prefer", named by the caller: the server refused this TLS session
            // (not a failed handshake), try once without TLS
            conn->allow_ssl_try = false;
            // With allow_ssl_try false the new connection sends its startup packet at once, and
            // neither retry condition can hold a second time.
            return Step::Retry;
        }
        return Step::Failed;
    }

    /// An authentication request: answered by the authentication code.
    Step authenticationRequest(pg_conn* conn, int msgLength)
    {
        conn->auth_req_received = true;
        int areq = 0;
        if (pqGetInt(&areq, 4, conn))
        {
            return Step::Reading;
        }
        // The length now counts what follows the request code. A protocol-3 MD5 request has length
        // 12: 8 after its length word, 4 after the code, which is the salt.
        msgLength -= 4;
        // the authentication code sees only this message
        int realEnd = conn->inEnd;
        int payloadEnd = conn->inCursor + msgLength;
        conn->inEnd = payloadEnd;
        int res = pg_fe_sendauth(areq, msgLength, conn);
        conn->inEnd = realEnd;
        // Moves past the whole message however much of it the authentication code read, so the
        // next pass starts on a message boundary.
        conn->inStart = payloadEnd;
        if (res != 0 || pqFlush(conn))
        {
            return Step::Failed;
        }
        // Request 0 means the server has accepted the login. COMMAND_BUSY lets connectionAuthOk
        // follow the rest of the start-up with PQisBusy and PQgetResult, as for a query. Other
        // requests leave the status as it is, and the next pass reads the server's reply.
        if (areq == 0)
        {
            conn->status = CONNECTION_AUTH_OK;
            conn->asyncStatus = COMMAND_BUSY;
        }
        return Step::KeepGoing;
    }

    // Reads one message, either an authentication request or an error. inStart does not move until
    // the message is complete, so each wait for more data ends with a fresh parse from the type
    // byte.
    Step connectionAwaitingResponse(pg_conn* conn)
    {
        conn->inCursor = conn->inStart;
        char beresp;
        if (pqGetc(&beresp, conn))
        {
            return Step::Reading;
        }
        if (beresp != 'R' && beresp != 'E')
        {
            appendPQExpBuffer(&conn->errorMessage, "expected authentication request from server, but received %c\n",
                              beresp);
            return Step::Failed;
        }
        const bool protocol3 = PG_PROTOCOL_MAJOR(conn->pversion) >= 3;
        int msgLength = 8;
        if (protocol3 && pqGetInt(&msgLength, 4, conn))
        {
            return Step::Reading;
        }
        // In an old-format error the text sits where the length would be. "FATA" read as a number
        // is 1178686529, far above 30000, which gives the format away.
        if (beresp == 'E' && (!protocol3 || msgLength < 8 || msgLength > 30000))
        {
            // a protocol-2 error text; from a server asked for protocol 3,
            // the sign to try again speaking protocol 2
            int rc = readStartupErrorText(conn);
            if (rc == 0)
            {
                return Step::Reading;
            }
            if (rc > 0 && protocol3)
            {
                // The lower version survives the Retry, since only resetStateMachine sets 3.0
                // again, for a new address.
                conn->pversion = PG_PROTOCOL(2, 0);
                return Step::Retry;
            }
            return Step::Failed;
        }
        if (beresp == 'R' && (msgLength < 8 || msgLength > 2000))
        {
            appendPQExpBuffer(&conn->errorMessage, "expected authentication request from server, but received %c\n",
                              beresp);
            return Step::Failed;
        }
        // The length word counts its own four bytes, which have been read already.
        msgLength -= 4;
        if (!protocol3)
        {
            // the request code, then the salt of an MD5 request
            conn->inCursor = conn->inStart + 1;
            int code;
            if (pqGetInt(&code, 4, conn))
            {
                return Step::Reading;
            }
            // Request 5 is MD5: four bytes of code and four of salt. For the others just the code
            // is awaited.
            msgLength = code == 5 ? 8 : 4;
            // The code was only peeked at; authenticationRequest reads it again from here.
            conn->inCursor = conn->inStart + 1;
        }
        if (conn->inEnd - conn->inCursor < msgLength)
        {
            // The buffer must be able to hold the whole message, or waiting would never complete
            // it. With inCursor 5 and 8 bytes to come, 13 are needed.
            if (pqCheckInBufferSpace((size_t)conn->inCursor + (size_t)msgLength, conn))
            {
                return Step::Failed;
            }
            return Step::Reading;
        }
        if (beresp == 'E')
        {
            return startupError(conn, msgLength);
        }
        return authenticationRequest(conn, msgLength);
    }

    /// The end of a start-up: the read-write test when asked for, else done.
    Step startupDone(pg_conn* conn)
    {
        if (conn->sversion >= 70400 && conn->target_session_attrs != nullptr &&
            strcmp(conn->target_session_attrs, "read-write") == 0)
        {
            // PQsendQuery works only on a connection marked CONNECTION_OK, so the status is lent
            // for the call and then set to the test's own state. The address list is kept, as a
            // failed test may still need the next address.
            conn->status = CONNECTION_OK;
            if (!PQsendQuery(conn, "SHOW transaction_read_only"))
            {
                return Step::Failed;
            }
            conn->status = CONNECTION_CHECK_WRITABLE;
            return Step::Reading;
        }
        release_conn_addrinfo(conn);
        conn->status = CONNECTION_OK;
        return Step::Done;
    }

    // Waits until the server is ready for queries. No result means that the start-up went well; a
    // result at this point is an error or something unexpected.
    Step connectionAuthOk(pg_conn* conn)
    {
        if (PQisBusy(conn))
        {
            return Step::Reading;
        }
        pg_result* res = PQgetResult(conn);
        if (res == nullptr && conn->result != nullptr)
        {
            // a protocol error made a result that ReadyForQuery left behind
            res = pqPrepareAsyncResult(conn);
        }
        if (res)
        {
            const char* sqlstate = PQresultErrorField(res, 'C');
            bool appnameWasSent = conn->send_appname && (conn->appname || conn->fbappname);
            // 42704 is the SQLSTATE for an undefined object, taken here as a server that does not
            // know the application name setting. The start-up is tried once more without it.
            if (res->resultStatus == RESULT_FATAL && appnameWasSent && sqlstate && strcmp(sqlstate, "42704") == 0 &&
                !conn->retried_without_appname)
            {
                PQclear(res);
                conn->retried_without_appname = true;
                return Step::Retry;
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
            return Step::Failed;
        }
        // A protocol-2 connection has its settings sent as separate steps after the login,
        // beginning with the encoding; startupDone follows when they are through.
        if (PG_PROTOCOL_MAJOR(conn->pversion) < 3)
        {
            conn->status = CONNECTION_SETENV;
            conn->setenv_state = SETENV_ENCODING_SEND;
            conn->next_eo = EnvironmentOptions;
            return Step::Writing;
        }
        return startupDone(conn);
    }

    Step connectionSetenv(pg_conn* conn)
    {
        switch (pqSetenvPoll(conn))
        {
        case POLLING_OK:
            return startupDone(conn);
        case POLLING_READING:
            return Step::Reading;
        case POLLING_WRITING:
            return Step::Writing;
        default:
            return Step::Failed;
        }
    }

    // Says goodbye to a server that is being left. Send results are ignored because the connection
    // is dropped anyway. The CONNECTION_OK set here does not last: the move to another address
    // resets it, and a failed poll replaces it.
    void sendTerminate(pg_conn* conn)
    {
        conn->status = CONNECTION_OK;
        pqPutMsgStart('X', false, conn);
        pqPutMsgEnd(conn);
        pqFlush(conn);
    }

    /// The read-write test: "SHOW transaction_read_only" is running.
    Step connectionCheckWritable(pg_conn* conn)
    {
        // The query functions expect an open connection, so CONNECTION_OK is set while they run;
        // the test's state is put back before waiting.
        conn->status = CONNECTION_OK;
        if (!PQconsumeInput(conn))
        {
            return Step::Failed;
        }
        if (PQisBusy(conn))
        {
            conn->status = CONNECTION_CHECK_WRITABLE;
            return Step::Reading;
        }
        pg_result* res = PQgetResult(conn);
        bool readOnly = false;
        if (res && PQresultStatus(res) == RESULT_ROWS && PQntuples(res) == 1 && PQnfields(res) == 1)
        {
            // The server answers "on" or "off". Two characters tell them apart: "of" differs from
            // "on", so the session is writable.
            readOnly = strncmp(PQgetvalue(res, 0, 0), "on", 2) == 0;
            if (!readOnly)
            {
                PQclear(res);
                // One result has been read, but the query's end has not. CONNECTION_CONSUME reads
                // up to it, so the connection is handed over idle.
                conn->status = CONNECTION_CONSUME;
                return Step::KeepGoing;
            }
        }
        PQclear(res);
        // A read-only server sends us to the next host; a failed test only
        // to the next address of this one.
        const pg_conn_host* ch = &conn->connhost[conn->whichhost];
        const char* displayed_host = ch->type == CHT_HOST_ADDRESS ? ch->hostaddr : ch->host;
        const char* displayed_port = (ch->port && ch->port[0]) ? ch->port : DEF_PGPORT_STR;
        appendPQExpBuffer(&conn->errorMessage,
                          readOnly ? "could not make a writable connection to server \"%s:%s\"\n"
                                   : "test \"SHOW transaction_read_only\" failed on server \"%s:%s\"\n",
                          displayed_host ? displayed_host : "", displayed_port);
        sendTerminate(conn);
        if (readOnly)
        {
            conn->try_next_host = true;
            return Step::KeepGoing;
        }
        return tryNextAddress(conn);
    }

    /// Draining: the rest of the read-write test's answer.
    Step connectionConsume(pg_conn* conn)
    {
        conn->status = CONNECTION_OK;
        if (!PQconsumeInput(conn))
        {
            return Step::Failed;
        }
        // PQgetResult gives null at the end of the query, and only then is the connection done. If
        // the data runs out first, the loop ends and the poll waits for more.
        while (!PQisBusy(conn))
        {
            pg_result* res = PQgetResult(conn);
            if (res == nullptr)
            {
                release_conn_addrinfo(conn);
                conn->status = CONNECTION_OK;
                return Step::Done;
            }
            PQclear(res);
        }
        conn->status = CONNECTION_CONSUME;
        return Step::Reading;
    }

    // Runs one state. The end states are not handled here: enterPoll answers them on entry, and a
    // status of CONNECTION_OK left by sendTerminate is reset by advanceAddressOrHost before this
    // is called.
    Step runState(pg_conn* conn)
    {
        switch (conn->status)
        {
        case CONNECTION_NEEDED:
            return connectionNeeded(conn);
        case CONNECTION_STARTED:
            return connectionStarted(conn);
        case CONNECTION_MADE:
            return connectionMade(conn);
        case CONNECTION_SSL_STARTUP:
            return connectionSslStartup(conn);
        case CONNECTION_AWAITING_RESPONSE:
            return connectionAwaitingResponse(conn);
        case CONNECTION_AUTH_OK:
            return connectionAuthOk(conn);
        case CONNECTION_SETENV:
            return connectionSetenv(conn);
        case CONNECTION_CHECK_WRITABLE:
            return connectionCheckWritable(conn);
        case CONNECTION_CONSUME:
            return connectionConsume(conn);
        default:
            appendPQExpBuffer(&conn->errorMessage,
                              "invalid connection state %d, probably indicative of memory corruption\n",
                              (int)conn->status);
            return Step::Failed;
        }
    }

    /// What the poll starts with: the end states answer at once, the states
    /// that parse input read what the socket has first.
    Step enterPoll(pg_conn* conn)
    {
        switch (conn->status)
        {
        case CONNECTION_BAD:
            return Step::Failed;
        case CONNECTION_OK:
            return Step::Done;
        case CONNECTION_AWAITING_RESPONSE:
        case CONNECTION_AUTH_OK:
        case CONNECTION_CHECK_WRITABLE:
        case CONNECTION_CONSUME:
            // Reading happens once, on entry. Later passes of the loop work on the buffered bytes,
            // and a state that runs short answers Reading.
            return readPendingInput(conn);
        case CONNECTION_NEEDED:
        case CONNECTION_STARTED:
        case CONNECTION_MADE:
        // No read here: readSslAnswer reads for itself, and the handshake must get its bytes from
        // the socket.
        case CONNECTION_SSL_STARTUP:
        case CONNECTION_SETENV:
            return Step::KeepGoing;
        default:
            appendPQExpBufferStr(&conn->errorMessage,
                                 "invalid connection state, probably indicative of memory corruption\n");
            return Step::Failed;
        }
    }
}

// Called again whenever the socket is ready in the direction last returned. One call may run
// several states, and it goes on until a state has to wait, succeeds or fails.
PollingStatusType PQconnectPoll(pg_conn* conn)
{
    if (conn == nullptr)
    {
        return POLLING_FAILED;
    }
    Step step = enterPoll(conn);
    while (step == Step::KeepGoing)
    {
        // Comes before the state because a state that gives up on an address only raises a flag;
        // running on without the move would use the old connection.
        if (!advanceAddressOrHost(conn))
        {
            step = Step::Failed;
            break;
        }
        step = runState(conn);
        if (step == Step::Retry)
        {
            // A retry skips the host and address flags and starts over with CONNECTION_NEEDED on
            // the same address.
            newConnectionSameAddress(conn);
            step = Step::KeepGoing;
        }
    }
    switch (step)
    {
    case Step::Reading:
        return POLLING_READING;
    case Step::Writing:
        return POLLING_WRITING;
    case Step::Done:
        return POLLING_OK;
    default:
        // Marks the failure for good, so a further poll gets Failed from enterPoll without
        // touching the socket.
        conn->status = CONNECTION_BAD;
        return POLLING_FAILED;
    }
}
