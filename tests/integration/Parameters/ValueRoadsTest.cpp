// Values that reach the server other than as the application bound them, found by two tables:
// pyodbc (pyodbc_value_roads.py) runs texts with markers on one kept statement against the same
// text run fresh, and a table of column types through execute, executemany and fast_executemany;
// a small C application (odbc_roads) inserts the same table of types with parameter arrays bound
// row-wise behind a bind offset, through unixODBC and iODBC. Against PostgreSQL behind the
// warehouse stand-in.

#include "../ProgramRuns.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace KadroTest;

namespace
{
    /// The lines of the run that begin with in_prefix.
    std::vector<std::string> LinesStarting(const CommandResult& in_run, const std::string& in_prefix)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < in_run.output.size())
        {
            size_t end = in_run.output.find('\n', start);
            if (std::string::npos == end)
                end = in_run.output.size();
            if (0 == in_run.output.compare(start, in_prefix.size(), in_prefix))
                lines.push_back(in_run.output.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    OdbcRegistration& Registration()
    {
        static OdbcRegistration odbc;
        static const bool added = []
        {
            const PgServer& pg = PgServer::Shared();
            odbc.AddDsn("KadroRoads",
                        {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()), "Database=" + pg.Database(),
                         "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()});
            return true;
        }();
        (void)added;
        return odbc;
    }
}

// Kept against fresh: every execution on the kept statement gives what the same text run fresh
// with the value gives (an int divides as an int after a float, compares as an int after text, a
// NULL is typed as fresh, a number after a NULL stays one where the server names a NULL as text).
// Every write road: each value pyodbc stores reads back equal, or its road fails with an error; a
// float reaches money (one past 1e15 too) and a numeric's scale, a bool an integer column, through
// every road, bytes and long text through fast_executemany (which puts them at execution), and the
// process survives every case.
TEST(ValueRoadsTest, PyodbcKeptStatementsComputeAsFreshOnesAndEveryWriteRoadStoresOrFails)
{
    ASSERT_TRUE(PgServer::Shared().HasStandin());
    std::vector<std::string> env = Registration().UnixOdbcEnv();
    for (const std::string& entry : HostProgramEnv())
        env.push_back(entry);
    const CommandResult run =
        RunCommand({PYTHON, KADRO_PYODBC_VALUE_ROADS, "DSN=KadroRoads;UID=scram_user;PWD=scram-pass"}, env);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("\nclosed")) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run);
    for (const char* mode : {"auto", "begun", "open"})
    {
        const std::string key = std::string("kept/") + mode + "/checked";
        EXPECT_EQ("390", facts.count(key) ? facts.at(key) : "") << key << "\n" << run.output;
    }
    EXPECT_EQ(std::vector<std::string>(), LinesStarting(run, "kept/mismatch="));
    EXPECT_EQ(std::vector<std::string>(), LinesStarting(run, "roads/wrong="));
    for (const char* road : {"execute", "many", "fast"})
    {
        SCOPED_TRACE(road);
        const std::map<std::string, std::string> stored = {
            {"integer", "stored 5"}, {"money", "stored 7"}, {"numeric(20,10)/float", "stored 3"},
            {"real", "stored 3"},    {"text", "stored 3"},  {"bytea", "stored 3"},
            {"boolean", "stored 2"}, {"date", "stored 2"},  {"timestamp", "stored 1"},
        };
        for (const auto& c : stored)
        {
            const std::string key = "roads/" + c.first + "/" + road;
            EXPECT_EQ(c.second, facts.count(key) ? facts.at(key) : "<missing>") << key << "\n" << run.output;
        }
    }
    // A column retyped between two executions of one kept statement: the value goes as it goes fresh.
    for (const char* kind : {"money", "boolean", "integer", "text"})
    {
        const std::string key = std::string("retyped/") + kind;
        EXPECT_EQ("same", facts.count(key) ? facts.at(key) : "<missing>") << key << "\n" << run.output;
    }
    // In manual-commit mode the refusal inside a transaction already open that finds the change
    // stands; after its rollback the value goes as it goes fresh. Found by the flight that began the
    // transaction, it is taken back and the value goes as it goes fresh.
    EXPECT_EQ("error:42804,None [('$3.50',)]",
              facts.count("retyped/transaction") ? facts.at("retyped/transaction") : "<missing>")
        << run.output;
    EXPECT_EQ("None [('$2.50',)]", facts.count("retyped/begun") ? facts.at("retyped/begun") : "<missing>")
        << run.output;
    // Row by row every Decimal is stored; fast_executemany's pyodbc refuses one with more digits
    // than the described scale itself, an honest refusal.
    for (const char* road : {"execute", "many"})
        EXPECT_EQ("stored 4", facts.count(std::string("roads/numeric(20,10)/") + road)
                                  ? facts.at(std::string("roads/numeric(20,10)/") + road)
                                  : "");
}

namespace
{
    class ValueRoadsArraysTest : public ::testing::TestWithParam<DriverManagerCase>
    {
    };
}

// Every write road of the C API: each case's three rows, inserted as one parameter array behind a
// bind offset, read back as the server's own reading of the same values written as literals (a
// double, or a numeric structure of scale 10, into money or into numeric(20,10) bound as the
// NUMERIC(28,6) a numeric marker is described as, a bit into an integer), or the
// case fails with an error; data put at execution goes where SQLParamData's token points, the
// address of each row's own buffer. A double into money and a bit into an integer executed directly,
// without a description before they run, are stored as their literals too, and so are they
// executed directly and prepared in manual commit, each execution its transaction's first statement
// (its BEGIN in the refused flight, which is taken back): the rolled-back transaction leaves
// nothing, the committed one its row.
TEST_P(ValueRoadsArraysTest, EachArrayRowIsStoredAsItsLiteralOrRefused)
{
    ASSERT_TRUE(PgServer::Shared().HasStandin());
    OdbcRegistration& odbc = Registration();
    const CommandResult run =
        RunCommand({KADRO_ODBC_ROADS, GetParam().library, "DSN=KadroRoads;UID=scram_user;PWD=scram-pass;"},
                   GetParam().iodbc ? odbc.IodbcEnv() : odbc.UnixOdbcEnv());
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run);
    EXPECT_EQ("end", run.output.substr(run.output.rfind("end"), 3)) << run.output;
    for (const char* name : {"integer",
                             "bigint",
                             "smallint",
                             "bit/integer",
                             "bit/boolean",
                             "double/numeric",
                             "cnumeric/numeric",
                             "char/numeric",
                             "double/money",
                             "double/money/exponent",
                             "decimal/money",
                             "real",
                             "double",
                             "text",
                             "varchar",
                             "bytea",
                             "date",
                             "timestamp",
                             "timestamptz",
                             "interval",
                             "uuid",
                             "dae/bytea",
                             "dae/text",
                             "direct",
                             "direct/manual",
                             "manual"})
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(1u, facts.count(name)) << run.output;
        const std::string& fact = facts.at(name);
        if (0 == fact.rfind("error:", 0))
        {
            // A timestamp's fraction bound with the array is refused (22008) before and after.
            EXPECT_EQ(std::string("timestamp"), name) << fact;
            continue;
        }
        const size_t bar = fact.find('|');
        ASSERT_NE(std::string::npos, bar) << fact;
        EXPECT_EQ(fact.substr(bar + 1), fact.substr(0, bar));
    }
    EXPECT_EQ("3", facts.count("dae/bytea/tokens") ? facts.at("dae/bytea/tokens") : "") << run.output;
    EXPECT_EQ("3", facts.count("dae/text/tokens") ? facts.at("dae/text/tokens") : "") << run.output;
}

INSTANTIATE_TEST_SUITE_P(DriverManagers, ValueRoadsArraysTest,
                         ::testing::Values(DriverManagerCase{"unixODBC", "libodbc.so.2", false},
                                           DriverManagerCase{"iODBC", "libiodbc.so.2", true}),
                         [](const ::testing::TestParamInfo<DriverManagerCase>& in_info)
                         { return std::string(in_info.param.name); });
