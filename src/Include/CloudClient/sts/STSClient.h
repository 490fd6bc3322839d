/*
 * Gives callers a typed client in which the synchronous form of an operation does the work and the
 * handler form wraps it. STSOperation turns a request and result pair into the outcome, future and
 * handler types that the operation's three methods share. A handler call goes through SubmitAsync,
 * which gives m_tasks a lambda that runs the synchronous form and then passes its outcome to the
 * handler. Submitted tasks hold a plain pointer to the client and read its endpoint members, so
 * the client has to outlive them, and its destruction waits for them.
 */
#ifndef KIV_CLOUDCLIENT_STS_STSCLIENT_H
#define KIV_CLOUDCLIENT_STS_STSCLIENT_H

// The security-token service client: seven operations, each synchronous,
// as a future (Callable) and with a handler (Async). A future always becomes
// ready and a handler is called exactly once (with a failed outcome when no
// executor runs the task; an empty handler sends nothing).

#include "CloudClient/core/client/KIVClient.h"
#include "CloudClient/core/client/OperationTasks.h"
#include "CloudClient/core/utils/Outcome.h"
#include "CloudClient/sts/STSErrors.h"
#include "CloudClient/sts/model/AssumeRoleRequest.h"
#include "CloudClient/sts/model/AssumeRoleResult.h"
#include "CloudClient/sts/model/AssumeRoleWithSAMLRequest.h"
#include "CloudClient/sts/model/AssumeRoleWithSAMLResult.h"
#include "CloudClient/sts/model/AssumeRoleWithWebIdentityRequest.h"
#include "CloudClient/sts/model/AssumeRoleWithWebIdentityResult.h"
#include "CloudClient/sts/model/DecodeAuthorizationMessageRequest.h"
#include "CloudClient/sts/model/DecodeAuthorizationMessageResult.h"
#include "CloudClient/sts/model/GetCallerIdentityRequest.h"
#include "CloudClient/sts/model/GetCallerIdentityResult.h"
#include "CloudClient/sts/model/GetFederationTokenRequest.h"
#include "CloudClient/sts/model/GetFederationTokenResult.h"
#include "CloudClient/sts/model/GetSessionTokenRequest.h"
#include "CloudClient/sts/model/GetSessionTokenResult.h"

#include <functional>
#include <future>
#include <memory>
#include <string>

namespace Kiv
{
    namespace STS
    {
        // Declared ahead of the class because the Handler type below takes a const STSClient*; a
        // pointer needs no complete type, while the class itself needs the outcome and handler
        // types first.
        class STSClient;

        /// The outcome, future and handler types of one operation.
        template <typename Request, typename Result>
        struct STSOperation
        {
            using Outcome = Utils::Outcome<Result, Client::KIVError<STSErrors>>;
            using OutcomeCallable = std::future<Outcome>;
            using Handler = std::function<void(const STSClient*, const Request&, const Outcome&,
                                               const std::shared_ptr<const Client::AsyncCallerContext>&)>;
        };

        using AssumeRoleOperation = STSOperation<Model::AssumeRoleRequest, Model::AssumeRoleResult>;
        using AssumeRoleWithSAMLOperation =
            STSOperation<Model::AssumeRoleWithSAMLRequest, Model::AssumeRoleWithSAMLResult>;
        using AssumeRoleWithWebIdentityOperation =
            STSOperation<Model::AssumeRoleWithWebIdentityRequest, Model::AssumeRoleWithWebIdentityResult>;
        using DecodeAuthorizationMessageOperation =
            STSOperation<Model::DecodeAuthorizationMessageRequest, Model::DecodeAuthorizationMessageResult>;
        using GetCallerIdentityOperation =
            STSOperation<Model::GetCallerIdentityRequest, Model::GetCallerIdentityResult>;
        using GetFederationTokenOperation =
            STSOperation<Model::GetFederationTokenRequest, Model::GetFederationTokenResult>;
        using GetSessionTokenOperation = STSOperation<Model::GetSessionTokenRequest, Model::GetSessionTokenResult>;

        using AssumeRoleOutcome = AssumeRoleOperation::Outcome;
        using AssumeRoleWithSAMLOutcome = AssumeRoleWithSAMLOperation::Outcome;
        using AssumeRoleWithWebIdentityOutcome = AssumeRoleWithWebIdentityOperation::Outcome;
        using DecodeAuthorizationMessageOutcome = DecodeAuthorizationMessageOperation::Outcome;
        using GetCallerIdentityOutcome = GetCallerIdentityOperation::Outcome;
        using GetFederationTokenOutcome = GetFederationTokenOperation::Outcome;
        using GetSessionTokenOutcome = GetSessionTokenOperation::Outcome;

        namespace STSEndpoint
        {
            // The extern matters: a const at namespace scope otherwise has internal linkage and
            // would need its value here, in each source file that includes this header.
            extern const std::int32_t CN_NORTH_HASH;
            extern const std::int32_t CN_NORTHWEST_1_HASH;
            /// "sts." [+ "dualstack."] + region + "." + the platform's domain
            /// [+ its China suffix].
            std::string ForRegion(const std::string& in_regionName, bool in_useDualStack = false);
        }

        // The operations are const and virtual. A subclass that overrides only a synchronous form
        // changes the matching Async form too, because SubmitAsync calls the operation through a
        // pointer to a virtual member. Such a subclass must also call WaitForOutstandingTasks() in
        // its destructor: by the time this class's destructor waits, the subclass part is already
        // gone.
        class STSClient : public Client::KIVXMLClient
        {
        public:
            /// An invalid region, or an endpoint that is not https (plain
            /// http only to loopback behind the configuration's test
            /// switch), fails every operation without sending anything.
            STSClient(const std::shared_ptr<Auth::KIVCredentialsProvider>& in_credentialsProvider,
                      const Client::ClientConfiguration& in_configuration = Client::ClientConfiguration());
            /// Waits until every task submitted by the Callable and Async forms has
            /// finished (its handler included): they use this object.
            ~STSClient() override;

            const char* GetServiceClientName() const override { return "STS"; }
            // Not const, unlike the operations. The endpoint is a plain string and this class
            // declares no mutex to guard it, so change it only while no operation or submitted
            // task is running.
            void OverrideEndpoint(const std::string& in_endpoint);
            // Returns a reference into the client, not a copy: it ends with the client and shows
            // the new value after the endpoint changes. Copy the string to keep it.
            const std::string& GetEndpoint() const { return m_uri; }

            // Blocks the calling thread until the outcome is known. Failure comes back in the
            // outcome, so test IsSuccess() before reading the result; on failure GetResult() gives
            // just a default-constructed one.
            virtual AssumeRoleOutcome AssumeRole(const Model::AssumeRoleRequest& in_request) const;
            // The outcome can be taken from the future once: std::future::get() moves it out and
            // leaves the future invalid.
            virtual AssumeRoleOperation::OutcomeCallable
            AssumeRoleCallable(const Model::AssumeRoleRequest& in_request) const;
            // The handler receives this client, the task's copy of the request, the outcome and
            // in_context. The caller's request may therefore change or go once this returns. With
            // the default context the handler gets a null pointer and must check before using it.
            virtual void
            AssumeRoleAsync(const Model::AssumeRoleRequest& in_request, const AssumeRoleOperation::Handler& in_handler,
                            const std::shared_ptr<const Client::AsyncCallerContext>& in_context = nullptr) const;

            // This outcome is a distinct type from AssumeRoleOutcome, although both carry the same
            // error type: the result type is part of the template's arguments.
            virtual AssumeRoleWithSAMLOutcome
            AssumeRoleWithSAML(const Model::AssumeRoleWithSAMLRequest& in_request) const;
            virtual AssumeRoleWithSAMLOperation::OutcomeCallable
            AssumeRoleWithSAMLCallable(const Model::AssumeRoleWithSAMLRequest& in_request) const;
            // The default for in_context is taken from the static type at the call. An override
            // that declares another default will not have it used in calls made through an
            // STSClient reference.
            virtual void AssumeRoleWithSAMLAsync(
                const Model::AssumeRoleWithSAMLRequest& in_request,
                const AssumeRoleWithSAMLOperation::Handler& in_handler,
                const std::shared_ptr<const Client::AsyncCallerContext>& in_context = nullptr) const;

            // To avoid copying a large result, keep the outcome in a non-const variable and move
            // from GetResultWithOwnership().
            virtual AssumeRoleWithWebIdentityOutcome
            AssumeRoleWithWebIdentity(const Model::AssumeRoleWithWebIdentityRequest& in_request) const;
            virtual AssumeRoleWithWebIdentityOperation::OutcomeCallable
            AssumeRoleWithWebIdentityCallable(const Model::AssumeRoleWithWebIdentityRequest& in_request) const;
            // The handler is a std::function, so its target must be copyable: a lambda that
            // captures a std::unique_ptr by move does not compile here. Capture a std::shared_ptr
            // instead.
            virtual void AssumeRoleWithWebIdentityAsync(
                const Model::AssumeRoleWithWebIdentityRequest& in_request,
                const AssumeRoleWithWebIdentityOperation::Handler& in_handler,
                const std::shared_ptr<const Client::AsyncCallerContext>& in_context = nullptr) const;

            virtual DecodeAuthorizationMessageOutcome
            DecodeAuthorizationMessage(const Model::DecodeAuthorizationMessageRequest& in_request) const;
            virtual DecodeAuthorizationMessageOperation::OutcomeCallable
            DecodeAuthorizationMessageCallable(const Model::DecodeAuthorizationMessageRequest& in_request) const;
            virtual void DecodeAuthorizationMessageAsync(
                const Model::DecodeAuthorizationMessageRequest& in_request,
                const DecodeAuthorizationMessageOperation::Handler& in_handler,
                const std::shared_ptr<const Client::AsyncCallerContext>& in_context = nullptr) const;

            // The request has no default argument, so a caller with nothing to set still passes a
            // default-constructed one.
            virtual GetCallerIdentityOutcome GetCallerIdentity(const Model::GetCallerIdentityRequest& in_request) const;
            virtual GetCallerIdentityOperation::OutcomeCallable
            GetCallerIdentityCallable(const Model::GetCallerIdentityRequest& in_request) const;
            // The context is shared and const: the handler can read it and extend its life by
            // copying the pointer, but cannot change it through that pointer.
            virtual void
            GetCallerIdentityAsync(const Model::GetCallerIdentityRequest& in_request,
                                   const GetCallerIdentityOperation::Handler& in_handler,
                                   const std::shared_ptr<const Client::AsyncCallerContext>& in_context = nullptr) const;

            virtual GetFederationTokenOutcome
            GetFederationToken(const Model::GetFederationTokenRequest& in_request) const;
            virtual GetFederationTokenOperation::OutcomeCallable
            GetFederationTokenCallable(const Model::GetFederationTokenRequest& in_request) const;
            // To tell several calls that share one handler apart, give them different contexts, or
            // look at the request the handler receives.
            virtual void GetFederationTokenAsync(
                const Model::GetFederationTokenRequest& in_request,
                const GetFederationTokenOperation::Handler& in_handler,
                const std::shared_ptr<const Client::AsyncCallerContext>& in_context = nullptr) const;

            virtual GetSessionTokenOutcome GetSessionToken(const Model::GetSessionTokenRequest& in_request) const;
            virtual GetSessionTokenOperation::OutcomeCallable
            GetSessionTokenCallable(const Model::GetSessionTokenRequest& in_request) const;
            virtual void
            GetSessionTokenAsync(const Model::GetSessionTokenRequest& in_request,
                                 const GetSessionTokenOperation::Handler& in_handler,
                                 const std::shared_ptr<const Client::AsyncCallerContext>& in_context = nullptr) const;

        protected:
            /// A client that overrides operations calls this first in its own destructor,
            /// so that no task reaches an override of a part already destroyed.
            void WaitForOutstandingTasks() const { m_tasks.WaitForAll(); }

        private:
            /// The frame of every synchronous form: URI, road, result or error.
            template <typename Result>
            Utils::Outcome<Result, Client::KIVError<STSErrors>> Invoke(const STSRequest& in_request) const;

            /// The Async frame: the synchronous form on a copy, through the virtual slot, then
            /// the handler; the handler with a failed outcome when no executor runs it.
            template <typename Request, typename Outcome, typename Handler>
            void SubmitAsync(Outcome (STSClient::*in_operation)(const Request&) const, const Request& in_request,
                             const Handler& in_handler,
                             const std::shared_ptr<const Client::AsyncCallerContext>& in_context) const
            {
                // Request and Outcome are deduced from the member pointer: passing
                // &STSClient::AssumeRole makes them AssumeRoleRequest and AssumeRoleOutcome.
                // Outcome is spelled out here because the lambda returns nothing and its signature
                // does not show it. The request, handler and context travel beside the lambda and
                // return as its parameters, so it captures only the client pointer and the member
                // pointer, both by value. No reference to the caller's arguments is captured,
                // which could dangle once the caller returns.
                m_tasks.Async<Outcome>(
                    this,
                    [this, in_operation](const Request& in_copy, const Handler& in_copiedHandler,
                                         const std::shared_ptr<const Client::AsyncCallerContext>& in_copiedContext)
                    {
                        // Calling a virtual function through a member pointer dispatches on the
                        // object's real type, so a subclass's override runs here and not this
                        // class's version.
                        const Outcome outcome = (this->*in_operation)(in_copy);
                        // The request and outcome are passed by reference and end with this task,
                        // so a handler copies whatever it wants to keep. It must not destroy the
                        // client: the destructor waits for running handlers, this one included.
                        in_copiedHandler(this, in_copy, outcome, in_copiedContext);
                    },
                    in_request, in_handler, in_context);
            }

            // The string GetEndpoint() hands out by reference.
            std::string m_uri;
            std::string m_scheme;
            std::string m_region;
            // Has no default initialiser, so a constructor must set it before it is read.
            bool m_allowHttpToLoopback;
            // A constructor cannot return an outcome, so a refused region or endpoint has to be
            // remembered in the object for the operations to report later.
            std::string m_endpointError;
            // Last: it waits for the tasks before the members above go.
            Client::OperationTasks m_tasks;
        };
    }
}

#endif
