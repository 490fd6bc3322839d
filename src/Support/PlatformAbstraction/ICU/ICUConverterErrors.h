#ifndef KADRO_SUPPORT_ICUCONVERTERERRORS_H
#define KADRO_SUPPORT_ICUCONVERTERERRORS_H

#include "Support/EncodingType.h"

#include <unicode/utypes.h>

struct UConverter;

namespace Kadro
{
    namespace Support
    {
        /// "ICUConvError" with the status number and name.
        [[noreturn]] void ThrowICUConvError(UErrorCode in_status);

        /// "ICUCreateUConverterErr" with the encoding's ICU converter name.
        [[noreturn]] void ThrowICUCreateUConverterErr(EncodingType in_encoding);

        /// A new ICU converter for the encoding; throws "ICUCreateUConverterErr" when it cannot
        /// be opened.
        UConverter* OpenICUConverter(EncodingType in_encoding);
    }
}

#endif
