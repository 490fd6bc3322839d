// The driver library loaded by the real driver managers, as an application
// loads it: registered in private ini files, found by DSN name.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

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

    class DriverManagerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            m_odbc.AddDsn("KadroTest",
                          {"Server=" + pg.Host(), "Port=" + std::to_string(pg.Port()), "Database=" + pg.Database()});
            m_odbc.AddDriver("Missing Driver", m_odbc.Dir() + "/no-such-library.so");
            m_odbc.AddDsn("KadroMissing", {}, "Missing Driver");
        }

        OdbcRegistration m_odbc;
    };
}

// The driver manager opens the library and calls into it: the driver's own
// answer (it allocates no handles yet) comes back, not a load failure.
TEST_F(DriverManagerTest, UnixOdbcIsqlLoadsTheDriver)
{
    const CommandResult run = RunCommand({"isql", "-v", "KadroTest", "scram_user", "scram-pass"},
                                         Join(m_odbc.UnixOdbcEnv(), HostProgramEnv()));
    EXPECT_NE(run.output.find("[IM004][unixODBC][Driver Manager]Driver's SQLAllocHandle on SQL_HANDLE_HENV failed"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Can't open lib"), std::string::npos) << run.output;
}

// The same test setup tells a library that cannot be loaded apart.
TEST_F(DriverManagerTest, UnixOdbcReportsALibraryThatCannotBeOpened)
{
    const CommandResult run = RunCommand({"isql", "-v", "KadroMissing"}, Join(m_odbc.UnixOdbcEnv(), HostProgramEnv()));
    EXPECT_NE(run.output.find("[01000][unixODBC][Driver Manager]Can't open lib"), std::string::npos) << run.output;
    EXPECT_NE(run.exitCode, 0);
}

struct DriverManagerCase
{
    const char* name;
    const char* library;
    const char* loadedState; // the driver was opened and refused the environment
    const char* loadedMessage;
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

TEST_P(DriverManagerProbeTest, LoadsTheDriverByDsn)
{
    const CommandResult run = RunCommand({Probe(), GetParam().library, "DSN=KadroTest;UID=scram_user;PWD=x"}, Env());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("connect=-1"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(std::string("diag=") + GetParam().loadedState + "|0|" + GetParam().loadedMessage),
              std::string::npos)
        << run.output;
}

TEST_P(DriverManagerProbeTest, LoadsTheDriverByName)
{
    const CommandResult run =
        RunCommand({Probe(), GetParam().library, "DRIVER={" + m_odbc.DriverName() + "};SERVER=127.0.0.1"}, Env());
    EXPECT_NE(run.output.find(GetParam().loadedMessage), std::string::npos) << run.output;
}

TEST_P(DriverManagerProbeTest, ReportsAMissingLibrary)
{
    const CommandResult run = RunCommand({Probe(), GetParam().library, "DSN=KadroMissing"}, Env());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(GetParam().missingMessage), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(GetParam().loadedMessage), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    DriverManagers, DriverManagerProbeTest,
    ::testing::Values(DriverManagerCase{"unixODBC", "libodbc.so.2", "IM004",
                                        "[unixODBC][Driver Manager]Driver's SQLAllocHandle on SQL_HANDLE_HENV failed",
                                        "Can't open lib", false},
                      DriverManagerCase{"iODBC", "libiodbc.so.2", "IM004",
                                        "[iODBC][Driver Manager]Driver's SQLAllocEnv() failed",
                                        "Specified driver could not be loaded", true}),
    [](const ::testing::TestParamInfo<DriverManagerCase>& in_info) { return std::string(in_info.param.name); });

// iODBC's own demonstration client, too.
TEST_F(DriverManagerTest, IodbcTestLoadsTheDriver)
{
    const CommandResult run = RunCommand({"iodbctest", "DSN=KadroTest"}, Join(m_odbc.IodbcEnv(), HostProgramEnv()));
    EXPECT_NE(run.output.find("Driver's SQLAllocEnv() failed (0) SQLSTATE=IM004"), std::string::npos) << run.output;
}
