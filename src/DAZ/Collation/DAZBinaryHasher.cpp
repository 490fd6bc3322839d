/*
 * Hashes a value's bytes with MurmurHash and the seed in m_seed. The trimming variant drops
 * trailing blanks first, so that "ab" and "ab  " give the same hash.
 */
#include "DAZ/DAZBinaryHasher.h"

#include "Support/KadroAssert.h"
#include "Support/RightTrimmer.h"
#include "Support/TypedDataWrapper/MurmurHashUtility.h"

namespace Kadro
{
    namespace DAZ
    {
        using Support::ENC_INVALID;
        using Support::MurmurHashUtility;

        uint32_t DAZBinaryHasher::Hash(unsigned char const* in_data, uint32_t in_length)
        {
            return MurmurHashUtility::Hash(in_data, in_length, m_seed);
        }

        DAZBinaryHasherWithRightTrimmer::DAZBinaryHasherWithRightTrimmer(Support::EncodingType in_encoding)
        {
            KD_ASSERT(in_encoding != ENC_INVALID);
            m_trimmer = Support::RightTrimmer::CreateRightTrimmer(in_encoding);
        }

        DAZBinaryHasherWithRightTrimmer::~DAZBinaryHasherWithRightTrimmer() {}

        uint32_t DAZBinaryHasherWithRightTrimmer::Hash(unsigned char const* in_data, uint32_t in_length)
        {
            // A null pointer is kept away from the trimmer and hashed as a value of length 0.
            if (nullptr == in_data)
            {
                return DAZBinaryHasher::Hash(nullptr, 0);
            }
            std::pair<unsigned char const*, uint32_t> const trimmed = m_trimmer->RightTrim(in_data, in_length);
            // The trimmed bytes may lie in the trimmer's own buffer, so they are hashed before
            // another trim can overwrite them.
            return DAZBinaryHasher::Hash(trimmed.first, trimmed.second);
        }
    }
}
