/*
 * Holds one time limit and one cancel flag for a sign-in that may take several requests. Apply
 * caps a client configuration by the time left and installs a retry strategy that respects the
 * deadline. The time point sits behind a shared pointer, which lets the const Postpone move it.
 * Cancel and CancelHook meet under one mutex, which guards the flag and the function that stops a
 * running step.
 */
#include "DriverIamSupport/Core/IAMSignInDeadline.h"

#include "CloudClient/core/client/RetryStrategy.h"
#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/SQLState.h"

#include <algorithm>
#include <memory>

namespace Kadro
{
    namespace DriverIamSupport
    {
        namespace
        {
            /// The runtime's back-off, with a retry only when the wait and a whole attempt that
            /// fails by its connect time-out or stall limit still end before the deadline.
            class DeadlineRetryStrategy : public Kiv::Client::RetryStrategy
            {
            public:
                DeadlineRetryStrategy(IAMSignInDeadline const& in_deadline, std::int64_t in_attemptMs) :
                    m_deadline(in_deadline), m_attemptMs(in_attemptMs)
                {
                }

                // The back-off decides first; its yes is then checked against the clock. A wait of
                // 200 ms and an attempt of 4000 ms need 4200 ms before the deadline, so with 4100
                // ms left there is no retry.
                bool ShouldRetry(Kiv::Client::KIVError<Kiv::Client::CoreErrors> const& in_error,
                                 std::int64_t in_attemptedRetries) const override
                {
                    if (!m_backOff.ShouldRetry(in_error, in_attemptedRetries))
                    {
                        return false;
                    }
                    std::int64_t const waitMs = m_backOff.CalculateDelayBeforeNextRetry(in_error, in_attemptedRetries);
                    return IAMSignInDeadline::Clock::now() + std::chrono::milliseconds(waitMs + m_attemptMs) <=
                           m_deadline.When();
                }

                std::int64_t
                CalculateDelayBeforeNextRetry(Kiv::Client::KIVError<Kiv::Client::CoreErrors> const& in_error,
                                              std::int64_t in_attemptedRetries) const override
                {
                    return m_backOff.CalculateDelayBeforeNextRetry(in_error, in_attemptedRetries);
                }

            private:
                Kiv::Client::DefaultRetryStrategy const m_backOff;
                // Held by value, so the strategy does not depend on the lifetime of the object
                // whose Apply created it.
                IAMSignInDeadline const m_deadline;
                // Connect and request time-out added together, as they stood after capping in
                // Apply; not recomputed for later attempts.
                std::int64_t const m_attemptMs;
            };
        }

        IAMSignInDeadline::IAMSignInDeadline(std::chrono::milliseconds in_limit) :
            m_when(std::make_shared<Clock::time_point>(Clock::now() + in_limit))
        {
        }

        // Moves the deadline later, never earlier: a zero or negative wait is ignored, and so is
        // the call when no limit was set.
        void IAMSignInDeadline::Postpone(Clock::duration in_wait) const
        {
            if (m_when && (in_wait > Clock::duration::zero()))
            {
                *m_when += in_wait;
            }
        }

        // Gives in_unset when there is no limit, else at least 1. With 2500 ms to go the result is
        // 2500; 40 ms past the deadline it is 1, because clients often read a time-out of 0 as no
        // limit.
        std::int64_t IAMSignInDeadline::RemainingMs(std::int64_t in_unset) const
        {
            if (!m_when)
            {
                return in_unset;
            }
            auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_when - Clock::now()).count();
            return std::max<std::int64_t>(1, left);
        }

        // Shorter configured time-outs are kept. With 20000 ms left, a connect time-out of 1000
        // and a request time-out of 3000 stay, the whole request gets 20000, and the retry
        // strategy reckons 4000 per attempt. Without a limit the configuration is left untouched.
        void IAMSignInDeadline::Apply(Kiv::Client::ClientConfiguration& io_config) const
        {
            if (!m_when)
            {
                return;
            }
            std::int64_t const left = RemainingMs(0);
            io_config.connectTimeoutMs = std::min(io_config.connectTimeoutMs, left);
            io_config.requestTimeoutMs = std::min(io_config.requestTimeoutMs, left);
            io_config.httpRequestTimeoutMs = static_cast<std::int32_t>(std::min<std::int64_t>(left, INT32_MAX));
            io_config.retryStrategy =
                std::make_shared<DeadlineRetryStrategy>(*this, io_config.connectTimeoutMs + io_config.requestTimeoutMs);
        }

        // The stop function runs with the lock held, so a CancelHook cannot finish its destructor
        // while that function is still working. It must therefore not call back into Cancel,
        // IsCancelled or a hook of the same deadline, as the mutex is not recursive.
        void IAMSignInDeadline::Cancel() const
        {
            std::lock_guard<std::mutex> guard(m_cancel->m_lock);
            m_cancel->m_cancelled = true;
            if (m_cancel->m_stop)
            {
                m_cancel->m_stop();
            }
        }

        bool IAMSignInDeadline::IsCancelled() const
        {
            std::lock_guard<std::mutex> guard(m_cancel->m_lock);
            return m_cancel->m_cancelled;
        }

        // Interrupts nothing by itself: it has to be called between steps. HY008 is the ODBC state
        // for a cancelled operation.
        void IAMSignInDeadline::ThrowIfCancelled() const
        {
            if (IsCancelled())
            {
                KDTHROW(Support::ErrorException(Support::SQLState("HY008"), Support::ODBC_ERROR,
                                                Support::kadro_wstring("OperationCanceled"), -1, -1));
            }
        }

        // A cancel that came before the hook runs in_stop at once, so none is lost between a check
        // and the registration. There is one slot: a second hook on the same deadline replaces the
        // first, so hooks must not overlap.
        IAMSignInDeadline::CancelHook::CancelHook(IAMSignInDeadline const& in_deadline, std::function<void()> in_stop) :
            m_deadline(in_deadline)
        {
            std::lock_guard<std::mutex> guard(m_deadline.m_cancel->m_lock);
            m_deadline.m_cancel->m_stop = std::move(in_stop);
            if (m_deadline.m_cancel->m_cancelled && m_deadline.m_cancel->m_stop)
            {
                m_deadline.m_cancel->m_stop();
            }
        }

        // Waits for a stop call in progress, then empties the slot, so in_stop is not called after
        // the hook is gone.
        IAMSignInDeadline::CancelHook::~CancelHook()
        {
            std::lock_guard<std::mutex> guard(m_deadline.m_cancel->m_lock);
            m_deadline.m_cancel->m_stop = nullptr;
        }
    }
}
