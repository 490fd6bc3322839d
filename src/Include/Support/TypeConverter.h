#ifndef KADRO_SUPPORT_TYPECONVERTER_H
#define KADRO_SUPPORT_TYPECONVERTER_H

namespace Kadro
{
    namespace Support
    {
        class TypeConverter
        {
        public:
            /// Two upper-case hexadecimal digits per byte, no terminator; in_reverse takes the bytes
            /// from the last to the first.
            static void ConvertToHexString(unsigned char const* in_bytes, unsigned long long in_count, char* out_text,
                                           bool in_reverse);
        };
    }
}

#endif
