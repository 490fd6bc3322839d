/*
 * Converts between UTF-8 strings and the library's wide strings; Wide passes the length in bytes,
 * which must fit an int.
 */
#include "FakeText.h"

namespace KadroFake
{
    using namespace Kadro::Support;

    kadro_wstring Wide(std::string const& in_utf8)
    {
        return kadro_wstring(reinterpret_cast<unsigned char const*>(in_utf8.data()), static_cast<int>(in_utf8.size()),
                             ENC_UTF_8);
    }

    std::string Narrow(kadro_wstring const& in_text)
    {
        return in_text.GetAsAnsiString(ENC_UTF_8);
    }
}
