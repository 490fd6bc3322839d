#ifndef KADRO_ODBC_DIAGNOSTICS_TRUNCATIONWARNING_H
#define KADRO_ODBC_DIAGNOSTICS_TRUNCATIONWARNING_H

#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace ODBC
    {
        /// "StrRightTruncWarn": the ODBC layer's message key of the warning 01004. The diagnostics
        /// load its text once per locale and share it among all truncation records.
        extern Support::kadro_wstring const TRUNCATION_WARNING_KEY;
    }
}

#endif
