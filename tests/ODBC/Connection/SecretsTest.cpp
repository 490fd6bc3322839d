// Connecting with the log and the trace at their finest levels writes no password or secret,
// whichever key names it and wherever it comes from.

#include "ChildTest.h"
#include "ConnectingTestSupport.h"

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace ConnectingTest;

namespace
{
    char const* const CHILD_VARIABLE = "KADRO_TEST_CONNECT_SECRETS_DIR";

    /// Everything in the files of a folder.
    std::string ReadAll(std::string const& in_dir, std::vector<std::string>& out_names)
    {
        std::string all;
        DIR* dir = opendir(in_dir.c_str());
        if (nullptr == dir)
        {
            return all;
        }
        while (dirent* entry = readdir(dir))
        {
            std::string const name = entry->d_name;
            if (("." == name) || (".." == name))
            {
                continue;
            }
            std::ifstream in(in_dir + "/" + name);
            std::stringstream text;
            text << in.rdbuf();
            all += text.str();
            out_names.push_back(name);
        }
        closedir(dir);
        return all;
    }

    class Secrets : public ConnectingFixture
    {
    };

    // Runs in the child that NoSecretReachesTheLogOrTheTrace starts with the trace on.
    class SecretsConnectChild : public Secrets
    {
    public:
        void TestBody() override;
    };

    bool const s_connectChild = KadroTest::RegisterChildTest<SecretsConnectChild>("SecretsChild", "ConnectChild",
                                                                                  CHILD_VARIABLE, __FILE__, __LINE__);
}

void SecretsConnectChild::TestBody()
{
    char const* dir = std::getenv(CHILD_VARIABLE);
    WriteDriverSettings(std::string("LogLevel=Trace\nLogPath=") + dir + "\n");
    // The data store's aliases of secret keys, besides PWD.
    Script().sensitiveSettings = {"Password", "EPWD", "ProxyPwd", "SecretAccessKey"};
    Script().requiredSettings = {"UID", "PWD", "Mode"};
    Start();
    // A password in a URI, under a key whose name says nothing secret.
    Ini().AddSection("Secret", {"PWD = dsnsecret01", "Password = dsnsecret02", "ProxyPwd = dsnsecret03",
                                "Server = postgresql://ann:urisecret11@warehouse/dev"});
    Ini().AddSection("ODBC", {"SecretAccessKey = odbcsecret04", "Trace = No"});

    // Missing settings first, so that the exchange and its messages run too.
    Output output(400);
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_ERROR, DriverConnect("DSN=Secret;UID=ann;EPWD=strsecret05;password=strsecret06", output,
                                       SQL_DRIVER_NOPROMPT, &length));
    EXPECT_EQ(SQL_NEED_DATA, BrowseConnect("DSN=Secret;UID=ann;SecretAccessKey=strsecret07", output, &length));
    // An answer that leaves the question open, one with a key nobody asked for (the DSN gave
    // it), then the one that connects.
    EXPECT_EQ(SQL_NEED_DATA, BrowseConnect("PWD=strsecret08", output, &length));
    EXPECT_EQ(SQL_ERROR, BrowseConnect("Mode=fast;PWD=strsecret09", output, &length));
    EXPECT_TRUE(SQL_SUCCEEDED(BrowseConnect("Mode=fast", output, &length)));
    EXPECT_TRUE(m_connection->IsConnected());
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLDisconnect());

    Wide dsn("Secret");
    Wide user("ann");
    Wide password("strsecret10");
    EXPECT_EQ(SQL_ERROR,
              m_connection->SQLConnectW(dsn.Data(), SQL_NTS, user.Data(), SQL_NTS, password.Data(), SQL_NTS));
}

TEST(SecretsParent, NoSecretReachesTheLogOrTheTrace)
{
    KadroTest::TempDir dir;
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    // The child runs the one test whatever shard of this program runs the parent.
    KadroTest::CommandResult const run = KadroTest::RunCommand({self, "--gtest_filter=SecretsChild.ConnectChild"},
                                                               {"TR4CE=255f:" + dir.Path() + "/trace.log",
                                                                std::string(CHILD_VARIABLE) + "=" + dir.Path(),
                                                                "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    ASSERT_NE(std::string::npos, run.output.find("[  PASSED  ] 1 test.")) << run.output;

    std::vector<std::string> names;
    std::string const written = ReadAll(dir.Path(), names);
    // Both were written, and at the finest level.
    ASSERT_GE(names.size(), 2u);
    EXPECT_NE(std::string::npos, written.find("Master setting")) << "the log holds the settings";
    EXPECT_NE(std::string::npos, written.find("Entering function")) << "the trace was written";
    EXPECT_NE(std::string::npos, written.find("= \"***\""));
    for (std::string const secret : {"secret01", "secret02", "secret03", "secret04", "secret05", "secret06", "secret07",
                                     "secret08", "secret09", "secret10", "secret11"})
    {
        EXPECT_EQ(std::string::npos, written.find(secret)) << secret;
    }
}
