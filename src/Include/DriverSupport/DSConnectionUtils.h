#ifndef KADRO_DRIVERSUPPORT_DSCONNECTIONUTILS_H
#define KADRO_DRIVERSUPPORT_DSCONNECTIONUTILS_H

#include "DriverSupport/DSConnectionSettingProperties.h"
#include "Support/ConnectionSettingParser.h"
#include "Support/kadro_wstring.h"

#include <string>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class ILogger;
        class IWarningListener;
    }

    namespace DriverSupport
    {
        /// Reads one connection setting by key: its aliases, the driver-wide configuration and
        /// the identity file as the properties record and the identity file's
        /// "UseDriverWideConfigurations" say. Logs keys, never values, except through
        /// LogConnectionSettings, which masks every sensitive one. Stateless; a null logger
        /// leaves the trace alone.
        class DSConnectionUtils
        {
        public:
            /// The key, then the alternative key (when not null); a required setting found under
            /// neither raises "DAZReqSettingNotFound" naming the key.
            static bool ReadSetting(Support::kadro_wstring const& in_key, Support::ConnSettingMap const& in_settings,
                                    Support::kadro_wstring& out_value, Support::ILogger* in_logger, bool in_required,
                                    DSConnectionSettingProperties const& in_properties,
                                    Support::kadro_wstring const& in_alternativeKey);

            /// As ReadSetting; a value found sets the flag to whether it is "1" or "true" in any
            /// case; nothing found leaves the flag as it was.
            static bool ReadBooleanSetting(Support::kadro_wstring const& in_key,
                                           Support::ConnSettingMap const& in_settings, bool& io_flag, bool in_required,
                                           Support::ILogger* in_logger,
                                           DSConnectionSettingProperties const& in_properties,
                                           Support::kadro_wstring const& in_alternativeKey);

            /// The key in the connection settings; an empty value counts as found.
            static bool ReadConnectionSetting(Support::kadro_wstring const& in_key,
                                              Support::ConnSettingMap const& in_settings,
                                              Support::kadro_wstring& out_value, Support::ILogger* in_logger);

            /// The key, else its aliases in order, in the connection settings.
            static bool ReadConnectionSetting(Support::kadro_wstring const& in_key,
                                              Support::ConnSettingMap const& in_settings,
                                              Support::kadro_wstring& out_value, DSSettingAliasMap const& in_aliases,
                                              Support::ILogger* in_logger);

            /// The key, else its aliases in order, in the driver-wide configuration.
            static bool ReadDriverWideSetting(Support::kadro_wstring const& in_key, Support::kadro_wstring& out_value,
                                              DSSettingAliasMap const& in_aliases, Support::ILogger* in_logger);

            /// One key from the identity file, the connection settings and the driver-wide
            /// configuration, in the order the record says; raises when required and found nowhere.
            static bool ReadSettingInternal(Support::kadro_wstring const& in_key,
                                            Support::ConnSettingMap const& in_settings,
                                            Support::kadro_wstring& out_value, Support::ILogger* in_logger,
                                            bool in_required, DSConnectionSettingProperties const& in_properties);

            /// Every setting as "key: value", the value masked for every key whose name marks a
            /// secret (DSSensitiveKeys: one rule, no list of names), for the caller's extra keys and
            /// for a value that holds a URI's user part; then the TLS library's version.
            static void LogConnectionSettings(Support::ILogger* in_logger, Support::ConnSettingMap const& in_settings,
                                              std::vector<std::string> const* in_extraKeysToMask,
                                              Support::kadro_wstring::CaseInsensitiveBehaviour in_behaviour);

            /// Blanks at the start or end of a setting's value, said for a message about it: "it ends
            /// with a blank, which is part of the value; write it without the blank (LogLevel=Debug)".
            /// A secret's value (in_secret) is not written back: the text stops before " (". Empty
            /// when the value has none, or is all blanks.
            static std::string BlankFault(std::string const& in_key, std::string const& in_value, bool in_secret);

            /// True when the settings hold "LOCALE": its text goes to the listener (when given),
            /// the settings reader and the logger.
            static bool UpdateConnectionLocale(Support::ConnSettingMap const& in_settings,
                                               Support::IWarningListener* in_listener, Support::ILogger& in_logger,
                                               std::string& out_locale);
        };
    }
}

#endif
