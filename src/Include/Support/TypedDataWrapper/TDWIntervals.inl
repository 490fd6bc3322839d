// Template part of TDWIntervals.h.

#include "Support/FoundationToolsDecl.h"
#include "Support/NumberConverter.h"

namespace Kadro
{
    namespace Support
    {
        template <size_t N>
        void ConvertSlices(const char* in_text, size_t in_length, const size_t* in_positions, size_t in_separatorCount,
                           uint32_t* const (&out_fields)[N])
        {
            KD_SUPPORT_ASSERT(nullptr != in_text);
            KD_SUPPORT_ASSERT(nullptr != in_positions);
            KD_SUPPORT_ASSERT(in_separatorCount < N);
            size_t start = 0;
            size_t field = 0;
            for (; field <= in_separatorCount; ++field)
            {
                size_t end = (field < in_separatorCount) ? in_positions[field] : in_length;
                KD_SUPPORT_ASSERT(end >= start && end <= in_length);
                *out_fields[field] = NumberConverter::ConvertStringToUInt32(in_text + start, end - start, true);
                start = end + 1;
            }
            for (; field < N; ++field)
            {
                *out_fields[field] = 0;
            }
        }
    }
}
