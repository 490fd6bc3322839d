/*
 * Throws a DAZException with state DIAG_28000 and the setting's name as its single message
 * parameter, so code after the call is not reached.
 */
#include "DAZ/DAZExceptionUtilities.h"

#include "DAZ/DAZException.h"
#include "Support/KadroThrow.h"

#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        void
        DAZExceptionUtilities::DAZThrowRequiredSettingNotFoundException(Support::kadro_wstring const& in_settingName)
        {
            KDTHROW(DAZException(Support::DIAG_28000, Support::kadro_wstring("DAZReqSettingNotFound"),
                                 std::vector<Support::kadro_wstring>{in_settingName}, -1, -1));
        }
    }
}
