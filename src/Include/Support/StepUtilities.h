#ifndef KADRO_SUPPORT_STEPUTILITIES_H
#define KADRO_SUPPORT_STEPUTILITIES_H

// The stepping channel: a test hook through which a controlling host process observes
// named points of execution. Active only when the host process itself exports
// "Kadro_GetStepKey"; there is no other way to switch it on.

#include <pthread.h>

namespace Kadro
{
    namespace Support
    {
        class StepUtilities
        {
        public:
            /// Looks the host's hook up once, at start-up.
            static void GetStepKey();

            /// Sends one step from the calling thread; nothing when stepping is off.
            static void SendStepMessage(char const* in_name);

            /// Whether the host's hook was found.
            static bool IsEnabled();
        };
    }
}

/// The host's symbol: returns its thread-specific key whose per-thread value is a
/// KadroStepObject.
typedef pthread_key_t* (*Kadro_GetStepKeyFn)(void);

#endif
