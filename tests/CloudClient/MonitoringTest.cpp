// Client-side monitoring: where the default monitor's settings come from, and
// the datagrams it sends to a loopback agent for the calls of a real client.

#include "CloudClient/core/auth/KIVCredentials.h"
#include "CloudClient/core/monitoring/DefaultMonitoring.h"
#include "CloudClient/core/monitoring/MonitoringInterface.h"
#include "CloudClient/core/utils/Json.h"
#include "CloudClient/sts/STSClient.h"

#include "CloudTestSupport.h"
#include "FakeHttp.h"
#include "TestSupport.h"

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Kiv;
using KivTest::ScopedEnv;

namespace
{
    /// A UDP socket on a free loopback port, standing in for the monitoring agent.
    class LoopbackAgent
    {
    public:
        LoopbackAgent()
        {
            // A UDP socket keeps message boundaries, so one receive corresponds to one document
            // sent by the monitor.
            m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // Port 0 lets the system choose a free port, and getsockname below reads back which
            // one it chose. A fixed number could collide with another process.
            address.sin_port = 0;
            if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            {
                // Marks the running test as failed and leaves the port at 0, since a constructor
                // has no result to return.
                ADD_FAILURE() << "no loopback UDP socket";
                return;
            }
            socklen_t length = sizeof address;
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
            // The socket address holds the port in network byte order.
            m_port = ntohs(address.sin_port);
        }
        ~LoopbackAgent()
        {
            // The descriptor is still negative if the socket could not be created, and then there
            // is nothing to close.
            if (m_fd >= 0)
            {
                ::close(m_fd);
            }
        }
        // A copy would close the same descriptor a second time.
        LoopbackAgent(const LoopbackAgent&) = delete;
        LoopbackAgent& operator=(const LoopbackAgent&) = delete;

        // Returned as text because it goes into an environment variable.
        std::string Port() const { return std::to_string(m_port); }

        /// Every datagram that has arrived; sends are done before the call returns,
        /// so a short wait for the first one is enough.
        std::vector<std::string> Received(int in_firstWaitMs = 2000)
        {
            std::vector<std::string> found;
            int wait = in_firstWaitMs;
            for (;;)
            {
                // A timeout gives 0 and an error gives -1; either one ends the collection with
                // what has arrived so far.
                pollfd ready{m_fd, POLLIN, 0};
                if (::poll(&ready, 1, wait) != 1)
                {
                    return found;
                }
                // Larger than the biggest UDP payload over IPv4, 65507 bytes, so a datagram is not
                // cut off.
                char buffer[65536];
                ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
                if (got < 0)
                {
                    return found;
                }
                found.emplace_back(buffer, static_cast<std::size_t>(got));
                // After the first datagram the others should already be queued, so 50 ms of
                // silence ends the loop instead of another full wait.
                wait = 50;
            }
        }

    private:
        int m_fd = -1;
        std::uint16_t m_port = 0;
    };

    /// A home directory of its own, with an optional "~/.kiv/config".
    struct ScopedHome
    {
        explicit ScopedHome(const std::string& in_config = std::string()) : env("HOME", dir.Path().c_str())
        {
            // An empty text leaves out the directory as well, which gives the case of a home
            // without a config file.
            if (!in_config.empty())
            {
                ::mkdir((dir.Path() + "/.kiv").c_str(), 0700);
                // The temporary stream is closed at the end of this statement, so the file is
                // complete before a monitor reads it.
                std::ofstream(dir.Path() + "/.kiv/config") << in_config;
            }
        }
        // Must stay declared before env, whose initializer uses the directory's path. Destruction
        // runs in reverse, so env ends before the directory goes.
        KadroTest::TempDir dir;
        ScopedEnv env;
    };

    /// The process monitor list as start-up builds it, for the scope.
    struct ScopedMonitorList
    {
        explicit ScopedMonitorList(const std::vector<Monitoring::MonitoringFactoryCreateFunction>& in_factories = {})
        {
            // InitMonitoring keeps a list that already exists, so an earlier one has to be removed
            // for the given factories and the current settings to take effect.
            Monitoring::CleanupMonitoring();
            Monitoring::InitMonitoring(in_factories);
        }
        ~ScopedMonitorList() { Monitoring::CleanupMonitoring(); }
    };

    // Only its address matters, as a context that a test can recognize; the value is not used.
    int s_marker = 0;

    /// A supplied monitor whose context is a fixed marker.
    class MarkerMonitor : public Monitoring::MonitoringInterface
    {
    public:
        void* OnRequestStarted(const std::string&, const std::string&,
                               const std::shared_ptr<const Http::HttpRequest>&) const override
        {
            return &s_marker;
        }
        void OnRequestSucceeded(const std::string&, const std::string&, const std::shared_ptr<const Http::HttpRequest>&,
                                const Client::HttpResponseOutcome&, const Monitoring::CoreMetricsCollection&,
                                void*) const override
        {
        }
        void OnRequestFailed(const std::string&, const std::string&, const std::shared_ptr<const Http::HttpRequest>&,
                             const Client::HttpResponseOutcome&, const Monitoring::CoreMetricsCollection&,
                             void*) const override
        {
        }
        void OnRequestRetry(const std::string&, const std::string&, const std::shared_ptr<const Http::HttpRequest>&,
                            void*) const override
        {
        }
        // The context points to a static object, so there is nothing to free when the call ends.
        void OnFinish(const std::string&, const std::string&, const std::shared_ptr<const Http::HttpRequest>&,
                      void*) const override
        {
        }
    };

    class MarkerFactory : public Monitoring::MonitoringFactory
    {
    public:
        std::unique_ptr<Monitoring::MonitoringInterface> CreateMonitoringInstance() const override
        {
            return std::unique_ptr<Monitoring::MonitoringInterface>(new MarkerMonitor());
        }
    };

    // Builds a monitor from the config file and environment as they are at this moment, or returns
    // null when monitoring is not enabled. Tests therefore set both up first.
    std::unique_ptr<Monitoring::MonitoringInterface> DefaultMonitor()
    {
        return Monitoring::DefaultMonitoringFactory().CreateMonitoringInstance();
    }
}

TEST(DefaultMonitoringTest, SettingsComeFromTheConfigFileThenTheEnvironment)
{
    // The environment overrides the file key by key: "false" switches off what the file enabled,
    // and port 31007 replaces 31005 while the client id still comes from the file. "TRUE" counts
    // as true whatever its case, but "yes" does not. Without a port the default is 31000. In the
    // row with two profiles, b supplies the port and a the enabling, because b does not mention
    // it. The expected port and id are compared only where exists is true.
    const struct
    {
        const char* config;
        const char* enabled;  ///< KIV_CSM_ENABLED, null for unset
        const char* port;     ///< KIV_CSM_PORT
        const char* clientId; ///< KIV_CSM_CLIENT_ID
        bool exists;
        std::uint16_t expectedPort;
        const char* expectedClientId;
    } cases[] = {
        {"", nullptr, nullptr, nullptr, false, 0, ""},
        {"", "TRUE", nullptr, nullptr, true, 31000, ""},
        {"", "yes", nullptr, nullptr, false, 0, ""},
        {"[profile a]\ncsm_enabled = true\n", "false", nullptr, nullptr, false, 0, ""},
        {"[profile a]\ncsm_enabled = True\ncsm_port = 31005\ncsm_client_id = app-1\n", nullptr, "31007", nullptr, true,
         31007, "app-1"},
        // A later profile (by name) overrides an earlier one.
        {"[profile b]\ncsm_port = 31009\n[profile a]\ncsm_enabled = true\ncsm_port = 31005\n", nullptr, nullptr,
         "env-id", true, 31009, "env-id"},
        // Reading takes a section with or without the word "profile".
        {"[a]\ncsm_enabled = true\n", nullptr, nullptr, nullptr, true, 31000, ""},
    };
    for (const auto& c : cases)
    {
        // A null variable cannot be appended to a string, so an unset one is shown as a dash.
        SCOPED_TRACE(std::string(c.config) + " / " + (c.enabled ? c.enabled : "-"));
        ScopedHome home(c.config);
        ScopedEnv enabled("KIV_CSM_ENABLED", c.enabled);
        ScopedEnv port("KIV_CSM_PORT", c.port);
        ScopedEnv clientId("KIV_CSM_CLIENT_ID", c.clientId);
        auto monitor = DefaultMonitor();
        ASSERT_EQ(c.exists, monitor != nullptr);
        if (monitor)
        {
            // The factory returns the general interface, and the port and client id are only
            // reachable through the concrete class.
            auto* monitoring = dynamic_cast<Monitoring::DefaultMonitoring*>(monitor.get());
            ASSERT_NE(nullptr, monitoring);
            EXPECT_EQ(c.expectedPort, monitoring->GetPort());
            EXPECT_EQ(c.expectedClientId, monitoring->GetClientId());
        }
    }
}

TEST(DefaultMonitoringTest, WithoutSettingsTheListIsEmptyAndSuppliedMonitorsComeFirst)
{
    // Keeps the config file of whoever runs the tests from enabling the default monitor.
    ScopedHome home;
    ScopedEnv enabled("KIV_CSM_ENABLED", nullptr);
    {
        ScopedMonitorList list;
        // Initialized does not mean that a monitor exists: the list is there but empty, so
        // starting a call yields no contexts.
        EXPECT_TRUE(Monitoring::IsMonitoringInitialized());
        EXPECT_TRUE(Monitoring::OnRequestStarted("S", "R", nullptr).empty());
    }
    EXPECT_FALSE(Monitoring::IsMonitoringInitialized());

    // A factory that yields nothing adds nothing; the default monitor comes last.
    LoopbackAgent agent;
    // The variables must be set before the list is built, because the default monitor takes its
    // settings when it is created.
    ScopedEnv on("KIV_CSM_ENABLED", "true");
    ScopedEnv port("KIV_CSM_PORT", agent.Port().c_str());
    ScopedMonitorList list({[]() { return std::unique_ptr<Monitoring::MonitoringFactory>(); },
                            []() { return std::unique_ptr<Monitoring::MonitoringFactory>(new MarkerFactory()); }});
    // A second start-up keeps the list it found.
    Monitoring::InitMonitoring({});
    // The contexts are the monitor's; finishing them frees them and sends a call document.
    auto contexts = Monitoring::OnRequestStarted("S", "R", nullptr);
    // The empty factory contributes nothing, so the marker's context and the default monitor's are
    // the only two, in list order. OnFinish gets the same vector back so that each monitor
    // receives its own context.
    ASSERT_EQ(2u, contexts.size());
    EXPECT_EQ(&s_marker, contexts[0]);
    Monitoring::OnFinish("S", "R", nullptr, contexts);
    auto received = agent.Received();
    // The marker monitor sends nothing, so the one datagram comes from the default monitor.
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ("ApiCall", Utils::Json::JsonView(Utils::Json::JsonValue(received[0])).GetString("Type"));
}

/// A token-service client over the scripted transport, monitored by the
/// default monitor that sends to a loopback agent.
class MonitoredCallTest : public ::testing::Test
{
protected:
    MonitoredCallTest() :
        m_enabled("KIV_CSM_ENABLED", "true"), m_port("KIV_CSM_PORT", m_agent.Port().c_str()),
        m_clientId("KIV_CSM_CLIENT_ID", "odbc-test")
    {
    }

    // The default token is a recognizable text, so that Documents can check that it does not
    // appear in what was sent.
    STS::AssumeRoleOutcome Call(const std::string& in_sessionToken = "session-token-value")
    {
        Client::ClientConfiguration config;
        // Ten retries are allowed, so a call that keeps failing in a retryable way makes 1 + 10 =
        // 11 attempts.
        config.retryStrategy = std::make_shared<Client::DefaultRetryStrategy>(10, 0);
        STS::STSClient client(
            std::make_shared<Auth::SimpleKIVCredentialsProvider>("AKIDMONITOR", "secret-key-value", in_sessionToken),
            config);
        STS::Model::AssumeRoleRequest request;
        request.SetRoleZid("zid:role");
        return client.AssumeRole(request);
    }

    /// The datagrams as parsed documents; every one must be compact JSON.
    std::vector<Utils::Json::JsonValue> Documents()
    {
        std::vector<Utils::Json::JsonValue> documents;
        // Receiving drains the socket, so another use of Documents returns only what was sent
        // after this one.
        for (const std::string& text : m_agent.Received())
        {
            // No secret leaves the process, under any key.
            EXPECT_EQ(std::string::npos, text.find("secret-key-value")) << text;
            EXPECT_EQ(std::string::npos, text.find("session-token-value")) << text;
            documents.emplace_back(text);
            EXPECT_TRUE(documents.back().WasParseSuccessful()) << text;
            // Writing the parsed document back must give the same bytes, which would fail on extra
            // white space.
            EXPECT_EQ(text, Utils::Json::JsonView(documents.back()).WriteCompact());
        }
        return documents;
    }

    // The declaration order matters. The agent must be bound before m_port can take its port, and
    // the list comes last because building it creates the monitor from the home directory and the
    // variables above. Destruction runs backwards, so the monitors go before the settings and the
    // socket.
    ScopedHome m_home;
    LoopbackAgent m_agent;
    ScopedEnv m_enabled;
    ScopedEnv m_port;
    ScopedEnv m_clientId;
    KivTest::ScopedFakeHttp m_http;
    ScopedMonitorList m_list;
};

TEST_F(MonitoredCallTest, ACallThatSucceedsAtOnceSendsOneAttemptAndOneCall)
{
    m_http.Reply(KivTest::Reply(200,
                                "<AssumeRoleResponse><AssumeRoleResult/><ResponseMetadata><RequestId>r</RequestId>"
                                "</ResponseMetadata></AssumeRoleResponse>",
                                {{"x-vqr-request-id", "rid-7"}}));
    // Taken before the call as a lower bound, since the exact time of the attempt cannot be known.
    const std::int64_t before = Utils::DateTime::Now().Millis();
    ASSERT_TRUE(Call().IsSuccess());
    auto documents = Documents();
    // The document of the attempt comes first and the one that sums up the call follows.
    ASSERT_EQ(2u, documents.size());

    Utils::Json::JsonView attempt(documents[0]);
    EXPECT_EQ("ApiCallAttempt", attempt.GetString("Type"));
    EXPECT_EQ("STS", attempt.GetString("Service"));
    EXPECT_EQ("AssumeRole", attempt.GetString("Api"));
    EXPECT_EQ("odbc-test", attempt.GetString("ClientId"));
    EXPECT_LE(before, attempt.GetInt64("Timestamp"));
    EXPECT_EQ(1, attempt.GetInt64("Version"));
    EXPECT_EQ(Client::ClientConfiguration().userAgent, attempt.GetString("UserAgent"));
    EXPECT_EQ("sts.us-east-1.velmarkiv.com", attempt.GetString("Fqdn"));
    EXPECT_TRUE(attempt.ValueExists("AttemptLatency"));
    EXPECT_EQ("us-east-1", attempt.GetString("Region"));
    EXPECT_EQ("AKIDMONITOR", attempt.GetString("AccessKey"));
    // The call did use a session token, yet the key must be missing altogether and not merely
    // empty.
    EXPECT_FALSE(attempt.ValueExists("SessionToken"));
    EXPECT_EQ("rid-7", attempt.GetString("XVqrRequestId"));
    // The scripted reply carries only the request id header, and values that are not available are
    // left out of the document.
    EXPECT_FALSE(attempt.ValueExists("XVqrId2"));
    EXPECT_FALSE(attempt.ValueExists("KivException"));
    EXPECT_FALSE(attempt.ValueExists("SdkExceptionMessage"));
    EXPECT_EQ(200, attempt.GetInt64("HttpStatusCode"));

    Utils::Json::JsonView call(documents[1]);
    EXPECT_EQ("ApiCall", call.GetString("Type"));
    EXPECT_EQ("AssumeRole", call.GetString("Api"));
    EXPECT_EQ(1, call.GetInt64("AttemptCount"));
    // The flag is sent as a number: 0 here, and 1 once the retries are used up.
    EXPECT_EQ(0, call.GetInt64("MaxRetriesExceeded"));
    EXPECT_EQ(200, call.GetInt64("FinalHttpStatusCode"));
    EXPECT_EQ(attempt.GetString("UserAgent"), call.GetString("UserAgent"));
    EXPECT_FALSE(call.ValueExists("SessionToken"));
}

TEST_F(MonitoredCallTest, RetriesToTheEndAndAnErrorNotRetriedAreCounted)
{
    const std::string longMessage(600, 'm');
    // A 503 with "Throttling" is retried until the limit, giving 11 attempts and the flag 1. A 400
    // with "ValidationError" is not retried, so it stops after 1 attempt with the flag 0, because
    // no retries were used up.
    const struct
    {
        KivTest::FakeReply reply;
        std::size_t attempts;
        int maxRetriesExceeded;
        const char* exception;
    } cases[] = {
        {KivTest::Reply(503, KivTest::ErrorXml("Throttling", longMessage)), 11, 1, "Throttling"},
        {KivTest::Reply(400, KivTest::ErrorXml("ValidationError", "bad")), 1, 0, "ValidationError"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.exception);
        {
            // One scripted reply serves all eleven attempts of a call, so the previous case's
            // reply has to be removed before the next is added. The lock guards the list, which
            // the transport shares.
            std::lock_guard<std::mutex> lock(m_http.script->mutex);
            m_http.script->replies.clear();
        }
        m_http.Reply(c.reply);
        ASSERT_FALSE(Call().IsSuccess());
        auto documents = Documents();
        // One document per attempt and one more for the call as a whole.
        ASSERT_EQ(c.attempts + 1, documents.size());
        for (std::size_t i = 0; i < c.attempts; ++i)
        {
            Utils::Json::JsonView attempt(documents[i]);
            EXPECT_EQ("ApiCallAttempt", attempt.GetString("Type"));
            EXPECT_EQ(c.exception, attempt.GetString("KivException"));
            EXPECT_EQ(c.reply.code, attempt.GetInt64("HttpStatusCode"));
            // An error reported by the service goes under the exception keys; the SDK message is
            // for failures without a reply.
            EXPECT_FALSE(attempt.ValueExists("SdkExceptionMessage"));
        }
        Utils::Json::JsonView call(documents[c.attempts]);
        EXPECT_EQ("ApiCall", call.GetString("Type"));
        // The cast avoids comparing an unsigned count with the signed value from the document.
        EXPECT_EQ(static_cast<std::int64_t>(c.attempts), call.GetInt64("AttemptCount"));
        EXPECT_EQ(c.maxRetriesExceeded, call.GetInt64("MaxRetriesExceeded"));
        // The keys beginning with "Final" repeat the outcome of the last attempt.
        EXPECT_EQ(c.exception, call.GetString("FinalKivException"));
        EXPECT_EQ(c.reply.code, call.GetInt64("FinalHttpStatusCode"));
    }
    // The 600-character message went out cut to its first 512.
    m_http.script->replies.clear();
    // A 400 is not retried, which leaves two documents to check: the attempt and the call, each
    // with its own key for the message.
    m_http.Reply(KivTest::Reply(400, KivTest::ErrorXml("ValidationError", longMessage)));
    ASSERT_FALSE(Call().IsSuccess());
    auto documents = Documents();
    ASSERT_EQ(2u, documents.size());
    EXPECT_EQ(std::string(512, 'm'), Utils::Json::JsonView(documents[0]).GetString("KivExceptionMessage"));
    EXPECT_EQ(std::string(512, 'm'), Utils::Json::JsonView(documents[1]).GetString("FinalKivExceptionMessage"));
}

TEST_F(MonitoredCallTest, NoReplyAtAllIsAnSdkMessageWithoutAStatus)
{
    KivTest::FakeReply none;
    // Makes the transport fail without a response, so there is neither a service error nor a
    // status to report.
    none.noResponse = true;
    m_http.Reply(none);
    ASSERT_FALSE(Call("").IsSuccess());
    auto documents = Documents();
    // A missing response is retried like throttling: 11 attempts plus the call document make 12.
    ASSERT_EQ(12u, documents.size());
    Utils::Json::JsonView attempt(documents[0]);
    EXPECT_FALSE(attempt.ValueExists("KivException"));
    EXPECT_FALSE(attempt.GetString("SdkExceptionMessage").empty());
    // The status reads as -1 when no response arrived.
    EXPECT_EQ(-1, attempt.GetInt64("HttpStatusCode"));
    // The attempts take indexes 0 to 10, so 11 is the call document.
    EXPECT_EQ(1, Utils::Json::JsonView(documents[11]).GetInt64("MaxRetriesExceeded"));
}
