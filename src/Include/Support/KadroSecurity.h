#ifndef KADRO_SUPPORT_KADROSECURITY_H
#define KADRO_SUPPORT_KADROSECURITY_H

#include "Support/AutoPtr.h"
#include "Support/CriticalSection.h"
#include "Support/GSSAPIWrapper.h"
#include "Support/ICredentialFactory.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class ILogger;

        /// The process's security object: owns the GSS-API wrapper and counts the users of the
        /// security API, unloading the library when the last one goes away.
        class KadroSecurity
        {
        public:
            KadroSecurity();
            ~KadroSecurity();

            KadroSecurity(KadroSecurity const&) = delete;
            KadroSecurity& operator=(KadroSecurity const&) = delete;

            void AddRefAPI();
            void ReleaseRefAPI();

            /// A credential factory that logs on the given logger (may be null).
            AutoPtr<ICredentialFactory> CreateCredentialFactory(ILogger* in_logger);

            GSSAPIWrapper& GetGSSAPIWrapper() { return *m_wrapper; }

        private:
            // Declared first so that it is destroyed last, after the lock.
            AutoPtr<GSSAPIWrapper> m_wrapper;
            int32_t m_apiRefCount;
            CriticalSection m_lock;
        };
    }
}

#endif
