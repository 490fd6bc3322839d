#ifndef KADRO_SUPPORT_INIFILECONFIGURATIONREADER_H
#define KADRO_SUPPORT_INIFILECONFIGURATIONREADER_H

#include "Support/Variant.h"
#include "Support/kadro_wstring.h"

#include <map>

namespace Kadro
{
    namespace Support
    {
        class TextFile;

        /// The entries of one section: key to value, keys compared case-insensitively.
        typedef std::map<kadro_wstring, Variant, kadro_wstring::CaseInsensitiveComparator> ConfigurationMap;

        /// A whole file: section name to its entries. Keys above the first header
        /// live under the null section name.
        typedef std::map<kadro_wstring, ConfigurationMap, kadro_wstring::CaseInsensitiveComparator>
            SectionConfigurationMap;

        /// Finds a driver-wide ini file and reads it into maps. Holds no shared state.
        class IniFileConfigurationReader
        {
        public:
            /// With in_keepKeyCase false every key is stored upper-cased.
            explicit IniFileConfigurationReader(bool in_keepKeyCase);
            ~IniFileConfigurationReader();

            /// Reads every section (or only in_sectionFilter's keys when it is not null).
            /// False when no file was found; the map is then untouched. A parse error
            /// raises ProductException "IniParseError" (file name, line number).
            bool LoadConfiguration(SectionConfigurationMap& io_sections, kadro_wstring const& in_directory,
                                   kadro_wstring const& in_fileName, kadro_wstring const* in_sectionFilter);

            /// Reads one section into out_section (cleared first when a file is found);
            /// a null section selects the keys before the first header.
            bool LoadConfiguration(ConfigurationMap& out_section, kadro_wstring const& in_directory,
                                   kadro_wstring const& in_fileName, kadro_wstring const* in_section);

            /// The first candidate that opens read-only, or null. The caller owns the file.
            /// Candidates: in_directory/in_fileName (only when a directory is given: the
            /// working directory is never searched), $HOME/.in_fileName, /etc/in_fileName.
            static TextFile* OpenIniFile(kadro_wstring const& in_directory, kadro_wstring const& in_fileName);

        private:
            bool m_keepKeyCase;
        };
    }
}

#endif
