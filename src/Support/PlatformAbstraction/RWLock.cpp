// Reader/writer lock.

#include "Support/RWLock.h"

#include "Support/KadroAssert.h"
#include "Tools/KadroTrace.h"

#include <cerrno>
#include <new>

namespace Kadro
{
    namespace Support
    {
        RWLock::RWLock()
        {
            int result = pthread_rwlock_init(&m_lock, nullptr);
            if (result != 0)
            {
                // The pthread functions return their error code rather than setting errno, so it
                // is copied there before the trace is written.
                errno = result;
                KD_TRACE(1, "pthread_rwlock_init() failed:");
                // Callers see std::bad_alloc for every initialisation failure, whatever the code
                // was.
                throw std::bad_alloc();
            }
        }

        // No thread may still hold the lock, since POSIX leaves destroying a held lock undefined.
        RWLock::~RWLock()
        {
            int result = pthread_rwlock_destroy(&m_lock);
            if (result != 0)
                KD_ABORT("pthread_rwlock_destroy() failed with %d", result);
        }

        // Readers can share the lock; each call needs its own ReleaseRead() on the same thread.
        void RWLock::AcquireRead() const
        {
            int result = pthread_rwlock_rdlock(&m_lock);
            if (result != 0)
                KD_ABORT("pthread_rwlock_rdlock() failed with %d", result);
        }

        void RWLock::ReleaseRead() const
        {
            int result = pthread_rwlock_unlock(&m_lock);
            if (result != 0)
                KD_ABORT("pthread_rwlock_unlock() failed with %d", result);
        }

        // Waits for all readers and any writer to leave. A thread holding the read lock must
        // release it first, as POSIX has no upgrade.
        void RWLock::AcquireWrite() const
        {
            int result = pthread_rwlock_wrlock(&m_lock);
            if (result != 0)
                KD_ABORT("pthread_rwlock_wrlock() failed with %d", result);
        }

        void RWLock::ReleaseWrite() const
        {
            int result = pthread_rwlock_unlock(&m_lock);
            if (result != 0)
                KD_ABORT("pthread_rwlock_unlock() failed with %d", result);
        }
    }
}
