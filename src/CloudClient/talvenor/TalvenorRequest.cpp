/*
 * Defines the API version text of the Talvenor service.
 */
#include "CloudClient/talvenor/TalvenorRequest.h"

namespace Kiv
{
    namespace Talvenor
    {
        const char TALVENOR_API_VERSION[] = "2012-12-01";
    }
}
