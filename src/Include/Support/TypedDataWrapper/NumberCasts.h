#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_NUMBERCASTS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_NUMBERCASTS_H

// Checked narrowing of unsigned 64-bit lengths and precisions: the value unchanged, or the
// number-cast error naming the value, both types, the failed check and the place of the cast.

#include "Support/NumberConverter.h"

#include <string>

namespace Kadro
{
    namespace Support
    {
        /// 0..32767 come back unchanged; anything larger throws the number-cast error.
        template <>
        short kadro_number_cast_throw<short, unsigned long long>(unsigned long long in_value, char const* in_context,
                                                                 char const* in_file, int in_line);

        namespace Impl
        {
            /// Plain decimal digits, as a default-formatted stream writes them.
            template <>
            std::string SourceToStr<unsigned long long>(unsigned long long in_value);
        }
    }
}

#endif
