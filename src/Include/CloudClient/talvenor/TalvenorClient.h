#ifndef KIV_CLOUDCLIENT_TALVENOR_TALVENORCLIENT_H
#define KIV_CLOUDCLIENT_TALVENOR_TALVENORCLIENT_H

// The warehouse's management API client: every operation of the service table
// (model/TalvenorOperations.h), each synchronous, as a future (Callable) and
// with a handler (Async).

#include "CloudClient/core/client/KIVClient.h"
#include "CloudClient/core/utils/Outcome.h"
#include "CloudClient/talvenor/TalvenorErrors.h"
#include "CloudClient/talvenor/TalvenorRequest.h"
#include "CloudClient/talvenor/model/TalvenorOperations.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace Kiv
{
    namespace Talvenor
    {
        class TalvenorClient;

        /// The outcome, future and handler types of one operation.
        template <typename Request, typename Result>
        struct TalvenorOperation
        {
            using Outcome = Utils::Outcome<Result, Client::KIVError<TalvenorErrors>>;
            using OutcomeCallable = std::future<Outcome>;
            using Handler = std::function<void(const TalvenorClient*, const Request&, const Outcome&,
                                               const std::shared_ptr<const Client::AsyncCallerContext>&)>;
        };

#define KIV_TALVENOR_OPERATION_TYPES(op, request, result)                                                              \
    using op##Operation = TalvenorOperation<request, result>;                                                          \
    using op##Outcome = op##Operation::Outcome;                                                                        \
    using op##OutcomeCallable = op##Operation::OutcomeCallable;                                                        \
    using op##ResponseReceivedHandler = op##Operation::Handler;
        KIV_TALVENOR_OPERATIONS(KIV_TALVENOR_OPERATION_TYPES)
#undef KIV_TALVENOR_OPERATION_TYPES

        namespace TalvenorEndpoint
        {
            /// "talvenor." [+ "dualstack."] + region + "." + the platform's domain
            /// [+ ".cn" for the two China regions]; no scheme, port or path.
            std::string ForRegion(const std::string& in_regionName, bool in_useDualStack = false);
        }

        class TalvenorClient : public Client::KIVXMLClient
        {
        public:
            /// An invalid region, or an endpoint that is not https (plain http only to
            /// loopback behind the configuration's test switch), fails every operation
            /// without sending anything.
            TalvenorClient(const std::shared_ptr<Auth::KIVCredentialsProvider>& in_credentialsProvider,
                           const Client::ClientConfiguration& in_configuration = Client::ClientConfiguration());
            /// Waits until every task submitted by the Callable and Async forms has
            /// finished (its handler included): they use this object.
            ~TalvenorClient() override;

            const char* GetServiceClientName() const override { return "Talvenor"; }
            /// Kept as given when it begins "http://" or "https://", else the configured
            /// scheme and "://" go in front. Not while operations run.
            void OverrideEndpoint(const std::string& in_endpoint);
            const std::string& GetEndpoint() const { return m_endpointUri; }

            // Per operation: the synchronous form; the Callable form, whose future always
            // becomes ready (a refused task gives a failed outcome); the Async form, which
            // calls its handler exactly once (on the caller's thread when the executor
            // refuses the task) and sends nothing for an empty handler; and the helper the
            // Async task runs. The task forms reach the synchronous form through the table
            // of virtual operations.
#define KIV_TALVENOR_DECLARE_OPERATION(op, request, result)                                                            \
    virtual op##Outcome op(const request& in_request) const;                                                           \
    virtual op##OutcomeCallable op##Callable(const request& in_request) const;                                         \
    virtual void op##Async(const request& in_request, const op##ResponseReceivedHandler& in_handler,                   \
                           const std::shared_ptr<const Client::AsyncCallerContext>& in_context = nullptr) const;       \
    void op##AsyncHelper(const request& in_request, const op##ResponseReceivedHandler& in_handler,                     \
                         const std::shared_ptr<const Client::AsyncCallerContext>& in_context) const;
            KIV_TALVENOR_OPERATIONS(KIV_TALVENOR_DECLARE_OPERATION)
#undef KIV_TALVENOR_DECLARE_OPERATION

        protected:
            /// A client that overrides operations calls this first in its own destructor,
            /// so that no task reaches an override of a part already destroyed.
            void WaitForOutstandingTasks() const;

        private:
            /// One task handed to the executor, counted until its function object goes.
            class TaskTicket;

            void init(const Client::ClientConfiguration& in_configuration);

            /// The frame of every synchronous form: URI, road, result or error.
            template <typename Result>
            Utils::Outcome<Result, Client::KIVError<TalvenorErrors>> Invoke(const TalvenorRequest& in_request) const;

            /// Hands a task to the executor, counted; false when none took it.
            bool Submit(std::function<void()> in_task) const;

            template <typename Outcome>
            static Outcome Refused()
            {
                return Outcome(Client::KIVError<TalvenorErrors>(TalvenorErrors::INTERNAL_FAILURE, "",
                                                                "No executor took the task; nothing was sent.", false));
            }

            /// The Callable frame: the synchronous form on a copy, through the virtual slot.
            template <typename Request, typename Outcome>
            std::future<Outcome> SubmitCallable(Outcome (TalvenorClient::*in_operation)(const Request&) const,
                                                const Request& in_request) const
            {
                struct Shared
                {
                    std::promise<Outcome> promise;
                    std::atomic<bool> delivered{false};
                    void Deliver(Outcome&& in_outcome)
                    {
                        if (!delivered.exchange(true))
                        {
                            promise.set_value(std::move(in_outcome));
                        }
                    }
                };
                auto shared = std::make_shared<Shared>();
                std::future<Outcome> future = shared->promise.get_future();
                if (!Submit(
                        [this, in_operation, in_request, shared]()
                        {
                            try
                            {
                                shared->Deliver((this->*in_operation)(in_request));
                            }
                            catch (...)
                            {
                                if (!shared->delivered.exchange(true))
                                {
                                    shared->promise.set_exception(std::current_exception());
                                }
                            }
                        }))
                {
                    shared->Deliver(Refused<Outcome>());
                }
                return future;
            }

            /// The Async frame: the helper on copies; the handler once, whatever happens.
            template <typename Outcome, typename Request, typename Handler>
            void SubmitAsync(void (TalvenorClient::*in_helper)(const Request&, const Handler&,
                                                               const std::shared_ptr<const Client::AsyncCallerContext>&)
                                 const,
                             const Request& in_request, const Handler& in_handler,
                             const std::shared_ptr<const Client::AsyncCallerContext>& in_context) const
            {
                if (!in_handler)
                {
                    return;
                }
                auto ran = std::make_shared<std::atomic<bool>>(false);
                if (!Submit(
                        [this, in_helper, in_request, in_handler, in_context, ran]()
                        {
                            if (!ran->exchange(true))
                            {
                                (this->*in_helper)(in_request, in_handler, in_context);
                            }
                        }) &&
                    !ran->exchange(true))
                {
                    in_handler(this, in_request, Refused<Outcome>(), in_context);
                }
            }

            std::string m_endpointUri;
            std::string m_schemeText;
            std::shared_ptr<Utils::Threading::Executor> m_executor;
            std::string m_region;
            bool m_allowHttpToLoopback;
            std::string m_endpointError;

            mutable std::mutex m_tasksLock;
            mutable std::condition_variable m_tasksDone;
            mutable std::size_t m_outstandingTasks = 0;
        };
    }
}

#endif
