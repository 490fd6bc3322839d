/*
 * Builds the host name for a service in a region by joining labels with dots, and adds a further
 * suffix for the regions listed in kChinaRegions.
 */
#include "CloudClient/core/client/RegionalEndpoint.h"

#include "CloudClient/core/utils/HashingUtils.h"

#include <cstdint>

namespace Kiv
{
    namespace Client
    {
        namespace
        {
            const char* const kDomain = "velmarkiv.com";
            const char* const kChinaSuffix = ".cn";
            // The loop below takes its length from this array and uses the same index into
            // kChinaHashes, so a new region needs an entry in both.
            const char* const kChinaRegions[] = {"cn-north-1", "cn-northwest-1"};
            // Computed once at load, before any client exists.
            const std::int32_t kChinaHashes[] = {Utils::HashingUtils::HashString(kChinaRegions[0]),
                                                 Utils::HashingUtils::HashString(kChinaRegions[1])};
        }

        // in_service must not be null. Service "ab" with dual stack in "cn-north-1" gives
        // "ab.dualstack.cn-north-1.", then kDomain, then ".cn".
        std::string RegionalEndpoint(const char* in_service, const std::string& in_regionName, bool in_useDualStack)
        {
            std::string host = std::string(in_service) + ".";
            if (in_useDualStack)
            {
                host += "dualstack.";
            }
            host += in_regionName + "." + kDomain;
            const std::int32_t hash = Utils::HashingUtils::HashString(in_regionName.c_str());
            for (size_t i = 0; i < sizeof kChinaRegions / sizeof kChinaRegions[0]; ++i)
            {
                // The hash rules out most names cheaply; the text comparison then settles it, so a
                // hash collision cannot add the suffix.
                if (hash == kChinaHashes[i] && in_regionName == kChinaRegions[i])
                {
                    host += kChinaSuffix;
                    break;
                }
            }
            return host;
        }
    }
}
