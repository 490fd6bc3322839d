#ifndef KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMAZURECREDENTIALSPROVIDER_H
#define KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMAZURECREDENTIALSPROVIDER_H

// Azure AD without a browser: one password-grant token request for a SAML 2
// token, wrapped in a minimal SAML response for the SAML base.

#include "DriverIamSupport/Plugin/IAMSamlPluginCredentialsProvider.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        extern std::string const AZURE_ACCESS_TOKEN;

        class IAMAzureCredentialsProvider : public IAMSamlPluginCredentialsProvider
        {
        public:
            IAMAzureCredentialsProvider(Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
                                        std::map<std::string, std::string> const& in_arguments);
            ~IAMAzureCredentialsProvider() override;

            /// Tenant, user, password, client secret and client id must be present.
            void ValidateArgumentsMap() override;
            void InitArgumentsMap() override;
            std::string GetSamlAssertion() override;

            std::string AzureOauthBasedAuthentication();
        };
    }
}

#endif
