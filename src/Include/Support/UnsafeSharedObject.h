#ifndef KADRO_SUPPORT_UNSAFESHAREDOBJECT_H
#define KADRO_SUPPORT_UNSAFESHAREDOBJECT_H

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// A reference-counted object used by one thread at a time: the count is not atomic.
        class UnsafeSharedObject
        {
        public:
            /// Destroying a referenced object is a broken invariant.
            virtual ~UnsafeSharedObject();

            void Retain() { ++m_refCount; }

            /// The release that takes the count to 0 deletes the object.
            void Release();

            int64_t GetRefCount() const { return m_refCount; }

        protected:
            UnsafeSharedObject() : m_refCount(0) {}
            UnsafeSharedObject(UnsafeSharedObject const&) : m_refCount(0) {}
            UnsafeSharedObject& operator=(UnsafeSharedObject const&) { return *this; }

        private:
            int64_t m_refCount;
        };
    }
}

#endif
