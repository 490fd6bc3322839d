#ifndef KADRO_DAZ_DAZCONNECTION_H
#define KADRO_DAZ_DAZCONNECTION_H

#include "DAZ/IConnection.h"
#include "Support/AutoPtr.h"
#include "Support/AutoValueMap.h"
#include "Support/CriticalSection.h"
#include "Support/Variant.h"
#include "Support/kadro_wstring.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

namespace Kadro
{
    namespace DAZ
    {
        /// The base of a driver's connection: the property store with its defaults, the
        /// connection's own type system, the metadata filter and bulk converter factories made on
        /// first use, the settings, locale and data source name, and defaults for the rest (no
        /// transactions, no custom properties, no cancel work, SQL passed through unchanged).
        ///
        /// Calls come serialised by the ODBC connection handle, except OnCancel. The connection's
        /// own lock guards only three lazy steps: the locale, the metadata filter factory and the C
        /// character encoding.
        class DAZConnection : public IConnection
        {
        public:
            /// The environment is not owned and must not be null. With in_setDefaults every
            /// property gets its default (through this class's SetProperty, not a derived one).
            DAZConnection(IEnvironment* in_environment, bool in_setDefaults);
            ~DAZConnection() override;

            /// The environment's.
            Support::SharedPtr<Support::IMessageSource> GetMessageSource() override;
            Support::IWarningListener* GetWarningListener() override;
            void RegisterWarningListener(Support::IWarningListener* in_listener) override;

            /// Not supported: throws "FuncNotSupported".
            void BeginTransaction() override;
            void ClonePropertyMap(std::map<DAZConnPropertyKey, Support::AttributeData*>& out_properties) override;
            /// Not supported: throws "FuncNotSupported".
            void Commit() override;

            using IConnection::Connect;
            IStatement* CreateStatement() override = 0;
            void Disconnect() override = 0;

            /// No custom properties: throws "CustomPropNotFound" with the key.
            Support::AttributeData* GetCustomProperty(int32_t in_key) override;
            Support::AttributeType GetCustomPropertyType(int32_t in_key) override;

            /// The "DSN" setting of the connection settings, read once (again after a reset).
            Support::kadro_wstring const& GetDataSourceName() override;

            /// The "LOCALE" setting (or what GetDefaultConnStrBehaviour names), else the driver-wide
            /// locale; resolved once (again after a reset).
            std::string const& GetLocale() override;

            /// The driver's log.
            Support::ILogger* GetLog() override;

            /// Made on first use through CreateMetadataFilterFactory and kept for the connection's life.
            IMetadataFilterFactory* GetMetadataFilterFactory() override;

            IEnvironment* GetParentEnvironment() override;

            /// Throws "DAZConnPropNotFound" with the key's name for a key not stored.
            Support::AttributeData* GetProperty(DAZConnPropertyKey in_key) override;

            /// The default bulk map's factory, made on first use under a lock and kept.
            ISqlToCBulkConverterFactory* GetSqlToCBulkConverterFactory() override;

            Support::SqlConverterFactory* GetSqlConverterFactory() override;
            Support::SqlDataFactory* GetSqlDataFactory() override;
            Support::SqlDataTypeUtilities* GetSqlDataTypeUtilities() override;
            Support::SqlTypeMetadataFactory* GetSqlTypeMetadataFactory() override;
            Support::SqlCDataTypeUtilities* GetSqlCDataTypeUtilities() override;
            /// The first call after construction or a reset gives it the encoding of
            /// DAZ_CONN_APP_CHAR_ENCODING.
            Support::SqlCTypeMetadataFactory* GetSqlCTypeMetadataFactory() override;
            Support::TypeConversionInfo* GetTypeConversionInfo() override;
            Support::SqlCDataPool* GetSqlCDataPool() override;

            /// False for every key.
            bool IsCustomProperty(int32_t in_key) override;

            /// "UID" and "PWD", in any letter case.
            bool IsSensitiveAttribute(Support::kadro_wstring const& in_name) override;

            using IConnection::PromptDialog;

            /// Properties back to their defaults (the current catalog stored unchecked), the cached
            /// encoding, data source name and locale forgotten, then the derived connection's DoReset.
            void Reset() override;

            /// Not supported: throws "FuncNotSupported".
            void Rollback() override;

            /// Deletes the value and throws "CustomPropNotFound" with the key.
            void SetCustomProperty(int32_t in_key, Support::AttributeData* in_value) override;

            /// Takes ownership of the value. A current catalog that IsValidCatalog refuses (outside
            /// a reset) is deleted and throws 3D000 "InvalidCurrentCatalog"; the stored one stays.
            void SetProperty(DAZConnPropertyKey in_key, Support::AttributeData* in_value) override;

            /// Copies the text unchanged.
            void ToNativeSQL(Support::kadro_wstring const& in_sql, Support::kadro_wstring& out_sql) override;

            using IConnection::UpdateConnectionSettings;

            /// Nothing to do.
            void OnCancel() override;
            void ClearCancel() override;

            std::map<uint32_t, ConnectionSettingInfo>& GetConnectionSettingInfo() override;
            void SetAppDialogInfo(bool in_dialogAllowed, void* in_parentWindow) override;

            /// The default of every key from 1 to 178 (through the virtual SetProperty).
            void SetDefaultPropertyValues();

            /// Resolves the locale from the settings unless it has been since construction or reset.
            void SetLocaleIfNeeded(DAZConnSettingsMap const& in_settings);

            /// Setting lookups for a driver's connect and update. Names match in any letter case.
            /// True and the value when present; *out_value is untouched otherwise.
            static bool GetOptionalSetting(Support::kadro_wstring const& in_name, DAZConnSettingsMap const& in_settings,
                                           Support::Variant const** out_value);

            /// The value; throws 28000 "DAZReqSettingNotFound" naming the setting when absent.
            static Support::Variant const& GetRequiredSetting(Support::kadro_wstring const& in_name,
                                                              DAZConnSettingsMap const& in_settings);

            /// True when the setting is present (and not empty unless in_allowEmpty); otherwise a
            /// record asking for it ("?") replaces any record under the name, and false.
            static bool VerifyOptionalSetting(Support::kadro_wstring const& in_name,
                                              DAZConnSettingsMap const& in_settings,
                                              DAZConnSettingResponseMap& io_responses, bool in_allowEmpty);
            static bool VerifyRequiredSetting(Support::kadro_wstring const& in_name,
                                              DAZConnSettingsMap const& in_settings,
                                              DAZConnSettingResponseMap& io_responses, bool in_allowEmpty);

            /// "<database wide encoding name>_<default collation name>".
            static void FindDefaultCollationSeq(Support::kadro_wstring& out_sequence);

        protected:
            using SqlToCBulkConverterFactoryMaker = Support::AutoPtr<ISqlToCBulkConverterFactory> (*)(IConnection&);

            /// The connection's bulk converter factory: made by in_maker on the first call, under a
            /// lock so that two statements asking at once get one factory; later calls (every
            /// cursor asks) return it without the lock.
            /// A connection class with a map of its own overrides GetSqlToCBulkConverterFactory
            /// with this and its maker.
            ISqlToCBulkConverterFactory* InstallSqlToCBulkConverterFactory(SqlToCBulkConverterFactoryMaker in_maker);

            /// A new DAZDefaultMetadataFilterFactory for this connection.
            virtual Support::AutoPtr<IMetadataFilterFactory> CreateMetadataFilterFactory();

            /// The derived connection's own part of Reset.
            virtual void DoReset() = 0;

            /// Whether a catalog may become the current one; true in the base.
            virtual bool IsValidCatalog(Support::kadro_wstring const& in_catalog);

            virtual bool IsDialogAllowed();
            virtual void* GetParentWindowHandle();

            /// The settings the derived connection connects with; it assigns them when it connects.
            DAZConnSettingsMap m_connectionSettings;

        private:
            DAZConnection(DAZConnection const&) = delete;
            DAZConnection& operator=(DAZConnection const&) = delete;

            void CreateTypeSystem();

            Support::AutoValueMap<DAZConnPropertyKey, Support::AttributeData> m_properties;
            IEnvironment* m_environment;
            std::string m_locale;
            bool m_isLocaleResolved;
            std::map<uint32_t, ConnectionSettingInfo> m_connectionSettingInfo;
            Support::AutoPtr<ISqlToCBulkConverterFactory> m_bulkConverterFactory;
            /// The factory once made, published for the readers that take no lock.
            std::atomic<ISqlToCBulkConverterFactory*> m_installedBulkConverterFactory{nullptr};
            Support::CriticalSection m_bulkConverterFactoryLock;
            bool m_isDialogAllowed;
            void* m_parentWindow;
            Support::IWarningListener* m_warningListener;
            Support::kadro_wstring m_dataSourceName;
            Support::CriticalSection m_lock;
            Support::AutoPtr<Support::SqlConverterFactory> m_sqlConverterFactory;
            Support::AutoPtr<Support::SqlDataFactory> m_sqlDataFactory;
            Support::AutoPtr<Support::SqlDataTypeUtilities> m_sqlDataTypeUtilities;
            Support::AutoPtr<Support::SqlTypeMetadataFactory> m_sqlTypeMetadataFactory;
            Support::AutoPtr<Support::SqlCDataTypeUtilities> m_sqlCDataTypeUtilities;
            Support::AutoPtr<Support::SqlCTypeMetadataFactory> m_sqlCTypeMetadataFactory;
            Support::AutoPtr<Support::SqlCDataPool> m_sqlCDataPool;
            Support::AutoPtr<Support::TypeConversionInfo> m_typeConversionInfo;
            Support::AutoPtr<IMetadataFilterFactory> m_metadataFilterFactory;
            bool m_isDataSourceNameRead;
            bool m_isBeingReset;
            bool m_isCCharEncodingTaken;
        };
    }
}

#endif
