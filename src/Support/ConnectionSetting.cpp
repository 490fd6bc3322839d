/*
 * Holds one connection key's label, status and candidate values; InsertValue collects the values
 * and filters out those that must not be added.
 */
#include "Support/ConnectionSetting.h"

namespace Kadro
{
    namespace Support
    {
        ConnectionSetting::ConnectionSetting() : m_status(SETTING_OPTIONAL), m_allowEmpty(true) {}

        ConnectionSetting::ConnectionSetting(ConnectionSettingStatus in_status) :
            m_status(in_status), m_allowEmpty(true)
        {
        }

        ConnectionSetting::ConnectionSetting(ConnectionSetting const& in_other) :
            m_label(in_other.m_label), m_values(in_other.m_values), m_status(in_other.m_status),
            m_allowEmpty(in_other.m_allowEmpty)
        {
        }

        ConnectionSetting& ConnectionSetting::operator=(ConnectionSetting const& in_other)
        {
            if (this != &in_other)
            {
                m_label = in_other.m_label;
                m_status = in_other.m_status;
                m_values = in_other.m_values;
            }
            return *this;
        }

        // Null values are dropped, so they do not count as candidates. While the setting is not
        // processed, values pile up in call order; once it is processed, the first value stays and
        // later ones are ignored.
        void ConnectionSetting::InsertValue(Variant const& in_value)
        {
            if (Variant::TYPE_NULL == in_value.GetValueType())
            {
                return;
            }
            if (IsProcessed() && !m_values.empty())
            {
                return;
            }
            m_values.push_back(in_value);
        }
    }
}
