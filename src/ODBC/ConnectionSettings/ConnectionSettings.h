#ifndef KADRO_ODBC_CONNECTIONSETTINGS_CONNECTIONSETTINGS_H
#define KADRO_ODBC_CONNECTIONSETTINGS_CONNECTIONSETTINGS_H

#include "Connection/Connection.h"
#include "ConnectionSettings/ODBCConnectionSettingsRequest.h"
#include "DAZ/DAZConnectionTypes.h"
#include "Support/AutoPtr.h"
#include "Support/ConnectionSettingParser.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace ODBC
    {
        class IConnectionContext;

        /// The settings of one connection attempt: what the application gave (a connection string,
        /// or SQLConnect's data source name, user and password), what the DSN entry adds, the
        /// "ODBC" section, and what the data store still asks for. Builds the result connection
        /// string, the browse-connect response and the missing-settings list.
        ///
        /// Keys compare ignoring case; the first occurrence of a key in a string wins. The
        /// application's input outranks the DSN entry. Later browse rounds answer only what the
        /// data store asked for; otherwise only the data store replaces a value (through the
        /// request, or as a processed setting).
        /// DSN values stay out of the result connection string. Log lines show a sensitive value
        /// (a key the data store calls sensitive, from any section) as "***".
        class ConnectionSettings : public ConnectionSettingsBase
        {
        public:
            /// SQLDriverConnect and SQLBrowseConnect: loads the string and the DSN entry it names.
            ConnectionSettings(Support::kadro_wstring const& in_connectionString, IConnectionContext& in_connection);

            /// SQLConnect: a null user name or password is not stored, an empty one is.
            ConnectionSettings(Support::kadro_wstring const& in_dataSourceName,
                               Support::kadro_wstring const& in_userName, Support::kadro_wstring const& in_password,
                               IConnectionContext& in_connection);

            ~ConnectionSettings() override;

            ConnectionSettings(ConnectionSettings const&) = delete;

            /// Copies the maps and flags; the target keeps its connection.
            ConnectionSettings& operator=(ConnectionSettings const& in_other);

            Support::AutoPtr<ConnectionSettings> Clone() const;

            // Loading.

            /// Empties every map and loads them again from a connection string.
            void LoadSettings(Support::kadro_wstring const& in_connectionString);
            void InitializeFromDSN(Support::kadro_wstring const& in_dataSourceName);
            void LoadDSNSettings(Support::kadro_wstring const& in_dataSourceName);
            void LoadODBCSettings();
            void LoadFromOdbcIni(Support::kadro_wstring const& in_section, Support::ConnSettingMap& io_settings);

            /// Adds every entry whose key the settings in force lack.
            void MergeMapContents(Support::ConnSettingMap const& in_settings);

            // Queries.

            bool IsSettingClear() const { return m_isSettingClear; }
            bool IsRequiredUnknownSettingsEmpty() const { return m_requiredUnknownSettings.empty(); }

            /// "{[PWD] [UID]}" over the required unknown settings; only called when there are some.
            Support::kadro_wstring GetMissingRequiredSettingsAsString() const;

            /// The same over the required unknown settings that the data store calls credentials;
            /// empty (without braces) when there are none.
            Support::kadro_wstring GetMissingCredentialsAsString() const;

            /// Writes the result connection string when no required setting is missing (and
            /// answers true), else the browse-connect response (false). Lengths in characters; the
            /// full length is reported and io_truncated set when the buffer is too small.
            bool GetResultConnectionString(bool& io_truncated, void* out_buffer, int16_t in_bufferLength,
                                           int16_t* out_length);

            /// The result connection string the connection keeps as a property: every sensitive
            /// value (and "PWD" under any letter case) reads "***". HY000 "GenErr" while required
            /// settings are missing.
            Support::kadro_wstring GetResultConnectionString();

            Support::ConnSettingMap const& GetMasterSettings() const { return m_masterSettings; }
            Support::ConnSettingMap const& GetUserInputSettings() const { return m_userInputSettings; }
            Support::ConnSettingRequestMap const& GetRequiredUnknownSettings() const
            {
                return m_requiredUnknownSettings;
            }
            Support::ConnSettingRequestMap const& GetOptionalUnknownSettings() const
            {
                return m_optionalUnknownSettings;
            }

            // Changes.

            /// Drops "UID" and "PWD" and forgets the unknown settings.
            void RemoveUidPwdSettings();

            /// Reloads from "DRIVER=..." or "DSN=..." alone; nothing when no valid settings are loaded.
            void RemoveExceptDSNOrDriver();

            // The exchange with the data store.

            ODBCConnectionSettingsRequest GetConnectionSettingRequest();

            /// One exchange without a dialog: 08001 "UnableToEstConn" with the list of settings in
            /// force that the data store still asks for.
            void UpdateSettings();

            /// Exchanges through the data store's dialog until no required setting is open;
            /// SQL_NO_DATA when the user cancels, else SQL_SUCCESS.
            int16_t UpdateSettingsWithDialog(void* in_windowHandle, uint16_t in_driverCompletion);

            /// The pairs of a later SQLBrowseConnect call; false (nothing changes) when they do not
            /// answer what was asked. Accepted pairs answer the data store's questions and replace
            /// a value already present.
            bool AddAdditionalSettings(Support::kadro_wstring const& in_connectionString);

            bool CheckRequestCSMap(Support::ConnSettingMap const& in_settings);

            /// Files a response into the unknown settings and the settings in force, and empties it.
            void MergeMapContents(DAZ::DAZConnSettingResponseMap& io_response);

            /// Takes the keys the request marks as given into the user's settings.
            void MergeMapContents(ODBCConnectionSettingsRequest const& in_request);

        private:
            /// Empty, for Clone.
            explicit ConnectionSettings(IConnectionContext& in_connection);

            Support::kadro_wstring::CaseInsensitiveBehaviour CaseBehaviour();
            void ResetMaps(Support::kadro_wstring::CaseInsensitiveBehaviour in_behaviour);
            bool IsSensitive(Support::kadro_wstring const& in_key);
            /// The value as a log may show it.
            std::string Shown(Support::kadro_wstring const& in_key, Support::kadro_wstring const& in_value);
            void Log(char const* in_function, char const* in_format, ...) __attribute__((format(printf, 3, 4)));
            void LogError(char const* in_function, char const* in_format, ...) __attribute__((format(printf, 3, 4)));
            void LogMasterSettings(char const* in_function, char const* in_format);
            bool CompareRequestResponseMaps(Support::ConnSettingMap const& in_settings,
                                            DAZ::DAZConnSettingResponseMap const& in_response,
                                            Support::kadro_wstring& out_missing);

            IConnectionContext& m_connection;
            Support::ConnSettingMap m_masterSettings;
            Support::ConnSettingRequestMap m_requiredUnknownSettings;
            Support::ConnSettingRequestMap m_optionalUnknownSettings;
            Support::ConnSettingMap m_userInputSettings;
            Support::ConnSettingMap m_odbcSectionSettings;
            bool m_isSettingClear;
            bool m_isDriverFirst;
        };
    }
}

#endif
