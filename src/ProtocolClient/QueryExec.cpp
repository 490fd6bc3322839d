// Sending commands and collecting their results, with the synchronous wrappers.

#include "QueryExec.h"

#include "ConnectionIO.h"
#include "Protocol2.h"
#include "Protocol3.h"
#include "Results.h"

#include <arpa/inet.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

// Sends commands on a connection and collects their results, either step by step or through
// blocking wrappers. A command send first has sendQueryStart check that the connection is idle,
// then writes its messages to the output buffer and ends in finishSend, which marks the connection
// busy. PQgetResult flushes, reads and lets the parser for the connection's protocol version move
// asyncStatus on, until a result is ready or the command is over. It must be called until it
// returns null before the next command can start. PQexec and its kin do so by draining old
// results, sending, and keeping the last result. PQputClose and PQputBegin merely leave bytes in
// the buffer for the next command to carry.
void parseInput(pg_conn* conn)
{
    if (PG_PROTOCOL_MAJOR(conn->pversion) >= 3)
    {
        pqParseInput3(conn);
    }
    else
    {
        pqParseInput2(conn);
    }
}

// Checks that a command may start and clears what the last one left. On false nothing may be
// written; the reason is in errorMessage, unless conn is null. closesAhead and beginAhead are left
// as they are, since they describe messages already queued in front of this command.
static bool sendQueryStart(pg_conn* conn)
{
    if (conn == nullptr)
    {
        return false;
    }
    resetPQExpBuffer(&conn->errorMessage);
    if (conn->status != CONNECTION_OK)
    {
        appendPQExpBufferStr(&conn->errorMessage, "no connection to the server\n");
        return false;
    }
    // The state becomes idle again only when the previous command's results have been collected
    // through PQgetResult.
    if (conn->asyncStatus != COMMAND_IDLE)
    {
        appendPQExpBufferStr(&conn->errorMessage, "another command is already in progress\n");
        return false;
    }
    pqClearAsyncResult(conn);
    conn->singleRowMode = false;
    conn->messageTooLong = false;
    conn->bindCompleted = false;
    conn->parseCompleted = false;
    conn->describeAhead = 0;
    conn->parsesAhead = 0;
    conn->refusedUnstarted = false;
    return true;
}

// A message longer than the server takes ends the session there, so a command with one is
// refused before anything of it is queued: the connection serves on. Lengths count the length
// word and the body, as the length word does, and are summed in size_t: nothing is narrowed to
// the protocol's 32 bits before it is known to fit.

static bool messageFits(pg_conn* conn, size_t in_length)
{
    // A length equal to the limit still fits. On refusal just the flag for PQmessageTooLong is
    // set; the callers write the text, since they know what made the message long.
    if (in_length <= conn->maxMessageLength)
    {
        return true;
    }
    conn->messageTooLong = true;
    return false;
}

static bool statementTextFits(pg_conn* conn, size_t in_length)
{
    if (messageFits(conn, in_length))
    {
        return true;
    }
    appendPQExpBuffer(&conn->errorMessage,
                      "the statement text would make a message of %zu bytes; the server takes at most %zu bytes in "
                      "one message\n",
                      in_length, conn->maxMessageLength);
    return false;
}

// Length word, text and its zero byte; the type byte is not counted. "SELECT 1" gives 4 + 8 + 1 =
// 13.
static size_t queryLength(const char* query)
{
    return 4 + strlen(query) + 1;
}

// Must agree with what putParse writes: length word, two zero-terminated strings, a two-byte count
// and four bytes per type. Name "s1", text "SELECT $1" and one type give 4 + 3 + 10 + 2 + 4 = 23.
static size_t parseLength(const char* stmtName, const char* command, int nParams, const Oid* paramTypes)
{
    size_t length = 4 + strlen(stmtName) + 1 + strlen(command) + 1 + 2;
    if (nParams > 0 && paramTypes)
    {
        length += 4 * (size_t)nParams;
    }
    return length;
}

/// The length of parameter i as sent, or false (with the message) for a binary one whose given
/// length is negative.
static bool valueLength(pg_conn* conn, int i, const char* const* paramValues, const int* paramLengths,
                        const int* paramFormats, size_t* out_length)
{
    // A binary value may contain zero bytes, so its length has to be given. A text value is
    // measured with strlen and its entry in paramLengths is not looked at.
    if (paramFormats && paramFormats[i] != 0)
    {
        if (paramLengths[i] < 0)
        {
            appendPQExpBuffer(&conn->errorMessage, "length %d of binary parameter %d is negative\n", paramLengths[i],
                              i + 1);
            return false;
        }
        *out_length = (size_t)paramLengths[i];
        return true;
    }
    *out_length = strlen(paramValues[i]);
    return true;
}

namespace
{
    /// What bindFits measured of a Bind, for putBindThroughSync: the lengths of the first values
    /// are kept, the later ones measured again.
    struct BindMeasure
    {
        // A fixed number kept on the stack spares an allocation for each command, whatever its
        // parameter count.
        static constexpr int KEPT_VALUES = 16;
        size_t length = 0;
        size_t nameBytes = 0;
        // Entries of null parameters stay unset; the writer reads an entry only for a value that
        // is not null.
        size_t values[KEPT_VALUES];
    };
}

// Adds up the Bind exactly as putBindThroughSync writes it; a change to one needs the same change
// in the other, or the length word is wrong. An unnamed statement with the one text value "42" and
// no formats gives 14 fixed bytes, 4 for the value's length word and 2 for the value: 20.
static bool bindFits(pg_conn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                     const int* paramLengths, const int* paramFormats, BindMeasure& out_measure)
{
    out_measure.nameBytes = strlen(stmtName) + 1;
    // Length word, empty portal name, statement name, then four two-byte words: the format count,
    // the parameter count, the result format count and the result format.
    size_t length = 4 + 1 + out_measure.nameBytes + 2 + 2 + 2 + 2;
    if (nParams > 0 && paramFormats)
    {
        length += 2 * (size_t)nParams;
    }
    size_t longest = 0;
    int longestNumber = 0;
    for (int i = 0; i < nParams; i++)
    {
        // A null parameter has a length word too, but no bytes after it.
        length += 4;
        if (paramValues && paramValues[i])
        {
            size_t value;
            if (!valueLength(conn, i, paramValues, paramLengths, paramFormats, &value))
            {
                return false;
            }
            if (i < BindMeasure::KEPT_VALUES)
            {
                out_measure.values[i] = value;
            }
            length += value;
            // The longest value is tracked just for the refusal text; among equals the first is
            // named.
            if (value > longest)
            {
                longest = value;
                longestNumber = i + 1;
            }
        }
    }
    if (messageFits(conn, length))
    {
        out_measure.length = length;
        return true;
    }
    appendPQExpBuffer(&conn->errorMessage,
                      "the parameter values would make a message of %zu bytes (the longest, parameter %d, is %zu "
                      "bytes); the server takes at most %zu bytes in one message\n",
                      length, longestNumber, longest, conn->maxMessageLength);
    return false;
}

// Keeps a copy of its own, so the caller may free the text after the send. Error messages use it
// to show the place of an error; a null, from a send without text or a failed strdup, costs only
// that excerpt.
static void setLastQuery(pg_conn* conn, const char* in_text)
{
    free(conn->last_query);
    conn->last_query = in_text ? strdup(in_text) : nullptr;
}

// A server that ends the session often says why before it closes. Everything it sent is read and
// parsed here, so that its message is not lost behind the bare send failure.
void pqHandleSendFailure(pg_conn* conn)
{
    while (pqReadData(conn) > 0)
    {
        parseInput(conn);
    }
    // Once more after the loop, for bytes that were in the input buffer before the first read
    // failed or found nothing.
    parseInput(conn);
}

// The last step of a command send: the state changes only once the flush has not failed. A
// positive answer from pqFlush means bytes are still waiting, which PQgetResult sends on.
static int finishSend(pg_conn* conn, SentKind in_kind, const char* in_query)
{
    if (pqFlush(conn) < 0)
    {
        pqHandleSendFailure(conn);
        return 0;
    }
    conn->queryclass = in_kind;
    conn->resultHandedOut = false;
    // Makes PQgetResult wait for the first answer instead of trying a read at once.
    conn->answerAwaited = true;
    setLastQuery(conn, in_query);
    conn->asyncStatus = COMMAND_BUSY;
    return 1;
}

// Sends the text as one simple-query message. There is no protocol check here, unlike in the
// extended sends, and 0 means that the command did not get under way.
int PQsendQuery(pg_conn* conn, const char* query)
{
    if (!sendQueryStart(conn))
    {
        return 0;
    }
    if (query == nullptr)
    {
        appendPQExpBufferStr(&conn->errorMessage, "command string is a null pointer\n");
        return 0;
    }
    if (!statementTextFits(conn, queryLength(query)))
    {
        return 0;
    }
    if (conn->closesAhead > 0 || conn->beginAhead.load() > 0)
    {
        // The closes (or the BEGIN) ahead end with a Sync of their own: a message the server
        // refused makes it skip to the next Sync, which must not be past the query.
        if (pqPutMsgStart('S', false, conn) < 0 || pqPutMsgEnd(conn) < 0)
        {
            pqHandleSendFailure(conn);
            return 0;
        }
        // That Sync draws an answer of its own, which arrives before those of the query.
        conn->closesSynced = true;
    }
    if (pqPutMsgStart('Q', false, conn) < 0 || pqPuts(query, conn) < 0 || pqPutMsgEnd(conn) < 0)
    {
        pqHandleSendFailure(conn);
        return 0;
    }
    return finishSend(conn, SENT_SIMPLE, query);
}

// The caller has measured the message with parseLength. False may leave a message half written, so
// callers go on to pqHandleSendFailure.
static bool putParse(pg_conn* conn, const char* stmtName, const char* command, int nParams, const Oid* paramTypes)
{
    if (pqPutMsgStart('P', false, conn) < 0 || pqPuts(stmtName, conn) < 0 || pqPuts(command, conn) < 0)
    {
        return false;
    }
    // The condition is the same as in parseLength. Without types the count sent is 0, even when
    // there are parameters, and the server infers them.
    if (nParams > 0 && paramTypes)
    {
        if (pqPutInt(nParams, 2, conn) < 0)
        {
            return false;
        }
        for (int i = 0; i < nParams; i++)
        {
            if (pqPutInt((int)paramTypes[i], 4, conn) < 0)
            {
                return false;
            }
        }
    }
    else if (pqPutInt(0, 2, conn) < 0)
    {
        return false;
    }
    return pqPutMsgEnd(conn) == 0;
}

namespace
{
    // Writes in network byte order and returns the place after it. memcpy is used because out need
    // not be aligned; the caller has made the room.
    char* putWord16(char* out, int in_value)
    {
        uint16_t const word = htons((uint16_t)in_value);
        memcpy(out, &word, 2);
        return out + 2;
    }

    char* putWord32(char* out, uint32_t in_value)
    {
        uint32_t const word = htonl(in_value);
        memcpy(out, &word, 4);
        return out + 4;
    }
}

// Bind, Describe of the portal, Execute and Sync, written straight into the output buffer in one
// piece: bindFits has measured the Bind (in_measure.length, its length word, at most the server's
// limit), and the other three are shorter than any Bind.
static bool putBindThroughSync(pg_conn* conn, const char* stmtName, const BindMeasure& in_measure, int nParams,
                               const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                               int resultFormat)
{
    // These messages hold no name or value of the command, so the same bytes serve every call.
    static const char tail[] = {'D', 0, 0, 0, 6, 'P', 0, 'E', 0, 0, 0, 9, 0, 0, 0, 0, 0, 'S', 0, 0, 0, 4};
    // The 1 is the type byte of the Bind, which its length word leaves out. A Bind of 20 takes 1 +
    // 20 + 22 = 43 bytes here.
    size_t const total = 1 + in_measure.length + sizeof(tail);
    // outCount is an int, so the sum is made in size_t and compared before it is narrowed.
    if ((size_t)conn->outCount + total > (size_t)INT_MAX)
    {
        appendPQExpBufferStr(&conn->errorMessage, "cannot allocate memory for output buffer\n");
        return false;
    }
    if (pqCheckOutBufferSpace((size_t)conn->outCount + total, conn))
    {
        return false;
    }
    // Taken after the space check, because growing a buffer can move it.
    char* out = conn->outBuffer + conn->outCount;
    *out++ = 'B';
    out = putWord32(out, (uint32_t)in_measure.length);
    *out++ = '\0'; // the unnamed portal
    // nameBytes includes the zero byte, so no terminator is written separately.
    memcpy(out, stmtName, in_measure.nameBytes);
    out += in_measure.nameBytes;
    // A count of 0 means that all parameters are text. The condition must stay the same as in
    // bindFits.
    if (nParams > 0 && paramFormats)
    {
        out = putWord16(out, nParams);
        for (int i = 0; i < nParams; i++)
        {
            out = putWord16(out, paramFormats[i]);
        }
    }
    else
    {
        out = putWord16(out, 0);
    }
    out = putWord16(out, nParams);
    for (int i = 0; i < nParams; i++)
    {
        if (paramValues && paramValues[i])
        {
            // bindFits has measured every value: each fits in 32 bits
            size_t nbytes = 0;
            // Values past the sixteenth are measured a second time, which gives the same length as
            // long as the caller's arrays are unchanged.
            if (i < BindMeasure::KEPT_VALUES)
            {
                nbytes = in_measure.values[i];
            }
            else if (!valueLength(conn, i, paramValues, paramLengths, paramFormats, &nbytes))
            {
                // outCount has not moved yet, so the bytes written so far do not count as queued.
                return false;
            }
            out = putWord32(out, (uint32_t)nbytes);
            memcpy(out, paramValues[i], nbytes);
            out += nbytes;
        }
        else
        {
            // Length -1 with no bytes stands for null, which keeps it apart from an empty string,
            // whose length is 0.
            out = putWord32(out, (uint32_t)-1);
        }
    }
    // A single result format applies to all columns.
    out = putWord16(out, 1);
    out = putWord16(out, resultFormat);
    memcpy(out, tail, sizeof(tail));
    // Only now do the bytes belong to the output; the buffer ends with a whole message and none is
    // left open.
    conn->outCount += (int)total;
    conn->outMsgStart = -1;
    conn->outMsgEnd = conn->outCount;
    if (conn->outCount >= 8192)
    {
        // Sends whole blocks of 8192 and leaves the rest for the flush in finishSend: of 20000
        // bytes, 16384 go now and 3616 wait.
        int toSend = conn->outCount - (conn->outCount % 8192);
        if (pqSendSome(conn, toSend) < 0)
        {
            return false;
        }
    }
    return true;
}

// 'S' asks about the statement rather than a portal, so the answer covers its parameter types as
// well as its columns.
static bool putDescribeStatement(pg_conn* conn, const char* stmtName)
{
    return pqPutMsgStart('D', false, conn) == 0 && pqPutc('S', conn) == 0 && pqPuts(stmtName, conn) == 0 &&
           pqPutMsgEnd(conn) == 0;
}

/// Parse of command under stmtName (none when command is null), a Describe of the statement when
/// in_describe has PQ_DESCRIBE_STATEMENT, then Bind of stmtName, Describe of the portal, Execute and
/// Sync; with PQ_DESCRIBE_TEXT_FIRST the unnamed Parse of command and its Describe before them all.
static int sendQueryGuts(pg_conn* conn, const char* command, const char* stmtName, int in_describe, int nParams,
                         const Oid* paramTypes, const char* const* paramValues, const int* paramLengths,
                         const int* paramFormats, int resultFormat)
{
    // refused before anything is queued, so nothing of the command reaches the server
    if (nParams > 0 && paramFormats && paramValues && paramLengths == nullptr)
    {
        // Has to run before bindFits, because valueLength reads paramLengths without a null check
        // once a format is binary. Missing lengths are fine when the binary parameters are all
        // null.
        for (int i = 0; i < nParams; i++)
        {
            if (paramValues[i] && paramFormats[i] != 0)
            {
                appendPQExpBufferStr(&conn->errorMessage, "length must be given for binary parameter\n");
                return 0;
            }
        }
    }
    // One check covers both Parses: the one sent first has an empty name and no types, so it is
    // never the longer.
    if (command != nullptr && !statementTextFits(conn, parseLength(stmtName, command, nParams, paramTypes)))
    {
        return 0;
    }
    BindMeasure bind;
    if (!bindFits(conn, stmtName, nParams, paramValues, paramLengths, paramFormats, bind))
    {
        return 0;
    }
    // The server's own reading needs the text: none without a Parse.
    bool const textFirst = command != nullptr && (in_describe & PQ_DESCRIBE_TEXT_FIRST) != 0;
    bool const statement = (in_describe & PQ_DESCRIBE_STATEMENT) != 0;
    // This Parse carries no types, so its description shows what the server infers from the text
    // alone and not what paramTypes prescribes. It goes first, before the Parse that the Bind
    // relies on.
    if (textFirst && (!putParse(conn, "", command, 0, nullptr) || !putDescribeStatement(conn, "")))
    {
        pqHandleSendFailure(conn);
        return 0;
    }
    if (command != nullptr && !putParse(conn, stmtName, command, nParams, paramTypes))
    {
        pqHandleSendFailure(conn);
        return 0;
    }
    if (statement && !putDescribeStatement(conn, stmtName))
    {
        pqHandleSendFailure(conn);
        return 0;
    }
    if (!putBindThroughSync(conn, stmtName, bind, nParams, paramValues, paramLengths, paramFormats, resultFormat))
    {
        pqHandleSendFailure(conn);
        return 0;
    }
    // Tells how many descriptions and Parses precede the command's own answers; with both flags
    // set that is 2 and 1. Set before finishSend, which may already parse input when its flush
    // fails.
    conn->describeAhead = (textFirst ? 1 : 0) + (statement ? 1 : 0);
    conn->parsesAhead = textFirst ? 1 : 0;
    return finishSend(conn, SENT_EXTENDED, command);
}

static bool checkParamCount(pg_conn* conn, int nParams)
{
    // The count travels as a two-byte word, whose largest value is 65535.
    if (nParams < 0 || nParams > 65535)
    {
        appendPQExpBufferStr(&conn->errorMessage, "number of parameters must be between 0 and 65535\n");
        return false;
    }
    return true;
}

static bool checkProtocol3(pg_conn* conn)
{
    if (PG_PROTOCOL_MAJOR(conn->pversion) < 3)
    {
        appendPQExpBufferStr(&conn->errorMessage, "function requires at least protocol version 3.0\n");
        return false;
    }
    return true;
}

/// What an extended-protocol send needs given to it, besides the connection.
enum SendNeeds
{
    // Separate bits, so that a send can ask for both.
    NEEDS_NAME = 1,
    NEEDS_QUERY = 2
};

/// The checks every extended-protocol send makes before it writes: the connection free for a
/// command, the statement name and text it needs, the parameter count and the protocol.
static bool startExtendedSend(pg_conn* conn, int in_needs, const char* stmtName, const char* query, int nParams)
{
    // Comes first because it turns away a null connection and resets errorMessage, to which the
    // later checks append.
    if (!sendQueryStart(conn))
    {
        return false;
    }
    if ((in_needs & NEEDS_NAME) && stmtName == nullptr)
    {
        appendPQExpBufferStr(&conn->errorMessage, "statement name is a null pointer\n");
        return false;
    }
    if ((in_needs & NEEDS_QUERY) && query == nullptr)
    {
        appendPQExpBufferStr(&conn->errorMessage, "command string is a null pointer\n");
        return false;
    }
    // The second check runs only when the first passes, so a refusal leaves one message.
    return checkParamCount(conn, nParams) && checkProtocol3(conn);
}

// Uses the unnamed statement, which the next unnamed Parse replaces. paramTypes may be null, and
// the server then infers the types.
int PQsendQueryParams(pg_conn* conn, const char* command, int nParams, const Oid* paramTypes,
                      const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                      int resultFormat)
{
    if (!startExtendedSend(conn, NEEDS_QUERY, nullptr, command, nParams))
    {
        return 0;
    }
    return sendQueryGuts(conn, command, "", 0, nParams, paramTypes, paramValues, paramLengths, paramFormats,
                         resultFormat);
}

/// Parse and Sync, with a Describe of the statement between them when in_describe is set.
static int sendPrepare(pg_conn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes,
                       bool in_describe)
{
    if (!startExtendedSend(conn, NEEDS_NAME | NEEDS_QUERY, stmtName, query, nParams))
    {
        return 0;
    }
    // Checked before the Parse is written, so a refusal leaves nothing of this command in the
    // buffer.
    if (!statementTextFits(conn, parseLength(stmtName, query, nParams, paramTypes)))
    {
        return 0;
    }
    if (!putParse(conn, stmtName, query, nParams, paramTypes))
    {
        pqHandleSendFailure(conn);
        return 0;
    }
    if (in_describe && !putDescribeStatement(conn, stmtName))
    {
        pqHandleSendFailure(conn);
        return 0;
    }
    // The Sync ends the exchange: after an error the server skips messages up to it and is then
    // ready for the next command.
    if (pqPutMsgStart('S', false, conn) < 0 || pqPutMsgEnd(conn) < 0)
    {
        pqHandleSendFailure(conn);
        return 0;
    }
    // The ParseComplete of a described statement makes no result: its description is the answer.
    return finishSend(conn, in_describe ? SENT_DESCRIBE : SENT_PREPARE, query);
}

int PQsendPrepare(pg_conn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes)
{
    return sendPrepare(conn, stmtName, query, nParams, paramTypes, false);
}

// Gets the statement prepared and described in one round trip, where PQsendPrepare and
// PQsendDescribe would take two.
int PQsendPrepareDescribe(pg_conn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes)
{
    return sendPrepare(conn, stmtName, query, nParams, paramTypes, true);
}

// No text is given, so neither a Parse nor a check of its length takes place, and last_query
// becomes null. An error position in the answer is then shown as a number, without the line.
int PQsendQueryPrepared(pg_conn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                        const int* paramLengths, const int* paramFormats, int resultFormat)
{
    if (!startExtendedSend(conn, NEEDS_NAME, stmtName, nullptr, nParams))
    {
        return 0;
    }
    return sendQueryGuts(conn, nullptr, stmtName, 0, nParams, nullptr, paramValues, paramLengths, paramFormats,
                         resultFormat);
}

// Prepares and runs in one round trip. If the Parse fails, the server skips the rest up to the
// single Sync, so nothing is executed.
int PQsendPrepareExecute(pg_conn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes,
                         int describe, const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                         int resultFormat)
{
    if (!startExtendedSend(conn, NEEDS_NAME | NEEDS_QUERY, stmtName, query, nParams))
    {
        return 0;
    }
    return sendQueryGuts(conn, query, stmtName, describe, nParams, paramTypes, paramValues, paramLengths, paramFormats,
                         resultFormat);
}

// Serves the messages that consist of a kind byte and a name, followed by a Sync. A null name is
// sent as the empty one, meaning the unnamed statement or portal.
static int sendKindAndName(pg_conn* conn, char in_msg, char kind, const char* name, SentKind in_class)
{
    if (!sendQueryStart(conn) || !checkProtocol3(conn))
    {
        return 0;
    }
    if (pqPutMsgStart(in_msg, false, conn) < 0 || pqPutc(kind, conn) < 0 || pqPuts(name ? name : "", conn) < 0 ||
        pqPutMsgEnd(conn) < 0 || pqPutMsgStart('S', false, conn) < 0 || pqPutMsgEnd(conn) < 0)
    {
        pqHandleSendFailure(conn);
        return 0;
    }
    return finishSend(conn, in_class, nullptr);
}

int PQsendDescribe(pg_conn* conn, char kind, const char* name)
{
    return sendKindAndName(conn, 'D', kind, name, SENT_DESCRIBE);
}

// Sends the Close at once, and its outcome is collected like that of a command; PQputClose instead
// leaves it waiting in the buffer.
int PQsendClose(pg_conn* conn, char kind, const char* name)
{
    return sendKindAndName(conn, 'C', kind, name, SENT_SIMPLE);
}

// Queues a Close without sending it; 1 means queued. A 0 comes without an error text and leaves
// the output count as it was. The connection must be idle, so that the bytes cannot land inside a
// running command.
int PQputClose(pg_conn* conn, char kind, const char* name)
{
    if (conn == nullptr || name == nullptr || conn->status != CONNECTION_OK || conn->asyncStatus != COMMAND_IDLE ||
        PG_PROTOCOL_MAJOR(conn->pversion) < 3)
    {
        return 0;
    }
    size_t const nameBytes = strlen(name) + 1;
    size_t const length = 4 + 1 + nameBytes;
    // Name "s1" takes 3 bytes with its zero, so the length word says 8 and the message is 9 bytes
    // with its type byte.
    size_t const total = 1 + length;
    if (length > conn->maxMessageLength || (size_t)conn->outCount + total > (size_t)INT_MAX ||
        pqCheckOutBufferSpace((size_t)conn->outCount + total, conn))
    {
        return 0;
    }
    // Written whole, past pqPutMsgEnd, which sends from 8 KB on: nothing goes before the command.
    char* out = conn->outBuffer + conn->outCount;
    *out++ = 'C';
    out = putWord32(out, (uint32_t)length);
    *out++ = kind;
    memcpy(out, name, nameBytes);
    conn->outCount += (int)total;
    conn->outMsgStart = -1;
    conn->outMsgEnd = conn->outCount;
    // A simple query sees this count and puts a Sync in front of itself; an extended command
    // already ends with one that covers the closes too.
    ++conn->closesAhead;
    return 1;
}

// Queues a BEGIN for the next command to carry, saving its round trip. As with PQputClose, 1 does
// not mean sent and 0 comes without a text.
int PQputBegin(pg_conn* conn)
{
    if (conn == nullptr || conn->status != CONNECTION_OK || conn->asyncStatus != COMMAND_IDLE ||
        PG_PROTOCOL_MAJOR(conn->pversion) < 3)
    {
        return 0;
    }
    // A BEGIN is already on its way, so a repeated call succeeds without queueing a second.
    if (conn->beginAhead.load() > 0)
    {
        return 1;
    }
    // Parse "" "BEGIN" with no types, Bind of the unnamed portal with nothing, Execute of it: the
    // same bytes every time, so static.
    static char const s_begin[] = {'P', 0, 0, 0, 13, 0, 'B', 'E', 'G', 'I', 'N', 0, 0, 0, 'B', 0, 0, 0, 12,
                                   0,   0, 0, 0, 0,  0, 0,   0,   'E', 0,   0,   0, 9, 0, 0,   0, 0, 0};
    size_t const total = sizeof s_begin;
    if ((size_t)conn->outCount + total > (size_t)INT_MAX || pqCheckOutBufferSpace((size_t)conn->outCount + total, conn))
    {
        return 0;
    }
    // Written whole, past pqPutMsgEnd, which sends from 8 KB on: nothing goes before the command.
    memcpy(conn->outBuffer + conn->outCount, s_begin, total);
    conn->outCount += (int)total;
    conn->outMsgStart = -1;
    conn->outMsgEnd = conn->outCount;
    // Three messages were queued, and each has an answer to come ahead of the command's own.
    conn->beginAhead = 3;
    return 1;
}

int PQbeginAhead(const pg_conn* conn)
{
    return (conn != nullptr && conn->beginAhead.load() > 0) ? 1 : 0;
}

// Tells a refusal for length from other failed sends. The answer holds until the next send starts,
// as sendQueryStart clears the flag.
int PQmessageTooLong(const pg_conn* conn)
{
    return conn != nullptr && conn->messageTooLong ? 1 : 0;
}

// Cleared at the start of each send, so ask before sending again.
int PQrefusedUnstarted(const pg_conn* conn)
{
    return conn != nullptr && conn->refusedUnstarted ? 1 : 0;
}

// Concerns the latest command only, since each send starts with the flag cleared.
int PQparseCompleted(const pg_conn* conn)
{
    return conn != nullptr && conn->parseCompleted ? 1 : 0;
}

// Holds for one command: the next send switches it off again, so it must be asked for after each
// send.
int PQsetSingleRowMode(pg_conn* conn)
{
    if (conn == nullptr || conn->asyncStatus != COMMAND_BUSY)
    {
        return 0;
    }
    // The other kinds prepare or describe and return no rows.
    if (conn->queryclass != SENT_SIMPLE && conn->queryclass != SENT_EXTENDED)
    {
        return 0;
    }
    // only directly after the send, before any result exists or was handed out
    if (conn->result || conn->resultHandedOut)
    {
        return 0;
    }
    conn->singleRowMode = true;
    return 1;
}

// Only moves bytes into the input buffer; parsing is left to PQisBusy and PQgetResult. Finding
// nothing to read counts as success.
int PQconsumeInput(pg_conn* conn)
{
    if (conn == nullptr)
    {
        return 0;
    }
    if (pqReadData(conn) < 0)
    {
        return 0;
    }
    return 1;
}

// Parses what has been read but does not read itself, so a polling caller needs PQconsumeInput
// before it. Once this gives 0, PQgetResult can answer without waiting.
int PQisBusy(pg_conn* conn)
{
    if (conn == nullptr)
    {
        return 0;
    }
    parseInput(conn);
    return conn->asyncStatus == COMMAND_BUSY ? 1 : 0;
}

static pg_result* getCopyResult(pg_conn* conn, ResultStatusType copytype)
{
    // A connection lost during the copy gives an error result and ends the copy state, so the
    // caller does not go on transferring.
    if (conn->status != CONNECTION_OK)
    {
        pqSaveErrorResult(conn);
        conn->asyncStatus = COMMAND_IDLE;
        return pqPrepareAsyncResult(conn);
    }
    // The first call hands out the result the parser made; later ones get an empty result of the
    // same status. asyncStatus stays in the copy state, so a loop that waits for null has to stop
    // at a copy result.
    if (conn->result && conn->result->resultStatus == copytype)
    {
        return pqPrepareAsyncResult(conn);
    }
    return PQmakeEmptyPGresult(conn, copytype);
}

// Blocks until the next result of the command, which the caller must free with PQclear, or returns
// null when the command is over. One send can yield several results.
pg_result* PQgetResult(pg_conn* conn)
{
    if (conn == nullptr)
    {
        return nullptr;
    }
    if (conn->asyncStatus == COMMAND_IDLE && conn->inStart == conn->inEnd)
    {
        // Nothing under way and nothing unread to parse: asked before every send.
        conn->inCursor = conn->inStart;
        return nullptr;
    }
    parseInput(conn);
    while (conn->asyncStatus == COMMAND_BUSY)
    {
        int flushResult;
        // The whole command must be out before waiting for input; otherwise the server could wait
        // for its end while this side waits for an answer.
        while ((flushResult = pqFlush(conn)) > 0)
        {
            if (pqWait(false, true, conn))
            {
                flushResult = -1;
                break;
            }
        }
        // What has arrived already is read before any wait: while the server
        // streams, most reads need none. A command's first answer is waited for
        // at once: it has hardly ever arrived yet, and a read that finds nothing
        // costs a TLS record read for nothing (the wait sees buffered bytes too).
        int nread = flushResult ? -1 : (conn->answerAwaited ? 0 : pqReadData(conn));
        // Nothing has been read yet, so wait until the socket is readable. If the read brings
        // nothing even then, the outer loop starts over.
        if (nread == 0)
        {
            nread = pqWait(true, false, conn) ? -1 : pqReadData(conn);
        }
        // The failure becomes an error result and the state goes idle, so the caller learns of it
        // through the usual result.
        if (nread < 0)
        {
            pqSaveErrorResult(conn);
            conn->asyncStatus = COMMAND_IDLE;
            return pqPrepareAsyncResult(conn);
        }
        parseInput(conn);
    }
    pg_result* res;
    switch (conn->asyncStatus)
    {
    case COMMAND_IDLE:
        res = nullptr;
        break;
    case COMMAND_READY:
        res = pqPrepareAsyncResult(conn);
        conn->resultHandedOut = true;
        // Back to busy, since more results or the end of the command may follow; the next call
        // parses on from here.
        conn->asyncStatus = COMMAND_BUSY;
        break;
    case COMMAND_COPY_IN:
        res = getCopyResult(conn, RESULT_COPY_IN);
        break;
    case COMMAND_COPY_OUT:
        res = getCopyResult(conn, RESULT_COPY_OUT);
        break;
    case COMMAND_COPY_BOTH:
        res = getCopyResult(conn, RESULT_COPY_BOTH);
        break;
    default:
        appendPQExpBuffer(&conn->errorMessage, "unexpected asyncStatus: %d\n", (int)conn->asyncStatus);
        res = PQmakeEmptyPGresult(conn, RESULT_FATAL);
        break;
    }
    return res;
}

// Ends the sending side of a copy. 1 means that the end was accepted for sending, not that the
// copy succeeded: the outcome comes from PQgetResult.
int PQputCopyEnd(pg_conn* conn, const char* errormsg)
{
    if (conn == nullptr)
    {
        return -1;
    }
    if (conn->asyncStatus != COMMAND_COPY_IN && conn->asyncStatus != COMMAND_COPY_BOTH)
    {
        appendPQExpBufferStr(&conn->errorMessage, "no COPY in progress\n");
        return -1;
    }
    if (PG_PROTOCOL_MAJOR(conn->pversion) >= 3)
    {
        // With a text the server is told to fail the copy, and without one to complete it.
        if (errormsg)
        {
            if (pqPutMsgStart('f', false, conn) < 0 || pqPuts(errormsg, conn) < 0 || pqPutMsgEnd(conn) < 0)
            {
                return -1;
            }
        }
        else if (pqPutMsgStart('c', false, conn) < 0 || pqPutMsgEnd(conn) < 0)
        {
            return -1;
        }
        // After an extended command the server needs a Sync before it is ready again; a simple
        // query ends without one.
        if (conn->queryclass != SENT_SIMPLE)
        {
            if (pqPutMsgStart('S', false, conn) < 0 || pqPutMsgEnd(conn) < 0)
            {
                return -1;
            }
        }
    }
    else
    {
        if (errormsg)
        {
            appendPQExpBufferStr(&conn->errorMessage, "function requires at least protocol version 3.0\n");
            return -1;
        }
        // the end-of-data line of a protocol-2 copy
        if (pqPutMsgStart(0, false, conn) < 0 || pqPutnchar("\\.\n", 3, conn) < 0 || pqPutMsgEnd(conn) < 0)
        {
            return -1;
        }
    }
    // In a two-way copy only this side is finished, so receiving goes on. Otherwise the state is
    // busy, and PQgetResult waits for the final status.
    conn->asyncStatus = conn->asyncStatus == COMMAND_COPY_BOTH ? COMMAND_COPY_OUT : COMMAND_BUSY;
    resetPQExpBuffer(&conn->errorMessage);
    if (pqFlush(conn) < 0)
    {
        return -1;
    }
    return 1;
}

// Collects and drops what is left of an earlier command, so that the next send finds the
// connection idle. False means that it could not be brought there, and no command may be sent.
bool PQexecStart(pg_conn* conn)
{
    if (conn == nullptr)
    {
        return false;
    }
    pg_result* result;
    while ((result = PQgetResult(conn)) != nullptr)
    {
        // Saved first, because the result is freed before its status is acted on.
        ResultStatusType resultStatus = result->resultStatus;
        PQclear(result);
        if (resultStatus == RESULT_COPY_IN)
        {
            if (PG_PROTOCOL_MAJOR(conn->pversion) < 3)
            {
                appendPQExpBufferStr(&conn->errorMessage, "COPY IN state must be terminated first\n");
                return false;
            }
            // Makes the server fail the open copy; the error it answers with is dropped by a later
            // turn of this loop.
            if (PQputCopyEnd(conn, "COPY terminated by new PQexec") < 0)
            {
                return false;
            }
        }
        else if (resultStatus == RESULT_COPY_OUT)
        {
            if (PG_PROTOCOL_MAJOR(conn->pversion) < 3)
            {
                appendPQExpBufferStr(&conn->errorMessage, "COPY OUT state must be terminated first\n");
                return false;
            }
            // the parser skips the rest of the copy data
            conn->asyncStatus = COMMAND_BUSY;
        }
        else if (resultStatus == RESULT_COPY_BOTH)
        {
            appendPQExpBufferStr(&conn->errorMessage, "PQexec not allowed during COPY BOTH\n");
            return false;
        }
        // A dead connection cannot take the next command, so draining stops here.
        if (conn->status == CONNECTION_BAD)
        {
            return false;
        }
    }
    return true;
}

// Of several results only the last is returned, so a text with two SELECTs gives the rows of the
// second. The caller owns the result; null means there was none.
pg_result* PQexecFinish(pg_conn* conn)
{
    pg_result* lastResult = nullptr;
    pg_result* result;
    while ((result = PQgetResult(conn)) != nullptr)
    {
        if (lastResult)
        {
            // Errors that follow each other are merged into the earlier result, so the first cause
            // is not lost behind a later one.
            if (lastResult->resultStatus == RESULT_FATAL && result->resultStatus == RESULT_FATAL)
            {
                pqCatenateResultError(lastResult, result->errMsg);
                PQclear(result);
                result = lastResult;
                // errorMessage is rewritten with the merged text, so the connection and the result
                // tell the same.
                resetPQExpBuffer(&conn->errorMessage);
                appendPQExpBufferStr(&conn->errorMessage, PQresultErrorMessage(result));
            }
            else
            {
                PQclear(lastResult);
            }
        }
        lastResult = result;
        // A copy state would yield copy results without end, so the loop leaves it to the caller
        // to move the data.
        if (result->resultStatus == RESULT_COPY_IN || result->resultStatus == RESULT_COPY_OUT ||
            result->resultStatus == RESULT_COPY_BOTH || conn->status == CONNECTION_BAD)
        {
            break;
        }
    }
    return lastResult;
}

// Null means that nothing was run, with the reason in errorMessage. An error reported by the
// server comes back as a result instead.
pg_result* PQexec(pg_conn* conn, const char* query)
{
    if (!PQexecStart(conn))
    {
        return nullptr;
    }
    if (!PQsendQuery(conn, query))
    {
        return nullptr;
    }
    return PQexecFinish(conn);
}

// Success only shows that the statement exists under its name; it is run later with
// PQsendQueryPrepared.
pg_result* PQprepare(pg_conn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes)
{
    if (!PQexecStart(conn))
    {
        return nullptr;
    }
    if (!PQsendPrepare(conn, stmtName, query, nParams, paramTypes))
    {
        return nullptr;
    }
    return PQexecFinish(conn);
}

// 'S' picks a prepared statement, and a null name describes the unnamed one.
pg_result* PQdescribePrepared(pg_conn* conn, const char* stmtName)
{
    if (!PQexecStart(conn))
    {
        return nullptr;
    }
    if (!PQsendDescribe(conn, 'S', stmtName))
    {
        return nullptr;
    }
    return PQexecFinish(conn);
}

int PQclosePrepared(pg_conn* conn, const char* stmtName)
{
    if (!PQexecStart(conn))
    {
        return 0;
    }
    if (!PQsendClose(conn, 'S', stmtName))
    {
        return 0;
    }
    // The result is freed without a look at its status, so 1 says that the Close was sent and its
    // answer collected, not that the server carried it out.
    PQclear(PQexecFinish(conn));
    return 1;
}
