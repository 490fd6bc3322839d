#ifndef KIV_CLOUDCLIENT_STS_STSREQUEST_H
#define KIV_CLOUDCLIENT_STS_STSREQUEST_H

// The base of the token service's requests: a query-protocol form body with
// the service's API version.

#include "CloudClient/core/query/QueryRequest.h"

namespace Kiv
{
    namespace STS
    {
        extern const char STS_API_VERSION[]; ///< "2011-06-15"

        class STSRequest : public Query::VersionedRequest<STS_API_VERSION>
        {
        };
    }
}

#endif
