#ifndef KADRO_TESTS_SUPPORT_KADROTEXT_H
#define KADRO_TESTS_SUPPORT_KADROTEXT_H

#include "Support/kadro_wstring.h"

#include <cstdint>
#include <string>

namespace KadroTest
{
    /// The text as UTF-8, for comparing with literals in assertions.
    inline std::string Utf8(Kadro::Support::kadro_wstring const& in_text)
    {
        return in_text.GetAsAnsiString(Kadro::Support::ENC_UTF_8);
    }

    /// A wide text from UTF-8 (test literals).
    inline Kadro::Support::kadro_wstring W(std::string const& in_utf8)
    {
        return Kadro::Support::kadro_wstring(reinterpret_cast<unsigned char const*>(in_utf8.data()),
                                             static_cast<int>(in_utf8.size()), Kadro::Support::ENC_UTF_8);
    }

    /// An integer attribute value as ODBC passes it, in the pointer.
    inline void* AsPointer(uintptr_t in_value)
    {
        return reinterpret_cast<void*>(in_value);
    }
}

#endif
