#ifndef KADRO_SUPPORT_UTF8TEXT_H
#define KADRO_SUPPORT_UTF8TEXT_H

// File names, paths, XML text, identity-file text and log arguments are UTF-8 throughout the
// layers above: these are the two conversions they use.

#include "Support/kadro_wstring.h"

#include <string>

namespace Kadro
{
    namespace Support
    {
        inline kadro_wstring FromUtf8(std::string const& in_text)
        {
            return kadro_wstring(reinterpret_cast<unsigned char const*>(in_text.data()),
                                 static_cast<int>(in_text.size()), ENC_UTF_8);
        }

        inline std::string ToUtf8(kadro_wstring const& in_text)
        {
            return in_text.GetAsAnsiString(ENC_UTF_8);
        }
    }
}

#endif
