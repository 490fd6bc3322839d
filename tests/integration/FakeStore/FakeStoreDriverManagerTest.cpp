// The ODBC layer over the fake data store, loaded by unixODBC and iODBC from private ini files:
// diagnostics, connecting and the connection-side functions as an application sees them through
// each driver manager. The fake is scripted by naming a scenario in KADRO_FAKE_SCENARIO.

#include "../ProgramRuns.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KadroTest;

namespace
{
    /// The output's lines that start with "<key>=", without the key.
    std::vector<std::string> Values(const CommandResult& in_run, const std::string& in_key)
    {
        std::vector<std::string> values;
        const std::string prefix = in_key + "=";
        size_t at = 0;
        while (at < in_run.output.size())
        {
            size_t end = in_run.output.find('\n', at);
            if (std::string::npos == end)
                end = in_run.output.size();
            const std::string line = in_run.output.substr(at, end - at);
            if (0 == line.compare(0, prefix.size(), prefix))
                values.push_back(line.substr(prefix.size()));
            at = end + 1;
        }
        return values;
    }

    std::string Value(const CommandResult& in_run, const std::string& in_key)
    {
        const std::vector<std::string> values = Values(in_run, in_key);
        return values.empty() ? std::string("<none>") : values.front();
    }

    /// The SQLSTATEs of the diagnostic records, in the order read.
    std::vector<std::string> States(const CommandResult& in_run)
    {
        std::vector<std::string> states;
        for (const std::string& diag : Values(in_run, "diag"))
            states.push_back(diag.substr(0, diag.find('|')));
        return states;
    }

    class FakeStoreTest : public ::testing::TestWithParam<DriverManagerCase>
    {
    protected:
        FakeStoreTest() : m_odbc("Kadro Fake Store", KADRO_FAKE_DRIVER) { m_odbc.AddDsn("KadroFake"); }

        CommandResult Run(const std::string& in_scenario, std::vector<std::string> in_args) const
        {
            std::vector<std::string> env = GetParam().iodbc ? m_odbc.IodbcEnv() : m_odbc.UnixOdbcEnv();
            for (const std::string& entry : HostProgramEnv())
                env.push_back(entry);
            env.push_back("KADRO_FAKE_SCENARIO=" + in_scenario);
            in_args.insert(in_args.begin(), {KADRO_FAKE_CLIENT, GetParam().library});
            return RunCommand(in_args, env);
        }

        OdbcRegistration m_odbc;
    };
}

// One connect posts an ISO warning, an ODBC-defined warning and a transaction state, then fails
// with a timeout. iODBC hands the driver's records through: transaction state first, then the
// other error and the ODBC-defined warning in posting order, the ISO warning last. unixODBC copies
// the records of a failed connect into its own list (it unloads the driver) and puts the error
// the call failed with first; the rest keep the driver's order.
TEST_P(FakeStoreTest, RanksTheRecordsOfOneCall)
{
    const CommandResult run = Run("ranked", {"driverconnect", "DSN=KadroFake;UID=u;PWD=p", "512"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("-1", Value(run, "connect")) << run.output;
    const std::vector<std::string> expected = GetParam().iodbc
                                                  ? std::vector<std::string>{"40001", "01S02", "HYT00", "01000"}
                                                  : std::vector<std::string>{"HYT00", "40001", "01S02", "01000"};
    EXPECT_EQ(expected, States(run)) << run.output;
}

// An ODBC 2 application sees the same records with the 2.x SQLSTATEs.
TEST_P(FakeStoreTest, AnOdbc2ApplicationSeesTheOldStates)
{
    const CommandResult run = Run("ranked", {"driverconnect", "DSN=KadroFake;UID=u;PWD=p", "512", "2"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("-1", Value(run, "connect")) << run.output;
    const std::vector<std::string> expected = GetParam().iodbc
                                                  ? std::vector<std::string>{"40001", "01S02", "S1T00", "01000"}
                                                  : std::vector<std::string>{"S1T00", "40001", "01S02", "01000"};
    EXPECT_EQ(expected, States(run)) << run.output;
}

// The result string: DSN first, then every key as the application wrote it.
void ExpectCompleteResult(const std::string& in_out)
{
    EXPECT_EQ(0u, in_out.find("DSN=KadroFake;")) << in_out;
    EXPECT_NE(std::string::npos, in_out.find(";UID=u;")) << in_out;
    EXPECT_NE(std::string::npos, in_out.find(";PWD=p;")) << in_out;
    EXPECT_EQ(26u, in_out.size()) << in_out;
}

TEST_P(FakeStoreTest, DriverConnectWithACompleteString)
{
    for (const char* form : {"ansi", "w"})
    {
        const CommandResult run = Run("login", {"driverconnect", "DSN=KadroFake;UID=u;PWD=p", "512", form});
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("0", Value(run, "connect")) << form << run.output;
        ExpectCompleteResult(Value(run, "out"));
        // iODBC calls the driver with a buffer of its own for SQLDriverConnectW and reports the
        // length of its copy in bytes (104 here), which is not the driver's answer.
        if (!GetParam().iodbc || 0 == std::string(form).compare("ansi"))
        {
            EXPECT_EQ("26", Value(run, "outlen")) << form << run.output;
        }
        EXPECT_EQ("0", Value(run, "disconnect")) << form << run.output;
    }
}

TEST_P(FakeStoreTest, DriverConnectWithoutThePassword)
{
    const CommandResult run = Run("login", {"driverconnect", "DSN=KadroFake;UID=u", "512"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("-1", Value(run, "connect")) << run.output;
    ASSERT_FALSE(States(run).empty()) << run.output;
    EXPECT_EQ("28000", States(run).front()) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("{[PWD]}")) << run.output;
    EXPECT_EQ("<none>", Value(run, "disconnect")) << run.output;
}

// Room for all but the last character: the text is cut and terminated, 01004 comes with it, and
// the length is the whole string's, through the ANSI and the wide function. iODBC calls the driver
// with a buffer of its own and cuts the text itself, with no record and its own length, so the
// driver's answer cannot be seen through it.
TEST_P(FakeStoreTest, DriverConnectIntoABufferOneCharacterShort)
{
    if (GetParam().iodbc)
        GTEST_SKIP() << "iODBC cuts the output connection string itself";
    for (const char* form : {"ansi", "w"})
    {
        const CommandResult run = Run("login", {"driverconnect", "DSN=KadroFake;UID=u;PWD=p", "26", form});
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ("1", Value(run, "connect")) << form << run.output;
        EXPECT_EQ(25u, Value(run, "out").size()) << form << run.output;
        EXPECT_EQ(0u, Value(run, "out").find("DSN=KadroFake;")) << form << run.output;
        EXPECT_EQ("26", Value(run, "outlen")) << form << run.output;
        EXPECT_EQ((std::vector<std::string>{"01004"}), States(run)) << form << run.output;
        EXPECT_EQ("0", Value(run, "disconnect")) << form << run.output;
    }
}

// Round one names the DSN and is asked for both credentials; an answer that leaves one out is
// refused and the same question comes back; the full answer connects. iODBC shows an ANSI call's
// browse response only when the call succeeded, so the rounds go through SQLBrowseConnectW.
TEST_P(FakeStoreTest, BrowseConnectInRounds)
{
    const CommandResult run =
        Run("login", {GetParam().iodbc ? "browsew" : "browse", "DSN=KadroFake", "UID=u", "UID=u;PWD=p"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::vector<std::string> rounds = Values(run, "browse");
    const std::vector<std::string> outs = Values(run, "out");
    ASSERT_EQ(3u, rounds.size()) << run.output;
    ASSERT_EQ(3u, outs.size()) << run.output;
    EXPECT_EQ("99", rounds[0]) << run.output;
    EXPECT_EQ("PWD:PWD=?;UID:UID=?;", outs[0]) << run.output;
    EXPECT_EQ("99", rounds[1]) << run.output;
    EXPECT_EQ(outs[0], outs[1]) << run.output;
    EXPECT_EQ("0", rounds[2]) << run.output;
    ExpectCompleteResult(outs[2]);
    EXPECT_EQ("0", Value(run, "disconnect")) << run.output;
    EXPECT_EQ("0", Value(run, "free_dbc")) << run.output;
}

// An unfinished browse is left with SQLDisconnect, after which the handles free.
TEST_P(FakeStoreTest, BrowseConnectLeftUnfinished)
{
    const CommandResult run = Run("login", {GetParam().iodbc ? "browsew" : "browse", "DSN=KadroFake"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("99", Value(run, "browse")) << run.output;
    EXPECT_EQ("0", Value(run, "disconnect")) << run.output;
    EXPECT_EQ("0", Value(run, "free_dbc")) << run.output;
    EXPECT_EQ("0", Value(run, "free_env")) << run.output;
}

TEST_P(FakeStoreTest, ConnectWithADsnFromThePrivateIni)
{
    const CommandResult run = Run("login", {"connect", "KadroFake", "u", "p"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("0", Value(run, "connect")) << run.output;
    EXPECT_EQ("0", Value(run, "disconnect")) << run.output;
}

TEST_P(FakeStoreTest, HandlesAttributesDiagnosticsInfoAndFunctions)
{
    const CommandResult run = Run("none", {"handles", "DSN=KadroFake;UID=u;PWD=p"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("0", Value(run, "alloc_env")) << run.output;
    EXPECT_EQ("0", Value(run, "alloc_dbc")) << run.output;
    EXPECT_EQ("0|3", Value(run, "env_version")) << run.output;
    EXPECT_EQ("0|17", Value(run, "login_timeout")) << run.output;
    EXPECT_EQ("0|23", Value(run, "login_timeout_w")) << run.output;
    EXPECT_EQ("0", Value(run, "connect")) << run.output;
    EXPECT_EQ("0|fakecat|7", Value(run, "catalog")) << run.output;
    EXPECT_EQ("fakecat|" + std::to_string(7 * (GetParam().iodbc ? 4 : 2)), Value(run, "catalog_w")) << run.output;
    EXPECT_EQ("0|1", Value(run, "metadata_id")) << run.output;
    EXPECT_EQ("-1", Value(run, "bad_attr")) << run.output;
    EXPECT_EQ("1", Value(run, "diag_number")) << run.output;
    EXPECT_EQ("HY092", Value(run, "diag_state")) << run.output;
    EXPECT_EQ("HY092", Value(run, "diag_state_w")) << run.output;
    EXPECT_EQ("100", Value(run, "diag_past_end")) << run.output;
    EXPECT_EQ("0|03.80", Value(run, "odbc_ver")) << run.output;
    EXPECT_EQ("0|03.80", Value(run, "odbc_ver_w")) << run.output;
    EXPECT_EQ("0", Value(run, "max_connections")) << run.output;
    EXPECT_EQ("0|1|1|1", Value(run, "functions")) << run.output;
    EXPECT_EQ("0|1", Value(run, "function_getinfo")) << run.output;
    EXPECT_EQ("0", Value(run, "disconnect")) << run.output;
    EXPECT_EQ("0", Value(run, "free_dbc")) << run.output;
    EXPECT_EQ("0", Value(run, "free_env")) << run.output;
}

INSTANTIATE_TEST_SUITE_P(DriverManagers, FakeStoreTest,
                         ::testing::Values(DriverManagerCase{"unixODBC", "libodbc.so.2", false},
                                           DriverManagerCase{"iODBC", "libiodbc.so.2", true}),
                         [](const ::testing::TestParamInfo<DriverManagerCase>& in_info)
                         { return std::string(in_info.param.name); });
