// Cloud sign-in through the browser and with a web token, through unixODBC and pyodbc. The driver
// opens the provider's page with the desktop's opener found on PATH: the stub opener stands first
// on the client's PATH and shows the page in a headless Chromium, which follows the fake
// provider's page and posts the answer to the driver's loopback server. A web token comes from
// the connection string or from a profile of the credentials file and is exchanged at the fake
// token service, which checks its signature. Either way the driver then gets database
// credentials from the management API and connects to the warehouse stand-in with them.

#include "BrowserStub.h"
#include "CloudSignInFixture.h"
#include "JwtSigner.h"

#include <chrono>
#include <ctime>
#include <memory>

using namespace CloudSignIn;
using Clock = std::chrono::steady_clock;

namespace
{
    /// The value of a form field in the identity provider's record of a request body, as sent.
    std::string FormValue(const std::string& in_requests, const std::string& in_name)
    {
        const size_t at = in_requests.find(in_name + "=");
        if (at == std::string::npos)
            return std::string();
        const size_t start = at + in_name.size() + 1;
        return in_requests.substr(start, in_requests.find_first_of("&\"", start) - start);
    }

    /// The stub opener's calls, one line each.
    std::string Joined(const std::vector<std::vector<std::string>>& in_calls)
    {
        std::string text;
        for (const auto& call : in_calls)
        {
            for (const std::string& argument : call)
                text += "[" + argument + "] ";
            text += "\n";
        }
        return text;
    }

    /// A failed connect through pyodbc is tried again with the narrow function: the refusals
    /// connect once through the C probe instead.
    class SignInProbeTest : public CloudSignInTest
    {
    protected:
        CommandResult Probe(const std::string& in_connection, const std::vector<std::string>& in_env = {}) const
        {
            return RunCommand({KADRO_ODBC_PROBE, "libodbc.so.2", in_connection},
                              ClientEnv(m_odbc.UnixOdbcEnv(), in_env));
        }

        /// The driver's trace at its finest level, into the logs folder that is searched for secrets.
        std::string Trace() const { return "TR4CE=5:" + m_logs + "/trace"; }

        /// The message of the probe's first diagnostic record.
        static std::string ProbeMessage(const CommandResult& in_run)
        {
            const std::string diag = OutputValue(in_run, "diag");
            const size_t second = diag.find('|', diag.find('|') + 1);
            return (second == std::string::npos) ? diag : diag.substr(second + 1);
        }
    };

    class BrowserSignInTest : public SignInProbeTest
    {
    protected:
        /// The keys of a browser plug-in; the SAML provider's page posts to the listen port.
        std::string PluginKeys(const std::string& in_plugin, int in_timeout) const
        {
            const std::string timeout = ";idp_response_timeout=" + std::to_string(in_timeout);
            if (in_plugin == "BrowserAzureAD")
                return "plugin_name=BrowserAzureAD;idp_tenant=tenant-1;client_id=client-9" + timeout;
            const std::string port = std::to_string(UnusedLoopbackPort());
            return "plugin_name=BrowserSAML;login_url={" + s_idp->Url("/saml/login?port=" + port) +
                   "};listen_port=" + port + timeout;
        }
    };

    class WebTokenSignInTest : public SignInProbeTest
    {
    protected:
        static void SetUpTestSuite()
        {
            CloudSignInTest::SetUpTestSuite();
            s_signer = new JwtSigner();
        }
        static void TearDownTestSuite()
        {
            delete s_signer;
            s_signer = nullptr;
            CloudSignInTest::TearDownTestSuite();
        }
        void SetUp() override
        {
            CloudSignInTest::SetUp();
            Control(s_idp->Url("/_config"), "{\"jwt_public_key\": \"" + s_signer->PublicKey() + "\"}");
        }

        /// A token of the signer's key whose claims name the user, valid for the given seconds.
        static std::string Token(const std::string& in_claims, long in_seconds = 600)
        {
            return s_signer->Token("{" + in_claims + ",\"exp\":" +
                                   std::to_string(static_cast<long>(std::time(nullptr)) + in_seconds) + "}");
        }

        /// The beginnings of the token's three parts.
        static std::vector<std::string> Secrets(const std::string& in_token)
        {
            std::vector<std::string> secrets;
            std::istringstream parts(in_token);
            std::string part;
            while (std::getline(parts, part, '.'))
                secrets.push_back(part.substr(0, 24));
            return secrets;
        }

        static inline JwtSigner* s_signer = nullptr;
    };
}

// Each browser plug-in signs in through the page in a headless Chromium: the provider's answer
// reaches the loopback server, the token service gives keys, the management API the database
// credentials, and the driver connects. The second connect of the process reuses the
// credentials: the browser is opened once. No log holds the code, the assertion or a key.
TEST_F(BrowserSignInTest, EachPlugInSignsInThroughHeadlessChromiumAndTheSecondConnectReusesTheCredentials)
{
    if (!ChromiumRuns())
        GTEST_SKIP() << "chromium cannot start on this host (scripts/install-deps.sh installs it)";
    for (const char* plugin : {"BrowserAzureAD", "BrowserSAML"})
    {
        SCOPED_TRACE(plugin);
        Control(s_management->Url("/_reset"), "{}");
        Control(s_idp->Url("/_reset"), "{}");
        BrowserStub browser("chromium");
        const auto start = Clock::now();
        // The server ends at the post, well before its time-out.
        std::vector<std::string> env = browser.Environment();
        env.push_back(Trace());
        const CommandResult run = Run(Connection(PluginKeys(plugin, 60)), 2, env, 90);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(60));
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ((std::vector<std::string>{"scram_user", "scram_user"}), OutputValues(run, "user")) << run.output;

        const auto calls = browser.Calls();
        ASSERT_EQ(1u, calls.size()) << "the second connect opened the browser again: " << Joined(calls);
        // The browser keeps no socket of the driver: not the loopback listener, not a connection.
        const std::vector<std::string> inherited = browser.InheritedDescriptors();
        EXPECT_FALSE(inherited.empty());
        for (const std::string& target : inherited)
            EXPECT_NE(0u, target.rfind("socket:", 0)) << target;
        ASSERT_EQ(1u, calls[0].size());
        const std::string expectedPage = (std::string(plugin) == "BrowserSAML")
                                             ? s_idp->Url("/saml/login?port=")
                                             : s_idp->Url("/tenant-1/oauth2/authorize?client_id=client-9&");
        EXPECT_EQ(0u, calls[0][0].find(expectedPage)) << calls[0][0];

        const auto requests = Requests();
        ASSERT_EQ(2u, requests.size());
        EXPECT_EQ("alice@example", Field(requests[1], "DbUser"));
        EXPECT_EQ(0u, Field(requests[1], "authorization").find("KIV4-HMAC-SHA256 Credential=ASIAFAKE"));
        const std::string sessionToken = Field(requests[1], "x-vqr-security-token");
        EXPECT_NE("-", sessionToken);

        const std::string idpRequests = Control(s_idp->Url("/_requests"), "");
        EXPECT_EQ(1u, KadroTest::CountOccurrences(idpRequests, "AssumeRoleWithSAML")) << idpRequests;
        std::vector<std::string> secrets = {sessionToken};
        if (std::string(plugin) == "BrowserAzureAD")
        {
            EXPECT_EQ(1u, KadroTest::CountOccurrences(idpRequests, "grant_type=authorization_code")) << idpRequests;
            const std::string verifier = FormValue(idpRequests, "code_verifier");
            EXPECT_EQ(43u, verifier.size()) << idpRequests;
            secrets.push_back(verifier);
        }
        ExpectNoSecretLogged(secrets);
        EXPECT_LT(0u, ReadFile(m_logs + "/trace").size());
    }
}

// The browser sign-in's refusals: a post with another state, or a SAML response that has expired
// or is addressed elsewhere, gets the 400 page and ends nothing (any local program could have
// sent it); once the response time-out has passed, not much later, the connect fails with 08S01
// and the reason, or with the time-out when nothing came at all. Nothing is asked of the token
// service or the management API.
TEST_F(BrowserSignInTest, RefusalsAndTimeOutsEndInAClearErrorWithinTheTimeOut)
{
    // The stand-in browser posts the provider's answer at once; on a busy machine its start may
    // take seconds, which the response time-out leaves it.
    const struct
    {
        const char* what;
        const char* plugin;
        const char* browser;
        int timeout;
        const char* idpConfig;
        const char* message;
    } cases[] = {
        {"another state", "BrowserAzureAD", "follow", 12, "{\"post_state\": \"forged\"}",
         "The identity provider's post to the driver was refused: its state is not this sign-in's."},
        {"no answer", "BrowserAzureAD", "record", 2, "{}",
         "Connection timeout. Please verify the connection settings."},
        {"expired response", "BrowserSAML", "follow", 12, "{\"saml_expired\": true}",
         "The identity provider's post to the driver was refused: its SAML response is expired."},
        {"response for another address", "BrowserSAML", "follow", 12,
         "{\"saml_destination\": \"https://console.example/saml\"}",
         "The identity provider's post to the driver was refused: its SAML response is meant for another address."},
        {"no answer", "BrowserSAML", "record", 2, "{}", "Connection timeout. Please verify the connection settings."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.plugin) + ": " + c.what);
        Control(s_management->Url("/_reset"), "{}");
        Control(s_idp->Url("/_reset"), "{}");
        Control(s_idp->Url("/_config"), c.idpConfig);
        BrowserStub browser(c.browser);
        const auto start = Clock::now();
        const CommandResult run = Probe(Connection(PluginKeys(c.plugin, c.timeout)), browser.Environment());
        const auto elapsed = Clock::now() - start;
        EXPECT_EQ(1, run.exitCode) << run.output;
        EXPECT_EQ("08S01", FirstStateAfter(run, "connect")) << run.output;
        EXPECT_EQ(std::string("[Kadro][Velmar Talvenor] (2) Cloud sign-in failed: ") + c.message, ProbeMessage(run))
            << run.output;
        EXPECT_GE(elapsed, std::chrono::seconds(c.timeout));
        EXPECT_LT(elapsed, std::chrono::seconds(c.timeout + 15));
        EXPECT_EQ(1u, browser.Calls().size()) << Joined(browser.Calls());
        EXPECT_TRUE(Requests().empty());
        const std::string idpRequests = Control(s_idp->Url("/_requests"), "");
        EXPECT_EQ(0u, KadroTest::CountOccurrences(idpRequests, "grant_type=authorization_code")) << idpRequests;
        EXPECT_EQ(0u, KadroTest::CountOccurrences(idpRequests, "AssumeRoleWithSAML")) << idpRequests;
        ExpectNoSecretLogged();
    }
}

// A SAML provider posts one attribute per group: a post of 135 groups (some 16 KiB and more)
// signs in at once, through unixODBC and the stand-in browser.
TEST_F(BrowserSignInTest, ASamlPostOf135GroupsSignsIn)
{
    std::string groups;
    for (int i = 0; i < 135; ++i)
        groups += std::string(groups.empty() ? "" : ", ") + "\"analytics-warehouse-reporting-group-" +
                  std::to_string(i) + "\"";
    Control(s_idp->Url("/_config"),
            "{\"attributes\": {\"https://talvenor.velmarkiv.com/SAML/Attributes/DbGroups\": [" + groups + "]}}");
    BrowserStub browser("follow");
    const auto start = Clock::now();
    const CommandResult run = Probe(Connection(PluginKeys("BrowserSAML", 60)), browser.Environment());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    ASSERT_EQ(0, run.exitCode) << run.output;
    const auto requests = Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_NE(std::string::npos, Field(requests[1], "DbGroups.member.135").find("analytics-warehouse-reporting-group-"))
        << Field(requests[1], "DbGroups.member.1");
}

// A web token in the connection string: exchanged unchanged at the token service, whose keys sign
// the management requests; its claim names the database user, who is created when missing. The
// second connect reuses the credentials; no log holds the token or a key.
TEST_F(WebTokenSignInTest, ATokenFromTheConnectionSignsInAndTheSecondConnectReusesTheCredentials)
{
    const std::string token = Token("\"upn\":\"pat@corp\",\"email\":\"e@corp\"");
    const CommandResult run =
        Run(Connection("plugin_name=JWT;web_identity_token=" + token + ";role_zid=zid:vqrn:iam::123:role/web"), 2,
            {Trace()});
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ((std::vector<std::string>{"scram_user", "scram_user"}), OutputValues(run, "user")) << run.output;

    const auto requests = Requests();
    ASSERT_EQ(2u, requests.size()) << "the second connect signed in again";
    EXPECT_EQ("pat@corp", Field(requests[1], "DbUser"));
    EXPECT_EQ("true", Field(requests[1], "AutoCreate"));
    EXPECT_EQ(0u, Field(requests[1], "authorization").find("KIV4-HMAC-SHA256 Credential=ASIAFAKE"));
    const std::string idpRequests = Control(s_idp->Url("/_requests"), "");
    EXPECT_EQ(1u, KadroTest::CountOccurrences(idpRequests, "Action=AssumeRoleWithWebIdentity")) << idpRequests;
    EXPECT_EQ(token, FormValue(idpRequests, "WebIdentityToken"));
    EXPECT_EQ("jwt_talvenor_session", FormValue(idpRequests, "RoleSessionName"));
    std::vector<std::string> secrets = Secrets(token);
    secrets.push_back(Field(requests[1], "x-vqr-security-token"));
    ExpectNoSecretLogged(secrets);
    EXPECT_LT(0u, ReadFile(m_logs + "/trace").size());
}

// A web token in a profile of the credentials file, named by AuthType=Profile: the profile's
// plug-in signs in with the profile's pairs. A profile's sign-in is never served from the kept
// credentials, so each connect exchanges the token again.
TEST_F(WebTokenSignInTest, ATokenFromAProfileOfTheCredentialsFileSignsIn)
{
    const std::string token = Token("\"email\":\"e@corp\"");
    const std::string file = m_odbc.Dir() + "/credentials";
    std::ofstream(file) << "[web]\nplugin_name = JWT\nweb_identity_token = " << token
                        << "\nrole_zid = zid:vqrn:iam::123:role/web\nrole_session_name = from-profile\n";
    const CommandResult run =
        Run(Connection("AuthType=Profile;Profile=web"), 2, {"KIV_SHARED_CREDENTIALS_FILE=" + file});
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(2u, OutputValues(run, "user").size()) << run.output;

    EXPECT_EQ(2u, Count("GetClusterCredentials"));
    const auto requests = Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ("e@corp", Field(requests.back(), "DbUser"));
    EXPECT_EQ("true", Field(requests.back(), "AutoCreate"));
    const std::string idpRequests = Control(s_idp->Url("/_requests"), "");
    EXPECT_EQ(2u, KadroTest::CountOccurrences(idpRequests, "Action=AssumeRoleWithWebIdentity")) << idpRequests;
    EXPECT_EQ("from-profile", FormValue(idpRequests, "RoleSessionName"));
    std::vector<std::string> secrets = Secrets(token);
    secrets.push_back(Field(requests.back(), "x-vqr-security-token"));
    ExpectNoSecretLogged(secrets);
}

// A token the service refuses, or one that is not a token, ends the connect with 08S01 and the
// reason; nothing is asked of the management API.
TEST_F(WebTokenSignInTest, ARefusedOrMalformedTokenIsTheConnectError)
{
    const struct
    {
        const char* what;
        std::string token;
        const char* message;
        size_t exchanges;
    } cases[] = {
        {"expired", Token("\"upn\":\"u\"", -60), "ExpiredTokenException: Token expired (HTTP response code: 400)", 1},
        {"two parts", "e30.e30", "Invalid number of tokens inside JWT assertion.", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Control(s_idp->Url("/_reset"), "{}");
        Control(s_idp->Url("/_config"), "{\"jwt_public_key\": \"" + s_signer->PublicKey() + "\"}");
        const CommandResult run =
            Probe(Connection("plugin_name=JWT;web_identity_token=" + c.token + ";role_zid=zid:vqrn:iam::123:role/web"));
        EXPECT_EQ(1, run.exitCode) << run.output;
        EXPECT_EQ("08S01", FirstStateAfter(run, "connect")) << run.output;
        EXPECT_EQ(std::string("[Kadro][Velmar Talvenor] (2) Cloud sign-in failed: ") + c.message, ProbeMessage(run))
            << run.output;
        EXPECT_TRUE(Requests().empty());
        const std::string idpRequests = Control(s_idp->Url("/_requests"), "");
        EXPECT_EQ(c.exchanges, KadroTest::CountOccurrences(idpRequests, "Action=AssumeRoleWithWebIdentity"))
            << idpRequests;
    }
}
