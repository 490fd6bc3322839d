// Statements through the driver's data engine: each retrieval mode, server cursors and the block
// fetched ahead of a cursor.

#include "BoundedThread.h"
#include "StatementLiveTestSupport.h"

TEST_F(StatementLiveTest, EachRetrievalModeReadsEveryRowOnceAndThenEnds)
{
    struct Mode
    {
        char const* m_name;
        Values m_settings;
    };
    Mode const modes[] = {
        {"in memory", {}}, {"single row", {{"SingleRowMode", "1"}}}, {"copied rows", {{"UseMultipleStatements", "1"}}}};
    for (Mode const& mode : modes)
    {
        Session session = Open(mode.m_settings);
        std::unique_ptr<ZEVResultSet> result = session.Run(ROWS_250);
        ASSERT_NE(nullptr, result) << mode.m_name;
        EXPECT_EQ(RESULT_SET, result->GetResultType());
        EXPECT_EQ(Expected250(), Drain(*result)) << mode.m_name;
        EXPECT_FALSE(result->Move(DAZ_DIR_NEXT, 0)) << mode.m_name;
        result.reset();
        session.Client().DiscardPendingResults(session.Number());
        // The connection serves the next statement.
        EXPECT_EQ("7;", Drain(*session.Run("select 7"))) << mode.m_name;
    }
}

TEST_F(StatementLiveTest, AServerCursorFetchesInBlocksAndClosesItselfAtTheEnd)
{
    Session session = Open({{"Fetch", "100"}});
    session.Client().SetDeclareFetch(true, session.Number());
    session.Client().SetCursorName("c1", session.Number());
    session.Client().SendQuery(std::string("declare \"c1\" cursor with hold for ") + ROWS_250 + ";fetch 100 in \"c1\"",
                               session.Number());
    std::unique_ptr<ZEVResultSet> declared(session.Client().GetNextResult(session.Number()));
    ASSERT_NE(nullptr, declared);
    EXPECT_EQ(ROW_COUNT, declared->GetResultType());
    std::unique_ptr<ZEVResultSet> result(session.Client().GetNextResult(session.Number()));
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(Expected250(), Drain(*result));
    EXPECT_TRUE(result->IsClosed());
    result.reset();
    declared.reset();
    session.Client().SetDeclareFetch(false, session.Number());
    // The cursor is gone from the server.
    EXPECT_EQ("0;", Drain(*session.Run("select count(*) from pg_cursors where name = 'c1'")));
}

TEST_F(StatementLiveTest, ADivisionByZeroAtRow150OfACursorFetchIsAnErrorNotTheEndOfData)
{
    Session session = Open({{"Fetch", "100"}});
    session.Client().SetDeclareFetch(true, session.Number());
    session.Client().SetCursorName("c2", session.Number());
    session.Client().SendQuery("begin;declare \"c2\" cursor for select 1 / (150 - i) from generate_series(1, 300) "
                               "i;fetch 100 in \"c2\"",
                               session.Number());
    delete session.Client().GetNextResult(session.Number());
    delete session.Client().GetNextResult(session.Number());
    std::unique_ptr<ZEVResultSet> result(session.Client().GetNextResult(session.Number()));
    ASSERT_NE(nullptr, result);
    int moved = 0;
    std::string const state = StateAtTheEnd(*result, moved);
    EXPECT_EQ("22012", state);
    EXPECT_EQ(100, moved);
    result.reset();
    // The transaction the text began is ended by a command of the connection, which claims the
    // session once the statement has given it back.
    session.Client().GiveBack(session.Number(), ZEVClient::DROP_UNREAD);
    session.Client().ExecuteTransaction("ROLLBACK;");
    session.Client().SetDeclareFetch(false, session.Number());
    EXPECT_EQ("1;", Drain(*session.Run("select 1")));
}

namespace
{
    /// A server cursor opened the way the driver opens one in autocommit: in a transaction of its
    /// own, which closing the cursor commits (so the next block is fetched ahead).
    std::unique_ptr<ZEVResultSet> OwnCursor(Session& io_session, std::string const& in_name, std::string const& in_sql)
    {
        ZEVClient& client = io_session.Client();
        client.SetDeclareFetch(true, io_session.Number());
        client.SetCursorName(in_name, io_session.Number());
        std::string const fetch = std::to_string(client.GetSettings().m_fetchSize);
        // Marked as the driver's own, as the driver marks it: no transaction of the application's.
        client.BeginOwnTransaction(io_session.Number());
        client.SendQuery("declare \"" + in_name + "\" cursor with hold for " + in_sql + ";fetch " + fetch + " in \"" +
                             in_name + "\"",
                         io_session.Number());
        delete client.GetNextResult(io_session.Number());
        std::unique_ptr<ZEVResultSet> result(client.GetNextResult(io_session.Number()));
        if (result)
            result->SetCloseRequiresCommit(true);
        return result;
    }

    /// The cursor is gone, no transaction is left open and the connection serves the next statement.
    void ExpectCursorGoneAndSessionFree(Session& io_session, std::string const& in_name)
    {
        io_session.Client().SetDeclareFetch(false, io_session.Number());
        EXPECT_EQ(TRANS_IDLE, PQtransactionStatus(io_session.Client().GetPGConn()));
        std::unique_ptr<ZEVResultSet> count =
            io_session.Run("select count(*) from pg_cursors where name = '" + in_name + "'");
        ASSERT_NE(nullptr, count);
        EXPECT_EQ("0;", Drain(*count));
    }

    // Rows past 100 take half a second each: a block that is still being fetched.
    char const SLOW_AFTER_100[] =
        "select i, case when i > 100 then pg_sleep(0.5)::text end from generate_series(1, 1000) i";

    // Rows past 100 take 5 ms each: the two blocks fetched ahead are still on their way a moment
    // after the first block is read, and done within a second or two.
    char const SLOWISH_AFTER_100[] =
        "select i, case when i > 100 then pg_sleep(0.005)::text end from generate_series(1, 1000) i";
}

TEST_F(StatementLiveTest, AFetchAheadCursorDeliversEveryRowOnceWhateverTheBlockBoundaries)
{
    struct Case
    {
        int m_rows;
        char const* m_fetch;
    };
    // A short last block, an exact multiple (the last fetch answers no rows), one short block,
    // one full block, blocks of one row.
    for (Case const c : {Case{250, "100"}, Case{200, "100"}, Case{50, "100"}, Case{100, "100"}, Case{5, "1"}})
    {
        Session session = Open({{"Fetch", c.m_fetch}});
        std::string const name = "p" + std::to_string(c.m_rows) + "_" + c.m_fetch;
        std::unique_ptr<ZEVResultSet> result =
            OwnCursor(session, name, "select i, 'r' || i from generate_series(1, " + std::to_string(c.m_rows) + ") i");
        ASSERT_NE(nullptr, result) << name;
        std::string expected;
        for (int i = 1; i <= c.m_rows; ++i)
            expected += std::to_string(i) + "|r" + std::to_string(i) + ";";
        EXPECT_EQ(expected, Drain(*result)) << name;
        EXPECT_TRUE(result->IsClosed()) << name;
        EXPECT_FALSE(result->Move(DAZ_DIR_NEXT, 0)) << name;
        result.reset();
        ExpectCursorGoneAndSessionFree(session, name);
    }
}

TEST_F(StatementLiveTest, AnErrorInTheBlockFetchedAheadIsAnErrorAndEndsTheDriversTransaction)
{
    // Blocks ahead are fetched two at a time: the failing block (row 150) is the first of the two
    // with blocks of 100, the second with blocks of 50.
    for (char const* fetch : {"100", "50"})
    {
        Session session = Open({{"Fetch", fetch}});
        std::string const name = std::string("e") + fetch;
        std::unique_ptr<ZEVResultSet> result =
            OwnCursor(session, name, "select 1 / (150 - i) from generate_series(1, 300) i");
        ASSERT_NE(nullptr, result) << fetch;
        int moved = 0;
        std::string const state = StateAtTheEnd(*result, moved);
        EXPECT_EQ("22012", state) << fetch;
        EXPECT_EQ(100, moved) << fetch;
        EXPECT_TRUE(result->IsClosed()) << fetch;
        result.reset();
        ExpectCursorGoneAndSessionFree(session, name);
    }
}

TEST_F(StatementLiveTest, ClosingAFetchAheadCursorEarlyDropsTheBlockOnItsWay)
{
    struct Case
    {
        char const* m_name;
        std::string m_sql;
        char const* m_serverState; // of the fetch ahead, before the close
    };
    // The block on its way arrives whole, fails, or is still being computed (and is waited for).
    Session watcher = Open();
    for (Case const& c :
         {Case{"ok", "select i from generate_series(1, 1000) i", "idle in transaction"},
          Case{"fails", "select 1 / (150 - i) from generate_series(1, 300) i", "idle in transaction (aborted)"},
          Case{"slow", SLOWISH_AFTER_100, "active"}})
    {
        Session session = Open({{"Fetch", "100"}});
        std::string const name = std::string("close-early-") + c.m_name;
        NameOnServer(session, name);
        std::unique_ptr<ZEVResultSet> result = OwnCursor(session, c.m_name, c.m_sql);
        ASSERT_NE(nullptr, result) << c.m_name;
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0)) << c.m_name;
        ASSERT_TRUE(WaitForServer(watcher, name,
                                  std::string("query like 'fetch 100 in \"") + c.m_name + "\"%' and state = '" +
                                      c.m_serverState + "'"))
            << c.m_name;
        auto const started = std::chrono::steady_clock::now();
        EXPECT_EQ("no error", StateOf([&] { result->CloseCursor(); })) << c.m_name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << c.m_name;
        EXPECT_TRUE(result->IsClosed()) << c.m_name;
        EXPECT_FALSE(result->Move(DAZ_DIR_NEXT, 0)) << c.m_name;
        result.reset();
        ExpectCursorGoneAndSessionFree(session, c.m_name);
    }
}

TEST_F(StatementLiveTest, ClosingAFetchAheadCursorEarlyKeepsWhatTheDeliveredRowsWrote)
{
    // Each row the cursor computes writes a note: closing while blocks are fetched ahead must not
    // fail the driver's transaction (a cancel would, and its rollback would drop the notes of the
    // rows the application has read).
    Session session = Open({{"Fetch", "100"}});
    Session watcher = Open();
    NameOnServer(session, "close-early-notes");
    session.Exec("create temp table notes(i int)");
    session.Exec("create function pg_temp.note(n int) returns int language sql volatile as "
                 "'insert into notes values (n); select n'");
    std::unique_ptr<ZEVResultSet> result =
        OwnCursor(session, "w1",
                  "select pg_temp.note(i), case when i > 100 then pg_sleep(0.005)::text end "
                  "from generate_series(1, 1000) i");
    ASSERT_NE(nullptr, result);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    ASSERT_TRUE(WaitForServer(watcher, "close-early-notes", "query like 'fetch 100 in \"w1\"%' and state = 'active'"));
    EXPECT_EQ("no error", StateOf([&] { result->CloseCursor(); }));
    result.reset();
    ExpectCursorGoneAndSessionFree(session, "w1");
    std::unique_ptr<ZEVResultSet> count = session.Run("select count(*) >= 100, count(*) <= 300 from notes");
    ASSERT_NE(nullptr, count);
    EXPECT_EQ("1|1;", Drain(*count));
}

TEST_F(StatementLiveTest, ACancelReachesTheFetchRunningAheadAndTheConnectionStaysUsable)
{
    Session session = Open({{"Fetch", "100"}});
    Session watcher = Open();
    NameOnServer(session, "cancel-ahead");
    std::unique_ptr<ZEVResultSet> result = OwnCursor(session, "k1", SLOW_AFTER_100);
    ASSERT_NE(nullptr, result);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    auto const started = std::chrono::steady_clock::now();
    KadroTest::BoundedThread canceller(
        [&]
        {
            // Once the fetch ahead runs on the server; a cancel before it would reach nothing.
            EXPECT_TRUE(
                WaitForServer(watcher, "cancel-ahead", "query like 'fetch 100 in \"k1\"%' and state = 'active'"));
            session.Client().Cancel();
        });
    std::string const state = StateOf([&] { result->Move(DAZ_DIR_NEXT, 0); });
    canceller.Join();
    EXPECT_TRUE(("57014" == state) || ("HY008" == state)) << state;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_TRUE(result->IsClosed());
    result.reset();
    ExpectCursorGoneAndSessionFree(session, "k1");
}

TEST_F(StatementLiveTest, ACommandOfTheConnectionWaitsForTheCursorsTransactionAndLeavesItsBlocks)
{
    // The connection's own commands claim the session as a statement does, while the second block
    // is being fetched: on the cursor's thread they are refused (HY014), on another thread they wait
    // until the cursor is read and its transaction committed. The application's BEGIN sends nothing
    // now. The cursor gets every block.
    Session session = Open({{"Fetch", "100"}});
    std::unique_ptr<ZEVResultSet> result = OwnCursor(session, "m1", "select i from generate_series(1, 250) i");
    ASSERT_NE(nullptr, result);
    std::string text;
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
        text += Cell(*result, 0) + ";";
    }
    EXPECT_EQ("HY014",
              StateOf([&] { session.Client().ExecuteSessionStatement("Test", "set application_name = 'ahead'"); }));
    EXPECT_EQ("HY014", StateOf([&] { session.Client().ExecuteTransaction("ROLLBACK;"); }));
    EXPECT_EQ("no error", StateOf([&] { session.Client().ExecuteTransaction("BEGIN;"); }));
    KadroTest::ThreadSignal started;
    std::atomic<pid_t> waiter(0);
    std::string named = "not run";
    KadroTest::BoundedThread other(
        [&]
        {
            waiter = KadroTest::ThreadId();
            started.Raise();
            named =
                StateOf([&] { session.Client().ExecuteSessionStatement("Test", "set application_name = 'after'"); });
        });
    EXPECT_TRUE(started.Wait() && KadroTest::WaitUntilAsleep(waiter));
    text += Drain(*result);
    other.Join();
    EXPECT_EQ("no error", named);
    std::string expected;
    for (int i = 1; i <= 250; ++i)
        expected += std::to_string(i) + ";";
    EXPECT_EQ(expected, text);
    EXPECT_TRUE(result->IsClosed());
    result.reset();
    // The other thread's command, the connection's own, began nothing; the BEGIN goes with the next
    // statement, and the ROLLBACK of this thread ends that transaction.
    EXPECT_EQ(TRANS_IDLE, PQtransactionStatus(session.Client().GetPGConn()));
    EXPECT_EQ("after;", Drain(*session.Run("show application_name")));
    EXPECT_NE(TRANS_IDLE, PQtransactionStatus(session.Client().GetPGConn()));
    EXPECT_EQ("no error", StateOf([&] { session.Client().ExecuteTransaction("ROLLBACK;"); }));
    EXPECT_EQ(TRANS_IDLE, PQtransactionStatus(session.Client().GetPGConn()));
    ExpectCursorGoneAndSessionFree(session, "m1");
}

TEST_F(StatementLiveTest, ASettingPutWhileTheDriversTransactionIsOpenOutlivesItsRollback)
{
    // The read-only mode set while a cursor of the driver's own is open sends nothing then: the next
    // claim of the session sends it, after the failed cursor's rollback, which would have undone it.
    Session session = Open({{"Fetch", "100"}});
    std::unique_ptr<ZEVResultSet> result =
        OwnCursor(session, "s1", "select 1 / (350 - i) from generate_series(1, 400) i");
    ASSERT_NE(nullptr, result);
    int moved = 0;
    for (; moved < 10; ++moved)
        ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    session.Client().PutSetting(ZEVClient::SETTING_READ_ONLY, "Test", "SET readonly = true", "ZEVReadOnlyRefused");
    // The fourth block, fetched once the third is taken, fails.
    std::string const state = StateAtTheEnd(*result, moved);
    EXPECT_EQ("22012", state);
    EXPECT_EQ(300, moved);
    result.reset();
    session.Client().GiveBack(session.Number(), ZEVClient::DROP_UNREAD);
    ExpectCursorGoneAndSessionFree(session, "s1");
    EXPECT_EQ("on;", Drain(*session.Run("show default_transaction_read_only")));
}

TEST_F(StatementLiveTest, AFailedBlockKeptForTheCursorIsItsErrorWhenReached)
{
    Session session = Open({{"Fetch", "100"}});
    std::unique_ptr<ZEVResultSet> result =
        OwnCursor(session, "m2", "select 1 / (150 - i) from generate_series(1, 300) i");
    ASSERT_NE(nullptr, result);
    int moved = 0;
    for (; moved < 10; ++moved)
        ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    // The statement's own read of what is pending comes first: it keeps the failed block for the
    // cursor.
    EXPECT_TRUE(session.Client().DiscardPendingResults(session.Number()));
    std::string const state = StateAtTheEnd(*result, moved);
    EXPECT_EQ("22012", state);
    EXPECT_EQ(100, moved);
    result.reset();
    ExpectCursorGoneAndSessionFree(session, "m2");
}

TEST_F(StatementLiveTest, ACursorInTheApplicationsTransactionFetchesNothingAhead)
{
    // A failing block the application never reaches must not abort its transaction.
    Session session = Open({{"Fetch", "100"}});
    Session watcher = Open();
    NameOnServer(session, "own-transaction");
    session.Client().SetDeclareFetch(true, session.Number());
    session.Client().SetCursorName("a1", session.Number());
    session.Client().SendQuery("begin;create temp table kept(x int);insert into kept values (7);"
                               "declare \"a1\" cursor for select 1 / (150 - i) from generate_series(1, 300) i;"
                               "fetch 100 in \"a1\"",
                               session.Number());
    for (int i = 0; i < 4; ++i)
        delete session.Client().GetNextResult(session.Number());
    std::unique_ptr<ZEVResultSet> result(session.Client().GetNextResult(session.Number()));
    ASSERT_NE(nullptr, result);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    // The server is idle after the application's own text: no fetch followed it.
    ASSERT_TRUE(WaitForServer(watcher, "own-transaction", "state like 'idle in transaction%'"));
    EXPECT_TRUE(ServerShows(watcher, "own-transaction", "state = 'idle in transaction' and query like 'begin;%'"));
    result->CloseCursor();
    result.reset();
    session.Client().SetDeclareFetch(false, session.Number());
    EXPECT_EQ(TRANS_INTRANS, PQtransactionStatus(session.Client().GetPGConn()));
    EXPECT_EQ("7;", Drain(*session.Run("select x from kept")));
    session.Client().GiveBack(session.Number(), ZEVClient::DROP_UNREAD);
    session.Client().ExecuteTransaction("ROLLBACK;");
}
