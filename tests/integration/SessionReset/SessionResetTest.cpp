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
#include <utility>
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

    // DISCARD ALL may not run inside a transaction, so in manual commit the server refuses it. In
    // "switch" the reset runs in autocommit (as a pool's does) and the writes in manual commit: the
    // settings go before the transaction's BEGIN. "intransaction" sets the mode inside a transaction
    // that is then rolled back, which undoes the setting: it goes again before the next statement.
    const ReadOnlyCase READ_ONLY_CASES[] = {
        {"key", "auto", "discard", ""},          {"key", "auto", "reset", ""},
        {"key", "manual", "reset", ""},          {"key", "manual", "discard", "25001"},
        {"attribute", "auto", "discard", ""},    {"attribute", "auto", "reset", ""},
        {"attribute", "manual", "reset", ""},    {"attribute", "manual", "discard", "25001"},
        {"key", "switch", "discard", ""},        {"attribute", "switch", "reset", ""},
        {"intransaction", "manual", "none", ""},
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
        if (std::string("none") == c.change)
            EXPECT_TRUE(OutputValues(run, "change").empty()) << run.output;
        else if ('\0' == c.changeState[0])
            EXPECT_EQ("0", OutputValue(run, "change")) << run.output;
        else
            EXPECT_EQ(c.changeState, FirstStateAfter(run, "change")) << run.output;
        if (std::string("key") != c.how)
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

namespace
{
    /// The application's own end of its transaction in manual commit, then SQLEndTran(SQL_ROLLBACK):
    /// the rows a second connection sees before the SQLEndTran and after it.
    struct EndTextCase
    {
        const char* form;
        const char* seen;
        const char* rows;
    };

    // What the application's COMMIT, ROLLBACK or END left stays as it left it; every statement after
    // it runs in a new transaction, which the SQLEndTran rolls back.
    const EndTextCase END_TEXT_CASES[] = {
        {"commit", "1", "1"},
        {"rollback", "none", "none"},
        {"end", "1", "1"},
        {"first", "none", "none"},
    };
}

// In manual commit every statement of the application runs inside a transaction, also after the
// application's own COMMIT, ROLLBACK or END (or a COMMIT as its first statement) ended one: the
// driver follows what the server reports at the end of each command, not what it sent.
TEST_F(SessionResetTest, InManualCommitEveryStatementRunsInATransaction)
{
    for (const EndTextCase& c : END_TEXT_CASES)
    {
        SCOPED_TRACE(c.form);
        const CommandResult run =
            RunCommand({KADRO_ODBC_SETTINGS, "libodbc.so.2", m_connection, "endtext", c.form}, m_odbc.UnixOdbcEnv());
        ASSERT_EQ(0, run.exitCode) << run.output;
        ASSERT_EQ("0", OutputValue(run, "open")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "text")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "insert2")) << run.output;
        EXPECT_EQ(c.seen, OutputValue(run, "seen")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "endtran")) << run.output;
        EXPECT_EQ(c.rows, OutputValue(run, "rows")) << run.output;
    }
}

namespace
{
    /// A scenario's facts: the value of each step, and the first state after some of them.
    struct RecordCase
    {
        const char* scenario;
        const char* form;
        std::vector<std::pair<const char*, const char*>> values;
        std::vector<std::pair<const char*, const char*>> states;
    };
}

// Whether a transaction is open is what the server reports, in either commit mode. After the
// application's own COMMIT in manual commit nothing is open: the isolation level may be set, the
// disconnect goes ahead, and SQLEndTran sends nothing (the backend's last text is still the level's
// SET, and no warning comes back). In autocommit the application's own BEGIN opens one: setting the
// isolation level is refused inside it, and SQLEndTran ends it, so what a second connection sees
// after the end stays, and the INSERT after it commits on its own and outlives the disconnect.
TEST_F(SessionResetTest, TheServersReportIsTheOneRecordOfTheTransaction)
{
    const RecordCase cases[] = {
        {"endtext",
         "last",
         {{"insert1", "0"},
          {"text", "0"},
          {"isolation", "0"},
          {"endtran", "0"},
          {"lastquery", "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL SERIALIZABLE"},
          {"rows", "1"}},
         {}},
        {"endtext", "disconnect", {{"insert1", "0"}, {"text", "0"}, {"disconnect", "0"}, {"rows", "1"}}, {}},
        {"autotext",
         "commit",
         {{"begin", "0"},
          {"insert1", "0"},
          {"isolation", "-1"},
          {"endtran", "0"},
          {"seen", "1"},
          {"insert2", "0"},
          {"disconnect", "0"},
          {"rows", "1,2"}},
         {{"isolation", "HY011"}}},
        {"autotext",
         "rollback",
         {{"begin", "0"},
          {"insert1", "0"},
          {"isolation", "-1"},
          {"endtran", "0"},
          {"seen", "none"},
          {"insert2", "0"},
          {"disconnect", "0"},
          {"rows", "2"}},
         {{"isolation", "HY011"}}},
    };
    for (const RecordCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.scenario) + " " + c.form);
        const CommandResult run =
            RunCommand({KADRO_ODBC_SETTINGS, "libodbc.so.2", m_connection, c.scenario, c.form}, m_odbc.UnixOdbcEnv());
        ASSERT_EQ(0, run.exitCode) << run.output;
        ASSERT_EQ("0", OutputValue(run, "open")) << run.output;
        for (const auto& value : c.values)
            EXPECT_EQ(value.second, OutputValue(run, value.first)) << value.first << "\n" << run.output;
        for (const auto& state : c.states)
            EXPECT_EQ(state.second, FirstStateAfter(run, state.first)) << state.first << "\n" << run.output;
        if (!c.states.empty())
            EXPECT_NE(std::string::npos, run.output.find("commit or roll it back")) << run.output;
    }
}

// pyodbc in autocommit, the application's own BEGIN: commit() commits what the transaction holds and
// rollback() takes it away, as a second connection sees at once; the INSERT after the end commits
// on its own, so close() throws nothing away.
TEST_F(SessionResetTest, ThroughPyodbcAnEndInAutocommitEndsTheApplicationsTransaction)
{
    std::vector<std::string> env = m_odbc.UnixOdbcEnv();
    for (const std::string& entry : HostProgramEnv())
        env.push_back(entry);
    struct EndCase
    {
        const char* end;
        const char* seen;
        const char* rows;
    };
    const EndCase cases[] = {{"commit", "1", "1,2"}, {"rollback", "none", "2"}};
    for (const EndCase& c : cases)
    {
        SCOPED_TRACE(c.end);
        const CommandResult run = RunCommand({PYTHON, KADRO_PYODBC_TRANSACTIONS, m_connection, c.end}, env);
        ASSERT_EQ(0, run.exitCode) << run.output;
        for (const char* step : {"begin", "insert1", "end", "insert2", "close"})
            EXPECT_EQ("ok", OutputValue(run, step)) << step << "\n" << run.output;
        EXPECT_EQ(c.seen, OutputValue(run, "seen")) << run.output;
        EXPECT_EQ(c.rows, OutputValue(run, "rows")) << run.output;
    }
}

// A statement awaiting a value at execution runs its INSERT once the value is in: an end of the
// transaction meanwhile is refused (HY010), by the driver loaded directly as by both driver
// managers, so the INSERT runs in the transaction it began in and the SQLEndTran(SQL_ROLLBACK) after
// it takes away both rows.
TEST_F(SessionResetTest, AnEndOfTheTransactionWaitsForTheValuesAStatementAwaits)
{
    struct Library
    {
        std::string path;
        std::vector<std::string> env;
        const char* state;
    };
    const Library libraries[] = {{"libodbc.so.2", m_odbc.UnixOdbcEnv(), "HY010"},
                                 {"libiodbc.so.2", m_odbc.IodbcEnv(), "S1010"},
                                 {DriverLibraryPath(), m_odbc.UnixOdbcEnv(), "HY010"}};
    for (const Library& library : libraries)
    {
        SCOPED_TRACE(library.path);
        const CommandResult run =
            RunCommand({KADRO_ODBC_SETTINGS, library.path, m_connection, "needdata"}, library.env);
        ASSERT_EQ(0, run.exitCode) << run.output;
        ASSERT_EQ("0", OutputValue(run, "open")) << run.output;
        EXPECT_EQ("99", OutputValue(run, "execute")) << run.output;
        EXPECT_EQ("-1", OutputValue(run, "endtran")) << run.output;
        EXPECT_EQ(library.state, FirstStateAfter(run, "endtran")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "sent")) << run.output;
        EXPECT_EQ("none", OutputValue(run, "seen")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "rollback")) << run.output;
        EXPECT_EQ("none", OutputValue(run, "rows")) << run.output;
    }
}

namespace
{
    /// The application's own setting, then a reset, on a connection read-only or not: what the
    /// session has afterwards.
    struct ResetCase
    {
        const char* readOnly;
        const char* own;
        const char* reset;
        /// The application name: the driver's ("driver") or the application's own ("mine").
        const char* appName;
        /// The INSERT after the reset: refused (25006) or not.
        bool refused;
        /// The reset prepared (SQLPrepare), then executed twice (SQLExecute).
        bool prepared = false;
    };

    const char* const OWN_READ_ONLY = "SET default_transaction_read_only = on";
    const char* const OWN_NAME = "SET application_name = 'mine'";
    // A reset inside a function has no command tag of its own: the server's report tells.
    const char* const RESET_IN_FUNCTION = "DO $$BEGIN RESET ALL; END$$";

    const ResetCase RESET_CASES[] = {
        // A reset of another setting undoes nothing of the application's, and a read-write
        // connection has nothing to put back.
        {"0", OWN_READ_ONLY, "RESET statement_timeout", "driver", true},
        {"0", OWN_READ_ONLY, "RESET ROLE", "driver", true},
        {"0", OWN_READ_ONLY, "RESET search_path", "driver", true},
        {"0", OWN_NAME, "RESET work_mem", "mine", false},
        {"1", OWN_NAME, "RESET work_mem", "mine", true},
        {"1", "-", "RESET ROLE", "driver", true},
        // The application's own read-write mode on a read-only connection reads as a reset (the
        // server reports the session's default): read-only goes back on before the next statement.
        {"1", "SET default_transaction_read_only = off", "RESET work_mem", "driver", true},
        // What the reset undid of the driver's goes back, only that.
        {"1", OWN_NAME, "RESET application_name", "driver", true},
        {"0", OWN_NAME, "RESET ALL", "driver", false},
        {"1", "-", RESET_IN_FUNCTION, "driver", true},
        {"0", "-", RESET_IN_FUNCTION, "driver", false},
        // What the application sets itself after the reset, in the same text, stays its own.
        {"0", "-", "RESET ALL; SET application_name = 'mine'", "mine", false},
        {"1", "-", "RESET ALL; SET application_name = 'mine'", "mine", true},
        {"0", "-", "DO $$BEGIN RESET ALL; SET application_name = 'mine'; END$$", "mine", false},
        // A RESET only inside a constant or a comment is none the text runs.
        {"0", OWN_NAME, "DO $$ BEGIN PERFORM 'reset all counters'; END $$", "mine", false},
        {"0", OWN_NAME, "DO $$ BEGIN /* reset application_name */ NULL; END $$", "mine", false},
        {"0", OWN_NAME, "RESET work_mem -- then reset application_name", "mine", false},
        {"0", OWN_NAME, "RESET work_mem /* not a reset all */", "mine", false},
        // A prepared reset is read from its text as well, executed by its name or not.
        {"0", OWN_NAME, "RESET work_mem", "mine", false, true},
        {"1", OWN_NAME, "RESET work_mem", "mine", true, true},
        {"0", OWN_READ_ONLY, "RESET ROLE", "driver", true, true},
        {"1", OWN_NAME, "RESET application_name", "driver", true, true},
        {"0", OWN_NAME, "RESET ALL", "driver", false, true},
    };
}

// After a reset the driver puts back only what that reset undid of its own settings: a RESET of
// another setting leaves the application's own read-only mode and application name as they are;
// RESET ALL, or the reset of one of the driver's settings, puts that back, and a read-only
// connection stays read-only, also after a reset inside a function.
TEST_F(SessionResetTest, AResetPutsBackOnlyWhatItUndid)
{
    for (const ResetCase& c : RESET_CASES)
    {
        SCOPED_TRACE(std::string(c.readOnly) + " " + c.own + " " + c.reset + (c.prepared ? " prepared" : ""));
        std::vector<std::string> args = {KADRO_ODBC_SETTINGS, "libodbc.so.2", m_connection, "reset",
                                         c.readOnly,          c.own,          c.reset};
        if (c.prepared)
            args.push_back("prepared");
        const CommandResult run = RunCommand(args, m_odbc.UnixOdbcEnv());
        ASSERT_EQ(0, run.exitCode) << run.output;
        ASSERT_EQ("0", OutputValue(run, "open")) << run.output;
        if (c.prepared)
            EXPECT_EQ("0", OutputValue(run, "reset1")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "reset")) << run.output;
        const std::string name = OutputValue(run, "appname");
        if (std::string("mine") == c.appName)
            EXPECT_EQ("mine", name) << run.output;
        else
            EXPECT_EQ(0u, name.find("Velmar Talvenor ODBC Driver")) << run.output;
        if (c.refused)
        {
            EXPECT_EQ("on", OutputValue(run, "readonly")) << run.output;
            EXPECT_EQ("25006", FirstStateAfter(run, "insert")) << run.output;
            EXPECT_EQ("none", OutputValue(run, "rows")) << run.output;
        }
        else
        {
            EXPECT_EQ("off", OutputValue(run, "readonly")) << run.output;
            EXPECT_EQ("0", OutputValue(run, "insert")) << run.output;
            EXPECT_EQ("1", OutputValue(run, "rows")) << run.output;
        }
    }
}

namespace
{
    /// SQL_ATTR_TXN_ISOLATION set before or after the connect (or not at all), and what it and the
    /// server answer; with a reset, what the server runs after it.
    struct IsolationCase
    {
        const char* when;
        const char* level;
        /// The set's return code and first state ("" for none), when it was set.
        const char* setRc;
        const char* setState;
        const char* attribute;
        const char* server;
        const char* reset;
        const char* own;
        const char* serverAfter;
    };

    const IsolationCase ISOLATION_CASES[] = {
        {"none", "", "", "", "2", "read committed", nullptr, nullptr, nullptr},
        {"before", "8", "0", "", "8", "serializable", nullptr, nullptr, nullptr},
        {"after", "8", "0", "", "8", "serializable", nullptr, nullptr, nullptr},
        {"after", "2", "0", "", "2", "read committed", nullptr, nullptr, nullptr},
        // A level the server does not offer (SQL_TXN_ISOLATION_OPTION) is raised to the next one
        // (unixODBC answers a set before the connect itself and hands the value to the driver
        // once it has loaded it).
        {"after", "1", "1", "01S02", "2", "read committed", nullptr, nullptr, nullptr},
        {"after", "4", "1", "01S02", "8", "serializable", nullptr, nullptr, nullptr},
        {"before", "4", "0", "", "8", "serializable", nullptr, nullptr, nullptr},
        // Not a level at all: refused, the level stays.
        {"after", "3", "-1", "HY024", "2", "read committed", nullptr, nullptr, nullptr},
        {"before", "16", "-1", "HY024", "2", "read committed", nullptr, nullptr, nullptr},
        // Set over a level the application gave the session itself, the attribute's level is the
        // one the server runs, also when it is the server's default.
        {"overown", "2", "0", "", "2", "read committed", nullptr, nullptr, nullptr},
        {"overown", "8", "0", "", "8", "serializable", nullptr, nullptr, nullptr},
        // The level survives a reset of the session, and the application's own stays its own.
        {"after", "8", "0", "", "8", "serializable", "RESET ALL", "-", "serializable"},
        {"before", "8", "0", "", "8", "serializable", "DISCARD ALL", "-", "serializable"},
        {"after", "8", "0", "", "8", "serializable", "RESET default_transaction_isolation", "-", "serializable"},
        // The name quoted, or escaped in a U& name written in lower case.
        {"after", "8", "0", "", "8", "serializable", "RESET \"default_transaction_isolation\"", "-", "serializable"},
        {"after", "8", "0", "", "8", "serializable", "RESET u&\"default_transaction_isol\\0061tion\"", "-",
         "serializable"},
        // A RESET only inside a string, run by a function the driver never sees into: the reset is
        // unseen, and the server's report of the driver's application name tells of it.
        {"after", "8", "0", "", "8", "serializable", "SELECT pg_temp.kadro_run_sql('RESET ALL')",
         "CREATE FUNCTION pg_temp.kadro_run_sql(t text) RETURNS void LANGUAGE plpgsql AS $$BEGIN EXECUTE t; END$$",
         "serializable"},
        // A word "reset" that starts no statement (a column's alias) is no RESET seen.
        {"after", "8", "0", "", "8", "serializable", "SELECT pg_temp.kadro_run_sql('RESET ALL') AS reset",
         "CREATE FUNCTION pg_temp.kadro_run_sql(t text) RETURNS void LANGUAGE plpgsql AS $$BEGIN EXECUTE t; END$$",
         "serializable"},
        // Inside a function, whose text the driver never sees: the server's report of the driver's
        // application name back at the session's default tells of it.
        {"after", "8", "0", "", "8", "serializable", "SELECT pg_temp.kadro_reset_all()",
         "CREATE FUNCTION pg_temp.kadro_reset_all() RETURNS void LANGUAGE plpgsql AS $$BEGIN RESET ALL; END$$",
         "serializable"},
        // Inside a DO block, which the server reports no tag of its own for (nor the level).
        {"after", "8", "0", "", "8", "serializable", "DO $$BEGIN RESET ALL; END$$", "-", "serializable"},
        {"after", "8", "0", "", "8", "serializable", "DO $$BEGIN RESET default_transaction_isolation; END$$", "-",
         "serializable"},
        // The body an E'' string with its backslash escapes.
        {"after", "8", "0", "", "8", "serializable",
         "DO E'BEGIN PERFORM \\'x\\'; RESET default_transaction_isolation; END'", "-", "serializable"},
        {"after", "8", "0", "", "8", "serializable", "RESET work_mem",
         "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ COMMITTED", "read committed"},
        // The application's own level set after the reset, in the same text, stays its own; one
        // set before it, or only for the transaction, is what the reset undid.
        {"after", "8", "0", "", "8", "serializable",
         "RESET ALL; SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ", "-",
         "repeatable read"},
        {"after", "8", "0", "", "8", "serializable",
         "DO $$BEGIN RESET ALL; SET default_transaction_isolation = 'repeatable read'; END$$", "-", "repeatable read"},
        {"after", "8", "0", "", "8", "serializable", "SET default_transaction_isolation = 'repeatable read'; RESET ALL",
         "-", "serializable"},
        {"after", "8", "0", "", "8", "serializable",
         "RESET ALL; SET LOCAL default_transaction_isolation = 'repeatable read'", "-", "serializable"},
    };
}

// SQL_ATTR_TXN_ISOLATION is a setting of the connection the server runs under: set before or after
// the connect, it goes to the server before the next transaction and survives a reset as the
// read-only mode does; a fresh connection reads back the level the server runs; a level the
// connection does not offer is raised to the next one offered with 01S02, anything else refused.
TEST_F(SessionResetTest, TheIsolationLevelIsTheOneTheServerRuns)
{
    for (const IsolationCase& c : ISOLATION_CASES)
    {
        SCOPED_TRACE(std::string(c.when) + " " + c.level + " " + (c.reset ? c.reset : ""));
        std::vector<std::string> args = {KADRO_ODBC_SETTINGS, "libodbc.so.2", m_connection, "isolation", c.when};
        if ('\0' != c.level[0])
            args.push_back(c.level);
        else
            args.push_back("0");
        if (nullptr != c.reset)
        {
            args.push_back(c.reset);
            args.push_back(c.own);
        }
        const CommandResult run = RunCommand(args, m_odbc.UnixOdbcEnv());
        ASSERT_EQ(0, run.exitCode) << run.output;
        ASSERT_EQ("0", OutputValue(run, "open")) << run.output;
        if (std::string("none") != c.when)
        {
            EXPECT_EQ(c.setRc, OutputValue(run, "set")) << run.output;
            if ('\0' != c.setState[0])
                EXPECT_EQ(c.setState, FirstStateAfter(run, "set")) << run.output;
        }
        EXPECT_EQ(c.attribute, OutputValue(run, "attribute")) << run.output;
        EXPECT_EQ(c.server, OutputValue(run, "session")) << run.output;
        EXPECT_EQ(c.server, OutputValue(run, "transaction")) << run.output;
        if (nullptr != c.reset)
        {
            EXPECT_EQ("0", OutputValue(run, "reset")) << run.output;
            EXPECT_EQ(c.serverAfter, OutputValue(run, "session2")) << run.output;
            EXPECT_EQ(c.serverAfter, OutputValue(run, "transaction2")) << run.output;
        }
    }
}

// A fresh connection reads back the level its session runs, also when the server's default for
// the user is not READ COMMITTED.
TEST_F(SessionResetTest, AFreshConnectionReadsTheServersLevel)
{
    const CommandResult run = RunCommand(
        {KADRO_ODBC_SETTINGS, "libodbc.so.2", m_connection, "roledefault", "DSN=KadroReset"}, m_odbc.UnixOdbcEnv());
    ASSERT_EQ(0, run.exitCode) << run.output;
    ASSERT_EQ("0", OutputValue(run, "roleset")) << run.output;
    ASSERT_EQ("0", OutputValue(run, "open")) << run.output;
    EXPECT_EQ("8", OutputValue(run, "attribute")) << run.output;
    EXPECT_EQ("serializable", OutputValue(run, "session")) << run.output;
    EXPECT_EQ("serializable", OutputValue(run, "transaction")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "droprole")) << run.output;
}

// SQL_ATTR_CURRENT_CATALOG names the database the session is in: the connected one is taken, any
// other is refused (after the connect) or reported with 01S02 by the connect (set before it), with
// a message that says how to reach it; the session stays in its database either way.
TEST_F(SessionResetTest, TheCurrentCatalogIsTheConnectedDatabase)
{
    const std::string database = PgServer::Shared().Database();
    struct CatalogCase
    {
        const char* when;
        const char* name;
        const char* step;
        const char* rc;
        const char* state;
    };
    const CatalogCase cases[] = {
        {"after", "=", "set", "0", ""},
        {"after", "kadro_elsewhere", "set", "-1", "3D000"},
        {"before", "kadro_elsewhere", "open", "1", "01S02"},
    };
    for (const CatalogCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.when) + " " + c.name);
        const CommandResult run = RunCommand(
            {KADRO_ODBC_SETTINGS, "libodbc.so.2", m_connection, "catalog", c.when, c.name}, m_odbc.UnixOdbcEnv());
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(c.rc, OutputValue(run, c.step)) << run.output;
        if ('\0' != c.state[0])
        {
            EXPECT_EQ(c.state, FirstStateAfter(run, c.step)) << run.output;
            EXPECT_NE(std::string::npos, run.output.find("Database=kadro_elsewhere")) << run.output;
        }
        EXPECT_EQ(database, OutputValue(run, "catalog")) << run.output;
        EXPECT_EQ(database, OutputValue(run, "database")) << run.output;
    }
}
