#ifndef KIV_CLOUDCLIENT_CORE_MONITORING_MONITORINGINTERFACE_H
#define KIV_CLOUDCLIENT_CORE_MONITORING_MONITORINGINTERFACE_H

// The seam through which the request road reports every call to the
// process's monitors: start, each attempt, each retry, the end.

#include "CloudClient/core/client/Outcomes.h"
#include "CloudClient/core/http/HttpRequest.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kiv
{
    namespace Monitoring
    {
        /// The HTTP client's timings of one attempt, by metric name.
        struct CoreMetricsCollection
        {
            std::map<std::string, std::int64_t> httpClientMetrics;
        };

        class MonitoringInterface
        {
        public:
            virtual ~MonitoringInterface() = default;
            /// A context of the monitor's own, handed back to every later hook of the call.
            virtual void* OnRequestStarted(const std::string& in_serviceName, const std::string& in_requestName,
                                           const std::shared_ptr<const Http::HttpRequest>& in_request) const = 0;
            virtual void OnRequestSucceeded(const std::string& in_serviceName, const std::string& in_requestName,
                                            const std::shared_ptr<const Http::HttpRequest>& in_request,
                                            const Client::HttpResponseOutcome& in_outcome,
                                            const CoreMetricsCollection& in_metrics, void* in_context) const = 0;
            virtual void OnRequestFailed(const std::string& in_serviceName, const std::string& in_requestName,
                                         const std::shared_ptr<const Http::HttpRequest>& in_request,
                                         const Client::HttpResponseOutcome& in_outcome,
                                         const CoreMetricsCollection& in_metrics, void* in_context) const = 0;
            virtual void OnRequestRetry(const std::string& in_serviceName, const std::string& in_requestName,
                                        const std::shared_ptr<const Http::HttpRequest>& in_request,
                                        void* in_context) const = 0;
            virtual void OnFinish(const std::string& in_serviceName, const std::string& in_requestName,
                                  const std::shared_ptr<const Http::HttpRequest>& in_request,
                                  void* in_context) const = 0;
        };

        class MonitoringFactory
        {
        public:
            virtual ~MonitoringFactory() = default;
            /// A new monitor, or null when this factory has none to give.
            virtual std::unique_ptr<MonitoringInterface> CreateMonitoringInstance() const = 0;
        };

        using MonitoringFactoryCreateFunction = std::function<std::unique_ptr<MonitoringFactory>()>;

        /// Builds the process's monitor list once: the supplied factories'
        /// monitors in order, then the default monitor when it is enabled.
        /// Does nothing when the list exists.
        void InitMonitoring(const std::vector<MonitoringFactoryCreateFunction>& in_factoryCreateFunctions);
        /// Destroys the monitors from the last to the first and removes the list.
        void CleanupMonitoring();
        /// Whether the list exists (between start-up and shut-down).
        bool IsMonitoringInitialized();

        /// The hooks of the road, called on every monitor in list order; the
        /// contexts stand in the same order.
        std::vector<void*> OnRequestStarted(const std::string& in_serviceName, const std::string& in_requestName,
                                            const std::shared_ptr<const Http::HttpRequest>& in_request);
        void OnRequestSucceeded(const std::string& in_serviceName, const std::string& in_requestName,
                                const std::shared_ptr<const Http::HttpRequest>& in_request,
                                const Client::HttpResponseOutcome& in_outcome, const CoreMetricsCollection& in_metrics,
                                const std::vector<void*>& in_contexts);
        void OnRequestFailed(const std::string& in_serviceName, const std::string& in_requestName,
                             const std::shared_ptr<const Http::HttpRequest>& in_request,
                             const Client::HttpResponseOutcome& in_outcome, const CoreMetricsCollection& in_metrics,
                             const std::vector<void*>& in_contexts);
        void OnRequestRetry(const std::string& in_serviceName, const std::string& in_requestName,
                            const std::shared_ptr<const Http::HttpRequest>& in_request,
                            const std::vector<void*>& in_contexts);
        void OnFinish(const std::string& in_serviceName, const std::string& in_requestName,
                      const std::shared_ptr<const Http::HttpRequest>& in_request,
                      const std::vector<void*>& in_contexts);
    }
}

#endif
