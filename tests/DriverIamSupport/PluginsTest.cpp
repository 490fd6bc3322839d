// The ADFS, Okta, Azure AD and PingFederate plug-ins and the two factories,
// signing in end to end against the loopback fake providers and token service.

#include "DriverIamSupport/Core/IAMFactory.h"
#include "DriverIamSupport/Core/IAMProfileCredentialsProvider.h"
#include "DriverIamSupport/Plugin/IAMAdfsCredentialsProvider.h"
#include "DriverIamSupport/Plugin/IAMAzureCredentialsProvider.h"
#include "DriverIamSupport/Plugin/IAMBrowserAzureCredentialsProvider.h"
#include "DriverIamSupport/Plugin/IAMBrowserSamlCredentialsProvider.h"
#include "DriverIamSupport/Plugin/IAMJwtPluginCredentialsProvider.h"
#include "DriverIamSupport/Plugin/IAMOktaCredentialsProvider.h"
#include "DriverIamSupport/Plugin/IAMPingCredentialsProvider.h"
#include "DriverIamSupport/Plugin/IAMPluginFactory.h"

#include "CloudClient/core/auth/DefaultKIVCredentialsProviderChain.h"
#include "CloudClient/core/auth/MetadataCredentialsProviders.h"
#include "CloudClient/core/utils/Base64.h"
#include "CloudClient/core/utils/StringUtils.h"
#include "IamPeers.h"
#include "IamTestSupport.h"

#include "TestSecrets.h"
#include "TextFiles.h"
#include <chrono>

using namespace Kadro::DriverIamSupport;
using Kadro::Support::kadro_wstring;

namespace
{
    std::string const PASSWORD = KadroTest::IDP_PASSWORD;
}

class IamPluginSignInTest : public ::testing::Test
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

    IAMConfiguration Config(std::string const& in_plugin, std::string const& in_user = "alice",
                            std::string const& in_password = PASSWORD)
    {
        IAMConfiguration config(IAMCredentials("", "", ""));
        if (!in_plugin.empty())
        {
            config.SetPluginName(in_plugin);
        }
        config.SetUser(in_user);
        config.SetPassword(in_password);
        config.SetCaFile(s_peers->CaFile());
        config.SetIdpHost("localhost");
        config.SetIdpPort(static_cast<std::uint16_t>(s_peers->Port()));
        return config;
    }

    /// Signs in through the factory and the sign-in glue's calls; the record gets the attributes.
    Kiv::Auth::KIVCredentials SignIn(IAMConfiguration const& in_config, IAMCredentials& io_record)
    {
        auto provider = IAMFactory::CreatePluginCredentialsProvider(&m_log, in_config);
        auto plugin = std::dynamic_pointer_cast<IAMPluginCredentialsProvider>(provider);
        EXPECT_TRUE(plugin);
        plugin->GetConnectionSettings(io_record);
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

    static void ExpectTokenServiceKeys(Kiv::Auth::KIVCredentials const& in_keys)
    {
        EXPECT_EQ(0u, Kiv::Utils::StringUtils::Trim(in_keys.GetKIVAccessKeyId()).find("ASIAFAKE"));
        EXPECT_EQ(0u, in_keys.GetKIVSecretKey().find("secret/"));
        EXPECT_EQ(0u, in_keys.GetSessionToken().find("token+"));
    }

    IamTest::RecordingLogger m_log;
    static IamTest::IdpPeers* s_peers;
};

IamTest::IdpPeers* IamPluginSignInTest::s_peers = nullptr;

TEST_F(IamPluginSignInTest, AdfsSignsInWithTheFormAndItsCookieAndCachesTheKeys)
{
    IamTest::ScopedEndpoints endpoints(*s_peers);
    s_peers->Configure("{\"attributes\": {\"https://talvenor.velmarkiv.com/SAML/Attributes/DbGroups\": "
                       "[\"dev\", \"admin\"], \"https://talvenor.velmarkiv.com/SAML/Attributes/AutoCreate\": "
                       "[\"true\"]}}");
    IAMConfiguration config = Config("");
    config.SetSslInsecure(true);
    IAMCredentials record("", "", "");
    auto provider = IAMFactory::CreatePluginCredentialsProvider(&m_log, config);
    ASSERT_TRUE(std::dynamic_pointer_cast<IAMAdfsCredentialsProvider>(provider));
    std::dynamic_pointer_cast<IAMPluginCredentialsProvider>(provider)->GetConnectionSettings(record);
    ExpectTokenServiceKeys(provider->GetKIVCredentials());
    EXPECT_EQ("alice@example", record.GetDbUser());
    EXPECT_EQ("dev,admin", record.GetDbGroups());
    EXPECT_TRUE(record.GetAutoCreate());
    EXPECT_FALSE(record.GetForceLowercase());

    std::string const requests = s_peers->Requests();
    EXPECT_EQ(1u, KadroTest::CountOccurrences(requests, "AssumeRoleWithSAML")) << requests;
    EXPECT_NE(std::string::npos, requests.find("IdpInitiatedSignOn.aspx?loginToRp=urn%3Avelmar%3Awebservices\""));
    EXPECT_NE(std::string::npos, requests.find("loginToRp=urn:velmar:webservices&client-request-id=7")) << requests;
    EXPECT_NE(std::string::npos,
              requests.find("AuthMethod=FormsAuthentication&Password=wonder+land%2B%261&UserName=alice"));
    EXPECT_TRUE(m_log.Has("verifySSL: true"));
    EXPECT_TRUE(m_log.Has("WARNING IAMAdfsCredentialsProvider::GetSamlAssertion ssl_insecure is ignored"));
    EXPECT_TRUE(m_log.Has("ENTER Kadro::DriverIamSupport::IAMFactory::CreatePluginCredentialsProvider"));
    EXPECT_TRUE(m_log.Has("Saml Assertion: <redacted, "));
}

TEST_F(IamPluginSignInTest, AdfsFailuresCarryTheirMessages)
{
    IamTest::ScopedEndpoints endpoints(*s_peers);
    EXPECT_EQ("Authentication failed on the AD FS server. Please check the user, password, or Login To RP. "
              "Response code: 401",
              SignInError(Config("ADFS", "alice", "wrong")));
    EXPECT_EQ("ExpiredTokenException: Token expired: current date is later than NotOnOrAfter (HTTP response code: 400)",
              SignInError(Config("adfs", "late", "late-pass")));
    s_peers->Reset();
    EXPECT_EQ("ADFS Integrated Authentication is only supported on Windows. Please use Form Based ADFS "
              "Authentication.",
              SignInError(Config("ADFS", "alice", "")));
    EXPECT_EQ("[]", s_peers->Requests());

    IAMConfiguration wrongPort = Config("ADFS");
    wrongPort.SetLoginToRp("urn:unknown");
    wrongPort.SetIdpHost("");
    EXPECT_EQ("Authentication failed, please verify that IDP_HOST is provided.", SignInError(wrongPort));
}

TEST_F(IamPluginSignInTest, AFormPostRedirectedToAnotherOriginDeliversNothingThere)
{
    IamTest::ScopedEndpoints endpoints(*s_peers);
    IAMConfiguration config = Config("ADFS");
    config.SetLoginToRp("urn:foreign");
    EXPECT_EQ("Failed to authenticate server: redirect of a form post to another origin refused.", SignInError(config));
    EXPECT_EQ("[]", s_peers->ForeignRequests());
}

TEST_F(IamPluginSignInTest, AProviderCertificateFromAnotherAuthorityEndsTheSignInBeforeAnyCredentialGoes)
{
    IamTest::ScopedEndpoints endpoints(*s_peers);
    IAMConfiguration config = Config("Ping");
    config.SetCaFile(s_peers->OtherCaFile());
    std::string const text = SignInError(config);
    EXPECT_EQ(0u, text.find("Failed to authenticate server: ")) << text;
    EXPECT_EQ("[]", s_peers->Requests());
}

TEST_F(IamPluginSignInTest, AProviderThatNeverAnswersEndsAtTheTimeOut)
{
    IamTest::ScopedEndpoints endpoints(*s_peers, 1000);
    s_peers->Configure("{\"hang\": true}");
    auto const start = std::chrono::steady_clock::now();
    IAMConfiguration config = Config("Okta");
    config.SetIdpHost(s_peers->Host());
    config.SetAppId("app-0oa1");
    EXPECT_EQ("Failed to authenticate server: Timeout was reached", SignInError(config));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(IamPluginSignInTest, TheProxyServesTheProviderOnlyWhenAskedForSignInToo)
{
    IamTest::ScopedEndpoints endpoints(*s_peers);
    IAMConfiguration config = Config("ADFS");
    config.SetUsingHTTPSProxy(true);
    config.SetHTTPSProxyHost("127.0.0.1");
    config.SetHTTPSProxyPort(9);
    config.SetHTTPSProxyPassword("proxy-pass-secret");
    config.SetUseProxyIdpAuth(true);
    EXPECT_EQ(0u, SignInError(config).find("Failed to authenticate server: "));
    EXPECT_EQ("[]", s_peers->Requests());

    EXPECT_TRUE(KadroTest::HoldsNoSecret(m_log.Lines()));
}

TEST_F(IamPluginSignInTest, OktaSignsInWithASessionTokenAndTheApplicationLink)
{
    IamTest::ScopedEndpoints endpoints(*s_peers);
    IAMConfiguration config = Config("okta");
    config.SetIdpHost(s_peers->Host());
    config.SetIdpPort(1);
    config.SetAppId("app-0oa1");
    IAMCredentials record("", "", "");
    ExpectTokenServiceKeys(SignIn(config, record));
    EXPECT_EQ("alice@example", record.GetDbUser());
    std::string const requests = s_peers->Requests();
    EXPECT_NE(std::string::npos, requests.find("/home/velmar_kiv/app-0oa1?onetimetoken=okta-one-time-alice"));
    EXPECT_NE(std::string::npos, requests.find("\\\"password\\\":\\t\\\"wonder land+&1\\\""));
    EXPECT_TRUE(m_log.Has("onetimetoken=***"));

    EXPECT_EQ("Connection or authentication failed to the Okta server. Please check the IdP Host, user and password. "
              "Response code: 401",
              SignInError(
                  [&]
                  {
                      IAMConfiguration wrong = config;
                      wrong.SetPassword("wrong");
                      return wrong;
                  }()));
    IAMConfiguration noApp = Config("Okta");
    EXPECT_EQ("Missing required connection attribute: app_id", SignInError(noApp));

    // A name other than the application's reaches a link the provider refuses.
    config.SetAppName("other app");
    EXPECT_EQ("Failed to retrieve SAML assertion from the Okta server. Please check App ID and App Name. "
              "Response code: 403",
              SignInError(config));
    EXPECT_NE(std::string::npos, s_peers->Requests().find("/home/other%20app/app-0oa1?"));
}

TEST_F(IamPluginSignInTest, AzureAdAsksForASamlTokenWithThePasswordGrant)
{
    IamTest::ScopedEndpoints endpoints(*s_peers);
    IAMConfiguration config = Config("AzureAD");
    config.SetIdpHost("");
    config.SetIdpTenant("tenant-1");
    config.SetClientId("client-9");
    config.SetClientSecret("azure-client-secret");
    s_peers->Configure("{\"attributes\": {\"https://talvenor.velmarkiv.com/SAML/Attributes/DbUser\": [\"az_user\"]}}");
    IAMCredentials record("", "", "");
    ExpectTokenServiceKeys(SignIn(config, record));
    EXPECT_EQ("az_user", record.GetDbUser());
    EXPECT_NE(std::string::npos,
              s_peers->Requests().find("client_id=client-9&client_secret=azure-client-secret&grant_type=password&"
                                       "password=wonder+land%2B%261&requested_token_type=urn%3Aietf%3Aparams%3Aoauth%"
                                       "3Atoken-type%3Asaml2&resource=client-9&username=alice"));

    IAMConfiguration wrong = config;
    wrong.SetPassword("wrong");
    EXPECT_EQ("Authentication failed on the Azure server. Please check the IdP Tenant, User, Password, Client Secret "
              "and Client ID. Response code: 401",
              SignInError(wrong));
    IAMConfiguration noTenant = config;
    noTenant.SetIdpTenant("");
    EXPECT_EQ("Authentication failed, please verify that IDP_TENANT is provided.", SignInError(noTenant));
    IAMConfiguration noSecret = config;
    noSecret.SetClientSecret("");
    EXPECT_EQ("Authentication failed, please verify that CLIENT_SECRET is provided.", SignInError(noSecret));
}

TEST_F(IamPluginSignInTest, AzureAdKeepsTheTenantInsideItsOwnPathSegment)
{
    IamTest::ScopedEndpoints endpoints(*s_peers);
    IAMConfiguration config = Config("AzureAD");
    config.SetIdpHost("");
    config.SetClientId("client-9");
    config.SetClientSecret("azure-client-secret");
    // Unencoded, this tenant would make the provider see the path "/tenant-1/oauth2/token".
    for (char const* const tenant : {"tenant-1/oauth2/token?x=", "tenant-1/oauth2/token#"})
    {
        SCOPED_TRACE(tenant);
        s_peers->Reset();
        config.SetIdpTenant(tenant);
        EXPECT_EQ("Authentication failed on the Azure server. Please check the IdP Tenant, User, Password, Client "
                  "Secret and Client ID. Response code: 400",
                  SignInError(config));
        std::string const encoded = Kiv::Utils::StringUtils::URLEncode(tenant);
        EXPECT_NE(std::string::npos, s_peers->Requests().find("\"path\": \"/" + encoded + "/oauth2/token\""));
    }
}

TEST_F(IamPluginSignInTest, PingFillsItsOwnFieldsAndPostsToTheStartAddress)
{
    IamTest::ScopedEndpoints endpoints(*s_peers);
    IAMCredentials record("", "", "");
    ExpectTokenServiceKeys(SignIn(Config("PING"), record));
    std::string const requests = s_peers->Requests();
    EXPECT_EQ(2u, KadroTest::CountOccurrences(requests, "/idp/startSSO.ping?PartnerSpId=urn%3Avelmar%3Awebservices\""));
    EXPECT_NE(
        std::string::npos,
        requests.find("pf.adapterId=Form+Adapter%261&pf.ok=clicked&pf.pass=wonder+land%2B%261&pf.username=alice"));
    EXPECT_EQ("Authentication failed on the Ping server. Please check the user and password. Response code: 401",
              SignInError(Config("Ping", "alice", "nope")));
}

TEST(IamPingFormTest, FieldsAreChosenByIdTypeAndName)
{
    IAMConfiguration config(IAMCredentials("", "", ""));
    config.SetUser("u");
    config.SetPassword("p");
    IAMPingCredentialsProvider ping(nullptr, config, {});
    using Fields = std::map<std::string, std::string>;
    struct Case
    {
        char const* name;
        std::vector<std::string> tags;
        Fields fields;
        char const* error;
    } const cases[] = {
        {"by id",
         {" id=\"username\" type=\"text\" name=\"pf.username\"", " type=\"password\" name=\"pf.pass\""},
         {{"pf.username", "u"}, {"pf.pass", "p"}},
         nullptr},
        {"email candidate",
         {" type=\"text\" name=\"email\"", " type=\"password\" name=\"passwd\""},
         {{"email", "u"}, {"passwd", "p"}},
         nullptr},
        {"later candidate wins",
         {" type=\"text\" name=\"user1\"", " type=\"text\" name=\"user2\"", " type=\"password\" name=\"pass\""},
         {{"user2", "u"}, {"pass", "p"}},
         nullptr},
        {"hidden values kept, empty dropped",
         {" type=\"text\" name=\"user\"", " type=\"password\" name=\"pass\"", " type=\"hidden\" name=\"h\" value=\"v\"",
          " type=\"hidden\" name=\"e\" value=\"\""},
         {{"user", "u"}, {"pass", "p"}, {"h", "v"}},
         nullptr},
        {"pass of type text",
         {" type=\"text\" name=\"user\"", " type=\"text\" name=\"pass\""},
         {},
         "Failed to parse login form."},
        {"two passwords",
         {" type=\"text\" name=\"user\"", " type=\"password\" name=\"pass1\"", " type=\"password\" name=\"pass2\""},
         {},
         "Duplicate password fields on login page."},
        {"no user", {" type=\"password\" name=\"pass\""}, {}, "Failed to parse login form."},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (nullptr == c.error)
        {
            EXPECT_EQ(c.fields, ping.GetNameValuePairFromInputTag(c.tags));
        }
        else
        {
            EXPECT_EQ(c.error, IamTest::SignInErrorText([&] { ping.GetNameValuePairFromInputTag(c.tags); }));
        }
    }
}

namespace
{
    /// Answers every request with one fixed response.
    class CannedClient : public IAMHttpClient
    {
    public:
        explicit CannedClient(std::string const& in_body)
        {
            m_response.m_statusCode = 200, m_response.m_body = in_body;
        }

    protected:
        HttpResponse DoMakeHttpRequest(std::string const&, Kiv::Http::HttpMethod,
                                       std::map<std::string, std::string> const&, std::string const&) const override
        {
            return m_response;
        }

    private:
        HttpResponse m_response;
    };

    class CannedAzure : public IAMAzureCredentialsProvider
    {
    public:
        CannedAzure(std::string const& in_body) :
            IAMAzureCredentialsProvider(nullptr, IAMConfiguration(IAMCredentials("", "", "")), {}), m_body(in_body)
        {
        }
        std::shared_ptr<IAMHttpClient> GetHttpClient(HttpClientConfig const&) override
        {
            return std::make_shared<CannedClient>(m_body);
        }
        std::string m_body;
    };

    std::string Decoded(std::string const& in_base64)
    {
        auto const bytes = Kiv::Utils::Base64::Base64(nullptr).Decode(in_base64);
        return std::string(reinterpret_cast<char const*>(bytes.GetUnderlyingData()), bytes.GetLength());
    }
}

TEST(IamAzureTokenTest, TheTokenIsTurnedIntoStandardBase64AndWrappedInASuccessfulResponse)
{
    std::string const head = "<samlp:Response xmlns:samlp=\"urn:oasis:names:tc:SAML:2.0:protocol\"><samlp:Status>"
                             "<samlp:StatusCode Value=\"urn:oasis:names:tc:SAML:2.0:status:Success\"/></samlp:Status>";
    struct Case
    {
        char const* token;
        std::string assertion;
    } const cases[] = {
        {"PGE-P78__y8-", "<a>?\xbf?\xff/>"}, // "-" and "_" mapped, no padding needed
        {"PGE-PC9hPg", "<a></a>"},           // remainder 2: two "=" added
        {"PGEvPg&#x3d;&#x3d;", "<a/>"},      // entity-written padding
        {"PGE+PC9hPg==", "<a></a>"},         // already standard
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.token);
        CannedAzure azure(std::string("{\"access_token\": \"") + c.token + "\"}");
        std::string const document = Decoded(azure.AzureOauthBasedAuthentication());
        EXPECT_EQ(head + c.assertion + "</samlp:Response>", document);
    }
    CannedAzure missing("{\"token_type\": \"Bearer\"}");
    EXPECT_EQ(head + "</samlp:Response>", Decoded(missing.AzureOauthBasedAuthentication()));
    CannedAzure notJson("<html>");
    EXPECT_EQ("Failed to retrieve Azure json response. Please verify the connection settings.",
              IamTest::SignInErrorText([&] { notJson.AzureOauthBasedAuthentication(); }));
}

TEST(IamFactoryTest, PluginNamesAreComparedIgnoringCaseAndUnknownNamesGetTheExternalPlugin)
{
    IAMConfiguration config(IAMCredentials("", "", ""));
    std::map<std::string, std::string> const args = {{"idp_host", "given-host"}, {"app_id", "given-app"}};
    struct Case
    {
        char const* name;
        std::function<bool(IAMPluginCredentialsProvider*)> is;
    } const cases[] = {
        {"okta", [](IAMPluginCredentialsProvider* p) { return dynamic_cast<IAMOktaCredentialsProvider*>(p); }},
        {"OKTA", [](IAMPluginCredentialsProvider* p) { return dynamic_cast<IAMOktaCredentialsProvider*>(p); }},
        {"adfs", [](IAMPluginCredentialsProvider* p) { return dynamic_cast<IAMAdfsCredentialsProvider*>(p); }},
        {"azuread", [](IAMPluginCredentialsProvider* p) { return dynamic_cast<IAMAzureCredentialsProvider*>(p); }},
        {"Ping", [](IAMPluginCredentialsProvider* p) { return dynamic_cast<IAMPingCredentialsProvider*>(p); }},
        {"jwt", [](IAMPluginCredentialsProvider* p) { return dynamic_cast<IAMJwtBasicCredentialsProvider*>(p); }},
        {"browserazuread",
         [](IAMPluginCredentialsProvider* p) { return dynamic_cast<IAMBrowserAzureCredentialsProvider*>(p); }},
        {"BrowserSAML",
         [](IAMPluginCredentialsProvider* p) { return dynamic_cast<IAMBrowserSamlCredentialsProvider*>(p); }},
        {"azure", [](IAMPluginCredentialsProvider* p) { return dynamic_cast<IAMExternalCredentialsProvider*>(p); }},
        {"BrowserAzure",
         [](IAMPluginCredentialsProvider* p) { return dynamic_cast<IAMExternalCredentialsProvider*>(p); }},
        {"", [](IAMPluginCredentialsProvider* p) { return dynamic_cast<IAMExternalCredentialsProvider*>(p); }},
        {" Okta", [](IAMPluginCredentialsProvider* p) { return dynamic_cast<IAMExternalCredentialsProvider*>(p); }},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto plugin = IAMPluginFactory::CreatePlugin(kadro_wstring(c.name), nullptr, config, args);
        ASSERT_TRUE(plugin);
        EXPECT_TRUE(c.is(plugin.get()));
        EXPECT_EQ("given-host", plugin->GetArgumentsMap().at("idp_host"));
    }
}

TEST(IamFactoryTest, EachSignInKindMakesItsProvider)
{
    IAMConfiguration config(IAMCredentials("AKSTATIC", "static-secret", ""));
    EXPECT_TRUE(std::dynamic_pointer_cast<IAMAdfsCredentialsProvider>(
        IAMFactory::CreatePluginCredentialsProvider(nullptr, config)));
    config.SetPluginName("okta");
    EXPECT_TRUE(std::dynamic_pointer_cast<IAMOktaCredentialsProvider>(
        IAMFactory::CreatePluginCredentialsProvider(nullptr, config)));

    auto fixed = IAMFactory::CreateStaticCredentialsProvider(config);
    config.SetKIVCredentials(Kiv::Auth::KIVCredentials("changed", "later", "x"));
    EXPECT_EQ("AKSTATIC", fixed->GetKIVCredentials().GetKIVAccessKeyId());
    EXPECT_EQ("static-secret", fixed->GetKIVCredentials().GetKIVSecretKey());
    EXPECT_EQ("", fixed->GetKIVCredentials().GetSessionToken());

    EXPECT_TRUE(std::dynamic_pointer_cast<Kiv::Auth::InstanceProfileCredentialsProvider>(
        IAMFactory::CreateInstanceProfileCredentialsProvider()));
    EXPECT_TRUE(std::dynamic_pointer_cast<Kiv::Auth::DefaultKIVCredentialsProviderChain>(
        IAMFactory::CreateDefaultCredentialsProvider()));
    EXPECT_TRUE(std::dynamic_pointer_cast<IAMProfileCredentialsProvider>(
        IAMFactory::CreateProfileCredentialsProvider(nullptr, config)));
}
