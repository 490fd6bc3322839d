#ifndef KADRO_DAZ_DAZHASHERFACTORY_H
#define KADRO_DAZ_DAZHASHERFACTORY_H

// Hashers of column values by SQL type. Each takes a value's bytes in the column's native
// layout; equal values hash equal under the same seed, and a NULL value (a null pointer) hashes
// to the seed. A length other than the layout's size is a broken caller and stops the process.

#include "DAZ/DAZBinaryHasher.h"
#include "Support/AutoPtr.h"
#include "Support/KadroAssert.h"

#include <cstddef>
#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        class IColumn;

        /// An integer of N bytes in memory order.
        template <size_t N>
        class IntegerTypeHasher : public DAZBinaryHasher
        {
        public:
            uint32_t Hash(unsigned char const* in_data, uint32_t in_length) override
            {
                if (N != in_length)
                {
                    KD_ABORT("Invalid length for IntegerTypeHasher");
                }
                return DAZBinaryHasher::Hash(in_data, in_length);
            }
        };

        /// A TDWExactNumericType of 68 bytes, by its own scale-free hash.
        class ExactNumericHasher : public DAZBinaryHasher
        {
        public:
            uint32_t Hash(unsigned char const* in_data, uint32_t in_length) override;
        };

        /// A fixed-size value of type T, by T's own hash.
        template <class T>
        class FixedLenTypeHasher : public DAZBinaryHasher
        {
        public:
            uint32_t Hash(unsigned char const* in_data, uint32_t in_length) override
            {
                if (sizeof(T) != in_length)
                {
                    KD_ABORT("Invalid length for FixedLenTypeHasher");
                }
                if (nullptr == in_data)
                {
                    return GetSeed();
                }
                return T::Hash(in_data, GetSeed());
            }
        };

        class DAZHasherFactory
        {
        public:
            /// The hasher of the column's SQL type, seeded; character types get their collation's
            /// hasher for the type's encoding. Null for a column whose type is a user data type.
            static Support::AutoPtr<Support::IHasher> CreateHasher(IColumn const& in_column, uint32_t in_seed);

        private:
            DAZHasherFactory() = delete;
        };
    }
}

#endif
