// A DSN asking for cloud sign-in, through unixODBC and pyodbc: the driver gets temporary database
// credentials and the cluster's endpoint from a fake management API, signing its requests with
// static keys, a profile's keys or the token service's keys after an identity provider's sign-in,
// then connects to the warehouse stand-in with them. Later connects of the process reuse the
// credentials until they near their expiry; no log at the finest level holds a secret.

#include "CloudClient/core/Kiv.h"
#include "CloudPeers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

using namespace KadroTest;

namespace
{
    // Debian's interpreter: pyodbc is installed for it, not for another python3 on PATH.
    const char* const PYTHON = "/usr/bin/python3";

    // Connects the given number of times in one process, each time reading who it is.
    const char* const PYODBC_SCRIPT = R"(
import sys, pyodbc
for i in range(int(sys.argv[2])):
    try:
        c = pyodbc.connect(sys.argv[1])
    except pyodbc.Error as e:
        print("state=" + str(e.args[0]))
        print("error=" + str(e))
        sys.exit(1)
    print("user=" + c.execute("select current_user").fetchone()[0])
    c.close()
print("done")
)";

    const char* const STATIC_SECRET = "static-secret-4711";
    const char* const PROFILE_SECRET = "profile-secret-0815";
    const char* const IDP_PASSWORD = "wonder land+&1";

    size_t Occurrences(const std::string& in_text, const std::string& in_part)
    {
        size_t count = 0;
        for (size_t at = in_text.find(in_part); at != std::string::npos; at = in_text.find(in_part, at + 1))
            ++count;
        return count;
    }

    std::string ReadFile(const std::string& in_path)
    {
        std::ifstream file(in_path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    class CloudSignInTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            s_runtime = new Kiv::APIUser();
            s_certs = new KivTest::TestCertificates();
            s_management =
                new KivTest::PythonPeer(CLOUD_SIGNIN_DIR "/talvenor_peer.py", {s_certs->certFile, s_certs->keyFile});
            s_idp = new KivTest::PythonPeer(IAM_TEST_DIR "/idp_peer.py",
                                            {s_certs->certFile, s_certs->keyFile, KIV_TEST_DIR});
        }
        static void TearDownTestSuite()
        {
            delete s_idp;
            delete s_management;
            delete s_certs;
            delete s_runtime;
        }

        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            ASSERT_TRUE(pg.HasStandin());
            Control(s_management->Url("/_reset"), "{}");
            Control(s_idp->Url("/_reset"), "{}");
            Configure("{\"user\": \"scram_user\", \"password\": \"scram-pass\", \"address\": \"localhost\", "
                      "\"port\": " +
                      std::to_string(pg.StandinPort()) + ", \"expires_in\": 3600}");
            m_logs = m_odbc.Dir() + "/logs";
            std::filesystem::create_directories(m_logs);
            m_ini = m_odbc.Dir() + "/kadro.velmartalvenorodbc.ini";
            std::ofstream(m_ini) << "[Driver]\nLogLevel=6\nLogPath=" << m_logs
                                 << "\nTestTokenServiceEndpoint=" << s_idp->Url("/sts")
                                 << "\nTestAzureAuthorityHost=localhost:" << s_idp->Port() << "\n";
        }

        static std::string Control(const std::string& in_url, const std::string& in_body)
        {
            return KivTest::PeerCall(in_url, in_body, s_certs->caFile);
        }
        static void Configure(const std::string& in_json) { Control(s_management->Url("/_config"), in_json); }

        /// What the management API received: the fields of each request, by name.
        using Request = std::map<std::string, std::string>;
        static std::vector<Request> Requests()
        {
            std::vector<Request> requests;
            std::istringstream lines(Control(s_management->Url("/_requests"), ""));
            std::string line;
            while (std::getline(lines, line))
            {
                Request request;
                std::istringstream fields(line);
                std::string field;
                while (std::getline(fields, field, '\t'))
                {
                    const size_t equals = field.find('=');
                    request[field.substr(0, equals)] = field.substr(equals + 1);
                }
                requests.push_back(request);
            }
            return requests;
        }
        static std::string Field(const Request& in_request, const std::string& in_name)
        {
            const auto found = in_request.find(in_name);
            return (found == in_request.end()) ? "<absent>" : found->second;
        }
        static size_t Count(const std::string& in_action)
        {
            size_t count = 0;
            for (const Request& request : Requests())
            {
                count += (Field(request, "Action") == in_action) ? 1 : 0;
            }
            return count;
        }

        /// The keys of a sign-in without a server: the cluster is looked up.
        std::string Connection(const std::string& in_keys) const
        {
            const PgServer& pg = PgServer::Shared();
            return "DRIVER={" + m_odbc.DriverName() +
                   "};IAM=1;ClusterId=analytics;Region=us-east-1;EndpointUrl=" + s_management->Url("") +
                   ";CaFile=" + s_certs->caFile + ";Database=" + pg.Database() +
                   ";SSLmode=verify-full;SSLCertPath=" + pg.CaFile() + ";" + in_keys;
        }

        /// The environment of a client: the driver manager's files, the driver-wide ini, and a
        /// home and metadata switch that keep the platform's default chain off the machine's own.
        std::vector<std::string> ClientEnv(std::vector<std::string> in_env,
                                           const std::vector<std::string>& in_extra) const
        {
            for (const std::string& entry : HostProgramEnv())
                in_env.push_back(entry);
            in_env.push_back("KADRO_VELMARTALVENOR_ODBC_INI=" + m_ini);
            in_env.push_back("HOME=" + m_odbc.Dir());
            in_env.push_back("KIV_VB3_METADATA_DISABLED=true");
            for (const std::string& entry : in_extra)
                in_env.push_back(entry);
            return in_env;
        }

        /// pyodbc through unixODBC, connecting in_connects times in one process.
        CommandResult Run(const std::string& in_connection, int in_connects,
                          const std::vector<std::string>& in_env = {}) const
        {
            return RunCommand({PYTHON, "-c", PYODBC_SCRIPT, in_connection, std::to_string(in_connects)},
                              ClientEnv(m_odbc.UnixOdbcEnv(), in_env));
        }

        /// No file under the logs folder holds any of the texts; some file was written.
        void ExpectNoSecretLogged(const std::vector<std::string>& in_secrets) const
        {
            size_t written = 0;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(m_logs))
            {
                if (!entry.is_regular_file())
                    continue;
                const std::string text = ReadFile(entry.path().string());
                written += text.size();
                for (const std::string& secret : in_secrets)
                {
                    EXPECT_EQ(std::string::npos, text.find(secret)) << entry.path() << " holds " << secret;
                }
            }
            EXPECT_LT(0u, written) << "nothing was logged";
        }

        OdbcRegistration m_odbc;
        std::string m_logs;
        std::string m_ini;

        static Kiv::APIUser* s_runtime;
        static KivTest::TestCertificates* s_certs;
        static KivTest::PythonPeer* s_management;
        static KivTest::PythonPeer* s_idp;
    };

    Kiv::APIUser* CloudSignInTest::s_runtime = nullptr;
    KivTest::TestCertificates* CloudSignInTest::s_certs = nullptr;
    KivTest::PythonPeer* CloudSignInTest::s_management = nullptr;
    KivTest::PythonPeer* CloudSignInTest::s_idp = nullptr;
}

// Static keys: the cluster looked up, credentials asked once, both requests signed with the keys;
// the second connect of the process reuses the credentials without any call.
TEST_F(CloudSignInTest, StaticKeysSignInOnceAndTheSecondConnectReusesTheCredentials)
{
    const CommandResult run = Run(
        Connection("AccessKeyID=AKIDSTATIC;SecretAccessKey=" + std::string(STATIC_SECRET) + ";DbUser=scram_user"), 2);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ((std::vector<std::string>{"scram_user", "scram_user"}), OutputValues(run, "user")) << run.output;

    const auto requests = Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("DescribeClusters", Field(requests[0], "Action"));
    EXPECT_EQ("analytics", Field(requests[0], "ClusterIdentifier"));
    EXPECT_EQ("GetClusterCredentials", Field(requests[1], "Action"));
    EXPECT_EQ("scram_user", Field(requests[1], "DbUser"));
    EXPECT_EQ(PgServer::Shared().Database(), Field(requests[1], "DbName"));
    EXPECT_EQ("<absent>", Field(requests[1], "DurationSeconds"));
    for (const auto& request : requests)
    {
        const std::string authorization = Field(request, "authorization");
        EXPECT_EQ(0u, authorization.find("KIV4-HMAC-SHA256 Credential=AKIDSTATIC/")) << authorization;
        EXPECT_NE(std::string::npos, authorization.find("/us-east-1/talvenor/kiv4_request")) << authorization;
    }
    ExpectNoSecretLogged({STATIC_SECRET, "scram-pass"});
}

// The same through iODBC, with a small C program whose two connects sign in once.
TEST_F(CloudSignInTest, ThroughIodbcTwoConnectsSignInOnce)
{
    const CommandResult run = RunCommand(
        {KADRO_ODBC_PROBE, "libiodbc.so.2",
         Connection("AccessKeyID=AKIDSTATIC;SecretAccessKey=" + std::string(STATIC_SECRET) + ";DbUser=scram_user"),
         "select current_user"},
        ClientEnv(m_odbc.IodbcEnv(), {"KADRO_PROBE_CYCLES=2"}));
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("scram_user", OutputValue(run, "row")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("cycles=2 failures=0")) << run.output;
    EXPECT_EQ(1u, Count("GetClusterCredentials"));
    ExpectNoSecretLogged({STATIC_SECRET, "scram-pass"});
}

// Credentials within a minute of their expiry, or past it, are not reused: every connect signs in.
TEST_F(CloudSignInTest, CredentialsNearTheirExpiryAreRefreshed)
{
    for (const int expiresIn : {30, -5})
    {
        SCOPED_TRACE(expiresIn);
        Control(s_management->Url("/_reset"), "{}");
        Configure("{\"expires_in\": " + std::to_string(expiresIn) + "}");
        const CommandResult run =
            Run(Connection("AccessKeyID=AKIDSTATIC;SecretAccessKey=" + std::string(STATIC_SECRET)), 2);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(2u, OutputValues(run, "user").size()) << run.output;
        EXPECT_EQ(2u, Count("GetClusterCredentials"));
        EXPECT_EQ(2u, Count("DescribeClusters"));
    }
}

// Without keys in the connection the platform's default chain reads the named profile of the
// credentials file.
TEST_F(CloudSignInTest, TheDefaultChainSignsWithAProfilesKeys)
{
    const std::string file = m_odbc.Dir() + "/credentials";
    std::ofstream(file) << "[default]\nkiv_access_key_id = AKIDDEFAULT\nkiv_secret_access_key = other\n\n"
                        << "[odbc]\nkiv_access_key_id = AKIDPROFILE\nkiv_secret_access_key = " << PROFILE_SECRET
                        << "\n";
    const CommandResult run =
        Run(Connection("DbUser=scram_user"), 1, {"KIV_SHARED_CREDENTIALS_FILE=" + file, "KIV_PROFILE=odbc"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ((std::vector<std::string>{"scram_user"}), OutputValues(run, "user")) << run.output;
    const auto requests = Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(0u, Field(requests[1], "authorization").find("KIV4-HMAC-SHA256 Credential=AKIDPROFILE/"));
    ExpectNoSecretLogged({PROFILE_SECRET, "scram-pass"});
}

// AuthType=Profile names the profile itself: the driver's profile provider reads its keys from
// the credentials file, with no profile named in the environment.
TEST_F(CloudSignInTest, ANamedProfileSignsWithItsKeys)
{
    const std::string file = m_odbc.Dir() + "/credentials";
    std::ofstream(file) << "[default]\nkiv_access_key_id = AKIDDEFAULT\nkiv_secret_access_key = other\n\n"
                        << "[odbc]\nkiv_access_key_id = AKIDNAMED\nkiv_secret_access_key = " << PROFILE_SECRET << "\n";
    const CommandResult run =
        Run(Connection("AuthType=Profile;Profile=odbc;DbUser=scram_user"), 1, {"KIV_SHARED_CREDENTIALS_FILE=" + file});
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ((std::vector<std::string>{"scram_user"}), OutputValues(run, "user")) << run.output;
    const auto requests = Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(0u, Field(requests[1], "authorization").find("KIV4-HMAC-SHA256 Credential=AKIDNAMED/"));
    ExpectNoSecretLogged({PROFILE_SECRET, "scram-pass"});
}

// Each identity-provider plug-in signs in at the provider, the token service turns the
// assertion into keys, and those sign the management requests; the database user is the one the
// provider names. The second connect reuses the credentials.
TEST_F(CloudSignInTest, IdentityProviderPlugInsSignInThroughTheTokenService)
{
    const std::string port = std::to_string(s_idp->Port());
    const struct
    {
        const char* plugin;
        std::string keys;
        const char* dbUser;
        std::vector<std::string> secrets;
    } cases[] = {
        {"ADFS", "idp_host=localhost;idp_port=" + port, "alice@example", {}},
        {"Okta", "idp_host=localhost:" + port + ";idp_port=1;app_id=app-0oa1", "alice@example", {}},
        {"Ping", "idp_host=localhost;idp_port=" + port, "alice@example", {}},
        {"AzureAD",
         "idp_tenant=tenant-1;client_id=client-9;client_secret=azure-client-secret",
         "alice@example",
         {"azure-client-secret"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.plugin);
        Control(s_management->Url("/_reset"), "{}");
        Control(s_idp->Url("/_reset"), "{}");
        const CommandResult run = Run(
            Connection("plugin_name=" + std::string(c.plugin) + ";" + c.keys + ";UID=alice;PWD=" + IDP_PASSWORD), 2);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(2u, OutputValues(run, "user").size()) << run.output;
        const auto requests = Requests();
        ASSERT_EQ(2u, requests.size()) << "the second connect signed in again";
        EXPECT_EQ(c.dbUser, Field(requests[1], "DbUser"));
        EXPECT_EQ(0u, Field(requests[1], "authorization").find("KIV4-HMAC-SHA256 Credential=ASIAFAKE"));
        const std::string token = Field(requests[1], "x-vqr-security-token");
        EXPECT_NE("-", token);
        const std::string idpRequests = Control(s_idp->Url("/_requests"), "");
        EXPECT_EQ(1u, Occurrences(idpRequests, "AssumeRoleWithSAML")) << idpRequests;
        std::vector<std::string> secrets = c.secrets;
        secrets.insert(secrets.end(), {IDP_PASSWORD, "scram-pass", "secret/", token});
        ExpectNoSecretLogged(secrets);
    }
}

// A failure of the management API reaches the application as 08S01 with the service's error name
// and message, and nothing is connected.
TEST_F(CloudSignInTest, TheServicesRefusalIsTheConnectError)
{
    const std::string connection = Connection("AccessKeyID=AKIDSTATIC;SecretAccessKey=x");
    const size_t at = connection.find("ClusterId=analytics");
    const CommandResult run = Run(connection.substr(0, at) + "ClusterId=missing" + connection.substr(at + 19), 1);
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_EQ("08S01", OutputValue(run, "state")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("ClusterNotFound: Cluster not found.")) << run.output;
    EXPECT_EQ(0u, Count("GetClusterCredentials"));
}

// The cases below need a socket of their own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    // Connects once with a login time-out and prints how long the connect took.
    const char* const TIMED_PYODBC_SCRIPT = R"(
import sys, time, pyodbc
start = time.monotonic()
try:
    pyodbc.connect(sys.argv[1], timeout=int(sys.argv[2]))
    print("state=connected")
except pyodbc.Error as e:
    print("state=" + str(e.args[0]))
    print("error=" + str(e))
print("seconds=%.3f" % (time.monotonic() - start))
)";

    /// A loopback port nothing listens on: bound once by the kernel's choice, then closed.
    int ClosedLoopbackPort()
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                           getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        close(fd);
        return bound ? ntohs(address.sin_port) : 0;
    }
}

// The login time-out bounds the whole sign-in: a management API that cannot be reached ends the
// connect with 08S01 within it (0 takes the driver's 15 seconds), not after the runtime's default
// retries (some 25 seconds).
TEST_F(CloudSignInTest, AnUnreachableServiceEndsTheConnectWithinTheLoginTimeOut)
{
    const int port = ClosedLoopbackPort();
    ASSERT_NE(0, port);
    std::string connection = Connection("AccessKeyID=AKIDSTATIC;SecretAccessKey=x");
    const std::string endpoint = "EndpointUrl=" + s_management->Url("");
    connection.replace(connection.find(endpoint), endpoint.size(),
                       "EndpointUrl=https://127.0.0.1:" + std::to_string(port));
    for (const int loginTimeout : {2, 0})
    {
        SCOPED_TRACE(loginTimeout);
        std::filesystem::remove_all(m_logs);
        std::filesystem::create_directories(m_logs);
        const CommandResult run =
            RunCommand({PYTHON, "-c", TIMED_PYODBC_SCRIPT, connection, std::to_string(loginTimeout)},
                       ClientEnv(m_odbc.UnixOdbcEnv(), {}));
        EXPECT_EQ("08S01", OutputValue(run, "state")) << run.output;
        // pyodbc may try a failed connect again on a second connection handle: each signs in.
        size_t signIns = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_logs))
        {
            signIns += Occurrences(ReadFile(entry.path().string()), "IAM AuthType");
        }
        ASSERT_LE(1u, signIns);
        const double limit = (0 == loginTimeout) ? 15 : loginTimeout;
        // The limit per sign-in, and room for loading the instrumented driver.
        EXPECT_LT(std::stod(OutputValue(run, "seconds")), static_cast<double>(signIns) * limit + 3) << run.output;
    }
}

// A plug-in name the factory does not know gives the external plug-in, which produces no
// assertion: the connect fails with its text before any request to the management API.
TEST_F(CloudSignInTest, AnUnknownPlugInNameFailsWithoutAnAssertion)
{
    const CommandResult run =
        Run(Connection("plugin_name=NoSuchPlugin;idp_host=localhost;UID=alice;PWD=" + std::string(IDP_PASSWORD)), 1);
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_EQ("08S01", OutputValue(run, "state")) << run.output;
    EXPECT_NE(std::string::npos,
              run.output.find("Failed to retrieve SAML assertion. Please verify the connection settings."))
        << run.output;
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ("[]", Control(s_idp->Url("/_requests"), ""));
}
