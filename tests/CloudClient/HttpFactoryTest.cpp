/*
 * Checks the process-wide HTTP set-up and a few small core types beside it. The factory tests
 * replace or reinitialise global state, so they declare a RestoreHttp first, whose destructor puts
 * the default back after the other locals are gone. The order of calls matters: flags and
 * factories are set first, InitHttp applies them, and CleanupHttp ends their use. The remaining
 * tests cover retry sleeping, configuration defaults, metric names and the result-or-error type,
 * and leave that global state alone.
 */
#include "CloudClient/core/client/ClientConfiguration.h"
#include "CloudClient/core/http/HttpClient.h"
#include "CloudClient/core/monitoring/HttpClientMetrics.h"
#include "CloudClient/core/utils/Outcome.h"
#include "core/http/curl/CurlHttpClient.h"

#include "CloudTestSupport.h"

#include <csignal>
#include <thread>

using namespace Kiv;

namespace
{
    // Counts the calls it receives. It makes real requests but no clients, so it suits only tests
    // that never send anything.
    class CountingFactory : public Http::HttpClientFactory
    {
    public:
        std::shared_ptr<Http::HttpClient> CreateHttpClient(const Client::ClientConfiguration&) const override
        {
            return nullptr;
        }
        std::shared_ptr<Http::HttpRequest> CreateHttpRequest(const std::string& in_uri, Http::HttpMethod in_method,
                                                             const IOStreamFactory& in_factory) const override
        {
            return CreateHttpRequest(Http::URI(in_uri), in_method, in_factory);
        }
        std::shared_ptr<Http::HttpRequest> CreateHttpRequest(const Http::URI& in_uri, Http::HttpMethod in_method,
                                                             const IOStreamFactory& in_factory) const override
        {
            // Counted here alone, because the string overload passes through this one; counting in
            // both would record such a request twice.
            ++requests;
            auto request = std::make_shared<Http::Standard::StandardHttpRequest>(in_uri, in_method);
            request->SetResponseStreamFactory(in_factory);
            return request;
        }
        void InitStaticState() override { ++inits; }
        void CleanupStaticState() override { ++cleanups; }
        // Mutable since the creating methods are const; the two counters below are changed by
        // non-const methods.
        mutable int requests = 0;
        int inits = 0;
        int cleanups = 0;
    };

    /// Puts the default factory back as the program's environment set it.
    struct RestoreHttp
    {
        // Cleans up first so that InitHttp starts afresh with the flag already set. A test may
        // have called CleanupHttp itself, so this can be a second cleanup in a row.
        ~RestoreHttp()
        {
            Http::CleanupHttp();
            Http::SetInitCleanupCurlFlag(true);
            Http::InitHttp();
        }
    };
}

TEST(HttpFactoryTest, ACallersFactoryIsKeptAndInitialisedOnce)
{
    RestoreHttp restore;
    auto factory = std::make_shared<CountingFactory>();
    Http::SetHttpClientFactory(factory);
    Http::InitHttp();
    // Setting the factory and then calling InitHttp must add up to one initialisation, not two.
    EXPECT_EQ(1, factory->inits);
    auto request = Http::CreateHttpRequest("https://srv:8443/p?x=1", Http::HttpMethod::HTTP_PUT,
                                           Utils::Stream::DefaultResponseStreamFactoryMethod);
    ASSERT_NE(nullptr, request);
    EXPECT_EQ(1, factory->requests);
    EXPECT_EQ("srv", request->GetUri().GetAuthority());
    EXPECT_EQ(8443, request->GetUri().GetPort());
    // The query string keeps its leading question mark.
    EXPECT_EQ("?x=1", request->GetUri().GetQueryString());
    EXPECT_EQ(Http::HttpMethod::HTTP_PUT, request->GetMethod());
    EXPECT_TRUE(static_cast<bool>(request->GetResponseStreamFactory()));
    Http::CleanupHttp();
    EXPECT_EQ(1, factory->cleanups);
    // After the cleanup no factory is left to create the request, so the result is null.
    EXPECT_EQ(nullptr, Http::CreateHttpRequest("https://srv", Http::HttpMethod::HTTP_GET, nullptr));
}

TEST(HttpFactoryTest, CurlIsInitialisedOncePerProcess)
{
    RestoreHttp restore;
    // Ends the set-up made by the environment, so that the calls below really go through
    // initialisation again.
    Http::CleanupHttp();
    Http::SetInitCleanupCurlFlag(true);
    KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Info);
    // Init, cleanup and init again give the library two chances to be initialised once more; the
    // captured log must show neither.
    Http::InitHttp();
    Http::CleanupHttp();
    Http::InitHttp();
    EXPECT_TRUE(Http::CurlHttpClient::IsGlobalStateInitialized());
    // The program's environment initialised it already: never again.
    EXPECT_TRUE(capture.log->Messages("Initializing Curl library").empty());
}

TEST(HttpFactoryTest, BrokenPipesAreSwallowed)
{
    // Passing a null new action only reads the present one, which is kept for putting back later.
    struct sigaction saved;
    ::sigaction(SIGPIPE, nullptr, &saved);
    // Refers to the saved action, so that must be declared earlier. Being declared before the
    // RestoreHttp, it is destroyed after it, and the old SIGPIPE action is the last thing put
    // back.
    struct RestoreSignal
    {
        struct sigaction& action;
        ~RestoreSignal() { ::sigaction(SIGPIPE, &action, nullptr); }
    } restoreSignal{saved};
    RestoreHttp restore;
    Http::CleanupHttp();
    // Needed before InitHttp, which installs the handler. It is cleared straight afterwards so
    // that the InitHttp in RestoreHttp does not install it again.
    Http::SetInstallSigPipeHandlerFlag(true);
    Http::InitHttp();
    Http::SetInstallSigPipeHandlerFlag(false);
    KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Error);
    ::raise(SIGPIPE);
    // The raise above returns only after the handler has run, so the line is already logged. Under
    // the default action SIGPIPE would have ended the test program.
    EXPECT_EQ(1u, capture.log->Messages("Received a SIGPIPE error").size());
    // Called directly, with no signal raised, to reach the branch for other signals. The number
    // follows the message without a space.
    Http::LogAndSwallowHandler(SIGUSR2);
    EXPECT_EQ(1u, capture.log->Messages("Unhandled system SIGNAL error" + std::to_string(SIGUSR2)).size());
}

TEST(HttpFactoryTest, RetrySleepWaitsItsTime)
{
    auto client = Http::CreateHttpClient(Client::ClientConfiguration());
    ASSERT_NE(nullptr, client);
    EXPECT_TRUE(client->IsRequestProcessingEnabled());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client->RetryRequestSleep(std::chrono::milliseconds(50)));
    // Only a lower bound is checked, as a sleep may run over by any amount on a busy machine.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    Http::Standard::StandardHttpRequest request(Http::URI("https://srv"), Http::HttpMethod::HTTP_GET);
    // Without a handler a request may continue; once one is set, its answer decides.
    EXPECT_TRUE(client->ContinueRequest(request));
    request.SetContinueRequestHandler([](const Http::HttpRequest*) { return false; });
    EXPECT_FALSE(client->ContinueRequest(request));
}

TEST(ClientConfigurationTest, DefaultsAreTheSafeOnes)
{
    Client::ClientConfiguration config;
    EXPECT_EQ("us-east-1", config.region);
    EXPECT_EQ(Http::Scheme::HTTPS, config.scheme);
    EXPECT_EQ(25u, config.maxConnections);
    EXPECT_EQ(3000, config.requestTimeoutMs);
    EXPECT_EQ(1000, config.connectTimeoutMs);
    EXPECT_TRUE(config.enableTcpKeepAlive);
    EXPECT_EQ(30000u, config.tcpKeepAliveIntervalMs);
    EXPECT_TRUE(config.verifySSL);
    EXPECT_FALSE(config.followRedirects);
    EXPECT_FALSE(config.disableExpectHeader);
    EXPECT_TRUE(config.enableClockSkewAdjustment);
    EXPECT_NE(nullptr, config.executor);
    const std::string expectedStart = "velmar-kiv-client/1.7.41 " + OSVersionInfo::ComputeOSVersionString() + " ";
    // A position of 0 means that the text starts with the expected part.
    EXPECT_EQ(0u, config.userAgent.find(expectedStart)) << config.userAgent;
    // Searching from the end of the expected start skips the slash inside it, so a further
    // name/version pair must follow.
    EXPECT_NE(std::string::npos, config.userAgent.find('/', expectedStart.size()));
    EXPECT_NE(' ', config.userAgent.back());
}

TEST(MetricNamesTest, NamesByType)
{
    using Monitoring::HttpClientMetricsType;
    EXPECT_EQ("RequestLatency", Monitoring::GetHttpClientMetricNameByType(HttpClientMetricsType::RequestLatency));
    EXPECT_EQ("TcpLatency", Monitoring::GetHttpClientMetricNameByType(HttpClientMetricsType::TcpLatency));
    // Values above and below the known types both need a fallback name; using the number as an
    // unchecked table index would read out of bounds.
    EXPECT_EQ("Unknown", Monitoring::GetHttpClientMetricNameByType(static_cast<HttpClientMetricsType>(9)));
    EXPECT_EQ("Unknown", Monitoring::GetHttpClientMetricNameByType(static_cast<HttpClientMetricsType>(-1)));
}

// The type of the constructor argument decides between success and error: a string makes a result,
// an int an error.
TEST(OutcomeTest, HoldsAResultOrAnError)
{
    Utils::Outcome<std::string, int> good(std::string("value"));
    EXPECT_TRUE(good.IsSuccess());
    EXPECT_EQ("value", good.GetResult());
    Utils::Outcome<std::string, int> bad(7);
    EXPECT_FALSE(bad.IsSuccess());
    EXPECT_EQ(7, bad.GetError());
    // The result can be read even after an error and is then an empty string, so callers must look
    // at IsSuccess to tell the cases apart.
    EXPECT_EQ("", bad.GetResult());
}
