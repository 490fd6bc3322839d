#ifndef KADRO_DAZ_CORE_UTF8TEXT_H
#define KADRO_DAZ_CORE_UTF8TEXT_H

// File names, paths, XML text and log arguments are UTF-8 throughout the layer.

#include "Support/kadro_wstring.h"

#include <string>

namespace Kadro
{
    namespace DAZ
    {
        inline Support::kadro_wstring FromUtf8(std::string const& in_text)
        {
            return Support::kadro_wstring(reinterpret_cast<unsigned char const*>(in_text.data()),
                                          static_cast<int>(in_text.size()), Support::ENC_UTF_8);
        }

        inline std::string ToUtf8(Support::kadro_wstring const& in_text)
        {
            return in_text.GetAsAnsiString(Support::ENC_UTF_8);
        }
    }
}

#endif
