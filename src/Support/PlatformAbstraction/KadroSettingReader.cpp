/*
 * Keeps one process-wide table of settings as name and value strings and serves them through
 * getters that add defaults and conversions. The ini file is read on the first ReadSetting, so its
 * name, section and environment variable must be set before that. Values from the file and from
 * callers both pass through SetSetting, which tells the registered listeners about changes, and
 * protected names keep their value when the file is loaded. One lock guards the shared state, and
 * Finalize puts it back to its initial condition.
 */
#include "Support/KadroSettingReader.h"

#include "Support/CriticalSection.h"
#include "Support/DMCharacteristics.h"
#include "Support/DirectoryUtil.h"
#include "Support/FileSystemUtils.h"
#include "Support/ICUUtils.h"
#include "Support/IniFileConfigurationReader.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/Platform.h"
#include "Support/ProductException.h"
#include "Support/Utf8Text.h"
#include "Support/Variant.h"
#include "Support/WideStreamConverterFactory.h"
#include "Tools/KadroTrace.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <strings.h>
#include <sys/stat.h>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Made on first use so that reads from other files' static initialisers find it.
            CriticalSection& SettingReaderLock()
            {
                // Methods here take this lock and then call others that take it again, as
                // InitializeInstance does with SetConfigurationIniFile, so it must be re-entrant
                // for the owning thread.
                static CriticalSection s_criticalSection;
                return s_criticalSection;
            }

            char const OPTIMIZED_ENCODER_KEY[] = "DisableOptimizedEncodingConverter";

            // Orders UTF-8 names by converting both to wide strings for a case-insensitive
            // comparison. Returning true only for a negative result gives the "less than" that the
            // maps need: names that differ just in case count as equal.
            bool KadroWStringCompareDefault(std::string const& in_left, std::string const& in_right)
            {
                return FromUtf8(in_left).Compare(FromUtf8(in_right), kadro_wstring::CASE_INSENSITIVE_DEFAULT) < 0;
            }

            // The same ordering under the Turkish rules for the letter I, which pair upper and
            // lower case differently from the default rules.
            bool KadroWStringCompareTurkish(std::string const& in_left, std::string const& in_right)
            {
                return FromUtf8(in_left).Compare(FromUtf8(in_right), kadro_wstring::CASE_INSENSITIVE_TURKISH_I) < 0;
            }

            /// "UTF-8", "UTF-16" and "UTF-32" exactly; ENC_INVALID for anything else.
            EncodingType UnicodeEncoding(std::string const& in_name)
            {
                if ("UTF-8" == in_name)
                    return ENC_UTF_8;
                // The names carry no byte order, and little-endian is chosen for both UTF-16 and
                // UTF-32.
                if ("UTF-16" == in_name)
                    return ENC_UTF_16LE;
                if ("UTF-32" == in_name)
                    return ENC_UTF_32LE;
                return ENC_INVALID;
            }

            // Writes the text to standard error before throwing, so it shows up even if the
            // exception is swallowed further up. Callers rely on this not returning.
            void ThrowStartupError(char const* in_text)
            {
                Platform::LogToStdErr(in_text);
                KDTHROW(StartupInitException(kadro_wstring(in_text)));
            }
        }

        KadroSettingReader::KeyComparator::KeyComparator(CompareFunction in_compare) : m_cmpFn(in_compare)
        {
            KD_ASSERT(m_cmpFn);
        }

        bool KadroSettingReader::KeyComparator::DefaultCompare(std::string const& in_left, std::string const& in_right)
        {
            // LogLevel and LOGLEVEL compare as equal, which lets getters use mixed-case names
            // although the ini reader delivers keys in upper case.
            return strcasecmp(in_left.c_str(), in_right.c_str()) < 0;
        }

        // Holds all the shared state. The methods that reach it through GetInstance take the
        // settings lock first, and new ones must do the same.
        struct KadroSettingReader::Instance
        {
            typedef std::map<std::string, std::string, KeyComparator> ValueMap;
            typedef std::set<std::string, KeyComparator> KeySet;
            typedef std::map<std::string, std::vector<Listener*>, KeyComparator> ListenerMap;

            Instance() :
                m_type(DEFAULT_KEY_COMPARATOR), m_customSettings(KeyComparator(&KeyComparator::DefaultCompare)),
                m_protectedKeys(KeyComparator(&KeyComparator::DefaultCompare)),
                m_listeners(KeyComparator(&KeyComparator::DefaultCompare)), m_loaded(false), m_defaultLocale("en-US")
            {
                // The encoder listener is registered like any other, so a change of this setting
                // reaches it through SetSetting. The map stores a plain pointer to a member, which
                // stays valid for as long as the instance lives.
                m_listeners[OPTIMIZED_ENCODER_KEY].push_back(&m_ownListener);
            }

            ~Instance()
            {
                ListenerMap::iterator it = m_listeners.find(OPTIMIZED_ENCODER_KEY);
                if (m_listeners.end() != it)
                {
                    std::vector<Listener*>& list = it->second;
                    list.erase(std::remove(list.begin(), list.end(), &m_ownListener), list.end());
                }
            }

            void Reset()
            {
                // A map's comparator cannot be replaced in place, and clear() would keep the one
                // chosen by OverrideKeyComparator. Swapping with fresh temporaries empties each
                // container and restores the default comparator together.
                KeyComparator const compare(&KeyComparator::DefaultCompare);
                m_type = DEFAULT_KEY_COMPARATOR;
                ValueMap(compare).swap(m_customSettings);
                KeySet(compare).swap(m_protectedKeys);
                ListenerMap(compare).swap(m_listeners);
                // The swap above dropped every registration, so the built-in listener has to be
                // added again. Other listeners are not put back.
                m_listeners[OPTIMIZED_ENCODER_KEY].push_back(&m_ownListener);
                m_iniFileName = kadro_wstring("");
                m_envVariable = kadro_wstring("");
                m_section = kadro_wstring("");
                m_loaded = false;
                m_defaultLocale = "en-US";
            }

            KeyComparatorType m_type;
            // Also holds empty entries for names that were asked for or set but have no value, so
            // an entry here does not prove that the setting was configured.
            ValueMap m_customSettings;
            // Names whose values the ini file must not replace. Only the load in ReadSetting
            // consults this set; a direct SetSetting still overwrites a protected name.
            KeySet m_protectedKeys;
            kadro_wstring m_iniFileName = kadro_wstring("");
            kadro_wstring m_envVariable = kadro_wstring("");
            kadro_wstring m_section = kadro_wstring("");
            ListenerMap m_listeners;
            // True once a load has run to its end, whether or not a file was found. Only Reset
            // sets it back to false.
            bool m_loaded;
            std::string m_defaultLocale;
            KadroOptimizedEncoderListener m_ownListener;
        };

        KadroSettingReader::Instance& KadroSettingReader::GetInstance()
        {
            // Built on the first call. The lock is created before it on the paths here, so at exit
            // the instance is destroyed while the lock still exists.
            static Instance s_instance;
            return s_instance;
        }

        // Stores the three names without reading anything; the file is opened by the first
        // ReadSetting. Once that has happened, new names have no effect on the loaded values, and
        // Finalize clears them, so they must be set again after it.
        void KadroSettingReader::InitializeInstance(kadro_wstring const& in_iniFileName,
                                                    kadro_wstring const& in_envVariable,
                                                    kadro_wstring const& in_section)
        {
            CriticalSectionGuard guard(SettingReaderLock());
            SetConfigurationIniFile(in_iniFileName);
            SetUnixConfigEnvVariable(in_envVariable);
            GetInstance().m_section = in_section;
        }

        void KadroSettingReader::SetConfigurationIniFile(kadro_wstring const& in_iniFileName)
        {
            CriticalSectionGuard guard(SettingReaderLock());
            GetInstance().m_iniFileName = in_iniFileName;
        }

        void KadroSettingReader::SetConfigurationBranding(kadro_wstring const& in_iniFileName)
        {
            SetConfigurationIniFile(in_iniFileName);
        }

        kadro_wstring const& KadroSettingReader::GetConfigurationIniFile()
        {
            CriticalSectionGuard guard(SettingReaderLock());
            return GetInstance().m_iniFileName;
        }

        // Takes the name of an environment variable, not a path. ReadSetting looks the variable up
        // when it loads the file.
        void KadroSettingReader::SetUnixConfigEnvVariable(kadro_wstring const& in_envVariable)
        {
            CriticalSectionGuard guard(SettingReaderLock());
            GetInstance().m_envVariable = in_envVariable;
        }

        // Loads the ini file on the first call and then answers from memory. An unknown name gives
        // an empty string, the same as a setting that is present but empty. Errors in the file
        // come out as exceptions, which some getters catch and others pass on.
        std::string KadroSettingReader::ReadSetting(std::string const& in_valueName)
        {
            KD_ASSERT(!in_valueName.empty());
            CriticalSectionGuard guard(SettingReaderLock());
            Instance& instance = GetInstance();
            if (!instance.m_loaded)
            {
                EncodingType const ansi = kadro_wstring::s_appCharEncoding;
                kadro_wstring fileName = instance.m_iniFileName;
                kadro_wstring directory("");

                std::string const variable =
                    instance.m_envVariable.IsEmpty() ? std::string() : instance.m_envVariable.GetAsAnsiString(ansi);
                char const* path = variable.empty() ? nullptr : getenv(variable.c_str());
                // A variable that is set takes over the choice of file, and the library's own
                // directory is then not examined.
                if (nullptr != path)
                {
                    std::string const value(path);
                    size_t const slash = value.rfind('/');
                    // A value without a slash is only a file name. The directory stays empty, so
                    // the reader looks in the home directory and /etc but not in the working
                    // directory.
                    if (std::string::npos == slash)
                    {
                        fileName = kadro_wstring(value);
                    }
                    else
                    {
                        // /opt/app/my.ini splits into /opt/app and my.ini. For /my.ini the slash
                        // is at 0 and the part before it would be empty, which the reader takes as
                        // "no directory", so "/" is passed instead.
                        directory = kadro_wstring(0 == slash ? std::string("/") : value.substr(0, slash));
                        fileName = kadro_wstring(value.substr(slash + 1));
                    }
                }
                else
                {
                    kadro_wstring const libraryDirectory = DirectoryUtil::GetDirectoryPath();
                    struct stat status;
                    // The file name is appended directly, so the library directory is expected to
                    // end with a separator. If the file is not there, directory stays empty and
                    // the reader goes on to its other places.
                    if (!libraryDirectory.IsEmpty() &&
                        (0 == stat(FileSystemUtils::ToNarrowPath(libraryDirectory + fileName).c_str(), &status)))
                    {
                        // Drops the trailing separator, because OpenIniFile puts its own slash
                        // between directory and name.
                        directory = libraryDirectory.Substr(0, libraryDirectory.GetLength() - 1);
                    }
                }

                // Only the Turkish comparator type selects the Turkish rules here; the two other
                // types both use the default case-insensitive comparison.
                kadro_wstring::CaseInsensitiveComparator const compare(WSTRING_TURKISH_KEY_COMPARATOR == instance.m_type
                                                                           ? kadro_wstring::CASE_INSENSITIVE_TURKISH_I
                                                                           : kadro_wstring::CASE_INSENSITIVE_DEFAULT);
                ConfigurationMap configMap(compare);
                IniFileConfigurationReader reader(false);
                // The result is ignored on purpose of this flow: no file simply leaves the map
                // empty. A parse error throws out of ReadSetting before any setting is stored.
                reader.LoadConfiguration(configMap, directory, fileName, &instance.m_section);

                for (ConfigurationMap::const_iterator it = configMap.begin(); it != configMap.end(); ++it)
                {
                    std::string const key = it->first.GetAsAnsiString(ansi);
                    std::string const value = it->second.GetWStringValue().GetAsAnsiString(ENC_UTF_8);
                    KD_TRACE(2, "Ini setting %s=%s", key.c_str(), value.c_str());
                    // A name stored with in_protect before the load keeps its value, which lets a
                    // caller's choice win over the file.
                    if (instance.m_protectedKeys.end() != instance.m_protectedKeys.find(key))
                    {
                        KD_TRACE(2, "Setting %s is already set and is not to be overridden.", key.c_str());
                        continue;
                    }
                    // Going through SetSetting makes listeners hear about values from the file
                    // too. They are stored unprotected, so later calls can change them.
                    SetSetting(key, value, false);
                }
                if (configMap.empty())
                {
                    KD_TRACE(2, "configMap was empty.");
                }
                // Set last, so an exception during the load leaves it false and the next read
                // tries the file again. A missing file still counts as loaded and is not searched
                // for on each read.
                instance.m_loaded = true;
            }

            Instance::ValueMap::const_iterator const found = instance.m_customSettings.find(in_valueName);
            if (instance.m_customSettings.end() != found)
            {
                return found->second;
            }
            // Remembers the name with an empty value, so later look-ups find an entry.
            instance.m_customSettings.insert(std::make_pair(in_valueName, std::string()));
            return std::string();
        }

        // Stores a value and notifies the listeners of that name if it differs from the old one.
        // It does not trigger the load, so an unprotected value set before the first ReadSetting
        // can still be replaced by the file.
        void KadroSettingReader::SetSetting(std::string const& in_name, std::string const& in_value, bool in_protect)
        {
            KD_ASSERT(!in_name.empty());
            CriticalSectionGuard guard(SettingReaderLock());
            Instance& instance = GetInstance();
            // Indexing creates an empty entry for a new name, so its old value counts as empty,
            // and setting a new name to an empty string notifies nobody. The value is copied
            // because a listener may change the map entry.
            std::string const stored = instance.m_customSettings[in_name];
            if (stored != in_value)
            {
                Instance::ListenerMap::iterator const listeners = instance.m_listeners.find(in_name);
                if (instance.m_listeners.end() != listeners)
                {
                    // A listener may register others: walk a copy.
                    std::vector<Listener*> const list = listeners->second;
                    for (Listener* listener : list)
                    {
                        KD_ASSERT(listener);
                        // Listeners run with the lock held and before the new value is stored. One
                        // that looks at the table still finds the old value, and one that throws
                        // prevents the store.
                        listener->OnSettingChanged(in_name, stored, in_value);
                    }
                }
                // Listeners may have changed the map: store through a fresh look-up.
                instance.m_customSettings[in_name] = in_value;
            }
            // Protection applies even when the value was unchanged, and a later call with false
            // does not remove it.
            if (in_protect)
            {
                instance.m_protectedKeys.insert(in_name);
            }
        }

        // An explicit setting wins, then the detected driver manager's encoding, then UTF-32 when
        // there is no driver manager information. A setting that is present but not one of the
        // three Unicode names throws a startup error.
        EncodingType KadroSettingReader::GetDriverManagerEncoding()
        {
            Platform::LogToStdErr("KadroSettingReader::GetDriverManagerEncoding()");
            std::string value;
            try
            {
                value = ReadSetting("DRIVERMANAGERENCODING");
            }
            catch (...)
            {
                // A failure to read the settings is treated as "not configured", so the fallback
                // below is used.
                value.clear();
            }
            if (!value.empty())
            {
                EncodingType const encoding = UnicodeEncoding(value);
                if (ENC_INVALID == encoding)
                {
                    ThrowStartupError("DriverManagerEncoding setting is not a legal encoding.");
                }
                return encoding;
            }
            DMCharacteristics const* dm = DMCharacteristics::GetCurrent();
            if (nullptr == dm)
            {
                return ENC_UTF_32LE;
            }
            std::string note("DriverManagerEncoding setting not loaded. ");
            if (DRIVERMANAGER_UNKNOWN == dm->GetName())
            {
                note += "Driver Manager not detected. Use default encoding for iODBC.";
            }
            else
            {
                note += "Driver Manager detected. Use default encoding for " + dm->GetName() + ".";
            }
            Platform::LogToStdErr(note);
            return dm->GetEncoding();
        }

        // Returns ENC_INVALID when nothing is configured, which callers must handle, whereas a
        // name that cannot be resolved throws a startup error.
        EncodingType KadroSettingReader::GetAppCharEncoding()
        {
            Platform::LogToStdErr("KadroSettingReader::GetAppCharEncoding()");
            std::string value;
            try
            {
                char const* fromEnvironment = getenv("KADRO_APP_ANSI_ENCODING");
                // The environment variable takes precedence whenever it exists. If it is set but
                // empty, the ini setting is not consulted and the result is ENC_INVALID.
                value = (nullptr != fromEnvironment) ? std::string(fromEnvironment) : ReadSetting("ANSIENCODING");
            }
            catch (...)
            {
                value.clear();
            }
            if (value.empty())
            {
                return ENC_INVALID;
            }
            // The exact Unicode names are settled first, with their fixed little-endian choice;
            // everything else is looked up through ICU.
            EncodingType encoding = UnicodeEncoding(value);
            if (ENC_INVALID != encoding)
            {
                return encoding;
            }
            try
            {
                encoding = ICUUtils::GetEncodingEnum(value);
            }
            catch (...)
            {
                // An exception from the look-up is folded into the same case as an unknown name,
                // so both end in one startup error.
                encoding = ENC_INVALID;
            }
            if (ENC_INVALID == encoding)
            {
                ThrowStartupError("ANSIEncoding setting is not a legal encoding.");
            }
            return encoding;
        }

        std::string KadroSettingReader::GetErrorMessagesPath(std::string const& in_base)
        {
            std::string const value = ReadSetting("ERRORMESSAGESPATH");
            if (value.empty())
            {
                return in_base;
            }
            // A value starting with a slash stands alone, and any other is appended to the base,
            // which must therefore end with a slash itself. With base /opt/k/, msgs gives
            // /opt/k/msgs/ and /var/msgs gives /var/msgs/. An empty setting returned the base
            // unchanged above.
            return ('/' == value[0]) ? value + "/" : in_base + value + "/";
        }

        std::string KadroSettingReader::GetDriverLocale()
        {
            std::string value;
            try
            {
                value = ReadSetting("DriverLocale");
            }
            catch (...)
            {
                value.clear();
            }
            // A missing setting and a failed load both end here, and the answer is the instance's
            // default, en-US.
            if (value.empty())
            {
                CriticalSectionGuard guard(SettingReaderLock());
                return GetInstance().m_defaultLocale;
            }
            return value;
        }

        void KadroSettingReader::SetDriverLocale(std::string const& in_locale)
        {
            // Stored without protection, so a DriverLocale in the ini file replaces it if the file
            // has not been loaded yet.
            SetSetting("DriverLocale", in_locale, false);
        }

        std::string KadroSettingReader::GetLogLevel()
        {
            return ReadSetting("LogLevel");
        }

        std::string KadroSettingReader::GetLogPath()
        {
            std::string const value = ReadSetting("LogPath");
            // The result ends with a slash so that a file name can be appended directly; without a
            // setting it is the working directory.
            return value.empty() ? std::string("./") : value + "/";
        }

        std::string KadroSettingReader::GetLogFileCount()
        {
            return ReadSetting("LogFileCount");
        }

        std::string KadroSettingReader::GetLogFileSize()
        {
            return ReadSetting("LogFileSize");
        }

        std::string KadroSettingReader::GetLogNamespace()
        {
            return ReadSetting("LogNamespace");
        }

        bool KadroSettingReader::GetUseLogPrefix()
        {
            std::string value = ReadSetting("UseLogPrefix");
            // TRUE, True and 1 all switch the prefix on, while yes or an empty value leaves it
            // off. The unsigned char parameter matters because tolower is undefined for negative
            // values other than EOF.
            std::transform(value.begin(), value.end(), value.begin(),
                           [](unsigned char in_c) { return static_cast<char>(tolower(in_c)); });
            return ("true" == value) || ("1" == value);
        }

        std::string KadroSettingReader::GetEncryptSwapFile()
        {
            return ReadSetting("EncryptSwapFile");
        }

        // Names from the setting replace the driver manager's list completely instead of adding to
        // it. The result can be empty, for instance when there is neither a setting nor driver
        // manager information.
        std::vector<std::string> KadroSettingReader::GetODBCInstLibs()
        {
            std::vector<std::string> libraries;
            std::string const value = ReadSetting("ODBCInstLib");
            DMCharacteristics const* dm = DMCharacteristics::GetCurrent();
            if (value.empty())
            {
                if (nullptr != dm)
                {
                    KD_TRACE(4, "Singleton is set and name not loaded.");
                    // A manager that is not detected is taken for iODBC (iodbctest carries it inside
                    // itself, exporting nothing), so its installer library is iODBC's too.
                    if (DRIVERMANAGER_NONE != dm->GetName())
                    {
                        KD_TRACE(4, "dmInfo is valid and name is set.");
                        libraries = dm->GetODBCInstLibs();
                    }
                }
            }
            else
            {
                KD_TRACE(4, "Library name from connection string not empty: %s.", value.c_str());
                kadro_wstring const wide = FromUtf8(value);
                kadro_wstring const separator(":");
                int position = 0;
                // Tokenize advances position itself and sets it to -1 after the last piece, which
                // ends the loop. liba.so:libb.so gives two entries in that order, and null pieces
                // are skipped.
                while (-1 != position)
                {
                    kadro_wstring const piece = wide.Tokenize(position, separator);
                    if (!piece.IsNull())
                    {
                        libraries.push_back(piece.GetAsAnsiString(ENC_UTF_8));
                    }
                }
            }
            for (size_t i = 0; i < libraries.size(); ++i)
            {
                KD_TRACE(4, "Library %d: %s", static_cast<int>(i), libraries[i].c_str());
            }
            return libraries;
        }

        bool KadroSettingReader::GetTraceToStdErr()
        {
            // Only an exact 1 counts here; true is accepted by GetUseLogPrefix but not by this
            // one.
            return "1" == ReadSetting("TRACETOSTDERR");
        }

        // This and the memory and swap getters after it return the raw text, empty when not
        // configured. Parsing and range checks are left to the caller.
        std::string KadroSettingReader::GetMemoryStrategy()
        {
            return ReadSetting("MemoryManagerStrategy");
        }

        std::string KadroSettingReader::GetMemoryLimit()
        {
            return ReadSetting("MemoryManagerMemoryLimit");
        }

        std::string KadroSettingReader::GetMemoryThresholdPercent()
        {
            return ReadSetting("MemoryManagerThresholdPercent");
        }

        std::string KadroSettingReader::GetSwapDiskLimit()
        {
            return ReadSetting("MemoryManagerSwapDiskLimit");
        }

        // Keeps only a pointer, so the listener must stay alive until it is unregistered. It hears
        // about later changes and is not called with the present value.
        void KadroSettingReader::RegisterListener(Listener& in_listener, std::string const& in_key)
        {
            CriticalSectionGuard guard(SettingReaderLock());
            std::vector<Listener*>& list = GetInstance().m_listeners[in_key];
            // The same listener may watch several names, but registering it twice for one name
            // aborts, as it would be notified twice and removed only once.
            if (list.end() != std::find(list.begin(), list.end(), &in_listener))
            {
                KD_ABORT("Attempted to register same <Listener, Key> combination twice.");
            }
            list.push_back(&in_listener);
        }

        void KadroSettingReader::UnregisterListener(Listener& in_listener, std::string const& in_key)
        {
            CriticalSectionGuard guard(SettingReaderLock());
            Instance::ListenerMap& listeners = GetInstance().m_listeners;
            Instance::ListenerMap::iterator const found = listeners.find(in_key);
            // The code below uses the iterator without another check, so it depends on KD_ABORT
            // not returning. After Finalize earlier registrations are gone, so listeners have to
            // unregister before it.
            if (listeners.end() == found)
            {
                KD_ABORT(
                    "Attempted to unregister <Listener, Key> combination which wasn't registered. (No listeners on "
                    "that key)");
            }
            std::vector<Listener*>& list = found->second;
            std::vector<Listener*>::iterator const entry = std::find(list.begin(), list.end(), &in_listener);
            if (list.end() == entry)
            {
                KD_ABORT("Attempted to unregister <Listener, Key> combination which wasn't registered.");
            }
            *entry = list.back();
            // The last pointer has already been moved into the freed slot, so nothing else shifts,
            // but the notification order can change: removing A from A, B, C leaves C, B.
            list.pop_back();
        }

        // Changes how names are matched by rebuilding all three containers with the new
        // comparator, since existing ones cannot be reordered in place. Asking for the comparator
        // already in use does nothing.
        void KadroSettingReader::OverrideKeyComparator(KeyComparatorType in_type)
        {
            CriticalSectionGuard guard(SettingReaderLock());
            Instance& instance = GetInstance();
            if (in_type == instance.m_type)
            {
                return;
            }
            KeyComparator::CompareFunction function = nullptr;
            switch (in_type)
            {
            case DEFAULT_KEY_COMPARATOR:
                function = &KeyComparator::DefaultCompare;
                break;
            case WSTRING_KEY_COMPARATOR:
                function = &KadroWStringCompareDefault;
                break;
            case WSTRING_TURKISH_KEY_COMPARATOR:
                function = &KadroWStringCompareTurkish;
                break;
            default:
                KD_ABORT("Invalid enum value %ld", static_cast<long>(in_type));
            }
            KeyComparator const compare(function);
            // Entries go in in their present order: of two keys that now match, the first stays.
            Instance::ValueMap values(compare);
            for (Instance::ValueMap::value_type const& entry : instance.m_customSettings)
                values.insert(entry);
            Instance::KeySet protectedKeys(compare);
            for (std::string const& key : instance.m_protectedKeys)
                protectedKeys.insert(key);
            Instance::ListenerMap listeners(compare);
            for (Instance::ListenerMap::value_type const& entry : instance.m_listeners)
                listeners.insert(entry);

            // Fewer entries than before means two names that used to be distinct now match, and
            // one of their values would be lost. The exception comes before any swap, so the
            // instance keeps its old containers and comparator. Protected names may merge without
            // an error, because the set holds no values.
            if (values.size() < instance.m_customSettings.size())
            {
                KDTHROW(std::runtime_error("Overriding key comparator merged existing settings!"));
            }
            if (listeners.size() < instance.m_listeners.size())
            {
                KD_ABORT("Should never happen.");
            }
            // All copying and checking is finished, so the containers and the type change
            // together, and m_type matches the comparator in use.
            instance.m_customSettings.swap(values);
            instance.m_protectedKeys.swap(protectedKeys);
            instance.m_listeners.swap(listeners);
            instance.m_type = in_type;
        }

        // Discards values, protections, file names and outside listeners. A later ReadSetting
        // loads again, but only from the names set after this call.
        void KadroSettingReader::Finalize()
        {
            CriticalSectionGuard guard(SettingReaderLock());
            GetInstance().Reset();
        }

        void KadroOptimizedEncoderListener::OnSettingChanged(std::string const&, std::string const& in_oldValue,
                                                             std::string const& in_newValue)
        {
            // SetSetting calls listeners only when the value differs, and this assertion holds it
            // to that.
            KD_ASSERT(in_oldValue != in_newValue);
            // The setting says "disable" while the factory takes "use", hence the negation below:
            // a true setting passes false.
            bool const disable = Variant(in_newValue).GetBoolValue();
            // Without a platform there is no factory to switch yet.
            if (nullptr != Platform::s_platform)
            {
                Platform::s_platform->GetWStreamConverterFactory()->SetUseKdconv(!disable);
            }
        }
    }
}
