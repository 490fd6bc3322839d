/*
 * Represents a remote party whose handshake is complete, backed by an established security context
 * that the object owns and deletes. GetName asks that context for the initiator's name and turns
 * it into text. Opening new contexts, running an action and handing out a credential handle are
 * refused with an exception, because the object holds a context and no credential.
 */
#include "Support/KadroAuthenticatedCredentials.h"

#include "GssSupport.h"
#include "SecurityLog.h"

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            char const* const AUTHENTICATED_CREDENTIALS_CLASS = "KadroAuthenticatedCredentials";
        }

        // Takes ownership of in_context, so the caller must drop its own copy of the handle after
        // construction. The wrapper is used again in the destructor and must outlive this object.
        KadroAuthenticatedCredentials::KadroAuthenticatedCredentials(ILogger* in_logger, GSSAPIWrapper* in_wrapper,
                                                                     gss_ctx_id_t in_context) :
            KadroCredentials(in_logger, in_wrapper),
            m_context(in_context)
        {
            KD_SECURITY_ENTRANCE(m_log, AUTHENTICATED_CREDENTIALS_CLASS, "KadroAuthenticatedCredentials");
        }

        KadroAuthenticatedCredentials::~KadroAuthenticatedCredentials()
        {
            KD_SECURITY_ENTRANCE(m_log, AUTHENTICATED_CREDENTIALS_CLASS, "~KadroAuthenticatedCredentials");
            if (nullptr != m_context)
            {
                OM_uint32 minor = 0;
                // The null argument says that no token for the peer is wanted.
                m_wrapper->gss_delete_sec_context(&minor, &m_context, nullptr);
            }
        }

        // Asks the library on every call and caches nothing. Of the results the inquiry offers
        // only the source name is requested, which is the side that started the handshake.
        kadro_wstring KadroAuthenticatedCredentials::GetName()
        {
            KD_SECURITY_ENTRANCE(m_log, AUTHENTICATED_CREDENTIALS_CLASS, "GetName");

            OM_uint32 minor = 0;
            gss_name_t sourceName = nullptr;
            OM_uint32 major = m_wrapper->gss_inquire_context(&minor, m_context, &sourceName, nullptr, nullptr, nullptr,
                                                             nullptr, nullptr, nullptr);
            if (KD_GSS_ERROR(major))
            {
                // The text is built from major and minor before any other call that could
                // overwrite them.
                kadro_wstring status = m_wrapper->GetErrorMessage(major, minor);
                KD_SECURITY_FAIL(m_log, AUTHENTICATED_CREDENTIALS_CLASS, "GetName",
                                 "Failed to inquire context for name: %s", status, status,
                                 KD_ERR_IS_ACQUIRE_CRED_FAILED);
            }

            // TakeDisplayName also releases sourceName, on success and on failure, so it must not
            // be used or released again here.
            return TakeDisplayName(m_log, m_wrapper, sourceName, AUTHENTICATED_CREDENTIALS_CLASS, "GetName",
                                   KD_ERR_IS_ACQUIRE_CRED_FAILED);
        }

        // The target name goes unused, since this overload throws whatever it is given. A caller
        // that needs an outgoing context has to go through KadroLocalCredentials.
        AutoPtr<ISecurityContext> KadroAuthenticatedCredentials::GetSecurityContext(kadro_wstring const&)
        {
            KD_SECURITY_ENTRANCE(m_log, AUTHENTICATED_CREDENTIALS_CLASS, "GetSecurityContext(Default)");
            KDTHROWOPR_NAMED("KadroAuthenticatedCredentials::GetSecurityContext");
        }

        AutoPtr<ISecurityContext> KadroAuthenticatedCredentials::GetSecurityContext(kadro_wstring const&,
                                                                                    kadro_wstring const&)
        {
            KD_SECURITY_ENTRANCE(m_log, AUTHENTICATED_CREDENTIALS_CLASS, "GetSecurityContext");
            KDTHROWOPR_NAMED("KadroAuthenticatedCredentials::GetSecurityContext");
        }

        // Throws without running the action, so a caller cannot mistake the call for one made
        // under the remote user's identity.
        void KadroAuthenticatedCredentials::ExecuteAs(PrivilegedAction&)
        {
            KD_SECURITY_ENTRANCE(m_log, AUTHENTICATED_CREDENTIALS_CLASS, "ExecuteAs");
            KDTHROWOPR_NAMED("KadroAuthenticatedCredentials::ExecuteAs");
        }

        // Throws instead of returning null, which GSS-API would take as a request for the default
        // credential, the local identity and not the remote one.
        gss_cred_id_t KadroAuthenticatedCredentials::GetCredentialHandle()
        {
            KD_SECURITY_ENTRANCE(m_log, AUTHENTICATED_CREDENTIALS_CLASS, "GetCredentialHandle(Default)");
            KDTHROWOPR_NAMED("KadroAuthenticatedCredentials::GetCredentialHandle");
        }

        gss_cred_id_t KadroAuthenticatedCredentials::GetCredentialHandle(kadro_wstring const&)
        {
            KD_SECURITY_ENTRANCE(m_log, AUTHENTICATED_CREDENTIALS_CLASS, "GetCredentialHandle");
            KDTHROWOPR_NAMED("KadroAuthenticatedCredentials::GetCredentialHandle");
        }
    }
}
