#include "ConfigTestHelpers.h"

#include "Support/DMCharacteristics.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <string>
#include <vector>

using namespace Kadro::Support;
using namespace ConfigTest;

namespace
{
    // An empty pointer means that no driver manager was recognised and becomes "none"; otherwise
    // the text is name and version.
    std::string Describe(AutoPtr<DMCharacteristics::DMInfo> const& in_info)
    {
        return in_info.IsNull() ? std::string("none") : in_info->m_name + "|" + in_info->m_version;
    }

    // Only the first installer library is shown, or nothing when the list is empty, and the
    // encoding appears as its enum number, as in "unixODBC|2.2.14 or 2.3.x
    // branch|libodbcinst.so.2|1".
    std::string Describe(DMCharacteristics const& in_dm)
    {
        return in_dm.GetName() + "|" + in_dm.GetVersion() + "|" +
               (in_dm.GetODBCInstLibs().empty() ? std::string() : in_dm.GetODBCInstLibs()[0]) + "|" +
               std::to_string(static_cast<int>(in_dm.GetEncoding()));
    }

    // A missing or empty file gives an empty string, so a driver that never reported shows up as a
    // failed comparison.
    std::string FirstLine(std::string const& in_path)
    {
        std::ifstream in(in_path);
        std::string line;
        std::getline(in, line);
        return line;
    }

    void ApplyEnv(std::vector<std::string> const& in_entries)
    {
        for (std::string const& entry : in_entries)
        {
            // Splits at the first "=" only, so a value may contain more of them: "A=b=c" sets A to
            // "b=c".
            size_t const eq = entry.find('=');
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
    }

    // The ODBC entry points are called through dlsym, so these types must match their C signatures
    // by hand; the compiler cannot check them.
    typedef short (*AllocHandleFn)(short, void*, void**);
    typedef short (*SetEnvAttrFn)(void*, int, void*, int);
    typedef short (*ConnectFn)(void*, unsigned char*, short, unsigned char*, short, unsigned char*, short);
    typedef short (*FreeHandleFn)(short, void*);

    /// Connects to a DSN of the stand-in driver through the driver manager library, as an
    /// application that loads its driver manager at run time does; returns what the
    /// stand-in driver reported.
    std::string ConnectThrough(char const* in_driverManager, bool in_iodbc)
    {
        KadroTest::OdbcRegistration registration("Kadro DM Probe", KADRO_DMPROBE_LIBRARY);
        registration.AddDsn("KadroProbe");
        ApplyEnv(in_iodbc ? registration.IodbcEnv() : registration.UnixOdbcEnv());
        std::string const out = registration.Dir() + "/probe.out";
        // Set before anything is loaded, so that the driver finds it when it reports. The file
        // lies in the registration's directory and is read while the registration is still in
        // scope.
        SetEnv("KADRO_DMPROBE_OUT", out.c_str());

        // RTLD_LOCAL keeps the driver manager's symbols out of the global scope, unlike a library
        // the application links directly.
        void* dm = dlopen(in_driverManager, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(nullptr, dm) << dlerror();
        // The ASSERT macros return void and cannot be used in a function that returns a string, so
        // each failed EXPECT is followed by a plain check and an early return.
        if (!dm)
            return "no driver manager";
        AllocHandleFn alloc = reinterpret_cast<AllocHandleFn>(dlsym(dm, "SQLAllocHandle"));
        SetEnvAttrFn setEnvAttr = reinterpret_cast<SetEnvAttrFn>(dlsym(dm, "SQLSetEnvAttr"));
        ConnectFn connect = reinterpret_cast<ConnectFn>(dlsym(dm, "SQLConnect"));
        FreeHandleFn freeHandle = reinterpret_cast<FreeHandleFn>(dlsym(dm, "SQLFreeHandle"));
        EXPECT_TRUE(alloc && setEnvAttr && connect && freeHandle);
        if (!(alloc && setEnvAttr && connect && freeHandle))
            return "missing entry points";

        void* env = nullptr;
        void* dbc = nullptr;
        // ODBC fixes this order: environment handle (type 1), then its version, then a connection
        // handle (type 2) on it. They are freed in reverse.
        EXPECT_EQ(0, alloc(1, nullptr, &env));
        EXPECT_EQ(0, setEnvAttr(env, 200 /* SQL_ATTR_ODBC_VERSION */, reinterpret_cast<void*>(3), 0));
        EXPECT_EQ(0, alloc(2, env, &dbc));
        unsigned char dsn[] = "KadroProbe";
        unsigned char empty[] = "";
        // The stand-in refuses every connection; it has reported by then.
        connect(dbc, dsn, -3, empty, -3, empty, -3);
        freeHandle(2, dbc);
        freeHandle(1, env);
        return FirstLine(out);
    }
}

TEST(DMCharacteristicsTest, UnixOdbcLoadsTheDriver)
{
    EXPECT_EQ("unixODBC|2.2.14 or 2.3.x branch|libodbcinst.so.2|1", ConnectThrough("libodbc.so.2", false));
}

TEST(DMCharacteristicsTest, IodbcLoadsTheDriver)
{
    void* iodbc = dlopen("libiodbc.so.2", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, iodbc);
    // The symbol is a pointer variable, so dlsym yields the address of a pointer and one
    // dereference gives the text. Reading it from the library keeps the expectation right for
    // whichever iODBC is installed.
    std::string const version = *static_cast<char const* const*>(dlsym(iodbc, "iodbc_version"));
    EXPECT_EQ("iODBC|" + version + "|libiodbcinst.so.2|3", ConnectThrough("libiodbc.so.2", true));
}

TEST(DMCharacteristicsTest, NoDriverManagerWhenLoadedDirectly)
{
    // This program calls the detection itself, and then the stand-in driver directly.
    DMCharacteristics dm;
    // With nothing recognised, name and version are "Unknown", while the installer library and
    // encoding are the same as for iODBC.
    EXPECT_EQ("Unknown|Unknown|libiodbcinst.so.2|3", Describe(dm));
    EXPECT_EQ(&dm, DMCharacteristics::GetCurrent());

    KadroTest::TempDir dir;
    std::string const out = dir.Path() + "/probe.out";
    SetEnv("KADRO_DMPROBE_OUT", out.c_str());
    void* driver = dlopen(KADRO_DMPROBE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, driver) << dlerror();
    AllocHandleFn alloc = reinterpret_cast<AllocHandleFn>(dlsym(driver, "SQLAllocHandle"));
    ASSERT_NE(nullptr, alloc);
    void* env = nullptr;
    EXPECT_EQ(0, alloc(1, nullptr, &env));
    EXPECT_EQ("Unknown|Unknown|libiodbcinst.so.2|3", FirstLine(out));
}

TEST(DMCharacteristicsTest, GetCurrentFollowsTheLiveObject)
{
    // GetCurrent is null before construction and again after destruction, so the pointer must not
    // be kept beyond the object's life.
    EXPECT_EQ(nullptr, DMCharacteristics::GetCurrent());
    {
        DMCharacteristics dm;
        EXPECT_EQ(&dm, DMCharacteristics::GetCurrent());
    }
    EXPECT_EQ(nullptr, DMCharacteristics::GetCurrent());
}

TEST(DMCharacteristicsTest, ProbeTableDecidesByTheFirstMarkerFound)
{
    struct Case
    {
        char const* library;
        char const* expected;
    };
    // The order of the probes shows in the library that exports both iodbc_version and
    // uodbc_get_stats_try_wait: it counts as iODBC. With uodbc_get_stats alone it is the older
    // unixODBC, and with the try_wait marker the newer branch. A path that cannot be loaded gives
    // "none" rather than an error.
    Case const cases[] = {
        {KADRO_MARK_iodbc_version, "iODBC|03.52.1623.0502"},
        {KADRO_MARK_uodbc_get_stats, "unixODBC|2.2.12 or earlier"},
        {KADRO_MARK_uodbc_get_stats_try_wait, "unixODBC|2.2.14 or 2.3.x branch"},
        {KADRO_MARK_kadrodm, "KadroDM|Unknown"},
        {KADRO_MARK_dddm, "DataDirect Driver Manager|08.02.0123 (B0456, U0321)"},
        {KADRO_MARK_symtab, "iODBC|Unknown"},
        {KADRO_MARK_iodbc_version_uodbc_get_stats_try_wait, "iODBC|03.52.1623.0502"},
        {KADRO_MARK_none, "none"},
        {"/nonexistent/libodbc.so.2", "none"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.library);
        EXPECT_EQ(c.expected, Describe(DMCharacteristics::CheckLibrary(c.library, RTLD_LAZY | RTLD_LOCAL)));
    }
}

TEST(DMCharacteristicsTest, CheckLibraryClosesWhatItOpens)
{
    ASSERT_EQ("none", Describe(DMCharacteristics::CheckLibrary(KADRO_MARK_none, RTLD_LAZY | RTLD_LOCAL)));
    // Not left loaded: RTLD_NOLOAD finds nothing.
    EXPECT_EQ(nullptr, dlopen(KADRO_MARK_none, RTLD_LAZY | RTLD_NOLOAD));
}

TEST(DMCharacteristicsTest, ApplicationLinkedWithTheDriverManagerIsFoundInTheProcess)
{
    // A library in the global scope stands for one the application links directly.
    void* linked = dlopen(KADRO_MARK_kadrodm, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(nullptr, linked);
    DMCharacteristics dm;
    EXPECT_EQ("KadroDM|Unknown|libodbcinst.so.2|0", Describe(dm));
}

TEST(DMCharacteristicsTest, CheckAddressProbesOnlyDriverManagerPathsAndEachOnce)
{
    void* iodbc = dlopen("libiodbc.so.2", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, iodbc);
    // Two functions of one library, to get two different addresses that lead to the same path.
    void* inIodbc1 = dlsym(iodbc, "SQLAllocHandle");
    void* inIodbc2 = dlsym(iodbc, "SQLConnect");
    void* marker = dlopen(KADRO_MARK_iodbc_version, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, marker);
    void* inMarker = dlsym(marker, "kadro_marker_present");
    ASSERT_TRUE(inIodbc1 && inIodbc2 && inMarker);

    // Shared by all the calls below: it remembers the last path probed and the answer found, so
    // their order matters.
    DMCharacteristics::ProbeState state;
    // The marker library exports "iodbc_version" but its path is no driver manager's.
    EXPECT_FALSE(DMCharacteristics::CheckAddress(inMarker, 0, &state));
    EXPECT_TRUE(state.m_lastPath.empty());
    EXPECT_FALSE(DMCharacteristics::CheckAddress(reinterpret_cast<void*>(&FirstLine), 0, &state));

    EXPECT_TRUE(DMCharacteristics::CheckAddress(inIodbc1, 0, &state));
    EXPECT_EQ("iODBC", state.m_info->m_name);
    EXPECT_NE(std::string::npos, state.m_lastPath.find("libiodbc.so.2"));

    // A second address in the same library is not probed again.
    state.m_info = AutoPtr<DMCharacteristics::DMInfo>();
    EXPECT_FALSE(DMCharacteristics::CheckAddress(inIodbc2, 0, &state));
    // An address the loader cannot place keeps the state's answer.
    EXPECT_FALSE(DMCharacteristics::CheckAddress(nullptr, 0, &state));
}
