// Client CPU and memory of the protocol client beside a raw protocol drain of
// the same rows (the floor), and the client CPU of a TLS + SCRAM connect.
//
//   bench_protocol_client [--runs N] [--rows N] [--connects N] [--no-tls] [--only raw|single|whole|tls]
//
// Every measurement runs in a process of its own, forked from this small one,
// and reads that process's own CPU time and peak resident size, so the peers
// (a stand-in server process, a PostgreSQL server) never count. The figure of
// each scenario is the median of its runs.

#include "RawDrain.h"
#include "RowStreamPeer.h"

#include "ProtocolClient/PQClient.h"

#ifdef KADRO_BENCH_HAVE_PGSERVER
#include "TestSupport.h"
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{
    // Travels from child to parent as raw bytes through a pipe, so it must stay trivially
    // copyable. That is why the note is a fixed array and not a std::string, whose pointer would
    // mean nothing in the other process.
    struct Sample
    {
        bool ok = false;
        double cpuSeconds = 0;
        double wallSeconds = 0;
        long startRssKb = 0;
        long peakRssKb = 0;
        char note[160] = "";
    };

    // User plus system time of the calling process over all its threads. Only differences are
    // used, so the starting point does not matter.
    double CpuSeconds()
    {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
               static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    }

    double WallSeconds()
    {
        // The monotonic clock is not moved by changes to the system time.
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }

    // The second number in statm is the resident size in pages. With 4096-byte pages, 2500 pages
    // give 2500 * 4 = 10000 KB. A file that cannot be opened or read gives 0.
    long CurrentRssKb()
    {
        FILE* f = fopen("/proc/self/statm", "r");
        long pages = 0;
        long resident = 0;
        if (f)
        {
            if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            {
                resident = 0;
            }
            fclose(f);
        }
        return resident * (sysconf(_SC_PAGESIZE) / 1024);
    }

    /// What a scenario measures: Start and Stop bracket the work.
    class Stopwatch
    {
    public:
        void Start()
        {
            // Read before the clocks start, so opening and parsing the file is not charged to the
            // scenario.
            m_sample.startRssKb = CurrentRssKb();
            m_cpu = CpuSeconds();
            m_wall = WallSeconds();
        }
        void Stop()
        {
            m_sample.cpuSeconds = CpuSeconds() - m_cpu;
            m_sample.wallSeconds = WallSeconds() - m_wall;
        }
        // Cuts the text to 159 characters and a terminator. It only stores the reason; the
        // scenario still has to return false to be counted as failed.
        void Fail(const std::string& in_note) { snprintf(m_sample.note, sizeof(m_sample.note), "%s", in_note.c_str()); }
        Sample& Result() { return m_sample; }

    private:
        Sample m_sample;
        double m_cpu = 0;
        double m_wall = 0;
    };

    using Scenario = std::function<bool(Stopwatch&)>;

    // Forks, runs the scenario in the child and returns the Sample it sends back. The child gets a
    // copy of the parent's memory, so whatever the scenario captured by reference is still valid
    // there, but changes to it do not come back; the Sample is the only result.
    Sample RunInChild(const Scenario& in_scenario)
    {
        int fds[2];
        if (pipe(fds) != 0)
        {
            return Sample();
        }
        pid_t pid = fork();
        if (pid == 0)
        {
            close(fds[0]);
            Stopwatch watch;
            bool ok = in_scenario(watch);
            Sample& s = watch.Result();
            s.ok = ok;
            rusage ru{};
            getrusage(RUSAGE_SELF, &ru);
            // The peak covers the child's whole life, including connecting and memory inherited at
            // the fork, not just the span between Start and Stop. Linux gives it in kilobytes.
            s.peakRssKb = ru.ru_maxrss;
            // A Sample is a few hundred bytes, below the size up to which POSIX writes to a pipe
            // in one piece, so the parent's single read is enough.
            ssize_t n = write(fds[1], &s, sizeof(s));
            // _exit skips the flushing of stdio buffers and the static destructors. With a plain
            // exit, text the parent had buffered before the fork would be printed a second time.
            _exit(n == static_cast<ssize_t>(sizeof(s)) ? 0 : 1);
        }
        // The parent must drop its own write end before reading. Otherwise a child that dies
        // without writing would leave the read waiting forever, not returning 0 bytes.
        close(fds[1]);
        Sample s;
        if (pid < 0 || read(fds[0], &s, sizeof(s)) != static_cast<ssize_t>(sizeof(s)))
        {
            // Clears whatever a short read left behind, so ok is false and only the note below is
            // set.
            s = Sample();
            snprintf(s.note, sizeof(s.note), "the measuring process failed");
        }
        close(fds[0]);
        if (pid > 0)
        {
            int status = 0;
            // Reaps the child after its sample was read. The exit status is not looked at; the
            // completeness of the read has already decided.
            waitpid(pid, &status, 0);
        }
        return s;
    }

    /// The median run (by CPU) of in_runs.
    Sample Measure(const Scenario& in_scenario, int in_runs)
    {
        // The runs go one after another, each in a new process, so none starts with memory or
        // caches warmed by the one before.
        std::vector<Sample> samples;
        for (int i = 0; i < in_runs; i++)
        {
            Sample s = RunInChild(in_scenario);
            if (!s.ok)
            {
                // One failed run ends the measurement and is returned itself, so PrintRow can show
                // its note.
                return s;
            }
            samples.push_back(s);
        }
        std::sort(samples.begin(), samples.end(),
                  [](const Sample& a, const Sample& b) { return a.cpuSeconds < b.cpuSeconds; });
        // Returns a whole run, so its wall time and memory belong to the same process as its CPU
        // time. Three runs give index 1, four give index 2, the upper of the middle two. in_runs
        // must be at least 1, which main ensures.
        return samples[samples.size() / 2];
    }

    // The result is owned by the caller, who checks PQstatus and calls PQfinish even when
    // connecting failed. TLS is disabled, so the comparison with the raw drain has no encryption
    // in it.
    pg_conn* ConnectToPeer(int in_port)
    {
        std::string port = std::to_string(in_port);
        const char* keys[] = {"host", "port", "user", "dbname", "sslmode", nullptr};
        const char* values[] = {"127.0.0.1", port.c_str(), "bench", "bench", "disable", nullptr};
        return PQconnectdbParams(keys, values, 0);
    }

    void PrintRow(const char* in_name, const Sample& in_sample, double in_floorCpu, const char* in_unit,
                  double in_perUnit)
    {
        if (!in_sample.ok)
        {
            printf("%-34s FAILED: %s\n", in_name, in_sample.note);
            return;
        }
        char ratio[32] = "";
        // A floor of 0 means there is nothing to compare with, and the ratio column stays blank.
        if (in_floorCpu > 0)
        {
            snprintf(ratio, sizeof(ratio), "%5.2fx", in_sample.cpuSeconds / in_floorCpu);
        }
        printf("%-34s cpu %8.3f s  %6s  wall %7.3f s  peak rss %7.1f MB", in_name, in_sample.cpuSeconds, ratio,
               in_sample.wallSeconds, static_cast<double>(in_sample.peakRssKb) / 1024.0);
        if (in_unit)
        {
            // in_perUnit is used only when a unit is named, so callers without one can pass 0. 0.5
            // s for 200 connects gives 2.5 ms each.
            printf("  (%.3f ms cpu per %s)", in_sample.cpuSeconds * 1000.0 / in_perUnit, in_unit);
        }
        printf("\n");
    }
}

int main(int argc, char** argv)
{
    int runs = 3;
    int connects = 200;
    bool tls = true;
    std::string only;
    KadroBench::RowShape shape;
    for (int i = 1; i < argc; i++)
    {
        std::string arg = argv[i];
        // An option that takes a value matches only if another argument follows; as the last word
        // it falls through to the usage message and exit code 2.
        if (arg == "--runs" && i + 1 < argc)
        {
            // atoi gives 0 for text that is no number, and the maximum turns that, like negative
            // values, into 1.
            runs = std::max(1, atoi(argv[++i]));
        }
        else if (arg == "--rows" && i + 1 < argc)
        {
            shape.rows = std::max(1, atoi(argv[++i]));
        }
        else if (arg == "--connects" && i + 1 < argc)
        {
            connects = std::max(1, atoi(argv[++i]));
        }
        else if (arg == "--no-tls")
        {
            tls = false;
        }
        else if (arg == "--only" && i + 1 < argc)
        {
            only = argv[++i];
        }
        else
        {
            fprintf(stderr, "usage: %s [--runs N] [--rows N] [--connects N] [--no-tls] [--only raw|single|whole|tls]\n",
                    argv[0]);
            return 2;
        }
    }
    // Done in the parent before any fork, so every child inherits the setting before its first
    // connection.
    PQinitOpenSSL(1, 0);

    // The floor is measured for each of the row scenarios, also when only one is asked for, since
    // their ratios need it.
    const bool rows = only.empty() || only == "raw" || only == "single" || only == "whole";
    if (rows)
    {
        // Created before the children are forked, which then reach it by its port, and gone at the
        // end of this block, before the TLS part begins.
        KadroBench::RowStreamPeer peer(shape);
        printf("%d rows x %d columns, %.1f MB on the wire; median of %d runs\n", shape.rows, shape.columns,
               static_cast<double>(peer.ReplyBytes()) / 1e6, runs);
        const int port = peer.Port();
        const int64_t rowCount = shape.rows;

        // The floor runs beside every measurement of the client, so the ratio
        // compares runs under the same load.
        Sample floor = Measure(
            [&](Stopwatch& io_watch)
            {
                // Connecting comes before Start here and in the two client scenarios, so all three
                // time only the query and its rows.
                int sock = KadroBench::RawConnect(port);
                if (sock < 0)
                {
                    io_watch.Fail("raw connect failed");
                    return false;
                }
                KadroBench::RawDrainCounts counts;
                io_watch.Start();
                bool ok = KadroBench::RawDrain(sock, &counts);
                io_watch.Stop();
                close(sock);
                // A stream that ends early would look fast, so a run with a wrong row count is a
                // failure and not a figure.
                if (!ok || counts.rows != rowCount)
                {
                    io_watch.Fail("raw drain saw " + std::to_string(counts.rows) + " rows");
                    return false;
                }
                return true;
            },
            runs);
        // The floor is its own reference, so its ratio prints as 1.00x.
        PrintRow("raw drain (floor)", floor, floor.cpuSeconds, nullptr, 0);

        if (only.empty() || only == "single")
        {
            Sample singleRow = Measure(
                [&](Stopwatch& io_watch)
                {
                    pg_conn* conn = ConnectToPeer(port);
                    if (PQstatus(conn) != CONNECTION_OK)
                    {
                        io_watch.Fail(PQerrorMessage(conn));
                        PQfinish(conn);
                        return false;
                    }
                    io_watch.Start();
                    int64_t seen = 0;
                    size_t bytes = 0;
                    // Single-row mode can only be chosen after the query is sent and before its
                    // first result is taken, hence the order of the two calls.
                    bool ok = PQsendQuery(conn, "rows") && PQsetSingleRowMode(conn);
                    pg_result* res;
                    // Each row arrives as a result of its own, followed by a RESULT_ROWS result
                    // that ends the set and then null. Any other status clears ok, which stops the
                    // loop after that result is released.
                    while (ok && (res = PQgetResult(conn)) != nullptr)
                    {
                        if (PQresultStatus(res) == RESULT_SINGLE_ROW)
                        {
                            seen++;
                            // Reads one cell per row, from the second column, so the cost of
                            // reaching a value is included; the sum is checked below to prove data
                            // was seen.
                            bytes += PQgetCell(res, 0, 1).len;
                        }
                        else if (PQresultStatus(res) != RESULT_ROWS)
                        {
                            ok = false;
                        }
                        // Released inside the timed part and before the next row is taken, so only
                        // one row's result is held here at a time.
                        PQclear(res);
                    }
                    io_watch.Stop();
                    PQfinish(conn);
                    if (!ok || seen != rowCount || bytes == 0)
                    {
                        io_watch.Fail("single-row mode saw " + std::to_string(seen) + " rows");
                        return false;
                    }
                    return true;
                },
                runs);
            PrintRow("single-row mode (PQgetResult)", singleRow, floor.cpuSeconds, nullptr, 0);
        }

        if (only.empty() || only == "whole")
        {
            Sample whole = Measure(
                [&](Stopwatch& io_watch)
                {
                    pg_conn* conn = ConnectToPeer(port);
                    if (PQstatus(conn) != CONNECTION_OK)
                    {
                        io_watch.Fail(PQerrorMessage(conn));
                        PQfinish(conn);
                        return false;
                    }
                    io_watch.Start();
                    pg_result* res = PQexec(conn, "rows");
                    bool ok = PQresultStatus(res) == RESULT_ROWS && PQntuples(res) == rowCount;
                    // Freeing is timed on purpose. Until this call all rows are in memory
                    // together, so the peak grows with --rows, unlike in single-row mode.
                    PQclear(res);
                    io_watch.Stop();
                    PQfinish(conn);
                    if (!ok)
                    {
                        io_watch.Fail("whole result was not complete");
                    }
                    return ok;
                },
                runs);
            PrintRow("whole result (PQexec + PQclear)", whole, floor.cpuSeconds, nullptr, 0);
        }
    }

    if (!tls || !(only.empty() || only == "tls"))
    {
        return 0;
    }
#ifdef KADRO_BENCH_HAVE_PGSERVER
    try
    {
        // Started once in the parent, so its start-up is in no child's figures. If it cannot
        // start, the exception ends in the handler below and the exit code is 1.
        KadroTest::PgServer server;
        const std::string pgPort = std::to_string(server.Port());
        const std::string ca = server.CaFile();
        const std::string db = server.Database();
        // As the driver connects: verify-full, with a default root bundle
        // loaded before the ordinary root certificate when one is given.
        auto measureConnects = [&](const char* in_name, const std::string& in_defaultRoot)
        {
            Sample connect = Measure(
                [&](Stopwatch& io_watch)
                {
                    // The two arrays are matched by position and both end in null; the eighth pair
                    // carries the default root bundle, the only setting that differs between the
                    // two measurements.
                    const char* keys[] = {"host",   "port",    "user",        "password",
                                          "dbname", "sslmode", "sslrootcert", "ssldefaultrootcert",
                                          nullptr};
                    const char* values[] = {"localhost", pgPort.c_str(), "scram_user", "scram-pass",
                                            db.c_str(),  "verify-full",  ca.c_str(),   in_defaultRoot.c_str(),
                                            nullptr};
                    // Unlike the row scenarios, the connection itself is the work, so the clock
                    // covers every connect and its PQfinish.
                    io_watch.Start();
                    for (int i = 0; i < connects; i++)
                    {
                        pg_conn* conn = PQconnectdbParams(keys, values, 0);
                        if (PQstatus(conn) != CONNECTION_OK)
                        {
                            io_watch.Fail(PQerrorMessage(conn));
                            PQfinish(conn);
                            // One failed connect fails the whole run, because the cost per connect
                            // is computed from the full number of connects.
                            return false;
                        }
                        PQfinish(conn);
                    }
                    io_watch.Stop();
                    return true;
                },
                runs);
            char name[96];
            snprintf(name, sizeof(name), "%s (x%d)", in_name, connects);
            // No raw drain corresponds to a connect, so the floor is 0 and the cost is shown per
            // connect.
            PrintRow(name, connect, 0, "connect", connects);
        };
        measureConnects("TLS + SCRAM connect, test CA only", std::string());
        const std::string bundle = "/etc/ssl/certs/ca-certificates.crt";
        // The bundle's path depends on the system; where it is not readable this second
        // measurement is left out without an error.
        if (access(bundle.c_str(), R_OK) == 0)
        {
            measureConnects("TLS + SCRAM connect, root bundle", bundle);
        }
    }
    catch (const std::exception& e)
    {
        printf("TLS + SCRAM connect: no PostgreSQL server: %s\n", e.what());
        return 1;
    }
#else
    printf("TLS + SCRAM connect: not built (the test support library is missing)\n");
#endif
    return 0;
}
