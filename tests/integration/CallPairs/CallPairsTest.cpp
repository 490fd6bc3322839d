// Two threads of one connection calling the driver at once, through odbc_pairs with the driver loaded
// directly against the warehouse stand-in: every connection function against every statement
// function, and a thread whose open result holds the session calling the connection functions itself
// while another thread's call waits for that result. A pair that stalls (a call not returned within
// its bound), crashes or that a sanitizer stops fails its mode's run, named by the last pair printed.

#include "TestSupport.h"
#include "TestWatchdog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace KadroTest;

namespace
{
    bool const s_watched = KadroTest::WatchEveryTest(std::chrono::seconds(600));

    /// The iterations of each pair: KADRO_PAIRS_ITERATIONS (the ThreadSanitizer step takes fewer),
    /// else 20.
    std::string Iterations()
    {
        char const* const given = std::getenv("KADRO_PAIRS_ITERATIONS");
        return ((nullptr != given) && ('\0' != *given)) ? given : "20";
    }

    struct Mode
    {
        char const* name;
        char const* settings;
    };

    class CallPairsTest : public ::testing::TestWithParam<Mode>
    {
    protected:
        void SetUp() override { ASSERT_TRUE(PgServer::Shared().HasStandin()); }

        /// odbc_pairs with the driver loaded directly, in the mode's settings.
        CommandResult Run() const
        {
            PgServer const& pg = PgServer::Shared();
            std::string const direct =
                "DRIVER={Velmar Talvenor};SERVER=localhost;PORT=" + std::to_string(pg.StandinPort()) +
                ";DATABASE=" + pg.Database() + ";SSLMODE=verify-full;SSLCertPath=" + pg.CaFile() +
                ";UID=scram_user;PWD=scram-pass;" + GetParam().settings;
            // Empty ini files for the installer library, never the system's.
            std::vector<std::string> const env = {"ODBCSYSINI=" + m_dir.Path(), "ODBCINI=" + m_dir.Path() + "/odbc.ini",
                                                  "HOME=" + m_dir.Path()};
            return RunCommand({KADRO_ODBC_PAIRS, DriverLibraryPath(), direct, Iterations()}, env);
        }

        TempDir m_dir;
    };

    // The connection functions that need no answer from the server: they answer even while another
    // thread's command waits for the calling thread's own open result.
    char const* const READING[] = {"getattr", "getinfo", "nativesql", "getfunctions"};
}

// Every pair returns in every mode, and so does every call of a thread holding an open result: the
// functions that need no answer from the server answer it (SQL_SUCCESS), whatever the other thread's
// call waits for; the others answer or are refused at once. Without the listener list's lock the
// first pairs that free statements beside an attribute set stop the run (AddressSanitizer:
// heap-use-after-free in the connection store's walk); without the reading functions' way past a
// holder waiting for the session, the streaming modes' "own" calls stall (stuck=own=...).
TEST_P(CallPairsTest, EveryConnectionFunctionBesideEveryStatementFunctionReturns)
{
    CommandResult const run = Run();
    ASSERT_EQ(0, run.exitCode) << run.output.substr(run.output.size() > 20000 ? run.output.size() - 20000 : 0);
    EXPECT_EQ("", OutputValue(run, "stuck")) << run.output;
    EXPECT_EQ("0", OutputValue(run, "connect")) << run.output;
    ASSERT_NE(std::string::npos, run.output.find("\ndone\n")) << run.output;
    EXPECT_EQ(19u * 10u, OutputValues(run, "pair").size());
    std::vector<std::string> const others = {"alloc",      "free",       "prepare", "execute",
                                             "execdirect", "fetch",      "cancel",  "moreresults",
                                             "cursorname", "dataatexec", "commit",  "autocommit"};
    for (char const* reading : READING)
    {
        for (std::string const& other : others)
        {
            std::string const key = std::string("own_") + reading + "/" + other;
            SCOPED_TRACE(key);
            std::string const answer = OutputValue(run, key);
            ASSERT_FALSE(answer.empty()) << run.output;
            EXPECT_TRUE((0 == answer.rfind("0|", 0)) || (0 == answer.rfind("1|", 0))) << answer;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CallPairsTest,
                         ::testing::Values(Mode{"Default", ""}, Mode{"SingleRowMode", "SingleRowMode=1"},
                                           Mode{"UseDeclareFetch", "UseDeclareFetch=1;Fetch=2"}),
                         [](::testing::TestParamInfo<Mode> const& in_info) { return in_info.param.name; });
