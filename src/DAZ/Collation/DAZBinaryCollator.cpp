/*
 * Orders two values by their bytes once trailing blanks are gone. Compare trims each side with its
 * own trimmer, compares the length both share, and lets the lengths decide if that part is equal.
 */
#include "Collation/DAZBinaryCollator.h"

#include "Support/KadroAssert.h"

#include <cstring>

namespace Kadro
{
    namespace DAZ
    {
        DAZBinaryCollator::DAZBinaryCollator(Support::EncodingType in_encoding) :
            m_encoding(in_encoding), m_trimmer1(Support::RightTrimmer::CreateRightTrimmer(in_encoding)),
            m_trimmer2(Support::RightTrimmer::CreateRightTrimmer(in_encoding))
        {
        }

        DAZBinaryCollator::~DAZBinaryCollator() {}

        int32_t DAZBinaryCollator::Compare(unsigned char const* in_string1, uint32_t in_length1,
                                           unsigned char const* in_string2, uint32_t in_length2)
        {
            KD_ASSERT(in_string1);
            KD_ASSERT(in_string2);
            std::pair<unsigned char const*, uint32_t> const first = m_trimmer1->RightTrim(in_string1, in_length1);
            std::pair<unsigned char const*, uint32_t> const second = m_trimmer2->RightTrim(in_string2, in_length2);
            uint32_t const common = (first.second < second.second) ? first.second : second.second;
            // If either trimmed value is empty there is nothing to compare, and the lengths alone
            // decide.
            int const prefix = (0 == common) ? 0 : memcmp(first.first, second.first, common);
            if (first.second == second.second || 0 != prefix)
            {
                return prefix;
            }
            // "ab" against "abc" shares 2 equal bytes, and since 2 is less than 3 the result is
            // -1.
            return (first.second > second.second) ? 1 : -1;
        }
    }
}
