#ifndef KADRO_SUPPORT_SHAREDPTR_H
#define KADRO_SUPPORT_SHAREDPTR_H

#include "Support/ThreadSafeSharedObject.h"

namespace Kadro
{
    namespace Support
    {
        /// A counted reference to a ThreadSafeSharedObject; the object is not thread-safe,
        /// the count behind it is.
        template <class T>
        class SharedPtr
        {
        public:
            SharedPtr(T* in_object = nullptr) : m_object(in_object)
            {
                if (m_object)
                    m_object->Retain();
            }

            SharedPtr(SharedPtr const& in_other) : m_object(in_other.m_object)
            {
                if (m_object)
                    m_object->Retain();
            }

            template <class U>
            SharedPtr(SharedPtr<U> const& in_other) : m_object(in_other.Get())
            {
                if (m_object)
                    m_object->Retain();
            }

            ~SharedPtr()
            {
                if (m_object)
                    m_object->Release();
            }

            SharedPtr& operator=(SharedPtr const& in_other) { return *this = in_other.m_object; }

            SharedPtr& operator=(T* in_object)
            {
                // Retain first: the new object may be reachable only through the old one.
                if (in_object)
                    in_object->Retain();
                T* old = m_object;
                m_object = in_object;
                if (old)
                    old->Release();
                return *this;
            }

            bool IsNull() const { return !m_object; }
            T* Get() const { return m_object; }
            T* operator->() const { return m_object; }
            T& operator*() const { return *m_object; }

        private:
            T* m_object;
        };
    }
}

#endif
