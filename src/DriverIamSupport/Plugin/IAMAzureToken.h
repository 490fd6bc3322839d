#ifndef KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMAZURETOKEN_H
#define KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMAZURETOKEN_H

// Azure AD answers a request for a SAML 2 token with the bare assertion in
// base64url form; the SAML base wants a whole SAML response in base64.

#include <string>

namespace Kadro
{
    namespace DriverIamSupport
    {
        /// The assertion of a token, wrapped in a successful SAML response, in standard base64.
        std::string SamlResponseFromAzureToken(std::string in_token);
    }
}

#endif
