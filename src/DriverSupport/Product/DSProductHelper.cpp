/*
 * Keeps the product's names and file locations and derives branded file, variable and log names
 * from them. SetProductInfo records the values and points the settings reader at the ini file;
 * names then come from the identity file beside the library, or from the recorded values where it
 * has none. The driver-wide settings are read on first use and kept in two maps, one per key
 * comparison. Two locks go with the two static records, and where both are held DriverWideLock is
 * taken first. Finalize returns both records to their starting state.
 */
#include "DriverSupport/DSProductHelper.h"

#include "Core/DSDebugLine.h"
#include "DriverSupport/DSDirectoryUtils.h"
#include "DriverSupport/DSODBCSemantics.h"
#include "DriverSupport/DriverID.h"
#include "Support/ConfigurationReader.h"
#include "Support/CriticalSection.h"
#include "Support/ErrorException.h"
#include "Support/FileSystemUtils.h"
#include "Support/ILogger.h"
#include "Support/KadroSettingReader.h"
#include "Support/Platform.h"
#include "Support/Utf8Text.h"
#include "Tools/KadroTrace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace Kadro
{
    namespace DriverSupport
    {
        using namespace Kadro::Support;

        namespace
        {
            char const ILLEGAL_FILE_NAME_CHARACTERS[] = "#%&{}\\<>*?/$!'\":@+`|=";
            char const WHITE_SPACE_CHARACTERS[] = " \v\n\t\r\f";

            /// What SetProductInfo records, with the values it starts from.
            struct ProductInfo
            {
                kadro_wstring didFileName;
                // Null until GetDIDFilePath first builds it, then kept until Finalize.
                kadro_wstring didFilePath;
                kadro_wstring driverName;
                kadro_wstring driverVersion;
                std::string productName;
                kadro_wstring defaultVendorName = kadro_wstring("Kadro");
                // Ending of the environment variable from which GetDriverConfigPath takes the
                // settings directory.
                kadro_wstring envVariableSuffix = kadro_wstring("KADROINI");
            };

            struct DriverWideSettings
            {
                // Filled first, from the ini file; the Turkish map is then filled from this one,
                // so that the file is read once for both comparisons.
                ConfigurationMap settings{
                    kadro_wstring::CaseInsensitiveComparator(kadro_wstring::CASE_INSENSITIVE_DEFAULT)};
                ConfigurationMap turkishSettings{
                    kadro_wstring::CaseInsensitiveComparator(kadro_wstring::CASE_INSENSITIVE_TURKISH_I)};
                // Set after the first attempt even when reading failed, so a faulty file is not
                // read again on each lookup.
                bool loaded = false;
            };

            // Function-local statics: the values live from the first use until the library is
            // unloaded, whatever order other files' statics are built in.
            CriticalSection& ProductInfoLock()
            {
                // This lock must be recursive: SetProductInfo and GetDriverConfigPath hold it
                // while they reach GetDIDFilePath, which takes it again on the same thread.
                static CriticalSection s_lock;
                return s_lock;
            }

            ProductInfo& Info()
            {
                static ProductInfo s_info;
                return s_info;
            }

            CriticalSection& DriverWideLock()
            {
                static CriticalSection s_lock;
                return s_lock;
            }

            DriverWideSettings& DriverWide()
            {
                static DriverWideSettings s_settings;
                return s_settings;
            }

            // Returns a reference to one of its arguments, so both must outlive the result; a
            // temporary passed here would leave the caller with a dangling reference.
            kadro_wstring const& ValueOr(kadro_wstring const& in_value, kadro_wstring const& in_fallback)
            {
                return in_value.IsEmpty() ? in_fallback : in_value;
            }

            kadro_wstring WithoutBlanks(kadro_wstring in_text)
            {
                return in_text.Replace(kadro_wstring(" "), kadro_wstring(""));
            }

            void RemoveCharacters(std::string& io_text, char const* in_characters)
            {
                io_text.erase(std::remove_if(io_text.begin(), io_text.end(),
                                             [in_characters](char in_c) {
                                                 // strchr also finds the terminating zero, so without
                                                 // the first test a zero byte in the text would count
                                                 // as listed and be removed. The lists hold only
                                                 // ASCII characters, so the bytes of multi-byte UTF-8
                                                 // characters stay untouched.
                                                 return ('\0' != in_c) && (nullptr != std::strchr(in_characters, in_c));
                                             }),
                              io_text.end());
            }

            /// The driver name as a file name: lower case, without the illegal characters and
            /// without white space.
            std::string LogFileNamePrefix()
            {
                // Copied because ToLower changes the string in place, and the stored driver name
                // must keep its case.
                kadro_wstring name = DSProductHelper::GetDriverIDValue(kadro_wstring("driver-name"));
                if (name.IsEmpty())
                {
                    name = Info().driverName;
                }
                // A fixed locale keeps the file name independent of the user's language: under
                // Turkish rules "I" would become a dotless letter.
                name.ToLower(kadro_wstring::LOCALE_US);
                std::string prefix = ToUtf8(name);
                // Two passes over the bytes: "Kadro ODBC/64" arrives as "kadro odbc/64", loses the
                // slash here and the blank next, and ends as "kadroodbc64".
                RemoveCharacters(prefix, ILLEGAL_FILE_NAME_CHARACTERS);
                RemoveCharacters(prefix, WHITE_SPACE_CHARACTERS);
                return prefix;
            }

            // The environment calls take bytes, so variable names are converted to the
            // application's 8-bit encoding first.
            std::string ToAnsi(kadro_wstring const& in_text)
            {
                return in_text.GetAsAnsiString(kadro_wstring::s_appCharEncoding);
            }
        }

        void DSProductHelper::SetProductInfo(kadro_wstring const& in_didFileName, kadro_wstring const& in_driverName,
                                             kadro_wstring const& in_driverVersion, std::string const& in_productName,
                                             wchar_t const* in_envVariableSuffix, wchar_t const* in_configFileSuffix,
                                             kadro_wstring const& in_defaultVendorName)
        {
            if (kadro_wstring::CASE_INSENSITIVE_TURKISH_I == DSODBCSemantics::GetCaseInsensitiveBehaviourForDriver())
            {
                try
                {
                    KadroSettingReader::OverrideKeyComparator(KadroSettingReader::WSTRING_TURKISH_KEY_COMPARATOR);
                }
                catch (std::exception const& e)
                {
                    // Two stored keys would merge: the reader keeps its comparison.
                    KD_TRACE(1, "The settings keep their key comparison: %s", e.what());
                }
            }

            // Held to the end, so that a thread taking this lock does not see the new names
            // together with the old variable suffix.
            CriticalSectionGuard guard(ProductInfoLock());
            ProductInfo& info = Info();
            info.didFileName = in_didFileName;
            info.driverName = in_driverName;
            info.driverVersion = in_driverVersion;
            info.productName = in_productName;
            info.defaultVendorName = in_defaultVendorName;

            // Both suffixes are needed to build the names below. If either is null, the product
            // values above are still recorded, but the reader's ini file, its variable and the
            // stored suffix stay as they were.
            if ((nullptr == in_envVariableSuffix) || (nullptr == in_configFileSuffix))
            {
                return;
            }
            kadro_wstring const envSuffix(in_envVariableSuffix);
            kadro_wstring const configSuffix(in_configFileSuffix);
            // Must follow the assignments above: the lookup finds the identity file through
            // didFileName and falls back on defaultVendorName.
            kadro_wstring const vendor = GetVendorName();
            OverrideIniFileLocation(envSuffix, configSuffix);
            kadro_wstring iniFile = vendor + configSuffix;
            // The file name keeps blanks and the variable name drops them: vendor "Acme Data" with
            // the suffixes ".ini" and "INI" gives "acme data.ini" and "ACMEDATAINI".
            KadroSettingReader::SetConfigurationIniFile(iniFile.ToLower(kadro_wstring::LOCALE_US));
            kadro_wstring variable = WithoutBlanks(vendor) + envSuffix;
            KadroSettingReader::SetUnixConfigEnvVariable(variable.ToUpper(kadro_wstring::LOCALE_US));
            info.envVariableSuffix = envSuffix;
        }

        kadro_wstring const& DSProductHelper::GetDirectoryPath()
        {
            return DSDirectoryUtils::GetDirectoryPath();
        }

        kadro_wstring DSProductHelper::GetDIDFilePath()
        {
            CriticalSectionGuard guard(ProductInfoLock());
            ProductInfo& info = Info();
            // The path is returned by value, so the caller's copy is made under the lock and does
            // not change when Finalize clears the stored one.
            if (!info.didFilePath.IsNull())
            {
                return info.didFilePath;
            }
            kadro_wstring const& directory = GetDirectoryPath();
            // Without the library's directory, or before the product is known, there is no
            // identity file: a bare name would be looked up in the working directory.
            if (directory.IsEmpty() || info.didFileName.IsEmpty())
            {
                return kadro_wstring();
            }
            // The directory already ends in a slash: "/opt/drv/" and "product.did" give
            // "/opt/drv/product.did". Only this success is stored, so a call made too early does
            // not block a later one.
            info.didFilePath = directory + info.didFileName;
            return info.didFilePath;
        }

        kadro_wstring const& DSProductHelper::GetDriverIDValue(kadro_wstring const& in_key)
        {
            // The path is worked out for each lookup and is empty while the product or the
            // library's directory is unknown.
            return DriverID::GetDriverIDValue(GetDIDFilePath(), in_key);
        }

        kadro_wstring const& DSProductHelper::GetVendorName()
        {
            // The reference may point into Info(), so a caller that keeps the name past a
            // SetProductInfo or Finalize call needs a copy. The driver name and version getters
            // follow the same rule.
            return ValueOr(GetDriverIDValue(kadro_wstring("vendor-name")), Info().defaultVendorName);
        }

        kadro_wstring const& DSProductHelper::GetDriverName()
        {
            return ValueOr(GetDriverIDValue(kadro_wstring("driver-name")), Info().driverName);
        }

        kadro_wstring const& DSProductHelper::GetVersionNumber()
        {
            return ValueOr(GetDriverIDValue(kadro_wstring("version-number")), Info().driverVersion);
        }

        std::string const& DSProductHelper::GetProductName()
        {
            return Info().productName;
        }

        kadro_wstring DSProductHelper::GetConfigBranding(kadro_wstring const& in_suffix)
        {
            // The sum is a new string, so lowering it leaves the stored vendor name alone.
            kadro_wstring name = GetVendorName() + in_suffix;
            return name.ToLower(kadro_wstring::LOCALE_US);
        }

        kadro_wstring DSProductHelper::GetUnixEnvBranding(kadro_wstring const& in_suffix)
        {
            kadro_wstring name = WithoutBlanks(GetVendorName()) + in_suffix;
            return name.ToUpper(kadro_wstring::LOCALE_DEFAULT);
        }

        kadro_wstring DSProductHelper::GetDriverConfigPath()
        {
            CriticalSectionGuard guard(ProductInfoLock());
            // Before SetProductInfo has stored a suffix, the variable is the vendor name followed
            // by "KADROINI".
            std::string const variable = ToAnsi(GetUnixEnvBranding(Info().envVariableSuffix));
            char const* value = variable.empty() ? nullptr : getenv(variable.c_str());
            // Only an absolute path: a relative one would be looked up in the working directory.
            if ((nullptr == value) || ('/' != value[0]))
            {
                return kadro_wstring();
            }
            // Copied at once, because the buffer getenv returns belongs to the environment and a
            // later setenv may change it.
            std::string const path(value);
            // Keeps the directory part without its closing slash: "/etc/acme/driver.ini" gives
            // "/etc/acme".
            return kadro_wstring(path.substr(0, path.rfind('/')));
        }

        ConfigurationMap const&
        DSProductHelper::GetDriverConfigurations(kadro_wstring::CaseInsensitiveBehaviour in_behaviour)
        {
            // Held during the load so that two threads cannot both fill the maps.
            // GetDriverConfigPath takes ProductInfoLock inside it, which fixes the order of the
            // two locks.
            CriticalSectionGuard guard(DriverWideLock());
            DriverWideSettings& driverWide = DriverWide();
            if (!driverWide.loaded)
            {
                kadro_wstring const section("Driver");
                try
                {
                    ConfigurationReader reader(true);
                    reader.LoadConfiguration(driverWide.settings, GetDriverConfigPath(),
                                             KadroSettingReader::GetConfigurationIniFile(), &section);
                }
                catch (ErrorException const& e)
                {
                    // The settings reader reports the same file's fault when it loads it.
                    Impl::TraceError("GetDriverConfigurations", __FILE__, __LINE__, e);
                    // Drops what was read before the failure, so callers get the complete settings
                    // or none.
                    driverWide.settings.clear();
                }
                // Must come after the load and its error handling, since it copies whatever the
                // first map holds at this point; after a failure both maps are empty.
                driverWide.turkishSettings.insert(driverWide.settings.begin(), driverWide.settings.end());
                driverWide.loaded = true;
            }
            // The reference is used after the lock is released, which works because a loaded map
            // is not changed again until Finalize.
            return (kadro_wstring::CASE_INSENSITIVE_TURKISH_I == in_behaviour) ? driverWide.turkishSettings
                                                                               : driverWide.settings;
        }

        kadro_wstring DSProductHelper::GetDriverConfiguration(kadro_wstring const& in_key,
                                                              kadro_wstring::CaseInsensitiveBehaviour in_behaviour)
        {
            ConfigurationMap const& settings = GetDriverConfigurations(in_behaviour);
            ConfigurationMap::const_iterator const found = settings.find(in_key);
            // A missing key is no error; the caller gets a default-constructed string and cannot
            // tell it from an empty value by IsEmpty.
            return (settings.end() == found) ? kadro_wstring() : found->second.GetWStringValue();
        }

        std::string DSProductHelper::GetStandardizedDriverLogFileName()
        {
            kadro_wstring const& prefix = GetDriverIDValue(kadro_wstring("driver-log-file-name-prefix"));
            // With no prefix in the identity file, the driver name "Kadro ODBC" gives
            // "kadroodbc.log".
            return (prefix.IsEmpty() ? LogFileNamePrefix() : ToUtf8(prefix)) + ".log";
        }

        std::string DSProductHelper::GetStandardizedConnectionLogFileName(uint64_t in_connectionNumber)
        {
            kadro_wstring const& prefix = GetDriverIDValue(kadro_wstring("connection-log-file-name-prefix"));
            // The "_connection_" part is added only to a derived name. For connection 7, "Kadro
            // ODBC" gives "kadroodbc_connection_7.log", while a configured prefix "conn" gives
            // "conn7.log".
            std::string const name = prefix.IsEmpty() ? LogFileNamePrefix() + "_connection_" : ToUtf8(prefix);
            return name + std::to_string(in_connectionNumber) + ".log";
        }

        void DSProductHelper::LogProductInfo(ILogger* in_logger)
        {
            static char const CLASS_NAME[] = "DSProductHelper";
            static char const FUNCTION_NAME[] = "LogProductInfo";
            // The temporary from ToUtf8 lives until the end of the full call, so its c_str pointer
            // is valid while the line is written; storing that pointer first would leave it
            // dangling.
            DSDebugLine(in_logger, CLASS_NAME, FUNCTION_NAME, "Vendor name: %s", ToUtf8(GetVendorName()).c_str());
            DSDebugLine(in_logger, CLASS_NAME, FUNCTION_NAME, "Driver name: %s", ToUtf8(GetDriverName()).c_str());
            DSDebugLine(in_logger, CLASS_NAME, FUNCTION_NAME, "Driver version: %s", ToUtf8(GetVersionNumber()).c_str());
            // No access mode is claimed here: nothing in the driver makes it read-only, and whether a
            // session is read-only is its own setting, which the session's "SET readonly" line shows.
            kadro_wstring const application = (nullptr == Platform::s_platform)
                                                  ? kadro_wstring("Unknown")
                                                  : Platform::s_platform->GetApplicationName();
            // The text goes in as an argument to "%s", so a percent sign in the application's name
            // is not taken as a format directive.
            DSDebugLine(in_logger, CLASS_NAME, FUNCTION_NAME, "%s",
                        (ToUtf8(application) + " loaded this 64-bit driver").c_str());
        }

        void DSProductHelper::OverrideIniFileLocation(kadro_wstring const& in_envVariableSuffix,
                                                      kadro_wstring const& in_configFileSuffix)
        {
            std::string const variable = ToAnsi(GetUnixEnvBranding(in_envVariableSuffix));
            if (variable.empty())
            {
                return;
            }
            char const* value = getenv(variable.c_str());
            // A value set by the user wins over the file beside the library. An empty value counts
            // as unset.
            if ((nullptr != value) && ('\0' != value[0]))
            {
                return;
            }
            PointVariableAtLibraryFile(variable, GetConfigBranding(in_configFileSuffix));
        }

        bool DSProductHelper::PointVariableAtLibraryFile(std::string const& in_variable,
                                                         kadro_wstring const& in_fileName)
        {
            kadro_wstring const& directory = GetDirectoryPath();
            // Without the library's directory there is no file next to it to point at.
            if (directory.IsEmpty())
            {
                return false;
            }
            std::string const path = FileSystemUtils::ToNarrowPath(directory + in_fileName);
            // Opening the file tests that this process can really read it, so the variable is not
            // pointed at a missing or unreadable file. O_CLOEXEC keeps the descriptor out of a
            // program started by another thread in the meantime.
            int const fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
            {
                return false;
            }
            close(fd);
            // Overwriting is required because the variable may exist with an empty value, which
            // setenv would otherwise keep. setenv copies both strings, so the local path may go
            // away.
            return 0 == setenv(in_variable.c_str(), path.c_str(), 1);
        }

        void DSProductHelper::Finalize()
        {
            {
                // The inner scope releases this lock before DriverWideLock is taken. Holding both
                // here would reverse the order used by GetDriverConfigurations, and the two
                // threads could block each other.
                CriticalSectionGuard guard(ProductInfoLock());
                Info() = ProductInfo();
            }
            DriverID::ResetInstance();
            CriticalSectionGuard guard(DriverWideLock());
            // Clears the loaded flag along with the maps, so the next lookup reads the ini file
            // again.
            DriverWide() = DriverWideSettings();
        }
    }
}
