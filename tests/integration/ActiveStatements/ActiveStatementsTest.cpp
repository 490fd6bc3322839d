// Two statements of one connection with results open at once, through unixODBC (a C program) and
// pyodbc, in every retrieval mode: what SQL_MAX_CONCURRENT_ACTIVITIES answers is what the mode
// does. A count read without reaching the end of its result and then a second statement, and a
// statement per row of an outer query in autocommit and in a transaction, run in the modes that
// read a result whole; the streaming modes refuse the second statement with HY014 and say what to
// do, and run it once the first result is closed. A statistics or type-information result, made
// in memory, keeps the session in no mode once made: another statement of the same thread or of
// another one runs while it is open.

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace KadroTest;

namespace
{
    struct Mode
    {
        const char* name;
        const char* settings;
        bool concurrent; // other statements run while a result is open
        bool catalog;    // and while a catalog result is open (never read through a server cursor)
    };

    const Mode MODES[] = {
        {"in memory", "", true, true},
        {"copied rows", "UseMultipleStatements=1", true, true},
        {"single row", "SingleRowMode=1", false, false},
        {"server cursor", "UseDeclareFetch=1;Fetch=2", false, true},
    };

    // What the refusal tells the application to do.
    const char* const ADVICE = "Read or close the other result first, or use the default retrieval mode";

    bool HasAdvice(const CommandResult& in_run, const std::string& in_key)
    {
        for (const std::string& line : OutputValues(in_run, in_key))
        {
            if (std::string::npos != line.find(ADVICE))
                return true;
        }
        return false;
    }

    class ActiveStatementsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            ASSERT_TRUE(pg.HasStandin());
            m_odbc.AddDsn("KadroActive",
                          {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()), "Database=" + pg.Database(),
                           "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()});
        }

        std::string Connection(const Mode& in_mode) const
        {
            // A user that may make a table for the catalog step.
            return std::string("DSN=KadroActive;UID=kadro_admin;PWD=admin-pass;") + in_mode.settings;
        }

        OdbcRegistration m_odbc;
    };
}

TEST_F(ActiveStatementsTest, ThroughUnixOdbcEachModeDoesWhatItAnswers)
{
    for (const Mode& mode : MODES)
    {
        SCOPED_TRACE(mode.name);
        const CommandResult run =
            RunCommand({KADRO_ODBC_ACTIVE, "libodbc.so.2", Connection(mode)}, m_odbc.UnixOdbcEnv());
        ASSERT_EQ(0, run.exitCode) << run.output;
        ASSERT_EQ("0", OutputValue(run, "connect")) << run.output;
        EXPECT_EQ(mode.concurrent ? "0" : "1", OutputValue(run, "activities")) << run.output;
        EXPECT_EQ("5", OutputValue(run, "count")) << run.output;
        if (mode.concurrent)
        {
            EXPECT_EQ("0", OutputValue(run, "second")) << run.output;
            EXPECT_EQ("42", OutputValue(run, "secondvalue")) << run.output;
            EXPECT_EQ("100", OutputValue(run, "nested_sum")) << run.output;
            EXPECT_EQ("0", OutputValue(run, "nested_failed")) << run.output;
            EXPECT_EQ("4", OutputValue(run, "txn_sum")) << run.output;
            EXPECT_EQ("4", OutputValue(run, "txn_rows")) << run.output;
        }
        else
        {
            EXPECT_EQ("-1", OutputValue(run, "second")) << run.output;
            EXPECT_EQ("HY014", FirstStateAfter(run, "second")) << run.output;
            EXPECT_TRUE(HasAdvice(run, "diag")) << run.output;
            EXPECT_EQ("4", OutputValue(run, "nested_failed")) << run.output;
            EXPECT_EQ("HY014", FirstStateAfter(run, "nested")) << run.output;
            EXPECT_EQ("4", OutputValue(run, "txn_failed")) << run.output;
            EXPECT_EQ("HY014", FirstStateAfter(run, "txn")) << run.output;
            EXPECT_EQ("0", OutputValue(run, "txn_rows")) << run.output;
        }
        // Either way the first result is whole, and a statement runs once it is closed.
        EXPECT_EQ("100", OutputValue(run, "firstend")) << run.output;
        EXPECT_EQ("43", OutputValue(run, "afterclose")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "commit")) << run.output;
        // A finished result made in memory gives the session back in every mode: a statement of
        // the same thread runs, and one of another thread does not wait for it.
        for (const char* call : {"statistics", "typeinfo"})
        {
            const std::string key(call);
            EXPECT_EQ("0", OutputValue(run, key + "second")) << call << "\n" << run.output;
            EXPECT_EQ("46", OutputValue(run, key + "secondvalue")) << call << "\n" << run.output;
            EXPECT_EQ("0", OutputValue(run, key + "thread")) << call << "\n" << run.output;
            EXPECT_EQ("47", OutputValue(run, key + "threadvalue")) << call << "\n" << run.output;
        }
    }
}

TEST_F(ActiveStatementsTest, ThroughPyodbcEachModeDoesWhatItAnswers)
{
    std::vector<std::string> env = m_odbc.UnixOdbcEnv();
    for (const std::string& entry : HostProgramEnv())
        env.push_back(entry);
    for (const Mode& mode : MODES)
    {
        SCOPED_TRACE(mode.name);
        const CommandResult run = RunCommand({PYTHON, KADRO_PYODBC_ACTIVE, Connection(mode)}, env);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(mode.concurrent ? "0" : "1", OutputValue(run, "activities")) << run.output;
        EXPECT_EQ("5", OutputValue(run, "count")) << run.output;
        if (mode.concurrent)
        {
            EXPECT_EQ("42", OutputValue(run, "second")) << run.output;
            EXPECT_EQ("100", OutputValue(run, "nested")) << run.output;
            EXPECT_EQ("4", OutputValue(run, "txn")) << run.output;
            EXPECT_EQ("4", OutputValue(run, "txn_rows")) << run.output;
        }
        else
        {
            for (const char* key : {"second", "nested", "txn"})
            {
                EXPECT_EQ("HY014", OutputValue(run, key)) << key << "\n" << run.output;
                EXPECT_TRUE(HasAdvice(run, std::string(key) + "_message")) << key << "\n" << run.output;
            }
            EXPECT_EQ("0", OutputValue(run, "txn_rows")) << run.output;
        }
        EXPECT_EQ("True", OutputValue(run, "catalog")) << run.output;
        EXPECT_EQ(mode.catalog ? "44" : "HY014", OutputValue(run, "catalogsecond")) << run.output;
        for (const char* call : {"statistics", "typeinfo"})
        {
            EXPECT_EQ("46", OutputValue(run, std::string(call) + "second")) << call << "\n" << run.output;
            EXPECT_EQ("47", OutputValue(run, std::string(call) + "thread")) << call << "\n" << run.output;
        }
    }
}
