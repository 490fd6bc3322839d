/*
 * Reports API calls as JSON records sent over UDP to a port on the local host. OnRequestStarted
 * creates a context that travels through the other hooks as an opaque pointer; each finished
 * attempt sends an "ApiCallAttempt" record and updates the context, and OnFinish sends one
 * "ApiCall" record from what has been gathered and frees it. The hooks therefore have to run in
 * the order start, attempt result, retry before a further attempt, finish. The object itself holds
 * only the socket, client id and port, so the state of a call lives in its context. The factory
 * decides from the profile file and the environment whether a monitor is created at all.
 */
#include "CloudClient/core/monitoring/DefaultMonitoring.h"

#include "CloudClient/core/config/KIVProfileConfigLoader.h"
#include "CloudClient/core/monitoring/HttpClientMetrics.h"
#include "CloudClient/core/platform/Platform.h"
#include "CloudClient/core/utils/DateTime.h"
#include "CloudClient/core/utils/Json.h"
#include "CloudClient/core/utils/Logging.h"
#include "CloudClient/core/utils/StringUtils.h"

namespace Kiv
{
    namespace Monitoring
    {
        const char DefaultMonitoring::DEFAULT_MONITORING_ALLOC_TAG[] = "DefaultMonitoringAllocTag";
        const int DefaultMonitoring::DEFAULT_MONITORING_VERSION = 1;
        const char DefaultMonitoring::DEFAULT_CSM_CONFIG_ENABLED[] = "csm_enabled";
        const char DefaultMonitoring::DEFAULT_CSM_CONFIG_CLIENT_ID[] = "csm_client_id";
        const char DefaultMonitoring::DEFAULT_CSM_CONFIG_PORT[] = "csm_port";
        const char DefaultMonitoring::DEFAULT_CSM_ENVIRONMENT_VAR_ENABLED[] = "KIV_CSM_ENABLED";
        const char DefaultMonitoring::DEFAULT_CSM_ENVIRONMENT_VAR_CLIENT_ID[] = "KIV_CSM_CLIENT_ID";
        const char DefaultMonitoring::DEFAULT_CSM_ENVIRONMENT_VAR_PORT[] = "KIV_CSM_PORT";

        namespace
        {
            const char* const kTag = DefaultMonitoring::DEFAULT_MONITORING_ALLOC_TAG;
            const bool DEFAULT_MONITORING_ENABLE = false;
            // Used when neither a profile nor the environment gives a port.
            const std::uint16_t DEFAULT_MONITORING_PORT = 31000;
            // Lengths in bytes, applied by Cut. They bound the free-text fields, because each
            // record has to fit into a single datagram.
            const std::size_t CLIENT_ID_LENGTH_LIMIT = 256;
            const std::size_t USER_AGENT_LENGTH_LIMIT = 256;
            const std::size_t ERROR_MESSAGE_LENGTH_LIMIT = 512;

            using Utils::Logging::LogLevel;

            // State of one API call, from OnRequestStarted to OnFinish. The start time of the call
            // stays fixed, while the attempt fields are overwritten with each new attempt.
            struct DefaultContext
            {
                Utils::DateTime apiCallStartTime;
                Utils::DateTime attemptStartTime;
                // Counts retries and not attempts, so OnFinish adds 1 to include the first try.
                int retryCount = 0;
                bool lastAttemptSucceeded = false;
                bool lastErrorRetryable = false;
                // Borrowed from the caller of the last reported attempt and not copied, so the
                // object has to exist until OnFinish has read it. Null means that no attempt has
                // reported yet.
                const Client::HttpResponseOutcome* outcome = nullptr;
            };

            // Shorter text comes back whole, since substr stops at the end: with a limit of 256, a
            // text of 300 bytes loses its last 44 and one of 10 is unchanged.
            std::string Cut(const std::string& in_text, std::size_t in_limit)
            {
                return in_text.substr(0, in_limit);
            }

            // Writes the keys that both record types share. The timestamp is when the call or
            // attempt began and not when the record is sent, so the caller passes the matching
            // start time from the context.
            void FillRequiredFieldsToJson(Utils::Json::JsonValue& io_json, const std::string& in_type,
                                          const std::string& in_service, const std::string& in_api,
                                          const std::string& in_clientId, const Utils::DateTime& in_timestamp,
                                          const std::string& in_userAgent)
            {
                io_json.WithString("Type", in_type)
                    .WithString("Service", in_service)
                    .WithString("Api", in_api)
                    .WithString("ClientId", Cut(in_clientId, CLIENT_ID_LENGTH_LIMIT))
                    .WithInt64("Timestamp", in_timestamp.Millis())
                    .WithInt64("Version", DefaultMonitoring::DEFAULT_MONITORING_VERSION)
                    .WithString("UserAgent", Cut(in_userAgent, USER_AGENT_LENGTH_LIMIT));
            }

            void ExportHttpMetricsToJson(Utils::Json::JsonValue& io_json, const CoreMetricsCollection& in_metrics,
                                         HttpClientMetricsType in_type)
            {
                const std::string name = GetHttpClientMetricNameByType(in_type);
                auto found = in_metrics.httpClientMetrics.find(name);
                // A metric that was not collected is left out of the record, so a reader can tell
                // "not measured" from a measured zero.
                if (found != in_metrics.httpClientMetrics.end())
                {
                    io_json.WithInt64(name, found->second);
                }
            }

            // A missing header gives an empty string, the same as a header without a value; where
            // the difference matters, the caller checks for presence first.
            std::string HeaderOf(const Http::HeaderValueCollection& in_headers, const char* in_name)
            {
                auto found = in_headers.find(in_name);
                return found == in_headers.end() ? std::string() : found->second;
            }

            // The exception keys of one outcome, under plain or "Final" names.
            void FillErrorKeys(Utils::Json::JsonValue& io_json, const Client::HttpResponseOutcome& in_outcome,
                               const char* in_prefix)
            {
                // The prefix is put in front of each key: "Final" gives "FinalHttpStatusCode" for
                // the summary of a call, and an empty prefix gives "HttpStatusCode" for an
                // attempt.
                const std::string prefix = in_prefix;
                if (in_outcome.IsSuccess())
                {
                    io_json.WithInt64(prefix + "HttpStatusCode",
                                      static_cast<std::int64_t>(in_outcome.GetResult()->GetResponseCode()));
                    return;
                }
                const auto& error = in_outcome.GetError();
                // An error with an exception name is written as name and message under the
                // "KivException" keys. Without a name only the message is written, under
                // "SdkExceptionMessage", so a record never has both forms under one prefix.
                if (!error.GetExceptionName().empty())
                {
                    io_json.WithString(prefix + "KivException", error.GetExceptionName());
                    io_json.WithString(prefix + "KivExceptionMessage",
                                       Cut(error.GetMessage(), ERROR_MESSAGE_LENGTH_LIMIT));
                }
                else
                {
                    io_json.WithString(prefix + "SdkExceptionMessage",
                                       Cut(error.GetMessage(), ERROR_MESSAGE_LENGTH_LIMIT));
                }
                io_json.WithInt64(prefix + "HttpStatusCode", static_cast<std::int64_t>(error.GetResponseCode()));
            }
        }

        // UDP needs no listener at the other end, so a monitor can be built and used while nothing
        // is receiving; the records are then simply lost.
        DefaultMonitoring::DefaultMonitoring(const std::string& in_clientId, std::uint16_t in_port) :
            m_udp(true, 8192, 8192, true), m_clientId(in_clientId), m_port(in_port)
        {
            m_udp.ConnectToLocalHost(m_port);
        }

        // The caller receives a heap object as an opaque pointer and has to pass it to the other
        // hooks and finally to OnFinish, which deletes it. A call that never reaches OnFinish
        // leaks its context.
        void* DefaultMonitoring::OnRequestStarted(const std::string& in_serviceName, const std::string& in_requestName,
                                                  const std::shared_ptr<const Http::HttpRequest>&) const
        {
            KIV_LOG_STREAM(LogLevel::Debug, kTag,
                           "OnRequestStart Service: " << in_serviceName << "Request: " << in_requestName);
            DefaultContext* context = new DefaultContext();
            context->apiCallStartTime = Utils::DateTime::Now();
            // The first attempt starts together with the call, so both records carry the same
            // timestamp; a retry later moves only the attempt time.
            context->attemptStartTime = context->apiCallStartTime;
            return context;
        }

        // Success and failure share one path, because the outcome itself says which keys have to
        // be written.
        void DefaultMonitoring::OnRequestSucceeded(const std::string& in_serviceName, const std::string& in_requestName,
                                                   const std::shared_ptr<const Http::HttpRequest>& in_request,
                                                   const Client::HttpResponseOutcome& in_outcome,
                                                   const CoreMetricsCollection& in_metrics, void* in_context) const
        {
            KIV_LOG_STREAM(LogLevel::Debug, kTag,
                           "OnRequestSucceeded Service: " << in_serviceName << "Request: " << in_requestName);
            CollectAndSendAttemptData(in_serviceName, in_requestName, in_request, in_outcome, in_metrics, in_context);
        }

        // Sends a record for this attempt even if a retry follows. Whether the call as a whole
        // failed is only settled in OnFinish, from the last attempt.
        void DefaultMonitoring::OnRequestFailed(const std::string& in_serviceName, const std::string& in_requestName,
                                                const std::shared_ptr<const Http::HttpRequest>& in_request,
                                                const Client::HttpResponseOutcome& in_outcome,
                                                const CoreMetricsCollection& in_metrics, void* in_context) const
        {
            KIV_LOG_STREAM(LogLevel::Debug, kTag,
                           "OnRequestFailed Service: " << in_serviceName << "Request: " << in_requestName);
            CollectAndSendAttemptData(in_serviceName, in_requestName, in_request, in_outcome, in_metrics, in_context);
        }

        // Has to be called after the failed attempt has been reported and before the next one
        // begins: it overwrites the attempt start time, from which the latency of the attempt is
        // computed.
        void DefaultMonitoring::OnRequestRetry(const std::string& in_serviceName, const std::string& in_requestName,
                                               const std::shared_ptr<const Http::HttpRequest>&, void* in_context) const
        {
            DefaultContext* context = static_cast<DefaultContext*>(in_context);
            context->retryCount++;
            context->attemptStartTime = Utils::DateTime::Now();
            KIV_LOG_STREAM(LogLevel::Debug, kTag,
                           "OnRequestRetry Service: " << in_serviceName << "Request: " << in_requestName
                                                      << " RetryCnt:" << context->retryCount);
        }

        // Sends the summary of the call and ends the life of its context, so it must be the last
        // hook and run once per context.
        void DefaultMonitoring::OnFinish(const std::string& in_serviceName, const std::string& in_requestName,
                                         const std::shared_ptr<const Http::HttpRequest>& in_request,
                                         void* in_context) const
        {
            KIV_LOG_STREAM(LogLevel::Debug, kTag,
                           "OnRequestFinish Service: " << in_serviceName << "Request: " << in_requestName);
            // Taking ownership first means the context is freed on every way out, including an
            // exception while the record is built. The caller's pointer is invalid afterwards.
            std::unique_ptr<DefaultContext> context(static_cast<DefaultContext*>(in_context));
            Utils::Json::JsonValue json;
            FillRequiredFieldsToJson(json, "ApiCall", in_serviceName, in_requestName, m_clientId,
                                     context->apiCallStartTime,
                                     in_request ? in_request->GetHeaderValue("user-agent") : std::string());
            // Two retries give an AttemptCount of 3. The latency runs from the start of the call,
            // so it includes the waits between attempts. MaxRetriesExceeded is 1 only if the last
            // attempt failed with an error that could have been retried: a call that recovered on
            // its third attempt gives 0, and so does one stopped by an error not worth retrying.
            json.WithInt64("AttemptCount", context->retryCount + 1)
                .WithInt64("Latency", Utils::DateTime::Now() - context->apiCallStartTime)
                .WithInt64("MaxRetriesExceeded", !context->lastAttemptSucceeded && context->lastErrorRetryable ? 1 : 0);
            if (in_request && !in_request->GetSigningRegion().empty())
            {
                json.WithString("Region", in_request->GetSigningRegion());
            }
            // A call that ended before any attempt reported has no outcome, and its record goes
            // out without the "Final" keys.
            if (context->outcome)
            {
                FillErrorKeys(json, *context->outcome, "Final");
            }
            const std::string text = Utils::Json::JsonView(json).WriteCompact();
            // The record is sent as raw bytes without a terminating zero, since the length goes
            // along with it.
            m_udp.SendDataToLocalHost(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), m_port);
            KIV_LOG_STREAM(LogLevel::Debug, kTag,
                           "Send API Metrics: \n"
                               << Utils::Json::JsonView(json).WriteReadable());
        }

        // Updates the context first, so that OnFinish sees the last attempt, then builds and sends
        // the record for this one. A null request is tolerated: the user agent and host become
        // empty, and the region and access key are left out.
        void DefaultMonitoring::CollectAndSendAttemptData(const std::string& in_serviceName,
                                                          const std::string& in_requestName,
                                                          const std::shared_ptr<const Http::HttpRequest>& in_request,
                                                          const Client::HttpResponseOutcome& in_outcome,
                                                          const CoreMetricsCollection& in_metrics,
                                                          void* in_context) const
        {
            DefaultContext* context = static_cast<DefaultContext*>(in_context);
            context->lastAttemptSucceeded = in_outcome.IsSuccess();
            // GetError is asked only when the attempt failed; a success resets the flag that an
            // earlier failed attempt may have set.
            context->lastErrorRetryable = !in_outcome.IsSuccess() && in_outcome.GetError().ShouldRetry();
            context->outcome = &in_outcome;

            Utils::Json::JsonValue json;
            FillRequiredFieldsToJson(json, "ApiCallAttempt", in_serviceName, in_requestName, m_clientId,
                                     context->attemptStartTime,
                                     in_request ? in_request->GetHeaderValue("user-agent") : std::string());
            json.WithString("Fqdn", in_request ? in_request->GetUri().GetAuthority() : std::string());
            // Measured from the start of this attempt, which OnRequestRetry resets, so earlier
            // attempts and the waits between them don't count.
            json.WithInt64("AttemptLatency", Utils::DateTime::Now() - context->attemptStartTime);
            // The session token is a secret: it never leaves the process.
            if (in_request && !in_request->GetSigningRegion().empty())
            {
                json.WithString("Region", in_request->GetSigningRegion());
            }
            if (in_request && !in_request->GetSigningAccessKey().empty())
            {
                json.WithString("AccessKey", in_request->GetSigningAccessKey());
            }
            // A failed attempt has no result to ask, so its headers come from the error. Both
            // kinds of outcome can carry request ids.
            const Http::HeaderValueCollection headers = in_outcome.IsSuccess() && in_outcome.GetResult()
                                                            ? in_outcome.GetResult()->GetHeaders()
                                                            : in_outcome.GetError().GetResponseHeaders();
            // Pairs each response header with its key in the record. Only headers that are present
            // get a key, so a record can hold none of them or several.
            const struct
            {
                const char* header;
                const char* key;
            } requestIds[] = {{"x-vqrn-requestid", "XVqrnRequestId"},
                              {"x-vqr-request-id", "XVqrRequestId"},
                              {"x-vqr-id-2", "XVqrId2"}};
            for (const auto& id : requestIds)
            {
                if (headers.count(id.header))
                {
                    json.WithString(id.key, HeaderOf(headers, id.header));
                }
            }
            // A success without a response has no status to read, so -1 marks it, a value no HTTP
            // status can have.
            if (in_outcome.IsSuccess() && !in_outcome.GetResult())
            {
                json.WithInt64("HttpStatusCode", -1);
            }
            else
            {
                FillErrorKeys(json, in_outcome, "");
            }
            // Acts as a filter: a metric in the collection whose type is not listed here is not
            // sent.
            for (HttpClientMetricsType type :
                 {HttpClientMetricsType::AcquireConnectionLatency, HttpClientMetricsType::ConnectionReused,
                  HttpClientMetricsType::ConnectLatency, HttpClientMetricsType::DestinationIp,
                  HttpClientMetricsType::DnsLatency, HttpClientMetricsType::RequestLatency,
                  HttpClientMetricsType::SslLatency, HttpClientMetricsType::TcpLatency})
            {
                ExportHttpMetricsToJson(json, in_metrics, type);
            }
            const std::string text = Utils::Json::JsonView(json).WriteCompact();
            m_udp.SendDataToLocalHost(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), m_port);
            KIV_LOG_STREAM(LogLevel::Debug, kTag,
                           "Send Attempt Metrics: \n"
                               << Utils::Json::JsonView(json).WriteReadable());
        }

        // Resolves three settings independently, each starting from its default, then overridden
        // by the profiles and last by the environment. For example, with csm_port=31001 in a
        // profile and only KIV_CSM_ENABLED=true in the environment, the monitor is enabled and
        // sends to 31001.
        std::unique_ptr<MonitoringInterface> DefaultMonitoringFactory::CreateMonitoringInstance() const
        {
            bool enabled = DEFAULT_MONITORING_ENABLE;
            std::string clientId;
            std::uint16_t port = DEFAULT_MONITORING_PORT;

            const std::string home = FileSystem::GetHomeDirectory();
            // Without a home directory there is no path to build, so the profile step is skipped
            // and only the defaults and the environment count.
            if (!home.empty())
            {
                // Nothing is put between the home path and the directory name, so one of them has
                // to bring the separator.
                Config::KIVConfigFileProfileConfigLoader loader(
                    home + Config::PROFILE_DIRECTORY + "/" + Config::CONFIG_FILENAME, true);
                if (loader.Load())
                {
                    // Every profile is visited, not a selected one. If several set the same key,
                    // the last non-empty value in iteration order wins, and the three settings may
                    // come from different profiles.
                    for (const auto& entry : loader.GetProfiles())
                    {
                        const Config::Profile& profile = entry.second;
                        std::string value = profile.GetValue(DefaultMonitoring::DEFAULT_CSM_CONFIG_ENABLED);
                        if (!value.empty())
                        {
                            // Only "true", in any letter case, turns monitoring on. Any other
                            // non-empty text, such as "1" or "yes", turns it off, even if an
                            // earlier profile had enabled it.
                            enabled = Utils::StringUtils::CaselessCompare(value.c_str(), "true");
                            KIV_LOG_STREAM(LogLevel::Debug, kTag,
                                           "Resolved csm_enabled from profile_config to be " << (enabled ? 1 : 0));
                        }
                        value = profile.GetValue(DefaultMonitoring::DEFAULT_CSM_CONFIG_CLIENT_ID);
                        if (!value.empty())
                        {
                            clientId = value;
                            KIV_LOG_STREAM(LogLevel::Debug, kTag,
                                           "Resolved csm_client_id from profile_config to be " << clientId);
                        }
                        value = profile.GetValue(DefaultMonitoring::DEFAULT_CSM_CONFIG_PORT);
                        if (!value.empty())
                        {
                            port = static_cast<std::uint16_t>(Utils::StringUtils::ConvertToInt32(value.c_str()));
                            KIV_LOG_STREAM(LogLevel::Debug, kTag,
                                           "Resolved csm_port from profile_config to be " << port);
                        }
                    }
                }
            }

            // Runs after the profiles so that the environment has the last word:
            // KIV_CSM_ENABLED=false switches off what a profile turned on. An empty value changes
            // nothing, here and for the two variables below.
            std::string value = Environment::GetEnv(DefaultMonitoring::DEFAULT_CSM_ENVIRONMENT_VAR_ENABLED);
            if (!value.empty())
            {
                enabled = Utils::StringUtils::CaselessCompare(value.c_str(), "true");
                KIV_LOG_STREAM(LogLevel::Debug, kTag,
                               "Resolved KIV_CSM_ENABLED from Environment variable to be " << (enabled ? 1 : 0));
            }
            value = Environment::GetEnv(DefaultMonitoring::DEFAULT_CSM_ENVIRONMENT_VAR_CLIENT_ID);
            if (!value.empty())
            {
                clientId = value;
                KIV_LOG_STREAM(LogLevel::Debug, kTag,
                               "Resolved KIV_CSM_CLIENT_ID from Environment variable to be " << clientId);
            }
            value = Environment::GetEnv(DefaultMonitoring::DEFAULT_CSM_ENVIRONMENT_VAR_PORT);
            if (!value.empty())
            {
                port = static_cast<std::uint16_t>(Utils::StringUtils::ConvertToInt32(value.c_str()));
                KIV_LOG_STREAM(LogLevel::Debug, kTag, "Resolved KIV_CSM_PORT from Environment variable to be " << port);
            }
            // Null is the normal answer when monitoring is off, so the caller has to check for it
            // before using the monitor.
            if (!enabled)
            {
                return nullptr;
            }
            return std::unique_ptr<MonitoringInterface>(new DefaultMonitoring(clientId, port));
        }
    }
}
