// The number of online processors as the driver sees it, set by the timing program: the driver
// sizes its bulk-conversion pool by it (min(bound columns, processors)), so a run can measure the
// pool at 1, 2, 4 and 8 workers on any machine. The program exports this definition, and the
// driver library's call of sysconf binds to it ahead of the C library's.
//
//   KADRO_BENCH_WORKERS=N   processors reported online (unset: the machine's own answer)

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

extern "C" long sysconf(int in_name)
{
    using Sysconf = long (*)(int);
    static Sysconf const s_real = reinterpret_cast<Sysconf>(dlsym(RTLD_NEXT, "sysconf"));
    if (_SC_NPROCESSORS_ONLN == in_name)
    {
        char const* const workers = std::getenv("KADRO_BENCH_WORKERS");
        if ((nullptr != workers) && (std::atol(workers) > 0))
            return std::atol(workers);
    }
    return s_real(in_name);
}
