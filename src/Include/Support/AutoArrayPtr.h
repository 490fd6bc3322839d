#ifndef KADRO_SUPPORT_AUTOARRAYPTR_H
#define KADRO_SUPPORT_AUTOARRAYPTR_H

#include <cstddef>

namespace Kadro
{
    namespace Support
    {
        /// Sole owner of an array made with new[], with its element count.
        template <class T>
        class AutoArrayPtr
        {
        public:
            AutoArrayPtr() : m_length(0), m_array(nullptr) {}

            explicit AutoArrayPtr(size_t in_length) : m_length(0), m_array(nullptr) { Reallocate(in_length); }

            /// Takes an array of the given length.
            AutoArrayPtr(T* in_array, size_t in_length) : m_length(in_array ? in_length : 0), m_array(in_array) {}

            AutoArrayPtr(AutoArrayPtr const&) = delete;
            AutoArrayPtr& operator=(AutoArrayPtr const&) = delete;

            ~AutoArrayPtr() { delete[] m_array; }

            /// A fresh array of n elements unless one of that length is held; contents are not kept.
            void Reallocate(size_t in_length)
            {
                if (m_array && in_length == m_length)
                    return;
                T* array = new T[in_length];
                delete[] m_array;
                m_array = array;
                m_length = in_length;
            }

            /// Gives up ownership; the holder is left empty.
            T* Detach()
            {
                T* array = m_array;
                m_array = nullptr;
                m_length = 0;
                return array;
            }

            T* Get() const { return m_array; }
            size_t GetLength() const { return m_length; }
            bool IsNull() const { return !m_array; }
            T& operator[](size_t in_index) const { return m_array[in_index]; }

        private:
            size_t m_length;
            T* m_array;
        };
    }
}

#endif
