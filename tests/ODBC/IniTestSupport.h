#ifndef KADRO_TESTS_ODBC_INITESTSUPPORT_H
#define KADRO_TESTS_ODBC_INITESTSUPPORT_H

// Private odbc.ini files read through a real installer library, and the process state that
// such a read depends on (environment variables, the "ODBCInstLib" setting, the loaded
// library), put back after each test.

#include "ConnectionSettings/ODBCIniReader.h"

#include "Support/KadroSettingReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace OdbcTest
{
    /// Sets environment variables ("NAME=value") and restores the earlier values.
    class EnvironmentGuard
    {
    public:
        void Set(std::string const& in_entry)
        {
            std::string::size_type const eq = in_entry.find('=');
            std::string const name = in_entry.substr(0, eq);
            if (0 == m_saved.count(name))
            {
                char const* old = std::getenv(name.c_str());
                m_saved[name] = old ? std::make_pair(true, std::string(old)) : std::make_pair(false, std::string());
            }
            setenv(name.c_str(), in_entry.substr(eq + 1).c_str(), 1);
        }

        void Unset(std::string const& in_name)
        {
            Set(in_name + "=");
            unsetenv(in_name.c_str());
        }

        ~EnvironmentGuard()
        {
            for (auto const& saved : m_saved)
            {
                if (saved.second.first)
                {
                    setenv(saved.first.c_str(), saved.second.second.c_str(), 1);
                }
                else
                {
                    unsetenv(saved.first.c_str());
                }
            }
        }

    private:
        std::map<std::string, std::pair<bool, std::string>> m_saved;
    };

    /// One driver manager's installer library and how to point it at private files.
    struct Installer
    {
        char const* name;
        char const* library;
        bool isUnixOdbc;
    };

    /// Test names show the driver manager, not the bytes of the parameter.
    inline void PrintTo(Installer const& in_installer, std::ostream* out_stream)
    {
        *out_stream << in_installer.name;
    }

    /// Private ini files; the installer library named by "ODBCInstLib" reads them. Everything is
    /// put back (and the library unloaded) when the fixture ends.
    class IniFiles
    {
    public:
        explicit IniFiles(Installer const& in_installer) : m_installer(in_installer)
        {
            Kadro::ODBC::ODBCIniReader::UnloadODBCInstLib();
            SetInstLib(in_installer.library);
            m_env.Set("HOME=" + m_registration.Dir());
            for (char const* name : {"ODBCSYSINI", "ODBCINI", "ODBCINSTINI", "SYSODBCINI", "SYSODBCINSTINI"})
            {
                m_env.Unset(name);
            }
            std::vector<std::string> const env =
                in_installer.isUnixOdbc ? m_registration.UnixOdbcEnv() : m_registration.IodbcEnv();
            for (std::string const& entry : env)
            {
                m_env.Set(entry);
            }
        }

        ~IniFiles()
        {
            Kadro::ODBC::ODBCIniReader::UnloadODBCInstLib();
            Kadro::Support::KadroSettingReader::SetSetting("ODBCInstLib", "", false);
        }

        static void SetInstLib(std::string const& in_value)
        {
            Kadro::Support::KadroSettingReader::SetSetting("ODBCInstLib", in_value, false);
        }

        /// Appends a section of raw lines to odbc.ini.
        void AddSection(std::string const& in_section, std::vector<std::string> const& in_lines)
        {
            std::ofstream file(m_registration.Dir() + "/odbc.ini", std::ios::app);
            file << "[" << in_section << "]\n";
            for (std::string const& line : in_lines)
            {
                file << line << "\n";
            }
            file << "\n";
        }

        KadroTest::OdbcRegistration& Registration() { return m_registration; }
        std::string const& Dir() const { return m_registration.Dir(); }

    private:
        [[maybe_unused]] Installer m_installer;
        KadroTest::OdbcRegistration m_registration;
        EnvironmentGuard m_env;
    };
}

#endif
