#include "DriverSupport/DSODBCSemantics.h"

#include "Support/Platform.h"

namespace Kadro
{
    namespace DriverSupport
    {
        using namespace Kadro::Support;

        kadro_wstring::CaseInsensitiveBehaviour DSODBCSemantics::GetCaseInsensitiveBehaviourForDriver()
        {
            if (nullptr == Platform::s_platform)
            {
                return kadro_wstring::CASE_INSENSITIVE_DEFAULT;
            }
            kadro_wstring const language = Platform::s_platform->GetLocaleLanguage();
            if (language.IsEqual(kadro_wstring("tr"), false) || language.IsEqual(kadro_wstring("az"), false))
            {
                return kadro_wstring::CASE_INSENSITIVE_TURKISH_I;
            }
            return kadro_wstring::CASE_INSENSITIVE_DEFAULT;
        }
    }
}
