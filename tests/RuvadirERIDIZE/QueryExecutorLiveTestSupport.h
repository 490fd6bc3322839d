// The fixture of the live query executor tests: a session on the stand-in in front of the test
// PostgreSQL, its statements prepared by the driver's data engine and driven the way the ODBC layer
// drives them, and the parameter sources and values they are given.

#ifndef KADRO_TESTS_RUVADIRERIDIZE_QUERYEXECUTORLIVETESTSUPPORT_H
#define KADRO_TESTS_RUVADIRERIDIZE_QUERYEXECUTORLIVETESTSUPPORT_H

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

// Named, not anonymous: the fixture is one class in every file of the program, as GoogleTest
// requires of the tests of one suite.
namespace QueryExecutorLive
{
    typedef std::vector<std::pair<std::string, std::string>> Values;

    inline std::string Failure(std::function<void()> const& in_action)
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

using namespace QueryExecutorLive;

#endif
