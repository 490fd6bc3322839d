#ifndef KIV_CLOUDCLIENT_CORE_CLIENT_OUTCOMES_H
#define KIV_CLOUDCLIENT_CORE_CLIENT_OUTCOMES_H

// The two outcomes that run along the request road.

#include "CloudClient/core/VelmarWebServiceResult.h"
#include "CloudClient/core/client/CoreErrors.h"
#include "CloudClient/core/client/KIVError.h"
#include "CloudClient/core/http/HttpResponse.h"
#include "CloudClient/core/utils/Outcome.h"
#include "CloudClient/core/utils/Xml.h"

#include <memory>

namespace Kiv
{
    namespace Client
    {
        using HttpResponseOutcome = Utils::Outcome<std::shared_ptr<Http::HttpResponse>, KIVError<CoreErrors>>;
        using XmlOutcome = Utils::Outcome<VelmarWebServiceResult<Utils::Xml::XmlDocument>, KIVError<CoreErrors>>;
    }
}

#endif
