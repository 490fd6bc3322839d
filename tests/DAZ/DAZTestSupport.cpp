#include "DAZTestSupport.h"

#include "Support/KadroSettingReader.h"

using namespace Kadro::Support;
using namespace Kadro::DAZ;

namespace DAZTest
{
    ScopedEnv::ScopedEnv(char const* in_name, char const* in_value) : m_name(in_name), m_had(false)
    {
        if (char const* old = getenv(in_name))
        {
            m_had = true;
            m_old = old;
        }
        if (in_value)
            setenv(in_name, in_value, 1);
        else
            unsetenv(in_name);
    }

    ScopedEnv::~ScopedEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

    SettingsFixture::SettingsFixture() :
        m_iniEnv(INI_VARIABLE, IniPath().c_str()), m_sdkIniEnv("KADROINI", IniPath().c_str())
    {
        WriteFile(IniPath(), "[Driver]\n");
        RestartSettings();
    }

    SettingsFixture::~SettingsFixture()
    {
        KadroSettingReader::Finalize();
    }

    void SettingsFixture::RestartSettings()
    {
        KadroSettingReader::Finalize();
        KadroSettingReader::InitializeInstance(W("daz_test.ini"), W(INI_VARIABLE), W("Driver"));
    }

    void SettingsFixture::WriteIni(std::string const& in_lines)
    {
        WriteFile(IniPath(), "[Driver]\n" + in_lines + "\n");
        RestartSettings();
    }
}
