#ifndef KIV_CLOUDCLIENT_CORE_UTILS_RATELIMITERINTERFACE_H
#define KIV_CLOUDCLIENT_CORE_UTILS_RATELIMITERINTERFACE_H

#include <cstdint>

namespace Kiv
{
    namespace Utils
    {
        namespace RateLimits
        {
            /// A bandwidth limiter a caller may hand to the HTTP client.
            class RateLimiterInterface
            {
            public:
                virtual ~RateLimiterInterface() = default;
                /// Charges in_cost bytes and blocks as long as the limiter decides.
                virtual void ChargeAndWait(std::int64_t in_cost) = 0;
            };
        }
    }
}

#endif
