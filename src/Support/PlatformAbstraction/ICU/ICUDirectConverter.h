#ifndef KADRO_SUPPORT_ICUDIRECTCONVERTER_H
#define KADRO_SUPPORT_ICUDIRECTCONVERTER_H

#include "Support/EncodingType.h"

#include <unicode/unistr.h>

#include <cstdint>
#include <string>

namespace Kadro
{
    namespace Support
    {
        /// Text conversion straight through ICU converters, used by kadro_wstring while no platform
        /// converter exists. Undecodable or unmappable input is replaced by the converter's
        /// substitution character and not reported; an encoding whose converter the ICU data lacks
        /// fails with "ICUCreateUConverterErr".
        class ICUDirectConverter
        {
        public:
            /// Decodes in_length bytes (-3: NUL-terminated, the NUL being one code unit).
            static icu::UnicodeString* Decode(void const* in_bytes, int64_t in_length, EncodingType in_encoding);

            /// Encodes the whole text; no terminator.
            static std::string Encode(icu::UnicodeString const& in_text, EncodingType in_encoding);
        };
    }
}

#endif
