// Every wait on a peer ends at its deadline, and a client that leaves while its
// query runs does not leave the query running.

#include "StandinTestSupport.h"
#include "Wire.h"

#include <gtest/gtest.h>

#include "TextFiles.h"
#include <chrono>
#include <functional>
#include <thread>

using namespace StandinTest;
using namespace Kadro::Standin;
using KadroTest::PgServer;

namespace
{
    std::string StartUp(const std::string& in_user, const std::string& in_application = "standin-deadline")
    {
        return Packet(
            PROTOCOL_3_0,
            Parameters({{"user", in_user}, {"database", Server().Database()}, {"application_name", in_application}}));
    }

    bool ReadUntilReady(RawClient& io_client)
    {
        for (RawClient::Reply r; (r = io_client.Read()).type != 'Z';)
        {
            if (r.type <= 0 || r.type == 'E')
                return false;
        }
        return true;
    }

    // Counts the sessions with this application name over a direct connection to PostgreSQL. A
    // failure gives -1, so a caller waiting for 0 keeps waiting.
    int Backends(const std::string& in_application)
    {
        ConnPtr direct = Connect({{"host", Server().Host()},
                                  {"port", std::to_string(Server().Port())},
                                  {"dbname", Server().Database()},
                                  {"user", "trust_user"},
                                  {"sslmode", "disable"}});
        const char* values[1] = {in_application.c_str()};
        if (!PQsendQueryParams(direct.get(), "SELECT count(*) FROM pg_stat_activity WHERE application_name = $1", 1,
                               nullptr, values, nullptr, nullptr, 0))
            return -1;
        ResultPtr res(PQgetResult(direct.get()));
        return PQresultStatus(res.get()) == RESULT_ROWS ? std::atoi(PQgetvalue(res.get(), 0, 0)) : -1;
    }
}

TEST(StandinDeadline, APeerThatStallsIsDroppedAtItsDeadline)
{
    StandinProcess standin(Server(), {"--startup-timeout", "1", "--io-timeout", "1"});
    const struct
    {
        const char* name;
        std::function<bool(RawClient&)> stall; ///< brings the session to where the client stops
        const char* logged;
    } cases[] = {
        {"silent client", [](RawClient&) { return true; }, "timed out during start-up"},
        {"half a start-up packet", [](RawClient& c) { return c.Send(Int32(100) + Int32(PROTOCOL_3_0) + "user"); },
         "timed out during start-up"},
        {"authentication left unanswered",
         [](RawClient& c)
         {
             // The server asks for SCRAM; the client never answers.
             return c.Send(StartUp("scram_user")) && c.Read().type == 'R';
         },
         "timed out during start-up"},
        {"client that stops reading",
         [](RawClient& c)
         {
             return c.Send(StartUp("trust_user")) && ReadUntilReady(c) &&
                    c.Send(
                        Message('Q', std::string("SELECT repeat('x', 1000) FROM generate_series(1, 10000000)") + '\0'));
         },
         "timed out waiting for a peer, its query cancelled"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Three cases log the same text into one log, so only the increase counts. It is read
        // before the client connects, as the silent client's time may start running at once.
        const size_t before = KadroTest::CountOccurrences(standin.Log(), c.logged);
        RawClient client(standin.Port());
        ASSERT_TRUE(c.stall(client));
        // Reading would un-stall a client that stopped reading: watch the log instead.
        const auto start = std::chrono::steady_clock::now();
        // Allows 15 seconds for a one-second limit, which leaves room for a slow machine.
        while (KadroTest::CountOccurrences(standin.Log(), c.logged) == before &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(15))
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(KadroTest::CountOccurrences(standin.Log(), c.logged), before + 1) << standin.Log();
        EXPECT_TRUE(client.ClosedByPeer(10000));
    }
}

TEST(StandinDeadline, ClientThatLeavesDuringAQueryHasTheQueryCancelled)
{
    RawClient client(Server().StandinPort());
    // A name of its own keeps other sessions out of the count.
    ASSERT_TRUE(client.Send(StartUp("trust_user", "standin-gone")));
    ASSERT_TRUE(ReadUntilReady(client));
    ASSERT_TRUE(client.Send(Message('Q', std::string("SELECT pg_sleep(120)") + '\0')));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Shows that the session can be found at all; without this, a later count of 0 would prove
    // nothing.
    ASSERT_EQ(Backends("standin-gone"), 1);
    client.Close();

    // Closing alone would leave the backend asleep for two minutes.
    int left = -1;
    // Waits about ten seconds in all, far less than the 120 of the query, so the backend cannot
    // have ended by finishing its sleep.
    for (int i = 0; i < 100 && left != 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        left = Backends("standin-gone");
    }
    EXPECT_EQ(left, 0);
}
