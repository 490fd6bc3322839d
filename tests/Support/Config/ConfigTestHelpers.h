#ifndef KADRO_TESTS_CONFIGTESTHELPERS_H
#define KADRO_TESTS_CONFIGTESTHELPERS_H

#include "Support/ErrorException.h"
#include "Support/kadro_wstring.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace ConfigTest
{
    inline Kadro::Support::kadro_wstring W(std::string const& in_utf8)
    {
        return Kadro::Support::kadro_wstring(reinterpret_cast<unsigned char const*>(in_utf8.data()),
                                             static_cast<int>(in_utf8.size()), Kadro::Support::ENC_UTF_8);
    }

    inline std::string N(Kadro::Support::kadro_wstring const& in_text)
    {
        return in_text.GetAsAnsiString(Kadro::Support::ENC_UTF_8);
    }

    inline void WriteFile(std::string const& in_path, std::string const& in_text)
    {
        std::ofstream out(in_path, std::ios::binary | std::ios::trunc);
        out << in_text;
    }

    /// Sets or (with null) removes an environment variable; each test runs in its own process.
    inline void SetEnv(char const* in_name, char const* in_value)
    {
        if (in_value)
            setenv(in_name, in_value, 1);
        else
            unsetenv(in_name);
    }
}

#endif
