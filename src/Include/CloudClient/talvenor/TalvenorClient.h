#ifndef KIV_CLOUDCLIENT_TALVENOR_TALVENORCLIENT_H
#define KIV_CLOUDCLIENT_TALVENOR_TALVENORCLIENT_H

// The warehouse's management API client: every operation of the service table
// (model/TalvenorOperations.h), each synchronous, as a future (Callable) and
// with a handler (Async).

#include "CloudClient/core/client/KIVClient.h"
#include "CloudClient/core/client/OperationTasks.h"
#include "CloudClient/core/utils/Outcome.h"
#include "CloudClient/talvenor/TalvenorErrors.h"
#include "CloudClient/talvenor/TalvenorRequest.h"
#include "CloudClient/talvenor/model/TalvenorOperations.h"

#include <functional>
#include <future>
#include <memory>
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
            void WaitForOutstandingTasks() const
            {
                m_tasks.WaitForAll();
            }

        private:
            void init(const Client::ClientConfiguration& in_configuration);

            /// The frame of every synchronous form: URI, road, result or error.
            template <typename Result>
            Utils::Outcome<Result, Client::KIVError<TalvenorErrors>> Invoke(const TalvenorRequest& in_request) const;

            std::string m_endpointUri;
            std::string m_schemeText;
            std::string m_region;
            bool m_allowHttpToLoopback;
            std::string m_endpointError;
            // Last: it waits for the tasks before the members above go.
            Client::OperationTasks m_tasks;
        };
    }
}

#endif
