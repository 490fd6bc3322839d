#ifndef KADRO_DRIVERIAMSUPPORT_CORE_IAMSIGNINDEADLINE_H
#define KADRO_DRIVERIAMSUPPORT_CORE_IAMSIGNINDEADLINE_H

// The end of one sign-in: the connection's login time-out, counted from the start
// of the sign-in, bounds every cloud and identity-provider request it makes.

#include "CloudClient/core/client/ClientConfiguration.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace Kadro
{
    namespace DriverIamSupport
    {
        /// Copies share one end, so that time given back (a wait for the user) counts for all.
        class IAMSignInDeadline
        {
        public:
            using Clock = std::chrono::steady_clock;

            /// No end: clients keep the runtime's own limits.
            IAMSignInDeadline() = default;
            /// Ends in_limit after now.
            explicit IAMSignInDeadline(std::chrono::milliseconds in_limit);

            bool IsSet() const { return static_cast<bool>(m_when); }
            /// Meaningful only while set.
            Clock::time_point When() const { return m_when ? *m_when : Clock::time_point::max(); }
            /// Milliseconds left, at least 1 while set (a limit of 0 would mean none); the
            /// given value when not set.
            std::int64_t RemainingMs(std::int64_t in_unset) const;

            /// Caps a cloud client: its connect time-out, stall limit and whole-transfer limit
            /// by what is left, and its retries to those that can still end in time (the
            /// runtime's back-off otherwise).
            void Apply(Kiv::Client::ClientConfiguration& io_config) const;

            /// Moves the end later by in_wait, for every copy: the time a browser sign-in waits for
            /// the user is not the sign-in's own. Nothing when not set.
            void Postpone(Clock::duration in_wait) const;

        private:
            std::shared_ptr<Clock::time_point> m_when;
        };
    }
}

#endif
