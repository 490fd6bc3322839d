#include "Support/TextView.h"

#include <unicode/unistr.h>

namespace Kadro
{
    namespace Support
    {
        void ViewUtf16(char16_t const* in_units, int in_length, kadro_wstring& out_text)
        {
            // A read-only alias: ICU copies it whenever the string is copied or changed.
            out_text.SetImpl(new icu::UnicodeString(false, in_units, in_length));
        }
    }
}
