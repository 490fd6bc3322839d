// A DSN asking for cloud sign-in, through unixODBC and pyodbc: the driver gets temporary database
// credentials and the cluster's endpoint from a fake management API, signing its requests with
// static keys, a profile's keys or the token service's keys after an identity provider's sign-in,
// then connects to the warehouse stand-in with them. Later connects of the process reuse the
// credentials until they near their expiry; no log at the finest level holds a secret.

#include "CloudSignInFixture.h"

#include <sys/stat.h>

using namespace CloudSignIn;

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
    ExpectNoSecretLogged();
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
    ExpectNoSecretLogged();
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
    ExpectNoSecretLogged();
}

// The default chain finds its keys when the connect runs: another profile named in the
// environment, or other keys in it, between two connects of one process is another identity,
// which signs in again with its own keys and never gets the first identity's credentials. The
// same identity twice signs in once.
TEST_F(CloudSignInTest, TheDefaultChainsIdentityChoosesTheKeptCredentials)
{
    const char* const script = R"(
import os, sys, pyodbc
def connect():
    c = pyodbc.connect(sys.argv[1])
    print("user=" + c.execute("select current_user").fetchone()[0])
    c.close()
connect()
for pair in sys.argv[2:]:
    name, value = pair.split("=", 1)
    os.environ[name] = value
connect()
print("done")
)";
    const std::string file = m_odbc.Dir() + "/credentials";
    std::ofstream(file) << "[one]\nkiv_access_key_id = AKIDPROFILEONE\nkiv_secret_access_key = " << PROFILE_SECRET
                        << "\n\n[two]\nkiv_access_key_id = AKIDPROFILETWO\nkiv_secret_access_key = " << PROFILE_SECRET
                        << "\n";
    const struct
    {
        const char* name;
        std::vector<std::string> first;
        std::vector<std::string> second;
        std::vector<std::string> signers;
    } cases[] = {
        {"another profile", {"KIV_PROFILE=one"}, {"KIV_PROFILE=two"}, {"AKIDPROFILEONE", "AKIDPROFILETWO"}},
        {"other keys",
         {"KIV_ACCESS_KEY_ID=AKIDENVONE", "KIV_SECRET_ACCESS_KEY=env-secret-1"},
         {"KIV_ACCESS_KEY_ID=AKIDENVTWO", "KIV_SECRET_ACCESS_KEY=env-secret-2"},
         {"AKIDENVONE", "AKIDENVTWO"}},
        {"the same profile", {"KIV_PROFILE=one"}, {"KIV_PROFILE=one"}, {"AKIDPROFILEONE"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Control(s_management->Url("/_reset"), "{}");
        std::vector<std::string> argv = {PYTHON, "-c", script, Connection("DbUser=scram_user")};
        argv.insert(argv.end(), c.second.begin(), c.second.end());
        std::vector<std::string> env = c.first;
        env.push_back("KIV_SHARED_CREDENTIALS_FILE=" + file);
        const CommandResult run = RunCommand(argv, ClientEnv(m_odbc.UnixOdbcEnv(), env));
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(2u, OutputValues(run, "user").size()) << run.output;
        std::vector<std::string> signers;
        for (const Request& request : Requests())
        {
            if (Field(request, "Action") == "GetClusterCredentials")
            {
                const std::string authorization = Field(request, "authorization");
                const size_t from = authorization.find("Credential=") + 11;
                signers.push_back(authorization.substr(from, authorization.find('/', from) - from));
            }
        }
        EXPECT_EQ(c.signers, signers);
        ExpectNoSecretLogged();
    }
}

// A profile file that others may write is still read, with a warning in the connection log that
// names it, on both roads that read profile files: the default chain and a named profile.
TEST_F(CloudSignInTest, AProfileFileOthersMayWriteIsNamedInTheLog)
{
    const std::string file = m_odbc.Dir() + "/credentials";
    std::ofstream(file) << "[odbc]\nkiv_access_key_id = AKIDPROFILE\nkiv_secret_access_key = " << PROFILE_SECRET
                        << "\n";
    ASSERT_EQ(0, ::chmod(file.c_str(), 0666));
    for (const char* keys : {"DbUser=scram_user", "AuthType=Profile;Profile=odbc;DbUser=scram_user"})
    {
        SCOPED_TRACE(keys);
        std::filesystem::remove_all(m_logs);
        std::filesystem::create_directories(m_logs);
        const CommandResult run = Run(Connection(keys), 1, {"KIV_SHARED_CREDENTIALS_FILE=" + file, "KIV_PROFILE=odbc"});
        ASSERT_EQ(0, run.exitCode) << run.output;
        std::string logs;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_logs))
        {
            if (entry.is_regular_file())
                logs += ReadFile(entry.path().string());
        }
        EXPECT_NE(std::string::npos, logs.find("The credentials file " + file + " may be written by others."));
    }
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
    ExpectNoSecretLogged();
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
    } cases[] = {
        {"ADFS", "idp_host=localhost;idp_port=" + port, "alice@example"},
        {"Okta", "idp_host=localhost:" + port + ";idp_port=1;app_id=app-0oa1", "alice@example"},
        {"Ping", "idp_host=localhost;idp_port=" + port, "alice@example"},
        {"AzureAD", "idp_tenant=tenant-1;client_id=client-9;client_secret=azure-client-secret", "alice@example"},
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
        EXPECT_EQ(1u, KadroTest::CountOccurrences(idpRequests, "AssumeRoleWithSAML")) << idpRequests;
        ExpectNoSecretLogged({token});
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
    // Connects once with a login time-out and prints how long the connect took. A failed connect
    // in the wide function would be tried again with the narrow one: the narrow one alone is used.
    const char* const TIMED_PYODBC_SCRIPT = R"(
import sys, time, pyodbc
start = time.monotonic()
try:
    pyodbc.connect(sys.argv[1], timeout=int(sys.argv[2]), ansi=True)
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
        EXPECT_EQ(1u, SignInsLogged());
        const double limit = (0 == loginTimeout) ? 15 : loginTimeout;
        // The login time-out, and room for loading the instrumented driver.
        EXPECT_LT(std::stod(OutputValue(run, "seconds")), limit + 3) << run.output;
    }
}

// A management API whose certificate the trusted authorities did not sign: the connect fails at
// once (08S01), saying it was the certificate, not after retries as an endpoint that cannot be
// reached.
TEST_F(CloudSignInTest, AnUntrustedCertificateIsNamedAndNotRetried)
{
    std::string connection = Connection("AccessKeyID=AKIDSTATIC;SecretAccessKey=x");
    const std::string trusted = "CaFile=" + s_certs->caFile;
    connection.replace(connection.find(trusted), trusted.size(), "CaFile=" + s_certs->otherCaFile);
    const CommandResult run =
        RunCommand({PYTHON, "-c", TIMED_PYODBC_SCRIPT, connection, "10"}, ClientEnv(m_odbc.UnixOdbcEnv(), {}));
    EXPECT_EQ("08S01", OutputValue(run, "state")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("The endpoint's certificate could not be verified: ")) << run.output;
    // Far from the login time-out: no attempt was made again.
    EXPECT_LT(std::stod(OutputValue(run, "seconds")), 6.0) << run.output;
    EXPECT_TRUE(Requests().empty());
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

// A plug-in's token service that takes the assertion and never answers: the login time-out ends
// the connect with 08S01 near its limit, not the service's own wait, and the management API is
// never asked.
TEST_F(CloudSignInTest, AStalledTokenServiceEndsAPlugInSignInAtTheLoginTimeOut)
{
    Control(s_idp->Url("/_config"), "{\"sts_hang\": true}");
    const std::string connection =
        Connection("plugin_name=ADFS;idp_host=localhost;idp_port=" + std::to_string(s_idp->Port()) +
                   ";UID=alice;PWD=" + IDP_PASSWORD);
    const CommandResult run =
        RunCommand({PYTHON, "-c", TIMED_PYODBC_SCRIPT, connection, "2"}, ClientEnv(m_odbc.UnixOdbcEnv(), {}));
    EXPECT_EQ("08S01", OutputValue(run, "state")) << run.output;
    EXPECT_EQ(1u, SignInsLogged());
    // The login time-out, and room for loading the instrumented driver.
    EXPECT_LT(std::stod(OutputValue(run, "seconds")), 2.0 + 3) << run.output;
    const std::string idpRequests = Control(s_idp->Url("/_requests"), "");
    EXPECT_LE(1u, KadroTest::CountOccurrences(idpRequests, "AssumeRoleWithSAML")) << idpRequests;
    EXPECT_TRUE(Requests().empty());
}
