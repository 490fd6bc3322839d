#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVCONNECTION_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVCONNECTION_H

#include "Core/ZEVClient.h"
#include "Core/ZEVDelegatedWarningListener.h"
#include "Core/ZEVPropertyUtils.h"
#include "Core/ZEVSettings.h"
#include "DriverIamSupport/Core/IAMSignInDeadline.h"
#include "DriverSupport/DSCommonConnection.h"
#include "DriverSupport/DSLogger.h"
#include "IAM/ZEVCredentials.h"
#include "Support/AutoPtr.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// The driver's connection: reads every connection key into its settings record, opens the
        /// server session and publishes what the application may ask. Calls come serialised by the
        /// ODBC handle, but OnCancel (under the cancel lock) and the two counters
        /// (atomics).
        class ZEVConnection : public DriverSupport::DSCommonConnection
        {
        public:
            explicit ZEVConnection(DAZ::IEnvironment* in_environment);
            ~ZEVConnection() override;

            /// "BEGIN;", "COMMIT;", "ROLLBACK;" on the session; without a session 08003.
            void BeginTransaction() override;
            void Commit() override;
            void Rollback() override;
            /// The session's answer (ZEVClient::IsTransactionOpen); false without a session.
            bool IsTransactionOpen() override;

            using DriverSupport::DSCommonConnection::Connect;

            /// A statement of this connection; the caller owns it.
            DAZ::IStatement* CreateStatement() override;

            /// The text as the server reads it: escape clauses rewritten, markers numbered.
            void ToNativeSQL(Support::kadro_wstring const& in_sql, Support::kadro_wstring& out_sql) override;

            /// Ends the session (closing the server connection); nothing when there is none.
            void Disconnect() override;

            /// The driver's bulk map: the server's text of number, date, time, timestamp and GUID
            /// columns is parsed per cell.
            DAZ::ISqlToCBulkConverterFactory* GetSqlToCBulkConverterFactory() override;

            /// The connection's own log, made on first use.
            Support::ILogger* GetLog() override;
            DriverSupport::DSLogger* GetDSLogger() override;

            /// DAZ_CONN_CONNECTION_DEAD is asked of the session (dead without one); the rest from
            /// the store.
            Support::AttributeData* GetProperty(DAZ::DAZConnPropertyKey in_key) override;

            /// Whether a log or trace line may not show the key's value, the one decision for every line
            /// that shows a setting: a key the driver does not read (ZEV_CONNECTION_SETTING_KEYS), and
            /// a setting any of whose names is a sign-in or proxy secret or one of the common base's
            /// keys (its lists and the key names' rule), any case.
            bool IsSensitiveAttribute(Support::kadro_wstring const& in_name) override;

            /// The process's one cached cloud sign-in, under one lock. Served only while it is
            /// valid for these settings and key; copies the cached credentials when it is.
            static bool GetIamCachedSettings(ZEVCredentials& out_credentials, ZEVSettings const& in_settings,
                                             std::string const& in_key);
            /// Replaces the cache, whatever it held, with credentials and the key of their sign-in.
            static void SetIamCachedSettings(ZEVCredentials const& in_credentials, std::string const& in_key);
            /// Not for profile or instance-profile sign-ins; the cache holds a user, a password and
            /// an expiry at least ZEV_IAM_CACHE_MARGIN_MS after in_nowMs (milliseconds since the
            /// epoch), and its key is in_key (never an empty one).
            static bool IsValidIamCachedSettings(ZEVSettings const& in_settings, std::string const& in_key,
                                                 int64_t in_nowMs);
            static bool IsValidIamCachedSettings(ZEVSettings const& in_settings, std::string const& in_key);
            /// The cache's key of a sign-in: a keyed digest of every connection key not marked as
            /// keeping the sign-in (ZEV_CONNECTION_SETTING_KEYS) and of the identity the default
            /// chain resolved (empty for the other kinds). Empty when no digest could be made.
            static std::string IamCacheKey(DAZ::DAZConnSettingsMap const& in_settings, std::string const& in_identity);

            /// The driver never shows a dialog.
            bool CanPrompt(DAZ::ConnectionSettingsRequest const& in_request) override;
            using DriverSupport::DSCommonConnection::PromptDialog;
            bool PromptDialog(DAZ::DAZConnSettingResponseMap& io_responses, DAZ::ConnectionSettingsRequest& io_request,
                              void* in_parentWindow, DAZ::PromptType in_promptType) override;

            /// From another thread (SQLCancelHandle) while a connect runs: a cloud sign-in in
            /// progress, or one that starts later in this connect, ends as cancelled (HY008).
            void OnCancel() override;
            /// The next function starts without the cancel.
            void ClearCancel() override;

            /// The statements deleted next send no Close for their prepared statements.
            void OnDisconnectGoesAhead() override;

            /// HY014 while this thread's open result holds the session and a claim waits for it
            /// (ZEVClient::RefuseWaitBehindOwnResult).
            void CheckWaitForConnectionLock() override;

            /// While in_holder's claim waits for the session (ZEVClient::BeginGuestCall).
            bool BeginGuestCall(std::thread::id in_holder, bool in_besideAnswer) override;
            void EndGuestCall() override;

            /// The access mode also switches the session's read-only mode, the isolation level the
            /// session's level (ZEVConnectionAttributes.cpp).
            void SetProperty(DAZ::DAZConnPropertyKey in_key, Support::AttributeData* in_value) override;
            /// An isolation level is supported when SQL_TXN_ISOLATION_OPTION offers it; a level it
            /// does not is raised to the next stricter one offered (01S02), anything else refused.
            bool IsValueSupported(DAZ::DAZConnPropertyKey in_key, Support::AttributeData const& in_value) override;
            Support::AttributeData* GetNewSimilarValue(DAZ::DAZConnPropertyKey in_key,
                                                       Support::AttributeData& in_value) override;
            /// SQL_ATTR_RESET_CONNECTION: the attributes' defaults, which undo on the session what the
            /// application's choices put there.
            void Reset() override;

            /// 1, 2, 3 ... for the statements of this connection.
            uint32_t GetStatementID();
            /// The next data-engine number of this connection.
            uint32_t IncrementDataEngineCounter();

            ZEVSettings const& GetSettings() const { return m_settings; }
            /// The session, or null before the first connect and after a disconnect.
            /// The login time-out (seconds) when SQL_ATTR_LOGIN_TIMEOUT is 0 and PGCONNECT_TIMEOUT is
            /// not set: a server that accepts and never answers must not hold the connect for ever.
            static constexpr uint32_t ZEV_DEFAULT_LOGIN_TIMEOUT_SECONDS = 15;

            ZEVClient* GetClient() { return m_client.Get(); }
            Support::IWarningListener* GetConnectionIWarningListener();

            /// A switch: the key's boolean meaning, or the default when absent.
            bool GetOptionalSettingDefault(Support::kadro_wstring const& in_key,
                                           DAZ::DAZConnSettingsMap const& in_settings, bool in_default);
            /// A number: the default when absent or not a 32-bit integer (and, for the size keys, when
            /// not positive), with a warning in the log.
            int32_t GetOptionalSettingDefault(Support::kadro_wstring const& in_key,
                                              DAZ::DAZConnSettingsMap const& in_settings, int32_t in_default);

            /// The process-wide count of connection logs made so far.
            static uint32_t GetConnectionLogCount();

        protected:
            /// Only the database the session is in (any name before the connect, which then warns,
            /// 01S02, when it connected elsewhere); another one is refused with 3D000, saying how
            /// to reach it.
            bool IsValidCatalog(Support::kadro_wstring const& in_catalog) override;
            void HandleConnect(DAZ::DAZConnSettingsMap const& in_settings) override;
            void HandleDoReset() override;
            void HandleUpdateConnectionSettings(DAZ::DAZConnSettingsMap const& in_settings,
                                                DAZ::DAZConnSettingResponseMap& io_responses) override;

        private:
            /// Makes a sign-in's deadline the one OnCancel cancels, while it lives.
            class RunningSignIn
            {
            public:
                RunningSignIn(ZEVConnection& io_connection, DriverIamSupport::IAMSignInDeadline const& in_deadline);
                ~RunningSignIn();
                RunningSignIn(RunningSignIn const&) = delete;
                RunningSignIn& operator=(RunningSignIn const&) = delete;

            private:
                ZEVConnection& m_connection;
            };

            void SetFixedProperties();
            void ReadSettings(DAZ::DAZConnSettingsMap const& in_settings, EncryptionMethod in_scope);
            void ReadUser(DAZ::DAZConnSettingsMap const& in_settings);
            void ReadPassword(DAZ::DAZConnSettingsMap const& in_settings, EncryptionMethod in_scope);
            void ReadServer(DAZ::DAZConnSettingsMap const& in_settings);
            void ReadTlsSettings(DAZ::DAZConnSettingsMap const& in_settings);
            void ReadProxySettings(DAZ::DAZConnSettingsMap const& in_settings, EncryptionMethod in_scope);
            void ReadFetchSettings(DAZ::DAZConnSettingsMap const& in_settings);
            void ResolveFetchModeConflicts();
            void ReadMinTls(DAZ::DAZConnSettingsMap const& in_settings);
            void ReadKeepAlive(DAZ::DAZConnSettingsMap const& in_settings);
            void SetIamSettings(DAZ::DAZConnSettingsMap const& in_settings, EncryptionMethod in_scope);
            void EnableIamAuthentication(DAZ::DAZConnSettingsMap const& in_settings);
            /// The temporary user and password; host and port when the sign-in looked them up.
            void UpdateConnectionSettingsWithCredentials(ZEVCredentials const& in_credentials);
            void OpenSession();
            /// The attribute's time-out; for 0, none when PGCONNECT_TIMEOUT names one, else the default.
            static uint32_t EffectiveLoginTimeout(uint32_t in_attribute);
            uint32_t GetUInt32Property(DAZ::DAZConnPropertyKey in_key);
            void SetDriverVersion();
            void PublishSessionProperties();
            void SetReadOnly();
            /// The application's level (a SQL_TXN_* value), or back to the session's own (0).
            void SetIsolation(uint32_t in_level);
            /// The application's level on the session, when there is one and a session.
            void PutIsolation();
            /// The level the session runs by its own default (read at the connect), else
            /// SQL_DEFAULT_TXN_ISOLATION.
            uint32_t ServerIsolation();
            /// After the connect: the level chosen before it goes on, and a catalog chosen before it
            /// that is not the database connected to is reported.
            void ApplySessionAttributes();
            void WarnOptionSwitchedOff(char const* in_switchedOff, char const* in_winner);
            std::string Decrypt(std::string const& in_value, EncryptionMethod in_scope);
            void LogEntrance(char const* in_function);
            ZEVClient& RequireClient();
            /// Makes in_next the session (null: none); the one before ends.
            void ReplaceClient(Support::AutoPtr<ZEVClient> in_next);

            ZEVSettings m_settings;
            Support::AutoPtr<DriverSupport::DSLogger> m_log;
            Support::AutoPtr<ZEVClient> m_client;
            Support::AutoPtr<ZEVDelegatedWarningListener> m_warningListener;
            std::atomic<uint32_t> m_statementId;
            std::atomic<uint32_t> m_dataEngineCounter;
            /// Guards the two below and the swap of m_client, which OnCancel, CheckWaitForConnectionLock and
            /// IsTransactionOpen read from other threads; taken alone, after every lock of the ODBC layer.
            std::mutex m_cancelLock;
            bool m_cancelled = false;
            /// The cloud sign-in running now, if any.
            std::unique_ptr<DriverIamSupport::IAMSignInDeadline> m_signIn;
            /// The isolation level the application chose (SQL_TXN_*), 0 for the session's own.
            uint32_t m_isolation = 0;
            /// The attributes are being set to their defaults (Reset).
            bool m_settingDefaults = false;
        };
    }
}

#endif
