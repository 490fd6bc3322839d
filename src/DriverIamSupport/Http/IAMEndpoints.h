#ifndef KADRO_DRIVERIAMSUPPORT_HTTP_IAMENDPOINTS_H
#define KADRO_DRIVERIAMSUPPORT_HTTP_IAMENDPOINTS_H

// Where the fixed peers of the sign-in live, and how long a plug-in waits for
// an identity provider. The layer's tests point the peers at loopback fakes
// and shorten the wait; nothing else writes them (no setting reaches them).

#include <cstdint>
#include <string>

namespace Kadro
{
    namespace DriverIamSupport
    {
        namespace Internal
        {
            /// "login.microsoftonline.com" unless a test set another host (with its port).
            std::string GetAzureAuthorityHost();
            /// Empty (the runtime's endpoint for its default region) unless a test set one.
            std::string GetTokenServiceEndpoint();
            /// 60000 unless a test set another value.
            std::int64_t GetIdpTimeoutMs();

            /// An empty text or 0 restores the default.
            void SetAzureAuthorityHost(std::string const& in_host);
            void SetTokenServiceEndpoint(std::string const& in_endpoint);
            void SetIdpTimeoutMs(std::int64_t in_timeoutMs);
        }
    }
}

#endif
