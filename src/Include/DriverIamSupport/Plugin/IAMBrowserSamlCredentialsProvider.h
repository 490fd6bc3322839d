#ifndef KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMBROWSERSAMLCREDENTIALSPROVIDER_H
#define KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMBROWSERSAMLCREDENTIALSPROVIDER_H

// Any SAML identity provider in the user's browser: the provider's sign-in
// page posts the SAML response to the loopback sign-in server, which takes
// only a response addressed to it that has not expired.

#include "DriverIamSupport/Plugin/IAMSamlPluginCredentialsProvider.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        class WEBServer;

        class IAMBrowserSamlCredentialsProvider : public IAMSamlPluginCredentialsProvider
        {
        public:
            IAMBrowserSamlCredentialsProvider(Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
                                              std::map<std::string, std::string> const& in_arguments);
            ~IAMBrowserSamlCredentialsProvider() override;

            /// The login URL must be present; the time-out defaults to "120", the port to "7890".
            void ValidateArgumentsMap() override;
            void InitArgumentsMap() override;
            std::string GetSamlAssertion() override;

            /// The posted SAML response, percent-decoded, without CR LF pairs.
            std::string RequestSamlAssertion();
            void EraseLineFeeds(std::string& io_text);
            std::string GenerateState();
            int GenerateRandomInteger(int in_low, int in_high);
            void LaunchBrowser(std::string const& in_url);
            void WaitForServer(WEBServer const& in_server);
        };
    }
}

#endif
