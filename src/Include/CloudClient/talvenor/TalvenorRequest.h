#ifndef KIV_CLOUDCLIENT_TALVENOR_TALVENORREQUEST_H
#define KIV_CLOUDCLIENT_TALVENOR_TALVENORREQUEST_H

// The base of the management API's requests: a query-protocol form body with
// the service's API version.

#include "CloudClient/core/VelmarWebServiceRequest.h"

namespace Kiv
{
    namespace Talvenor
    {
        extern const char TALVENOR_API_VERSION[]; ///< "2012-12-01"

        class TalvenorRequest : public VelmarSerializableWebServiceRequest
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
