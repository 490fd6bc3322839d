// The protocol 2.0 fallback: its message parser, its start-up packet and the
// exchange that sets the server-side settings after a protocol-2 start-up.

#include "Protocol2.h"

#include "Connect.h"
#include "ConnectionIO.h"
#include "Encodings.h"
#include "Protocol3.h"
#include "QueryExec.h"
#include "Results.h"
#include "SupportFunctions.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace
{
    // Counts everything received as read. inCursor moves too, because pqParseInput2 copies it into
    // inStart after a handler returns 0; moving inStart alone would be undone.
    void discardAllInput(pg_conn* conn)
    {
        conn->inStart = conn->inCursor = conn->inEnd;
    }

    // Allocation failures while reading a description or row end the command.
    void failWithOutOfMemory(pg_conn* conn, const char* in_text)
    {
        discardAllInput(conn);
        // Drops the partial result before the error result takes its place.
        pqClearAsyncResult(conn);
        resetPQExpBuffer(&conn->errorMessage);
        appendPQExpBuffer(&conn->errorMessage, "%s\n", in_text ? in_text : "out of memory for query result");
        conn->result = PQmakeEmptyPGresult(conn, RESULT_FATAL);
        conn->asyncStatus = COMMAND_READY;
    }

    // Reads a "T" message into a new result. EOF means the message is not complete yet; 0 means it
    // was consumed or the command was ended for lack of memory. The result is attached to conn
    // only at the end, so an incomplete message leaves nothing behind and can be read again from
    // its start.
    int getRowDescriptions2(pg_conn* conn)
    {
        pg_result* result = PQmakeEmptyPGresult(conn, RESULT_ROWS);
        int nfields;
        if (result == nullptr)
        {
            failWithOutOfMemory(conn, nullptr);
            return 0;
        }
        if (pqGetInt(&nfields, 2, conn))
        {
            PQclear(result);
            return EOF;
        }
        result->numAttributes = nfields;
        if (nfields > 0)
        {
            result->attDescs =
                (pg_result_column*)pqResultAlloc(result, (size_t)nfields * sizeof(pg_result_column), true);
            if (!result->attDescs)
            {
                PQclear(result);
                failWithOutOfMemory(conn, nullptr);
                return 0;
            }
            // Leaves format at 0 for each column; getAnotherTuple2 changes it to 1 when a binary
            // row arrives.
            memset(result->attDescs, 0, (size_t)nfields * sizeof(pg_result_column));
        }
        for (int i = 0; i < nfields; i++)
        {
            int typid, typlen, atttypmod;
            // Each column is a name, a 4-byte type ID, a 2-byte length and a 4-byte modifier. Any
            // short read abandons the whole message.
            if (pqGets(&conn->workBuffer, conn) || pqGetInt(&typid, 4, conn) || pqGetInt(&typlen, 2, conn) ||
                pqGetInt(&atttypmod, 4, conn))
            {
                PQclear(result);
                return EOF;
            }
            pg_result_column* col = &result->attDescs[i];
            // workBuffer is reused for the next column's name, so the text is copied into the
            // result's own memory.
            col->name = pqResultStrdup(result, conn->workBuffer.data);
            if (!col->name)
            {
                PQclear(result);
                failWithOutOfMemory(conn, nullptr);
                return 0;
            }
            col->typid = (Oid)typid;
            // The length is a signed 16-bit number on the wire; the cast turns 65535 into -1.
            col->typlen = (int)(int16_t)typlen;
            col->atttypmod = atttypmod;
        }
        conn->result = result;
        return 0;
    }

    // Reads one row: a bitmap with one bit per column, then a 4-byte length and the bytes for each
    // column that is not null. It returns EOF when the row is incomplete and 0 otherwise,
    // including when memory ran out. rowBuf points straight into the input buffer, so
    // pqRowProcessor must take the values before more input is read.
    int getAnotherTuple2(pg_conn* conn, bool binary)
    {
        pg_result* result = conn->result;
        int nfields = result->numAttributes;
        char std_bitmap[64];
        char* bitmap = std_bitmap;
        // Rounds up to whole bytes: 9 columns take 2.
        int nbytes = (nfields + 7) / 8;
        const char* errmsg = nullptr;

        result->binary = binary ? 1 : 0;
        if (binary)
        {
            for (int i = 0; i < nfields; i++)
            {
                result->attDescs[i].format = 1;
            }
        }
        // The array is kept in conn between rows and only ever grows here.
        if (nfields > conn->rowBufLen)
        {
            PGdataValue* rowbuf = (PGdataValue*)realloc(conn->rowBuf, (size_t)nfields * sizeof(PGdataValue));
            if (!rowbuf)
            {
                failWithOutOfMemory(conn, nullptr);
                return 0;
            }
            conn->rowBuf = rowbuf;
            conn->rowBufLen = nfields;
        }
        if (nbytes > (int)sizeof(std_bitmap))
        {
            bitmap = (char*)malloc(nbytes);
            if (!bitmap)
            {
                failWithOutOfMemory(conn, nullptr);
                return 0;
            }
        }
        // Stays EOF unless the row is complete, so the short reads below need only leave the loop.
        int rc = EOF;
        if (pqGetnchar(bitmap, nbytes, conn) == 0)
        {
            int bitmap_index = 0;
            int bitcnt = 0;
            unsigned char bmap = (unsigned char)bitmap[0];
            bool complete = true;
            for (int i = 0; i < nfields; i++)
            {
                // Bits are read from the highest down. A clear bit means null, stored as length
                // -1, and such a column has no length or data in the message.
                if (!(bmap & 0200))
                {
                    conn->rowBuf[i].len = -1;
                    conn->rowBuf[i].value = nullptr;
                }
                else
                {
                    int vlen;
                    if (pqGetInt(&vlen, 4, conn))
                    {
                        complete = false;
                        break;
                    }
                    if (!binary)
                    {
                        // A text length includes its own 4 bytes, so 9 means 5 bytes of data; a
                        // binary length counts the data alone.
                        vlen -= 4;
                    }
                    // Keeps a bad length from being taken for -1, which marks null.
                    if (vlen < 0)
                    {
                        vlen = 0;
                    }
                    conn->rowBuf[i].len = vlen;
                    // The value starts right after its length. The address is taken before the
                    // skip, which moves inCursor past the data.
                    conn->rowBuf[i].value = conn->inBuffer + conn->inCursor;
                    if (vlen > 0 && pqSkipnchar(vlen, conn))
                    {
                        complete = false;
                        break;
                    }
                }
                bitcnt++;
                if (bitcnt == 8)
                {
                    bitmap_index++;
                    bmap = (unsigned char)bitmap[bitmap_index];
                    bitcnt = 0;
                }
                else
                {
                    bmap <<= 1;
                }
            }
            if (complete)
            {
                if (pqRowProcessor(conn, &errmsg))
                {
                    rc = 0;
                }
                else
                {
                    // The row was fully read, so this still counts as consumed; returning EOF
                    // would make the parser wait for more input.
                    failWithOutOfMemory(conn, errmsg);
                    rc = 0;
                }
            }
        }
        if (bitmap != std_bitmap)
        {
            free(bitmap);
        }
        return rc;
    }

    // Reads an error or a notice, which both arrive as one text, and splits it into fields. An
    // error becomes the command's result; a notice goes to the hook and is freed. EOF means the
    // text is not complete, and nothing has been changed in the result by then.
    int pqGetErrorNotice2(pg_conn* conn, bool isError)
    {
        PQExpBufferData workBuf;
        initPQExpBuffer(&workBuf);
        if (pqGets(&workBuf, conn))
        {
            termPQExpBuffer(&workBuf);
            return EOF;
        }
        if (isError)
        {
            pqClearAsyncResult(conn);
        }
        pg_result* res = PQmakeEmptyPGresult(conn, isError ? RESULT_FATAL : RESULT_NONFATAL);
        if (res)
        {
            // Copied before the trimming and cutting below, so errMsg keeps the full text.
            res->errMsg = pqResultStrdup(res, workBuf.data);
        }
        // fields from the text: "SEVERITY:  message\n detail"
        while (workBuf.len > 0 && workBuf.data[workBuf.len - 1] == '\n')
        {
            workBuf.data[--workBuf.len] = '\0';
        }
        // "ERROR:  x missing\n  check name\n" gives S "ERROR", M "x missing" and D "check name".
        // Without the colon and two blanks the text has no severity, and all of its first line
        // becomes the message.
        char* splitp = strstr(workBuf.data, ":  ");
        if (res)
        {
            if (splitp)
            {
                *splitp = '\0';
                pqSaveMessageField(res, 'S', workBuf.data);
                splitp += 3;
            }
            else
            {
                splitp = workBuf.data;
            }
            char* nl = strchr(splitp, '\n');
            if (nl)
            {
                *nl++ = '\0';
                pqSaveMessageField(res, 'M', splitp);
                while (*nl && isspace((unsigned char)*nl))
                {
                    nl++;
                }
                pqSaveMessageField(res, 'D', nl);
            }
            else
            {
                pqSaveMessageField(res, 'M', splitp);
            }
        }
        if (isError)
        {
            pqClearAsyncResult(conn);
            conn->result = res;
            resetPQExpBuffer(&conn->errorMessage);
            if (res && res->errMsg)
            {
                appendPQExpBufferStr(&conn->errorMessage, res->errMsg);
            }
            else
            {
                appendPQExpBufferStr(&conn->errorMessage, "out of memory");
            }
            // The client follows the transaction state itself here. An error spoils only an open
            // transaction; an idle session stays idle.
            if (conn->xactStatus == TRANS_INTRANS)
            {
                conn->xactStatus = TRANS_INERROR;
            }
        }
        else if (res)
        {
            // The record is freed right after the hook returns, so the hook must copy what it
            // wants to keep.
            if (res->noticeHooks.noticeRec != nullptr)
            {
                res->noticeHooks.noticeRec(res->noticeHooks.noticeRecArg, res);
            }
            PQclear(res);
        }
        termPQExpBuffer(&workBuf);
        return 0;
    }

    // The message is a 4-byte process ID followed by the channel name. Nothing is queued until
    // both have arrived.
    int getNotify2(pg_conn* conn)
    {
        int be_pid;
        if (pqGetInt(&be_pid, 4, conn) || pqGets(&conn->workBuffer, conn))
        {
            return EOF;
        }
        // Protocol 2 carries no payload.
        pqQueueNotify(conn, be_pid, conn->workBuffer.data, "");
        return 0;
    }

    // Derives the transaction state from the tag of a finished command. The tags are compared
    // exactly, and any other tag leaves the state as it was.
    void setTransactionFromTag(pg_conn* conn, const char* in_tag)
    {
        if (strcmp(in_tag, "BEGIN") == 0 || strcmp(in_tag, "START TRANSACTION") == 0)
        {
            conn->xactStatus = TRANS_INTRANS;
        }
        else if (strcmp(in_tag, "COMMIT") == 0 || strcmp(in_tag, "ROLLBACK") == 0)
        {
            conn->xactStatus = TRANS_IDLE;
        }
        else if (strcmp(in_tag, "*ABORT STATE*") == 0)
        {
            conn->xactStatus = TRANS_INERROR;
        }
    }

    // Keeps a result that rows or an error have already produced and makes one only if there is
    // none. False means an error result was saved instead, so the caller must not set a command
    // status.
    bool makeResultIfNone(pg_conn* conn, ResultStatusType in_status)
    {
        if (conn->result == nullptr)
        {
            conn->result = PQmakeEmptyPGresult(conn, in_status);
            if (conn->result == nullptr)
            {
                resetPQExpBuffer(&conn->errorMessage);
                appendPQExpBufferStr(&conn->errorMessage, "out of memory");
                pqSaveErrorResult(conn);
                return false;
            }
        }
        return true;
    }
}

// Handles the buffered messages one after another until one is incomplete or the state calls for a
// stop. Messages carry no total length here, so each handler finds the end by reading. inStart
// moves only after a message is done; any return before that leaves it in place, to be read again
// from the type byte when more input is there.
void pqParseInput2(pg_conn* conn)
{
    char id;
    for (;;)
    {
        // What follows in the buffer is copy data and not messages, so it must not be parsed here.
        if (conn->asyncStatus == COMMAND_COPY_OUT)
        {
            return;
        }
        // Undoes the partial reading of an earlier incomplete attempt.
        conn->inCursor = conn->inStart;
        if (pqGetc(&id, conn))
        {
            return;
        }
        // Notifications and notices can arrive in any state, so they are handled before the state
        // is looked at.
        if (id == 'A')
        {
            if (getNotify2(conn))
            {
                return;
            }
        }
        else if (id == 'N')
        {
            if (pqGetErrorNotice2(conn, false))
            {
                return;
            }
        }
        else if (conn->asyncStatus == COMMAND_BUSY)
        {
            switch (id)
            {
            case 'C':
                if (pqGets(&conn->workBuffer, conn))
                {
                    return;
                }
                // A result that already records an error keeps it and does not take the command
                // tag.
                if (makeResultIfNone(conn, RESULT_COMMAND_DONE) && conn->result->resultStatus != RESULT_FATAL)
                {
                    pqSetCommandStatus(conn->result, conn->workBuffer.data, conn->workBuffer.len);
                }
                setTransactionFromTag(conn, conn->workBuffer.data);
                conn->asyncStatus = COMMAND_READY;
                break;
            case 'E':
                if (pqGetErrorNotice2(conn, true))
                {
                    return;
                }
                conn->asyncStatus = COMMAND_READY;
                break;
            case 'Z':
                conn->asyncStatus = COMMAND_IDLE;
                break;
            case 'I':
            {
                char c;
                if (pqGetc(&c, conn))
                {
                    return;
                }
                if (c != '\0')
                {
                    pqInternalNotice(&conn->noticeHooks,
                                     "unexpected character %c following empty query response (\"I\" message)", c);
                }
                makeResultIfNone(conn, RESULT_EMPTY_QUERY);
                conn->asyncStatus = COMMAND_READY;
                break;
            }
            case 'K':
                // If only the first number has arrived, be_pid is already set, but both are read
                // again on the next call.
                if (pqGetInt(&conn->be_pid, 4, conn) || pqGetInt(&conn->be_key, 4, conn))
                {
                    return;
                }
                break;
            case 'P':
                // The text is read only to step over it.
                if (pqGets(&conn->workBuffer, conn))
                {
                    return;
                }
                break;
            case 'T':
                // A second description means a further result set begins. The current result has
                // to be collected first, so inStart is left on this "T" and the message is read
                // again afterwards.
                if (conn->result != nullptr)
                {
                    conn->asyncStatus = COMMAND_READY;
                    return;
                }
                if (getRowDescriptions2(conn))
                {
                    return;
                }
                break;
            case 'D':
            case 'B':
                if (conn->result != nullptr && conn->result->resultStatus == RESULT_ROWS)
                {
                    // The type byte tells the two row forms apart: "B" rows are binary, "D" rows
                    // are text.
                    if (getAnotherTuple2(conn, id == 'B'))
                    {
                        return;
                    }
                }
                else if (conn->result != nullptr && conn->result->resultStatus == RESULT_FATAL)
                {
                    // rows after an error: dropped with the rest of the input
                    discardAllInput(conn);
                    return;
                }
                else
                {
                    pqInternalNotice(&conn->noticeHooks,
                                     id == 'D' ? "server sent data (\"D\" message) without prior row description "
                                                 "(\"T\" message)"
                                               : "server sent binary data (\"B\" message) without prior row "
                                                 "description (\"T\" message)");
                    // Without a description the number of columns is unknown, so the end of the
                    // row cannot be found and the buffered input is given up.
                    discardAllInput(conn);
                    return;
                }
                break;
            case 'G':
                conn->asyncStatus = COMMAND_COPY_IN;
                break;
            case 'H':
                // The message itself is still marked as read below; the next pass then stops at
                // the check at the top.
                conn->asyncStatus = COMMAND_COPY_OUT;
                break;
            default:
                // An unknown type gives no clue to its length, so there is no way to find the next
                // message and all buffered input is dropped.
                resetPQExpBuffer(&conn->errorMessage);
                appendPQExpBuffer(&conn->errorMessage,
                                  "unexpected response from server; first received character was \"%c\"\n", id);
                pqSaveErrorResult(conn);
                discardAllInput(conn);
                conn->asyncStatus = COMMAND_READY;
                return;
            }
        }
        else if (conn->asyncStatus == COMMAND_IDLE)
        {
            if (id == 'E')
            {
                // No command is running that could own the error, so it is delivered as a notice.
                if (pqGetErrorNotice2(conn, false))
                {
                    return;
                }
            }
            else
            {
                // On a lost connection the rest belongs to the command that failed with it.
                if (conn->status != CONNECTION_BAD)
                {
                    pqInternalNotice(&conn->noticeHooks, "message type 0x%02x arrived from server while idle",
                                     (unsigned char)id);
                }
                discardAllInput(conn);
                return;
            }
        }
        else
        {
            // In the remaining states, such as COMMAND_READY, the current result must be collected
            // first; the message stays in the buffer.
            return;
        }
        // Only here does a message count as read.
        conn->inStart = conn->inCursor;
    }
}

// ---------------------------------------------------------------- start-up packet

#define SM_DATABASE 64
#define SM_USER 32
#define SM_OPTIONS 64
#define SM_UNUSED 64
#define SM_TTY 64

namespace
{
    /// Copies a text into a fixed field of the zero-filled packet, cut to the
    /// field's size (a full field has no terminator, as the protocol allows).
    void copyField(char* out_field, const char* in_text, size_t in_size)
    {
        size_t len = strlen(in_text);
        memcpy(out_field, in_text, len < in_size ? len : in_size);
    }
}

// Returns a block of fixed size that the caller must free, or null when memory runs out, in which
// case *packetlen is not set. The environment list goes unused because this layout has no place
// for it; pqSetenvPoll sends those settings afterwards.
char* pqBuildStartupPacket2(pg_conn* conn, int* packetlen, const EnvironmentOption*)
{
    // 4 + 64 + 32 + 64 + 64 + 64 = 292 bytes, whatever the texts hold. The zero fill also supplies
    // the padding after short texts and the empty fields for null ones.
    const int len = 4 + SM_DATABASE + SM_USER + SM_OPTIONS + SM_UNUSED + SM_TTY;
    char* packet = (char*)calloc(1, len);
    if (!packet)
    {
        return nullptr;
    }
    // The version travels in network byte order.
    uint32_t pv = htonl((uint32_t)conn->pversion);
    memcpy(packet, &pv, 4);
    char* p = packet + 4;
    if (conn->dbName)
    {
        copyField(p, conn->dbName, SM_DATABASE);
    }
    p += SM_DATABASE;
    if (conn->pguser)
    {
        copyField(p, conn->pguser, SM_USER);
    }
    p += SM_USER;
    if (conn->pgoptions)
    {
        copyField(p, conn->pgoptions, SM_OPTIONS);
    }
    // Steps over the unused field as well, which stays zero.
    p += SM_OPTIONS + SM_UNUSED;
    if (conn->pgtty)
    {
        copyField(p, conn->pgtty, SM_TTY);
    }
    *packetlen = len;
    return packet;
}

// ---------------------------------------------------------------- environment exchange

namespace
{
    // "SET name = DEFAULT" or the value as a quoted literal (cut to 60 characters).
    bool sendSetting(pg_conn* conn, const char* in_name, const char* in_value)
    {
        PQExpBufferData cmd;
        initPQExpBuffer(&cmd);
        // DEFAULT is a keyword in SQL; quoted, it would be an ordinary value.
        if (pg_strcasecmp(in_value, "default") == 0)
        {
            appendPQExpBuffer(&cmd, "SET %s = DEFAULT", in_name);
        }
        else
        {
            char cut[61];
            snprintf(cut, sizeof(cut), "%s", in_value);
            // The name goes into the statement without quotes, so it must be a plain setting name;
            // only the value is quoted.
            appendPQExpBuffer(&cmd, "SET %s = ", in_name);
            appendQuotedLiteral(&cmd, cut);
        }
        // The start-up is still under way, but PQsendQuery works on an open connection, so the
        // status is set to OK for the call and then put back.
        ConnStatusType saved = conn->status;
        conn->status = CONNECTION_OK;
        // A command cut short by lack of memory has a broken buffer and is not sent.
        bool sent = !PQExpBufferDataBroken(cmd) && PQsendQuery(conn, cmd.data);
        conn->status = saved;
        termPQExpBuffer(&cmd);
        return sent;
    }

    // Sends a fixed statement during start-up, using the same temporary status as sendSetting.
    bool sendCommand(pg_conn* conn, const char* in_sql)
    {
        ConnStatusType saved = conn->status;
        conn->status = CONNECTION_OK;
        bool sent = PQsendQuery(conn, in_sql) != 0;
        conn->status = saved;
        return sent;
    }
}

// Runs the settings exchange without blocking, one step per state: client encoding, settings from
// the environment, server version, then the encoding actually in use. The position is kept in
// setenv_state and next_eo, so the caller calls again whenever POLLING_READING was returned and
// input is ready. next_eo must point at a list closed by a null envName. POLLING_OK means the
// exchange is over, POLLING_FAILED that it was given up.
PollingStatusType pqSetenvPoll(pg_conn* conn)
{
    pg_result* res;

    if (conn == nullptr || conn->status == CONNECTION_BAD)
    {
        return POLLING_FAILED;
    }
    switch (conn->setenv_state)
    {
    case SETENV_ENCODING_WAIT:
    case SETENV_OPTION_WAIT:
    case SETENV_VERSION_WAIT:
    case SETENV_ENCODING_QUERY_WAIT:
    {
        // A waiting state first takes in what has arrived; with nothing new there is no point in
        // parsing.
        int n = pqReadData(conn);
        if (n < 0)
        {
            goto error_return;
        }
        if (n == 0)
        {
            return POLLING_READING;
        }
        break;
    }
    case SETENV_ENCODING_SEND:
    case SETENV_OPTION_SEND:
    case SETENV_VERSION_SEND:
    case SETENV_ENCODING_QUERY_SEND:
        break;
    // A finished exchange can be polled again without effect.
    case SETENV_IDLE:
        return POLLING_OK;
    default:
        appendPQExpBuffer(&conn->errorMessage, "invalid setenv state %c, probably indicative of memory corruption\n",
                          (char)conn->setenv_state);
        goto error_return;
    }

    for (;;)
    {
        switch (conn->setenv_state)
        {
        case SETENV_ENCODING_SEND:
        {
            const char* env = conn->client_encoding_initial;
            // With no encoding requested the step is skipped and the server keeps its own.
            if (env && *env)
            {
                if (pg_strcasecmp(env, "default") != 0 && pg_char_to_encoding(env) < 0)
                {
                    // only names of the encoding table reach the statement
                    appendPQExpBuffer(&conn->errorMessage, "invalid client_encoding value: \"%s\"\n", env);
                    goto error_return;
                }
                if (!sendSetting(conn, "client_encoding", env))
                {
                    goto error_return;
                }
                conn->setenv_state = SETENV_ENCODING_WAIT;
            }
            else
            {
                conn->setenv_state = SETENV_OPTION_SEND;
            }
            break;
        }
        case SETENV_ENCODING_WAIT:
        case SETENV_OPTION_WAIT:
        {
            // Results are taken one at a time in the same state until PQgetResult returns null.
            // Only then is the connection free for the next query, so the state must not advance
            // on the first good result.
            if (PQisBusy(conn))
            {
                return POLLING_READING;
            }
            res = PQgetResult(conn);
            if (res)
            {
                bool ok = PQresultStatus(res) == RESULT_COMMAND_DONE;
                PQclear(res);
                if (!ok)
                {
                    goto error_return;
                }
                break;
            }
            // The encoding step shares this code but has not used a list entry; stepping on for it
            // would skip the first setting.
            if (conn->setenv_state == SETENV_OPTION_WAIT)
            {
                conn->next_eo++;
            }
            conn->setenv_state = SETENV_OPTION_SEND;
            break;
        }
        case SETENV_OPTION_SEND:
        {
            bool sent = false;
            // Skips entries whose variable is not set and stops at the first one that is. That
            // entry stays current until its result has been checked.
            while (conn->next_eo->envName)
            {
                const char* val = getenv(conn->next_eo->envName);
                if (val)
                {
                    if (!sendSetting(conn, conn->next_eo->pgName, val))
                    {
                        goto error_return;
                    }
                    conn->setenv_state = SETENV_OPTION_WAIT;
                    sent = true;
                    break;
                }
                conn->next_eo++;
            }
            if (!sent)
            {
                // The list is used up, so the settings are done.
                conn->setenv_state = SETENV_VERSION_SEND;
            }
            break;
        }
        case SETENV_VERSION_SEND:
            // Three statements in one query bring back three results: one each for begin and end,
            // and the row in between.
            if (!sendCommand(conn, "begin; select version(); end"))
            {
                goto error_return;
            }
            conn->setenv_state = SETENV_VERSION_WAIT;
            return POLLING_READING;
        case SETENV_VERSION_WAIT:
        {
            if (PQisBusy(conn))
            {
                return POLLING_READING;
            }
            res = PQgetResult(conn);
            if (res)
            {
                // These are the begin and end results, which carry no data.
                if (PQresultStatus(res) == RESULT_COMMAND_DONE)
                {
                    PQclear(res);
                    break;
                }
                // Anything but exactly one row ends the exchange, since the version decides how
                // later queries are written.
                if (PQresultStatus(res) != RESULT_ROWS || PQntuples(res) != 1 || PQnfields(res) < 1)
                {
                    PQclear(res);
                    goto error_return;
                }
                const char* val = PQgetvalue(res, 0, 0);
                if (val && strncmp(val, "PostgreSQL ", 11) == 0)
                {
                    // Skips the 11 characters of the prefix and takes the text up to the next
                    // blank, at most 63 characters to leave room for the terminator.
                    const char* start = val + 11;
                    size_t len = strcspn(start, " ");
                    char version[64];
                    snprintf(version, sizeof(version), "%.*s", (int)(len < 63 ? len : 63), start);
                    pqSaveParameterStatus(conn, "server_version", version);
                    PQclear(res);
                    break;
                }
                PQclear(res);
                goto error_return;
            }
            conn->setenv_state = SETENV_ENCODING_QUERY_SEND;
            break;
        }
        case SETENV_ENCODING_QUERY_SEND:
        {
            // Server versions from 70300 to 70399 get the wrapped and schema-qualified form; lower
            // and higher ones get the plain query.
            const char* query = (conn->sversion >= 70300 && conn->sversion < 70400)
                                    ? "begin; select pg_catalog.pg_client_encoding(); end"
                                    : "select pg_client_encoding()";
            if (!sendCommand(conn, query))
            {
                goto error_return;
            }
            conn->setenv_state = SETENV_ENCODING_QUERY_WAIT;
            return POLLING_READING;
        }
        case SETENV_ENCODING_QUERY_WAIT:
        {
            if (PQisBusy(conn))
            {
                return POLLING_READING;
            }
            res = PQgetResult(conn);
            if (res)
            {
                if (PQresultStatus(res) == RESULT_COMMAND_DONE)
                {
                    PQclear(res);
                    break;
                }
                // The status and counts are tested first, so the value is read only if it exists.
                if (PQresultStatus(res) == RESULT_ROWS && PQntuples(res) == 1 && PQnfields(res) >= 1 &&
                    PQgetvalue(res, 0, 0)[0] != '\0')
                {
                    pqSaveParameterStatus(conn, "client_encoding", PQgetvalue(res, 0, 0));
                }
                else
                {
                    // Unlike the earlier steps, a failed or empty answer does not end the
                    // exchange: the environment variable is used, and if that is unset or empty,
                    // SQL_ASCII.
                    const char* encoding = getenv("PGCLIENTENCODING");
                    pqSaveParameterStatus(conn, "client_encoding", (encoding && *encoding) ? encoding : "SQL_ASCII");
                }
                PQclear(res);
                break;
            }
            // The last result has been taken, and the idle state makes later polls return at once.
            conn->setenv_state = SETENV_IDLE;
            return POLLING_OK;
        }
        default:
            appendPQExpBuffer(&conn->errorMessage,
                              "invalid setenv state %c, probably indicative of memory corruption\n",
                              (char)conn->setenv_state);
            goto error_return;
        }
    }

error_return:
    conn->setenv_state = SETENV_IDLE;
    return POLLING_FAILED;
}
