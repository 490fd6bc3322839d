#ifndef KIV_CLOUDCLIENT_CORE_CLIENT_RETRYSTRATEGY_H
#define KIV_CLOUDCLIENT_CORE_CLIENT_RETRYSTRATEGY_H

// Whether a failed attempt is tried again, and after how long.

#include "CloudClient/core/client/CoreErrors.h"
#include "CloudClient/core/client/KIVError.h"

#include <cstdint>

namespace Kiv
{
    namespace Client
    {
        class RetryStrategy
        {
        public:
            virtual ~RetryStrategy() = default;
            /// in_attemptedRetries: retries already made (0 after the first failure).
            virtual bool ShouldRetry(const KIVError<CoreErrors>& in_error, std::int64_t in_attemptedRetries) const = 0;
            /// Milliseconds to wait before the next attempt.
            virtual std::int64_t CalculateDelayBeforeNextRetry(const KIVError<CoreErrors>& in_error,
                                                               std::int64_t in_attemptedRetries) const = 0;
        };

        /// Exponential back-off: 0, then 2^n times the scale factor.
        class DefaultRetryStrategy : public RetryStrategy
        {
        public:
            explicit DefaultRetryStrategy(std::int64_t in_maxRetries = 10, std::int64_t in_scaleFactor = 25) :
                m_scaleFactor(in_scaleFactor), m_maxRetries(in_maxRetries)
            {
            }

            bool ShouldRetry(const KIVError<CoreErrors>& in_error, std::int64_t in_attemptedRetries) const override;
            std::int64_t CalculateDelayBeforeNextRetry(const KIVError<CoreErrors>& in_error,
                                                       std::int64_t in_attemptedRetries) const override;

        private:
            std::int64_t m_scaleFactor;
            std::int64_t m_maxRetries;
        };
    }
}

#endif
