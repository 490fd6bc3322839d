/*
 * Wraps a std::map of raw pointers so that each stored value is freed through the deallocator
 * policy when it is replaced or when the map is emptied or destroyed. Values enter through
 * TakeOwnership; look-ups and iteration only lend the pointers, which stay valid until their entry
 * is replaced or cleared.
 */
#ifndef KADRO_SUPPORT_AUTOVALUEMAP_H
#define KADRO_SUPPORT_AUTOVALUEMAP_H

#include "Support/AutoPtr.h"

#include <functional>
#include <map>
#include <memory>

namespace Kadro
{
    namespace Support
    {
        /// An ordered map that owns its values.
        template <class K, class V, class TCompare = std::less<K>,
                  class TAllocator = std::allocator<std::pair<K const, V*>>,
                  class TDeallocator = AutoPtr_DefaultDeallocator<V>>
        class AutoValueMap
        {
        public:
            typedef std::map<K, V*, TCompare, TAllocator> MapType;
            typedef typename MapType::iterator iterator;
            typedef typename MapType::const_iterator const_iterator;
            typedef typename MapType::size_type size_type;

            AutoValueMap() {}

            // A copy would hold the same pointers, and both destructors would free them.
            AutoValueMap(AutoValueMap const&) = delete;
            AutoValueMap& operator=(AutoValueMap const&) = delete;

            ~AutoValueMap() { DeleteClear(); }

            /// Stores the value under the key, freeing a value held there before; ownership
            /// passes even when the insertion fails.
            iterator TakeOwnership(K const& in_key, V* in_value)
            {
                // Looked up first because insert leaves an existing entry as it is, which would
                // leave the new value without an owner.
                iterator position = m_map.find(in_key);
                if (position != m_map.end())
                {
                    V* old = position->second;
                    position->second = in_value;
                    // Storing the pointer already held under the key must not free it, as the
                    // entry still refers to it.
                    if (old != in_value)
                        TDeallocator::Free(old);
                    return position;
                }
                try
                {
                    return m_map.insert(std::make_pair(in_key, in_value)).first;
                }
                catch (...)
                {
                    TDeallocator::Free(in_value);
                    throw;
                }
            }

            iterator TakeOwnership(K const& in_key, AutoPtr<V, TDeallocator>& io_value)
            {
                // The holder is emptied before the insertion starts, so if that throws, only the
                // overload above frees the value.
                return TakeOwnership(in_key, io_value.Detach());
            }

            /// Frees every value and empties the map.
            void DeleteClear()
            {
                for (iterator it = m_map.begin(); it != m_map.end(); ++it)
                {
                    V* value = it->second;
                    // Cleared before the free, so a value's destructor that reaches this map finds
                    // null here, not a dangling pointer.
                    it->second = nullptr;
                    TDeallocator::Free(value);
                }
                m_map.clear();
            }

            iterator find(K const& in_key) { return m_map.find(in_key); }
            const_iterator find(K const& in_key) const { return m_map.find(in_key); }
            size_type count(K const& in_key) const { return m_map.count(in_key); }
            size_type size() const { return m_map.size(); }
            bool empty() const { return m_map.empty(); }
            // Assigning to second through a mutable iterator bypasses the deallocator; replace
            // values with TakeOwnership.
            iterator begin() { return m_map.begin(); }
            iterator end() { return m_map.end(); }
            const_iterator begin() const { return m_map.begin(); }
            const_iterator end() const { return m_map.end(); }

        private:
            MapType m_map;
        };
    }
}

#endif
