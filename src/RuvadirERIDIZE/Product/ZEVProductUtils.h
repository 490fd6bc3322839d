#ifndef KADRO_RUVADIRERIDIZE_PRODUCT_ZEVPRODUCTUTILS_H
#define KADRO_RUVADIRERIDIZE_PRODUCT_ZEVPRODUCTUTILS_H

#include "Support/kadro_wstring.h"

#include <string>

namespace Kadro
{
    namespace DAZ
    {
        class DAZMessageSource;
    }

    namespace RuvadirERIDIZE
    {
        /// The driver's product names, file names and the names under which its driver-wide
        /// configuration is found. Values come from the identity file (through DSProductHelper)
        /// and fall back to the built-in texts.
        class ZEVProductUtils
        {
        public:
            /// The driver's version, recorded by the driver factory.
            static constexpr char const* DRIVER_VERSION = "1.4.27.1000";

            // Message components and their files.
            static constexpr int DRIVER_MESSAGES_COMPONENT = 101;
            static constexpr int SUPPORT_MESSAGES_COMPONENT = 110;
            static constexpr int SIGN_IN_MESSAGES_COMPONENT = 860;

            /// The identity file's "driver-type" in UTF-8, else "velmartalvenorodbc"; decided once
            /// per process.
            static std::string GetDriverType();

            /// vendor "." driver type ".ini", lower-cased.
            static Support::kadro_wstring GetConfigBranding();

            /// "VelmarTalvenorODBC" when compact, else "Velmar Talvenor".
            static Support::kadro_wstring GetDataSourceName(bool in_compact);

            /// "VelmarTalvenorODBC.did".
            static Support::kadro_wstring GetDriverDIdFileName();

            /// "Kadro Velmar Talvenor ODBC Driver".
            static Support::kadro_wstring GetDefaultDriverName();

            /// "Velmar Talvenor ODBC Driver " and the version.
            static Support::kadro_wstring GetDriverVersionInfo();

            /// "root.crt" in the library's directory; the null string when that directory is
            /// unknown (no file is ever looked up relative to the working directory).
            static Support::kadro_wstring GetDefaultCaFile();

            /// Registers the message files of components 101, 110 and 860 and names 101 and 860.
            static void RegisterErrorMessages(DAZ::DAZMessageSource& io_messageSource);

            /// VENDOR "_" DRIVERTYPE-without-ODBC "_ODBC_INI", upper-cased, without blanks.
            static Support::kadro_wstring GetUnixEnvBranding();

            /// VENDOR DRIVERTYPE "INI", upper-cased, without blanks.
            static Support::kadro_wstring GetUnixEnvBrandingLegacy();

            /// Sets the driver's variable from the legacy one, or to the ini file next to the
            /// library, when it is unset or empty.
            static void OverrideIniFileLocation();

            /// True for "disable", "allow", "prefer", "require", "verify-ca" and "verify-full" exactly
            /// (callers lower-case first).
            static bool IsValidSSLMode(Support::kadro_wstring const& in_mode);

            /// Forgets the driver type (library unload, tests).
            static void Finalize();
        };
    }
}

#endif
