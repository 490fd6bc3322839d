#ifndef KADRO_ODBC_CONNECTIONSETTINGS_ODBCCONNECTIONSETTINGSREQUEST_H
#define KADRO_ODBC_CONNECTIONSETTINGS_ODBCCONNECTIONSETTINGSREQUEST_H

#include "DAZ/ConnectionSettingsRequest.h"

#include <set>

namespace Kadro
{
    namespace ODBC
    {
        /// The settings of one connect attempt as the data store sees them: the settings in force
        /// (which the data store may change), the "ODBC" section, and which keys the application
        /// gave. Lives for one exchange over the maps of one ConnectionSettings object.
        class ODBCConnectionSettingsRequest : public DAZ::ConnectionSettingsRequest
        {
        public:
            ODBCConnectionSettingsRequest(Support::ConnSettingMap& io_settings,
                                          Support::ConnSettingMap const& in_odbcSectionSettings,
                                          Support::ConnSettingMap const& in_userInputSettings);
            ODBCConnectionSettingsRequest(ODBCConnectionSettingsRequest const&) = default;
            ~ODBCConnectionSettingsRequest() {}

            /// Stores the value and marks the key as given; false (and nothing changes) when an equal
            /// value is stored already.
            bool AddOrUpdateConnectionSetting(Support::kadro_wstring const& in_name,
                                              Support::Variant const& in_value) override;
            DAZ::DAZConnSettingsMap const& GetSettings() const override { return m_settings; }
            DAZ::DAZConnSettingsMap const& GetOdbcSectionSettings() const override { return m_odbcSectionSettings; }
            bool HasOdbcSettings() const override { return true; }
            bool IsUserInputSetting(Support::kadro_wstring const& in_name) const override;
            void RemoveConnectionSetting(Support::kadro_wstring const& in_name) override;
            bool AreSettingsModifiable() const override { return true; }

        private:
            Support::ConnSettingMap& m_settings;
            Support::ConnSettingMap const& m_odbcSectionSettings;
            std::set<Support::kadro_wstring, Support::kadro_wstring::CaseInsensitiveComparator> m_userInputKeys;
        };
    }
}

#endif
