/*
 * Reads credentials from the process environment, walks an ordered list of providers, and supplies
 * the clock and load stamp that time-based refreshing rests on. A provider asks IsTimeToRefresh
 * whether its last load is too old and calls the base Reload to stamp a new one. The environment
 * provider reads its variables afresh on each call and may return an incomplete set, which the
 * chain then passes over.
 */
#include "CloudClient/core/auth/KIVCredentials.h"

#include "CloudClient/core/platform/Platform.h"
#include "CloudClient/core/utils/DateTime.h"
#include "CloudClient/core/utils/LogRedaction.h"
#include "CloudClient/core/utils/Logging.h"
#include "core/auth/CredentialsClock.h"

#include <atomic>

namespace Kiv
{
    namespace Auth
    {
        const char ACCESS_KEY_ENV_VAR[] = "KIV_ACCESS_KEY_ID";
        const char SECRET_KEY_ENV_VAR[] = "KIV_SECRET_ACCESS_KEY";
        const char SESSION_TOKEN_ENV_VAR[] = "KIV_SESSION_TOKEN";

        namespace
        {
            const char* const kEnvironmentTag = "EnvironmentKIVCredentialsProvider";

            // Replaced only by the layer's tests; atomic so providers on other
            // threads read it safely.
            std::atomic<CredentialsClock> s_clock{nullptr};
        }

        // Swaps the clock in one atomic step and hands back the previous one, so a caller can
        // restore it; null selects the system clock.
        CredentialsClock SetCredentialsClock(CredentialsClock in_clock)
        {
            return s_clock.exchange(in_clock);
        }

        std::int64_t CredentialsNowMillis()
        {
            // Loaded once into a local, so a swap to null between the test and the call cannot
            // lead to a call through null.
            CredentialsClock clock = s_clock.load();
            return clock ? clock() : Utils::DateTime::Now().Millis();
        }

        bool KIVCredentialsProvider::IsTimeToRefresh(long in_reloadFrequencyMs)
        {
            // The comparison is strict: with a load at 5000 and a frequency of 1000, 6000 is still
            // fresh and 6001 is due.
            return CredentialsNowMillis() - m_lastLoadedMs > in_reloadFrequencyMs;
        }

        void KIVCredentialsProvider::Reload()
        {
            m_lastLoadedMs = CredentialsNowMillis();
        }

        KIVCredentials EnvironmentKIVCredentialsProvider::GetKIVCredentials()
        {
            using Utils::Logging::LogLevel;
            KIVCredentials credentials;
            // Without an access key id the result stays empty, and the secret and token are not
            // looked up.
            const std::string accessKey = Environment::GetEnv(ACCESS_KEY_ENV_VAR);
            if (accessKey.empty())
            {
                return credentials;
            }
            credentials.SetKIVAccessKeyId(accessKey);
            KIV_LOG_STREAM(LogLevel::Debug, kEnvironmentTag,
                           "Found credential in environment with access key id "
                               << Utils::Logging::MaskKeyId(accessKey));
            const std::string secretKey = Environment::GetEnv(SECRET_KEY_ENV_VAR);
            if (!secretKey.empty())
            {
                credentials.SetKIVSecretKey(secretKey);
                KIV_LOG(LogLevel::Info, kEnvironmentTag, "Found secret key");
            }
            const std::string sessionToken = Environment::GetEnv(SESSION_TOKEN_ENV_VAR);
            if (!sessionToken.empty())
            {
                credentials.SetSessionToken(sessionToken);
                KIV_LOG(LogLevel::Info, kEnvironmentTag, "Found sessionToken");
            }
            return credentials;
        }

        KIVCredentials KIVCredentialsProviderChain::GetKIVCredentials()
        {
            // List order is priority: the first provider with both a key id and a secret wins, and
            // a missing session token does not rule it out.
            for (const auto& provider : m_providerChain)
            {
                KIVCredentials credentials = provider->GetKIVCredentials();
                if (!credentials.GetKIVAccessKeyId().empty() && !credentials.GetKIVSecretKey().empty())
                {
                    return credentials;
                }
            }
            return KIVCredentials();
        }
    }
}
