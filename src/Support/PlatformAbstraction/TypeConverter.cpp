/*
 * Writes bytes as uppercase hexadecimal, two characters per byte and no terminating zero, so the
 * output needs room for twice the count: 0x1A, 0x2B gives 1A2B, or 2B1A when reversed.
 */
#include "Support/TypeConverter.h"

namespace Kadro
{
    namespace Support
    {
        void TypeConverter::ConvertToHexString(unsigned char const* in_bytes, unsigned long long in_count,
                                               char* out_text, bool in_reverse)
        {
            static const char s_hexDigits[] = "0123456789ABCDEF";
            for (unsigned long long i = 0; i < in_count; ++i)
            {
                unsigned char byte = in_reverse ? in_bytes[in_count - 1 - i] : in_bytes[i];
                out_text[2 * i] = s_hexDigits[byte >> 4];
                out_text[2 * i + 1] = s_hexDigits[byte & 0x0F];
            }
        }
    }
}
