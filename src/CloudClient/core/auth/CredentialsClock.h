#ifndef KIV_CLOUDCLIENT_CORE_AUTH_CREDENTIALSCLOCK_H
#define KIV_CLOUDCLIENT_CORE_AUTH_CREDENTIALSCLOCK_H

// The clock by which credentials providers time their reloads and expiries.
// The layer's tests move it; everything else leaves it at the system clock.

#include <cstdint>

namespace Kiv
{
    namespace Auth
    {
        using CredentialsClock = std::int64_t (*)();

        /// Installs a clock of milliseconds since 1970 (null: the system
        /// clock again); returns the old one.
        CredentialsClock SetCredentialsClock(CredentialsClock in_clock);

        std::int64_t CredentialsNowMillis();
    }
}

#endif
