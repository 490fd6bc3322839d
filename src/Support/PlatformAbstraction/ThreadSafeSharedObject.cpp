// Intrusive atomic reference count.

#include "Support/ThreadSafeSharedObject.h"

#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace Support
    {
        // Deleting the object by any route other than the last Release leaves a nonzero count and
        // trips this assertion.
        ThreadSafeSharedObject::~ThreadSafeSharedObject()
        {
            KD_ASSERT(!m_refCount);
        }

        // The loop retries until no other thread has changed the count between the read and the
        // write; a failed exchange reloads before.
        void ThreadSafeSharedObject::Retain() const
        {
            uint32_t before = m_refCount.load();
            while (!m_refCount.compare_exchange_weak(before, before + 1))
            {
            }
            if (0xFFFFFFFFu == before)
                KD_ABORT("Incrementing the refcount should never result in 0.");
        }

        void ThreadSafeSharedObject::Release() const
        {
            uint32_t before = m_refCount.load();
            while (!m_refCount.compare_exchange_weak(before, before - 1))
            {
            }
            // Just one thread can replace 1 with 0, so the final release runs once.
            if (1 == before)
                OnFinalRelease();
        }

        void ThreadSafeSharedObject::OnFinalRelease() const
        {
            KD_ASSERT(!m_refCount);
            delete this;
        }
    }
}
