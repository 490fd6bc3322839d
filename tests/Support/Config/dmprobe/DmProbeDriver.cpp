// A stand-in driver for the detection tests: whichever way it is loaded, its first
// allocation runs the driver-manager detection and appends the result as one line
// "name|version|installer library|encoding" to the file named by KADRO_DMPROBE_OUT.

#include "Support/DMCharacteristics.h"

#include <cstdio>
#include <cstdlib>

using Kadro::Support::DMCharacteristics;

namespace
{
    typedef short Return;
    int s_handles[3];

    void Report()
    {
        static bool s_done = false;
        if (s_done)
            return;
        s_done = true;
        DMCharacteristics dm;
        char const* out = getenv("KADRO_DMPROBE_OUT");
        if (!out)
            return;
        if (FILE* file = fopen(out, "a"))
        {
            fprintf(file, "%s|%s|%s|%d\n", dm.GetName().c_str(), dm.GetVersion().c_str(),
                    dm.GetODBCInstLibs().empty() ? "" : dm.GetODBCInstLibs()[0].c_str(),
                    static_cast<int>(dm.GetEncoding()));
            fclose(file);
        }
    }

    Return Allocate(short in_type, void** out_handle)
    {
        Report();
        if (!out_handle || in_type < 1 || in_type > 3)
            return -1;
        *out_handle = &s_handles[in_type - 1];
        return 0;
    }
}

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT Return SQLAllocHandle(short in_type, void*, void** out_handle)
{
    return Allocate(in_type, out_handle);
}

PROBE_EXPORT Return SQLAllocEnv(void** out_handle)
{
    return Allocate(1, out_handle);
}

PROBE_EXPORT Return SQLAllocConnect(void*, void** out_handle)
{
    return Allocate(2, out_handle);
}

PROBE_EXPORT Return SQLFreeHandle(short, void*)
{
    return 0;
}

PROBE_EXPORT Return SQLFreeEnv(void*)
{
    return 0;
}

PROBE_EXPORT Return SQLFreeConnect(void*)
{
    return 0;
}

// Connecting always fails: the tests need only the loading and the first allocation.
PROBE_EXPORT Return SQLConnect(void*, unsigned char*, short, unsigned char*, short, unsigned char*, short)
{
    return -1;
}

PROBE_EXPORT Return SQLDriverConnect(void*, void*, unsigned char*, short, unsigned char*, short, short*, unsigned short)
{
    return -1;
}

PROBE_EXPORT Return SQLDisconnect(void*)
{
    return 0;
}
