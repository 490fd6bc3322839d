#ifndef KADRO_DRIVERIAMSUPPORT_CORE_IAMTESTPEERS_H
#define KADRO_DRIVERIAMSUPPORT_CORE_IAMTESTPEERS_H

// For tests of the whole driver only: where the sign-in's fixed peers are reached.

#include <string>

namespace Kadro
{
    namespace DriverIamSupport
    {
        /// Points the token service (an https URL) and the Azure authority (host and port) at
        /// test peers; an empty text leaves that peer as it is.
        void SetTestPeers(std::string const& in_tokenServiceEndpoint, std::string const& in_azureAuthorityHost);
    }
}

#endif
