#ifndef KADRO_DAZ_ICOLLATOR_H
#define KADRO_DAZ_ICOLLATOR_H

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        /// Three-way comparison of two encoded character values. One thread at a time.
        class ICollator
        {
        public:
            virtual ~ICollator() {}

            /// Negative, zero or positive as string1 sorts before, equal to or after string2.
            virtual int32_t Compare(unsigned char const* in_string1, uint32_t in_length1,
                                    unsigned char const* in_string2, uint32_t in_length2) = 0;
        };
    }
}

#endif
