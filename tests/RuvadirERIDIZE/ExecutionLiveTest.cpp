// Statements with parameters through the query executor against the test PostgreSQL behind the
// warehouse stand-in, with standard_conforming_strings on and off: values that try to break out
// of their quotes, arrays of parameter sets and their statuses, RETURNING, prepared statements
// run again, server cursors and procedure calls.

#include "DriverTestSupport.h"
#include "LiveResultText.h"

#include "Core/ZEVStatement.h"
#include "DAZ/IColumn.h"
#include "DAZ/IColumns.h"
#include "DataEngine/DUVAdirIriruv.h"
#include "DataEngine/ZEVParameterBinding.h"
#include "DataEngine/ZEVParameterLiterals.h"
#include "DataEngine/ZEVQueryExecutor.h"
#include "DataEngine/ZEVReplacer.h"
#include "DataEngine/ZEVResultSet.h"
#include "DriverSupport/DSCharBaseDataType.h"
#include "Support/ODBCEscaper.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace Kadro::RuvadirERIDIZE;
using namespace DriverTest;

namespace
{
    typedef std::vector<std::pair<std::string, std::string>> Values;

    char const CANARY_VALUE[] = "\\'; DROP TABLE canary; --";

    struct Session : DriverTest::LiveSession
    {
        void Exec(std::string const& in_sql)
        {
            Run(in_sql).reset();
            Client().DiscardPendingResults(Number());
        }

        std::unique_ptr<ZEVResultSet> Run(std::string const& in_sql)
        {
            // What an execution left unread goes first, as a new execution does.
            Client().DiscardPendingResults(Number());
            Client().SendQuery(in_sql, Number());
            return std::unique_ptr<ZEVResultSet>(Client().GetNextResult(Number()));
        }

        /// An executor for an ODBC statement text, as the data engine makes one.
        std::unique_ptr<ZEVQueryExecutor> Executor(std::string const& in_odbcText, bool in_direct)
        {
            static std::atomic<int> s_statement{0};
            bool const backslashes = Client().BackslashEscapes();
            ODBCEscaper escaper(backslashes);
            ZEVReplacer replacer;
            kadro_wstring const text(in_odbcText.c_str());
            std::string const server = escaper.Apply(replacer, text).GetAsAnsiString(ENC_UTF_8);
            return std::make_unique<ZEVQueryExecutor>(text, server, in_direct, &Client(), m_statement.get(),
                                                      replacer.GetNumParams(), replacer.GetOneOutputParamOnly(),
                                                      backslashes, nullptr,
                                                      "PGODBCStmt-exec-" + std::to_string(++s_statement), Number());
        }
    };

    ZEVResultSet& Current(ZEVQueryExecutor& in_executor)
    {
        return *static_cast<ZEVResultSet*>(in_executor.GetResults()->GetCurrentResult());
    }

    uint64_t RowCount(ZEVQueryExecutor& in_executor)
    {
        uint64_t count = ~0ULL;
        EXPECT_TRUE(Current(in_executor).GetRowCount(count));
        return count;
    }

    /// Every result of the executor's list, its rows drained, separated by "|".
    std::string Walk(ZEVQueryExecutor& in_executor)
    {
        ZEVResults& list = *in_executor.GetResults();
        list.Reset();
        std::string rows;
        bool first = true;
        for (bool more = (nullptr != list.GetCurrentResult()); more; more = list.Next())
        {
            rows += (first ? "" : "|") + Drain(*static_cast<ZEVResultSet*>(list.GetCurrentResult()));
            first = false;
        }
        return rows;
    }

    /// The row count of every result of the executor's list, separated by ",": "?" for an unknown
    /// one.
    std::string Counts(ZEVQueryExecutor& in_executor)
    {
        ZEVResults& list = *in_executor.GetResults();
        list.Reset();
        std::string counts;
        for (bool more = (nullptr != list.GetCurrentResult()); more; more = list.Next())
        {
            uint64_t count = 0;
            counts += (counts.empty() ? "" : ",") +
                      (list.GetCurrentResult()->GetRowCount(count) ? std::to_string(count) : std::string("?"));
        }
        return counts;
    }

    ZEVParameterValue Text(std::string const& in_text)
    {
        return ZEVParameterValue::Of(SQL_VARCHAR, in_text);
    }

    ZEVParameterValue Int(int in_value)
    {
        return ZEVParameterValue::Of(SQL_INTEGER, std::to_string(in_value));
    }

    class ExecutionLiveTest : public DriverFixture, public ::testing::WithParamInterface<bool>
    {
    protected:
        ExecutionLiveTest() : DriverFixture("LogLevel=Trace"), m_server(KadroTest::PgServer::Shared()) {}

        Session Open(Values const& in_more = {})
        {
            Values values = {{"Server", "localhost"},
                             {"Port", std::to_string(m_server.StandinPort())},
                             {"UID", "scram_user"},
                             {"PWD", "scram-pass"},
                             {"Database", m_server.Database()},
                             {"SSLCertPath", m_server.CaFile()}};
            for (auto const& more : in_more)
                values.push_back(more);
            Session session = OpenLive<Session>(values);
            bool const conforming = GetParam();
            session.Exec(std::string("set standard_conforming_strings = ") + (conforming ? "on" : "off"));
            EXPECT_EQ(!conforming, session.Client().BackslashEscapes());
            return session;
        }

        KadroTest::PgServer& m_server;
    };
}

TEST_P(ExecutionLiveTest, AnInjectionCanaryOnEveryRoadLeavesTheCanaryTableIntact)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Exec(
                "create temp table canary(x int); insert into canary values (1); create temp table t(road text, v "
                "text)");
            std::vector<DAZParamSetStatus> statuses;

            // Bound, directly and prepared on the server.
            session.Executor("insert into t values ('direct', ?)", true)->Execute({{Text(CANARY_VALUE)}}, statuses);
            EXPECT_EQ(std::vector<DAZParamSetStatus>{DAZ_PARAMSET_SUCCESS}, statuses);
            auto prepared = session.Executor("insert into t values ('prepared', ?)", false);
            EXPECT_EQ(ZEVQueryExecutor::ROAD_KEPT, prepared->GetRoad());
            prepared->Execute({{Text(CANARY_VALUE)}}, statuses);
            EXPECT_EQ(std::vector<DAZParamSetStatus>{DAZ_PARAMSET_SUCCESS}, statuses);

            // Written into the text as a literal, under the server's current quoting rule.
            std::string sql = "insert into t values ('literal', $1)";
            ZEVReplaceBindParameter(sql, {Text(CANARY_VALUE)}, session.Client().BackslashEscapes(), nullptr);
            session.Exec(sql);

            // Through a server cursor whose name tries to end the statement.
            session.Client().SetDeclareFetch(true, session.Number());
            session.Client().SetCacheSize("10");
            session.Client().SetCursorName("c\"; drop table canary; --", session.Number());
            {
                auto cursor = session.Executor("select road from t where v = ? order by road", true);
                cursor->Execute({{Text(CANARY_VALUE)}}, statuses);
                EXPECT_EQ(std::vector<DAZParamSetStatus>{DAZ_PARAMSET_SUCCESS}, statuses);
                EXPECT_EQ("direct;literal;prepared;", Drain(Current(*cursor)));
            }
            session.Client().SetDeclareFetch(false, session.Number());
            EXPECT_EQ(TRANS_IDLE, PQtransactionStatus(session.Client().GetPGConn()));

            // A procedure whose name holds a quote: the lookup finds nothing and changes nothing.
            session.Executor("{call \"p'); drop table canary; --\"(?)}", true);

            EXPECT_EQ("1;", Drain(*session.Run("select count(*) from canary")));
            EXPECT_EQ(std::string("direct|") + CANARY_VALUE + ";literal|" + CANARY_VALUE + ";prepared|" + CANARY_VALUE +
                          ";",
                      Drain(*session.Run("select road, v from t order by road")));
        });
}

TEST_P(ExecutionLiveTest, TwentyFiveThousandSetsOfThreeInsertInThreeQueriesWithEveryByteIntact)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Exec("create temp table big(id int primary key, s text, b bytea)");
            std::vector<ZEVParameterSet> sets;
            for (int i = 1; i <= 25000; ++i)
            {
                ZEVParameterValue const s =
                    (0 == i % 7) ? ZEVParameterValue::Null(SQL_VARCHAR) : Text("q'\\" + std::to_string(i));
                std::string const bytes{'\0', '\\', static_cast<char>(i & 0xFF)};
                ZEVParameterValue const b = (0 == i % 11) ? ZEVParameterValue::Null(SQL_VARBINARY)
                                                          : ZEVParameterValue::Of(SQL_VARBINARY, bytes);
                sets.push_back({Int(i), s, b});
            }
            auto executor = session.Executor("insert into big values (?, ?, ?)", true);
            std::vector<DAZParamSetStatus> statuses;
            executor->Execute(sets, statuses);
            EXPECT_EQ(std::vector<DAZParamSetStatus>(25000, DAZ_PARAMSET_SUCCESS), statuses);
            EXPECT_TRUE(executor->GetParameterSetErrors().empty());
            // One count of one row per set.
            ASSERT_EQ(25000u, executor->GetResults()->GetResultsCount());
            std::string ones;
            for (int i = 0; i < 25000; ++i)
                ones += i ? ",1" : "1";
            EXPECT_EQ(ones, Counts(*executor));

            EXPECT_EQ("25000|21429|22728;", Drain(*session.Run("select count(*), count(s), count(b) from big")));
            // Every row against what it should hold, computed by the server without a backslash literal.
            EXPECT_EQ("0;",
                      Drain(*session.Run(
                          "select count(*) from big where s is distinct from (case when id % 7 = 0 then null else "
                          "'q''' || chr(92) || id end) or b is distinct from (case when id % 11 = 0 then null else "
                          "decode('005c' || lpad(to_hex(id % 256), 2, '0'), 'hex') end)")));
            EXPECT_EQ(
                "92|q'\\92|005c5c;25000|q'\\25000|005ca8;",
                Drain(*session.Run("select id, s, encode(b, 'hex') from big where id in (92, 25000) order by id")));
        });
}

TEST_P(ExecutionLiveTest, ADuplicateKeyInOneSetShowsInTheStatusArrayAndTheOtherRowsGoIn)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Exec("create temp table k(id int primary key, v text)");
            auto executor = session.Executor("insert into k values (?, ?)", true);
            std::vector<DAZParamSetStatus> statuses;
            executor->Execute({{Int(1), Text("a")},
                               {Int(2), Text("b")},
                               {Int(1), Text("c")},
                               {Int(3), Text("d")},
                               {Int(4), Text("e")}},
                              statuses);
            EXPECT_EQ((std::vector<DAZParamSetStatus>{DAZ_PARAMSET_SUCCESS, DAZ_PARAMSET_SUCCESS, DAZ_PARAMSET_ERROR,
                                                      DAZ_PARAMSET_SUCCESS, DAZ_PARAMSET_SUCCESS}),
                      statuses);
            ASSERT_EQ(1u, executor->GetParameterSetErrors().size());
            EXPECT_EQ(2u, executor->GetParameterSetErrors()[0].first);
            EXPECT_STREQ("23505", executor->GetParameterSetErrors()[0].second.GetSQLState().c_str());
            // A count for each set that ran.
            EXPECT_EQ("1,1,1,1", Counts(*executor));
            EXPECT_EQ("1|a;2|b;3|d;4|e;", Drain(*session.Run("select * from k order by id")));

            // Inside the application's transaction the failure aborts it: no set counts as done.
            session.Exec("begin");
            auto inTransaction = session.Executor("insert into k values (?, ?)", true);
            EXPECT_EQ("23505", StateOf(
                                   [&] {
                                       inTransaction->Execute({{Int(10), Text("x")}, {Int(10), Text("y")}}, statuses);
                                   }));
            EXPECT_EQ((std::vector<DAZParamSetStatus>{DAZ_PARAMSET_ERROR, DAZ_PARAMSET_ERROR}), statuses);
            session.Exec("rollback");

            // One set alone raises its error.
            EXPECT_EQ("23505", StateOf([&] { executor->Execute({{Int(1), Text("z")}}, statuses); }));
            EXPECT_EQ(std::vector<DAZParamSetStatus>{DAZ_PARAMSET_ERROR}, statuses);
        });
}

// Every execution starts its sets unused, whatever the vector held: inside the application's
// transaction a failing multi-row insert leaves its sets in error and the later inserts' sets unused,
// never with the statuses an earlier execution of as many sets wrote there.
TEST_P(ExecutionLiveTest, SetsThatDidNotRunStayUnusedAfterAnEarlierExecutionOfAsManySets)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Exec("create temp table k(id int primary key, v text)");
            // Two parameters a set: 16,383 sets fit one insert, the rest go in a second one.
            int const count = 20000;
            int const perInsert = 32767 / 2;
            auto setsFrom = [&](int in_first)
            {
                std::vector<ZEVParameterSet> sets;
                for (int i = 0; i < count; ++i)
                    sets.push_back({Int(in_first + i), Text("v")});
                return sets;
            };
            auto executor = session.Executor("insert into k values (?, ?)", true);
            std::vector<DAZParamSetStatus> statuses;
            executor->Execute(setsFrom(1), statuses);
            ASSERT_EQ(std::vector<DAZParamSetStatus>(count, DAZ_PARAMSET_SUCCESS), statuses);

            session.Exec("begin");
            std::vector<ZEVParameterSet> failing = setsFrom(100001);
            failing[1] = {Int(1), Text("taken")};
            EXPECT_EQ("23505", StateOf([&] { executor->Execute(failing, statuses); }));
            std::vector<DAZParamSetStatus> expected(count, DAZ_PARAMSET_UNUSED);
            std::fill(expected.begin(), expected.begin() + perInsert, DAZ_PARAMSET_ERROR);
            EXPECT_EQ(expected, statuses);
            session.Exec("rollback");
        });
}

// An INSERT array's text is made once per number of rows and prepared once per session and parameter
// types: run again with other values it uses the same statement, with another number of sets or
// other types another one, and an executor made anew for the same text (SQLExecDirect again) finds
// the session's. The session keeps four: a fifth closes the one used longest ago. After DEALLOCATE
// ALL the array is prepared again as it was (not run set by set). Every row holds its own values,
// through the escapes of the row.
TEST_P(ExecutionLiveTest, AnInsertArrayIsPreparedOncePerShapeAndSession)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Exec("create temp table p(id int, s text)");
            // The statements of several rows the session keeps for the text.
            auto const kept = [&]
            {
                return Drain(*session.Run(
                    "select count(*) from pg_prepared_statements where statement like 'insert into p values%),(%'"));
            };
            char const* const sql = "insert into p values (?, {fn CONCAT(?, '!')})";
            auto executor = session.Executor(sql, false);
            std::vector<DAZParamSetStatus> statuses;
            executor->Execute({{Int(1), Text("a")}, {Int(2), Text("b")}}, statuses);
            EXPECT_EQ("1,1", Counts(*executor));
            executor->Execute({{Int(3), Text("c")}, {Int(4), Text("d")}}, statuses);
            EXPECT_EQ("1,1", Counts(*executor));
            EXPECT_EQ("1;", kept());
            executor->Execute({{Int(5), Text("e")}, {Int(6), Text("f")}, {Int(7), Text("g")}}, statuses);
            EXPECT_EQ("1,1,1", Counts(*executor));
            EXPECT_EQ("2;", kept());
            executor->Execute({{Text("8"), Text("h")}, {Int(9), ZEVParameterValue::Null(SQL_VARCHAR)}}, statuses);
            EXPECT_EQ(std::vector<DAZParamSetStatus>(2, DAZ_PARAMSET_SUCCESS), statuses);
            EXPECT_EQ("3;", kept());
            executor.reset();

            auto again = session.Executor(sql, true);
            again->Execute({{Int(10), Text("i")}, {Int(11), Text("j")}}, statuses);
            EXPECT_EQ("1,1", Counts(*again));
            EXPECT_EQ("3;", kept());
            again->Execute({{Int(12), Text("k")}, {Int(13), Text("l")}, {Int(14), Text("m")}, {Int(15), Text("n")}},
                           statuses);
            EXPECT_EQ("4;", kept());
            again->Execute({{Int(16), Text("o")},
                            {Int(17), Text("p")},
                            {Int(18), Text("q")},
                            {Int(19), Text("r")},
                            {Int(20), Text("s")}},
                           statuses);
            EXPECT_EQ("1,1,1,1,1", Counts(*again));
            EXPECT_EQ("4;", kept());

            session.Exec("deallocate all");
            again->Execute({{Int(21), Text("t")}, {Int(22), Text("u")}}, statuses);
            EXPECT_EQ(std::vector<DAZParamSetStatus>(2, DAZ_PARAMSET_SUCCESS), statuses);
            EXPECT_EQ("1,1", Counts(*again));
            EXPECT_EQ("1;", kept());
            EXPECT_EQ("1|a!;2|b!;3|c!;4|d!;5|e!;6|f!;7|g!;8|h!;9|<null>;10|i!;11|j!;12|k!;13|l!;14|m!;15|n!;16|o!;"
                      "17|p!;18|q!;19|r!;20|s!;21|t!;22|u!;",
                      Drain(*session.Run("select id, s from p order by id")));
        });
}

TEST_P(ExecutionLiveTest, ReturningAndOnConflictSurviveAnArrayOfSets)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Exec("create temp table r(id int primary key, v text)");
            auto returning = session.Executor("insert into r values (?, 'x') returning id * 10", true);
            std::vector<DAZParamSetStatus> statuses;
            returning->Execute({{Int(1)}, {Int(2)}, {Int(3)}}, statuses);
            EXPECT_EQ(std::vector<DAZParamSetStatus>(3, DAZ_PARAMSET_SUCCESS), statuses);
            EXPECT_EQ("10;|20;|30;", Walk(*returning));
            EXPECT_EQ("3;", Drain(*session.Run("select count(*) from r")));

            auto single = session.Executor("insert into r values (?, 'y') returning id * 10", true);
            single->Execute({{Int(4)}}, statuses);
            EXPECT_EQ("40;", Drain(Current(*single)));

            auto upsert =
                session.Executor("insert into r values (?, ?) on conflict (id) do update set v = excluded.v", true);
            upsert->Execute({{Int(1), Text("new")}, {Int(5), Text("five")}}, statuses);
            EXPECT_EQ(std::vector<DAZParamSetStatus>(2, DAZ_PARAMSET_SUCCESS), statuses);
            EXPECT_EQ("1|new;2|x;3|x;4|y;5|five;", Drain(*session.Run("select * from r order by id")));
        });
}

// Every set of an array of row-returning statements keeps its result set, in every retrieval mode:
// the sets' rows are held whole, so a later send cannot free or overtake an earlier set's rows.
TEST_P(ExecutionLiveTest, EverySetOfAnArrayKeepsItsRowsInEveryRetrievalMode)
{
    Values const modes[] = {
        {}, {{"SingleRowMode", "1"}}, {{"UseDeclareFetch", "1"}, {"Fetch", "2"}}, {{"UseMultipleStatements", "1"}}};
    for (Values const& mode : modes)
    {
        SCOPED_TRACE(mode.empty() ? std::string("in memory") : mode.front().first);
        Checked(
            [&]
            {
                Session session = Open(mode);
                session.Exec("create temp table a(id int primary key, v text); insert into a select g, 'v' || g "
                             "from generate_series(1, 9) as g");
                std::vector<DAZParamSetStatus> statuses;
                auto select = session.Executor("select id, v from a where id between ? and ? + 2 order by id", false);
                select->Execute({{Int(1), Int(1)}, {Int(4), Int(4)}, {Int(7), Int(7)}}, statuses);
                EXPECT_EQ(std::vector<DAZParamSetStatus>(3, DAZ_PARAMSET_SUCCESS), statuses);
                EXPECT_EQ("1|v1;2|v2;3|v3;|4|v4;5|v5;6|v6;|7|v7;8|v8;9|v9;", Walk(*select));
                select.reset();
                auto deleted = session.Executor("delete from a where id = ? returning id", true);
                deleted->Execute({{Int(2)}, {Int(5)}, {Int(8)}}, statuses);
                EXPECT_EQ("2;|5;|8;", Walk(*deleted));
                deleted.reset();
                EXPECT_EQ("6;", Drain(*session.Run("select count(*) from a")));
                // A single set still streams or reads through its cursor as the mode says.
                auto single = session.Executor("select id from a where id > ? order by id", true);
                single->Execute({{Int(5)}}, statuses);
                EXPECT_EQ("6;7;9;", Walk(*single));
            });
    }
}

// Results are held whole only while an array runs: after it, whether its sets ran or all failed,
// the session streams single rows again.
TEST_P(ExecutionLiveTest, AnArrayHoldsResultsWholeOnlyWhileItRuns)
{
    Checked(
        [&]
        {
            Session session = Open({{"SingleRowMode", "1"}});
            ASSERT_TRUE(session.Client().StreamsRows());
            std::vector<DAZParamSetStatus> statuses;
            auto select = session.Executor("select ? + 1", true);
            select->Execute({{Int(1)}, {Int(2)}}, statuses);
            EXPECT_EQ("2;|3;", Walk(*select));
            EXPECT_TRUE(session.Client().StreamsRows());
            select.reset();
            auto failing = session.Executor("select 1 / ?", true);
            EXPECT_EQ("22012", StateOf([&] { failing->Execute({{Int(0)}, {Int(0)}}, statuses); }));
            EXPECT_TRUE(session.Client().StreamsRows());
        });
}

// An executor dropped before its rows are read leaves nothing of them on the session: the next
// command sent as is reads its own answer, on every retrieval road and however the execution
// ended (an execution that gave the session back read it to the end first).
TEST_P(ExecutionLiveTest, AnExecutorDroppedUnreadLeavesTheSessionClean)
{
    struct Road
    {
        char const* m_text;
        bool m_direct;
        int m_sets;
    } const roads[] = {
        {"select generate_series(1, ?)", true, 1},
        {"select generate_series(1, ?); select 2", true, 1},
        {"select generate_series(1, ?)", true, 2},
        {"select generate_series(1, ?)", false, 1},
        {"select generate_series(1, ?); select 1 / 0", true, 1},
        {"select 1 / (? - 5000)", true, 1},
    };
    Values const modes[] = {{}, {{"SingleRowMode", "1"}}, {{"UseDeclareFetch", "1"}}};
    for (Values const& mode : modes)
    {
        SCOPED_TRACE(mode.empty() ? std::string("whole results") : mode.front().first);
        Checked(
            [&]
            {
                Session session = Open(mode);
                std::vector<DAZParamSetStatus> statuses;
                for (Road const& road : roads)
                {
                    SCOPED_TRACE(std::string(road.m_text) + (road.m_direct ? " direct " : " prepared ") +
                                 std::to_string(road.m_sets));
                    auto unread = session.Executor(road.m_text, road.m_direct);
                    std::vector<ZEVParameterSet> const sets(static_cast<std::size_t>(road.m_sets),
                                                            ZEVParameterSet{Int(5000)});
                    try
                    {
                        unread->Execute(sets, statuses);
                    }
                    catch (ErrorException const&)
                    {
                        // A failed execution must leave the session clean too.
                    }
                    unread.reset();
                    session.Client().SendQuery("select 42", session.Number());
                    std::unique_ptr<ZEVResultSet> next(session.Client().GetNextResult(session.Number()));
                    ASSERT_NE(nullptr, next);
                    EXPECT_EQ("42;", Drain(*next));
                    next.reset();
                    session.Client().DiscardPendingResults(session.Number());
                }
            });
    }
}

// A batch runs statement by statement, each with the values of its own markers; prepared, it is
// described by its first statement, and its other parameters as VARCHAR.
TEST_P(ExecutionLiveTest, ABatchRunsStatementByStatementWithItsOwnValues)
{
    Checked(
        [&]
        {
            Session session = Open();
            std::vector<DAZParamSetStatus> statuses;
            auto batch = session.Executor("select ? + 1 as a; select 'x;' || ?, ? * 2", false);
            EXPECT_EQ(3, batch->GetNumParams());
            EXPECT_EQ(ZEVQueryExecutor::ROAD_DIRECT, batch->GetRoad());
            EXPECT_EQ((std::vector<Oid>{23, 1043, 1043}), batch->GetDescribedParamTypes());
            batch->Execute({{Int(1), Text("y"), Int(3)}}, statuses);
            EXPECT_EQ("2;|x;y|6;", Walk(*batch));
            batch->Execute({{Int(10), Text("z"), Int(30)}}, statuses);
            EXPECT_EQ("11;|x;z|60;", Walk(*batch));
            batch.reset();

            // Later statements use what earlier ones made; an array runs the whole batch per set.
            auto made =
                session.Executor("create temp table b(x int); insert into b values (?); select x from b", false);
            made->Execute({{Int(42)}}, statuses);
            EXPECT_EQ("||42;", Walk(*made));
            made.reset();
            auto twice = session.Executor("insert into b values (?); select count(*) from b", true);
            twice->Execute({{Int(1)}, {Int(2)}}, statuses);
            EXPECT_EQ(std::vector<DAZParamSetStatus>(2, DAZ_PARAMSET_SUCCESS), statuses);
            EXPECT_EQ("|2;||3;", Walk(*twice));
        });
}

// Text goes untyped, so where nothing gives it a type (`? IS NULL`, `format('%s', ?)`) the server
// refuses the statement (42P18): outside a transaction it runs again with the text named as text,
// directly, through a server cursor and in a batch, and prepared too (the statement is described
// with its parameters as text, and runs directly); inside the application's transaction the
// refusal has aborted it and stands.
TEST_P(ExecutionLiveTest, TextTheServerCannotTypeGoesAsTextOutsideATransaction)
{
    Values const modes[] = {{}, {{"UseDeclareFetch", "1"}}};
    for (Values const& mode : modes)
    {
        for (bool const direct : {true, false})
        {
            SCOPED_TRACE((mode.empty() ? std::string("in memory") : mode.front().first) +
                         (direct ? " direct" : " prepared"));
            Checked(
                [&]
                {
                    Session session = Open(mode);
                    std::vector<DAZParamSetStatus> statuses;
                    auto untyped = session.Executor("select ? is null, format('%s!', ?)", direct);
                    if (!direct)
                    {
                        // Described when asked, with its parameters as text: its columns are known
                        // before it runs.
                        ASSERT_NE(nullptr, untyped->GetPrepareMetadata());
                        EXPECT_EQ(2u, untyped->GetPrepareMetadata()->GetColumnCount());
                        EXPECT_EQ((std::vector<Oid>{1043, 1043}), untyped->GetDescribedParamTypes());
                    }
                    EXPECT_EQ(ZEVQueryExecutor::ROAD_DIRECT, untyped->GetRoad());
                    // Only the parameter the server could not type goes as text, whatever its value
                    // (a NULL bound as an integer too); the other keeps the type the server gives it.
                    auto mixed = session.Executor("select ? is null, ? + 1", direct);
                    if (!direct)
                    {
                        mixed->GetPrepareMetadata();
                        EXPECT_EQ((std::vector<Oid>{1043, 23}), mixed->GetDescribedParamTypes());
                    }
                    mixed->Execute({{ZEVParameterValue::Null(SQL_INTEGER), Int(2)}}, statuses);
                    EXPECT_EQ("1|3;", Walk(*mixed));
                    mixed->Execute({{Int(7), ZEVParameterValue::Null(SQL_INTEGER)}}, statuses);
                    EXPECT_EQ("0|<null>;", Walk(*mixed));
                    mixed.reset();
                    untyped->Execute({{Text("a"), Text("b")}}, statuses);
                    EXPECT_EQ("0|b!;", Walk(*untyped));
                    untyped.reset();
                    session.Exec("create temp table u(x int)");
                    auto insert =
                        session.Executor("insert into u values (case when ? is null then 0 else 5 end)", direct);
                    insert->Execute({{Text("a")}}, statuses);
                    EXPECT_EQ(1u, RowCount(*insert));
                    insert.reset();
                    EXPECT_EQ("5;", Drain(*session.Run("select x from u")));
                    session.Client().DiscardPendingResults(session.Number());
                    auto batch = session.Executor("select 1; select ? is null", direct);
                    batch->Execute({{Text("a")}}, statuses);
                    EXPECT_EQ("1;|0;", Walk(*batch));
                    batch.reset();
                    session.Exec("begin");
                    try
                    {
                        auto inside = session.Executor("select ? is null", direct);
                        inside->Execute({{ZEVParameterValue::Null(SQL_INTEGER)}}, statuses);
                        ADD_FAILURE() << "ran inside a transaction";
                    }
                    catch (ErrorException const& e)
                    {
                        // The refusal stands, in words that say how to give the parameter a type.
                        EXPECT_STREQ("42P18", e.GetSQLState().c_str());
                        EXPECT_EQ("ZEVUntypedParameterInTransaction",
                                  e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8));
                    }
                    session.Exec("rollback");
                });
        }
    }
}

TEST_P(ExecutionLiveTest, APreparedStatementRunsAgainWithNewValues)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Exec("create temp table p(id int, s text); insert into p values (1, 'one'), (2, 'two')");
            auto update = session.Executor("update p set s = ? where id = ?", false);
            EXPECT_EQ(ZEVQueryExecutor::ROAD_KEPT, update->GetRoad());
            std::vector<DAZParamSetStatus> statuses;
            update->Execute({{Text("first"), Int(1)}}, statuses);
            EXPECT_EQ(1u, RowCount(*update));
            update->Execute({{Text("it's \\ second"), Int(2)}}, statuses);
            EXPECT_EQ(1u, RowCount(*update));
            EXPECT_EQ("1|first;2|it's \\ second;", Drain(*session.Run("select * from p order by id")));
            EXPECT_EQ(1u, session.Client().GetPreparedStatements().size());

            // A prepared statement that returns rows is kept while its values' types hold.
            auto select = session.Executor("select s from p where id = ?", false);
            EXPECT_EQ(ZEVQueryExecutor::ROAD_KEPT_ROWS, select->GetRoad());
            select->Execute({{Int(2)}}, statuses);
            EXPECT_EQ("it's \\ second;", Drain(Current(*select)));
            select->Execute({{Int(1)}}, statuses);
            EXPECT_EQ("first;", Drain(Current(*select)));

            // Without parameters a direct text may hold several statements; the first one's rows come first.
            auto two = session.Executor("select 'a'; select 'b'", true);
            two->Execute({}, statuses);
            EXPECT_EQ(std::vector<DAZParamSetStatus>{DAZ_PARAMSET_SUCCESS}, statuses);
            EXPECT_EQ("a;", Drain(Current(*two)));
        });
}

TEST_P(ExecutionLiveTest, ProcedureCallsAreLookedUpByBoundNamesAndRewrittenWithTheirLiteralsKept)
{
    Checked(
        [&]
        {
            Session session = Open();
            // Procedures live in the session's temporary schema, which a temporary view names
            // pg_temp for the lookup in the warehouse's pg_proc_info.
            std::string const schema = "pg_temp";
            session.Exec("create temp view pg_namespace as select oid, case when oid = pg_my_temp_schema() then "
                         "'pg_temp'::name else nspname end as nspname from pg_catalog.pg_namespace");
            session.Exec("create temp table log(v text)");
            session.Exec("create procedure pg_temp.p_io(a int, inout b int) language plpgsql as $$ begin "
                         "b := a + b; end $$");
            session.Exec("create procedure pg_temp.\"Mixed'Q\"(a int, b text) language sql as $$ insert into "
                         "log values (b || a) $$");
            session.Exec("create procedure pg_temp.dup(a int) language sql as $$ select 1 $$");
            session.Exec("create procedure pg_temp.dup(a text) language sql as $$ select 1 $$");

            auto inout = session.Executor("{call " + schema + ".p_io(?, ?)}", true);
            EXPECT_EQ((std::vector<ZEVParameterMode>{ZEV_PARAM_INPUT, ZEV_PARAM_INPUT_OUTPUT}), inout->GetParamModes());
            EXPECT_EQ((std::vector<uint32_t>{23, 23}), inout->GetParamTypes());
            EXPECT_EQ((std::vector<uint16_t>{0, 1}), inout->GetMarkerMap());
            EXPECT_EQ(1u, inout->GetNumOutputParams());
            EXPECT_EQ("CALL " + schema + ".p_io(($1),($2));", inout->GetServerText());
            std::vector<DAZParamSetStatus> statuses;
            inout->Execute({{Int(2), Int(40)}}, statuses);
            EXPECT_EQ("42;", Drain(Current(*inout)));

            auto mixed = session.Executor("{call " + schema + ".\"Mixed'Q\"(?, 'AbC''d')}", true);
            EXPECT_EQ((std::vector<uint32_t>{23, 25}), mixed->GetParamTypes());
            EXPECT_EQ((std::vector<std::string>{"", "'AbC''d'"}), mixed->GetArgumentTexts());
            mixed->Execute({{Int(7)}}, statuses);
            EXPECT_EQ("AbC'd7;", Drain(*session.Run("select v from log")));

            EXPECT_EQ("HY000", StateOf([&] { session.Executor("{call " + schema + ".dup(?)}", true); }));
            EXPECT_EQ("HY000", StateOf([&] { session.Executor("{call " + schema + ".p_io(?, , ?)}", true); }));

            // A statement that only mentions "call" inside a word is left alone.
            auto recall = session.Executor("select 'x' as recall_date where 1 = ?", true);
            EXPECT_EQ("select 'x' as recall_date where 1 = ($1)", recall->GetServerText());
            EXPECT_TRUE(recall->GetParamTypes().empty());
        });
}

TEST_P(ExecutionLiveTest, AFailedProcedureLookupDoesNotPoisonTheApplicationsTransaction)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Exec("begin");
            // A pg_proc_info without the lookup's columns: the lookup fails.
            session.Exec("create temp view pg_proc_info as select 1 as nothing");
            session.Exec("create temp table kept(x int)");
            session.Executor("{call nosuch(?)}", true);
            EXPECT_EQ(TRANS_INTRANS, PQtransactionStatus(session.Client().GetPGConn()));
            EXPECT_EQ("0;", Drain(*session.Run("select count(*) from kept")));
            session.Exec("commit");
        });
}

INSTANTIATE_TEST_SUITE_P(StandardConformingStrings, ExecutionLiveTest, ::testing::Values(true, false),
                         [](::testing::TestParamInfo<bool> const& in_info)
                         { return in_info.param ? std::string("On") : std::string("Off"); });
