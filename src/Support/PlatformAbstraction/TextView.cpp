#include "Support/TextView.h"

#include <unicode/unistr.h>

namespace Kadro
{
    namespace Support
    {
        void ViewUtf16(char16_t const* in_units, int in_length, kadro_wstring& out_text)
        {
            // A read-only alias: ICU copies it whenever the string is copied or changed. A string that
            // has storage is pointed at the units anew, releasing what it held.
            icu::UnicodeString* const held = const_cast<icu::UnicodeString*>(out_text.GetImpl());
            if (nullptr != held)
            {
                held->setTo(false, in_units, in_length);
                return;
            }
            out_text.SetImpl(new icu::UnicodeString(false, in_units, in_length));
        }
    }
}
