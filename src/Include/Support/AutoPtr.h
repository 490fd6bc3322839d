#ifndef KADRO_SUPPORT_AUTOPTR_H
#define KADRO_SUPPORT_AUTOPTR_H

namespace Kadro
{
    namespace Support
    {
        /// Frees with delete.
        template <class T>
        struct AutoPtr_DefaultDeallocator
        {
            static void Free(T const* in_object) { delete in_object; }
        };

        /// Frees nothing: for objects whose life is managed elsewhere.
        template <class T>
        struct NonDeleter
        {
            static void Free(T const*) {}
        };

        /// Sole owner of one object. Not copied: a receiver takes the object out (Detach)
        /// or the holder is moved.
        template <class T, class TDeallocator = AutoPtr_DefaultDeallocator<T>>
        class AutoPtr
        {
        public:
            explicit AutoPtr(T* in_object = nullptr) : m_object(in_object) {}

            AutoPtr(AutoPtr&& io_other) : m_object(io_other.Detach()) {}

            AutoPtr& operator=(AutoPtr&& io_other)
            {
                if (this != &io_other)
                    Attach(io_other.Detach());
                return *this;
            }

            AutoPtr(AutoPtr const&) = delete;
            AutoPtr& operator=(AutoPtr const&) = delete;

            ~AutoPtr() { TDeallocator::Free(m_object); }

            bool IsNull() const { return !m_object; }
            T* Get() const { return m_object; }
            T* operator->() const { return m_object; }
            T& operator*() const { return *m_object; }

            /// Gives up ownership; the holder is left null.
            T* Detach()
            {
                T* object = m_object;
                m_object = nullptr;
                return object;
            }

            /// Frees the held object and takes the given one.
            void Attach(T* in_object)
            {
                if (in_object == m_object)
                    return;
                T* old = m_object;
                m_object = in_object;
                TDeallocator::Free(old);
            }

        private:
            T* m_object;
        };
    }
}

#endif
