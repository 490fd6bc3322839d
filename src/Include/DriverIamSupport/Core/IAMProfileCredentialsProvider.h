#ifndef KADRO_DRIVERIAMSUPPORT_CORE_IAMPROFILECREDENTIALSPROVIDER_H
#define KADRO_DRIVERIAMSUPPORT_CORE_IAMPROFILECREDENTIALSPROVIDER_H

// The credentials of a named profile: a plug-in sign-in with the profile's
// pairs as arguments, a role assumed with the credentials of a source profile
// (resolved by the same rules), or the profile's own keys. A chain may visit
// each profile once and at most 101 profiles in all.

#include "CloudClient/core/auth/ProfileConfigFileKIVCredentialsProvider.h"
#include "DriverIamSupport/Core/IAMConfiguration.h"
#include "DriverIamSupport/Core/IAMCredentials.h"
#include "DriverIamSupport/Core/IAMProfileConfigLoader.h"

#include <memory>
#include <set>
#include <string>

namespace Kadro
{
    namespace Support
    {
        class ILogger;
    }

    namespace DriverIamSupport
    {
        class IAMProfileCredentialsProvider : public Kiv::Auth::ProfileConfigFileKIVCredentialsProvider
        {
        public:
            /// Keeps its own copy of the configuration.
            IAMProfileCredentialsProvider(Support::ILogger* in_logger, IAMConfiguration const& in_configuration);
            ~IAMProfileCredentialsProvider() override;

            /// The cached keys, or the provider's profile resolved and cached.
            Kiv::Auth::KIVCredentials GetKIVCredentials() override;
            Kiv::Auth::KIVCredentials GetKIVCredentials(std::string const& in_profileName);
            bool CanUseCachedKivCredentials();
            IAMProfile LoadProfile(std::string const& in_profileName);
            Kiv::Auth::KIVCredentials AssumeRole(std::string const& in_roleZid,
                                                 std::shared_ptr<Kiv::Auth::KIVCredentialsProvider> const& in_source);
            /// Resolves when needed; hands the database user, groups and set flags to the record.
            void GetConnectionSettings(IAMCredentials& io_credentials);

            std::string const& GetResolvedProfileName() const { return m_profileName; }

        private:
            Support::ILogger* m_log;
            IAMConfiguration const m_configuration;
            std::string m_profileName;
            std::shared_ptr<IAMConfigFileProfileConfigLoader> m_configFileLoader;
            std::shared_ptr<IAMConfigFileProfileConfigLoader> m_credentialsFileLoader;
            IAMCredentials m_credentials;
            std::set<std::string> m_visited;
        };
    }
}

#endif
