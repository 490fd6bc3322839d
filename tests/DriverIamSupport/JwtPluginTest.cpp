// The web-token plug-ins: decoding and the choice of the database user, and a
// sign-in at the fake token service with an RS256 token made at test time.

#include "DriverIamSupport/Core/IAMFactory.h"
#include "DriverIamSupport/Plugin/IAMJwtPluginCredentialsProvider.h"

#include "CloudClient/core/utils/StringUtils.h"
#include "IamPeers.h"
#include "IamTestSupport.h"
#include "JwtSigner.h"
#include "TestSecrets.h"

#include <ctime>

using namespace Kadro::DriverIamSupport;

namespace
{
    // Takes bare JSON members without braces and adds the expiry: "upn":"u" with 600 becomes an
    // object of upn and an exp ten minutes ahead. Negative seconds give a token that has already
    // expired, and empty claims leave out the comma, which would break the JSON.
    std::string Expiring(std::string const& in_claims, long in_seconds = 600)
    {
        return "{" + in_claims + (in_claims.empty() ? "" : ",") +
               "\"exp\":" + std::to_string(static_cast<long>(std::time(nullptr)) + in_seconds) + "}";
    }

    // The base credentials stay empty, so whatever keys a test gets back come from the exchange.
    // Tests that need another role, duration or session name set it on the returned copy.
    IAMConfiguration JwtConfig(std::string const& in_token, std::string const& in_caFile)
    {
        IAMConfiguration config(IAMCredentials("", "", ""));
        config.SetPluginName("JWT");
        config.SetWebIdentityToken(in_token);
        config.SetRoleZID("zid:vqrn:iam::123:role/web");
        config.SetCaFile(in_caFile);
        return config;
    }
}

// The peers and the signer are shared by the whole suite, while the logger is a plain member and
// so starts empty for each test. State left in the peers by one test is cleared in SetUp, not at
// the end of the test.
class JwtPluginTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_peers = new IamTest::IdpPeers();
        s_signer = new KadroTest::JwtSigner();
    }
    static void TearDownTestSuite()
    {
        delete s_peers;
        delete s_signer;
        s_peers = nullptr;
        s_signer = nullptr;
    }
    void SetUp() override
    {
        // The reset comes first and the signer's key is configured after it; a test that resets
        // halfway has to repeat both steps in this order.
        s_peers->Reset();
        s_peers->Configure("{\"jwt_public_key\": \"" + s_signer->PublicKey() + "\"}");
    }

    /// "<dbuser>|<autocreate>" as the claims set them, or the sign-in error's text.
    static std::string UserOf(std::string const& in_payload)
    {
        // The payload goes straight to the decoder, so the plug-in needs no token, certificate
        // file or endpoint, and no exchange is asked for.
        IAMJwtBasicCredentialsProvider plugin(nullptr, JwtConfig("", ""), {});
        try
        {
            plugin.RetrieveDbUserField(plugin.DecodeJwtToken(KadroTest::UnsignedToken(in_payload)));
        }
        catch (Kadro::Support::ErrorException const& e)
        {
            return e.GetMessageParams().at(0).GetAsAnsiString(Kadro::Support::ENC_UTF_8);
        }
        // Reading with at() makes a missing entry throw and fail the test, instead of passing as
        // an empty user.
        return plugin.GetArgumentsMap().at("dbuser") + "|" + plugin.GetArgumentsMap().at("autocreate");
    }

    IamTest::RecordingLogger m_log;
    static IamTest::IdpPeers* s_peers;
    static KadroTest::JwtSigner* s_signer;
};

IamTest::IdpPeers* JwtPluginTest::s_peers = nullptr;
KadroTest::JwtSigner* JwtPluginTest::s_signer = nullptr;

TEST_F(JwtPluginTest, ATokenIsExchangedUnchangedAndItsClaimNamesTheDatabaseUser)
{
    // Has to outlive the provider's calls below, because its destructor sets the endpoints back.
    IamTest::ScopedEndpoints endpoints(*s_peers);
    std::string const token = s_signer->Token(Expiring("\"upn\":\"pat@corp\",\"email\":\"e@corp\""));
    IAMConfiguration const config = JwtConfig(token, s_peers->CaFile());
    auto provider = IAMFactory::CreatePluginCredentialsProvider(&m_log, config);
    // The factory returns the general interface; the cast proves that the plug-in name in the
    // configuration chose this class, and it gives access to the methods checked below.
    auto plugin = std::dynamic_pointer_cast<IAMJwtBasicCredentialsProvider>(provider);
    ASSERT_TRUE(plugin);
    IAMCredentials record("", "", "");
    // The record starts without a user, so the name checked below was put there by this call.
    plugin->GetConnectionSettings(record);
    Kiv::Auth::KIVCredentials const keys = provider->GetKIVCredentials();
    EXPECT_EQ(0u, Kiv::Utils::StringUtils::Trim(keys.GetKIVAccessKeyId()).find("ASIAFAKE"));
    EXPECT_EQ(0u, keys.GetKIVSecretKey().find("secret/"));
    // The token holds both upn and email, and upn wins.
    EXPECT_EQ("pat@corp", record.GetDbUser());
    EXPECT_TRUE(record.GetAutoCreate());
    EXPECT_EQ("pat@corp", plugin->GetArgumentsMap().at("dbuser"));

    std::string const requests = s_peers->Requests();
    EXPECT_NE(std::string::npos, requests.find("Action=AssumeRoleWithWebIdentity")) << requests;
    EXPECT_NE(std::string::npos, requests.find("RoleSessionName=jwt_talvenor_session"));
    EXPECT_NE(std::string::npos, requests.find("WebIdentityToken=" + token));
    EXPECT_EQ(std::string::npos, requests.find("DurationSeconds"));
    // One exchange: later calls answer from the cache.
    provider->GetKIVCredentials();
    // The peer's record holds every request it got, so an unchanged text shows that the second
    // call sent nothing.
    EXPECT_EQ(requests, s_peers->Requests());
    // Looks for both ends of the token, so a log line that shows only its beginning or its tail is
    // caught as well.
    EXPECT_TRUE(KadroTest::HoldsNoSecret(m_log.Lines(), {token.substr(0, 20), token.substr(token.size() - 20)}));
}

TEST_F(JwtPluginTest, ADurationAboveZeroIsSentAndZeroLeavesTheServiceDefault)
{
    IamTest::ScopedEndpoints endpoints(*s_peers);
    std::string const token = s_signer->Token(Expiring("\"email\":\"e@corp\""));
    IAMConfiguration config = JwtConfig(token, s_peers->CaFile());
    config.SetDuration(3600);
    config.SetRoleSessionName("my session");
    IAMJwtBasicCredentialsProvider hour(&m_log, config, {});
    hour.GetKIVCredentials();
    std::string const requests = s_peers->Requests();
    EXPECT_NE(std::string::npos, requests.find("DurationSeconds=3600")) << requests;
    // The space has to arrive as %20, not as a plus sign.
    EXPECT_NE(std::string::npos, requests.find("RoleSessionName=my%20session")) << requests;

    // Without this reset the DurationSeconds of the first exchange would still be in the record
    // and the search below would find it.
    s_peers->Reset();
    s_peers->Configure("{\"jwt_public_key\": \"" + s_signer->PublicKey() + "\"}");
    // Here the duration comes through the argument map, not through the configuration as above.
    IAMJwtBasicCredentialsProvider zero(&m_log, JwtConfig(token, s_peers->CaFile()), {{"duration", "0"}});
    zero.GetKIVCredentials();
    EXPECT_EQ(std::string::npos, s_peers->Requests().find("DurationSeconds"));
}

TEST_F(JwtPluginTest, TheTokenServiceJudgesTheTokenAndItsRefusalIsTheSignInError)
{
    IamTest::ScopedEndpoints endpoints(*s_peers);
    // Signs correctly, but with a key the peer was not given, so only the signature check can
    // refuse its token.
    KadroTest::JwtSigner other;
    struct Case
    {
        char const* what;
        std::string token;
        std::string roleZid;
        std::string expected;
    } const cases[] = {
        {"another key", other.Token(Expiring("\"upn\":\"u\"")), "zid:r/web",
         "InvalidIdentityToken: signature check failed (HTTP response code: 400)"},
        {"expired", s_signer->Token(Expiring("\"upn\":\"u\"", -60)), "zid:r/web",
         "ExpiredTokenException: Token expired (HTTP response code: 400)"},
        {"role refused", s_signer->Token(Expiring("\"upn\":\"u\"")), "zid:r/denied",
         "AccessDenied: Not authorized to perform sts:AssumeRoleWithWebIdentity (HTTP response code: 403)"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        IAMConfiguration config = JwtConfig(c.token, s_peers->CaFile());
        config.SetRoleZID(c.roleZid);
        // A new plug-in for each case, so no result of an earlier exchange can answer for this
        // one. After the failure it must not report its cached credentials as usable.
        IAMJwtBasicCredentialsProvider plugin(&m_log, config, {});
        EXPECT_EQ(c.expected, IamTest::SignInErrorText([&] { plugin.GetKIVCredentials(); }));
        EXPECT_FALSE(plugin.CanUseCachedKivCredentials());
    }
}

TEST_F(JwtPluginTest, MissingArgumentsAndMalformedTokensFailBeforeAnyRequest)
{
    // Nothing should be sent in this test. Pointing the endpoints at the fake makes a stray
    // request show up in its record, where the last check would see it.
    IamTest::ScopedEndpoints endpoints(*s_peers);
    struct Case
    {
        char const* what;
        std::map<std::string, std::string> arguments;
        std::string expected;
    } const cases[] = {
        {"no token", {{"role_zid", "r"}}, "Authentication failed, please verify that WEB_IDENTITY_TOKEN is provided."},
        {"no role",
         {{"web_identity_token", "a.b.c"}},
         "Authentication failed, please verify that ROLE_ZID is provided."},
        {"empty token",
         {{"web_identity_token", ""}, {"role_zid", "r"}},
         "Failed to retrieve JWT assertion. Please verify the connection settings."},
        {"two segments",
         {{"web_identity_token", "e30.e30"}, {"role_zid", "r"}},
         "Invalid number of tokens inside JWT assertion."},
        {"four segments",
         {{"web_identity_token", "e30.e30.e30.e30"}, {"role_zid", "r"}},
         "Invalid number of tokens inside JWT assertion."},
        {"empty middle segment",
         {{"web_identity_token", "e30..c2ln"}, {"role_zid", "r"}},
         "Failed to get JSON from JWT assertion."},
        {"payload not JSON",
         {{"web_identity_token", KadroTest::UnsignedToken("not json")}, {"role_zid", "r"}},
         "Failed to get JSON from JWT assertion."},
    };
    // Holds neither token nor role, so each case is decided by its argument map alone. An argument
    // that is absent and one that is present but empty give different errors.
    IAMConfiguration config(IAMCredentials("", "", ""));
    config.SetCaFile(s_peers->CaFile());
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        IAMJwtBasicCredentialsProvider plugin(&m_log, config, c.arguments);
        EXPECT_EQ(c.expected, IamTest::SignInErrorText([&] { plugin.GetKIVCredentials(); }));
    }
    // There is no reset between the cases, so this one check covers them all.
    EXPECT_EQ("[]", s_peers->Requests());
}

// The cases put DbUser before upn and email, and upn and preferred_username each before email; the
// second case shows that the order in the payload does not matter. A number or an empty string is
// passed over, and a claim inside a nested object is not looked at. The 1 after the bar is the
// auto-create flag.
TEST_F(JwtPluginTest, TheFirstUsableClaimNamesTheUser)
{
    struct Case
    {
        std::string payload;
        std::string expected;
    } const cases[] = {
        {R"({"upn":"u","email":"e"})", "u|1"},
        {R"({"email":"e","upn":"u","DbUser":"d"})", "d|1"},
        {R"({"email":"e"})", "e|1"},
        {R"({"preferred_username":"p","email":"e"})", "p|1"},
        {R"({"DbUser":7,"upn":"","email":"e"})", "e|1"},
        {R"({"DbUser":7,"upn":""})", "DbUser is missing in the JWT assertion."},
        {R"({"nested":{"upn":"u"}})", "DbUser is missing in the JWT assertion."},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(c.expected, UserOf(c.payload));
    }
}

TEST_F(JwtPluginTest, PaddingAndTheUrlAlphabetDecodeAsTheStandardForm)
{
    // The payloads are 11, 12 and 13 bytes long. Without padding they encode to 15, 16 and 18
    // characters, so one, none and two padding characters are missing. The backslash in the third
    // literal keeps its question marks from forming a trigraph.
    IAMJwtBasicCredentialsProvider plugin(nullptr, JwtConfig("", ""), {});
    // "{"a":"?>?"}" holds bytes whose base64 has "+" and "/"; lengths give remainders 2 and 3.
    for (std::string const& payload :
         {std::string("{\"a\":\"?>?\"}"), std::string("{\"ab\":\"?>?\"}"), std::string("{\"abc\":\"?\?>\"}")})
    {
        SCOPED_TRACE(payload);
        std::string const url = KadroTest::Base64Url(payload);
        // AlignPayloadToken changes its argument in place, so it works on a copy and the unpadded
        // form stays available for the token below.
        std::string aligned = url;
        plugin.AlignPayloadToken(aligned);
        EXPECT_EQ(0u, aligned.size() % 4);
        EXPECT_EQ(payload, plugin.DecodeBase64String(aligned));
        // Header and payload come back decoded, while the signature is handed on just as it was
        // written.
        JWTAssertion const decoded = plugin.DecodeJwtToken("e30." + url + ".sig-_");
        EXPECT_EQ("{}", decoded.header);
        EXPECT_EQ(payload, decoded.payload);
        EXPECT_EQ("sig-_", decoded.signature);
    }
    // Checks the premise of the test: the payload really uses a character in which the two
    // alphabets differ.
    EXPECT_NE(std::string::npos, KadroTest::Base64Url("{\"a\":\"?>?\"}").find_first_of("-_"));
}
