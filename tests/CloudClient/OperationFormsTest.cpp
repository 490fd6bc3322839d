// The Callable and Async forms both service clients share: a future always
// becomes ready and a handler is called exactly once, whatever the executor
// does with the task, and a client waits for its tasks before it goes.

#include "CloudClient/core/auth/KIVCredentials.h"
#include "CloudClient/sts/STSClient.h"
#include "CloudClient/talvenor/TalvenorClient.h"

#include "CloudTestSupport.h"
#include "FakeHttp.h"
#include "TestExecutors.h"

#include <atomic>
#include <chrono>
#include <future>

using namespace Kiv;

namespace
{
    // Builds a configuration for one client whose tasks go to in_executor. The null pointer is
    // passed on as it is, since a client without an executor is one of the cases under test.
    Client::ClientConfiguration FormsConfig(const std::shared_ptr<Utils::Threading::Executor>& in_executor)
    {
        Client::ClientConfiguration config;
        config.region = "eu-west-1";
        config.endpointOverride = "https://service.example";
        // Zero retries mean one operation makes at most one request, so the number of requests
        // seen equals the number of operations that reached the transport.
        config.retryStrategy = std::make_shared<Client::DefaultRetryStrategy>(0, 1);
        // Assigned even when null: a new configuration comes with an executor of its own, which
        // would otherwise run the task and hide the case.
        config.executor = in_executor;
        return config;
    }

    std::shared_ptr<Auth::KIVCredentialsProvider> FormsKeys()
    {
        return std::make_shared<Auth::SimpleKIVCredentialsProvider>(
            Auth::KIVCredentials("AKIDFORMS", "forms-secret", "forms-token"));
    }

    /// The token service's AssumeRoleWithSAML.
    struct StsForms
    {
        using Client = STS::STSClient;
        using Request = STS::Model::AssumeRoleWithSAMLRequest;
        using Outcome = STS::AssumeRoleWithSAMLOutcome;
        using Handler = STS::AssumeRoleWithSAMLOperation::Handler;

        // Carries just the one field that Answer reads back, so a matching text shows that the
        // reply was parsed into the outcome.
        static const char* Reply()
        {
            return "<AssumeRoleWithSAMLResponse><AssumeRoleWithSAMLResult><Credentials>"
                   "<AccessKeyId>ASIAFORMS</AccessKeyId></Credentials></AssumeRoleWithSAMLResult>"
                   "</AssumeRoleWithSAMLResponse>";
        }
        static std::future<Outcome> Callable(const Client& in_client, const Request& in_request)
        {
            return in_client.AssumeRoleWithSAMLCallable(in_request);
        }
        static void Async(const Client& in_client, const Request& in_request, const Handler& in_handler,
                          const std::shared_ptr<const Kiv::Client::AsyncCallerContext>& in_context)
        {
            in_client.AssumeRoleWithSAMLAsync(in_request, in_handler, in_context);
        }
        static std::string Answer(const Outcome& in_outcome)
        {
            return in_outcome.GetResult().GetCredentials().GetAccessKeyId();
        }
        static const char* Expected() { return "ASIAFORMS"; }
        // The two services have different error enumerations. The plain number lets one test body
        // compare either of them with a CoreErrors value.
        static int Failure(const Outcome& in_outcome) { return static_cast<int>(in_outcome.GetError().GetErrorType()); }
    };

    /// The management API's GetClusterCredentials.
    struct TalvenorForms
    {
        using Client = Talvenor::TalvenorClient;
        using Request = Talvenor::Model::GetClusterCredentialsRequest;
        using Outcome = Talvenor::GetClusterCredentialsOutcome;
        using Handler = Talvenor::GetClusterCredentialsResponseReceivedHandler;

        static const char* Reply()
        {
            return "<GetClusterCredentialsResponse><GetClusterCredentialsResult><DbUser>formsuser</DbUser>"
                   "</GetClusterCredentialsResult></GetClusterCredentialsResponse>";
        }
        static std::future<Outcome> Callable(const Client& in_client, const Request& in_request)
        {
            return in_client.GetClusterCredentialsCallable(in_request);
        }
        static void Async(const Client& in_client, const Request& in_request, const Handler& in_handler,
                          const std::shared_ptr<const Kiv::Client::AsyncCallerContext>& in_context)
        {
            in_client.GetClusterCredentialsAsync(in_request, in_handler, in_context);
        }
        static std::string Answer(const Outcome& in_outcome) { return in_outcome.GetResult().GetDbUser(); }
        static const char* Expected() { return "formsuser"; }
        static int Failure(const Outcome& in_outcome) { return static_cast<int>(in_outcome.GetError().GetErrorType()); }
    };

    // Empty, because all differences between the services sit in the Forms structs. Each typed
    // test runs once per struct in BothClients. A further client needs a struct with the same four
    // aliases and the same static functions.
    template <typename Forms>
    class OperationFormsTest : public ::testing::Test
    {
    };

    using BothClients = ::testing::Types<StsForms, TalvenorForms>;
}

TYPED_TEST_SUITE(OperationFormsTest, BothClients);

// Whatever stops the task from running, both forms must report INTERNAL_FAILURE themselves, and do
// so before the call returns.
TYPED_TEST(OperationFormsTest, AnExecutorThatRunsNoTaskStillGivesOneFailedOutcome)
{
    using Forms = TypeParam;
    KivTest::ScopedFakeHttp http;
    // A reply that would succeed is scripted, so a failed outcome can come only from the executor
    // and not from the transport.
    http.Reply(KivTest::Reply(200, Forms::Reply()));
    const struct
    {
        const char* name;
        std::shared_ptr<Utils::Threading::Executor> executor;
    } cases[] = {
        {"no executor", nullptr},
        {"refusing executor", std::make_shared<KivTest::RefusingExecutor>()},
        {"executor that drops the task", std::make_shared<KivTest::DroppingExecutor>()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        typename Forms::Client client(FormsKeys(), FormsConfig(c.executor));
        std::future<typename Forms::Outcome> future = Forms::Callable(client, typename Forms::Request());
        // A zero wait asks whether the future is ready now. The assertion also guards the get()
        // below, which would block for good on a promise that nobody fulfils.
        ASSERT_EQ(std::future_status::ready, future.wait_for(std::chrono::seconds(0)));
        const typename Forms::Outcome outcome = future.get();
        ASSERT_FALSE(outcome.IsSuccess());
        EXPECT_EQ(static_cast<int>(Client::CoreErrors::INTERNAL_FAILURE), Forms::Failure(outcome));

        // A plain int is enough here: the count is read straight after Async returns, so the
        // handler must have run by then.
        int calls = 0;
        const auto context = std::make_shared<Client::AsyncCallerContext>("ctx");
        Forms::Async(
            client, typename Forms::Request(),
            [&calls, &context, &client](const typename Forms::Client* in_client, const typename Forms::Request&,
                                        const typename Forms::Outcome& in_outcome,
                                        const std::shared_ptr<const Client::AsyncCallerContext>& in_context)
            {
                ++calls;
                // The handler gets the address of the client the call was made on and the caller's
                // own context pointer, also on failure.
                EXPECT_EQ(&client, in_client);
                EXPECT_FALSE(in_outcome.IsSuccess());
                EXPECT_EQ(context, in_context);
            },
            context);
        // Checks both directions: zero would be a lost handler, two a handler called by the
        // refusal and again by the task.
        EXPECT_EQ(1, calls);
    }
    // Three cases with two calls each, and none of the six may reach the transport.
    EXPECT_TRUE(http.Seen().empty());
}

// Leaves the client's scope while tasks are pending, then reads the results without any waiting of
// its own.
TYPED_TEST(OperationFormsTest, TheClientWaitsForItsTasksAndAnEmptyHandlerSendsNothing)
{
    using Forms = TypeParam;
    KivTest::ScopedFakeHttp http;
    // One scripted reply is enough for both requests, as the fake gives the last reply again.
    http.Reply(KivTest::Reply(200, Forms::Reply()));
    auto executor = std::make_shared<KivTest::SlowExecutor>();
    // These three live outside the block because they are read after the client is gone, and the
    // handler writes to two of them by reference.
    std::future<typename Forms::Outcome> future;
    std::atomic<int> calls{0};
    std::string answer;
    {
        typename Forms::Client client(FormsKeys(), FormsConfig(executor));
        future = Forms::Callable(client, typename Forms::Request());
        // With an empty handler nobody could receive the outcome, so this call must not add to the
        // request count below.
        Forms::Async(client, typename Forms::Request(), typename Forms::Handler(), nullptr);
        Forms::Async(
            client, typename Forms::Request(),
            [&calls, &answer](const typename Forms::Client*, const typename Forms::Request&,
                              const typename Forms::Outcome& in_outcome,
                              const std::shared_ptr<const Client::AsyncCallerContext>&)
            {
                // The answer is stored before the count goes up, so a count of one means the text
                // is complete.
                answer = Forms::Answer(in_outcome);
                ++calls;
            },
            nullptr);
        // The client goes while its tasks still wait in the executor.
    }
    // Nothing waits here on purpose. If the client's destructor returned early, the count could
    // still be 0 and the handler would later write to dead locals.
    EXPECT_EQ(1, calls.load());
    EXPECT_EQ(Forms::Expected(), answer);
    ASSERT_EQ(std::future_status::ready, future.wait_for(std::chrono::seconds(0)));
    EXPECT_EQ(Forms::Expected(), Forms::Answer(future.get()));
    // One request from the Callable form and one from the Async call with a handler; a third would
    // come from the empty handler.
    EXPECT_EQ(2u, http.Seen().size());
}
