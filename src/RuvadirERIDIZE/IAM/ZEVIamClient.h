#ifndef KADRO_RUVADIRERIDIZE_IAM_ZEVIAMCLIENT_H
#define KADRO_RUVADIRERIDIZE_IAM_ZEVIAMCLIENT_H

#include "Core/ZEVSettings.h"

#include <string>

namespace Kadro
{
    namespace Support
    {
        class ILogger;
    }

    namespace RuvadirERIDIZE
    {
        /// The cloud sign-in of one connect. What stands without the sign-in services: the TLS
        /// check and the choice of the kind of cloud credentials; the exchange itself is not built
        /// into this driver, so the constructor ends in the driver's connection failure (08S01).
        class ZEVIamClient
        {
        public:
            /// Checks, chooses and logs the kind ("IAM AuthType: %s"), then raises.
            ZEVIamClient(ZEVSettings const& in_settings, Support::ILogger* in_logger);

            /// Sign-in sends credentials through the platform's services: only over "verify-full".
            static void ValidateConnectionAttributes(ZEVSettings const& in_settings);

            /// "Plugin", "Profile", "InstanceProfile", "Static", another "AuthType" text unchanged,
            /// or empty for the runtime's default chain.
            static std::string InferCredentialsProvider(ZEVSettings const& in_settings);
        };
    }
}

#endif
