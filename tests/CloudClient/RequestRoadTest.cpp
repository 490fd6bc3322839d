// The request road: errors and their text, the retry strategy, error
// marshalling, and the road itself over a scripted transport.

#include "CloudClient/core/auth/KIVAuthSigner.h"
#include "CloudClient/core/client/ClientConfiguration.h"
#include "CloudClient/core/client/KIVClient.h"
#include "CloudClient/core/client/KIVErrorMarshaller.h"
#include "CloudClient/core/monitoring/MonitoringInterface.h"
#include "CloudClient/core/utils/DateTime.h"

#include "CloudTestSupport.h"
#include "FakeHttp.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <sstream>
#include <thread>

using namespace Kiv;
using Client::CoreErrors;
using Client::KIVError;
using KivTest::Reply;

namespace
{
    // The fixed underlying type lets this enumeration hold numbers it has no name for, which the
    // conversion test relies on.
    enum class OtherErrors : std::int32_t
    {
        SOMETHING = 200
    };

    // A form post whose default body is 21 bytes long: 11 for "Action=Test", 1 for the ampersand
    // and 9 for "Version=1". The content-length check uses that number.
    class FormRequest : public VelmarSerializableWebServiceRequest
    {
    public:
        explicit FormRequest(std::string in_body = "Action=Test&Version=1") : m_body(std::move(in_body)) {}
        std::string SerializePayload() const override { return m_body; }
        // The user agent here is meant to lose: tests expect the one from the configuration on the
        // wire.
        Http::HeaderValueCollection GetHeaders() const override
        {
            return {{"content-type", "application/x-www-form-urlencoded"}, {"user-agent", "caller's own"}};
        }
        const char* GetServiceRequestName() const override { return "TestOp"; }

    private:
        std::string m_body;
    };

    class RoadClient : public Client::KIVXMLClient
    {
    public:
        using KIVXMLClient::KIVXMLClient;
        const char* GetServiceClientName() const override { return "Road"; }
    };

    /// The default strategy, remembering every delay it was asked for.
    class RecordingStrategy : public Client::RetryStrategy
    {
    public:
        RecordingStrategy(std::int64_t in_maxRetries, std::int64_t in_scale) : m_inner(in_maxRetries, in_scale) {}
        bool ShouldRetry(const KIVError<CoreErrors>& in_error, std::int64_t in_retries) const override
        {
            return m_inner.ShouldRetry(in_error, in_retries);
        }
        std::int64_t CalculateDelayBeforeNextRetry(const KIVError<CoreErrors>& in_error,
                                                   std::int64_t in_retries) const override
        {
            std::int64_t delay = m_inner.CalculateDelayBeforeNextRetry(in_error, in_retries);
            delays.push_back(delay);
            return delay;
        }
        // Mutable because the strategy's methods are const. It is filled without a lock, so a
        // strategy must serve one calling thread, and the test reads the list after the call is
        // over.
        mutable std::vector<std::int64_t> delays;

    private:
        Client::DefaultRetryStrategy m_inner;
    };

    struct MonitorCounts
    {
        std::atomic<int> started{0}, succeeded{0}, failed{0}, retried{0}, finished{0};
    };

    // Adds each event to counters it does not own. The pointer returned by OnRequestStarted is the
    // context the client hands back, and the success event checks that it arrives unchanged.
    class CountingMonitor : public Monitoring::MonitoringInterface
    {
    public:
        explicit CountingMonitor(MonitorCounts* in_counts) : m_counts(in_counts) {}
        void* OnRequestStarted(const std::string&, const std::string&,
                               const std::shared_ptr<const Http::HttpRequest>&) const override
        {
            ++m_counts->started;
            return m_counts;
        }
        void OnRequestSucceeded(const std::string&, const std::string&, const std::shared_ptr<const Http::HttpRequest>&,
                                const Client::HttpResponseOutcome&, const Monitoring::CoreMetricsCollection&,
                                void* in_context) const override
        {
            EXPECT_EQ(m_counts, in_context);
            ++m_counts->succeeded;
        }
        void OnRequestFailed(const std::string&, const std::string&, const std::shared_ptr<const Http::HttpRequest>&,
                             const Client::HttpResponseOutcome&, const Monitoring::CoreMetricsCollection&,
                             void*) const override
        {
            // Counts failed attempts, not failed calls: a call that is throttled twice and then
            // succeeds adds two here and one to succeeded.
            ++m_counts->failed;
        }
        void OnRequestRetry(const std::string&, const std::string&, const std::shared_ptr<const Http::HttpRequest>&,
                            void*) const override
        {
            ++m_counts->retried;
        }
        void OnFinish(const std::string&, const std::string&, const std::shared_ptr<const Http::HttpRequest>&,
                      void*) const override
        {
            ++m_counts->finished;
        }

    private:
        MonitorCounts* m_counts;
    };

    class CountingFactory : public Monitoring::MonitoringFactory
    {
    public:
        explicit CountingFactory(MonitorCounts* in_counts) : m_counts(in_counts) {}
        // Every monitor made here shares the same counters, so the totals do not depend on how
        // many instances are created.
        std::unique_ptr<Monitoring::MonitoringInterface> CreateMonitoringInstance() const override
        {
            return std::unique_ptr<Monitoring::MonitoringInterface>(new CountingMonitor(m_counts));
        }

    private:
        MonitorCounts* m_counts;
    };

    /// A monitor list holding one counting monitor, for the scope.
    class ScopedCountingMonitor
    {
    public:
        ScopedCountingMonitor()
        {
            // Unset until the constructor ends, so that the environment the tests run in cannot
            // influence the monitor list while it is built.
            KivTest::ScopedEnv csm("KIV_CSM_ENABLED", nullptr);
            // Drops any list set up earlier, so the counting monitor is the one that reports.
            Monitoring::CleanupMonitoring();
            // The lambda captures this pointer by value. The counters must therefore stay at their
            // address, which holds because the atomics make the object impossible to copy or move.
            MonitorCounts* counts = &this->counts;
            Monitoring::InitMonitoring(
                {[counts]() { return std::unique_ptr<Monitoring::MonitoringFactory>(new CountingFactory(counts)); }});
        }
        // The body runs before the members are destroyed, so the monitors are gone before the
        // counters they point to.
        ~ScopedCountingMonitor() { Monitoring::CleanupMonitoring(); }
        MonitorCounts counts;
    };

    /// A signer that always refuses.
    class RefusingSigner : public Client::KIVNullSigner
    {
    public:
        bool SignRequest(Http::HttpRequest&) const override { return false; }
        bool SignRequest(Http::HttpRequest&, bool) const override { return false; }
        // Uses the name that RoadFixture::Call asks for, so a call fails in the signing itself and
        // not in the search for a signer.
        const char* GetName() const override { return Auth::SIGV4_SIGNER; }
    };

    // A client on a scripted transport, with its strategy and signer kept at hand for the checks.
    // By default it allows ten retries with a scale of 0, which makes every delay zero, so that
    // retry tests run at once. A test that needs real waits passes a larger scale, and one that
    // needs another signer passes it in.
    struct RoadFixture
    {
        explicit RoadFixture(std::int64_t in_maxRetries = 10, std::int64_t in_scale = 0,
                             std::shared_ptr<Client::KIVAuthSigner> in_signer = nullptr)
        {
            strategy = std::make_shared<RecordingStrategy>(in_maxRetries, in_scale);
            Client::ClientConfiguration config;
            config.retryStrategy = strategy;
            signer = in_signer ? in_signer
                               : std::make_shared<Client::KIVAuthV4Signer>(
                                     std::make_shared<Auth::SimpleKIVCredentialsProvider>("AKIDTEST", "secret"), "road",
                                     "us-east-1");
            // The client shares the signer with the fixture, which lets a test read the clock
            // offset that the client has set on it.
            client = std::make_unique<RoadClient>(config, signer, std::make_shared<Client::XmlErrorMarshaller>());
        }

        Client::XmlOutcome Call(const VelmarWebServiceRequest& in_request,
                                Http::HttpMethod in_method = Http::HttpMethod::HTTP_POST)
        {
            return client->MakeRequest(Http::URI("https://road.example/"), in_request, in_method, Auth::SIGV4_SIGNER);
        }

        // Declared first, so the fake transport is in place before the client is built and is
        // removed after the client is destroyed.
        KivTest::ScopedFakeHttp http;
        std::shared_ptr<RecordingStrategy> strategy;
        std::shared_ptr<Client::KIVAuthSigner> signer;
        std::unique_ptr<RoadClient> client;
    };

    // Gives the text of a Date header for a server whose clock is in_millis ahead. The format has
    // whole seconds, so up to a second is lost and callers compare with some slack.
    std::string RfcDateFromNow(std::int64_t in_millis)
    {
        return (Utils::DateTime::Now() + in_millis).ToGmtString(Utils::DateFormat::RFC822);
    }
}

TEST(KIVErrorTest, TextFormListsCodeNameMessageAndHeadersWithoutFinalNewline)
{
    KIVError<CoreErrors> error(CoreErrors::THROTTLING, "Throttling", "Rate exceeded", true);
    error.SetResponseCode(static_cast<Http::HttpResponseCode>(503));
    std::ostringstream bare;
    bare << error;
    // The header count is printed even when it is zero, and nothing follows the colon, so a log
    // line can end right there.
    EXPECT_EQ("HTTP response code: 503\nException name: Throttling\nError message: Rate exceeded\n0 response headers:",
              bare.str());

    // With headers only the end changes: the count becomes 2 and each header takes a line of its
    // own, again without a newline after the last.
    error.SetResponseHeaders({{"date", "today"}, {"x-id", "7"}});
    std::ostringstream full;
    full << error;
    EXPECT_EQ("HTTP response code: 503\nException name: Throttling\nError message: Rate exceeded\n"
              "2 response headers:\ndate : today\nx-id : 7",
              full.str());
}

TEST(KIVErrorTest, ConversionToAnotherEnumerationKeepsTheNumberAndEveryField)
{
    KIVError<CoreErrors> core(CoreErrors::ACCESS_DENIED, "AccessDenied", "no", true);
    core.SetResponseHeaders({{"a", "b"}});
    core.SetResponseCode(static_cast<Http::HttpResponseCode>(403));
    KIVError<OtherErrors> other(core);
    // 15 is the number of ACCESS_DENIED and has no name in OtherErrors. The conversion carries the
    // number over and does not look for a matching member, so a service's error type must keep the
    // core numbers.
    EXPECT_EQ(15, static_cast<int>(other.GetErrorType()));
    EXPECT_EQ("AccessDenied", other.GetExceptionName());
    EXPECT_EQ("no", other.GetMessage());
    EXPECT_EQ(core.GetResponseHeaders(), other.GetResponseHeaders());
    EXPECT_EQ(403, static_cast<int>(other.GetResponseCode()));
    EXPECT_TRUE(other.ShouldRetry());

    // An error that nobody filled in counts as unknown, not sent and not retryable, so it cannot
    // start a retry by accident.
    KIVError<CoreErrors> fresh;
    EXPECT_EQ(CoreErrors::UNKNOWN, fresh.GetErrorType());
    EXPECT_EQ(Http::HttpResponseCode::REQUEST_NOT_MADE, fresh.GetResponseCode());
    EXPECT_FALSE(fresh.ShouldRetry());
}

TEST(RetryStrategyTest, DefaultStrategyRetriesRetryableErrorsTenTimesWithDoublingDelays)
{
    const Client::ClientConfiguration config;
    ASSERT_NE(nullptr, config.retryStrategy);
    const KIVError<CoreErrors> retryable(CoreErrors::THROTTLING, true);
    const KIVError<CoreErrors> final(CoreErrors::VALIDATION, false);
    // The first retry does not wait. After that the delay is 2 to the power of count, times a
    // scale of 25: count 1 gives 2 x 25 = 50 and count 9 gives 512 x 25 = 12800 milliseconds.
    const std::int64_t expected[] = {0, 50, 100, 200, 400, 800, 1600, 3200, 6400, 12800};
    for (std::int64_t count = 0; count < 10; ++count)
    {
        SCOPED_TRACE(count);
        EXPECT_TRUE(config.retryStrategy->ShouldRetry(retryable, count));
        EXPECT_EQ(expected[count], config.retryStrategy->CalculateDelayBeforeNextRetry(retryable, count));
        // The delay does not look at the error. Whether to retry at all is decided by ShouldRetry
        // alone, so a caller has to ask that first.
        EXPECT_EQ(expected[count], config.retryStrategy->CalculateDelayBeforeNextRetry(final, count));
    }
    // The count is the number of retries already made, so 0 to 9 are allowed and 10 is refused.
    // Together with the first attempt that makes eleven requests at most.
    EXPECT_FALSE(config.retryStrategy->ShouldRetry(retryable, 10));
    EXPECT_FALSE(config.retryStrategy->ShouldRetry(final, 0));

    // Each configuration gets its own strategy and executor; copies share them.
    const Client::ClientConfiguration other;
    EXPECT_NE(config.retryStrategy, other.retryStrategy);
    const Client::ClientConfiguration copy = config;
    EXPECT_EQ(config.retryStrategy, copy.retryStrategy);
    EXPECT_EQ(config.executor, copy.executor);
}

TEST(ClientConfigurationTest, DefaultsAndTheEndpointCheck)
{
    const Client::ClientConfiguration config;
    EXPECT_EQ("us-east-1", config.region);
    EXPECT_EQ(Http::Scheme::HTTPS, config.scheme);
    EXPECT_EQ(25u, config.maxConnections);
    EXPECT_EQ(3000, config.requestTimeoutMs);
    EXPECT_EQ(1000, config.connectTimeoutMs);
    EXPECT_TRUE(config.enableTcpKeepAlive);
    EXPECT_EQ(30000u, config.tcpKeepAliveIntervalMs);
    EXPECT_TRUE(config.verifySSL);
    EXPECT_FALSE(config.disableExpectHeader);
    EXPECT_TRUE(config.enableClockSkewAdjustment);
    EXPECT_FALSE(config.allowHttpToLoopback);

    // The flag opens plain HTTP for loopback hosts and nothing else. A host name that merely
    // starts with "127." is refused, and so is ftp even to 127.0.0.1. The last three rows have a
    // good HTTPS endpoint and fail on the region alone: capital letters, a path inside it, or no
    // text.
    const struct
    {
        const char* region;
        bool allowHttp;
        const char* endpoint;
        bool accepted;
    } cases[] = {
        {"us-east-1", false, "https://sts.us-east-1.example", true},
        {"us-east-1", false, "http://127.0.0.1:8080", false},
        {"us-east-1", true, "http://127.0.0.1:8080", true},
        {"us-east-1", true, "http://localhost:8080/", true},
        {"us-east-1", true, "http://127.evil.example/", false},
        {"us-east-1", true, "http://sts.example/", false},
        {"us-east-1", true, "ftp://127.0.0.1/", false},
        {"US-EAST-1", false, "https://sts.example", false},
        {"us-east-1/../x", false, "https://sts.example", false},
        {"", false, "https://sts.example", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.region) + " " + c.endpoint);
        // The check returns a description of the problem, so an empty text means the endpoint is
        // accepted.
        EXPECT_EQ(c.accepted, Client::CheckServiceEndpoint(c.region, c.allowHttp, c.endpoint).empty());
    }
}

TEST(ErrorMarshallerTest, ReadsTheErrorDocumentOrFallsBackToTheStatusCode)
{
    const struct
    {
        int status;
        std::string body;
        // A readable Code decides the type. Without one the status does: 503 gives
        // SERVICE_UNAVAILABLE, 404 gives RESOURCE_NOT_FOUND, and a status with no type of its own,
        // such as 502, gives UNKNOWN. Of several errors in one document the first counts.
        CoreErrors type;
        // The code after trimming: outer blanks go, as does everything up to a "#" and everything
        // from a ":". So "com.example.v1#ValidationException" becomes "ValidationException" and
        // "RequestExpired:later" becomes "RequestExpired". The suffix stays in the name although
        // the type is plain VALIDATION.
        std::string name;
        // For an unknown code the message is rewritten to hold both the code and the original
        // text. When the document has no Code its message is not used, as the 404 row shows.
        std::string message;
        // A known code brings its own answer, whatever the status: RequestExpired may be retried
        // despite a 400. Without a code the status decides, so 408, 429 and the 5xx rows are
        // retryable while 400 and 404 are not.
        bool retryable;
    } cases[] = {
        {503, KivTest::ErrorXml("Throttling", "Rate exceeded"), CoreErrors::THROTTLING, "Throttling", "Rate exceeded",
         true},
        {403, "<Error><Code>  AccessDenied \n</Code></Error>", CoreErrors::ACCESS_DENIED, "AccessDenied", "", false},
        {400, "<Error><Code>com.example.v1#ValidationException</Code><Message>bad</Message></Error>",
         CoreErrors::VALIDATION, "ValidationException", "bad", false},
        {400, "<Error><Code>RequestExpired:later</Code><Message>m</Message></Error>", CoreErrors::REQUEST_EXPIRED,
         "RequestExpired", "m", true},
        {400, KivTest::ErrorXml("NoSuchThing", "what"), CoreErrors::UNKNOWN, "NoSuchThing",
         "Unable to parse ExceptionName: NoSuchThing Message: what", false},
        {500,
         "<Response><Errors><Error><Code>InternalError</Code><Message>first</Message></Error>"
         "<Error><Code>AccessDenied</Code><Message>second</Message></Error></Errors></Response>",
         CoreErrors::INTERNAL_FAILURE, "InternalError", "first", true},
        {503, "<html><body>busy</body></html>", CoreErrors::SERVICE_UNAVAILABLE, "", "", true},
        {502, "<html>bad gateway</html>", CoreErrors::UNKNOWN, "", "", true},
        {400, "not xml at all", CoreErrors::UNKNOWN, "", "", false},
        {429, "<Other/>", CoreErrors::SLOW_DOWN, "", "", true},
        {404, "<Error><Message>no code</Message></Error>", CoreErrors::RESOURCE_NOT_FOUND, "", "", false},
        {509, "{}", CoreErrors::THROTTLING, "", "", true},
        {408, "x", CoreErrors::REQUEST_TIMEOUT, "", "", true},
    };
    KivTest::ScopedFakeHttp http;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        auto request = Http::CreateHttpRequest(std::string("https://x/"), Http::HttpMethod::HTTP_GET,
                                               Utils::Stream::DefaultResponseStreamFactoryMethod);
        Http::Standard::StandardHttpResponse response(*request);
        response.SetResponseCode(static_cast<Http::HttpResponseCode>(c.status));
        // The body is written into the response's own stream, the same one the marshaller reads
        // from.
        response.GetResponseBody() << c.body;
        KIVError<CoreErrors> error = Client::XmlErrorMarshaller().Marshall(response);
        EXPECT_EQ(c.type, error.GetErrorType());
        EXPECT_EQ(c.name, error.GetExceptionName());
        EXPECT_EQ(c.message, error.GetMessage());
        EXPECT_EQ(c.retryable, error.ShouldRetry());
    }
}

TEST(ErrorMarshallerTest, EveryCoreNameAndItsVariantsMapAsTheTableSays)
{
    // Suffixes are accepted name by name, not by a general rule: "InvalidAccessKeyIdException" is
    // known but "OptInRequiredException" is not. The match is case sensitive, so "throttling" is
    // unknown and therefore not retried.
    const struct
    {
        const char* name;
        CoreErrors type;
        bool retryable;
    } cases[] = {
        {"IncompleteSignatureException", CoreErrors::INCOMPLETE_SIGNATURE, false},
        {"InternalServerError", CoreErrors::INTERNAL_FAILURE, true},
        {"InvalidClientTokenId", CoreErrors::INVALID_CLIENT_TOKEN_ID, false},
        {"MissingAuthenticationTokenException", CoreErrors::MISSING_AUTHENTICATION_TOKEN, false},
        {"OptInRequired", CoreErrors::OPT_IN_REQUIRED, false},
        {"OptInRequiredException", CoreErrors::UNKNOWN, false},
        {"ServiceUnavailableError", CoreErrors::SERVICE_UNAVAILABLE, true},
        {"ThrottledException", CoreErrors::THROTTLING, true},
        {"ValidationErrorException", CoreErrors::VALIDATION, false},
        {"UnrecognizedClientException", CoreErrors::UNRECOGNIZED_CLIENT, false},
        {"SlowDown", CoreErrors::SLOW_DOWN, true},
        {"RequestTimeTooSkewedException", CoreErrors::REQUEST_TIME_TOO_SKEWED, true},
        {"SignatureDoesNotMatch", CoreErrors::SIGNATURE_DOES_NOT_MATCH, false},
        {"InvalidAccessKeyIdException", CoreErrors::INVALID_ACCESS_KEY_ID, false},
        {"RequestTimeoutException", CoreErrors::REQUEST_TIMEOUT, true},
        {"throttling", CoreErrors::UNKNOWN, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KIVError<CoreErrors> error = Client::CoreErrorsMapper::GetErrorForName(c.name);
        EXPECT_EQ(c.type, error.GetErrorType());
        EXPECT_EQ(c.retryable, error.ShouldRetry());
    }
    // With an empty name there is no code to report, so the message stays as given instead of
    // getting the "Unable to parse" text.
    KIVError<CoreErrors> empty = Client::XmlErrorMarshaller().Marshall("", "only a message");
    EXPECT_EQ(CoreErrors::UNKNOWN, empty.GetErrorType());
    EXPECT_EQ("only a message", empty.GetMessage());
}

TEST(RequestRoadTest, AFirstAttemptThatSucceedsIsReportedOnceToEachMonitor)
{
    // Declared before the road so that the counters outlive the client that reports to them.
    ScopedCountingMonitor monitor;
    RoadFixture road;
    road.http.Reply(Reply(200, "<TestOpResponse><Value>1</Value></TestOpResponse>", {{"x-vqr-request-id", "r"}}));
    Client::XmlOutcome outcome = road.Call(FormRequest());
    ASSERT_TRUE(outcome.IsSuccess());
    EXPECT_EQ("TestOpResponse", outcome.GetResult().GetPayload().GetRootElement().GetName());
    EXPECT_EQ("r", outcome.GetResult().GetHeaders().at("x-vqr-request-id"));
    EXPECT_EQ(1, monitor.counts.started.load());
    EXPECT_EQ(1, monitor.counts.succeeded.load());
    EXPECT_EQ(0, monitor.counts.failed.load());
    EXPECT_EQ(0, monitor.counts.retried.load());
    EXPECT_EQ(1, monitor.counts.finished.load());

    const auto seen = road.http.Seen();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("POST", seen[0].method);
    EXPECT_EQ("Action=Test&Version=1", seen[0].body);
    EXPECT_EQ("21", seen[0].headers.at("content-length"));
    // The request offered a user agent of its own; the configuration's text replaces it.
    EXPECT_EQ(Client::ClientConfiguration().userAgent, seen[0].headers.at("user-agent"));
    // A position of zero means the header starts with this text. The rest holds the date and the
    // signature, which change with every run.
    EXPECT_EQ(0u, seen[0].headers.at("authorization").find("KIV4-HMAC-SHA256 Credential=AKIDTEST/"));
    EXPECT_EQ(0u, seen[0].headers.count("x-vqrn-trace-id"));
}

TEST(RequestRoadTest, ThrottlingIsRetriedWithTheBackOffUntilItSucceeds)
{
    ScopedCountingMonitor monitor;
    // A scale of 1 keeps the waits at a few milliseconds but, unlike 0, lets the recorded delays
    // show their growth.
    RoadFixture road(10, 1);
    road.http.Reply(Reply(503, KivTest::ErrorXml("Throttling", "Rate exceeded")));
    road.http.Reply(Reply(503, KivTest::ErrorXml("Throttling", "Rate exceeded")));
    road.http.Reply(Reply(200, "<Ok/>"));
    FormRequest request;
    int retryHandlerCalls = 0;
    // The handler belongs to the request object, so the request is a named variable here and not a
    // temporary.
    request.SetRequestRetryHandler([&](const VelmarWebServiceRequest&) { ++retryHandlerCalls; });
    KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Warn);
    Client::XmlOutcome outcome = road.Call(request);
    ASSERT_TRUE(outcome.IsSuccess());
    EXPECT_EQ(3u, road.http.Seen().size());
    // The first retry waits 0 and the second 2 x 1 = 2 milliseconds. No third delay is asked for,
    // because the third attempt succeeds.
    EXPECT_EQ((std::vector<std::int64_t>{0, 2}), road.strategy->delays);
    EXPECT_EQ(2, retryHandlerCalls);
    EXPECT_EQ(2, monitor.counts.failed.load());
    // Failures and retries are reported per attempt, while success and finish are reported once
    // for the whole call.
    EXPECT_EQ(2, monitor.counts.retried.load());
    EXPECT_EQ(1, monitor.counts.succeeded.load());
    EXPECT_EQ(1, monitor.counts.finished.load());
    // The message is logged for a wait of zero as well, hence two lines for two retries.
    EXPECT_EQ(2u, capture.log->Messages("Request failed, now waiting ").size());
    // Every attempt carries the whole body again.
    for (const auto& seen : road.http.Seen())
    {
        EXPECT_EQ("Action=Test&Version=1", seen.body);
    }
}

TEST(RequestRoadTest, ARetryableErrorToTheEndGivesElevenAttemptsAndTheLastError)
{
    RoadFixture road(10, 0);
    // The last scripted reply is given again for every further request, so this one line answers
    // all eleven attempts.
    road.http.Reply(Reply(500, KivTest::ErrorXml("InternalFailure", "boom")));
    Client::XmlOutcome outcome = road.Call(FormRequest());
    ASSERT_FALSE(outcome.IsSuccess());
    // One first attempt and the ten retries the strategy allows. When they are used up the last
    // error is returned as it came, with its message and status.
    EXPECT_EQ(11u, road.http.Seen().size());
    EXPECT_EQ(CoreErrors::INTERNAL_FAILURE, outcome.GetError().GetErrorType());
    EXPECT_EQ("boom", outcome.GetError().GetMessage());
    EXPECT_EQ(500, static_cast<int>(outcome.GetError().GetResponseCode()));
}

TEST(RequestRoadTest, AValidationErrorIsReturnedAfterOneAttemptWithoutWaiting)
{
    // Ten retries and a long scale are allowed on purpose: a single attempt then shows that the
    // error itself stopped the call, not the limit.
    RoadFixture road(10, 1000);
    road.http.Reply(Reply(400, KivTest::ErrorXml("ValidationError", "bad input"), {{"x-vqr-request-id", "q"}}));
    FormRequest request;
    int retryHandlerCalls = 0;
    request.SetRequestRetryHandler([&](const VelmarWebServiceRequest&) { ++retryHandlerCalls; });
    // The lowest level captures everything, so an empty search below means the message was not
    // logged, not that it was filtered out.
    KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Trace);
    Client::XmlOutcome outcome = road.Call(request);
    ASSERT_FALSE(outcome.IsSuccess());
    EXPECT_EQ(1u, road.http.Seen().size());
    EXPECT_EQ(CoreErrors::VALIDATION, outcome.GetError().GetErrorType());
    EXPECT_EQ("ValidationError", outcome.GetError().GetExceptionName());
    EXPECT_EQ("q", outcome.GetError().GetResponseHeaders().at("x-vqr-request-id"));
    EXPECT_EQ(0, retryHandlerCalls);
    EXPECT_TRUE(capture.log->Messages("Request failed, now waiting").empty());
    // The reply has no date, so the clock comparison finds nothing to work with. It says so once
    // and leaves the error as it is.
    EXPECT_EQ(1u, capture.log->Messages("Date header was not found in the response").size());
}

TEST(RequestRoadTest, AServerClockTenMinutesAheadCorrectsTheSignerOnceAndRetriesAtOnce)
{
    // A throttled first attempt makes the second wait 2 x 5000 ms unless the
    // skew correction skips the wait.
    RoadFixture road(10, 5000);
    road.http.Reply(Reply(503, KivTest::ErrorXml("Throttling", "slow")));
    // SignatureDoesNotMatch is not retryable by itself. The third attempt happens only because the
    // date in this reply, ten minutes ahead, explains the refusal.
    road.http.Reply(
        Reply(403, KivTest::ErrorXml("SignatureDoesNotMatch", "expired"), {{"date", RfcDateFromNow(600000)}}));
    road.http.Reply(Reply(200, "<Ok/>"));
    const auto start = std::chrono::steady_clock::now();
    Client::XmlOutcome outcome = road.Call(FormRequest());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(outcome.IsSuccess());
    EXPECT_EQ(3u, road.http.Seen().size());
    // The first retry waits 0 ms. An uncorrected second one would wait 10 seconds, so staying
    // under 5 shows that the wait was skipped.
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    // The slack of five seconds covers the whole-second date in the header and the time between
    // scripting the reply and reading it.
    EXPECT_NEAR(600000, road.signer->GetClockSkewOffset(), 5000);
    // The signature of the last attempt was made on the server's clock.
    std::tm signedAt{};
    // The signing date is in UTC, so it is read back with timegm; mktime would shift it by the
    // machine's time zone.
    ASSERT_NE(nullptr,
              ::strptime(road.http.Seen().back().headers.at("x-vqr-date").c_str(), "%Y%m%dT%H%M%SZ", &signedAt));
    const std::int64_t signedMs = static_cast<std::int64_t>(::timegm(&signedAt)) * 1000;
    // One minute of slack is far below the ten minutes of skew, so a signature made on the local
    // clock would fail here.
    EXPECT_NEAR(static_cast<double>((Utils::DateTime::Now() + 600000).Millis()), static_cast<double>(signedMs), 60000);
}

TEST(RequestRoadTest, ASkewUnderFourMinutesOrWithoutADateChangesNothing)
{
    // Tries the date under each of the two header names and then, with the empty name, a reply
    // that has no date at all.
    for (const char* header : {"date", "x-vqr-date", ""})
    {
        SCOPED_TRACE(header);
        RoadFixture road(10, 0);
        std::map<std::string, std::string> headers;
        if (*header)
        {
            // 200000 ms is 3 minutes 20 seconds, just below the four minutes at which the clock
            // would be corrected.
            headers[header] = RfcDateFromNow(200000);
        }
        road.http.Reply(Reply(403, KivTest::ErrorXml("SignatureDoesNotMatch", "no"), headers));
        Client::XmlOutcome outcome = road.Call(FormRequest());
        EXPECT_FALSE(outcome.IsSuccess());
        EXPECT_FALSE(outcome.GetError().ShouldRetry());
        // Ten retries are allowed, so a single request shows that the error kept its own answer of
        // no retry.
        EXPECT_EQ(1u, road.http.Seen().size());
        // A small skew must leave the signer alone, or every later request would be signed with a
        // shifted clock.
        EXPECT_EQ(0, road.signer->GetClockSkewOffset());
    }
}

TEST(RequestRoadTest, BodiesLengthsAndTheUserAgent)
{
    RoadFixture road;
    road.http.Reply(Reply(200, "<Ok/>"));
    ASSERT_TRUE(road.Call(FormRequest(""), Http::HttpMethod::HTTP_GET).IsSuccess());
    ASSERT_TRUE(road.Call(FormRequest(""), Http::HttpMethod::HTTP_POST).IsSuccess());
    const auto seen = road.http.Seen();
    ASSERT_EQ(2u, seen.size());
    // An empty body is announced only where one is expected: the GET carries no content-length,
    // while the POST states a length of 0.
    EXPECT_EQ(0u, seen[0].headers.count("content-length"));
    EXPECT_EQ("0", seen[1].headers.at("content-length"));
    EXPECT_EQ(Client::ClientConfiguration().userAgent, seen[1].headers.at("user-agent"));
}

TEST(RequestRoadTest, RepliesOutsideTwoHundredAndEmptyOrBrokenBodies)
{
    // No retries, so each reply is judged once. Every reply below has a fixture of its own, and
    // each fixture makes its call before the next one puts its transport in place.
    RoadFixture road(0, 0);
    road.http.Reply(Reply(200, ""));
    Client::XmlOutcome empty = road.Call(FormRequest());
    ASSERT_TRUE(empty.IsSuccess());
    // An empty body is not a parse error: the call succeeds with a document whose root is null, so
    // callers must check the root before reading from it.
    EXPECT_TRUE(empty.GetResult().GetPayload().GetRootElement().IsNull());
    EXPECT_EQ(200, static_cast<int>(empty.GetResult().GetResponseCode()));

    RoadFixture noContent(0, 0);
    noContent.http.Reply(Reply(204, ""));
    Client::XmlOutcome outcome204 = noContent.Call(FormRequest());
    ASSERT_TRUE(outcome204.IsSuccess());
    // The outcome says 200 for any success here, so the 204 that was sent cannot be read from it.
    EXPECT_EQ(200, static_cast<int>(outcome204.GetResult().GetResponseCode()));

    RoadFixture redirect(0, 0);
    redirect.http.Reply(Reply(302, "", {{"location", "https://elsewhere/"}}));
    Client::XmlOutcome outcome302 = redirect.Call(FormRequest());
    // A redirect is not followed. It counts as a failure that keeps its status, and the fixed
    // message stands in for the missing body.
    ASSERT_FALSE(outcome302.IsSuccess());
    EXPECT_EQ("No response body.", outcome302.GetError().GetMessage());
    EXPECT_EQ(302, static_cast<int>(outcome302.GetError().GetResponseCode()));

    RoadFixture broken(0, 0);
    broken.http.Reply(Reply(200, "<unclosed>"));
    Client::XmlOutcome parse = broken.Call(FormRequest());
    ASSERT_FALSE(parse.IsSuccess());
    // The status was 200 but the document cannot be read, so the call fails after all. The error
    // is not retryable, which keeps a request the server may have carried out from being sent
    // again.
    EXPECT_EQ(CoreErrors::UNKNOWN, parse.GetError().GetErrorType());
    EXPECT_EQ("Xml Parse Error", parse.GetError().GetExceptionName());
    EXPECT_FALSE(parse.GetError().ShouldRetry());

    RoadFixture emptyError(0, 0);
    emptyError.http.Reply(Reply(503, ""));
    Client::XmlOutcome unavailable = emptyError.Call(FormRequest());
    ASSERT_FALSE(unavailable.IsSuccess());
    // An empty body skips the lookup by status, so the type is UNKNOWN where a 503 with unreadable
    // text gives SERVICE_UNAVAILABLE. The retry answer still follows the status.
    EXPECT_EQ(CoreErrors::UNKNOWN, unavailable.GetError().GetErrorType());
    EXPECT_TRUE(unavailable.GetError().ShouldRetry());
}

TEST(RequestRoadTest, NoResponseIsARetryableNetworkError)
{
    RoadFixture road(2, 0);
    KivTest::FakeReply none;
    // Stands for a connection that yields no response at all, as opposed to one that answers with
    // an error status.
    none.noResponse = true;
    road.http.Reply(none);
    Client::XmlOutcome outcome = road.Call(FormRequest());
    ASSERT_FALSE(outcome.IsSuccess());
    EXPECT_EQ(CoreErrors::NETWORK_CONNECTION, outcome.GetError().GetErrorType());
    EXPECT_EQ("Unable to connect to endpoint", outcome.GetError().GetMessage());
    EXPECT_TRUE(outcome.GetError().ShouldRetry());
    // Attempts without an answer count as well: one first attempt and two retries.
    EXPECT_EQ(3u, road.http.Seen().size());
}

TEST(RequestRoadTest, ARefusedSignatureSendsNothing)
{
    // The ten retries stay allowed, so the call ends because a signing failure is not retryable.
    RoadFixture road(10, 0, std::make_shared<RefusingSigner>());
    // This reply would let the call succeed, so a request that slipped through would show in the
    // outcome as well as in the list of requests.
    road.http.Reply(Reply(200, "<Ok/>"));
    Client::XmlOutcome outcome = road.Call(FormRequest());
    ASSERT_FALSE(outcome.IsSuccess());
    EXPECT_EQ(CoreErrors::CLIENT_SIGNING_FAILURE, outcome.GetError().GetErrorType());
    EXPECT_EQ("SDK failed to sign the request", outcome.GetError().GetMessage());
    EXPECT_FALSE(outcome.GetError().ShouldRetry());
    EXPECT_TRUE(road.http.Seen().empty());
}

TEST(RequestRoadTest, TurningProcessingOffEndsTheWaitAndTheCall)
{
    // The first retry waits 0, the second 2 x 20000 ms = 40 seconds. That second wait is the one
    // to be interrupted.
    RoadFixture road(10, 20000);
    road.http.Reply(Reply(503, KivTest::ErrorXml("Throttling", "slow")));
    KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Trace);
    // The 300 ms give the first two attempts time to finish, so the switch falls into the long
    // wait. The thread uses the road by reference and is joined before the road goes out of scope.
    std::thread stopper(
        [&road]()
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            road.client->DisableRequestProcessing();
        });
    const auto start = std::chrono::steady_clock::now();
    Client::XmlOutcome outcome = road.Call(FormRequest());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_FALSE(outcome.IsSuccess());
    // Ten seconds is well below the 40 second wait, so passing means that the wait was cut short
    // and not sat out.
    EXPECT_LT(elapsed, std::chrono::seconds(10));
    // Ending the wait does not end the call at that point: a third request still reaches the
    // transport. After it the call stops, although the strategy would allow ten retries.
    EXPECT_EQ(3u, road.http.Seen().size());
    EXPECT_EQ(1u, capture.log->Messages("Request was cancelled externally.").size());
}
