#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_MURMURHASHUTILITY_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_MURMURHASHUTILITY_H

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// The one value hash of the system: MurmurHash3 x64-128.
        class MurmurHashUtility
        {
        public:
            /// Low 32 bits of the first 64-bit half of the digest; a null pointer gives the seed.
            static uint32_t Hash(const unsigned char* in_data, uint32_t in_length, uint32_t in_seed);

            /// The whole 128-bit digest (two 64-bit halves).
            static void Hash128(const unsigned char* in_data, uint32_t in_length, uint32_t in_seed,
                                uint64_t (&out_digest)[2]);
        };
    }
}

#endif
