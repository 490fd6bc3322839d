// Text buffers, encodings, base64, the buffered connection I/O over a socketpair peer, and the
// commands' refusal of messages longer than the server takes.

#include "PQTestPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <vector>

using namespace PQTest;

namespace
{
    /// A connection whose socket is one end of a socketpair; the test holds the other.
    struct SocketConn
    {
        SocketConn()
        {
            int fds[2];
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
            {
                throw std::runtime_error("socketpair");
            }
            conn->sock = fds[0];
            conn->sigpipe_flag = true;
            peer = fds[1];
        }
        ~SocketConn()
        {
            if (peer >= 0)
            {
                close(peer);
            }
        }
        std::string ReadPeer(size_t in_count)
        {
            std::string out;
            char buf[65536];
            while (out.size() < in_count)
            {
                ssize_t n = read(peer, buf, std::min(sizeof(buf), in_count - out.size()));
                if (n <= 0)
                {
                    break;
                }
                out.append(buf, n);
            }
            return out;
        }
        Conn conn;
        int peer = -1;
    };
}

TEST(TextBuffer, GrowsBreaksAndStaysEmptyWhenBroken)
{
    PQExpBufferData buf;
    initPQExpBuffer(&buf);
    EXPECT_EQ(buf.maxlen, 256u);
    appendPQExpBufferStr(&buf, std::string(300, 'a').c_str());
    EXPECT_EQ(buf.maxlen, 512u);
    EXPECT_EQ(buf.len, 300u);
    EXPECT_EQ(enlargePQExpBuffer(&buf, INT_MAX), 0);
    EXPECT_TRUE(PQExpBufferBroken(&buf));
    appendPQExpBufferStr(&buf, "more");
    appendPQExpBuffer(&buf, "%d", 5);
    EXPECT_STREQ(buf.data, "");
    resetPQExpBuffer(&buf);
    EXPECT_EQ(buf.maxlen, 256u);
    termPQExpBuffer(&buf);

    initPQExpBuffer(&buf);
    std::string big(1000, 'x');
    printfPQExpBuffer(&buf, "%s", big.c_str());
    EXPECT_EQ(buf.maxlen, 1024u);
    EXPECT_EQ(std::string(buf.data), big);
    termPQExpBuffer(&buf);
}

TEST(TextBuffer, FormattedTextThatGrowsTheBufferAndTruncation)
{
    PQExpBufferData buf;
    initPQExpBuffer(&buf);
    appendPQExpBufferStr(&buf, "head|");
    // Several growth steps, each formatting the same arguments again.
    std::string big(5000, 'y');
    appendPQExpBuffer(&buf, "%s|%d", big.c_str(), 42);
    EXPECT_EQ(std::string(buf.data), "head|" + big + "|42");
    EXPECT_EQ(buf.len, 5u + 5000u + 3u);

    truncatePQExpBuffer(&buf, 4);
    EXPECT_STREQ(buf.data, "head");
    EXPECT_EQ(buf.len, 4u);
    truncatePQExpBuffer(&buf, 10); // longer than the text: nothing changes
    EXPECT_STREQ(buf.data, "head");
    EXPECT_EQ(buf.len, 4u);
    truncatePQExpBuffer(&buf, 0);
    EXPECT_STREQ(buf.data, "");

    termPQExpBuffer(&buf);
    EXPECT_TRUE(PQExpBufferBroken(&buf));
    truncatePQExpBuffer(&buf, 0); // a freed buffer is left alone
    appendPQExpBuffer(&buf, "%d", 1);
    EXPECT_STREQ(buf.data, "");
}

TEST(Encodings, NamesAndRules)
{
    EXPECT_EQ(pg_char_to_encoding("UTF-8"), 6);
    EXPECT_EQ(pg_char_to_encoding("unicode"), 6);
    EXPECT_EQ(pg_char_to_encoding("utf8"), 6);
    EXPECT_EQ(pg_char_to_encoding("vscii"), 19);
    EXPECT_EQ(pg_char_to_encoding("win932"), 35);
    EXPECT_EQ(pg_char_to_encoding("utf-16"), -1);
    EXPECT_EQ(pg_char_to_encoding(std::string(70, 'a').c_str()), -1);
    EXPECT_EQ(pg_char_to_encoding(""), -1);
    EXPECT_STREQ(pg_encoding_to_char(42), "");
    EXPECT_STREQ(pg_encoding_to_char(6), "UTF8");
    EXPECT_STREQ(pg_encoding_to_char(41), "SHIFT_JIS_2004");
    // every canonical name maps back to its number
    for (int e = 0; e < PG_ENCODING_COUNT; e++)
    {
        EXPECT_EQ(pg_char_to_encoding(pg_encoding_to_char(e)), e) << pg_encoding_to_char(e);
    }
    EXPECT_EQ(pg_encoding_mblen(6, "\xE2\x82\xAC"), 3);
    EXPECT_EQ(pg_encoding_mblen(6, "\x80"), 1);
    EXPECT_EQ(pg_encoding_mblen(99, "\xE2"), 1);
    EXPECT_EQ(ucs_wcwidth(0x4E00), 2);
    EXPECT_EQ(ucs_wcwidth(0x0301), 0);
    EXPECT_EQ(ucs_wcwidth(0x0007), -1);
    EXPECT_EQ(ucs_wcwidth(0x300A), 1);
    EXPECT_TRUE(pg_utf8_islegal((const unsigned char*)"\xE2\x82\xAC", 3));
    EXPECT_FALSE(pg_utf8_islegal((const unsigned char*)"\xED\xA0\x80", 3)); // a surrogate
    EXPECT_FALSE(pg_utf8_islegal((const unsigned char*)"\xC1\x81", 2));
    unsigned char out[4];
    unicode_to_utf8(0x20AC, out);
    EXPECT_EQ(utf8_to_unicode(out), 0x20ACu);
    EXPECT_EQ(pg_strcasecmp("Default", "DEFAULT"), 0);
    EXPECT_LT(pg_strcasecmp("abc", "abd"), 0);
}

TEST(Base64, EncodeDecode)
{
    char out[16];
    int n = pg_b64_encode("abc", 3, out);
    EXPECT_EQ(std::string(out, n), "YWJj");
    n = pg_b64_encode("\0", 1, out);
    EXPECT_EQ(std::string(out, n), "AA==");
    n = pg_b64_encode("ab", 2, out);
    EXPECT_EQ(std::string(out, n), "YWI=");
    n = pg_b64_decode("YWJj", 4, out);
    EXPECT_EQ(std::string(out, n), "abc");
    n = pg_b64_decode("YWI=", 4, out);
    EXPECT_EQ(std::string(out, n), "ab");
    EXPECT_EQ(pg_b64_decode("YWJj\n", 5, out), -1);
    EXPECT_EQ(pg_b64_decode("YWJ", 3, out), -1);
    EXPECT_EQ(pg_b64_decode("Y=Jj", 4, out), -1);
    EXPECT_EQ(pg_b64_decode("YW\x80j", 4, out), -1);
    EXPECT_EQ(pg_b64_decode("YW=j", 4, out), -1);
    EXPECT_EQ(pg_b64_enc_len(3), 6);
    EXPECT_EQ(pg_b64_dec_len(4), 3);
}

TEST(BufferedIo, FinishedMessagesGoOutInMultiplesOf8192)
{
    SocketConn s;
    pg_conn* conn = s.conn.Get();
    ASSERT_EQ(pqPutMsgStart('d', false, conn), 0);
    std::string body(8000 - 5, 'a');
    ASSERT_EQ(pqPutnchar(body.data(), body.size(), conn), 0);
    ASSERT_EQ(pqPutMsgEnd(conn), 0);
    EXPECT_EQ(conn->outCount, 8000);
    ASSERT_EQ(pqPutMsgStart('d', false, conn), 0);
    std::string body2(12000 - 5, 'b');
    ASSERT_EQ(pqPutnchar(body2.data(), body2.size(), conn), 0);
    ASSERT_EQ(pqPutMsgEnd(conn), 0);
    EXPECT_EQ(conn->outCount, 20000 - 16384);
    std::string sent = s.ReadPeer(16384);
    EXPECT_EQ(sent.size(), 16384u);
    EXPECT_EQ(sent[0], 'd');
    // the length counts itself and the body, not the type byte
    EXPECT_EQ(sent.substr(1, 4), std::string("\x00\x00\x1f\x3f", 4));
    ASSERT_EQ(pqFlush(conn), 0);
    EXPECT_EQ(s.ReadPeer(3616).size(), 3616u);
}

TEST(BufferedIo, LargeMessageGrowsTheOutputBuffer)
{
    SocketConn s;
    pg_conn* conn = s.conn.Get();
    std::thread drain([&] { s.ReadPeer(100000); });
    ASSERT_EQ(pqPutMsgStart('d', false, conn), 0);
    std::string body(100000 - 5, 'z');
    ASSERT_EQ(pqPutnchar(body.data(), body.size(), conn), 0);
    EXPECT_EQ(conn->outBufSize, 131072);
    ASSERT_EQ(pqPutMsgEnd(conn), 0);
    ASSERT_EQ(pqFlush(conn), 0);
    drain.join();
}

TEST(BufferedIo, ServerCloseKeepsTheDataAlreadyRead)
{
    SocketConn s;
    pg_conn* conn = s.conn.Get();
    s.conn.Busy();
    std::string bytes = ErrorResponse("57P01", "terminating connection due to administrator command");
    ASSERT_EQ(write(s.peer, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    close(s.peer);
    s.peer = -1;
    resetPQExpBuffer(&conn->errorMessage);
    EXPECT_EQ(pqReadData(conn), 1);
    EXPECT_EQ(pqReadData(conn), -1);
    EXPECT_EQ(conn->status, CONNECTION_BAD);
    EXPECT_EQ(conn->sock, -1);
    EXPECT_STREQ(conn->errorMessage.data, "server closed the connection unexpectedly\n"
                                          "\tThis probably means the server terminated abnormally\n"
                                          "\tbefore or while processing the request.\n");
    pqParseInput3(conn);
    ASSERT_NE(conn->result, nullptr);
    EXPECT_STREQ(PQresultErrorField(conn->result, 'C'), "57P01");
}

TEST(BufferedIo, BigReadsRepeatWhileRoomRemains)
{
    SocketConn s;
    pg_conn* conn = s.conn.Get();
    int size = 1 << 20;
    setsockopt(s.peer, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    setsockopt(conn->sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    pg_set_noblock(conn->sock);
    std::string bytes(60000, 'q');
    ASSERT_EQ(write(s.peer, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    ASSERT_EQ(pqCheckInBufferSpace(100000, conn), 0);
    EXPECT_EQ(pqReadData(conn), 1);
    EXPECT_EQ(conn->inEnd, 60000);
}

TEST(BufferedIo, TimedWaitThatHasPassedPollsOnce)
{
    SocketConn s;
    pg_conn* conn = s.conn.Get();
    EXPECT_EQ(pqWaitTimed(1, 0, conn, time(nullptr) - 1), 1);
    EXPECT_STREQ(conn->errorMessage.data, "timeout expired\n");
    EXPECT_EQ(pqReadReady(conn), 0);
    ASSERT_EQ(write(s.peer, "x", 1), 1);
    EXPECT_EQ(pqReadReady(conn), 1);
}

TEST(BufferedIo, IntegerSizesAndNotices)
{
    Conn conn;
    conn.Feed(std::string("\x01\x02\xff\xfe\x00\x00\x00\x05", 8));
    int v = 0;
    EXPECT_EQ(pqGetInt(&v, 8, conn.Get()), EOF);
    ASSERT_EQ(conn.m_notices.size(), 1u);
    EXPECT_EQ(conn.m_notices[0], "integer of size 8 not supported by pqGetInt\n");
    EXPECT_EQ(pqGetInt(&v, 2, conn.Get()), 0);
    EXPECT_EQ(v, 0x0102);
    EXPECT_EQ(pqGetInt(&v, 2, conn.Get()), 0);
    EXPECT_EQ(v, 65534); // 16-bit values are unsigned
    EXPECT_EQ(pqGetInt(&v, 4, conn.Get()), 0);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(pqGetInt(&v, 4, conn.Get()), EOF);
    EXPECT_EQ(pqPutInt(1, 3, conn.Get()), EOF);
    EXPECT_EQ(conn.m_notices.back(), "integer of size 3 not supported by pqPutInt\n");
}

TEST(BufferedIo, WriteToAClosedPeerRaisesNoSigpipe)
{
    for (bool flag : {true, false})
    {
        SocketConn s;
        pg_conn* conn = s.conn.Get();
        conn->sigpipe_flag = flag; // without the send flag, the signal is blocked and consumed
        close(s.peer);
        s.peer = -1;
        errno = 0;
        EXPECT_EQ(pqsecure_raw_write(conn, "abc", 3), -1);
        EXPECT_EQ(errno, EPIPE);
        sigset_t pending;
        sigpending(&pending);
        EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    }
}

TEST(BufferedIo, ResultStorageBlocks)
{
    pg_result* res = PQmakeEmptyPGresult(nullptr, RESULT_ROWS);
    void* small = pqResultAlloc(res, 10, false);
    ASSERT_NE(small, nullptr);
    PGresult_data* block = res->curBlock;
    int left = res->spaceLeft;
    void* big = pqResultAlloc(res, 5000, false);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(res->curBlock, block);
    EXPECT_EQ(res->spaceLeft, left);
    EXPECT_EQ(pqResultAlloc(res, 0, false), res->null_field);
    void* aligned = pqResultAlloc(res, 8, true);
    EXPECT_EQ(((uintptr_t)aligned) % 8, 0u);
    PQclear(res);
    PQclear(nullptr);
    EXPECT_EQ(PQresultStatus(nullptr), RESULT_FATAL);
    EXPECT_STREQ(PQresultErrorMessage(nullptr), "");
}

namespace
{
    /// Starts and ends with no kept result block, so a test sees only its own,
    /// and counts as one open connection while it lives (blocks are kept only
    /// while a connection exists).
    struct EmptyBlockCache
    {
        EmptyBlockCache()
        {
            pqResultBlockCacheRelease();
            pqResultBlockCacheConnectionOpened();
        }
        ~EmptyBlockCache()
        {
            pqResultBlockCacheConnectionClosed();
            pqResultBlockCacheRelease();
        }
        EmptyBlockCache(EmptyBlockCache const&) = delete;
        EmptyBlockCache& operator=(EmptyBlockCache const&) = delete;
    };

    /// One result holding in_count blocks of their own of in_bytes each (a
    /// request of 3 MB takes a mapped block of 4 MB).
    pg_result* ResultWithBlocks(int in_count, size_t in_bytes, std::vector<char*>* out_spaces = nullptr)
    {
        pg_result* res = PQmakeEmptyPGresult(nullptr, RESULT_ROWS);
        for (int i = 0; i < in_count; i++)
        {
            char* space = (char*)pqResultAlloc(res, in_bytes, false);
            EXPECT_NE(space, nullptr);
            if (space == nullptr)
                break;
            memset(space, 'a' + i, in_bytes); // faults the whole block in
            if (out_spaces)
                out_spaces->push_back(space);
        }
        return res;
    }
}

// A cleared result's mapped blocks serve the next result of the same block
// size, already faulted in; a block of another size is not handed out.
TEST(BufferedIo, ClearedResultBlocksServeTheNextResult)
{
    EmptyBlockCache empty;
    const size_t mb = 1024 * 1024;
    std::vector<char*> first;
    PQclear(ResultWithBlocks(2, 3 * mb, &first));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(pqResultBlockCacheBytes(), 8 * mb);

    std::vector<char*> other;
    pg_result* larger = ResultWithBlocks(1, 5 * mb, &other);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_NE(other[0], first[0]);
    EXPECT_NE(other[0], first[1]);
    EXPECT_EQ(pqResultBlockCacheBytes(), 8 * mb);

    std::vector<char*> second;
    pg_result* same = ResultWithBlocks(2, 3 * mb, &second);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_TRUE((second[0] == first[0] && second[1] == first[1]) || (second[0] == first[1] && second[1] == first[0]));
    EXPECT_EQ(pqResultBlockCacheBytes(), 0u);
    EXPECT_EQ(second[1][3 * mb - 1], 'b'); // written by this result, not the last
    PQclear(same);
    PQclear(larger);
    EXPECT_EQ(pqResultBlockCacheBytes(), 14 * mb);
}

// The last connection to close unmaps the kept blocks, and without a
// connection a cleared result's blocks are not kept; a connection that
// closes while another is open keeps them.
TEST(BufferedIo, KeptResultBlocksGoWithTheLastConnection)
{
    const size_t mb = 1024 * 1024;
    {
        EmptyBlockCache empty;
        pg_conn* other = makeEmptyPGconn();
        ASSERT_NE(other, nullptr);
        PQclear(ResultWithBlocks(1, 3 * mb));
        EXPECT_EQ(pqResultBlockCacheBytes(), 4 * mb);
        freePGconn(other);
        EXPECT_EQ(pqResultBlockCacheBytes(), 4 * mb) << "a connection is still open";
        pqResultBlockCacheConnectionClosed(); // the guard's: the last connection goes
        EXPECT_EQ(pqResultBlockCacheBytes(), 0u);
        PQclear(ResultWithBlocks(1, 3 * mb));
        EXPECT_EQ(pqResultBlockCacheBytes(), 0u);
        pqResultBlockCacheConnectionOpened(); // given back to the guard
    }
}

// However large the results cleared, the kept blocks stay within the slots
// and bytes of the cache; the rest go back to the kernel.
TEST(BufferedIo, KeptResultBlocksAreBounded)
{
    EmptyBlockCache empty;
    const size_t mb = 1024 * 1024;
    struct Case
    {
        const char* name;
        int blocks;
        size_t request;
        size_t kept;
    };
    const Case cases[] = {
        {"a few blocks, all kept", 3, 3 * mb, 12 * mb},
        {"more blocks than slots", 20, 3 * mb, 8 * 4 * mb},
        {"more bytes than the cache", 10, 15 * mb, 64 * mb},
        {"blocks larger than the cache", 2, 65 * mb, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        pqResultBlockCacheRelease();
        PQclear(ResultWithBlocks(c.blocks, c.request));
        EXPECT_EQ(pqResultBlockCacheBytes(), c.kept);
        EXPECT_LE(pqResultBlockCacheBytes(), (size_t)PGRESULT_BLOCK_CACHE_BYTES);
    }
}

namespace
{
    /// Stand-ins for rows: pqAddTuple stores them and never reads through them.
    pg_result_cell* FakeRow(int in_row, int in_result)
    {
        return (pg_result_cell*)(uintptr_t)(((uintptr_t)in_row + 1) * 64 + (uintptr_t)in_result * 8);
    }

    /// Adds in_rows fake rows to in_res; false at the first that fails.
    bool AddFakeRows(pg_result* in_res, int in_rows, int in_result)
    {
        const char* errmsg = nullptr;
        for (int r = 0; r < in_rows; r++)
        {
            if (!pqAddTuple(in_res, FakeRow(r, in_result), &errmsg))
                return false;
        }
        return true;
    }

    /// How many rows of in_res are not the fake rows added to it.
    int WrongFakeRows(pg_result* in_res, int in_result)
    {
        int wrong = 0;
        pg_result_cell** const rows = PQgetRowIter(in_res);
        for (int r = 0; r < PQntuples(in_res); r++)
            wrong += (rows[r] != FakeRow(r, in_result)) ? 1 : 0;
        return wrong;
    }
}

// A row array that grows past the huge-page size moves to a mapping on a
// huge-page boundary and keeps every row it had: on its own, through a
// connection's kept row array, past a kept array too small for it, and after
// the connection is gone.
TEST(BufferedIo, LargeRowArraysKeepTheirRowsAcrossGrowth)
{
    const uintptr_t huge = PGRESULT_HUGE_BLOCKSIZE;
    const int hugeEntries = (int)(huge / sizeof(pg_result_cell*));
    {
        SCOPED_TRACE("no connection");
        pg_result* res = PQmakeEmptyPGresult(nullptr, RESULT_ROWS);
        ASSERT_TRUE(AddFakeRows(res, 3 * hugeEntries, 0));
        EXPECT_EQ(WrongFakeRows(res, 0), 0);
        EXPECT_EQ((uintptr_t)PQgetRowIter(res) % huge, 0u);
        PQclear(res);
    }
    pg_conn* conn = makeEmptyPGconn();
    ASSERT_NE(conn, nullptr);
    struct Case
    {
        const char* name;
        int rows;
    };
    const Case cases[] = {
        {"the first result grows to 4 MB", 2 * hugeEntries + 1},
        {"a smaller one takes the kept array", hugeEntries + 1},
        {"a larger one outgrows it", 4 * hugeEntries + 1},
        {"one of exactly the kept size", 8 * hugeEntries},
    };
    pg_result* held = nullptr;
    for (int i = 0; i < (int)(sizeof(cases) / sizeof(cases[0])); i++)
    {
        SCOPED_TRACE(cases[i].name);
        PQclear(held);
        held = PQmakeEmptyPGresult(conn, RESULT_ROWS);
        ASSERT_TRUE(AddFakeRows(held, cases[i].rows, i));
        EXPECT_EQ(WrongFakeRows(held, i), 0);
        EXPECT_EQ((uintptr_t)PQgetRowIter(held) % huge, 0u);
    }
    freePGconn(conn);
    EXPECT_EQ(WrongFakeRows(held, 3), 0) << "the connection is gone, not its result";
    PQclear(held);
}

// Enough rows that the result's blocks grow past the huge-page size: every
// value must come back as it was sent.
TEST(BufferedIo, LargeResultSpansGrowingBlocks)
{
    Conn conn;
    conn.Busy();
    conn.Feed(RowDescription({Col("n"), Col("text")}, true));
    const int rows = 40000;
    std::string stream;
    for (int r = 0; r < rows; r++)
    {
        stream += DataRow({std::to_string(r), std::string(100 + r % 7, static_cast<char>('a' + r % 26))});
        if (stream.size() > 1000000)
        {
            conn.Feed(stream);
            conn.Drain();
            stream.clear();
        }
    }
    conn.Feed(stream + DataRow({"\x01NULL", ""}) + CommandComplete("SELECT 40001") + ReadyForQuery());
    conn.Drain();
    ASSERT_EQ(conn.m_results.size(), 1u);
    pg_result* res = conn.m_results[0];
    ASSERT_EQ(PQntuples(res), rows + 1);
    EXPECT_GE(res->curBlockSize, (size_t)PGRESULT_HUGE_BLOCKSIZE);
    pg_result_cell** cells = PQgetRowIter(res);
    for (int r = 0; r < rows; r++)
    {
        ASSERT_EQ(std::string(cells[r][0].value), std::to_string(r));
        ASSERT_EQ(cells[r][1].len, 100 + r % 7);
        ASSERT_EQ(std::string(cells[r][1].value), std::string(100 + r % 7, static_cast<char>('a' + r % 26)));
    }
    EXPECT_EQ(PQgetisnull(res, rows, 0), 1);
    EXPECT_EQ(PQgetCell(res, rows, 1).len, 0);
}

TEST(BufferedIo, CommandTagRowCounts)
{
    struct Case
    {
        const char* tag;
        const char* count;
        bool notice;
    };
    const Case cases[] = {{"INSERT 0 3", "3", false}, {"UPDATE 10", "10", false}, {"CREATE TABLE", "", false},
                          {"INSERT 0", "", true},     {"SELECT 12x", "", true},   {"FETCH 4", "4", false},
                          {"COPY 7", "7", false},     {"DELETE 0", "0", false}};
    for (const Case& c : cases)
    {
        Conn conn;
        pg_result* res = PQmakeEmptyPGresult(conn.Get(), RESULT_COMMAND_DONE);
        snprintf(res->cmdStatus, sizeof(res->cmdStatus), "%s", c.tag);
        EXPECT_STREQ(PQcmdTuples(res), c.count) << c.tag;
        EXPECT_EQ(conn.m_notices.size(), c.notice ? 1u : 0u) << c.tag;
        PQclear(res);
    }
}

TEST(BufferedIo, ColumnNumberOutOfRangeGivesANotice)
{
    Conn conn;
    conn.Busy();
    conn.Feed(RowDescription({Col("a"), Col("b")}, true) + CommandComplete("SELECT 0") + ReadyForQuery());
    conn.Drain();
    ASSERT_EQ(conn.m_results.size(), 1u);
    EXPECT_EQ(PQfname(conn.m_results[0], 5), nullptr);
    ASSERT_EQ(conn.m_notices.size(), 1u);
    EXPECT_EQ(conn.m_notices[0], "column number 5 is out of range 0..1\n");
    EXPECT_EQ(PQparamtype(conn.m_results[0], 0), 0u);
    EXPECT_EQ(conn.m_notices[1], "parameter number 0 is out of range 0..-1\n");
}

namespace
{
    /// What the peer received without waiting: a command flushes before it returns.
    std::string Received(int in_peer)
    {
        std::string out;
        char buf[65536];
        ssize_t n;
        while ((n = recv(in_peer, buf, sizeof(buf), MSG_DONTWAIT)) > 0)
        {
            out.append(buf, n);
        }
        return out;
    }

    /// The length word of each message on the wire, in order.
    std::vector<uint32_t> LengthWords(const std::string& in_wire)
    {
        std::vector<uint32_t> lengths;
        size_t at = 0;
        while (at + 5 <= in_wire.size())
        {
            uint32_t word;
            memcpy(&word, in_wire.data() + at + 1, 4);
            lengths.push_back(ntohl(word));
            at += 1 + ntohl(word);
        }
        return lengths;
    }
}

// Each command is measured before anything of it is queued: one whose longest message is the
// limit goes out as it is; one byte less of limit refuses it with the lengths named, nothing
// reaches the peer, and the next command goes out alone (no rest of the refused one before it).
TEST(MessageLimit, ACommandLongerThanTheServerTakesIsRefusedBeforeAnythingIsQueued)
{
    static const char* const NAMES[] = {"s1"};
    static const Oid TYPES[] = {25, 25};
    static const int BINARY[] = {1};
    static const int FIVE[] = {5};
    const std::string longText = "SELECT '" + std::string(300, 'q') + "'";
    const std::string longValue(200, 'v');
    const char* const twoValues[] = {longValue.c_str(), "second"};
    const char* const fiveBytes[] = {"\x01\x00\x02\x00\x03"};
    enum Refusal
    {
        TEXT,
        VALUES,
        MESSAGE
    };
    struct Case
    {
        const char* name;
        std::function<int(pg_conn*)> command;
        Refusal refusal;
        int longestParam;
        size_t longestValue;
    };
    const Case cases[] = {
        {"simple query", [&](pg_conn* c) { return PQsendQuery(c, longText.c_str()); }, TEXT, 0, 0},
        {"prepare", [&](pg_conn* c) { return PQsendPrepare(c, NAMES[0], longText.c_str(), 2, TYPES); }, TEXT, 0, 0},
        {"parameters, long text",
         [&](pg_conn* c)
         { return PQsendQueryParams(c, longText.c_str(), 1, TYPES, twoValues + 1, nullptr, nullptr, 0); },
         TEXT, 0, 0},
        {"parameters, long values",
         [&](pg_conn* c) { return PQsendQueryParams(c, "SELECT $1, $2", 2, TYPES, twoValues, nullptr, nullptr, 0); },
         VALUES, 1, 200},
        {"prepared, binary value",
         [&](pg_conn* c) { return PQsendQueryPrepared(c, NAMES[0], 1, fiveBytes, FIVE, BINARY, 0); }, VALUES, 1, 5},
        {"describe", [&](pg_conn* c) { return PQsendDescribe(c, 'S', longText.c_str()); }, MESSAGE, 0, 0},
    };
    for (const Case& c : cases)
    {
        SocketConn s;
        pg_conn* conn = s.conn.Get();
        // as a connection's socket is: a failed send reads what the server said without waiting
        fcntl(conn->sock, F_SETFL, O_NONBLOCK);
        ASSERT_EQ(c.command(conn), 1) << c.name << ": " << PQerrorMessage(conn);
        const std::string wire = Received(s.peer);
        const std::vector<uint32_t> lengths = LengthWords(wire);
        ASSERT_FALSE(lengths.empty()) << c.name;
        const size_t longest = *std::max_element(lengths.begin(), lengths.end());

        conn->asyncStatus = COMMAND_IDLE;
        conn->maxMessageLength = longest;
        ASSERT_EQ(c.command(conn), 1) << c.name << ": " << PQerrorMessage(conn);
        EXPECT_EQ(Received(s.peer), wire) << c.name;
        EXPECT_EQ(PQmessageTooLong(conn), 0) << c.name;

        conn->asyncStatus = COMMAND_IDLE;
        conn->maxMessageLength = longest - 1;
        EXPECT_EQ(c.command(conn), 0) << c.name;
        EXPECT_EQ(PQmessageTooLong(conn), 1) << c.name;
        char expected[256];
        if (TEXT == c.refusal)
            snprintf(expected, sizeof(expected),
                     "the statement text would make a message of %zu bytes; the server takes at most %zu bytes in one "
                     "message\n",
                     longest, longest - 1);
        else if (VALUES == c.refusal)
            snprintf(expected, sizeof(expected),
                     "the parameter values would make a message of %zu bytes (the longest, parameter %d, is %zu "
                     "bytes); the server takes at most %zu bytes in one message\n",
                     longest, c.longestParam, c.longestValue, longest - 1);
        else
            snprintf(expected, sizeof(expected), "a message would be longer than the %zu bytes the server takes\n",
                     longest - 1);
        EXPECT_STREQ(PQerrorMessage(conn), expected) << c.name;
        EXPECT_EQ(Received(s.peer), "") << c.name;
        EXPECT_EQ(conn->outCount, 0) << c.name;
        EXPECT_EQ(conn->asyncStatus, COMMAND_IDLE) << c.name;
        EXPECT_EQ(PQstatus(conn), CONNECTION_OK) << c.name;

        conn->maxMessageLength = PQ_MAX_MESSAGE_LENGTH;
        ASSERT_EQ(PQsendQuery(conn, "SELECT 1"), 1) << c.name;
        EXPECT_EQ(Received(s.peer), std::string("Q\0\0\0\015SELECT 1\0", 14)) << c.name;
        EXPECT_EQ(PQmessageTooLong(conn), 0) << c.name;
    }
}

// The lengths are counted in 64 bits: a binary value given as 2 GiB - 1 bytes (from a buffer of
// five, never read) is refused whole instead of going out with its length cut to 32 bits; a
// negative length is refused too.
TEST(MessageLimit, BinaryLengthsAreCheckedBeforeTheValueIsRead)
{
    SocketConn s;
    pg_conn* conn = s.conn.Get();
    fcntl(conn->sock, F_SETFL, O_NONBLOCK);
    EXPECT_EQ(conn->maxMessageLength, 0x3FFFFFFEu);
    static const int BINARY[] = {1, 1};
    const char five[5] = {1, 2, 3, 4, 5};
    const char* const values[] = {five, five};

    const int huge[] = {INT_MAX, 5};
    EXPECT_EQ(PQsendQueryPrepared(conn, "s1", 2, values, huge, BINARY, 0), 0);
    EXPECT_EQ(PQmessageTooLong(conn), 1);
    EXPECT_STREQ(PQerrorMessage(conn),
                 "the parameter values would make a message of 2147483680 bytes (the longest, parameter 1, is "
                 "2147483647 bytes); the server takes at most 1073741822 bytes in one message\n");

    // Each under the limit, together over it.
    const int halves[] = {0x20000000, 0x20000000};
    EXPECT_EQ(PQsendQueryPrepared(conn, "s1", 2, values, halves, BINARY, 0), 0);
    EXPECT_EQ(PQmessageTooLong(conn), 1);
    EXPECT_STREQ(PQerrorMessage(conn),
                 "the parameter values would make a message of 1073741852 bytes (the longest, parameter 1, is "
                 "536870912 bytes); the server takes at most 1073741822 bytes in one message\n");

    const int negative[] = {5, -1};
    EXPECT_EQ(PQsendQueryPrepared(conn, "s1", 2, values, negative, BINARY, 0), 0);
    EXPECT_EQ(PQmessageTooLong(conn), 0);
    EXPECT_STREQ(PQerrorMessage(conn), "length -1 of binary parameter 2 is negative\n");
    EXPECT_EQ(Received(s.peer), "");
    EXPECT_EQ(conn->outCount, 0);
}

// A command's first answer is waited for before anything is read: whether the answer came
// before the wait, while it ran, or cut inside a message, it is read and handed out whole.
TEST(BufferedIo, TheAnswerToACommandIsReadWheneverItComes)
{
    const std::string answer = Msg('2').Bytes() + RowDescription({Col("v")}, true) + DataRow({"42"}) +
                               CommandComplete("SELECT 1") + ReadyForQuery();
    struct Case
    {
        const char* name;
        size_t before; ///< bytes the peer sends before PQgetResult; a thread sends the rest
    };
    const Case cases[] = {
        {"whole answer before", answer.size()},
        {"whole answer during", 0},
        {"cut inside the row description", 9},
    };
    const char* const values[] = {"7"};
    for (const Case& c : cases)
    {
        SocketConn s;
        pg_conn* conn = s.conn.Get();
        PQsetWaitLimit(conn, 10); // a wait that never ends fails the case instead of hanging
        ASSERT_EQ(PQsendQueryPrepared(conn, "s1", 1, values, nullptr, nullptr, 0), 1) << c.name;
        ASSERT_FALSE(Received(s.peer).empty()) << c.name;
        ASSERT_EQ(write(s.peer, answer.data(), c.before), (ssize_t)c.before) << c.name;
        std::thread rest(
            [&]
            {
                const size_t left = answer.size() - c.before;
                EXPECT_EQ(write(s.peer, answer.data() + c.before, left), (ssize_t)left);
            });
        ResultPtr rows(PQgetResult(conn));
        rest.join();
        ASSERT_NE(rows, nullptr) << c.name << ": " << PQerrorMessage(conn);
        EXPECT_EQ(PQresultStatus(rows.get()), RESULT_ROWS) << c.name << ": " << PQerrorMessage(conn);
        ASSERT_EQ(PQntuples(rows.get()), 1) << c.name;
        EXPECT_STREQ(PQgetvalue(rows.get(), 0, 0), "42") << c.name;
        EXPECT_EQ(ResultPtr(PQgetResult(conn)), nullptr) << c.name;
        EXPECT_EQ(conn->asyncStatus, COMMAND_IDLE) << c.name;
    }
}

// A prepared execution goes out as Bind, Describe of the portal, Execute and Sync, each message
// as the server reads it, whatever the values: none, text, NULL, binary, one longer than the
// 8192 bytes the output buffer sends at a time, or more values than the send keeps the measured
// lengths of (each later one measured again).
TEST(BufferedIo, APreparedExecutionsMessagesOnTheWire)
{
    const std::string large(20000, 'L');
    const char* const mixed[] = {"abc", nullptr, "\x00\x01\x02", large.c_str()};
    const int lengths[] = {0, 0, 3, 0};
    const int formats[] = {0, 0, 1, 0};
    // 20 values of lengths 0 to 19, each written with its own letter; the 18th NULL, the 19th binary.
    std::vector<std::string> texts;
    std::vector<const char*> many;
    std::vector<int> manyLengths(20, 0);
    std::vector<int> manyFormats(20, 0);
    Msg manyBind = Msg('B').Str("").Str("many").I16(20);
    for (int i = 0; i < 20; i++)
    {
        texts.push_back(std::string((size_t)i, (char)('a' + i)));
        manyFormats[i] = (18 == i) ? 1 : 0;
        manyBind.I16(manyFormats[i]);
    }
    manyBind.I16(20);
    for (int i = 0; i < 20; i++)
    {
        many.push_back((17 == i) ? nullptr : texts[i].c_str());
        manyLengths[i] = (18 == i) ? i : 0;
        if (17 == i)
            manyBind.I32(-1);
        else
            manyBind.I32(i).Raw(texts[i]);
    }
    manyBind.I16(1).I16(0);
    struct Case
    {
        const char* name;
        const char* statement;
        int count;
        const char* const* values;
        const int* lengths;
        const int* formats;
        int resultFormat;
        std::string bind;
    };
    const Case cases[] = {
        {"no values", "s1", 0, mixed, lengths, nullptr, 0, Msg('B').Str("").Str("s1").I16(0).I16(0).I16(1).I16(0)},
        {"text and NULL, binary results", "stmt_22", 2, mixed, lengths, nullptr, 1,
         Msg('B').Str("").Str("stmt_22").I16(0).I16(2).I32(3).Raw("abc").I32(-1).I16(1).I16(1)},
        {"formats, binary and a long text", "s1", 4, mixed, lengths, formats, 0,
         Msg('B')
             .Str("")
             .Str("s1")
             .I16(4)
             .I16(0)
             .I16(0)
             .I16(1)
             .I16(0)
             .I16(4)
             .I32(3)
             .Raw("abc")
             .I32(-1)
             .I32(3)
             .Raw(std::string("\x00\x01\x02", 3))
             .I32(20000)
             .Raw(large)
             .I16(1)
             .I16(0)},
        {"twenty values", "many", 20, many.data(), manyLengths.data(), manyFormats.data(), 0, manyBind},
    };
    const std::string tail = Msg('D').Raw("P").Str("").Bytes() + Msg('E').Str("").I32(0).Bytes() + Msg('S').Bytes();
    for (const Case& c : cases)
    {
        SocketConn s;
        pg_conn* conn = s.conn.Get();
        std::string wire;
        std::thread drain([&] { wire = s.ReadPeer(c.bind.size() + tail.size()); });
        EXPECT_EQ(PQsendQueryPrepared(conn, c.statement, c.count, c.values, c.lengths, c.formats, c.resultFormat), 1)
            << c.name << ": " << PQerrorMessage(conn);
        drain.join();
        EXPECT_EQ(wire, c.bind + tail) << c.name;
        EXPECT_EQ(conn->outCount, 0) << c.name;
        EXPECT_EQ(Received(s.peer), "") << c.name;
    }
}
