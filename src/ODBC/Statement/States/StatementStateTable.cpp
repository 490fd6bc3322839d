/*
 * Decides, for each ODBC statement function, whether it may run in the current statement state and
 * which state follows. CheckFunctionInState picks a refusal table by state and answers with a
 * StateRefusal, changing nothing itself. Once the work has run, the matching After method turns
 * its return code and the statement's facts into the next state, while a thrown failure goes
 * through WorkFailed. State changes made here go through Install, which stores the new state first
 * and then tells the listener about cursors and data-at-execution. The need-data source travels
 * with the state, because it decides where an ended data-at-execution sequence returns to.
 */
#include "Statement/States/StatementStateTable.h"

#include "Exceptions/ODBCInternalException.h"
#include "Support/ErrorException.h"
#include "Support/IWarningListener.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/kadro_wstring.h"
#include "Tools/KadroTrace.h"

#include <exception>
#include <new>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        using Support::DiagState;
        using Support::ErrorException;
        using Support::kadro_wstring;

        namespace
        {
            // Indexed by the numeric value of StmtFunction, so the entries must stand in the order
            // of that enumeration. The assertion below catches a missing or extra name but not two
            // swapped ones, which would only show as wrong names in the output.
            char const* const s_functionNames[] = {
                "SQLBindCol",       "SQLBindParameter", "SQLCancel",       "SQLCloseCursor", "SQLColAttribute",
                "SQLDescribeCol",   "SQLDescribeParam", "SQLEndTran",      "SQLExecDirect",  "SQLExecute",
                "SQLExtendedFetch", "SQLFetch",         "SQLFetchScroll",  "SQLFreeStmt",    "SQLGetCursorName",
                "SQLGetData",       "SQLGetStmtAttr",   "SQLMoreResults",  "SQLNumParams",   "SQLNumResultCols",
                "SQLParamData",     "SQLPrepare",       "SQLPutData",      "SQLRowCount",    "SQLSetCursorName",
                "SQLSetPos",        "SQLSetStmtAttr",   "catalog function"};
            static_assert(sizeof(s_functionNames) / sizeof(s_functionNames[0]) ==
                              static_cast<size_t>(StmtFunction::Count),
                          "one name per function");

            StateRefusal Refusal(DiagState in_state, char const* in_key)
            {
                StateRefusal refusal;
                refusal.state = in_state;
                refusal.key = in_key;
                return refusal;
            }

            // The internal flag makes Raise throw an ODBCInternalException built from the key
            // alone, so the general error state set here is not used on that path.
            StateRefusal InternalRefusal(char const* in_key)
            {
                StateRefusal refusal = Refusal(Support::DIAG_GENERAL_ERROR, in_key);
                refusal.internal = true;
                return refusal;
            }

            // The answer that lets a call go on. The tables return a copy of it, so a caller has
            // to tell it from a refusal by its contents, not by its address.
            StateRefusal const s_proceed;

            StateRefusal SequenceError()
            {
                return Refusal(Support::DIAG_FUNC_SQNCE_ERR, "FuncSeqErr");
            }
            StateRefusal CursorStateError()
            {
                return Refusal(Support::DIAG_INVALID_CURSOR_STATE, "InvalidCursorState");
            }
            StateRefusal NotCursorSpec()
            {
                return Refusal(Support::DIAG_PREPD_STMT_NOT_CURSOR_SPEC, "PreparedStmtNotCursorSpec");
            }

            bool IsKnownTransType(SQLSMALLINT in_type)
            {
                return SQL_COMMIT == in_type || SQL_ROLLBACK == in_type;
            }

            bool IsKnownFreeOption(SQLUSMALLINT in_option)
            {
                return SQL_CLOSE == in_option || SQL_UNBIND == in_option || SQL_RESET_PARAMS == in_option;
            }

            // Refusals every state shares (the base answers).
            StateRefusal CommonRefusal(StmtFunction in_function, StatementFacts const& in_facts)
            {
                // The state tables list only the functions they treat differently and fall back to
                // this one. A new StmtFunction is therefore admitted by default in S1 to S7, while
                // the need-data table refuses it until it is listed there.
                switch (in_function)
                {
                case StmtFunction::DescribeParam:
                case StmtFunction::ExtendedFetch:
                case StmtFunction::ParamData:
                case StmtFunction::PutData:
                    return SequenceError();
                case StmtFunction::CloseCursor:
                    return CursorStateError();
                // Only the option is checked here. SQL_CLOSE passes even where no cursor is open,
                // and AfterFreeStmt then leaves the state as it is.
                case StmtFunction::FreeStmt:
                    return IsKnownFreeOption(in_facts.freeOption)
                               ? s_proceed
                               : Refusal(Support::DIAG_INVALID_ATTR_OPT_IDENT, "InvalidFreeStmtOptionIdent");
                default:
                    return s_proceed;
                }
            }

            StateRefusal AllocatedRefusal(StmtFunction in_function, StatementFacts const& in_facts)
            {
                // S1 has no prepared or executed query, so whatever needs one is a sequence error.
                // Preparing, direct execution and catalog functions pass through the default
                // branch, and SQLCloseCursor gets its cursor state error there.
                switch (in_function)
                {
                case StmtFunction::ColAttribute:
                case StmtFunction::DescribeCol:
                case StmtFunction::Execute:
                case StmtFunction::Fetch:
                case StmtFunction::FetchScroll:
                case StmtFunction::GetData:
                case StmtFunction::NumParams:
                case StmtFunction::NumResultCols:
                case StmtFunction::RowCount:
                case StmtFunction::SetPos:
                    return SequenceError();
                // The current row number exists only with a cursor on a row; the other attributes
                // can be read at any time in this state.
                case StmtFunction::GetStmtAttr:
                    return SQL_ATTR_ROW_NUMBER == in_facts.attribute ? CursorStateError() : s_proceed;
                default:
                    return CommonRefusal(in_function, in_facts);
                }
            }

            // Serves both prepared states: S2 for a statement without result columns, S3 for one
            // with them. They differ only for the two column description functions, so a wrong
            // choice between S2 and S3 shows up there.
            StateRefusal PreparedRefusal(StmtState in_state, StmtFunction in_function, StatementFacts const& in_facts)
            {
                switch (in_function)
                {
                case StmtFunction::Fetch:
                case StmtFunction::FetchScroll:
                case StmtFunction::GetData:
                case StmtFunction::RowCount:
                case StmtFunction::SetPos:
                    return SequenceError();
                case StmtFunction::DescribeParam:
                    return s_proceed;
                case StmtFunction::GetStmtAttr:
                    return SQL_ATTR_ROW_NUMBER == in_facts.attribute ? CursorStateError() : s_proceed;
                // Attributes that define the cursor are fixed once the statement is prepared. The
                // same attempt gets HY011 here but a cursor state error after execution.
                case StmtFunction::SetStmtAttr:
                    return in_facts.cursorDefiningAttribute ? Refusal(Support::DIAG_HY011, "AttrCantBeSetNow")
                                                            : s_proceed;
                case StmtFunction::EndTran:
                    return IsKnownTransType(in_facts.completionType) ? s_proceed : InternalRefusal("InvalidTransType");
                // The column count has an answer even without a result set, so it passes in S2.
                // For example, SQLColAttribute with SQL_DESC_COUNT proceeds in S2, while a request
                // for a column's name is refused as not a cursor specification.
                case StmtFunction::ColAttribute:
                    return (StmtState::S2 == in_state && SQL_DESC_COUNT != in_facts.field) ? NotCursorSpec()
                                                                                           : s_proceed;
                case StmtFunction::DescribeCol:
                    return StmtState::S2 == in_state ? NotCursorSpec() : s_proceed;
                default:
                    return CommonRefusal(in_function, in_facts);
                }
            }

            // S4 means executed with no open cursor, so fetching, positioning and naming a cursor
            // are cursor state errors. SQLRowCount is refused in S1 to S3 but passes here through
            // the default branch.
            StateRefusal ExecutedRefusal(StmtFunction in_function, StatementFacts const& in_facts)
            {
                switch (in_function)
                {
                case StmtFunction::ColAttribute:
                    return SQL_DESC_COUNT == in_facts.field ? s_proceed : NotCursorSpec();
                case StmtFunction::DescribeCol:
                case StmtFunction::ExtendedFetch:
                case StmtFunction::Fetch:
                case StmtFunction::FetchScroll:
                case StmtFunction::GetData:
                case StmtFunction::SetCursorName:
                case StmtFunction::SetPos:
                    return CursorStateError();
                case StmtFunction::GetStmtAttr:
                    return SQL_ATTR_ROW_NUMBER == in_facts.attribute ? CursorStateError() : s_proceed;
                case StmtFunction::SetStmtAttr:
                    return in_facts.cursorDefiningAttribute ? CursorStateError() : s_proceed;
                // S4 is also reached through SQLExecDirect, which leaves nothing to execute again.
                // Only a statement that came through SQLPrepare may be run once more.
                case StmtFunction::Execute:
                    return in_facts.preparedBySQLPrepare ? s_proceed : SequenceError();
                case StmtFunction::EndTran:
                    return IsKnownTransType(in_facts.completionType) ? s_proceed : InternalRefusal("InvalidTransType");
                default:
                    return CommonRefusal(in_function, in_facts);
                }
            }

            // Covers S5 (cursor open, nothing fetched), S6 (positioned by SQLFetch or
            // SQLFetchScroll) and S7 (positioned by SQLExtendedFetch). in_canGetData matters only
            // to SQLGetData and says whether the last fetch left a row to read.
            StateRefusal CursorRefusal(StmtState in_state, StmtFunction in_function, StatementFacts const& in_facts,
                                       bool in_canGetData)
            {
                switch (in_function)
                {
                case StmtFunction::CloseCursor:
                    return s_proceed;
                case StmtFunction::SetCursorName:
                    return CursorStateError();
                case StmtFunction::SetStmtAttr:
                    return in_facts.cursorDefiningAttribute ? CursorStateError() : s_proceed;
                case StmtFunction::EndTran:
                    return IsKnownTransType(in_facts.completionType) ? s_proceed : InternalRefusal("InvalidTransType");
                case StmtFunction::Execute:
                    // This test comes before the abandonment setting. A cursor opened by
                    // SQLExecDirect gives a sequence error on SQLExecute even when abandoning
                    // cursors is allowed, because there is no prepared statement to run.
                    if (!in_facts.preparedBySQLPrepare)
                    {
                        return SequenceError();
                    }
                    return in_facts.allowCursorAbandonment ? s_proceed : CursorStateError();
                // Each of these replaces the open cursor with a new query, which is accepted only
                // when the statement allows a cursor to be abandoned without closing it first.
                case StmtFunction::ExecDirect:
                case StmtFunction::Prepare:
                case StmtFunction::Catalog:
                    return in_facts.allowCursorAbandonment ? s_proceed : CursorStateError();
                case StmtFunction::ExtendedFetch:
                    // SQLExtendedFetch may not be mixed with the other fetch functions on one
                    // cursor. The first fetch from S5 fixes the kind: S6 then refuses this
                    // function, and S7 refuses SQLFetch and SQLFetchScroll.
                    return StmtState::S6 == in_state ? SequenceError() : s_proceed;
                case StmtFunction::Fetch:
                case StmtFunction::FetchScroll:
                    return StmtState::S7 == in_state ? SequenceError() : s_proceed;
                case StmtFunction::GetData:
                    // S5 has no current row yet. In S6 and S7 a fetch that returned SQL_NO_DATA or
                    // an error clears the flag, so reading a column is refused until a later fetch
                    // succeeds.
                    return (StmtState::S5 == in_state || !in_canGetData) ? CursorStateError() : s_proceed;
                case StmtFunction::GetStmtAttr:
                    return (StmtState::S5 == in_state && SQL_ATTR_ROW_NUMBER == in_facts.attribute) ? CursorStateError()
                                                                                                    : s_proceed;
                case StmtFunction::SetPos:
                    // Each path of this case ends in a refusal, so no SQLSetPos call gets past the
                    // gate in S5 to S7. Being on a valid row only selects which message is
                    // reported.
                    if (StmtState::S5 == in_state)
                    {
                        return CursorStateError();
                    }
                    if (!in_facts.forwardOnlyCursor)
                    {
                        return InternalRefusal("InvalidCursorType");
                    }
                    // A forward-only cursor can neither position nor change a row.
                    return in_facts.onValidRow ? Refusal(Support::DIAG_INVALID_CURSOR_POS, "InvalidForwardSetPosOper")
                                               : Refusal(Support::DIAG_INVALID_CURSOR_POS, "InvalidCursorPos");
                default:
                    return CommonRefusal(in_function, in_facts);
                }
            }

            // Works the other way round from the other tables: a function not listed is refused.
            // While parameter data is outstanding, even SQLFreeStmt and SQLEndTran are sequence
            // errors, and SQLCancel is the way to give the sequence up.
            StateRefusal NeedDataRefusal(StmtState in_state, StmtFunction in_function, StatementFacts const& in_facts)
            {
                switch (in_function)
                {
                case StmtFunction::Cancel:
                case StmtFunction::GetCursorName:
                    return s_proceed;
                // In S8 the application must first ask which parameter is wanted, so only
                // SQLParamData passes. In S9 it must supply a piece of data, so only SQLPutData
                // passes. In the remaining need-data state both are accepted.
                case StmtFunction::ParamData:
                    return StmtState::S9 == in_state ? SequenceError() : s_proceed;
                case StmtFunction::PutData:
                    return StmtState::S8 == in_state ? SequenceError() : s_proceed;
                // No attribute can be set here; the facts only choose the diagnostic. HY011 is
                // kept for a cursor-defining attribute on a statement that came through
                // SQLPrepare.
                case StmtFunction::SetStmtAttr:
                    return (in_facts.cursorDefiningAttribute && in_facts.preparedBySQLPrepare)
                               ? Refusal(Support::DIAG_HY011, "AttrCantBeSetNow")
                               : SequenceError();
                default:
                    return SequenceError();
                }
            }

            bool IsSuccess(SQLRETURN in_rc)
            {
                return SQL_SUCCESS == in_rc || SQL_SUCCESS_WITH_INFO == in_rc;
            }

            // The state an execution that produced a result leads to.
            StmtState ByResult(bool in_resultSet)
            {
                return in_resultSet ? StmtState::S5 : StmtState::S4;
            }

            // Turns a refusal into an exception and never returns. It must not be given s_proceed,
            // since it throws whatever it receives.
            [[noreturn]] void Raise(StateRefusal const& in_refusal)
            {
                if (in_refusal.internal)
                {
                    KDRAISE(ODBCInternalException, kadro_wstring(in_refusal.key));
                }
                KDRAISE(ErrorException, in_refusal.state, Support::ODBC_ERROR, kadro_wstring(in_refusal.key), -1, -1);
            }

            // Whether a failure of the work in this state is posted by the state (the query is gone).
            bool PostsFailure(StmtState in_state, StmtFunction in_function)
            {
                // False means WorkFailed rethrows and the state stays as it was. True means the
                // failure becomes a diagnostic with SQL_ERROR, and the machine moves to a state
                // that no longer relies on the lost query.
                switch (in_function)
                {
                case StmtFunction::Prepare:
                    // A failed preparation has dropped the prepared query: no state after S1 may be
                    // left without one.
                    return StmtState::S1 != in_state;
                case StmtFunction::ExecDirect:
                case StmtFunction::Catalog:
                    return StmtState::S1 != in_state;
                // Running again from a cursor state gives up the old cursor, so a failure there
                // has to change the state. From S2, S3 or S4 the exception is passed on and the
                // statement stays where it was.
                case StmtFunction::Execute:
                    return IsCursorState(in_state);
                case StmtFunction::ParamData:
                case StmtFunction::PutData:
                    return IsNeedDataState(in_state);
                default:
                    return false;
                }
            }
        }

        char const* StmtFunctionName(StmtFunction in_function)
        {
            size_t index = static_cast<size_t>(in_function);
            // The bound check also covers Count itself, so a value outside the table gives a fixed
            // text instead of a read past its end.
            return index < static_cast<size_t>(StmtFunction::Count) ? s_functionNames[index] : "unknown";
        }

        // The gate must be asked before the work starts, as the After methods assume that the call
        // was admitted in the state they are given. States without a case of their own are treated
        // as need-data states.
        StateRefusal CheckFunctionInState(StmtState in_state, StmtFunction in_function, StatementFacts const& in_facts,
                                          bool in_canGetData)
        {
            switch (in_state)
            {
            case StmtState::S1:
                return AllocatedRefusal(in_function, in_facts);
            case StmtState::S2:
            case StmtState::S3:
                return PreparedRefusal(in_state, in_function, in_facts);
            case StmtState::S4:
                return ExecutedRefusal(in_function, in_facts);
            case StmtState::S5:
            case StmtState::S6:
            case StmtState::S7:
                return CursorRefusal(in_state, in_function, in_facts, in_canGetData);
            default:
                return NeedDataRefusal(in_state, in_function, in_facts);
            }
        }

        // The first state is set without telling the listener, which hears only of later changes.
        // The initial source has no effect until a need-data state is entered, and AfterExecDirect
        // and AfterExecute set the real one as they enter S8.
        StatementStateMachine::StatementStateMachine(Support::IWarningListener& in_diagnostics,
                                                     IStateChangeListener* in_listener) :
            m_diagnostics(in_diagnostics),
            m_listener(in_listener), m_state(StmtState::S1), m_source(NEED_DATA_FROM_EXEC_DIRECT), m_canGetData(true)
        {
        }

        // Skips the gate and the transition rules but not the notifications: a forced move in or
        // out of a cursor or need-data state is reported like an ordinary one.
        void StatementStateMachine::ForceState(StmtState in_state, NeedDataSource in_source)
        {
            Install(in_state, in_source);
        }

        // The state and source are stored before any callback, so a listener that asks the machine
        // for its state already sees the new one.
        void StatementStateMachine::Install(StmtState in_next, NeedDataSource in_source)
        {
            StmtState previous = m_state;
            m_state = in_next;
            m_source = in_source;
            // Staying in the same state tells the listener nothing and keeps the SQLGetData flag,
            // but the source has been updated by then.
            if (previous == in_next)
            {
                return;
            }
            // A new state object: a cursor state starts able to read data.
            m_canGetData = true;
            if (nullptr == m_listener)
            {
                return;
            }
            // What is left is reported before what is entered. A move from a cursor state to a
            // need-data state gives OnCursorClosed and then OnNeedDataEntered; the way back gives
            // OnNeedDataLeft and then OnCursorOpened.
            if (IsCursorState(previous) && !IsCursorState(in_next))
            {
                m_listener->OnCursorClosed();
            }
            if (IsNeedDataState(previous) && !IsNeedDataState(in_next))
            {
                m_listener->OnNeedDataLeft();
            }
            if (!IsNeedDataState(previous) && IsNeedDataState(in_next))
            {
                m_listener->OnNeedDataEntered();
            }
            if (!IsCursorState(previous) && IsCursorState(in_next))
            {
                m_listener->OnCursorOpened();
            }
        }

        // Gives the state from before the data-at-execution sequence, judged by the source stored
        // on entry. That is why transitions within the sequence must hand m_source on unchanged.
        // Direct execution returns to S1 as it has no prepared statement to fall back on.
        StmtState StatementStateMachine::LeaveNeedDataState(StatementFacts const& in_facts) const
        {
            switch (m_source)
            {
            case NEED_DATA_FROM_EXEC_DIRECT:
                return StmtState::S1;
            case NEED_DATA_FROM_EXECUTE:
                // S2 or S3 is worked out again from the current metadata, by the same rule as in
                // AfterPrepare, because the source does not record which of the two the execution
                // started from.
                return in_facts.prepareMetadata ? StmtState::S3 : StmtState::S2;
            case NEED_DATA_FROM_EXTENDED_FETCH_CURSOR:
                return StmtState::S7;
            case NEED_DATA_FROM_OPEN_CURSOR:
                return StmtState::S5;
            case NEED_DATA_FROM_FETCHED_CURSOR:
                return StmtState::S6;
            }
            KD_ABORT("Invalid need data source %d", static_cast<int>(m_source));
        }

        // The move takes place even when posting fails. Otherwise an exception from the
        // diagnostics would leave the statement in a state whose query is already gone.
        SQLRETURN StatementStateMachine::PostAndMove(ErrorException& in_error, StmtState in_next)
        {
            try
            {
                m_diagnostics.PostError(in_error);
            }
            catch (...)
            {
                KD_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
            }
            Install(in_next, m_source);
            return SQL_ERROR;
        }

        void StatementStateMachine::Refuse(StateRefusal const& in_refusal)
        {
            Raise(in_refusal);
        }

        // Must be called from inside a catch handler, because both the bare throw and
        // PostCurrentFailure need an exception in flight. For example, a catalog function failing
        // in S5 is posted and leads to S1, while the same failure in S1 is rethrown with the state
        // unchanged.
        SQLRETURN StatementStateMachine::WorkFailed(StmtState in_from, StmtFunction in_function,
                                                    StatementFacts const& in_facts)
        {
            if (!PostsFailure(in_from, in_function))
            {
                throw;
            }
            // The need-data error tail leaves the sequence; everything else returns to S1.
            return PostCurrentFailure(IsNeedDataState(in_from) ? LeaveNeedDataState(in_facts) : StmtState::S1);
        }

        SQLRETURN StatementStateMachine::PostCurrentFailure(StmtState in_next)
        {
            // Called from a handler: rethrowing names the exception the work left.
            try
            {
                throw;
            }
            catch (ErrorException& error)
            {
                return PostAndMove(error, in_next);
            }
            catch (std::bad_alloc const&)
            {
                // std::bad_alloc derives from std::exception, so its handler has to come before
                // the general one to keep the memory error its own state, HY001.
                ErrorException error(Support::DIAG_HY001, Support::ODBC_ERROR, kadro_wstring("MemAllocErr"), -1, -1);
                return PostAndMove(error, in_next);
            }
            catch (std::exception const& e)
            {
                // Foreign exceptions have no diagnostic state of their own. They become a general
                // error that carries the exception's text as the message parameter.
                ErrorException error(Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR, kadro_wstring("GenErr1"),
                                     std::vector<kadro_wstring>(1, kadro_wstring(e.what())), -1, -1);
                return PostAndMove(error, in_next);
            }
            catch (...)
            {
                ErrorException error(Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR, kadro_wstring("GenErr1"),
                                     std::vector<kadro_wstring>(1, kadro_wstring("Unknown exception")), -1, -1);
                return PostAndMove(error, in_next);
            }
        }

        SQLRETURN StatementStateMachine::AfterPrepare(WorkResult const& in_result)
        {
            // From every state the new query decides: a cursor over the old one is gone.
            Install(in_result.prepareMetadata ? StmtState::S3 : StmtState::S2, m_source);
            return SQL_SUCCESS;
        }

        SQLRETURN StatementStateMachine::AfterExecDirect(StmtState in_from, WorkResult const& in_result)
        {
            SQLRETURN const rc = in_result.returnCode;
            if (SQL_NEED_DATA == rc)
            {
                // Recording the source here lets a cancelled or failed sequence return to S1
                // later, instead of to a prepared state.
                Install(StmtState::S8, NEED_DATA_FROM_EXEC_DIRECT);
                return rc;
            }
            // Direct execution has replaced any earlier query, so an error leads to S1 from every
            // other state, even when the statement had been prepared before.
            if (SQL_ERROR == rc)
            {
                if (StmtState::S1 != in_from)
                {
                    Install(StmtState::S1, m_source);
                }
                return rc;
            }
            // SQL_NO_DATA counts as a completed execution, such as an update that matched no rows,
            // and goes on to the choice between S4 and S5. Any other code, SQL_STILL_EXECUTING for
            // example, is not expected here.
            if (!IsSuccess(rc) && SQL_NO_DATA != rc)
            {
                KD_ABORT("Unexpected return value %d", static_cast<int>(rc));
            }
            Install(ByResult(in_result.resultSet), m_source);
            return rc;
        }

        SQLRETURN StatementStateMachine::AfterExecute(StmtState in_from, StatementFacts const& in_facts,
                                                      WorkResult const& in_result)
        {
            SQLRETURN const rc = in_result.returnCode;
            if (SQL_NEED_DATA == rc)
            {
                Install(StmtState::S8, NEED_DATA_FROM_EXECUTE);
                return rc;
            }
            if (!IsSuccess(rc) && SQL_NO_DATA != rc && SQL_ERROR != rc)
            {
                KD_ABORT("Unexpected result %d", static_cast<int>(rc));
            }
            if (SQL_ERROR == rc)
            {
                // Only a cursor state is given up on an error, matching PostsFailure for thrown
                // failures. From S2 or S3 the prepared statement stays, so the application can
                // correct its parameters and execute again.
                if (IsCursorState(in_from))
                {
                    Install(StmtState::S1, m_source);
                }
                return rc;
            }
            if (StmtState::S4 == in_from)
            {
                return rc;
            }
            // Checked before the choice by starting state, so an execution that affected no rows
            // never opens a cursor, not even from S3.
            if (SQL_NO_DATA == rc)
            {
                Install(StmtState::S4, m_source);
            }
            else if (StmtState::S2 == in_from)
            {
                // From S2 a cursor opens only when the statement follows the actual result and
                // there is one. With executeFollowsResult false, a result set reported from S2
                // still leads to S4.
                Install((in_facts.executeFollowsResult && in_result.resultSet) ? StmtState::S5 : StmtState::S4,
                        m_source);
            }
            else if (StmtState::S3 == in_from)
            {
                // The mirror image of S2: the prepared metadata promised columns, so S5 is taken
                // for granted unless the statement follows the actual result. With
                // executeFollowsResult true and no result set, S3 leads to S4.
                Install(in_facts.executeFollowsResult ? ByResult(in_result.resultSet) : StmtState::S5, m_source);
            }
            else
            {
                Install(ByResult(in_result.resultSet), m_source);
            }
            return rc;
        }

        SQLRETURN StatementStateMachine::AfterFetch(StmtState in_from, StmtFunction in_function, SQLRETURN in_rc)
        {
            if (!IsSuccess(in_rc) && SQL_NO_DATA != in_rc && SQL_ERROR != in_rc)
            {
                KD_ABORT("Unexpected fetch result %d", static_cast<int>(in_rc));
            }
            if (StmtState::S5 == in_from)
            {
                // The first fetch fixes which family of fetch functions this cursor accepts from
                // now on, as the gate treats S6 and S7 differently.
                Install(StmtFunction::ExtendedFetch == in_function ? StmtState::S7 : StmtState::S6, m_source);
            }
            else
            {
                // The state stays the same and only the right to read columns changes. A SQLFetch
                // in S6 that returns SQL_NO_DATA clears the flag; a later one that returns
                // SQL_SUCCESS sets it again.
                m_canGetData = IsSuccess(in_rc);
            }
            return in_rc;
        }

        SQLRETURN StatementStateMachine::AfterMoreResults(StmtState in_from, StatementFacts const& in_facts,
                                                          WorkResult const& in_result)
        {
            // A further result decides the state by its kind: a result set opens a cursor in S5, a
            // row count leads to S4. Only when none is left does the way the statement was
            // prepared matter.
            switch (in_result.nextResult)
            {
            case NextResult::RESULT_SET:
                Install(StmtState::S5, m_source);
                return in_result.returnCode;
            case NextResult::ROW_COUNT:
                Install(StmtState::S4, m_source);
                return in_result.returnCode;
            case NextResult::NONE:
                break;
            }
            if (in_facts.preparedBySQLPrepare)
            {
                // With the results used up, a prepared statement can be executed again: from S4 it
                // goes back to S2, from a cursor state to S3. The caller gets SQL_NO_DATA whatever
                // code the work returned.
                Install(StmtState::S4 == in_from ? StmtState::S2 : StmtState::S3, m_source);
            }
            else
            {
                Install(StmtState::S1, m_source);
            }
            return SQL_NO_DATA;
        }

        SQLRETURN StatementStateMachine::AfterFreeStmt(StmtState in_from, StatementFacts const& in_facts,
                                                       SQLRETURN in_rc)
        {
            // Unbinding columns and resetting parameters do not touch the cursor, so only
            // SQL_CLOSE can change the state.
            if (SQL_CLOSE != in_facts.freeOption)
            {
                return in_rc;
            }
            if (StmtState::S4 == in_from)
            {
                Install(in_facts.preparedBySQLPrepare ? StmtState::S2 : StmtState::S1, m_source);
            }
            else if (IsCursorState(in_from))
            {
                Install(in_facts.preparedBySQLPrepare ? StmtState::S3 : StmtState::S1, m_source);
            }
            return in_rc;
        }

        SQLRETURN StatementStateMachine::AfterCancel(StmtState in_from, StatementFacts const& in_facts, SQLRETURN in_rc)
        {
            // The cancel was aimed at a function still running on this statement, and that
            // function's own outcome decides the state.
            if (in_facts.functionRunning)
            {
                return in_rc;
            }
            // Under ODBC 2 rules, cancelling with an open cursor closes it, and the application is
            // told so by a warning and SQL_SUCCESS_WITH_INFO. For other applications the cursor
            // stays open and the state does not change.
            if (IsCursorState(in_from) && in_facts.odbc2Application)
            {
                m_diagnostics.PostWarning(Support::DIAG_01S05, Support::ODBC_ERROR,
                                          kadro_wstring("CancelTreatedAsCloseWarn"), -1, -1);
                Install(in_facts.preparedBySQLPrepare ? StmtState::S3 : StmtState::S1, m_source);
                return SQL_SUCCESS_WITH_INFO;
            }
            if (IsNeedDataState(in_from))
            {
                Install(LeaveNeedDataState(in_facts), m_source);
            }
            return in_rc;
        }

        SQLRETURN StatementStateMachine::AfterEndTran(StmtState in_from, StatementFacts const& in_facts)
        {
            if (StmtState::S1 == in_from)
            {
                return SQL_SUCCESS;
            }
            // Deleting cursors also drops the prepared statement, so every state leads to S1 and
            // the application has to prepare again.
            if (SQL_CB_DELETE == in_facts.cursorBehavior)
            {
                Install(StmtState::S1, m_source);
                return SQL_SUCCESS;
            }
            // Any behavior other than delete or close preserves the cursors, so the state is left
            // alone.
            if (SQL_CB_CLOSE != in_facts.cursorBehavior)
            {
                return SQL_SUCCESS;
            }
            // With SQL_CB_CLOSE, S2 and S3 stay as they are because they hold no cursor. The flag
            // selects S4 as the resting place: S4 stays, and an open cursor moves there instead of
            // to S3 or S1.
            if (StmtState::S4 == in_from && !in_facts.endTranFlag)
            {
                Install(in_facts.preparedBySQLPrepare ? StmtState::S2 : StmtState::S1, m_source);
            }
            else if (IsCursorState(in_from))
            {
                if (in_facts.endTranFlag)
                {
                    Install(StmtState::S4, m_source);
                }
                else
                {
                    Install(in_facts.preparedBySQLPrepare ? StmtState::S3 : StmtState::S1, m_source);
                }
            }
            return SQL_SUCCESS;
        }

        SQLRETURN StatementStateMachine::AfterParamData(StmtState in_from, StatementFacts const& in_facts,
                                                        WorkResult const& in_result)
        {
            // The first SQLParamData, made in S8, only names the first parameter, so it leads to
            // S9 whatever the work reports. Later calls return to S9 as long as another parameter
            // still needs data.
            if (StmtState::S8 == in_from || in_result.moreDataNeeded)
            {
                Install(StmtState::S9, m_source);
                return SQL_NEED_DATA;
            }
            // The data is complete: the execution has run. Only an execution that succeeded
            // leaves the sequence by its result; a cursor's data returns to the cursor.
            bool const execution = NEED_DATA_FROM_EXEC_DIRECT == m_source || NEED_DATA_FROM_EXECUTE == m_source;
            // For example, a sequence begun by SQLExecute that succeeds with a result set ends in
            // S5. If it fails, LeaveNeedDataState gives S3 or S2 by the metadata. A sequence begun
            // on a fetched cursor returns to S6 either way.
            if (execution && SQL_ERROR != in_result.returnCode)
            {
                Install(ByResult(in_result.resultSet), m_source);
            }
            else
            {
                Install(LeaveNeedDataState(in_facts), m_source);
            }
            return in_result.returnCode;
        }
    }
}
