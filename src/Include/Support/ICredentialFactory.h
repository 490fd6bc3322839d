#ifndef KADRO_SUPPORT_ICREDENTIALFACTORY_H
#define KADRO_SUPPORT_ICREDENTIALFACTORY_H

#include "Support/AutoArrayPtr.h"
#include "Support/AutoPtr.h"
#include "Support/ICredentials.h"

namespace Kadro
{
    namespace Support
    {
        /// Makes the local user's credentials, and authenticates clients on the acceptor side.
        class ICredentialFactory
        {
        public:
            virtual ~ICredentialFactory() {}

            /// Initiator credentials of the local user, owned by the caller.
            virtual AutoPtr<ICredentials> GetLocalCredentials() = 0;

            /// One acceptor step with the client's token. out_token receives the answer for the
            /// client (cleared when there is none). Returns null while the exchange goes on, and the
            /// client's credentials once it is authenticated.
            virtual AutoPtr<ICredentials> GetAuthenticatedCredentials(AutoArrayPtr<unsigned char> in_token,
                                                                      AutoArrayPtr<unsigned char>& out_token) = 0;
        };
    }
}

#endif
