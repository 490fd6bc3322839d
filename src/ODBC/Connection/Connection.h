#ifndef KADRO_ODBC_CONNECTION_CONNECTION_H
#define KADRO_ODBC_CONNECTION_CONNECTION_H

#include "CInterface/ODBCExports.h"
#include "Connection/ConnectionStateManager.h"
#include "Connection/IConnectionAttributes.h"
#include "ConnectionSettings/IConnectionContext.h"
#include "DAZ/ConnectionSettingsRequest.h"
#include "DAZ/DAZConnectionTypes.h"
#include "Diagnostics/DiagManager.h"
#include "Driver/HandleUses.h"
#include "Statement/Statement.h"
#include "Support/AttributeData.h"
#include "Support/AutoPtr.h"
#include "Support/CriticalSection.h"
#include "Support/EncodingType.h"
#include "Support/ICredentials.h"
#include "Support/IMessageSource.h"
#include "Support/SharedPtr.h"
#include "Support/Variant.h"
#include "Support/kadro_wstring.h"
#include "Tasks/ODBCTaskContainer.h"
#include "Transactions/ConnectionTransactionManager.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class IConnection;
    }

    namespace Support
    {
        class ILogger;
    }

    namespace ODBC
    {
        class AppDescriptor;
        class Environment;

        /// The settings of a connect attempt, as the connection keeps them: the connection owns
        /// the object its connect operations install and deletes it.
        class ConnectionSettingsBase
        {
        public:
            virtual ~ConnectionSettingsBase() {}
        };

        /// The object behind a connection handle (SQL_HANDLE_DBC): joins the ODBC layer to one
        /// data store connection and owns what lives on it: attributes, the settings of the
        /// current connect attempt, diagnostics, the state and transaction managers, the child
        /// statements and explicit application descriptors, and the connection's own SQLGetInfo
        /// answers.
        ///
        /// The ODBC functions run in one frame: the connection lock (not for SQLCancelHandle),
        /// the cancel section, cleared diagnostics, the current state's operation, warnings
        /// folded into the result, and every exception turned into a record and SQL_ERROR.
        /// Wide text is in the driver manager's encoding and passed untyped.
        class Connection : public ODBCTaskContainer, public IConnectionContext, public CountedHandle
        {
        public:
            /// Takes ownership of the data store connection and of the credentials.
            Connection(Environment* in_environment, DAZ::IConnection* in_dazConnection,
                       Support::AutoPtr<Support::ICredentials> in_credentials);
            ~Connection() override;

            // The ODBC functions of the connection handle.

            SQLRETURN SQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle, SQLHANDLE* out_outputHandle);
            SQLRETURN SQLBrowseConnectW(void* in_connectionString, SQLSMALLINT in_length, void* out_connectionString,
                                        SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length);
            SQLRETURN SQLCancelHandle();
            SQLRETURN SQLConnectW(void* in_serverName, SQLSMALLINT in_serverNameLength, void* in_userName,
                                  SQLSMALLINT in_userNameLength, void* in_authentication,
                                  SQLSMALLINT in_authenticationLength);
            SQLRETURN SQLDisconnect();
            SQLRETURN SQLDriverConnectW(SQLHWND in_windowHandle, void* in_connectionString, SQLSMALLINT in_length,
                                        void* out_connectionString, SQLSMALLINT in_bufferLength,
                                        SQLSMALLINT* out_length, SQLUSMALLINT in_driverCompletion);
            /// in_handleType: SQL_HANDLE_DBC from the application, SQL_HANDLE_ENV from the environment.
            SQLRETURN SQLEndTran(SQLSMALLINT in_handleType, SQLSMALLINT in_completionType);
            SQLRETURN SQLExecute(Statement* in_statement);
            SQLRETURN SQLExecDirectW(Statement* in_statement, void* in_text, SQLINTEGER in_textLength);
            SQLRETURN SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle);
            SQLRETURN SQLGetConnectAttr(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                        SQLINTEGER* out_stringLength);
            SQLRETURN SQLSetConnectAttr(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_stringLength);
            SQLRETURN SQLGetInfoW(SQLUSMALLINT in_infoType, SQLPOINTER out_value, SQLSMALLINT in_bufferLength,
                                  SQLSMALLINT* out_stringLength);
            SQLRETURN SQLNativeSqlW(void* in_text, SQLINTEGER in_textLength, void* out_text, SQLINTEGER in_bufferLength,
                                    SQLINTEGER* out_textLength);
            SQLRETURN SQLGetFunctions(SQLUSMALLINT in_functionId, SQLUSMALLINT* out_supported);
            SQLRETURN ExecuteCatalogFunction(Statement* in_statement, CatalogFunctionId in_id,
                                             std::vector<Support::Variant> const& in_parameters);

            // Children.

            /// Appends a new statement and counts it.
            void AddStatement(Statement* in_statement);
            /// Removes and deletes a child statement; ODBCInternalException "InvalidStmt" for another.
            void DeleteStatement(Statement* in_statement);
            /// Deletes every statement (SQLDisconnect), their handles gone first; HY010 and nothing
            /// deleted while a call on one of them, or on one of their descriptors, is under way.
            /// Statements a running SQLDisconnect holds are deleted as they are.
            void DeleteAllStatements();
            /// Every call on the connection's statements and their implicit descriptors is counted
            /// here too (HandleUses::JoinGroup), and so is a statement's asynchronous function from
            /// its posting until its result is taken (Statement::OnTaskStarted), so that a
            /// disconnect tells at once whether one is under way.
            HandleUses& GetStatementCalls() { return m_statementCalls; }
            bool HasStatements() const override;
            /// Closes the cursor of every statement that has one.
            void CloseOpenCursors();
            void AddExplicitAppDescriptor(AppDescriptor* in_descriptor);
            /// Removes and deletes a child descriptor; "InvalidExplAppDesc" for another.
            void DeleteExplicitAppDescriptor(AppDescriptor* in_descriptor);
            void NotifyCursorOpened();
            void NotifyCursorClosed();
            bool HasOpenCursors() const;
            bool IsConnected() const;

            // Child statements with a pending asynchronous task or in a need-data state.

            void OnChildStatementStartAsync();
            void OnChildStatementFinishAsync();
            void OnChildStatementEnteringNeedData();
            void OnChildStatementExitingNeedData();

            // Transactions.

            bool BeginTransaction(Statement* in_statement);
            void CommitAllTransactions(bool in_flag);
            void RollbackAllTransactions(bool in_flag);
            void CompleteStatementTransactions();
            /// Tells every child statement, in list order, how the transaction ended.
            void EndStatementTransactions(SQLSMALLINT in_completionType, bool in_flag);
            void SetAutocommitEnabled(bool in_enabled);
            /// The one answer to whether a transaction is open (the transaction manager's).
            bool IsTransactionOpen() const;
            /// SQL_TXN_CAPABLE is not SQL_TC_NONE.
            bool IsTransactionsSupported();
            /// Remembers an autocommit-off asked for before connecting, without transaction support.
            void SetDelayedAutocommitOff(bool in_autocommitSetting);
            /// Applies the remembered autocommit-off once the data source supports transactions.
            void ApplyDelayedAutocommitSetting();

            // Accessors.

            Environment* GetParentEnvironment() const { return m_parentEnvironment; }
            /// The handle value the connection is registered under; null before registration.
            SQLHANDLE GetHandle() const { return m_handle; }
            void SetHandle(SQLHANDLE in_handle) { m_handle = in_handle; }
            IConnectionAttributes* GetAttributes() const { return m_attributes.get(); }
            ConnectionSettingsBase* GetSettings() const { return m_connectionSettings.get(); }
            /// Takes the settings; the ones held before are deleted unless they are the same object.
            void SetSettings(std::unique_ptr<ConnectionSettingsBase> in_settings);
            Support::CriticalSection* GetCriticalSection() { return &m_criticalSection; }
            uint64_t GetDefaultQueryTimeout() const { return m_defaultQueryTimeout; }
            DAZ::IConnection* GetDAZConnection() const override { return m_dazConnection; }
            DiagManager& GetDiagManager() override { return m_diagManager; }
            /// The driver's ODBC semantics.
            DAZ::ODBCSemantics& GetSemantics() override;
            Support::ILogger* GetLog() const override { return m_log; }
            Support::EncodingType GetAppCharEncoding() const { return m_appCharEncoding; }
            std::string const& GetLocale() const { return m_locale; }
            ConnectionStateManager& GetStateManager() { return m_stateManager; }
            ConnectionTransactionManager& GetTransactionManager() { return m_transactionManager; }
            bool GetStatementExecutionMode() const { return m_statementExecutionMode; }
            /// Whether a cancelable connection function is running; the caller holds the cancel lock.
            bool IsInCancelableFunction() const { return m_isInCancelableFunction; }

            // Information, names and connect completion.

            /// The value of an SQLGetInfo information type, not owned by the caller; null when no
            /// source knows it.
            Support::AttributeData const* GetInfo(uint16_t in_infoType) override;

            /// Applies the cursor-name rules of the connection and stores the name in the statement.
            /// The names the application gave are checked in the connection's own list of them
            /// (m_cursorNames), never by walking the statements: the caller holds its statement's
            /// lock, which comes after the statement list's.
            void SetCursorNameForStatement(Support::kadro_wstring const& in_name, Statement* in_statement);

            /// Connects the data store connection: the result connection string is stored before
            /// connecting and emptied when the connect fails; then the locale and the default
            /// query timeout (looked up among the application's own settings) are taken.
            void CompleteConnection(Support::kadro_wstring const& in_resultConnectionString,
                                    DAZ::ConnectionSettingsRequest const& in_request,
                                    Support::ConnSettingMap const& in_userInputSettings);

            /// Records the data store connection's data source name as SQL_DATA_SOURCE_NAME: always
            /// after a successful connect, else only when none is recorded yet.
            void SetDataSourceName(bool in_connected = false);
            void SetConnectionLocale();
            void SetStatementExecutionMode(bool in_enabled);

            /// HY014 while the call waited for may wait for the session that this thread's open
            /// result holds (IConnection::CheckWaitForConnectionLock).
            void CheckWaitForSynchronousCall() override;

            /// Builds the attribute store of every new connection; the default keeps the values
            /// the application sets.
            static ConnectionAttributesFactory s_attributesFactory;

        private:
            friend class CancelableConnectionSection;
            friend class NonCancelableConnectionSection;

            enum CancelRule
            {
                NON_CANCELABLE,
                CANCELABLE_CONSUMES,
                CANCELABLE_KEEPS,
                /// Runs beside the lock's holder (RunReadingFunction): the cancel marks are the
                /// holder's, so no section touches them.
                BESIDE_HOLDER
            };

            /// The frame of a function: locks, cancel section, cleared diagnostics, the operation,
            /// warnings folded, exceptions turned into one record. RunFunction keeps the
            /// connection's records; RunStatementFunction, for a function of one of its statements
            /// (an execution or a catalog call), the statement's; RunFunctionFor is both.
            template <class TOperation>
            SQLRETURN RunFunction(char const* in_name, bool in_takeLock, char const* in_stepName, CancelRule in_rule,
                                  bool in_foldWarnings, TOperation&& in_operation);
            template <class TOperation>
            SQLRETURN RunStatementFunction(Statement* in_statement, char const* in_name, char const* in_stepName,
                                           CancelRule in_rule, TOperation&& in_operation);
            template <class TOperation>
            SQLRETURN RunFunctionFor(DiagManager& io_diagnostics, char const* in_name, bool in_takeLock,
                                     char const* in_stepName, CancelRule in_rule, bool in_foldWarnings,
                                     TOperation&& in_operation);
            /// The frame of a function that needs no answer from the server (SQLGetInfo,
            /// SQLGetConnectAttr, SQLNativeSql, SQLGetFunctions): it waits for the function lock
            /// only while the holder works, never while the holder waits for the session (behind
            /// another statement's open result, perhaps this thread's own); it then runs beside the
            /// holder, which the data store keeps parked meanwhile (IConnection::BeginGuestCall),
            /// one such call at a time. Beside a statement's call it runs also while that call
            /// waits for its command's answer.
            template <class TOperation>
            SQLRETURN RunReadingFunction(char const* in_name, TOperation&& in_operation);
            /// Takes the function lock for a function that may wait for the session: HY014 on
            /// io_diagnostics, and false, at once when the wait could be behind this thread's own
            /// open result (IConnection::CheckWaitForConnectionLock), asked before every slice.
            bool AwaitFunctionLock(DiagManager& io_diagnostics, char const* in_name);
            SQLRETURN AfterConnect(SQLRETURN in_result, bool in_isBrowse, bool in_isConnect);
            void FillInfoDefaults();
            /// A disconnect's decision, before it runs: holds the statements (a call that begins
            /// waits for the outcome) when no call on them (an asynchronous function whose result
            /// is not taken included), nor a free of one, is under way and no other disconnect
            /// holds them; else HY010 and nothing touched.
            void HoldStatementsOrRefuse();
            /// The statements a disconnect held and did not delete take calls again.
            void ReleaseStatements();
            /// HY010 (logged as in_function's: "Cannot <in_what>, ...") while a statement awaits
            /// data at execution or runs an asynchronous function whose result is not taken.
            void RefuseWhileStatementsUnfinished(char const* in_function, char const* in_what);
            void PostCaught(char const* in_function, std::exception_ptr in_exception);
            void LogCaughtAndSwallow(char const* in_function);

            // The lock order of a connection and its statements (src/ODBC/README.md, "Locks"). Each
            // lock is taken only inside those above it, never the other way; a path that must wait
            // for a lock above one it holds lets go of its own first.
            //  1. m_criticalSection, the connection's function lock: its functions, and its
            //     statements' executions and catalog calls for their whole run (waited for in the
            //     statement's name, Statement::AwaitConnectionLock);
            //  2. m_cancelLock, held by a non-cancelable function for its whole run;
            //  3. the transaction manager's lock (m_transactionManager), and inside it the
            //     environment's transaction lock: a statement function that begins a transaction
            //     (SQLPrepare, SQLMoreResults; an execution or a catalog call in the connection's
            //     part) begins it before it takes its own lock, since SQLEndTran tells every
            //     statement with this lock held;
            //  4. m_statementsLock, the statement list;
            //  5. a statement's function lock (Statement::m_lock, its implicit descriptors'
            //     too), then its cancel lock, then an explicit descriptor's lock;
            //     (m_guestLock stands in for it while a reading function runs beside a holder
            //     parked in a wait for the session or a statement call's wait for its answer,
            //     see RunReadingFunction;)
            //  6. leaves, never held while another lock is taken: m_infoLock, m_cursorNamesLock,
            //     m_childStatementsLock, m_explicitAppDescriptorsLock, a diagnostics' lock.
            // The data store's own locks, and its session's claim, come after all of them.
            ConnectionTransactionManager m_transactionManager;
            ConnectionStateManager m_stateManager;
            DAZ::IConnection* m_dazConnection;
            Support::SharedPtr<Support::IMessageSource> m_messageSource;
            DiagManager m_diagManager;
            std::unique_ptr<IConnectionAttributes> m_attributes;
            std::unique_ptr<ConnectionSettingsBase> m_connectionSettings;
            Environment* m_parentEnvironment;
            Support::ILogger* m_log;
            std::vector<AppDescriptor*> m_explicitAppDescriptors;
            Support::CriticalSection m_criticalSection;
            /// The thread holding m_criticalSection for a frame (none while free): written after
            /// the frame's entry, put back before it leaves, read by a reading function that finds
            /// the lock taken.
            std::atomic<std::thread::id> m_lockHolder{};
            /// The thread whose statement call holds m_criticalSection outermost (none otherwise):
            /// such a frame holds no lock a reading function takes, so while it waits for its
            /// command's answer a reading function may run beside it.
            std::atomic<std::thread::id> m_statementCaller{};
            Support::CriticalSection m_guestLock;
            /// Counts the reading functions run beside a holder: a holder's frame that saw one run
            /// answers with its own thread's records only (its function began first and ends last).
            std::atomic<uint32_t> m_guestCalls{0};
            Support::CriticalSection m_explicitAppDescriptorsLock;
            Support::CriticalSection m_cancelLock;
            Support::CriticalSection m_infoLock;
            mutable Support::CriticalSection m_statementsLock;
            std::vector<Statement*> m_statements;
            /// The cursor names the application gave, with their statements (SQLSetCursorName); a
            /// default name ("SQL_CUR" and the handle) is unique by its handle and never one of them.
            Support::CriticalSection m_cursorNamesLock;
            std::vector<std::pair<Statement const*, Support::kadro_wstring>> m_cursorNames;
            HandleUses m_statementCalls;
            /// Under m_statementsLock: a disconnect holds m_statementCalls (or has closed it).
            bool m_statementsHeld = false;
            std::map<uint16_t, std::unique_ptr<Support::AttributeData>> m_infoMap;
            std::string m_locale;
            uint64_t m_defaultQueryTimeout;
            /// Set under the cancel lock as a cancelable function begins, cleared without it as it
            /// ends (a cancel that still finds it set only tells the data store, which the next
            /// function that consumes cancels clears).
            std::atomic<bool> m_isInCancelableFunction;
            Support::AutoPtr<Support::ICredentials> m_credentials;
            Support::EncodingType m_appCharEncoding;
            uint32_t m_delayedAutocommitOff;
            Support::CriticalSection m_childStatementsLock;
            uint32_t m_numChildStatementsInAsync;
            uint32_t m_numChildStatementsInNeedData;
            bool m_statementExecutionMode;
            bool m_isCancelPending;
            SQLHANDLE m_handle = nullptr;
            /// The driver's semantics as the connection was built (null: none yet); they live as
            /// long as the driver, which outlives its connections.
            DAZ::ODBCSemantics* m_semantics = nullptr;
        };
    }
}

#endif
