/*
 * Keeps one process-wide list of monitors and passes the events of a request on to them.
 * InitMonitoring builds the list from factories, and CleanupMonitoring or the end of the process
 * destroys it. OnRequestStarted collects one context pointer per monitor; the caller keeps that
 * vector and hands it back with the later events, where EachMonitor pairs monitor and context by
 * position. The list has no lock, so start-up and shut-down must not overlap with requests, and
 * the list must stay the same from a request's start to its finish.
 */
#include "CloudClient/core/monitoring/MonitoringInterface.h"

#include "CloudClient/core/monitoring/DefaultMonitoring.h"

namespace Kiv
{
    namespace Monitoring
    {
        namespace
        {
            using MonitorList = std::vector<std::unique_ptr<MonitoringInterface>>;

            // Written by start-up and shut-down only, read by the road in between.
            MonitorList* s_monitors = nullptr;

            // May be called repeatedly: the pointer is reset at the end, so a second call, such as
            // the one at process exit after CleanupMonitoring, returns at once.
            void DestroyMonitors()
            {
                if (!s_monitors)
                {
                    return;
                }
                // Taking monitors off the back destroys them in the reverse order of their
                // creation, so the default monitor, added last, goes first. The vector's own
                // destructor promises no such order.
                while (!s_monitors->empty())
                {
                    s_monitors->pop_back();
                }
                delete s_monitors;
                s_monitors = nullptr;
            }

            // A list still there when the process ends goes the same way.
            struct ExitCleanup
            {
                // The list is held by a plain pointer, which has no destructor of its own, so it
                // can still be read when this runs during static destruction.
                ~ExitCleanup() { DestroyMonitors(); }
            } s_exitCleanup;
        }

        void InitMonitoring(const std::vector<MonitoringFactoryCreateFunction>& in_factoryCreateFunctions)
        {
            // A second call without a CleanupMonitoring in between changes nothing, and its
            // factories are not even called.
            if (s_monitors)
            {
                return;
            }
            s_monitors = new MonitorList();
            for (const MonitoringFactoryCreateFunction& create : in_factoryCreateFunctions)
            {
                // The factory is destroyed at the end of this round while its monitor lives on in
                // the list, so a monitor must not keep a reference to its factory. An empty create
                // function counts as a factory that returned null.
                std::unique_ptr<MonitoringFactory> factory = create ? create() : nullptr;
                if (!factory)
                {
                    continue;
                }
                std::unique_ptr<MonitoringInterface> monitor = factory->CreateMonitoringInstance();
                // Null monitors are left out, which lets the loops below dereference entries
                // without a test. Two factories of which one yields nothing give a list of two:
                // one monitor plus the default one.
                if (monitor)
                {
                    s_monitors->push_back(std::move(monitor));
                }
            }
            // Added whatever the factories returned, and after them, so it is the last to receive
            // each event.
            std::unique_ptr<MonitoringInterface> defaultMonitor = DefaultMonitoringFactory().CreateMonitoringInstance();
            if (defaultMonitor)
            {
                s_monitors->push_back(std::move(defaultMonitor));
            }
        }

        void CleanupMonitoring()
        {
            DestroyMonitors();
        }

        bool IsMonitoringInitialized()
        {
            // True from the start of InitMonitoring, even if the list ends up with no entries.
            return s_monitors != nullptr;
        }

        // Each monitor with the context it gave when the request started.
        template <class TCall>
        void EachMonitor(const std::vector<void*>& in_contexts, TCall&& in_call)
        {
            if (!s_monitors)
            {
                return;
            }
            // Stops at the shorter of the two lists. A request that started before the list
            // existed has an empty vector, so none of its later events reach a monitor, rather
            // than arriving with a context that was never made.
            for (std::size_t i = 0; i < s_monitors->size() && i < in_contexts.size(); ++i)
            {
                in_call(*(*s_monitors)[i], in_contexts[i]);
            }
        }

        // The road may run outside start-up in tests of its own; no list, no monitor.
        std::vector<void*> OnRequestStarted(const std::string& in_serviceName, const std::string& in_requestName,
                                            const std::shared_ptr<const Http::HttpRequest>& in_request)
        {
            std::vector<void*> contexts;
            if (!s_monitors)
            {
                return contexts;
            }
            contexts.reserve(s_monitors->size());
            for (const auto& monitor : *s_monitors)
            {
                // A null context is stored too; skipping it would shift the later ones onto the
                // wrong monitors.
                contexts.push_back(monitor->OnRequestStarted(in_serviceName, in_requestName, in_request));
            }
            return contexts;
        }

        void OnRequestSucceeded(const std::string& in_serviceName, const std::string& in_requestName,
                                const std::shared_ptr<const Http::HttpRequest>& in_request,
                                const Client::HttpResponseOutcome& in_outcome, const CoreMetricsCollection& in_metrics,
                                const std::vector<void*>& in_contexts)
        {
            EachMonitor(in_contexts,
                        [&](MonitoringInterface& io_monitor, void* in_context) {
                            io_monitor.OnRequestSucceeded(in_serviceName, in_requestName, in_request, in_outcome,
                                                          in_metrics, in_context);
                        });
        }

        void OnRequestFailed(const std::string& in_serviceName, const std::string& in_requestName,
                             const std::shared_ptr<const Http::HttpRequest>& in_request,
                             const Client::HttpResponseOutcome& in_outcome, const CoreMetricsCollection& in_metrics,
                             const std::vector<void*>& in_contexts)
        {
            EachMonitor(in_contexts,
                        [&](MonitoringInterface& io_monitor, void* in_context) {
                            io_monitor.OnRequestFailed(in_serviceName, in_requestName, in_request, in_outcome,
                                                       in_metrics, in_context);
                        });
        }

        void OnRequestRetry(const std::string& in_serviceName, const std::string& in_requestName,
                            const std::shared_ptr<const Http::HttpRequest>& in_request,
                            const std::vector<void*>& in_contexts)
        {
            EachMonitor(in_contexts, [&](MonitoringInterface& io_monitor, void* in_context)
                        { io_monitor.OnRequestRetry(in_serviceName, in_requestName, in_request, in_context); });
        }

        void OnFinish(const std::string& in_serviceName, const std::string& in_requestName,
                      const std::shared_ptr<const Http::HttpRequest>& in_request, const std::vector<void*>& in_contexts)
        {
            EachMonitor(in_contexts, [&](MonitoringInterface& io_monitor, void* in_context)
                        { io_monitor.OnFinish(in_serviceName, in_requestName, in_request, in_context); });
        }
    }
}
