/*
 * Presents the acceptor's finished GSS-API context through the same interface as local
 * credentials, so a caller can hold either kind as KadroCredentials. The logger and the wrapper
 * sit in the base class unowned and must outlive the object.
 */
#ifndef KADRO_SUPPORT_KADROAUTHENTICATEDCREDENTIALS_H
#define KADRO_SUPPORT_KADROAUTHENTICATEDCREDENTIALS_H

#include "Support/KadroCredentials.h"

namespace Kadro
{
    namespace Support
    {
        /// A client authenticated by the acceptor: it knows the client's name and nothing else.
        class KadroAuthenticatedCredentials : public KadroCredentials
        {
        public:
            /// Takes over the established acceptor context.
            KadroAuthenticatedCredentials(ILogger* in_logger, GSSAPIWrapper* in_wrapper, gss_ctx_id_t in_context);
            ~KadroAuthenticatedCredentials() override;

            // Two copies would hold the same context handle, and each would count as its owner.
            KadroAuthenticatedCredentials(KadroAuthenticatedCredentials const&) = delete;
            KadroAuthenticatedCredentials& operator=(KadroAuthenticatedCredentials const&) = delete;

            AutoPtr<ISecurityContext> GetSecurityContext(kadro_wstring const& in_targetName) override;
            AutoPtr<ISecurityContext> GetSecurityContext(kadro_wstring const& in_userName,
                                                         kadro_wstring const& in_targetName) override;

            /// The authenticated client's principal name.
            kadro_wstring GetName() override;
            void ExecuteAs(PrivilegedAction& in_action) override;

            gss_cred_id_t GetCredentialHandle() override;
            gss_cred_id_t GetCredentialHandle(kadro_wstring const& in_userName) override;

        private:
            // Owned from construction on. The handle type does not release itself, so the
            // destructor is the last place to do it.
            gss_ctx_id_t m_context;
        };
    }
}

#endif
