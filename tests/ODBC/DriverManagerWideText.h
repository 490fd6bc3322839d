#ifndef KADRO_TESTS_ODBC_DRIVERMANAGERWIDETEXT_H
#define KADRO_TESTS_ODBC_DRIVERMANAGERWIDETEXT_H

#include "CInterface/CInterfaceUtilities.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ODBCTest
{
    /// UTF-16 text as the driver manager passes wide text (2 or 4-byte units), terminated.
    inline std::vector<unsigned char> Wide(std::u16string const& in_text)
    {
        int const unit = Kadro::ODBC::CInterfaceUtilities::WideUnitSize();
        std::vector<unsigned char> bytes((in_text.size() + 1) * static_cast<size_t>(unit), 0);
        for (size_t i = 0; i < in_text.size(); ++i)
        {
            uint32_t value = in_text[i];
            std::memcpy(bytes.data() + i * static_cast<size_t>(unit), &value, static_cast<size_t>(unit));
        }
        return bytes;
    }

    /// Wide text of the driver manager's encoding as UTF-16 code units (the tests use only
    /// characters below U+10000).
    inline std::u16string ReadWide(void const* in_text, int in_length)
    {
        std::u16string text;
        int const unit = Kadro::ODBC::CInterfaceUtilities::WideUnitSize();
        unsigned char const* bytes = static_cast<unsigned char const*>(in_text);
        for (int i = 0; i < in_length; ++i)
        {
            uint32_t value = 0;
            std::memcpy(&value, bytes + i * unit, static_cast<size_t>(unit));
            text.push_back(static_cast<char16_t>(value));
        }
        return text;
    }
}

#endif
