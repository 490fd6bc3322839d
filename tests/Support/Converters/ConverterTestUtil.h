/*
 * Carries text between UTF-16 literals and kadro_wstring, turns a thrown ErrorException into a
 * string that can be compared, and gets reference results straight from ICU. The ICU helpers
 * bypass kadro_wstring, so a test can hold its conversions against an independent result. Failures
 * inside them are reported as non-fatal test failures.
 */
#ifndef KADRO_TEST_CONVERTERTESTUTIL_H
#define KADRO_TEST_CONVERTERTESTUTIL_H

#include "Support/ErrorException.h"
#include "Support/kadro_wstring.h"

#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <functional>
#include <string>
#include <vector>

namespace ConverterTest
{
    using Bytes = std::vector<unsigned char>;

    // Buffer sizes are in bytes, two for each UTF-16 unit: a text of 3 units asks for 6 and
    // releases 6.
    inline Kadro::Support::kadro_wstring FromU16(std::u16string const& in_text)
    {
        Kadro::Support::kadro_wstring result;
        if (in_text.empty())
        {
            // The explicit length 0 gives an empty string, not a null one.
            return Kadro::Support::kadro_wstring("", 0);
        }
        char16_t* storage = result.GetWritableBuffer(static_cast<int>(in_text.size() * 2));
        std::copy(in_text.begin(), in_text.end(), storage);
        result.ReleaseWritableBuffer(static_cast<int>(in_text.size() * 2));
        return result;
    }

    // Null and empty both come back as an empty text, so a test that cares about the difference
    // must check IsNull itself.
    inline std::u16string ToU16(Kadro::Support::kadro_wstring const& in_text)
    {
        if (in_text.IsNull())
        {
            return std::u16string();
        }
        return std::u16string(in_text.GetConstBuffer(), in_text.GetConstBuffer() + in_text.GetLength());
    }

    /// The error key of an ErrorException thrown by the call; empty when nothing was thrown.
    inline std::string ThrownKey(std::function<void()> const& in_call)
    {
        try
        {
            in_call();
        }
        catch (Kadro::Support::ErrorException const& e)
        {
            return e.GetMessageKeyOrText().GetAsAnsiString(Kadro::Support::ENC_UTF_8);
        }
        return std::string();
    }

    /// ICU's own encoding of UTF-16 text (reference for byte-exact checks).
    inline Bytes IcuEncode(char const* in_name, std::u16string const& in_text)
    {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(in_name, &status);
        EXPECT_TRUE(U_SUCCESS(status));
        // Four bytes for each unit plus 8 spare: 3 units get 20 bytes, and the result is cut to
        // the length ICU returns.
        Bytes out(in_text.size() * 4 + 8);
        // ICU functions do nothing when the status already holds a failure, so it is reset before
        // the conversion.
        status = U_ZERO_ERROR;
        int32_t n = ucnv_fromUChars(converter, reinterpret_cast<char*>(out.data()), static_cast<int32_t>(out.size()),
                                    in_text.data(), static_cast<int32_t>(in_text.size()), &status);
        EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        ucnv_close(converter);
        out.resize(static_cast<size_t>(n));
        return out;
    }

    inline std::u16string IcuDecode(char const* in_name, Bytes const& in_bytes)
    {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(in_name, &status);
        EXPECT_TRUE(U_SUCCESS(status));
        // Two units for each byte plus 4 spare, so 3 bytes get room for 10 units.
        std::u16string out(in_bytes.size() * 2 + 4, u'\0');
        status = U_ZERO_ERROR;
        int32_t n = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                  reinterpret_cast<char const*>(in_bytes.data()), static_cast<int32_t>(in_bytes.size()),
                                  &status);
        EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        ucnv_close(converter);
        out.resize(static_cast<size_t>(n));
        return out;
    }
}

#endif
