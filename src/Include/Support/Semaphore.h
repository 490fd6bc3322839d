#ifndef KADRO_SUPPORT_SEMAPHORE_H
#define KADRO_SUPPORT_SEMAPHORE_H

#include <semaphore.h>

namespace Kadro
{
    namespace Support
    {
        /// A counting semaphore.
        class Semaphore
        {
        public:
            /// Count 0.
            Semaphore();

            /// Created at 0 and signalled the given number of times.
            explicit Semaphore(unsigned int in_count);

            ~Semaphore();

            Semaphore(Semaphore const&) = delete;
            Semaphore& operator=(Semaphore const&) = delete;

            /// Increments the count, waking one waiter.
            void Up() const;

            /// Waits without limit while the count is 0, then decrements it; true when obtained.
            bool Down() const;

        private:
            mutable sem_t m_semaphore;
        };
    }
}

#endif
