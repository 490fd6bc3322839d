#ifndef KADRO_SUPPORT_ISECURITYCONTEXT_H
#define KADRO_SUPPORT_ISECURITYCONTEXT_H

#include "Support/AutoArrayPtr.h"

namespace Kadro
{
    namespace Support
    {
        /// The initiator's side of a security context: tokens go to the service until a step
        /// returns no token. A null token array means "no token".
        class ISecurityContext
        {
        public:
            virtual ~ISecurityContext() {}

            /// The first token for the service.
            virtual AutoArrayPtr<unsigned char> GetToken() = 0;

            /// Feeds the service's answer; returns the next token, or none once established.
            virtual AutoArrayPtr<unsigned char> UpdateToken(AutoArrayPtr<unsigned char> in_token) = 0;

            virtual void SetRequestMutualAuthentication(bool in_request) = 0;
            virtual bool GetRequestMutualAuthentication() = 0;
            virtual void SetRequestDelegation(bool in_request) = 0;
            virtual bool GetRequestDelegation() = 0;
        };
    }
}

#endif
