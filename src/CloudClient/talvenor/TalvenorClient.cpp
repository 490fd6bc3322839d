/*
 * Sends the operations of the Talvenor service as signed HTTP POSTs and converts the XML replies.
 * The constructor leaves the endpoint to init, which stores the address and the result of its
 * check for Invoke to read. A macro expanded over the operation list writes the blocking, Callable
 * and Async methods of each operation, all of which end in Invoke. Tasks use the client by
 * address, so the destructor waits for them.
 */
#include "CloudClient/talvenor/TalvenorClient.h"

#include "CloudClient/core/client/RegionalEndpoint.h"
#include "CloudClient/core/utils/Logging.h"

namespace Kiv
{
    namespace Talvenor
    {
        namespace
        {
            // Used for signing only. ForRegion spells the same text as a literal of its own, so a
            // change of name has to be made in both places.
            const char SERVICE_NAME[] = "talvenor";
            const char LOG_TAG[] = "TalvenorClient";

            // Lets Invoke treat operations with and without a result alike. The general form
            // builds the result from the reply, and the NoResult form below skips it.
            template <typename Result>
            Result ReadResult(const VelmarWebServiceResult<Utils::Xml::XmlDocument>& in_reply)
            {
                return Result(in_reply);
            }

            // An operation without a result leaves the reply unread.
            template <>
            NoResult ReadResult<NoResult>(const VelmarWebServiceResult<Utils::Xml::XmlDocument>&)
            {
                return NoResult();
            }
        }

        namespace TalvenorEndpoint
        {
            // Host part only; init adds the scheme.
            std::string ForRegion(const std::string& in_regionName, bool in_useDualStack)
            {
                return Client::RegionalEndpoint("talvenor", in_regionName, in_useDualStack);
            }
        }

        // The signer is bound to the configured region here and OverrideEndpoint does not touch
        // it. Region and loopback setting must be in place before init runs, as the endpoint check
        // reads them.
        TalvenorClient::TalvenorClient(const std::shared_ptr<Auth::KIVCredentialsProvider>& in_credentialsProvider,
                                       const Client::ClientConfiguration& in_configuration) :
            KIVXMLClient(in_configuration,
                         std::make_shared<Client::KIVAuthV4Signer>(
                             in_credentialsProvider, SERVICE_NAME, in_configuration.region,
                             Client::KIVAuthV4Signer::PayloadSigningPolicy::RequestDependent, true),
                         std::make_shared<Client::TalvenorErrorMarshaller>()),
            m_region(in_configuration.region), m_allowHttpToLoopback(in_configuration.allowHttpToLoopback),
            m_tasks(in_configuration.executor)
        {
            init(in_configuration);
        }

        TalvenorClient::~TalvenorClient()
        {
            // Running tasks captured this client's pointer, so no member may be destroyed before
            // they are done.
            WaitForOutstandingTasks();
        }

        void TalvenorClient::init(const Client::ClientConfiguration& in_configuration)
        {
            // Must come first: both the override and the regional address are built with this
            // text.
            m_schemeText = Http::SchemeMapper::ToString(in_configuration.scheme);
            if (!in_configuration.endpointOverride.empty())
            {
                OverrideEndpoint(in_configuration.endpointOverride);
                // OverrideEndpoint has already stored and checked the address, and going on would
                // replace it with the regional one.
                return;
            }
            m_endpointUri = m_schemeText + "://" +
                            TalvenorEndpoint::ForRegion(in_configuration.region, in_configuration.useDualStack);
            // Stores the refusal instead of throwing, so a client can be built with a bad endpoint
            // and reports it on each call.
            m_endpointError = Client::CheckServiceEndpoint(m_region, m_allowHttpToLoopback, m_endpointUri);
        }

        void TalvenorClient::OverrideEndpoint(const std::string& in_endpoint)
        {
            if (in_endpoint.compare(0, 7, "http://") == 0 || in_endpoint.compare(0, 8, "https://") == 0)
            {
                m_endpointUri = in_endpoint;
            }
            else
            {
                m_endpointUri = m_schemeText + "://" + in_endpoint;
            }
            // Repeated on each change, so that m_endpointError always speaks of the address now in
            // m_endpointUri; an empty text means it may be used.
            m_endpointError = Client::CheckServiceEndpoint(m_region, m_allowHttpToLoopback, m_endpointUri);
        }

        // Every operation passes through here. A failure comes back as an outcome, be it a refused
        // endpoint or an error from MakeRequest.
        template <typename Result>
        Utils::Outcome<Result, Client::KIVError<TalvenorErrors>>
        TalvenorClient::Invoke(const TalvenorRequest& in_request) const
        {
            using Outcome = Utils::Outcome<Result, Client::KIVError<TalvenorErrors>>;
            // Ends the call before anything is sent. The stored reason goes both to the log and
            // into the error message.
            if (!m_endpointError.empty())
            {
                KIV_LOG_STREAM(Utils::Logging::LogLevel::Error, LOG_TAG, m_endpointError);
                return Outcome(Client::KIVError<TalvenorErrors>(TalvenorErrors::INVALID_PARAMETER_VALUE, "",
                                                                m_endpointError, false));
            }
            // A fresh copy per call, so the slash added next does not pile up in m_endpointUri.
            Http::URI uri(m_endpointUri);
            uri.SetPath(uri.GetPath() + "/");
            Client::XmlOutcome outcome = MakeRequest(uri, in_request, Http::HttpMethod::HTTP_POST, Auth::SIGV4_SIGNER);
            if (!outcome.IsSuccess())
            {
                // Changes the core error type into the Talvenor one, which restores codes that the
                // error mapper had cast to CoreErrors.
                return Outcome(Client::KIVError<TalvenorErrors>(outcome.GetError()));
            }
            // Reached only on success, because the reply may be read only then. Result picks the
            // ReadResult form: NoResult ignores the body.
            return Outcome(ReadResult<Result>(outcome.GetResult()));
        }

// Writes four methods per operation. The blocking one calls Invoke; Callable queues that method
// and returns a handle to its outcome. Async queues a lambda that works on the request, handler
// and context handed to it by the task, and passes them to AsyncHelper. The helper returns at once
// if the handler is empty, so in that case the request is not sent at all. Otherwise it makes the
// blocking call on the task's thread and then calls the handler there. The names are pasted from
// op, so the header must declare op##Outcome, op##OutcomeCallable and op##ResponseReceivedHandler.
#define KIV_TALVENOR_DEFINE_OPERATION(op, request, result)                                                             \
    op##Outcome TalvenorClient::op(const request& in_request) const                                                    \
    {                                                                                                                  \
        return Invoke<result>(in_request);                                                                             \
    }                                                                                                                  \
                                                                                                                       \
    op##OutcomeCallable TalvenorClient::op##Callable(const request& in_request) const                                  \
    {                                                                                                                  \
        return m_tasks.Callable(this, &TalvenorClient::op, in_request);                                                \
    }                                                                                                                  \
                                                                                                                       \
    void TalvenorClient::op##Async(const request& in_request, const op##ResponseReceivedHandler& in_handler,           \
                                   const std::shared_ptr<const Client::AsyncCallerContext>& in_context) const          \
    {                                                                                                                  \
        m_tasks.Async<op##Outcome>(                                                                                    \
            this,                                                                                                      \
            [this](const request& in_copy, const op##ResponseReceivedHandler& in_copiedHandler,                        \
                   const std::shared_ptr<const Client::AsyncCallerContext>& in_copiedContext)                          \
            { op##AsyncHelper(in_copy, in_copiedHandler, in_copiedContext); },                                         \
            in_request, in_handler, in_context);                                                                       \
    }                                                                                                                  \
                                                                                                                       \
    void TalvenorClient::op##AsyncHelper(const request& in_request, const op##ResponseReceivedHandler& in_handler,     \
                                         const std::shared_ptr<const Client::AsyncCallerContext>& in_context) const    \
    {                                                                                                                  \
        if (!in_handler)                                                                                               \
        {                                                                                                              \
            return;                                                                                                    \
        }                                                                                                              \
        const op##Outcome outcome = op(in_request);                                                                    \
        in_handler(this, in_request, outcome, in_context);                                                             \
    }
        // The list macro supplies operation, request type and result type for each entry. A new
        // operation is added to that list and needs no code here.
        KIV_TALVENOR_OPERATIONS(KIV_TALVENOR_DEFINE_OPERATION)
#undef KIV_TALVENOR_DEFINE_OPERATION
    }
}
