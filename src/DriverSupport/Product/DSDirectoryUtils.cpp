/*
 * Finds the directory the driver library was loaded from and remembers it. GetDirectoryPath asks
 * the dynamic loader which file holds its own code; ResolveLoadedFile accepts that name if it is
 * absolute and otherwise searches the kernel's mappings for the same address. The result is kept
 * in one static string guarded by one lock, and a failed search leaves it null, so the next call
 * tries again.
 */
#include "DriverSupport/DSDirectoryUtils.h"

#include "Support/CriticalSection.h"
#include "Tools/KadroTrace.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fstream>

namespace Kadro
{
    namespace DriverSupport
    {
        using namespace Kadro::Support;

        namespace
        {
            // Function-local statics: reachable from other files' static initialisers.
            CriticalSection& DriverPathLock()
            {
                static CriticalSection s_lock;
                return s_lock;
            }

            kadro_wstring& DriverDirectory()
            {
                static kadro_wstring s_directory;
                return s_directory;
            }

            // The kernel's list of mappings names every mapped file by its absolute path, whatever
            // the loader was given (a relative dlopen name, or argv[0] for the executable).
            std::string MappedFileAt(void const* in_address)
            {
                std::ifstream maps("/proc/self/maps");
                uintptr_t const address = reinterpret_cast<uintptr_t>(in_address);
                for (std::string line; std::getline(maps, line);)
                {
                    uintptr_t start = 0;
                    uintptr_t end = 0;
                    int consumed = 0;
                    // A line starts with a hexadecimal address range such as "7f10-7f20"; one
                    // where both numbers cannot be read is passed over.
                    if (2 != sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR "%n", &start, &end, &consumed))
                    {
                        continue;
                    }
                    // The end address is exclusive: for the range 1000-2000, address 1fff matches
                    // and 2000 does not.
                    if ((address < start) || (address >= end))
                    {
                        continue;
                    }
                    // The columns before the path hold no slash, so the first one starts the path,
                    // and blanks within the name are kept. A mapping without a file has none and
                    // gives an empty string.
                    size_t const slash = line.find('/');
                    if (std::string::npos == slash)
                    {
                        return std::string();
                    }
                    std::string path = line.substr(slash);
                    // A file replaced on disk since it was mapped is listed with this mark.
                    static char const DELETED[] = " (deleted)";
                    // sizeof counts the terminating zero, so the mark is 10 characters long:
                    // "/opt/a.so (deleted)" has 19 and is cut to 9.
                    size_t const markLength = sizeof(DELETED) - 1;
                    if ((path.size() > markLength) &&
                        (0 == path.compare(path.size() - markLength, markLength, DELETED)))
                    {
                        path.erase(path.size() - markLength);
                    }
                    return path;
                }
                return std::string();
            }
        }

        std::string DSDirectoryUtils::ResolveLoadedFile(char const* in_loaderName, void const* in_address)
        {
            if ((nullptr != in_loaderName) && ('/' == in_loaderName[0]))
            {
                return std::string(in_loaderName);
            }
            return MappedFileAt(in_address);
        }

        kadro_wstring const& DSDirectoryUtils::GetDirectoryPath()
        {
            CriticalSectionGuard guard(DriverPathLock());
            kadro_wstring& directory = DriverDirectory();
            if (!directory.IsNull())
            {
                return directory;
            }
            // dladdr reports the file that contains an address, so the address must lie inside
            // this library; the function's own serves.
            void const* self = reinterpret_cast<void const*>(&DSDirectoryUtils::GetDirectoryPath);
            Dl_info info;
            std::memset(&info, 0, sizeof(info));
            if (0 == dladdr(self, &info))
            {
                KD_TRACE(1, "The loader does not know the driver library");
                return directory;
            }
            std::string const file = ResolveLoadedFile(info.dli_fname, self);
            // The last slash is kept, so callers can append a file name directly:
            // "/opt/drv/lib.so" gives "/opt/drv/".
            size_t const slash = file.rfind('/');
            if (std::string::npos == slash)
            {
                KD_TRACE(1, "No absolute path of the driver library");
                return directory;
            }
            // File names are bytes in the application's 8-bit encoding, as every file call takes them.
            directory = kadro_wstring(file.substr(0, slash + 1));
            return directory;
        }
    }
}
