#ifndef KADRO_SUPPORT_CRITICALSECTION_H
#define KADRO_SUPPORT_CRITICALSECTION_H

#include <cstdint>
#include <pthread.h>

namespace Kadro
{
    namespace Support
    {
        /// A recursive mutex: the owner may enter again and leaves as often as it entered.
        class CriticalSection
        {
        public:
            CriticalSection();
            virtual ~CriticalSection();

            CriticalSection(CriticalSection const&) = delete;
            CriticalSection& operator=(CriticalSection const&) = delete;

            /// Blocks until this thread owns the lock.
            void Enter() const;

            /// Waits at most in_milliseconds (0: not at all) for the lock; true when this thread
            /// owns it then.
            bool EnterWithin(uint32_t in_milliseconds) const;

            /// Releases one level.
            void Leave() const;

        protected:
            mutable pthread_mutex_t m_mutex;
        };

        /// Holds a critical section for a scope, also when an exception passes through it.
        class CriticalSectionGuard
        {
        public:
            explicit CriticalSectionGuard(CriticalSection const& in_criticalSection) :
                m_criticalSection(in_criticalSection)
            {
                m_criticalSection.Enter();
            }

            ~CriticalSectionGuard() { m_criticalSection.Leave(); }

            CriticalSectionGuard(CriticalSectionGuard const&) = delete;
            CriticalSectionGuard& operator=(CriticalSectionGuard const&) = delete;

        private:
            CriticalSection const& m_criticalSection;
        };
    }
}

#endif
