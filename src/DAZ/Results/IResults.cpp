/*
 * Reports no source parameter set and leaves the output argument untouched.
 */
#include "DAZ/IResults.h"

namespace Kadro
{
    namespace DAZ
    {
        bool IResults::GetSourceParameterSet(uint64_t&) const
        {
            return false;
        }
    }
}
