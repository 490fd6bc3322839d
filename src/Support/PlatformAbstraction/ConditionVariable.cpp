// Condition with counted notifications.

#include "Support/ConditionVariable.h"

#include "Support/ErrorText.h"
#include "Support/KadroAssert.h"
#include "Tools/KadroTrace.h"

#include <cerrno>
#include <ctime>
#include <new>

namespace Kadro
{
    namespace Support
    {
        // The condition attributes are needed only while the condition is being initialised, so
        // they are destroyed whether or not pthread_cond_init() succeeded.
        ConditionVariable::ConditionVariable() : m_waiters(0), m_pendingNotifications(0)
        {
            // Timed waits count on the monotonic clock: a wall clock that is set or stepped (by NTP,
            // or a virtual machine's host) would end them early or late.
            pthread_condattr_t attributes;
            int result = pthread_condattr_init(&attributes);
            if (result == 0)
            {
                result = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
                if (result == 0)
                    result = pthread_cond_init(&m_condVariable, &attributes);
                pthread_condattr_destroy(&attributes);
            }
            // The first of the three calls to fail leaves its code in result, and the steps that
            // depend on it are skipped.
            if (result != 0)
            {
                // The pthread functions return their error code instead of setting errno, so it is
                // copied there by hand.
                errno = result;
                KD_TRACE(1, "pthread_cond_init() failed:");
                throw std::bad_alloc();
            }
        }

        ConditionVariable::~ConditionVariable()
        {
            KD_ASSERT(!pthread_cond_destroy(&m_condVariable));
        }

        // The caller must hold m_mutex: pthread_cond_wait() releases it during the sleep and owns
        // it again on return, so both counters change only under the lock.
        void ConditionVariable::Wait() const
        {
            ++m_waiters;
            for (;;)
            {
                int result = pthread_cond_wait(&m_condVariable, &m_mutex);
                if (result != 0)
                    KD_ABORT("pthread_cond_wait() failed: (%d) %s", result, kadro_strerror(result).c_str());
                // A wakeup alone proves nothing, as it may be spurious. With two waiters and one
                // Notify(), the first to wake takes the count from 1 to 0; if the second wakes
                // too, it finds 0 and sleeps again.
                if (m_pendingNotifications > 0)
                {
                    --m_pendingNotifications;
                    --m_waiters;
                    return;
                }
            }
        }

        // Zero means no time limit, so that call can only return true.
        bool ConditionVariable::Wait(unsigned int in_milliseconds) const
        {
            if (0 == in_milliseconds)
            {
                Wait();
                return true;
            }
            ++m_waiters;
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            // At 10.7 s, a wait of 1500 ms gives 500000000 + 700000000 = 1200000000 ns, so the
            // deadline is 10 + 1 + 1 = 12 s and 200000000 ns. Being absolute, it is not prolonged
            // by wakeups without a notification.
            long long nanoseconds =
                static_cast<long long>(in_milliseconds % 1000) * 1000000LL + static_cast<long long>(now.tv_nsec);
            struct timespec deadline;
            deadline.tv_sec = now.tv_sec + in_milliseconds / 1000 + nanoseconds / 1000000000LL;
            deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000LL);
            for (;;)
            {
                int result = pthread_cond_timedwait(&m_condVariable, &m_mutex, &deadline);
                if (result != 0 && result != ETIMEDOUT)
                    KD_ABORT("pthread_cond_timedwait() failed: (%d) %s", result, kadro_strerror(result).c_str());
                // Checked before the timeout, so a notification that arrives together with it is
                // still consumed and reported.
                if (m_pendingNotifications > 0)
                {
                    --m_pendingNotifications;
                    --m_waiters;
                    return true;
                }
                if (result == ETIMEDOUT)
                {
                    --m_waiters;
                    return false;
                }
            }
        }

        void ConditionVariable::Notify() const
        {
            // The cap means that a notification without a waiter is not kept for a later Wait().
            if (m_pendingNotifications < m_waiters)
                ++m_pendingNotifications;
            KD_ASSERT(!pthread_cond_signal(&m_condVariable));
        }

        void ConditionVariable::NotifyAll() const
        {
            // Assigned, not added: each current waiter gets one notification, including those
            // already pending.
            m_pendingNotifications = m_waiters;
            KD_ASSERT(!pthread_cond_broadcast(&m_condVariable));
        }
    }
}
