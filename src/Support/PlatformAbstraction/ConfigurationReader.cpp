/*
 * Loads configuration settings by handing each request to a newly made IniFileConfigurationReader,
 * so the only state kept between calls is the key-case choice given to the constructor.
 */
#include "Support/ConfigurationReader.h"

namespace Kadro
{
    namespace Support
    {
        ConfigurationReader::ConfigurationReader(bool in_keepKeyCase) : m_keepKeyCase(in_keepKeyCase) {}

        ConfigurationReader::~ConfigurationReader() {}

        bool ConfigurationReader::LoadConfiguration(ConfigurationMap& out_section, kadro_wstring const& in_directory,
                                                    kadro_wstring const& in_fileName, kadro_wstring const* in_section)
        {
            IniFileConfigurationReader reader(m_keepKeyCase);
            return reader.LoadConfiguration(out_section, in_directory, in_fileName, in_section);
        }
    }
}
