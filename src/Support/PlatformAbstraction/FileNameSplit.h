#ifndef KADRO_SUPPORT_FILENAMESPLIT_H
#define KADRO_SUPPORT_FILENAMESPLIT_H

#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace Support
    {
        /// Splits a name at its last '.': the extension keeps the dot. A dot in the first two
        /// places (".ini", "a.b") starts no extension. Any other character, '/' and '\' too, is
        /// only a character here.
        inline void SplitAtLastDot(kadro_wstring const& in_name, kadro_wstring& out_stem, kadro_wstring& out_ext)
        {
            int const dot = in_name.FindLast(kadro_wstring("."));
            if (dot >= 2)
            {
                out_stem = in_name.Substr(0, dot);
                out_ext = in_name.Substr(dot);
            }
            else
            {
                out_stem = in_name;
                out_ext = kadro_wstring("");
            }
        }
    }
}

#endif
