/*
 * Holds the options that steer a setting look-up in DSConnectionUtils: whether the driver-wide
 * configuration and the identity file are consulted, which source comes first, and the aliases.
 */
#include "DriverSupport/DSConnectionSettingProperties.h"

namespace Kadro
{
    namespace DriverSupport
    {
        // With all three flags off and no aliases given, a look-up starts from the connection
        // settings alone.
        DSConnectionSettingProperties::DSConnectionSettingProperties() :
            m_useDriverWideConfiguration(false), m_driverWideFirst(false), m_readIdentityFile(false)
        {
        }

        DSConnectionSettingProperties::DSConnectionSettingProperties(bool in_useDriverWideConfiguration,
                                                                     bool in_driverWideFirst,
                                                                     DSSettingAliasMap const& in_aliases,
                                                                     bool in_readIdentityFile) :
            m_aliases(in_aliases),
            m_useDriverWideConfiguration(in_useDriverWideConfiguration), m_driverWideFirst(in_driverWideFirst),
            m_readIdentityFile(in_readIdentityFile)
        {
        }
    }
}
