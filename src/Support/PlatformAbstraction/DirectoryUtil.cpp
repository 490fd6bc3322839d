#include "Support/DirectoryUtil.h"

#include "Tools/KadroTrace.h"
#include "Support/CriticalSection.h"

#include <dlfcn.h>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            kadro_wstring s_driverLibDirPath;
            CriticalSection DRIVER_PATH_CRITICAL_SECTION;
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
            Dl_info info;
            if ((0 == dladdr(reinterpret_cast<void*>(&DirectoryUtil::GetDirectoryPath), &info)) ||
                (nullptr == info.dli_fname))
            {
                KD_TRACE(1, "dladdr failed to find the driver library");
                return;
            }
            ExtractDriverLibDirPathAndLibFileName(kadro_wstring(info.dli_fname));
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
