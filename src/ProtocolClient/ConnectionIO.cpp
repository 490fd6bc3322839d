// Buffered connection I/O: reading protocol values from the input buffer,
// framing messages into the output buffer, moving bytes through the socket or
// the TLS layer, waiting, and keeping SIGPIPE away from the application.

#include "ConnectionIO.h"

#include "Connect.h"
#include "Results.h"
#include "SupportFunctions.h"
#include "Tls.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <arpa/inet.h>

// Incoming bytes are appended at inEnd by pqReadData and taken by the pqGet functions, which
// advance inCursor; inStart marks how far input is finished with, and discardConsumedInput
// reclaims the space before it. Outgoing messages are built behind outCount in the order
// pqPutMsgStart, pqPutMsgBytes or its wrappers, pqPutMsgEnd, and pqSendSome moves the queued bytes
// out. Both directions pass through pqsecure_read and pqsecure_write, which choose TLS or the
// plain socket and report failures through errno. While a send is blocked, pqSendSome also reads
// and then sleeps in pqWait, which enforces the wait limit and the command deadline.
#define SERVER_CLOSED_TEXT                                                                                             \
    "server closed the connection unexpectedly\n"                                                                      \
    "\tThis probably means the server terminated abnormally\n"                                                         \
    "\tbefore or while processing the request.\n"

// ---------------------------------------------------------------- reading the input buffer

int pqGetc(char* result, pg_conn* conn)
{
    // EOF from the pqGet functions means that the value is not completely buffered yet, not that
    // the connection ended. The cursor then stays where it was, so the caller can read more and
    // try again.
    if (conn->inCursor >= conn->inEnd)
    {
        return EOF;
    }
    *result = conn->inBuffer[conn->inCursor++];
    return 0;
}

// Finds the terminating zero with a local cursor first, so an incomplete string changes neither
// buf nor inCursor.
static int getsInternal(PQExpBuffer buf, pg_conn* conn, bool resetbuffer)
{
    const char* inBuffer = conn->inBuffer;
    int inCursor = conn->inCursor;
    int inEnd = conn->inEnd;
    while (inCursor < inEnd && inBuffer[inCursor])
    {
        inCursor++;
    }
    if (inCursor >= inEnd)
    {
        return EOF;
    }
    // The length leaves out the zero, while the cursor below steps over it: with "ab" and its zero
    // at position 10, slen is 2 and inCursor becomes 13.
    size_t slen = inCursor - conn->inCursor;
    if (resetbuffer)
    {
        resetPQExpBuffer(buf);
    }
    appendBinaryPQExpBuffer(buf, inBuffer + conn->inCursor, slen);
    conn->inCursor = ++inCursor;
    return 0;
}

int pqGets(PQExpBuffer buf, pg_conn* conn)
{
    return getsInternal(buf, conn, true);
}

int pqGets_append(PQExpBuffer buf, pg_conn* conn)
{
    return getsInternal(buf, conn, false);
}

// Hands out a pointer into inBuffer instead of a copy. It holds until the buffer is compacted or
// reallocated, so it must be used before the next pqReadData or pqCheckInBufferSpace.
int pqGetsInPlace(const char** out_text, size_t* out_len, pg_conn* conn)
{
    const char* start = conn->inBuffer + conn->inCursor;
    if (conn->inCursor < conn->inEnd && *start == '\0')
    {
        // most texts of a description are empty
        *out_text = start;
        *out_len = 0;
        conn->inCursor++;
        return 0;
    }
    const void* zero = memchr(start, 0, (size_t)(conn->inEnd - conn->inCursor));
    if (zero == nullptr)
    {
        return EOF;
    }
    *out_text = start;
    *out_len = (size_t)((const char*)zero - start);
    // One more than the length, to step over the terminating zero.
    conn->inCursor += (int)*out_len + 1;
    return 0;
}

int pqGetnchar(char* s, size_t len, pg_conn* conn)
{
    // Relies on inCursor never being beyond inEnd; a negative difference would turn into a huge
    // size_t here and let the copy run past the data.
    if (len > (size_t)(conn->inEnd - conn->inCursor))
    {
        return EOF;
    }
    memcpy(s, conn->inBuffer + conn->inCursor, len);
    conn->inCursor += (int)len;
    return 0;
}

int pqSkipnchar(size_t len, pg_conn* conn)
{
    if (len > (size_t)(conn->inEnd - conn->inCursor))
    {
        return EOF;
    }
    conn->inCursor += (int)len;
    return 0;
}

// Reads an integer in network byte order. Two bytes are widened without a sign, so FF FF gives
// 65535, whereas four bytes FF FF FF FF give -1.
int pqGetInt(int* result, size_t bytes, pg_conn* conn)
{
    uint16_t tmp2;
    uint32_t tmp4;
    switch (bytes)
    {
    case 2:
        if (pqGetnchar((char*)&tmp2, 2, conn))
        {
            return EOF;
        }
        *result = (int)ntohs(tmp2);
        break;
    case 4:
        if (pqGetnchar((char*)&tmp4, 4, conn))
        {
            return EOF;
        }
        *result = (int)ntohl(tmp4);
        break;
    default:
        pqInternalNotice(&conn->noticeHooks, "integer of size %lu not supported by pqGetInt", (unsigned long)bytes);
        return EOF;
    }
    return 0;
}

// ---------------------------------------------------------------- buffer growth

static bool resizeBuffer(char** io_buf, int* io_size, int in_newsize)
{
    // The result goes to a temporary first: when realloc fails, the old block is still allocated
    // and the connection must keep pointing to it.
    char* newbuf = (char*)realloc(*io_buf, in_newsize);
    if (newbuf == nullptr)
    {
        return false;
    }
    *io_buf = newbuf;
    *io_size = in_newsize;
    return true;
}

// Doubles the size so that repeated growth stays cheap, then falls back to the smallest sufficient
// multiple of 8192 added to the old size. For 40000 bytes from 16384 it first tries 65536, and if
// that cannot be allocated, 40960.
static int growBuffer(char** io_buf, int* io_size, int in_needed)
{
    int newsize = *io_size;
    if (newsize <= 0)
    {
        newsize = 8192;
    }
    // The 64-bit product keeps the test itself from overflowing. Doubling stops at 1073741824, so
    // a larger need is left to the steps of 8192 below.
    while ((int64_t)newsize * 2 <= INT_MAX && newsize < in_needed)
    {
        newsize *= 2;
    }
    if (newsize >= in_needed && resizeBuffer(io_buf, io_size, newsize))
    {
        return 0;
    }
    newsize = *io_size;
    while ((int64_t)newsize + 8192 <= INT_MAX && newsize < in_needed)
    {
        newsize += 8192;
    }
    if (newsize >= in_needed && resizeBuffer(io_buf, io_size, newsize))
    {
        return 0;
    }
    return EOF;
}

/// Grows a connection buffer to in_needed or leaves in_message as the
/// error.
static int growOrComplain(pg_conn* conn, char** io_buf, int* io_size, size_t in_needed, const char* in_message)
{
    // The range test must come before the cast, because buffer sizes are kept as int.
    if (in_needed > (size_t)INT_MAX || growBuffer(io_buf, io_size, (int)in_needed) != 0)
    {
        appendPQExpBufferStr(&conn->errorMessage, in_message);
        return EOF;
    }
    return 0;
}

// bytes_needed is the total size the buffer must have, counted from its beginning, not the number
// of bytes to add. Growth may move outBuffer, so positions are kept as offsets rather than
// pointers.
int pqCheckOutBufferSpace(size_t bytes_needed, pg_conn* conn)
{
    if (bytes_needed <= (size_t)conn->outBufSize)
    {
        return 0;
    }
    return growOrComplain(conn, &conn->outBuffer, &conn->outBufSize, bytes_needed,
                          "cannot allocate memory for output buffer\n");
}

// Moves the unfinished input to the front of the buffer. With inStart 100, inCursor 120 and inEnd
// 300, the 200 bytes are moved and the three become 0, 20 and 200. Pointers into inBuffer no
// longer match their data afterwards.
static void discardConsumedInput(pg_conn* conn)
{
    if (conn->inStart == 0)
    {
        return;
    }
    if (conn->inStart < conn->inEnd)
    {
        memmove(conn->inBuffer, conn->inBuffer + conn->inStart, conn->inEnd - conn->inStart);
        conn->inEnd -= conn->inStart;
        conn->inCursor -= conn->inStart;
        conn->inStart = 0;
    }
    else
    {
        // Nothing unfinished is left, so resetting the positions is enough and no bytes have to be
        // moved.
        conn->inStart = conn->inCursor = conn->inEnd = 0;
    }
}

// Like the output side, this takes a total counted from the start of the buffer, finished input
// included. Reclaiming that input is tried before allocating: with a size of 8192, inStart 100 and
// a need of 8292, the need shrinks to 8192 and fits.
int pqCheckInBufferSpace(size_t bytes_needed, pg_conn* conn)
{
    if (bytes_needed <= (size_t)conn->inBufSize)
    {
        return 0;
    }
    // Saved beforehand because discardConsumedInput sets inStart to zero.
    size_t discarded = conn->inStart;
    discardConsumedInput(conn);
    bytes_needed -= discarded;
    if (bytes_needed <= (size_t)conn->inBufSize)
    {
        return 0;
    }
    return growOrComplain(conn, &conn->inBuffer, &conn->inBufSize, bytes_needed,
                          "cannot allocate memory for input buffer\n");
}

// ---------------------------------------------------------------- writing the output buffer

int pqPutMsgStart(char msg_type, bool force_len, pg_conn* conn)
{
    // Building starts behind the queued bytes, and outCount stays put until pqPutMsgEnd. A message
    // given up halfway is therefore never sent, and the next start overwrites it.
    int endPos = conn->outCount;
    if (msg_type)
    {
        endPos++;
    }
    // -1 records that this message has no length word; pqPutMsgEnd then skips filling it in.
    int lenPos = -1;
    if (force_len || PG_PROTOCOL_MAJOR(conn->pversion) >= 3)
    {
        // Reserves four bytes for the length, which is known only at the end. With outCount 10 and
        // a type byte, the type goes to 10, the length to 11 through 14, and the contents begin at
        // 15.
        lenPos = endPos;
        endPos += 4;
    }
    if (pqCheckOutBufferSpace(endPos, conn))
    {
        return EOF;
    }
    if (msg_type)
    {
        conn->outBuffer[conn->outCount] = msg_type;
    }
    conn->outMsgStart = lenPos;
    conn->outMsgEnd = endPos;
    return 0;
}

int pqPutMsgBytes(const void* buf, size_t len, pg_conn* conn)
{
    // The commands measure their messages before queueing them; this holds for the others.
    size_t built = (size_t)(conn->outMsgEnd - (conn->outMsgStart >= 0 ? conn->outMsgStart : conn->outCount));
    // The size measured here includes the length word but not the type byte, as does the length
    // pqPutMsgEnd writes. Without a length word it counts from outCount.
    if (built + len > conn->maxMessageLength)
    {
        conn->messageTooLong = true;
        appendPQExpBuffer(&conn->errorMessage, "a message would be longer than the %zu bytes the server takes\n",
                          conn->maxMessageLength);
        return EOF;
    }
    // Positions in the buffer are int, so a total beyond INT_MAX is refused before outMsgEnd could
    // overflow.
    if ((size_t)conn->outMsgEnd + len > (size_t)INT_MAX)
    {
        appendPQExpBufferStr(&conn->errorMessage, "cannot allocate memory for output buffer\n");
        return EOF;
    }
    if (pqCheckOutBufferSpace(conn->outMsgEnd + len, conn))
    {
        return EOF;
    }
    memcpy(conn->outBuffer + conn->outMsgEnd, buf, len);
    conn->outMsgEnd += (int)len;
    return 0;
}

int pqPutc(char c, pg_conn* conn)
{
    return pqPutMsgBytes(&c, 1, conn);
}

int pqPuts(const char* s, pg_conn* conn)
{
    // The extra byte sends the terminating zero, which marks the end of the string for the
    // receiver.
    return pqPutMsgBytes(s, strlen(s) + 1, conn);
}

int pqPutnchar(const char* s, size_t len, pg_conn* conn)
{
    return pqPutMsgBytes(s, len, conn);
}

int pqPutInt(int value, size_t bytes, pg_conn* conn)
{
    uint16_t tmp2;
    uint32_t tmp4;
    switch (bytes)
    {
    case 2:
        // The cast keeps the low 16 bits, so a value outside the two-byte range is cut without an
        // error: 65537 is sent as 1.
        tmp2 = htons((uint16_t)value);
        return pqPutMsgBytes(&tmp2, 2, conn);
    case 4:
        tmp4 = htonl((uint32_t)value);
        return pqPutMsgBytes(&tmp4, 4, conn);
    default:
        pqInternalNotice(&conn->noticeHooks, "integer of size %lu not supported by pqPutInt", (unsigned long)bytes);
        return EOF;
    }
}

int pqPutMsgEnd(pg_conn* conn)
{
    if (conn->outMsgStart >= 0)
    {
        // The length counts its own four bytes but not the type byte: a message with 6 bytes of
        // contents gets 10.
        uint32_t msgLen = conn->outMsgEnd - conn->outMsgStart;
        msgLen = htonl(msgLen);
        // memcpy is used because the length word can lie at an unaligned address, as it does after
        // a type byte.
        memcpy(conn->outBuffer + conn->outMsgStart, &msgLen, 4);
    }
    // From here on the message counts as queued, and any send may include it.
    conn->outCount = conn->outMsgEnd;
    if (conn->outCount >= 8192)
    {
        // Sends whole blocks of 8192 and keeps the rest for later messages or pqFlush. At 20000
        // queued bytes, 16384 are sent and 3616 stay.
        int toSend = conn->outCount - (conn->outCount % 8192);
        if (pqSendSome(conn, toSend) < 0)
        {
            return EOF;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- receiving

static int readInto(pg_conn* conn)
{
    return (int)pqsecure_read(conn, conn->inBuffer + conn->inEnd, conn->inBufSize - conn->inEnd);
}

// Returns 1 when bytes were added to the buffer, 0 when none are available now, and -1 on failure.
// Its first step may compact the buffer, so in-place texts handed out earlier become invalid.
int pqReadData(pg_conn* conn)
{
    int someread = 0;
    int nread;
    if (conn->sock < 0)
    {
        appendPQExpBufferStr(&conn->errorMessage, "connection not open\n");
        return -1;
    }
    discardConsumedInput(conn);
    if (conn->inBufSize - conn->inEnd < 8192)
    {
        if (pqCheckInBufferSpace((size_t)conn->inEnd + 8192, conn))
        {
            // Failing to grow is not fatal while at least 100 bytes are free; the read goes on
            // with the smaller space.
            if (conn->inBufSize - conn->inEnd < 100)
            {
                return -1;
            }
        }
    }

retry3:
    nread = readInto(conn);
    if (nread < 0)
    {
        if (errno == EINTR)
        {
            goto retry3;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
        {
            // Not an error: someread is 1 if an earlier round of this call already stored bytes.
            return someread;
        }
        if (errno == ECONNRESET)
        {
            goto definitelyFailed;
        }
        // Other errors are reported without dropping the connection here, unlike a reset or an end
        // of file.
        return -1;
    }
    if (nread > 0)
    {
        conn->inEnd += nread;
        conn->answerAwaited = false;
        // Once more than 32768 bytes are buffered, reading goes on in the same call as long as
        // 8192 bytes are free, so a large answer needs fewer calls. The buffer is not enlarged in
        // this loop.
        if (conn->inEnd > 32768 && (conn->inBufSize - conn->inEnd) >= 8192)
        {
            someread = 1;
            goto retry3;
        }
        return 1;
    }
    // Bytes from an earlier round are reported first. The zero-byte read is left for the next call
    // to meet again, so received data is not lost behind an end of file.
    if (someread)
    {
        return 1;
    }
    // Under TLS, a zero result is taken as no data yet rather than as a closed connection.
    if (conn->ssl_in_use)
    {
        return 0;
    }

    // A plain read of zero bytes is checked by polling: a socket that is not readable just has
    // nothing to give, while one that is readable and again returns zero bytes has reached its
    // end.
    switch (pqReadReady(conn))
    {
    case 0:
        return 0;
    case 1:
        break;
    default:
        goto definitelyEOF;
    }

retry4:
    nread = readInto(conn);
    if (nread < 0)
    {
        if (errno == EINTR)
        {
            goto retry4;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
        {
            return 0;
        }
        if (errno == ECONNRESET)
        {
            goto definitelyFailed;
        }
        return -1;
    }
    if (nread > 0)
    {
        conn->inEnd += nread;
        conn->answerAwaited = false;
        return 1;
    }

definitelyEOF:
    appendPQExpBufferStr(&conn->errorMessage, SERVER_CLOSED_TEXT);

// A reset enters here, past the closing text, because pqsecure_raw_read has already added that
// text for ECONNRESET.
definitelyFailed:
    pqDropConnection(conn, false);
    conn->status = CONNECTION_BAD;
    return -1;
}

// ---------------------------------------------------------------- sending

int pqSendSome(pg_conn* conn, int len)
{
    char* ptr = conn->outBuffer;
    int remaining = conn->outCount;
    int result = 0;
    if (conn->sock < 0)
    {
        appendPQExpBufferStr(&conn->errorMessage, "connection not open\n");
        conn->outCount = 0;
        return -1;
    }
    while (len > 0)
    {
        int sent = (int)pqsecure_write(conn, ptr, len);
        if (sent < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK)
            {
                // A full socket buffer counts as zero bytes sent, which leads to the read and wait
                // below instead of an error.
                sent = 0;
            }
            else
            {
                conn->outCount = 0;
                return -1;
            }
        }
        ptr += sent;
        len -= sent;
        remaining -= sent;
        if (len > 0)
        {
            // Incoming data must be taken in while the send is blocked. Otherwise a server that is
            // itself stuck sending would stop reading, and both sides would wait for each other.
            if (pqReadData(conn) < 0)
            {
                result = -1;
                break;
            }
            // Waits for either direction, since room to write or new input lets the loop continue.
            // Both a failure and a timeout end the send, as pqWait returns nonzero for each.
            if (pqWait(true, true, conn))
            {
                result = -1;
                break;
            }
        }
    }
    if (remaining > 0)
    {
        memmove(conn->outBuffer, ptr, remaining);
    }
    conn->outCount = remaining;
    return result;
}

int pqFlush(pg_conn* conn)
{
    if (conn->outCount > 0)
    {
        return pqSendSome(conn, conn->outCount);
    }
    return 0;
}

// ---------------------------------------------------------------- waiting

int64_t pqMonotonicMs(void)
{
    // The monotonic clock does not jump when the system time is set, so deadlines keep their
    // distance. Its values can be compared only with each other, not with the time_t limits of
    // pqWaitTimed.
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Returns 0 when the socket is ready, 1 when the wait limit ran out and -1 on an error. A timeout
// here also drops the connection, which pqWaitTimed does not do.
int pqWait(int forRead, int forWrite, pg_conn* conn)
{
    if (conn == nullptr)
    {
        return -1;
    }
    // Read once, so a limit changed by PQsetWaitLimit during this wait takes effect at the next
    // one.
    int const limit = conn->waitLimitMs.load(std::memory_order_relaxed);
    // A wait for a statement's answer (nothing left to send) is the server's to end: the wait
    // limit bounds it only once the command deadline has passed, counted from the deadline.
    bool const answer = forRead && !forWrite && conn->answerWaitsUnbounded && !conn->commandDeadlinePassed;
    int64_t limitEnd = -1;
    if (limit > 0 && !answer)
    {
        limitEnd = pqMonotonicMs() + limit;
    }
    // A command with a deadline is the server's to run until then: the wait limit counts from
    // the deadline (when its hook asks the server to stop) instead.
    if (limit > 0 && conn->commandDeadlineMs >= 0 && (answer || conn->commandDeadlineMs + limit > limitEnd))
    {
        // With a limit of 5000 ms, the time at 1000 and a deadline at 4000, the end moves from
        // 6000 to 9000. For an answer wait without a bound, this is the only end there is.
        limitEnd = conn->commandDeadlineMs + limit;
    }
    // Only the sleep itself is told: the deadline's hook and a timed-out wait change the connection.
    bool const told = forRead && !forWrite && conn->answerWaitHook != nullptr;
    if (limitEnd < 0 && conn->commandDeadlineMs < 0)
    {
        if (!told)
        {
            return pqWaitTimed(forRead, forWrite, conn, (time_t)-1);
        }
        // These cases return without sleeping, so they are passed on without telling the hook that
        // a wait began.
        if (conn->sock < 0 || (conn->ssl_in_use && pgtls_read_pending(conn)))
        {
            return pqWaitTimed(forRead, forWrite, conn, (time_t)-1);
        }
        int rc;
        conn->answerWaitHook(conn->answerWaitHookArg, 1);
        // Retrying inside the pair of hook calls makes a wait interrupted by signals appear as a
        // single one.
        do
        {
            rc = pqSocketPoll(conn->sock, forRead, forWrite, (time_t)-1);
        } while (rc < 0 && errno == EINTR);
        conn->answerWaitHook(conn->answerWaitHookArg, 0);
        if (rc < 0)
        {
            char sebuf[256];
            appendPQExpBuffer(&conn->errorMessage, "select() failed: %s\n", pqStrerror(errno, sebuf, sizeof(sebuf)));
            return -1;
        }
        return 0;
    }
    // Each round checks everything anew, because a sleep may end by a signal or at the deadline,
    // and the hook may have changed the connection.
    for (;;)
    {
        if (conn->sock < 0)
        {
            appendPQExpBufferStr(&conn->errorMessage, "invalid socket\n");
            return -1;
        }
        // Bytes already held by the TLS layer are no longer in the socket, so poll could sleep
        // although there is something to read.
        if (forRead && conn->ssl_in_use && pgtls_read_pending(conn))
        {
            return 0;
        }
        int64_t now = pqMonotonicMs();
        if (conn->commandDeadlineMs >= 0 && now >= conn->commandDeadlineMs)
        {
            // The hook (a cancel request, say) runs once; the wait goes on for the answer.
            conn->commandDeadlineMs = -1;
            conn->commandDeadlinePassed = true;
            if (conn->commandHook != nullptr)
            {
                conn->commandHook(conn->commandHookArg);
            }
            // The hook may have taken a while, so the limit is tested against a fresh time.
            now = pqMonotonicMs();
        }
        if (limitEnd >= 0 && now >= limitEnd)
        {
            // What the server sends later could not be told from this command's answer: the
            // connection ends here.
            conn->waitTimedOut = true;
            // Replaces the collected error text instead of adding to it.
            printfPQExpBuffer(&conn->errorMessage, "timeout expired\n");
            pqDropConnection(conn, false);
            conn->status = CONNECTION_BAD;
            return 1;
        }
        // The sleep lasts until the nearer of the two ends: with the time at 1000, the deadline at
        // 4000 and the limit at 9000, it is 3000 ms, and the next round runs the hook.
        int64_t until = limitEnd;
        if (conn->commandDeadlineMs >= 0 && (until < 0 || conn->commandDeadlineMs < until))
        {
            until = conn->commandDeadlineMs;
        }
        int64_t const span = until - now;
        struct pollfd waitFd;
        waitFd.fd = conn->sock;
        waitFd.events = (short)(POLLERR | (forRead ? POLLIN : 0) | (forWrite ? POLLOUT : 0));
        waitFd.revents = 0;
        if (told)
        {
            conn->answerWaitHook(conn->answerWaitHookArg, 1);
        }
        int const rc = poll(&waitFd, 1, span > INT_MAX ? INT_MAX : (int)span);
        if (told)
        {
            conn->answerWaitHook(conn->answerWaitHookArg, 0);
        }
        // An error or hang-up on the socket also counts as ready; the read or write that follows
        // reports it.
        if (rc > 0)
        {
            return 0;
        }
        if (rc < 0 && errno != EINTR)
        {
            char sebuf[256];
            appendPQExpBuffer(&conn->errorMessage, "select() failed: %s\n", pqStrerror(errno, sebuf, sizeof(sebuf)));
            return -1;
        }
    }
}

void PQsetWaitLimit(pg_conn* conn, int in_seconds)
{
    if (conn != nullptr)
    {
        // Zero or less switches the limit off. The product is formed in 64 bits and capped:
        // 3000000 seconds would be 3000000000 ms and become 2147483647.
        int64_t const ms = in_seconds > 0 ? (int64_t)in_seconds * 1000 : 0;
        conn->waitLimitMs.store(ms > INT_MAX ? INT_MAX : (int)ms, std::memory_order_relaxed);
    }
}

void PQsetAnswerWaitsUnbounded(pg_conn* conn, int in_unbounded)
{
    if (conn != nullptr)
    {
        conn->answerWaitsUnbounded = in_unbounded != 0;
    }
}

int PQconnectAnswered(const pg_conn* conn)
{
    return conn != nullptr && conn->addressAnswered ? 1 : 0;
}

int PQwaitTimedOut(const pg_conn* conn)
{
    return conn != nullptr && conn->waitTimedOut ? 1 : 0;
}

void PQsetCommandDeadline(pg_conn* conn, int64_t in_milliseconds, PQdeadlineHook in_hook, void* in_arg)
{
    if (conn == nullptr)
    {
        return;
    }
    // A negative time removes the deadline together with its hook, and forgets that an earlier one
    // passed.
    if (in_milliseconds < 0)
    {
        conn->commandDeadlineMs = -1;
        conn->commandHook = nullptr;
        conn->commandHookArg = nullptr;
        conn->commandDeadlinePassed = false;
        return;
    }
    // Nothing fires by itself at this time: the hook runs inside pqWait, on the waiting thread.
    // With 0 milliseconds it runs on the next pqWait that gets as far as the deadline check.
    conn->commandDeadlineMs = pqMonotonicMs() + in_milliseconds;
    conn->commandHook = in_hook;
    conn->commandHookArg = in_arg;
    conn->commandDeadlinePassed = false;
}

void PQsetAnswerWaitHook(pg_conn* conn, PQanswerWaitHook in_hook, void* in_arg)
{
    if (conn != nullptr)
    {
        conn->answerWaitHook = in_hook;
        // Removing the hook also drops its argument, so no stale pointer stays behind.
        conn->answerWaitHookArg = in_hook != nullptr ? in_arg : nullptr;
    }
}

int PQcommandDeadlinePassed(const pg_conn* conn)
{
    return conn != nullptr && conn->commandDeadlinePassed ? 1 : 0;
}

int pqWaitTimed(int forRead, int forWrite, pg_conn* conn, time_t finish_time)
{
    // Translates the poll convention into the wait convention: a positive count becomes 0, zero
    // becomes 1 for a timeout, and a failure stays -1. finish_time is an absolute time in seconds,
    // or -1 for no end.
    int result = pqSocketCheck(conn, forRead, forWrite, finish_time);
    if (result < 0)
    {
        return -1;
    }
    if (result == 0)
    {
        printfPQExpBuffer(&conn->errorMessage, "timeout expired\n");
        return 1;
    }
    return 0;
}

int pqReadReady(pg_conn* conn)
{
    // An end time of 0 lies in the past, so the poll returns at once instead of waiting.
    return pqSocketCheck(conn, 1, 0, (time_t)0);
}

int pqWriteReady(pg_conn* conn)
{
    return pqSocketCheck(conn, 0, 1, (time_t)0);
}

int pqSocketCheck(pg_conn* conn, int forRead, int forWrite, time_t end_time)
{
    if (conn == nullptr)
    {
        return -1;
    }
    if (conn->sock < 0)
    {
        appendPQExpBufferStr(&conn->errorMessage, "invalid socket\n");
        return -1;
    }
    if (forRead && conn->ssl_in_use && pgtls_read_pending(conn))
    {
        return 1;
    }
    int result;
    do
    {
        // Because end_time is absolute, a retry after a signal waits only for the time that is
        // left.
        result = pqSocketPoll(conn->sock, forRead, forWrite, end_time);
    } while (result < 0 && errno == EINTR);
    if (result < 0)
    {
        char sebuf[256];
        appendPQExpBuffer(&conn->errorMessage, "select() failed: %s\n", pqStrerror(errno, sebuf, sizeof(sebuf)));
    }
    return result;
}

int pqSocketPoll(int sock, int forRead, int forWrite, time_t end_time)
{
    // With nothing to wait for, the result is 0, which pqWaitTimed reports as a timeout.
    if (!forRead && !forWrite)
    {
        return 0;
    }
    struct pollfd input_fd;
    input_fd.fd = sock;
    input_fd.events = POLLERR;
    input_fd.revents = 0;
    if (forRead)
    {
        input_fd.events |= POLLIN;
    }
    if (forWrite)
    {
        input_fd.events |= POLLOUT;
    }
    int timeout_ms;
    if (end_time == (time_t)-1)
    {
        timeout_ms = -1;
    }
    else
    {
        time_t now = time(nullptr);
        if (end_time > now)
        {
            // Computed in 64 bits and capped, since poll takes its timeout as an int of
            // milliseconds.
            int64_t ms = (int64_t)(end_time - now) * 1000;
            timeout_ms = ms > INT_MAX ? INT_MAX : (int)ms;
        }
        else
        {
            timeout_ms = 0;
        }
    }
    return poll(&input_fd, 1, timeout_ms);
}

// ---------------------------------------------------------------- secure-layer dispatch

void PQinitOpenSSL(int do_ssl, int do_crypto)
{
    pgtls_init_library(do_ssl, do_crypto);
}

int pqsecure_initialize(pg_conn* conn)
{
    return pgtls_init(conn);
}

PollingStatusType pqsecure_open_client(pg_conn* conn)
{
    return pgtls_open_client(conn);
}

void pqsecure_close(pg_conn* conn)
{
    if (conn->ssl_in_use)
    {
        pgtls_close(conn);
    }
}

ssize_t pqsecure_read(pg_conn* conn, void* ptr, size_t len)
{
    if (conn->ssl_in_use)
    {
        return pgtls_read(conn, ptr, len);
    }
    return pqsecure_raw_read(conn, ptr, len);
}

ssize_t pqsecure_write(pg_conn* conn, const void* ptr, size_t len)
{
    if (conn->ssl_in_use)
    {
        return pgtls_write(conn, ptr, len);
    }
    return pqsecure_raw_write(conn, ptr, len);
}

ssize_t pqsecure_raw_read(pg_conn* conn, void* ptr, size_t len)
{
    // A result of 0 is passed on without a message; pqReadData decides whether it means the end of
    // the connection.
    ssize_t n = recv(conn->sock, ptr, len, 0);
    if (n > 0)
    {
        conn->addressAnswered = true;
    }
    else if (n < 0)
    {
        int result_errno = errno;
        char sebuf[256];
        switch (result_errno)
        {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
        // These conditions call for a retry, so they leave no text in errorMessage.
        case EINTR:
            break;
        case ECONNRESET:
            appendPQExpBufferStr(&conn->errorMessage, SERVER_CLOSED_TEXT);
            break;
        default:
            appendPQExpBuffer(&conn->errorMessage, "could not receive data from server: %s\n",
                              pqStrerror(result_errno, sebuf, sizeof(sebuf)));
            break;
        }
        // Building the message may change errno, and pqReadData chooses between retry, no data and
        // failure by its value.
        errno = result_errno;
    }
    return n;
}

ssize_t pqsecure_raw_write(pg_conn* conn, const void* ptr, size_t len)
{
    // MSG_NOSIGNAL is this platform's socket-level SIGPIPE suppression.
    int flags = conn->sigpipe_flag ? MSG_NOSIGNAL : 0;
    sigset_t osigmask;
    bool sigpipe_pending = false;
    bool got_epipe = false;
    bool masked = false;
    // Without either of the socket-level means, a send on a closed connection would raise SIGPIPE,
    // which ends the process by default. The signal is blocked in this thread for the length of
    // the send instead.
    if (!conn->sigpipe_so && !conn->sigpipe_flag)
    {
        if (pq_block_sigpipe(&osigmask, &sigpipe_pending) < 0)
        {
            return -1;
        }
        masked = true;
    }
    ssize_t n = send(conn->sock, ptr, len, flags);
    int result_errno = 0;
    if (n < 0)
    {
        result_errno = errno;
        char sebuf[256];
        switch (result_errno)
        {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
        case EINTR:
            break;
        case EPIPE:
            // Remembered so that pq_reset_sigpipe removes the signal this send caused.
            got_epipe = true;
            /* fall through */
        case ECONNRESET:
            appendPQExpBufferStr(&conn->errorMessage, SERVER_CLOSED_TEXT);
            break;
        default:
            appendPQExpBuffer(&conn->errorMessage, "could not send data to server: %s\n",
                              pqStrerror(result_errno, sebuf, sizeof(sebuf)));
            break;
        }
    }
    if (masked)
    {
        pq_reset_sigpipe(&osigmask, sigpipe_pending, got_epipe);
    }
    if (n < 0)
    {
        // Set last, because pqSendSome reads errno to tell a full socket buffer from a failure.
        errno = result_errno;
    }
    return n;
}

int pq_block_sigpipe(sigset_t* osigset, bool* sigpipe_pending)
{
    int save_errno = errno;
    sigset_t sigpipe_sigset;
    sigset_t sigset;
    sigemptyset(&sigpipe_sigset);
    sigaddset(&sigpipe_sigset, SIGPIPE);
    int rc = pthread_sigmask(SIG_BLOCK, &sigpipe_sigset, osigset);
    if (rc != 0)
    {
        return -1;
    }
    // A pending signal matters only if SIGPIPE was blocked before the call; had it been unblocked,
    // it would already have been delivered. Noting it lets pq_reset_sigpipe leave the
    // application's own signal in place.
    if (sigismember(osigset, SIGPIPE))
    {
        if (sigpending(&sigset) != 0)
        {
            return -1;
        }
        *sigpipe_pending = sigismember(&sigset, SIGPIPE) == 1;
    }
    else
    {
        *sigpipe_pending = false;
    }
    errno = save_errno;
    return 0;
}

void pq_reset_sigpipe(sigset_t* osigset, bool sigpipe_pending, bool got_epipe)
{
    int save_errno = errno;
    if (got_epipe && !sigpipe_pending)
    {
        sigset_t sigset;
        // The check keeps sigwait from blocking forever when no signal is pending.
        if (sigpending(&sigset) == 0 && sigismember(&sigset, SIGPIPE))
        {
            sigset_t sigpipe_sigset;
            sigemptyset(&sigpipe_sigset);
            sigaddset(&sigpipe_sigset, SIGPIPE);
            int signo;
            sigwait(&sigpipe_sigset, &signo);
        }
    }
    // The old mask comes back only after the signal has been consumed; in the other order,
    // unblocking would deliver it to the application.
    pthread_sigmask(SIG_SETMASK, osigset, nullptr);
    errno = save_errno;
}
