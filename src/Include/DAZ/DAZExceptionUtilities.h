/*
 * Gives callers one shared way to fail on a missing required setting; the call never returns, so
 * code after it is not reached.
 */
#ifndef KADRO_DAZ_DAZEXCEPTIONUTILITIES_H
#define KADRO_DAZ_DAZEXCEPTIONUTILITIES_H

#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace DAZ
    {
        class DAZExceptionUtilities
        {
        public:
            /// Throws a DAZException 28000 "DAZReqSettingNotFound" naming the setting.
            [[noreturn]] static void
            DAZThrowRequiredSettingNotFoundException(Support::kadro_wstring const& in_settingName);
        };
    }
}

#endif
