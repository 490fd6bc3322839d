/*
 * Converts between byte strings and wide strings, with UTF-8 fixed in both directions so that
 * callers need not name an encoding.
 */
#ifndef KADRO_DRIVERSUPPORT_CORE_DSUTF8TEXT_H
#define KADRO_DRIVERSUPPORT_CORE_DSUTF8TEXT_H

// Log arguments, file names and identity-file text are UTF-8 throughout the layer.

#include "Support/kadro_wstring.h"

#include <string>

namespace Kadro
{
    namespace DriverSupport
    {
        inline Support::kadro_wstring FromUtf8(std::string const& in_text)
        {
            // The length is passed along, so no terminator is needed, but it must fit an int.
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
