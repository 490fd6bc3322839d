#ifndef KADRO_SUPPORT_CONDITIONVARIABLE_H
#define KADRO_SUPPORT_CONDITIONVARIABLE_H

#include "Support/CriticalSection.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// A condition with counted notifications; its own lock is the inherited critical
        /// section, which the caller holds around Wait, Notify and NotifyAll. A waiter never
        /// returns without a notification, and a notification made while nobody waits is lost.
        class ConditionVariable : public CriticalSection
        {
        public:
            ConditionVariable();
            virtual ~ConditionVariable();

            /// Waits without limit for a notification.
            void Wait() const;

            /// Waits at most the given time (0: no limit); false when it timed out.
            bool Wait(unsigned int in_milliseconds) const;

            /// Wakes one waiter.
            void Notify() const;

            /// Wakes every current waiter.
            void NotifyAll() const;

        private:
            mutable pthread_cond_t m_condVariable;
            mutable uint32_t m_waiters;
            mutable uint32_t m_pendingNotifications;
        };
    }
}

#endif
