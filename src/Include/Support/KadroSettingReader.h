#ifndef KADRO_SUPPORT_KADROSETTINGREADER_H
#define KADRO_SUPPORT_KADROSETTINGREADER_H

#include "Support/EncodingType.h"
#include "Support/kadro_wstring.h"

#include <string>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        /// The process-wide store of driver-wide settings: one section of the driver's ini
        /// file (read once, on the first read of any key), values set by code, and change
        /// listeners. Every operation runs under one recursive process-wide lock, which is
        /// also held while listeners run.
        class KadroSettingReader
        {
        public:
            /// Hears of a changed value; may call the reader again.
            class Listener
            {
            public:
                virtual ~Listener() {}
                virtual void OnSettingChanged(std::string const& in_key, std::string const& in_oldValue,
                                              std::string const& in_newValue) = 0;
            };

            enum KeyComparatorType
            {
                DEFAULT_KEY_COMPARATOR = 0,
                WSTRING_KEY_COMPARATOR = 1,
                WSTRING_TURKISH_KEY_COMPARATOR = 2
            };

            /// Orders narrow keys with one "less than" function.
            class KeyComparator
            {
            public:
                typedef bool (*CompareFunction)(std::string const&, std::string const&);

                explicit KeyComparator(CompareFunction in_compare);

                bool operator()(std::string const& in_left, std::string const& in_right) const
                {
                    return m_cmpFn(in_left, in_right);
                }

                /// strcasecmp below 0: ASCII letters fold, other bytes compare as they are.
                static bool DefaultCompare(std::string const& in_left, std::string const& in_right);

            private:
                CompareFunction m_cmpFn;
            };

            static void InitializeInstance(kadro_wstring const& in_iniFileName, kadro_wstring const& in_envVariable,
                                           kadro_wstring const& in_section);
            static void SetConfigurationIniFile(kadro_wstring const& in_iniFileName);
            static void SetConfigurationBranding(kadro_wstring const& in_iniFileName);
            static kadro_wstring const& GetConfigurationIniFile();
            static void SetUnixConfigEnvVariable(kadro_wstring const& in_envVariable);

            /// The value, or the empty string when no one set it. Loads the ini file first
            /// when it has not been read; its parse error passes out.
            static std::string ReadSetting(std::string const& in_valueName);

            /// Sets a value, telling the key's listeners when it changes; with in_protect the
            /// ini file can no longer replace it.
            static void SetSetting(std::string const& in_name, std::string const& in_value, bool in_protect);

            /// "DRIVERMANAGERENCODING": "UTF-8", "UTF-16" or "UTF-32"; empty gives the detected
            /// driver manager's encoding. Other text raises StartupInitException.
            static EncodingType GetDriverManagerEncoding();

            /// KADRO_APP_ANSI_ENCODING, else "ANSIENCODING"; ENC_INVALID when not set.
            /// An unknown name raises StartupInitException.
            static EncodingType GetAppCharEncoding();

            static std::string GetErrorMessagesPath(std::string const& in_base);
            static std::string GetDriverLocale();
            static void SetDriverLocale(std::string const& in_locale);
            static std::string GetLogLevel();
            static std::string GetLogPath();
            static std::string GetLogFileCount();
            static std::string GetLogFileSize();
            static std::string GetLogNamespace();
            static bool GetUseLogPrefix();
            static std::string GetEncryptSwapFile();
            static std::vector<std::string> GetODBCInstLibs();
            static bool GetTraceToStdErr();
            static std::string GetMemoryStrategy();
            static std::string GetMemoryLimit();
            static std::string GetMemoryThresholdPercent();
            static std::string GetSwapDiskLimit();

            static void RegisterListener(Listener& in_listener, std::string const& in_key);
            static void UnregisterListener(Listener& in_listener, std::string const& in_key);

            /// Rebuilds every container under the new key comparison; raises
            /// std::runtime_error (and changes nothing) when two stored keys would merge.
            static void OverrideKeyComparator(KeyComparatorType in_type);

            /// Back to the start state: no values, no names, not loaded.
            static void Finalize();

        private:
            struct Instance;
            static Instance& GetInstance();
        };

        /// Switches the built-in stream converters off while
        /// "DisableOptimizedEncodingConverter" is true.
        class KadroOptimizedEncoderListener : public KadroSettingReader::Listener
        {
        public:
            void OnSettingChanged(std::string const& in_key, std::string const& in_oldValue,
                                  std::string const& in_newValue) override;
        };
    }
}

#endif
