#ifndef KIV_CLOUDCLIENT_CORE_CLIENT_OPERATIONTASKS_H
#define KIV_CLOUDCLIENT_CORE_CLIENT_OPERATIONTASKS_H

// The Callable and Async frame every service client shares: tasks on the
// configuration's executor that always deliver an outcome, counted so that the
// client can wait for them before it goes.

#include "CloudClient/core/client/KIVClient.h"
#include "CloudClient/core/client/KIVError.h"
#include "CloudClient/core/utils/Executor.h"
#include "CloudClient/core/utils/Outcome.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace Kiv
{
    namespace Client
    {
        template <typename Outcome>
        struct OutcomeErrors;

        template <typename Result, typename Errors>
        struct OutcomeErrors<Utils::Outcome<Result, KIVError<Errors>>>
        {
            using Type = Errors;
        };

        class OperationTasks
        {
        public:
            explicit OperationTasks(std::shared_ptr<Utils::Threading::Executor> in_executor);
            /// Waits for every task still counted.
            ~OperationTasks();
            OperationTasks(const OperationTasks&) = delete;
            OperationTasks& operator=(const OperationTasks&) = delete;

            /// Returns once no submitted task is left: each ran, or its executor let go of it.
            void WaitForAll() const;

            /// Runs in_run on the executor. When no executor runs it (there is none, it refuses
            /// the task, or drops it unrun) in_instead runs in its place: exactly one of the two
            /// runs, once. Nothing either throws leaves this frame.
            void RunOrInstead(std::function<void()> in_run, std::function<void()> in_instead) const;

            /// The failed outcome of a task no executor ran: nothing was sent.
            template <typename Outcome>
            static Outcome Refused()
            {
                using Errors = typename OutcomeErrors<Outcome>::Type;
                return Outcome(KIVError<Errors>(Errors::INTERNAL_FAILURE, "",
                                                "No executor took the task; nothing was sent.", false));
            }

            /// A future of in_operation on a copy of the request, called through the virtual
            /// slot; it always becomes ready.
            template <typename Client, typename Request, typename Outcome>
            std::future<Outcome> Callable(const Client* in_client,
                                          Outcome (Client::*in_operation)(const Request&) const,
                                          const Request& in_request) const
            {
                auto promise = std::make_shared<std::promise<Outcome>>();
                std::future<Outcome> future = promise->get_future();
                RunOrInstead(
                    [promise, in_client, in_operation, in_request]()
                    {
                        try
                        {
                            promise->set_value((in_client->*in_operation)(in_request));
                        }
                        catch (...)
                        {
                            promise->set_exception(std::current_exception());
                        }
                    },
                    [promise]() { promise->set_value(Refused<Outcome>()); });
                return future;
            }

            /// Calls in_run(request, handler, context) on copies on the executor, or the handler
            /// with the refused outcome in its place; an empty handler sends nothing.
            template <typename Outcome, typename Client, typename Request, typename Handler, typename Run>
            void Async(const Client* in_client, Run in_run, const Request& in_request, const Handler& in_handler,
                       const std::shared_ptr<const AsyncCallerContext>& in_context) const
            {
                if (!in_handler)
                {
                    return;
                }
                struct Job
                {
                    const Client* client;
                    Request request;
                    Handler handler;
                    std::shared_ptr<const AsyncCallerContext> context;
                    Run run;
                };
                auto job = std::make_shared<const Job>(Job{in_client, in_request, in_handler, in_context, in_run});
                RunOrInstead([job]() { job->run(job->request, job->handler, job->context); },
                             [job]() { job->handler(job->client, job->request, Refused<Outcome>(), job->context); });
            }

        private:
            class Ticket;
            class Once;

            std::shared_ptr<Utils::Threading::Executor> m_executor;
            mutable std::mutex m_lock;
            mutable std::condition_variable m_done;
            mutable std::size_t m_outstanding = 0;
        };
    }
}

#endif
