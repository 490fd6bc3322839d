/*
 * Sends requests through the curl-backed client to a live HTTPS peer and checks what comes back,
 * then exercises the pool of curl handles on its own. The request tests follow one path: a
 * configuration makes a client, the client performs a request, and the test reads the response,
 * the request's metrics or the captured log. A null response stands for a transfer that failed,
 * while an HTTP error status still arrives as a response. The peer and its certificates are shared
 * by the whole suite, whereas the clients and pools are built anew in the tests that use them. The
 * pool tests use a second thread to show that waiting really happens.
 */
#include "core/http/curl/CurlHttpClient.h"
#include "CloudClient/core/client/ClientConfiguration.h"
#include "CloudClient/core/http/HttpClient.h"
#include "core/http/curl/CurlHandleContainer.h"

#include "CloudPeers.h"
#include "CloudTestSupport.h"
#include "TestSupport.h"
#include "ThreadSignal.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Kiv;
using Http::HttpMethod;
using Http::HttpResponseCode;
using Http::URI;

namespace
{
    using KivTest::HttpsPeer;
    using KivTest::TestCertificates;

    // Holds the certificates and the peer in static members, so they are set up once for the suite
    // and not once per test. Tests must therefore leave no state on the peer that another test
    // would notice.
    class CurlHttpClientTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // The certificates come first because the peer is constructed from them.
            s_certs = new TestCertificates();
            s_peer = new HttpsPeer(*s_certs);
        }
        static void TearDownTestSuite()
        {
            // Reverse of the set-up order: the peer was given a reference to the certificates, so
            // it goes before they do.
            delete s_peer;
            delete s_certs;
            s_peer = nullptr;
            s_certs = nullptr;
        }

        // Trusts only the authority file that belongs to the test certificates. Tests that need
        // other limits or another authority change their own copy of the result.
        Client::ClientConfiguration Config() const
        {
            Client::ClientConfiguration config;
            config.caFile = s_certs->caFile;
            config.requestTimeoutMs = 2000;
            config.connectTimeoutMs = 2000;
            return config;
        }

        // Reads the address from the shared peer, so it works only between the suite's set-up and
        // tear-down.
        static std::shared_ptr<Http::HttpRequest> Request(const std::string& in_path,
                                                          HttpMethod in_method = HttpMethod::HTTP_GET)
        {
            return Http::CreateHttpRequest(s_peer->Url(in_path), in_method,
                                           Utils::Stream::DefaultResponseStreamFactoryMethod);
        }

        // Empties the response stream from its current position, so a second call on the same
        // response would return an empty string. Callers with several checks keep the result in a
        // variable.
        static std::string Body(const std::shared_ptr<Http::HttpResponse>& in_response)
        {
            std::stringstream text;
            text << in_response->GetResponseBody().rdbuf();
            return text.str();
        }

        static TestCertificates* s_certs;
        static HttpsPeer* s_peer;
    };

    TestCertificates* CurlHttpClientTest::s_certs = nullptr;
    HttpsPeer* CurlHttpClientTest::s_peer = nullptr;
}

TEST_F(CurlHttpClientTest, PostsABodyAndReadsStatusHeadersAndBody)
{
    auto client = Http::CreateHttpClient(Config());
    auto request = Request("/echo?q=1", HttpMethod::HTTP_POST);
    // The length counts bytes, not characters: h, C3, A9 and y make 4, although the text reads as
    // three characters.
    request->SetHeaderValue("content-length", "4");
    request->SetHeaderValue("x-empty", "");
    request->AddContentBody(std::make_shared<std::stringstream>("h\xC3\xA9y"));
    std::int64_t sent = 0;
    // Adds up the reported amounts, so the check below holds whether the body goes out in one
    // piece or several.
    request->SetDataSentEventHandler([&](const Http::HttpRequest*, std::int64_t in_n) { sent += in_n; });
    auto response = client->MakeRequest(request);
    ASSERT_NE(nullptr, response);
    EXPECT_EQ(HttpResponseCode::OK, response->GetResponseCode());
    EXPECT_EQ("application/json", response->GetContentType());
    EXPECT_EQ("Mon, 01 Jan 2001 10:00:00 GMT", response->GetHeader("x-date"));
    std::string body = Body(response);
    EXPECT_NE(std::string::npos, body.find("\"method\": \"POST\"")) << body;
    EXPECT_NE(std::string::npos, body.find("\"path\": \"/echo?q=1\"")) << body;
    // The peer echoes each byte as a character of its own, so the two bytes of the accented letter
    // show up as two escapes. Finding both proves that the body arrived unaltered.
    EXPECT_NE(std::string::npos, body.find("\"body\": \"h\\u00c3\\u00a9y\"")) << body;
    // libcurl adds none of its own: no chunking, no Expect, no form content type, no empty header.
    EXPECT_EQ(std::string::npos, body.find("transfer-encoding")) << body;
    EXPECT_EQ(std::string::npos, body.find("x-www-form-urlencoded")) << body;
    EXPECT_EQ(std::string::npos, body.find("x-empty")) << body;
    EXPECT_EQ(4, sent);
    const auto& metrics = request->GetRequestMetrics();
    // A count of 1 only says that the metric was recorded under this name; its value depends on
    // the machine and is not checked.
    for (const char* name : {"RequestLatency", "DnsLatency", "ConnectLatency", "SslLatency"})
    {
        EXPECT_EQ(1u, metrics.count(name)) << name;
    }
}

TEST_F(CurlHttpClientTest, ErrorStatusesAreResponsesAndRedirectsAreNotFollowed)
{
    auto client = Http::CreateHttpClient(Config());
    // The transfer itself completes, so the client must hand over the 503 and its body and not
    // report a failure.
    auto notFound = client->MakeRequest(Request("/status?code=503"));
    ASSERT_NE(nullptr, notFound);
    EXPECT_EQ(static_cast<HttpResponseCode>(503), notFound->GetResponseCode());
    EXPECT_EQ("status body", Body(notFound));

    // The target, /echo, is a path the peer answers with 200. Seeing 302 together with the
    // redirect's own body shows that no second request was made.
    auto redirect = client->MakeRequest(Request("/redirect"));
    ASSERT_NE(nullptr, redirect);
    EXPECT_EQ(static_cast<HttpResponseCode>(302), redirect->GetResponseCode());
    EXPECT_EQ("/echo", redirect->GetHeader("location"));
    EXPECT_EQ("moved", Body(redirect));
}

TEST_F(CurlHttpClientTest, ABodyShorterThanItsContentLengthIsNoResponse)
{
    auto client = Http::CreateHttpClient(Config());
    // Has to exist before the request is made, since it can only collect lines logged during its
    // lifetime.
    KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Error);
    auto request = Request("/short");
    EXPECT_EQ(nullptr, client->MakeRequest(request));
    // Both halves matter: libcurl's own error must be logged, and the client's separate length
    // message must not be, which shows that the mismatch was caught inside the transfer.
    EXPECT_FALSE(capture.log->Messages("Curl returned error code ").empty() &&
                 capture.log->Messages("Response body length doesn't match the content-length header.").empty());
    // Latency is recorded for failed transfers as well.
    EXPECT_EQ(1u, request->GetRequestMetrics().count("RequestLatency"));

    // HEAD answers carry a content-length and no body: not checked.
    auto head = client->MakeRequest(Request("/echo", HttpMethod::HTTP_HEAD));
    ASSERT_NE(nullptr, head);
    EXPECT_EQ(HttpResponseCode::OK, head->GetResponseCode());
}

TEST_F(CurlHttpClientTest, ASlowTrickleEndsAtTheOverallLimit)
{
    Client::ClientConfiguration config = Config();
    // Bytes keep arriving, so a limit on silence alone need not end this transfer. The overall
    // limit counts from the start, whatever the progress.
    config.httpRequestTimeoutMs = 1500;
    auto client = Http::CreateHttpClient(config);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(nullptr, client->MakeRequest(Request("/trickle")));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(20)); // the peer would trickle for 30 s
    // Well below the 1500 ms limit to leave slack for timing, yet high enough to tell a time-out
    // from a request that failed at once.
    EXPECT_GE(took, std::chrono::milliseconds(1000));
}

TEST_F(CurlHttpClientTest, AStalledPeerEndsAtTheRequestTimeOutRoundedUp)
{
    Client::ClientConfiguration config = Config();
    config.requestTimeoutMs = 300; // under a second: one whole second, not "no limit"
    auto client = Http::CreateHttpClient(config);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(nullptr, client->MakeRequest(Request("/slow?ms=8000")));
    // The peer is asked to wait 8 s, so returning within 6 s cannot be due to its answer. The
    // distance from the one-second limit leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
}

TEST_F(CurlHttpClientTest, CertificatesOfAnotherAuthorityAreRefused)
{
    Client::ClientConfiguration config = Config();
    // The peer still presents its usual certificate; only the authority that the client accepts is
    // different.
    config.caFile = s_certs->otherCaFile;
    config.verifySSL = false; // has no effect: checks are always on
    auto client = Http::CreateHttpClient(config);
    KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Error);
    EXPECT_EQ(nullptr, client->MakeRequest(Request("/echo")));
    // libcurl's code 60 means that the peer's certificate could not be verified. Checking it rules
    // out an unrelated failure, such as a refused connection, which would also give null.
    EXPECT_FALSE(capture.log->Messages("Curl returned error code 60").empty()) << capture.log->Text();

    // The right authority but a name the certificate does not carry.
    auto right = Http::CreateHttpClient(Config());
    auto wrongName = Http::CreateHttpRequest(s_peer->Url("/echo", "127.0.0.1"), HttpMethod::HTTP_GET,
                                             Utils::Stream::DefaultResponseStreamFactoryMethod);
    EXPECT_EQ(nullptr, right->MakeRequest(wrongName));
}

TEST_F(CurlHttpClientTest, ACancelledTransferIsARequestNotMade)
{
    auto client = Http::CreateHttpClient(Config());
    auto request = Request("/echo");
    // Refuses to continue whenever it is asked. The caller gets a response object with its own
    // code here, not the null of a failed transfer, so the two outcomes can be told apart.
    request->SetContinueRequestHandler([](const Http::HttpRequest*) { return false; });
    auto response = client->MakeRequest(request);
    ASSERT_NE(nullptr, response);
    EXPECT_EQ(HttpResponseCode::REQUEST_NOT_MADE, response->GetResponseCode());
}

TEST_F(CurlHttpClientTest, LogLinesCarryNoSecrets)
{
    auto client = Http::CreateHttpClient(Config());
    // Trace is used so that detailed lines are captured along with errors.
    KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Trace);
    auto request = Request("/echo?X-Vqr-Signature=sig-value&X-Vqr-Security-Token=token-value");
    request->SetHeaderValue("authorization", "KIV4-HMAC-SHA256 Credential=a, Signature=header-signature");
    request->SetHeaderValue("x-vqr-security-token", "header-token");
    ASSERT_NE(nullptr, client->MakeRequest(request));
    const std::string text = capture.log->Text();
    // Proves that the request was logged at all; with an empty capture the searches below would
    // pass without meaning anything.
    EXPECT_NE(std::string::npos, text.find("Making request to ")) << text;
    for (const char* secret : {"sig-value", "token-value", "header-signature", "header-token"})
    {
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
    }
}

// With a maximum of one handle, the second acquisition can only succeed by receiving the handle
// that the first one gives back.
TEST_F(CurlHttpClientTest, ThePoolGrowsOnDemandAndBlocksAtItsMaximum)
{
    Http::CurlHandleContainer pool(1, 3000, 1000, true, 30000, 1);
    CURL* first = pool.AcquireCurlHandle();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1u, pool.GetPoolSize());
    std::promise<CURL*> got;
    std::promise<pid_t> secondId;
    std::thread second(
        [&]
        {
            // Published just before the acquisition, so that the main thread knows which thread to
            // watch for sleep.
            secondId.set_value(KadroTest::ThreadId());
            got.set_value(pool.AcquireCurlHandle());
        });
    std::future<CURL*> result = got.get_future();
    // Blocked inside the acquisition, not merely slow to get there.
    EXPECT_TRUE(KadroTest::WaitUntilAsleep(secondId.get_future().get()));
    // A zero wait only polls: the thread is asleep and has not been given a handle.
    EXPECT_EQ(std::future_status::timeout, result.wait_for(std::chrono::seconds(0)));
    pool.ReleaseCurlHandle(first);
    ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(10)));
    // The same pointer shows that the waiting thread got the released handle and that no new one
    // was made.
    EXPECT_EQ(first, result.get());
    second.join();
    EXPECT_EQ(1u, pool.GetPoolSize());
    // The handle now belongs to the second acquisition and must go back before the scope ends,
    // because the pool's destructor waits for lent handles.
    pool.ReleaseCurlHandle(first);
}

// Nothing is released while the loop runs, so the pool has to grow to serve it. The expected sizes
// fit a step of twice the present size: 2 + 4 = 6, then 6 + 12 = 18, and the next step of 36 is
// cut to 7 by the maximum of 25.
TEST_F(CurlHttpClientTest, GrowthDoublesUpToTheMaximum)
{
    Http::CurlHandleContainer pool(25, 3000, 1000, true, 30000, 1);
    std::vector<CURL*> lent;
    std::vector<unsigned> sizes;
    for (int i = 0; i < 25; ++i)
    {
        lent.push_back(pool.AcquireCurlHandle());
        // Notes a size only when it differs from the last one, which reduces 25 readings to the
        // growth steps.
        if (sizes.empty() || sizes.back() != pool.GetPoolSize())
        {
            sizes.push_back(pool.GetPoolSize());
        }
    }
    EXPECT_EQ((std::vector<unsigned>{2, 6, 18, 25}), sizes);
    for (CURL* handle : lent)
    {
        pool.ReleaseCurlHandle(handle);
    }
}

TEST_F(CurlHttpClientTest, TheDestructorWaitsForLentHandles)
{
    // Allocated on the heap so that another thread can run the destructor while this one still
    // holds a handle.
    auto* pool = new Http::CurlHandleContainer(2, 3000, 1000, true, 30000, 1);
    CURL* handle = pool->AcquireCurlHandle();
    // Atomic because the destroyer thread writes it while this thread may be reading it.
    std::atomic<bool> destroyed{false};
    std::promise<pid_t> destroyerId;
    std::thread destroyer(
        [&]
        {
            destroyerId.set_value(KadroTest::ThreadId());
            delete pool;
            destroyed = true;
        });
    // The destructor waits for the lent handle (a destructor that did not would end the thread).
    EXPECT_TRUE(KadroTest::WaitUntilAsleep(destroyerId.get_future().get()));
    EXPECT_FALSE(destroyed.load());
    // The destructor waits inside its body, so the pool can still take the handle back.
    pool->ReleaseCurlHandle(handle);
    // After the release the pool may be gone at any moment, so it is not touched again. Joining
    // makes sure that the flag has been set before it is read.
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
}

TEST_F(CurlHttpClientTest, TimeOutsAreInLibcurlsUnits)
{
    // Milliseconds become whole seconds by rounding up: 1001 gives 2. A keep-alive of 0 becomes 1
    // s, while a request limit of 0 stays 0. With no total given, the expected totals fit ten
    // times the request limit, at least 10000, plus 1000: 1001 gives 10010 + 1000 = 11010, and 500
    // gives 10000 + 1000 = 11000. A given total, such as 4000, is used as it is.
    struct Case
    {
        long requestMs;
        unsigned long keepAliveMs;
        long totalMs;
        long lowSpeedSeconds, keepAliveSeconds, expectedTotalMs;
    } cases[] = {
        {3000, 30000, 0, 3, 30, 31000},
        {500, 500, 0, 1, 1, 11000},
        {1001, 1500, 0, 2, 2, 11010},
        {0, 0, 4000, 0, 1, 4000},
    };
    for (const Case& c : cases)
    {
        // Names the failing row by its request limit, which differs in each of the rows.
        SCOPED_TRACE(c.requestMs);
        Http::CurlHandleContainer pool(1, c.requestMs, 1000, true, c.keepAliveMs, 1, c.totalMs);
        EXPECT_EQ(c.lowSpeedSeconds, pool.LowSpeedTimeSeconds());
        EXPECT_EQ(c.keepAliveSeconds, pool.KeepAliveSeconds());
        EXPECT_EQ(c.expectedTotalMs, pool.TotalTimeoutMs());
    }
}
