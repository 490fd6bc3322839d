/*
 * Hands out credentials for both sides of a GSS-API exchange. The acceptor side keeps its state in
 * the factory between calls, because establishing a context can take several tokens.
 */
#ifndef KADRO_SUPPORT_KADROCREDENTIALFACTORY_H
#define KADRO_SUPPORT_KADROCREDENTIALFACTORY_H

#include "Support/GSSAPIWrapper.h"
#include "Support/ICredentialFactory.h"
#include "Support/KadroLocalCredentials.h"

namespace Kadro
{
    namespace Support
    {
        class ILogger;

        /// Local credentials for the initiator, and the acceptor's exchange with one client at a
        /// time.
        class KadroCredentialFactory : public ICredentialFactory
        {
        public:
            KadroCredentialFactory(ILogger* in_logger, GSSAPIWrapper* in_wrapper);
            ~KadroCredentialFactory() override;

            KadroCredentialFactory(KadroCredentialFactory const&) = delete;
            KadroCredentialFactory& operator=(KadroCredentialFactory const&) = delete;

            AutoPtr<ICredentials> GetLocalCredentials() override;
            // Called once per client token; out_token carries the answer to send back, if there is
            // one.
            AutoPtr<ICredentials> GetAuthenticatedCredentials(AutoArrayPtr<unsigned char> in_token,
                                                              AutoArrayPtr<unsigned char>& out_token) override;

        private:
            void DeleteAcceptorContext();

            ILogger* m_log;
            GSSAPIWrapper* m_wrapper;
            AutoPtr<KadroLocalCredentials> m_acceptorCredentials;
            // The exchange in progress. There is a single handle, so tokens of two clients must
            // not be interleaved on one factory.
            gss_ctx_id_t m_acceptorContext;
        };
    }
}

#endif
