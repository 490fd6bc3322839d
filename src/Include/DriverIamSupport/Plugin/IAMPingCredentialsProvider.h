#ifndef KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMPINGCREDENTIALSPROVIDER_H
#define KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMPINGCREDENTIALSPROVIDER_H

// PingFederate: start an IdP-initiated sign-on, fill its login form by rules
// of its own, post it back to the same address, read the SAML response.

#include "DriverIamSupport/Plugin/IAMSamlPluginCredentialsProvider.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        extern std::string const DEFAULT_PARTNER_SPID;

        class IAMPingCredentialsProvider : public IAMSamlPluginCredentialsProvider
        {
        public:
            IAMPingCredentialsProvider(Support::ILogger* in_logger, IAMConfiguration const& in_configuration,
                                       std::map<std::string, std::string> const& in_arguments);
            ~IAMPingCredentialsProvider() override;

            /// The user-name field by id "username", else the last text input named for a user or
            /// an e-mail; the one password input named for a password; every other named input
            /// that has a value. Fails without both fields or with two password fields.
            std::map<std::string, std::string>
            GetNameValuePairFromInputTag(std::vector<std::string> const& in_tags) override;
            void InitArgumentsMap() override;
            std::string GetSamlAssertion() override;
        };
    }
}

#endif
