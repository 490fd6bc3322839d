#ifndef KADRO_ODBC_STATEMENT_STATEMENT_H
#define KADRO_ODBC_STATEMENT_STATEMENT_H

#include "Attributes/IStatementContext.h"
#include "CInterface/ODBCExports.h"
#include "DAZ/DAZMetadataTypes.h"
#include "Descriptor/IDescriptorListener.h"
#include "Diagnostics/DiagManager.h"
#include "Driver/HandleUses.h"
#include "Support/AutoPtr.h"
#include "Support/CriticalSection.h"
#include "Support/IMessageSource.h"
#include "Support/SharedPtr.h"
#include "Support/Variant.h"
#include "Support/kadro_wstring.h"
#include "Tasks/ODBCTaskContainer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class SqlTypeMetadata;
    }

    namespace DAZ
    {
        class IDataEngine;
        class IParameterSource;
        class IStatement;
    }

    namespace ODBC
    {
        enum class StmtFunction : uint8_t;
        class AppDescriptor;
        class AppDescriptorRecord;
        class Connection;
        class Descriptor;
        class ICatalogContext;
        class ImplicitAppDescriptor;
        class ImplParamDescriptor;
        class ImplRowDescriptor;
        class QueryManager;
        struct KeptGetData;
        class Statement;
        class StatementAttributes;
        class StatementState;

        /// Holds a descriptor's lock for a scope, unless it is the statement's own: the IPD, the
        /// IRD and the implicit application descriptors share it, and the statement's frame holds
        /// it around every function, so entering it again would only cost a lock pair.
        class StatementDescriptorLock
        {
        public:
            StatementDescriptorLock(Descriptor const& in_descriptor, Statement& in_statement);
            ~StatementDescriptorLock();

            StatementDescriptorLock(StatementDescriptorLock const&) = delete;
            StatementDescriptorLock& operator=(StatementDescriptorLock const&) = delete;

        private:
            Support::CriticalSection const* m_lock;
        };

        /// The catalog function of a call: the number of its catalog result.
        typedef DAZ::DAZMetadataTableID CatalogFunctionId;

        /// The object behind a statement handle: its data store statement, attributes, diagnostics,
        /// four implicit descriptors, current state, query and cursor name. Every statement-level
        /// ODBC function enters through one frame here (locks, cancel sections, diagnostics,
        /// exception mapping) and is handed to the current state.
        class Statement : public IDescriptorListener,
                          public ODBCTaskContainer,
                          public IStatementContext,
                          public CountedHandle
        {
        public:
            /// Builds the statement for a handle value already drawn; draws the values of its four
            /// descriptors after it.
            Statement(void* in_handle, Connection* in_connection);
            ~Statement() override;

            /// What makes the first state of a new statement; the states install theirs.
            static StatementState* (*s_makeInitialState)(Statement* in_statement);

            void* GetHandle() const { return m_handle; }
            Connection* GetParentConnection() const { return m_connection; }
            DiagManager& GetDiagManager() override { return m_diagManager; }
            Support::ILogger* GetLog() override { return m_log; }
            DAZ::IStatement& GetDAZStatement() override { return *m_dazStatement; }
            DAZ::IStatement* GetDAZStatementPtr() const { return m_dazStatement.Get(); }
            /// Null while the connection has only the stand-in attribute store.
            StatementAttributes* GetAttributes() const { return m_attributes.get(); }
            Support::CriticalSection* GetCriticalSection() { return &m_lock; }
            StatementState* GetCurrentState() const { return m_state.get(); }

            // The descriptors.
            AppDescriptor* GetARD() const { return m_currentARD; }
            AppDescriptor* GetAPD() const { return m_currentAPD; }
            ImplParamDescriptor* GetIPD() const { return m_ipd.get(); }
            ImplRowDescriptor* GetIRD() const { return m_ird.get(); }
            ImplicitAppDescriptor* GetImplicitARD() const { return m_implicitARD.get(); }
            ImplicitAppDescriptor* GetImplicitAPD() const { return m_implicitAPD.get(); }
            void SetARDExplicitDescriptor(AppDescriptor* in_descriptor);
            void SetAPDExplicitDescriptor(AppDescriptor* in_descriptor);
            bool IsOriginalImplicitARD(AppDescriptor* in_descriptor) const;
            bool IsOriginalImplicitAPD(AppDescriptor* in_descriptor) const;
            void DropDescriptor(Descriptor* in_descriptor) override;

            // The state.
            void TransitionState(StatementState* in_next);
            virtual bool HasCursor() const;
            static bool IsSpecialAttrToSetOnStmt(int in_attribute);

            // The query.
            QueryManager* GetQueryManager() const { return m_queryManager.load(std::memory_order_acquire); }
            /// SQLGetData's values of the statement's last cursor, for its next one, whichever query
            /// manager opens it (made at the first use; used only by the statement's own calls).
            KeptGetData& GetKeptGetData();
            /// Installs the manager (owned from now on) and destroys the old one; none also drops
            /// the data engine. The deleter is taken where the manager's type is complete.
            template <class TManager>
            void ReplaceQueryManager(TManager* in_manager)
            {
                ReplaceQueryManager(in_manager, &DeleteQueryManager<TManager>);
            }
            void ReplaceQueryManager(std::nullptr_t) { ReplaceQueryManager(nullptr, nullptr); }
            /// The string a preparation views the call's text through: kept, so that a view costs no
            /// allocation, and left viewing no text between calls.
            Support::kadro_wstring& GetTextView() { return m_textView; }
            /// A block of in_size bytes for the statement's next query manager: the last one's when
            /// it has that size (a manager is large, and each SQLExecDirect makes one), else a new one.
            void* TakeManagerStorage(std::size_t in_size);
            /// Keeps a destroyed manager's block for the next one, freeing the one kept before.
            void KeepManagerStorage(void* in_block, std::size_t in_size);
            DAZ::IDataEngine* GetDataEngine() const { return m_dataEngine.Get(); }
            void SetDataEngine(Support::AutoPtr<DAZ::IDataEngine> in_engine);
            void SetPreparedBySQLPrepare(bool in_value) { m_preparedBySQLPrepare = in_value; }
            bool GetPreparedBySQLPrepare() const { return m_preparedBySQLPrepare; }
            /// Whether the data store takes a parameter's pushed pieces itself: unless both the SQL type
            /// (the parameter source's metadata) and the C type are character or binary kinds.
            bool ShouldKDNHandlePushedParamsFor(Support::SqlTypeMetadata const& in_sqlMetadata,
                                                AppDescriptorRecord& in_record) const;

            /// What the catalog argument checks read of the statement and its connection.
            ICatalogContext& GetCatalogContext();
            /// SQL_ATTR_ODBC_VERSION of the environment (2 or 3).
            uint32_t GetApplicationODBCVersion() const;

            // The cursor name.
            Support::kadro_wstring const& GetCursorName() const { return m_cursorName; }
            void SetCursorName(Support::kadro_wstring const& in_name);

            // The cancel protocol.
            bool IsInCancelableFunction() const { return m_inCancelableFunction.load(); }
            /// During SQLCancel: whether a cancelable function was running when the cancel began.
            /// The cancel's steps all act on that one answer, even if the function ends meanwhile.
            bool CancelFoundFunctionRunning() const { return m_cancelFindsFunctionRunning; }
            void CheckAndThrowCanceledOperation();
            SQLRETURN SQLCancel();
            /// The cursor opened or closed: a cancel that ended its fetches is forgotten.
            void ForgetCursorCancel() { m_cursorCancelled = false; }
            /// A call of this statement that takes the connection lock (in_lock) waits while another
            /// statement's call holds it: the wait belongs to the call, so SQLCancel ends it with
            /// HY008 and the query time-out with HYT00, posted as in_name's records. True once this
            /// thread holds in_lock (the caller leaves it), false when the wait ended.
            bool AwaitConnectionLock(Support::CriticalSection const& in_lock, char const* in_name);

            // Tasks.
            /// A pending task counts as a call on the connection's statements (GetStatementCalls)
            /// from its posting until it is removed: its result taken, its post refused, or the
            /// statement freed.
            void OnTaskStarted() override;
            void OnTaskFinished() override;
            /// The asynchronous execution switch (SQL_ATTR_ASYNC_ENABLE).
            bool GetExecutionMode() const;

            // The statement-level ODBC functions.
            SQLRETURN SQLBindCol(SQLUSMALLINT in_column, SQLSMALLINT in_cType, SQLPOINTER in_target,
                                 SQLLEN in_bufferLength, SQLLEN* in_strLenOrInd);
            SQLRETURN SQLBindParameter(SQLUSMALLINT in_parameter, SQLSMALLINT in_ioType, SQLSMALLINT in_cType,
                                       SQLSMALLINT in_sqlType, SQLULEN in_columnSize, SQLSMALLINT in_decimalDigits,
                                       SQLPOINTER in_value, SQLLEN in_bufferLength, SQLLEN* in_strLenOrInd);
            virtual SQLRETURN SQLCloseCursor();
            SQLRETURN SQLColAttributeW(SQLUSMALLINT in_column, SQLUSMALLINT in_field, SQLPOINTER out_charAttribute,
                                       SQLSMALLINT in_bufferLength, SQLSMALLINT* out_stringLength,
                                       SQLLEN* out_numericAttribute);
            SQLRETURN SQLDescribeColW(SQLUSMALLINT in_column, void* out_name, SQLSMALLINT in_bufferLength,
                                      SQLSMALLINT* out_nameLength, SQLSMALLINT* out_dataType, SQLULEN* out_columnSize,
                                      SQLSMALLINT* out_decimalDigits, SQLSMALLINT* out_nullable);
            SQLRETURN SQLDescribeParam(SQLUSMALLINT in_parameter, SQLSMALLINT* out_dataType, SQLULEN* out_parameterSize,
                                       SQLSMALLINT* out_decimalDigits, SQLSMALLINT* out_nullable);
            /// The end of the connection's transaction (SQL_COMMIT or SQL_ROLLBACK).
            virtual SQLRETURN EndTransaction(SQLSMALLINT in_completionType, bool in_flag);
            virtual SQLRETURN SQLExecDirectW(void* in_text, SQLINTEGER in_textLength);
            virtual SQLRETURN SQLExecute();
            SQLRETURN SQLExtendedFetch(SQLUSMALLINT in_orientation, SQLLEN in_offset, SQLULEN* out_rowCount,
                                       SQLUSMALLINT* out_rowStatus);
            SQLRETURN SQLFetch();
            SQLRETURN SQLFetchScroll(SQLSMALLINT in_orientation, SQLLEN in_offset);
            SQLRETURN SQLFreeStmt(SQLUSMALLINT in_option);
            SQLRETURN SQLGetCursorNameW(void* out_name, SQLSMALLINT in_bufferLength, SQLSMALLINT* out_nameLength);
            SQLRETURN SQLGetData(SQLUSMALLINT in_column, SQLSMALLINT in_cType, SQLPOINTER out_target,
                                 SQLLEN in_bufferLength, SQLLEN* out_strLenOrInd);
            SQLRETURN SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                      SQLINTEGER* out_stringLength);
            SQLRETURN SQLMoreResults();
            SQLRETURN SQLNumParams(SQLSMALLINT* out_count);
            SQLRETURN SQLNumResultCols(SQLSMALLINT* out_count);
            SQLRETURN SQLParamData(SQLPOINTER* out_value);
            SQLRETURN SQLPrepareW(void* in_text, SQLINTEGER in_textLength);
            SQLRETURN SQLPutData(SQLPOINTER in_data, SQLLEN in_lengthOrIndicator);
            SQLRETURN SQLRowCount(SQLLEN* out_rowCount);
            SQLRETURN SQLSetCursorNameW(void* in_name, SQLSMALLINT in_nameLength);
            SQLRETURN SQLSetPos(SQLULEN in_row, SQLUSMALLINT in_operation, SQLUSMALLINT in_lockType);
            virtual SQLRETURN SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length);
            virtual SQLRETURN ExecuteCatalogFunction(CatalogFunctionId in_id,
                                                     std::vector<Support::Variant> const& in_arguments);

            // IStatementContext: what the attribute store needs of its statement.
            IConnectionContext& GetConnection() override;
            ConnectionAttributes& GetConnectionAttributes() override;
            uint64_t GetDefaultQueryTimeout() override;
            void SetAsyncEnabled(bool in_enabled) override;
            void GetDescHeaderField(DescriptorKind in_kind, int in_field, void* out_value,
                                    int* out_stringLength) override;
            void SetDescHeaderField(DescriptorKind in_kind, int in_field, void* in_value) override;
            void* GetDescHandle(DescriptorKind in_kind) override;
            AppDescriptorMatch FindAppDescriptor(DescriptorKind in_kind, void* in_handle) override;
            void UseAppDescriptor(DescriptorKind in_kind, void* in_handle) override;

            /// Attribute and column attribute names of trace and log lines; null for none.
            static char const* GetStmtAttrName(int in_attribute);
            static char const* GetColAttrName(int in_field);

        private:
            friend class NonCancelableStatementSection;
            friend class CancelableStatementSection;
            friend class QuietStatementSection;

            template <class TManager>
            static void DeleteQueryManager(QueryManager* in_manager)
            {
                delete static_cast<TManager*>(in_manager);
            }
            void ReplaceQueryManager(QueryManager* in_manager, void (*in_deleter)(QueryManager*));
            /// Withdraws a cancel that came while nothing ran (the cancel lock held); an open cursor
            /// keeps it: its next fetch fails.
            void WithdrawCancel();

            Descriptor* GetCurrentDescriptor(DescriptorKind in_kind) const;
            void SetAppDescriptor(AppDescriptor*& io_current, AppDescriptor* in_other, AppDescriptor* in_descriptor);
            void LeaveListenerSetIfUnused(AppDescriptor* in_descriptor);

            /// t_quiet: the function may run in a quiet section (StatementFunctions.cpp).
            template <bool t_quiet = false, class TWork>
            SQLRETURN RunFunction(StmtFunction in_function, char const* in_name, bool in_cancelable,
                                  char const* in_connectionStep, bool in_takeConnectionLock, bool in_clearDiagnostics,
                                  TWork&& in_work);

            void* const m_handle;
            Connection* const m_connection;
            std::unique_ptr<StatementState> m_state;
            Support::AutoPtr<DAZ::IStatement> m_dazStatement;
            Support::SharedPtr<Support::IMessageSource> m_messageSource;
            DiagManager m_diagManager;
            std::unique_ptr<StatementAttributes> m_attributes;
            Support::ILogger* m_log;
            std::unique_ptr<ImplParamDescriptor> m_ipd;
            std::unique_ptr<ImplRowDescriptor> m_ird;
            std::unique_ptr<ImplicitAppDescriptor> m_implicitAPD;
            std::unique_ptr<ImplicitAppDescriptor> m_implicitARD;
            std::unique_ptr<KeptGetData> m_keptGetData;
            AppDescriptor* m_currentARD;
            AppDescriptor* m_currentAPD;
            /// The function lock (the implicit descriptors' too), then the cancel lock: in the
            /// connection's lock order (Connection.h) after its function, transaction and
            /// statement-list locks. Nothing that waits for one of those is called under them.
            mutable Support::CriticalSection m_lock;
            mutable Support::CriticalSection m_cancelLock;
            /// Written under the cancel lock; read without it where one answer is all that is asked.
            std::atomic<bool> m_cancelRequested;
            /// Set when a cancelable function begins and cleared when it ends, without the cancel
            /// lock unless a cancel is requested or under way, so a GetData or fetch takes no cancel
            /// lock at all. SQLCancel reads it once, under the lock, into m_cancelFindsFunctionRunning.
            std::atomic<bool> m_inCancelableFunction;
            /// SQLCancel holds the cancel lock and has not yet finished (set before it reads the
            /// running mark, so a function marking itself running sees it or is seen).
            std::atomic<bool> m_cancelUnderWay{false};
            /// A quiet function (QuietStatementSection) runs without the cancel lock; SQLCancel,
            /// under way first, waits for it to clear.
            std::atomic<bool> m_inQuietFunction{false};
            bool m_cancelFindsFunctionRunning;
            /// A cancel reached the open cursor (during a fetch, or while nothing ran): its fetches
            /// fail with HY008 until it closes. Read and written under the statement lock.
            std::atomic<bool> m_cursorCancelled{false};
            Support::kadro_wstring m_cursorName;
            bool m_preparedBySQLPrepare;
            Support::AutoPtr<DAZ::IDataEngine> m_dataEngine;
            /// Changed only by the statement's own functions (the statement lock held); SQLCancel reads
            /// it under the cancel lock, which a change that destroys a manager holds.
            std::atomic<QueryManager*> m_queryManager;
            void (*m_queryManagerDeleter)(QueryManager*);
            Support::kadro_wstring m_textView;
            void* m_spareManager = nullptr;
            std::size_t m_spareManagerSize = 0;
            std::unique_ptr<ICatalogContext> m_catalogContext;
        };
    }
}

#endif
