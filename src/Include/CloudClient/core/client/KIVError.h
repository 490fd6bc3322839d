/*
 * Holds a failed call as a plain value, templated on the error enumeration so that one record type
 * serves the core and the services. A constructor fixes the error type and the retry flag; headers
 * and status are added through setters. An error over one enumeration converts implicitly to
 * another, so a core error can be returned where a service's error is expected. The stream
 * operator renders the record as text, leaving out the error type and the retry flag.
 */
#ifndef KIV_CLOUDCLIENT_CORE_CLIENT_KIVERROR_H
#define KIV_CLOUDCLIENT_CORE_CLIENT_KIVERROR_H

// One failed call: which error, what the service said, the reply's headers and
// status, and whether trying again can help.

#include "CloudClient/core/http/HttpRequest.h"
#include "CloudClient/core/http/HttpTypes.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Kiv
{
    namespace Client
    {
        template <typename ERROR_TYPE>
        class KIVError
        {
        public:
            /// UNKNOWN (100) and no response (-1) until set.
            KIVError() = default;
            // Name and message stay empty and the status stays REQUEST_NOT_MADE. There is no
            // setter for the type or the retry flag, so changing either later means building
            // another error and assigning it over this one.
            KIVError(ERROR_TYPE in_errorType, bool in_isRetryable) :
                m_errorType(in_errorType), m_isRetryable(in_isRetryable)
            {
            }
            KIVError(ERROR_TYPE in_errorType, const std::string& in_exceptionName, const std::string& in_message,
                     bool in_isRetryable) :
                m_errorType(in_errorType),
                m_exceptionName(in_exceptionName), m_message(in_message), m_isRetryable(in_isRetryable)
            {
            }

            /// From an error over another enumeration: every field, and the
            /// number of the error type unchanged (one number space).
            template <typename OTHER>
            KIVError(const KIVError<OTHER>& in_other) :
                m_errorType(static_cast<ERROR_TYPE>(static_cast<std::int32_t>(in_other.GetErrorType()))),
                m_exceptionName(in_other.GetExceptionName()), m_message(in_other.GetMessage()),
                m_responseHeaders(in_other.GetResponseHeaders()), m_responseCode(in_other.GetResponseCode()),
                m_isRetryable(in_other.ShouldRetry())
            {
            }

            ERROR_TYPE GetErrorType() const { return m_errorType; }
            // The reference points into this object, so a caller has to copy the text to keep it
            // beyond the error's life.
            const std::string& GetExceptionName() const { return m_exceptionName; }
            void SetExceptionName(const std::string& in_name) { m_exceptionName = in_name; }
            const std::string& GetMessage() const { return m_message; }
            void SetMessage(const std::string& in_message) { m_message = in_message; }
            bool ShouldRetry() const { return m_isRetryable; }
            const Http::HeaderValueCollection& GetResponseHeaders() const { return m_responseHeaders; }
            void SetResponseHeaders(const Http::HeaderValueCollection& in_headers) { m_responseHeaders = in_headers; }
            bool ResponseHeaderExists(const std::string& in_name) const
            {
                // The name is matched by the collection's own key comparison, and a header with an
                // empty value still counts as present.
                return m_responseHeaders.find(in_name) != m_responseHeaders.end();
            }
            Http::HttpResponseCode GetResponseCode() const { return m_responseCode; }
            void SetResponseCode(Http::HttpResponseCode in_code) { m_responseCode = in_code; }

        private:
            // The code of UNKNOWN in KIV_CORE_ERRORS, written as a number because the enumeration
            // is a template parameter here; the two have to stay equal.
            ERROR_TYPE m_errorType = static_cast<ERROR_TYPE>(100);
            std::string m_exceptionName;
            std::string m_message;
            Http::HeaderValueCollection m_responseHeaders;
            Http::HttpResponseCode m_responseCode = Http::HttpResponseCode::REQUEST_NOT_MADE;
            bool m_isRetryable = false;
        };

        /// The text of the road's error log lines; no newline at the end.
        template <typename T>
        std::ostream& operator<<(std::ostream& io_stream, const KIVError<T>& in_error)
        {
            // The cast prints the status as a number. An error with nothing set gives -1, an empty
            // name, an empty message and "0 response headers:", and ends there.
            io_stream << "HTTP response code: " << static_cast<std::int32_t>(in_error.GetResponseCode()) << "\n"
                      << "Exception name: " << in_error.GetExceptionName() << "\n"
                      << "Error message: " << in_error.GetMessage() << "\n"
                      << in_error.GetResponseHeaders().size() << " response headers:";
            for (const auto& header : in_error.GetResponseHeaders())
            {
                // The line break goes before each header, not after it, so the text ends with the
                // last header's value.
                io_stream << "\n" << header.first << " : " << header.second;
            }
            return io_stream;
        }
    }
}

#endif
