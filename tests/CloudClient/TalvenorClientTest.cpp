// The management API client: its endpoint rule, the operation frame on the wire
// (path, method, signature, body), the two operations the driver's sign-in reads,
// the service's error names, and the Callable and Async forms with their tasks.

#include "CloudClient/talvenor/TalvenorClient.h"
#include "CloudClient/core/auth/KIVCredentials.h"
#include "CloudClient/core/utils/HashingUtils.h"
#include "CloudClient/talvenor/TalvenorErrors.h"

#include "CloudTestSupport.h"
#include "FakeHttp.h"
#include "TestExecutors.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace Kiv;
using namespace Kiv::Talvenor;
using namespace Kiv::Talvenor::Model;

namespace
{
    // The keys include a session token, so signed requests must also carry the security token
    // header.
    std::shared_ptr<Auth::KIVCredentialsProvider> StaticKeys()
    {
        return std::make_shared<Auth::SimpleKIVCredentialsProvider>(
            Auth::KIVCredentials("AKIDMGMT", "mgmt-secret", "mgmt-token"));
    }

    // The override replaces the address only; the region still goes into the signature, where it
    // is checked as eu-west-1. An empty argument removes the override, and the endpoint then comes
    // from the region.
    Client::ClientConfiguration Config(const std::string& in_endpoint = "https://mgmt.example")
    {
        Client::ClientConfiguration config;
        config.region = "eu-west-1";
        config.endpointOverride = in_endpoint;
        // No retries: an error is final at once, and the number of requests seen equals the number
        // of calls that were sent.
        config.retryStrategy = std::make_shared<Client::DefaultRetryStrategy>(0, 1);
        return config;
    }

    // Blanks surround the user and the request id to show that they are trimmed, and the password
    // contains a slash and a plus sign that must come through undecoded.
    const char* const CREDENTIALS_REPLY =
        "<GetClusterCredentialsResponse><GetClusterCredentialsResult>"
        "<DbUser>  dbuser  </DbUser><DbPassword>pw/with+chars</DbPassword>"
        "<Expiration>2020-01-01T00:00:00Z</Expiration></GetClusterCredentialsResult>"
        "<ResponseMetadata><RequestId> rid-7 </RequestId></ResponseMetadata></GetClusterCredentialsResponse>";
}

TEST(TalvenorClientTest, TheEndpointComesFromTheRegionOrTheOverride)
{
    const struct
    {
        const char* name;
        // The scheme is used when the endpoint is built from the region or when the override has
        // none. An override that starts with a lower-case scheme keeps its own, as the http row
        // shows under an HTTPS setting.
        Http::Scheme scheme;
        const char* region;
        bool dualStack;
        const char* endpointOverride;
        const char* expected;
    } cases[] = {
        {"defaults", Http::Scheme::HTTPS, "us-east-1", false, "", "https://talvenor.us-east-1.velmarkiv.com"},
        {"China north, dual stack, http", Http::Scheme::HTTP, "cn-north-1", true, "",
         "http://talvenor.dualstack.cn-north-1.velmarkiv.com.cn"},
        {"China north-west", Http::Scheme::HTTPS, "cn-northwest-1", false, "",
         "https://talvenor.cn-northwest-1.velmarkiv.com.cn"},
        {"capitals are another region", Http::Scheme::HTTPS, "CN-NORTH-1", false, "",
         "https://talvenor.CN-NORTH-1.velmarkiv.com"},
        {"an empty region is inserted as it is", Http::Scheme::HTTPS, "", false, "", "https://talvenor..velmarkiv.com"},
        {"an override without a scheme", Http::Scheme::HTTPS, "us-east-1", false, "mgmt.example:8443",
         "https://mgmt.example:8443"},
        {"an http override is kept", Http::Scheme::HTTPS, "us-east-1", false, "http://mgmt.example",
         "http://mgmt.example"},
        {"a scheme in capitals is not one", Http::Scheme::HTTP, "us-east-1", false, "HTTPS://mgmt.example",
         "http://HTTPS://mgmt.example"},
        {"an override keeps its path and wins over the region", Http::Scheme::HTTPS, "cn-north-1", true,
         "https://mgmt.example/base", "https://mgmt.example/base"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Client::ClientConfiguration config;
        config.scheme = c.scheme;
        config.region = c.region;
        config.useDualStack = c.dualStack;
        config.endpointOverride = c.endpointOverride;
        TalvenorClient client(StaticKeys(), config);
        // Building the client and reading its endpoint does no checking, so even an empty region
        // gives an address, with two dots in a row. Such an address is refused only when an
        // operation is called.
        EXPECT_EQ(c.expected, client.GetEndpoint());
        EXPECT_STREQ("Talvenor", client.GetServiceClientName());
    }
}

TEST(TalvenorClientTest, EveryOperationPostsItsSignedFormToTheEndpointPathWithASlash)
{
    KivTest::ScopedFakeHttp http;
    // One scripted reply serves both passes of the loop, since the fake goes on answering with the
    // last reply in its queue.
    http.Reply(KivTest::Reply(200, "<RebootClusterResponse/>"));
    for (const char* endpoint : {"https://mgmt.example", "https://mgmt.example/base"})
    {
        SCOPED_TRACE(endpoint);
        TalvenorClient client(StaticKeys(), Config(endpoint));
        RebootClusterRequest request;
        request.SetClusterIdentifier("c 1");
        ASSERT_TRUE(client.RebootCluster(request).IsSuccess());
        // Taken by value, so that the reference to the authorization header below points into an
        // object that lasts through the checks.
        const KivTest::SeenRequest seen = http.Seen().back();
        EXPECT_EQ("POST", seen.method);
        // The slash is appended to the endpoint's own path as well: "/base" becomes "/base/".
        EXPECT_EQ(std::string(endpoint) + "/", seen.uri);
        EXPECT_EQ("Action=RebootCluster&ClusterIdentifier=c%201&Version=2012-12-01", seen.body);
        EXPECT_EQ("2012-12-01", seen.headers.at("x-vqr-api-version"));
        const std::string& authorization = seen.headers.at("authorization");
        EXPECT_EQ(0u, authorization.find("KIV4-HMAC-SHA256 Credential=AKIDMGMT/")) << authorization;
        // The scope combines the configured region with the service's signing name, although the
        // host contains neither of them.
        EXPECT_NE(std::string::npos, authorization.find("/eu-west-1/talvenor/kiv4_request")) << authorization;
        EXPECT_EQ("mgmt-token", seen.headers.at("x-vqr-security-token"));
    }
}

TEST(TalvenorClientTest, AnUnsafeRegionOrEndpointFailsWithoutSending)
{
    KivTest::ScopedFakeHttp http;
    // A success is scripted so that a request that did go out would turn the outcome into a
    // success and be noticed.
    http.Reply(KivTest::Reply(200, ""));
    const struct
    {
        const char* region;
        const char* endpoint;
    } cases[] = {{"us-east-1/../x", ""}, {"", ""}, {"us-east-1", "http://mgmt.example"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.region) + " " + c.endpoint);
        // The first two rows pass an empty endpoint, which clears the helper's default override;
        // otherwise the region under test would have no influence on the address.
        Client::ClientConfiguration config = Config(c.endpoint);
        config.region = c.region;
        TalvenorClient client(StaticKeys(), config);
        const GetClusterCredentialsOutcome outcome = client.GetClusterCredentials(GetClusterCredentialsRequest());
        ASSERT_FALSE(outcome.IsSuccess());
        // The refusal is reported through the outcome like a service error, so callers need no
        // second way of handling it.
        EXPECT_EQ(TalvenorErrors::INVALID_PARAMETER_VALUE, outcome.GetError().GetErrorType());
    }
    EXPECT_TRUE(http.Seen().empty());
}

TEST(TalvenorClientTest, GetClusterCredentialsSendsTheSetMembersAndReadsEitherEnvelope)
{
    KivTest::ScopedFakeHttp http;
    http.Reply(KivTest::Reply(200, CREDENTIALS_REPLY));
    TalvenorClient client(StaticKeys(), Config());

    EXPECT_EQ("Action=GetClusterCredentials&Version=2012-12-01", GetClusterCredentialsRequest().SerializePayload());
    GetClusterCredentialsRequest request;
    request.SetClusterIdentifier("cluster/1");
    // Setting the flag to false still writes "AutoCreate=false". Leaving it unset writes nothing,
    // and the two are different requests to the service.
    request.SetAutoCreate(false);
    // Each call adds one entry instead of replacing the list, and the entries are numbered from 1
    // in the order of the calls.
    request.AddDbGroups("group one");
    request.AddDbGroups("two");
    const GetClusterCredentialsOutcome outcome = client.GetClusterCredentials(request);
    ASSERT_TRUE(outcome.IsSuccess()) << outcome.GetError().GetMessage();
    EXPECT_EQ("Action=GetClusterCredentials&ClusterIdentifier=cluster%2F1&AutoCreate=false&"
              "DbGroups.member.1=group%20one&DbGroups.member.2=two&Version=2012-12-01",
              http.Seen().back().body);
    const GetClusterCredentialsResult& result = outcome.GetResult();
    EXPECT_EQ("dbuser", result.GetDbUser());
    EXPECT_EQ("pw/with+chars", result.GetDbPassword());
    EXPECT_TRUE(result.GetExpiration().WasParseSuccessful());
    // Midnight UTC on 1 January 2020 is 18262 days after the epoch; times 86400000 milliseconds
    // per day this gives 1577836800000.
    EXPECT_EQ(1577836800000, result.GetExpiration().Millis());
    EXPECT_EQ("rid-7", result.GetResponseMetadata().GetRequestId());

    const struct
    {
        const char* name;
        const char* body;
        const char* user;
        // Tells two cases apart that both read as 0 milliseconds: an absent expiration is the
        // valid epoch, while text that cannot be parsed leaves an invalid time.
        bool expirationValid;
    } replies[] = {
        {"the result element as root", "<GetClusterCredentialsResult><DbUser>u</DbUser></GetClusterCredentialsResult>",
         "u", true},
        {"no expiration: the epoch, valid",
         "<R><GetClusterCredentialsResult><DbUser>u</DbUser>"
         "</GetClusterCredentialsResult></R>",
         "u", true},
        {"an expiration that is not ISO 8601",
         "<R><GetClusterCredentialsResult><Expiration>soon</Expiration>"
         "</GetClusterCredentialsResult></R>",
         "", false},
        {"no result element", "<R><Other/></R>", "", true},
        {"an empty body", "", "", true},
    };
    for (const auto& reply : replies)
    {
        SCOPED_TRACE(reply.name);
        http.Reply(KivTest::Reply(200, reply.body));
        // The new reply was added behind the previous one, which is now removed from the front. In
        // this order the queue is never empty, and the next call gets the row's own body.
        http.script->replies.pop_front();
        const GetClusterCredentialsOutcome other = client.GetClusterCredentials(request);
        // A 200 reply without the expected element, or with no body at all, still counts as
        // success. Callers must look at the values and not only at IsSuccess.
        ASSERT_TRUE(other.IsSuccess()) << other.GetError().GetMessage();
        EXPECT_EQ(reply.user, other.GetResult().GetDbUser());
        EXPECT_EQ("", other.GetResult().GetDbPassword());
        EXPECT_EQ(0, other.GetResult().GetExpiration().Millis());
        EXPECT_EQ(reply.expirationValid, other.GetResult().GetExpiration().WasParseSuccessful());
    }
}

TEST(TalvenorClientTest, DescribeClustersGivesTheClustersInDocumentOrder)
{
    KivTest::ScopedFakeHttp http;
    // The three clusters cover a complete endpoint with blanks around its values, no endpoint at
    // all, and an endpoint whose port is not a number.
    http.Reply(KivTest::Reply(
        200, "<DescribeClustersResponse><DescribeClustersResult><Marker>m2</Marker><Clusters>"
             "<Cluster><ClusterIdentifier>first</ClusterIdentifier>"
             "<Endpoint><Address> db.example </Address><Port> 5439 </Port></Endpoint></Cluster>"
             "<Cluster><ClusterIdentifier>second</ClusterIdentifier></Cluster>"
             "<Cluster><ClusterIdentifier>third</ClusterIdentifier><Endpoint><Port>x1</Port></Endpoint></Cluster>"
             "</Clusters></DescribeClustersResult></DescribeClustersResponse>"));
    TalvenorClient client(StaticKeys(), Config());
    DescribeClustersRequest request;
    request.SetClusterIdentifier("first");
    const DescribeClustersOutcome outcome = client.DescribeClusters(request);
    ASSERT_TRUE(outcome.IsSuccess());
    EXPECT_EQ("Action=DescribeClusters&ClusterIdentifier=first&Version=2012-12-01", http.Seen().back().body);
    const std::vector<Cluster>& clusters = outcome.GetResult().GetClusters();
    // An assertion and not an expectation, because the lines below index the vector and must not
    // run when it is shorter.
    ASSERT_EQ(3u, clusters.size());
    // The marker stands before the list in the reply, so fields are found by name and not by
    // position.
    EXPECT_EQ("m2", outcome.GetResult().GetMarker());
    EXPECT_EQ("first", clusters[0].GetClusterIdentifier());
    EXPECT_EQ("db.example", clusters[0].GetEndpoint().GetAddress());
    EXPECT_EQ(5439, clusters[0].GetEndpoint().GetPort());
    EXPECT_EQ("second", clusters[1].GetClusterIdentifier());
    // An absent endpoint can still be read and gives an empty address and port 0, so the flag is
    // what reveals that it was absent.
    EXPECT_FALSE(clusters[1].EndpointHasBeenSet());
    EXPECT_EQ("", clusters[1].GetEndpoint().GetAddress());
    EXPECT_EQ(0, clusters[1].GetEndpoint().GetPort());
    // Here the endpoint element is present, but "x1" has no leading digits and gives the same 0. A
    // port of 0 therefore means that no usable port is known.
    EXPECT_EQ(0, clusters[2].GetEndpoint().GetPort());

    // An empty list and an empty body look the same to the caller: success, no clusters and no
    // marker.
    for (const char* body : {"<DescribeClustersResult><Clusters/></DescribeClustersResult>", ""})
    {
        SCOPED_TRACE(body);
        http.Reply(KivTest::Reply(200, body));
        http.script->replies.pop_front();
        const DescribeClustersOutcome empty = client.DescribeClusters(request);
        ASSERT_TRUE(empty.IsSuccess());
        EXPECT_TRUE(empty.GetResult().GetClusters().empty());
        EXPECT_EQ("", empty.GetResult().GetMarker());
    }
}

TEST(TalvenorClientTest, AFailedCallCarriesTheRuntimesErrorUnchangedBesideADefaultResult)
{
    KivTest::ScopedFakeHttp http;
    // Reply headers are scripted too, because the error has to keep them for the caller, for
    // example to report the request id.
    http.Reply(KivTest::Reply(404, KivTest::ErrorXml("ClusterNotFound", "Cluster c9 not found."),
                              {{"x-vqrn-requestid", "err-9"}}));
    TalvenorClient client(StaticKeys(), Config());
    const DescribeClustersOutcome outcome = client.DescribeClusters(DescribeClustersRequest());
    ASSERT_FALSE(outcome.IsSuccess());
    const auto& error = outcome.GetError();
    EXPECT_EQ(TalvenorErrors::CLUSTER_NOT_FOUND_FAULT, error.GetErrorType());
    // The number is compared besides the enumerator, since the service's errors and the core
    // errors pass through one integer range and a shifted value would collide with another error.
    EXPECT_EQ(137, static_cast<int>(error.GetErrorType()));
    EXPECT_EQ("ClusterNotFound", error.GetExceptionName());
    EXPECT_EQ("Cluster c9 not found.", error.GetMessage());
    EXPECT_EQ(404, static_cast<int>(error.GetResponseCode()));
    EXPECT_EQ("err-9", error.GetResponseHeaders().at("x-vqrn-requestid"));
    EXPECT_FALSE(error.ShouldRetry());
    // GetResult may be called on a failed outcome; it gives a default result and not remains of
    // the reply.
    EXPECT_TRUE(outcome.GetResult().GetClusters().empty());

    http.Reply(KivTest::Reply(400, KivTest::ErrorXml("NoSuchThing", "odd")));
    http.script->replies.pop_front();
    const CreateClusterOutcome unknown = client.CreateCluster(CreateClusterRequest());
    ASSERT_FALSE(unknown.IsSuccess());
    EXPECT_EQ(TalvenorErrors::UNKNOWN, unknown.GetError().GetErrorType());
    EXPECT_EQ("NoSuchThing", unknown.GetError().GetExceptionName());
    // For an unknown name the type says nothing, so the message is rewritten to contain the name
    // together with the service's text. A known name keeps the service's message, as above.
    EXPECT_EQ("Unable to parse ExceptionName: NoSuchThing Message: odd", unknown.GetError().GetMessage());
    EXPECT_FALSE(unknown.GetResult().GetCluster().ClusterIdentifierHasBeenSet());
}

TEST(TalvenorClientTest, AnOperationWithoutAResultDecidesByTheReplyBeingWellFormedAlone)
{
    KivTest::ScopedFakeHttp http;
    TalvenorClient client(StaticKeys(), Config());
    const struct
    {
        const char* body;
        bool success;
    } replies[] = {
        {"<DeleteTagsResponse><ResponseMetadata><RequestId>r</RequestId></ResponseMetadata></DeleteTagsResponse>",
         true},
        {"", true},
        {"<not well formed", false},
    };
    for (const auto& reply : replies)
    {
        SCOPED_TRACE(reply.body);
        http.Reply(KivTest::Reply(200, reply.body));
        // In the first pass the queue holds just the reply added a line earlier, and removing it
        // would leave nothing to answer with. From the second pass on, the front entry belongs to
        // the previous row.
        if (http.script->replies.size() > 1)
        {
            http.script->replies.pop_front();
        }
        // There is no result element to look for, so an empty body passes, and only text that
        // cannot be parsed turns a 200 into a failure.
        const DeleteTagsOutcome outcome = client.DeleteTags(DeleteTagsRequest());
        ASSERT_EQ(reply.success, outcome.IsSuccess());
        if (!reply.success)
        {
            EXPECT_EQ(TalvenorErrors::UNKNOWN, outcome.GetError().GetErrorType());
            EXPECT_EQ("Xml Parse Error", outcome.GetError().GetExceptionName());
            // Sending the operation again could repeat its effect, and the service has already
            // answered with 200, so the parse error is not marked for retry.
            EXPECT_FALSE(outcome.GetError().ShouldRetry());
        }
        // A second operation of the same kind runs against the same reply, which stays in the
        // queue as its last entry, to show that the rule is not peculiar to DeleteTags.
        const ModifyClusterSnapshotScheduleOutcome schedule =
            client.ModifyClusterSnapshotSchedule(ModifyClusterSnapshotScheduleRequest());
        EXPECT_EQ(reply.success, schedule.IsSuccess());
    }
}

TEST(TalvenorErrorsTest, ServiceNamesTakeTheirNumberedCodesAndNothingElseDoes)
{
    const struct
    {
        const char* name;
        // The service's codes begin at 129. 100 stands for an unknown name, and 13 is a core code.
        int code;
        bool retryable;
    } cases[] = {
        {"AccessToSnapshotDenied", 129, false},
        {"ClusterNotFound", 137, false},
        {"QuotaExceeded.ClusterSecurityGroup", 145, false},
        {"IncompatibleOrderableOptions", 163, false},
        {"InvalidSubnet", 184, false},
        {"InvalidVPCNetworkStateFault", 188, false},
        {"InProgressTableRestoreQuotaExceededFault", 189, false},
        {"SubnetAlreadyInUse", 212, false},
        {"JFPInvalidTopic", 218, false},
        {"UnauthorizedOperation", 224, false},
        {"UnsupportedOptionFault", 227, false},
        // Exact names only: "Fault" appended, lower case, another text of the same hash.
        {"ClusterNotFoundFault", 100, false},
        {"clusternotfound", 100, false},
        {"DMusterNotFound", 100, false},
        // Not a service name: the core table answers, with its retry mark.
        {"Throttling", 13, true},
        {"", 100, false},
    };
    Client::TalvenorErrorMarshaller marshaller;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The lookup supplies only the code and the retry mark; the name stays empty at this
        // stage, although the error of a complete failed call does contain it.
        const Client::KIVError<Client::CoreErrors> error = marshaller.FindErrorByName(c.name);
        EXPECT_EQ(c.code, static_cast<int>(error.GetErrorType()));
        EXPECT_EQ(c.retryable, error.ShouldRetry());
        EXPECT_EQ("", error.GetExceptionName());
    }
    // Shows that the row above is a true collision. Only the first two letters differ, and
    // 67*31+108 equals 68*31+77, both 2185, so the equal rest keeps the hashes equal. A lookup by
    // hash alone would report a cluster error for the wrong name.
    EXPECT_EQ(Utils::HashingUtils::HashString("ClusterNotFound"), Utils::HashingUtils::HashString("DMusterNotFound"));
    EXPECT_EQ(100, static_cast<int>(marshaller.FindErrorByName(nullptr).GetErrorType()));
    // The mapper knows the service's names only. The marshaller asks it first and then the core
    // table, which is why the same name gave 13 above and gives 100 here.
    EXPECT_EQ(100, static_cast<int>(TalvenorErrorMapper::GetErrorForName("Throttling").GetErrorType()));
    // The marshaller cuts "ns#Name" and "Name:detail" before asking.
    EXPECT_EQ(137, static_cast<int>(marshaller.Marshall("vqr#ClusterNotFound", "m").GetErrorType()));
    EXPECT_EQ(137, static_cast<int>(marshaller.Marshall("ClusterNotFound:detail", "m").GetErrorType()));
}

namespace
{
    /// A client whose own DescribeClusters answers without the service.
    class LocalClient : public TalvenorClient
    {
    public:
        using TalvenorClient::TalvenorClient;
        // The wait has to happen in this destructor. Once it has finished, the object is only a
        // TalvenorClient, and a task still running would no longer reach the override below. A
        // wait in the base class would come too late.
        ~LocalClient() override { WaitForOutstandingTasks(); }
        // Returns a default result as a success, so a call that ends up here is recognised by the
        // absence of a request.
        DescribeClustersOutcome DescribeClusters(const DescribeClustersRequest& in_request) const override
        {
            DescribeClustersResult result;
            (void)in_request;
            return DescribeClustersOutcome(std::move(result));
        }
    };
}

TEST(TalvenorClientTest, CallableAndAsyncFormsRunACopyOfTheRequestThroughTheVirtualSlot)
{
    KivTest::ScopedFakeHttp http;
    http.Reply(KivTest::Reply(200, CREDENTIALS_REPLY));
    TalvenorClient client(StaticKeys(), Config());
    auto request = std::make_unique<GetClusterCredentialsRequest>();
    request->SetDbUser("copy me");
    GetClusterCredentialsOutcomeCallable future = client.GetClusterCredentialsCallable(*request);
    std::promise<std::string> handled;
    // No context argument is passed, so the handler receives a null pointer and has to test it
    // before use; the expected text ends in "null" for this reason.
    client.GetClusterCredentialsAsync(
        *request,
        [&handled](const TalvenorClient* in_client, const GetClusterCredentialsRequest& in_request,
                   const GetClusterCredentialsOutcome& in_outcome,
                   const std::shared_ptr<const Client::AsyncCallerContext>& in_context)
        {
            handled.set_value(std::string(in_client->GetServiceClientName()) + "|" + in_request.GetDbUser() + "|" +
                              in_outcome.GetResult().GetDbUser() + "|" + (in_context ? "context" : "null"));
        });
    // Destroyed while the two tasks may not have started, so "copy me" can reach the service and
    // the handler only from copies.
    request.reset();
    ASSERT_EQ(std::future_status::ready, future.wait_for(std::chrono::seconds(20)));
    EXPECT_EQ("dbuser", future.get().GetResult().GetDbUser());
    auto text = handled.get_future();
    ASSERT_EQ(std::future_status::ready, text.wait_for(std::chrono::seconds(20)));
    EXPECT_EQ("Talvenor|copy me|dbuser|null", text.get());
    // Covers the requests of both forms; they may have been sent in either order, so no position
    // is assumed.
    for (const KivTest::SeenRequest& seen : http.Seen())
    {
        EXPECT_NE(std::string::npos, seen.body.find("DbUser=copy%20me"));
    }

    // A derived client's DescribeClusters serves the other two forms: nothing is sent.
    const std::size_t sent = http.Seen().size();
    LocalClient local(StaticKeys(), Config());
    EXPECT_TRUE(local.DescribeClustersCallable(DescribeClustersRequest()).get().IsSuccess());
    std::promise<bool> localHandled;
    // The request is a temporary that ends with this statement, which again requires the task to
    // own a copy.
    local.DescribeClustersAsync(DescribeClustersRequest(),
                                [&localHandled](const TalvenorClient*, const DescribeClustersRequest&,
                                                const DescribeClustersOutcome& in_outcome,
                                                const std::shared_ptr<const Client::AsyncCallerContext>&)
                                { localHandled.set_value(in_outcome.IsSuccess()); });
    EXPECT_TRUE(localHandled.get_future().get());
    // An unchanged count proves that both forms called the virtual function. Had they called the
    // base version, the fake would have recorded requests, and its scripted reply would still have
    // made the outcomes succeed.
    EXPECT_EQ(sent, http.Seen().size());
}

TEST(TalvenorClientTest, ARefusedOrMissingExecutorStillDeliversAFailedOutcomeOnce)
{
    KivTest::ScopedFakeHttp http;
    http.Reply(KivTest::Reply(200, CREDENTIALS_REPLY));
    for (bool refusing : {true, false})
    {
        SCOPED_TRACE(refusing ? "refusing executor" : "no executor");
        Client::ClientConfiguration config = Config();
        // A null executor is a legal setting with a defined outcome: it is treated like one that
        // refuses the task, and the call does not run on the caller's thread in its place.
        config.executor = refusing ? std::make_shared<KivTest::RefusingExecutor>() : nullptr;
        TalvenorClient client(StaticKeys(), config);
        GetClusterCredentialsOutcomeCallable future =
            client.GetClusterCredentialsCallable(GetClusterCredentialsRequest());
        // A wait of zero requires the outcome to be there when the Callable form returns. A future
        // left unfulfilled would block its caller in get.
        ASSERT_EQ(std::future_status::ready, future.wait_for(std::chrono::seconds(0)));
        const GetClusterCredentialsOutcome outcome = future.get();
        ASSERT_FALSE(outcome.IsSuccess());
        EXPECT_EQ(TalvenorErrors::INTERNAL_FAILURE, outcome.GetError().GetErrorType());

        // A plain int is enough, because with no task accepted the handler runs before the Async
        // call returns. The count is read straight after it and catches a second delivery as well
        // as none.
        int calls = 0;
        const auto context = std::make_shared<Client::AsyncCallerContext>("ctx");
        client.GetClusterCredentialsAsync(
            GetClusterCredentialsRequest(),
            [&calls, &context](const TalvenorClient*, const GetClusterCredentialsRequest&,
                               const GetClusterCredentialsOutcome& in_outcome,
                               const std::shared_ptr<const Client::AsyncCallerContext>& in_context)
            {
                ++calls;
                EXPECT_FALSE(in_outcome.IsSuccess());
                // Compares the pointers, so the handler must receive the caller's own context
                // object, even on the failure path.
                EXPECT_EQ(context, in_context);
            },
            context);
        EXPECT_EQ(1, calls);
    }
    // The failure is decided before anything is sent, although a successful reply was scripted.
    EXPECT_TRUE(http.Seen().empty());
}

TEST(TalvenorClientTest, AnEmptyHandlerSendsNothingAndTheClientWaitsForItsTasks)
{
    KivTest::ScopedFakeHttp http;
    http.Reply(KivTest::Reply(200, CREDENTIALS_REPLY));
    Client::ClientConfiguration config = Config();
    auto executor = std::make_shared<KivTest::SlowExecutor>();
    config.executor = executor;
    // Atomic because the task may write it from another thread, and declared outside the block so
    // that it outlives the client and its tasks.
    std::atomic<bool> handled{false};
    {
        TalvenorClient client(StaticKeys(), config);
        // Without a handler nobody could receive the outcome, so the call is dropped. It must not
        // fail or invoke the empty function either.
        client.GetClusterCredentialsAsync(GetClusterCredentialsRequest(),
                                          GetClusterCredentialsResponseReceivedHandler());
        client.GetClusterCredentialsAsync(GetClusterCredentialsRequest(),
                                          [&handled](const TalvenorClient*, const GetClusterCredentialsRequest&,
                                                     const GetClusterCredentialsOutcome& in_outcome,
                                                     const std::shared_ptr<const Client::AsyncCallerContext>&)
                                          { handled = in_outcome.IsSuccess(); });
        // The client goes while its task still waits in the executor.
    }
    // The block's end ran the client's destructor, which returns only after the outstanding task
    // has finished. Without that wait the flag could still be false here, and the task would use a
    // client that no longer exists.
    EXPECT_TRUE(handled);
    // Two calls were made and one request was seen: the one that had a handler.
    EXPECT_EQ(1u, http.Seen().size());
}
