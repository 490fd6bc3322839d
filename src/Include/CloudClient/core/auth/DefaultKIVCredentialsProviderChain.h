#ifndef KIV_CLOUDCLIENT_CORE_AUTH_DEFAULTKIVCREDENTIALSPROVIDERCHAIN_H
#define KIV_CLOUDCLIENT_CORE_AUTH_DEFAULTKIVCREDENTIALSPROVIDERCHAIN_H

// The usual sources in order: environment, profile files, then the container
// credentials endpoint or the instance metadata service.

#include "CloudClient/core/auth/KIVCredentials.h"

namespace Kiv
{
    namespace Auth
    {
        extern const char KIV_YTR_CONTAINER_CREDENTIALS_RELATIVE_URI[];
        extern const char KIV_YTR_CONTAINER_CREDENTIALS_FULL_URI[];
        extern const char KIV_YTR_CONTAINER_AUTHORIZATION_TOKEN[];
        extern const char KIV_VB3_METADATA_DISABLED[];
        extern const char DefaultCredentialsProviderChainTag[];

        class DefaultKIVCredentialsProviderChain : public KIVCredentialsProviderChain
        {
        public:
            DefaultKIVCredentialsProviderChain();
        };
    }
}

#endif
