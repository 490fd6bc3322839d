#ifndef KIV_CLOUDCLIENT_CORE_CLIENT_KIVERRORMARSHALLER_H
#define KIV_CLOUDCLIENT_CORE_CLIENT_KIVERRORMARSHALLER_H

// Turns a failed reply into an error record: the name and message from the
// service's XML error document, or a guess from the status code.

#include "CloudClient/core/client/CoreErrors.h"
#include "CloudClient/core/client/KIVError.h"
#include "CloudClient/core/http/HttpResponse.h"

#include <string>

namespace Kiv
{
    namespace Client
    {
        class KIVErrorMarshaller
        {
        public:
            virtual ~KIVErrorMarshaller() = default;

            virtual KIVError<CoreErrors> Marshall(const Http::HttpResponse& in_response) const = 0;
            /// The record for a bare error name; the core table by default.
            virtual KIVError<CoreErrors> FindErrorByName(const char* in_name) const;
            virtual KIVError<CoreErrors> FindErrorByHttpResponseCode(Http::HttpResponseCode in_code) const;

            /// The record for a name as the service sent it ("ns#Name" and
            /// "Name:detail" reduce to "Name"); unknown names give UNKNOWN.
            KIVError<CoreErrors> Marshall(const std::string& in_exceptionName, const std::string& in_message) const;
        };

        /// Reads "Error" (the root, the root's child, or the first of an
        /// "Errors" child) with its "Code" and "Message".
        class XmlErrorMarshaller : public KIVErrorMarshaller
        {
        public:
            using KIVErrorMarshaller::Marshall;
            KIVError<CoreErrors> Marshall(const Http::HttpResponse& in_response) const override;
        };

        /// A service's marshaller: the service's own names (ServiceErrorForName, UNKNOWN for the
        /// others) first, then the names every service shares.
        template <KIVError<CoreErrors> (*ServiceErrorForName)(const char*)>
        class ServiceXmlErrorMarshaller : public XmlErrorMarshaller
        {
        public:
            KIVError<CoreErrors> FindErrorByName(const char* in_name) const override
            {
                KIVError<CoreErrors> error = ServiceErrorForName(in_name);
                if (error.GetErrorType() != CoreErrors::UNKNOWN)
                {
                    return error;
                }
                return XmlErrorMarshaller::FindErrorByName(in_name);
            }
        };

        namespace CoreErrorsMapper
        {
            /// The error names every service shares; UNKNOWN otherwise.
            KIVError<CoreErrors> GetErrorForName(const char* in_name);
        }

        /// Whether a status code is worth another attempt (408, 419, 429,
        /// 440, 500, 503, 504, 509, 598, 599).
        bool IsRetryableHttpResponseCode(Http::HttpResponseCode in_code);
    }
}

#endif
