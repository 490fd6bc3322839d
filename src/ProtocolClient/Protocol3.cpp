// Protocol 3.0 messages from the server (with the warehouse's extended row
// description) and the start-up packet. Error and notice messages are Protocol3Errors.cpp's.

#include "Protocol3.h"

#include "Connect.h"
#include "ConnectionIO.h"
#include "Encodings.h"
#include "Results.h"
#include "SupportFunctions.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// A parameter description ('t') holds four bytes per parameter: a statement of 7,500 or more
// parameters describes itself in more than 30000 bytes.
#define VALID_LONG_MESSAGE_TYPE(id)                                                                                    \
    ((id) == 'T' || (id) == 'D' || (id) == 'd' || (id) == 'V' || (id) == 'E' || (id) == 'N' || (id) == 'A' ||          \
     (id) == 't')

const EnvironmentOption EnvironmentOptions[] = {
    {"PGDATESTYLE", "datestyle"},
    {"PGTZ", "timezone"},
    {"PGGEQO", "geqo"},
    {nullptr, nullptr},
};

static void handleSyncLoss(pg_conn* conn, char id, int msgLength);
static int getRowDescriptions(pg_conn* conn, int msgLength);
static int getParamDescriptions(pg_conn* conn, int msgLength);
static int getAnotherTuple(pg_conn* conn, int msgLength);
static int getParameterStatus(pg_conn* conn);
static int getNotify(pg_conn* conn);
static int getCopyStart(pg_conn* conn, ResultStatusType copytype);
static int getReadyForQuery(pg_conn* conn);

int pqGetInt4(int* result, pg_conn* conn)
{
    return pqGetInt(result, 4, conn);
}

int pqGetInt2(int* result, pg_conn* conn)
{
    return pqGetInt(result, 2, conn);
}

int pqProtocolVersionNumber(const char* text)
{
    if (text == nullptr)
    {
        return 0;
    }
    if (text[0] >= '0' && text[0] <= '9' && text[1] == '\0')
    {
        return text[0] - '0'; // read at every row description: the usual one digit without a call
    }
    return atoi(text);
}

/// Whether a row description or NoData now answers a Describe of a statement: the command's whole
/// answer, or the description an extended command's execution comes after.
static bool describesStatement(const pg_conn* conn)
{
    return conn->queryclass == SENT_DESCRIBE || conn->describeAhead > 0;
}

/// The statement's description is complete: it is the next result, and what follows is the next
/// description asked ahead, or the execution's.
static void endStatementDescription(pg_conn* conn)
{
    if (conn->describeAhead > 0)
    {
        --conn->describeAhead;
    }
    conn->asyncStatus = COMMAND_READY;
}

static void makeErrorResultFrom(pg_conn* conn, const char* in_text)
{
    // The message replaces what the connection said; the send emptied it.
    resetPQExpBuffer(&conn->errorMessage);
    appendPQExpBufferStr(&conn->errorMessage, in_text);
    pqSaveErrorResult(conn);
}

namespace
{
    enum DispatchOutcome
    {
        DISPATCH_CHECK_LENGTH, ///< handled: the cursor must stand at the message end
        DISPATCH_CONSUMED,     ///< the reader consumed the message itself
        DISPATCH_STOP,         ///< leave the message for a later call
        DISPATCH_SHORT         ///< the body ended before its contents did
    };

    DispatchOutcome makeResultIfNone(pg_conn* conn, ResultStatusType in_status)
    {
        if (conn->result == nullptr)
        {
            conn->result = PQmakeEmptyPGresult(conn, in_status);
            if (!conn->result)
            {
                makeErrorResultFrom(conn, "out of memory");
            }
        }
        return DISPATCH_CHECK_LENGTH;
    }

    DispatchOutcome dispatchBusy(pg_conn* conn, char id, int msgLength)
    {
        switch (id)
        {
        case 'C':
        {
            const char* tag;
            size_t tagLen;
            if (pqGetsInPlace(&tag, &tagLen, conn))
            {
                return DISPATCH_SHORT;
            }
            makeResultIfNone(conn, RESULT_COMMAND_DONE);
            if (conn->result)
            {
                pqSetCommandStatus(conn->result, tag, tagLen);
            }
            conn->asyncStatus = COMMAND_READY;
            return DISPATCH_CHECK_LENGTH;
        }
        case 'E':
            if (pqGetErrorNotice3(conn, true))
            {
                return DISPATCH_SHORT;
            }
            conn->refusedUnstarted = (conn->queryclass == SENT_EXTENDED) && !conn->bindCompleted;
            conn->asyncStatus = COMMAND_READY;
            return DISPATCH_CHECK_LENGTH;
        case 'Z':
            if (getReadyForQuery(conn))
            {
                return DISPATCH_SHORT;
            }
            conn->asyncStatus = COMMAND_IDLE;
            return DISPATCH_CHECK_LENGTH;
        case 'I':
            makeResultIfNone(conn, RESULT_EMPTY_QUERY);
            conn->asyncStatus = COMMAND_READY;
            return DISPATCH_CHECK_LENGTH;
        case '1':
            if (conn->parsesAhead > 0)
            {
                // The text described first: the command's own Parse is still to come.
                --conn->parsesAhead;
                return DISPATCH_CHECK_LENGTH;
            }
            conn->parseCompleted = true;
            if (conn->queryclass == SENT_PREPARE)
            {
                makeResultIfNone(conn, RESULT_COMMAND_DONE);
                conn->asyncStatus = COMMAND_READY;
            }
            return DISPATCH_CHECK_LENGTH;
        case '2':
            conn->bindCompleted = true;
            return DISPATCH_CHECK_LENGTH;
        case '3':
        case 'c':
            return DISPATCH_CHECK_LENGTH;
        case 'S':
            return getParameterStatus(conn) ? DISPATCH_SHORT : DISPATCH_CHECK_LENGTH;
        case 'K':
            if (pqGetInt(&conn->be_pid, 4, conn) || pqGetInt(&conn->be_key, 4, conn))
            {
                return DISPATCH_SHORT;
            }
            return DISPATCH_CHECK_LENGTH;
        case 'T':
            if (conn->result != nullptr && conn->result->resultStatus == RESULT_FATAL)
            {
                conn->inCursor += msgLength;
                return DISPATCH_CHECK_LENGTH;
            }
            if (conn->result == nullptr || describesStatement(conn))
            {
                getRowDescriptions(conn, msgLength);
                return DISPATCH_CONSUMED;
            }
            // the description of the next result: hand out the current one first
            conn->asyncStatus = COMMAND_READY;
            return DISPATCH_STOP;
        case 'n':
            if (describesStatement(conn))
            {
                makeResultIfNone(conn, RESULT_COMMAND_DONE);
                endStatementDescription(conn);
            }
            return DISPATCH_CHECK_LENGTH;
        case 't':
            return getParamDescriptions(conn, msgLength) ? DISPATCH_SHORT : DISPATCH_CONSUMED;
        case 'D':
            if (conn->result != nullptr && conn->result->resultStatus == RESULT_ROWS)
            {
                getAnotherTuple(conn, msgLength);
                return DISPATCH_CONSUMED;
            }
            if (conn->result == nullptr || conn->result->resultStatus != RESULT_FATAL)
            {
                makeErrorResultFrom(conn, "server sent data (\"D\" message) without prior row description "
                                          "(\"T\" message)\n");
            }
            conn->inCursor += msgLength;
            return DISPATCH_CHECK_LENGTH;
        case 'G':
            if (getCopyStart(conn, RESULT_COPY_IN))
            {
                return DISPATCH_SHORT;
            }
            conn->asyncStatus = COMMAND_COPY_IN;
            return DISPATCH_CHECK_LENGTH;
        case 'H':
            if (getCopyStart(conn, RESULT_COPY_OUT))
            {
                return DISPATCH_SHORT;
            }
            conn->asyncStatus = COMMAND_COPY_OUT;
            conn->copy_already_done = 0;
            return DISPATCH_CHECK_LENGTH;
        case 'W':
            if (getCopyStart(conn, RESULT_COPY_BOTH))
            {
                return DISPATCH_SHORT;
            }
            conn->asyncStatus = COMMAND_COPY_BOTH;
            conn->copy_already_done = 0;
            return DISPATCH_CHECK_LENGTH;
        case 'd':
            conn->inCursor += msgLength;
            return DISPATCH_CHECK_LENGTH;
        default:
            resetPQExpBuffer(&conn->errorMessage);
            appendPQExpBuffer(&conn->errorMessage,
                              "unexpected response from server; first received character was \"%c\"\n", id);
            pqSaveErrorResult(conn);
            conn->asyncStatus = COMMAND_READY;
            conn->inCursor += msgLength;
            return DISPATCH_CHECK_LENGTH;
        }
    }

    /// The answers of the closes written ahead of a command (PQputClose), which nobody waits for:
    /// true when id is one of them, read away (out_outcome says how).
    bool dispatchClosesAhead(pg_conn* conn, char id, int msgLength, DispatchOutcome& out_outcome)
    {
        if (id == '3' && conn->closesAhead > 0)
        {
            --conn->closesAhead;
            out_outcome = DISPATCH_CHECK_LENGTH;
            return true;
        }
        if (!conn->closesSynced || (id != 'Z' && id != 'E'))
        {
            return false;
        }
        if (id == 'E')
        {
            // A refused close leaves a statement nobody names again; the query after it runs.
            conn->inCursor += msgLength;
            out_outcome = DISPATCH_CHECK_LENGTH;
            return true;
        }
        // The closes' own Sync: the query's answer follows.
        if (getReadyForQuery(conn))
        {
            out_outcome = DISPATCH_SHORT;
            return true;
        }
        conn->closesSynced = false;
        out_outcome = DISPATCH_CHECK_LENGTH;
        return true;
    }

    /// The answers of a BEGIN written ahead of a command (PQputBegin), which nobody waits for: true
    /// when id is one of them, read away. Its CommandComplete says the transaction is open; an
    /// error is the command's own.
    bool dispatchBeginAhead(pg_conn* conn, char id, int msgLength, DispatchOutcome& out_outcome)
    {
        if (id == 'E')
        {
            conn->beginAhead = 0;
            return false;
        }
        if (id != '1' && id != '2' && id != 'C')
        {
            return false;
        }
        if (id == 'C')
        {
            conn->beginAhead = 0;
            conn->xactStatus = TRANS_INTRANS;
        }
        else
        {
            --conn->beginAhead;
        }
        conn->inCursor += msgLength;
        out_outcome = DISPATCH_CHECK_LENGTH;
        return true;
    }

    DispatchOutcome dispatchOne(pg_conn* conn, char id, int msgLength)
    {
        if (id == 'A')
        {
            return getNotify(conn) ? DISPATCH_SHORT : DISPATCH_CHECK_LENGTH;
        }
        if (id == 'N')
        {
            return pqGetErrorNotice3(conn, false) ? DISPATCH_SHORT : DISPATCH_CHECK_LENGTH;
        }
        DispatchOutcome closed;
        if (conn->beginAhead.load(std::memory_order_relaxed) > 0 && dispatchBeginAhead(conn, id, msgLength, closed))
        {
            return closed;
        }
        if ((conn->closesAhead > 0 || conn->closesSynced) && dispatchClosesAhead(conn, id, msgLength, closed))
        {
            return closed;
        }
        if (conn->asyncStatus == COMMAND_BUSY)
        {
            return dispatchBusy(conn, id, msgLength);
        }
        if (conn->asyncStatus != COMMAND_IDLE)
        {
            return DISPATCH_STOP;
        }
        if (id == 'E')
        {
            return pqGetErrorNotice3(conn, false) ? DISPATCH_SHORT : DISPATCH_CHECK_LENGTH;
        }
        if (id == 'S')
        {
            return getParameterStatus(conn) ? DISPATCH_SHORT : DISPATCH_CHECK_LENGTH;
        }
        // On a lost connection what is left in the buffer belongs to the command that failed with
        // it: dropped in silence, as nothing more will come.
        if (conn->status != CONNECTION_BAD)
        {
            pqInternalNotice(&conn->noticeHooks, "message type 0x%02x arrived from server while idle",
                             (unsigned char)id);
        }
        conn->inCursor += msgLength;
        return DISPATCH_CHECK_LENGTH;
    }
}

void pqParseInput3(pg_conn* conn)
{
    char id;
    int msgLength;

    for (;;)
    {
        // The type byte and the length word, read in place: this runs twice per
        // row of a streamed result.
        if (conn->inEnd - conn->inStart < 5)
        {
            conn->inCursor = conn->inStart + (conn->inEnd > conn->inStart ? 1 : 0); // past the type byte, if any
            return;
        }
        {
            const char* header = conn->inBuffer + conn->inStart;
            uint32_t rawLength;
            memcpy(&rawLength, header + 1, 4);
            id = header[0];
            msgLength = (int)ntohl(rawLength);
            conn->inCursor = conn->inStart + 5;
        }
        if (msgLength < 4 || (msgLength > 30000 && !VALID_LONG_MESSAGE_TYPE(id)))
        {
            handleSyncLoss(conn, id, msgLength);
            return;
        }
        msgLength -= 4;
        if (conn->inEnd - conn->inCursor < msgLength)
        {
            if (pqCheckInBufferSpace((size_t)conn->inCursor + (size_t)msgLength, conn))
            {
                handleSyncLoss(conn, id, msgLength);
            }
            return;
        }

        // The readers see only this message, so a malformed body can never be
        // read on into the next message or wait for data that will not come.
        const int realEnd = conn->inEnd;
        const int msgEnd = conn->inCursor + msgLength;
        conn->inEnd = msgEnd;
        DispatchOutcome outcome = dispatchOne(conn, id, msgLength);
        conn->inEnd = realEnd;
        if (outcome == DISPATCH_STOP)
        {
            return;
        }
        if (outcome == DISPATCH_CONSUMED)
        {
            continue;
        }
        if (outcome == DISPATCH_CHECK_LENGTH && conn->inCursor == msgEnd)
        {
            conn->inStart = conn->inCursor;
            continue;
        }
        resetPQExpBuffer(&conn->errorMessage);
        appendPQExpBuffer(&conn->errorMessage, "message contents do not agree with length in message type \"%c\"\n",
                          id);
        pqSaveErrorResult(conn);
        conn->asyncStatus = COMMAND_READY;
        conn->inStart = msgEnd;
    }
}

static void handleSyncLoss(pg_conn* conn, char id, int msgLength)
{
    resetPQExpBuffer(&conn->errorMessage);
    appendPQExpBuffer(&conn->errorMessage, "lost synchronization with server: got message type \"%c\", length %d\n", id,
                      msgLength);
    pqSaveErrorResult(conn);
    conn->asyncStatus = COMMAND_READY;
    pqDropConnection(conn, true);
    conn->status = CONNECTION_BAD;
}

// Shared failure path of the readers that consume their message themselves.
static void failMessage(pg_conn* conn, pg_result* in_result, int msgLength, const char* in_text)
{
    if (in_result && in_result != conn->result)
    {
        PQclear(in_result);
    }
    conn->inStart += 5 + msgLength;
    pqClearAsyncResult(conn);
    resetPQExpBuffer(&conn->errorMessage);
    appendPQExpBuffer(&conn->errorMessage, "%s\n", in_text);
    pqSaveErrorResult(conn);
}

static uint32_t word32At(const char* in_at)
{
    uint32_t word;
    memcpy(&word, in_at, 4);
    return ntohl(word);
}

static uint16_t word16At(const char* in_at)
{
    uint16_t word;
    memcpy(&word, in_at, 2);
    return ntohs(word);
}

// A description's text goes from the input straight into the result (nullptr when memory is
// short); false when the message ends before it.
static bool readString(pg_conn* conn, pg_result* result, char** out_text)
{
    const char* text;
    size_t len;
    if (pqGetsInPlace(&text, &len, conn))
    {
        return false;
    }
    // An empty text is the result's own empty text, as an empty value is.
    *out_text = (len == 0) ? result->null_field : pqResultCopyText(result, text, len);
    return true;
}

/// Whether a row description's body is the last one's bytes, read the same way.
static bool sameAsLastRowDescription(const pg_conn* conn, const char* in_body, size_t in_len, bool in_extended)
{
    return conn->lastRowDescNumber != 0 && conn->lastRowDescLen == in_len && conn->lastRowDescExtended == in_extended &&
           memcmp(conn->lastRowDesc, in_body, in_len) == 0;
}

/// A body other than the last one's becomes the last one, under a new number, unique in the
/// process (0 when memory is short); the columns kept of the one before go.
static uint64_t rememberRowDescription(pg_conn* conn, const char* in_body, size_t in_len, bool in_extended)
{
    static std::atomic<uint64_t> s_lastNumber{0};
    pqReleaseRowDescription(conn->lastRowDescAttrs);
    conn->lastRowDescAttrs = nullptr;
    conn->lastRowDescNumber = 0;
    if (conn->lastRowDescRoom < in_len)
    {
        char* const room = (char*)malloc(in_len);
        if (room == nullptr)
        {
            return 0;
        }
        free(conn->lastRowDesc);
        conn->lastRowDesc = room;
        conn->lastRowDescRoom = in_len;
    }
    if (in_len != 0)
    {
        memcpy(conn->lastRowDesc, in_body, in_len);
    }
    conn->lastRowDescLen = in_len;
    conn->lastRowDescExtended = in_extended;
    conn->lastRowDescNumber = s_lastNumber.fetch_add(1, std::memory_order_relaxed) + 1;
    return conn->lastRowDescNumber;
}

static int getRowDescriptions(pg_conn* conn, int msgLength)
{
    pg_result* result;
    const char* errmsg = nullptr;
    int nfields;
    bool extended;
    bool same;
    const char* const body = conn->inBuffer + conn->inStart + 5;

    if (describesStatement(conn))
    {
        result = conn->result ? conn->result : PQmakeEmptyPGresult(conn, RESULT_COMMAND_DONE);
    }
    else
    {
        result = PQmakeEmptyPGresult(conn, RESULT_ROWS);
    }
    if (result == nullptr)
    {
        errmsg = "out of memory for query result";
        goto advance_and_error;
    }
    extended = pqProtocolVersionNumber(conn->client_protocol_version) >= 1;
    same = sameAsLastRowDescription(conn, body, (size_t)msgLength, extended);
    if (same && conn->lastRowDescAttrs != nullptr && result->numAttributes == 0)
    {
        // The bytes of a description read (and checked) before: its columns serve as they are.
        pqUseRowDescription(result, conn->lastRowDescAttrs);
        result->descriptionNumber = conn->lastRowDescNumber;
        conn->inCursor = conn->inStart + 5 + msgLength;
        goto done;
    }
    if (pqGetInt(&nfields, 2, conn) < 0)
    {
        errmsg = "insufficient data in \"T\" message";
        goto advance_and_error;
    }
    // A column takes at least 19 bytes: a count the message cannot hold is
    // refused before anything is allocated for it.
    if ((int64_t)nfields * 19 > (int64_t)(conn->inEnd - conn->inCursor))
    {
        errmsg = "insufficient data in \"T\" message";
        goto advance_and_error;
    }
    result->numAttributes = nfields;
    if (nfields > 0)
    {
        result->attDescs = (pg_result_column*)pqResultAlloc(result, (size_t)nfields * sizeof(pg_result_column), true);
        if (result->attDescs == nullptr)
        {
            errmsg = "out of memory for query result";
            goto advance_and_error;
        }
        memset(result->attDescs, 0, (size_t)nfields * sizeof(pg_result_column));
    }
    result->binary = (nfields > 0) ? 1 : 0;

    for (int i = 0; i < nfields; i++)
    {
        pg_result_column* col = &result->attDescs[i];
        // The name, then the column's six numbers: 18 bytes read with one check of the room.
        if (!readString(conn, result, &col->name) || conn->inEnd - conn->inCursor < 18)
        {
            errmsg = "insufficient data in \"T\" message";
            goto advance_and_error;
        }
        const char* numbers = conn->inBuffer + conn->inCursor;
        int tableid = (int)word32At(numbers);
        int columnid = (int)word16At(numbers + 4);
        int typid = (int)word32At(numbers + 6);
        int typlen = (int)word16At(numbers + 10);
        int atttypmod = (int)word32At(numbers + 12);
        int format = (int)word16At(numbers + 16);
        conn->inCursor += 18;
        if (col->name == nullptr)
        {
            errmsg = "out of memory for query result";
            goto advance_and_error;
        }
        col->tableid = (Oid)tableid;
        col->columnid = (int)(int16_t)columnid;
        col->format = (int)(int16_t)format;
        col->typid = (Oid)typid;
        col->typlen = (int)(int16_t)typlen;
        col->atttypmod = atttypmod;
        if (col->format != 1)
        {
            result->binary = 0;
        }
        if (extended)
        {
            int flags;
            if (!readString(conn, result, &col->schemaname) || !readString(conn, result, &col->tablename) ||
                !readString(conn, result, &col->columnname) || !readString(conn, result, &col->catalogname) ||
                pqGetInt(&flags, 2, conn))
            {
                errmsg = "insufficient data in extended \"T\" message";
                goto advance_and_error;
            }
            if (!col->schemaname || !col->tablename || !col->columnname || !col->catalogname)
            {
                errmsg = "out of memory for query result";
                goto advance_and_error;
            }
            col->notnull = (flags & 0x0001) ? 1 : 0;
            col->autoincrement = (flags & 0x0010) ? 1 : 0;
            col->flag3 = (flags & 0x0100) ? 1 : 0;
            col->flag4 = (flags & 0x1000) ? 1 : 0;
        }
    }
    if (conn->inCursor != conn->inStart + 5 + msgLength)
    {
        errmsg = "extraneous data in \"T\" message";
        goto advance_and_error;
    }
    if (!same)
    {
        result->descriptionNumber = rememberRowDescription(conn, body, (size_t)msgLength, extended);
    }
    else
    {
        // Its second coming: the later ones share its columns.
        result->descriptionNumber = conn->lastRowDescNumber;
        if (conn->lastRowDescAttrs == nullptr && nfields > 0)
        {
            conn->lastRowDescAttrs = pqKeepRowDescription(result);
        }
    }
done:
    conn->result = result;
    conn->inStart = conn->inCursor;
    if (describesStatement(conn))
    {
        endStatementDescription(conn);
    }
    return 0;

advance_and_error:
    failMessage(conn, result, msgLength, errmsg);
    return 0;
}

static int getParamDescriptions(pg_conn* conn, int msgLength)
{
    const char* errmsg = nullptr;
    int nparams;
    pg_result* result = PQmakeEmptyPGresult(conn, RESULT_COMMAND_DONE);
    if (result == nullptr)
    {
        errmsg = "out of memory";
        goto advance_and_error;
    }
    if (pqGetInt(&nparams, 2, conn))
    {
        goto not_enough_data;
    }
    if ((int64_t)nparams * 4 > (int64_t)(conn->inEnd - conn->inCursor))
    {
        goto not_enough_data;
    }
    result->numParameters = nparams;
    if (nparams > 0)
    {
        result->paramDescs = (Oid*)pqResultAlloc(result, (size_t)nparams * sizeof(Oid), true);
        if (result->paramDescs == nullptr)
        {
            errmsg = "out of memory";
            goto advance_and_error;
        }
        memset(result->paramDescs, 0, (size_t)nparams * sizeof(Oid));
    }
    for (int i = 0; i < nparams; i++)
    {
        int typid;
        if (pqGetInt(&typid, 4, conn))
        {
            goto not_enough_data;
        }
        result->paramDescs[i] = (Oid)typid;
    }
    if (conn->inCursor != conn->inStart + 5 + msgLength)
    {
        errmsg = "extraneous data in \"t\" message";
        goto advance_and_error;
    }
    // A description replaces any result made before it in this command.
    if (conn->result && conn->result != result)
    {
        PQclear(conn->result);
    }
    conn->result = result;
    conn->inStart = conn->inCursor;
    return 0;

not_enough_data:
    PQclear(result);
    return EOF;

advance_and_error:
    failMessage(conn, result, msgLength, errmsg);
    return 0;
}

namespace
{
    /// Reads in_nfields cells of a DataRow (each a length word and that many
    /// bytes; length -1 is NULL) from io_cursor on, never past in_end. A value
    /// is pointed to at the same offset in in_copy as it has from in_body
    /// (in_copy may be in_body itself); with kTerminate the copy gets a zero
    /// byte after each value, on the length word that follows it there. A NULL
    /// cell points to in_null. out_valueBytes is the sum of len + 1 over the
    /// values. nullptr, or the error text.
    template <typename Cell, bool kTerminate>
    const char* readCells(const char*& io_cursor, const char* in_end, int in_nfields, Cell* out_cells,
                          const char* in_body, char* in_copy, char* in_null, size_t& out_valueBytes)
    {
        const char* cursor = io_cursor;
        size_t valueBytes = 0;
        // The copy is another allocation: the distance is taken between addresses.
        const uintptr_t shift = (uintptr_t)in_copy - (uintptr_t)in_body;
        for (Cell *cell = out_cells, *const cellsEnd = out_cells + in_nfields; cell != cellsEnd; ++cell)
        {
            if (in_end - cursor < 4)
            {
                return "insufficient data in \"D\" message";
            }
            uint32_t raw;
            memcpy(&raw, cursor, 4);
            const uint32_t vlen = ntohl(raw);
            cursor += 4;
            cell->len = (int)vlen;
            // One test for both a value past the message and a negative length.
            if (vlen > (size_t)(in_end - cursor))
            {
                if ((int)vlen >= 0)
                {
                    return "insufficient data in \"D\" message";
                }
                if ((int)vlen != -1)
                {
                    return "invalid field length in \"D\" message"; // -1 is NULL; no other length is below 0
                }
                cell->value = in_null;
                continue;
            }
            char* value = (char*)((uintptr_t)cursor + shift);
            cell->value = value;
            if (kTerminate)
            {
                value[vlen] = '\0';
            }
            cursor += vlen;
            valueBytes += (size_t)vlen + 1;
        }
        io_cursor = cursor;
        out_valueBytes = valueBytes;
        return nullptr;
    }

    /// The cells of a well-formed row with one test per cell: the length words
    /// of the cells not yet read are kept out of the room a value may take.
    /// in_place(cell, value, length) puts each value that is not NULL. false
    /// when the test fails (or the message cannot hold every length word):
    /// readCells then finds the fault and its text.
    template <typename Cell, typename Place>
    bool scanCellsFast(const char*& io_cursor, const char* in_end, int in_nfields, Cell* out_cells, char* in_null,
                       Place&& in_place)
    {
        const char* cursor = io_cursor;
        size_t room = (size_t)(in_end - cursor);
        if ((size_t)in_nfields * 4 > room)
        {
            return false;
        }
        room -= (size_t)in_nfields * 4;
        for (Cell *cell = out_cells, *const cellsEnd = out_cells + in_nfields; cell != cellsEnd; ++cell)
        {
            uint32_t raw;
            memcpy(&raw, cursor, 4);
            const uint32_t vlen = ntohl(raw);
            cursor += 4;
            cell->len = (int)vlen;
            if (vlen > room) // also every negative length
            {
                if (vlen != 0xFFFFFFFFu)
                {
                    return false;
                }
                cell->value = in_null;
                continue;
            }
            in_place(*cell, cursor, vlen);
            cursor += vlen;
            room -= vlen;
        }
        io_cursor = cursor;
        return true;
    }

    /// readCells for a well-formed row, by scanCellsFast: the values stay in
    /// the message's copy at in_copy.
    template <typename Cell, bool kTerminate>
    bool readCellsFast(const char*& io_cursor, const char* in_end, int in_nfields, Cell* out_cells, const char* in_body,
                       char* in_copy, char* in_null, size_t& out_valueBytes)
    {
        size_t valueBytes = 0;
        const uintptr_t shift = (uintptr_t)in_copy - (uintptr_t)in_body;
        const bool ok = scanCellsFast(io_cursor, in_end, in_nfields, out_cells, in_null,
                                      [&](Cell& io_cell, const char* in_value, uint32_t in_length)
                                      {
                                          char* value = (char*)((uintptr_t)in_value + shift);
                                          io_cell.value = value;
                                          if (kTerminate)
                                          {
                                              value[in_length] = '\0';
                                          }
                                          valueBytes += (size_t)in_length + 1;
                                      });
        out_valueBytes = valueBytes;
        return ok;
    }

    /// The cells of a well-formed DataRow stored as a row of a result that
    /// keeps its rows: the cells at out_cells, then the values packed at
    /// out_values, each with its zero byte; NULL is in_null. false when
    /// scanCellsFast's test fails (readCells then names the fault).
    bool storeCellsFast(const char*& io_cursor, const char* in_end, int in_nfields, pg_result_cell* out_cells,
                        char* out_values, char* in_null, size_t& out_valueBytes)
    {
        char* values = out_values;
        const bool ok = scanCellsFast(io_cursor, in_end, in_nfields, out_cells, in_null,
                                      [&](pg_result_cell& io_cell, const char* in_value, uint32_t in_length)
                                      {
                                          memcpy(values, in_value, in_length);
                                          values[in_length] = '\0';
                                          io_cell.value = values;
                                          values += in_length + 1;
                                      });
        out_valueBytes = (size_t)(values - out_values);
        return ok;
    }

    /// The cells of a DataRow: nullptr, or the error text.
    template <typename Cell, bool kTerminate>
    const char* parseCells(const char*& io_cursor, const char* in_end, int in_nfields, Cell* out_cells,
                           const char* in_body, char* in_copy, char* in_null, size_t& out_valueBytes)
    {
        if (readCellsFast<Cell, kTerminate>(io_cursor, in_end, in_nfields, out_cells, in_body, in_copy, in_null,
                                            out_valueBytes))
        {
            return nullptr;
        }
        return readCells<Cell, kTerminate>(io_cursor, in_end, in_nfields, out_cells, in_body, in_copy, in_null,
                                           out_valueBytes);
    }
}

static int getAnotherTuple(pg_conn* conn, int msgLength)
{
    pg_result* result = conn->result;
    const int nfields = result->numAttributes;
    const char* errmsg;
    PGdataValue* rowbuf;
    size_t valueBytes = 0;
    const char* body;
    const char* cursor;
    // The readers' inEnd is the end of this message.
    const char* const msgEnd = conn->inBuffer + conn->inEnd;

    if (conn->inEnd - conn->inCursor < 2)
    {
        errmsg = "insufficient data in \"D\" message";
        goto advance_and_error;
    }
    {
        uint16_t rawCount;
        memcpy(&rawCount, conn->inBuffer + conn->inCursor, 2);
        conn->inCursor += 2;
        if ((int)ntohs(rawCount) != nfields)
        {
            errmsg = "unexpected field count in \"D\" message";
            goto advance_and_error;
        }
    }
    rowbuf = conn->rowBuf;
    if (nfields > conn->rowBufLen)
    {
        rowbuf = (PGdataValue*)realloc(rowbuf, (size_t)nfields * sizeof(PGdataValue));
        if (!rowbuf)
        {
            errmsg = "out of memory for query result";
            goto advance_and_error;
        }
        conn->rowBuf = rowbuf;
        conn->rowBufLen = nfields;
    }
    body = conn->inBuffer + conn->inCursor;
    cursor = body;
    if (conn->singleRowMode && nfields > 0)
    {
        // The row's own result takes the message's cells whole, in one copy,
        // and the lengths are read into its cells directly: each value's zero
        // byte lands on the length word after it in the copy, the last one on
        // a byte of its own.
        const size_t bodyLen = (size_t)(msgEnd - body);
        const size_t cellBytes = (size_t)nfields * sizeof(pg_result_cell);
        char* space;
        pg_result* row = pqMakeRowResult(result, cellBytes + bodyLen + 1, &space);
        if (row != nullptr)
        {
            pg_result_cell* cells = (pg_result_cell*)space;
            char* copy = space + cellBytes;
            memcpy(copy, body, bodyLen);
            copy[bodyLen] = '\0';
            errmsg = parseCells<pg_result_cell, true>(cursor, msgEnd, nfields, cells, body, copy, row->null_field,
                                                      valueBytes);
            if (errmsg == nullptr && cursor != msgEnd)
            {
                errmsg = "extraneous data in \"D\" message";
            }
            if (errmsg != nullptr)
            {
                PQclear(row);
                goto advance_and_error;
            }
            conn->inCursor = conn->inEnd;
            conn->inStart = conn->inCursor;
            pqReadyRowResult(conn, row, cells);
            return 0;
        }
        // Short of memory: the ordinary path below says so.
    }
    else if (nfields > 0 && (size_t)(msgEnd - body) >= (size_t)nfields * 4)
    {
        // A result that keeps its rows: the cells are read into their place
        // in its storage, sized for the most the values can take (the body
        // less its length words, and a zero byte each); the rest is given back.
        const size_t bodyLen = (size_t)(msgEnd - body);
        const size_t cellBytes = (size_t)nfields * sizeof(pg_result_cell);
        const size_t spaceBytes = cellBytes + bodyLen - (size_t)nfields * 3;
        char* space = (char*)pqResultAlloc(result, spaceBytes, true);
        if (space != nullptr)
        {
            pg_result_cell* cells = (pg_result_cell*)space;
            if (storeCellsFast(cursor, msgEnd, nfields, cells, space + cellBytes, result->null_field, valueBytes))
            {
                pqResultGiveBack(result, space, spaceBytes, cellBytes + valueBytes);
                if (cursor != msgEnd)
                {
                    errmsg = "extraneous data in \"D\" message";
                    goto advance_and_error;
                }
                conn->inCursor = conn->inEnd;
                conn->inStart = conn->inCursor;
                errmsg = nullptr;
                if (pqAddTuple(result, cells, &errmsg))
                {
                    return 0;
                }
                goto store_failed;
            }
            // A fault: the exact reader below names it.
            pqResultGiveBack(result, space, spaceBytes, 0);
            cursor = body;
        }
        // Short of memory: the ordinary path below says so.
    }
    // The hot path of a result that keeps its rows: lengths are read straight
    // from the input buffer and the values stay where they are until the row
    // processor copies them.
    errmsg = parseCells<PGdataValue, false>(cursor, msgEnd, nfields, rowbuf, body, (char*)body, nullptr, valueBytes);
    if (errmsg != nullptr)
    {
        goto advance_and_error;
    }
    conn->inCursor += (int)(cursor - body);
    if (conn->inCursor != conn->inStart + 5 + msgLength)
    {
        errmsg = "extraneous data in \"D\" message";
        goto advance_and_error;
    }
    // The row references the input buffer, which is not touched before the
    // processor has copied the values.
    conn->inStart = conn->inCursor;
    errmsg = nullptr;
    if (pqStoreRow(conn, valueBytes, &errmsg))
    {
        return 0;
    }
store_failed:
    pqClearAsyncResult(conn);
    resetPQExpBuffer(&conn->errorMessage);
    appendPQExpBuffer(&conn->errorMessage, "%s\n", errmsg ? errmsg : "out of memory for query result");
    pqSaveErrorResult(conn);
    return 0;

advance_and_error:
    failMessage(conn, nullptr, msgLength, errmsg);
    return 0;
}

bool pqSaveParameterStatus(pg_conn* conn, const char* name, const char* value)
{
    bool kept = true;
    pgParameterStatus* prev = nullptr;
    for (pgParameterStatus* pstatus = conn->pstatus; pstatus != nullptr; pstatus = pstatus->next)
    {
        if (strcmp(pstatus->name, name) == 0)
        {
            if (prev)
            {
                prev->next = pstatus->next;
            }
            else
            {
                conn->pstatus = pstatus->next;
            }
            free(pstatus);
            conn->npstatus--;
            break;
        }
        prev = pstatus;
    }
    if (*name && *value && conn->npstatus >= PG_MAX_PARAMETERS)
    {
        kept = false;
    }
    else if (*name && *value)
    {
        size_t nlen = strlen(name) + 1;
        size_t vlen = strlen(value) + 1;
        pgParameterStatus* pstatus = (pgParameterStatus*)malloc(sizeof(pgParameterStatus) + nlen + vlen);
        if (pstatus)
        {
            char* ptr = (char*)(pstatus + 1);
            pstatus->name = ptr;
            memcpy(ptr, name, nlen);
            ptr += nlen;
            pstatus->value = ptr;
            memcpy(ptr, value, vlen);
            pstatus->next = conn->pstatus;
            conn->pstatus = pstatus;
            conn->npstatus++;
        }
    }
    if (strcmp(name, "client_encoding") == 0)
    {
        int enc = pg_char_to_encoding(value);
        conn->client_encoding = enc >= 0 ? enc : PG_SQL_ASCII;
    }
    else if (strcmp(name, "server_version") == 0)
    {
        int vmaj, vmin, vrev;
        int cnt = sscanf(value, "%d.%d.%d", &vmaj, &vmin, &vrev);
        if (cnt == 3)
        {
            conn->sversion = (100 * vmaj + vmin) * 100 + vrev;
        }
        else if (cnt == 2)
        {
            conn->sversion = vmaj >= 10 ? 100 * 100 * vmaj + vmin : (100 * vmaj + vmin) * 100;
        }
        else if (cnt == 1)
        {
            conn->sversion = 100 * 100 * vmaj;
        }
        else
        {
            conn->sversion = 0;
        }
    }
    else if (strcmp(name, "server_protocol_version") == 0)
    {
        if (conn->client_protocol_version == nullptr || strcmp(conn->client_protocol_version, value) != 0)
        {
            char* copy = strdup(value);
            if (copy)
            {
                free(conn->client_protocol_version);
                conn->client_protocol_version = copy;
            }
        }
    }
    if (conn->parameterHook != nullptr)
    {
        conn->parameterHook(conn->parameterHookArg, name, value);
    }
    return kept;
}

static int getParameterStatus(pg_conn* conn)
{
    PQExpBufferData valueBuf;
    if (pqGets(&conn->workBuffer, conn))
    {
        return EOF;
    }
    initPQExpBuffer(&valueBuf);
    if (pqGets(&valueBuf, conn))
    {
        termPQExpBuffer(&valueBuf);
        return EOF;
    }
    bool kept = pqSaveParameterStatus(conn, conn->workBuffer.data, valueBuf.data);
    termPQExpBuffer(&valueBuf);
    if (!kept && conn->status != CONNECTION_OK && conn->asyncStatus == COMMAND_BUSY &&
        (conn->result == nullptr || conn->result->resultStatus != RESULT_FATAL))
    {
        // A start-up that only brings new names never ends: fail it. Once
        // connected, further names are dropped.
        makeErrorResultFrom(conn, "server sent too many parameter status messages\n");
        conn->asyncStatus = COMMAND_READY;
    }
    return 0;
}

static int getNotify(pg_conn* conn)
{
    int be_pid;
    if (pqGetInt(&be_pid, 4, conn))
    {
        return EOF;
    }
    if (pqGets(&conn->workBuffer, conn))
    {
        return EOF;
    }
    char* svname = strdup(conn->workBuffer.data);
    if (!svname)
    {
        return EOF;
    }
    if (pqGets(&conn->workBuffer, conn))
    {
        free(svname);
        return EOF;
    }
    pqQueueNotify(conn, be_pid, svname, conn->workBuffer.data);
    free(svname);
    return 0;
}

void pqQueueNotify(pg_conn* conn, int in_bePid, const char* in_relname, const char* in_extra)
{
    // One block holds the entry and both texts, so PQfreemem frees it whole.
    size_t nmlen = strlen(in_relname);
    size_t extralen = strlen(in_extra);
    pgNotify* newNotify = (pgNotify*)malloc(sizeof(pgNotify) + nmlen + extralen + 2);
    if (!newNotify)
    {
        return; // the notification is lost rather than the connection
    }
    newNotify->relname = (char*)newNotify + sizeof(pgNotify);
    strcpy(newNotify->relname, in_relname);
    newNotify->extra = newNotify->relname + nmlen + 1;
    strcpy(newNotify->extra, in_extra);
    newNotify->be_pid = in_bePid;
    newNotify->next = nullptr;
    if (conn->notifyTail)
    {
        conn->notifyTail->next = newNotify;
    }
    else
    {
        conn->notifyHead = newNotify;
    }
    conn->notifyTail = newNotify;
}

static int getCopyStart(pg_conn* conn, ResultStatusType copytype)
{
    int nfields;
    pg_result* result = PQmakeEmptyPGresult(conn, copytype);
    if (!result)
    {
        return EOF;
    }
    if (pqGetc(&conn->workBuffer.data[0], conn) || PQExpBufferDataBroken(conn->workBuffer))
    {
        PQclear(result);
        return EOF;
    }
    conn->copy_is_binary = conn->workBuffer.data[0];
    result->binary = conn->copy_is_binary;
    conn->workBuffer.data[0] = '\0';
    if (pqGetInt(&nfields, 2, conn))
    {
        PQclear(result);
        return EOF;
    }
    if ((int64_t)nfields * 2 > (int64_t)(conn->inEnd - conn->inCursor))
    {
        PQclear(result);
        return EOF;
    }
    result->numAttributes = nfields;
    if (nfields > 0)
    {
        result->attDescs = (pg_result_column*)pqResultAlloc(result, nfields * sizeof(pg_result_column), true);
        if (!result->attDescs)
        {
            PQclear(result);
            return EOF;
        }
        memset(result->attDescs, 0, nfields * sizeof(pg_result_column));
    }
    for (int i = 0; i < nfields; i++)
    {
        int format;
        if (pqGetInt(&format, 2, conn))
        {
            PQclear(result);
            return EOF;
        }
        result->attDescs[i].format = (int)(int16_t)format;
    }
    pqClearAsyncResult(conn);
    conn->result = result;
    return 0;
}

static int getReadyForQuery(pg_conn* conn)
{
    char xact_status;
    if (pqGetc(&xact_status, conn))
    {
        return EOF;
    }
    // Every close (and a BEGIN) sent before its Sync is done with: one the server skipped after an
    // error never answers.
    conn->closesAhead = 0;
    conn->beginAhead = 0;
    switch (xact_status)
    {
    case 'I':
        conn->xactStatus = TRANS_IDLE;
        break;
    case 'T':
        conn->xactStatus = TRANS_INTRANS;
        break;
    case 'E':
        if (conn->xactStatus.load() != TRANS_INERROR)
        {
            ++conn->transactionsAborted;
        }
        conn->xactStatus = TRANS_INERROR;
        break;
    default:
        conn->xactStatus = TRANS_UNKNOWN;
        break;
    }
    return 0;
}

// ---------------------------------------------------------------- start-up packet

static bool nonEmpty(const char* in_text)
{
    return in_text != nullptr && in_text[0] != '\0';
}

static int build_startup_packet(const pg_conn* conn, char* packet, const EnvironmentOption* options)
{
    int packet_len = 0;
    uint32_t pv = htonl((uint32_t)PG_PROTOCOL(3, 0));
    if (packet)
    {
        memcpy(packet + packet_len, &pv, 4);
    }
    packet_len += 4;

    auto add = [&](const char* in_name, const char* in_value)
    {
        size_t nl = strlen(in_name) + 1;
        size_t vl = strlen(in_value) + 1;
        if (packet)
        {
            memcpy(packet + packet_len, in_name, nl);
            memcpy(packet + packet_len + nl, in_value, vl);
        }
        packet_len += (int)(nl + vl);
    };

    if (nonEmpty(conn->pguser))
    {
        add("user", conn->pguser);
    }
    if (nonEmpty(conn->dbName))
    {
        add("database", conn->dbName);
    }
    if (nonEmpty(conn->replication))
    {
        add("replication", conn->replication);
    }
    if (nonEmpty(conn->pgoptions))
    {
        add("options", conn->pgoptions);
    }
    if (nonEmpty(conn->client_protocol_version))
    {
        add("client_protocol_version", conn->client_protocol_version);
    }
    if (nonEmpty(conn->driver_version))
    {
        add("driver_version", conn->driver_version);
    }
    if (nonEmpty(conn->os_version))
    {
        add("os_version", conn->os_version);
    }
    if (nonEmpty(conn->plugin_name))
    {
        add("plugin_name", conn->plugin_name);
    }
    if (conn->send_appname)
    {
        const char* val = conn->appname ? conn->appname : conn->fbappname;
        if (nonEmpty(val))
        {
            add("application_name", val);
        }
    }
    if (nonEmpty(conn->client_encoding_initial))
    {
        add("client_encoding", conn->client_encoding_initial);
    }
    for (const EnvironmentOption* next_eo = options; next_eo->envName; next_eo++)
    {
        const char* val = getenv(next_eo->envName);
        if (val != nullptr && pg_strcasecmp(val, "default") != 0)
        {
            add(next_eo->pgName, val);
        }
    }
    if (packet)
    {
        packet[packet_len] = '\0';
    }
    packet_len++;
    return packet_len;
}

char* pqBuildStartupPacket3(pg_conn* conn, int* packetlen, const EnvironmentOption* options)
{
    *packetlen = build_startup_packet(conn, nullptr, options);
    char* startpacket = (char*)malloc(*packetlen);
    if (!startpacket)
    {
        return nullptr;
    }
    build_startup_packet(conn, startpacket, options);
    return startpacket;
}
