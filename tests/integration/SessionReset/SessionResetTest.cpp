// The statements a connection keeps prepared after the session changed under them, end to end: a
// C application through unixODBC and iODBC, and pyodbc through unixODBC, in autocommit and in
// manual commit. After the application's DISCARD ALL or DEALLOCATE ALL every later catalog call,
// prepared execution and INSERT array runs; after DDL from another connection only the prepared
// execution that meets the refusal inside a transaction fails, and the ones after the rollback run.
// After the application's DISCARD ALL or RESET ALL a read-only connection stays read-only.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using namespace KadroTest;

namespace
{
    struct Case
    {
        const char* commit;
        const char* change;
        // The first prepared execution after the change fails with this state ("" when it runs).
        const char* firstPrepared;
        // The first SQLTables after the change fails with this state ("" when it runs).
        const char* firstTables;
    };

    const Case CASES[] = {
        {"auto", "discard", "", ""},   {"auto", "deallocate", "", ""},   {"auto", "ddl", "", ""},
        {"manual", "discard", "", ""}, {"manual", "deallocate", "", ""}, {"manual", "ddl", "0A000", ""},
    };

    // A reset the driver cannot see (DEALLOCATE ALL in a DO block): the first kept statement to meet
    // it, in manual commit the external-schema probe of SQLTables, reports the refusal itself, which
    // counts as a reset of every statement the session keeps, so every later call runs.
    const Case UNSEEN_CASES[] = {{"auto", "unseen", "", ""}, {"manual", "unseen", "", "26000"}};

    const char* const CATALOGS[] = {"tables", "columns", "primarykeys", "foreignkeys", "specialcolumns", "procedures"};

    class SessionResetTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            ASSERT_TRUE(pg.HasStandin());
            m_odbc.AddDsn("KadroReset",
                          {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()), "Database=" + pg.Database(),
                           "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()});
        }

        // A user that may make the table and change it from a second connection.
        const std::string m_connection = "DSN=KadroReset;UID=kadro_admin;PWD=admin-pass";
        OdbcRegistration m_odbc;
    };

    /// Every call of every kind, before the change and in each round after it, answered as the case
    /// wants: in_ok is how the program prints a success, in_state how it gives a failure's state.
    template <typename Ok, typename State>
    void Check(const CommandResult& in_run, const Case& in_case, Ok const& in_ok, State const& in_state)
    {
        for (int round = 0; round <= 3; ++round)
        {
            SCOPED_TRACE("round " + std::to_string(round));
            const std::string n = std::to_string(round);
            for (const char* catalog : CATALOGS)
            {
                if ((1 == round) && ('\0' != in_case.firstTables[0]) && (std::string("tables") == catalog))
                    EXPECT_EQ(in_case.firstTables, in_state("tables_1")) << in_run.output;
                else
                    EXPECT_TRUE(in_ok(std::string(catalog) + "_" + n)) << catalog << "\n" << in_run.output;
            }
            if ((1 == round) && ('\0' != in_case.firstPrepared[0]))
                EXPECT_EQ(in_case.firstPrepared, in_state("prepared_1")) << in_run.output;
            else
                EXPECT_TRUE(in_ok("prepared_" + n)) << in_run.output;
            EXPECT_TRUE(in_ok("array_" + n)) << in_run.output;
            if (0 != round)
                EXPECT_TRUE(in_ok("arraynew_" + n)) << in_run.output;
        }
        EXPECT_TRUE(in_ok("change")) << in_run.output;
        // Four arrays on the first handle and three on new ones, three rows each.
        EXPECT_EQ("21", OutputValue(in_run, "rows")) << in_run.output;
    }
}

TEST_F(SessionResetTest, ThroughBothDriverManagersEveryKeptStatementFollowsTheSession)
{
    struct Manager
    {
        const char* library;
        std::vector<std::string> env;
    };
    const Manager managers[] = {{"libodbc.so.2", m_odbc.UnixOdbcEnv()}, {"libiodbc.so.2", m_odbc.IodbcEnv()}};
    for (const Manager& manager : managers)
    {
        for (const Case& c : CASES)
        {
            SCOPED_TRACE(std::string(manager.library) + " " + c.commit + " " + c.change);
            const CommandResult run =
                RunCommand({KADRO_ODBC_RESET, manager.library, m_connection, c.commit, c.change}, manager.env);
            ASSERT_EQ(0, run.exitCode) << run.output;
            ASSERT_EQ("0", OutputValue(run, "connect")) << run.output;
            Check(
                run, c,
                [&](const std::string& in_key)
                {
                    const std::string rc = OutputValue(run, in_key);
                    return ("0" == rc) || ("1" == rc);
                },
                [&](const std::string& in_key) { return FirstStateAfter(run, in_key); });
        }
    }
}

TEST_F(SessionResetTest, ThroughPyodbcEveryKeptStatementFollowsTheSession)
{
    std::vector<std::string> env = m_odbc.UnixOdbcEnv();
    for (const std::string& entry : HostProgramEnv())
        env.push_back(entry);
    std::vector<Case> cases(std::begin(CASES), std::end(CASES));
    cases.insert(cases.end(), std::begin(UNSEEN_CASES), std::end(UNSEEN_CASES));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.commit) + " " + c.change);
        const CommandResult run = RunCommand({PYTHON, KADRO_PYODBC_RESET, m_connection, c.commit, c.change}, env);
        ASSERT_EQ(0, run.exitCode) << run.output;
        Check(
            run, c, [&](const std::string& in_key) { return "ok" == OutputValue(run, in_key); },
            [&](const std::string& in_key) { return OutputValue(run, in_key); });
        if (std::string("ddl") == c.change && std::string("manual") == c.commit)
        {
            // The refusal keeps the server's text and says what to do.
            const std::string message = OutputValue(run, "prepared_1_message");
            EXPECT_NE(std::string::npos, message.find("cached plan must not change result type")) << message;
            EXPECT_NE(std::string::npos, message.find("roll the transaction back")) << message;
        }
    }
}

namespace
{
    /// A read-only connection's reset: how it was made read-only, the mode, the application's reset
    /// and what the reset itself answers ("" when it runs, else its state).
    struct ReadOnlyCase
    {
        const char* how;
        const char* commit;
        const char* change;
        const char* changeState;
    };

    // DISCARD ALL may not run inside a transaction, so in manual commit the server refuses it.
    const ReadOnlyCase READ_ONLY_CASES[] = {
        {"key", "auto", "discard", ""},       {"key", "auto", "reset", ""},
        {"key", "manual", "reset", ""},       {"key", "manual", "discard", "25001"},
        {"attribute", "auto", "discard", ""}, {"attribute", "auto", "reset", ""},
        {"attribute", "manual", "reset", ""}, {"attribute", "manual", "discard", "25001"},
    };
}

// The application's DISCARD ALL or RESET ALL (what connection poolers send between clients) resets
// the session's settings; the driver puts its own back before the next statement: a connection made
// read-only (ReadOnly=1 or SQL_ATTR_ACCESS_MODE) stays read-only, so CREATE TABLE, INSERT and DROP
// are refused (25006), SQLGetInfo still answers read-only, the table keeps its rows, and the
// session keeps the driver's application name, its client encoding and its date style.
TEST_F(SessionResetTest, AResetKeepsTheDriversSettingsOnTheSession)
{
    for (const ReadOnlyCase& c : READ_ONLY_CASES)
    {
        SCOPED_TRACE(std::string(c.how) + " " + c.commit + " " + c.change);
        const CommandResult run = RunCommand(
            {KADRO_ODBC_RESET, "libodbc.so.2", m_connection, c.commit, c.change, c.how}, m_odbc.UnixOdbcEnv());
        ASSERT_EQ(0, run.exitCode) << run.output;
        if ('\0' == c.changeState[0])
            EXPECT_EQ("0", OutputValue(run, "change")) << run.output;
        else
            EXPECT_EQ(c.changeState, FirstStateAfter(run, "change")) << run.output;
        if (0 == std::string("attribute").compare(c.how))
            EXPECT_EQ("0", OutputValue(run, "accessmode")) << run.output;
        for (const char* step : {"create", "insert", "drop"})
        {
            EXPECT_EQ("-1", OutputValue(run, step)) << step << "\n" << run.output;
            EXPECT_EQ("25006", FirstStateAfter(run, step)) << step << "\n" << run.output;
        }
        EXPECT_EQ("Y", OutputValue(run, "readonlyinfo")) << run.output;
        EXPECT_EQ(0u, OutputValue(run, "appname").find("Velmar Talvenor ODBC Driver")) << run.output;
        EXPECT_EQ(0u, OutputValue(run, "startup").find("UTF8 ISO")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "rows")) << run.output;
    }
}
