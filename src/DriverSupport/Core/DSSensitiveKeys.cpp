/*
 * Forwards the question whether a key name is sensitive to the Support library, which holds the
 * rule.
 */
#include "DriverSupport/DSSensitiveKeys.h"

#include "Support/SensitiveKeys.h"

namespace Kadro
{
    namespace DriverSupport
    {
        using namespace Kadro::Support;

        bool DSSensitiveKeys::IsSensitiveKeyName(kadro_wstring const& in_key)
        {
            return Support::IsSensitiveKeyName(in_key);
        }
    }
}
