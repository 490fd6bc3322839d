#ifndef KIV_CLOUDCLIENT_CORE_QUERY_QUERYREQUEST_H
#define KIV_CLOUDCLIENT_CORE_QUERY_QUERYREQUEST_H

// The base of a query-protocol service's requests: a form body with the
// service's API version. Each service names its version once.

#include "CloudClient/core/VelmarWebServiceRequest.h"
#include "CloudClient/core/query/QueryProtocol.h"

namespace Kiv
{
    namespace Query
    {
        template <const char* ApiVersion>
        class VersionedRequest : public VelmarSerializableWebServiceRequest
        {
        public:
            /// The operation's own headers, the form content type and the API version.
            Http::HeaderValueCollection GetHeaders() const override
            {
                return BuildHeaders(GetRequestSpecificHeaders(), ApiVersion);
            }
            /// None for every operation of the two services.
            virtual Http::HeaderValueCollection GetRequestSpecificHeaders() const
            {
                return Http::HeaderValueCollection();
            }
        };
    }
}

#endif
