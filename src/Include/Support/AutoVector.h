/*
 * Keeps raw pointers in a std::vector and frees them through the deallocator policy. Elements
 * enter through TakeOwnership or as the fill of DeleteResize, and the destructor shrinks to zero
 * through that same DeleteResize, so both share one freeing loop. Indexing, iterators and
 * GetVector expose the pointers without giving up ownership.
 */
#ifndef KADRO_SUPPORT_AUTOVECTOR_H
#define KADRO_SUPPORT_AUTOVECTOR_H

#include "Support/AutoPtr.h"

#include <cstddef>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        /// A vector of pointers that owns its non-null elements.
        template <class T, class TDeallocator = AutoPtr_DefaultDeallocator<T>>
        class AutoVector
        {
        public:
            typedef std::vector<T*> VectorType;
            typedef typename VectorType::iterator iterator;
            typedef typename VectorType::const_iterator const_iterator;
            typedef typename VectorType::size_type size_type;

            AutoVector() {}

            // A copy would hold the same pointers, and both destructors would free them.
            AutoVector(AutoVector const&) = delete;
            AutoVector& operator=(AutoVector const&) = delete;

            ~AutoVector() { DeleteResize(0, nullptr); }

            /// Appends the element; ownership passes even when the append fails.
            T* TakeOwnership(T* in_element)
            {
                try
                {
                    m_vector.push_back(in_element);
                }
                catch (...)
                {
                    // push_back can throw while growing; the caller has already given the element
                    // up, so it is freed here.
                    TDeallocator::Free(in_element);
                    throw;
                }
                return in_element;
            }

            /// Frees the elements from position n on and resizes to n; new positions hold the fill.
            void DeleteResize(size_t in_size, T* in_fill = nullptr)
            {
                // With 5 elements, a new size of 3 frees positions 3 and 4; a size of 8 skips the
                // loop and only grows. Null elements reach Free too.
                for (size_t i = in_size; i < m_vector.size(); ++i)
                {
                    T* element = m_vector[i];
                    // Cleared first, so the slot never holds a freed pointer while the deallocator
                    // runs.
                    m_vector[i] = nullptr;
                    TDeallocator::Free(element);
                }
                m_vector.resize(in_size, in_fill);
            }

            // Assigning through this reference does not free the old element; storing null
            // releases it to the caller. The index is unchecked.
            T*& operator[](size_t in_index) { return m_vector[in_index]; }
            T* operator[](size_t in_index) const { return m_vector[in_index]; }
            size_type size() const { return m_vector.size(); }
            bool empty() const { return m_vector.empty(); }
            iterator begin() { return m_vector.begin(); }
            iterator end() { return m_vector.end(); }
            const_iterator begin() const { return m_vector.begin(); }
            const_iterator end() const { return m_vector.end(); }
            // Like front, needs a non-empty vector.
            T* back() const { return m_vector.back(); }
            T* front() const { return m_vector.front(); }

            /// The elements, still owned by this vector.
            VectorType const& GetVector() const { return m_vector; }

        private:
            VectorType m_vector;
        };
    }
}

#endif
