#ifndef KADRO_SUPPORT_HEADEDBLOCK_H
#define KADRO_SUPPORT_HEADEDBLOCK_H

#include <cstddef>

namespace Kadro
{
    namespace Support
    {
        /// An object made in a block that carries its owner and its size before it: a class's
        /// operator delete, given the object alone, finds the owner to hand the block back to
        /// (objects made anew for each call keep their storage with their owner this way).
        template <class Owner>
        class HeadedBlock
        {
        public:
            /// The bytes of a block for an object of in_size bytes.
            static constexpr std::size_t BlockSize(std::size_t in_size) { return HEADER_SIZE + in_size; }

            /// Writes the header into in_block; where the object goes.
            static void* Place(void* in_block, Owner* in_owner, std::size_t in_size)
            {
                void* const object = static_cast<unsigned char*>(in_block) + HEADER_SIZE;
                HeaderOf(object) = Header{in_owner, in_size};
                return object;
            }

            /// The object size a block was placed for.
            static std::size_t SizeIn(void* in_block) { return static_cast<Header*>(in_block)->m_size; }

            static void* BlockOf(void* in_object) { return &HeaderOf(in_object); }
            static Owner* OwnerOf(void* in_object) { return HeaderOf(in_object).m_owner; }
            static std::size_t SizeOf(void* in_object) { return HeaderOf(in_object).m_size; }

        private:
            struct Header
            {
                Owner* m_owner;
                std::size_t m_size;
            };

            static constexpr std::size_t HEADER_SIZE =
                ((sizeof(Header) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t)) *
                alignof(std::max_align_t);

            static Header& HeaderOf(void* in_object)
            {
                return *static_cast<Header*>(static_cast<void*>(static_cast<unsigned char*>(in_object) - HEADER_SIZE));
            }
        };
    }
}

#endif
