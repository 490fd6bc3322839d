// Many clients at once through one stand-in, while one is cancelled, one is
// killed in the middle of its result and one stops reading: every other result
// is complete and correct, and stopping the fixture leaves no process behind.

#include "StandinTestSupport.h"
#include "Wire.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <mutex>
#include <thread>

using namespace StandinTest;
using KadroTest::PgServer;

namespace
{
    constexpr int s_clients = 50;
    constexpr int s_rows = 20000;

    std::string Query(int in_client)
    {
        // The client's number ends each value, so a row delivered to the wrong client is noticed.
        // Lengths vary with g, which keeps the rows from lining up evenly in buffers.
        return "SELECT g, repeat(chr(65 + g % 26), 1 + g % 40) || '-" + std::to_string(in_client) +
               "' FROM generate_series(1, " + std::to_string(s_rows) + ") g";
    }

    std::string ExpectedValue(int in_row, int in_client)
    {
        // Must mirror the SQL in Query. For row 27 of client 3: 27 % 26 = 1 gives 'B', 1 + 27 % 40
        // gives 28 copies, and "-3" follows.
        return std::string(size_t(1 + in_row % 40), char('A' + in_row % 26)) + "-" + std::to_string(in_client);
    }

    /// Every row of the client's query, or what was wrong.
    std::string RunAndCheck(const PgServer& in_server, int in_client)
    {
        ConnPtr conn = Connect(DriverKeywords(in_server, in_server.StandinPort()));
        if (PQstatus(conn.get()) != CONNECTION_OK)
            return std::string("connect: ") + PQerrorMessage(conn.get());
        ResultPtr res(PQexec(conn.get(), Query(in_client).c_str()));
        if (PQresultStatus(res.get()) != RESULT_ROWS)
            return std::string("query: ") + PQerrorMessage(conn.get());
        if (PQntuples(res.get()) != s_rows || PQnfields(res.get()) != 2)
            return "got " + std::to_string(PQntuples(res.get())) + " rows";
        // A null schema name is taken as the sign that the extended row description did not
        // arrive, even if the rows themselves are right.
        if (PQfschemaname(res.get(), 0) == nullptr)
            return "no extended row description";
        for (int r = 0; r < s_rows; ++r)
        {
            // Result rows count from 0 while generate_series starts at 1.
            const int g = r + 1;
            if (std::to_string(g) != PQgetvalue(res.get(), r, 0) ||
                ExpectedValue(g, in_client) != PQgetvalue(res.get(), r, 1))
                return "row " + std::to_string(r) + " is wrong";
        }
        return "";
    }

    std::string RunCancelled(const PgServer& in_server)
    {
        ConnPtr conn = Connect(DriverKeywords(in_server, in_server.StandinPort()));
        if (PQstatus(conn.get()) != CONNECTION_OK)
            return std::string("connect: ") + PQerrorMessage(conn.get());
        // Sent without waiting for the result, so that this thread is free to cancel it.
        if (!PQsendQuery(conn.get(), "SELECT pg_sleep(60)"))
            return "send failed";
        // Gives the query time to start on the server. A cancel request that arrives while the
        // session is idle has no effect, and the query would then sleep its full minute.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        pg_cancel* cancel = PQgetCancel(conn.get());
        char error[256] = "";
        const int sent = PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
        if (!sent)
            return std::string("cancel: ") + error;
        ResultPtr res(PQgetResult(conn.get()));
        const char* state = PQresultErrorField(res.get(), 'C');
        // 57014 is PostgreSQL's SQLSTATE for a cancelled query. A missing state, as from a query
        // that succeeded, counts as failure.
        return state && std::string(state) == "57014" ? "" : "the query was not cancelled";
    }

    /// A raw session as trust_user that sends a large query; answers false when
    /// it could not get that far.
    bool StartLargeQuery(RawClient& io_client, const PgServer& in_server, const std::string& in_application)
    {
        using namespace Kadro::Standin;
        if (!io_client.Send(Packet(PROTOCOL_3_0, Parameters({{"user", "trust_user"},
                                                             {"database", in_server.Database()},
                                                             {"application_name", in_application},
                                                             {"client_protocol_version", "1"}}))))
            return false;
        // Reads through the start-up replies up to ReadyForQuery, 'Z'. An error reply or a read
        // that yields no message type gives up.
        for (RawClient::Reply r; (r = io_client.Read()).type != 'Z';)
        {
            if (r.type <= 0 || r.type == 'E')
                return false;
        }
        // About 5 GB of result, far more than the buffers on the way can hold, so the query is
        // still running when the client resets or stops reading.
        const std::string query = "SELECT g, repeat('x', 1000) FROM generate_series(1, 5000000) g";
        return io_client.Send(Message('Q', query + '\0'));
    }

    int BackendsOf(const PgServer& in_server, const std::string& in_application)
    {
        ConnPtr direct = Connect({{"host", in_server.Host()},
                                  {"port", std::to_string(in_server.Port())},
                                  {"dbname", in_server.Database()},
                                  {"user", "trust_user"},
                                  {"sslmode", "disable"}});
        const std::string sql =
            "SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + in_application + "'";
        ResultPtr res(PQexec(direct.get(), sql.c_str()));
        // A failed count gives -1, which cannot be mistaken for no backends.
        return PQresultStatus(res.get()) == RESULT_ROWS ? std::atoi(PQgetvalue(res.get(), 0, 0)) : -1;
    }

    bool AnyProcessMentions(const std::string& in_dir)
    {
        DIR* proc = opendir("/proc");
        bool found = false;
        while (dirent* entry = proc ? readdir(proc) : nullptr)
        {
            // Only the entries of /proc that begin with a digit are processes.
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            std::ifstream in(std::string("/proc/") + entry->d_name + "/cmdline");
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The slash keeps a directory whose name merely begins the same from matching.
            // ProcessEnded is asked as well, because a process may end between the reading of its
            // command line and this check.
            if (text.find(in_dir + "/") != std::string::npos && !ProcessEnded(std::atoi(entry->d_name)))
                found = true;
        }
        if (proc)
            closedir(proc);
        return found;
    }
}

TEST(StandinConcurrency, FiftyClientsWhileOneIsCancelledOneKilledAndOneStuck)
{
    KadroTest::PgServerOptions options;
    options.standin = true;
    PgServer server(options);
    // The process ids and the directory are noted while the server runs, for the checks after
    // Stop.
    const int pgPid = server.Pid();
    const int standinPid = server.StandinPid();
    const std::string dir = server.Dir();

    // Holds the threads back until the last one has been created, so that they connect together.
    std::atomic<bool> go{false};
    std::mutex lock;
    std::vector<std::string> failures;
    // Lives outside the threads so that its connection stays open, unread, during the checks after
    // the join. Only thread 2 uses it.
    RawClient stuck(server.StandinPort());
    std::vector<std::thread> threads;
    for (int i = 0; i < s_clients; ++i)
    {
        // i is copied because the loop changes it while the thread runs; the rest is shared by
        // reference and outlives the join.
        threads.emplace_back(
            [&, i]
            {
                while (!go)
                    std::this_thread::yield();
                std::string failure;
                if (i == 0)
                    failure = RunCancelled(server);
                else if (i == 1)
                {
                    // Killed after part of its result: the connection ends with a reset.
                    RawClient killed(server.StandinPort());
                    if (!StartLargeQuery(killed, server, "standin-killed"))
                        failure = "killed client could not start";
                    else if (killed.ReadBytes(1 << 20).size() != size_t(1 << 20))
                        failure = "killed client got no result";
                    killed.Reset();
                }
                else if (i == 2)
                {
                    // Stops reading: the stand-in must not wait on it for others.
                    if (!StartLargeQuery(stuck, server, "standin-stuck"))
                        failure = "stuck client could not start";
                }
                else
                    failure = RunAndCheck(server, i);
                if (!failure.empty())
                {
                    std::lock_guard<std::mutex> guard(lock);
                    failures.push_back("client " + std::to_string(i) + ": " + failure);
                }
            });
    }
    go = true;
    for (std::thread& t : threads)
        t.join();
    for (const std::string& f : failures)
        ADD_FAILURE() << f;

    // The killed client's query does not run on: its backend ends.
    int killedBackends = -1;
    for (int i = 0; i < 100 && killedBackends != 0; ++i)
    {
        killedBackends = BackendsOf(server, "standin-killed");
        if (killedBackends != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(killedBackends, 0);
    // One backend still there shows that the unread result is held back, not dropped.
    EXPECT_EQ(BackendsOf(server, "standin-stuck"), 1);

    // Still serving, with the stuck client still there.
    EXPECT_EQ(RunAndCheck(server, 99), "");

    std::ifstream in(server.StandinLog());
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first line comes from the killed client, the second from the cancel request of client 0.
    EXPECT_NE(log.find("client left, its query cancelled"), std::string::npos) << log;
    EXPECT_NE(log.find("cancel request forwarded"), std::string::npos) << log;

    server.Stop();
    EXPECT_TRUE(ProcessEnded(standinPid));
    EXPECT_TRUE(ProcessEnded(pgPid));
    EXPECT_FALSE(AnyProcessMentions(dir));
}
