#ifndef KADRO_DAZ_DAZBINARYHASHER_H
#define KADRO_DAZ_DAZBINARYHASHER_H

#include "DAZ/IHasher.h"
#include "Support/AutoPtr.h"
#include "Support/EncodingType.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class RightTrimmer;
    }

    namespace DAZ
    {
        /// The seeded byte hash over exactly the bytes given; a null pointer hashes to the seed.
        class DAZBinaryHasher : public Support::IHasher
        {
        public:
            DAZBinaryHasher() : m_seed(0) {}

            uint32_t Hash(unsigned char const* in_data, uint32_t in_length) override;
            void Seed(uint32_t in_seed) override { m_seed = in_seed; }

        protected:
            uint32_t GetSeed() const { return m_seed; }

        private:
            uint32_t m_seed;
        };

        /// The same after dropping trailing spaces and tabs in the encoding, so that values the
        /// binary collator finds equal hash equal.
        class DAZBinaryHasherWithRightTrimmer : public DAZBinaryHasher
        {
        public:
            /// in_encoding must be a real encoding (internal check).
            explicit DAZBinaryHasherWithRightTrimmer(Support::EncodingType in_encoding);
            ~DAZBinaryHasherWithRightTrimmer() override;

            uint32_t Hash(unsigned char const* in_data, uint32_t in_length) override;

        private:
            Support::AutoPtr<Support::RightTrimmer> m_trimmer;
        };
    }
}

#endif
