#ifndef KADRO_DAZ_ILIKEMATCHER_H
#define KADRO_DAZ_ILIKEMATCHER_H

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        /// Decides whether encoded values match one compiled SQL LIKE pattern. One thread at a time.
        class ILikeMatcher
        {
        public:
            virtual ~ILikeMatcher() {}

            /// The value must be in the matcher's encoding. A value that does not fit is no match.
            virtual bool Match(unsigned char const* in_value, uint32_t in_length) = 0;
        };
    }
}

#endif
