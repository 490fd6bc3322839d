#ifndef KADRO_SUPPORT_KADROCREDENTIALS_H
#define KADRO_SUPPORT_KADROCREDENTIALS_H

#include "Support/GSSAPIWrapper.h"
#include "Support/ICredentials.h"

namespace Kadro
{
    namespace Support
    {
        class ILogger;

        /// Credentials backed by GSS-API; the logger and the wrapper are not owned.
        class KadroCredentials : public ICredentials
        {
        public:
            KadroCredentials(ILogger* in_logger, GSSAPIWrapper* in_wrapper) : m_log(in_logger), m_wrapper(in_wrapper) {}

            /// The credential of the default principal.
            virtual gss_cred_id_t GetCredentialHandle() = 0;

            /// The credential of the named principal.
            virtual gss_cred_id_t GetCredentialHandle(kadro_wstring const& in_userName) = 0;

        protected:
            ILogger* m_log;
            GSSAPIWrapper* m_wrapper;
        };
    }
}

#endif
