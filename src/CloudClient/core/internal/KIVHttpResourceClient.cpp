/*
 * Fetches credentials and region text with HTTP GET requests to the instance metadata and
 * container credentials services. Both clients combine an endpoint with a path and hand them to
 * the base GetResource, which checks the URL, sends the request and retries as long as the
 * strategy allows. A failure is reported as an empty string, so callers test for emptiness. The
 * endpoint overrides are process-wide and guarded by one mutex, but a client keeps its own copy of
 * the endpoint from construction on, so an override has to be set before the client is built.
 */
#include "CloudClient/core/internal/KIVHttpResourceClient.h"

#include "CloudClient/core/client/KIVErrorMarshaller.h"
#include "CloudClient/core/http/URI.h"
#include "CloudClient/core/utils/Logging.h"
#include "CloudClient/core/utils/StringUtils.h"
#include "core/internal/MetadataEndpoints.h"

#include <chrono>
#include <mutex>
#include <sstream>

namespace Kiv
{
    namespace Internal
    {
        namespace
        {
            using Utils::Logging::LogLevel;

            // The platform's link-local service addresses.
            const char* const kInstanceMetadataAddress = "http://169.254.169.254";
            const char* const kContainerCredentialsAddress = "http://169.254.170.2";

            const char* const kSecurityCredentialsResource = "/latest/meta-data/iam/security-credentials";
            const char* const kAvailabilityZoneResource = "/latest/meta-data/placement/availability-zone";

            // Replaced only by the layer's tests, before any provider runs.
            std::mutex s_endpointMutex;
            // An empty string means that no override is set, and the getters then fall back to the
            // constants above.
            std::string s_instanceMetadataEndpoint;
            std::string s_containerCredentialsEndpoint;

            bool IsLoopbackAddress(const std::string& in_host)
            {
                if (in_host == "localhost")
                {
                    return true;
                }
                if (in_host.compare(0, 4, "127.") != 0)
                {
                    return false;
                }
                return in_host.find_first_not_of("0123456789.") == std::string::npos;
            }
        }

        std::string GetInstanceMetadataEndpoint()
        {
            // The result is built while the lock is held, so the caller gets its own copy that a
            // later setter can't change.
            std::lock_guard<std::mutex> lock(s_endpointMutex);
            return s_instanceMetadataEndpoint.empty() ? kInstanceMetadataAddress : s_instanceMetadataEndpoint;
        }

        std::string GetContainerCredentialsEndpoint()
        {
            std::lock_guard<std::mutex> lock(s_endpointMutex);
            return s_containerCredentialsEndpoint.empty() ? kContainerCredentialsAddress
                                                          : s_containerCredentialsEndpoint;
        }

        void SetInstanceMetadataEndpoint(const std::string& in_endpoint)
        {
            std::lock_guard<std::mutex> lock(s_endpointMutex);
            s_instanceMetadataEndpoint = in_endpoint;
        }

        void SetContainerCredentialsEndpoint(const std::string& in_endpoint)
        {
            std::lock_guard<std::mutex> lock(s_endpointMutex);
            s_containerCredentialsEndpoint = in_endpoint;
        }

        // The scheme prefixes are compared case-sensitively, and a URL with neither prefix is
        // refused. Plain http is judged against the fixed constants and not against the overrides,
        // so an override to another host works only if it is https or loopback.
        bool IsPermittedCredentialsUrl(const std::string& in_url)
        {
            if (in_url.compare(0, 8, "https://") == 0)
            {
                return true;
            }
            if (in_url.compare(0, 7, "http://") != 0)
            {
                return false;
            }
            const std::string host = Http::URI(in_url).GetAuthority();
            return IsLoopbackAddress(host) || host == Http::URI(kInstanceMetadataAddress).GetAuthority() ||
                   host == Http::URI(kContainerCredentialsAddress).GetAuthority();
        }

        // Settings for services that sit next to the host: few connections, short timeouts and a
        // retry strategy of their own. The constructors that take no configuration use this one.
        Client::ClientConfiguration MakeDefaultHttpResourceClientConfiguration()
        {
            Client::ClientConfiguration config;
            config.maxConnections = 2;
            config.scheme = Http::Scheme::HTTP;
            // Link-local addresses mean something only on the local link, so a proxy elsewhere
            // could not reach the same service. Clearing these fields keeps the requests direct.
            config.proxyHost.clear();
            config.proxyUserName.clear();
            config.proxyPassword.clear();
            config.proxyPort = 0;
            // Off the platform nothing may answer at these addresses, so the limits bound how long
            // each attempt can hold up the caller; the retries multiply that time.
            config.connectTimeoutMs = 1000;
            config.requestTimeoutMs = 5000;
            config.retryStrategy = std::make_shared<Client::DefaultRetryStrategy>(4, 1000);
            return config;
        }

        // A null tag becomes an empty one. The client is created from the same configuration whose
        // retry strategy is kept here, and GetResource checks both pointers before it uses them.
        KIVHttpResourceClient::KIVHttpResourceClient(const Client::ClientConfiguration& in_config,
                                                     const char* in_logTag) :
            m_logtag(in_logTag ? in_logTag : ""),
            m_retryStrategy(in_config.retryStrategy)
        {
            KIV_LOG_STREAM(LogLevel::Info, m_logtag.c_str(),
                           "Creating KIVHttpResourceClient with max connections"
                               << in_config.maxConnections << " and scheme "
                               << Http::SchemeMapper::ToString(in_config.scheme));
            m_httpClient = Http::CreateHttpClient(in_config);
        }

        // Joins endpoint and path as they stand, with null counting as empty, so the slash between
        // them must come from one of the two. The URL is checked before a request exists, which
        // keeps the token from being attached to a refused address.
        std::string KIVHttpResourceClient::GetResource(const char* in_endpoint, const char* in_resourcePath,
                                                       const char* in_authToken) const
        {
            const std::string uri =
                std::string(in_endpoint ? in_endpoint : "") + (in_resourcePath ? in_resourcePath : "");
            KIV_LOG_STREAM(LogLevel::Trace, m_logtag.c_str(), "Retrieving credentials from " << uri);
            // The token and the credentials travel only to the services'
            // own addresses, loopback or https.
            if (!IsPermittedCredentialsUrl(uri) || !m_httpClient)
            {
                KIV_LOG_STREAM(LogLevel::Error, m_logtag.c_str(),
                               "Refused to retrieve credentials from " << uri
                                                                       << ": only https, loopback or the platform's "
                                                                          "credential service addresses are used");
                return std::string();
            }
            // The loop has no bound of its own: it ends on a 200 response, on a request that can't
            // be created, or when the retry strategy declines. The attempt number starts at 0 for
            // the first try.
            for (std::int64_t attempt = 0;; ++attempt)
            {
                // A new request is made for each attempt, so headers or body data from a failed
                // one are not carried over.
                std::shared_ptr<Http::HttpRequest> request = Http::CreateHttpRequest(
                    uri, Http::HttpMethod::HTTP_GET, Utils::Stream::DefaultResponseStreamFactoryMethod);
                if (!request)
                {
                    return std::string();
                }
                if (in_authToken)
                {
                    request->SetHeaderValue("authorization", in_authToken);
                }
                std::shared_ptr<Http::HttpResponse> response = m_httpClient->MakeRequest(request);
                Client::KIVError<Client::CoreErrors> error;
                // Only 200 counts as success; any other status, even another 2xx, goes down the
                // error path below.
                if (response && response->GetResponseCode() == Http::HttpResponseCode::OK)
                {
                    std::ostringstream body;
                    // An empty body gives an empty string, which the caller can't tell from a
                    // failure.
                    body << response->GetResponseBody().rdbuf();
                    return body.str();
                }
                if (response)
                {
                    KIV_LOG_STREAM(LogLevel::Error, m_logtag.c_str(),
                                   "Http request to retrieve credentials failed with error code "
                                       << static_cast<int>(response->GetResponseCode()));
                    // The status is turned into an error object because that is what the retry
                    // strategy judges.
                    error = Client::XmlErrorMarshaller().FindErrorByHttpResponseCode(response->GetResponseCode());
                }
                else
                {
                    KIV_LOG(LogLevel::Error, m_logtag.c_str(), "Http request to retrieve credentials failed");
                    // Without a response there is no status to map, so a network error stands in
                    // for it in the retry decision.
                    error = Client::KIVError<Client::CoreErrors>(Client::CoreErrors::NETWORK_CONNECTION, true);
                }
                // Without a strategy the first failure is final.
                if (!m_retryStrategy || !m_retryStrategy->ShouldRetry(error, attempt))
                {
                    KIV_LOG_STREAM(LogLevel::Error, m_logtag.c_str(),
                                   "Can not retrive resource " << (in_resourcePath ? in_resourcePath : ""));
                    return std::string();
                }
                const std::int64_t delay = m_retryStrategy->CalculateDelayBeforeNextRetry(error, attempt);
                KIV_LOG_STREAM(LogLevel::Warn, m_logtag.c_str(),
                               "Request failed, now waiting " << delay << " ms before attempting again.");
                m_httpClient->RetryRequestSleep(std::chrono::milliseconds(delay));
            }
        }

        VB3MetadataClient::VB3MetadataClient(const std::string& in_endpoint) :
            VB3MetadataClient(MakeDefaultHttpResourceClientConfiguration(), in_endpoint)
        {
        }

        // An empty endpoint takes the process-wide one as it is now; a later
        // SetInstanceMetadataEndpoint doesn't reach this client.
        VB3MetadataClient::VB3MetadataClient(const Client::ClientConfiguration& in_config,
                                             const std::string& in_endpoint) :
            KIVHttpResourceClient(in_config, "VB3MetadataClient"),
            m_endpoint(in_endpoint.empty() ? GetInstanceMetadataEndpoint() : in_endpoint)
        {
        }

        std::string VB3MetadataClient::GetResource(const char* in_resourcePath) const
        {
            // The one-argument overload hides the base method of the same name, so the call has to
            // be qualified.
            return KIVHttpResourceClient::GetResource(m_endpoint.c_str(), in_resourcePath, "");
        }

        // Works in two steps: the first request lists the role names, one per line, and the second
        // fetches the document of the first role. An empty result from either step is returned as
        // empty.
        std::string VB3MetadataClient::GetDefaultCredentials() const
        {
            KIV_LOG(LogLevel::Trace, m_logtag.c_str(), "Getting default credentials for vb3 instance");
            const std::string roles = GetResource(kSecurityCredentialsResource);
            if (roles.empty())
            {
                return std::string();
            }
            const std::string trimmed = Utils::StringUtils::Trim(roles);
            const std::vector<std::string> names = Utils::StringUtils::Split(trimmed, '\n');
            KIV_LOG_STREAM(LogLevel::Debug, m_logtag.c_str(),
                           "Calling VB3MetatadaService resource, " << kSecurityCredentialsResource
                                                                   << " returned credential string " << trimmed);
            if (names.empty())
            {
                KIV_LOG(LogLevel::Warn, m_logtag.c_str(),
                        "Initial call to vb3Metadataservice to get credentials failed");
                return std::string();
            }
            // With "role-a\nrole-b" as the list, the path ends in "/security-credentials/role-a"
            // and the second name is ignored.
            const std::string path = std::string(kSecurityCredentialsResource) + "/" + names.front();
            KIV_LOG_STREAM(LogLevel::Debug, m_logtag.c_str(), "Calling VB3MetatadaService resource " << path);
            return GetResource(path.c_str());
        }

        std::string VB3MetadataClient::GetCurrentRegion() const
        {
            KIV_LOG(LogLevel::Trace, m_logtag.c_str(), "Getting current region for vb3 instance");
            const std::string zone = GetResource(kAvailabilityZoneResource);
            if (zone.empty())
            {
                KIV_LOG(LogLevel::Info, m_logtag.c_str(), "Unable to pull region from instance metadata service ");
                return std::string();
            }
            const std::string trimmed = Utils::StringUtils::Trim(zone);
            KIV_LOG_STREAM(LogLevel::Debug, m_logtag.c_str(),
                           "Calling VB3MetatadaService resource " << kAvailabilityZoneResource
                                                                  << " , returned credential string " << trimmed);
            // Copies characters up to the end of the first run of digits, which drops the zone
            // letter. For "us-east-1a", "us-east-" is copied, '1' sets digitSeen, and 'a' then
            // ends the loop, leaving "us-east-1". In "xx-test-12b" both digits are kept. A zone
            // without digits is returned whole.
            std::string region;
            bool digitSeen = false;
            for (char c : trimmed)
            {
                const bool digit = c >= '0' && c <= '9';
                if (digitSeen && !digit)
                {
                    break;
                }
                digitSeen = digitSeen || digit;
                region += c;
            }
            KIV_LOG_STREAM(LogLevel::Info, m_logtag.c_str(), "Detected current region as " << region);
            return region;
        }

        // For a path on the container credentials service, with an empty token. The temporary
        // string behind c_str() lives until the delegated constructor has finished, and that one
        // copies it.
        YTRCredentialsClient::YTRCredentialsClient(const char* in_resourcePath) :
            YTRCredentialsClient(MakeDefaultHttpResourceClientConfiguration(),
                                 GetContainerCredentialsEndpoint().c_str(), in_resourcePath, "")
        {
        }

        // Here the endpoint is the complete URL, so the path stays empty and the token goes with
        // the request.
        YTRCredentialsClient::YTRCredentialsClient(const char* in_endpoint, const char* in_token) :
            YTRCredentialsClient(MakeDefaultHttpResourceClientConfiguration(), in_endpoint, "", in_token)
        {
        }

        // Null arguments become empty strings, so the later c_str() calls have valid text to point
        // to.
        YTRCredentialsClient::YTRCredentialsClient(const Client::ClientConfiguration& in_config,
                                                   const char* in_endpoint, const char* in_resourcePath,
                                                   const char* in_token) :
            KIVHttpResourceClient(in_config, "YTRCredentialsClient"),
            m_resourcePath(in_resourcePath ? in_resourcePath : ""), m_endpoint(in_endpoint ? in_endpoint : ""),
            m_token(in_token ? in_token : "")
        {
        }

        std::string YTRCredentialsClient::GetYTRCredentials() const
        {
            return GetResource(m_endpoint.c_str(), m_resourcePath.c_str(), m_token.c_str());
        }
    }
}
