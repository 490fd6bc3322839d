/*
 * Ties a status, headers and a body to the request that produced them. The base class keeps the
 * link to the request and the status code, and StandardHttpResponse stores the headers in a map
 * and the body in a ResponseStream. The content type has no field of its own: its getter and
 * setter go through the virtual header methods. Code that fills a response sets the status and
 * adds headers; until SetResponseCode is called the status stays REQUEST_NOT_MADE.
 */
#ifndef KIV_CLOUDCLIENT_CORE_HTTP_HTTPRESPONSE_H
#define KIV_CLOUDCLIENT_CORE_HTTP_HTTPRESPONSE_H

// One response: status, headers (lower-case names) and the body stream.

#include "CloudClient/core/http/HttpRequest.h"
#include "CloudClient/core/utils/ResponseStream.h"

#include <memory>
#include <string>

namespace Kiv
{
    namespace Http
    {
        class HttpResponse
        {
        public:
            // Only a reference is kept, so the request must stay alive for as long as this
            // reference is used.
            explicit HttpResponse(const HttpRequest& in_originatingRequest) : m_httpRequest(in_originatingRequest) {}
            virtual ~HttpResponse() = default;

            virtual const HttpRequest& GetOriginatingRequest() const
            {
                // The shared pointer wins when one is set; otherwise the constructor's reference
                // answers.
                return m_originatingRequest ? *m_originatingRequest : m_httpRequest;
            }
            // Shares ownership, which keeps that request alive as long as the response holds it.
            // Passing null drops it and makes GetOriginatingRequest fall back to the constructor's
            // reference.
            virtual void SetOriginatingRequest(const std::shared_ptr<const HttpRequest>& in_request)
            {
                m_originatingRequest = in_request;
            }
            virtual HeaderValueCollection GetHeaders() const = 0;
            virtual bool HasHeader(const char* in_headerName) const = 0;
            virtual const std::string& GetHeader(const std::string& in_headerName) const = 0;
            virtual HttpResponseCode GetResponseCode() const { return m_responseCode; }
            virtual void SetResponseCode(HttpResponseCode in_code) { m_responseCode = in_code; }
            virtual const std::string& GetContentType() const { return GetHeader(CONTENT_TYPE_HEADER); }
            virtual std::iostream& GetResponseBody() const = 0;
            virtual Utils::Stream::ResponseStream& SwapResponseStreamOwnership() = 0;
            virtual void AddHeader(const std::string& in_name, const std::string& in_value) = 0;
            virtual void SetContentType(const std::string& in_contentType)
            {
                AddHeader(CONTENT_TYPE_HEADER, in_contentType);
            }

        private:
            // A reference member cannot be reseated, so responses are not assignable.
            const HttpRequest& m_httpRequest;
            std::shared_ptr<const HttpRequest> m_originatingRequest;
            HttpResponseCode m_responseCode = HttpResponseCode::REQUEST_NOT_MADE;
        };

        namespace Standard
        {
            class StandardHttpResponse : public HttpResponse
            {
            public:
                explicit StandardHttpResponse(const HttpRequest& in_originatingRequest);
                // The base still needs a request to refer to, so the pointer must not be null.
                explicit StandardHttpResponse(const std::shared_ptr<const HttpRequest>& in_originatingRequest);

                HeaderValueCollection GetHeaders() const override { return m_headerMap; }
                bool HasHeader(const char* in_headerName) const override;
                const std::string& GetHeader(const std::string& in_headerName) const override;
                /// The body; a response whose factory gave no stream has none,
                /// and callers must test HasResponseBody first.
                std::iostream& GetResponseBody() const override { return m_bodyStream.GetUnderlyingStream(); }
                bool HasResponseBody() const { return m_bodyStream.GetStreamPointer() != nullptr; }
                // Hands out the member by reference; nothing changes owner until the caller moves
                // from it. A caller that merely reads through it leaves the body with the
                // response.
                Utils::Stream::ResponseStream& SwapResponseStreamOwnership() override { return m_bodyStream; }
                void AddHeader(const std::string& in_name, const std::string& in_value) override;

            private:
                // Holds one value per name, so repeated headers cannot stand here as separate
                // entries.
                HeaderValueCollection m_headerMap;
                Utils::Stream::ResponseStream m_bodyStream;
            };
        }
    }
}

#endif
