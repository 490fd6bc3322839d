#ifndef KIV_CLOUDCLIENT_STS_STSREQUEST_H
#define KIV_CLOUDCLIENT_STS_STSREQUEST_H

// The base of the token service's requests: a query-protocol form body with
// the service's API version.

#include "CloudClient/core/VelmarWebServiceRequest.h"

namespace Kiv
{
    namespace STS
    {
        extern const char STS_API_VERSION[]; ///< "2011-06-15"

        class STSRequest : public VelmarSerializableWebServiceRequest
        {
        public:
            /// The operation's own headers, the form content type and the API version.
            Http::HeaderValueCollection GetHeaders() const override;
            /// None for every operation of this service.
            virtual Http::HeaderValueCollection GetRequestSpecificHeaders() const
            {
                return Http::HeaderValueCollection();
            }
        };
    }
}

#endif
