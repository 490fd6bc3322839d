#ifndef KADRO_TESTS_DAZ_DAZTESTSUPPORT_H
#define KADRO_TESTS_DAZ_DAZTESTSUPPORT_H

// Test helpers of the data store interface: text conversion, files, a settings reader pointed
// at a private ini file, and the knobs of the fake driver that DAZDriverFactory makes.

#include "DAZ/IDriver.h"
#include "FakeScript.h"
#include "KadroText.h"
#include "ScopedState.h"
#include "Support/ILogger.h"
#include "Support/KadroSettingReader.h"
#include "Support/kadro_wstring.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include "TextFiles.h"
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace DAZTest
{
    using KadroTest::W;

    inline std::string N(Kadro::Support::kadro_wstring const& in_text)
    {
        return in_text.GetAsAnsiString(Kadro::Support::ENC_UTF_8);
    }

    inline void WriteFile(std::string const& in_path, std::string const& in_text)
    {
        std::ofstream out(in_path, std::ios::binary | std::ios::trunc);
        out << in_text;
    }

    using KadroTest::ReadFile;

    inline std::vector<std::string> ReadLines(std::string const& in_path)
    {
        std::vector<std::string> lines;
        std::ifstream in(in_path);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    /// The environment variable through which tests hand the settings reader its ini file.
    constexpr char const* INI_VARIABLE = "KADRO_DAZ_TEST_INI";

    using KadroTest::ScopedEnv;

    /// A settings reader on a private ini file (section [Driver]) in a temporary directory; the
    /// reader starts from its start state and is left in it.
    class SettingsFixture : public ::testing::Test
    {
    protected:
        SettingsFixture();
        ~SettingsFixture() override;

        /// Writes the [Driver] section and makes the reader read it again.
        void WriteIni(std::string const& in_lines);

        /// Back to the start state, pointed at the ini file.
        void RestartSettings();

        std::string const& Dir() const { return m_dir.Path(); }
        std::string IniPath() const { return m_dir.Path() + "/daz_test.ini"; }

        KadroTest::TempDir m_dir;
        ScopedEnv m_iniEnv;
        ScopedEnv m_sdkIniEnv;
    };

    /// The driver the next DAZDriverFactory call makes: the fake data store's.
    using KadroFake::DriverOptions;
    using KadroFake::FactoryCalls;
    using KadroFake::LiveDrivers;

    inline DriverOptions& CurrentDriverOptions()
    {
        return KadroFake::Script().driver;
    }

    /// Sets the driver options for a scope and puts the previous ones back.
    class ScopedDriverOptions
    {
    public:
        explicit ScopedDriverOptions(DriverOptions const& in_options) : m_saved(CurrentDriverOptions())
        {
            CurrentDriverOptions() = in_options;
        }
        ~ScopedDriverOptions() { CurrentDriverOptions() = m_saved; }
        ScopedDriverOptions(ScopedDriverOptions const&) = delete;
        ScopedDriverOptions& operator=(ScopedDriverOptions const&) = delete;

    private:
        DriverOptions m_saved;
    };

    /// Records every line a logger is asked to write, unfiltered by any file.
    struct LoggedLine
    {
        Kadro::Support::LogLevel level;
        std::string namespaceName;
        std::string className;
        std::string functionName;
        std::string text;
    };
}

#endif
