#ifndef KIV_CLOUDCLIENT_CORE_INTERNAL_METADATAENDPOINTS_H
#define KIV_CLOUDCLIENT_CORE_INTERNAL_METADATAENDPOINTS_H

// The base URLs of the instance metadata service and the container
// credentials service. The layer's tests point them at a loopback peer so
// that no test ever reaches a link-local address.

#include <string>

namespace Kiv
{
    namespace Internal
    {
        std::string GetInstanceMetadataEndpoint();
        std::string GetContainerCredentialsEndpoint();
        /// An empty text restores the platform's address.
        void SetInstanceMetadataEndpoint(const std::string& in_endpoint);
        void SetContainerCredentialsEndpoint(const std::string& in_endpoint);

        /// Whether the token and credentials may be fetched from this URL:
        /// https, or plain http to loopback or the two services' own addresses.
        bool IsPermittedCredentialsUrl(const std::string& in_url);
    }
}

#endif
