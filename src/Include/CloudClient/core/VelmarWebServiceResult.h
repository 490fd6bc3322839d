/*
 * Bundles a reply's payload with its headers and status, fixed at construction and then read
 * through const accessors.
 */
#ifndef KIV_CLOUDCLIENT_CORE_VELMARWEBSERVICERESULT_H
#define KIV_CLOUDCLIENT_CORE_VELMARWEBSERVICERESULT_H

// A parsed reply: its payload, headers (lower-case names) and status.

#include "CloudClient/core/http/HttpRequest.h"
#include "CloudClient/core/http/HttpTypes.h"

#include <utility>

namespace Kiv
{
    template <typename PAYLOAD_TYPE>
    class VelmarWebServiceResult
    {
    public:
        // Needs a PAYLOAD_TYPE with a default constructor. The status is OK although no reply has
        // been received.
        VelmarWebServiceResult() : m_responseCode(Http::HttpResponseCode::OK) {}
        // Takes over the caller's payload by move but copies the headers; the status is taken to
        // be OK.
        VelmarWebServiceResult(PAYLOAD_TYPE&& in_payload, const Http::HeaderValueCollection& in_headers) :
            m_payload(std::move(in_payload)), m_responseHeaders(in_headers), m_responseCode(Http::HttpResponseCode::OK)
        {
        }
        VelmarWebServiceResult(PAYLOAD_TYPE&& in_payload, const Http::HeaderValueCollection& in_headers,
                               Http::HttpResponseCode in_responseCode) :
            m_payload(std::move(in_payload)),
            m_responseHeaders(in_headers), m_responseCode(in_responseCode)
        {
        }

        // The reference points into this object, so it must not outlive the result.
        const PAYLOAD_TYPE& GetPayload() const { return m_payload; }
        const Http::HeaderValueCollection& GetHeaders() const { return m_responseHeaders; }
        Http::HttpResponseCode GetResponseCode() const { return m_responseCode; }

    private:
        PAYLOAD_TYPE m_payload;
        Http::HeaderValueCollection m_responseHeaders;
        Http::HttpResponseCode m_responseCode;
    };
}

#endif
