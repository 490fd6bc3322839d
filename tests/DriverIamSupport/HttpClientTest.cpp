// The identity-provider HTTP client: body builders, the status test, and the
// transport against the loopback fake (cookies, redirects, TLS, time-outs).

#include "DriverIamSupport/Http/IAMCurlHttpClient.h"

#include "CloudTestSupport.h"
#include "IamPeers.h"
#include "IamTestSupport.h"

#include <chrono>
#include <cstdlib>

using namespace Kadro::DriverIamSupport;
using Kiv::Http::HttpMethod;

TEST(IamHttpBodyTest, FormBodiesEncodeEverythingButTheUnreservedAndSendSpacesAsPlus)
{
    // The "=" and "&" that join the pairs stay bare while an "&" inside a value becomes %26;
    // otherwise the receiver would split "x&y" into two fields.
    EXPECT_EQ("a+b=x%26y&scope=openid",
              IAMHttpClient::CreateHttpFormRequestBody({{"a b", "x&y"}, {"scope", "openid"}}));
    // A literal plus has to become %2B, because a bare one is read back as a space.
    EXPECT_EQ("v=a%2Bb+c%26d", IAMHttpClient::CreateHttpFormRequestBody({{"v", "a+b c&d"}}));
    // The four marks stay as they are, and the two UTF-8 bytes of the last letter are escaped one
    // by one as %C3%A9.
    EXPECT_EQ("k=-._~%3D%25%C3%A9", IAMHttpClient::CreateHttpFormRequestBody({{"k", "-._~=%\xC3\xA9"}}));
    EXPECT_EQ("", IAMHttpClient::CreateHttpFormRequestBody({}));
}

TEST(IamHttpBodyTest, JsonBodiesHoldOneStringMemberPerEntry)
{
    // A quote and a backslash would break the JSON if they were not escaped. The body is parsed
    // back instead of compared as text, so the check does not depend on how the escapes are
    // written.
    std::string const body = IAMHttpClient::CreateHttpJsonRequestBody({{"username", "al\"ice"}, {"password", "p\\w"}});
    Kiv::Utils::Json::JsonValue parsed(body);
    ASSERT_TRUE(parsed.WasParseSuccessful());
    EXPECT_EQ("al\"ice", Kiv::Utils::Json::JsonView(parsed).GetString("username"));
    EXPECT_EQ("p\\w", Kiv::Utils::Json::JsonView(parsed).GetString("password"));
    // Members come out in key order, not in the order given: "password" was passed second.
    EXPECT_LT(body.find("password"), body.find("username"));
    EXPECT_NE(std::string::npos, body.find('\n'));
}

TEST(IamHttpBodyTest, TheStatusTestAcceptsOnly200)
{
    HttpResponse response;
    response.m_statusCode = 200;
    // Has to return without throwing; an exception here would fail the test.
    IAMHttpClient::CheckHttpResponseStatus(response, "unused");
    // Even 201 and 204, successes in HTTP terms, are refused. The code is added to the caller's
    // text, as in "Login failed. Response code: 204".
    for (std::uint16_t code : {201, 204, 302, 401, 500})
    {
        response.m_statusCode = code;
        EXPECT_EQ("Login failed. Response code: " + std::to_string(code),
                  IamTest::SignInErrorText([&] { IAMHttpClient::CheckHttpResponseStatus(response, "Login failed."); }));
    }
}

// The tests share one set of peers, created before the first test and deleted after the last.
// SetUp calls Reset before each test, since some of them check which requests the peers have
// received.
class IamHttpClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_peers = new IamTest::IdpPeers(); }
    static void TearDownTestSuite()
    {
        delete s_peers;
        s_peers = nullptr;
    }
    void SetUp() override { s_peers->Reset(); }

    // Names the peers' own authority file, without which their certificate would be refused. The
    // five-second limit turns a stuck exchange into a failed test instead of a hanging one.
    static HttpClientConfig Config(bool in_follow = true)
    {
        HttpClientConfig config;
        config.m_caFile = s_peers->CaFile();
        config.m_followRedirects = in_follow;
        config.m_timeoutMs = 5000;
        return config;
    }
    // Parses the answer of /echo, which describes the request as the server saw it: method, body,
    // and headers under lower-case names.
    static Kiv::Utils::Json::JsonValue Echoed(HttpResponse const& in_response)
    {
        return Kiv::Utils::Json::JsonValue(in_response.m_body);
    }

    static IamTest::IdpPeers* s_peers;
};

IamTest::IdpPeers* IamHttpClientTest::s_peers = nullptr;

TEST_F(IamHttpClientTest, CookiesOfOneResponseGoWithTheNextRequestOfTheSameClient)
{
    IAMCurlHttpClient client(Config());
    HttpResponse first = client.MakeHttpRequest(s_peers->Url("/cookie/set"), HttpMethod::HTTP_GET, {}, "");
    EXPECT_EQ(200, first.m_statusCode);
    // No header is passed in, so the cookie can come only from what the client kept of the first
    // response.
    HttpResponse second = client.MakeHttpRequest(s_peers->Url("/echo"), HttpMethod::HTTP_GET, {}, "");
    auto echoed = Echoed(second);
    EXPECT_EQ("sid=cookie-value-42", Kiv::Utils::Json::JsonView(echoed).GetObject("headers").GetString("cookie"));

    // Cookies belong to one client object: a new client with the same configuration starts with
    // none, so two sign-ins do not share a session.
    IAMCurlHttpClient fresh(Config());
    auto other = Echoed(fresh.MakeHttpRequest(s_peers->Url("/echo"), HttpMethod::HTTP_GET, {}, ""));
    EXPECT_FALSE(Kiv::Utils::Json::JsonView(other).GetObject("headers").ValueExists("cookie"));
}

TEST_F(IamHttpClientTest, APostSendsItsBodyAndHeadersAndALaterGetSendsNoBody)
{
    IAMCurlHttpClient client(Config());
    auto posted = Echoed(client.MakeHttpRequest(s_peers->Url("/echo"), HttpMethod::HTTP_POST,
                                                {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-A", "1"}},
                                                "a=1&b=2"));
    Kiv::Utils::Json::JsonView view(posted);
    EXPECT_EQ("POST", view.GetString("method"));
    EXPECT_EQ("a=1&b=2", view.GetString("body"));
    EXPECT_EQ("1", view.GetObject("headers").GetString("x-a"));
    EXPECT_EQ("curl/7.44.0", view.GetObject("headers").GetString("user-agent"));

    // The same client is used again, so the method, body and headers of the post must not linger.
    // The "ignored" text shows that a body handed to a GET is dropped.
    auto got = Echoed(client.MakeHttpRequest(s_peers->Url("/echo"), HttpMethod::HTTP_GET, {}, "ignored"));
    EXPECT_EQ("GET", Kiv::Utils::Json::JsonView(got).GetString("method"));
    EXPECT_EQ("", Kiv::Utils::Json::JsonView(got).GetString("body"));
    EXPECT_FALSE(Kiv::Utils::Json::JsonView(got).GetObject("headers").ValueExists("x-a"));
}

TEST_F(IamHttpClientTest, RedirectsAreFollowedUpToALimitAndEveryHeaderBlockIsKept)
{
    IAMCurlHttpClient client(Config());
    // The chain answers with n redirects before its 200, so this is the longest one that still
    // succeeds.
    HttpResponse response = client.MakeHttpRequest(s_peers->Url("/chain?n=" + std::to_string(IAM_MAX_REDIRECTS)),
                                                   HttpMethod::HTTP_GET, {}, "");
    EXPECT_EQ(200, response.m_statusCode);
    std::size_t blocks = 0;
    // Counts the 302 status lines; searching on from at + 1 steps past the one just found.
    for (std::size_t at = response.m_header.find("HTTP/1.1 302"); at != std::string::npos;
         at = response.m_header.find("HTTP/1.1 302", at + 1))
    {
        ++blocks;
    }
    EXPECT_EQ(static_cast<std::size_t>(IAM_MAX_REDIRECTS), blocks);
    // The blocks stay in order of arrival, from the first redirect to the final 200, so a caller
    // can still read a header that an earlier hop sent.
    EXPECT_EQ(0u, response.m_header.find("HTTP/1.1 302"));
    EXPECT_NE(std::string::npos, response.m_header.find("HTTP/1.1 200"));

    std::string const text = IamTest::SignInErrorText(
        [&]
        {
            // One redirect more is an error, not a response that holds the last 302.
            client.MakeHttpRequest(s_peers->Url("/chain?n=" + std::to_string(IAM_MAX_REDIRECTS + 1)),
                                   HttpMethod::HTTP_GET, {}, "");
        });
    // Just the prefix is compared, as the rest is the transport's own wording.
    EXPECT_EQ(0u, text.find("Failed to authenticate server: ")) << text;
}

TEST_F(IamHttpClientTest, WithoutFollowingARedirectComesBackAndTheStatusTestRefusesIt)
{
    IAMCurlHttpClient client(Config(false));
    HttpResponse response = client.MakeHttpRequest(s_peers->Url("/redirect?to=/echo"), HttpMethod::HTTP_GET, {}, "");
    // With following switched off, a redirect is an ordinary result and nothing is thrown; it is
    // the separate status test that turns it into a sign-in error.
    EXPECT_EQ(302, response.m_statusCode);
    EXPECT_EQ("Sign-in failed. Response code: 302",
              IamTest::SignInErrorText([&] { IAMHttpClient::CheckHttpResponseStatus(response, "Sign-in failed."); }));
}

TEST_F(IamHttpClientTest, AFormPostIsNeverCarriedToAnotherOrigin)
{
    IAMCurlHttpClient client(Config());
    std::string const foreign = s_peers->ForeignUrl("/echo");
    std::string const text = IamTest::SignInErrorText(
        [&]
        {
            // A 307 asks the client to repeat the method and body at the new address, so following
            // it would hand the password to another server.
            client.MakeHttpRequest(s_peers->Url("/redirect?code=307&to=" + foreign), HttpMethod::HTTP_POST, {},
                                   "Password=secret-pw");
        });
    EXPECT_EQ("Failed to authenticate server: redirect of a form post to another origin refused.", text);
    // The empty list proves that no request reached the other server, which the error text alone
    // would not show.
    EXPECT_EQ("[]", s_peers->ForeignRequests());

    // A 302 turns the post into a plain GET: the body stays behind.
    HttpResponse moved = client.MakeHttpRequest(s_peers->Url("/redirect?code=302&to=" + foreign), HttpMethod::HTTP_POST,
                                                {}, "Password=secret-pw");
    EXPECT_EQ(200, moved.m_statusCode);
    // The 200 shows that the foreign server was reached this time, so the missing password means
    // that the body was not sent along.
    EXPECT_EQ(std::string::npos, s_peers->ForeignRequests().find("secret-pw"));

    // The same origin keeps the method and body of a 307.
    auto kept =
        Echoed(client.MakeHttpRequest(s_peers->Url("/redirect?code=307&to=/echo"), HttpMethod::HTTP_POST, {}, "k=v"));
    EXPECT_EQ("POST", Kiv::Utils::Json::JsonView(kept).GetString("method"));
    EXPECT_EQ("k=v", Kiv::Utils::Json::JsonView(kept).GetString("body"));
}

TEST_F(IamHttpClientTest, OnlyHttpsIsSpokenAndTheCertificateMustComeFromTheConfiguredAuthority)
{
    IAMCurlHttpClient client(Config());
    // The peers' own host and port, with just the scheme changed. It is refused both as the target
    // of a redirect, with a text of its own, and as the address of a first request.
    std::string const plain = "http://localhost:" + std::to_string(s_peers->Port()) + "/echo";
    EXPECT_EQ("Failed to authenticate server: redirect to a location that is not https refused.",
              IamTest::SignInErrorText(
                  [&]
                  { client.MakeHttpRequest(s_peers->Url("/redirect?to=" + plain), HttpMethod::HTTP_GET, {}, ""); }));
    EXPECT_EQ(0u, IamTest::SignInErrorText([&] { client.MakeHttpRequest(plain, HttpMethod::HTTP_GET, {}, ""); })
                      .find("Failed to authenticate server: "));

    // The switch that asks for no checks changes nothing.
    HttpClientConfig config = Config();
    // This authority did not issue the peers' certificate, so the request has to fail although
    // m_verifyTls is false.
    config.m_caFile = s_peers->OtherCaFile();
    config.m_verifyTls = false;
    IAMCurlHttpClient untrusting(config);
    std::string const text = IamTest::SignInErrorText(
        [&] { untrusting.MakeHttpRequest(s_peers->Url("/echo"), HttpMethod::HTTP_POST, {}, "Password=pw"); });
    EXPECT_EQ(0u, text.find("Failed to authenticate server: ")) << text;
    // The handshake fails before the form is sent, so the password does not reach a server whose
    // certificate was refused.
    EXPECT_EQ(std::string::npos, s_peers->Requests().find("Password=pw"));

    // The certificate names localhost, not its address.
    std::string const byAddress = "https://127.0.0.1:" + std::to_string(s_peers->Port()) + "/echo";
    EXPECT_EQ(0u, IamTest::SignInErrorText([&] { client.MakeHttpRequest(byAddress, HttpMethod::HTTP_GET, {}, ""); })
                      .find("Failed to authenticate server: "));
}

TEST_F(IamHttpClientTest, APeerThatNeverAnswersEndsAtTheTimeOut)
{
    HttpClientConfig config = Config();
    // Far below the five seconds of Config, so the test ends soon and shows that the configured
    // value is the one in force.
    config.m_timeoutMs = 700;
    IAMCurlHttpClient client(config);
    auto const start = std::chrono::steady_clock::now();
    std::string const text =
        IamTest::SignInErrorText([&] { client.MakeHttpRequest(s_peers->Url("/hang"), HttpMethod::HTTP_GET, {}, ""); });
    auto const elapsed = std::chrono::steady_clock::now() - start;
    // The words after the prefix are libcurl's own text for a time-out, which tells this failure
    // from a refused connection.
    EXPECT_EQ("Failed to authenticate server: Timeout was reached", text);
    // A generous bound: it leaves room for a slow machine and still catches a client that goes on
    // waiting.
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST_F(IamHttpClientTest, NoProxyIsUsedUnlessOneIsConfigured)
{
    // A proxy from the environment would swallow the request.
    KivTest::ScopedEnv proxy("https_proxy", "http://127.0.0.1:9");
    KivTest::ScopedEnv upper("HTTPS_PROXY", "http://127.0.0.1:9");
    IAMCurlHttpClient direct(Config());
    EXPECT_EQ(200, direct.MakeHttpRequest(s_peers->Url("/echo"), HttpMethod::HTTP_GET, {}, "").m_statusCode);

    HttpClientConfig config = Config();
    // The same proxy address, this time from the configuration. The failure is the proof wanted
    // here: a client that ignored its proxy settings would reach the peers and get a 200.
    config.m_proxyHost = "127.0.0.1";
    config.m_proxyPort = 9;
    config.m_proxyUser = "proxy-user";
    config.m_proxyPassword = "proxy-secret";
    IAMCurlHttpClient proxied(config);
    EXPECT_EQ(0u, IamTest::SignInErrorText(
                      [&] { proxied.MakeHttpRequest(s_peers->Url("/echo"), HttpMethod::HTTP_GET, {}, ""); })
                      .find("Failed to authenticate server: "));
}
