/*
 * Narrows an unsigned 64-bit value to short, reporting values above 32767 through
 * ThrowNumberCastException with the value as decimal text, both type names and the caller's
 * context, file and line. The low 16 bits are taken first and then tested.
 */
#include "Support/TypedDataWrapper/NumberCasts.h"

#include <cstdint>
#include <sstream>
#include <typeinfo>

namespace Kadro
{
    namespace Support
    {
        namespace Impl
        {
            template <>
            std::string SourceToStr<unsigned long long>(unsigned long long in_value)
            {
                std::ostringstream stream;
                stream << in_value;
                return stream.str();
            }
        }

        template <>
        short kadro_number_cast_throw<short, unsigned long long>(unsigned long long in_value, char const* in_context,
                                                                 char const* in_file, int in_line)
        {
            const short low = static_cast<short>(static_cast<uint16_t>(in_value & 0xFFFFu));
            // Which message a value gets depends on bit 15 alone: set, the low bits read as a
            // negative number; clear but higher bits set, they do not round-trip.
            if (low < 0)
            {
                // 40000 lands here, as its low bits read as -25536. The string behind c_str()
                // lives only until this call ends.
                Impl::ThrowNumberCastException(in_context, in_line, Impl::SourceToStr(in_value).c_str(),
                                               typeid(unsigned long long).name(), typeid(short).name(), in_file,
                                               "due to being outside the maximum bound of the new type.");
            }
            // Here low is not negative, so widening adds no sign bits. 65541 leaves low at 5,
            // which differs from the input, and is rejected.
            if (static_cast<unsigned long long>(static_cast<long long>(low)) != in_value)
            {
                Impl::ThrowNumberCastException(in_context, in_line, Impl::SourceToStr(in_value).c_str(),
                                               typeid(unsigned long long).name(), typeid(short).name(), in_file,
                                               "due to being outside the bound of the new type.");
            }
            return low;
        }
    }
}
