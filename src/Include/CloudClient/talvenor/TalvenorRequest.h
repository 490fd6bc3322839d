#ifndef KIV_CLOUDCLIENT_TALVENOR_TALVENORREQUEST_H
#define KIV_CLOUDCLIENT_TALVENOR_TALVENORREQUEST_H

// The base of the management API's requests: a query-protocol form body with
// the service's API version.

#include "CloudClient/core/query/QueryRequest.h"

namespace Kiv
{
    namespace Talvenor
    {
        extern const char TALVENOR_API_VERSION[]; ///< "2012-12-01"

        class TalvenorRequest : public Query::VersionedRequest<TALVENOR_API_VERSION>
        {
        };
    }
}

#endif
