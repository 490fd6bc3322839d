#ifndef KADRO_DRIVERSUPPORT_DSCOMMONCONNECTION_H
#define KADRO_DRIVERSUPPORT_DSCOMMONCONNECTION_H

#include "DAZ/DAZConnection.h"
#include "DriverSupport/DSConnectionSettingProperties.h"
#include "Support/AutoPtr.h"
#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace DriverSupport
    {
        class DSLogger;

        /// The base of a driver's connection. It fixes the order of a connect, a settings round and
        /// a reset around three hooks the driver implements, and handles the settings every driver
        /// of the family understands: four identifier-length limits, published as connection
        /// properties, and "IgnoreTransactions". Calls come serialised by the ODBC handle.
        class DSCommonConnection : public DAZ::DAZConnection
        {
        public:
            explicit DSCommonConnection(DAZ::IEnvironment* in_environment);
            ~DSCommonConnection() override;

            /// Nothing while transactions are ignored, else the base's refusal.
            void BeginTransaction() override;
            void Commit() override;
            void Rollback() override;

            using DAZ::DAZConnection::Connect;
            /// The logger's own settings, the five common settings, the driver's HandleConnect,
            /// then the identifier limits published.
            void Connect(DAZ::ConnectionSettingsRequest const& in_request) override;

            /// Every key whose name marks a secret (DSSensitiveKeys: one rule, no list of names), then
            /// the base's keys.
            bool IsSensitiveAttribute(Support::kadro_wstring const& in_name) override;

            using DAZ::DAZConnection::UpdateConnectionSettings;
            /// The five common settings offered as optional, then HandleUpdateConnectionSettings.
            void UpdateConnectionSettings(DAZ::ConnectionSettingsRequest const& in_request,
                                          DAZ::DAZConnSettingResponseMap& out_responses) override;

            virtual bool IsTransactionIgnored();

            /// All flags false, no aliases; the caller owns it.
            virtual Support::AutoPtr<DSConnectionSettingProperties>
            GetConnectionSettingProperties(DAZ::DAZConnSettingsMap const& in_settings);

            /// The connection's DSLogger, or null (null here).
            virtual DSLogger* GetDSLogger();

        protected:
            void DoReset() override;

            virtual void HandleConnect(DAZ::DAZConnSettingsMap const& in_settings) = 0;
            virtual void HandleDoReset() = 0;
            virtual void HandleUpdateConnectionSettings(DAZ::DAZConnSettingsMap const& in_settings,
                                                        DAZ::DAZConnSettingResponseMap& io_responses) = 0;

            virtual void ReadIgnoreTransactions(DAZ::DAZConnSettingsMap const& in_settings,
                                                DSConnectionSettingProperties const& in_properties);
            virtual void ReadMaxCatalogNameLen(DAZ::DAZConnSettingsMap const& in_settings,
                                               DSConnectionSettingProperties const& in_properties);
            virtual void ReadMaxColumnNameLen(DAZ::DAZConnSettingsMap const& in_settings,
                                              DSConnectionSettingProperties const& in_properties);
            virtual void ReadMaxSchemaNameLen(DAZ::DAZConnSettingsMap const& in_settings,
                                              DSConnectionSettingProperties const& in_properties);
            virtual void ReadMaxTableNameLen(DAZ::DAZConnSettingsMap const& in_settings,
                                             DSConnectionSettingProperties const& in_properties);
            /// Publishes the stored limits (catalog, schema, table, column); unset ones are skipped.
            virtual void SetIdentiferMaxNameLenProperies();
            virtual void VerifyIgnoreTransactions(DAZ::DAZConnSettingsMap const& in_settings,
                                                  DAZ::DAZConnSettingResponseMap& io_responses);
            virtual void VerifyMaxCatalogNameLen(DAZ::DAZConnSettingsMap const& in_settings,
                                                 DAZ::DAZConnSettingResponseMap& io_responses);
            virtual void VerifyMaxColumnNameLen(DAZ::DAZConnSettingsMap const& in_settings,
                                                DAZ::DAZConnSettingResponseMap& io_responses);
            virtual void VerifyMaxSchemaNameLen(DAZ::DAZConnSettingsMap const& in_settings,
                                                DAZ::DAZConnSettingResponseMap& io_responses);
            virtual void VerifyMaxTableNameLen(DAZ::DAZConnSettingsMap const& in_settings,
                                               DAZ::DAZConnSettingResponseMap& io_responses);

        private:
            void ReadNameLength(char const* in_function, char const* in_key, char const* in_format,
                                DAZ::DAZConnSettingsMap const& in_settings,
                                DSConnectionSettingProperties const& in_properties, Support::kadro_wstring& io_member);

            Support::kadro_wstring m_maxCatalogNameLen;
            Support::kadro_wstring m_maxSchemaNameLen;
            Support::kadro_wstring m_maxTableNameLen;
            Support::kadro_wstring m_maxColumnNameLen;
            bool m_ignoreTransactions;
        };
    }
}

#endif
