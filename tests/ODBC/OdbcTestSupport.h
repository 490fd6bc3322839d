#ifndef KADRO_TESTS_ODBC_ODBCTESTSUPPORT_H
#define KADRO_TESTS_ODBC_ODBCTESTSUPPORT_H

// Shared by the ODBC layer's tests: a message source with predictable texts, the platform
// started with a chosen wide encoding, and readers of wide output buffers.

#include "Support/EncodingType.h"
#include "Support/ErrorException.h"
#include "Support/IMessageSource.h"
#include "Support/Platform.h"
#include "Support/kadro_wstring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace OdbcTest
{
    using Kadro::Support::kadro_wstring;

    inline std::string Utf8(kadro_wstring const& in_text)
    {
        return in_text.GetAsAnsiString(Kadro::Support::ENC_UTF_8);
    }

    inline std::vector<kadro_wstring> Texts(std::vector<std::string> const& in_texts)
    {
        std::vector<kadro_wstring> result;
        for (std::string const& text : in_texts)
        {
            result.push_back(kadro_wstring(text));
        }
        return result;
    }

    /// Texts "<locale>:<key>/<component>(<parameters>)" with the native error 7, or the code set
    /// for a key; counts the loads of each key.
    class FakeMessageSource : public Kadro::Support::IMessageSource
    {
    public:
        int GetNativeErrorCode(kadro_wstring const& in_key, int) override { return NativeFor(Utf8(in_key)); }

        void LoadMessage(std::string const& in_locale, kadro_wstring const& in_key, int in_componentId,
                         kadro_wstring& out_text) override
        {
            int code = 0;
            LoadMessage(in_locale, in_key, in_componentId, std::vector<kadro_wstring>(), out_text, code);
        }

        void LoadMessage(std::string const& in_locale, kadro_wstring const& in_key, int in_componentId,
                         kadro_wstring& out_text, int& out_nativeErrorCode) override
        {
            LoadMessage(in_locale, in_key, in_componentId, std::vector<kadro_wstring>(), out_text, out_nativeErrorCode);
        }

        void LoadMessage(std::string const& in_locale, kadro_wstring const& in_key, int in_componentId,
                         std::vector<kadro_wstring> const& in_parameters, kadro_wstring& out_text) override
        {
            int code = 0;
            LoadMessage(in_locale, in_key, in_componentId, in_parameters, out_text, code);
        }

        void LoadMessage(std::string const& in_locale, kadro_wstring const& in_key, int in_componentId,
                         std::vector<kadro_wstring> const& in_parameters, kadro_wstring& out_text,
                         int& out_nativeErrorCode) override
        {
            std::string const key = Utf8(in_key);
            ++m_loads[key];
            std::string text = in_locale + ":" + key + "/" + std::to_string(in_componentId) + "(";
            for (size_t i = 0; i < in_parameters.size(); ++i)
            {
                text += (i ? "," : "") + Utf8(in_parameters[i]);
            }
            text += ")";
            out_text = kadro_wstring(text);
            out_nativeErrorCode = NativeFor(key);
        }

        int NativeFor(std::string const& in_key) const
        {
            auto found = m_native.find(in_key);
            return (found == m_native.end()) ? 7 : found->second;
        }

        std::map<std::string, int> m_native;
        std::map<std::string, int> m_loads;
    };

    /// Starts the platform once for the program with UTF-16LE as the driver manager's wide
    /// encoding (unixODBC's) and UTF-8 as the application's, and stops it at the end.
    class PlatformEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            Kadro::Support::kadro_wstring::s_appCharEncoding = Kadro::Support::ENC_UTF_8;
            Kadro::Support::kadro_wstring::s_driverManagerEncoding = Kadro::Support::ENC_UTF_16LE;
            Kadro::Support::Platform::InitializePlatform(false);
        }

        void TearDown() override { Kadro::Support::Platform::UninitializePlatform(); }
    };

    /// A wide output buffer of UTF-16LE code units, pre-filled with a marker so that writes past
    /// what is expected show.
    class WideBuffer
    {
    public:
        static constexpr unsigned char MARK = 0xAB;

        explicit WideBuffer(size_t in_bytes = 2048) : m_bytes(in_bytes, MARK) {}

        void* Data() { return m_bytes.data(); }

        /// The ASCII text up to the first NUL code unit (UTF-16LE).
        std::string Text() const
        {
            std::string text;
            for (size_t i = 0; i + 1 < m_bytes.size(); i += 2)
            {
                unsigned const unit = m_bytes[i] | (m_bytes[i + 1] << 8);
                if (0 == unit)
                {
                    return text;
                }
                text.push_back(static_cast<char>(unit));
            }
            ADD_FAILURE() << "no terminator";
            return text;
        }

        /// Whether every byte from the given offset on still holds the marker.
        bool UntouchedFrom(size_t in_offset) const
        {
            for (size_t i = in_offset; i < m_bytes.size(); ++i)
            {
                if (MARK != m_bytes[i])
                {
                    return false;
                }
            }
            return true;
        }

        std::vector<unsigned char>& Bytes() { return m_bytes; }

    private:
        std::vector<unsigned char> m_bytes;
    };

    /// The message key of the ErrorException the call throws; empty when it throws none.
    inline std::string ThrownKey(std::function<void()> const& in_call)
    {
        try
        {
            in_call();
        }
        catch (Kadro::Support::ErrorException const& e)
        {
            return Utf8(e.GetMessageKeyOrText());
        }
        return std::string();
    }
}

#endif
