// Counting semaphore on POSIX semaphores.

#include "Support/Semaphore.h"

#include "Support/KadroAssert.h"

#include <cerrno>

namespace Kadro
{
    namespace Support
    {
        // Starts at 0, so Down() waits until the first Up(). The middle argument keeps the
        // semaphore within this process.
        Semaphore::Semaphore()
        {
            int res = sem_init(&m_semaphore, 0, 0);
            KD_ASSERT(0 == res);
        }

        Semaphore::Semaphore(unsigned int in_count)
        {
            int res = sem_init(&m_semaphore, 0, 0);
            KD_ASSERT(0 == res);
            // Posting once per unit raises the count: 3 lets three Down() calls through before a
            // fourth waits.
            for (unsigned int i = 0; i < in_count; ++i)
                Up();
        }

        // No thread may still be waiting in Down().
        Semaphore::~Semaphore()
        {
            sem_destroy(&m_semaphore);
        }

        void Semaphore::Up() const
        {
            int res = sem_post(&m_semaphore);
            KD_ASSERT(0 == res);
        }

        // Takes one unit, waiting while there is none. False means that the wait failed and
        // nothing was taken.
        bool Semaphore::Down() const
        {
            // A signal handler interrupting the wait is not a wake-up.
            int result;
            do
                result = sem_wait(&m_semaphore);
            while (result != 0 && errno == EINTR);
            return 0 == result;
        }
    }
}
