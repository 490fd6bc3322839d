#ifndef KADRO_ODBC_STATEMENT_STATES_STATEMENTSTATERUNNER_H
#define KADRO_ODBC_STATEMENT_STATES_STATEMENTSTATERUNNER_H

#include "Statement/StatementState.h"
#include "Statement/States/StatementStateTable.h"

#include <atomic>

namespace Kadro
{
    namespace ODBC
    {
        /// The one state object of a statement: every function passes the gate of the statement's
        /// StatementStateMachine, then the work runs on the query manager and the descriptors, then the
        /// machine moves. The object itself is never replaced (each operation names no next state); the
        /// connection hears about cursors and data-at-execution from the machine's transitions.
        class StatementStateRunner : public StatementState, private IStateChangeListener
        {
        public:
            explicit StatementStateRunner(Statement* in_statement);
            ~StatementStateRunner() override;

            StmtState GetState() const { return m_machine.GetState(); }
            NeedDataSource GetNeedDataSource() const { return m_machine.GetNeedDataSource(); }

            bool IsNeedDataState() const override { return m_needData.load(); }
            bool HasCursor() const override { return m_hasCursor.load(); }

            void SQLBindCol(SQLUSMALLINT in_column, SQLSMALLINT in_cType, SQLPOINTER in_target, SQLLEN in_bufferLength,
                            SQLLEN* in_strLenOrInd) override;
            void SQLBindParameter(SQLUSMALLINT in_parameter, SQLSMALLINT in_ioType, SQLSMALLINT in_cType,
                                  SQLSMALLINT in_sqlType, SQLULEN in_columnSize, SQLSMALLINT in_decimalDigits,
                                  SQLPOINTER in_value, SQLLEN in_bufferLength, SQLLEN* in_strLenOrInd) override;
            StatementState* SQLCancel() override;
            bool IdleCancelActs() const override;
            StatementState* SQLCloseCursor() override;
            StateTransition SQLColAttributeW(SQLUSMALLINT in_column, SQLUSMALLINT in_field,
                                             SQLPOINTER out_charAttribute, SQLSMALLINT in_bufferLength,
                                             SQLSMALLINT* out_stringLength, SQLLEN* out_numericAttribute) override;
            void SQLDescribeColW(SQLUSMALLINT in_column, void* out_name, SQLSMALLINT in_bufferLength,
                                 SQLSMALLINT* out_nameLength, SQLSMALLINT* out_dataType, SQLULEN* out_columnSize,
                                 SQLSMALLINT* out_decimalDigits, SQLSMALLINT* out_nullable) override;
            void SQLDescribeParam(SQLUSMALLINT in_parameter, SQLSMALLINT* out_dataType, SQLULEN* out_parameterSize,
                                  SQLSMALLINT* out_decimalDigits, SQLSMALLINT* out_nullable) override;
            StateTransition EndTransaction(SQLSMALLINT in_completionType, bool in_flag) override;
            StateTransition SQLExecDirectW(void* in_text, SQLINTEGER in_textLength) override;
            StateTransition SQLExecute() override;
            StateTransition SQLExtendedFetch(SQLUSMALLINT in_orientation, SQLLEN in_offset, SQLULEN* out_rowCount,
                                             SQLUSMALLINT* out_rowStatus) override;
            StateTransition SQLFetch() override;
            StateTransition SQLFetchScroll(SQLSMALLINT in_orientation, SQLLEN in_offset) override;
            StatementState* SQLFreeStmt(SQLUSMALLINT in_option) override;
            void SQLGetCursorNameW(void* out_name, SQLSMALLINT in_bufferLength, SQLSMALLINT* out_nameLength) override;
            StateTransition SQLGetData(SQLUSMALLINT in_column, SQLSMALLINT in_cType, SQLPOINTER out_target,
                                       SQLLEN in_bufferLength, SQLLEN* out_strLenOrInd) override;
            void SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                 SQLINTEGER* out_stringLength) override;
            StateTransition SQLMoreResults() override;
            void SQLNumParams(SQLSMALLINT* out_count) override;
            void SQLNumResultCols(SQLSMALLINT* out_count) override;
            StateTransition SQLParamData(SQLPOINTER* out_value) override;
            StateTransition SQLPrepareW(void* in_text, SQLINTEGER in_textLength) override;
            StateTransition SQLPutData(SQLPOINTER in_data, SQLLEN in_lengthOrIndicator) override;
            void SQLRowCount(SQLLEN* out_rowCount) override;
            void SQLSetCursorNameW(void* in_name, SQLSMALLINT in_nameLength) override;
            StateTransition SQLSetPos(SQLULEN in_row, SQLUSMALLINT in_operation, SQLUSMALLINT in_lockType) override;
            void SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length) override;
            StateTransition ExecuteCatalogFunction(CatalogFunctionId in_id,
                                                   std::vector<Support::Variant> const& in_arguments) override;
            /// A provisional S2 or S3 becomes the true one.
            void OnPrepareDescribed(DAZ::IColumns const* in_columns) override;

        private:
            // IStateChangeListener: tells the connection and keeps the answers other threads read.
            void OnCursorOpened() override;
            void OnCursorClosed() override;
            void OnNeedDataEntered() override;
            void OnNeedDataLeft() override;

            /// What the gate and the transition look at, for a call in the current state.
            StatementFacts Facts(StmtFunction in_function) const;
            /// Runs the call through the machine, then does what entering the new state asks.
            SQLRETURN Run(StmtFunction in_function, StatementFacts const& in_facts,
                          StatementStateMachine::WorkRef in_work);
            /// What the gate of a function that changes no state reads of the statement (its
            /// table looks at nothing else but the call's own arguments, which the caller adds).
            StatementFacts GateFacts() const;
            /// The entry line and the gate of a function that changes no state
            /// (StatementStateMachine::ChangesNoState): its work follows in the caller, whose failures
            /// the frame posts. Raises the refusal.
            void Admit(StmtFunction in_function, StatementFacts const& in_facts) const;
            /// The entry line of a function in the current state, when the trace or the statement's
            /// log takes it: the check is inline, the line itself written by WriteEntryLine.
            void EntryLine(StmtState in_state, StmtFunction in_function) const;
            /// Writes the entry line (kept out of line: the common call writes nothing).
            void WriteEntryLine(StmtState in_state, StmtFunction in_function) const;
            /// Closes the cursor and lets the query go when the statement was not prepared.
            void CloseCursorWork();
            SQLRETURN DoFetchScroll(SQLSMALLINT in_orientation, SQLLEN in_offset);
            SQLRETURN DoExtendedFetch(SQLUSMALLINT in_orientation, SQLLEN in_offset, SQLULEN* out_rowCount,
                                      SQLUSMALLINT* out_rowStatus);
            /// Ends an unfinished data-at-execution sequence on the data store.
            void CancelNeedDataExecution();
            /// S2 or S3 chosen before the prepared statement was described: while its description
            /// is awaited (QueryManager::IsDescriptionAwaited), the state stands provisionally, and
            /// whichever call brings the description settles it (OnPrepareDescribed).
            bool IsPreparedStateProvisional() const;
            /// A function whose answer differs between S2 and S3 has a provisional state described
            /// first.
            void SettlePreparedState();

            StatementStateMachine m_machine;
            std::atomic<bool> m_hasCursor;
            std::atomic<bool> m_needData;
        };
    }
}

#endif
