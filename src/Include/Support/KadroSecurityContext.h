#ifndef KADRO_SUPPORT_KADROSECURITYCONTEXT_H
#define KADRO_SUPPORT_KADROSECURITYCONTEXT_H

#include "Support/GSSAPIWrapper.h"
#include "Support/ISecurityContext.h"
#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace Support
    {
        class ILogger;

        /// The initiator's security context towards one target service. Mutual authentication is
        /// requested unless switched off before the first token, and checked when the context
        /// completes.
        class KadroSecurityContext : public ISecurityContext
        {
        public:
            /// The credential stays with its credentials object; the target is a principal name.
            KadroSecurityContext(ILogger* in_logger, GSSAPIWrapper* in_wrapper, gss_cred_id_t in_credential,
                                 kadro_wstring const& in_targetName);
            ~KadroSecurityContext() override;

            KadroSecurityContext(KadroSecurityContext const&) = delete;
            KadroSecurityContext& operator=(KadroSecurityContext const&) = delete;

            AutoArrayPtr<unsigned char> GetToken() override;
            AutoArrayPtr<unsigned char> UpdateToken(AutoArrayPtr<unsigned char> in_token) override;

            void SetRequestMutualAuthentication(bool in_request) override;
            bool GetRequestMutualAuthentication() override { return m_requestMutualAuthentication; }
            void SetRequestDelegation(bool in_request) override;
            bool GetRequestDelegation() override { return m_requestDelegation; }

        private:
            ILogger* m_log;
            GSSAPIWrapper* m_wrapper;
            gss_cred_id_t m_credential;
            gss_name_t m_targetName;
            gss_ctx_id_t m_context;
            bool m_requestMutualAuthentication;
            bool m_requestDelegation;
        };
    }
}

#endif
