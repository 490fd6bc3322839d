// The browser plug-ins: Azure AD's authorization-code flow and any SAML
// provider's form post, through the stub opener and the loopback sign-in
// server, end to end in a headless Chromium and, for the failure paths, with
// a stand-in browser or raw posts.

#include "DriverIamSupport/Core/IAMFactory.h"
#include "DriverIamSupport/Core/IAMSignInDeadline.h"
#include "DriverIamSupport/Plugin/IAMBrowserAzureCredentialsProvider.h"
#include "DriverIamSupport/Plugin/IAMBrowserSamlCredentialsProvider.h"
#include "Http/WEBServer.h"
#include "Plugin/IAMBrowserSupport.h"

#include "BrowserTestSupport.h"
#include "CloudClient/core/utils/Base64.h"
#include "CloudClient/core/utils/StringUtils.h"
#include "IamPeers.h"
#include "IamTestSupport.h"
#include "TestSecrets.h"

#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>

using namespace Kadro::DriverIamSupport;
using Clock = std::chrono::steady_clock;

namespace
{
    bool PathExists(std::string const& in_path)
    {
        struct stat info;
        return 0 == ::stat(in_path.c_str(), &info);
    }

    std::string SamlBase64(std::string const& in_text)
    {
        return Kiv::Utils::Base64::Base64(nullptr).Encode(
            Kiv::Utils::ByteBuffer(reinterpret_cast<unsigned char const*>(in_text.data()), in_text.size()));
    }
}

class BrowserSignInTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_peers = new IamTest::IdpPeers(); }
    static void TearDownTestSuite()
    {
        delete s_peers;
        s_peers = nullptr;
    }
    void SetUp() override { s_peers->Reset(); }
    void TearDown() override { EXPECT_TRUE(KadroTest::HoldsNoSecret(m_log.Lines())); }

    IAMConfiguration AzureConfig(std::uint16_t in_timeout)
    {
        IAMConfiguration config(IAMCredentials("", "", ""));
        config.SetPluginName("BrowserAzureAD");
        config.SetIdpTenant("tenant-1");
        config.SetClientId("client-9");
        config.SetIdpResponseTimeout(in_timeout);
        config.SetCaFile(s_peers->CaFile());
        return config;
    }

    IAMConfiguration SamlConfig(unsigned in_port, std::uint16_t in_timeout)
    {
        IAMConfiguration config(IAMCredentials("", "", ""));
        config.SetPluginName("BrowserSAML");
        config.SetLoginURL(s_peers->Url("/saml/login?port=" + std::to_string(in_port)));
        config.SetListenPort(static_cast<std::uint16_t>(in_port));
        config.SetIdpResponseTimeout(in_timeout);
        config.SetCaFile(s_peers->CaFile());
        return config;
    }

    /// Signs in as the sign-in glue does; the record gets the database attributes.
    Kiv::Auth::KIVCredentials SignIn(IAMConfiguration const& in_config, IAMCredentials& io_record)
    {
        auto provider = IAMFactory::CreatePluginCredentialsProvider(&m_log, in_config);
        std::dynamic_pointer_cast<IAMPluginCredentialsProvider>(provider)->GetConnectionSettings(io_record);
        return provider->GetKIVCredentials();
    }

    std::string SignInError(IAMConfiguration const& in_config)
    {
        return IamTest::SignInErrorText(
            [&]
            {
                IAMCredentials record("", "", "");
                SignIn(in_config, record);
            });
    }

    static void ExpectKeys(Kiv::Auth::KIVCredentials const& in_keys)
    {
        EXPECT_EQ(0u, Kiv::Utils::StringUtils::Trim(in_keys.GetKIVAccessKeyId()).find("ASIAFAKE"));
        EXPECT_EQ(0u, in_keys.GetKIVSecretKey().find("secret/"));
    }

    /// Signs in, expecting keys, while in_browser plays the browser's part with the URL opened and
    /// the loopback server's port; what in_browser returns.
    std::string SignInWhile(bool in_azure, std::function<std::string(std::string const&, unsigned)> const& in_browser)
    {
        s_peers->Reset();
        IamTest::StubBrowser browser("record");
        unsigned const samlPort = KadroTest::UnusedLoopbackPort();
        auto pending = std::async(std::launch::async,
                                  [&]
                                  {
                                      std::string const url = browser.WaitForUrl();
                                      return in_browser(url, in_azure ? IamTest::RedirectPort(url) : samlPort);
                                  });
        IAMCredentials record("", "", "");
        ExpectKeys(SignIn(in_azure ? AzureConfig(30) : SamlConfig(samlPort, 30), record));
        return pending.get();
    }

    IamTest::RecordingLogger m_log;
    static IamTest::IdpPeers* s_peers;
};

IamTest::IdpPeers* BrowserSignInTest::s_peers = nullptr;

TEST_F(BrowserSignInTest, AzureAdSignsInThroughHeadlessChromiumWithStateAndPkce)
{
    if (!IamTest::ChromiumRuns())
    {
        GTEST_SKIP() << "chromium cannot start on this host (scripts/install-deps.sh installs it)";
    }
    IamTest::ScopedEndpoints endpoints(*s_peers);
    IamTest::StubBrowser browser("chromium");
    IAMConfiguration config = AzureConfig(30);
    config.SetListenPort(1);
    IAMCredentials record("", "", "");
    auto const start = Clock::now();
    ExpectKeys(SignIn(config, record));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ("alice@example", record.GetDbUser());

    auto const calls = browser.Calls();
    ASSERT_EQ(1u, calls.size());
    ASSERT_EQ(1u, calls[0].size());
    std::string const url = calls[0][0];
    EXPECT_EQ(0u, url.find("https://" + s_peers->Host() + "/tenant-1/oauth2/authorize?client_id=client-9&")) << url;
    std::string const state = IamTest::QueryValue(url, "state");
    EXPECT_EQ(32u, state.size());
    EXPECT_EQ(std::string::npos, state.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"));
    EXPECT_EQ("S256", IamTest::QueryValue(url, "code_challenge_method"));
    EXPECT_EQ(std::string::npos, IamTest::QueryValue(url, "redirect_uri").find("%3A1%2F")) << "listen_port was used";

    std::string const requests = s_peers->Requests();
    EXPECT_NE(std::string::npos, requests.find("grant_type=authorization_code")) << requests;
    EXPECT_NE(std::string::npos, requests.find("code_verifier=")) << requests;
    EXPECT_NE(std::string::npos, requests.find("Action=AssumeRoleWithSAML")) << requests;
}

TEST_F(BrowserSignInTest, SamlSignsInThroughHeadlessChromiumWithTheResponseInLines)
{
    if (!IamTest::ChromiumRuns())
    {
        GTEST_SKIP() << "chromium cannot start on this host (scripts/install-deps.sh installs it)";
    }
    IamTest::ScopedEndpoints endpoints(*s_peers);
    IamTest::StubBrowser browser("chromium");
    IAMCredentials record("", "", "");
    auto const start = Clock::now();
    ExpectKeys(SignIn(SamlConfig(KadroTest::UnusedLoopbackPort(), 30), record));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ("alice@example", record.GetDbUser());
    EXPECT_TRUE(m_log.Has("SAML response: <redacted, "));
}

TEST_F(BrowserSignInTest, AzureAdRedeemsTheCodeDecodedOnceAndFailsWithoutAnAccessToken)
{
    IamTest::ScopedEndpoints endpoints(*s_peers);
    IamTest::StubBrowser browser("record");
    auto follow = [&] { return IamTest::FollowAutoPostPage(browser.WaitForUrl(), s_peers->CaFile()); };

    auto pending = std::async(std::launch::async, follow);
    IAMCredentials record("", "", "");
    ExpectKeys(SignIn(AzureConfig(10), record));
    EXPECT_EQ(ValidResponse, pending.get());

    s_peers->Reset();
    IamTest::StubBrowser second("record");
    s_peers->Configure("{\"no_access_token\": true}");
    auto again = std::async(std::launch::async,
                            [&] { return IamTest::FollowAutoPostPage(second.WaitForUrl(), s_peers->CaFile()); });
    EXPECT_EQ("Failed to retrieve access token. Please verify the connection settings.", SignInError(AzureConfig(10)));
    EXPECT_EQ(ValidResponse, again.get());
}

TEST_F(BrowserSignInTest, TheUsersTimeInTheBrowserDoesNotCountAgainstTheSignInDeadline)
{
    IamTest::ScopedEndpoints endpoints(*s_peers);
    for (bool const azure : {true, false})
    {
        SCOPED_TRACE(azure ? "BrowserAzureAD" : "BrowserSAML");
        s_peers->Reset();
        IamTest::StubBrowser browser("record");
        // The user takes longer than the whole sign-in may; the requests after the wait still
        // get their time.
        auto pending = std::async(std::launch::async,
                                  [&]
                                  {
                                      std::string const url = browser.WaitForUrl();
                                      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                                      return IamTest::FollowAutoPostPage(url, s_peers->CaFile());
                                  });
        IAMConfiguration config = azure ? AzureConfig(10) : SamlConfig(KadroTest::UnusedLoopbackPort(), 10);
        IAMSignInDeadline const deadline(std::chrono::milliseconds(2000));
        auto const end = deadline.When();
        config.SetSignInDeadline(deadline);
        IAMCredentials record("", "", "");
        ExpectKeys(SignIn(config, record));
        EXPECT_EQ(ValidResponse, pending.get());
        // Copies share the end: the glue's own sees the wait given back.
        EXPECT_GE(deadline.When() - end, std::chrono::milliseconds(2400));
    }
}

// Any local process can post to the loopback server while the user signs in: a post that fails a
// check gets the 400 page and is otherwise ignored, and the provider's post after it signs in. The
// log names each refused post and its reason, never what it carried.
TEST_F(BrowserSignInTest, ARefusedPostIsIgnoredAndTheProvidersPostThenSignsIn)
{
    IamTest::ScopedEndpoints endpoints(*s_peers);
    // Each request is made from the state of the sign-in's authorize URL.
    using Request = std::function<std::string(std::string const&)>;
    Request const tooLarge = [](std::string const&) { return IamTest::TooLargePost(PARSER_MAX_BODY_BYTES); };
    struct Case
    {
        bool azure;
        char const* name;
        Request request;
        char const* refusal;
        char const* content;
    } const cases[] = {
        {true, "another state",
         [](std::string const&) { return IamTest::FormPost("code=stolen-code-4711&state=forged-state-0815"); },
         "its state is not this sign-in's.", "stolen-code-4711"},
        {true, "no code",
         [](std::string const& in_state)
         { return IamTest::FormPost("error=access_denied&error_description=detail-2207&state=" + in_state); },
         "it carries no authorization code.", "detail-2207"},
        {true, "larger than the bound", tooLarge, "The post is larger than 1048576 bytes.", "session-3319"},
        {false, "no assertion", [](std::string const&) { return IamTest::FormPost("RelayState=relay-6120"); },
         "it carries no SAML response.", "relay-6120"},
        {false, "larger than the bound", tooLarge, "The post is larger than 1048576 bytes.", "session-3319"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.azure ? "BrowserAzureAD: " : "BrowserSAML: ") + c.name);
        EXPECT_EQ(InvalidResponse + "|" + ValidResponse,
                  SignInWhile(c.azure,
                              [&](std::string const& in_url, unsigned in_port)
                              {
                                  // The refused post first, then the provider's.
                                  std::string const refused =
                                      IamTest::PostAndRead(in_port, c.request(IamTest::QueryValue(in_url, "state")));
                                  return refused + "|" + IamTest::FollowAutoPostPage(in_url, s_peers->CaFile());
                              }));
        EXPECT_TRUE(m_log.Has("to the sign-in path refused: " + std::string(c.refusal))) << m_log.Lines();
        EXPECT_FALSE(m_log.Has(c.content)) << m_log.Lines();
    }
}

// When no post is taken by the time-out, the provider's refused post is the error, saying why; the
// sign-in waited for another until then and asked nothing further.
TEST_F(BrowserSignInTest, AProvidersRefusedPostIsTheErrorAtTheTimeOut)
{
    IamTest::ScopedEndpoints endpoints(*s_peers);
    struct Case
    {
        bool azure;
        char const* config;
        char const* message;
    } const cases[] = {
        {true, "{\"post_state\": \"forged\"}",
         "The identity provider's post to the driver was refused: its state is not this sign-in's."},
        {false, "{\"saml_destination\": \"https://console.example/saml\"}",
         "The identity provider's post to the driver was refused: its SAML response is meant for another address."},
        {false, "{\"saml_expired\": true}",
         "The identity provider's post to the driver was refused: its SAML response is expired."},
    };
    int const timeout = 3;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.config);
        s_peers->Reset();
        s_peers->Configure(c.config);
        IamTest::StubBrowser browser("record");
        auto pending = std::async(std::launch::async,
                                  [&] { return IamTest::FollowAutoPostPage(browser.WaitForUrl(), s_peers->CaFile()); });
        auto const start = Clock::now();
        EXPECT_EQ(c.message,
                  SignInError(c.azure ? AzureConfig(timeout) : SamlConfig(KadroTest::UnusedLoopbackPort(), timeout)));
        EXPECT_GE(Clock::now() - start, std::chrono::seconds(timeout));
        EXPECT_EQ(InvalidResponse, pending.get());
        EXPECT_EQ(std::string::npos, s_peers->Requests().find("grant_type=authorization_code"));
        EXPECT_EQ(std::string::npos, s_peers->Requests().find("AssumeRoleWithSAML"));
    }
}

// Another local process floods the loopback server with posts it never finishes: the provider's
// post beside them signs in, every time.
TEST_F(BrowserSignInTest, AFloodOfHalfSentPostsBesideTheProvidersPostSignsIn)
{
    IamTest::ScopedEndpoints endpoints(*s_peers);
    for (bool const azure : {true, false})
    {
        for (int run = 0; run < 3; ++run)
        {
            SCOPED_TRACE(std::string(azure ? "BrowserAzureAD " : "BrowserSAML ") + std::to_string(run));
            EXPECT_EQ(ValidResponse, SignInWhile(azure,
                                                 [&](std::string const& in_url, unsigned in_port)
                                                 {
                                                     IamTest::HalfSentFlood flood(in_port);
                                                     if (!flood.WaitSent(4 * WEB_SERVER_MAX_CONNECTIONS))
                                                     {
                                                         return std::string("<no flood>");
                                                     }
                                                     return IamTest::FollowAutoPostPage(in_url, s_peers->CaFile());
                                                 }));
        }
    }
}

// A provider posts one attribute per group: 135 groups make a post of more than 16 KiB, which
// signs in like any other.
TEST_F(BrowserSignInTest, ASamlPostWithManyGroupsSignsIn)
{
    IamTest::ScopedEndpoints endpoints(*s_peers);
    std::string groups;
    for (int i = 0; i < 135; ++i)
    {
        groups += std::string(groups.empty() ? "" : ", ") + "\"analytics-warehouse-reporting-group-" +
                  std::to_string(i) + "\"";
    }
    s_peers->Configure("{\"attributes\": {\"https://talvenor.velmarkiv.com/SAML/Attributes/DbGroups\": [" + groups +
                       "]}}");
    IamTest::StubBrowser browser("record");
    std::size_t posted = 0;
    auto pending =
        std::async(std::launch::async,
                   [&] { return IamTest::FollowAutoPostPage(browser.WaitForUrl(), s_peers->CaFile(), &posted); });
    IAMCredentials record("", "", "");
    ExpectKeys(SignIn(SamlConfig(KadroTest::UnusedLoopbackPort(), 30), record));
    EXPECT_EQ(ValidResponse, pending.get());
    EXPECT_LT(16384u, posted);
    EXPECT_NE(std::string::npos, record.GetDbGroups().find("analytics-warehouse-reporting-group-134"));
}

// SQLCancelHandle on the connection reaches the sign-in as a cancel of its deadline: the wait for
// the browser ends at once with HY008, not at the response time-out.
TEST_F(BrowserSignInTest, ACancelEndsTheWaitForTheBrowserAtOnce)
{
    IamTest::ScopedEndpoints endpoints(*s_peers);
    for (bool const azure : {true, false})
    {
        SCOPED_TRACE(azure ? "BrowserAzureAD" : "BrowserSAML");
        IamTest::StubBrowser browser("record");
        IAMConfiguration config = azure ? AzureConfig(60) : SamlConfig(KadroTest::UnusedLoopbackPort(), 60);
        IAMSignInDeadline const deadline(std::chrono::seconds(60));
        config.SetSignInDeadline(deadline);
        auto const start = Clock::now();
        auto pending = std::async(std::launch::async,
                                  [&]
                                  {
                                      try
                                      {
                                          IAMCredentials record("", "", "");
                                          SignIn(config, record);
                                      }
                                      catch (Kadro::Support::ErrorException const& e)
                                      {
                                          return std::string(e.GetSQLState().c_str()) + " " +
                                                 e.GetMessageKeyOrText().GetAsAnsiString(Kadro::Support::ENC_UTF_8);
                                      }
                                      return std::string("signed in");
                                  });
        // The browser was opened: the server listens and the sign-in waits.
        ASSERT_FALSE(browser.WaitForUrl().empty());
        deadline.Cancel();
        EXPECT_EQ("HY008 OperationCanceled", pending.get());
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    }
}

TEST_F(BrowserSignInTest, ShellMetacharactersReachTheOpenerAsOneArgumentAndRunNothing)
{
    IamTest::ScopedEndpoints endpoints(*s_peers);
    KadroTest::TempDir dir;
    std::string const marker = dir.Path() + "/ran";
    std::string const attack = "\";touch " + marker + ";\"$(touch " + marker + ")`touch " + marker + "`";

    IamTest::StubBrowser azure("record");
    IAMConfiguration config = AzureConfig(1);
    config.SetIdpTenant("t" + attack);
    config.SetClientId("c&redirect_uri=https://evil.example/");
    EXPECT_EQ("Connection timeout. Please verify the connection settings.", SignInError(config));
    auto const calls = azure.Calls();
    ASSERT_EQ(1u, calls.size());
    ASSERT_EQ(1u, calls[0].size());
    std::string const url = calls[0][0];
    EXPECT_NE(std::string::npos, url.find("/t%22%3Btouch%20%2F")) << url;
    EXPECT_EQ(std::string::npos, url.find_first_of("\"`$ ;")) << url;
    EXPECT_EQ("c%26redirect_uri%3Dhttps%3A%2F%2Fevil.example%2F", IamTest::QueryValue(url, "client_id"));

    IamTest::StubBrowser saml("record");
    IAMConfiguration samlConfig = SamlConfig(KadroTest::UnusedLoopbackPort(), 1);
    std::string const loginUrl = "https://idp.example/login?a=$(touch%20" + marker + ")&b=`id`;\"'|&&";
    samlConfig.SetLoginURL(loginUrl);
    EXPECT_EQ("Connection timeout. Please verify the connection settings.", SignInError(samlConfig));
    ASSERT_EQ(1u, saml.Calls().size());
    EXPECT_EQ(std::vector<std::string>{loginUrl}, saml.Calls()[0]);
    EXPECT_FALSE(PathExists(marker));
}

TEST_F(BrowserSignInTest, UnopenableUrlsAndAMissingOpenerFailWithoutWaitingForTheTimeOut)
{
    IamTest::StubBrowser browser("record");
    for (char const* url : {"file:///etc/passwd", "javascript:alert(1)", "https://idp.example/a b",
                            "https://idp.example/\nrm -rf /", "-https://idp.example/", ""})
    {
        SCOPED_TRACE(url);
        IAMConfiguration config = SamlConfig(KadroTest::UnusedLoopbackPort(), 60);
        config.SetLoginURL(url);
        std::string const expected = (0 == *url)
                                         ? "Authentication failed, please verify that LOGIN_URL is provided."
                                         : "The login URL must be an http or https URL without blanks or control "
                                           "characters.";
        EXPECT_EQ(expected, SignInError(config));
    }
    EXPECT_TRUE(browser.Calls().empty());

    IAMConfiguration config = AzureConfig(60);
    config.SetBrowserCommand("/nonexistent/url-opener");
    auto const start = Clock::now();
    EXPECT_EQ("Couldn't open a browser.", SignInError(config));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
}

TEST_F(BrowserSignInTest, TheBrowserCommandSettingNamesTheOpener)
{
    IamTest::StubBrowser browser("record");
    IAMConfiguration config = AzureConfig(1);
    config.SetBrowserCommand(KadroTest::SupportDir() + "/browser/xdg-open");
    KadroTest::ScopedEnv path("PATH", "/nonexistent");
    EXPECT_EQ("Connection timeout. Please verify the connection settings.", SignInError(config));
    EXPECT_EQ(1u, browser.Calls().size());
}

TEST_F(BrowserSignInTest, ValidationNeedsItsKeysAndFillsTheDefaults)
{
    IAMConfiguration const empty(IAMCredentials("", "", ""));
    IAMBrowserAzureCredentialsProvider azure(nullptr, empty, {{"client_id", "c"}});
    EXPECT_EQ("Authentication failed, please verify that IDP_TENANT is provided.",
              IamTest::SignInErrorText([&] { azure.ValidateArgumentsMap(); }));
    IAMBrowserAzureCredentialsProvider noClient(nullptr, empty, {{"idp_tenant", ""}});
    EXPECT_EQ("Authentication failed, please verify that CLIENT_ID is provided.",
              IamTest::SignInErrorText([&] { noClient.ValidateArgumentsMap(); }));
    IAMBrowserAzureCredentialsProvider filled(nullptr, empty, {{"idp_tenant", ""}, {"client_id", ""}});
    filled.ValidateArgumentsMap();
    EXPECT_EQ("120", filled.GetArgumentsMap().at("idp_response_timeout"));

    IAMBrowserSamlCredentialsProvider saml(nullptr, empty, {{"login_url", "https://x/"}});
    saml.ValidateArgumentsMap();
    EXPECT_EQ("120", saml.GetArgumentsMap().at("idp_response_timeout"));
    EXPECT_EQ("7890", saml.GetArgumentsMap().at("listen_port"));

    IAMBrowserSamlCredentialsProvider late(nullptr, empty,
                                           {{"login_url", "https://x/"}, {"idp_response_timeout", "soon"}});
    EXPECT_EQ("The identity-provider response time-out must be a number of seconds.",
              IamTest::SignInErrorText([&] { late.GetSamlAssertion(); }));
}

TEST(BrowserSupportTest, StatesAndRandomNumbersComeFromTheWholeRange)
{
    IAMBrowserAzureCredentialsProvider plugin(nullptr, IAMConfiguration(IAMCredentials("", "", "")), {});
    std::string const first = plugin.GenerateState();
    std::string const second = plugin.GenerateState();
    EXPECT_EQ(32u, first.size());
    EXPECT_NE(first, second);
    std::set<char> seen;
    for (int i = 0; i < 40; ++i)
    {
        std::string const state = plugin.GenerateState();
        ASSERT_EQ(std::string::npos, state.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz")) << state;
        seen.insert(state.begin(), state.end());
    }
    EXPECT_EQ(36u, seen.size());
    std::set<int> values;
    for (int i = 0; i < 400; ++i)
    {
        int const value = plugin.GenerateRandomInteger(9, 35);
        ASSERT_GE(value, 9);
        ASSERT_LE(value, 35);
        values.insert(value);
    }
    EXPECT_EQ(27u, values.size());

    Browser::Pkce const pkce = Browser::MakePkce();
    EXPECT_EQ(43u, pkce.verifier.size());
    EXPECT_EQ(43u, pkce.challenge.size());
    EXPECT_NE(pkce.verifier, Browser::MakePkce().verifier);
}

TEST(BrowserSupportTest, OnlyAFreshResponseAddressedToThisServerIsTaken)
{
    auto response = [](std::string const& in_destination, std::string const& in_recipient, std::string const& in_end)
    {
        std::string const destination = in_destination.empty() ? "" : " Destination=\"" + in_destination + "\"";
        std::string const recipient = in_recipient.empty() ? "" : " Recipient=\"" + in_recipient + "\"";
        std::string const end = in_end.empty() ? "" : " NotOnOrAfter=\"" + in_end + "\"";
        return SamlBase64("<samlp:Response xmlns:samlp=\"urn:oasis:names:tc:SAML:2.0:protocol\"" + destination +
                          "><saml:Assertion xmlns:saml=\"urn:oasis:names:tc:SAML:2.0:assertion\"><saml:Subject>"
                          "<saml:SubjectConfirmation><saml:SubjectConfirmationData" +
                          recipient + end +
                          "/></saml:SubjectConfirmation></saml:Subject></saml:Assertion>"
                          "</samlp:Response>");
    };
    std::string const here = "http://localhost:7890/talvenor/";
    std::string const later = "2099-01-01T00:00:00Z";
    struct Case
    {
        char const* what;
        std::string base64;
        bool taken;
    } const cases[] = {
        {"both addressed here", response(here, here, later), true},
        {"destination only", response(here, "", later), true},
        {"recipient on 127.0.0.1 only", response("", "http://127.0.0.1:7890/talvenor/", later), true},
        {"recipient on ::1", response("", "http://[::1]:7890/talvenor/", later), true},
        {"fractional seconds", response(here, "", "2099-01-01T00:00:00.123Z"), true},
        {"destination elsewhere", response("https://console.example/saml", here, later), false},
        {"recipient elsewhere", response(here, "https://console.example/saml", later), false},
        {"another port", response("http://localhost:7891/talvenor/", "", later), false},
        {"another path", response("http://localhost:7890/other/", "", later), false},
        {"no address", response("", "", later), false},
        {"expired", response(here, here, "2020-01-01T00:00:00Z"), false},
        {"no deadline", response(here, here, ""), false},
        {"deadline not a time", response(here, here, "tomorrow"), false},
        {"not XML", SamlBase64("not xml at all"), false},
        {"not base64", "%%%", false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string reason;
        EXPECT_EQ(c.taken, Browser::IsResponseForLoopback(c.base64, 7890, reason)) << reason;
    }
}

TEST(BrowserSupportTest, LineFeedPairsAreErasedAndLoneBreaksKept)
{
    struct Case
    {
        std::string in;
        std::string out;
    } const cases[] = {
        {"ab\r\ncd\r\n", "abcd"}, {"a\rb\nc", "a\rb\nc"}, {"\r\r\n\n", ""}, {"\n\r", "\n\r"}, {"", ""},
    };
    IAMBrowserSamlCredentialsProvider plugin(nullptr, IAMConfiguration(IAMCredentials("", "", "")), {});
    for (Case const& c : cases)
    {
        std::string text = c.in;
        plugin.EraseLineFeeds(text);
        EXPECT_EQ(c.out, text);
    }
}
