#ifndef KADRO_TESTS_CONFIGTESTHELPERS_H
#define KADRO_TESTS_CONFIGTESTHELPERS_H

#include "KadroText.h"
#include "Support/ErrorException.h"
#include "Support/KadroSettingReader.h"
#include "Support/kadro_wstring.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace ConfigTest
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

    /// Sets or (with null) removes an environment variable; each test runs in its own process.
    inline void SetEnv(char const* in_name, char const* in_value)
    {
        if (in_value)
            setenv(in_name, in_value, 1);
        else
            unsetenv(in_name);
    }

    /// A settings reader pointed at a private ini file through the variable KADROTESTINI, with
    /// HOME in a private directory. Every test starts from the start state.
    class SettingReaderFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SetEnv("HOME", m_home.Path().c_str());
            SetEnv("KADRO_APP_ANSI_ENCODING", nullptr);
            SetEnv("KADROTESTINI", IniPath().c_str());
            Restart();
        }

        void TearDown() override { Kadro::Support::KadroSettingReader::Finalize(); }

        std::string IniPath() const { return m_dir.Path() + "/settings.ini"; }

        /// Reads the settings again, as at start-up.
        static void Restart()
        {
            Kadro::Support::KadroSettingReader::Finalize();
            Kadro::Support::KadroSettingReader::InitializeInstance(W("kadro_cfg.ini"), W("KADROTESTINI"), W("Driver"));
        }

        KadroTest::TempDir m_dir;
        KadroTest::TempDir m_home;
    };
}

#endif
