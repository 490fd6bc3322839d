#ifndef KADRO_SUPPORT_CONFIGURATIONREADER_H
#define KADRO_SUPPORT_CONFIGURATIONREADER_H

#include "Support/IniFileConfigurationReader.h"

namespace Kadro
{
    namespace Support
    {
        /// The small front driver code uses to read one section of an ini file.
        class ConfigurationReader
        {
        public:
            explicit ConfigurationReader(bool in_keepKeyCase);
            ~ConfigurationReader();

            /// See IniFileConfigurationReader's one-section load.
            bool LoadConfiguration(ConfigurationMap& out_section, kadro_wstring const& in_directory,
                                   kadro_wstring const& in_fileName, kadro_wstring const* in_section);

        private:
            bool m_keepKeyCase;
        };
    }
}

#endif
