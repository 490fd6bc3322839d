/*
 * Points the process-wide settings reader at a temporary ini file and restarts it after each
 * rewrite, finalizing it first so that old settings do not linger.
 */
#include "DAZTestSupport.h"

#include "Support/KadroSettingReader.h"

using namespace Kadro::Support;
using namespace Kadro::DAZ;

namespace DAZTest
{
    // m_dir is declared before both variables, so IniPath() already has its directory here.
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
