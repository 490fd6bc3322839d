#ifndef KADRO_TESTS_SUPPORT_KADROTEXT_H
#define KADRO_TESTS_SUPPORT_KADROTEXT_H

#include "Support/kadro_wstring.h"

#include <string>

namespace KadroTest
{
    /// The text as UTF-8, for comparing with literals in assertions.
    inline std::string Utf8(Kadro::Support::kadro_wstring const& in_text)
    {
        return in_text.GetAsAnsiString(Kadro::Support::ENC_UTF_8);
    }
}

#endif
