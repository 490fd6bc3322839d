#include "Support/DirectoryUtil.h"

#include "Support/CriticalSection.h"
#include "Tools/KadroTrace.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            kadro_wstring s_driverLibDirPath;
            CriticalSection DRIVER_PATH_CRITICAL_SECTION;

            // The code whose image is looked for: this file is linked into the driver library
            // (or, in tests, the program).
            void* DriverImageAddress()
            {
                return reinterpret_cast<void*>(&DirectoryUtil::GetDirectoryPath);
            }

            // The kernel's own name of the file mapped at in_address, through the mapping's
            // link in /proc/self/map_files: absolute whatever path the loader was given and
            // wherever the working directory has gone since. Empty when not found.
            std::string MappedFilePath(void* in_address)
            {
                FILE* maps = fopen("/proc/self/maps", "re");
                if (nullptr == maps)
                {
                    return std::string();
                }
                uintptr_t const address = reinterpret_cast<uintptr_t>(in_address);
                std::string result;
                char line[PATH_MAX + 128];
                while (nullptr != fgets(line, sizeof(line), maps))
                {
                    char* end = nullptr;
                    uintptr_t const low = strtoull(line, &end, 16);
                    if ((end == line) || ('-' != *end))
                    {
                        continue;
                    }
                    char* const highText = end + 1;
                    uintptr_t const high = strtoull(highText, &end, 16);
                    if ((address < low) || (address >= high))
                    {
                        continue;
                    }
                    std::string const link =
                        "/proc/self/map_files/" + std::string(line, static_cast<size_t>(end - line));
                    char target[PATH_MAX];
                    ssize_t const length = readlink(link.c_str(), target, sizeof(target) - 1);
                    if ((length > 0) && ('/' == target[0]))
                    {
                        result.assign(target, static_cast<size_t>(length));
                    }
                    break;
                }
                fclose(maps);
                return result;
            }

            // The loader's path, made absolute against the working directory of the moment the
            // library is loaded (which is the one a relative load path was meant for). Only a
            // fallback for when /proc is not mounted.
            std::string PathResolvedAtLoad()
            {
                Dl_info info;
                if ((0 == dladdr(DriverImageAddress(), &info)) || (nullptr == info.dli_fname) ||
                    ('\0' == info.dli_fname[0]))
                {
                    return std::string();
                }
                if ('/' == info.dli_fname[0])
                {
                    return info.dli_fname;
                }
                char resolved[PATH_MAX];
                return (nullptr != realpath(info.dli_fname, resolved)) ? std::string(resolved) : std::string();
            }

            // Static: it must be taken while the library loads, before the host can change
            // the working directory.
            std::string const s_pathAtLoad = PathResolvedAtLoad();
        }

        kadro_wstring const& DirectoryUtil::GetDirectoryPath()
        {
            CriticalSectionGuard guard(DRIVER_PATH_CRITICAL_SECTION);
            if (s_driverLibDirPath.IsNull())
            {
                ReadDriverLibDirPathAndLibFileName();
            }
            return s_driverLibDirPath;
        }

        void DirectoryUtil::ReadDriverLibDirPathAndLibFileName()
        {
            // Never a relative path: "./lib/x.so" from dladdr would be read against whatever
            // the working directory is now.
            std::string path = MappedFilePath(DriverImageAddress());
            if (path.empty())
            {
                path = s_pathAtLoad;
            }
            if (path.empty() || ('/' != path[0]))
            {
                KD_TRACE(1, "The absolute path of the driver library was not found");
                return;
            }
            ExtractDriverLibDirPathAndLibFileName(kadro_wstring(path));
        }

        void DirectoryUtil::ExtractDriverLibDirPathAndLibFileName(kadro_wstring const& in_path)
        {
            int last = -1;
            if (in_path.IsEmpty())
            {
                return;
            }
            char16_t const* units = in_path.GetConstBuffer();
            for (int i = 0; i < in_path.GetLength(); ++i)
            {
                if (u'/' == units[i])
                {
                    last = i;
                }
            }
            if (last >= 0)
            {
                s_driverLibDirPath = in_path.Substr(0, last + 1);
            }
        }
    }
}
