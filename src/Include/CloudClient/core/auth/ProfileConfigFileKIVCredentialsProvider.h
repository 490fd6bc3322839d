#ifndef KIV_CLOUDCLIENT_CORE_AUTH_PROFILECONFIGFILEKIVCREDENTIALSPROVIDER_H
#define KIV_CLOUDCLIENT_CORE_AUTH_PROFILECONFIGFILEKIVCREDENTIALSPROVIDER_H

// The credentials of one named profile, from the shared credentials file or,
// while that yields no profile, the config file; reloaded after an interval.

#include "CloudClient/core/auth/KIVCredentials.h"
#include "CloudClient/core/config/KIVProfileConfigLoader.h"

#include <memory>
#include <string>

namespace Kiv
{
    namespace Auth
    {
        extern const char KIV_PROFILE_DEFAULT_ENV_VAR[]; ///< "KIV_DEFAULT_PROFILE"
        extern const char KIV_PROFILE_ENV_VAR[];         ///< "KIV_PROFILE"
        extern const char DEFAULT_PROFILE[];             ///< "default"

        class ProfileConfigFileKIVCredentialsProvider : public KIVCredentialsProvider
        {
        public:
            /// The profile named by the environment, else "default".
            explicit ProfileConfigFileKIVCredentialsProvider(long in_refreshRateMs = 300000);
            ProfileConfigFileKIVCredentialsProvider(const char* in_profile, long in_refreshRateMs = 300000);

            KIVCredentials GetKIVCredentials() override;
            void Reload() override;

            const std::string& GetProfileName() const { return m_profileToUse; }

            /// "<home>/.kiv/config"; empty without a home directory, so that
            /// no file is read from elsewhere.
            static std::string GetConfigProfileFilename();
            /// KIV_SHARED_CREDENTIALS_FILE when set, else "<home>/.kiv/credentials";
            /// empty without either.
            static std::string GetCredentialsProfileFilename();

        private:
            void Initialize();
            void RefreshIfExpired();

            std::string m_profileToUse;
            std::shared_ptr<Config::KIVConfigFileProfileConfigLoader> m_configFileLoader;
            std::shared_ptr<Config::KIVConfigFileProfileConfigLoader> m_credentialsFileLoader;
            long m_loadFrequencyMs;
        };
    }
}

#endif
