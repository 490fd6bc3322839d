#ifndef KADRO_SUPPORT_THREADSAFESHAREDOBJECT_H
#define KADRO_SUPPORT_THREADSAFESHAREDOBJECT_H

#include <atomic>
#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// Base of objects shared between threads through SharedPtr: an atomic reference
        /// count, 0 at construction; the Release that takes it from 1 to 0 ends the object.
        class ThreadSafeSharedObject
        {
        public:
            virtual ~ThreadSafeSharedObject();

            void Retain() const;
            void Release() const;

            /// The current count (for checks and tests; it may change at once).
            uint32_t GetRefCount() const { return m_refCount.load(); }

        protected:
            ThreadSafeSharedObject() : m_refCount(0) {}

            // A copy is a new object: it starts unreferenced.
            ThreadSafeSharedObject(ThreadSafeSharedObject const&) : m_refCount(0) {}
            ThreadSafeSharedObject& operator=(ThreadSafeSharedObject const&) { return *this; }

            /// Called when the count drops to 0; deletes the object by default.
            virtual void OnFinalRelease() const;

        private:
            mutable std::atomic<uint32_t> m_refCount;
        };
    }
}

#endif
