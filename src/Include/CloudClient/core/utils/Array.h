/*
 * Owns a heap block of T together with its element count. Constructors other than the move one get
 * memory through Allocate, and both assignments finish in Swap, so pointer and count change
 * together. The rule kept throughout is that a null pointer goes with a count of 0. Nothing here
 * locks or grows the block.
 */
#ifndef KIV_CLOUDCLIENT_CORE_UTILS_ARRAY_H
#define KIV_CLOUDCLIENT_CORE_UTILS_ARRAY_H

// An owned run of bytes: the currency of every encoder, hash and cipher.

#include "CloudClient/core/Memory.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace Kiv
{
    namespace Utils
    {
        // Elements are zeroed, copied and compared as raw bytes and no constructor or destructor
        // of T runs, so T must be trivially copyable.
        template <typename T = unsigned char>
        class Array
        {
        public:
            /// An array of in_length elements, zeroed; length 0 holds no memory.
            explicit Array(std::size_t in_length = 0) : m_length(in_length), m_data(Allocate(in_length))
            {
                // Null means a length of 0 or an allocation that gave nothing; the count then
                // drops to 0 so it never promises missing elements.
                if (!m_data)
                {
                    m_length = 0;
                }
                else
                {
                    std::memset(m_data, 0, m_length * sizeof(T));
                }
            }

            /// A copy of in_length elements at in_data.
            Array(const T* in_data, std::size_t in_length) :
                m_length(in_data ? in_length : 0), m_data(Allocate(m_length))
            {
                if (!m_data)
                {
                    m_length = 0;
                }
                else
                {
                    std::memcpy(m_data, in_data, m_length * sizeof(T));
                }
            }

            Array(const Array& in_other) : Array(in_other.m_data, static_cast<std::size_t>(in_other.m_length)) {}

            Array(Array&& in_other) noexcept : m_length(in_other.m_length), m_data(in_other.m_data)
            {
                // Without this reset both objects would free the same block.
                in_other.m_length = 0;
                in_other.m_data = nullptr;
            }

            Array& operator=(const Array& in_other)
            {
                if (this != &in_other)
                {
                    Array copy(in_other);
                    Swap(copy);
                }
                return *this;
            }

            Array& operator=(Array&& in_other) noexcept
            {
                if (this != &in_other)
                {
                    // Nothing is freed here: moving a 3-element array into a 5-element one leaves
                    // the source holding the 5.
                    Swap(in_other);
                }
                return *this;
            }

            virtual ~Array() { Release(); }

            std::size_t GetLength() const { return static_cast<std::size_t>(m_length); }
            T* GetUnderlyingData() const { return m_data; }
            T& operator[](std::size_t in_index) { return m_data[in_index]; }
            const T& operator[](std::size_t in_index) const { return m_data[in_index]; }

            bool operator==(const Array& in_other) const
            {
                // Lengths go first, so memcmp never reads past the shorter block or receives the
                // null of an empty array.
                return m_length == in_other.m_length &&
                       (m_length == 0 || std::memcmp(m_data, in_other.m_data, m_length * sizeof(T)) == 0);
            }
            bool operator!=(const Array& in_other) const { return !(*this == in_other); }

        protected:
            void Swap(Array& io_other) noexcept
            {
                std::swap(m_length, io_other.m_length);
                std::swap(m_data, io_other.m_data);
            }

            void Release()
            {
                Free(m_data);
                m_data = nullptr;
                m_length = 0;
            }

        private:
            static T* Allocate(std::size_t in_length)
            {
                return in_length ? static_cast<T*>(Malloc("Array", in_length * sizeof(T))) : nullptr;
            }

            // Must stay declared before m_data: members initialise in this order, and the copying
            // constructor passes m_length to Allocate.
            std::uint64_t m_length;
            T* m_data;
        };

        using ByteBuffer = Array<unsigned char>;
    }
}

#endif
