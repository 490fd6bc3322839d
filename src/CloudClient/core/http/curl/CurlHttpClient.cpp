/*
 * Carries out HTTP requests with libcurl, using handles borrowed from a CurlHandleContainer. Both
 * MakeRequest overloads create a response and pass it to MakeRequestInternal, which builds the
 * headers, sets the handle's options, runs the transfer and returns the handle. During the
 * transfer libcurl calls WriteHeader and WriteData to fill the response, and ReadBody and SeekBody
 * to send the body; their contexts live on the stack of MakeRequestInternal. A failed transfer
 * ends in a null response, while a cancelled one ends in a response marked REQUEST_NOT_MADE.
 */
#include "core/http/curl/CurlHttpClient.h"

#include "CloudClient/core/monitoring/HttpClientMetrics.h"
#include "CloudClient/core/utils/DateTime.h"
#include "CloudClient/core/utils/LogRedaction.h"
#include "CloudClient/core/utils/Logging.h"
#include "CloudClient/core/utils/StringUtils.h"

#include <cstdio>

namespace Kiv
{
    namespace Http
    {
        using Utils::StringUtils;
        using Utils::Logging::LogLevel;

        // Shared by the whole process, as libcurl's global state is. InitGlobalState uses it to
        // let one caller through.
        std::atomic<bool> CurlHttpClient::isInit{false};

        namespace
        {
            const char* const kTag = "CurlHttpClient";

            // What WriteData needs for one transfer. The pointers are borrowed and must stay valid
            // until curl_easy_perform returns. The byte count grows with the body and is compared
            // with the declared content length afterwards.
            struct ResponseTransferContext
            {
                const CurlHttpClient* client;
                HttpRequest* request;
                Standard::StandardHttpResponse* response;
                Utils::RateLimits::RateLimiterInterface* readLimiter;
                std::int64_t numBytesResponseReceived;
            };

            // Shared by ReadBody and SeekBody for one transfer, with borrowed pointers as in
            // ResponseTransferContext. The limiter may be null, which means no throttling.
            struct RequestBodyContext
            {
                const CurlHttpClient* client;
                Utils::RateLimits::RateLimiterInterface* writeLimiter;
                HttpRequest* request;
            };

            struct HeaderListDeleter
            {
                void operator()(curl_slist* in_list) const { curl_slist_free_all(in_list); }
            };

            // Tells whether libcurl should be put into a mode that sends a body. The comparison is
            // with the text "0", and a missing header counts as no body.
            bool HasBodyLength(const HttpRequest& in_request)
            {
                return in_request.HasHeader(CONTENT_LENGTH_HEADER) &&
                       in_request.GetHeaderValue(CONTENT_LENGTH_HEADER) != "0";
            }

            /// A request that carries credentials never follows a redirect: the
            /// next hop may be another origin.
            bool CarriesCredentials(const HttpRequest& in_request)
            {
                return in_request.HasHeader(KIV_AUTHORIZATION_HEADER) || in_request.HasHeader(KIV_SECURITY_TOKEN);
            }

            /// The transfer failed on the peer's certificate (or the trusted ones): not a passing fault.
            bool IsCertificateFailure(CURLcode in_result)
            {
                switch (in_result)
                {
                case CURLE_PEER_FAILED_VERIFICATION:
                case CURLE_SSL_CACERT_BADFILE:
                case CURLE_SSL_ISSUER_ERROR:
                case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
                case CURLE_SSL_INVALIDCERTSTATUS:
                case CURLE_SSL_CRL_BADFILE:
                    return true;
                // Other errors, a time-out or a refused connection for instance, are not reported
                // as certificate failures.
                default:
                    return false;
                }
            }

            // Reads one of libcurl's timers, in seconds, and records it in whole milliseconds, cut
            // off and not rounded: 0.0123 s gives 12. These timers run from the start of the
            // transfer, so a later phase includes the earlier ones. If libcurl cannot supply the
            // value, no metric is recorded.
            void AddTimingMetric(CURL* in_handle, CURLINFO in_info, Monitoring::HttpClientMetricsType in_type,
                                 HttpRequest& io_request)
            {
                double seconds = 0;
                if (curl_easy_getinfo(in_handle, in_info, &seconds) == CURLE_OK)
                {
                    io_request.AddRequestMetric(Monitoring::GetHttpClientMetricNameByType(in_type),
                                                static_cast<std::int64_t>(seconds * 1000.0));
                }
            }
        }

        // Picks the libcurl mode that matches both the method and the presence of a body.
        // CURLOPT_CUSTOMREQUEST changes just the verb that is sent, while CURLOPT_POST and
        // CURLOPT_UPLOAD also make libcurl ask for a body. The handle must come with fresh
        // defaults, since options left from an earlier request would mix with these.
        void SetOptCodeForHttpMethod(CURL* io_handle, const HttpRequest& in_request)
        {
            switch (in_request.GetMethod())
            {
            case HttpMethod::HTTP_GET:
                curl_easy_setopt(io_handle, CURLOPT_HTTPGET, 1L);
                break;
            case HttpMethod::HTTP_POST:
                // Without a body length, POST is sent as a bare verb. CURLOPT_POST would make
                // libcurl call the read function, which is not installed for a request without a
                // content body.
                if (HasBodyLength(in_request))
                {
                    curl_easy_setopt(io_handle, CURLOPT_POST, 1L);
                }
                else
                {
                    curl_easy_setopt(io_handle, CURLOPT_CUSTOMREQUEST, "POST");
                }
                break;
            case HttpMethod::HTTP_DELETE:
                curl_easy_setopt(io_handle, CURLOPT_CUSTOMREQUEST, "DELETE");
                break;
            case HttpMethod::HTTP_PUT:
                if (HasBodyLength(in_request))
                {
                    // Upload mode sends PUT by itself, so no custom verb is needed here.
                    curl_easy_setopt(io_handle, CURLOPT_UPLOAD, 1L);
                }
                else
                {
                    curl_easy_setopt(io_handle, CURLOPT_CUSTOMREQUEST, "PUT");
                }
                break;
            case HttpMethod::HTTP_HEAD:
                // The order matters: CURLOPT_HTTPGET switches CURLOPT_NOBODY off, so NOBODY has to
                // come second. With it, libcurl does not wait for the body that the response
                // headers may announce.
                curl_easy_setopt(io_handle, CURLOPT_HTTPGET, 1L);
                curl_easy_setopt(io_handle, CURLOPT_NOBODY, 1L);
                break;
            case HttpMethod::HTTP_PATCH:
                if (HasBodyLength(in_request))
                {
                    curl_easy_setopt(io_handle, CURLOPT_POST, 1L);
                }
                // Set in both cases. With a body it replaces the verb of the POST mode chosen
                // above and leaves the sending of the body as it is.
                curl_easy_setopt(io_handle, CURLOPT_CUSTOMREQUEST, "PATCH");
                break;
            default:
                curl_easy_setopt(io_handle, CURLOPT_CUSTOMREQUEST, "GET");
                break;
            }
        }

        // Settings that are the same for all requests go to the handle pool, which applies them as
        // defaults; the rest is kept for MakeRequestInternal to set per request. A proxy is used
        // exactly when a proxy host is configured. An httpRequestTimeoutMs of 0 lets the pool
        // derive the limit for the whole transfer.
        CurlHttpClient::CurlHttpClient(const Client::ClientConfiguration& in_config) :
            m_curlHandleContainer(in_config.maxConnections, static_cast<long>(in_config.requestTimeoutMs),
                                  static_cast<long>(in_config.connectTimeoutMs), in_config.enableTcpKeepAlive,
                                  static_cast<unsigned long>(in_config.tcpKeepAliveIntervalMs),
                                  static_cast<unsigned long>(in_config.lowSpeedLimit),
                                  static_cast<long>(in_config.httpRequestTimeoutMs)),
            m_isUsingProxy(!in_config.proxyHost.empty()), m_proxyUserName(in_config.proxyUserName),
            m_proxyPassword(in_config.proxyPassword), m_proxyScheme(SchemeMapper::ToString(in_config.proxyScheme)),
            m_proxyHost(in_config.proxyHost), m_proxyPort(in_config.proxyPort), m_caPath(in_config.caPath),
            m_caFile(in_config.caFile), m_disableExpectHeader(in_config.disableExpectHeader),
            m_allowRedirects(in_config.followRedirects)
        {
        }

        // The atomic exchange lets one caller run curl_global_init; later calls find the flag set
        // and do nothing. It belongs before the first use of libcurl in the process.
        void CurlHttpClient::InitGlobalState()
        {
            bool expected = false;
            if (isInit.compare_exchange_strong(expected, true))
            {
                KIV_LOG(LogLevel::Info, kTag, "Initializing Curl library");
                curl_global_init(CURL_GLOBAL_ALL);
            }
        }

        // Frees libcurl's global state, so it must come after the last handle is cleaned up and
        // while no other thread is using libcurl.
        void CurlHttpClient::CleanupGlobalState()
        {
            curl_global_cleanup();
        }

        // The returned pointer may be null: MakeRequestInternal receives it by reference and
        // resets it when the transfer fails or the body has the wrong length. A caller must check
        // it before reading the response code.
        std::shared_ptr<HttpResponse>
        CurlHttpClient::MakeRequest(HttpRequest& io_request, Utils::RateLimits::RateLimiterInterface* in_readLimiter,
                                    Utils::RateLimits::RateLimiterInterface* in_writeLimiter) const
        {
            auto response = std::make_shared<Standard::StandardHttpResponse>(io_request);
            MakeRequestInternal(io_request, response, in_readLimiter, in_writeLimiter);
            return response;
        }

        std::shared_ptr<HttpResponse>
        CurlHttpClient::MakeRequest(const std::shared_ptr<HttpRequest>& io_request,
                                    Utils::RateLimits::RateLimiterInterface* in_readLimiter,
                                    Utils::RateLimits::RateLimiterInterface* in_writeLimiter) const
        {
            // A null request gives a null response, the same result as a failed transfer.
            if (!io_request)
            {
                return nullptr;
            }
            auto response = std::make_shared<Standard::StandardHttpResponse>(
                std::static_pointer_cast<const HttpRequest>(io_request));
            MakeRequestInternal(*io_request, response, in_readLimiter, in_writeLimiter);
            return response;
        }

        // Runs one transfer from start to end and reports the outcome through io_response: null
        // for a failure, REQUEST_NOT_MADE for a cancelled request, otherwise the server's status
        // code. HTTP errors such as 404 are not failures here, because libcurl completed the
        // transfer. Metrics and certificate failures are recorded on the request itself.
        void CurlHttpClient::MakeRequestInternal(HttpRequest& io_request,
                                                 std::shared_ptr<Standard::StandardHttpResponse>& io_response,
                                                 Utils::RateLimits::RateLimiterInterface* in_readLimiter,
                                                 Utils::RateLimits::RateLimiterInterface* in_writeLimiter) const
        {
            const std::string url = io_request.GetUri().GetURIString(true);
            KIV_LOG_STREAM(LogLevel::Trace, kTag, "Making request to " << Utils::Logging::RedactUrl(url));
            // The wait for the limiter happens before a handle is borrowed, so a throttled request
            // does not keep one from other threads.
            if (in_writeLimiter)
            {
                in_writeLimiter->ChargeAndWait(io_request.GetSize());
            }

            // Header lines; an empty value after the colon makes libcurl leave
            // out its own header of that name.
            std::unique_ptr<curl_slist, HeaderListDeleter> headers;
            auto append = [&](const std::string& in_line)
            {
                // curl_slist_append returns null on failure and leaves the old list intact, so the
                // list built so far stays owned by headers.
                curl_slist* grown = curl_slist_append(headers.get(), in_line.c_str());
                if (grown)
                {
                    // On success the head of the list is usually the same pointer as before.
                    // Ownership is given up first, because reset alone would free the list that it
                    // is about to hold.
                    headers.release();
                    headers.reset(grown);
                }
            };
            KIV_LOG(LogLevel::Trace, kTag, "Including headers:");
            for (const auto& header : io_request.GetHeaders())
            {
                KIV_LOG_STREAM(LogLevel::Trace, kTag,
                               header.first << ": " << Utils::Logging::RedactHeaderValue(header.first, header.second));
                append(header.first + ": " + header.second);
            }
            // libcurl is not told the body's size through an option, and would then announce
            // chunked encoding by itself. This line prevents that; the length travels in the
            // request's own content-length header.
            append("transfer-encoding:");
            if (!io_request.HasHeader(CONTENT_LENGTH_HEADER))
            {
                append("content-length:");
            }
            // In POST mode libcurl would otherwise add a form content type that the request never
            // asked for.
            if (!io_request.HasHeader(CONTENT_TYPE_HEADER))
            {
                append("content-type:");
            }
            // For larger bodies libcurl may send "Expect: 100-continue" and pause for the server's
            // answer. An empty header turns this off.
            if (m_disableExpectHeader)
            {
                append("Expect:");
            }

            // This may block until another thread returns a handle. From here on the code has to
            // reach ReleaseCurlHandle below: an early return would take the handle out of the pool
            // for good.
            CURL* handle = m_curlHandleContainer.AcquireCurlHandle();
            if (!handle)
            {
                return;
            }
            KIV_LOG_STREAM(LogLevel::Debug, kTag, "Obtained connection handle " << static_cast<void*>(handle));

            // Both contexts are handed to libcurl by address, so they must stay in scope until the
            // transfer ends. The plain pointer to the response holds because io_response is not
            // reset before then.
            ResponseTransferContext writeContext{this, &io_request, io_response.get(), in_readLimiter, 0};
            RequestBodyContext readContext{this, in_writeLimiter, &io_request};

            if (headers)
            {
                // libcurl does not copy the header list, unlike string options such as the URL.
                // The list is freed when headers goes out of scope, after the handle has been
                // reset and returned.
                curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
            }
            SetOptCodeForHttpMethod(handle, io_request);
            curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
            curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlHttpClient::WriteData);
            curl_easy_setopt(handle, CURLOPT_WRITEDATA, &writeContext);
            curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CurlHttpClient::WriteHeader);
            // WriteHeader gets the response itself and not a context, so its cast differs from the
            // one in WriteData.
            curl_easy_setopt(handle, CURLOPT_HEADERDATA, io_response.get());
            // The certificate directory and file are set only when configured; otherwise libcurl's
            // built-in locations apply.
            if (!m_caPath.empty())
            {
                curl_easy_setopt(handle, CURLOPT_CAPATH, m_caPath.c_str());
            }
            if (!m_caFile.empty())
            {
                curl_easy_setopt(handle, CURLOPT_CAINFO, m_caFile.c_str());
            }
            // Always checked: peer certificate, host name, TLS 1.2 at least.
            curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
            curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
            const bool follow = m_allowRedirects && !CarriesCredentials(io_request);
            curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
            if (follow)
            {
                // Redirects may lead only to https addresses, and a sixth hop makes the transfer
                // fail.
                curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
                curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
            }
            if (m_isUsingProxy)
            {
                // The scheme in front of the host tells libcurl which kind of proxy to talk to.
                // The string may end with this block, since libcurl copies it.
                const std::string proxy = m_proxyScheme + "://" + m_proxyHost;
                curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
                curl_easy_setopt(handle, CURLOPT_PROXYPORT, static_cast<long>(m_proxyPort));
                if (!m_proxyUserName.empty() || !m_proxyPassword.empty())
                {
                    curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, m_proxyUserName.c_str());
                    curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, m_proxyPassword.c_str());
                }
            }
            else
            {
                // Empty: no proxy at all, the environment's included.
                curl_easy_setopt(handle, CURLOPT_PROXY, "");
            }
            // The read callbacks are installed only for a request with a body stream. The seek
            // callback lets libcurl rewind the stream when it has to send the body again, for
            // example after a reused connection turns out to be closed.
            if (io_request.GetContentBody())
            {
                curl_easy_setopt(handle, CURLOPT_READFUNCTION, &CurlHttpClient::ReadBody);
                curl_easy_setopt(handle, CURLOPT_READDATA, &readContext);
                curl_easy_setopt(handle, CURLOPT_SEEKFUNCTION, &CurlHttpClient::SeekBody);
                curl_easy_setopt(handle, CURLOPT_SEEKDATA, &readContext);
            }

            // Starts out empty so that the code below can tell whether libcurl wrote a message
            // into it.
            char errorText[CURL_ERROR_SIZE] = {};
            curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
            const Utils::DateTime startTransmission = Utils::DateTime::Now();
            CURLcode result = curl_easy_perform(handle);
            // Detaches the buffer, which lives on this stack frame, so that the handle keeps no
            // pointer to it.
            curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
            // Asked again after the transfer, because the callbacks stop a cancelled request by
            // making libcurl fail. This answer separates such a stop from a real error. If
            // processing was disabled instead, ContinueRequest may still agree, and the stop then
            // counts as a failure.
            const bool shouldContinue = ContinueRequest(io_request);
            if (result != CURLE_OK && shouldContinue)
            {
                io_response.reset();
                KIV_LOG_STREAM(LogLevel::Error, kTag,
                               "Curl returned error code " << static_cast<int>(result) << " - "
                                                           << curl_easy_strerror(result));
                if (IsCertificateFailure(result))
                {
                    // The error buffer usually holds more detail than the general text for the
                    // code, which serves as the fallback.
                    io_request.SetCertificateFailure('\0' != errorText[0] ? std::string(errorText)
                                                                          : std::string(curl_easy_strerror(result)));
                }
            }
            else if (!shouldContinue)
            {
                io_response->SetResponseCode(HttpResponseCode::REQUEST_NOT_MADE);
            }
            else
            {
                long responseCode = -1;
                curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &responseCode);
                io_response->SetResponseCode(static_cast<HttpResponseCode>(responseCode));
                KIV_LOG_STREAM(LogLevel::Debug, kTag, "Returned http response code " << responseCode);
                // The string belongs to the handle, so it has to be read before the handle is
                // released. It stays null when the server sent no content type.
                char* contentType = nullptr;
                curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType);
                if (contentType)
                {
                    io_response->SetContentType(contentType);
                    KIV_LOG_STREAM(LogLevel::Debug, kTag, "Returned content type " << contentType);
                }
                // HEAD is left out because its content length describes a body that is not sent.
                if (io_request.GetMethod() != HttpMethod::HTTP_HEAD && IsRequestProcessingEnabled() &&
                    io_response->HasHeader(CONTENT_LENGTH_HEADER))
                {
                    const std::string& declared = io_response->GetHeader(CONTENT_LENGTH_HEADER);
                    KIV_LOG_STREAM(LogLevel::Trace, kTag, "Response content-length header: " << declared);
                    KIV_LOG_STREAM(LogLevel::Trace, kTag,
                                   "Response body length: " << writeContext.numBytesResponseReceived);
                    // A declared length of 1000 with 600 bytes received turns the response into
                    // null, so the caller sees a failure and not a truncated body.
                    if (StringUtils::ConvertToInt64(declared.c_str()) != writeContext.numBytesResponseReceived)
                    {
                        io_response.reset();
                        KIV_LOG(LogLevel::Error, kTag, "Response body length doesn't match the content-length header.");
                    }
                }
                KIV_LOG_STREAM(LogLevel::Debug, kTag, "Releasing curl handle " << static_cast<void*>(handle));
            }

            // The timers are read before the handle goes back, since another thread may start a
            // transfer on it right after. They are recorded for failed and cancelled requests as
            // well.
            AddTimingMetric(handle, CURLINFO_NAMELOOKUP_TIME, Monitoring::HttpClientMetricsType::DnsLatency,
                            io_request);
            // ConnectLatency is fed from the time until the first byte is about to be transferred,
            // so it includes name lookup and the TLS handshake.
            AddTimingMetric(handle, CURLINFO_STARTTRANSFER_TIME, Monitoring::HttpClientMetricsType::ConnectLatency,
                            io_request);
            AddTimingMetric(handle, CURLINFO_APPCONNECT_TIME, Monitoring::HttpClientMetricsType::SslLatency,
                            io_request);

            m_curlHandleContainer.ReleaseCurlHandle(handle);
            // The response may have been reset above, hence the null check. The handle is already
            // back in the pool, so flushing a slow stream does not hold it up.
            if (io_response && io_response->HasResponseBody())
            {
                io_response->GetResponseBody().flush();
            }
            // Covers the transfer, the release and the flush, but not the wait for a handle, as
            // the start time was taken afterwards.
            io_request.AddRequestMetric(
                Monitoring::GetHttpClientMetricNameByType(Monitoring::HttpClientMetricsType::RequestLatency),
                Utils::DateTime::Now() - startTransmission);
        }

        // Receives a piece of the body. libcurl treats a return value other than the number of
        // bytes offered as an error, so returning 0 ends the transfer; that is how a cancelled
        // request is stopped midway.
        std::size_t CurlHttpClient::WriteData(char* in_data, std::size_t in_size, std::size_t in_count,
                                              void* io_userData)
        {
            auto* context = static_cast<ResponseTransferContext*>(io_userData);
            if (!in_data || !context)
            {
                return 0;
            }
            const CurlHttpClient* client = context->client;
            if (!client->ContinueRequest(*context->request) || !client->IsRequestProcessingEnabled())
            {
                return 0;
            }
            Standard::StandardHttpResponse* response = context->response;
            if (!response || !response->HasResponseBody())
            {
                // Nowhere to put the body: end the transfer as failed.
                return 0;
            }
            const std::size_t n = in_size * in_count;
            if (context->readLimiter)
            {
                // Waiting here holds up libcurl's reading from the socket, which is what slows the
                // download to the limiter's rate.
                context->readLimiter->ChargeAndWait(static_cast<std::int64_t>(n));
            }
            response->GetResponseBody().write(in_data, static_cast<std::streamsize>(n));
            // The handler runs after the write, so it finds the new bytes already in the response
            // body.
            if (const DataReceivedEventHandler& handler = context->request->GetDataReceivedEventHandler())
            {
                handler(context->request, response, static_cast<std::int64_t>(n));
            }
            KIV_LOG_STREAM(LogLevel::Trace, kTag, n << " bytes written to response.");
            context->numBytesResponseReceived += static_cast<std::int64_t>(n);
            return n;
        }

        // Receives one header line per call. Lines without a colon, such as the status line
        // "HTTP/1.1 200 OK" and the blank line at the end, are accepted but not stored.
        std::size_t CurlHttpClient::WriteHeader(char* in_data, std::size_t in_size, std::size_t in_count,
                                                void* io_userData)
        {
            auto* response = static_cast<Standard::StandardHttpResponse*>(io_userData);
            if (!in_data || !response)
            {
                return 0;
            }
            const std::size_t n = in_size * in_count;
            // The data from libcurl is not null-terminated, so the length must be given.
            const std::string line(in_data, n);
            KIV_LOG_STREAM(LogLevel::Trace, kTag, Utils::Logging::RedactHeaderLines(line));
            std::vector<std::string> parts = StringUtils::Split(line, ':', 2);
            if (parts.size() == 2)
            {
                response->AddHeader(StringUtils::Trim(parts[0]), StringUtils::Trim(parts[1]));
            }
            return n;
        }

        // Fills libcurl's buffer with the next piece of the body and returns the number of bytes
        // placed there. A return of 0 means the end of the body.
        std::size_t CurlHttpClient::ReadBody(char* out_data, std::size_t in_size, std::size_t in_count,
                                             void* io_userData)
        {
            auto* context = static_cast<RequestBodyContext*>(io_userData);
            if (!context)
            {
                return 0;
            }
            const CurlHttpClient* client = context->client;
            if (!client->ContinueRequest(*context->request) || !client->IsRequestProcessingEnabled())
            {
                // A cancelled request needs the abort code, because 0 would pass for a body that
                // ended normally.
                return CURL_READFUNC_ABORT;
            }
            const std::shared_ptr<std::iostream>& body = context->request->GetContentBody();
            const std::size_t wanted = in_size * in_count;
            if (!body || wanted == 0)
            {
                return 0;
            }
            body->read(out_data, static_cast<std::streamsize>(wanted));
            // The last read is usually short, so gcount gives the real amount. With 100 bytes left
            // and room for 64, the calls return 64, 36 and then 0.
            const std::size_t got = static_cast<std::size_t>(body->gcount());
            if (const DataSentEventHandler& handler = context->request->GetDataSentEventHandler())
            {
                handler(context->request, static_cast<std::int64_t>(got));
            }
            // Charges the bytes actually read and waits before libcurl gets them, which delays the
            // sending.
            if (context->writeLimiter)
            {
                context->writeLimiter->ChargeAndWait(static_cast<std::int64_t>(got));
            }
            return got;
        }

        // Moves the body stream to where libcurl wants to read next. CURL_SEEKFUNC_FAIL ends the
        // transfer, whereas CURL_SEEKFUNC_CANTSEEK leaves libcurl free to find another way.
        int CurlHttpClient::SeekBody(void* io_userData, curl_off_t in_offset, int in_origin)
        {
            auto* context = static_cast<RequestBodyContext*>(io_userData);
            if (!context)
            {
                return CURL_SEEKFUNC_FAIL;
            }
            const CurlHttpClient* client = context->client;
            if (!client->ContinueRequest(*context->request) || !client->IsRequestProcessingEnabled())
            {
                return CURL_SEEKFUNC_FAIL;
            }
            std::ios_base::seekdir direction;
            switch (in_origin)
            {
            case SEEK_SET:
                direction = std::ios_base::beg;
                break;
            case SEEK_CUR:
                direction = std::ios_base::cur;
                break;
            case SEEK_END:
                direction = std::ios_base::end;
                break;
            default:
                return CURL_SEEKFUNC_FAIL;
            }
            const std::shared_ptr<std::iostream>& body = context->request->GetContentBody();
            if (!body)
            {
                return CURL_SEEKFUNC_FAIL;
            }
            // A body read to its end has its fail bit set, and seekg does nothing in that state.
            // Clearing the flags first makes the rewind possible, and also means that a failure
            // seen below comes from this seek.
            body->clear();
            body->seekg(static_cast<std::streamoff>(in_offset), direction);
            return body->fail() || body->bad() ? CURL_SEEKFUNC_CANTSEEK : CURL_SEEKFUNC_OK;
        }
    }
}
