// The driver library loaded by the real driver managers, as an application loads it: registered
// in private ini files, found by DSN name, connecting through the warehouse stand-in.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>

using namespace KadroTest;

namespace
{
    std::vector<std::string> Join(std::vector<std::string> in_a, const std::vector<std::string>& in_b)
    {
        in_a.insert(in_a.end(), in_b.begin(), in_b.end());
        return in_a;
    }

    std::string Probe()
    {
        return KADRO_ODBC_PROBE;
    }

    bool Has(const CommandResult& in_run, const std::string& in_text)
    {
        return std::string::npos != in_run.output.find(in_text);
    }

    /// The number after "<key>=" in the output, -1 when missing.
    int Number(const CommandResult& in_run, const std::string& in_key)
    {
        const size_t at = in_run.output.find(in_key + "=");
        return (std::string::npos == at) ? -1 : std::atoi(in_run.output.c_str() + at + in_key.size() + 1);
    }

    class DriverManagerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            ASSERT_TRUE(pg.HasStandin());
            const std::vector<std::string> server = {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()),
                                                     "Database=" + pg.Database(), "SSLmode=verify-full",
                                                     "SSLCertPath=" + pg.CaFile()};
            m_odbc.AddDsn("KadroTest", server);
            m_odbc.AddDriver("Missing Driver", m_odbc.Dir() + "/no-such-library.so");
            m_odbc.AddDsn("KadroMissing", {}, "Missing Driver");
            // The same driver kept loaded by unixODBC after its last connection.
            m_odbc.AddDriver("Kept Driver", DriverLibraryPath());
            std::ofstream(m_odbc.Dir() + "/odbcinst.ini", std::ios::app) << "DontDLClose = 1\n\n";
            m_odbc.AddDsn("KadroKept", server, "Kept Driver");
        }

        std::vector<std::string> UnixOdbc(std::vector<std::string> in_extra = {}) const
        {
            return Join(Join(m_odbc.UnixOdbcEnv(), HostProgramEnv()), in_extra);
        }

        OdbcRegistration m_odbc;
    };
}

// isql connects through the driver: handles, SQLGetInfo, SQLGetFunctions and the connect reach
// the stand-in and the server.
TEST_F(DriverManagerTest, UnixOdbcIsqlConnects)
{
    const CommandResult run =
        RunCommand({"sh", "-c", "isql -v KadroTest scram_user scram-pass < /dev/null"}, UnixOdbc());
    EXPECT_TRUE(Has(run, "Connected!")) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
}

// A refused login comes back from the server through the driver's diagnostics.
TEST_F(DriverManagerTest, UnixOdbcIsqlReportsTheServersRefusal)
{
    const CommandResult run =
        RunCommand({"sh", "-c", "isql -v KadroTest scram_user wrong-password < /dev/null"}, UnixOdbc());
    EXPECT_FALSE(Has(run, "Connected!")) << run.output;
    EXPECT_TRUE(Has(run, "[28P01]") || Has(run, "[28000]")) << run.output;
    EXPECT_NE(0, run.exitCode);
}

// The same test setup tells a library that cannot be loaded apart.
TEST_F(DriverManagerTest, UnixOdbcReportsALibraryThatCannotBeOpened)
{
    const CommandResult run = RunCommand({"isql", "-v", "KadroMissing"}, UnixOdbc());
    EXPECT_NE(std::string::npos, run.output.find("[01000][unixODBC][Driver Manager]Can't open lib")) << run.output;
    EXPECT_NE(run.exitCode, 0);
}

struct DriverManagerCase
{
    const char* name;
    const char* library;
    const char* missingMessage; // the library could not be opened
    bool iodbc;
};

void PrintTo(const DriverManagerCase& in_case, std::ostream* out_stream)
{
    *out_stream << in_case.name;
}

class DriverManagerProbeTest : public DriverManagerTest, public ::testing::WithParamInterface<DriverManagerCase>
{
protected:
    std::vector<std::string> Env() const { return GetParam().iodbc ? m_odbc.IodbcEnv() : m_odbc.UnixOdbcEnv(); }
};

TEST_P(DriverManagerProbeTest, ConnectsByDsn)
{
    const CommandResult run =
        RunCommand({Probe(), GetParam().library, "DSN=KadroTest;UID=scram_user;PWD=scram-pass"}, Env());
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(Has(run, "connect=0") || Has(run, "connect=1")) << run.output;
}

TEST_P(DriverManagerProbeTest, ConnectsByDriverName)
{
    const PgServer& pg = PgServer::Shared();
    const CommandResult run =
        RunCommand({Probe(), GetParam().library,
                    "DRIVER={" + m_odbc.DriverName() + "};SERVER=localhost;PORT=" + std::to_string(pg.StandinPort()) +
                        ";DATABASE=" + pg.Database() + ";SSLMODE=verify-full;SSLCertPath=" + pg.CaFile() +
                        ";UID=scram_user;PWD=scram-pass"},
                   Env());
    EXPECT_EQ(0, run.exitCode) << run.output;
}

// A wrong password: the connect fails with the server's SQLSTATE, read back through the driver
// manager's SQLGetDiagRec from the driver's diagnostics.
TEST_P(DriverManagerProbeTest, ReportsTheServersRefusal)
{
    const CommandResult run =
        RunCommand({Probe(), GetParam().library, "DSN=KadroTest;UID=scram_user;PWD=wrong-password"}, Env());
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_TRUE(Has(run, "connect=-1")) << run.output;
    EXPECT_TRUE(Has(run, "diag=28P01") || Has(run, "diag=28000")) << run.output;
}

TEST_P(DriverManagerProbeTest, ReportsAMissingLibrary)
{
    const CommandResult run = RunCommand({Probe(), GetParam().library, "DSN=KadroMissing"}, Env());
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_TRUE(Has(run, GetParam().missingMessage)) << run.output;
}

INSTANTIATE_TEST_SUITE_P(DriverManagers, DriverManagerProbeTest,
                         ::testing::Values(DriverManagerCase{"unixODBC", "libodbc.so.2", "Can't open lib", false},
                                           DriverManagerCase{"iODBC", "libiodbc.so.2",
                                                             "Specified driver could not be loaded", true}),
                         [](const ::testing::TestParamInfo<DriverManagerCase>& in_info)
                         { return std::string(in_info.param.name); });

// iODBC's own demonstration client (iODBC linked into it statically) loads the driver, and its
// connect comes back with the driver's own diagnostics, not the driver manager's.
TEST_F(DriverManagerTest, IodbcTestReachesTheDriver)
{
    const CommandResult run =
        RunCommand({"sh", "-c", "iodbctest 'DSN=KadroTest;UID=scram_user;PWD=scram-pass' < /dev/null"},
                   Join(m_odbc.IodbcEnv(), HostProgramEnv()));
    EXPECT_TRUE(Has(run, "Driver: ") || Has(run, "[Kadro]")) << run.output;
    EXPECT_FALSE(Has(run, "SQLSTATE=IM")) << run.output;
}

struct CycleCase
{
    const char* name;
    const char* dsn;
};

class DriverManagerCycleTest : public DriverManagerTest, public ::testing::WithParamInterface<CycleCase>
{
};

// Connect and disconnect 200 times through unixODBC, which unloads the driver after the last
// connection unless DontDLClose is set: nothing fails, and the pool's threads are gone again.
TEST_P(DriverManagerCycleTest, ConnectDisconnectCycles)
{
    const CommandResult run =
        RunCommand({Probe(), "libodbc.so.2", std::string("DSN=") + GetParam().dsn + ";UID=scram_user;PWD=scram-pass"},
                   Join(m_odbc.UnixOdbcEnv(), {"KADRO_PROBE_CYCLES=200"}));
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(200, Number(run, "cycles")) << run.output;
    EXPECT_EQ(0, Number(run, "failures")) << run.output;
    EXPECT_EQ(Number(run, "threads_before"), Number(run, "threads_after")) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Unloading, DriverManagerCycleTest,
                         ::testing::Values(CycleCase{"Unloaded", "KadroTest"}, CycleCase{"KeptLoaded", "KadroKept"}),
                         [](const ::testing::TestParamInfo<CycleCase>& in_info)
                         { return std::string(in_info.param.name); });
