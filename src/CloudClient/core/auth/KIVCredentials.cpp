#include "CloudClient/core/auth/KIVCredentials.h"

#include "CloudClient/core/utils/DateTime.h"

namespace Kiv
{
    namespace Auth
    {
        bool KIVCredentialsProvider::IsTimeToRefresh(long in_reloadFrequencyMs)
        {
            return Utils::DateTime::Now().Millis() - m_lastLoadedMs > in_reloadFrequencyMs;
        }

        void KIVCredentialsProvider::Reload()
        {
            m_lastLoadedMs = Utils::DateTime::Now().Millis();
        }
    }
}
