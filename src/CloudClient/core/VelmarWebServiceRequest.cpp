/*
 * Gives a new request the default response stream factory and turns a serialized payload into a
 * body stream.
 */
#include "CloudClient/core/VelmarWebServiceRequest.h"

#include <sstream>

namespace Kiv
{
    VelmarWebServiceRequest::VelmarWebServiceRequest() :
        m_responseStreamFactory(Utils::Stream::DefaultResponseStreamFactoryMethod)
    {
    }

    std::shared_ptr<std::iostream> VelmarSerializableWebServiceRequest::GetBody() const
    {
        std::string payload = SerializePayload();
        // An empty payload gives no stream at all, which the V4 signer's ComputePayloadHash treats
        // as a request without a body.
        if (payload.empty())
        {
            return nullptr;
        }
        return std::make_shared<std::stringstream>(std::move(payload));
    }
}
