#ifndef KADRO_TESTS_DAZ_FAKE_FAKETEXT_H
#define KADRO_TESTS_DAZ_FAKE_FAKETEXT_H

#include "Support/kadro_wstring.h"

#include <string>

namespace KadroFake
{
    /// UTF-8 text as a wide string.
    Kadro::Support::kadro_wstring Wide(std::string const& in_utf8);

    /// A wide string as UTF-8; the null string gives "".
    std::string Narrow(Kadro::Support::kadro_wstring const& in_text);
}

#endif
