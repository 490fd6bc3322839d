// Recursive mutex.

#include "Support/CriticalSection.h"

#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace Support
    {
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

        void CriticalSection::Leave() const
        {
            pthread_mutex_unlock(&m_mutex);
        }
    }
}
