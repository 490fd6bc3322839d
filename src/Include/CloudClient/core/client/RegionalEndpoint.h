#ifndef KIV_CORE_CLIENT_REGIONALENDPOINT_H
#define KIV_CORE_CLIENT_REGIONALENDPOINT_H

#include <string>

namespace Kiv
{
    namespace Client
    {
        /// "<service>.[dualstack.]<region>.velmarkiv.com", with ".cn" after it in the two China
        /// regions (the region's hash picks the candidates, its text confirms).
        std::string RegionalEndpoint(const char* in_service, const std::string& in_regionName, bool in_useDualStack);
    }
}

#endif
