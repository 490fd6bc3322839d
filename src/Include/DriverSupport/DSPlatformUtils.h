#ifndef KADRO_DRIVERSUPPORT_DSPLATFORMUTILS_H
#define KADRO_DRIVERSUPPORT_DSPLATFORMUTILS_H

#include <cstdint>

namespace Kadro
{
    namespace DriverSupport
    {
        class DSPlatformUtils
        {
        public:
            /// The processors online now; 1 when the system reports none or cannot tell.
            static uint32_t GetNumberOfCores();
        };
    }
}

#endif
