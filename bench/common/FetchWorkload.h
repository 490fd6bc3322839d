// The fetch timing programs' common workload: one query of N rows and ten mixed columns
// (integers, bigint, numeric, text, timestamp, float, boolean), the options, the report line,
// and the reference drains through the protocol client.

#ifndef KADRO_BENCH_COMMON_FETCHWORKLOAD_H
#define KADRO_BENCH_COMMON_FETCHWORKLOAD_H

#include "BenchClock.h"
#include "ProtocolClient/PQClient.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace KadroBench
{
    inline std::string FetchQuery(long in_rows)
    {
        return "select i::int4, (i % 32000)::int2, i::int8 * 1000, i::numeric / 7, 'row ' || i, "
               "timestamp '2020-01-01' + i * interval '1 second', i / 3.0::float8, i % 2 = 0, "
               "(i * 7)::int4, (i % 100)::float4 from generate_series(1, " +
               std::to_string(in_rows) + ") i";
    }

    /// --rows N, --mode NAME (repeatable: only the named modes run), --profile (the reference
    /// drains are left out, so that a profiler sees the named modes alone).
    struct FetchOptions
    {
        long rows = 1000000;
        std::set<std::string> only;
        bool reference = true;

        FetchOptions(int argc, char** argv)
        {
            for (int i = 1; i < argc; ++i)
            {
                if (0 == std::strcmp(argv[i], "--profile"))
                    reference = false;
                if (i + 1 == argc)
                    break;
                if (0 == std::strcmp(argv[i], "--rows"))
                    rows = std::atol(argv[i + 1]);
                if (0 == std::strcmp(argv[i], "--mode"))
                    only.insert(argv[i + 1]);
            }
        }

        static bool IsReference(char const* in_mode)
        {
            return (0 == std::strcmp(in_mode, "drain")) || (0 == std::strcmp(in_mode, "receive"));
        }

        bool Runs(char const* in_mode) const
        {
            return IsReference(in_mode) ? reference : (only.empty() || (0 != only.count(in_mode)));
        }
    };

    /// One line per mode: wall and CPU milliseconds (kernel time apart), CPU seconds per ten
    /// million cells, and the peak resident size so far.
    inline void ReportFetch(char const* in_name, long in_rows, double in_wall, double in_cpu, double in_sys)
    {
        double const cells = static_cast<double>(in_rows) * 10;
        std::printf("%-16s %9ld rows  %9.1f ms wall  %9.1f ms CPU (%6.1f sys)  %6.3f s CPU/10M cells  peak %ld MB\n",
                    in_name, in_rows, in_wall, in_cpu, in_sys, in_cpu / 1e3 * (1e7 / cells), PeakMb());
        std::fflush(stdout);
    }

    /// The query drained by the protocol client and reported under in_name: "drain" reads every
    /// cell with strtod, "receive" parses nothing (what the client and the socket alone cost).
    inline void DrainAndReport(pg_conn* in_conn, std::string const& in_sql, char const* in_name)
    {
        bool const parse = (0 == std::strcmp(in_name, "drain"));
        double const wall = WallMs();
        double const cpu = CpuMs();
        double const sys = SysMs();
        long fetched = 0;
        PQsendQuery(in_conn, in_sql.c_str());
        for (pg_result* result = PQgetResult(in_conn); nullptr != result; result = PQgetResult(in_conn))
        {
            int const n = PQntuples(result);
            double sum = 0;
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < 10; ++c)
                    sum += parse ? std::strtod(PQgetvalue(result, r, c), nullptr)
                                 : static_cast<double>(PQgetCell(result, r, c).len);
            fetched += n;
            PQclear(result);
            if (sum < 0)
                std::printf(" ");
        }
        ReportFetch(in_name, fetched, WallMs() - wall, CpuMs() - cpu, SysMs() - sys);
    }
}

#endif
