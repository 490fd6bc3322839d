/*
 * Keeps GSS-API credential handles for one side, chosen at construction, and hands them to the
 * security contexts made from them. The object owns the handles, so it must outlive each context
 * that uses one.
 */
#ifndef KADRO_SUPPORT_KADROLOCALCREDENTIALS_H
#define KADRO_SUPPORT_KADROLOCALCREDENTIALS_H

#include "Support/KadroCredentials.h"

#include <map>

namespace Kadro
{
    namespace Support
    {
        /// Credentials of the local user, for the initiator or the acceptor. Each principal's
        /// credential is acquired once, on first use, and kept until destruction.
        class KadroLocalCredentials : public KadroCredentials
        {
        public:
            KadroLocalCredentials(ILogger* in_logger, GSSAPIWrapper* in_wrapper, bool in_isAcceptor);
            ~KadroLocalCredentials() override;

            KadroLocalCredentials(KadroLocalCredentials const&) = delete;
            KadroLocalCredentials& operator=(KadroLocalCredentials const&) = delete;

            AutoPtr<ISecurityContext> GetSecurityContext(kadro_wstring const& in_targetName) override;
            AutoPtr<ISecurityContext> GetSecurityContext(kadro_wstring const& in_userName,
                                                         kadro_wstring const& in_targetName) override;
            kadro_wstring GetName() override;
            void ExecuteAs(PrivilegedAction& in_action) override;

            gss_cred_id_t GetCredentialHandle() override;
            gss_cred_id_t GetCredentialHandle(kadro_wstring const& in_userName) override;

            /// The principal name of a credential.
            virtual kadro_wstring GetName(gss_cred_id_t in_handle);

        private:
            // Names that differ only in case share one entry: after "Alice" is stored, a lookup of
            // "ALICE" finds the same handle.
            typedef std::map<kadro_wstring, gss_cred_id_t, kadro_wstring::CaseInsensitiveComparator> CredentialMap;

            gss_cred_id_t DelayAcquireCredentials(kadro_wstring const& in_userName);

            bool m_isAcceptor;
            // Kept apart from the map because the default principal is asked for without a name.
            gss_cred_id_t m_defaultCredentialHandle;
            // The map holds bare handles, so erasing an entry or clearing the map releases no
            // credential; each handle needs its own release through GSS-API.
            CredentialMap m_credentials;
        };
    }
}

#endif
