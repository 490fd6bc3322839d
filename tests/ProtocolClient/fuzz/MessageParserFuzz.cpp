// libFuzzer target for the server-message parsers (protocol 3 and 2): the input
// is a stream of server bytes, delivered in pieces, parsed under varying command
// kinds.

#include "PQClientInternal.h"

#include <stdlib.h>
#include <string.h>

static void ignoreNotice(void*, const pg_result*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
    {
        return 0;
    }
    const uint8_t mode = data[0];
    const size_t chunk = (size_t)(data[1] % 13) + 1;
    data += 2;
    size -= 2;

    // Messages that announce more than 1 MB are cut off: the parser would size
    // its buffer for them at once, which only measures the allocator.
    for (size_t at = 0; at + 5 <= size;)
    {
        uint32_t len = ((uint32_t)data[at + 1] << 24) | ((uint32_t)data[at + 2] << 16) | ((uint32_t)data[at + 3] << 8) |
                       data[at + 4];
        if (len > (1u << 20))
        {
            size = at;
            break;
        }
        if (len < 4)
        {
            break;
        }
        at += 1 + (size_t)len;
    }

    pg_conn* conn = makeEmptyPGconn();
    if (conn == nullptr)
    {
        return 0;
    }
    conn->status = CONNECTION_OK;
    conn->noticeHooks.noticeRec = ignoreNotice;
    conn->client_protocol_version = strdup((mode & 1) ? "1" : "0");
    conn->queryclass = (SentKind)((mode >> 1) & 3);
    conn->asyncStatus = COMMAND_BUSY;
    conn->singleRowMode = (mode & 8) != 0 && conn->queryclass <= SENT_EXTENDED;
    if (mode & 32)
    {
        conn->pversion = PG_PROTOCOL(2, 0);
    }
    if (mode & 16)
    {
        conn->last_query = strdup("SELECT 1\n  FROM\tsomewhere");
    }

    size_t offset = 0;
    while (offset < size && conn->status == CONNECTION_OK)
    {
        size_t n = size - offset < chunk ? size - offset : chunk;
        if (pqCheckInBufferSpace((size_t)conn->inEnd + n, conn) != 0)
        {
            break;
        }
        memcpy(conn->inBuffer + conn->inEnd, data + offset, n);
        conn->inEnd += (int)n;
        offset += n;
        for (int rounds = 0; rounds < 100000; rounds++)
        {
            parseInput(conn);
            if (conn->asyncStatus == COMMAND_READY)
            {
                pg_result* res = pqPrepareAsyncResult(conn);
                if (res && res->ntups > 0)
                {
                    // read every cell as a caller would
                    for (int r = 0; r < res->ntups; r++)
                    {
                        for (int c = 0; c < res->numAttributes; c++)
                        {
                            volatile size_t len = strlen(res->tuples[r][c].value);
                            (void)len;
                        }
                    }
                }
                (void)PQcmdTuples(res);
                PQclear(res);
                conn->asyncStatus = COMMAND_BUSY;
                continue;
            }
            if (conn->asyncStatus != COMMAND_BUSY)
            {
                // copy states and idle: start the next command
                conn->asyncStatus = COMMAND_BUSY;
                pqClearAsyncResult(conn);
            }
            break;
        }
    }
    pqClearAsyncResult(conn);
    pqDropServerData(conn);
    conn->sock = -1;
    freePGconn(conn);
    return 0;
}
