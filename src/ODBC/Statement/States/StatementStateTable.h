#ifndef KADRO_ODBC_STATEMENT_STATES_STATEMENTSTATETABLE_H
#define KADRO_ODBC_STATEMENT_STATES_STATEMENTSTATETABLE_H

#include "CInterface/ODBCExports.h"
#include "Support/DiagState.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        class IWarningListener;
        class ErrorException;
    }

    namespace ODBC
    {
        /// The ODBC statement states S1 to S10.
        enum class StmtState : uint8_t
        {
            S1 = 1, // allocated
            S2,     // prepared, no result announced
            S3,     // prepared, result metadata announced
            S4,     // executed, no result set
            S5,     // cursor open, not positioned
            S6,     // positioned by SQLFetch or SQLFetchScroll
            S7,     // positioned by SQLExtendedFetch
            S8,     // need data, nothing asked yet
            S9,     // need data for a named parameter
            S10     // data sent for the current parameter
        };

        /// The statement-level functions that the state decides on.
        enum class StmtFunction : uint8_t
        {
            BindCol,
            BindParameter,
            Cancel,
            CloseCursor,
            ColAttribute,
            DescribeCol,
            DescribeParam,
            EndTran,
            ExecDirect,
            Execute,
            ExtendedFetch,
            Fetch,
            FetchScroll,
            FreeStmt,
            GetCursorName,
            GetData,
            GetStmtAttr,
            MoreResults,
            NumParams,
            NumResultCols,
            ParamData,
            Prepare,
            PutData,
            RowCount,
            SetCursorName,
            SetPos,
            SetStmtAttr,
            Catalog,
            Count
        };

        char const* StmtFunctionName(StmtFunction in_function);

        /// How a statement entered the need-data states, and so where it returns.
        enum NeedDataSource : int32_t
        {
            NEED_DATA_FROM_EXEC_DIRECT = 0,
            NEED_DATA_FROM_EXECUTE = 1,
            NEED_DATA_FROM_EXTENDED_FETCH_CURSOR = 2,
            NEED_DATA_FROM_OPEN_CURSOR = 3,
            NEED_DATA_FROM_FETCHED_CURSOR = 4
        };

        inline bool IsCursorState(StmtState in_state)
        {
            return in_state >= StmtState::S5 && in_state <= StmtState::S7;
        }
        inline bool IsNeedDataState(StmtState in_state)
        {
            return in_state >= StmtState::S8;
        }

        /// What the statement knows before the call, as far as the state looks at it.
        struct StatementFacts
        {
            bool preparedBySQLPrepare = false;
            /// The prepared statement announces result metadata.
            bool prepareMetadata = false;
            /// DAZ_CONN_ALLOW_CURSOR_ABANDONMENT.
            bool allowCursorAbandonment = false;
            /// Driver property 36 bit 0: SQLExecute follows the result actually produced. The work of
            /// SQLExecute fills it in once the result is known, and only where the transition looks at
            /// it (StatementStateMachine::ExecuteReadsFollowsResult).
            bool executeFollowsResult = false;
            /// Another thread is inside a function of the statement (SQLCancel).
            bool functionRunning = false;
            /// The application speaks ODBC 2 (SQLCancel closes the cursor).
            bool odbc2Application = false;
            /// SQLGetStmtAttr / SQLSetStmtAttr: the attribute; SQLSetStmtAttr: whether it defines the cursor.
            SQLINTEGER attribute = 0;
            bool cursorDefiningAttribute = false;
            /// SQLColAttribute: the field identifier.
            SQLUSMALLINT field = 0;
            /// SQLFreeStmt: the option.
            SQLUSMALLINT freeOption = SQL_CLOSE;
            /// SQLEndTran: completion type, the connection's cursor behaviour for it, and the flag.
            SQLSMALLINT completionType = SQL_COMMIT;
            SQLUSMALLINT cursorBehavior = SQL_CB_CLOSE;
            bool endTranFlag = false;
            /// SQLSetPos: the cursor is forward-only and on a valid row.
            bool forwardOnlyCursor = true;
            bool onValidRow = false;
        };

        /// What SQLMoreResults found after the current result.
        enum class NextResult
        {
            NONE,
            RESULT_SET,
            ROW_COUNT
        };

        /// What the work of a call produced, when it did not throw.
        struct WorkResult
        {
            SQLRETURN returnCode = SQL_SUCCESS;
            /// The current result after the call is a result set.
            bool resultSet = false;
            /// After a preparation: the query announces result metadata. With settlesPrepared
            /// (SQLExecute of a text described by its execution), the same of the state the call
            /// began in, S3 or S2, in place of the provisional one.
            bool prepareMetadata = false;
            bool settlesPrepared = false;
            /// SQLParamData: another parameter needs data (SQL_NEED_DATA stays in the sequence).
            bool moreDataNeeded = false;
            /// SQLMoreResults: what the next result is, if any is left.
            NextResult nextResult = NextResult::NONE;
        };

        /// A state's refusal before any work: its SQLSTATE and message key. Internal refusals are
        /// HY000 general errors of the layer's messages.
        struct StateRefusal
        {
            Support::DiagState state = Support::DIAG_INVALID;
            char const* key = nullptr;
            bool internal = false;

            bool IsRefused() const { return key != nullptr; }
        };

        /// The refusal of a function in a state, or none when the state lets the work run.
        StateRefusal CheckFunctionInState(StmtState in_state, StmtFunction in_function, StatementFacts const& in_facts,
                                          bool in_canGetData);

        /// What the statement tells its connection when the state changes.
        class IStateChangeListener
        {
        public:
            virtual ~IStateChangeListener() {}
            virtual void OnCursorOpened() {}
            virtual void OnCursorClosed() {}
            virtual void OnNeedDataEntered() {}
            virtual void OnNeedDataLeft() {}
        };

        /// The statement's place in S1 to S10: the gate before each function and the next state after
        /// it. Refusals are raised (the frame posts them, the state stays); where the query is already
        /// gone after a failure the error is posted here and the statement moves to the state that
        /// matches what is left, returning SQL_ERROR.
        class StatementStateMachine
        {
        public:
            /// A function's work as callers keep it.
            typedef std::function<WorkResult()> Work;

            /// The work of one run, called in place: neither copied nor owned (it lives as long as
            /// the run), so running a function allocates nothing for it. Empty when it is null or
            /// an empty Work.
            class WorkRef
            {
            public:
                WorkRef(std::nullptr_t) {}
                WorkRef(Work const& in_work) :
                    m_work(in_work ? &in_work : nullptr), m_call(in_work ? &Call<Work> : nullptr)
                {
                }
                template <class F, class = std::enable_if_t<!std::is_same<std::decay_t<F>, WorkRef>::value &&
                                                            !std::is_same<std::decay_t<F>, Work>::value>>
                WorkRef(F const& in_work) : m_work(&in_work), m_call(&Call<F>)
                {
                }

                explicit operator bool() const { return nullptr != m_call; }
                WorkResult operator()() const { return m_call(m_work); }

            private:
                template <class F>
                static WorkResult Call(void const* in_work)
                {
                    return (*static_cast<F const*>(in_work))();
                }

                void const* m_work = nullptr;
                WorkResult (*m_call)(void const*) = nullptr;
            };

            StatementStateMachine(Support::IWarningListener& in_diagnostics, IStateChangeListener* in_listener);

            StmtState GetState() const { return m_state; }
            NeedDataSource GetNeedDataSource() const { return m_source; }
            bool CanGetData() const { return m_canGetData; }
            bool HasCursor() const { return IsCursorState(m_state); }

            /// Runs one function: the gate, the work (skipped where the state answers alone), the
            /// transition. Raises the refusals and the failures that leave the state unchanged.
            /// Inline: each caller names its function, so the choices on it fold away and the work
            /// is called in place.
            SQLRETURN Run(StmtFunction in_function, StatementFacts const& in_facts, WorkRef in_work)
            {
                StmtState const state = m_state;
                Admit(in_function, in_facts);

                // Answers that need no work.
                if ((StmtFunction::MoreResults == in_function) && (state <= StmtState::S3))
                {
                    return SQL_NO_DATA;
                }
                if ((StmtFunction::Fetch == in_function) || (StmtFunction::FetchScroll == in_function) ||
                    (StmtFunction::ExtendedFetch == in_function))
                {
                    m_canGetData = false;
                }

                WorkResult result;
                try
                {
                    if (in_work)
                    {
                        result = in_work();
                    }
                }
                catch (...)
                {
                    return WorkFailed(state, in_function, in_facts);
                }
                StmtState const from =
                    (result.settlesPrepared && ((StmtState::S2 == state) || (StmtState::S3 == state)))
                        ? (result.prepareMetadata ? StmtState::S3 : StmtState::S2)
                        : state;
                return After(from, in_function, in_facts, result);
            }

            /// The gate alone, for a function whose run is the gate and its work: one that no state
            /// answers without work, that moves no state, leaves the SQLGetData gate alone and
            /// whose failures the caller posts (ChangesNoState). Raises the refusal.
            void Admit(StmtFunction in_function, StatementFacts const& in_facts) const
            {
                StateRefusal const refusal = CheckFunctionInState(m_state, in_function, in_facts, m_canGetData);
                if (refusal.IsRefused())
                {
                    Refuse(refusal);
                }
            }

            /// True for the functions Admit serves: their run changes nothing of the machine.
            static constexpr bool ChangesNoState(StmtFunction in_function)
            {
                switch (in_function)
                {
                case StmtFunction::BindCol:
                case StmtFunction::BindParameter:
                case StmtFunction::ColAttribute:
                case StmtFunction::DescribeCol:
                case StmtFunction::DescribeParam:
                case StmtFunction::GetCursorName:
                case StmtFunction::GetStmtAttr:
                case StmtFunction::NumParams:
                case StmtFunction::NumResultCols:
                case StmtFunction::RowCount:
                case StmtFunction::SetCursorName:
                case StmtFunction::SetStmtAttr:
                    return true;
                default:
                    return false;
                }
            }

            /// True where SQLExecute's transition from in_from after in_result depends on
            /// StatementFacts::executeFollowsResult: a success from S2 that produced a result set, or
            /// from S3 that produced none. Everywhere else both answers lead to the same state.
            static constexpr bool ExecuteReadsFollowsResult(StmtState in_from, WorkResult const& in_result)
            {
                return ((SQL_SUCCESS == in_result.returnCode) || (SQL_SUCCESS_WITH_INFO == in_result.returnCode)) &&
                       (((StmtState::S2 == in_from) && in_result.resultSet) ||
                        ((StmtState::S3 == in_from) && !in_result.resultSet));
            }

            /// Sets the state directly (allocation, tests); tells the listener like a transition.
            void ForceState(StmtState in_state, NeedDataSource in_source = NEED_DATA_FROM_EXEC_DIRECT);

        private:
            /// Raises a refusal of the gate (out of line: the gate's common case is no refusal).
            [[noreturn]] static void Refuse(StateRefusal const& in_refusal);
            void Install(StmtState in_next, NeedDataSource in_source);
            StmtState LeaveNeedDataState(StatementFacts const& in_facts) const;
            SQLRETURN PostAndMove(Support::ErrorException& in_error, StmtState in_next);
            /// Posts the exception being handled and moves to in_next; called only from a handler.
            SQLRETURN PostCurrentFailure(StmtState in_next);
            /// A failure of the work, from its handler: posted here where the query is gone (the
            /// statement moves on), else raised again.
            SQLRETURN WorkFailed(StmtState in_from, StmtFunction in_function, StatementFacts const& in_facts);

            /// The transition after a function's work.
            SQLRETURN After(StmtState in_from, StmtFunction in_function, StatementFacts const& in_facts,
                            WorkResult const& in_result)
            {
                switch (in_function)
                {
                case StmtFunction::Prepare:
                    return AfterPrepare(in_result);
                case StmtFunction::ExecDirect:
                    return AfterExecDirect(in_from, in_result);
                case StmtFunction::Execute:
                    return AfterExecute(in_from, in_facts, in_result);
                case StmtFunction::Catalog:
                    Install(StmtState::S5, m_source);
                    return SQL_SUCCESS;
                case StmtFunction::Fetch:
                case StmtFunction::FetchScroll:
                case StmtFunction::ExtendedFetch:
                    return AfterFetch(in_from, in_function, in_result.returnCode);
                case StmtFunction::MoreResults:
                    return AfterMoreResults(in_from, in_facts, in_result);
                case StmtFunction::CloseCursor:
                    Install(in_facts.preparedBySQLPrepare ? StmtState::S3 : StmtState::S1, m_source);
                    return in_result.returnCode;
                case StmtFunction::FreeStmt:
                    return AfterFreeStmt(in_from, in_facts, in_result.returnCode);
                case StmtFunction::Cancel:
                    return AfterCancel(in_from, in_facts, in_result.returnCode);
                case StmtFunction::EndTran:
                    return AfterEndTran(in_from, in_facts);
                case StmtFunction::ParamData:
                    return AfterParamData(in_from, in_facts, in_result);
                case StmtFunction::PutData:
                    if (StmtState::S9 == in_from)
                    {
                        Install(StmtState::S10, m_source);
                    }
                    return in_result.returnCode;
                default:
                    return in_result.returnCode;
                }
            }

            // The transition after each function's work, from the state the call began in.
            SQLRETURN AfterPrepare(WorkResult const& in_result);
            SQLRETURN AfterExecDirect(StmtState in_from, WorkResult const& in_result);
            SQLRETURN AfterExecute(StmtState in_from, StatementFacts const& in_facts, WorkResult const& in_result);
            SQLRETURN AfterFetch(StmtState in_from, StmtFunction in_function, SQLRETURN in_rc);
            SQLRETURN AfterMoreResults(StmtState in_from, StatementFacts const& in_facts, WorkResult const& in_result);
            SQLRETURN AfterFreeStmt(StmtState in_from, StatementFacts const& in_facts, SQLRETURN in_rc);
            SQLRETURN AfterCancel(StmtState in_from, StatementFacts const& in_facts, SQLRETURN in_rc);
            SQLRETURN AfterEndTran(StmtState in_from, StatementFacts const& in_facts);
            SQLRETURN AfterParamData(StmtState in_from, StatementFacts const& in_facts, WorkResult const& in_result);

            Support::IWarningListener& m_diagnostics;
            IStateChangeListener* m_listener;
            StmtState m_state;
            NeedDataSource m_source;
            bool m_canGetData;
        };
    }
}

#endif
