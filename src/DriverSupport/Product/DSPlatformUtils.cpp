/*
 * Reports how many processors are online, giving 1 when sysconf fails and capping the count at
 * UINT32_MAX, so the result is at least 1.
 */
#include "DriverSupport/DSPlatformUtils.h"

#include <unistd.h>

namespace Kadro
{
    namespace DriverSupport
    {
        uint32_t DSPlatformUtils::GetNumberOfCores()
        {
            long const count = sysconf(_SC_NPROCESSORS_ONLN);
            if (count <= 0)
            {
                return 1;
            }
            return (count > static_cast<long>(UINT32_MAX)) ? UINT32_MAX : static_cast<uint32_t>(count);
        }
    }
}
