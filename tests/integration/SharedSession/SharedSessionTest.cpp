// Statements of one connection sharing its server session, each on a thread of its own, through
// unixODBC (a C program, odbc_shared, which also loads the driver directly, and under unixODBC calls
// the driver's own SQLCancel where a cancel may overlap the statement's calls) and pyodbc: a catalog
// call ended by its query time-out or by SQLCancel gives the session back at once; a statement
// waiting for the session ends at SQLCancel (HY008) and at its query time-out (HYT00), not when the
// connection is disconnected; a cancel of one statement ends no other statement's command; and a
// command of the connection never runs inside another statement's transaction.

#include "TestSupport.h"
#include "TestWatchdog.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace KadroTest;

namespace
{
    // Every test ends within this bound or fails by name: each run of a program has a bound, but a
    // test of several runs could pass the runner's time-out, which names no test.
    bool const s_watched = KadroTest::WatchEveryTest(std::chrono::seconds(600));

    long Milliseconds(const CommandResult& in_run, const std::string& in_key)
    {
        const std::string value = OutputValue(in_run, in_key + "_ms");
        return value.empty() ? -1 : std::stol(value);
    }

    class SharedSessionTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            ASSERT_TRUE(pg.HasStandin());
            m_odbc.AddDsn("KadroShared",
                          {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()), "Database=" + pg.Database(),
                           "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()});
        }

        static std::string Connection(const std::string& in_settings = std::string())
        {
            return "DSN=KadroShared;UID=scram_user;PWD=scram-pass;" + in_settings;
        }

        /// A user that may make tables.
        static std::string Admin(const std::string& in_settings = std::string())
        {
            return "DSN=KadroShared;UID=kadro_admin;PWD=admin-pass;" + in_settings;
        }

        /// The settings that connect to the database of its own of a scenario that locks the
        /// warehouse's system views: the lock holds up no catalog read of another test.
        static std::string OwnDatabase(const std::string& in_scenario)
        {
            return "Database=" + PgServer::Shared().LockDatabase(in_scenario) + ";";
        }

        /// odbc_shared through unixODBC.
        CommandResult Run(const std::string& in_connection, const std::string& in_scenario,
                          const std::string& in_argument = std::string()) const
        {
            std::vector<std::string> argv = {KADRO_ODBC_SHARED, "libodbc.so.2", in_connection, in_scenario};
            if (!in_argument.empty())
                argv.push_back(in_argument);
            return RunCommand(argv, m_odbc.UnixOdbcEnv());
        }

        /// odbc_shared with the driver loaded directly: no driver manager touches a handle's records
        /// under the driver's feet when SQLCancel of another thread overlaps a call (unixODBC clears
        /// them without a lock), nor frees a handle under a call that is still returning.
        CommandResult RunDirect(const std::string& in_settings, const std::string& in_scenario) const
        {
            const PgServer& pg = PgServer::Shared();
            const std::string direct =
                "DRIVER={Velmar Talvenor};SERVER=localhost;PORT=" + std::to_string(pg.StandinPort()) +
                ";DATABASE=" + pg.Database() + ";SSLMODE=verify-full;SSLCertPath=" + pg.CaFile() +
                ";UID=scram_user;PWD=scram-pass;" + in_settings;
            // Empty ini files for the installer library, never the system's.
            const std::vector<std::string> env = {"ODBCSYSINI=" + m_dir.Path(), "ODBCINI=" + m_dir.Path() + "/odbc.ini",
                                                  "HOME=" + m_dir.Path()};
            return RunCommand({KADRO_ODBC_SHARED, DriverLibraryPath(), direct, in_scenario}, env);
        }

        CommandResult RunPyodbc(const std::string& in_scenario, const std::string& in_connection,
                                const std::string& in_argument = std::string()) const
        {
            std::vector<std::string> env = m_odbc.UnixOdbcEnv();
            for (const std::string& entry : HostProgramEnv())
                env.push_back(entry);
            std::vector<std::string> argv = {PYTHON, KADRO_PYODBC_SHARED, in_scenario, in_connection};
            if (!in_argument.empty())
                argv.push_back(in_argument);
            return RunCommand(argv, env);
        }

        OdbcRegistration m_odbc;
        TempDir m_dir;
    };

    // The streaming modes, in which an open result holds the session.
    const char* const STREAMING[] = {"SingleRowMode=1", "UseDeclareFetch=1;Fetch=2"};

    // What another statement waits behind: a statement running (its call holds the connection), or
    // an open result of a streaming mode, one row of three read; and the rows the holder has left
    // once the waiting statement has ended.
    struct Holder
    {
        const char* settings;
        const char* kind;
        const char* rest;
    };
    const Holder HOLDERS[] = {{"", "sleep", "0"}, {STREAMING[0], "stream", "2"}, {STREAMING[1], "stream", "2"}};
}

// SQLTables waiting for a lock ends at its query time-out (HYT00) and at SQLCancel (HY008); with the
// failed statement still open, another statement runs at once, on the same thread (no HY014) and on
// another one (no wait); afterwards the failed statement serves on.
TEST_F(SharedSessionTest, ACatalogCallEndedByItsTimeOutOrACancelGivesTheSessionBack)
{
    const std::string own = OwnDatabase("catalogend");
    const CommandResult run = Run(Connection(own), "catalogend", Admin(own));
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("", OutputValue(run, "stuck")) << run.output;
    for (const auto& round : {std::make_pair("timeout", "HYT00"), std::make_pair("cancel", "HY008")})
    {
        SCOPED_TRACE(round.first);
        const std::string name = round.first;
        EXPECT_EQ("-1", OutputValue(run, name)) << run.output;
        EXPECT_EQ(round.second, FirstStateAfter(run, name)) << run.output;
        EXPECT_EQ("0", OutputValue(run, name + "_thread")) << run.output;
        EXPECT_EQ("43", OutputValue(run, name + "_threadvalue")) << run.output;
    }
    // The time-out's round ran on the thread of the test: the same thread is not refused (HY014).
    EXPECT_EQ("0", OutputValue(run, "timeout_here")) << run.output;
    EXPECT_EQ("42", OutputValue(run, "timeout_herevalue")) << run.output;
    EXPECT_EQ("1", OutputValue(run, "waiting_cancel")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "tables")) << run.output;
    EXPECT_EQ("100", OutputValue(run, "tablesend")) << run.output;
}

// A statement waiting while another one uses the connection, SQLExecDirect and SQLTables alike,
// ends at SQLCancel with HY008 and at a query time-out of one second with HYT00: behind a running
// statement (in the default mode) and behind an open streamed result (in the streaming modes). The
// holder is not disturbed (its stream reads on), and the connection serves on. A cancel that comes
// after the call has returned, before its thread reads the records, leaves them: the call never
// answers SQL_ERROR without its record. (The program cancels through the driver's own SQLCancel:
// unixODBC's clears and frees the statement's records without a lock.)
TEST_F(SharedSessionTest, AWaitForTheSessionEndsAtACancelAndAtTheQueryTimeOut)
{
    for (const Holder& holder : HOLDERS)
    {
        SCOPED_TRACE(holder.settings);
        const CommandResult run = Run(Connection(holder.settings), "waitend", holder.kind);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("", OutputValue(run, "stuck")) << run.output;
        for (const std::string round : {"execcancel", "exectimeout", "tablescancel", "tablestimeout"})
        {
            SCOPED_TRACE(round);
            const bool timeout = std::string::npos != round.find("timeout");
            EXPECT_EQ("-1", OutputValue(run, round)) << run.output;
            EXPECT_EQ(timeout ? "HYT00" : "HY008", FirstStateAfter(run, round)) << run.output;
            if (timeout)
            {
                EXPECT_GE(Milliseconds(run, round), 900) << run.output;
            }
            EXPECT_LE(Milliseconds(run, round), 3000) << run.output;
            EXPECT_EQ("0", OutputValue(run, round + "_late")) << run.output;
            EXPECT_EQ(holder.rest, OutputValue(run, round + "_rest")) << run.output;
        }
        EXPECT_EQ("7", OutputValue(run, "aftervalue")) << run.output;
    }
}

// SQLDisconnect while a statement of another thread waits for the session behind an open streamed
// result (seen waiting: a probe finds the connection lock held): the waiting call is a call under
// way, so the disconnect answers HY010 at once and leaves it waiting; once the stream is read to
// its end the waiting statement runs, and then the disconnect goes ahead.
TEST_F(SharedSessionTest, ADisconnectAnswersHY010AtOnceWhileAStatementWaitsForTheSession)
{
    for (const char* mode : STREAMING)
    {
        SCOPED_TRACE(mode);
        for (const bool direct : {true, false})
        {
            SCOPED_TRACE(direct ? "driver" : "unixODBC");
            const CommandResult run =
                direct ? RunDirect(mode, "waitdisconnect") : Run(Connection(mode), "waitdisconnect");
            ASSERT_EQ(0, run.exitCode) << run.output;
            EXPECT_EQ("1", OutputValue(run, "held")) << run.output;
            EXPECT_EQ("", OutputValue(run, "stuck")) << run.output;
            EXPECT_EQ("1", OutputValue(run, "queued")) << run.output;
            EXPECT_EQ("-1", OutputValue(run, "disconnect")) << run.output;
            EXPECT_EQ("HY010", FirstStateAfter(run, "disconnect")) << run.output;
            EXPECT_LE(Milliseconds(run, "disconnect"), 2000) << run.output;
            EXPECT_EQ("1", OutputValue(run, "waiting_after_disconnect")) << run.output;
            EXPECT_EQ("2", OutputValue(run, "rest")) << run.output;
            EXPECT_EQ("0", OutputValue(run, "waiting")) << run.output;
            EXPECT_EQ("7", OutputValue(run, "waitingvalue")) << run.output;
            EXPECT_EQ("0", OutputValue(run, "disconnectagain")) << run.output;
        }
    }
}

// Statement A cancelled every 20 ms while statement B of the same connection runs 300 short
// queries: the cancels reach A, and none of B's queries fails; the driver loaded directly and through
// unixODBC (cancelled by the driver's own SQLCancel there).
TEST_F(SharedSessionTest, ACancelOfOneStatementEndsNoOtherStatementsCommand)
{
    for (const bool direct : {true, false})
    {
        SCOPED_TRACE(direct ? "driver" : "unixODBC");
        const CommandResult run = direct ? RunDirect("", "crosscancel") : Run(Connection(), "crosscancel");
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("300", OutputValue(run, "other_ran")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "other_failed")) << run.output;
        EXPECT_GT(std::stol(OutputValue(run, "cancels")), 0) << run.output;
        EXPECT_GT(std::stol(OutputValue(run, "cancelled_ran")), 0) << run.output;
    }
}

// A cancel that came while the statement was idle is withdrawn by its next call, also by one that
// has to wait for the connection lock: SQLExecDirect behind another thread's running pg_sleep waits
// (seen asleep) and, once the sleep ends, runs; it does not end with HY008. (pyodbc closes the
// statement first, which withdraws the cancel earlier.)
TEST_F(SharedSessionTest, AnEarlierCancelIsWithdrawnByACallThatWaitsForTheConnection)
{
    const CommandResult run = RunDirect("", "cancelbefore");
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("", OutputValue(run, "stuck")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "cancel")) << run.output;
    EXPECT_EQ("1", OutputValue(run, "held")) << run.output;
    EXPECT_EQ("1", OutputValue(run, "asleep")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "pending")) << run.output;
    EXPECT_EQ("11", OutputValue(run, "pendingvalue")) << run.output;
}

// A prepared statement keeps what it executes with from one SQLExecute to the next, and still
// claims the session for each execution and gives it back as an execution does: in the mode that
// holds results, at once; in a streaming mode, once its rows are read to their end or at
// SQLCloseCursor or SQLFreeStmt(SQL_CLOSE), so another statement of the same thread is refused
// with HY014 only while the result is open, and the next execution claims the session again.
TEST_F(SharedSessionTest, APreparedStatementClaimsTheSessionForEachExecutionAndGivesItBack)
{
    struct Mode
    {
        const char* settings;
        const char* during;
    };
    for (const Mode& mode : {Mode{"", "ok"}, Mode{STREAMING[0], "HY014"}, Mode{STREAMING[1], "HY014"}})
    {
        SCOPED_TRACE(mode.settings);
        const CommandResult run = Run(Connection(mode.settings), "preparedturns");
        ASSERT_EQ(0, run.exitCode) << run.output;
        for (int round = 1; round <= 3; ++round)
        {
            const std::string n = std::to_string(round);
            EXPECT_EQ("0", OutputValue(run, "execute" + n)) << run.output;
            EXPECT_EQ(std::to_string(round - 2), OutputValue(run, "first" + n)) << run.output;
            EXPECT_EQ((3 == round) ? "ok" : mode.during, OutputValue(run, "during" + n)) << run.output;
            EXPECT_EQ("0", OutputValue(run, "close" + n)) << run.output;
            EXPECT_EQ("ok", OutputValue(run, "after" + n)) << run.output;
        }
        EXPECT_EQ("3", OutputValue(run, "rows3")) << run.output;
    }
}

// Through pyodbc: a cursor whose tables() ended at its time-out or at cancel() leaves the session to
// other cursors at once; a cursor waiting behind a running statement or an open streamed result ends
// at its time-out. (pyodbc's cancel() is unixODBC's SQLCancel, safe only once and while the call is
// seen waiting in the driver, as the server shows the catalog call's lock wait.)
TEST_F(SharedSessionTest, ThroughPyodbcTheSessionPassesAsItShould)
{
    {
        const std::string own = OwnDatabase("catalogend_pyodbc");
        const CommandResult run = RunPyodbc("catalogend", Connection(own), Admin(own));
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("", OutputValue(run, "stuck")) << run.output;
        EXPECT_EQ("HYT00", OutputValue(run, "timeout")) << run.output;
        EXPECT_EQ("42", OutputValue(run, "timeout_here_value")) << run.output;
        EXPECT_EQ("43", OutputValue(run, "timeout_thread_value")) << run.output;
        EXPECT_EQ("1", OutputValue(run, "waiting_cancel")) << run.output;
        EXPECT_EQ("HY008", OutputValue(run, "cancel")) << run.output;
        EXPECT_EQ("43", OutputValue(run, "cancel_thread_value")) << run.output;
        EXPECT_EQ("ok", OutputValue(run, "tables")) << run.output;
    }
    for (const Holder& holder : HOLDERS)
    {
        SCOPED_TRACE(holder.settings);
        const CommandResult run = RunPyodbc("waitend", Connection(holder.settings), holder.kind);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("", OutputValue(run, "stuck")) << run.output;
        for (const std::string round : {"exectimeout", "tablestimeout"})
        {
            SCOPED_TRACE(round);
            EXPECT_EQ("HYT00", OutputValue(run, round)) << run.output;
            EXPECT_GE(Milliseconds(run, round), 900) << run.output;
            EXPECT_LE(Milliseconds(run, round), 3000) << run.output;
            EXPECT_EQ(holder.rest, OutputValue(run, round + "_rest")) << run.output;
        }
        EXPECT_EQ("7", OutputValue(run, "after")) << run.output;
    }
}

// Statements freed while a stream holds the session leave their closes for the next command, which
// carries them all in its own round trip: the stand-in sees the 300 Closes in the one round trip of
// the next description (SQLPrepare, then SQLNumResultCols: its Parse and Describe with them), which
// succeeds within its query time-out of one second, and none of the freed statements stays on the
// server.
TEST_F(SharedSessionTest, ClosesLeftForLaterTravelInTheRoundTripOfTheNextCommand)
{
    const CommandResult run = Run(Connection(STREAMING[0]), "closeslater");
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("300", OutputValue(run, "prepared")) << run.output;
    EXPECT_EQ("1", OutputValue(run, "held")) << run.output;
    EXPECT_EQ("2", OutputValue(run, "rest")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "prepare")) << run.output;
    EXPECT_EQ("1", OutputValue(run, "kept")) << run.output;
    const std::string backend = OutputValue(run, "backend");
    ASSERT_FALSE(backend.empty()) << run.output;
    const std::vector<std::string> trips = StandinRoundTrips(PgServer::Shared(), backend);
    ASSERT_GE(trips.size(), 3u) << "no round trips of backend " << backend;
    // The stream's query, the preparation with the closes, the count of what stays prepared.
    EXPECT_EQ((std::vector<std::string>{"Q", "C300PDS", "Q"}), std::vector<std::string>(trips.end() - 3, trips.end()))
        << run.output;
}

// A statement freed while a stream holds the session leaves its Close for later, and the next command
// is one of the connection's own: the Close goes ahead of it, in its round trip (a Sync of the
// closes' own, then the simple query), whether it is the application's COMMIT or ROLLBACK or a
// setting of the driver's that goes at once, and the statement is gone from the session.
TEST_F(SharedSessionTest, ClosesLeftForLaterGoAheadOfTheConnectionsOwnCommand)
{
    struct Case
    {
        const char* kind;
        std::vector<std::string> lastTrips;
    };
    // The command with the close, then the next statement's BEGIN (manual commit) and query, then
    // the scenario's last ROLLBACK.
    const Case cases[] = {
        {"commit", {"CSQ", "Q", "Q", "Q"}}, {"rollback", {"CSQ", "Q", "Q", "Q"}}, {"readonly", {"CSQ", "Q"}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        const CommandResult run = Run(Connection(STREAMING[0]), "closesown", c.kind);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("0", OutputValue(run, "prepare")) << run.output;
        EXPECT_EQ("1", OutputValue(run, "held")) << run.output;
        EXPECT_EQ("2", OutputValue(run, "rest")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "command")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "kept")) << run.output;
        const std::string backend = OutputValue(run, "backend");
        ASSERT_FALSE(backend.empty()) << run.output;
        const std::vector<std::string> trips = StandinRoundTrips(PgServer::Shared(), backend);
        ASSERT_GE(trips.size(), c.lastTrips.size()) << "no round trips of backend " << backend;
        EXPECT_EQ(c.lastTrips,
                  std::vector<std::string>(trips.end() - static_cast<std::ptrdiff_t>(c.lastTrips.size()), trips.end()))
            << run.output;
    }
}

// The query time-out bounds the whole of a description asked for before the execution
// (SQLNumResultCols after SQLPrepare): one waiting for a lock, the close of a freed statement riding
// with it, ends at its time-out of one second with HYT00 (not at the session's lock_timeout of
// 20 s); the close went all the same, and the text is described once the lock is gone.
TEST_F(SharedSessionTest, TheQueryTimeOutEndsAPreparationThatWaits)
{
    const std::string own = OwnDatabase("closestimeout");
    const CommandResult run = Run(Connection(own), "closestimeout", Admin(own));
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(PgServer::Shared().LockDatabase("closestimeout"), OutputValue(run, "databasevalue")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "first")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "lock")) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "locked")) << run.output;
    EXPECT_EQ("HYT00", FirstStateAfter(run, "locked")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "kept")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "again")) << run.output;
}

// SQLDisconnect while one statement runs pg_sleep, another waits for the session and a third thread
// reads a held result: refused with HY010 at once, not when the sleep ends; and every refusal
// leaves the statements as they were: no call of the reader finds its handle gone, and its cursor
// closes and the statement runs again.
TEST_F(SharedSessionTest, ADisconnectRefusedWhileCallsAreUnderWayAnswersAtOnceAndTouchesNoStatement)
{
    for (const bool direct : {true, false})
    {
        SCOPED_TRACE(direct ? "driver" : "unixODBC");
        const CommandResult run = direct ? RunDirect("", "busydisconnect") : Run(Connection(), "busydisconnect");
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("0", OutputValue(run, "read")) << run.output;
        EXPECT_EQ("1", OutputValue(run, "held")) << run.output;
        EXPECT_EQ("", OutputValue(run, "stuck")) << run.output;
        EXPECT_EQ("-1", OutputValue(run, "disconnect")) << run.output;
        EXPECT_EQ("HY010", FirstStateAfter(run, "disconnect")) << run.output;
        EXPECT_LE(Milliseconds(run, "disconnect"), 2000) << run.output;
        EXPECT_EQ("20000", OutputValue(run, "reader_rows")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "reader_invalid")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "reader_failed")) << run.output;
        EXPECT_GT(std::stol(OutputValue(run, "attempts")), 0) << run.output;
        EXPECT_EQ(OutputValue(run, "attempts"), OutputValue(run, "refused")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "close")) << run.output;
        EXPECT_EQ("7", OutputValue(run, "againvalue")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "reexec")) << run.output;
    }
}

// A statement run by a thread that has ended (its stream open, one row read) is not taken for the
// statement of a new thread, even one given the ended thread's id: the new thread's statement waits
// for the stream, then runs once it is closed, in both streaming modes, through unixODBC too.
TEST_F(SharedSessionTest, ANewThreadIsNotTakenForTheEndedOwnerOfAStream)
{
    for (const char* mode : STREAMING)
    {
        SCOPED_TRACE(mode);
        for (const bool direct : {true, false})
        {
            SCOPED_TRACE(direct ? "driver" : "unixODBC");
            const CommandResult run = direct ? RunDirect(mode, "reusedthread") : Run(Connection(mode), "reusedthread");
            ASSERT_EQ(0, run.exitCode) << run.output;
            EXPECT_EQ("0", OutputValue(run, "owner")) << run.output;
            EXPECT_EQ("", OutputValue(run, "stuck")) << run.output;
            EXPECT_EQ("1", OutputValue(run, "queued")) << run.output;
            EXPECT_EQ("0", OutputValue(run, "close")) << run.output;
            EXPECT_EQ("0", OutputValue(run, "follower")) << run.output;
        }
    }
}

// A command of the connection from another thread while statement A's result holds the session, in
// autocommit: A's server cursor in the driver's own transaction (UseDeclareFetch) or its stream
// (SingleRowMode). Switched to manual commit, the other thread's INSERT waits for A (its BEGIN goes
// only once A is done, never inside A's transaction); A reads all its rows; the row is the
// application's transaction's: another connection sees none, and SQLEndTran(SQL_ROLLBACK) takes
// it away. SQL_ATTR_ACCESS_MODE read-only set meanwhile answers at once, and holds for the next
// statement although A's rows fail (its transaction rolled back): the INSERT is refused (25006), no
// row is written, and SQLGetInfo still answers read-only.
TEST_F(SharedSessionTest, ACommandOfTheConnectionNeverRunsInsideAnotherStatementsTransaction)
{
    typedef std::vector<std::pair<const char*, const char*>> Facts;
    struct Kind
    {
        const char* name;
        Facts values; // key, value
        Facts states; // step, its first SQLSTATE
    };
    const Kind kinds[] = {
        {"manual",
         {{"create", "0"},
          {"queued", "1"},
          {"arows", "5"},
          {"aend", "100"},
          {"insert", "0"},
          {"seen", "0"},
          {"rollback", "0"},
          {"kept", "0"}},
         {}},
        {"readonly",
         {{"accessmode", "0"}, {"arows", "6"}, {"aend", "-1"}, {"insert", "-1"}, {"kept", "0"}, {"readonlyinfo", "Y"}},
         {{"aend", "22012"}, {"insert", "25006"}}},
    };
    for (const char* mode : STREAMING)
    {
        SCOPED_TRACE(mode);
        for (const Kind& kind : kinds)
        {
            SCOPED_TRACE(kind.name);
            const CommandResult run = Run(Admin(mode), "ownwait", kind.name);
            ASSERT_EQ(0, run.exitCode) << run.output;
            EXPECT_EQ("", OutputValue(run, "stuck")) << run.output;
            for (const auto& fact : kind.values)
                EXPECT_EQ(fact.second, OutputValue(run, fact.first)) << fact.first << "\n" << run.output;
            for (const auto& fact : kind.states)
                EXPECT_EQ(fact.second, FirstStateAfter(run, fact.first)) << fact.first << "\n" << run.output;
        }
    }
}

// Three statements, each on a thread of its own, prepare, bind and execute INSERTs in manual commit
// while a fourth thread ends the transaction again and again (SQLEndTran, or autocommit switched on
// and off): no call waits for good, every INSERT succeeds, and none runs outside a transaction nor
// is lost: after rollbacks alone no row is left, after commits every row is there.
TEST_F(SharedSessionTest, StatementsInsertingWhileAnotherThreadEndsTheTransactionNeverWaitForGood)
{
    for (const auto& kind :
         {std::make_pair("commit", "120"), std::make_pair("rollback", "0"), std::make_pair("autocommit", "120")})
    {
        SCOPED_TRACE(kind.first);
        const CommandResult run = Run(Admin(), "endrace", kind.first);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("", OutputValue(run, "stuck")) << run.output;
        EXPECT_EQ("120", OutputValue(run, "inserted")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "failed")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "endsfailed")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "last")) << run.output;
        EXPECT_EQ(kind.second, OutputValue(run, "rows")) << run.output;
    }
}

// A thread whose streamed result holds the session, while another thread's SQLEndTran waits for
// that session (holding the connection lock), is refused at once (HY014) when it runs another
// statement, instead of waiting behind the commit for good; it reads its result to the end, the
// commit goes through, and the other statement runs.
TEST_F(SharedSessionTest, AThreadHoldingTheSessionIsRefusedRatherThanWaitingBehindACommitWaitingForIt)
{
    for (const char* mode : STREAMING)
    {
        SCOPED_TRACE(mode);
        const CommandResult run = Run(Connection(mode), "endwait");
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("", OutputValue(run, "stuck")) << run.output;
        EXPECT_EQ("1", OutputValue(run, "waiting")) << run.output;
        EXPECT_EQ("-1", OutputValue(run, "other")) << run.output;
        EXPECT_EQ("HY014", FirstStateAfter(run, "other")) << run.output;
        EXPECT_EQ("3", OutputValue(run, "arows")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "again")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "commit")) << run.output;
    }
}

// The same thread asks the connection instead (SQLGetInfo into a short buffer): it answers beside
// the waiting commit with its own truncation warning, and the commit, which ends last, answers
// SQL_SUCCESS with none of that call's records.
TEST_F(SharedSessionTest, ACallBesideAWaitingCommitKeepsItsRecordsOutOfTheCommitsAnswer)
{
    for (const char* mode : STREAMING)
    {
        SCOPED_TRACE(mode);
        const CommandResult run = Run(Connection(mode), "endasks");
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("", OutputValue(run, "stuck")) << run.output;
        EXPECT_EQ("1", OutputValue(run, "waiting")) << run.output;
        EXPECT_EQ("1", OutputValue(run, "other")) << run.output;
        EXPECT_EQ("01004", OutputValue(run, "diag").substr(0, 5)) << run.output;
        EXPECT_EQ("3", OutputValue(run, "arows")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "commit")) << run.output;
        EXPECT_EQ("", OutputValue(run, "commit_state")) << run.output;
    }
}

// A statement's command on the wire (pg_sleep, seen asleep on the server) holds the connection
// lock; another thread's SQLGetInfo, SQLGetConnectAttr (AUTOCOMMIT, CONNECTION_DEAD),
// SQLGetFunctions and SQLNativeSql answer from what the connection knows while the sleep still
// runs, a short buffer's truncation warning their own, in each fetch mode; the cancelled sleep
// answers HY008 and the connection serves on.
TEST_F(SharedSessionTest, AConnectionCallAnswersWhileAnotherThreadsCommandIsOnTheWire)
{
    for (const Holder& mode : HOLDERS)
    {
        SCOPED_TRACE(mode.settings);
        const CommandResult run = Run(Connection(mode.settings), "asksleep");
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("", OutputValue(run, "stuck")) << run.output;
        EXPECT_EQ("1", OutputValue(run, "held")) << run.output;
        EXPECT_EQ("1", OutputValue(run, "answered")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "sleepreturned")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "name")) << run.output;
        EXPECT_EQ("1", OutputValue(run, "shortname")) << run.output;
        EXPECT_EQ("01004", OutputValue(run, "shortname_state")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "autocommit")) << run.output;
        EXPECT_EQ("1", OutputValue(run, "autocommit_value")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "dead")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "dead_value")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "functions")) << run.output;
        EXPECT_EQ("1", OutputValue(run, "fetch_supported")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "native")) << run.output;
        EXPECT_EQ("-1", OutputValue(run, "sleep")) << run.output;
        EXPECT_EQ("HY008", FirstStateAfter(run, "sleep")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "after")) << run.output;
    }
}
