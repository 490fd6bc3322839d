/*
 * Answers how names compare without regard to case and whether fake transactions are allowed. The
 * case rule follows the platform's locale language and is the same for each connection, since the
 * connection variant ignores its argument and forwards to the driver-wide one.
 */
#include "DriverSupport/DSODBCSemantics.h"

#include "DriverSupport/DSCommonConnection.h"
#include "Support/Platform.h"

namespace Kadro
{
    namespace DriverSupport
    {
        using namespace Kadro::Support;

        DSODBCSemantics::~DSODBCSemantics() {}

        kadro_wstring::CaseInsensitiveBehaviour
        DSODBCSemantics::GetCaseInsensitiveBehaviourForConnSettings(DAZ::IConnection& /*in_connection*/)
        {
            return GetCaseInsensitiveBehaviourForDriver();
        }

        bool DSODBCSemantics::AllowFakeTransactions(DAZ::IConnection& in_connection)
        {
            // A connection of another class gives null from the pointer cast and so means false
            // here, where a reference cast would throw.
            DSCommonConnection* const connection = dynamic_cast<DSCommonConnection*>(&in_connection);
            return (nullptr != connection) && connection->IsTransactionIgnored();
        }

        kadro_wstring::CaseInsensitiveBehaviour DSODBCSemantics::GetCaseInsensitiveBehaviourForDriver()
        {
            if (nullptr == Platform::s_platform)
            {
                return kadro_wstring::CASE_INSENSITIVE_DEFAULT;
            }
            kadro_wstring const language = Platform::s_platform->GetLocaleLanguage();
            // Turkish and Azerbaijani pair dotted and dotless i differently from other languages,
            // so both need their own rule.
            if (language.IsEqual(kadro_wstring("tr"), false) || language.IsEqual(kadro_wstring("az"), false))
            {
                return kadro_wstring::CASE_INSENSITIVE_TURKISH_I;
            }
            return kadro_wstring::CASE_INSENSITIVE_DEFAULT;
        }
    }
}
