#ifndef KADRO_DRIVERSUPPORT_DSCONNECTIONSETTINGPROPERTIES_H
#define KADRO_DRIVERSUPPORT_DSCONNECTIONSETTINGPROPERTIES_H

#include "Support/kadro_wstring.h"

#include <map>
#include <vector>

namespace Kadro
{
    namespace DriverSupport
    {
        /// For a setting key, the other keys it may be given under, in the order they are tried.
        /// The map's own keys compare exactly (case-sensitively).
        typedef std::map<Support::kadro_wstring, std::vector<Support::kadro_wstring>> DSSettingAliasMap;

        /// Where the setting readers look for a connection setting.
        class DSConnectionSettingProperties
        {
        public:
            /// All flags false, no aliases: the connection settings only, unless the identity
            /// file switches the driver-wide configuration on.
            DSConnectionSettingProperties();

            DSConnectionSettingProperties(bool in_useDriverWideConfiguration, bool in_driverWideFirst,
                                          DSSettingAliasMap const& in_aliases, bool in_readIdentityFile);

            DSSettingAliasMap const& GetAliases() const { return m_aliases; }
            bool UseDriverWideConfiguration() const { return m_useDriverWideConfiguration; }
            bool IsDriverWideFirst() const { return m_driverWideFirst; }
            bool ReadIdentityFile() const { return m_readIdentityFile; }

        private:
            DSSettingAliasMap m_aliases;
            bool m_useDriverWideConfiguration;
            bool m_driverWideFirst;
            bool m_readIdentityFile;
        };
    }
}

#endif
