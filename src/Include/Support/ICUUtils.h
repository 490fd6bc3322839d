#ifndef KADRO_SUPPORT_ICUUTILS_H
#define KADRO_SUPPORT_ICUUTILS_H

#include "Support/EncodingType.h"

#include <map>
#include <string>

namespace Kadro
{
    namespace Support
    {
        /// ICU converter names of the encodings and the lookup of an encoding by name.
        class ICUUtils
        {
        public:
            /// The ICU converter name of an encoding; a value outside 0 to ENC_MAX is a programming error.
            static char const* GetEncoding(EncodingType in_encType);

            /// The encoding of a name in any letter case, directly or through ICU's aliases; throws
            /// "EncodingNotRecog" when none is found.
            static EncodingType GetEncodingEnum(std::string const& in_name);

            /// The direct lookup only; ENC_INVALID when the name is not a key.
            static EncodingType GetEncodingEnum_Internal(std::string const& in_name);

            /// The encoding of ICU's default converter name (pinned to UTF-8 at load).
            static EncodingType GetDefaultAnsiEncoding();

            static std::map<std::string, EncodingType> InitializeEncodingMap();

            /// Number of encodings (ENC_MAX + 1).
            static const int s_numEncodings = ENC_MAX + 1;

            static char const* const s_encodings[s_numEncodings];

            /// Upper-case name to encoding; built on first use (at the latest while the library loads).
            static std::map<std::string, EncodingType> const& s_encodingNameToEnumMap;

        private:
            ICUUtils() = delete;
        };
    }
}

#endif
