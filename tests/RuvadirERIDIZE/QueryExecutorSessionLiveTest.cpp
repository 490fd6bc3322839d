// The query executor on a session its connection's other statements share: the server's notices
// reach only the statement whose command raised them, a query time-out and a row limit hold for
// their own execution only, a statement waits for the session and gives it back as soon as its
// result is in, and the driver's own transaction ends whatever cancel meets its rollback. Against
// the test PostgreSQL behind the warehouse stand-in.

#include "QueryExecutorLiveTestSupport.h"

#include <atomic>
#include <thread>

namespace
{
    class NoticeListener : public RecordingListener
    {
    public:
        std::vector<std::string> m_notices;

    protected:
        void Forward(WarningPost const& in_post) override
        {
            if (IsNotice(in_post))
            {
                m_notices.push_back(in_post.GetKeyOrText().GetAsAnsiString(ENC_UTF_8));
                return;
            }
            RecordingListener::Forward(in_post);
        }
    };
}

TEST_F(QueryExecutorLiveTest, ServerNoticesBecomeWarningsOfTheStatementWhileItsExecutorLives)
{
    Checked(
        [&]
        {
            Session session = Open();
            NoticeListener statement;
            session.m_statement->RegisterWarningListener(&statement);
            {
                AutoPtr<IQueryExecutor> notice =
                    session.Prepare("do $$ begin raise notice 'statement notice'; end $$", true);
                notice->Execute(nullptr, nullptr, nullptr, nullptr);
            }
            ASSERT_EQ(1u, statement.m_notices.size());
            EXPECT_NE(std::string::npos, statement.m_notices[0].find("statement notice"));

            // Afterwards the statement hears nothing of what others run on the connection.
            session.Query("do $$ begin raise notice 'later notice'; end $$");
            EXPECT_EQ(1u, statement.m_notices.size());
        });
}

// The session's notice processor follows its owner: a statement prepared while another runs, or
// one that was prepared and gave the session back, hears nothing of the other's commands.
TEST_F(QueryExecutorLiveTest, NoticesReachOnlyTheStatementWhoseCommandRaisedThem)
{
    Checked(
        [&]
        {
            Session session = Open();
            NoticeListener first;
            session.m_statement->RegisterWarningListener(&first);
            AutoPtr<IQueryExecutor> notice = session.Prepare("do $$ begin raise notice 'first notice'; end $$", false);
            NoticeListener second;
            {
                std::unique_ptr<ZEVStatement> other(
                    static_cast<ZEVStatement*>(session.m_connection->CreateStatement()));
                other->RegisterWarningListener(&second);
                AutoPtr<IDataEngine> engine = other->CreateDataEngine();
                AutoPtr<IQueryExecutor> prepared =
                    engine->Prepare(kadro_wstring("do $$ begin raise notice 'second notice'; end $$"));
                // The first statement runs after the second one was prepared, then the second.
                notice->Execute(nullptr, nullptr, nullptr, nullptr);
                prepared->Execute(nullptr, nullptr, nullptr, nullptr);
            }
            // The second statement is gone; the first one runs again.
            notice->Execute(nullptr, nullptr, nullptr, nullptr);
            EXPECT_EQ(2u, first.m_notices.size());
            for (std::string const& text : first.m_notices)
                EXPECT_NE(std::string::npos, text.find("first notice")) << text;
            ASSERT_EQ(1u, second.m_notices.size());
            EXPECT_NE(std::string::npos, second.m_notices[0].find("second notice")) << second.m_notices[0];
        });
}

// Only the session's owner says where its notices go: a statement that does not own it (one
// preparing on another thread while the owner's command runs) changes nothing, and the owner's
// notice stays the owner's.
TEST_F(QueryExecutorLiveTest, AStatementThatDoesNotOwnTheSessionTakesNoNoticesFromTheOwner)
{
    Checked(
        [&]
        {
            Session session = Open();
            std::unique_ptr<ZEVStatement> other(static_cast<ZEVStatement*>(session.m_connection->CreateStatement()));
            NoticeListener owner;
            NoticeListener preparing;
            session.m_statement->RegisterWarningListener(&owner);
            other->RegisterWarningListener(&preparing);
            ZEVClient& client = session.Client();
            client.ReportNoticesTo(session.Number(), session.m_statement->GetWarningListener());
            client.ReportNoticesTo(session.Number() + 1000, other->GetWarningListener());
            session.Query("do $$ begin raise notice 'owner notice'; end $$");
            ASSERT_EQ(1u, owner.m_notices.size());
            EXPECT_NE(std::string::npos, owner.m_notices[0].find("owner notice")) << owner.m_notices[0];
            EXPECT_TRUE(preparing.m_notices.empty());
        });
}

// A statement's query time-out ends with its execution: a result read whole gives the session back
// while the execution still runs, and the next statement, which has no time-out, runs as long as
// it needs, past the deadline the first one had.
TEST_F(QueryExecutorLiveTest, AQueryTimeOutTimesNoStatementAfterItsOwn)
{
    Checked(
        [&]
        {
            Session session = Open();
            auto timed = TimedStatement(session);
            {
                AutoPtr<IDataEngine> engine = std::move(timed.second);
                engine->SetDirectExecute();
                // Long enough for a deadline already past to cancel it.
                AutoPtr<IQueryExecutor> quick = engine->Prepare(kadro_wstring("select 5 from pg_sleep(0.3)"));
                quick->Execute(nullptr, nullptr, nullptr, nullptr);
                IResult* const rows = quick->GetResults()->GetCurrentResult();
                EXPECT_EQ("5;", (nullptr == rows) ? std::string("no result") : Drain(*rows));
            }
            EXPECT_EQ("no error", Failure([&] { session.Query("select pg_sleep(1.5)"); }));
            EXPECT_EQ("7;", session.Query("select 7"));
        });
}

// A prepared statement's execution is a call of its own: its query time-out counts from the
// execution, not from the preparation, however long ago that was, and each execution gets its own.
TEST_F(QueryExecutorLiveTest, APreparedStatementsQueryTimeOutCountsFromEachExecution)
{
    Checked(
        [&]
        {
            Session session = Open();
            auto timed = TimedStatement(session);
            AutoPtr<IDataEngine>& engine = timed.second;
            // Long enough for a deadline already past to cancel it.
            AutoPtr<IQueryExecutor> quick = engine->Prepare(kadro_wstring("select 5 from pg_sleep(0.3)"));
            for (int execution = 1; execution <= 2; ++execution)
            {
                // Longer than the time-out passes before the execution.
                EXPECT_EQ("no error", Failure([&] { session.Query("select pg_sleep(1.2)"); })) << execution;
                session.Client().GiveBack(session.Number());
                EXPECT_EQ("no error", Failure([&] { quick->Execute(nullptr, nullptr, nullptr, nullptr); }))
                    << execution;
                IResult* const rows = quick->GetResults()->GetCurrentResult();
                EXPECT_EQ("5;", (nullptr == rows) ? std::string("no result") : Drain(*rows)) << execution;
            }
        });
}

// The claims of an execution's own call come from the thread that runs it; once the call is over,
// the thread that reads the statement's streamed rows is the one that uses it: a claim of another
// statement from that thread would wait for itself and is refused.
TEST_F(QueryExecutorLiveTest, AStreamReadOnAnotherThreadThanItsExecutionTakesTheJudgementOfClaimsWithIt)
{
    Checked(
        [&]
        {
            Session session = Open({{"SingleRowMode", "1"}});
            int32_t const other = session.Number() + 1000;
            // Bounds a claim that would wait for itself.
            session.Client().SetQueryTimeout(2, other);
            AutoPtr<IQueryExecutor> select = session.Prepare("select generate_series(1, 3)", false);
            std::string executed = "not run";
            KadroTest::BoundedThread executing(
                [&] { executed = Failure([&] { select->Execute(nullptr, nullptr, nullptr, nullptr); }); });
            executing.Join();
            ASSERT_EQ("no error", executed);
            IResult* const rows = select->GetResults()->GetCurrentResult();
            ASSERT_NE(nullptr, rows);
            int moved = 0;
            for (; (moved < 2) && rows->Move(DAZ_DIR_NEXT, 0); ++moved)
            {
            }
            EXPECT_EQ(2, moved);
            EXPECT_EQ("HY014 ZEVConcurrentStatementError", Failure([&] { session.Client().Claim(other); }));
            EXPECT_EQ("3;", Drain(*rows));
        });
}

TEST_F(QueryExecutorLiveTest, TheStatementsRowLimitHoldsForItsExecutionOnly)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.m_statement->SetProperty(DAZ_STMT_MAX_ROWS, AttributeData::MakeNewUIntNativeAttributeData(2));
            AutoPtr<IQueryExecutor> select = session.Prepare("select generate_series(1, 5)", true);
            select->Execute(nullptr, nullptr, nullptr, nullptr);
            EXPECT_EQ(0u, session.Client().GetMaxRows());
            EXPECT_EQ("1;2;", Drain(*select->GetResults()->GetCurrentResult()));
        });
}

// A statement that waits for the session sets its row limit only once it owns the session: the
// owner's result, read meanwhile, keeps every row, and the waiter's own result is limited.
TEST_F(QueryExecutorLiveTest, AStatementWaitingForTheSessionLeavesTheOwnersRowLimitAlone)
{
    Checked(
        [&]
        {
            Session session = Open();
            std::unique_ptr<ZEVStatement> other(static_cast<ZEVStatement*>(session.m_connection->CreateStatement()));
            other->SetProperty(DAZ_STMT_MAX_ROWS, AttributeData::MakeNewUIntNativeAttributeData(2));
            session.Client().GiveBack(session.Number());
            AutoPtr<IDataEngine> engine = other->CreateDataEngine();
            engine->SetDirectExecute();
            AutoPtr<IQueryExecutor> limited = engine->Prepare(kadro_wstring("select generate_series(1, 5)"));
            // The first statement owns the session, its command on the way.
            session.Client().SendQuery("select generate_series(1, 5)", session.Number());
            KadroTest::ThreadSignal started;
            std::atomic<pid_t> waiter(0);
            std::string state = "not run";
            KadroTest::BoundedThread thread(
                [&]
                {
                    waiter = KadroTest::ThreadId();
                    started.Raise();
                    state = Failure([&] { limited->Execute(nullptr, nullptr, nullptr, nullptr); });
                });
            EXPECT_TRUE(started.Wait() && KadroTest::WaitUntilAsleep(waiter));
            std::unique_ptr<ZEVResultSet> rows(session.Client().GetNextResult(session.Number()));
            EXPECT_EQ("1;2;3;4;5;", rows ? Drain(*rows) : std::string("no result"));
            rows.reset();
            session.Client().DiscardPendingResults(session.Number());
            session.Client().GiveBack(session.Number());
            thread.Join();
            EXPECT_EQ("no error", state);
            IResult* const limitedRows = limited->GetResults()->GetCurrentResult();
            EXPECT_EQ("1;2;", (nullptr == limitedRows) ? std::string("no result") : Drain(*limitedRows));
            EXPECT_EQ(0u, session.Client().GetMaxRows());
        });
}

// A connection function that needs no answer from the server and finds the connection's lock held
// by a claim waiting for the session may run beside it: the session says so for the waiting thread
// alone, and the claim, kept parked meanwhile, takes the session once that call has ended.
TEST_F(QueryExecutorLiveTest, OnlyAClaimWaitingForTheSessionHasACallRunBesideIt)
{
    Checked(
        [&]
        {
            Session session = Open();
            ZEVClient& client = session.Client();
            // The first statement owns the session, its command on the way.
            client.SendQuery("select generate_series(1, 3)", session.Number());
            int32_t const other = session.Number() + 1;
            EXPECT_FALSE(client.BeginGuestCall(std::this_thread::get_id(), false));
            KadroTest::ThreadSignal started;
            std::atomic<pid_t> waiter(0);
            std::atomic<std::thread::id> waiterId{};
            std::string state = "not run";
            KadroTest::BoundedThread thread(
                [&]
                {
                    waiterId = std::this_thread::get_id();
                    waiter = KadroTest::ThreadId();
                    started.Raise();
                    state = Failure([&] { client.Claim(other); });
                });
            EXPECT_TRUE(started.Wait() && KadroTest::WaitUntilAsleep(waiter));
            EXPECT_FALSE(client.BeginGuestCall(std::this_thread::get_id(), false));
            bool const beside = client.BeginGuestCall(waiterId.load(), false);
            EXPECT_TRUE(beside);
            std::unique_ptr<ZEVResultSet> rows(client.GetNextResult(session.Number()));
            EXPECT_EQ("1;2;3;", rows ? Drain(*rows) : std::string("no result"));
            rows.reset();
            client.DiscardPendingResults(session.Number());
            client.GiveBack(session.Number());
            if (beside)
            {
                client.EndGuestCall();
            }
            thread.Join();
            EXPECT_EQ("no error", state);
            EXPECT_EQ(other, client.GetCurrentExecutionNumber());
            client.GiveBack(other);
        });
}

// One deadline bounds a call however often it waits for the session: a direct execution waits
// when its data engine is made and again when it runs, and its query time-out counts from the
// first. Here it waits 1.2 s for the first statement's command, then meets a second one of 1.2 s:
// its 2 s have run out before that one ends.
TEST_F(QueryExecutorLiveTest, TheWaitsOfOneCallForTheSessionShareOneDeadline)
{
    Checked(
        [&]
        {
            Session session = Open();
            std::unique_ptr<ZEVStatement> other(static_cast<ZEVStatement*>(session.m_connection->CreateStatement()));
            other->SetProperty(DAZ_STMT_QUERY_TIMEOUT, AttributeData::MakeNewUIntNativeAttributeData(2));
            KadroTest::ThreadSignal started;
            KadroTest::ThreadSignal prepared;
            KadroTest::ThreadSignal go;
            std::atomic<pid_t> caller(0);
            std::string state = "not run";
            // What SQLExecDirect does: a data engine (its claim waits), the preparation, the execution.
            KadroTest::BoundedThread call(
                [&]
                {
                    caller = KadroTest::ThreadId();
                    started.Raise();
                    std::string const made = Failure(
                        [&]
                        {
                            AutoPtr<IDataEngine> engine = other->CreateDataEngine();
                            engine->SetDirectExecute();
                            AutoPtr<IQueryExecutor> query = engine->Prepare(kadro_wstring("select 42"));
                            prepared.Raise();
                            EXPECT_TRUE(go.Wait());
                            state = Failure([&] { query->Execute(nullptr, nullptr, nullptr, nullptr); });
                        });
                    if ("no error" != made)
                        state = "made: " + made;
                    prepared.Raise();
                });
            auto const sleepOnce = [&]
            {
                session.Client().SendQuery("select pg_sleep(1.2)", session.Number());
                return [&]
                {
                    std::unique_ptr<ZEVResultSet>(session.Client().GetNextResult(session.Number())).reset();
                    session.Client().DiscardPendingResults(session.Number());
                    session.Client().GiveBack(session.Number());
                };
            };
            // The first statement owns the session since it was opened.
            EXPECT_TRUE(started.Wait() && KadroTest::WaitUntilAsleep(caller));
            sleepOnce()();
            EXPECT_TRUE(prepared.Wait());
            auto const end = sleepOnce();
            go.Raise();
            end();
            call.Join();
            EXPECT_EQ("HYT00 ZEVSessionWaitTimeout", state);
        });
}

// A statement whose execution the server refused leaves the session to the connection's other
// statements at once, not only when it runs again or is freed.
TEST_F(QueryExecutorLiveTest, AStatementTheServerRefusedLeavesTheSessionToTheOthers)
{
    Checked(
        [&]
        {
            Session session = Open();
            std::unique_ptr<ZEVStatement> other(static_cast<ZEVStatement*>(session.m_connection->CreateStatement()));
            for (bool const direct : {true, false})
            {
                AutoPtr<IQueryExecutor> failing = session.Prepare("select 1 / ?", direct);
                FakeParameterSets sets;
                AddSet(sets, Int(1, 0));
                EXPECT_EQ("22012 ZEVExecuteError",
                          Failure([&] { failing->Execute(nullptr, &sets, nullptr, nullptr); }));

                AutoPtr<IDataEngine> engine = other->CreateDataEngine();
                engine->SetDirectExecute();
                AutoPtr<IQueryExecutor> next = engine->Prepare(kadro_wstring("select 2"));
                next->Execute(nullptr, nullptr, nullptr, nullptr);
                ASSERT_NE(nullptr, next->GetResults()->GetCurrentResult());
                EXPECT_EQ("2;", Drain(*next->GetResults()->GetCurrentResult()));
            }
        });
}

// A result read whole leaves the session to the connection's other statements as soon as it has
// arrived, while its own rows are still being read; a streamed result or a server cursor keeps it
// until read or closed, and another statement of the thread is refused with HY014.
TEST_F(QueryExecutorLiveTest, AResultReadWholeLeavesTheSessionToTheOthersWhileItsRowsAreRead)
{
    struct Mode
    {
        Values m_settings;
        bool m_concurrent;
    };
    for (Mode const& mode :
         {Mode{{}, true}, Mode{{{"UseMultipleStatements", "1"}}, true}, Mode{{{"SingleRowMode", "1"}}, false},
          Mode{{{"UseDeclareFetch", "1"}, {"Fetch", "2"}}, false}})
    {
        SCOPED_TRACE(mode.m_settings.empty() ? std::string("in memory") : mode.m_settings.front().first);
        Checked(
            [&]
            {
                Session session = Open(mode.m_settings);
                std::unique_ptr<ZEVStatement> other(
                    static_cast<ZEVStatement*>(session.m_connection->CreateStatement()));
                AutoPtr<IQueryExecutor> first = session.Prepare("select g from generate_series(1, 5) g", true);
                first->Execute(nullptr, nullptr, nullptr, nullptr);
                IResult* const rows = first->GetResults()->GetCurrentResult();
                ASSERT_NE(nullptr, rows);
                ASSERT_TRUE(rows->Move(DAZ_DIR_NEXT, 0));
                if (!mode.m_concurrent)
                {
                    EXPECT_EQ("HY014 ZEVConcurrentStatementError", Failure([&] { other->CreateDataEngine(); }));
                    return;
                }
                AutoPtr<IDataEngine> engine = other->CreateDataEngine();
                engine->SetDirectExecute();
                AutoPtr<IQueryExecutor> second = engine->Prepare(kadro_wstring("select 42"));
                second->Execute(nullptr, nullptr, nullptr, nullptr);
                EXPECT_EQ("42;", Drain(*second->GetResults()->GetCurrentResult()));
                // The first result's other rows are still there, in order.
                int moved = 0;
                while (rows->Move(DAZ_DIR_NEXT, 0))
                    ++moved;
                EXPECT_EQ(4, moved);
            });
    }
}

// A later statement of a batch that fails does not take the results before it: the execution
// succeeds, the first result is read, and the error is raised when the list reaches it; the
// session is free all the while.
TEST_F(QueryExecutorLiveTest, ALaterResultsErrorWaitsInTheListWhenResultsAreReadWhole)
{
    for (Values const& settings : {Values{}, Values{{"UseMultipleStatements", "1"}}})
    {
        SCOPED_TRACE(settings.empty() ? std::string("in memory") : settings.front().first);
        Checked(
            [&]
            {
                Session session = Open(settings);
                AutoPtr<IQueryExecutor> batch = session.Prepare("select 1; select 1 / 0", true);
                EXPECT_EQ("no error", Failure([&] { batch->Execute(nullptr, nullptr, nullptr, nullptr); }));
                IResults* const results = batch->GetResults();
                ASSERT_NE(nullptr, results->GetCurrentResult());
                EXPECT_EQ(-1, session.Client().GetCurrentExecutionNumber());
                EXPECT_EQ("1;", Drain(*results->GetCurrentResult()));
                ASSERT_TRUE(results->Next());
                // Raised with its text, looked up when it was kept.
                EXPECT_EQ("22012", Failure([&] { results->GetCurrentResult()->GetResultType(); }).substr(0, 5));
            });
    }
}

// A cancel of the statement can reach the server while the driver's own rollback or close of the
// transaction it opened for a server cursor runs (the query time-out's request; a request whose
// answer the driver stopped waiting for, still on its way through a loaded machine, and on a
// loaded machine several of those): that command fails, and the transaction must still end, or in
// autocommit every later statement of the connection is refused with 25P02. The relay lands each
// cancel request on the next rollback or close, as the server would answer it; the cases with
// three cancels or more outlast the rollback's own tries, and the give-back ends the transaction.
TEST_F(QueryExecutorLiveTest, ACancelThatMeetsTheDriversOwnRollbackOrCloseLeavesNoTransactionOpen)
{
    Checked(
        [&]
        {
            struct Case
            {
                char const* m_road;
                char const* m_sql;
                int m_cancels;
                int m_movesBeforeClose; // -1: read to the end
                char const* m_state;
            };
            Case const cases[] = {
                // The first block fails: the execution rolls back.
                {"execution", "select 1 / (i - i) from generate_series(1, 3) i", 1, 0, "22012"},
                // A later block fails: the failed cursor rolls back.
                {"later block", "select 1 / (150 - i) from generate_series(1, 300) i", 1, -1, "22012"},
                // Closed while the block fetched ahead failed: the close rolls back.
                {"close after a failed block", "select 1 / (150 - i) from generate_series(1, 300) i", 1, 10,
                 "no error"},
                // The close meets one cancel and the rollback after it another.
                {"close, then its rollback", "select i from generate_series(1, 50) i", 2, -1, "40000"},
                // Every try of the rollback meets a cancel, on each road.
                {"execution, every try", "select 1 / (i - i) from generate_series(1, 3) i", 3, 0, "22012"},
                {"later block, every try", "select 1 / (150 - i) from generate_series(1, 300) i", 3, -1, "22012"},
                {"close, then every try", "select i from generate_series(1, 50) i", 4, -1, "57014"},
            };
            for (Case const& c : cases)
            {
                SCOPED_TRACE(c.m_road);
                KadroTest::CancelLandingRelay relay(m_server.StandinPort());
                Session session = Open({{"UseDeclareFetch", "1"}, {"Fetch", "100"}}, relay.Port());
                for (int i = 0; i < c.m_cancels; ++i)
                    session.Client().Cancel();
                ASSERT_EQ(c.m_cancels, relay.CancelRequests());
                AutoPtr<IQueryExecutor> failing = session.Prepare(c.m_sql, true);
                std::string state = Failure([&] { failing->Execute(nullptr, nullptr, nullptr, nullptr); });
                if ("no error" == state)
                {
                    IResult& result = *failing->GetResults()->GetCurrentResult();
                    state = Failure(
                        [&]
                        {
                            for (int moved = 0; (moved != c.m_movesBeforeClose) && result.Move(DAZ_DIR_NEXT, 0);)
                                ++moved;
                            result.CloseCursor();
                        });
                }
                EXPECT_EQ(c.m_state, ("no error" == state) ? state : state.substr(0, 5));
                EXPECT_EQ(c.m_cancels, relay.Landed());
                failing.Attach(nullptr);
                // The connection's next statement runs, through a cursor of its own.
                session.ExpectTheNextStatementRunsWithNoTransactionLeft();
            }
        });
}

// Cancels that outlast the rollback's tries and the give-back's too leave the driver's transaction
// aborted after the failed statement; still the connection is not lost: the next statement's first
// give-back (its preparation's) rolls it back, and the application's own BEGIN (manual commit) rolls
// it back first, so the application's transaction is its own and stays open.
TEST_F(QueryExecutorLiveTest, ATransactionOfTheDriversThatOutlivesEveryRollbackEndsAtTheNextStatement)
{
    Checked(
        [&]
        {
            for (bool const applicationBegins : {false, true})
            {
                SCOPED_TRACE(applicationBegins ? "the application begins" : "the next statement");
                KadroTest::CancelLandingRelay relay(m_server.StandinPort());
                Session session = Open({{"UseDeclareFetch", "1"}}, relay.Port());
                for (int i = 0; i < 6; ++i)
                    session.Client().Cancel();
                AutoPtr<IQueryExecutor> failing =
                    session.Prepare("select 1 / (i - i) from generate_series(1, 3) i", true);
                EXPECT_EQ("22012", Failure([&] { failing->Execute(nullptr, nullptr, nullptr, nullptr); }).substr(0, 5));
                failing.Attach(nullptr);
                EXPECT_EQ(6, relay.Landed());
                EXPECT_EQ(TRANS_INERROR, PQtransactionStatus(session.Client().GetPGConn()));
                auto const run = [&](char const* in_sql)
                {
                    AutoPtr<IQueryExecutor> next = session.Prepare(in_sql, true);
                    std::string state = Failure([&] { next->Execute(nullptr, nullptr, nullptr, nullptr); });
                    if (("no error" == state) && (nullptr != next->GetResults()->GetCurrentResult()))
                        state = Drain(*next->GetResults()->GetCurrentResult());
                    return ("no error" == state) ? state : state.substr(0, 5);
                };
                if (applicationBegins)
                {
                    EXPECT_EQ("no error", Failure([&] { session.m_connection->BeginTransaction(); }));
                    EXPECT_EQ("2;", run("select 2"));
                    EXPECT_EQ(TRANS_INTRANS, PQtransactionStatus(session.Client().GetPGConn()));
                    EXPECT_EQ("no error", Failure([&] { session.m_connection->Rollback(); }));
                }
                else
                {
                    EXPECT_EQ("2;", run("select 2"));
                }
                EXPECT_EQ(TRANS_IDLE, PQtransactionStatus(session.Client().GetPGConn()));
            }
        });
}

// A server cursor's result let go without its close (the ODBC layer lets an execution's results go
// unclosed when the call fails after the execution ran) takes the driver's transaction with it:
// left open, the connection's next cursor would be declared in it under the same name and fail,
// and every statement after that meet 25P02.
TEST_F(QueryExecutorLiveTest, ACursorLetGoWithoutItsCloseLeavesNoTransactionOpen)
{
    Checked(
        [&]
        {
            Session session = Open({{"UseDeclareFetch", "1"}, {"Fetch", "10"}});
            for (int moves : {0, 15})
            {
                SCOPED_TRACE(std::to_string(moves) + " rows read");
                AutoPtr<IQueryExecutor> open = session.Prepare("select i from generate_series(1, 50) i", true);
                open->Execute(nullptr, nullptr, nullptr, nullptr);
                IResult& result = *open->GetResults()->GetCurrentResult();
                for (int moved = 0; moved < moves; ++moved)
                    ASSERT_TRUE(result.Move(DAZ_DIR_NEXT, 0));
                open.Attach(nullptr);
                session.ExpectTheNextStatementRunsWithNoTransactionLeft();
            }
        });
}

// A cancel asked for while the driver rolls back the transaction it opened would fail that
// rollback: none is sent, and the rollback ends the transaction.
TEST_F(QueryExecutorLiveTest, ACancelAskedForWhileTheDriverRollsBackItsTransactionSendsNothing)
{
    Checked(
        [&]
        {
            KadroTest::CancelLandingRelay relay(m_server.StandinPort());
            Session session = Open({{"UseDeclareFetch", "1"}}, relay.Port());
            std::atomic<int> asked{0};
            relay.OnOwnCommand(
                [&]
                {
                    ++asked;
                    session.Client().CancelExecution(session.Number());
                });
            AutoPtr<IQueryExecutor> failing = session.Prepare("select 1 / (i - i) from generate_series(1, 3) i", true);
            EXPECT_EQ("22012 ZEVExecuteError", Failure([&] { failing->Execute(nullptr, nullptr, nullptr, nullptr); }));
            EXPECT_EQ(1, asked.load());
            EXPECT_EQ(0, relay.CancelRequests());
            EXPECT_EQ(TRANS_IDLE, PQtransactionStatus(session.Client().GetPGConn()));
        });
}
