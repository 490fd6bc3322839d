/*
 * Keeps the settings of one connect attempt in a map and notes which of them were changed through
 * AddOrUpdateConnectionSetting. Settings given to the constructor go straight into the map, so
 * they count neither as updates nor as user input.
 */
#include "FakeSettingsRequest.h"

#include "FakeText.h"

namespace KadroFake
{
    using namespace Kadro::Support;
    using namespace Kadro::DAZ;

    FakeSettingsRequest::FakeSettingsRequest(std::map<std::string, std::string> const& in_settings)
    {
        for (std::map<std::string, std::string>::const_iterator it = in_settings.begin(); it != in_settings.end(); ++it)
        {
            m_settings[Wide(it->first)] = Variant(Wide(it->second));
        }
    }

    bool FakeSettingsRequest::AddOrUpdateConnectionSetting(kadro_wstring const& in_name, Variant const& in_value)
    {
        ++m_updateCalls;
        DAZConnSettingsMap::iterator found = m_settings.find(in_name);
        // An equal value already present changes nothing: the call is counted, but the name is not
        // marked as user input and the answer is false. A new name or a different value gives
        // true.
        if ((m_settings.end() != found) && !(found->second != in_value))
        {
            return false;
        }
        m_settings[in_name] = in_value;
        m_userInput.insert(Narrow(in_name));
        return true;
    }

    DAZConnSettingsMap const& FakeSettingsRequest::GetSettings() const
    {
        return m_settings;
    }

    DAZConnSettingsMap const& FakeSettingsRequest::GetOdbcSectionSettings() const
    {
        return m_odbcSettings;
    }

    bool FakeSettingsRequest::HasOdbcSettings() const
    {
        // Nothing in this class fills m_odbcSettings, so the answer is false.
        return !m_odbcSettings.empty();
    }

    bool FakeSettingsRequest::IsUserInputSetting(kadro_wstring const& in_name) const
    {
        // Names are compared here as exact UTF-8 bytes, whatever ordering the settings map uses.
        return 0 != m_userInput.count(Narrow(in_name));
    }

    void FakeSettingsRequest::RemoveConnectionSetting(kadro_wstring const& in_name)
    {
        m_settings.erase(in_name);
    }

    bool FakeSettingsRequest::AreSettingsModifiable() const
    {
        return true;
    }

    std::string FakeSettingsRequest::Value(std::string const& in_name) const
    {
        DAZConnSettingsMap::const_iterator found = m_settings.find(Wide(in_name));
        return (m_settings.end() == found) ? std::string("<absent>") : found->second.GetStringValue();
    }
}
