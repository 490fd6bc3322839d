#ifndef KADRO_DAZ_IHASHER_H
#define KADRO_DAZ_IHASHER_H

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// A seeded hash of byte values. One thread at a time.
        class IHasher
        {
        public:
            virtual ~IHasher() {}

            virtual uint32_t Hash(unsigned char const* in_data, uint32_t in_length) = 0;
            virtual void Seed(uint32_t in_seed) = 0;
        };
    }
}

#endif
