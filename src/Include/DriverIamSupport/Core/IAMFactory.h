#ifndef KADRO_DRIVERIAMSUPPORT_CORE_IAMFACTORY_H
#define KADRO_DRIVERIAMSUPPORT_CORE_IAMFACTORY_H

// The one credentials provider of a connection's cloud sign-in, one operation
// per sign-in kind; the sign-in glue picks the operation.

#include "CloudClient/core/auth/KIVCredentials.h"
#include "DriverIamSupport/Core/IAMConfiguration.h"

#include <memory>

namespace Kadro
{
    namespace Support
    {
        class ILogger;
    }

    namespace DriverIamSupport
    {
        class IAMFactory
        {
        public:
            using Provider = std::shared_ptr<Kiv::Auth::KIVCredentialsProvider>;

            /// The plug-in of the configuration's plug-in name ("ADFS" when none is set).
            static Provider CreatePluginCredentialsProvider(Support::ILogger* in_logger,
                                                            IAMConfiguration const& in_configuration);
            /// The named profile (the configuration's, else KIV_DEFAULT_PROFILE, else "default").
            static Provider CreateProfileCredentialsProvider(Support::ILogger* in_logger,
                                                             IAMConfiguration const& in_configuration);
            /// The configuration's keys as they are now.
            static Provider CreateStaticCredentialsProvider(IAMConfiguration const& in_configuration);
            /// Instance metadata, refreshed every 300000 ms.
            static Provider CreateInstanceProfileCredentialsProvider();
            static Provider CreateDefaultCredentialsProvider();
        };
    }
}

#endif
