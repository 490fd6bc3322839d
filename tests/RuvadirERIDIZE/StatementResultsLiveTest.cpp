// Statements through the driver's data engine: following results, row counts, server errors and
// notices, cancel, the execution lock, commits and native SQL.

#include "BoundedThread.h"
#include "StatementLiveTestSupport.h"

#include "DAZ/IQueryExecutor.h"

TEST_F(StatementLiveTest, FollowingResultsJoinTheListWithTheirRowCountsAndErrors)
{
    // A stream reaches the following results past its last row.
    Session session = Open({{"SingleRowMode", "1"}});
    session.Exec("create temp table t(a int)");
    ZEVResults list;
    list.SetSession(&session.Client(), session.Number());
    session.Client().SendQuery("select 1; insert into t values (1), (2), (3); select 2; select 1 / 0",
                               session.Number());
    ZEVResultSet* const first = session.Client().GetNextResult(session.Number());
    list.AddResult(first);
    first->SetOwningResults(&list);
    EXPECT_EQ("1;", Drain(*first));
    ASSERT_EQ(3u, list.GetResultsCount());
    ASSERT_TRUE(list.Next());
    uint64_t count = 0;
    EXPECT_TRUE(list.GetCurrentResult()->GetRowCount(count));
    EXPECT_EQ(3u, count);
    ASSERT_TRUE(list.Next());
    EXPECT_EQ("2;", Drain(*static_cast<ZEVResultSet*>(list.GetCurrentResult())));
    ASSERT_EQ(4u, list.GetResultsCount());
    ASSERT_TRUE(list.Next());
    EXPECT_EQ("22012", StateOf([&] { list.GetCurrentResult()->GetResultType(); }));
    // The execution was released: another statement may claim the session.
    EXPECT_EQ(-1, session.Client().GetCurrentExecutionNumber());
}

TEST_F(StatementLiveTest, ServerErrorsCarryTheirSqlStatesAndTheSessionStaysUsable)
{
    Session session = Open();
    struct Case
    {
        char const* m_sql;
        char const* m_state;
    };
    for (Case const& c : {Case{"selec 1", "42601"}, Case{"select * from no_such_table", "42P01"},
                          Case{"select 1 / 0", "22012"}, Case{"select 'x'::int", "22P02"}})
    {
        EXPECT_EQ(c.m_state, StateOf([&] { session.Run(c.m_sql); })) << c.m_sql;
        EXPECT_EQ("1;", Drain(*session.Run("select 1"))) << c.m_sql;
        session.Client().DiscardPendingResults(session.Number());
    }
    // The absorbing form logs and answers false, and leaves the session usable.
    EXPECT_FALSE(session.Client().RunQuiet("selec 1", session.Number()));
    EXPECT_TRUE(session.Client().RunQuiet("select 1", session.Number()));
}

TEST_F(StatementLiveTest, RowCountsOfCommandsAndTheEmptyQuery)
{
    Session session = Open();
    session.Exec("create temp table u(a int)");
    std::unique_ptr<ZEVResultSet> insert = session.Run("insert into u select generate_series(1, 3)");
    uint64_t count = 0;
    EXPECT_EQ(ROW_COUNT, insert->GetResultType());
    EXPECT_TRUE(insert->GetRowCount(count));
    EXPECT_EQ(3u, count);
    insert.reset();
    session.Client().DiscardPendingResults(session.Number());
    std::unique_ptr<ZEVResultSet> update = session.Run("update u set a = a + 1");
    EXPECT_TRUE(update->GetRowCount(count));
    EXPECT_EQ(3u, count);
    update.reset();
    session.Client().DiscardPendingResults(session.Number());
    std::unique_ptr<ZEVResultSet> empty = session.Run("");
    EXPECT_EQ(ROW_COUNT, empty->GetResultType());
    EXPECT_FALSE(empty->HasRowCount());
}

TEST_F(StatementLiveTest, ACancelFromAnotherThreadStopsPgSleepAndTheConnectionStaysUsable)
{
    Session session = Open();
    Session watcher = Open();
    NameOnServer(session, "cancel-sleep");
    session.Client().SendQuery("select pg_sleep(30)", session.Number());
    auto const started = std::chrono::steady_clock::now();
    KadroTest::BoundedThread canceller(
        [&]
        {
            // Once the sleep runs on the server; a cancel before it would reach nothing.
            EXPECT_TRUE(WaitForServer(watcher, "cancel-sleep", "query = 'select pg_sleep(30)' and state = 'active'"));
            session.Client().Cancel();
        });
    std::string const state = StateOf([&] { delete session.Client().GetNextResult(session.Number()); });
    canceller.Join();
    EXPECT_TRUE(("57014" == state) || ("HY008" == state)) << state;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ("1;", Drain(*session.Run("select 1")));
}

// A statement makes an engine for every use: each one claims the session anew with a number of
// its own and gives it back at its end, also after one that could not be made.
TEST_F(StatementLiveTest, EachEngineOfAStatementClaimsTheSessionAnewAndGivesItBack)
{
    Session session = Open();
    ZEVClient& client = session.Client();
    std::unique_ptr<ZEVStatement> second(static_cast<ZEVStatement*>(session.m_connection->CreateStatement()));
    EXPECT_EQ("HY014", StateOf([&] { second->CreateDataEngine(); }));
    session.m_engine.Attach(nullptr);
    EXPECT_EQ(-1, client.GetCurrentExecutionNumber());
    int32_t last = -1;
    for (int use = 0; use < 3; ++use)
    {
        SCOPED_TRACE(use);
        AutoPtr<IDataEngine> engine = second->CreateDataEngine();
        int32_t const number = static_cast<DUVAdirIriruv&>(*engine).GetExecutionNumber();
        EXPECT_NE(last, number);
        EXPECT_EQ(number, client.GetCurrentExecutionNumber());
        // The other statement waits its turn meanwhile.
        EXPECT_EQ("HY014", StateOf([&] { session.m_statement->CreateDataEngine(); }));
        engine.Attach(nullptr);
        EXPECT_EQ(-1, client.GetCurrentExecutionNumber());
        last = number;
    }
    session.m_engine = session.m_statement->CreateDataEngine();
    EXPECT_EQ("1;", Drain(*session.Run("select 1")));
}

TEST_F(StatementLiveTest, OneStatementAtATimeOwnsTheSession)
{
    Session session = Open();
    std::unique_ptr<ZEVStatement> second(static_cast<ZEVStatement*>(session.m_connection->CreateStatement()));
    // The same thread: refused at once instead of waiting for itself.
    EXPECT_EQ("HY014", StateOf([&] { second->CreateDataEngine(); }));
    // Another thread waits until the owner finishes.
    KadroTest::ThreadSignal trying;
    KadroTest::ThreadSignal claimed;
    std::atomic<pid_t> otherId(0);
    KadroTest::BoundedThread other(
        [&]
        {
            otherId = KadroTest::ThreadId();
            trying.Raise();
            AutoPtr<IDataEngine> engine = second->CreateDataEngine();
            claimed.Raise();
            EXPECT_EQ("1;", Drain(*std::unique_ptr<ZEVResultSet>(
                                [&]
                                {
                                    auto& e = *static_cast<DUVAdirIriruv*>(engine.Get());
                                    e.GetClient().SendQuery("select 1", e.GetExecutionNumber());
                                    return e.GetClient().GetNextResult(e.GetExecutionNumber());
                                }())));
        });
    // Asleep in its claim and still waiting a while later.
    EXPECT_TRUE(trying.Wait() && KadroTest::WaitUntilAsleep(otherId));
    EXPECT_FALSE(claimed.WaitFor(std::chrono::milliseconds(200)));
    session.m_engine = AutoPtr<IDataEngine>();
    other.Join();
    EXPECT_TRUE(claimed.IsRaised());
}

// The session's owner is a statement, not the thread that claimed it: a statement whose result a
// thread hands to another takes the judgement of later claims with it. A claim from the thread
// that uses it now would wait for itself and is refused; the thread that handed it over waits for
// it like any other thread.
TEST_F(StatementLiveTest, AStatementHandedToAnotherThreadTakesTheJudgementOfClaimsWithIt)
{
    Session session = Open({{"SingleRowMode", "1"}});
    ZEVClient& client = session.Client();
    int32_t const handed = session.Number();
    int32_t const fromHandingThread = handed + 1000;
    int32_t const fromUsingThread = handed + 2000;
    // Bounds a claim that would wait for itself.
    client.SetQueryTimeout(2, fromUsingThread);
    // The statement claims the session anew on the thread that opens its result.
    client.GiveBack(handed);
    std::unique_ptr<ZEVResultSet> rows;
    KadroTest::ThreadSignal opened;
    KadroTest::ThreadSignal handedOver;
    KadroTest::ThreadSignal claimed;
    std::atomic<pid_t> handingThread(0);
    std::string handingState = "not run";
    KadroTest::BoundedThread handing(
        [&]
        {
            handingThread = KadroTest::ThreadId();
            client.SendQuery("select generate_series(1, 3)", handed);
            rows.reset(client.GetNextResult(handed));
            opened.Raise();
            EXPECT_TRUE(handedOver.Wait());
            handingState = StateOf([&] { client.Claim(fromHandingThread); });
            claimed.Raise();
            client.GiveBack(fromHandingThread);
        });
    ASSERT_TRUE(opened.Wait());
    // This thread reads on: the stream's rows claim the session for the statement from here.
    int moved = 0;
    for (; (moved < 2) && rows && rows->Move(DAZ_DIR_NEXT, 0); ++moved)
    {
    }
    EXPECT_EQ(2, moved);
    EXPECT_EQ("HY014", StateOf([&] { client.Claim(fromUsingThread); }));
    handedOver.Raise();
    EXPECT_TRUE(KadroTest::WaitUntilAsleep(handingThread));
    EXPECT_FALSE(claimed.IsRaised());
    // The end of the rows gives the session back: the waiting claim gets it.
    while (rows && rows->Move(DAZ_DIR_NEXT, 0))
        ++moved;
    EXPECT_EQ(3, moved);
    EXPECT_TRUE(claimed.Wait());
    handing.Join();
    EXPECT_EQ("no error", handingState);
}

TEST_F(StatementLiveTest, TheSessionIsSetUpForTheTextReaders)
{
    // The role's own DateStyle is not the server's default: the session's comes from the driver.
    Session session = Open({{"UID", "datestyle_user"}, {"PWD", "datestyle-pass"}});
    ASSERT_EQ("{\"DateStyle=SQL, DMY\"};",
              Drain(*session.Run("select s.setconfig from pg_db_role_setting s join pg_roles r on r.oid = s.setrole "
                                 "where r.rolname = current_user")));
    EXPECT_EQ(0u, Drain(*session.Run("show DateStyle")).find("ISO"));
    EXPECT_EQ("2021-01-05|2021-01-05 10:11:12.5|9999-12-31|9999-01-01 00:00:00 BC;",
              Drain(*session.Run("select '2021-01-05'::date, '2021-01-05 10:11:12.5'::timestamp, 'infinity'::date, "
                                 "'-infinity'::timestamp")));
}

TEST_F(StatementLiveTest, AFailingCommitIsReportedNotAbsorbed)
{
    Session session = Open();
    session.Exec("create temp table d(a int unique deferrable initially deferred)");
    // The BEGIN goes with the next claim of the session.
    session.Client().GiveBack(session.Number());
    session.Client().ExecuteTransaction("BEGIN;");
    session.Exec("insert into d values (1), (1)");
    // ODBC's state for a commit rolled back by a constraint; the server's 23505 stays in the text.
    EXPECT_EQ("40002", StateOf([&] { session.Client().ExecuteTransaction("COMMIT;"); }));
    EXPECT_EQ("0;", Drain(*session.Run("select count(*) from d")));
}

TEST_F(StatementLiveTest, NativeSqlRewritesEscapesAndNumbersMarkers)
{
    Session session = Open();
    kadro_wstring out;
    session.m_connection->ToNativeSQL(kadro_wstring("select {fn ucase('a')}, ? where {d '2020-01-02'} < now()"), out);
    std::string const text = N(out);
    EXPECT_EQ(std::string::npos, text.find('{')) << text;
    EXPECT_NE(std::string::npos, text.find("($1)")) << text;
}

// SQLNativeSql reads a text as the server reads it now: with backslash escapes in '...' the marker
// after '\' is inside the string and stays as it is.
TEST_F(StatementLiveTest, NativeSqlReadsStringsWithTheServersSettingOfNow)
{
    Session session = Open();
    struct Case
    {
        char const* setting;
        char const* native;
    };
    Case const cases[] = {{"off", "select '\\' as v, ? -- '"}, {"on", "select '\\' as v, ($1) -- '"}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.setting);
        session.Exec(std::string("set standard_conforming_strings = ") + c.setting);
        kadro_wstring out;
        session.m_connection->ToNativeSQL(kadro_wstring("select '\\' as v, ? -- '"), out);
        EXPECT_EQ(c.native, N(out));
    }
}

namespace
{
    /// Records the preformatted warnings as "state|text".
    class NoticeListener : public RecordingListener
    {
    public:
        std::vector<std::string> m_notices;

    protected:
        void Forward(Kadro::Support::WarningPost const& in_post) override
        {
            if (IsNotice(in_post))
            {
                m_notices.push_back(std::to_string(in_post.GetState()) + "|" + N(in_post.GetKeyOrText()));
                return;
            }
            RecordingListener::Forward(in_post);
        }
    };
}

TEST_F(StatementLiveTest, AServerNoticeBecomesAGeneralWarningOfTheRegisteredListener)
{
    Session session = Open();
    NoticeListener listener;
    PQsetNoticeProcessor(session.Client().GetPGConn(), &AutoNotificationProcessor::PostLibPQWarning, &listener);
    session.Exec("do $$ begin raise notice 'ünïcode notice'; end $$");
    ASSERT_EQ(1u, listener.m_notices.size());
    // The protocol client's line break at the end is not part of the diagnostic.
    EXPECT_EQ("0|NOTICE:  ünïcode notice", listener.m_notices[0]);
    PQsetNoticeProcessor(session.Client().GetPGConn(), nullptr, nullptr);
}

TEST_F(StatementLiveTest, WithEnforceSingleStatementAnotherThreadIsRefusedInsteadOfWaiting)
{
    Session session = Open({{"EnforceSingleStatement", "1"}});
    std::unique_ptr<ZEVStatement> second(static_cast<ZEVStatement*>(session.m_connection->CreateStatement()));
    std::string state;
    KadroTest::BoundedThread other([&] { state = StateOf([&] { second->CreateDataEngine(); }); });
    other.Join();
    EXPECT_EQ("HY014", state);
    // A free session is claimed as usual.
    session.m_engine = AutoPtr<IDataEngine>();
    EXPECT_NO_THROW(second->CreateDataEngine());
}

TEST_F(StatementLiveTest, LaterRowCountsAddUpAndColumnNamesCanBeUpperCased)
{
    Session session = Open();
    session.Exec("create temp table v(a int)");
    session.Client().SendQuery("insert into v select generate_series(1, 3); insert into v values (7), (8)",
                               session.Number());
    std::unique_ptr<ZEVResultSet> first(session.Client().GetNextResult(session.Number()));
    session.Client().AddNextResultRowCount(first.get(), session.Number());
    uint64_t count = 0;
    EXPECT_TRUE(first->GetRowCount(count));
    EXPECT_EQ(5u, count);
    uint64_t huge = UINT64_MAX - 1;
    first->AddRowCount(huge);
    EXPECT_TRUE(first->GetRowCount(count));
    EXPECT_EQ(0x7FFFFFFFFFFFFFFFu, count);
    first.reset();
    session.Client().DiscardPendingResults(session.Number());

    std::unique_ptr<ZEVResultSet> named = session.Run("select 1 as \"mixedName\"");
    named->ConvertColumnNamesToUpperCase();
    kadro_wstring name;
    named->GetSelectColumns()->GetColumn(0)->GetName(name);
    EXPECT_EQ("MIXEDNAME", N(name));
}

TEST_F(StatementLiveTest, ACancelOfAnExecutionThatGaveTheSessionBackReachesNoOtherStatement)
{
    Session session = Open();
    Session watcher = Open();
    NameOnServer(session, "cancel-released");
    // The first statement's rows are in memory: its execution has given the session back.
    session.m_engine->SetDirectExecute();
    AutoPtr<IQueryExecutor> first = session.m_engine->Prepare(kadro_wstring("select 1"));
    first->Execute(nullptr, nullptr, nullptr, nullptr);
    // Another statement of the connection runs a command meanwhile.
    std::unique_ptr<ZEVStatement> second(static_cast<ZEVStatement*>(session.m_connection->CreateStatement()));
    AutoPtr<IDataEngine> engine = second->CreateDataEngine();
    auto& other = *static_cast<DUVAdirIriruv*>(engine.Get());
    other.GetClient().SendQuery("select 7 from pg_sleep(0.5)", other.GetExecutionNumber());
    ASSERT_TRUE(WaitForServer(watcher, "cancel-released", "query like 'select 7 from pg_sleep%' and state = 'active'"));
    // Cancelling the first statement leaves the other one's command alone.
    first->CancelExecute();
    std::unique_ptr<ZEVResultSet> answer;
    EXPECT_EQ("no error", StateOf([&] { answer.reset(other.GetClient().GetNextResult(other.GetExecutionNumber())); }));
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ("7;", Drain(*answer));
    EXPECT_EQ("1;", Drain(*first->GetResults()->GetCurrentResult()));
}

TEST_F(StatementLiveTest, AResultOfTheLastRowDescriptionSharesItsColumnsAndEveryOtherHasItsOwn)
{
    Session session = Open();
    auto const run = [&](std::string const& in_sql) { return session.Run(in_sql); };
    auto const done = [&](std::unique_ptr<ZEVResultSet>& io_result)
    {
        io_result.reset();
        session.Client().DiscardPendingResults(session.Number());
    };
    auto const describe = [](ZEVResultSet& in_result)
    {
        IColumn* const column = in_result.GetSelectColumns()->GetColumn(0);
        kadro_wstring name;
        column->GetName(name);
        return N(name) + " " + std::to_string(column->GetMetadata()->GetSqlType()) + " " +
               std::to_string(column->GetColumnSize());
    };

    std::unique_ptr<ZEVResultSet> first = run("select 1 as a");
    IColumn const* const built = first->GetSelectColumns()->GetColumn(0);
    EXPECT_EQ("a 4 10", describe(*first));
    done(first);
    // The same row description, the first result gone: its columns serve again.
    std::unique_ptr<ZEVResultSet> second = run("select 2 as a");
    EXPECT_EQ(built, second->GetSelectColumns()->GetColumn(0));
    EXPECT_EQ("a 4 10", describe(*second));
    // While a result uses them, the next one builds its own.
    std::unique_ptr<ZEVResultSet> third = run("select 3 as a");
    EXPECT_NE(built, third->GetSelectColumns()->GetColumn(0));
    EXPECT_EQ("a 4 10", describe(*third));
    EXPECT_EQ("a 4 10", describe(*second));
    done(second);
    done(third);

    // Any difference of the row description: another name, type or modifier.
    struct Case
    {
        char const* sql;
        char const* columns;
    } const cases[] = {
        {"select 1 as b", "b 4 10"},
        {"select 1::bigint as b", "b -5 19"},
        {"select 'x'::varchar(5) as b", "b -9 5"},
        {"select 'x'::varchar(7) as b", "b -9 7"},
        {"select 'x'::varchar(7) as b", "b -9 7"},
        {"select 1 as a", "a 4 10"},
        // A name that begins as the last one did, or the last one's beginning.
        {"select 1 as ab", "ab 4 10"},
        {"select 1 as abc", "abc 4 10"},
        {"select 1 as ab", "ab 4 10"},
        {"select 1 as a", "a 4 10"},
    };
    for (Case const& c : cases)
    {
        std::unique_ptr<ZEVResultSet> result = run(c.sql);
        EXPECT_EQ(c.columns, describe(*result)) << c.sql;
        done(result);
    }

    // Upper-casing changes no later result's names.
    std::unique_ptr<ZEVResultSet> upper = run("select 1 as \"mixedName\"");
    done(upper);
    upper = run("select 1 as \"mixedName\"");
    upper->ConvertColumnNamesToUpperCase();
    EXPECT_EQ("MIXEDNAME 4 10", describe(*upper));
    done(upper);
    std::unique_ptr<ZEVResultSet> later = run("select 1 as \"mixedName\"");
    EXPECT_EQ("mixedName 4 10", describe(*later));
    done(later);
}

TEST_F(StatementLiveTest, AResultSetsEntrancesAreLoggedOnlyAboveTheDebugLevel)
{
    auto const entrances = [this]
    {
        std::string const text = AllLogText();
        size_t count = 0;
        for (size_t at = text.find("GetSelectColumns"); std::string::npos != at;
             at = text.find("GetSelectColumns", at + 1))
            ++count;
        return count;
    };
    struct Case
    {
        char const* level;
        bool logged;
    };
    for (Case const& c : {Case{"6", true}, Case{"5", false}})
    {
        size_t const before = entrances();
        {
            Session session = Open({{"LogLevel", c.level}, {"LogPath", LogDir()}});
            std::unique_ptr<ZEVResultSet> result = session.Run("select 1");
            ASSERT_NE(nullptr, result);
            EXPECT_EQ(1u, result->GetSelectColumns()->GetColumnCount());
            result.reset();
            session.Client().DiscardPendingResults(session.Number());
        }
        EXPECT_EQ(c.logged, entrances() > before) << "level " << c.level;
    }
}
