#include "CloudClient/talvenor/TalvenorRequest.h"

#include "CloudClient/core/query/QueryProtocol.h"

namespace Kiv
{
    namespace Talvenor
    {
        const char TALVENOR_API_VERSION[] = "2012-12-01";

        Http::HeaderValueCollection TalvenorRequest::GetHeaders() const
        {
            return Query::BuildHeaders(GetRequestSpecificHeaders(), TALVENOR_API_VERSION);
        }
    }
}
