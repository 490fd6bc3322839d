// The flight that parses a kept query and runs it (Close of what stood under its name, Parse, Bind,
// Execute, one round trip): what a failed flight leaves the statement is what the server took of
// it. Against the test PostgreSQL behind the warehouse stand-in, whose pg_prepared_statements shows
// what the session holds.

#include "DriverTestSupport.h"
#include "FakeParameters.h"
#include "LiveResultText.h"

#include "Core/ZEVClient.h"
#include "Core/ZEVStatement.h"
#include "DAZ/DAZStmtPropertyKey.h"
#include "DAZ/IColumns.h"
#include "DAZ/IQueryExecutor.h"
#include "DAZ/IResult.h"
#include "DataEngine/CustomDataTypes/ZEVDataTypes.h"
#include "DataEngine/DUVAdirIriruv.h"
#include "DataEngine/ZEVResultSet.h"
#include "Support/AttributeData.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"

#include <sqlext.h>

#include <memory>
#include <string>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace Kadro::RuvadirERIDIZE;
using namespace DriverTest;

namespace
{
    struct FlightSession : DriverTest::LiveSession
    {
        std::string Query(std::string const& in_sql)
        {
            Client().DiscardPendingResults(Number());
            Client().SendQuery(in_sql, Number());
            std::unique_ptr<ZEVResultSet> result(Client().GetNextResult(Number()));
            std::string const text = (RESULT_SET == result->GetResultType()) ? Drain(*result) : std::string();
            result.reset();
            Client().DiscardPendingResults(Number());
            Client().GiveBack(Number());
            return text;
        }
    };

    class KeptFlightLiveTest : public DriverFixture
    {
    protected:
        KeptFlightLiveTest() : m_server(KadroTest::PgServer::Shared())
        {
            m_metadataFactory.SetSqlDataTypeUtilities(&m_sqlUtilities);
        }

        FlightSession Open()
        {
            return OpenLive<FlightSession>({{"Server", "localhost"},
                                            {"Port", std::to_string(m_server.StandinPort())},
                                            {"UID", "scram_user"},
                                            {"PWD", "scram-pass"},
                                            {"Database", m_server.Database()},
                                            {"SSLCertPath", m_server.CaFile()}});
        }

        /// A value of the SQL type as the C-to-SQL conversion leaves it in the driver's value.
        template <class T>
        std::unique_ptr<FakeParameterSource> Value(int16_t in_sqlType, T in_value)
        {
            m_metadata.emplace_back(m_metadataFactory.CreateNewSqlTypeMetadata(in_sqlType, false, TDW_BUFFER_OWNED));
            ZEVSqlDataFactory factory;
            m_values.emplace_back(factory.CreateNewSqlData(m_metadata.back().get()));
            *static_cast<T*>(m_values.back()->GetBuffer()) = in_value;
            return FakeParameterSource::Value(in_sqlType, 1, m_values.back().get());
        }

        /// Executes with the one value: the rows, or the SQLSTATE raised.
        static std::string Run(IQueryExecutor& io_executor, std::unique_ptr<FakeParameterSource> in_value)
        {
            FakeParameterSets sets;
            sets.m_sets.emplace_back();
            sets.m_sets.back().push_back(std::move(in_value));
            std::string rows = "no result";
            std::string const state = StateOf(
                [&]
                {
                    io_executor.Execute(nullptr, &sets, nullptr, nullptr);
                    IResult* const current = io_executor.GetResults()->GetCurrentResult();
                    if (nullptr != current)
                        rows = Drain(*current);
                });
            return ("no error" == state) ? rows : state;
        }

        KadroTest::PgServer& m_server;
        SqlDataTypeUtilities m_sqlUtilities;
        SqlTypeMetadataFactory m_metadataFactory;
        std::vector<std::unique_ptr<SqlTypeMetadata>> m_metadata;
        std::vector<std::unique_ptr<SqlData>> m_values;
    };

    /// The session's kept statement as "<types> <executions>", and when it was parsed.
    constexpr char KEPT[] = "select parameter_types::text || ' ' || (generic_plans + custom_plans) from "
                            "pg_prepared_statements where name like 'PGODBCStmt-%'";
    constexpr char PARSED_AT[] = "select prepare_time from pg_prepared_statements where name like 'PGODBCStmt-%'";
}

// Refused at its Parse (bigint = date), the flight leaves nothing under the name and the statement's
// types as they were, a description still to come included: asked for its columns, it is described;
// the next execution parses the integer's statement again and runs, also after a refusal that
// followed a statement the server held. Refused at its Bind (text no bigint reads),
// the statement it parsed stands, described, and the next value it takes binds it without a Parse;
// cancelled while it runs, the same.
TEST_F(KeptFlightLiveTest, WhatAFailedFlightLeavesTheStatementIsWhatTheServerTook)
{
    Checked(
        [&]
        {
            FlightSession session = Open();
            session.Query("create temp table flight(id bigint, v text)");
            session.Query("insert into flight values (5, 'five')");
            TDWDate day;
            day.m_year = 2024;
            day.m_month = 2;
            day.m_day = 29;
            AutoPtr<IQueryExecutor> select =
                session.m_engine->Prepare(kadro_wstring("select v from flight where id = ?"));

            EXPECT_EQ("42883", Run(*select, Value(SQL_TYPE_DATE, day)));
            EXPECT_EQ("", session.Query(KEPT));
            EXPECT_TRUE(session.Client().GetPreparedStatements().empty());
            // Still to be described: asked for its columns, the server describes it under the name.
            IColumns* const columns = select->GetPrepareMetadata();
            ASSERT_NE(nullptr, columns);
            EXPECT_EQ(1, columns->GetColumnCount());
            EXPECT_EQ("{bigint} 0;", session.Query(KEPT));
            EXPECT_EQ("five;", Run(*select, Value(SQL_INTEGER, int32_t(5))));
            EXPECT_EQ("{bigint} 1;", session.Query(KEPT));
            select = session.m_engine->Prepare(kadro_wstring("select v from flight where id = ?"));
            EXPECT_EQ("five;", Run(*select, Value(SQL_INTEGER, int32_t(5))));
            EXPECT_EQ("{integer} 1;", session.Query(KEPT));
            // The refused date's Parse leaves the integer's statement standing beside, and the next
            // integer runs in it without a Parse.
            EXPECT_EQ("42883", Run(*select, Value(SQL_TYPE_DATE, day)));
            EXPECT_EQ("{integer} 1;", session.Query(KEPT));
            EXPECT_EQ("five;", Run(*select, Value(SQL_INTEGER, int32_t(5))));
            EXPECT_EQ("{integer} 2;", session.Query(KEPT));

            // Text the integer statement does not take: parsed in one of its own, the server
            // typing it, kept beside the integer's.
            EXPECT_EQ("22P02", Run(*select, FakeParameterSource::Bytes(SQL_VARCHAR, 1, "abc")));
            constexpr char ORDERED[] = "select string_agg(parameter_types::text || ' ' || (generic_plans + "
                                       "custom_plans), ';' order by parameter_types::text) from "
                                       "pg_prepared_statements where name like 'PGODBCStmt-%'";
            EXPECT_EQ("{bigint} 0;{integer} 2;", session.Query(ORDERED));
            EXPECT_EQ(2u, session.Client().GetPreparedStatements().size());
            std::string const parsed = session.Query(PARSED_AT);
            EXPECT_EQ("five;", Run(*select, FakeParameterSource::Bytes(SQL_VARCHAR, 1, "5")));
            EXPECT_EQ("{bigint} 1;{integer} 2;", session.Query(ORDERED));
            EXPECT_EQ(parsed, session.Query(PARSED_AT));

            // Cancelled by the query time-out while it sleeps.
            std::unique_ptr<ZEVStatement> timed(static_cast<ZEVStatement*>(session.m_connection->CreateStatement()));
            timed->SetProperty(DAZ_STMT_QUERY_TIMEOUT, AttributeData::MakeNewUIntNativeAttributeData(1));
            AutoPtr<IDataEngine> engine = timed->CreateDataEngine();
            select = AutoPtr<IQueryExecutor>();
            AutoPtr<IQueryExecutor> sleep = engine->Prepare(kadro_wstring("select v from flight, pg_sleep(?)"));
            EXPECT_EQ("HYT00", Run(*sleep, Value(SQL_DOUBLE, 30.0)));
            // Planned at its Bind, so counted, though cancelled.
            EXPECT_EQ("{\"double precision\"} 1;", session.Query(KEPT));
            std::string const sleeping = session.Query(PARSED_AT);
            EXPECT_EQ("five;", Run(*sleep, Value(SQL_DOUBLE, 0.0)));
            EXPECT_EQ("{\"double precision\"} 2;", session.Query(KEPT));
            EXPECT_EQ(sleeping, session.Query(PARSED_AT));
        });
}
