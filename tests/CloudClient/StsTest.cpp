// The token service: its generated model on the wire and from replies, the
// endpoint rule, its error names, and the client against a loopback HTTPS fake.

#include "CloudClient/core/auth/KIVCredentials.h"
#include "CloudClient/core/query/QueryProtocol.h"
#include "CloudClient/core/utils/DateTime.h"
#include "CloudClient/core/utils/Json.h"
#include "CloudClient/sts/STSClient.h"
#include "CloudClient/sts/STSErrors.h"

#include "CloudPeers.h"
#include "CloudTestSupport.h"
#include "FakeHttp.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace Kiv;
using namespace Kiv::STS::Model;

namespace
{
    // Parses the text and pairs it with an empty header collection, so the result constructors can
    // be tested without a client or a connection.
    VelmarWebServiceResult<Utils::Xml::XmlDocument> ReplyOf(const std::string& in_xml)
    {
        return VelmarWebServiceResult<Utils::Xml::XmlDocument>(Utils::Xml::XmlDocument::CreateFromXmlString(in_xml),
                                                               {});
    }

    // The base address has no query of its own, so everything returned, the leading question mark
    // included, was written by the request.
    std::string QueryOf(const STS::STSRequest& in_request)
    {
        Http::URI uri("https://example/");
        in_request.PutToPresignedUrl(uri);
        return uri.GetQueryString();
    }
}

// The setters are called in a different order from the expected output on purpose: the position in
// the payload is fixed by the request type, not by the caller.
TEST(StsModelTest, RequestsWriteTheirSetMembersInTableOrder)
{
    AssumeRoleRequest assumeRole;
    assumeRole.SetDurationSeconds(900);
    assumeRole.SetRoleSessionName("odbc 7");
    EXPECT_EQ("Action=AssumeRole&RoleSessionName=odbc%207&DurationSeconds=900&Version=2011-06-15",
              assumeRole.SerializePayload());

    AssumeRoleWithSAMLRequest saml;
    // The assertion contains plus, slash and equals signs. In a form body a raw plus would be read
    // back as a space and damage the Base64 text, so each must arrive as an escape.
    saml.SetSAMLAssertion("PHNhbWw+a+b/c=");
    saml.SetPrincipalZid("zid:idp");
    saml.SetRoleZid("zid:role");
    EXPECT_EQ("Action=AssumeRoleWithSAML&RoleZid=zid%3Arole&PrincipalZid=zid%3Aidp&"
              "SAMLAssertion=PHNhbWw%2Ba%2Bb%2Fc%3D&Version=2011-06-15",
              saml.SerializePayload());

    AssumeRoleWithWebIdentityRequest web;
    // Zero and the empty string are still written, because a member is sent once its setter has
    // been called, whatever its value. RoleZid was not set and so does not appear at all.
    web.SetDurationSeconds(0);
    web.SetWebIdentityToken("");
    web.SetPolicy("a b+c/d~e \xC3\xA9");
    EXPECT_EQ("Action=AssumeRoleWithWebIdentity&WebIdentityToken=&Policy=a%20b%2Bc%2Fd~e%20%C3%A9&"
              "DurationSeconds=0&Version=2011-06-15",
              web.SerializePayload());

    GetSessionTokenRequest session;
    session.SetTokenCode("123456");
    session.SetSerialNumber("sn");
    // The request does not check ranges; a negative duration is sent as given and judging it is
    // left to the service.
    session.SetDurationSeconds(-5);
    EXPECT_EQ("Action=GetSessionToken&DurationSeconds=-5&SerialNumber=sn&TokenCode=123456&Version=2011-06-15",
              session.SerializePayload());

    EXPECT_EQ("Action=GetCallerIdentity&Version=2011-06-15", GetCallerIdentityRequest().SerializePayload());
    // The presigned form carries the same text as the body, placed behind a question mark.
    EXPECT_EQ("?Action=GetCallerIdentity&Version=2011-06-15", QueryOf(GetCallerIdentityRequest()));
    EXPECT_STREQ("GetCallerIdentity", GetCallerIdentityRequest().GetServiceRequestName());

    // A copy keeps values and flags.
    AssumeRoleRequest copy = assumeRole;
    EXPECT_EQ(assumeRole.SerializePayload(), copy.SerializePayload());
    EXPECT_FALSE(copy.PolicyHasBeenSet());
    EXPECT_TRUE(copy.DurationSecondsHasBeenSet());
}

TEST(StsModelTest, EveryRequestGivesExactlyTheTwoProtocolHeaders)
{
    // The whole collections are compared, so an additional header fails the test just as an absent
    // one does.
    const Http::HeaderValueCollection expected{{"content-type", "application/x-www-form-urlencoded"},
                                               {"x-vqr-api-version", "2011-06-15"}};
    EXPECT_EQ(expected, AssumeRoleRequest().GetHeaders());
    EXPECT_EQ(expected, GetFederationTokenRequest().GetHeaders());
    EXPECT_EQ(expected, Query::BuildHeaders({}, "2011-06-15"));
    // A request's own content type is kept, never replaced.
    EXPECT_EQ("text/plain", Query::BuildHeaders({{"content-type", "text/plain"}}, "v").at("content-type"));
}

TEST(StsModelTest, ResultsReadEitherEnvelopeAndTheirRecords)
{
    // The values are awkward on purpose: line breaks and blanks surround the key id, and the
    // secret contains an XML entity. The checks below expect the first trimmed and the second
    // decoded.
    const std::string credentials = "<Credentials><AccessKeyId>\n  AKID  \n</AccessKeyId>"
                                    "<SecretAccessKey>s&amp;k</SecretAccessKey>"
                                    "<Expiration>2030-01-02T03:04:05Z</Expiration></Credentials>";
    const std::string wrapped = "<AssumeRoleResponse><AssumeRoleResult>" + credentials +
                                "<AssumedRoleUser><AssumedRoleId>ARO</AssumedRoleId><Zid>zid:x</Zid></AssumedRoleUser>"
                                "<PackedPolicySize>12abc</PackedPolicySize></AssumeRoleResult>"
                                "<ResponseMetadata><RequestId> req-1 </RequestId></ResponseMetadata>"
                                "</AssumeRoleResponse>";
    AssumeRoleResult result(ReplyOf(wrapped));
    const STS::Model::Credentials& c = result.GetCredentials();
    EXPECT_EQ("AKID", c.GetAccessKeyId());
    EXPECT_TRUE(c.AccessKeyIdHasBeenSet());
    // The XML layer hands over the decoded text (a secret of "s&k" stays "s&k").
    EXPECT_EQ("s&k", c.GetSecretAccessKey());
    // An element absent from the reply reads as an empty string, so only the HasBeenSet flag tells
    // it from an element that was present but empty.
    EXPECT_EQ("", c.GetSessionToken());
    EXPECT_FALSE(c.SessionTokenHasBeenSet());
    EXPECT_TRUE(c.ExpirationHasBeenSet());
    EXPECT_EQ(Utils::DateTime("2030-01-02T03:04:05Z", Utils::DateFormat::ISO_8601), c.GetExpiration());
    EXPECT_EQ("ARO", result.GetAssumedRoleUser().GetAssumedRoleId());
    // Numbers are taken from the leading digits, so "12abc" yields 12 instead of an error.
    EXPECT_EQ(12, result.GetPackedPolicySize());
    EXPECT_EQ("req-1", result.GetResponseMetadata().GetRequestId());

    // The result element as root; the metadata among the root's children.
    AssumeRoleWithWebIdentityResult web(
        ReplyOf("<AssumeRoleWithWebIdentityResult><SubjectFromWebIdentityToken>sub</SubjectFromWebIdentityToken>"
                "<Credentials><Expiration>yesterday</Expiration></Credentials>"
                "<ResponseMetadata><RequestId>r2</RequestId></ResponseMetadata></AssumeRoleWithWebIdentityResult>"));
    EXPECT_EQ("sub", web.GetSubjectFromWebIdentityToken());
    // The flag says that the element was present, not that its text was a date. Code that relies
    // on the expiration has to ask WasParseSuccessful as well, as the next line does.
    EXPECT_TRUE(web.GetCredentials().ExpirationHasBeenSet());
    EXPECT_FALSE(web.GetCredentials().GetExpiration().WasParseSuccessful());
    EXPECT_EQ("r2", web.GetResponseMetadata().GetRequestId());

    // Neither shape: defaults, metadata still read from the root.
    KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Debug);
    GetCallerIdentityResult other(
        ReplyOf("<Other><Zid>x</Zid><ResponseMetadata><RequestId>r3</RequestId></ResponseMetadata></Other>"));
    // An unexpected root is no error for the result type: the Zid directly under it is not picked
    // up, since it is in neither of the accepted envelopes.
    EXPECT_EQ("", other.GetZid());
    EXPECT_EQ("r3", other.GetResponseMetadata().GetRequestId());
    // The capture was opened at debug level before the result was built, because the constructor
    // itself logs the request id.
    EXPECT_EQ(1u, capture.log->Messages("x-vqrn-request-id: r3").size());
    EXPECT_NE(std::string::npos, capture.log->Text().find("Kiv::STS::Model::GetCallerIdentityResult"));

    GetCallerIdentityResult empty(ReplyOf(""));
    EXPECT_FALSE(empty.GetResponseMetadata().RequestIdHasBeenSet());
    // The same capture is still open, so the count of 1 is the line for r3. The empty reply had no
    // request id and added nothing.
    EXPECT_EQ(1u, capture.log->Messages("x-vqrn-request-id").size());
}

TEST(StsModelTest, TheEndpointRule)
{
    EXPECT_EQ("sts.us-east-1.velmarkiv.com", STS::STSEndpoint::ForRegion("us-east-1", false));
    EXPECT_EQ("sts.dualstack.us-east-1.velmarkiv.com", STS::STSEndpoint::ForRegion("us-east-1", true));
    EXPECT_EQ("sts.cn-north-1.velmarkiv.com.cn", STS::STSEndpoint::ForRegion("cn-north-1", false));
    EXPECT_EQ("sts.cn-northwest-1.velmarkiv.com.cn", STS::STSEndpoint::ForRegion("cn-northwest-1", false));
    // The China suffix depends on the exact region name, not on a "cn-" prefix; one extra letter
    // puts the region back under the general domain.
    EXPECT_EQ("sts.cn-north-1x.velmarkiv.com", STS::STSEndpoint::ForRegion("cn-north-1x", false));

    KivTest::ScopedFakeHttp http;
    auto anonymous = std::make_shared<Auth::AnonymousKIVCredentialsProvider>();
    // The lambda is called on the spot and keeps its region setting in a configuration of its own,
    // apart from the one used for the override below.
    EXPECT_EQ("https://sts.eu-west-1.velmarkiv.com",
              [&]
              {
                  Client::ClientConfiguration config;
                  config.region = "eu-west-1";
                  return STS::STSClient(anonymous, config).GetEndpoint();
              }());
    Client::ClientConfiguration config;
    config.endpointOverride = "https://sts.local:8443/base";
    STS::STSClient overridden(anonymous, config);
    EXPECT_EQ("https://sts.local:8443/base", overridden.GetEndpoint());
    // An override may be a bare host, which then gets the https scheme in front.
    overridden.OverrideEndpoint("bare.host");
    EXPECT_EQ("https://bare.host", overridden.GetEndpoint());
    overridden.OverrideEndpoint("HTTPS://upper");
    // Only a lower-case scheme is recognised. Capitals are taken for part of the host, so a second
    // scheme is put in front.
    EXPECT_EQ("https://HTTPS://upper", overridden.GetEndpoint());
    EXPECT_STREQ("STS", overridden.GetServiceClientName());
}

TEST(StsModelTest, ServiceErrorNamesComeFirstAndAreNotRetried)
{
    const struct
    {
        const char* name;
        // The marshaller returns core error values, and the service's own errors share that
        // integer range from 129 on, so the table compares plain numbers. 100 is the result for a
        // name that neither table knows, and 13 and 15 come from the core table.
        int code;
        bool retryable;
    } cases[] = {
        {"ExpiredTokenException", 129, false},
        {"InvalidAuthorizationMessageException", 130, false},
        {"InvalidIdentityToken", 131, false},
        {"IDPCommunicationError", 132, false},
        {"IDPRejectedClaim", 133, false},
        {"MalformedPolicyDocument", 134, false},
        {"PackedPolicyTooLarge", 135, false},
        {"RegionDisabledException", 136, false},
        {"Throttling", 13, true},
        {"AccessDeniedException", 15, false},
        {"SomethingElse", 100, false},
    };
    Client::STSErrorMarshaller marshaller;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto error = marshaller.FindErrorByName(c.name);
        EXPECT_EQ(c.code, static_cast<int>(error.GetErrorType()));
        EXPECT_EQ(c.retryable, error.ShouldRetry());
    }
}

TEST(StsModelTest, AnUnsafeRegionOrEndpointFailsWithoutSending)
{
    KivTest::ScopedFakeHttp http;
    // A success is scripted although nothing should be sent: if a request did get out, the call
    // would succeed and the assertion on the outcome would fail.
    http.Reply(KivTest::Reply(200, "<AssumeRoleResponse/>"));
    auto anonymous = std::make_shared<Auth::AnonymousKIVCredentialsProvider>();
    const struct
    {
        const char* region;
        const char* endpoint;
        // The last two rows separate the two conditions for plain http: allowing it does not help
        // a host that is not loopback, and a loopback host does not help while it is not allowed.
        bool allowHttp;
    } cases[] = {
        {"us-east-1/../../x", "", false},
        {"us-east-1", "http://sts.example", false},
        {"us-east-1", "http://sts.example", true},
        {"us-east-1", "http://127.0.0.1:1", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.region) + " " + c.endpoint);
        Client::ClientConfiguration config;
        config.region = c.region;
        // An empty override counts as none, so in the first row the endpoint is built from the
        // region, and its slashes and dots must be refused.
        config.endpointOverride = c.endpoint;
        config.allowHttpToLoopback = c.allowHttp;
        STS::STSClient client(anonymous, config);
        auto outcome = client.AssumeRole(AssumeRoleRequest());
        ASSERT_FALSE(outcome.IsSuccess());
        EXPECT_EQ(STS::STSErrors::INVALID_PARAMETER_VALUE, outcome.GetError().GetErrorType());
    }
    EXPECT_TRUE(http.Seen().empty());
}

/// The fake token service over HTTPS, with the test CA.
class StsServiceTest : public ::testing::Test
{
protected:
    // One set of certificates and one peer process serve the whole suite. The certificates must
    // exist first, because the peer is started with the paths of their files.
    static void SetUpTestSuite()
    {
        s_certs = new KivTest::TestCertificates();
        s_peer = new KivTest::PythonPeer(KIV_TEST_DIR "/cloud_service_peer.py", {s_certs->certFile, s_certs->keyFile});
    }
    // Reverse order of creation: the peer goes before the certificates whose files it was given.
    static void TearDownTestSuite()
    {
        delete s_peer;
        delete s_certs;
        s_peer = nullptr;
        s_certs = nullptr;
    }
    // The peer outlives the single tests, so its request count and numbered replies have to be set
    // back before each one. Expectations such as "ASIAFAKE1" and "req-1" depend on this.
    void SetUp() override { KivTest::PeerCall(s_peer->Url("/_reset"), "{}", s_certs->caFile); }

    // The strategy allows ten retries, and in_scaleMs sets the scale of the waits between them.
    // The default of 1 keeps a call that uses up its retries short; tests that measure time pass a
    // larger value to make a wait visible.
    static Client::ClientConfiguration Config(std::int64_t in_scaleMs = 1)
    {
        Client::ClientConfiguration config;
        config.caFile = s_certs->caFile;
        config.endpointOverride = s_peer->Url("");
        config.retryStrategy = std::make_shared<Client::DefaultRetryStrategy>(10, in_scaleMs);
        config.requestTimeoutMs = 5000;
        config.connectTimeoutMs = 5000;
        return config;
    }
    // Asks the peer what it received last, so the checks concern the bytes that crossed the
    // connection and not what the client believes it sent. The question itself does not replace
    // the recorded request.
    static std::string LastBody()
    {
        Utils::Json::JsonValue last(KivTest::PeerCall(s_peer->Url("/_last/"), "", s_certs->caFile));
        return Utils::Json::JsonView(last).GetString("body");
    }
    // Names are given in lower case. A header that was not sent reads as an empty string, which
    // the check for unsigned calls relies on.
    static std::string LastHeader(const std::string& in_name)
    {
        Utils::Json::JsonValue last(KivTest::PeerCall(s_peer->Url("/_last/"), "", s_certs->caFile));
        return Utils::Json::JsonView(last).GetObject("headers").GetString(in_name);
    }
    // The number of service requests since the last reset; calls to the peer's own underscore
    // paths are not included.
    static int Count() { return std::stoi(KivTest::PeerCall(s_peer->Url("/_count/"), "", s_certs->caFile)); }

    static KivTest::TestCertificates* s_certs;
    static KivTest::PythonPeer* s_peer;
};

KivTest::TestCertificates* StsServiceTest::s_certs = nullptr;
KivTest::PythonPeer* StsServiceTest::s_peer = nullptr;

TEST_F(StsServiceTest, AssumeRoleWithSAMLGoesUnsignedAndReadsTheWrappedReply)
{
    STS::STSClient client(std::make_shared<Auth::AnonymousKIVCredentialsProvider>(), Config());
    AssumeRoleWithSAMLRequest request;
    request.SetRoleZid("zid:role/saml");
    request.SetPrincipalZid("zid:idp");
    request.SetSAMLAssertion("PHNhbWw+");
    request.SetDurationSeconds(3600);
    auto outcome = client.AssumeRoleWithSAML(request);
    ASSERT_TRUE(outcome.IsSuccess()) << outcome.GetError().GetMessage();
    const STS::Model::Credentials& credentials = outcome.GetResult().GetCredentials();
    EXPECT_EQ("ASIAFAKE1", credentials.GetAccessKeyId());
    EXPECT_EQ("secret/1", credentials.GetSecretAccessKey());
    EXPECT_EQ("token+1", credentials.GetSessionToken());
    EXPECT_EQ("2030-01-02T03:04:05Z", credentials.GetExpiration().ToGmtString(Utils::DateFormat::ISO_8601));
    EXPECT_EQ("user@idp", outcome.GetResult().GetSubject());
    EXPECT_EQ("req-1", outcome.GetResult().GetResponseMetadata().GetRequestId());
    // The body must arrive exactly as serialized, so nothing between the request and the
    // connection may escape it a second time.
    EXPECT_EQ(request.SerializePayload(), LastBody());
    // With anonymous credentials no signature is made, and the header is absent.
    EXPECT_EQ("", LastHeader("authorization"));
    EXPECT_EQ("2011-06-15", LastHeader("x-vqr-api-version"));
}

// A peer whose certificate the trusted authorities did not sign: the error says it was the
// certificate, and nothing is asked again (a retry would wait out the back-off for the same
// refusal).
TEST_F(StsServiceTest, ACertificateThatCannotBeVerifiedIsSaidAndNotRetried)
{
    // A scale of 10 ms with ten retries makes repeated attempts show up in the elapsed time
    // measured below.
    Client::ClientConfiguration config = Config(10);
    // Only the client gets the other authority. The fixture's helpers keep the right one, so Count
    // can still reach the peer afterwards.
    config.caFile = s_certs->otherCaFile;
    STS::STSClient client(std::make_shared<Auth::AnonymousKIVCredentialsProvider>(), config);
    AssumeRoleWithSAMLRequest request;
    request.SetRoleZid("zid:role/saml");
    request.SetPrincipalZid("zid:idp");
    request.SetSAMLAssertion("PHNhbWw+");
    const auto start = std::chrono::steady_clock::now();
    auto outcome = client.AssumeRoleWithSAML(request);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    ASSERT_FALSE(outcome.IsSuccess());
    // Position 0 means that the message starts with this sentence; whatever follows it is not
    // compared.
    EXPECT_EQ(0u, outcome.GetError().GetMessage().find("The endpoint's certificate could not be verified: "))
        << outcome.GetError().GetMessage();
    EXPECT_NE(std::string::npos, outcome.GetError().GetMessage().find("certificate"));
    EXPECT_FALSE(outcome.GetError().ShouldRetry());
    // The handshake fails before any HTTP request is sent, so the peer has counted nothing.
    EXPECT_EQ(0, Count());
}

TEST_F(StsServiceTest, AssumeRoleWithWebIdentityReadsAResultRootedReply)
{
    STS::STSClient client(std::make_shared<Auth::AnonymousKIVCredentialsProvider>(), Config());
    AssumeRoleWithWebIdentityRequest request;
    request.SetRoleZid("zid:role/web");
    request.SetRoleSessionName("odbc");
    request.SetWebIdentityToken("eyJ.token.sig");
    auto outcome = client.AssumeRoleWithWebIdentity(request);
    ASSERT_TRUE(outcome.IsSuccess()) << outcome.GetError().GetMessage();
    EXPECT_EQ("ASIAFAKE1", outcome.GetResult().GetCredentials().GetAccessKeyId());
    EXPECT_EQ("sub-1", outcome.GetResult().GetSubjectFromWebIdentityToken());
    EXPECT_EQ("idp", outcome.GetResult().GetProvider());
    // This reply has the result element as its root, so the metadata is found inside the result
    // instead of beside it.
    EXPECT_EQ("req-1", outcome.GetResult().GetResponseMetadata().GetRequestId());
}

TEST_F(StsServiceTest, AssumeRoleIsSignedWithTheCallersCredentials)
{
    auto keys = std::make_shared<Auth::SimpleKIVCredentialsProvider>("AKIDCALLER", "caller-secret", "caller-token");
    STS::STSClient client(keys, Config());
    AssumeRoleRequest request;
    request.SetRoleZid("zid:role/chain");
    request.SetRoleSessionName("chain");
    auto outcome = client.AssumeRole(request);
    ASSERT_TRUE(outcome.IsSuccess()) << outcome.GetError().GetMessage();
    EXPECT_EQ("ASIAFAKE1", outcome.GetResult().GetCredentials().GetAccessKeyId());
    const std::string authorization = LastHeader("authorization");
    // The signing date stands between the key id and the region and changes daily, so the header
    // is checked in two pieces around it. Config names no region, yet the scope carries us-east-1.
    EXPECT_EQ(0u, authorization.find("KIV4-HMAC-SHA256 Credential=AKIDCALLER/"));
    EXPECT_NE(std::string::npos, authorization.find("/us-east-1/sts/kiv4_request"));
    EXPECT_EQ("caller-token", LastHeader("x-vqr-security-token"));

    // Without credentials the service refuses it.
    STS::STSClient unsigned_(std::make_shared<Auth::AnonymousKIVCredentialsProvider>(), Config());
    // The same request object is used again, so the credentials are the one difference between the
    // accepted and the refused call.
    auto refused = unsigned_.AssumeRole(request);
    ASSERT_FALSE(refused.IsSuccess());
    EXPECT_EQ(STS::STSErrors::MISSING_AUTHENTICATION_TOKEN, refused.GetError().GetErrorType());
    EXPECT_EQ(403, static_cast<int>(refused.GetError().GetResponseCode()));
}

TEST_F(StsServiceTest, ErrorRepliesFollowTheRetryTable)
{
    STS::STSClient client(std::make_shared<Auth::AnonymousKIVCredentialsProvider>(), Config());
    const struct
    {
        // Sent as the role, where the peer takes it as the choice of reply.
        const char* scenario;
        bool success;
        STS::STSErrors error;
        const char* name;
        // Counts the first try as well: "throttle-2" is refused twice and succeeds on the third,
        // and "html503" uses the first try plus all ten retries, 11 in total. Errors that are not
        // retryable stop at 1.
        int attempts;
    } cases[] = {
        {"throttle-2", true, STS::STSErrors::UNKNOWN, "", 3},
        {"validation", false, STS::STSErrors::VALIDATION, "ValidationError", 1},
        {"expired", false, STS::STSErrors::EXPIRED_TOKEN, "ExpiredTokenException", 1},
        {"html503", false, STS::STSErrors::SERVICE_UNAVAILABLE, "", 11},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scenario);
        // SetUp runs once per test, not per row, so the count is set back here too.
        KivTest::PeerCall(s_peer->Url("/_reset"), "{}", s_certs->caFile);
        AssumeRoleWithSAMLRequest request;
        request.SetRoleZid(c.scenario);
        auto outcome = client.AssumeRoleWithSAML(request);
        EXPECT_EQ(c.success, outcome.IsSuccess());
        // The successful row carries placeholder values for error and name, which must not be
        // compared.
        if (!c.success)
        {
            EXPECT_EQ(c.error, outcome.GetError().GetErrorType());
            // The HTML reply has no error name to read, so its name stays empty while its error
            // type is still SERVICE_UNAVAILABLE.
            EXPECT_EQ(c.name, outcome.GetError().GetExceptionName());
            EXPECT_FALSE(outcome.GetError().GetResponseHeaders().empty());
        }
        EXPECT_EQ(c.attempts, Count());
    }
}

TEST_F(StsServiceTest, AServerClockAheadIsCorrectedOnceAndTheCallSucceeds)
{
    auto keys = std::make_shared<Auth::SimpleKIVCredentialsProvider>("AKIDSKEW", "skew-secret");
    // The scale of 5000 ms is chosen against the limit of 4 seconds below: the repeat after a
    // clock correction must go out at once, and an ordinary back-off at this scale would break the
    // limit.
    STS::STSClient client(keys, Config(5000));
    AssumeRoleRequest request;
    request.SetRoleZid("skew");
    const auto start = std::chrono::steady_clock::now();
    auto outcome = client.AssumeRole(request);
    EXPECT_TRUE(outcome.IsSuccess()) << outcome.GetError().GetMessage();
    // One request refused for its time and one sent with the corrected time.
    EXPECT_EQ(2, Count());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    // The correction stays: the next call is right the first time.
    KivTest::PeerCall(s_peer->Url("/_reset"), "{}", s_certs->caFile);
    EXPECT_TRUE(client.AssumeRole(request).IsSuccess());
    // The offset is kept in the client, so this needs the same client as before; a fresh one would
    // need two requests again.
    EXPECT_EQ(1, Count());
}

TEST_F(StsServiceTest, CallableAndAsyncFormsRunOnTheExecutorWithACopyOfTheRequest)
{
    STS::STSClient client(std::make_shared<Auth::AnonymousKIVCredentialsProvider>(), Config());
    // Held by pointer so that it can be destroyed while the tasks may still be running.
    auto request = std::make_unique<AssumeRoleWithWebIdentityRequest>();
    request->SetRoleZid("zid:async");
    request->SetWebIdentityToken("tok");
    auto future = client.AssumeRoleWithWebIdentityCallable(*request);

    std::promise<std::string> handled;
    auto context = std::make_shared<Client::AsyncCallerContext>("ctx-1");
    client.AssumeRoleWithWebIdentityAsync(
        *request,
        [&handled](const STS::STSClient* in_client, const AssumeRoleWithWebIdentityRequest& in_request,
                   const STS::AssumeRoleWithWebIdentityOutcome& in_outcome,
                   const std::shared_ptr<const Client::AsyncCallerContext>& in_context)
        {
            // All four values are joined into one string, so a single promise carries the client,
            // the copied request, the outcome and the context out of the executor's thread.
            handled.set_value(
                std::string(in_client->GetServiceClientName()) + "|" + in_request.GetRoleZid() + "|" +
                (in_outcome.IsSuccess() ? in_outcome.GetResult().GetCredentials().GetAccessKeyId() : "failed") + "|" +
                in_context->GetUUID());
        },
        context);
    // From here on the caller's request is gone. A form that had kept a reference instead of a
    // copy would read freed memory.
    request.reset();
    // The wait is limited so that a task that never runs fails the test instead of hanging it.
    ASSERT_EQ(std::future_status::ready, future.wait_for(std::chrono::seconds(20)));
    EXPECT_TRUE(future.get().IsSuccess());
    auto text = handled.get_future();
    ASSERT_EQ(std::future_status::ready, text.wait_for(std::chrono::seconds(20)));
    const std::string got = text.get();
    // The number behind "ASIAFAKE" is left out, because two calls are under way and either may
    // reach the peer first.
    EXPECT_EQ(0u, got.find("STS|zid:async|ASIAFAKE"));
    // Six is the length of "|ctx-1", so this compares the end of the text.
    EXPECT_EQ("|ctx-1", got.substr(got.size() - 6));
}
