// The stepping channel, a test hook of a controlling host process.

#include "Support/StepUtilities.h"

#include "Tools/KadroStep.h"
#include "Tools/KadroTrace.h"

#include <dlfcn.h>

// Written once at start-up, before ODBC calls run.
pthread_key_t* Kadro_StepKey = nullptr;
bool Kadro_EnableStep = false;

namespace Kadro
{
    namespace Support
    {
        void StepUtilities::GetStepKey()
        {
            // Only a symbol of the host process opens the channel.
            void* process = dlopen(nullptr, RTLD_LAZY);
            void* symbol = process ? dlsym(process, "Kadro_GetStepKey") : nullptr;
            if (process)
                dlclose(process);
            if (!symbol)
            {
                KD_TRACE(2, "can't get Kadro_stepKey");
                return;
            }
            Kadro_GetStepKeyFn getKey = reinterpret_cast<Kadro_GetStepKeyFn>(symbol);
            Kadro_StepKey = getKey();
            Kadro_EnableStep = Kadro_StepKey != nullptr;
        }

        void StepUtilities::SendStepMessage(char const* in_name)
        {
            if (!Kadro_EnableStep)
                return;
            KadroStepObject* object = static_cast<KadroStepObject*>(pthread_getspecific(*Kadro_StepKey));
            step_at(object, in_name);
        }

        bool StepUtilities::IsEnabled()
        {
            return Kadro_EnableStep;
        }
    }
}
