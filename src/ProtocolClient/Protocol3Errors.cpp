// Protocol 3.0 error and notice messages: their fields read into a result, and the text built
// from them, with the place of an error in the statement's text.

#include "Protocol3.h"

#include "ConnectionIO.h"
#include "Encodings.h"
#include "Results.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Reads the fields of an error or notice message into a result, builds the readable text from them
// and delivers it. pqGetErrorNotice3 drives this: an error becomes the connection's current result
// and its text is added to the connection's error message, while a notice goes to the notice hook
// and is freed. pqBuildErrorMessage3 works from a result alone, and hands a known error position
// to reportErrorPosition, which adds the line of the statement with a caret beneath it.
static void reportErrorPosition(PQExpBuffer msg, const char* query, int loc, int encoding);

// Returns 0 once the whole message is consumed, or EOF when a read fails; the partial result is
// then freed and nothing is delivered.
int pqGetErrorNotice3(pg_conn* conn, bool isError)
{
    pg_result* res = nullptr;
    bool have_position = false;
    PQExpBufferData workBuf;
    char id;

    // Cleared before the fields are read, so the memory of an unfinished result is free again when
    // the new one needs some.
    if (isError)
    {
        pqClearAsyncResult(conn);
    }
    initPQExpBuffer(&workBuf);
    res = PQmakeEmptyPGresult(conn, isError ? RESULT_FATAL : RESULT_NONFATAL);
    if (res)
    {
        res->errMsg = nullptr; // built below from the fields
    }
    // Each field is a code byte and a zero-terminated string; a zero in place of the code ends the
    // list. The loop runs on without a result too, because the message must still be taken off the
    // input.
    for (;;)
    {
        if (pqGetc(&id, conn))
        {
            goto fail;
        }
        if (id == '\0')
        {
            break;
        }
        if (pqGets(&workBuf, conn))
        {
            goto fail;
        }
        if (res)
        {
            pqSaveMessageField(res, id, workBuf.data);
        }
        if (id == 'C')
        {
            snprintf(conn->last_sqlstate, sizeof(conn->last_sqlstate), "%s", workBuf.data);
        }
        else if (id == 'P')
        {
            have_position = true;
        }
    }
    // Position P counts in the statement that was sent, so its text is copied only when there is a
    // P to point into it.
    if (have_position && res && conn->last_query)
    {
        res->errQuery = pqResultStrdup(res, conn->last_query);
    }
    // The buffer still holds the last field's text, which would otherwise stand in front of the
    // message.
    resetPQExpBuffer(&workBuf);
    pqBuildErrorMessage3(&workBuf, res, conn->verbosity, conn->show_context);

    if (isError)
    {
        if (res)
        {
            pqSetResultError(res, workBuf.data);
        }
        pqClearAsyncResult(conn);
        // The connection owns res from here on, so this path does not free it. It is null when no
        // result could be made.
        conn->result = res;
        if (PQExpBufferDataBroken(workBuf))
        {
            printfPQExpBuffer(&conn->errorMessage, "out of memory");
        }
        else
        {
            appendPQExpBufferStr(&conn->errorMessage, workBuf.data);
        }
    }
    else
    {
        // The hook may use res only during the call: it is freed right after.
        if (res)
        {
            res->errMsg = workBuf.data[0] ? pqResultStrdup(res, workBuf.data) : nullptr;
            if (res->noticeHooks.noticeRec != nullptr)
            {
                res->noticeHooks.noticeRec(res->noticeHooks.noticeRecArg, res);
            }
            PQclear(res);
        }
    }
    termPQExpBuffer(&workBuf);
    return 0;

fail:
    PQclear(res);
    termPQExpBuffer(&workBuf);
    return EOF;
}

// Appends to msg without resetting it; a null res gives the out-of-memory text.
void pqBuildErrorMessage3(PQExpBuffer msg, const pg_result* res, int verbosity, int show_context)
{
    (void)verbosity;
    if (res == nullptr)
    {
        appendPQExpBufferStr(msg, "out of memory\n");
        return;
    }
    // Without separate fields the result can only offer the text it was given whole.
    if (res->errFields == nullptr)
    {
        if (res->errMsg && res->errMsg[0])
        {
            appendPQExpBufferStr(msg, res->errMsg);
        }
        else
        {
            appendPQExpBufferStr(msg, "no error message available\n");
        }
        return;
    }
    const char* val = PQresultErrorField(res, 'S');
    if (val)
    {
        appendPQExpBuffer(msg, "%s:  ", val);
    }
    val = PQresultErrorField(res, 'M');
    if (val)
    {
        appendPQExpBufferStr(msg, val);
    }
    const char* querytext = nullptr;
    int querypos = 0;
    // P is a place in the client's statement, p one in an internal query whose text is field q.
    // When the matching text is absent, the bare number is shown, as in " at character 15".
    val = PQresultErrorField(res, 'P');
    if (val)
    {
        if (res->errQuery)
        {
            querytext = res->errQuery;
            querypos = atoi(val);
        }
        else
        {
            appendPQExpBuffer(msg, " at character %s", val);
        }
    }
    else
    {
        val = PQresultErrorField(res, 'p');
        if (val)
        {
            querytext = PQresultErrorField(res, 'q');
            if (querytext)
            {
                querypos = atoi(val);
            }
            else
            {
                appendPQExpBuffer(msg, " at character %s", val);
            }
        }
    }
    appendPQExpBufferChar(msg, '\n');
    // atoi gives 0 for text that is no number, and then no excerpt is written.
    if (querytext && querypos > 0)
    {
        reportErrorPosition(msg, querytext, querypos, res->client_encoding);
    }
    val = PQresultErrorField(res, 'D');
    if (val)
    {
        appendPQExpBuffer(msg, "DETAIL:  %s\n", val);
    }
    val = PQresultErrorField(res, 'H');
    if (val)
    {
        appendPQExpBuffer(msg, "HINT:  %s\n", val);
    }
    val = PQresultErrorField(res, 'q');
    if (val)
    {
        appendPQExpBuffer(msg, "QUERY:  %s\n", val);
    }
    if (show_context == 1 && res->resultStatus == RESULT_FATAL)
    {
        val = PQresultErrorField(res, 'W');
        if (val)
        {
            appendPQExpBuffer(msg, "CONTEXT:  %s\n", val);
        }
    }
}

// Widest excerpt, in screen columns rather than bytes.
#define DISPLAY_SIZE 60
// Columns kept to the right of the error when the end of a long line is cut.
#define MIN_RIGHT_CUT 10

// loc is a character number counted from 1. When memory runs out the message just goes without its
// excerpt.
static void reportErrorPosition(PQExpBuffer msg, const char* query, int loc, int encoding)
{
    loc--;
    if (loc < 0)
    {
        return;
    }
    // A copy is needed because tabs are overwritten and the line is cut with a zero byte.
    char* wquery = strdup(query);
    if (wquery == nullptr)
    {
        return;
    }
    // A character takes at least one byte, so an entry per byte is enough, with one more for the
    // end.
    size_t slen = strlen(wquery) + 1;
    int* qidx = (int*)malloc(slen * sizeof(int));
    int* scridx = (int*)malloc(slen * sizeof(int));
    if (qidx == nullptr || scridx == nullptr)
    {
        free(wquery);
        free(qidx);
        free(scridx);
        return;
    }
    bool mb_encoding = pg_encoding_max_length(encoding) != 1;
    int qoffset = 0;
    int scroffset = 0;
    int loc_line = 1;
    int ibeg = 0;
    int iend = -1;
    int cno;
    // Walks characters, noting the byte offset and screen column of each, up to the end of the
    // line that holds loc.
    for (cno = 0; wquery[qoffset] != '\0'; cno++)
    {
        char ch = wquery[qoffset];
        qidx[cno] = qoffset;
        scridx[cno] = scroffset;
        if (ch == '\t')
        {
            wquery[qoffset] = ' ';
        }
        else if (ch == '\r' || ch == '\n')
        {
            if (cno < loc)
            {
                if (ch == '\r' || cno == 0 || wquery[qidx[cno - 1]] != '\r')
                {
                    loc_line++;
                }
                ibeg = cno + 1;
            }
            else
            {
                iend = cno;
                break;
            }
        }
        if (mb_encoding)
        {
            int w = pg_encoding_dsplen(encoding, &wquery[qoffset]);
            if (w <= 0)
            {
                w = 1;
            }
            scroffset += w;
            qoffset += pg_encoding_mblen(encoding, &wquery[qoffset]);
            if ((size_t)qoffset >= slen)
            {
                // a truncated character at the end of the text
                qoffset = (int)slen - 1;
            }
        }
        else
        {
            scroffset++;
            qoffset++;
        }
    }
    // The line ran to the end of the text, for which the loop wrote no entry.
    if (iend < 0)
    {
        iend = cno;
        qidx[iend] = qoffset;
        scridx[iend] = scroffset;
    }
    // Equality is allowed: an error at the very end puts the caret after the last character.
    if (loc <= cno)
    {
        bool beg_trunc = false;
        bool end_trunc = false;
        if (scridx[iend] - scridx[ibeg] > DISPLAY_SIZE)
        {
            // Cutting the right end is enough here: with 100 columns and loc 20, 60 >= 30 holds
            // and columns 0 to 60 are shown.
            if (scridx[ibeg] + DISPLAY_SIZE >= scridx[loc] + MIN_RIGHT_CUT)
            {
                while (scridx[iend] - scridx[ibeg] > DISPLAY_SIZE)
                {
                    iend--;
                }
                end_trunc = true;
            }
            else
            {
                // With loc 70 of 100 the end is cut to 80 first, then the start moves to 20, so
                // both sides get dots.
                while (scridx[loc] + MIN_RIGHT_CUT < scridx[iend])
                {
                    iend--;
                    end_trunc = true;
                }
                while (scridx[iend] - scridx[ibeg] > DISPLAY_SIZE)
                {
                    ibeg++;
                    beg_trunc = true;
                }
            }
        }
        wquery[qidx[iend]] = '\0';
        size_t msgStart = msg->len;
        appendPQExpBuffer(msg, "LINE %d: ", loc_line);
        if (beg_trunc)
        {
            appendPQExpBufferStr(msg, "...");
        }
        scroffset = 0;
        for (size_t i = msgStart; i < msg->len; i += pg_encoding_mblen(encoding, &msg->data[i]))
        {
            int w = pg_encoding_dsplen(encoding, &msg->data[i]);
            if (w <= 0)
            {
                w = 1;
            }
            scroffset += w;
        }
        appendPQExpBufferStr(msg, &wquery[qidx[ibeg]]);
        if (end_trunc)
        {
            appendPQExpBufferStr(msg, "...");
        }
        appendPQExpBufferChar(msg, '\n');
        scroffset += scridx[loc] - scridx[ibeg];
        for (int i = 0; i < scroffset; i++)
        {
            appendPQExpBufferChar(msg, ' ');
        }
        appendPQExpBufferChar(msg, '^');
        appendPQExpBufferChar(msg, '\n');
    }
    free(scridx);
    free(qidx);
    free(wquery);
}
