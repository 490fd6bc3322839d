/*
 * Implements the monitoring hooks by reporting over a UDP socket, and supplies the factory that
 * decides whether such a monitor exists at all. OnRequestStarted opens a call and returns a
 * context pointer, which the caller passes back to the later hooks until OnFinish. The hooks are
 * const and the object's fields hold only the socket, client id and port, so what belongs to a
 * single call has to travel in that context. Send results are not examined by the socket class, so
 * a lost datagram goes unnoticed.
 */
#ifndef KIV_CLOUDCLIENT_CORE_MONITORING_DEFAULTMONITORING_H
#define KIV_CLOUDCLIENT_CORE_MONITORING_DEFAULTMONITORING_H

// The built-in monitor: one JSON datagram per attempt and one per call, sent
// to a local agent on the loopback address. Off unless the config file or the
// environment turns it on. The session token and the secret key are never sent.

#include "CloudClient/core/monitoring/MonitoringInterface.h"
#include "CloudClient/core/net/SimpleUDP.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Kiv
{
    namespace Monitoring
    {
        class DefaultMonitoring : public MonitoringInterface
        {
        public:
            static const char DEFAULT_MONITORING_ALLOC_TAG[];
            static const int DEFAULT_MONITORING_VERSION;
            // The next three are names looked up in the config file; the three after them are
            // their environment counterparts.
            static const char DEFAULT_CSM_CONFIG_ENABLED[];
            static const char DEFAULT_CSM_CONFIG_CLIENT_ID[];
            static const char DEFAULT_CSM_CONFIG_PORT[];
            static const char DEFAULT_CSM_ENVIRONMENT_VAR_ENABLED[];
            static const char DEFAULT_CSM_ENVIRONMENT_VAR_CLIENT_ID[];
            static const char DEFAULT_CSM_ENVIRONMENT_VAR_PORT[];

            DefaultMonitoring(const std::string& in_clientId, std::uint16_t in_port);

            // The result is untyped, so it must go back only to this monitor and only for the same
            // call. With several monitors, each context sits at its monitor's position in the
            // list.
            void* OnRequestStarted(const std::string& in_serviceName, const std::string& in_requestName,
                                   const std::shared_ptr<const Http::HttpRequest>& in_request) const override;
            void OnRequestSucceeded(const std::string& in_serviceName, const std::string& in_requestName,
                                    const std::shared_ptr<const Http::HttpRequest>& in_request,
                                    const Client::HttpResponseOutcome& in_outcome,
                                    const CoreMetricsCollection& in_metrics, void* in_context) const override;
            void OnRequestFailed(const std::string& in_serviceName, const std::string& in_requestName,
                                 const std::shared_ptr<const Http::HttpRequest>& in_request,
                                 const Client::HttpResponseOutcome& in_outcome, const CoreMetricsCollection& in_metrics,
                                 void* in_context) const override;
            // Receives neither outcome nor metrics, so whatever it needs about earlier attempts
            // must come from the context.
            void OnRequestRetry(const std::string& in_serviceName, const std::string& in_requestName,
                                const std::shared_ptr<const Http::HttpRequest>& in_request,
                                void* in_context) const override;
            // The end of the call, and so the last hook to be given the context.
            void OnFinish(const std::string& in_serviceName, const std::string& in_requestName,
                          const std::shared_ptr<const Http::HttpRequest>& in_request, void* in_context) const override;

            const std::string& GetClientId() const { return m_clientId; }
            std::uint16_t GetPort() const { return m_port; }

        private:
            // Takes the same arguments as OnRequestSucceeded and OnRequestFailed, the two hooks
            // that carry an attempt's outcome.
            void CollectAndSendAttemptData(const std::string& in_serviceName, const std::string& in_requestName,
                                           const std::shared_ptr<const Http::HttpRequest>& in_request,
                                           const Client::HttpResponseOutcome& in_outcome,
                                           const CoreMetricsCollection& in_metrics, void* in_context) const;

            // SimpleUDP cannot be copied, so neither can this class. Members are initialised in
            // declaration order, which puts the socket before m_port; its initialiser must not
            // read that member.
            Net::SimpleUDP m_udp;
            std::string m_clientId;
            std::uint16_t m_port;
        };

        /// A DefaultMonitoring when "csm_enabled" (config file) or
        /// KIV_CSM_ENABLED (environment, which wins) says true; else null.
        class DefaultMonitoringFactory : public MonitoringFactory
        {
        public:
            // The caller owns the result and must test it for null, which is the normal answer
            // when monitoring is off.
            std::unique_ptr<MonitoringInterface> CreateMonitoringInstance() const override;
        };
    }
}

#endif
