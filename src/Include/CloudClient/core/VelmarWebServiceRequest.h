#ifndef KIV_CLOUDCLIENT_CORE_VELMARWEBSERVICEREQUEST_H
#define KIV_CLOUDCLIENT_CORE_VELMARWEBSERVICEREQUEST_H

// The base of every operation's request: its body, its headers and the
// handlers the road hands to the transport.

#include "CloudClient/core/http/HttpRequest.h"
#include "CloudClient/core/http/URI.h"
#include "CloudClient/core/utils/ResponseStream.h"

#include <functional>
#include <iostream>
#include <memory>
#include <string>

namespace Kiv
{
    class VelmarWebServiceRequest;

    using RequestRetryHandler = std::function<void(const VelmarWebServiceRequest&)>;

    class VelmarWebServiceRequest
    {
    public:
        VelmarWebServiceRequest();
        VelmarWebServiceRequest(const VelmarWebServiceRequest&) = default;
        VelmarWebServiceRequest& operator=(const VelmarWebServiceRequest&) = default;
        virtual ~VelmarWebServiceRequest() = default;

        /// The body, or null when the request has none.
        virtual std::shared_ptr<std::iostream> GetBody() const = 0;
        virtual Http::HeaderValueCollection GetHeaders() const = 0;
        virtual void AddQueryStringParameters(Http::URI&) const {}
        /// The request carried in a URL instead of a body.
        virtual void PutToPresignedUrl(Http::URI& io_uri) const
        {
            DumpBodyToUrl(io_uri);
            AddQueryStringParameters(io_uri);
        }
        virtual bool SignBody() const { return true; }

        virtual void SetDataReceivedEventHandler(const Http::DataReceivedEventHandler& in_handler)
        {
            m_onDataReceived = in_handler;
        }
        virtual void SetDataSentEventHandler(const Http::DataSentEventHandler& in_handler)
        {
            m_onDataSent = in_handler;
        }
        virtual void SetContinueRequestHandler(const Http::ContinueRequestHandler& in_handler)
        {
            m_continueRequest = in_handler;
        }
        virtual void SetDataReceivedEventHandler(Http::DataReceivedEventHandler&& in_handler)
        {
            m_onDataReceived = std::move(in_handler);
        }
        virtual void SetDataSentEventHandler(Http::DataSentEventHandler&& in_handler)
        {
            m_onDataSent = std::move(in_handler);
        }
        virtual void SetContinueRequestHandler(Http::ContinueRequestHandler&& in_handler)
        {
            m_continueRequest = std::move(in_handler);
        }
        virtual void SetRequestRetryHandler(const RequestRetryHandler& in_handler) { m_requestRetry = in_handler; }
        virtual void SetRequestRetryHandler(RequestRetryHandler&& in_handler)
        {
            m_requestRetry = std::move(in_handler);
        }

        virtual const Http::DataReceivedEventHandler& GetDataReceivedEventHandler() const { return m_onDataReceived; }
        virtual const Http::DataSentEventHandler& GetDataSentEventHandler() const { return m_onDataSent; }
        virtual const Http::ContinueRequestHandler& GetContinueRequestHandler() const { return m_continueRequest; }
        virtual const RequestRetryHandler& GetRequestRetryHandler() const { return m_requestRetry; }

        virtual bool ShouldComputeContentMd5() const { return false; }
        /// The operation's name, for logs and monitoring.
        virtual const char* GetServiceRequestName() const = 0;

        const IOStreamFactory& GetResponseStreamFactory() const { return m_responseStreamFactory; }
        void SetResponseStreamFactory(const IOStreamFactory& in_factory) { m_responseStreamFactory = in_factory; }

    protected:
        virtual void DumpBodyToUrl(Http::URI&) const {}

    private:
        // Destroyed in reverse: the retry handler first, the factory last.
        IOStreamFactory m_responseStreamFactory;
        Http::DataReceivedEventHandler m_onDataReceived;
        Http::DataSentEventHandler m_onDataSent;
        Http::ContinueRequestHandler m_continueRequest;
        RequestRetryHandler m_requestRetry;
    };

    /// A request whose body is a text it serialises itself.
    class VelmarSerializableWebServiceRequest : public VelmarWebServiceRequest
    {
    public:
        /// A new stream holding exactly SerializePayload's text; null when empty.
        std::shared_ptr<std::iostream> GetBody() const override;
        virtual std::string SerializePayload() const = 0;
    };

    /// The outcome payload of operations that return nothing.
    class NoResult
    {
    };
}

#endif
