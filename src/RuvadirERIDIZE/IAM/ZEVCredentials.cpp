/*
 * Hands the three cloud keys to the base class; the database fields start empty or zero until set.
 */
#include "IAM/ZEVCredentials.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        ZEVCredentials::ZEVCredentials(std::string const& in_accessId, std::string const& in_secretKey,
                                       std::string const& in_sessionToken) :
            IAMCredentials(in_accessId, in_secretKey, in_sessionToken)
        {
        }
    }
}
