// Recursive mutex.

#include "Support/CriticalSection.h"

#include "Support/KadroAssert.h"

#include <ctime>

namespace Kadro
{
    namespace Support
    {
        // The owning thread may enter again without blocking itself, and must call Leave() once
        // for each successful entry.
        CriticalSection::CriticalSection()
        {
            pthread_mutexattr_t attributes;
            int res = pthread_mutexattr_init(&attributes);
            if (0 == res)
                res = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
            if (0 == res)
                res = pthread_mutex_init(&m_mutex, &attributes);
            pthread_mutexattr_destroy(&attributes);
            KD_ASSERT(0 == res);
        }

        CriticalSection::~CriticalSection()
        {
            pthread_mutex_destroy(&m_mutex);
        }

        void CriticalSection::Enter() const
        {
            pthread_mutex_lock(&m_mutex);
        }

        // Zero means a single attempt without waiting. False covers a timeout and other errors
        // alike.
        bool CriticalSection::EnterWithin(uint32_t in_milliseconds) const
        {
            if (0 == in_milliseconds)
            {
                return 0 == pthread_mutex_trylock(&m_mutex);
            }
            timespec until;
            // pthread_mutex_timedlock() measures its absolute deadline on the realtime clock.
            clock_gettime(CLOCK_REALTIME, &until);
            until.tv_sec += static_cast<time_t>(in_milliseconds / 1000);
            until.tv_nsec += static_cast<long>(in_milliseconds % 1000) * 1000000L;
            // Nanoseconds must stay below one second: 900000000 plus 300 ms makes 1200000000,
            // which becomes one more second and 200000000. Both parts are below a second, so one
            // carry is enough.
            if (until.tv_nsec >= 1000000000L)
            {
                until.tv_sec += 1;
                until.tv_nsec -= 1000000000L;
            }
            return 0 == pthread_mutex_timedlock(&m_mutex, &until);
        }

        void CriticalSection::Leave() const
        {
            pthread_mutex_unlock(&m_mutex);
        }
    }
}
