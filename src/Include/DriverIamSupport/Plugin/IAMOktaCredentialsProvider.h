#ifndef KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMOKTACREDENTIALSPROVIDER_H
#define KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMOKTACREDENTIALSPROVIDER_H

// Okta without a browser: the authentication call gives a one-time session
// token, the SAML application's link with that token gives the SAML response.

#include "DriverIamSupport/Plugin/IAMSamlPluginCredentialsProvider.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        extern std::string const OKTA_SESSION_TOKEN_STATUS;
        extern std::string const OKTA_SESSION_TOKEN_STATUS_SUCCESS;
        extern std::string const OKTA_SESSION_TOKEN;
        extern std::string const OKTA_DEFAULT_APP_NAME;

        class IAMOktaCredentialsProvider : public IAMSamlPluginCredentialsProvider
        {
        public:
            IAMOktaCredentialsProvider(Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
                                       std::map<std::string, std::string> const& in_arguments);
            ~IAMOktaCredentialsProvider() override;

            /// The SAML base's checks, then "app_id" must be present.
            void ValidateArgumentsMap() override;
            void InitArgumentsMap() override;
            std::string GetSamlAssertion() override;

            /// The session token, or empty when Okta does not report success.
            std::string GetAuthSessionToken(std::shared_ptr<IAMHttpClient> const& in_client);
        };
    }
}

#endif
