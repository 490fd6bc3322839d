#ifndef KADRO_DAZ_ICONNECTION_H
#define KADRO_DAZ_ICONNECTION_H

#include "DAZ/DAZConnPropertyKey.h"
#include "DAZ/DAZConnectionTypes.h"
#include "DAZ/IWarningSource.h"
#include "Support/AttributeData.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <map>
#include <string>
#include <thread>

namespace Kadro
{
    namespace Support
    {
        class ILogger;
        class SqlCDataPool;
        class SqlCDataTypeUtilities;
        class SqlConverterFactory;
        class SqlCTypeMetadataFactory;
        class SqlDataFactory;
        class SqlDataTypeUtilities;
        class SqlTypeMetadataFactory;
        class TypeConversionInfo;
    }

    namespace DAZ
    {
        class ConnectionSettingsRequest;
        class IEnvironment;
        class IMetadataFilterFactory;
        class ISqlToCBulkConverterFactory;
        class IStatement;

        /// The data store interface's view of one database connection, driven by the ODBC layer's
        /// connection handle, which serialises the calls except OnCancel. The operations with a
        /// body here are defaults a driver may keep.
        class IConnection : public IWarningSource
        {
        public:
            ~IConnection() override {}

            /// Settings with a fixed meaning, by behaviour; the default names only the locale
            /// ("LOCALE").
            virtual std::map<DefaultConnStrBehaviour, Support::kadro_wstring> const& GetDefaultConnStrBehaviour();

            virtual void BeginTransaction() = 0;

            /// Empties out_properties (deleting its values) and fills it with copies of every
            /// property; the caller owns the copies.
            virtual void ClonePropertyMap(std::map<DAZConnPropertyKey, Support::AttributeData*>& out_properties) = 0;

            virtual void Commit() = 0;

            /// The older form; the default throws (a driver implements one of the two forms).
            virtual void Connect(DAZConnSettingsMap const& in_settings);

            /// The form the ODBC layer calls; the default calls the older form with the settings.
            virtual void Connect(ConnectionSettingsRequest const& in_request);

            /// A new statement, owned by the caller.
            virtual IStatement* CreateStatement() = 0;

            virtual void Disconnect() = 0;

            /// Driver-specific attributes, by ODBC attribute number.
            virtual Support::AttributeData* GetCustomProperty(int32_t in_key) = 0;
            virtual Support::AttributeType GetCustomPropertyType(int32_t in_key) = 0;

            virtual Support::kadro_wstring const& GetDataSourceName() = 0;

            /// The locale of the connection's diagnostics.
            virtual std::string const& GetLocale() = 0;

            virtual Support::ILogger* GetLog() = 0;

            /// Owned by the connection.
            virtual IMetadataFilterFactory* GetMetadataFilterFactory() = 0;

            /// A substitute for a refused value, owned by the caller, or null; the default offers none.
            virtual Support::AttributeData* GetNewSimilarValue(DAZConnPropertyKey in_key,
                                                               Support::AttributeData& in_value);

            virtual IEnvironment* GetParentEnvironment() = 0;

            /// Owned by the connection; valid until the key is replaced or the connection is reset.
            virtual Support::AttributeData* GetProperty(DAZConnPropertyKey in_key) = 0;

            /// Owned by the connection.
            virtual ISqlToCBulkConverterFactory* GetSqlToCBulkConverterFactory() = 0;

            // The connection's type system, owned by it for its whole life.
            virtual Support::SqlConverterFactory* GetSqlConverterFactory() = 0;
            virtual Support::SqlDataFactory* GetSqlDataFactory() = 0;
            virtual Support::SqlDataTypeUtilities* GetSqlDataTypeUtilities() = 0;
            virtual Support::SqlTypeMetadataFactory* GetSqlTypeMetadataFactory() = 0;
            virtual Support::SqlCDataTypeUtilities* GetSqlCDataTypeUtilities() = 0;
            virtual Support::SqlCTypeMetadataFactory* GetSqlCTypeMetadataFactory() = 0;
            virtual Support::TypeConversionInfo* GetTypeConversionInfo() = 0;
            virtual Support::SqlCDataPool* GetSqlCDataPool() = 0;

            virtual bool IsCustomProperty(int32_t in_key) = 0;

            /// Settings whose values must never be shown ("***" in logs and traces): every line that
            /// shows a setting asks this.
            virtual bool IsSensitiveAttribute(Support::kadro_wstring const& in_name) = 0;

            /// The default: "UID" and "PWD", in any letter case.
            virtual bool IsCredentialAttribute(Support::kadro_wstring const& in_name) const;

            /// The default refuses values other than 0 and 1 for the access mode and autocommit.
            virtual bool IsValueSupported(DAZConnPropertyKey in_key, Support::AttributeData const& in_value);

            /// The default: true.
            virtual bool CanPrompt(ConnectionSettingsRequest const& in_request);

            /// The older form; the default throws.
            virtual bool PromptDialog(DAZConnSettingResponseMap& io_responses, DAZConnSettingsMap& io_settings,
                                      void* in_parentWindow, PromptType in_promptType);

            /// The default prompts through the older form on a copy of the settings, and when the
            /// user accepted writes every setting of the copy back to the request.
            virtual bool PromptDialog(DAZConnSettingResponseMap& io_responses, ConnectionSettingsRequest& io_request,
                                      void* in_parentWindow, PromptType in_promptType);

            /// Whether a transaction of the application's is open: the data store's answer from what
            /// its server last reported, never a record of what was sent. The ODBC layer keeps none of
            /// its own and asks this (SQLEndTran, SQLDisconnect, the attributes, its begin). Any thread.
            virtual bool IsTransactionOpen();

            /// Back to the state of a new connection, for pooling.
            virtual void Reset() = 0;

            virtual void Rollback() = 0;

            /// Takes ownership of the value, also when it throws.
            virtual void SetCustomProperty(int32_t in_key, Support::AttributeData* in_value) = 0;

            /// Takes ownership of the value, also when it throws.
            virtual void SetProperty(DAZConnPropertyKey in_key, Support::AttributeData* in_value) = 0;

            virtual void ToNativeSQL(Support::kadro_wstring const& in_sql, Support::kadro_wstring& out_sql) = 0;

            /// The older form; the default throws.
            virtual void UpdateConnectionSettings(DAZConnSettingsMap const& in_settings,
                                                  DAZConnSettingResponseMap& out_responses);

            /// The default calls the older form with the request's settings.
            virtual void UpdateConnectionSettings(ConnectionSettingsRequest const& in_request,
                                                  DAZConnSettingResponseMap& out_responses);

            /// May change the settings that become the output connection string; the default
            /// changes nothing.
            virtual void UpdateResultConnectionString(DAZConnSettingsMap& io_settings);

            /// From another thread, while a connection function runs.
            virtual void OnCancel() = 0;
            virtual void ClearCancel() = 0;

            /// A disconnect goes ahead: the statements are deleted next and the session ends after
            /// them, so what the session's end closes need not be closed one by one. Called with
            /// the connection's lock held; the default does nothing.
            virtual void OnDisconnectGoesAhead();

            /// A statement's execution or catalog call waits for the connection's function lock,
            /// without it: throws the refusal when the wait may never end, because the calling thread
            /// holds the session through an open result that a command waiting for the session needs
            /// (the lock's holder may be that command, and only this thread's reading ends it). The
            /// default never throws. Asked also by a connection function about to take its
            /// statements' locks (SQLEndTran, autocommit switched, SQLDisconnect): the statement
            /// call waiting for the session holds its statement's lock.
            virtual void CheckWaitForConnectionLock();

            /// A connection function that needs no answer from the server finds the connection's
            /// function lock held by in_holder, without it: true when in_holder waits for the
            /// session, so the function may run beside it, which then moves nothing until
            /// EndGuestCall (called once for each true). With in_besideAnswer (asked only when the
            /// holder's frame holds no lock the function takes), true also while in_holder sleeps for its
            /// command's answer, which it then leaves unread until EndGuestCall. The default is false.
            virtual bool BeginGuestCall(std::thread::id in_holder, bool in_besideAnswer);
            virtual void EndGuestCall();

            virtual std::map<uint32_t, ConnectionSettingInfo>& GetConnectionSettingInfo() = 0;

            /// Whether the next connect may show a dialog, and over which window.
            virtual void SetAppDialogInfo(bool in_dialogAllowed, void* in_parentWindow) = 0;
        };
    }
}

#endif
