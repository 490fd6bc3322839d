#ifndef KADRO_SUPPORT_SWAPFILE_H
#define KADRO_SUPPORT_SWAPFILE_H

#include "Support/CriticalSection.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// The process-wide limit on swap-file space.
        class SwapFile
        {
        public:
            /// Bytes; 0 means no limit. A limit below the space in use raises
            /// InvalidArgumentException and keeps the old limit.
            static void SetSwapFileLimit(uint64_t in_limit);

            static uint64_t GetSwapFileLimit();

        private:
            static CriticalSection s_criticalSection;
            static uint64_t s_maximumSwapDiskSize;
            static uint64_t s_usedSwapDiskSize;
        };
    }
}

#endif
