// The query executor as the data store's executor, prepared by the driver's data engine and driven
// the way the ODBC layer drives it: parameter sources, sets with their numbers, a status array,
// data pushed at execution time, output parameters, the statement's row limit. Against the test
// PostgreSQL behind the warehouse stand-in.

#include "BoundedThread.h"
#include "CancelLandingRelay.h"
#include "DriverTestSupport.h"
#include "FakeParameters.h"
#include "LiveResultText.h"

#include "Core/ZEVError.h"
#include "Core/ZEVStatement.h"
#include "DAZ/DAZResults.h"
#include "DAZ/DAZStmtPropertyKey.h"
#include "DAZ/IColumn.h"
#include "DAZ/IColumns.h"
#include "DAZ/IQueryExecutor.h"
#include "DAZ/IResult.h"
#include "DataEngine/CustomDataTypes/ZEVDataTypes.h"
#include "DataEngine/DUVAdirIriruv.h"
#include "DataEngine/ZEVQueryExecutor.h"
#include "DataEngine/ZEVResultSet.h"
#include "DriverSupport/DSCharBaseDataType.h"
#include "Support/AttributeData.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <thread>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace Kadro::RuvadirERIDIZE;
using namespace DriverTest;

namespace
{
    typedef std::vector<std::pair<std::string, std::string>> Values;

    std::string Failure(std::function<void()> const& in_action)
    {
        try
        {
            in_action();
        }
        catch (ErrorException const& e)
        {
            return std::string(e.GetSQLState().c_str()) + " " + e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8);
        }
        return "no error";
    }

    struct Session : DriverTest::LiveSession
    {
        /// No transaction is open now, the connection's next statement runs, and none is left after it.
        void ExpectTheNextStatementRunsWithNoTransactionLeft()
        {
            EXPECT_EQ(TRANS_IDLE, PQtransactionStatus(Client().GetPGConn()));
            AutoPtr<IQueryExecutor> next = Prepare("select 2", true);
            EXPECT_EQ("no error", Failure([&] { next->Execute(nullptr, nullptr, nullptr, nullptr); }));
            if (nullptr != next->GetResults()->GetCurrentResult())
            {
                EXPECT_EQ("2;", Drain(*next->GetResults()->GetCurrentResult()));
            }
            next.Attach(nullptr);
            EXPECT_EQ(TRANS_IDLE, PQtransactionStatus(Client().GetPGConn()));
        }

        std::string Query(std::string const& in_sql)
        {
            Client().DiscardPendingResults(Number());
            Client().SendQuery(in_sql, Number());
            std::unique_ptr<ZEVResultSet> result(Client().GetNextResult(Number()));
            std::string const text = (RESULT_SET == result->GetResultType()) ? Drain(*result) : std::string();
            result.reset();
            Client().DiscardPendingResults(Number());
            return text;
        }

        /// What the ODBC layer does for SQLPrepare (in_direct false) and SQLExecDirect.
        AutoPtr<IQueryExecutor> Prepare(std::string const& in_sql, bool in_direct)
        {
            if (in_direct)
                m_engine->SetDirectExecute();
            return m_engine->Prepare(kadro_wstring(in_sql.c_str()));
        }
    };

    class QueryExecutorLiveTest : public DriverFixture
    {
    protected:
        QueryExecutorLiveTest() : DriverFixture("LogLevel=Trace"), m_server(KadroTest::PgServer::Shared())
        {
            m_metadataFactory.SetSqlDataTypeUtilities(&m_sqlUtilities);
        }

        /// A session on the stand-in, or without TLS on a relay in front of it (in_port).
        Session Open(Values const& in_more = {}, int in_port = 0)
        {
            Values values = {{"Server", "localhost"},
                             {"Port", std::to_string((0 == in_port) ? m_server.StandinPort() : in_port)},
                             {"UID", "scram_user"},
                             {"PWD", "scram-pass"},
                             {"Database", m_server.Database()}};
            values.push_back((0 == in_port) ? std::make_pair(std::string("SSLCertPath"), m_server.CaFile())
                                            : std::make_pair(std::string("SSLMode"), std::string("disable")));
            for (auto const& more : in_more)
                values.push_back(more);
            return OpenLive<Session>(values);
        }

        /// A second statement of the session's connection with a query time-out of one second,
        /// and its data engine; the session given back, for the statement's executions to claim.
        static std::pair<std::unique_ptr<ZEVStatement>, AutoPtr<IDataEngine>> TimedStatement(Session& io_session)
        {
            std::unique_ptr<ZEVStatement> timed(static_cast<ZEVStatement*>(io_session.m_connection->CreateStatement()));
            timed->SetProperty(DAZ_STMT_QUERY_TIMEOUT, AttributeData::MakeNewUIntNativeAttributeData(1));
            io_session.Client().GiveBack(io_session.Number());
            AutoPtr<IDataEngine> engine = timed->CreateDataEngine();
            return {std::move(timed), std::move(engine)};
        }

        /// A value of the SQL type as the C-to-SQL conversion leaves it in the driver's value.
        template <class T>
        SqlData* Typed(int16_t in_sqlType, T in_value)
        {
            m_metadata.emplace_back(m_metadataFactory.CreateNewSqlTypeMetadata(in_sqlType, false, TDW_BUFFER_OWNED));
            ZEVSqlDataFactory factory;
            m_values.emplace_back(factory.CreateNewSqlData(m_metadata.back().get()));
            *static_cast<T*>(m_values.back()->GetBuffer()) = in_value;
            return m_values.back().get();
        }

        SqlData* Integer(int32_t in_value) { return Typed(SQL_INTEGER, in_value); }

        std::unique_ptr<FakeParameterSource> Int(uint16_t in_number, int32_t in_value)
        {
            return FakeParameterSource::Value(SQL_INTEGER, in_number, Integer(in_value));
        }

        static std::unique_ptr<FakeParameterSource> Text(uint16_t in_number, std::string const& in_text)
        {
            return FakeParameterSource::Bytes(SQL_VARCHAR, in_number, in_text);
        }

        static std::unique_ptr<FakeParameterSource> Null(uint16_t in_number)
        {
            auto source = FakeParameterSource::Bytes(SQL_VARCHAR, in_number, std::string());
            source->m_null = true;
            return source;
        }

        template <class... Sources>
        static void AddSet(FakeParameterSets& io_sets, Sources... in_sources)
        {
            io_sets.m_sets.emplace_back();
            (io_sets.m_sets.back().push_back(std::move(in_sources)), ...);
        }

        KadroTest::PgServer& m_server;
        SqlDataTypeUtilities m_sqlUtilities;
        SqlTypeMetadataFactory m_metadataFactory;
        std::vector<std::unique_ptr<SqlTypeMetadata>> m_metadata;
        std::vector<std::unique_ptr<SqlData>> m_values;
    };
}

TEST_F(QueryExecutorLiveTest, APreparedTextIsDescribedBeforeItRunsAndADirectOneIsNot)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Query("create temp table d(id int, n numeric(10, 2), day date, name text)");

            AutoPtr<IQueryExecutor> select = session.Prepare("select id, name from d where id = ?", false);
            EXPECT_EQ(1, select->GetNumParams());
            IColumns* const columns = select->GetPrepareMetadata();
            ASSERT_NE(nullptr, columns);
            EXPECT_EQ(2, columns->GetColumnCount());

            AutoPtr<IQueryExecutor> insert = session.Prepare("insert into d values (?, ?, {d '2020-01-15'}, ?)", false);
            EXPECT_EQ(3, insert->GetNumParams());
            EXPECT_EQ(nullptr, insert->GetPrepareMetadata());
            FakeParameterManager manager;
            insert->PopulateParameters(&manager);
            ASSERT_EQ(3u, manager.m_parameters.size());
            EXPECT_EQ(SQL_INTEGER, manager.m_parameters[1]->m_sqlType);
            // NUMERIC is reported with the driver's fixed precision and scale, whatever the column says.
            EXPECT_EQ(SQL_NUMERIC, manager.m_parameters[2]->m_sqlType);
            EXPECT_EQ(28, manager.m_parameters[2]->m_precision);
            EXPECT_EQ(6, manager.m_parameters[2]->m_scale);
            EXPECT_TRUE((SQL_VARCHAR == manager.m_parameters[3]->m_sqlType) ||
                        (SQL_WVARCHAR == manager.m_parameters[3]->m_sqlType) ||
                        (SQL_LONGVARCHAR == manager.m_parameters[3]->m_sqlType) ||
                        (SQL_WLONGVARCHAR == manager.m_parameters[3]->m_sqlType));

            // The prepared insert runs, and runs again with new values.
            for (int round = 1; round <= 2; ++round)
            {
                FakeParameterSets sets;
                auto money = FakeParameterSource::Bytes(SQL_VARCHAR, 2, std::to_string(round) + ".25");
                AddSet(sets, Int(1, round), std::move(money), Text(3, "r" + std::to_string(round)));
                FakeStatuses statuses(1);
                insert->Execute(nullptr, &sets, nullptr, &statuses);
                EXPECT_EQ(std::vector<DAZParamSetStatus>{DAZ_PARAMSET_SUCCESS}, statuses.m_statuses);
            }
            EXPECT_EQ("1|1.25|2020-01-15|r1;2|2.25|2020-01-15|r2;", session.Query("select * from d order by id"));

            AutoPtr<IQueryExecutor> direct = session.Prepare("select id from d where id = ?", true);
            FakeParameterManager none;
            direct->PopulateParameters(&none);
            EXPECT_TRUE(none.m_parameters.empty());
            FakeParameterSets sets;
            AddSet(sets, Int(1, 2));
            direct->Execute(nullptr, &sets, nullptr, nullptr);
            ASSERT_NE(nullptr, direct->GetResults()->GetCurrentResult());
            EXPECT_EQ("2;", Drain(*direct->GetResults()->GetCurrentResult()));
        });
}

// Texts run once, one after another on one statement, bind their values into the lists the last
// one left (a text run once makes none): each sends its own values only, whatever the last one's
// count, types, NULLs or lengths were, a long value included; prepared, its statement on the server
// has its own parameters only.
TEST_F(QueryExecutorLiveTest, TextsRunOnceOnOneStatementSendOnlyTheirOwnValues)
{
    Checked(
        [&]
        {
            Session session = Open();
            std::string const longText(5000, 'a');
            struct Step
            {
                char const* m_text;
                std::function<void(FakeParameterSets&)> m_values;
                std::string m_rows;
                /// The parameters of the statement the server keeps, prepared.
                char const* m_kept;
            };
            Step const steps[] = {
                {"select ?::text || ?::text",
                 [&](FakeParameterSets& io_sets) { AddSet(io_sets, Text(1, longText), Text(2, "b")); }, longText + "b;",
                 "{text,text};"},
                {"select ? is null", [&](FakeParameterSets& io_sets) { AddSet(io_sets, Null(1)); }, "1;", "{text};"},
                {"select ?, ?::text, ?::int",
                 [&](FakeParameterSets& io_sets) { AddSet(io_sets, Int(1, 1), Text(2, "x"), Null(3)); }, "1|x|<null>;",
                 "{integer,text,integer};"},
                {"select ?", [&](FakeParameterSets& io_sets) { AddSet(io_sets, Int(1, 7)); }, "7;", "{integer};"},
                {"select ?::text || ?::text",
                 [&](FakeParameterSets& io_sets) { AddSet(io_sets, Text(1, "c"), Text(2, "d")); }, "cd;",
                 "{text,text};"},
            };
            for (bool const direct : {true, false})
            {
                for (Step const& step : steps)
                {
                    SCOPED_TRACE(std::string(step.m_text) + (direct ? " direct" : " prepared"));
                    AutoPtr<IQueryExecutor> once = session.Prepare(step.m_text, direct);
                    FakeParameterSets sets;
                    step.m_values(sets);
                    once->Execute(nullptr, &sets, nullptr, nullptr);
                    IResult* const rows = once->GetResults()->GetCurrentResult();
                    ASSERT_NE(nullptr, rows);
                    EXPECT_EQ(step.m_rows, Drain(*rows));
                    EXPECT_EQ(direct ? std::string() : std::string(step.m_kept),
                              session.Query("select parameter_types::text from pg_prepared_statements "
                                            "where name like 'PGODBCStmt-%'"));
                }
            }
        });
}

// A parameter the server typed (a prepared text) is judged by the server, whatever column size the
// application binds it with; one of a direct text, which the server has not typed, is held to it.
TEST_F(QueryExecutorLiveTest, OnlyParametersTheServerDidNotTypeAreHeldToTheirColumnSize)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Query("create temp table s(id int, t text, v varchar(10))");
            char const* const text = "insert into s values (?, ?, ?)";
            AutoPtr<IQueryExecutor> prepared = session.Prepare(text, false);
            AutoPtr<IQueryExecutor> direct = session.Prepare(text, true);
            for (uint16_t parameter = 1; parameter <= 3; ++parameter)
            {
                EXPECT_FALSE(prepared->LimitsByColumnSize(parameter)) << parameter;
                EXPECT_TRUE(direct->LimitsByColumnSize(parameter)) << parameter;
            }
            EXPECT_TRUE(prepared->LimitsByColumnSize(0));
            EXPECT_TRUE(prepared->LimitsByColumnSize(4));
        });
}

TEST_F(QueryExecutorLiveTest, StatusesFollowTheServersAnswerAtTheSetsOwnNumbers)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Query("create temp table k(id int primary key, v text)");
            AutoPtr<IQueryExecutor> insert = session.Prepare("insert into k values (?, ?)", true);
            // The application told the layer to skip set 3: the iterator hands out 1, 2, 4, 5.
            FakeParameterSets sets;
            sets.m_numbers = {1, 2, 4, 5};
            AddSet(sets, Int(1, 1), Text(2, "a"));
            AddSet(sets, Int(1, 2), Text(2, "q'\\; drop table k; --"));
            AddSet(sets, Int(1, 1), Text(2, "duplicate"));
            AddSet(sets, Int(1, 3), Null(2));
            FakeStatuses statuses(5);
            RecordingListener listener;
            insert->Execute(&listener, &sets, nullptr, &statuses);
            EXPECT_EQ((std::vector<DAZParamSetStatus>{DAZ_PARAMSET_SUCCESS, DAZ_PARAMSET_SUCCESS, DAZ_PARAMSET_UNUSED,
                                                      DAZ_PARAMSET_ERROR, DAZ_PARAMSET_SUCCESS}),
                      statuses.m_statuses);
            ASSERT_EQ(1u, listener.m_posts.size());
            EXPECT_EQ(0u, listener.m_posts[0].find("23505")) << listener.m_posts[0];
            EXPECT_NE(std::string::npos, listener.m_posts[0].find("row 4")) << listener.m_posts[0];
            EXPECT_EQ("1|a;2|q'\\; drop table k; --;3|<null>;", session.Query("select * from k order by id"));
            // A count of one row for each set that ran.
            IResults* const results = insert->GetResults();
            ASSERT_EQ(3u, results->GetResultsCount());
            results->Reset();
            for (bool more = true; more; more = results->Next())
            {
                uint64_t count = 0;
                ASSERT_TRUE(results->GetCurrentResult()->GetRowCount(count));
                EXPECT_EQ(1u, count);
            }

            // One set alone raises its error, and its status says so.
            FakeParameterSets again;
            AddSet(again, Int(1, 1), Text(2, "x"));
            FakeStatuses one(1);
            EXPECT_EQ("23505 ZEVExecuteError", Failure([&] { insert->Execute(nullptr, &again, nullptr, &one); }));
            EXPECT_EQ(std::vector<DAZParamSetStatus>{DAZ_PARAMSET_ERROR}, one.m_statuses);
        });
}

TEST_F(QueryExecutorLiveTest, DataPushedAtExecutionIsSentWholeAndRefusedValuesSendNothing)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Query("create temp table p(id int, v text)");
            AutoPtr<IQueryExecutor> insert = session.Prepare("insert into p values (?, ?)", false);

            FakeParameterSets sets;
            AddSet(sets, Int(1, 5), Text(2, ""));
            FakeParameterSource& id = *sets.m_sets[0][0];
            FakeParameterSource& text = *sets.m_sets[0][1];
            id.m_pushed = true;
            text.m_pushed = true;
            insert->PushParamData(1, &id);
            for (char const* piece : {"ab", "c'd", "\\e"})
            {
                text.m_bytes = piece;
                insert->PushParamData(1, &text);
            }
            insert->FinalizePushedParamData();
            insert->Execute(nullptr, &sets, nullptr, nullptr);
            EXPECT_EQ("5|abc'd\\e;", session.Query("select * from p"));

            // An array of sets: each set's pushed pieces make its own value.
            AutoPtr<IQueryExecutor> array = session.Prepare("insert into p values (?, ?)", true);
            FakeParameterSets two;
            AddSet(two, Int(1, 10), Text(2, ""));
            AddSet(two, Int(1, 11), Text(2, ""));
            for (auto& set : two.m_sets)
                set[1]->m_pushed = true;
            two.m_sets[0][1]->m_bytes = "first ";
            array->PushParamData(1, two.m_sets[0][1].get());
            two.m_sets[0][1]->m_bytes = "set";
            array->PushParamData(1, two.m_sets[0][1].get());
            two.m_sets[1][1]->m_bytes = "second set";
            array->PushParamData(2, two.m_sets[1][1].get());
            FakeStatuses statuses(2);
            array->Execute(nullptr, &two, nullptr, &statuses);
            EXPECT_EQ(std::vector<DAZParamSetStatus>(2, DAZ_PARAMSET_SUCCESS), statuses.m_statuses);
            EXPECT_EQ("10|first set;11|second set;", session.Query("select * from p where id >= 10 order by id"));
            session.Query("delete from p where id >= 10");

            text.m_default = true;
            try
            {
                insert->PushParamData(1, &text);
                ADD_FAILURE() << "a pushed default value was taken";
            }
            catch (ErrorException const& e)
            {
                EXPECT_EQ("DefaultParamNotAllowed", e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8));
            }

            // A default value and a zero byte inside text fail before anything is sent.
            FakeParameterSets defaulted;
            AddSet(defaulted, Int(1, 6), Text(2, "x"));
            defaulted.m_sets[0][1]->m_default = true;
            EXPECT_EQ("HY000 ZEVExecuteError",
                      Failure([&] { insert->Execute(nullptr, &defaulted, nullptr, nullptr); }));
            FakeParameterSets zero;
            AddSet(zero, Int(1, 7), Text(2, std::string("a\0b", 3)));
            EXPECT_EQ("22021 ZEVParameterNulByte", Failure([&] { insert->Execute(nullptr, &zero, nullptr, nullptr); }));
            EXPECT_EQ("1;", session.Query("select count(*) from p"));
        });
}

TEST_F(QueryExecutorLiveTest, OutputParametersOfAProcedureCallAreWrittenIntoTheOutputSources)
{
    Checked(
        [&]
        {
            Session session = Open();
            // The warehouse's pg_proc_info comes with the test database; a temporary view names the
            // session's temporary schema pg_temp, where the procedure lives.
            session.Query("create temp view pg_namespace as select oid, case when oid = pg_my_temp_schema() then "
                          "'pg_temp'::name else nspname end as nspname from pg_catalog.pg_namespace");
            session.Query("create procedure pg_temp.p_io(a int, inout b int) language plpgsql as $$ begin "
                          "b := a + b; end $$");

            AutoPtr<IQueryExecutor> call = session.Prepare("{call pg_temp.p_io(?, ?)}", true);
            EXPECT_EQ(2, call->GetNumParams());
            FakeParameterSets inputs;
            AddSet(inputs, Int(1, 2), Int(2, 40));
            FakeParameterSets outputs;
            SqlData* const target = Integer(0);
            auto inout = std::make_unique<FakeParameterSource>(SQL_INTEGER, 2);
            inout->m_output = target;
            AddSet(outputs, std::move(inout));
            call->Execute(nullptr, &inputs, &outputs, nullptr);
            EXPECT_FALSE(target->IsNull());
            EXPECT_EQ(42, *static_cast<int32_t*>(target->GetBuffer()));
            // The output walk moves on past the set it wrote.
            EXPECT_EQ(2, outputs.m_current);

            // Prepared, the call is described by the procedure's signature.
            AutoPtr<IQueryExecutor> prepared = session.Prepare("{call pg_temp.p_io(?, ?)}", false);
            FakeParameterManager manager;
            prepared->PopulateParameters(&manager);
            ASSERT_EQ(2u, manager.m_parameters.size());
            EXPECT_EQ(DAZ_PARAM_INPUT, manager.m_parameters[1]->m_parameterType);
            EXPECT_EQ(DAZ_PARAM_INPUT_OUTPUT, manager.m_parameters[2]->m_parameterType);
            EXPECT_EQ(SQL_INTEGER, manager.m_parameters[1]->m_sqlType);
            EXPECT_EQ(SQL_INTEGER, manager.m_parameters[2]->m_sqlType);
        });
}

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

TEST_F(QueryExecutorLiveTest, AServerCursorTakesTheStatementsCursorNameQuotedAndTheValuesBound)
{
    Checked(
        [&]
        {
            Session session = Open({{"UseDeclareFetch", "1"}, {"Fetch", "2"}});
            session.Query("create temp table canary(x int); insert into canary values (1)");
            session.Query("create temp table c(v text); insert into c values ('a'), ('b'), ('c')");
            session.m_statement->NotifyCursorNameChange(kadro_wstring("cur\"; drop table canary; --"));
            AutoPtr<IQueryExecutor> select = session.Prepare("select v from c where v <> ? order by v", true);
            FakeParameterSets sets;
            AddSet(sets, Text(1, "b' or 'x'='x"));
            select->Execute(nullptr, &sets, nullptr, nullptr);
            EXPECT_EQ("a;b;c;", Drain(*select->GetResults()->GetCurrentResult()));
            select.Attach(nullptr);
            EXPECT_EQ("1;", session.Query("select count(*) from canary"));
        });
}

TEST_F(QueryExecutorLiveTest, NoParameterValueReachesTheLogOnAnyRoad)
{
    Checked(
        [&]
        {
            char const SECRET[] = "s3cr3t-value-7781";
            {
                Session session = Open();
                session.Query("create temp table s(v text)");
                for (bool const direct : {true, false})
                {
                    AutoPtr<IQueryExecutor> insert = session.Prepare("insert into s values (?)", direct);
                    FakeParameterSets sets;
                    AddSet(sets, Text(1, SECRET));
                    AddSet(sets, Text(1, SECRET));
                    insert->Execute(nullptr, &sets, nullptr, nullptr);
                }
                EXPECT_EQ("4;", session.Query("select count(*) from s"));
            }
            {
                Session session = Open({{"UseDeclareFetch", "1"}});
                AutoPtr<IQueryExecutor> select = session.Prepare("select ?::text", true);
                FakeParameterSets sets;
                AddSet(sets, Text(1, SECRET));
                select->Execute(nullptr, &sets, nullptr, nullptr);
                EXPECT_EQ(std::string(SECRET) + ";", Drain(*select->GetResults()->GetCurrentResult()));
            }
            std::string const log = AllLogText();
            EXPECT_FALSE(log.empty());
            EXPECT_EQ(std::string::npos, log.find(SECRET));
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

// A statement keeps the escape rewrite of its last text: the same text again gives the same
// server text and markers, and another text (or the first one back) its own, as a statement that
// never saw the texts before gives them.
TEST_F(QueryExecutorLiveTest, TheRewriteOfTheLastTextServesTheSameTextOnly)
{
    Checked(
        [&]
        {
            Session session = Open();
            struct Case
            {
                char const* text;
                uint16_t markers;
            };
            Case const cases[] = {{"select {fn ucase(?)}", 1},
                                  {"select {fn ucase(?)}", 1},
                                  {"select ?, ? where {d '2020-01-15'} is not null", 2},
                                  {"select {fn ucase(?)}", 1},
                                  {"select 1", 0},
                                  {"select 1 ", 0},
                                  {"select ?, ? where {d '2020-01-15'} is not null", 2}};
            for (Case const& c : cases)
            {
                char const* const text = c.text;
                SCOPED_TRACE(text);
                AutoPtr<IQueryExecutor> kept = session.Prepare(text, true);
                Session fresh = Open();
                AutoPtr<IQueryExecutor> first = fresh.Prepare(text, true);
                ZEVQueryExecutor* const keptExecutor = dynamic_cast<ZEVQueryExecutor*>(kept.Get());
                ZEVQueryExecutor* const firstExecutor = dynamic_cast<ZEVQueryExecutor*>(first.Get());
                ASSERT_NE(nullptr, keptExecutor);
                ASSERT_NE(nullptr, firstExecutor);
                EXPECT_EQ(firstExecutor->GetServerText(), keptExecutor->GetServerText());
                EXPECT_EQ(c.markers, keptExecutor->GetNumParams());
                EXPECT_EQ(firstExecutor->GetNumParams(), keptExecutor->GetNumParams());
            }
        });
}

// The rewrite a statement keeps of its last text holds for the setting it was read under: the same
// text on the same statement after a SET of standard_conforming_strings is read again, as the
// server now reads it (with backslash escapes the marker is inside the string).
TEST_F(QueryExecutorLiveTest, TheKeptRewriteOfATextHoldsOnlyForTheSettingItWasReadUnder)
{
    Checked(
        [&]
        {
            Session session = Open();
            struct Case
            {
                char const* setting;
                uint16_t markers;
                char const* rows;
            };
            Case const cases[] = {{"on", 1, "\\|x;"}, {"off", 0, "' as v, ? -- ;"}, {"on", 1, "\\|x;"}};
            for (Case const& c : cases)
            {
                SCOPED_TRACE(c.setting);
                session.Query(std::string("set standard_conforming_strings = ") + c.setting);
                AutoPtr<IQueryExecutor> kept = session.Prepare("select '\\' as v, ? -- '", true);
                EXPECT_EQ(c.markers, kept->GetNumParams());
                FakeParameterSets sets;
                if (0 != c.markers)
                    AddSet(sets, Text(1, "x"));
                EXPECT_EQ("no error", Failure([&] { kept->Execute(nullptr, &sets, nullptr, nullptr); }));
                IResult* const rows = kept->GetResults()->GetCurrentResult();
                EXPECT_EQ(c.rows, (nullptr == rows) ? std::string("no result") : Drain(*rows));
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

// A statement carries at most 32,767 parameters: a prepared text of that many markers is described
// (its parameter description is far longer than most server messages) and runs with its values;
// one marker more is refused before anything is sent, and the session serves on.
TEST_F(QueryExecutorLiveTest, AStatementCarriesUpTo32767ParametersAndMoreAreRefusedBeforeSending)
{
    Checked(
        [&]
        {
            auto markers = [](int in_count)
            {
                std::string text = "select 1 where 7 in (?";
                for (int i = 1; i < in_count; ++i)
                    text += ", ?";
                return text + ")";
            };
            Session session = Open();
            AutoPtr<IQueryExecutor> most = session.Prepare(markers(32767), false);
            EXPECT_EQ(32767, most->GetNumParams());
            FakeParameterManager described;
            most->PopulateParameters(&described);
            EXPECT_EQ(32767u, described.m_parameters.size());
            FakeParameterSets sets;
            sets.m_sets.emplace_back();
            for (int i = 1; i <= 32767; ++i)
                sets.m_sets.back().push_back(Int(static_cast<uint16_t>(i), i));
            most->Execute(nullptr, &sets, nullptr, nullptr);
            ASSERT_NE(nullptr, most->GetResults()->GetCurrentResult());
            EXPECT_EQ("1;", Drain(*most->GetResults()->GetCurrentResult()));
            most = AutoPtr<IQueryExecutor>();

            EXPECT_EQ("54000 ZEVTooManyParameters", Failure([&] { session.Prepare(markers(32768), false); }));
            EXPECT_EQ("2;", session.Query("select 2"));
        });
}

// A command the protocol client refuses unsent because a message of it would be longer than the
// server takes (here a bound value said to be 2 GiB - 1 bytes) is the driver's refusal, 54000, not
// an error the server reported; the session serves on.
TEST_F(QueryExecutorLiveTest, ACommandTooLongForTheServerIsRefusedUnsentAndTheSessionServesOn)
{
    Checked(
        [&]
        {
            Session session = Open();
            pg_conn* const conn = session.Client().GetPGConn();
            char const one = 1;
            char const* const values[] = {&one};
            int const lengths[] = {INT_MAX};
            int const formats[] = {1};
            ASSERT_EQ(0, PQsendQueryParams(conn, "select $1", 1, nullptr, values, lengths, formats, 0));
            ZEVError const error(conn, false);
            EXPECT_EQ("54000", error.GetSqlState());
            EXPECT_EQ("54000 ZEVNotSent", Failure([&] { error.Raise("ZEVExecuteError"); }));
            std::string const detail = error.GetDetailedErrorMessage().GetAsAnsiString(ENC_UTF_8);
            EXPECT_NE(std::string::npos, detail.find("the server takes at most 1073741822 bytes in one message"))
                << detail;
            EXPECT_EQ("2;", session.Query("select 2"));
            // The next command's errors are the server's again.
            EXPECT_EQ("42601 ZEVExecuteError", Failure([&] { session.Query("selec 3"); }));
        });
}

// An insert of several sets that fails before it is sent (one value cannot be sent) aborted
// nothing, also inside the application's transaction: its sets run one by one, and only the set
// with that value fails.
TEST_F(QueryExecutorLiveTest, AMultiRowInsertRefusedBeforeSendingRunsItsSetsOneByOneInATransaction)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Query("create temp table m(id int, v text)");
            AutoPtr<IQueryExecutor> insert = session.Prepare("insert into m values (?, ?)", true);
            session.Query("begin");
            FakeParameterSets sets;
            AddSet(sets, Int(1, 1), Text(2, "a"));
            AddSet(sets, Int(1, 2), Text(2, std::string("b\0c", 3)));
            AddSet(sets, Int(1, 3), Text(2, "d"));
            FakeStatuses statuses(3);
            RecordingListener listener;
            insert->Execute(&listener, &sets, nullptr, &statuses);
            EXPECT_EQ((std::vector<DAZParamSetStatus>{DAZ_PARAMSET_SUCCESS, DAZ_PARAMSET_ERROR, DAZ_PARAMSET_SUCCESS}),
                      statuses.m_statuses);
            EXPECT_EQ("1|a;3|d;", session.Query("select * from m order by id"));
            session.Query("commit");
        });
}

// The session's cursor name is the statement's as it stands at each preparation: a name the
// application changes between two preparations of the same text is the one the next one uses.
TEST_F(QueryExecutorLiveTest, EachPreparationNamesTheSessionsCursorAfterTheStatementsCurrentName)
{
    Checked(
        [&]
        {
            Session session = Open();
            AutoPtr<IQueryExecutor> unnamed = session.Prepare("select 1", true);
            unnamed.Attach(nullptr);
            EXPECT_EQ("SQL_CUR" + std::to_string(session.Number()), session.Client().GetCursorName());
            // Each name as UTF-8, whatever came before it.
            char const* const names[] = {"first", "zw\xC3\xB6lf", "first", "SQL_CUR99"};
            for (char const* const name : names)
            {
                SCOPED_TRACE(name);
                session.m_statement->NotifyCursorNameChange(kadro_wstring(reinterpret_cast<unsigned char const*>(name),
                                                                          static_cast<int>(strlen(name)), ENC_UTF_8));
                AutoPtr<IQueryExecutor> select = session.Prepare("select 1", true);
                EXPECT_EQ(std::string(name), session.Client().GetCursorName());
            }
        });
}

// A text the server prepares is prepared under "PGODBCStmt-" and the connection's next statement
// number, a name of its own for every preparation; a direct text prepares nothing.
TEST_F(QueryExecutorLiveTest, EachPreparedTextHasAServerStatementNameOfItsOwnAndADirectOneNone)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Query("create temp table named(id int)");
            std::vector<DAZParamSetStatus> statuses;
            auto const run = [&](AutoPtr<IQueryExecutor>& io_executor)
            { dynamic_cast<ZEVQueryExecutor&>(*io_executor).Execute(std::vector<ZEVParameterSet>(), statuses); };
            AutoPtr<IQueryExecutor> direct = session.Prepare("insert into named values (1)", true);
            run(direct);
            EXPECT_TRUE(session.Client().GetPreparedStatements().empty());
            AutoPtr<IQueryExecutor> first = session.Prepare("insert into named values (2)", false);
            run(first);
            AutoPtr<IQueryExecutor> second = session.Prepare("insert into named values (3)", false);
            run(second);
            std::set<std::string> const names = session.Client().GetPreparedStatements();
            ASSERT_EQ(2u, names.size());
            for (std::string const& name : names)
            {
                SCOPED_TRACE(name);
                ASSERT_EQ(0u, name.find("PGODBCStmt-"));
                std::string const number = name.substr(11);
                EXPECT_FALSE(number.empty());
                EXPECT_EQ(std::string::npos, number.find_first_not_of("0123456789"));
            }
            EXPECT_EQ("1;2;3;", session.Query("select id from named order by id"));
        });
}

// A prepared query with markers is parsed at its first execution with the bound values' types,
// unless its description is asked for first; either way it is parsed once and kept on the session
// under its name: an execution binds and executes it while its values' types are the ones it was
// parsed with, and one with other types prepares it again (pg_prepared_statements shows the types
// and, in its plan counts, every execution of the one statement). It is closed with its executor.
TEST_F(QueryExecutorLiveTest, APreparedTextIsParsedOnceAndRunsAsPreparedWhileItsTypesHold)
{
    Checked(
        [&]
        {
            Session session = Open();
            std::string const kept = "select parameter_types::text || ' ' || (generic_plans + custom_plans) from "
                                     "pg_prepared_statements where name like 'PGODBCStmt-%'";
            AutoPtr<IQueryExecutor> select = session.Prepare("select ? as v", false);
            EXPECT_TRUE(select->IsDescriptionDeferred());
            EXPECT_EQ("", session.Query(kept));
            // Its columns asked for: described, the server choosing the type.
            ASSERT_NE(nullptr, select->GetPrepareMetadata());
            EXPECT_FALSE(select->IsDescriptionDeferred());
            EXPECT_EQ("{text} 0;", session.Query(kept));
            auto const run = [&](std::unique_ptr<FakeParameterSource> in_value)
            {
                FakeParameterSets sets;
                AddSet(sets, std::move(in_value));
                select->Execute(nullptr, &sets, nullptr, nullptr);
                IResult* const rows = select->GetResults()->GetCurrentResult();
                return (nullptr == rows) ? std::string("no result") : Drain(*rows);
            };
            // Text goes untyped: the statement of the preparation serves it.
            EXPECT_EQ("a;", run(Text(1, "a")));
            EXPECT_EQ("{text} 1;", session.Query(kept));
            // A float goes typed, and text does not hold it: prepared again once, then executed as it
            // stands (an integer's digits the text statement holds as they are).
            auto const dual = [&](double in_value)
            { return FakeParameterSource::Value(SQL_DOUBLE, 1, Typed<double>(SQL_DOUBLE, in_value)); };
            EXPECT_EQ("1.5;", run(dual(1.5)));
            EXPECT_EQ("2.5;", run(dual(2.5)));
            EXPECT_EQ("{\"double precision\"} 2;", session.Query(kept));
            select = AutoPtr<IQueryExecutor>();
            EXPECT_EQ("", session.Query(kept));
            EXPECT_TRUE(session.Client().GetPreparedStatements().empty());

            // Not described first: the first execution parses it with the integer's type, once.
            select = session.Prepare("select ? as v", false);
            EXPECT_EQ("7;", run(Int(1, 7)));
            EXPECT_EQ("8;", run(Int(1, 8)));
            EXPECT_EQ("{integer} 2;", session.Query(kept));
            ASSERT_NE(nullptr, select->GetPrepareMetadata());
            EXPECT_EQ(1u, select->GetPrepareMetadata()->GetColumnCount());
            EXPECT_EQ("{integer} 2;", session.Query(kept));
        });
}

// Values whose types change from one execution to the next (pyodbc binds an int below 2^31 as
// INTEGER and above as BIGINT, None as a NULL, a Decimal as NUMERIC) keep the statement the server
// holds: a NULL never parses it again, a value its parameter takes without loss goes in that type
// (an integer into numeric, float8 or text, a float into numeric, a date into a timestamp), and a
// Parse takes a type that holds both, so an alternation settles after at most one.
// pg_prepared_statements shows the statement's types and how often that one statement ran. Every
// value arrives exact: a float4 into float8 is the float4's own number (0.1f, not 0.1).
TEST_F(QueryExecutorLiveTest, ValuesOfChangingTypesKeepTheStatementAndArriveExact)
{
    using Make = std::function<std::unique_ptr<FakeParameterSource>()>;
    Make const max4 = [&] { return FakeParameterSource::Value(SQL_INTEGER, 1, Integer(INT32_MAX)); };
    Make const over4 = [&]
    { return FakeParameterSource::Value(SQL_BIGINT, 1, Typed<int64_t>(SQL_BIGINT, int64_t(INT32_MAX) + 1)); };
    Make const min8 = [&] { return FakeParameterSource::Value(SQL_BIGINT, 1, Typed<int64_t>(SQL_BIGINT, INT64_MIN)); };
    Make const five8 = [&] { return FakeParameterSource::Value(SQL_BIGINT, 1, Typed<int64_t>(SQL_BIGINT, 5)); };
    Make const five4 = [&] { return FakeParameterSource::Value(SQL_INTEGER, 1, Integer(5)); };
    Make const null = [&] { return Null(1); };
    Make const single = [&] { return FakeParameterSource::Value(SQL_REAL, 1, Typed<float>(SQL_REAL, 0.1f)); };
    Make const dual = [&] { return FakeParameterSource::Value(SQL_DOUBLE, 1, Typed<double>(SQL_DOUBLE, 0.1)); };
    Make const word = [&] { return Text(1, "abc"); };
    Make const ten4 = [&] { return FakeParameterSource::Value(SQL_INTEGER, 1, Integer(10)); };
    auto const exact = [&](char const* in_text)
    {
        return FakeParameterSource::Value(
            SQL_NUMERIC, 1,
            Typed<TDWExactNumericType>(SQL_NUMERIC, TDWExactNumericType(in_text, strlen(in_text), true)));
    };
    Make const tenHalf = [&] { return exact("10.50"); };
    Make const over4Exact = [&] { return exact("2147483648"); };
    Make const tenHalf8 = [&] { return FakeParameterSource::Value(SQL_DOUBLE, 1, Typed<double>(SQL_DOUBLE, 10.5)); };
    Make const half8 = [&] { return FakeParameterSource::Value(SQL_DOUBLE, 1, Typed<double>(SQL_DOUBLE, 1.5)); };
    Make const beyond8 = [&]
    { return FakeParameterSource::Value(SQL_BIGINT, 1, Typed<int64_t>(SQL_BIGINT, (int64_t(1) << 53) + 1)); };
    Make const leapDay = [&]
    {
        TDWDate day;
        day.m_year = 2024;
        day.m_month = 2;
        day.m_day = 29;
        return FakeParameterSource::Value(SQL_TYPE_DATE, 1, Typed<TDWDate>(SQL_TYPE_DATE, day));
    };
    Make const leapMorning = [&]
    {
        return FakeParameterSource::Value(
            SQL_TYPE_TIMESTAMP, 1,
            Typed<TDWTimestamp>(SQL_TYPE_TIMESTAMP, TDWTimestamp("2024-02-29 10:30:00", 19, true)));
    };
    struct Step
    {
        Make const& m_value;
        char const* m_rows;
    };
    struct Case
    {
        char const* m_name;
        char const* m_text;
        std::vector<Step> m_steps;
        /// The statement's types and the executions of that one statement, after the steps: with
        /// the text described at its preparation, and parsed at its first execution.
        char const* m_kept;
        char const* m_keptDeferred;
    };
    Case const cases[] = {
        {"int and bigint on a bigint column",
         "select v from big where id = ?",
         {{max4, "max4;"}, {over4, "over4;"}, {max4, "max4;"}, {min8, "min8;"}, {over4, "over4;"}},
         "{bigint} 5",
         "{bigint} 4"},
        {"int and NULL on a bigint column",
         "select v from big where id = ?",
         {{max4, "max4;"}, {null, ""}, {max4, "max4;"}, {null, ""}},
         "{bigint} 4",
         "{integer} 4"},
        {"int, bigint and NULL where the server chose text: text holds their digits; parsed with the int, one "
         "Parse for the wider type",
         "select ?",
         {{max4, "2147483647;"},
          {over4, "2147483648;"},
          {max4, "2147483647;"},
          {null, "<null>;"},
          {min8, "-9223372036854775808;"}},
         "{text} 5",
         "{bigint} 4"},
        {"float4 into a float8 column: the float4's number",
         "select v from dual where x = ?",
         {{dual, "double;"}, {single, "single;"}, {dual, "double;"}, {single, "single;"}},
         "{\"double precision\"} 4",
         "{\"double precision\"} 4"},
        {"bigint into int4 does not fit: parsed again as bigint, and int4 fits that",
         "select v from small where id = ?",
         {{five8, "five;"}, {over4, ""}, {five4, "five;"}},
         "{bigint} 3",
         "{bigint} 3"},
        {"text into an int4 statement does not fit: parsed again, the server typing it",
         "select ?",
         {{five4, "5;"}, {word, "abc;"}},
         "{text} 2",
         "{text} 1"},
        {"int and numeric on a numeric key: numeric holds the int",
         "select v from num where n = ?",
         {{ten4, "ten;"}, {tenHalf, "tenhalf;"}, {ten4, "ten;"}, {tenHalf, "tenhalf;"}},
         "{numeric} 4",
         "{numeric} 3"},
        {"numeric and float8 on a numeric key: numeric holds the float's number",
         "select v from num where n = ?",
         {{tenHalf, "tenhalf;"}, {tenHalf8, "tenhalf;"}, {tenHalf, "tenhalf;"}, {tenHalf8, "tenhalf;"}},
         "{numeric} 4",
         "{numeric} 4"},
        {"int and numeric on a bigint key: one Parse for numeric",
         "select v from big where id = ?",
         {{max4, "max4;"}, {over4Exact, "over4;"}, {max4, "max4;"}, {over4Exact, "over4;"}},
         "{numeric} 3",
         "{numeric} 3"},
        {"int and float8 where the server chose text: one Parse for float8",
         "select ?",
         {{five4, "5;"}, {half8, "1.5;"}, {five4, "5;"}, {half8, "1.5;"}},
         "{\"double precision\"} 3",
         "{\"double precision\"} 3"},
        {"int and text where the server chose text",
         "select ?",
         {{five4, "5;"}, {word, "abc;"}, {five4, "5;"}, {word, "abc;"}},
         "{text} 4",
         "{text} 3"},
        {"an int8 no double holds and a float8: numeric holds both",
         "select ?",
         {{beyond8, "9007199254740993;"}, {half8, "1.5;"}, {beyond8, "9007199254740993;"}, {half8, "1.5;"}},
         "{numeric} 2",
         "{numeric} 3"},
        {"date and timestamp on a timestamp key: a date is its midnight",
         "select v from stamp where t = ?",
         {{leapDay, "leap;"}, {leapMorning, "morning;"}, {leapDay, "leap;"}, {leapMorning, "morning;"}},
         "{\"timestamp without time zone\"} 4",
         "{\"timestamp without time zone\"} 3"},
    };
    for (Case const& c : cases)
    {
        for (bool const described : {true, false})
        {
            SCOPED_TRACE(std::string(c.m_name) + (described ? ", described first" : ", parsed at the first execution"));
            Checked(
                [&]
                {
                    Session session = Open();
                    session.Query("create temp table big(id bigint, v text)");
                    session.Query("insert into big values (2147483647, 'max4'), (2147483648, 'over4'), "
                                  "(-9223372036854775808, 'min8')");
                    session.Query("create temp table small(id int, v text)");
                    session.Query("insert into small values (5, 'five')");
                    session.Query("create temp table dual(x float8, v text)");
                    session.Query("insert into dual values (0.1::float4::float8, 'single'), (0.1::float8, 'double')");
                    session.Query("create temp table num(n numeric(12, 2), v text)");
                    session.Query("insert into num values (10, 'ten'), (10.5, 'tenhalf')");
                    session.Query("create temp table stamp(t timestamp, v text)");
                    session.Query("insert into stamp values ('2024-02-29', 'leap'), ('2024-02-29 10:30', 'morning')");
                    AutoPtr<IQueryExecutor> select = session.Prepare(c.m_text, false);
                    if (described)
                    {
                        select->GetPrepareMetadata();
                    }
                    for (std::size_t n = 0; n < c.m_steps.size(); ++n)
                    {
                        FakeParameterSets sets;
                        AddSet(sets, c.m_steps[n].m_value());
                        select->Execute(nullptr, &sets, nullptr, nullptr);
                        IResult* const rows = select->GetResults()->GetCurrentResult();
                        ASSERT_NE(nullptr, rows) << n;
                        EXPECT_EQ(c.m_steps[n].m_rows, Drain(*rows)) << n;
                    }
                    EXPECT_EQ(std::string(described ? c.m_kept : c.m_keptDeferred) + ";",
                              session.Query("select parameter_types::text || ' ' || (generic_plans + custom_plans) "
                                            "from pg_prepared_statements where name like 'PGODBCStmt-%'"));
                });
        }
    }
}

// The kept statement outlives a failed transaction. After DDL that changes its result type the
// server refuses it (0A000): outside a transaction it is parsed again and runs; inside one the
// refusal stands, but the statement is forgotten, so the next transaction's execution parses it
// again and runs (and so does every later one).
TEST_F(QueryExecutorLiveTest, AKeptStatementOutlivesAFailedTransactionAndFollowsDdl)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Query("create temp table shape(a int)");
            session.Query("insert into shape values (1)");
            AutoPtr<IQueryExecutor> select = session.Prepare("select * from shape", false);
            auto const run = [&]
            {
                std::string rows = "no result";
                std::string const failure = Failure(
                    [&]
                    {
                        select->Execute(nullptr, nullptr, nullptr, nullptr);
                        IResult* const current = select->GetResults()->GetCurrentResult();
                        if (nullptr != current)
                            rows = Drain(*current);
                    });
                return ("no error" == failure) ? rows : failure;
            };
            std::string const executions =
                "select generic_plans + custom_plans from pg_prepared_statements where name like 'PGODBCStmt-%'";
            EXPECT_EQ("1;", run());
            session.Query("begin");
            EXPECT_EQ("22012 ZEVExecuteError", Failure([&] { session.Query("select 1/0"); }));
            session.Query("rollback");
            EXPECT_EQ("1;", run());
            EXPECT_EQ("2;", session.Query(executions));

            session.Query("alter table shape add column b int default 2");
            EXPECT_EQ("1|2;", run());
            session.Query("alter table shape drop column b");
            session.Query("begin");
            EXPECT_EQ("0A000 ZEVKeptStatementRefusedInTransaction", run());
            session.Query("rollback");
            for (int transaction = 0; transaction < 2; ++transaction)
            {
                session.Query("begin");
                EXPECT_EQ("1;", run()) << transaction;
                session.Query("rollback");
            }
            EXPECT_EQ("1;", run());
        });
}

// Only the server's refusal of a kept statement's Bind runs it again: the same codes raised by the
// statement's own work (a procedure that commits its insert and then raises 26000 or 0A000, one
// that raises only on its first run, a function that takes a sequence's next value first) stand as
// the execution's error, and the work was done once.
TEST_F(QueryExecutorLiveTest, AKeptStatementWhoseOwnWorkRaisesARefusalsCodeRunsOnce)
{
    struct Case
    {
        char const* m_text;
        char const* m_failure;
        // Counts the work done: once is 1.
        char const* m_done;
    };
    char const* const inserts = "select count(*) from work_log";
    char const* const values = "select last_value from work_seq";
    Case const cases[] = {
        {"call pg_temp.work('26000', 0)", "26000 ZEVExecuteError", inserts},
        {"call pg_temp.work('0A000', 0)", "0A000 ZEVExecuteError", inserts},
        {"call pg_temp.work('26000', 1)", "26000 ZEVExecuteError", inserts},
        {"select pg_temp.taken('26000')", "26000 ZEVExecuteError", values},
        {"select pg_temp.taken('0A000')", "0A000 ZEVExecuteError", values},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.m_text);
        Checked(
            [&]
            {
                Session session = Open();
                session.Query("create temp table work_log(a int)");
                session.Query("create temp sequence work_seq");
                // Raises after its committed insert, every time or (in_upto 1) only on the first.
                session.Query("create procedure pg_temp.work(in_code text, in_upto int) language plpgsql as $$ "
                              "begin insert into work_log values (1); commit; if in_upto = 0 or (select count(*) "
                              "from work_log) <= in_upto then raise exception 'own work' using errcode = in_code; "
                              "end if; end $$");
                session.Query("create function pg_temp.taken(in_code text) returns int language plpgsql as $$ "
                              "begin perform nextval('work_seq'); raise exception 'own work' using errcode = "
                              "in_code; end $$");
                AutoPtr<IQueryExecutor> executor = session.Prepare(c.m_text, false);
                EXPECT_EQ(c.m_failure, Failure([&] { executor->Execute(nullptr, nullptr, nullptr, nullptr); }));
                EXPECT_EQ("1;", session.Query(c.m_done));
            });
    }
}

// Every road that keeps a statement (SQLPrepare's with and without rows, an INSERT array's, a
// catalog call's) forgets it when the session no longer holds it. After the application's
// DEALLOCATE or DISCARD ALL through the driver (its command tag tells) the very first execution
// runs, inside a transaction too. After a reset sent past the driver (as a connection pooler's),
// outside a transaction the refused execution parses again and runs; inside one the refusal (26000)
// stands and the next transaction's first execution runs.
TEST_F(QueryExecutorLiveTest, EveryRoadForgetsAKeptStatementTheSessionNoLongerHolds)
{
    struct Road
    {
        char const* m_name;
        char const* m_text;
    };
    // The catalog road has no text: a primary-keys call.
    Road const roads[] = {{"prepared, no rows", "insert into reset values (1)"},
                          {"prepared, rows", "select count(*) > 0 from reset"},
                          {"array", "insert into reset values (?)"},
                          {"catalog", nullptr}};
    struct Reset
    {
        char const* m_name;
        bool m_seen;
    };
    Reset const resets[] = {{"deallocate all", true},
                            {"discard all", true},
                            {"deallocate each", true},
                            {"deallocate all", false},
                            {"discard all", false}};
    for (Road const& road : roads)
    {
        for (Reset const& reset : resets)
        {
            for (bool const inTransaction : {false, true})
            {
                SCOPED_TRACE(std::string(road.m_name) + ", " + reset.m_name + (reset.m_seen ? "" : " unseen") +
                             (inTransaction ? ", in a transaction" : ""));
                Checked(
                    [&]
                    {
                        Session session = Open();
                        // The table is made again after each reset below: no notice that it is there.
                        session.Query("set client_min_messages = warning");
                        session.Query("create temp table reset(a int)");
                        AutoPtr<IQueryExecutor> executor;
                        if (nullptr != road.m_text)
                            executor = session.Prepare(road.m_text, false);
                        auto const run = [&]
                        {
                            return Failure(
                                [&]
                                {
                                    if (executor.IsNull())
                                    {
                                        std::unique_ptr<IResult> keys(session.m_engine->MakeNewMetadataResult(
                                            DAZ_PRIMARY_KEYS_METADATA,
                                            {Variant(kadro_wstring()), Variant(kadro_wstring("pg_catalog")),
                                             Variant(kadro_wstring("pg_class"))},
                                            kadro_wstring("\\"), kadro_wstring("\""), false));
                                        int rows = 0;
                                        while (keys->Move(DAZ_DIR_NEXT, 0))
                                            ++rows;
                                        EXPECT_EQ(1, rows) << "pg_class's primary key, oid";
                                        return;
                                    }
                                    FakeParameterSets sets;
                                    if (0 != executor->GetNumParams())
                                    {
                                        AddSet(sets, Int(1, 1));
                                        AddSet(sets, Int(1, 2));
                                    }
                                    executor->Execute(nullptr, &sets, nullptr, nullptr);
                                });
                        };
                        ASSERT_EQ("no error", run());
                        std::string sql = reset.m_name;
                        if (std::string("deallocate each") == reset.m_name)
                        {
                            // Each of the session's statements by its own name.
                            sql = session.Query("select string_agg(format('deallocate %I', name), ';') from "
                                                "pg_prepared_statements");
                            ASSERT_FALSE(sql.empty());
                            sql.pop_back();
                        }
                        if (reset.m_seen)
                            session.Query(sql);
                        else
                            PQclear(PQexec(session.Client().GetPGConn(), sql.c_str()));
                        ASSERT_EQ("", session.Query("select name from pg_prepared_statements"));
                        // DISCARD ALL drops temporary tables too.
                        session.Query("create temp table if not exists reset(a int)");
                        if (inTransaction)
                            session.Query("begin");
                        EXPECT_EQ((reset.m_seen || !inTransaction) ? "no error"
                                                                   : "26000 ZEVKeptStatementRefusedInTransaction",
                                  run());
                        if (inTransaction)
                        {
                            session.Query("rollback");
                            session.Query("begin");
                            EXPECT_EQ("no error", run());
                            EXPECT_EQ("no error", run());
                            session.Query("rollback");
                        }
                        EXPECT_EQ("no error", run());
                    });
            }
        }
    }
}

// After a reset the driver saw, a kept statement is parsed again once, by the first execution after
// it: the later ones run that statement, as the server's count of its plans shows.
TEST_F(QueryExecutorLiveTest, AfterAResetAKeptStatementIsParsedAgainOnce)
{
    for (char const* const text : {"insert into again values (1)", "select count(*) from again"})
    {
        SCOPED_TRACE(text);
        Checked(
            [&]
            {
                Session session = Open();
                session.Query("create temp table again(a int)");
                AutoPtr<IQueryExecutor> executor = session.Prepare(text, false);
                auto const run = [&]
                { return Failure([&] { executor->Execute(nullptr, nullptr, nullptr, nullptr); }); };
                EXPECT_EQ("no error", run());
                session.Query("deallocate all");
                for (int execution = 0; execution < 4; ++execution)
                    EXPECT_EQ("no error", run()) << execution;
                EXPECT_EQ("4;", session.Query("select generic_plans + custom_plans from pg_prepared_statements "
                                              "where name like 'PGODBCStmt-%'"));
            });
    }
}

// Statements of one connection on two threads at once: each makes and lets go of prepared
// statements (each closed on the session, while the other may own it), and one runs INSERT arrays
// too, whose statements the session keeps and finds again. Both kinds of record are the
// session's: every execution on either thread comes out whole.
TEST_F(QueryExecutorLiveTest, KeptStatementsAreMadeAndLetGoOnTwoThreadsOfOneConnectionAtOnce)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Query("create temp table shared_rows(a int)");
            std::unique_ptr<ZEVStatement> other(static_cast<ZEVStatement*>(session.m_connection->CreateStatement()));
            session.Client().GiveBack(session.Number());
            int const rounds = 50;
            std::string arrays = "no error";
            KadroTest::BoundedThread inserting(
                [&]
                {
                    AutoPtr<IDataEngine> engine = other->CreateDataEngine();
                    for (int round = 0; (round < rounds) && ("no error" == arrays); ++round)
                    {
                        arrays = Failure(
                            [&]
                            {
                                AutoPtr<IQueryExecutor> insert =
                                    engine->Prepare(kadro_wstring("insert into shared_rows values (?)"));
                                FakeParameterSets sets;
                                AddSet(sets, Int(1, round));
                                AddSet(sets, Int(1, round));
                                insert->Execute(nullptr, &sets, nullptr, nullptr);
                                AutoPtr<IQueryExecutor> select =
                                    engine->Prepare(kadro_wstring("select count(*) > 0 from shared_rows"));
                                select->Execute(nullptr, nullptr, nullptr, nullptr);
                            });
                    }
                });
            std::string prepared = "no error";
            for (int round = 0; (round < rounds) && ("no error" == prepared); ++round)
            {
                std::string rows;
                prepared = Failure(
                    [&]
                    {
                        AutoPtr<IQueryExecutor> select = session.Prepare("select " + std::to_string(round), false);
                        select->Execute(nullptr, nullptr, nullptr, nullptr);
                        IResult* const result = select->GetResults()->GetCurrentResult();
                        rows = (nullptr == result) ? std::string("no result") : Drain(*result);
                    });
                EXPECT_EQ(std::to_string(round) + ";", rows);
            }
            inserting.Join();
            EXPECT_EQ("no error", prepared);
            EXPECT_EQ("no error", arrays);
            EXPECT_EQ(std::to_string(2 * rounds) + ";", session.Query("select count(*) from shared_rows"));
        });
}

// A kept statement's result object serves its next executions: each reads as a new result set
// would, from its first row, under its own row limit, with the columns of its own description
// (DDL makes the server refuse the kept statement, and the driver parses it again), and the object
// kept between them holds no rows. The columns' identity stays while the very column objects serve
// again, and only then.
TEST_F(QueryExecutorLiveTest, AKeptStatementsResultServesItsNextExecutionAsANewOneWould)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Query("create temp table shape(a int)");
            session.Query("insert into shape values (1), (2), (3)");
            AutoPtr<IQueryExecutor> select = session.Prepare("select * from shape order by 1 limit ?", false);
            // The last execution's columns: their identity and type metadata objects.
            uint64_t identity = 0;
            std::vector<SqlTypeMetadata*> metadata;
            bool sameColumns = false;
            auto const run = [&](int32_t in_limit)
            {
                FakeParameterSets sets;
                AddSet(sets, Int(1, in_limit));
                select->Execute(nullptr, &sets, nullptr, nullptr);
                IResult* const result = select->GetResults()->GetCurrentResult();
                std::string text;
                IColumns* const columns = result->GetSelectColumns();
                std::vector<SqlTypeMetadata*> objects;
                for (uint16_t c = 0; c < columns->GetColumnCount(); ++c)
                {
                    objects.push_back(columns->GetColumn(c)->GetMetadata());
                }
                uint64_t const now = result->GetColumnsIdentity();
                EXPECT_NE(0u, now);
                sameColumns = (now == identity);
                if (sameColumns)
                {
                    EXPECT_EQ(metadata, objects) << "the same identity names the same objects";
                }
                identity = now;
                metadata = objects;
                for (uint16_t c = 0; c < columns->GetColumnCount(); ++c)
                {
                    kadro_wstring name;
                    columns->GetColumn(c)->GetName(name);
                    text += name.GetAsAnsiString(ENC_UTF_8) + " " +
                            std::to_string(columns->GetColumn(c)->GetMetadata()->GetSqlType()) + ", ";
                }
                uint64_t count = 0;
                result->GetRowCount(count);
                text += std::to_string(count) + ": " + Drain(*result);
                // Marked as needed here: the next execution starts with no column marked.
                EXPECT_FALSE(result->GetDataNeeded(0));
                result->SetDataNeeded(0, true);
                return text;
            };
            auto const limitRows = [&](uint32_t in_rows) {
                session.m_statement->SetProperty(DAZ_STMT_MAX_ROWS,
                                                 AttributeData::MakeNewUIntNativeAttributeData(in_rows));
            };
            enum Columns
            {
                NEW,
                SAME,
                EITHER
            };
            struct Step
            {
                char const* change;
                int32_t limit;
                char const* expected;
                Columns columns;
            } const steps[] = {
                {"", 3, "a 4, 3: 1;2;3;", NEW},
                {"", 2, "a 4, 2: 1;2;", SAME},
                {"", 3, "a 4, 3: 1;2;3;", SAME},
                {"max rows 1", 3, "a 4, 3: 1;", EITHER},
                {"max rows 0", 3, "a 4, 3: 1;2;3;", EITHER},
                {"alter table shape rename column a to c", 3, "c 4, 3: 1;2;3;", NEW},
                {"alter table shape alter column c type bigint", 2, "c -5, 2: 1;2;", NEW},
                {"alter table shape add column b int default 7", 1, "c -5, b 4, 1: 1|7;", NEW},
                {"", 2, "c -5, b 4, 2: 1|7;2|7;", SAME},
            };
            for (Step const& step : steps)
            {
                std::string const change = step.change;
                if (0 == change.compare(0, 9, "max rows "))
                    limitRows(static_cast<uint32_t>(std::stoul(change.substr(9))));
                else if (!change.empty())
                    session.Query(change);
                EXPECT_EQ(step.expected, run(step.limit)) << change;
                if (EITHER != step.columns)
                {
                    EXPECT_EQ(SAME == step.columns, sameColumns) << change;
                }
            }

            // Cleared, the list keeps the object without its rows, and it serves again.
            auto* const results = static_cast<ZEVResults*>(select->GetResults());
            results->Clear();
            ASSERT_NE(nullptr, results->Spare());
            EXPECT_EQ(nullptr, results->Spare()->GetServerResult());
            EXPECT_EQ("c -5, b 4, 3: 1|7;2|7;3|7;", run(3));
            EXPECT_TRUE(sameColumns);
            EXPECT_EQ(nullptr, results->Spare());
        });
}

// A kept statement let go while another statement owns the session (its streamed rows on the
// wire) is not closed under that statement's feet, which reads on undisturbed; the session's next
// command, a query as well as a Parse, carries the Close ahead of its own messages. The other
// statement's own kept statement stays.
TEST_F(QueryExecutorLiveTest, AKeptStatementLetGoWhileAnotherOwnsTheSessionIsClosedLater)
{
    Checked(
        [&]
        {
            Session session = Open({{"SingleRowMode", "1"}});
            std::string const count = "select count(*) from pg_prepared_statements";
            AutoPtr<IQueryExecutor> own = session.Prepare("select 1 as own", false);
            std::unique_ptr<ZEVStatement> other(static_cast<ZEVStatement*>(session.m_connection->CreateStatement()));
            session.Client().GiveBack(session.Number());
            AutoPtr<IDataEngine> engine = other->CreateDataEngine();
            AutoPtr<IQueryExecutor> theirs = engine->Prepare(kadro_wstring("select 2 as theirs"));
            EXPECT_EQ(2u, session.Client().GetPreparedStatements().size());
            // The first statement streams its rows; the other one lets its statement go meanwhile.
            session.Client().SendQuery("select generate_series(1, 3)", session.Number());
            std::unique_ptr<ZEVResultSet> rows(session.Client().GetNextResult(session.Number()));
            theirs = AutoPtr<IQueryExecutor>();
            EXPECT_EQ("1;2;3;", rows ? Drain(*rows) : std::string("no result"));
            rows.reset();
            // The count's own query carries the Close first.
            EXPECT_EQ("1;", session.Query(count));
            AutoPtr<IQueryExecutor> next = session.Prepare("select 3 as next", false);
            EXPECT_EQ("2;", session.Query(count));
            own->Execute(nullptr, nullptr, nullptr, nullptr);
            IResult* const ownRows = own->GetResults()->GetCurrentResult();
            EXPECT_EQ("1;", (nullptr == ownRows) ? std::string("no result") : Drain(*ownRows));
        });
}

// A cell is read into whatever value the caller made: the driver's own values carry the text, a
// plain value gets the number parsed into it. Which kind a value is, is remembered across results,
// and neither kind may be taken for the other on a later result.
TEST_F(QueryExecutorLiveTest, PlainAndTextCarryingValuesReadTheSameCellOnEveryResult)
{
    Checked(
        [&]
        {
            Session session = Open();
            SqlDataFactory plainFactory;
            ZEVSqlDataFactory driverFactory;
            for (int round = 0; round < 2; ++round)
            {
                SCOPED_TRACE("result " + std::to_string(round + 1));
                session.Client().DiscardPendingResults(session.Number());
                session.Client().SendQuery("select 42, -7", session.Number());
                std::unique_ptr<ZEVResultSet> result(session.Client().GetNextResult(session.Number()));
                ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
                for (uint16_t column : {uint16_t(0), uint16_t(1)})
                {
                    SqlTypeMetadata* const metadata = result->GetSelectColumns()->GetColumn(column)->GetMetadata();
                    ASSERT_EQ(TDW_SQL_SINTEGER, metadata->GetTDWType());
                    int32_t const expected = (0 == column) ? 42 : -7;
                    // Each kind of value first on one result and second on the other.
                    SqlDataFactory* const order[2][3] = {{&plainFactory, &driverFactory, &plainFactory},
                                                         {&driverFactory, &plainFactory, &driverFactory}};
                    for (SqlDataFactory* factory : order[round])
                    {
                        std::unique_ptr<SqlData> value(factory->CreateNewSqlData(metadata));
                        result->RetrieveData(column, value.get(), 0, RETRIEVE_ALL_DATA);
                        ASSERT_FALSE(value->IsNull());
                        EXPECT_EQ(expected, *static_cast<int32_t*>(value->GetBuffer()))
                            << ((factory == &plainFactory) ? "plain value" : "driver's value");
                    }
                }
                result.reset();
                session.Client().DiscardPendingResults(session.Number());
            }
        });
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

// A query with markers first described after it ran is described as the server reads its text
// (the marker an int column's), unnamed: the statement its execution parsed with the bound bigint
// stays, and the next execution runs it without a Parse. While the statement's own rows still
// stream (SingleRowMode) the description is refused, and every row is still read.
TEST_F(QueryExecutorLiveTest, ADescriptionAfterAnExecutionLeavesTheExecutionsStatement)
{
    for (Values const& mode : {Values{}, Values{{"SingleRowMode", "1"}}})
    {
        SCOPED_TRACE(mode.empty() ? "in memory" : "single row");
        Checked(
            [&]
            {
                Session session = Open(mode);
                session.Query("create temp table small(id int, v text)");
                session.Query("insert into small values (5, 'five')");
                auto const kept = [&]
                {
                    std::string const text =
                        session.Query("select parameter_types::text || ' ' || (generic_plans + custom_plans) from "
                                      "pg_prepared_statements where name like 'PGODBCStmt-%'");
                    // Nothing of this statement streams now.
                    session.Client().GiveBack(session.Number());
                    return text;
                };
                AutoPtr<IQueryExecutor> select = session.Prepare("select v from small where id = ?", false);
                auto const run = [&]
                {
                    FakeParameterSets sets;
                    AddSet(sets, FakeParameterSource::Value(SQL_BIGINT, 1, Typed<int64_t>(SQL_BIGINT, 5)));
                    select->Execute(nullptr, &sets, nullptr, nullptr);
                    return select->GetResults()->GetCurrentResult();
                };
                IResult* rows = run();
                ASSERT_NE(nullptr, rows);
                if (!mode.empty())
                {
                    EXPECT_EQ("HY010 ZEVDescribeWhileResultOpen", Failure([&] { select->GetPrepareMetadata(); }));
                    EXPECT_TRUE(select->IsDescriptionDeferred());
                }
                EXPECT_EQ("five;", Drain(*rows));
                EXPECT_EQ("{bigint} 1;", kept());

                IColumns* const columns = select->GetPrepareMetadata();
                ASSERT_NE(nullptr, columns);
                EXPECT_EQ(1, columns->GetColumnCount());
                EXPECT_FALSE(select->IsDescriptionDeferred());
                EXPECT_EQ(std::vector<Oid>{23}, static_cast<ZEVQueryExecutor&>(*select).GetDescribedParamTypes());
                FakeParameterManager manager;
                select->PopulateParameters(&manager);
                ASSERT_EQ(1u, manager.m_parameters.size());
                EXPECT_EQ(SQL_INTEGER, manager.m_parameters[1]->m_sqlType);
                EXPECT_EQ("{bigint} 1;", kept());

                rows = run();
                ASSERT_NE(nullptr, rows);
                EXPECT_EQ("five;", Drain(*rows));
                EXPECT_EQ("{bigint} 2;", kept());
                // The description stays the preparation's, whatever ran since.
                EXPECT_EQ(columns, select->GetPrepareMetadata());
            });
    }
}
