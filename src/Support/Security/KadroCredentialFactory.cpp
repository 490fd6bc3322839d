/*
 * Creates the credentials objects for both sides of a connection. Local credentials are made fresh
 * on request, while authenticated ones result from feeding a client's tokens to
 * GetAuthenticatedCredentials until the handshake completes. The unfinished context stays in a
 * member between those calls, so one factory carries one handshake at a time. On completion the
 * context passes to the returned object, and on failure it is deleted.
 */
#include "Support/KadroCredentialFactory.h"

#include "GssSupport.h"
#include "SecurityLog.h"
#include "Support/KadroAuthenticatedCredentials.h"

#include <cstring>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            char const* const CREDENTIAL_FACTORY_CLASS = "KadroCredentialFactory";
        }

        KadroCredentialFactory::KadroCredentialFactory(ILogger* in_logger, GSSAPIWrapper* in_wrapper) :
            m_log(in_logger), m_wrapper(in_wrapper), m_acceptorContext(nullptr)
        {
            KD_SECURITY_ENTRANCE(m_log, CREDENTIAL_FACTORY_CLASS, "KadroCredentialFactory");
        }

        KadroCredentialFactory::~KadroCredentialFactory()
        {
            KD_SECURITY_ENTRANCE(m_log, CREDENTIAL_FACTORY_CLASS, "~KadroCredentialFactory");
            // Only a handshake that never finished still has a context here, since a completed one
            // was handed over.
            DeleteAcceptorContext();
            m_acceptorCredentials.Attach(nullptr);
        }

        // Does nothing when there is no context, so it can be called at any stage.
        void KadroCredentialFactory::DeleteAcceptorContext()
        {
            if (nullptr != m_acceptorContext)
            {
                OM_uint32 minor = 0;
                m_wrapper->gss_delete_sec_context(&minor, &m_acceptorContext, nullptr);
                // Null is what tells the next gss_accept_sec_context to start a new context.
                m_acceptorContext = nullptr;
            }
        }

        AutoPtr<ICredentials> KadroCredentialFactory::GetLocalCredentials()
        {
            KD_SECURITY_ENTRANCE(m_log, CREDENTIAL_FACTORY_CLASS, "GetLocalCredentials");
            // The false selects initiating credentials, for outgoing connections. Nothing is
            // acquired until a handle is first needed.
            return AutoPtr<ICredentials>(new KadroLocalCredentials(m_log, m_wrapper, false));
        }

        // Handles one token of the handshake. A null result means that out_token must go to the
        // client and its answer be passed to another call; a non-null result means that the client
        // is authenticated. Even then out_token may hold a last token to send.
        AutoPtr<ICredentials>
        KadroCredentialFactory::GetAuthenticatedCredentials(AutoArrayPtr<unsigned char> in_token,
                                                            AutoArrayPtr<unsigned char>& out_token)
        {
            KD_SECURITY_ENTRANCE(m_log, CREDENTIAL_FACTORY_CLASS, "GetAuthenticatedCredentials");

            // Created on first use and kept, so later handshakes reuse the acceptor credential
            // already acquired.
            if (m_acceptorCredentials.IsNull())
            {
                m_acceptorCredentials.Attach(new KadroLocalCredentials(m_log, m_wrapper, true));
            }

            unsigned long long receivedSize = in_token.GetLength();
            KD_TRACE(3, "The size of received security token from client is : %llu bytes", receivedSize);
            SecurityLog::DebugSize(m_log, CREDENTIAL_FACTORY_CLASS, "GetAuthenticatedCredentials",
                                   "The size of received security token from client is : %llu bytes", receivedSize);

            // The first call acquires the credential and can throw, which is why it comes before
            // any buffer or context is touched.
            gss_cred_id_t acceptorCredential = m_acceptorCredentials->GetCredentialHandle();

            gss_buffer_desc inputToken = {in_token.GetLength(), in_token.Get()};
            gss_buffer_desc outputToken = {0, nullptr};
            OM_uint32 minor = 0;
            OM_uint32 major = m_wrapper->gss_accept_sec_context(
                &minor, &m_acceptorContext, acceptorCredential, in_token.IsNull() ? nullptr : &inputToken, nullptr,
                nullptr, nullptr, &outputToken, nullptr, nullptr, nullptr);

            // Set up before the status is tested, because the library may produce a token even
            // when it fails, and the throw below must release that too.
            GssBufferRelease release(m_wrapper, &outputToken);

            if (KD_GSS_ERROR(major))
            {
                // A failed client must not leave a half-built context for the next one.
                DeleteAcceptorContext();
                kadro_wstring status = m_wrapper->GetErrorMessage(major, minor);
                KD_SECURITY_FAIL(m_log, CREDENTIAL_FACTORY_CLASS, "GetAuthenticatedCredentials",
                                 "Failed to initialize security context: %s", status, status, KD_ERR_IS_AUTH_FAILED);
            }

            if (0 != outputToken.length)
            {
                unsigned long long size = outputToken.length;
                KD_TRACE(3, "Output token size: %llu", size);
                SecurityLog::DebugSize(m_log, CREDENTIAL_FACTORY_CLASS, "GetAuthenticatedCredentials",
                                       "Output token size: %llu", size);
                // The bytes are copied because the library's buffer is released when this function
                // ends, while out_token lives on with the caller.
                out_token.Reallocate(outputToken.length);
                std::memcpy(out_token.Get(), outputToken.value, outputToken.length);
            }
            else
            {
                // Leaves out_token empty, so an old token from the caller cannot be sent by
                // mistake.
                delete[] out_token.Detach();
            }

            // The context stays in the member, and the next call continues from it.
            if (0 != (major & KD_GSS_S_CONTINUE_NEEDED))
            {
                return AutoPtr<ICredentials>();
            }

            KD_TRACE(3, "Security context has been established.");
            SecurityLog::Info(m_log, CREDENTIAL_FACTORY_CLASS, "GetAuthenticatedCredentials",
                              "Security context has been established.");
            AutoPtr<ICredentials> credentials(new KadroAuthenticatedCredentials(m_log, m_wrapper, m_acceptorContext));
            // The new object now owns the context. Keeping the handle here would delete it twice
            // and feed the next client's token into a finished context. It is cleared only after
            // construction, so the factory still owns it if the allocation throws.
            m_acceptorContext = nullptr;
            return credentials;
        }
    }
}
