/*
 * Turns a base64url SAML assertion into the base64 of a complete SAML response: the text is
 * brought back to the standard alphabet and padding, decoded, and set inside a fixed envelope that
 * reports success.
 */
#include "Plugin/IAMAzureToken.h"

#include "CloudClient/core/utils/Base64.h"
#include "Support/NarrowStringUtilities.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        std::string SamlResponseFromAzureToken(std::string in_token)
        {
            Support::ReplaceAll(in_token, "-", "+");
            Support::ReplaceAll(in_token, "_", "/");
            Support::ReplaceAll(in_token, "&#x3d;", "=");
            // Base64 text comes in groups of four, and base64url usually drops the padding: 10
            // characters get two "=" to make 12, while 12 get none.
            while (0 != in_token.size() % 4)
            {
                in_token += "=";
            }
            Kiv::Utils::ByteBuffer const bytes = Kiv::Utils::Base64::Base64(nullptr).Decode(in_token);
            std::string const document =
                std::string("<samlp:Response xmlns:samlp=\"urn:oasis:names:tc:SAML:2.0:protocol\">") +
                "<samlp:Status>" + "<samlp:StatusCode Value=\"urn:oasis:names:tc:SAML:2.0:status:Success\"/>" +
                "</samlp:Status>" +
                std::string(reinterpret_cast<char const*>(bytes.GetUnderlyingData()), bytes.GetLength()) +
                "</samlp:Response>";
            return Kiv::Utils::Base64::Base64(nullptr).Encode(
                Kiv::Utils::ByteBuffer(reinterpret_cast<unsigned char const*>(document.data()), document.size()));
        }
    }
}
