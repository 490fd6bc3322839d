// Wall time of draining 1M rows x 10 mixed columns with the protocol client,
// through the stand-in and directly from PostgreSQL (without the warehouse's
// start-up parameters, which PostgreSQL refuses), in the same run; and the
// stand-in's peak memory after a small and after the large results.
//
//   bench_standin [ROWS] [ROUNDS]      (default 1000000 rows, 3 rounds)

#include "ProtocolClient/PQClient.h"
#include "TestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
    using KeyValues = std::vector<std::pair<std::string, std::string>>;

    // Copies only pointers, so the strings in in_keywords must stay alive until PQconnectdbParams
    // returns. The handle comes back even when connecting failed: the caller tests PQstatus and
    // releases it with PQfinish.
    pg_conn* Connect(const KeyValues& in_keywords)
    {
        std::vector<const char*> keys;
        std::vector<const char*> values;
        for (const auto& k : in_keywords)
        {
            keys.push_back(k.first.c_str());
            values.push_back(k.second.c_str());
        }
        // No length is passed, so the null key is what ends the list; the null value keeps both
        // arrays equally long.
        keys.push_back(nullptr);
        values.push_back(nullptr);
        return PQconnectdbParams(keys.data(), values.data(), 0);
    }

    KeyValues Keywords(const KadroTest::PgServer& in_server, bool in_standin, bool in_tls)
    {
        KeyValues k = {{"host", "localhost"},
                       {"port", std::to_string(in_standin ? in_server.StandinPort() : in_server.Port())},
                       {"dbname", in_server.Database()},
                       {"user", "kadro_admin"},
                       {"password", "admin-pass"},
                       {"sslmode", in_tls ? "verify-full" : "disable"},
                       {"sslrootcert", in_server.CaFile()}};
        if (in_standin)
        {
            k.insert(k.end(), {{"client_protocol_version", "1"},
                               {"driver_version", "1.4.27.1000"},
                               {"os_version", "Linux bench"},
                               {"plugin_name", "none"}});
        }
        return k;
    }

    // Accepts a finished command or a row set, so it serves both DDL and queries. The result is
    // cleared on success and on failure alike.
    bool Exec(pg_conn* in_conn, const std::string& in_sql)
    {
        pg_result* res = PQexec(in_conn, in_sql.c_str());
        const bool ok = PQresultStatus(res) == RESULT_COMMAND_DONE || PQresultStatus(res) == RESULT_ROWS;
        if (!ok)
            std::fprintf(stderr, "%s: %s", in_sql.c_str(), PQerrorMessage(in_conn));
        PQclear(res);
        return ok;
    }

    /// Seconds to connect and drain the query, or -1.
    double Drain(const KeyValues& in_keywords, const std::string& in_sql, long in_expectedRows)
    {
        // The clock starts before connecting, so the figure includes the handshake and login as
        // well as the query; PQclear and PQfinish fall outside it.
        const auto start = std::chrono::steady_clock::now();
        pg_conn* conn = Connect(in_keywords);
        double seconds = -1;
        if (PQstatus(conn) == CONNECTION_OK)
        {
            pg_result* res = PQexec(conn, in_sql.c_str());
            // A result of the wrong size counts as a failure, so a truncated drain can't pass for
            // a fast one. The 10 is the column count of bench_rows.
            if (PQresultStatus(res) == RESULT_ROWS && PQntuples(res) == in_expectedRows && PQnfields(res) == 10)
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            else
                std::fprintf(stderr, "drain failed: %s", PQerrorMessage(conn));
            PQclear(res);
        }
        else
            std::fprintf(stderr, "connect failed: %s", PQerrorMessage(conn));
        PQfinish(conn);
        return seconds;
    }

    /// A "Vm..." line of the process's status, in kB.
    long StatusKb(int in_pid, const std::string& in_key)
    {
        std::ifstream in("/proc/" + std::to_string(in_pid) + "/status");
        std::string line;
        while (std::getline(in, line))
        {
            // Matching the colon too keeps a key from matching a longer name. For "VmHWM" six
            // characters are compared, and atol then reads from offset 6, skipping the blanks and
            // stopping before "kB".
            if (line.compare(0, in_key.size() + 1, in_key + ":") == 0)
                return std::atol(line.c_str() + in_key.size() + 1);
        }
        return -1;
    }

    // Takes a copy, so the caller's order survives the sort. The list must not be empty; with an
    // even count the upper middle value is returned, the third smallest of four.
    double Median(std::vector<double> in_values)
    {
        std::sort(in_values.begin(), in_values.end());
        return in_values[in_values.size() / 2];
    }
}

int main(int argc, char** argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    KadroTest::PgServerOptions options;
    options.standin = true;
    options.confLines = {"shared_buffers = 256MB"};
    KadroTest::PgServer server(options);

    // Set-up goes straight to PostgreSQL, without TLS.
    pg_conn* admin = Connect(Keywords(server, false, false));
    if (PQstatus(admin) != CONNECTION_OK)
    {
        std::fprintf(stderr, "%s", PQerrorMessage(admin));
        return 1;
    }
    // Every column is computed from g, so the same row count gives the same data in each run. Row
    // 3, for example, has big 3000009, f 1.5, flag true, d 2020-01-04, name "name-3" and code
    // "code3".
    const std::string create =
        "CREATE TABLE bench_rows AS SELECT g AS id, g::bigint * 1000003 AS big, (g % 100000)::numeric / 7 AS num, "
        "g * 0.5::float8 AS f, g % 3 = 0 AS flag, DATE '2020-01-01' + g % 3650 AS d, "
        "TIMESTAMP '2020-01-01 00:00:00' + g * INTERVAL '1 second' AS ts, 'name-' || g AS name, "
        "('code' || g % 977)::varchar(20) AS code, md5(g::text)::uuid AS u FROM generate_series(1, " +
        std::to_string(rows) + ") g";
    // VACUUM can't run inside a transaction block, so it is sent as a statement of its own.
    if (!Exec(admin, create) || !Exec(admin, "VACUUM ANALYZE bench_rows"))
        return 1;
    PQfinish(admin);

    const int standinPid = server.StandinPid();
    // A tenth of the table, 100000 rows by default; the lower bound keeps fewer than 10 rows from
    // giving LIMIT 0.
    const long small = std::max(1L, rows / 10);
    const std::string smallQuery = "SELECT * FROM bench_rows LIMIT " + std::to_string(small);
    const std::string query = "SELECT * FROM bench_rows";

    // Warm the server's cache and the stand-in's catalog look-up first.
    Drain(Keywords(server, false, false), query, rows);
    if (Drain(Keywords(server, true, false), smallQuery, small) < 0)
        return 1;
    const long peakSmall = StatusKb(standinPid, "VmHWM");

    std::printf("rows %ld x 10 columns, %d rounds, alternating\n", rows, rounds);
    for (bool tls : {false, true})
    {
        std::vector<double> direct;
        std::vector<double> standin;
        for (int r = 0; r < rounds; ++r)
        {
            direct.push_back(Drain(Keywords(server, false, tls), query, rows));
            standin.push_back(Drain(Keywords(server, true, tls), query, rows));
        }
        // Real times are never negative, so a minimum below zero means that at least one round
        // failed, and no figures are printed for this mode.
        if (*std::min_element(direct.begin(), direct.end()) < 0 ||
            *std::min_element(standin.begin(), standin.end()) < 0)
            return 1;
        std::printf("%-5s direct  median %.3f s (best %.3f s)\n", tls ? "TLS" : "plain", Median(direct),
                    *std::min_element(direct.begin(), direct.end()));
        std::printf("%-5s stand-in median %.3f s (best %.3f s): %.3fx the direct time\n", tls ? "TLS" : "plain",
                    Median(standin), *std::min_element(standin.begin(), standin.end()),
                    Median(standin) / Median(direct));
    }
    std::printf("stand-in peak memory (VmHWM): %ld kB after %ld rows, %ld kB after %ld rows x %d rounds; "
                "now VmRSS %ld kB\n",
                peakSmall, small, StatusKb(standinPid, "VmHWM"), rows, 2 * rounds, StatusKb(standinPid, "VmRSS"));
    return 0;
}
