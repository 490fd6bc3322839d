#ifndef KADRO_SUPPORT_RWLOCK_H
#define KADRO_SUPPORT_RWLOCK_H

#include <pthread.h>

namespace Kadro
{
    namespace Support
    {
        /// A reader/writer lock.
        class RWLock
        {
        public:
            RWLock();
            ~RWLock();

            RWLock(RWLock const&) = delete;
            RWLock& operator=(RWLock const&) = delete;

            void AcquireRead() const;
            void ReleaseRead() const;
            void AcquireWrite() const;
            void ReleaseWrite() const;

        private:
            mutable pthread_rwlock_t m_lock;
        };
    }
}

#endif
