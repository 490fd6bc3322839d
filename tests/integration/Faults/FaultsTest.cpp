// The driver against a world that misbehaves, through unixODBC (and some of it through iODBC), run by a small C
// application (odbc_faults): the fault proxy between the driver and the warehouse stand-in freezes, cuts, streams bytes
// at a cancel request or closes during the TLS handshake; a backend is terminated from a second connection; a server of
// the test's own is stopped at once. Each case ends with its SQLSTATE within its limit (+1 s, wall clock measured by
// the application; a send blocked by a frozen peer as the proxy saw it stand, below two limits, since the statement's
// own cost before it is the machine's pace) and the connection, or the next one, works.

#include "FaultProxy.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace KadroTest;

namespace
{
    const char* const UNIXODBC = "libodbc.so.2";
    const char* const IODBC = "libiodbc.so.2";

    using KadroTest::FirstStateAfter;
    using KadroTest::StatesAfter;

    long Milliseconds(const CommandResult& in_run, const std::string& in_step)
    {
        const std::string value = OutputValue(in_run, in_step + "_ms");
        return value.empty() ? -1 : std::stol(value);
    }

    class FaultsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            ASSERT_TRUE(pg.HasStandin());
            m_proxy.reset(new FaultProxy(pg.StandinPort()));
        }

        /// The connection string of an ordinary user through the proxy, or to the port given.
        std::string Connection(int in_port = 0, const std::string& in_settings = std::string()) const
        {
            const PgServer& pg = PgServer::Shared();
            return "Driver=" + m_odbc.DriverName() +
                   ";Server=localhost;Port=" + std::to_string(0 != in_port ? in_port : m_proxy->Port()) +
                   ";Database=" + pg.Database() + ";SSLmode=verify-full;SSLCertPath=" + pg.CaFile() +
                   ";UID=scram_user;PWD=scram-pass" + in_settings;
        }

        /// Runs a scenario through the proxy, whose control port it is given unless other
        /// arguments are, through unixODBC or iODBC.
        CommandResult Run(const std::string& in_scenario, const std::vector<std::string>& in_arguments = {},
                          bool in_iodbc = false) const
        {
            std::vector<std::string> argv = {KADRO_ODBC_FAULTS, in_iodbc ? IODBC : UNIXODBC, Connection(), in_scenario};
            if (in_arguments.empty())
                argv.push_back(std::to_string(m_proxy->ControlPort()));
            argv.insert(argv.end(), in_arguments.begin(), in_arguments.end());
            return RunCommand(argv, in_iodbc ? m_odbc.IodbcEnv() : m_odbc.UnixOdbcEnv());
        }

        OdbcRegistration m_odbc;
        std::unique_ptr<FaultProxy> m_proxy;
    };
}

// pg_sleep(30) with a query time-out of 2 s is cancelled at the limit with HYT00; the statement
// and the connection serve on.
TEST_F(FaultsTest, AQueryTimeOutCancelsTheStatementAtItsLimit)
{
    const CommandResult run = Run("querytimeout");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "execute")) << run.output;
    EXPECT_EQ("HYT00", FirstStateAfter(run, "execute")) << run.output;
    EXPECT_GE(Milliseconds(run, "execute"), 1900) << run.output;
    EXPECT_LE(Milliseconds(run, "execute"), 3000) << run.output;
    EXPECT_EQ("0", OutputValue(run, "again")) << run.output;
    EXPECT_EQ("8", OutputValue(run, "after")) << run.output;
    EXPECT_EQ("1", OutputValue(run, "next")) << run.output;
}

// With the peer frozen (the sockets open, nothing forwarded), a statement too large for the socket
// buffers cannot be sent: the connection time-out ends that wait with HYT01, in words of its own;
// the connection is then gone (08S01 at once) and a new one works.
TEST_F(FaultsTest, AConnectionTimeOutEndsAWaitOnAFrozenPeer)
{
    const CommandResult run = Run("conntimeout");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("1", OutputValue(run, "before")) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "execute")) << run.output;
    EXPECT_EQ("HYT01", FirstStateAfter(run, "execute")) << run.output;
    const std::vector<std::string> diags = OutputValues(run, "diag");
    ASSERT_FALSE(diags.empty()) << run.output;
    EXPECT_NE(std::string::npos, diags.front().find("within the connection time-out")) << run.output;
    EXPECT_EQ(std::string::npos, diags.front().find("The server reported an error")) << run.output;
    // The statement's own cost comes first (it ran unfrozen), then the blocked send's 2 s. That
    // cost is the machine's pace, so the send's wait is read where it stood, at the proxy: it
    // ended at the time-out, not at a second one.
    EXPECT_EQ("0", OutputValue(run, "baseline")) << run.output;
    EXPECT_GE(Milliseconds(run, "execute"), 1900) << run.output;
    EXPECT_GE(Milliseconds(run, "blocked"), 0) << run.output;
    EXPECT_LT(Milliseconds(run, "blocked"), 2 * 2000) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "again")) << run.output;
    EXPECT_EQ("08S01", FirstStateAfter(run, "again")) << run.output;
    EXPECT_LE(Milliseconds(run, "again"), 1000) << run.output;
    EXPECT_EQ("1", OutputValue(run, "next")) << run.output;
}

// Both limits against a frozen peer: the query time-out's cancel cannot reach the server, and
// the connection time-out bounds it and the wait (1 s + 2 s, +1 s).
TEST_F(FaultsTest, AQueryTimeOutOnAFrozenPeerIsBoundedByTheConnectionTimeOut)
{
    const CommandResult run = Run("bothtimeouts");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "execute")) << run.output;
    EXPECT_EQ("HYT01", FirstStateAfter(run, "execute")) << run.output;
    EXPECT_LE(Milliseconds(run, "execute"), 4000) << run.output;
    EXPECT_GE(m_proxy->CancelRequests(), 1);
    EXPECT_EQ("1", OutputValue(run, "next")) << run.output;
}

// A statement longer than the connection time-out runs to its end when it has no query time-out,
// and the connection serves on; with a query time-out it is cancelled at that limit (HYT00, in
// words of its own) and the connection still serves on.
TEST_F(FaultsTest, AStatementLongerThanTheConnectionTimeOutKeepsTheConnection)
{
    const CommandResult run = Run("longquery");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("0", OutputValue(run, "long")) << run.output;
    EXPECT_GE(Milliseconds(run, "long"), 2900) << run.output;
    EXPECT_EQ("6", OutputValue(run, "after")) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "timed")) << run.output;
    EXPECT_EQ("HYT00", FirstStateAfter(run, "timed")) << run.output;
    const std::string message = OutputValue(run, "diag");
    EXPECT_NE(std::string::npos, message.find("query time-out")) << run.output;
    EXPECT_EQ(std::string::npos, message.find("The server reported an error")) << run.output;
    EXPECT_GE(Milliseconds(run, "timed"), 900) << run.output;
    EXPECT_LE(Milliseconds(run, "timed"), 2500) << run.output;
    EXPECT_EQ("7", OutputValue(run, "again")) << run.output;
}

// A stall shorter than the connection time-out is waited out: the statement succeeds, late, and
// the connection serves on.
TEST_F(FaultsTest, AStallShorterThanTheConnectionTimeOutIsWaitedOut)
{
    const CommandResult run = Run("stall");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("0", OutputValue(run, "execute")) << run.output;
    EXPECT_GE(Milliseconds(run, "execute"), 1400) << run.output;
    EXPECT_LE(Milliseconds(run, "execute"), 3000) << run.output;
    EXPECT_EQ("6", OutputValue(run, "after")) << run.output;
}

// A rollback on a frozen peer ends at the connection time-out too.
TEST_F(FaultsTest, ARollbackOnAFrozenPeerEndsAtTheConnectionTimeOut)
{
    const CommandResult run = Run("endtran");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "endtran")) << run.output;
    const std::string state = FirstStateAfter(run, "endtran");
    EXPECT_TRUE("HYT01" == state || "08S01" == state) << run.output;
    EXPECT_LE(Milliseconds(run, "endtran"), 3000) << run.output;
    EXPECT_EQ("1", OutputValue(run, "next")) << run.output;
}

// A cancel request whose socket gets bytes for ever ends within the connect time-out (2 s).
TEST_F(FaultsTest, ACancelAnsweredWithEndlessBytesEndsWithinTheConnectTimeOut)
{
    const CommandResult run = Run("cancelstream");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("1", OutputValue(run, "sleeping")) << run.output;
    EXPECT_GE(m_proxy->CancelRequests(), 1);
    EXPECT_GE(Milliseconds(run, "cancel"), 0) << run.output;
    EXPECT_LE(Milliseconds(run, "cancel"), 3000) << run.output;
    EXPECT_EQ("9", OutputValue(run, "after")) << run.output;
    EXPECT_EQ("1", OutputValue(run, "next")) << run.output;
}

// A peer that accepts and never answers: the connect ends at the login time-out, and without
// one at the driver's default (15 s).
TEST_F(FaultsTest, AConnectToASilentPeerEndsAtTheLoginTimeOut)
{
    FaultProxy silent(PgServer::Shared().StandinPort());
    silent.Freeze();
    struct Case
    {
        const char* seconds;
        long least;
        long most;
    };
    for (const Case& c : {Case{"2", 1000, 3000}, Case{"0", 14000, 16000}})
    {
        const CommandResult run = Run("login", {c.seconds, Connection(silent.Port())});
        EXPECT_EQ("-1", OutputValue(run, "connect")) << c.seconds << run.output;
        EXPECT_FALSE(FirstStateAfter(run, "connect").empty()) << run.output;
        EXPECT_GE(Milliseconds(run, "connect"), c.least) << c.seconds << run.output;
        EXPECT_LE(Milliseconds(run, "connect"), c.most) << c.seconds << run.output;
    }
}

// The same limits as a pyodbc application sets them: timeout= of connect against a silent peer,
// Connection.timeout (pyodbc sets both the query and the connection time-out from it, the query
// time-out on the cursors made afterwards) against a long statement, which is cancelled with HYT00
// while the connection serves on, and against one of a cursor made before, which runs to its end.
// In manual-commit mode the cancel aborts the transaction: the message says to roll it back, the
// next statement is refused (25P02) until that is done, and then runs.
TEST_F(FaultsTest, PyodbcTimeOutsEndAtTheirLimits)
{
    FaultProxy silent(PgServer::Shared().StandinPort());
    silent.Freeze();
    std::vector<std::string> env = m_odbc.UnixOdbcEnv();
    for (const std::string& entry : HostProgramEnv())
        env.push_back(entry);
    const CommandResult run = RunCommand({PYTHON, KADRO_PYODBC_TIMEOUTS, Connection(), Connection(silent.Port())}, env);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("08S01", OutputValue(run, "silent")) << run.output;
    // pyodbc tries the connect twice (its wide form, then its narrow one): each attempt ends
    // within the login time-out.
    ASSERT_GE(silent.Connections(), 1);
    EXPECT_LE(Milliseconds(run, "silent"), 3000L * silent.Connections()) << silent.Connections() << "\n" << run.output;
    EXPECT_EQ("HYT00", OutputValue(run, "sleep")) << run.output;
    const std::string sleepMessage = OutputValue(run, "sleep_message");
    EXPECT_NE(std::string::npos, sleepMessage.find("query time-out")) << run.output;
    EXPECT_EQ(std::string::npos, sleepMessage.find("The server reported an error")) << run.output;
    EXPECT_GE(Milliseconds(run, "sleep"), 1900) << run.output;
    EXPECT_LE(Milliseconds(run, "sleep"), 3000) << run.output;
    EXPECT_EQ("5", OutputValue(run, "after")) << run.output;
    // A cursor made before Connection.timeout has no query time-out: its 3-second statement runs
    // to its end, and the connection serves on.
    EXPECT_EQ("finished", OutputValue(run, "long")) << run.output;
    EXPECT_GE(Milliseconds(run, "long"), 2900) << run.output;
    EXPECT_EQ("8", OutputValue(run, "afterlong")) << run.output;
    EXPECT_EQ("HYT00", OutputValue(run, "manual")) << run.output;
    EXPECT_NE(std::string::npos, OutputValue(run, "manual_message").find("must be rolled back")) << run.output;
    EXPECT_EQ("25P02", OutputValue(run, "inaborted")) << run.output;
    EXPECT_EQ("6", OutputValue(run, "rolledback")) << run.output;
}

// A connection closed during its TLS handshake fails at once; the next connect works.
TEST_F(FaultsTest, AConnectClosedDuringTheTlsHandshakeFailsAndTheNextWorks)
{
    const CommandResult run = Run("tlsclose");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "connect")) << run.output;
    EXPECT_EQ("08S01", FirstStateAfter(run, "connect")) << run.output;
    EXPECT_LE(Milliseconds(run, "connect"), 3000) << run.output;
    EXPECT_EQ("0", OutputValue(run, "reconnect")) << run.output;
    EXPECT_EQ("1", OutputValue(run, "next")) << run.output;
}

// A connection cut in the middle of a result: the fetch fails with 08S01, delivers no invented
// rows, and a new connection works.
TEST_F(FaultsTest, AConnectionCutDuringAResultFailsTheFetch)
{
    const CommandResult run = Run("cut");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "fetch")) << run.output;
    EXPECT_EQ("08S01", FirstStateAfter(run, "fetch")) << run.output;
    EXPECT_LT(std::stol(OutputValue(run, "rows")), 2000) << run.output;
    EXPECT_LE(Milliseconds(run, "failed"), 3000) << run.output;
    EXPECT_EQ("1", OutputValue(run, "next")) << run.output;
}

// A backend terminated from a second connection: the next statement fails and says the link is
// gone; a new connection works.
TEST_F(FaultsTest, ATerminatedBackendFailsTheNextStatement)
{
    const CommandResult run = Run("terminate");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("1", OutputValue(run, "terminated")) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "execute")) << run.output;
    const std::string state = FirstStateAfter(run, "execute");
    EXPECT_TRUE("08S01" == state || "57P01" == state) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "again")) << run.output;
    EXPECT_EQ("08S01", FirstStateAfter(run, "again")) << run.output;
    EXPECT_EQ("1", OutputValue(run, "next")) << run.output;
}

// The server of the test's own stopped at once during a session: the next statement fails
// promptly, with the link reported gone.
TEST_F(FaultsTest, AServerStoppedAtOnceFailsTheNextStatement)
{
    PgServerOptions options;
    options.standin = true;
    PgServer own(options);
    FaultProxy proxy(own.StandinPort());
    proxy.OnCommand("pg-stop", [&own] { own.StopImmediately(); });
    const std::string connection = "Driver=" + m_odbc.DriverName() +
                                   ";Server=localhost;Port=" + std::to_string(proxy.Port()) +
                                   ";Database=" + own.Database() + ";SSLmode=verify-full;SSLCertPath=" + own.CaFile() +
                                   ";UID=scram_user;PWD=scram-pass";
    const CommandResult run =
        RunCommand({KADRO_ODBC_FAULTS, UNIXODBC, connection, "serverstop", std::to_string(proxy.ControlPort())},
                   m_odbc.UnixOdbcEnv());
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("1", OutputValue(run, "before")) << run.output;
    EXPECT_EQ("-1", OutputValue(run, "execute")) << run.output;
    const std::string state = FirstStateAfter(run, "execute");
    EXPECT_TRUE("08S01" == state || "57P01" == state) << run.output;
    EXPECT_LE(Milliseconds(run, "execute"), 3000) << run.output;
}

// The same faults through iODBC end the same way: a query time-out, a frozen peer, a cut in the
// middle of a result and a terminated backend each end with their SQLSTATE within the limit, and
// the next connection works.
TEST_F(FaultsTest, ThroughIodbcTheFaultsEndWithTheirStates)
{
    struct Case
    {
        const char* scenario;
        const char* step;  // the call that fails
        const char* state; // its first record's SQLSTATE
        const char* other; // or this one
        const char* timed; // the step whose milliseconds are bounded
        long most;
    };
    // The blocked send's wait as the proxy saw it, without the statement's own cost before it.
    for (const Case& c : {Case{"querytimeout", "execute", "HYT00", "HYT00", "execute", 3000},
                          Case{"conntimeout", "execute", "HYT01", "HYT01", "blocked", 2 * 2000},
                          Case{"cut", "fetch", "08S01", "08S01", "failed", 3000},
                          Case{"terminate", "execute", "08S01", "57P01", "execute", 3000}})
    {
        m_proxy.reset(new FaultProxy(PgServer::Shared().StandinPort()));
        const CommandResult run = Run(c.scenario, {}, true);
        EXPECT_EQ(0, run.exitCode) << c.scenario << "\n" << run.output;
        EXPECT_EQ("-1", OutputValue(run, c.step)) << c.scenario << "\n" << run.output;
        const std::string state = FirstStateAfter(run, c.step);
        EXPECT_TRUE(c.state == state || c.other == state) << c.scenario << "\n" << run.output;
        EXPECT_GE(Milliseconds(run, c.timed), 0) << c.scenario << "\n" << run.output;
        EXPECT_LE(Milliseconds(run, c.timed), c.most) << c.scenario << "\n" << run.output;
        EXPECT_EQ("1", OutputValue(run, "next")) << c.scenario << "\n" << run.output;
    }
}

// SQLCancel that returned success is not lost, in every retrieval mode: with a cursor open and
// nothing running, the next fetch fails (HY008 from the driver; unixODBC itself closes the
// cursor on such a cancel and answers HY010), and so do the cursor's later ones; during a fast
// fetch loop on another thread, the loop ends with HY008 before the rows run out. The statement
// and the connection serve on.
TEST_F(FaultsTest, ACancelDuringFetchingEndsTheFetchesWithHY008)
{
    TempDir dir; // empty ini files for the driver loaded without a driver manager
    const std::vector<std::string> directEnv = {"ODBCSYSINI=" + dir.Path(), "ODBCINI=" + dir.Path() + "/odbc.ini",
                                                "HOME=" + dir.Path()};
    const PgServer& pg = PgServer::Shared();
    const std::string direct = "DRIVER={Velmar Talvenor};SERVER=localhost;PORT=" + std::to_string(m_proxy->Port()) +
                               ";DATABASE=" + pg.Database() + ";SSLMODE=verify-full;SSLCertPath=" + pg.CaFile() +
                               ";UID=scram_user;PWD=scram-pass";
    for (const bool throughManager : {false, true})
    {
        for (const char* settings : {"", ";SingleRowMode=1", ";UseDeclareFetch=1;Fetch=50"})
        {
            const std::string where = std::string(throughManager ? "unixODBC" : "driver") + settings + "\n";
            const CommandResult run = throughManager
                                          ? RunCommand({KADRO_ODBC_FAULTS, UNIXODBC, Connection(0, settings),
                                                        "fetchcancel", std::to_string(m_proxy->ControlPort())},
                                                       m_odbc.UnixOdbcEnv())
                                          : RunCommand({KADRO_ODBC_FAULTS, DriverLibraryPath(), direct + settings,
                                                        "fetchcancel", std::to_string(m_proxy->ControlPort())},
                                                       directEnv);
            EXPECT_EQ(0, run.exitCode) << where << run.output;
            EXPECT_EQ("0", OutputValue(run, "first")) << where << run.output;
            EXPECT_EQ("0", OutputValue(run, "idlecancel")) << where << run.output;
            EXPECT_EQ("-1", OutputValue(run, "afteridle")) << where << run.output;
            EXPECT_EQ(throughManager ? "HY010" : "HY008", FirstStateAfter(run, "afteridle")) << where << run.output;
            EXPECT_EQ("-1", OutputValue(run, "stillcancelled")) << where << run.output;
            EXPECT_EQ("4", OutputValue(run, "between")) << where << run.output;
            EXPECT_EQ("0", OutputValue(run, "busycancel")) << where << run.output;
            EXPECT_EQ("-1", OutputValue(run, "loopend")) << where << run.output;
            // A cancel that lands between two of the loop's fetches is an idle one to unixODBC, too.
            const std::string loopEnd = FirstStateAfter(run, "loopend");
            EXPECT_TRUE("HY008" == loopEnd || (throughManager && "HY010" == loopEnd)) << where << run.output;
            const std::string rows = OutputValue(run, "rows");
            const std::string before = OutputValue(run, "rowsbefore");
            const std::string atCancel = OutputValue(run, "rowsatcancel");
            ASSERT_FALSE(rows.empty() || before.empty() || atCancel.empty()) << where << run.output;
            EXPECT_GE(std::stol(before), 1000) << where << run.output;
            // The fetch under way when the cancel came, or else the first one after it, ends the
            // loop: no row is fetched once SQLCancel has returned (the one counted just as it
            // returned aside).
            EXPECT_GE(std::stol(rows), std::stol(before)) << where << run.output;
            EXPECT_LE(std::stol(rows), std::stol(atCancel) + 1) << where << run.output;
            EXPECT_EQ("5", OutputValue(run, "after")) << where << run.output;
            EXPECT_EQ("1", OutputValue(run, "next")) << where << run.output;
        }
    }
}

// A process that ends while its threads are inside the driver ends normally, never aborting: a
// statement holding its session in a sleep with cancelled catalog calls waiting for that session,
// a statement waiting for a lock, calls running and cancelled, a statement on a frozen peer. The
// driver is loaded directly, so that a sanitizer sees all of it, also closed (dlclose) before the
// exit, and through unixODBC; each run several times, as the fault showed in some runs only.
TEST_F(FaultsTest, AProcessEndingWithCallsInsideTheDriverEndsNormally)
{
    TempDir dir; // empty ini files for the driver loaded without a driver manager
    const std::vector<std::string> directEnv = {"ODBCSYSINI=" + dir.Path(), "ODBCINI=" + dir.Path() + "/odbc.ini",
                                                "HOME=" + dir.Path()};
    const PgServer& pg = PgServer::Shared();
    const std::string settings = ";DATABASE=" + pg.Database() + ";SSLMODE=verify-full;SSLCertPath=" + pg.CaFile() +
                                 ";UID=scram_user;PWD=scram-pass";
    const std::string direct =
        "DRIVER={Velmar Talvenor};SERVER=localhost;PORT=" + std::to_string(pg.StandinPort()) + settings;
    struct Case
    {
        bool throughManager;
        const char* scenario;
    };
    // Closing the driver manager would take away code its threads run: only the driver is closed.
    for (const Case& c : {Case{false, "exit"}, Case{false, "unload"}, Case{true, "exit"}})
    {
        for (int round = 0; round < 5; ++round)
        {
            m_proxy.reset(new FaultProxy(pg.StandinPort()));
            const std::string where = std::string(c.throughManager ? "unixODBC " : "driver ") + c.scenario + " round " +
                                      std::to_string(round) + "\n";
            const std::string control = std::to_string(m_proxy->ControlPort());
            const CommandResult run =
                c.throughManager
                    ? RunCommand(
                          {KADRO_ODBC_EXIT, UNIXODBC, Connection(pg.StandinPort()), Connection(), control, c.scenario},
                          m_odbc.UnixOdbcEnv())
                    : RunCommand({KADRO_ODBC_EXIT, DriverLibraryPath(), direct,
                                  "DRIVER={Velmar Talvenor};SERVER=localhost;PORT=" + std::to_string(m_proxy->Port()) +
                                      settings,
                                  control, c.scenario},
                                 directEnv);
            EXPECT_EQ(0, run.exitCode) << where << run.output;
            EXPECT_EQ("1", OutputValue(run, "ready")) << where << run.output;
            // A sanitizer's report may come while the exit ends the process with 0.
            for (const char* report : {"Sanitizer", "runtime error", "double free", "corruption"})
                EXPECT_EQ(std::string::npos, run.output.find(report)) << where << run.output;
        }
    }
}

// An exit handler the application registered before the driver was loaded runs after whatever the
// driver registered: its SQLDisconnect and frees still succeed, and the process ends normally, with
// the driver loaded directly and through unixODBC.
TEST_F(FaultsTest, AnExitHandlerRegisteredBeforeTheDriverLoadedDisconnectsAndFrees)
{
    TempDir dir; // empty ini files for the driver loaded without a driver manager
    const std::vector<std::string> directEnv = {"ODBCSYSINI=" + dir.Path(), "ODBCINI=" + dir.Path() + "/odbc.ini",
                                                "HOME=" + dir.Path()};
    const PgServer& pg = PgServer::Shared();
    const std::string direct = "DRIVER={Velmar Talvenor};SERVER=localhost;PORT=" + std::to_string(pg.StandinPort()) +
                               ";DATABASE=" + pg.Database() + ";SSLMODE=verify-full;SSLCertPath=" + pg.CaFile() +
                               ";UID=scram_user;PWD=scram-pass";
    for (const bool throughManager : {false, true})
    {
        SCOPED_TRACE(throughManager ? "unixODBC" : "driver");
        const CommandResult run =
            throughManager
                ? RunCommand({KADRO_ODBC_LATE_EXIT, UNIXODBC, Connection(pg.StandinPort())}, m_odbc.UnixOdbcEnv())
                : RunCommand({KADRO_ODBC_LATE_EXIT, DriverLibraryPath(), direct}, directEnv);
        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("6", OutputValue(run, "value")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "disconnect")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "freedbc")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "freeenv")) << run.output;
        EXPECT_EQ("1", OutputValue(run, "ended")) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("Driver already destroyed")) << run.output;
    }
}

// Eight threads, each with its own connection (the three retrieval modes among them), run
// queries for 20 s while another thread cancels their statements at random; the driver is
// loaded directly, so that a sanitizer sees all of it. Every call succeeds or fails as a
// cancel or a time-out does, the cancels did reach running statements, and memory stays flat.
TEST(FaultsSoakTest, EightConnectionsRunQueriesAndCancelsWithoutAnUnexpectedError)
{
    const PgServer& pg = PgServer::Shared();
    ASSERT_TRUE(pg.HasStandin());
    TempDir dir; // empty ini files for the installer library, never the system's
    std::vector<std::string> env = {"ODBCSYSINI=" + dir.Path(), "ODBCINI=" + dir.Path() + "/odbc.ini",
                                    "HOME=" + dir.Path()};
    const std::string connection =
        "DRIVER={Velmar Talvenor};SERVER=localhost;PORT=" + std::to_string(pg.StandinPort()) +
        ";DATABASE=" + pg.Database() + ";SSLMODE=verify-full;SSLCertPath=" + pg.CaFile() +
        ";UID=scram_user;PWD=scram-pass";
    const CommandResult run = RunCommand({KADRO_ODBC_SOAK, DriverLibraryPath(), connection, "20", "8"}, env);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("0", OutputValue(run, "unexpected")) << run.output;
    const std::vector<std::string> threads = OutputValues(run, "thread");
    ASSERT_EQ(8u, threads.size()) << run.output;
    long cancelled = 0;
    long timedOut = 0;
    for (const std::string& thread : threads)
    {
        // "<n>|<statements>|<cancelled>|<timed out>"
        std::istringstream fields(thread);
        std::string number, statements, cancels, timeouts;
        std::getline(fields, number, '|');
        std::getline(fields, statements, '|');
        std::getline(fields, cancels, '|');
        std::getline(fields, timeouts, '|');
        EXPECT_GT(std::stol(statements), 10) << run.output;
        cancelled += std::stol(cancels);
        timedOut += std::stol(timeouts);
    }
    EXPECT_GT(cancelled, 0) << run.output;
    EXPECT_GT(std::stol(OutputValue(run, "cancels")), 0) << run.output;
    (void)timedOut; // a cancel may end a sleep before its time-out does
    // "<bytes in use a quarter of the way>|<near the end>": what the connections hold stays flat
    // (about 5 MB; room for the results in flight at either moment, up to a megabyte).
    const std::string memory = OutputValue(run, "memory");
    const size_t bar = memory.find('|');
    ASSERT_NE(std::string::npos, bar) << run.output;
    const unsigned long long early = std::stoull(memory.substr(0, bar));
    const unsigned long long late = std::stoull(memory.substr(bar + 1));
    EXPECT_LT(late, early + early / 5 + 1024 * 1024) << run.output;
}
