#ifndef KADRO_DAZ_COLLATION_DAZBINARYCOLLATOR_H
#define KADRO_DAZ_COLLATION_DAZBINARYCOLLATOR_H

#include "DAZ/ICollator.h"
#include "Support/AutoPtr.h"
#include "Support/EncodingType.h"
#include "Support/RightTrimmer.h"

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        /// Compares the bytes of two values in one encoding after dropping their trailing spaces
        /// and tabs: equal lengths compare as memcmp does, and a value that is a prefix of the
        /// other sorts first.
        class DAZBinaryCollator : public ICollator
        {
        public:
            explicit DAZBinaryCollator(Support::EncodingType in_encoding);
            ~DAZBinaryCollator() override;

            /// Both pointers must be set, also for a length of 0 (internal check).
            int32_t Compare(unsigned char const* in_string1, uint32_t in_length1, unsigned char const* in_string2,
                            uint32_t in_length2) override;

        protected:
            Support::EncodingType GetEncoding() const { return m_encoding; }

        private:
            Support::EncodingType m_encoding;
            // One per side: a copying trimmer answers in a buffer of its own, which a second trim
            // on the same trimmer would overwrite.
            Support::AutoPtr<Support::RightTrimmer> m_trimmer1;
            Support::AutoPtr<Support::RightTrimmer> m_trimmer2;
        };
    }
}

#endif
