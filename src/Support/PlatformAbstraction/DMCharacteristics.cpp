/*
 * Finds out which ODBC driver manager is in use and derives from it the text encoding and the
 * installer library names. The constructor runs the detection: DetectDriverManager probes the
 * symbols of the process first, then passes the addresses of the calling stack through
 * CheckAddress, CheckLibrary and CheckHandle. CheckHandle recognises a driver manager by the
 * symbols it exports, while the file name only selects which libraries are worth opening. A
 * ProbeState carries the result and the last probed path from one address to the next. The
 * finished object is published through s_current for GetCurrent.
 */
#include "Support/DMCharacteristics.h"

#include "Support/kadro_wstring.h"
#include "Tools/KadroTrace.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <vector>

// The probes work on raw loader handles opened with chosen flags (lazy binding, local
// symbols) and on addresses of the calling stack, so they talk to the loader directly.

namespace Kadro
{
    namespace Support
    {
        std::string const DRIVERMANAGER_UNKNOWN("Unknown");
        std::string const DRIVERMANAGER_NONE("None");
        std::string const IODBC_NAME("iODBC");
        std::string const UNIXODBC_NAME("unixODBC");
        std::string const KADRODM_NAME("KadroDM");
        std::string const DDDM_NAME("DataDirect Driver Manager");
        std::vector<std::string> const IODBC_ODBCINSTLIB_VECTOR(1, "libiodbcinst.so.2");
        std::vector<std::string> const UNIXODBC_ODBCINSTLIB_VECTOR(1, "libodbcinst.so.2");
        std::vector<std::string> const KADRODM_ODBCINSTLIB_VECTOR(1, "libodbcinst.so.2");
        std::vector<std::string> const DDDM_ODBCINSTLIB_VECTOR(1, "libodbcinst.so.2");
        std::string const UNIXODBC_VERSION_OLD("2.2.12 or earlier");
        std::string const UNIXODBC_VERSION_NEW("2.2.14 or 2.3.x branch");
        std::string const VERSION_UNKNOWN("Unknown");

        namespace
        {
            // Not owned. It points to the object constructed last, and is null before the first
            // one and after that object is destroyed.
            DMCharacteristics const* s_current = nullptr;

            // Lazy binding puts off resolving functions until they are called, and local scope
            // keeps a probed library's symbols out of the lookups of other libraries.
            int const PROBE_FLAGS = RTLD_LAZY | RTLD_LOCAL;

            // "odbc." then optional numeric parts, the library suffix and optional version parts.
            char const DM_PATH_PATTERN[] = "odbc\\.(?:\\d+\\.)*(?:dylib|so|a)(?:\\.\\d+)*";
        }

        DMCharacteristics::DMCharacteristics() : m_encoding(ENC_UTF_32LE)
        {
            AutoPtr<DMInfo> info = DetectDriverManager();
            if (!info.IsNull())
            {
                m_name = info->m_name;
                m_version = info->m_version;
                // These names must be the constants that CheckHandle stores. A driver manager
                // added there needs a branch here as well, or it gets the settings of the last
                // one.
                if (IODBC_NAME == m_name)
                {
                    m_odbcInstLibs = IODBC_ODBCINSTLIB_VECTOR;
                    m_encoding = ENC_UTF_32LE;
                }
                else if (UNIXODBC_NAME == m_name)
                {
                    m_odbcInstLibs = UNIXODBC_ODBCINSTLIB_VECTOR;
                    m_encoding = ENC_UTF_16LE;
                }
                else if (KADRODM_NAME == m_name)
                {
                    m_odbcInstLibs = KADRODM_ODBCINSTLIB_VECTOR;
                    m_encoding = ENC_UTF_8;
                }
                else
                {
                    m_odbcInstLibs = DDDM_ODBCINSTLIB_VECTOR;
                    m_encoding = ENC_UTF_8;
                }
            }
            else
            {
                // An undetected driver manager is treated as iODBC.
                m_name = DRIVERMANAGER_UNKNOWN;
                m_version = VERSION_UNKNOWN;
                m_odbcInstLibs = IODBC_ODBCINSTLIB_VECTOR;
                m_encoding = ENC_UTF_32LE;
            }
            KD_TRACE(1, "Driver manager name: %s", m_name.c_str());
            KD_TRACE(1, "Driver manager version: %s", m_version.c_str());
            KD_TRACE(1, "Driver manager ODBCInstLib: %s",
                     m_odbcInstLibs.empty() ? "Not loaded" : m_odbcInstLibs[0].c_str());
            KD_TRACE(1, "Driver manager encoding %d", static_cast<int>(m_encoding));
            // Published last, when all members have their final values.
            s_current = this;
        }

        DMCharacteristics::~DMCharacteristics()
        {
            // An older object must not clear the pointer to a newer one. Destroying the newest
            // does not bring an older one back.
            if (this == s_current)
            {
                s_current = nullptr;
            }
        }

        DMCharacteristics const* DMCharacteristics::GetCurrent()
        {
            return s_current;
        }

        // Takes over the handle and closes it on every path, so the caller must not use it
        // afterwards. The first symbol found decides, which makes the order of the checks
        // significant.
        AutoPtr<DMCharacteristics::DMInfo> DMCharacteristics::CheckHandle(void* in_handle)
        {
            AutoPtr<DMInfo> result;
            if (void* version = dlsym(in_handle, "iodbc_version"))
            {
                // The symbol is a pointer variable, not the text itself: dlsym() gives its
                // address, and one dereference gives the text.
                char const* text = *static_cast<char const* const*>(version);
                result.Attach(new DMInfo(IODBC_NAME, text ? text : ""));
                KD_TRACE(4, "DM: %s; iodbc_version is present.", IODBC_NAME.c_str());
            }
            else if (dlsym(in_handle, "uodbc_get_stats"))
            {
                // This second symbol only separates the two version ranges; without it the older
                // one is reported.
                bool const newer = (nullptr != dlsym(in_handle, "ODBCGetTryWaitValue"));
                result.Attach(new DMInfo(UNIXODBC_NAME, newer ? UNIXODBC_VERSION_NEW : UNIXODBC_VERSION_OLD));
                KD_TRACE(4, "DM: %s; uodbc_get_stats is present.", UNIXODBC_NAME.c_str());
            }
            else if (dlsym(in_handle, "DMCallbackGetInfo"))
            {
                result.Attach(new DMInfo(KADRODM_NAME, VERSION_UNKNOWN));
                KD_TRACE(4, "DM: %s; DMCallbackGetInfo is present.", KADRODM_NAME.c_str());
            }
            else if (void* function = dlsym(in_handle, "getFileVersionString"))
            {
                typedef char const* (*VersionFunction)();
                // Here the symbol is a function, so it has to be called to get the text, while the
                // library is still open.
                char const* text = reinterpret_cast<VersionFunction>(function)();
                result.Attach(new DMInfo(DDDM_NAME, text ? text : ""));
                KD_TRACE(4, "DM: %s; getFileVersionString is present.", DDDM_NAME.c_str());
            }
            else if (dlsym(in_handle, "odbcapi_symtab"))
            {
                // A second sign of iODBC, for a library that lacks iodbc_version; the version then
                // stays unknown.
                result.Attach(new DMInfo(IODBC_NAME, VERSION_UNKNOWN));
                KD_TRACE(4, "DM: %s; odbcapi_symtab is present.", IODBC_NAME.c_str());
            }
            else
            {
                KD_TRACE(4, "No symbols found.");
            }
            // Closed only now, because the reads and the call above need the library to be mapped.
            dlclose(in_handle);
            return result;
        }

        // The result is null both when the library cannot be opened and when it has none of the
        // known symbols.
        AutoPtr<DMCharacteristics::DMInfo> DMCharacteristics::CheckLibrary(char const* in_path, int in_flags)
        {
            void* handle = dlopen(in_path, in_flags);
            KD_TRACE(3, "Checking library: %s, handle: %X.", in_path,
                     static_cast<unsigned int>(reinterpret_cast<uintptr_t>(handle)));
            if (nullptr == handle)
            {
                return AutoPtr<DMInfo>();
            }
            return CheckHandle(handle);
        }

        // Returns true once the state holds a result, which tells the caller to stop. io_state
        // must point to a ProbeState.
        bool DMCharacteristics::CheckAddress(void* in_address, int, void* io_state)
        {
            ProbeState* state = static_cast<ProbeState*>(io_state);
            Dl_info info;
            // An address that belongs to no known library is passed over, and the state stays as
            // it was.
            if ((0 == dladdr(in_address, &info)) || (nullptr == info.dli_fname))
            {
                KD_TRACE(4, "dladdr failed.");
                return !state->m_info.IsNull();
            }
            KD_TRACE(4, "dladdr successful.");

            std::string const path(info.dli_fname);
            kadro_wstring const widePath(reinterpret_cast<unsigned char const*>(path.data()),
                                         static_cast<int>(path.size()), ENC_UTF_8);
            int start = 0;
            int length = 0;
            // The pattern fits the odbc.so.2 in libodbc.so.2 but not libodbcinst.so.2, since a dot
            // must follow "odbc".
            bool const matches =
                !widePath.IsEmpty() && widePath.RegexMatch(kadro_wstring(DM_PATH_PATTERN), start, length,
                                                           kadro_wstring::KADRO_REGEX_CASE_INSENSITIVE);
            // Consecutive frames often lie in the same library, so comparing with the last path
            // avoids opening it again for each of them. Only one path is remembered: a library met
            // again after another match is probed again.
            if (matches && (path != state->m_lastPath))
            {
                KD_TRACE(4, "Detected possible driver manager.");
                state->m_info = CheckLibrary(path.c_str(), PROBE_FLAGS);
                state->m_lastPath = path;
            }
            return !state->m_info.IsNull();
        }

        AutoPtr<DMCharacteristics::DMInfo> DMCharacteristics::DetectDriverManager()
        {
            // A driver manager the application links directly is in the global scope.
            void* process = dlopen(nullptr, PROBE_FLAGS);
            if (nullptr == process)
            {
                KD_TRACE(4, "Handle not initialized.");
                return AutoPtr<DMInfo>();
            }
            // CheckHandle also closes this handle, so there is nothing to release on the paths
            // below.
            AutoPtr<DMInfo> result = CheckHandle(process);
            if (!result.IsNull())
            {
                KD_TRACE(4, "Driver manager info loaded.");
                return result;
            }

            // One loaded at run time called into us: look along the calling stack.
            std::vector<void*> frames(256);
            int count = 0;
            for (;;)
            {
                count = backtrace(frames.data(), static_cast<int>(frames.size()));
                // backtrace() does not say whether it cut the stack short. A completely filled
                // buffer may be truncated, so the size doubles, from 256 to 512 and so on, until
                // some room is left.
                if (count < static_cast<int>(frames.size()))
                {
                    break;
                }
                frames.resize(frames.size() * 2);
            }
            KD_TSTACK(3);

            ProbeState state;
            for (int i = 0; i < count; ++i)
            {
                // Frames come innermost first, so the driver manager nearest to this call wins.
                if (CheckAddress(frames[i], 0, &state))
                {
                    KD_TRACE(4, "Driver manager info loaded at iteration: %d.", i);
                    return std::move(state.m_info);
                }
            }
            KD_TRACE(4, "All attempts to detect DM failed.");
            return AutoPtr<DMInfo>();
        }
    }
}
