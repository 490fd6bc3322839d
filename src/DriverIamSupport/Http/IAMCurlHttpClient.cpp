/*
 * Sends one HTTPS request through libcurl and follows redirects itself, so that each target is
 * checked before anything is sent to it. The constructor sets the options that hold for the life
 * of the handle; DoMakeHttpRequest sets those of each hop and loops until a response is final.
 * WriteDataCallback gathers body and headers up to a size limit. Failed transfers and refused
 * redirects end in ThrowTransferError, while an HTTP error status is returned as a normal
 * response.
 */
#include "DriverIamSupport/Http/IAMCurlHttpClient.h"

#include "CloudClient/core/utils/StringUtils.h"
#include "Core/IAMText.h"
#include "DriverIamSupport/Core/IAMUtils.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>

namespace Kadro
{
    namespace DriverIamSupport
    {
        std::string const DEFAULT_USER_AGENT = "curl/7.44.0";

        namespace
        {
            // Deleters for unique_ptr, so that lists and URL handles are also released when an
            // exception leaves the function.
            struct SlistFree
            {
                void operator()(curl_slist* in_list) const { curl_slist_free_all(in_list); }
            };
            struct UrlFree
            {
                void operator()(CURLU* in_url) const { curl_url_cleanup(in_url); }
            };

            [[noreturn]] void ThrowTransferError(std::string const& in_reason)
            {
                ThrowIamError("Failed to authenticate server: " + in_reason);
            }

            // libcurl allocates the part, so it is copied and then given back with curl_free. A
            // missing part and an error both give an empty text.
            std::string UrlPart(CURLU* in_url, CURLUPart in_part, unsigned int in_flags)
            {
                char* part = nullptr;
                if ((CURLUE_OK != curl_url_get(in_url, in_part, &part, in_flags)) || (nullptr == part))
                {
                    return std::string();
                }
                std::string text(part);
                curl_free(part);
                return text;
            }

            /// Scheme, host and port, lower-cased; empty for a URL libcurl cannot read.
            struct Origin
            {
                std::string m_scheme;
                std::string m_host;
                std::string m_port;
                bool operator==(Origin const& in_other) const
                {
                    return (m_scheme == in_other.m_scheme) && (m_host == in_other.m_host) &&
                           (m_port == in_other.m_port);
                }
            };

            // With CURLU_DEFAULT_PORT a URL without a port gets that of its scheme, so an https
            // URL with no port equals the same one with 443. Two unreadable URLs would also
            // compare equal, which is why DoMakeHttpRequest checks the target's scheme before it
            // compares origins.
            Origin OriginOf(std::string const& in_url)
            {
                std::unique_ptr<CURLU, UrlFree> url(curl_url());
                Origin origin;
                if (!url || (CURLUE_OK != curl_url_set(url.get(), CURLUPART_URL, in_url.c_str(), 0)))
                {
                    return origin;
                }
                origin.m_scheme = Kiv::Utils::StringUtils::ToLower(UrlPart(url.get(), CURLUPART_SCHEME, 0));
                origin.m_host = Kiv::Utils::StringUtils::ToLower(UrlPart(url.get(), CURLUPART_HOST, 0));
                origin.m_port = UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
                return origin;
            }

            // Other 3xx codes, such as 304, do not count and are returned to the caller as they
            // are.
            bool IsRedirect(long in_status)
            {
                return (301 == in_status) || (302 == in_status) || (303 == in_status) || (307 == in_status) ||
                       (308 == in_status);
            }
        }

        // Returning fewer bytes than were offered makes libcurl abort the transfer. The
        // subtraction cannot wrap, since the target starts empty and grows only by what fits: with
        // 10 bytes of room, a block of 10 is taken and one of 11 is refused.
        std::size_t WriteDataCallback(char* in_data, std::size_t in_size, std::size_t in_count, void* io_target)
        {
            std::string* const target = static_cast<std::string*>(io_target);
            std::size_t const bytes = in_size * in_count;
            if (bytes > IAM_MAX_RESPONSE_BYTES - target->size())
            {
                return 0;
            }
            target->append(in_data, bytes);
            return bytes;
        }

        // A zero or negative time-out is replaced by the default, so m_timeoutMs is a real limit
        // for DoMakeHttpRequest.
        IAMCurlHttpClient::IAMCurlHttpClient(HttpClientConfig const& in_config) :
            m_curl(curl_easy_init()), m_userAgent(in_config.m_userAgent), m_caPath(in_config.m_caPath),
            m_caFile(in_config.m_caFile), m_followRedirects(in_config.m_followRedirects),
            m_useProxy(!in_config.m_proxyHost.empty()),
            m_timeoutMs((in_config.m_timeoutMs > 0) ? in_config.m_timeoutMs : IAM_DEFAULT_TIMEOUT_MS)
        {
            if (nullptr == m_curl)
            {
                ThrowIamError("Failed to initialize CurlHttpClient.");
            }
            // libcurl copies string options, so temporaries and locals such as the proxy text
            // below may end before the request is made. CURLOPT_POSTFIELDS is the exception.
            curl_easy_setopt(m_curl, CURLOPT_USERAGENT,
                             (m_userAgent.empty() ? DEFAULT_USER_AGENT : m_userAgent).c_str());
            if (!m_caPath.empty())
            {
                curl_easy_setopt(m_curl, CURLOPT_CAPATH, m_caPath.c_str());
            }
            // Looks at the CA file alone: a configured CA path does not keep the default file from
            // being set as well.
            if (m_caFile.empty())
            {
                m_caFile = IAMUtils::GetDefaultCaFile().GetAsAnsiString(Support::kadro_wstring::s_appCharEncoding);
            }
            if (!m_caFile.empty())
            {
                curl_easy_setopt(m_curl, CURLOPT_CAINFO, m_caFile.c_str());
            }
            // Peer and host are checked whatever the configuration says: these exchanges carry
            // passwords and assertions.
            curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
            // The value 2 asks that the certificate carry the name of the host.
            curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
            // Sets the lowest version accepted; later ones can still be negotiated.
            curl_easy_setopt(m_curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
            // Redirects are followed by DoMakeHttpRequest itself, one checked hop at a time.
            curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 0L);
            // Covers the first URL too, which the redirect checks in DoMakeHttpRequest do not see.
            curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "https");
            curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 1L);
            // Keeps libcurl from using signals for its time-outs, which would disturb a host
            // program with several threads.
            curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(m_curl, CURLOPT_COOKIEFILE, "");
            curl_easy_setopt(m_curl, CURLOPT_TCP_KEEPALIVE, 1L);
            if (m_useProxy)
            {
                // The scheme is added here, so m_proxyHost must be a bare host name. It describes
                // the link to the proxy; the https exchange itself runs through a tunnel.
                std::string const proxy = "http://" + in_config.m_proxyHost;
                curl_easy_setopt(m_curl, CURLOPT_PROXY, proxy.c_str());
                curl_easy_setopt(m_curl, CURLOPT_PROXYPORT, static_cast<long>(in_config.m_proxyPort));
                curl_easy_setopt(m_curl, CURLOPT_PROXYUSERNAME, in_config.m_proxyUser.c_str());
                curl_easy_setopt(m_curl, CURLOPT_PROXYPASSWORD, in_config.m_proxyPassword.c_str());
                // The configured proxy serves every host: NO_PROXY from the environment plays no part.
                curl_easy_setopt(m_curl, CURLOPT_NOPROXY, "");
            }
            else
            {
                curl_easy_setopt(m_curl, CURLOPT_PROXY, "");
            }
        }

        IAMCurlHttpClient::~IAMCurlHttpClient()
        {
            if (nullptr != m_curl)
            {
                curl_easy_cleanup(m_curl);
            }
        }

        // Although const, it changes options on the shared m_curl, so one object must not serve
        // two threads at once.
        HttpResponse IAMCurlHttpClient::DoMakeHttpRequest(std::string const& in_url, Kiv::Http::HttpMethod in_method,
                                                          std::map<std::string, std::string> const& in_headers,
                                                          std::string const& in_body) const
        {
            std::unique_ptr<curl_slist, SlistFree> headers;
            for (auto const& header : in_headers)
            {
                std::string const line = header.first + ": " + header.second;
                curl_slist* const grown = curl_slist_append(headers.get(), line.c_str());
                if (nullptr == grown)
                {
                    ThrowTransferError(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
                }
                // Appending to a non-empty list returns the same head, so ownership is dropped
                // before the reset; otherwise the reset would free the list just extended. The
                // null test stands earlier because a failed append leaves the old list to be
                // freed.
                headers.release();
                headers.reset(grown);
            }

            // One limit for all hops together. With 30000 ms in total and 12000 spent on the first
            // hop, the second gets 18000. The steady clock is not moved by changes of the system
            // time.
            auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
            HttpResponse response;
            std::string url = in_url;
            Kiv::Http::HttpMethod method = in_method;
            for (int hop = 0;; ++hop)
            {
                long const remainingMs = static_cast<long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                        .count());
                // Less than a millisecond rounds down to 0, which libcurl would take as no
                // time-out at all, so it counts as expired.
                if (remainingMs <= 0)
                {
                    ThrowTransferError(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
                }
                // Set again on each hop because the handle remembers the last method, and a
                // redirect may have turned a POST into a GET.
                if (Kiv::Http::HttpMethod::HTTP_GET == method)
                {
                    curl_easy_setopt(m_curl, CURLOPT_HTTPGET, 1L);
                }
                else if (Kiv::Http::HttpMethod::HTTP_POST == method)
                {
                    curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
                    // libcurl keeps this pointer without copying, so in_body must live until the
                    // transfer ends. The explicit size lets the body hold zero bytes.
                    curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, in_body.data());
                    curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(in_body.size()));
                }
                curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
                curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers.get());
                curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, remainingMs);
                curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, remainingMs);
                // Only the body of the final hop is returned. The headers are not cleared, so
                // m_header collects those of every hop under one size limit.
                response.m_body.clear();
                curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, WriteDataCallback);
                curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &response.m_body);
                curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, WriteDataCallback);
                curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, &response.m_header);

                CURLcode const result = curl_easy_perform(m_curl);
                // The handle must not keep pointers into this call's strings and list.
                curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, nullptr);
                if (CURLE_OK != result)
                {
                    ThrowTransferError(curl_easy_strerror(result));
                }
                long status = 0;
                curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
                response.m_statusCode = static_cast<std::uint16_t>(status & 0xFFFF);

                char* location = nullptr;
                // libcurl gives the absolute target even though it does not follow it. The text
                // belongs to the handle, hence the copy in next before another transfer.
                curl_easy_getinfo(m_curl, CURLINFO_REDIRECT_URL, &location);
                if (!m_followRedirects || !IsRedirect(status) || (nullptr == location))
                {
                    return response;
                }
                std::string const next(location);
                // hop counts from 0, so with a limit of 5 five redirects are followed, and a
                // redirect in the sixth response throws.
                if (hop >= IAM_MAX_REDIRECTS)
                {
                    ThrowTransferError(curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS));
                }
                Origin const target = OriginOf(next);
                if ("https" != target.m_scheme)
                {
                    ThrowTransferError("redirect to a location that is not https refused.");
                }
                // 307 and 308 repeat the request with its body; 301, 302 and 303 turn a POST into
                // a GET without one. A POST answered by 302 may thus move to another origin, and a
                // later 307 then repeats the GET.
                bool const keepsMethod = (307 == status) || (308 == status);
                // Compared with the current hop's URL, not with in_url. The same host on another
                // port is another origin.
                if (keepsMethod && (Kiv::Http::HttpMethod::HTTP_POST == method) && !(target == OriginOf(url)))
                {
                    // The form body holds the user's password: it never goes to another origin.
                    ThrowTransferError("redirect of a form post to another origin refused.");
                }
                if (!keepsMethod && (Kiv::Http::HttpMethod::HTTP_POST == method))
                {
                    method = Kiv::Http::HttpMethod::HTTP_GET;
                }
                url = next;
            }
        }
    }
}
