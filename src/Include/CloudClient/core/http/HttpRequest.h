/*
 * Gathers what one HTTP exchange sends, together with what is noted down while it is being sent.
 * The abstract base keeps the URI, the method, the callbacks, the signing details, the metrics and
 * any certificate failure, while header, body and response-stream storage is left to the derived
 * class. StandardHttpRequest fills that gap with a header map, a shared body stream and a stored
 * stream factory. Getters that return references expose the object's own members, so later changes
 * show through them and they must not outlive the request. Nothing here takes a lock, so threads
 * sharing one request must synchronise themselves.
 */
#ifndef KIV_CLOUDCLIENT_CORE_HTTP_HTTPREQUEST_H
#define KIV_CLOUDCLIENT_CORE_HTTP_HTTPREQUEST_H

// One outgoing request: URI, method, headers, body, and what the signer and the
// transport record on it.

#include "CloudClient/core/http/URI.h"
#include "CloudClient/core/utils/ResponseStream.h"

#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace Kiv
{
    namespace Http
    {
        // Declared ahead because the handler aliases below take pointers to both classes.
        // HttpResponse.h includes this header, so including it here in turn would make a cycle.
        class HttpRequest;
        class HttpResponse;

        using HeaderValueCollection = std::map<std::string, std::string>;
        using DataReceivedEventHandler = std::function<void(const HttpRequest*, HttpResponse*, std::int64_t)>;
        using DataSentEventHandler = std::function<void(const HttpRequest*, std::int64_t)>;
        using ContinueRequestHandler = std::function<bool(const HttpRequest*)>;

        class HttpRequest
        {
        public:
            // The URI is copied, so later changes to the caller's object do not reach the request.
            HttpRequest(const URI& in_uri, HttpMethod in_method) : m_uri(in_uri), m_method(in_method) {}
            virtual ~HttpRequest() = default;

            virtual HeaderValueCollection GetHeaders() const = 0;
            virtual const std::string& GetHeaderValue(const char* in_headerName) const = 0;
            // Two overloads exist so that a string literal binds here directly, without first
            // building a std::string for the name.
            virtual void SetHeaderValue(const char* in_headerName, const std::string& in_headerValue) = 0;
            virtual void SetHeaderValue(const std::string& in_headerName, const std::string& in_headerValue) = 0;
            virtual void DeleteHeader(const char* in_headerName) = 0;
            virtual void AddContentBody(const std::shared_ptr<std::iostream>& in_body) = 0;
            virtual const std::shared_ptr<std::iostream>& GetContentBody() const = 0;
            virtual bool HasHeader(const char* in_name) const = 0;
            virtual std::int64_t GetSize() const = 0;
            virtual const IOStreamFactory& GetResponseStreamFactory() const = 0;
            virtual void SetResponseStreamFactory(const IOStreamFactory& in_factory) = 0;

            /// A name already present keeps its first value.
            virtual void AddRequestMetric(const std::string& in_name, std::int64_t in_value)
            {
                m_requestMetrics.emplace(in_name, in_value);
            }
            // Replaces the whole map, unlike AddRequestMetric, which merges. With {a: 1, b: 2}
            // stored, passing {b: 7} leaves {b: 7}; a is gone and b has its new value.
            virtual void SetRequestMetrics(const std::map<std::string, std::int64_t>& in_metrics)
            {
                // GetRequestMetrics returns the member itself, so its result may be passed
                // straight back in; the address test then skips a pointless copy onto itself.
                if (&in_metrics != &m_requestMetrics)
                {
                    m_requestMetrics = in_metrics;
                }
            }
            virtual const std::map<std::string, std::int64_t>& GetRequestMetrics() const { return m_requestMetrics; }

            // The mutable overload lets the URI be edited in place. Path and query feed the
            // signature, so edits made through it after signing would no longer match what was
            // signed.
            URI& GetUri() { return m_uri; }
            const URI& GetUri() const { return m_uri; }
            // There is no setter for the method; it is chosen at construction.
            HttpMethod GetMethod() const { return m_method; }

            void SetSigningRegion(const std::string& in_region) { m_signingRegion = in_region; }
            const std::string& GetSigningRegion() const { return m_signingRegion; }
            void SetSigningAccessKey(const std::string& in_accessKey) { m_signingAccessKey = in_accessKey; }
            const std::string& GetSigningAccessKey() const { return m_signingAccessKey; }

            // The handlers are empty std::function objects until set, and calling an empty one
            // throws std::bad_function_call, so test the getter's result before invoking it.
            // Setting an empty function removes a handler.
            void SetDataReceivedEventHandler(const DataReceivedEventHandler& in_handler)
            {
                m_onDataReceived = in_handler;
            }
            const DataReceivedEventHandler& GetDataReceivedEventHandler() const { return m_onDataReceived; }
            void SetDataSentEventHandler(const DataSentEventHandler& in_handler) { m_onDataSent = in_handler; }
            const DataSentEventHandler& GetDataSentEventHandler() const { return m_onDataSent; }
            void SetContinueRequestHandler(const ContinueRequestHandler& in_handler) { m_continueRequest = in_handler; }
            const ContinueRequestHandler& GetContinueRequestHandler() const { return m_continueRequest; }

            /// Set by the transport when the transfer failed because the peer's certificate could
            /// not be verified: the text says why (no secret in it). Asking again cannot help.
            void SetCertificateFailure(const std::string& in_text) { m_certificateFailure = in_text; }
            // Empty means no certificate failure was recorded. Nothing in this class clears the
            // text, so a request object that is sent again keeps it until SetCertificateFailure is
            // called with an empty string.
            const std::string& GetCertificateFailure() const { return m_certificateFailure; }

        private:
            URI m_uri;
            HttpMethod m_method;
            DataReceivedEventHandler m_onDataReceived;
            DataSentEventHandler m_onDataSent;
            ContinueRequestHandler m_continueRequest;
            std::string m_signingRegion;
            std::string m_signingAccessKey;
            std::string m_certificateFailure;
            std::map<std::string, std::int64_t> m_requestMetrics;
        };

        namespace Standard
        {
            /// Headers in a map of lower-case names; the last value set wins.
            class StandardHttpRequest : public HttpRequest
            {
            public:
                StandardHttpRequest(const URI& in_uri, HttpMethod in_method);

                // Returns a copy, so editing it leaves the request unchanged. Keep the result in a
                // variable when iterating: begin() and end() taken from two separate calls belong
                // to two different maps.
                HeaderValueCollection GetHeaders() const override { return m_headerMap; }
                const std::string& GetHeaderValue(const char* in_headerName) const override;
                void SetHeaderValue(const char* in_headerName, const std::string& in_headerValue) override;
                void SetHeaderValue(const std::string& in_headerName, const std::string& in_headerValue) override;
                void DeleteHeader(const char* in_headerName) override;
                // Shares the stream instead of copying its content, so reading it moves the
                // position for every holder, and sending it again needs a rewind first. A null
                // pointer removes the body.
                void AddContentBody(const std::shared_ptr<std::iostream>& in_body) override { m_bodyStream = in_body; }
                // Null until a body has been added, so test it before dereferencing.
                const std::shared_ptr<std::iostream>& GetContentBody() const override { return m_bodyStream; }
                bool HasHeader(const char* in_name) const override;
                std::int64_t GetSize() const override;
                const IOStreamFactory& GetResponseStreamFactory() const override { return m_responseStreamFactory; }
                void SetResponseStreamFactory(const IOStreamFactory& in_factory) override
                {
                    m_responseStreamFactory = in_factory;
                }

            private:
                // Being a std::map, it iterates in byte-wise order of the names and holds one
                // value per name.
                HeaderValueCollection m_headerMap;
                std::shared_ptr<std::iostream> m_bodyStream;
                IOStreamFactory m_responseStreamFactory;
            };
        }
    }
}

#endif
