// The loopback sign-in server and its request parser, driven by raw sockets.

#include "Http/Parser.h"
#include "Http/WEBServer.h"

#include "IamTestSupport.h"
#include "LoopbackTestSupport.h"
#include "TextFiles.h"

#include <chrono>
#include <memory>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace Kadro::DriverIamSupport;
using Clock = std::chrono::steady_clock;

namespace
{
    // Accepts one method, path and protocol version, with 8192 as the limit on header bytes, and
    // logs nothing.
    Parser MakeParser()
    {
        return Parser("POST", "/talvenor/", "HTTP/1.1", 8192, nullptr);
    }

    // The tests below expect 0 for a complete request, 1 for a rejected one and 2 for a stream
    // without any bytes.
    int ParseText(Parser& io_parser, std::string const& in_text)
    {
        std::istringstream stream(in_text);
        return io_parser.Parse(stream);
    }

    // The code holds an escaped plus sign, so a test can tell the raw value c0de%2B1 from the
    // decoded c0de+1.
    std::string const GOOD_BODY = "code=c0de%2B1&state=st8";

    /// Waits (bounded) until the server listens or has given up.
    bool WaitListening(WEBServer const& in_server)
    {
        // The server starts on its own thread, so its state is polled. IsDone ends the wait early
        // for a server that failed, and the five seconds keep a hung one from blocking the test
        // program.
        auto const end = Clock::now() + std::chrono::seconds(5);
        while (!in_server.IsListening() && !in_server.IsDone() && (Clock::now() < end))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return in_server.IsListening();
    }
}

TEST(LoopbackParserTest, AWellFormedPostFinishesAndGivesTheCodeOnlyForItsState)
{
    Parser parser = MakeParser();
    EXPECT_EQ(0, ParseText(parser, IamTest::FormPost(GOOD_BODY)));
    EXPECT_TRUE(parser.IsFinished());
    EXPECT_EQ("c0de%2B1", parser.RetrieveAuthCode("st8"));
    EXPECT_EQ("", parser.RetrieveAuthCode("st9"));
    // A mere prefix of the state is not enough; the whole value has to match.
    EXPECT_EQ("", parser.RetrieveAuthCode("st"));
    EXPECT_EQ("", parser.RetrieveSamlResponse());
}

TEST(LoopbackParserTest, RequestsOtherThanTheOnePostAreRejected)
{
    std::string const body = "code=a&state=b";
    // The requests written out by hand carry this correct length, so that they are not rejected
    // for a wrong length instead of the reason they name.
    std::string const len = std::to_string(body.size());
    struct Case
    {
        char const* what;
        std::string request;
    } const cases[] = {
        {"lower-case method", "post /talvenor/ HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: " +
                                  len + "\r\n\r\n" + body},
        {"path without its slash", IamTest::FormPost(body, "/talvenor")},
        {"a GET", "GET /talvenor/?code=a&state=b HTTP/1.1\r\nHost: localhost\r\n\r\n"},
        {"four words", "POST /talvenor/ HTTP/1.1 x\r\n\r\n"},
        {"a charset after the form type",
         IamTest::FormPost(body, "/talvenor/", "application/x-www-form-urlencoded; charset=utf-8")},
        {"a length one short", "POST /talvenor/ HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                               "Content-Length: " +
                                   std::to_string(body.size() - 1) + "\r\n\r\n" + body},
        {"a length one long", "POST /talvenor/ HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: " +
                                  std::to_string(body.size() + 1) + "\r\n\r\n" + body},
        {"no Content-Length",
         "POST /talvenor/ HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + body},
        {"a header name in other case",
         "POST /talvenor/ HTTP/1.1\r\ncontent-type: application/x-www-form-urlencoded\r\n"
         "Content-Length: " +
             len + "\r\n\r\n" + body},
        {"a header line without a colon", "POST /talvenor/ HTTP/1.1\r\nNoColon\r\n\r\n" + body},
        {"bare line feeds", "POST /talvenor/ HTTP/1.1\nContent-Type: application/x-www-form-urlencoded\n"
                            "Content-Length: " +
                                len + "\n\n" + body},
        {"an empty body", IamTest::FormPost("")},
        {"a trailing &", IamTest::FormPost("code=a&")},
        {"a pair without =", IamTest::FormPost("code=a&state")},
        {"= beyond the next &", IamTest::FormPost("code&state=b")},
        {"a body cut short", IamTest::FormPost(body).substr(0, IamTest::FormPost(body).size() - 2)},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        Parser parser = MakeParser();
        EXPECT_EQ(1, ParseText(parser, c.request));
        EXPECT_FALSE(parser.IsFinished());
        // Most of the bodies do carry state b, so an empty answer shows that a rejected request
        // gives out no code even for the matching state.
        EXPECT_EQ("", parser.RetrieveAuthCode("b"));
    }
    // A stream without bytes has its own result, which sets a silent connection apart from a bad
    // request.
    Parser empty = MakeParser();
    EXPECT_EQ(2, ParseText(empty, ""));
}

TEST(LoopbackParserTest, FormFieldsKeepTheFirstValueAndStayPercentEncoded)
{
    Parser parser = MakeParser();
    // SAMLResponse comes twice, and the later value x must not replace the first.
    ASSERT_EQ(0, ParseText(parser, IamTest::FormPost("SAMLResponse=PD94%2B%2F%3D%3D&code=1&SAMLResponse=x&state=s")));
    EXPECT_EQ("PD94%2B%2F%3D%3D", parser.RetrieveSamlResponse());
    EXPECT_EQ("1", parser.RetrieveAuthCode("s"));
    // FormDecode turns a plus sign into a space and %XX into its byte. An escape with bad digits,
    // such as %zz, or one cut off at the end, such as %4, stays as it is.
    EXPECT_EQ("PD94+/== a%zz%4", FormDecode("PD94%2B%2F%3D%3D+a%zz%4"));
}

TEST(LoopbackParserTest, HeaderLinesUpToTheLimitPassAndOneByteMoreIsRejected)
{
    // Header lines of 8183 bytes and then of 9 or 10, counted with their carriage returns.
    auto request = [](std::size_t in_secondLength)
    {
        std::string const type = "Content-Type: application/x-www-form-urlencoded\r";
        std::string const length = "Content-Length: 3\r";
        std::string const filler = "X-Fill: " + std::string(8192 - type.size() - length.size() - 9 - 9, 'f') + "\r";
        // The four bytes taken off are "Y: " and the carriage return, so the line is exactly as
        // long as asked for.
        std::string const second = "Y: " + std::string(in_secondLength - 4, 'y') + "\r";
        return "POST /talvenor/ HTTP/1.1\r\n" + type + "\n" + length + "\n" + filler + "\n" + second + "\n\r\na=b";
    };
    // 8183 and 9 make 8192, exactly the limit. With 10 the sum is 8193, one byte over.
    Parser fits = MakeParser();
    EXPECT_EQ(0, ParseText(fits, request(9)));
    Parser over = MakeParser();
    EXPECT_EQ(1, ParseText(over, request(10)));
}

TEST(LoopbackParserTest, BytesFedOneAtATimeGiveTheSameRequest)
{
    Parser parser = MakeParser();
    std::string const request = IamTest::FormPost(GOOD_BODY);
    Parser::Progress progress = Parser::Progress::NeedMore;
    for (std::size_t i = 0; i < request.size(); ++i)
    {
        // Checked before each byte is fed, so a parser that finishes or rejects before the last
        // byte fails with the position.
        ASSERT_EQ(Parser::Progress::NeedMore, progress) << "finished early at byte " << i;
        progress = parser.Feed(&request[i], 1);
    }
    EXPECT_EQ(Parser::Progress::Finished, progress);
    EXPECT_EQ("c0de%2B1", parser.RetrieveAuthCode("st8"));
}

TEST(LoopbackServerTest, PagesAreTheFixedAnswers)
{
    // The sizes agree with the Content-Length values below: 99 bytes of head and 300 of page make
    // 399, and 107 and 95 make 202. An edit to either page has to change its length header and
    // these numbers together.
    EXPECT_EQ(399u, ValidResponse.size());
    EXPECT_EQ(202u, InvalidResponse.size());
    EXPECT_EQ(0u, ValidResponse.find("HTTP/1.1 200 OK\r\nContent-Length: 300\r\nConnection: close\r\n"
                                     "Content-Type: text/html; charset=utf-8\r\n\r\n<!DOCTYPE html>"));
    EXPECT_EQ(0u, InvalidResponse.find("HTTP/1.1 400 Bad Request\r\nContent-Length: 95\r\n"));
}

TEST(LoopbackServerTest, AValidPostOnAFreePortEndsTheRunWithTheCodeDecodedOnce)
{
    // Port 0 lets the system pick a free port, so the real number is known only once the server
    // listens. The last argument is the run's time-out in seconds.
    WEBServer server(nullptr, "st8", "0", "30");
    server.LaunchServer();
    ASSERT_TRUE(WaitListening(server));
    ASSERT_NE(0u, server.GetListenPort());
    auto const start = Clock::now();
    EXPECT_EQ(ValidResponse, IamTest::PostAndRead(server.GetListenPort(), IamTest::FormPost(GOOD_BODY)));
    server.Join();
    // Far below the 30 seconds, so it was the post that ended the run and not the time-out.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(server.IsTimeout());
    // Decoding a second time would turn the plus sign into a space and give "c0de 1".
    EXPECT_EQ("c0de+1", server.GetCode());
}

TEST(LoopbackServerTest, RequestsOtherThanTheSignInPostGetTheErrorPageAndTheServerKeepsListening)
{
    WEBServer server(nullptr, "st8", "0", "30");
    server.LaunchServer();
    ASSERT_TRUE(WaitListening(server));
    unsigned const port = server.GetListenPort();

    // A browser's idle second connection must not hold up the real post.
    IamTest::RawClient idle(port);
    ASSERT_TRUE(idle.Connected());
    {
        // Connects and, at the end of this block, leaves again without a byte; that must not end
        // the run either.
        IamTest::RawClient silent(port);
        ASSERT_TRUE(silent.Connected());
    }
    EXPECT_EQ(InvalidResponse, IamTest::PostAndRead(port, "\x16\x03\x01garbage\r\n\r\n"));
    EXPECT_EQ(InvalidResponse, IamTest::PostAndRead(port, "GET /talvenor/?code=c&state=st8 HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(InvalidResponse, IamTest::PostAndRead(port, IamTest::FormPost("code=c&state=st8", "/elsewhere/")));
    EXPECT_FALSE(server.IsDone());
    auto const start = Clock::now();
    EXPECT_EQ(ValidResponse, IamTest::PostAndRead(port, IamTest::FormPost("code=right&state=st8")));
    server.Join();
    // The idle connection is still open here, so the run must not wait for it to close.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ("right", server.GetCode());
    // Garbage, a GET and a post to another path got the error page, but they do not count as
    // refused sign-in posts.
    EXPECT_EQ("", server.GetRefusal());
    // The idle and the silent client, the three wrong requests and the right post make six.
    EXPECT_GE(server.GetAcceptedConnections(), 6);
}

TEST(LoopbackServerTest, ARequestThatStallsIsAnsweredAtItsDeadlineWhileOthersAreServed)
{
    WEBServer server(nullptr, "st8", "0", "30");
    // Shortened so that the test sees the deadline pass long before the run's time-out.
    server.SetConnectionDeadline(std::chrono::seconds(2));
    server.LaunchServer();
    ASSERT_TRUE(WaitListening(server));
    IamTest::RawClient stalled(server.GetListenPort());
    ASSERT_TRUE(stalled.Send("POST /talvenor/ HTTP/1.1\r\nContent-"));
    // Taken after the stalled client has sent its bytes, so part of the two seconds may already be
    // gone; the lower bound below is therefore 1500 ms.
    auto const start = Clock::now();
    EXPECT_EQ(InvalidResponse,
              IamTest::PostAndRead(server.GetListenPort(), IamTest::FormPost("code=c&state=x", "/elsewhere/")));
    // The other request was served while the stalled one still waited for its deadline.
    std::string answer = stalled.ReadAll(std::chrono::milliseconds(1));
    EXPECT_EQ("", answer);
    // Appended to the first read, so bytes that came too early would spoil the comparison.
    answer += stalled.ReadAll(std::chrono::seconds(5));
    EXPECT_EQ(InvalidResponse, answer);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_FALSE(server.IsDone());
    // No valid post has ended this run, so without Stop the Join would last until the time-out.
    server.Stop();
    server.Join();
}

// Providers post SAML responses of tens of kilobytes (one attribute per group): every size up to
// the bound is taken.
TEST(LoopbackServerTest, PostsOfTheSizesProvidersSendAreTaken)
{
    // The sizes are those of the whole body. The fixed fields take 34 bytes, so the first body
    // carries 16304 filler characters, and the last one is exactly as large as the bound allows.
    for (std::size_t const size : {std::size_t(16338), std::size_t(200000), PARSER_MAX_BODY_BYTES})
    {
        SCOPED_TRACE(size);
        WEBServer server(nullptr, "st8", "0", "30");
        server.LaunchServer();
        ASSERT_TRUE(WaitListening(server));
        std::string const body = "code=right&state=st8&SAMLResponse=";
        EXPECT_EQ(ValidResponse, IamTest::PostAndRead(server.GetListenPort(),
                                                      IamTest::FormPost(body + std::string(size - body.size(), 'P'))));
        server.Join();
        EXPECT_EQ("right", server.GetCode());
        // The filler needs no escaping, so the decoded response is as long as what was sent and a
        // cut would show.
        EXPECT_EQ(size - body.size(), server.GetSamlResponse().size());
    }
}

namespace
{
    /// A post to the sign-in path that the server refuses, why, and what it carried that no log
    /// may show.
    struct RefusedPost
    {
        char const* name;
        std::string request;
        // The exact reason, compared with GetRefusal and with the end of the log line, so a change
        // of wording in the server has to be made here too.
        char const* refusal;
        char const* content;
    };

    // The time-out test takes the first entry by its index and expects the text about the state,
    // so "another state" has to stay in front.
    std::vector<RefusedPost> RefusedPosts()
    {
        return {
            {"another state", IamTest::FormPost("code=stolen-code-4711&state=forged-state-0815"),
             "its state is not this sign-in's.", "forged-state-0815"},
            {"no code", IamTest::FormPost("error=access_denied&error_description=detail-2207&state=st8"),
             "it carries no authorization code.", "detail-2207"},
            {"larger than the bound", IamTest::TooLargePost(PARSER_MAX_BODY_BYTES),
             "The post is larger than 1048576 bytes.", "session-3319"},
            {"not a form", IamTest::FormPost("code=stolen-code-4711&state=st8", "/talvenor/", "text/plain"),
             "Can't start parsing body as header contains invalid information.", "stolen-code-4711"},
            {"a bad header", "POST /talvenor/ HTTP/1.1\r\nsecret-5501 without colon\r\n\r\n",
             "Received invalid header line.", "secret-5501"},
        };
    }
}

// Any local process can post to the server: a refused post to the sign-in path gets the 400 page
// and ends nothing. The right post after it still ends the run. The log names the refused post
// and its reason, never what it carried.
TEST(LoopbackServerTest, ARefusedSignInPostIsLoggedAndTheRightPostStillEndsTheRun)
{
    for (RefusedPost const& c : RefusedPosts())
    {
        SCOPED_TRACE(c.name);
        // A new log and a new server for each case make the refused post connection 1, the number
        // the expected log line names.
        IamTest::RecordingLogger log;
        WEBServer server(&log, "st8", "0", "30");
        server.LaunchServer();
        ASSERT_TRUE(WaitListening(server));
        EXPECT_EQ(InvalidResponse, IamTest::PostAndRead(server.GetListenPort(), c.request));
        EXPECT_EQ(ValidResponse, IamTest::PostAndRead(server.GetListenPort(), IamTest::FormPost(GOOD_BODY)));
        server.Stop();
        server.Join();
        EXPECT_EQ("c0de+1", server.GetCode());
        // The reason is kept even after a later post was taken, but ThrowIfRefused must then
        // return quietly; an exception from it would fail the test.
        EXPECT_EQ(c.refusal, server.GetRefusal());
        server.ThrowIfRefused();
        // The byte count is that of the whole request, headers included, not of the body alone.
        EXPECT_TRUE(log.Has("WARNING WEBServer::HandleConnection Post of connection 1 (" +
                            std::to_string(c.request.size()) + " bytes) to the sign-in path refused: " + c.refusal))
            << log.Lines();
        EXPECT_FALSE(log.Has(c.content)) << log.Lines();
        // The post that was accepted must not leave its code in the log either.
        EXPECT_FALSE(log.Has("c0de")) << log.Lines();
    }
}

// A provider that answered by redirect would put the code in the request line's query: the
// trace shows the method and path only.
TEST(LoopbackServerTest, TheLoggedRequestLineLeavesOutItsQuery)
{
    IamTest::RecordingLogger log;
    WEBServer server(&log, "st8", "0", "30");
    server.LaunchServer();
    ASSERT_TRUE(WaitListening(server));
    EXPECT_EQ(InvalidResponse, IamTest::PostAndRead(server.GetListenPort(),
                                                    "GET /talvenor/?code=s3cretc0de&state=st8 HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(ValidResponse, IamTest::PostAndRead(server.GetListenPort(), IamTest::FormPost(GOOD_BODY)));
    server.Stop();
    server.Join();
    // The path is logged up to the question mark, and a note that starts with "query of" stands in
    // for the rest.
    EXPECT_TRUE(log.Has("request line: GET /talvenor/ (query of ")) << log.Lines();
    EXPECT_FALSE(log.Has("s3cret")) << log.Lines();
}

// With no post taken by the time-out, the last refusal is the sign-in's error, not a time-out. A
// post whose sender left before its end was cut short, not refused.
TEST(LoopbackServerTest, ARefusedPostIsTheErrorWhenNoPostIsTakenByTheTimeOut)
{
    IamTest::RecordingLogger log;
    // One second, because this test has to wait for the time-out to pass.
    WEBServer server(&log, "st8", "0", "1");
    server.LaunchServer();
    ASSERT_TRUE(WaitListening(server));
    EXPECT_EQ(InvalidResponse, IamTest::PostAndRead(server.GetListenPort(), RefusedPosts()[0].request));
    std::string const post = IamTest::FormPost(GOOD_BODY);
    // The first cut leaves out the last byte of the body, the second ends inside the name of the
    // Content-Length header. Both clients close at the end of their round, with the post
    // unfinished.
    for (std::size_t const cut : {post.size() - 1, post.find("Content-Length") + 3})
    {
        IamTest::RawClient left(server.GetListenPort());
        ASSERT_TRUE(left.Send(post.substr(0, cut)));
    }
    server.Join();
    // Exactly one, from the complete post above; the two that were cut short must not add a
    // refusal.
    EXPECT_EQ(1u, KadroTest::CountOccurrences(log.Lines(), "to the sign-in path refused")) << log.Lines();
    // A run that ended at its time-out still reports false here, because a refusal gives the
    // caller a more exact error.
    EXPECT_FALSE(server.IsTimeout());
    EXPECT_EQ("", server.GetCode());
    EXPECT_EQ("The identity provider's post to the driver was refused: its state is not this sign-in's.",
              IamTest::SignInErrorText([&] { server.ThrowIfRefused(); }));
}

// Connections that hold the server's places without finishing a request give way to the
// browser's: idle ones only to idle ones, so a post the browser has begun outlasts any number of
// them; requests that stall to one that begins.
TEST(LoopbackServerTest, HeldConnectionsGiveWayToTheBrowsersPost)
{
    std::string const post = IamTest::FormPost(GOOD_BODY);
    {
        SCOPED_TRACE("idle");
        WEBServer server(nullptr, "st8", "0", "5");
        server.LaunchServer();
        ASSERT_TRUE(WaitListening(server));
        IamTest::RawClient browser(server.GetListenPort());
        // The post has begun before the holders arrive, which is what should protect its
        // connection from being given up for them.
        ASSERT_TRUE(browser.Send(post.substr(0, post.size() / 2)));
        std::vector<std::unique_ptr<IamTest::RawClient>> holders;
        // Four more than both limits together, so the server has to drop connections and cannot
        // simply hold them all.
        for (std::size_t i = 0; i < WEB_SERVER_MAX_IDLE_CONNECTIONS + WEB_SERVER_MAX_CONNECTIONS + 4; ++i)
        {
            holders.emplace_back(new IamTest::RawClient(server.GetListenPort()));
            ASSERT_TRUE(holders.back()->Connected());
        }
        // The last holder is served: the server has seen them all before the post goes on.
        EXPECT_EQ(InvalidResponse, IamTest::PostAndRead(server.GetListenPort(), "GET / HTTP/1.1\r\n\r\n"));
        // Goes on from the same split point as the first half, on the same connection, so a
        // complete answer shows that the connection was kept.
        ASSERT_TRUE(browser.Send(post.substr(post.size() / 2)));
        EXPECT_EQ(ValidResponse, browser.ReadAll());
        server.Join();
        EXPECT_EQ("c0de+1", server.GetCode());
    }
    {
        SCOPED_TRACE("half a request line");
        WEBServer server(nullptr, "st8", "0", "5");
        server.LaunchServer();
        ASSERT_TRUE(WaitListening(server));
        std::vector<std::unique_ptr<IamTest::RawClient>> holders;
        // These have begun a request, so they are not idle. There are more of them than places,
        // and the post that follows gets in only if one gives way.
        for (std::size_t i = 0; i < WEB_SERVER_MAX_CONNECTIONS + 4; ++i)
        {
            holders.emplace_back(new IamTest::RawClient(server.GetListenPort()));
            ASSERT_TRUE(holders.back()->Connected());
            ASSERT_TRUE(holders.back()->Send("POST /talv"));
        }
        EXPECT_EQ(ValidResponse, IamTest::PostAndRead(server.GetListenPort(), post));
        server.Join();
        EXPECT_EQ("c0de+1", server.GetCode());
    }
}

TEST(LoopbackServerTest, NoConnectionEndsAtTheTimeOutAsATimeOut)
{
    WEBServer server(nullptr, "st8", "0", "1");
    auto const start = Clock::now();
    server.LaunchServer();
    server.Join();
    // The clock starts before the launch, so start-up counts too. The two bounds leave room around
    // the one second for a slow host.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_TRUE(server.IsTimeout());
    EXPECT_EQ("", server.GetCode());
}

TEST(LoopbackServerTest, AConnectionThatSentNothingIsNotATimeOut)
{
    WEBServer server(nullptr, "st8", "0", "1");
    server.LaunchServer();
    ASSERT_TRUE(WaitListening(server));
    {
        // The client only waits for 300 ms and then closes. That it connected at all makes the run
        // count as something other than a time-out, though it ends without a code.
        IamTest::RawClient silent(server.GetListenPort());
        EXPECT_EQ("", silent.ReadAll(std::chrono::milliseconds(300)));
    }
    server.Join();
    EXPECT_FALSE(server.IsTimeout());
    EXPECT_EQ("", server.GetCode());
}

TEST(LoopbackServerTest, TheStopFlagEndsTheRunAtOnce)
{
    WEBServer server(nullptr, "st8", "0", "30");
    server.LaunchServer();
    // Stop is meant to reach a server that is already running, not one still starting.
    ASSERT_TRUE(WaitListening(server));
    auto const start = Clock::now();
    server.Stop();
    server.Join();
    // Ended by the flag, long before the run's time-out of 30 s.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    EXPECT_TRUE(server.IsDone());
}

TEST(LoopbackServerTest, APortInUseNeverListens)
{
    WEBServer first(nullptr, "s", "0", "30");
    first.LaunchServer();
    ASSERT_TRUE(WaitListening(first));
    WEBServer second(nullptr, "s", std::to_string(first.GetListenPort()), "30");
    second.LaunchServer();
    // WaitListening leaves its loop through IsDone here, so the failure does not cost the full
    // five seconds.
    EXPECT_FALSE(WaitListening(second));
    EXPECT_TRUE(second.IsDone());
    // The first server has to hold the port until the second has given up, so it is stopped last.
    first.Stop();
}

// A server that cannot start its thread (no descriptor left for its wake-up pipe) is the sign-in
// error on the caller's thread.
TEST(LoopbackServerTest, AServerThatCannotStartIsTheSignInError)
{
    WEBServer server(nullptr, "s", "0", "30");
    rlimit saved = {};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &saved));
    std::string const text = IamTest::SignInErrorText(
        [&]
        {
            // The destructor runs while the exception leaves the lambda, before SignInErrorText
            // handles it, so the checks and the later tests have their descriptors back.
            struct Restore
            {
                rlimit limit;
                ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
            } const restore{saved};
            rlimit none = saved;
            // With a soft limit of 0 no new descriptor can be opened, while those already open
            // keep working. The hard limit is left alone, so the old value can be set again
            // without privileges.
            none.rlim_cur = 0;
            // A fatal check inside the lambda returns only from the lambda; the outer test then
            // fails because no sign-in error was raised.
            ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &none));
            server.LaunchServer();
        });
    EXPECT_EQ("Unable to start the sign-in server.", text);
    EXPECT_FALSE(server.IsListening());
}

TEST(LoopbackServerTest, ATimeOutThatIsNotANumberFailsConstruction)
{
    // Thrown by the constructor itself and as the standard exception, so no server needs to be
    // launched and the error is not the sign-in one.
    EXPECT_THROW(WEBServer(nullptr, "s", "0", "soon"), std::invalid_argument);
}

TEST(LoopbackServerTest, TheIpv6LoopbackServesTheSamePortWhenTheHostHasIt)
{
    WEBServer server(nullptr, "st8", "0", "30");
    server.LaunchServer();
    ASSERT_TRUE(WaitListening(server));
    IamTest::RawClient client(server.GetListenPort(), true);
    if (!client.Connected())
    {
        // Nothing else would end this server before its 30 seconds are over, so it is told to stop
        // before the test is skipped.
        server.Stop();
        GTEST_SKIP() << "this host has no IPv6 loopback";
    }
    ASSERT_TRUE(client.Send(IamTest::FormPost(GOOD_BODY)));
    EXPECT_EQ(ValidResponse, client.ReadAll());
    server.Join();
    EXPECT_EQ("c0de+1", server.GetCode());
}

// Another local process may flood the server with posts it never finishes: a browser's post that
// comes meanwhile is served all the same.
TEST(LoopbackServerTest, AFloodOfHalfSentPostsNeverResetsTheBrowsersPost)
{
    // Whether a flood pushes out the post depends on how the threads happen to interleave, so one
    // good run would prove little.
    for (int run = 0; run < 10; ++run)
    {
        SCOPED_TRACE(run);
        WEBServer server(nullptr, "st8", "0", "30");
        server.LaunchServer();
        ASSERT_TRUE(WaitListening(server));
        IamTest::HalfSentFlood flood(server.GetListenPort());
        // Four times as many half-sent posts as there are places, so the server is already crowded
        // when the browser's post arrives. The flood object stays alive until the end of the
        // round.
        ASSERT_TRUE(flood.WaitSent(4 * WEB_SERVER_MAX_CONNECTIONS));
        EXPECT_EQ(ValidResponse, IamTest::PostAndRead(server.GetListenPort(), IamTest::FormPost(GOOD_BODY)));
        server.Join();
        EXPECT_EQ("c0de+1", server.GetCode());
    }
}
