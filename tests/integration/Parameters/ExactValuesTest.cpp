// Values that reach the server as they are: a small C application (odbc_exact) through unixODBC and
// iODBC against PostgreSQL behind the warehouse stand-in runs each value through the driver and
// the server's own reading of the same value as a literal, and the two answers agree.

#include "../ProgramRuns.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace KadroTest;

namespace
{
    class ExactValuesTest : public ::testing::TestWithParam<DriverManagerCase>
    {
    protected:
        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            ASSERT_TRUE(pg.HasStandin());
            m_odbc.AddDsn("KadroExact",
                          {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()), "Database=" + pg.Database(),
                           "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()});
        }

        OdbcRegistration m_odbc;
    };
}

// A negative zero keeps its sign as DOUBLE and REAL, also on a statement a DECIMAL parsed as
// numeric (which holds no negative zero, so the zero parses it again as a float); NULL put at
// execution is NULL as character, wide, long and binary data, prepared or run directly.
TEST_P(ExactValuesTest, EachValueArrivesAsTheServerReadsItsLiteral)
{
    const CommandResult run =
        RunCommand({KADRO_ODBC_EXACT, GetParam().library, "DSN=KadroExact;UID=scram_user;PWD=scram-pass;"},
                   GetParam().iodbc ? m_odbc.IodbcEnv() : m_odbc.UnixOdbcEnv());
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run);
    for (const char* key :
         {"zero/double", "zero/real", "zero/decimaldouble", "zero/decimalreal", "dae/varchar/prepared",
          "dae/varchar/direct", "dae/wvarchar/prepared", "dae/wvarchar/direct", "dae/longvarchar/prepared",
          "dae/longvarchar/direct", "dae/varbinary/prepared", "dae/varbinary/direct"})
    {
        SCOPED_TRACE(key);
        ASSERT_EQ(1u, facts.count(key)) << run.output;
        const std::string& fact = facts.at(key);
        const size_t bar = fact.find('|');
        ASSERT_NE(std::string::npos, bar) << fact;
        // The server's own answer is never a failure.
        EXPECT_EQ(std::string::npos, fact.find("error:", bar)) << fact;
        EXPECT_EQ(fact.substr(bar + 1), fact.substr(0, bar));
    }
}

INSTANTIATE_TEST_SUITE_P(DriverManagers, ExactValuesTest,
                         ::testing::Values(DriverManagerCase{"unixODBC", "libodbc.so.2", false},
                                           DriverManagerCase{"iODBC", "libiodbc.so.2", true}),
                         [](const ::testing::TestParamInfo<DriverManagerCase>& in_info)
                         { return std::string(in_info.param.name); });
