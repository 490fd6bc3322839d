#ifndef KADRO_SUPPORT_ICREDENTIALS_H
#define KADRO_SUPPORT_ICREDENTIALS_H

#include "Support/AutoPtr.h"
#include "Support/ISecurityContext.h"
#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace Support
    {
        /// Credentials of the local user or of an authenticated peer.
        class ICredentials
        {
        public:
            /// Work to run under the credentials' identity.
            class PrivilegedAction
            {
            public:
                virtual ~PrivilegedAction() {}
                virtual void Run() = 0;
            };

            virtual ~ICredentials() {}

            /// A context towards the target service with the default principal.
            virtual AutoPtr<ISecurityContext> GetSecurityContext(kadro_wstring const& in_targetName) = 0;

            /// A context towards the target service with the named principal.
            virtual AutoPtr<ISecurityContext> GetSecurityContext(kadro_wstring const& in_userName,
                                                                 kadro_wstring const& in_targetName) = 0;

            virtual kadro_wstring GetName() = 0;

            virtual void ExecuteAs(PrivilegedAction& in_action) = 0;
        };
    }
}

#endif
