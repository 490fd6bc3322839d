#ifndef KADRO_DRIVERIAMSUPPORT_CORE_IAMSIGNINDEADLINE_H
#define KADRO_DRIVERIAMSUPPORT_CORE_IAMSIGNINDEADLINE_H

// The end of one sign-in: the connection's login time-out, counted from the start
// of the sign-in, bounds every cloud and identity-provider request it makes.

#include "CloudClient/core/client/ClientConfiguration.h"

#include <chrono>
#include <cstdint>

namespace Kadro
{
    namespace DriverIamSupport
    {
        class IAMSignInDeadline
        {
        public:
            using Clock = std::chrono::steady_clock;

            /// No end: clients keep the runtime's own limits.
            IAMSignInDeadline() = default;
            /// Ends in_limit after now.
            explicit IAMSignInDeadline(std::chrono::milliseconds in_limit);

            bool IsSet() const { return m_set; }
            Clock::time_point When() const { return m_when; }
            /// Milliseconds left, at least 1 while set (a limit of 0 would mean none); the
            /// given value when not set.
            std::int64_t RemainingMs(std::int64_t in_unset) const;

            /// Caps a cloud client: its connect time-out, stall limit and whole-transfer limit
            /// by what is left, and its retries to those that can still end in time (the
            /// runtime's back-off otherwise).
            void Apply(Kiv::Client::ClientConfiguration& io_config) const;

        private:
            bool m_set = false;
            Clock::time_point m_when;
        };
    }
}

#endif
