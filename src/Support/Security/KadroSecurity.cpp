/*
 * Holds one GSSAPIWrapper, hands it to the credential factories it creates, and counts API users
 * under a lock so that the wrapper is unloaded when the last one leaves.
 */
#include "Support/KadroSecurity.h"

#include "Support/KadroCredentialFactory.h"

namespace Kadro
{
    namespace Support
    {
        KadroSecurity::KadroSecurity() : m_wrapper(new GSSAPIWrapper()), m_apiRefCount(0) {}

        KadroSecurity::~KadroSecurity() {}

        void KadroSecurity::AddRefAPI()
        {
            CriticalSectionGuard guard(m_lock);
            ++m_apiRefCount;
        }

        void KadroSecurity::ReleaseRefAPI()
        {
            // Lock order: ours, then the wrapper's.
            CriticalSectionGuard guard(m_lock);
            // The old count is compared: 2 to 1 keeps the library, 1 to 0 unloads it.
            if (1 == m_apiRefCount--)
            {
                m_wrapper->Unload();
            }
        }

        AutoPtr<ICredentialFactory> KadroSecurity::CreateCredentialFactory(ILogger* in_logger)
        {
            return AutoPtr<ICredentialFactory>(new KadroCredentialFactory(in_logger, m_wrapper.Get()));
        }
    }
}
