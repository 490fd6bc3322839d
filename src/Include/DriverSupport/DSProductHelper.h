#ifndef KADRO_DRIVERSUPPORT_DSPRODUCTHELPER_H
#define KADRO_DRIVERSUPPORT_DSPRODUCTHELPER_H

#include "Support/IniFileConfigurationReader.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <string>

namespace Kadro
{
    namespace Support
    {
        class ILogger;
    }

    namespace DriverSupport
    {
        /// The process-wide facts about the driver product: the values the driver factory records
        /// at start-up, the identity file next to the library and what derives from both
        /// (branded names, log file names, the product banner), and the driver-wide settings of
        /// the driver's ini file. Values are written during start-up only and then read without
        /// a lock; each file is read once per process.
        class DSProductHelper
        {
        public:
            /// Records the product values; called once, first thing at start-up. Only when both
            /// suffixes are given does it also brand the settings reader's ini file name and
            /// environment variable.
            static void SetProductInfo(Support::kadro_wstring const& in_didFileName,
                                       Support::kadro_wstring const& in_driverName,
                                       Support::kadro_wstring const& in_driverVersion,
                                       std::string const& in_productName, wchar_t const* in_envVariableSuffix,
                                       wchar_t const* in_configFileSuffix,
                                       Support::kadro_wstring const& in_defaultVendorName);

            /// The library's directory, ending in "/", or the null string when unknown.
            static Support::kadro_wstring const& GetDirectoryPath();

            /// The library's directory followed by the identity file name, fixed by the first call
            /// that finds the directory; the null string while the directory is unknown.
            static Support::kadro_wstring GetDIDFilePath();

            /// The identity file's value for the key, or a null string.
            static Support::kadro_wstring const& GetDriverIDValue(Support::kadro_wstring const& in_key);

            // The identity file's value when not empty, else the recorded one.
            static Support::kadro_wstring const& GetVendorName();
            static Support::kadro_wstring const& GetDriverName();
            static Support::kadro_wstring const& GetVersionNumber();

            static std::string const& GetProductName();

            /// Vendor name and suffix, lower-cased with US English rules.
            static Support::kadro_wstring GetConfigBranding(Support::kadro_wstring const& in_suffix);

            /// Vendor name without blanks and suffix, upper-cased with the default locale's rules.
            static Support::kadro_wstring GetUnixEnvBranding(Support::kadro_wstring const& in_suffix);

            /// The directory of the driver-wide ini file named by the branded environment
            /// variable; the null string when the variable is unset or holds no absolute path.
            static Support::kadro_wstring GetDriverConfigPath();

            /// The "Driver" section of the driver's ini file, loaded on the first call; with
            /// behaviour 1 the map that compares keys under the Turkish rules for i.
            static Support::ConfigurationMap const&
            GetDriverConfigurations(Support::kadro_wstring::CaseInsensitiveBehaviour in_behaviour);

            /// The driver-wide value of a key, or a null string.
            static Support::kadro_wstring
            GetDriverConfiguration(Support::kadro_wstring const& in_key,
                                   Support::kadro_wstring::CaseInsensitiveBehaviour in_behaviour);

            static std::string GetStandardizedDriverLogFileName();
            static std::string GetStandardizedConnectionLogFileName(uint64_t in_connectionNumber);

            /// The product banner: vendor, driver name, version, application.
            static void LogProductInfo(Support::ILogger* in_logger);

            /// Points the branded environment variable at the ini file next to the library when
            /// the variable is unset or empty and that file can be opened.
            static void OverrideIniFileLocation(Support::kadro_wstring const& in_envVariableSuffix,
                                                Support::kadro_wstring const& in_configFileSuffix);

            /// Sets the environment variable to the path of the file of that name in the library's
            /// directory when the file can be opened for reading; false (nothing set) otherwise.
            static bool PointVariableAtLibraryFile(std::string const& in_variable,
                                                   Support::kadro_wstring const& in_fileName);

            /// Back to the load state: no recorded values, identity file and driver-wide settings
            /// read again on their next use (library unload, tests).
            static void Finalize();
        };
    }
}

#endif
