// The process clocks the timing programs report with: wall time, user and kernel time of this
// process (the stand-in and the server are other processes and not counted), peak memory.

#ifndef KADRO_BENCH_COMMON_BENCHCLOCK_H
#define KADRO_BENCH_COMMON_BENCHCLOCK_H

#include <sys/resource.h>
#include <sys/time.h>
#include <time.h>

namespace KadroBench
{
    inline double Ms(timeval const& in_time)
    {
        return (static_cast<double>(in_time.tv_sec) * 1e3) + (static_cast<double>(in_time.tv_usec) / 1e3);
    }

    inline double CpuMs()
    {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        return Ms(ru.ru_utime) + Ms(ru.ru_stime);
    }

    /// Kernel time apart: on a virtual machine it is much of a receive.
    inline double SysMs()
    {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        return Ms(ru.ru_stime);
    }

    inline long PeakMb()
    {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        return ru.ru_maxrss / 1024;
    }

    inline double WallMs()
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return (static_cast<double>(ts.tv_sec) * 1e3) + (static_cast<double>(ts.tv_nsec) / 1e6);
    }
}

#endif
