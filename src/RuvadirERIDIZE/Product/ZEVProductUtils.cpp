/*
 * Derives the driver's product strings (ini file name, environment variable names, certificate
 * path, message component names) from what DSProductHelper supplies and from built-in constants.
 * The driver type is the shared piece: GetDriverType decides it once, and the ini file name and
 * both environment variable names are built from it. OverrideIniFileLocation ties these together
 * by trying the current variable, then the legacy one, then the ini file name. The first
 * GetDriverType call has to happen under the start-up lock, and Finalize puts the cached type back
 * to undecided.
 */
#include "Product/ZEVProductUtils.h"

#include "DAZ/DAZMessageSource.h"
#include "DriverSupport/DSProductHelper.h"
#include "Support/Utf8Text.h"

#include <cstdlib>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using Kadro::DriverSupport::DSProductHelper;

        namespace
        {
            char const DISPLAY_NAME[] = "Velmar Talvenor";
            char const COMPACT_NAME[] = "VelmarTalvenorODBC";
            char const IDENTITY_FILE_SUFFIX[] = ".did";
            char const ROOT_CERTIFICATE_FILE[] = "root.crt";
            char const INI_SUFFIX[] = ".ini";
            char const ENV_SUFFIX[] = "_ODBC_INI";
            char const LEGACY_ENV_SUFFIX[] = "INI";

            // Written by the first call, during start-up under the start-up lock; read afterwards.
            std::string s_driverType;
            bool s_isDriverTypeSet = false;

            // Both environment variable names start with this form, so a vendor name of two words
            // still gives one unbroken identifier.
            kadro_wstring VendorWithoutBlanks()
            {
                kadro_wstring vendor = DSProductHelper::GetVendorName();
                return vendor.Replace(kadro_wstring(" "), kadro_wstring(""));
            }

            std::string ToAnsi(kadro_wstring const& in_text)
            {
                return in_text.GetAsAnsiString(kadro_wstring::s_appCharEncoding);
            }

            // A variable that exists but holds an empty text counts as not set, which lets
            // OverrideIniFileLocation go on to its next source.
            bool IsSet(char const* in_value)
            {
                return (nullptr != in_value) && ('\0' != in_value[0]);
            }
        }

        std::string ZEVProductUtils::GetDriverType()
        {
            if (!s_isDriverTypeSet)
            {
                s_driverType =
                    DSProductHelper::GetDriverIDValue(kadro_wstring("driver-type")).GetAsAnsiString(ENC_UTF_8);
                // Set after the lookup has returned: if the lookup throws, the type stays
                // undecided and the next call tries again.
                s_isDriverTypeSet = true;
                if (s_driverType.empty())
                {
                    // An identity file without a "driver-type" falls back to the compact name in
                    // lower case, so callers do not see an empty type.
                    kadro_wstring type(COMPACT_NAME);
                    s_driverType = type.ToLower(kadro_wstring::LOCALE_DEFAULT).GetAsAnsiString(ENC_UTF_8);
                }
            }
            return s_driverType;
        }

        kadro_wstring ZEVProductUtils::GetConfigBranding()
        {
            // Blanks in the vendor name are kept here, unlike in the environment names. Vendor "My
            // Vendor" with the fallback type gives "my vendor.velmartalvenorodbc.ini".
            kadro_wstring name = DSProductHelper::GetVendorName() + kadro_wstring(".") +
                                 Support::FromUtf8(GetDriverType()) + kadro_wstring(INI_SUFFIX);
            return name.ToLower(kadro_wstring::LOCALE_DEFAULT);
        }

        kadro_wstring ZEVProductUtils::GetDataSourceName(bool in_compact)
        {
            return kadro_wstring(in_compact ? COMPACT_NAME : DISPLAY_NAME);
        }

        kadro_wstring ZEVProductUtils::GetDriverDIdFileName()
        {
            return kadro_wstring(COMPACT_NAME) + kadro_wstring(IDENTITY_FILE_SUFFIX);
        }

        kadro_wstring ZEVProductUtils::GetDefaultDriverName()
        {
            return kadro_wstring("Kadro ") + kadro_wstring(DISPLAY_NAME) + kadro_wstring(" ODBC Driver");
        }

        kadro_wstring ZEVProductUtils::GetDriverVersionInfo()
        {
            return kadro_wstring(DISPLAY_NAME) + kadro_wstring(" ODBC Driver ") + DSProductHelper::GetVersionNumber();
        }

        bool ZEVProductUtils::IsValidSSLMode(kadro_wstring const& in_mode)
        {
            for (char const* mode : {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"})
            {
                if (in_mode.IsEqual(kadro_wstring(mode), true))
                {
                    return true;
                }
            }
            return false;
        }

        kadro_wstring ZEVProductUtils::GetDefaultCaFile()
        {
            kadro_wstring const& directory = DSProductHelper::GetDirectoryPath();
            if (directory.IsEmpty())
            {
                return kadro_wstring();
            }
            // No separator is inserted, so the directory path has to end in one already.
            return directory + kadro_wstring(ROOT_CERTIFICATE_FILE);
        }

        void ZEVProductUtils::RegisterErrorMessages(DAZ::DAZMessageSource& io_messageSource)
        {
            io_messageSource.RegisterMessages("ZEVMessages", DRIVER_MESSAGES_COMPONENT);
            io_messageSource.RegisterMessages("DSMessages", SUPPORT_MESSAGES_COMPONENT);
            // Looked up once and used for both named components, so driver and sign-in messages
            // carry the same name.
            kadro_wstring componentName = DSProductHelper::GetDriverIDValue(kadro_wstring("datasource-name"));
            if (componentName.IsEmpty())
            {
                componentName = kadro_wstring(DISPLAY_NAME);
            }
            io_messageSource.SetComponentName(DRIVER_MESSAGES_COMPONENT, componentName);
            io_messageSource.RegisterMessages("DSIamMessages", SIGN_IN_MESSAGES_COMPONENT);
            io_messageSource.SetComponentName(SIGN_IN_MESSAGES_COMPONENT, componentName);
        }

        kadro_wstring ZEVProductUtils::GetUnixEnvBranding()
        {
            kadro_wstring type = Support::FromUtf8(GetDriverType());
            // The result of the chain is dropped, so this relies on both calls changing type in
            // place. Upper-casing comes first because the search text is "ODBC" and the type may
            // be lower case: "velmartalvenorodbc" becomes "VELMARTALVENOR".
            type.ToUpper(kadro_wstring::LOCALE_DEFAULT).Replace(kadro_wstring("ODBC"), kadro_wstring(""));
            kadro_wstring name = VendorWithoutBlanks() + kadro_wstring("_") + type + kadro_wstring(ENV_SUFFIX);
            return name.ToUpper(kadro_wstring::LOCALE_DEFAULT);
        }

        kadro_wstring ZEVProductUtils::GetUnixEnvBrandingLegacy()
        {
            // The type keeps its "ODBC" here and there are no underscores: vendor "My Vendor" with
            // the fallback type gives "MYVENDORVELMARTALVENORODBCINI".
            kadro_wstring name =
                VendorWithoutBlanks() + Support::FromUtf8(GetDriverType()) + kadro_wstring(LEGACY_ENV_SUFFIX);
            return name.ToUpper(kadro_wstring::LOCALE_DEFAULT);
        }

        void ZEVProductUtils::OverrideIniFileLocation()
        {
            std::string const variable = ToAnsi(GetUnixEnvBranding());
            // A value the user has set wins over the legacy variable and the ini file beside the
            // library.
            if (IsSet(getenv(variable.c_str())))
            {
                return;
            }
            char const* legacy = getenv(ToAnsi(GetUnixEnvBrandingLegacy()).c_str());
            if (IsSet(legacy))
            {
                // Overwriting (the 1) is needed because the variable may exist with an empty
                // value, which setenv would otherwise leave in place.
                setenv(variable.c_str(), legacy, 1);
                return;
            }
            DSProductHelper::PointVariableAtLibraryFile(variable, GetConfigBranding());
        }

        void ZEVProductUtils::Finalize()
        {
            // Text and flag are reset together; the next GetDriverType call then asks
            // DSProductHelper again.
            s_driverType.clear();
            s_isDriverTypeSet = false;
        }
    }
}
