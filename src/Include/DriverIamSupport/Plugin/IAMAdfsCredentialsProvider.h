#ifndef KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMADFSCREDENTIALSPROVIDER_H
#define KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMADFSCREDENTIALSPROVIDER_H

// AD FS form sign-in: fetch the sign-on page, post its form with the user's
// name and password, read the SAML response of the answer.

#include "DriverIamSupport/Plugin/IAMSamlPluginCredentialsProvider.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        extern std::string const DEFAULT_LOGINTORP;

        class IAMAdfsCredentialsProvider : public IAMSamlPluginCredentialsProvider
        {
        public:
            IAMAdfsCredentialsProvider(Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
                                       std::map<std::string, std::string> const& in_arguments);
            ~IAMAdfsCredentialsProvider() override;

            void InitArgumentsMap() override;
            /// Form sign-in when a user name and a password are given, else integrated sign-in.
            std::string GetSamlAssertion() override;

            std::string FormBasedAuthentication();
            /// Not available on this platform: always fails.
            std::string WindowsIntegratedAuthentication();
        };
    }
}

#endif
