#ifndef KADRO_DRIVERIAMSUPPORT_CORE_IAMCREDENTIALSPROVIDER_H
#define KADRO_DRIVERIAMSUPPORT_CORE_IAMCREDENTIALSPROVIDER_H

// The sign-in code's base provider: a copy of the settings and the cached
// result of the sign-in. Plug-ins sign in inside GetKIVCredentials.

#include "CloudClient/core/auth/KIVCredentials.h"
#include "DriverIamSupport/Core/IAMConfiguration.h"
#include "DriverIamSupport/Core/IAMCredentials.h"

namespace Kadro
{
    namespace Support
    {
        class ILogger;
    }

    namespace DriverIamSupport
    {
        class IAMCredentialsProvider : public Kiv::Auth::KIVCredentialsProvider
        {
        public:
            IAMCredentialsProvider(Support::ILogger* in_logger, IAMConfiguration const& in_configuration);
            ~IAMCredentialsProvider() override;

            /// The cached keys, or three empty texts while nothing is cached.
            Kiv::Auth::KIVCredentials GetKIVCredentials() override;
            /// Signs in when needed, then a copy of the cached record.
            virtual IAMCredentials GetIAMCredentials();
            /// True once an access key id and a secret key are cached; there is no expiry test.
            virtual bool CanUseCachedKivCredentials();
            virtual void SaveSettings(Kiv::Auth::KIVCredentials const& in_credentials);
            /// Signs in when needed and copies the database user, groups and set flags into the
            /// caller's record; empty texts and false flags leave it as it was.
            virtual void GetConnectionSettings(IAMCredentials& io_credentials);

        protected:
            Support::ILogger* m_log;
            IAMConfiguration m_config;
            IAMCredentials m_credentials;
        };
    }
}

#endif
