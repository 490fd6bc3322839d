#ifndef KADRO_SUPPORT_RIGHTTRIMMER_H
#define KADRO_SUPPORT_RIGHTTRIMMER_H

#include "Support/AutoPtr.h"
#include "Support/EncodingType.h"
#include "Support/IWStringConverter.h"

#include <utility>

namespace Kadro
{
    namespace Support
    {
        /// Finds the length of character data without its trailing spaces and tabs, in the data's
        /// own encoding. One thread at a time per trimmer.
        class RightTrimmer
        {
        public:
            virtual ~RightTrimmer() {}

            /// The start of the kept bytes and their length in bytes. The copying trimmer returns
            /// its own buffer, valid until its next call or destruction.
            virtual std::pair<unsigned char const*, uint32_t> RightTrim(unsigned char const* in_data,
                                                                        unsigned int in_length) = 0;

            /// An in-place trimmer for the single-byte encodings, UTF-8, UTF-16 and UTF-32; a copying
            /// trimmer through the platform's converter for the rest, which then needs the platform
            /// object to exist.
            static AutoPtr<RightTrimmer> CreateRightTrimmer(EncodingType in_encoding);

            /// The same with the converter given; it must outlive a copying trimmer.
            static AutoPtr<RightTrimmer> CreateRightTrimmer(EncodingType in_encoding, IWStringConverter& in_converter);
        };
    }
}

#endif
