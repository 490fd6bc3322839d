/*
 * Sends service requests over HTTP with signing, retries and clock correction, and turns the
 * replies into XML documents or errors. MakeRequest calls AttemptExhaustively, which loops over
 * AttemptOneRequest; each attempt fills in the HTTP request, signs it, sends it and maps a failure
 * through BuildKIVError. Between attempts AdjustClockSkew may correct the signer and mark the
 * error as retryable, the body is rewound and a fresh HTTP request is made. The signer is shared
 * state: a skew set after one request also affects later ones that use the same signer.
 */
#include "CloudClient/core/client/KIVClient.h"

#include "CloudClient/core/crypto/Factories.h"
#include "CloudClient/core/monitoring/MonitoringInterface.h"
#include "CloudClient/core/utils/DateTime.h"
#include "CloudClient/core/utils/HashingUtils.h"
#include "CloudClient/core/utils/Logging.h"
#include "CloudClient/core/utils/StringUtils.h"

#include <chrono>
#include <sstream>

namespace Kiv
{
    namespace Client
    {
        namespace
        {
            const char* const kTag = "KIVClient";
            // Four minutes, or 240000 ms: the difference between server time and signing time
            // below which AdjustClockSkew leaves the signer alone.
            const std::int64_t kSkewToleranceMs = 4 * 60 * 1000;

            using Utils::Logging::LogLevel;

            // A response whose stream factory gave no stream has no body to read.
            bool HasBody(const Http::HttpResponse& in_response)
            {
                // Other response types have no such query, so they count as having a body, and
                // callers go on to check the stream itself.
                const auto* standard = dynamic_cast<const Http::Standard::StandardHttpResponse*>(&in_response);
                return !standard || standard->HasResponseBody();
            }

            std::string HeaderOf(const Http::HeaderValueCollection& in_headers, const std::string& in_name)
            {
                // A missing header and an empty one look the same to the caller: both give an
                // empty string.
                auto found = in_headers.find(in_name);
                return found == in_headers.end() ? std::string() : found->second;
            }
        }

        KIVClient::KIVClient(const ClientConfiguration& in_configuration,
                             const std::shared_ptr<KIVAuthSigner>& in_signer,
                             const std::shared_ptr<KIVErrorMarshaller>& in_errorMarshaller) :
            m_httpClient(Http::CreateHttpClient(in_configuration)),
            m_signerProvider(std::make_shared<Auth::DefaultAuthSignerProvider>(in_signer)),
            m_errorMarshaller(in_errorMarshaller), m_retryStrategy(in_configuration.retryStrategy),
            m_writeRateLimiter(in_configuration.writeRateLimiter), m_readRateLimiter(in_configuration.readRateLimiter),
            m_userAgent(in_configuration.userAgent), m_hash(Utils::Crypto::CreateMD5Implementation()),
            m_enableClockSkewAdjustment(in_configuration.enableClockSkewAdjustment)
        {
        }

        // Also ends retry loops in progress: AttemptExhaustively tests the flag after each failed
        // attempt and returns that failure instead of sending again.
        void KIVClient::DisableRequestProcessing()
        {
            if (m_httpClient)
            {
                m_httpClient->DisableRequestProcessing();
            }
        }

        void KIVClient::EnableRequestProcessing()
        {
            if (m_httpClient)
            {
                m_httpClient->EnableRequestProcessing();
            }
        }

        // A null name is looked up as an empty one. Callers must still check the result for null,
        // as both callers here do.
        std::shared_ptr<KIVAuthSigner> KIVClient::GetSignerByName(const char* in_name) const
        {
            return m_signerProvider->GetSigner(in_name ? in_name : "");
        }

        HttpResponseOutcome KIVClient::AttemptExhaustively(const Http::URI& in_uri,
                                                           const VelmarWebServiceRequest& in_request,
                                                           Http::HttpMethod in_method, const char* in_signerName) const
        {
            // Nothing has been reported to monitoring yet, so the early return below needs no
            // matching OnFinish.
            std::shared_ptr<Http::HttpRequest> httpRequest =
                Http::CreateHttpRequest(in_uri, in_method, in_request.GetResponseStreamFactory());
            HttpResponseOutcome outcome;
            if (!httpRequest || !m_httpClient)
            {
                // Only outside start-up: no transport to send with.
                return HttpResponseOutcome(KIVError<CoreErrors>(CoreErrors::NETWORK_CONNECTION, "",
                                                                "The HTTP transport is not initialised", false));
            }
            const std::string serviceName = GetServiceClientName() ? GetServiceClientName() : "";
            const std::string requestName =
                in_request.GetServiceRequestName() ? in_request.GetServiceRequestName() : "";
            // These contexts tie together the monitoring calls for one logical request. They are
            // passed to each later hook and closed by the single OnFinish after the loop, so the
            // exits inside the loop use break and not return.
            std::vector<void*> contexts = Monitoring::OnRequestStarted(serviceName, requestName, httpRequest);

            // Counts the retries made so far, so it is 0 during the first attempt. The loop has no
            // limit of its own; it ends on success, on cancellation or when the retry strategy
            // declines.
            for (std::int64_t retries = 0;; ++retries)
            {
                outcome = AttemptOneRequest(httpRequest, in_request, in_signerName);
                Monitoring::CoreMetricsCollection metrics;
                // Read after each attempt, because a retry replaces httpRequest and with it the
                // metrics.
                metrics.httpClientMetrics = httpRequest->GetRequestMetrics();
                if (outcome.IsSuccess())
                {
                    Monitoring::OnRequestSucceeded(serviceName, requestName, httpRequest, outcome, metrics, contexts);
                    KIV_LOG(LogLevel::Trace, kTag, "Request successful returning.");
                    break;
                }
                Monitoring::OnRequestFailed(serviceName, requestName, httpRequest, outcome, metrics, contexts);
                if (!m_httpClient->IsRequestProcessingEnabled())
                {
                    KIV_LOG(LogLevel::Trace, kTag, "Request was cancelled externally.");
                    break;
                }
                // The delay is worked out from the error as received, before AdjustClockSkew has a
                // chance to replace the outcome.
                const std::int64_t sleepMs =
                    m_retryStrategy ? m_retryStrategy->CalculateDelayBeforeNextRetry(outcome.GetError(), retries) : 0;
                // Must come before ShouldRetry, because it can turn a non-retryable error into a
                // retryable one. With the default strategy the retry limit still holds, so
                // repeated skew corrections cannot loop for ever.
                const bool skewAdjusted = AdjustClockSkew(outcome, in_signerName);
                if (!m_retryStrategy || !m_retryStrategy->ShouldRetry(outcome.GetError(), retries))
                {
                    break;
                }
                KIV_LOG_STREAM(LogLevel::Warn, kTag,
                               "Request failed, now waiting " << sleepMs << " ms before attempting again.");
                std::shared_ptr<std::iostream> body = in_request.GetBody();
                if (body)
                {
                    // The failed attempt may have read the body to its end. The state bits are
                    // cleared first, since seekg does nothing on a stream whose fail bit is set;
                    // without the rewind the retry could send an empty or partial body.
                    body->clear();
                    body->seekg(0);
                }
                if (in_request.GetRequestRetryHandler())
                {
                    in_request.GetRequestRetryHandler()(in_request);
                }
                // After a skew correction the cause of the failure has been dealt with, so waiting
                // would gain nothing and the retry goes out at once.
                if (!skewAdjusted)
                {
                    m_httpClient->RetryRequestSleep(std::chrono::milliseconds(sleepMs));
                }
                // Starts again from in_uri, so headers, signature and query parameters are put on
                // a new request and do not pile up on the one already sent.
                httpRequest = Http::CreateHttpRequest(in_uri, in_method, in_request.GetResponseStreamFactory());
                Monitoring::OnRequestRetry(serviceName, requestName, httpRequest, contexts);
            }
            Monitoring::OnFinish(serviceName, requestName, httpRequest, contexts);
            return outcome;
        }

        HttpResponseOutcome KIVClient::AttemptOneRequest(const std::shared_ptr<Http::HttpRequest>& io_httpRequest,
                                                         const VelmarWebServiceRequest& in_request,
                                                         const char* in_signerName) const
        {
            // Everything that goes into the request has to be in place before signing; a header or
            // query parameter changed afterwards could make the signature invalid.
            BuildHttpRequest(in_request, io_httpRequest);
            std::shared_ptr<KIVAuthSigner> signer = GetSignerByName(in_signerName);
            // Signing failures are returned as non-retryable, so with the default strategy they
            // end the loop unless a skew correction changes the error.
            if (!signer || !signer->SignRequest(*io_httpRequest, in_request.SignBody()))
            {
                KIV_LOG(LogLevel::Error, kTag, "Request signing failed. Returning error.");
                return HttpResponseOutcome(KIVError<CoreErrors>(CoreErrors::CLIENT_SIGNING_FAILURE, "",
                                                                "SDK failed to sign the request", false));
            }
            KIV_LOG(LogLevel::Debug, kTag, "Request Successfully signed");
            std::shared_ptr<Http::HttpResponse> response =
                m_httpClient->MakeRequest(io_httpRequest, m_readRateLimiter.get(), m_writeRateLimiter.get());
            // -1 stands for no response at all. Success means 200 to 299, so a redirect such as
            // 301 goes down the error path.
            const int code = response ? static_cast<int>(response->GetResponseCode()) : -1;
            if (response && code >= 200 && code < 300)
            {
                KIV_LOG(LogLevel::Debug, kTag, "Request returned successful response.");
                return HttpResponseOutcome(response);
            }
            KIV_LOG(LogLevel::Debug, kTag,
                    "Request returned error. Attempting to generate appropriate error codes from response");
            if (!response && !io_httpRequest->GetCertificateFailure().empty())
            {
                // A certificate that cannot be verified now will not be verified on a retry.
                KIVError<CoreErrors> error(CoreErrors::NETWORK_CONNECTION, "",
                                           "The endpoint's certificate could not be verified: " +
                                               io_httpRequest->GetCertificateFailure(),
                                           false);
                KIV_LOG_STREAM(LogLevel::Error, kTag, error);
                return HttpResponseOutcome(error);
            }
            // A null response is passed on deliberately: BuildKIVError turns it into a retryable
            // connection error.
            return HttpResponseOutcome(BuildKIVError(response));
        }

        void KIVClient::BuildHttpRequest(const VelmarWebServiceRequest& in_request,
                                         const std::shared_ptr<Http::HttpRequest>& io_httpRequest) const
        {
            // The request's own headers go on first, so that a Content-Length or Content-MD5 among
            // them is seen by AddContentBodyToRequest and kept.
            for (const auto& header : in_request.GetHeaders())
            {
                io_httpRequest->SetHeaderValue(header.first, header.second);
            }
            // Set after the request's headers, so the client's user agent replaces one given
            // there.
            io_httpRequest->SetHeaderValue(Http::USER_AGENT_HEADER, m_userAgent);
            AddContentBodyToRequest(io_httpRequest, in_request.GetBody(), in_request.ShouldComputeContentMd5());
            io_httpRequest->SetDataReceivedEventHandler(in_request.GetDataReceivedEventHandler());
            io_httpRequest->SetDataSentEventHandler(in_request.GetDataSentEventHandler());
            io_httpRequest->SetContinueRequestHandler(in_request.GetContinueRequestHandler());
            // Written into the HTTP request's own URI, which is why the same HTTP request must not
            // be built twice.
            in_request.AddQueryStringParameters(io_httpRequest->GetUri());
        }

        void KIVClient::AddContentBodyToRequest(const std::shared_ptr<Http::HttpRequest>& io_httpRequest,
                                                const std::shared_ptr<std::iostream>& in_body,
                                                bool in_needsContentMd5) const
        {
            io_httpRequest->AddContentBody(in_body);
            if (!in_body)
            {
                KIV_LOG(LogLevel::Trace, kTag, "No content body, content-length headers");
                const Http::HttpMethod method = io_httpRequest->GetMethod();
                // POST and PUT state an explicit zero length, so the server does not wait for a
                // body. For other methods a length brought in by the request's headers is removed,
                // as there is no body to match it.
                if (method == Http::HttpMethod::HTTP_POST || method == Http::HttpMethod::HTTP_PUT)
                {
                    io_httpRequest->SetHeaderValue(Http::CONTENT_LENGTH_HEADER, "0");
                }
                else
                {
                    io_httpRequest->DeleteHeader(Http::CONTENT_LENGTH_HEADER);
                }
                return;
            }
            if (!io_httpRequest->HasHeader(Http::CONTENT_LENGTH_HEADER))
            {
                KIV_LOG(LogLevel::Trace, kTag,
                        "Found body, but content-length has not been set, attempting to compute content-length");
                // The length is the offset of the stream's end, so a 1500-byte body gives "1500".
                // The rewind puts the read position back at the start for hashing and sending.
                in_body->seekg(0, std::ios_base::end);
                const std::streamoff length = in_body->tellg();
                in_body->seekg(0, std::ios_base::beg);
                io_httpRequest->SetHeaderValue(Http::CONTENT_LENGTH_HEADER,
                                               std::to_string(length < 0 ? 0 : static_cast<long long>(length)));
            }
            // A checksum supplied by the request is kept, and without a hash implementation the
            // header is simply left out.
            if (in_needsContentMd5 && !io_httpRequest->HasHeader(Http::CONTENT_MD5_HEADER) && m_hash)
            {
                KIV_LOG(LogLevel::Trace, kTag,
                        "Found body, and content-md5 needs to be set, attempting to compute content-md5");
                Utils::Crypto::HashResult digest = m_hash->Calculate(*in_body);
                // Hashing reads to the end of the stream and can leave its end and fail bits set,
                // which would make later reads fail.
                in_body->clear();
                // A failed digest does not stop the request; it goes out without the header. On
                // success the 16 bytes of an MD5 digest become 24 Base64 characters.
                if (digest.IsSuccess())
                {
                    io_httpRequest->SetHeaderValue(Http::CONTENT_MD5_HEADER,
                                                   Utils::HashingUtils::Base64Encode(digest.GetResult()));
                }
            }
        }

        // Returns true when it has both corrected the signer and replaced io_outcome with a
        // retryable copy of the error; otherwise both are left as they were. It runs after any
        // kind of failure, not just a rejected signature, and relies on the response headers that
        // BuildKIVError stores in the error.
        bool KIVClient::AdjustClockSkew(HttpResponseOutcome& io_outcome, const char* in_signerName) const
        {
            if (!m_enableClockSkewAdjustment)
            {
                return false;
            }
            std::shared_ptr<KIVAuthSigner> signer = GetSignerByName(in_signerName);
            if (!signer)
            {
                return false;
            }
            KIV_LOG(LogLevel::Warn, kTag,
                    "If the signature check failed. This could be because of a time skew. Attempting to adjust the "
                    "signer.");
            const Http::HeaderValueCollection& headers = io_outcome.GetError().GetResponseHeaders();
            // The lookup uses the lower-case form of the name. The service's own date header is
            // preferred, and the standard Date header is the fallback.
            std::string dateText = HeaderOf(headers, Utils::StringUtils::ToLower(Http::KIV_DATE_HEADER));
            if (dateText.empty())
            {
                dateText = HeaderOf(headers, Http::DATE_HEADER);
            }
            Utils::DateTime serverTime;
            if (!dateText.empty())
            {
                serverTime = Utils::DateTime(dateText, Utils::DateFormat::AutoDetect);
            }
            // Without a date text serverTime keeps its default value, and the second test catches
            // that. Connection errors end here, because they carry no response headers.
            if (!serverTime.WasParseSuccessful() || serverTime == Utils::DateTime())
            {
                KIV_LOG(LogLevel::Debug, kTag,
                        "Date header was not found in the response, can't attempt to detect clock skew");
                return false;
            }
            KIV_LOG_STREAM(LogLevel::Debug, kTag,
                           "Server time is " << serverTime.ToGmtString(Utils::DateFormat::RFC822)
                                             << ", while client time is "
                                             << Utils::DateTime::Now().ToGmtString(Utils::DateFormat::RFC822));
            // Measured against the time used for signing, since that is what the server judged.
            // Signed at 12:00:00 with a server time of 12:10:00 gives 600000 ms, which is outside
            // the tolerance; 12:03:00 gives 180000 and is ignored.
            const std::int64_t diff = serverTime - signer->GetSigningTimestamp();
            if (diff > -kSkewToleranceMs && diff < kSkewToleranceMs)
            {
                return false;
            }
            // Measured from the local clock and not from the signing time, so it is the full
            // offset to apply and not an addition to an earlier skew.
            const std::int64_t skew = serverTime - Utils::DateTime::Now();
            KIV_LOG_STREAM(LogLevel::Info, kTag,
                           "Computed time difference as " << skew << " milliseconds. Adjusting signer with the skew.");
            signer->SetClockSkew(skew);
            const KIVError<CoreErrors>& error = io_outcome.GetError();
            // The retry flag is given at construction, so the error is rebuilt, and its headers
            // and response code are copied over by hand. The copy must be finished before
            // io_outcome is assigned, because error refers into it.
            KIVError<CoreErrors> retryable(error.GetErrorType(), error.GetExceptionName(), error.GetMessage(), true);
            retryable.SetResponseHeaders(error.GetResponseHeaders());
            retryable.SetResponseCode(error.GetResponseCode());
            io_outcome = HttpResponseOutcome(std::move(retryable));
            return true;
        }

        KIVError<CoreErrors> KIVXMLClient::BuildKIVError(const std::shared_ptr<Http::HttpResponse>& in_response) const
        {
            if (!in_response)
            {
                // No response means the server may not have been reached, so the error is marked
                // retryable.
                KIVError<CoreErrors> error(CoreErrors::NETWORK_CONNECTION, "", "Unable to connect to endpoint", true);
                KIV_LOG_STREAM(LogLevel::Error, kTag, error);
                return error;
            }
            KIVError<CoreErrors> error;
            // The write position tells how many bytes were received. Zero means an empty body and
            // -1 a stream failure, and both take the branch that judges by the status code alone.
            if (!HasBody(*in_response) || in_response->GetResponseBody().fail() ||
                in_response->GetResponseBody().tellp() < 1)
            {
                const Http::HttpResponseCode code = in_response->GetResponseCode();
                const int number = static_cast<int>(code);
                // For example, a 403 without a body becomes ACCESS_DENIED, a 404
                // RESOURCE_NOT_FOUND and a 500 UNKNOWN. Whether to retry is decided separately,
                // from the status code.
                const CoreErrors type = number == 401 || number == 403 ? CoreErrors::ACCESS_DENIED
                                        : number == 404                ? CoreErrors::RESOURCE_NOT_FOUND
                                                                       : CoreErrors::UNKNOWN;
                error = KIVError<CoreErrors>(type, "", "No response body.", IsRetryableHttpResponseCode(code));
            }
            else
            {
                std::iostream& body = in_response->GetResponseBody();
                // If part of the body has already been read, the position goes back to the start
                // so that the marshaller sees the whole document.
                if (body.tellp() > 0 && body.tellg() > 0)
                {
                    body.seekg(0);
                }
                error = GetErrorMarshaller()->Marshall(*in_response);
            }
            // Set after both branches, since either one replaces the error object. AdjustClockSkew
            // later takes the server's date from these headers.
            error.SetResponseHeaders(in_response->GetHeaders());
            error.SetResponseCode(in_response->GetResponseCode());
            KIV_LOG_STREAM(LogLevel::Error, kTag, error);
            return error;
        }

        XmlOutcome KIVXMLClient::MakeRequest(const Http::URI& in_uri, const VelmarWebServiceRequest& in_request,
                                             Http::HttpMethod in_method, const char* in_signerName) const
        {
            HttpResponseOutcome httpOutcome = AttemptExhaustively(in_uri, in_request, in_method, in_signerName);
            if (!httpOutcome.IsSuccess())
            {
                return XmlOutcome(httpOutcome.GetError());
            }
            const std::shared_ptr<Http::HttpResponse>& response = httpOutcome.GetResult();
            // An empty body on a successful reply is a valid result and not a parse error: the
            // caller gets an empty document together with the response headers.
            if (!HasBody(*response) || response->GetResponseBody().fail() || response->GetResponseBody().tellp() <= 0)
            {
                return XmlOutcome(VelmarWebServiceResult<Utils::Xml::XmlDocument>(
                    Utils::Xml::XmlDocument(), response->GetHeaders(), Http::HttpResponseCode::OK));
            }
            Utils::Xml::XmlDocument document =
                Utils::Xml::XmlDocument::CreateFromXmlStream(response->GetResponseBody());
            if (!document.WasParseSuccessful())
            {
                KIV_LOG_STREAM(LogLevel::Error, kTag,
                               "Xml parsing for error failed with message " << document.GetErrorMessage());
                // The retry loop is already over at this point, so an unreadable document is
                // reported straight to the caller and marked as non-retryable.
                return XmlOutcome(
                    KIVError<CoreErrors>(CoreErrors::UNKNOWN, "Xml Parse Error", document.GetErrorMessage(), false));
            }
            // The document is moved into the result to avoid copying the parsed tree, so it must
            // not be used after this.
            return XmlOutcome(VelmarWebServiceResult<Utils::Xml::XmlDocument>(
                std::move(document), response->GetHeaders(), response->GetResponseCode()));
        }
    }
}
