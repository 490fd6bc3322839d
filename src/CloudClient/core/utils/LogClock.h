#ifndef KIV_CLOUDCLIENT_CORE_UTILS_LOGCLOCK_H
#define KIV_CLOUDCLIENT_CORE_UTILS_LOGCLOCK_H

// The clock by which the log system names and rolls its files. The layer's
// tests move it across an hour; everything else leaves it at the system clock.

#include "CloudClient/core/utils/DateTime.h"

namespace Kiv
{
    namespace Utils
    {
        namespace Logging
        {
            using LogClock = DateTime (*)();

            /// Installs a clock (null: the system clock again); returns the old one.
            LogClock SetLogClock(LogClock in_clock);

            DateTime LogNow();
        }
    }
}

#endif
