#ifndef KADRO_TESTS_DAZ_FAKE_FAKESETTINGSREQUEST_H
#define KADRO_TESTS_DAZ_FAKE_FAKESETTINGSREQUEST_H

#include "DAZ/ConnectionSettingsRequest.h"

#include <set>
#include <string>

namespace KadroFake
{
    /// The settings of one connect attempt, as the ODBC layer would hand them over.
    class FakeSettingsRequest : public Kadro::DAZ::ConnectionSettingsRequest
    {
    public:
        FakeSettingsRequest() = default;
        /// Setting names and UTF-8 values.
        explicit FakeSettingsRequest(std::map<std::string, std::string> const& in_settings);
        virtual ~FakeSettingsRequest() = default;

        bool AddOrUpdateConnectionSetting(Kadro::Support::kadro_wstring const& in_name,
                                          Kadro::Support::Variant const& in_value) override;
        Kadro::DAZ::DAZConnSettingsMap const& GetSettings() const override;
        Kadro::DAZ::DAZConnSettingsMap const& GetOdbcSectionSettings() const override;
        bool HasOdbcSettings() const override;
        bool IsUserInputSetting(Kadro::Support::kadro_wstring const& in_name) const override;
        void RemoveConnectionSetting(Kadro::Support::kadro_wstring const& in_name) override;
        bool AreSettingsModifiable() const override;

        /// The value as UTF-8, or "<absent>".
        std::string Value(std::string const& in_name) const;

        /// How many AddOrUpdateConnectionSetting calls there were.
        int UpdateCalls() const { return m_updateCalls; }

    private:
        Kadro::DAZ::DAZConnSettingsMap m_settings;
        Kadro::DAZ::DAZConnSettingsMap m_odbcSettings;
        std::set<std::string> m_userInput;
        int m_updateCalls = 0;
    };
}

#endif
