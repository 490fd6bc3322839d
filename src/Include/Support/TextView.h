#ifndef KADRO_SUPPORT_TEXTVIEW_H
#define KADRO_SUPPORT_TEXTVIEW_H

#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace Support
    {
        /// Makes out_text read in_length UTF-16 code units (of this machine's byte order) at in_units
        /// in place, without copying them: for a caller's text that lives, unchanged, as long as
        /// out_text does. A copy made of out_text is a string of its own; out_text itself must not
        /// outlive the units, nor be swapped into a string that does. A string that has storage keeps
        /// it (a view kept for each call's text costs no allocation), dropping what it held.
        void ViewUtf16(char16_t const* in_units, int in_length, kadro_wstring& out_text);
    }
}

#endif
