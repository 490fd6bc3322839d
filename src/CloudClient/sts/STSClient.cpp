/*
 * Sends the operations of the STS service as signed HTTP POSTs and turns the XML replies into
 * typed outcomes. The constructor, or a later OverrideEndpoint, settles the endpoint and keeps the
 * verdict of its check as text, and Invoke reads both for each operation. Every operation comes in
 * three forms: a blocking one that goes straight to Invoke, and a Callable and an Async form that
 * hand the blocking method to the task machinery. Queued work runs on the client itself, so the
 * destructor waits for it before any member goes away.
 */
#include "CloudClient/sts/STSClient.h"

#include "CloudClient/core/client/RegionalEndpoint.h"
#include "CloudClient/core/query/QueryProtocol.h"
#include "CloudClient/core/utils/HashingUtils.h"
#include "CloudClient/core/utils/Logging.h"

namespace Kiv
{
    namespace STS
    {
        const char STS_API_VERSION[] = "2011-06-15";

        namespace STSEndpoint
        {
            const std::int32_t CN_NORTH_HASH = Utils::HashingUtils::HashString("cn-north-1");
            const std::int32_t CN_NORTHWEST_1_HASH = Utils::HashingUtils::HashString("cn-northwest-1");

            // The returned text carries no scheme: the constructor puts m_scheme and "://" in
            // front of it.
            std::string ForRegion(const std::string& in_regionName, bool in_useDualStack)
            {
                return Client::RegionalEndpoint("sts", in_regionName, in_useDualStack);
            }
        }

        // The signer receives the configured region once, here. A later OverrideEndpoint moves
        // requests to another host but leaves the region they are signed for as it was. The body
        // needs m_scheme, m_region and m_allowHttpToLoopback, which the initializer list has set
        // by then.
        STSClient::STSClient(const std::shared_ptr<Auth::KIVCredentialsProvider>& in_credentialsProvider,
                             const Client::ClientConfiguration& in_configuration) :
            KIVXMLClient(in_configuration,
                         std::make_shared<Client::KIVAuthV4Signer>(
                             in_credentialsProvider, "sts", in_configuration.region,
                             Client::KIVAuthV4Signer::PayloadSigningPolicy::RequestDependent, true),
                         std::make_shared<Client::STSErrorMarshaller>()),
            m_scheme(Http::SchemeMapper::ToString(in_configuration.scheme)), m_region(in_configuration.region),
            m_allowHttpToLoopback(in_configuration.allowHttpToLoopback), m_tasks(in_configuration.executor)
        {
            // An explicit endpoint wins outright: the regional host is not built and useDualStack
            // plays no part in the address.
            if (!in_configuration.endpointOverride.empty())
            {
                OverrideEndpoint(in_configuration.endpointOverride);
            }
            else
            {
                m_uri =
                    m_scheme + "://" + STSEndpoint::ForRegion(in_configuration.region, in_configuration.useDualStack);
                // A refused endpoint does not make construction fail. The reason is stored, and
                // each operation then returns it as an error until OverrideEndpoint sets an
                // accepted one.
                m_endpointError = Client::CheckServiceEndpoint(m_region, m_allowHttpToLoopback, m_uri);
            }
        }

        STSClient::~STSClient()
        {
            // Callable and Async tasks hold this client's address, so they must finish while
            // m_uri, m_tasks and the other members still exist.
            WaitForOutstandingTasks();
        }

        // Replaces the endpoint and its check result together, since Invoke relies on the two
        // describing the same address. Set the endpoint before starting requests, because Invoke
        // reads both members.
        void STSClient::OverrideEndpoint(const std::string& in_endpoint)
        {
            // Text shorter than the prefix is no problem: compare looks at the characters that
            // exist and reports a difference, so an empty string takes the else branch.
            if (in_endpoint.compare(0, 7, "http://") == 0 || in_endpoint.compare(0, 8, "https://") == 0)
            {
                m_uri = in_endpoint;
            }
            else
            {
                m_uri = m_scheme + "://" + in_endpoint;
            }
            // The check runs on the finished URI, so an endpoint that names its own scheme is
            // judged by that scheme and not by the configured one. An empty result means accepted
            // and also clears an earlier refusal.
            m_endpointError = Client::CheckServiceEndpoint(m_region, m_allowHttpToLoopback, m_uri);
        }

        // Common path of all operations: endpoint check, POST, then conversion of either the error
        // or the reply. Result must be constructible from what XmlOutcome holds on success. The
        // template is defined in this file, and the operations below instantiate it.
        template <typename Result>
        Utils::Outcome<Result, Client::KIVError<STSErrors>> STSClient::Invoke(const STSRequest& in_request) const
        {
            using Outcome = Utils::Outcome<Result, Client::KIVError<STSErrors>>;
            // Tested before MakeRequest, so nothing is signed or sent to a refused endpoint.
            if (!m_endpointError.empty())
            {
                KIV_LOG_STREAM(Utils::Logging::LogLevel::Error, "STSClient", m_endpointError);
                // The caller gets an ordinary failed outcome, with the stored text as its message
                // and an empty exception name.
                return Outcome(
                    Client::KIVError<STSErrors>(STSErrors::INVALID_PARAMETER_VALUE, "", m_endpointError, false));
            }
            // Works on a local copy. Appending the slash to m_uri itself would lengthen the path
            // with each call, and this method is const.
            Http::URI uri(m_uri);
            // Keeps the base path of an overridden endpoint: "/base" is passed on as "/base/".
            uri.SetPath(uri.GetPath() + "/");
            Client::XmlOutcome outcome = MakeRequest(uri, in_request, Http::HttpMethod::HTTP_POST, Auth::SIGV4_SIGNER);
            if (!outcome.IsSuccess())
            {
                // The transport reports errors in the core type; this conversion gives callers the
                // STS one. Codes that STSErrorMapper cast to CoreErrors get their STSErrors type
                // back on this path.
                return Outcome(Client::KIVError<STSErrors>(outcome.GetError()));
            }
            return Outcome(Result(outcome.GetResult()));
        }

        // Blocks the calling thread until the outcome is known. The other two forms run this same
        // method, so a change here reaches all three.
        AssumeRoleOutcome STSClient::AssumeRole(const Model::AssumeRoleRequest& in_request) const
        {
            return Invoke<Model::AssumeRoleResult>(in_request);
        }

        // Returns at once with a handle to the coming outcome; the request runs as a task of
        // m_tasks, on the executor from the configuration.
        AssumeRoleOperation::OutcomeCallable
        STSClient::AssumeRoleCallable(const Model::AssumeRoleRequest& in_request) const
        {
            return m_tasks.Callable(this, &STSClient::AssumeRole, in_request);
        }

        // Delivers the outcome to in_handler instead of returning it. The context is passed along
        // for the caller's own use.
        void STSClient::AssumeRoleAsync(const Model::AssumeRoleRequest& in_request,
                                        const AssumeRoleOperation::Handler& in_handler,
                                        const std::shared_ptr<const Client::AsyncCallerContext>& in_context) const
        {
            SubmitAsync(&STSClient::AssumeRole, in_request, in_handler, in_context);
        }

        // Uses the same Invoke as the rest, so this request too is posted with SIGV4_SIGNER.
        AssumeRoleWithSAMLOutcome
        STSClient::AssumeRoleWithSAML(const Model::AssumeRoleWithSAMLRequest& in_request) const
        {
            return Invoke<Model::AssumeRoleWithSAMLResult>(in_request);
        }

        AssumeRoleWithSAMLOperation::OutcomeCallable
        STSClient::AssumeRoleWithSAMLCallable(const Model::AssumeRoleWithSAMLRequest& in_request) const
        {
            return m_tasks.Callable(this, &STSClient::AssumeRoleWithSAML, in_request);
        }

        void
        STSClient::AssumeRoleWithSAMLAsync(const Model::AssumeRoleWithSAMLRequest& in_request,
                                           const AssumeRoleWithSAMLOperation::Handler& in_handler,
                                           const std::shared_ptr<const Client::AsyncCallerContext>& in_context) const
        {
            SubmitAsync(&STSClient::AssumeRoleWithSAML, in_request, in_handler, in_context);
        }

        // Only the result type sets this apart from the other operations; the request object
        // itself carries the parameters.
        AssumeRoleWithWebIdentityOutcome
        STSClient::AssumeRoleWithWebIdentity(const Model::AssumeRoleWithWebIdentityRequest& in_request) const
        {
            return Invoke<Model::AssumeRoleWithWebIdentityResult>(in_request);
        }

        AssumeRoleWithWebIdentityOperation::OutcomeCallable
        STSClient::AssumeRoleWithWebIdentityCallable(const Model::AssumeRoleWithWebIdentityRequest& in_request) const
        {
            return m_tasks.Callable(this, &STSClient::AssumeRoleWithWebIdentity, in_request);
        }

        void STSClient::AssumeRoleWithWebIdentityAsync(
            const Model::AssumeRoleWithWebIdentityRequest& in_request,
            const AssumeRoleWithWebIdentityOperation::Handler& in_handler,
            const std::shared_ptr<const Client::AsyncCallerContext>& in_context) const
        {
            SubmitAsync(&STSClient::AssumeRoleWithWebIdentity, in_request, in_handler, in_context);
        }

        DecodeAuthorizationMessageOutcome
        STSClient::DecodeAuthorizationMessage(const Model::DecodeAuthorizationMessageRequest& in_request) const
        {
            return Invoke<Model::DecodeAuthorizationMessageResult>(in_request);
        }

        DecodeAuthorizationMessageOperation::OutcomeCallable
        STSClient::DecodeAuthorizationMessageCallable(const Model::DecodeAuthorizationMessageRequest& in_request) const
        {
            return m_tasks.Callable(this, &STSClient::DecodeAuthorizationMessage, in_request);
        }

        void STSClient::DecodeAuthorizationMessageAsync(
            const Model::DecodeAuthorizationMessageRequest& in_request,
            const DecodeAuthorizationMessageOperation::Handler& in_handler,
            const std::shared_ptr<const Client::AsyncCallerContext>& in_context) const
        {
            SubmitAsync(&STSClient::DecodeAuthorizationMessage, in_request, in_handler, in_context);
        }

        // The answer is read from the service on each call; nothing is cached in the client.
        GetCallerIdentityOutcome STSClient::GetCallerIdentity(const Model::GetCallerIdentityRequest& in_request) const
        {
            return Invoke<Model::GetCallerIdentityResult>(in_request);
        }

        GetCallerIdentityOperation::OutcomeCallable
        STSClient::GetCallerIdentityCallable(const Model::GetCallerIdentityRequest& in_request) const
        {
            return m_tasks.Callable(this, &STSClient::GetCallerIdentity, in_request);
        }

        void
        STSClient::GetCallerIdentityAsync(const Model::GetCallerIdentityRequest& in_request,
                                          const GetCallerIdentityOperation::Handler& in_handler,
                                          const std::shared_ptr<const Client::AsyncCallerContext>& in_context) const
        {
            SubmitAsync(&STSClient::GetCallerIdentity, in_request, in_handler, in_context);
        }

        GetFederationTokenOutcome
        STSClient::GetFederationToken(const Model::GetFederationTokenRequest& in_request) const
        {
            return Invoke<Model::GetFederationTokenResult>(in_request);
        }

        GetFederationTokenOperation::OutcomeCallable
        STSClient::GetFederationTokenCallable(const Model::GetFederationTokenRequest& in_request) const
        {
            return m_tasks.Callable(this, &STSClient::GetFederationToken, in_request);
        }

        void
        STSClient::GetFederationTokenAsync(const Model::GetFederationTokenRequest& in_request,
                                           const GetFederationTokenOperation::Handler& in_handler,
                                           const std::shared_ptr<const Client::AsyncCallerContext>& in_context) const
        {
            SubmitAsync(&STSClient::GetFederationToken, in_request, in_handler, in_context);
        }

        // Returns the new credentials inside the result only. The signer of this client keeps
        // using the provider given at construction.
        GetSessionTokenOutcome STSClient::GetSessionToken(const Model::GetSessionTokenRequest& in_request) const
        {
            return Invoke<Model::GetSessionTokenResult>(in_request);
        }

        GetSessionTokenOperation::OutcomeCallable
        STSClient::GetSessionTokenCallable(const Model::GetSessionTokenRequest& in_request) const
        {
            return m_tasks.Callable(this, &STSClient::GetSessionToken, in_request);
        }

        void STSClient::GetSessionTokenAsync(const Model::GetSessionTokenRequest& in_request,
                                             const GetSessionTokenOperation::Handler& in_handler,
                                             const std::shared_ptr<const Client::AsyncCallerContext>& in_context) const
        {
            SubmitAsync(&STSClient::GetSessionToken, in_request, in_handler, in_context);
        }
    }
}
