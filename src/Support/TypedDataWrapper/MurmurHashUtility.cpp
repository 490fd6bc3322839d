/*
 * Computes the 128-bit x64 form of MurmurHash3 and a 32-bit hash cut from it. Input is consumed in
 * 16-byte blocks, then a tail of up to 15 bytes, and a final mix folds in the length and blends
 * both halves. Constants, rotation counts and step order together define the digest, so changing
 * one alters the hashes produced.
 */
#include "Support/TypedDataWrapper/MurmurHashUtility.h"

#include <cstring>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Needs in_r between 1 and 63, since 0 would shift right by 64, which is undefined for
            // a 64-bit value.
            inline uint64_t MhRotl64(uint64_t in_x, int in_r)
            {
                return (in_x << in_r) | (in_x >> (64 - in_r));
            }

            // Multiplications wrap modulo 2^64 by design; the shifts carry high bits down so they
            // affect the low ones too. Zero maps to zero.
            inline uint64_t MhFmix64(uint64_t in_k)
            {
                in_k ^= in_k >> 33;
                in_k *= 0xff51afd7ed558ccdULL;
                in_k ^= in_k >> 33;
                in_k *= 0xc4ceb9fe1a85ec53ULL;
                in_k ^= in_k >> 33;
                return in_k;
            }

            // Blocks are read as little-endian words whatever the host order.
            inline uint64_t MhLoad64(const unsigned char* in_p)
            {
                uint64_t value = 0;
                // Starting at the last byte leaves in_p[0] lowest: bytes 01 02 followed by six
                // zeros give 0x0201. Reading bytewise also puts no alignment demand on the input.
                for (int i = 7; i >= 0; --i)
                {
                    value = (value << 8) | in_p[i];
                }
                return value;
            }
        }

        void MurmurHashUtility::Hash128(const unsigned char* in_data, uint32_t in_length, uint32_t in_seed,
                                        uint64_t (&out_digest)[2])
        {
            const uint64_t c1 = 0x87c37b91114253d5ULL;
            const uint64_t c2 = 0x4cf5ad432745937fULL;
            uint64_t h1 = in_seed;
            uint64_t h2 = in_seed;
            const uint32_t blockCount = in_length / 16;

            for (uint32_t i = 0; i < blockCount; ++i)
            {
                uint64_t k1 = MhLoad64(in_data + 16 * i);
                uint64_t k2 = MhLoad64(in_data + 16 * i + 8);

                k1 *= c1;
                k1 = MhRotl64(k1, 31);
                k1 *= c2;
                h1 ^= k1;
                h1 = MhRotl64(h1, 27);
                // Uses h2 as the previous block left it, while the h2 update below uses the new
                // h1, so the two halves cannot be reordered.
                h1 += h2;
                h1 = h1 * 5 + 0x52dce729;

                k2 *= c2;
                k2 = MhRotl64(k2, 33);
                k2 *= c1;
                h2 ^= k2;
                h2 = MhRotl64(h2, 31);
                h2 += h1;
                h2 = h2 * 5 + 0x38495ab5;
            }

            const unsigned char* tail = in_data + 16 * blockCount;
            uint64_t k1 = 0;
            uint64_t k2 = 0;
            // Each case adds one byte and falls through to those below. For length 20, one block
            // is done, tail starts at offset 16, and entry at case 4 takes tail[3] down to
            // tail[0].
            switch (in_length & 15)
            {
            case 15:
                k2 ^= static_cast<uint64_t>(tail[14]) << 48;
                [[fallthrough]];
            case 14:
                k2 ^= static_cast<uint64_t>(tail[13]) << 40;
                [[fallthrough]];
            case 13:
                k2 ^= static_cast<uint64_t>(tail[12]) << 32;
                [[fallthrough]];
            case 12:
                k2 ^= static_cast<uint64_t>(tail[11]) << 24;
                [[fallthrough]];
            case 11:
                k2 ^= static_cast<uint64_t>(tail[10]) << 16;
                [[fallthrough]];
            case 10:
                k2 ^= static_cast<uint64_t>(tail[9]) << 8;
                [[fallthrough]];
            case 9:
                k2 ^= static_cast<uint64_t>(tail[8]);
                // Reached for tails of 9 to 15 bytes, once k2 is fully gathered; shorter tails
                // leave h2 untouched here.
                k2 *= c2;
                k2 = MhRotl64(k2, 33);
                k2 *= c1;
                h2 ^= k2;
                [[fallthrough]];
            case 8:
                k1 ^= static_cast<uint64_t>(tail[7]) << 56;
                [[fallthrough]];
            case 7:
                k1 ^= static_cast<uint64_t>(tail[6]) << 48;
                [[fallthrough]];
            case 6:
                k1 ^= static_cast<uint64_t>(tail[5]) << 40;
                [[fallthrough]];
            case 5:
                k1 ^= static_cast<uint64_t>(tail[4]) << 32;
                [[fallthrough]];
            case 4:
                k1 ^= static_cast<uint64_t>(tail[3]) << 24;
                [[fallthrough]];
            case 3:
                k1 ^= static_cast<uint64_t>(tail[2]) << 16;
                [[fallthrough]];
            case 2:
                k1 ^= static_cast<uint64_t>(tail[1]) << 8;
                [[fallthrough]];
            case 1:
                k1 ^= static_cast<uint64_t>(tail[0]);
                k1 *= c1;
                k1 = MhRotl64(k1, 31);
                k1 *= c2;
                h1 ^= k1;
                break;
            default:
                break;
            }

            // Zero tail bytes add nothing to k1 or k2, so without the length a 3-byte input and
            // the same input plus a zero byte would collide.
            h1 ^= in_length;
            h2 ^= in_length;
            h1 += h2;
            h2 += h1;
            h1 = MhFmix64(h1);
            h2 = MhFmix64(h2);
            h1 += h2;
            h2 += h1;
            out_digest[0] = h1;
            out_digest[1] = h2;
        }

        uint32_t MurmurHashUtility::Hash(const unsigned char* in_data, uint32_t in_length, uint32_t in_seed)
        {
            // A null pointer yields the seed unmixed, whatever the length. A non-null pointer with
            // length 0 still goes through the final mix.
            if (nullptr == in_data)
            {
                return in_seed;
            }
            uint64_t digest[2];
            Hash128(in_data, in_length, in_seed, digest);
            // Keeps the low 32 bits of the first digest half.
            return static_cast<uint32_t>(digest[0]);
        }
    }
}
