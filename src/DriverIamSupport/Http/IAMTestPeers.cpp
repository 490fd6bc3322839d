/*
 * Lets a caller outside this layer redirect the sign-in peers.
 */
#include "DriverIamSupport/Core/IAMTestPeers.h"

#include "Http/IAMEndpoints.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        void SetTestPeers(std::string const& in_tokenServiceEndpoint, std::string const& in_azureAuthorityHost)
        {
            // Empty leaves the current value alone, whereas passing it on to the setter would
            // restore the default.
            if (!in_tokenServiceEndpoint.empty())
            {
                Internal::SetTokenServiceEndpoint(in_tokenServiceEndpoint);
            }
            if (!in_azureAuthorityHost.empty())
            {
                Internal::SetAzureAuthorityHost(in_azureAuthorityHost);
            }
        }
    }
}
