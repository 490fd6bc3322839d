#ifndef KADRO_SUPPORT_CONNECTIONSETTING_H
#define KADRO_SUPPORT_CONNECTIONSETTING_H

#include "Support/Variant.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        enum ConnectionSettingStatus : int32_t
        {
            SETTING_OPTIONAL = 0,
            SETTING_REQUIRED = 1,
            SETTING_PROCESSED = 2
        };

        /// One setting of a browse-connect or prompting step: its status, label and candidate
        /// values.
        class ConnectionSetting
        {
        public:
            ConnectionSetting();
            explicit ConnectionSetting(ConnectionSettingStatus in_status);
            ConnectionSetting(ConnectionSetting const& in_other);
            /// Copies label, status and values; the allow-empty flag stays as it was.
            ConnectionSetting& operator=(ConnectionSetting const& in_other);

            bool IsOptional() const { return SETTING_OPTIONAL == m_status; }
            bool IsRequired() const { return SETTING_REQUIRED == m_status; }
            bool IsProcessed() const { return SETTING_PROCESSED == m_status; }

            void SetAllowEmpty(bool in_allowEmpty) { m_allowEmpty = in_allowEmpty; }
            bool AllowsEmpty() const { return m_allowEmpty; }

            void SetLabel(kadro_wstring const& in_label) { m_label = in_label; }
            void GetLabel(kadro_wstring& out_label) const { out_label = m_label; }

            std::vector<Variant> const& GetValues() const { return m_values; }

            /// Ignores null values, and a second value of a processed setting.
            void InsertValue(Variant const& in_value);

        private:
            kadro_wstring m_label;
            std::vector<Variant> m_values;
            ConnectionSettingStatus m_status;
            bool m_allowEmpty;
        };
    }
}

#endif
