// The fixture and helpers of the live statement tests: a session on the stand-in in front of the
// test PostgreSQL, and waits on what the server shows instead of sleeps.

#ifndef KADRO_TESTS_RUVADIRERIDIZE_STATEMENTLIVETESTSUPPORT_H
#define KADRO_TESTS_RUVADIRERIDIZE_STATEMENTLIVETESTSUPPORT_H

#include "AllocatedBytes.h"
#include "DriverTestSupport.h"
#include "LiveResultText.h"
#include "ThreadSignal.h"

#include "Core/ZEVAutoNotificationProcessor.h"
#include "Core/ZEVStatement.h"
#include "DAZ/IBulkProcessor.h"
#include "DAZ/IColumn.h"
#include "DAZ/IColumns.h"
#include "DataEngine/DUVAdirIriruv.h"
#include "DataEngine/ZEVBulkConversionPool.h"
#include "DataEngine/ZEVColumnSegment.h"
#include "DataEngine/ZEVResultSet.h"
#include "DriverSupport/DSCharBaseDataType.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/ColumnSegment.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace Kadro::RuvadirERIDIZE;
using namespace DriverTest;

// Named, not anonymous: the fixture is one class in every file of the program, as GoogleTest
// requires of the tests of one suite.
namespace StatementLive
{
    typedef std::vector<std::pair<std::string, std::string>> Values;

    struct Session : DriverTest::LiveSession
    {
        /// Runs the text and drops its results.
        void Exec(std::string const& in_sql)
        {
            Run(in_sql).reset();
            Client().DiscardPendingResults(Number());
        }

        /// The first result of the text as a result set. A result set that holds its rows took
        /// them from the session: the rest of the command is read now, as the executor does, so
        /// the session can take the next one.
        std::unique_ptr<ZEVResultSet> Run(std::string const& in_sql)
        {
            Client().SendQuery(in_sql, Number());
            std::unique_ptr<ZEVResultSet> first(Client().GetNextResult(Number()));
            if (first && Client().HoldsResults() && (nullptr == Client().GetCurrentResult()))
                Client().EndCommand(Number());
            return first;
        }
    };

    class StatementLiveTest : public DriverFixture
    {
    protected:
        StatementLiveTest() : DriverFixture("LogLevel=Trace"), m_server(KadroTest::PgServer::Shared()) {}

        Values Standin(Values const& in_more = {})
        {
            Values values = {{"Server", "localhost"},
                             {"Port", std::to_string(m_server.StandinPort())},
                             {"UID", "scram_user"},
                             {"PWD", "scram-pass"},
                             {"Database", m_server.Database()},
                             {"SSLCertPath", m_server.CaFile()}};
            for (auto const& more : in_more)
                values.push_back(more);
            return values;
        }

        Session Open(Values const& in_more = {}) { return OpenLive<Session>(Standin(in_more)); }

        KadroTest::PgServer& m_server;
    };

    /// Moves to the end of the rows, counting the moves in io_moved: the state of the error that
    /// ended them, or "no error".
    inline std::string StateAtTheEnd(ZEVResultSet& io_result, int& io_moved)
    {
        return StateOf(
            [&]
            {
                while (io_result.Move(DAZ_DIR_NEXT, 0))
                    ++io_moved;
            });
    }

    constexpr char ROWS_250[] =
        "select i, 'r' || i, case when i % 7 = 0 then null else i * 2 end from generate_series(1, 250) i";

    /// Names the session on the server (its application_name), for WaitForServer. A command of the
    /// connection's own claims the session: the session's statement gives it back first.
    inline void NameOnServer(Session& io_session, std::string const& in_name)
    {
        io_session.Client().GiveBack(io_session.Number(), ZEVClient::DROP_UNREAD);
        EXPECT_TRUE(io_session.Client().ExecuteSessionStatement("Test", "set application_name = '" + in_name + "'"));
    }

    /// Whether the server shows, to the watcher's own session, the session named in_name as the
    /// condition (over pg_stat_activity) says.
    inline bool ServerShows(Session& io_watcher, std::string const& in_name, std::string const& in_condition)
    {
        std::unique_ptr<ZEVResultSet> seen = io_watcher.Run(
            "select count(*) from pg_stat_activity where application_name = '" + in_name + "' and " + in_condition);
        std::string const count = seen ? Drain(*seen) : "";
        seen.reset();
        io_watcher.Client().DiscardPendingResults(io_watcher.Number());
        return "1;" == count;
    }

    /// Waits until the server shows it: tests wait for what the server is doing instead of sleeping.
    /// A failure tells what the server showed last.
    inline ::testing::AssertionResult WaitForServer(Session& io_watcher, std::string const& in_name,
                                                    std::string const& in_condition)
    {
        auto const deadline = std::chrono::steady_clock::now() + KadroTest::ThreadSignal::PATIENCE;
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (ServerShows(io_watcher, in_name, in_condition))
                return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::unique_ptr<ZEVResultSet> seen =
            io_watcher.Run("select state, query from pg_stat_activity where application_name = '" + in_name + "'");
        std::string const last = seen ? Drain(*seen) : "";
        seen.reset();
        io_watcher.Client().DiscardPendingResults(io_watcher.Number());
        return ::testing::AssertionFailure() << "the server never showed " << in_condition << "; last: " << last;
    }

    inline std::string Expected250()
    {
        std::string text;
        for (int i = 1; i <= 250; ++i)
            text += std::to_string(i) + "|r" + std::to_string(i) + "|" +
                    ((0 == i % 7) ? std::string("<null>") : std::to_string(i * 2)) + ";";
        return text;
    }
}

using namespace StatementLive;

#endif
