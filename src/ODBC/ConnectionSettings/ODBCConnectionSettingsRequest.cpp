/*
 * Offers the data store a writable view of one connection attempt: writes and removals go straight
 * into the caller's map, held by reference, so that map must outlive the object. A separate key
 * set, seeded from the user's settings, tracks which keys count as given. It follows the map: a
 * changed value adds its key, a removal takes it out.
 */
#include "ConnectionSettings/ODBCConnectionSettingsRequest.h"

namespace Kadro
{
    namespace ODBC
    {
        using Support::ConnSettingMap;
        using Support::kadro_wstring;
        using Support::Variant;

        ODBCConnectionSettingsRequest::ODBCConnectionSettingsRequest(ConnSettingMap& io_settings,
                                                                     ConnSettingMap const& in_odbcSectionSettings,
                                                                     ConnSettingMap const& in_userInputSettings) :
            m_settings(io_settings),
            m_odbcSectionSettings(in_odbcSectionSettings)
        {
            for (ConnSettingMap::const_iterator it = in_userInputSettings.begin(); it != in_userInputSettings.end();
                 ++it)
            {
                m_userInputKeys.insert(it->first);
            }
        }

        bool ODBCConnectionSettingsRequest::AddOrUpdateConnectionSetting(kadro_wstring const& in_name,
                                                                         Variant const& in_value)
        {
            ConnSettingMap::iterator found = m_settings.find(in_name);
            // An equal value returns before the key is marked, so a DSN value written back
            // unchanged still does not count as user input.
            if ((m_settings.end() != found) && !(found->second != in_value))
            {
                return false;
            }
            if (m_settings.end() == found)
            {
                m_settings.insert(std::make_pair(in_name, in_value));
            }
            else
            {
                // Only the value is replaced; the entry keeps the key spelling it was first stored
                // with.
                found->second = in_value;
            }
            m_userInputKeys.insert(in_name);
            return true;
        }

        bool ODBCConnectionSettingsRequest::IsUserInputSetting(kadro_wstring const& in_name) const
        {
            return 0 != m_userInputKeys.count(in_name);
        }

        void ODBCConnectionSettingsRequest::RemoveConnectionSetting(kadro_wstring const& in_name)
        {
            ConnSettingMap::iterator found = m_settings.find(in_name);
            if (m_settings.end() != found)
            {
                m_settings.erase(found);
                // The mark goes only together with a stored entry; a given key that the map lacks
                // stays marked.
                m_userInputKeys.erase(in_name);
            }
        }
    }
}
