#ifndef KADRO_DRIVERIAMSUPPORT_CORE_IAMSIGNINDEADLINE_H
#define KADRO_DRIVERIAMSUPPORT_CORE_IAMSIGNINDEADLINE_H

// The end of one sign-in: the connection's login time-out, counted from the start
// of the sign-in, bounds every cloud and identity-provider request it makes; and
// its cancellation, which another thread may ask for (SQLCancelHandle).

#include "CloudClient/core/client/ClientConfiguration.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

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

            /// Cancels the sign-in, for every copy; safe from any thread. What waits for the user
            /// (the hook below) stops at once; the sign-in then fails as cancelled.
            void Cancel() const;
            bool IsCancelled() const;
            /// Fails with HY008 "OperationCanceled" when the sign-in was cancelled.
            void ThrowIfCancelled() const;

            /// While it lives, Cancel also calls a function (below).
            class CancelHook;

        private:
            struct CancelState
            {
                std::mutex m_lock;
                bool m_cancelled = false;
                std::function<void()> m_stop;
            };

            std::shared_ptr<Clock::time_point> m_when;
            std::shared_ptr<CancelState> m_cancel = std::make_shared<CancelState>();
        };

        /// While it lives, Cancel also calls the function (at once when already cancelled), on
        /// the cancelling thread and under the cancel lock: the function's object must outlive
        /// the hook.
        class IAMSignInDeadline::CancelHook
        {
        public:
            CancelHook(IAMSignInDeadline const& in_deadline, std::function<void()> in_stop);
            ~CancelHook();
            CancelHook(CancelHook const&) = delete;
            CancelHook& operator=(CancelHook const&) = delete;

        private:
            IAMSignInDeadline const m_deadline;
        };

    }
}

#endif
