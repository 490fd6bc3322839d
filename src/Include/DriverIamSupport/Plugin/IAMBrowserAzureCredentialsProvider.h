#ifndef KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMBROWSERAZURECREDENTIALSPROVIDER_H
#define KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMBROWSERAZURECREDENTIALSPROVIDER_H

// Azure AD in the user's browser: the authorization-code flow with PKCE, the
// code posted back to the loopback sign-in server, then redeemed for a SAML 2
// token that the SAML base exchanges. No password passes through the driver.

#include "DriverIamSupport/Plugin/IAMSamlPluginCredentialsProvider.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        class WEBServer;

        extern std::string const ACCESS_TOKEN;

        class IAMBrowserAzureCredentialsProvider : public IAMSamlPluginCredentialsProvider
        {
        public:
            IAMBrowserAzureCredentialsProvider(Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
                                               std::map<std::string, std::string> const& in_arguments);
            ~IAMBrowserAzureCredentialsProvider() override;

            /// Tenant and client id must be present; the response time-out defaults to "120".
            void ValidateArgumentsMap() override;
            void InitArgumentsMap() override;
            std::string GetSamlAssertion() override;

            std::string BrowserOauthBasedAuthentication();
            /// The posted code, form-decoded, of a post that carried this run's state.
            std::string RequestAuthorizationCode();
            std::string RequestAccessToken(std::string const& in_code);
            std::string RetrieveSamlFromAccessToken(std::string const& in_accessToken);
            /// 32 characters of [0-9a-z] from OpenSSL's generator.
            std::string GenerateState();
            int GenerateRandomInteger(int in_low, int in_high);
            /// Opens the URL with the configured command (no shell); fails with the sign-in error.
            void LaunchBrowser(std::string const& in_url);
            void WaitForServer(WEBServer const& in_server);

        private:
            /// The PKCE verifier of the code being fetched, sent with its redemption.
            std::string m_codeVerifier;
        };
    }
}

#endif
