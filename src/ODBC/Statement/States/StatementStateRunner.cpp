// Every statement function through the state machine: the gate, the work on the query manager and
// the descriptors, the transition, and what entering the new state asks of the statement.

#include "Statement/States/StatementStateRunner.h"

#include "Attributes/AttributeNumber.h"

#include "Attributes/Attributes.h"
#include "Attributes/StatementAttributes.h"
#include "Connection/Connection.h"
#include "DAZ/DAZConnPropertyKey.h"
#include "DAZ/DAZDriverPropertyKey.h"
#include "DAZ/IColumns.h"
#include "DAZ/IConnection.h"
#include "DAZ/IResult.h"
#include "DAZ/IStatement.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Descriptor/ImplRowDescriptor.h"
#include "Driver/HandleFrame.h"
#include "Exceptions/ODBCInternalException.h"
#include "QueryExecution/Execution/QueryManager.h"
#include "Support/AttributeData.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Tools/KadroTrace.h"

namespace Kadro
{
    namespace ODBC
    {
        using Support::kadro_wstring;

        namespace
        {
            // A null pointer and a column count of zero both mean no result set. SQLPrepareW,
            // Facts and OnPrepareDescribed use this answer to tell S3 (columns to come) from S2
            // (none).
            bool AnnouncesColumns(DAZ::IColumns const* in_columns)
            {
                return (nullptr != in_columns) && (in_columns->GetColumnCount() > 0);
            }

            // WriteEntryLine indexes this table with the state's numeric value minus one, so S5
            // reads entry 4, "StatementState5". The order must follow the enumerators, and a new
            // state needs its own entry or the read runs past the end.
            char const* const s_stateClassNames[] = {
                "StatementState1", "StatementState2", "StatementState3", "StatementState4", "StatementState5",
                "StatementState6", "StatementState7", "StatementState8", "StatementState9", "StatementState10"};

            // Wraps a bare return code for work that has nothing more to tell the transition. The
            // other fields keep their defaults; SQLExecDirectW and SQLExecute fill in resultSet on
            // the returned object afterwards.
            WorkResult Done(SQLRETURN in_code = SQL_SUCCESS)
            {
                WorkResult result;
                result.returnCode = in_code;
                return result;
            }
        }

        // The machine is handed this object while it is still being constructed, so the machine's
        // constructor must not call back into it.
        StatementStateRunner::StatementStateRunner(Statement* in_statement) :
            StatementState(in_statement), m_machine(in_statement->GetDiagManager(), this), m_hasCursor(false),
            m_needData(false)
        {
        }

        StatementStateRunner::~StatementStateRunner() {}

        // Counterpart of OnCursorClosed; the two must stay paired, because the connection is told
        // of both ends of a cursor's life. A cancel remembered from an earlier cursor is dropped
        // here so that it cannot count against the new one.
        void StatementStateRunner::OnCursorOpened()
        {
            // The flag changes before the connection is notified, so code reached through the
            // notification already reads the new value. OnCursorClosed, OnNeedDataEntered and
            // OnNeedDataLeft keep the same order.
            m_hasCursor.store(true);
            m_statement->ForgetCursorCancel();
            m_statement->GetParentConnection()->NotifyCursorOpened();
        }

        // Mirrors OnCursorOpened step by step. The cancel mark is dropped at this end too, as the
        // cursor it concerned no longer exists.
        void StatementStateRunner::OnCursorClosed()
        {
            m_hasCursor.store(false);
            m_statement->ForgetCursorCancel();
            m_statement->GetParentConnection()->NotifyCursorClosed();
        }

        // Counterpart of OnNeedDataLeft. The connection hears of each entry and each exit, so an
        // entry without its exit would leave it believing that a child statement still waits for
        // data.
        void StatementStateRunner::OnNeedDataEntered()
        {
            m_needData.store(true);
            m_statement->GetParentConnection()->OnChildStatementEnteringNeedData();
        }

        void StatementStateRunner::OnNeedDataLeft()
        {
            m_needData.store(false);
            m_statement->GetParentConnection()->OnChildStatementExitingNeedData();
        }

        // Collects what the gate and the transition may ask about the statement, for the functions
        // that go through Run. Facts that cost a call into the query manager or the data store are
        // fetched only in the states and for the functions named below; elsewhere they keep their
        // defaults. The result is a copy, to which callers add their own facts, such as the free
        // option or the completion type.
        __attribute__((always_inline)) inline StatementFacts StatementStateRunner::Facts(StmtFunction in_function) const
        {
            StatementFacts facts;
            StmtState const state = m_machine.GetState();
            facts.preparedBySQLPrepare = m_statement->GetPreparedBySQLPrepare();
            QueryManager* manager = m_statement->GetQueryManager();
            // While data at execution is outstanding, the current state no longer shows whether
            // the statement was prepared in S2 or S3, so that is worked out again from the prepare
            // metadata. For a prepared SELECT waiting in S8 the fact becomes true; for a prepared
            // INSERT without result columns it stays false.
            if (ODBC::IsNeedDataState(state) && facts.preparedBySQLPrepare && (nullptr != manager))
            {
                // A text still to be described stays provisionally in S3 (SettlePreparedState).
                facts.prepareMetadata =
                    manager->IsDescriptionAwaited() || AnnouncesColumns(manager->GetPrepareMetadata());
            }
            // These four functions start new work on the statement, so only for them does it
            // matter whether an open cursor may be dropped. The restriction also spares fetches
            // and the like a property lookup on every call.
            if (IsCursorState(state) &&
                ((StmtFunction::ExecDirect == in_function) || (StmtFunction::Execute == in_function) ||
                 (StmtFunction::Prepare == in_function) || (StmtFunction::Catalog == in_function)))
            {
                // Only the exact value 1 allows abandonment; any other number leaves the cursor
                // protected.
                facts.allowCursorAbandonment =
                    1 == AttributeNumber(m_statement->GetParentConnection()->GetDAZConnection()->GetProperty(
                             DAZ::DAZ_CONN_ALLOW_CURSOR_ABANDONMENT));
            }
            // executeFollowsResult: SQLExecute's work reads it once the result is known.
            return facts;
        }

        // The light version of Facts for calls that go through Admit. It touches neither the query
        // manager nor the data store connection; callers add the attribute, field or option the
        // gate has to look at.
        inline StatementFacts StatementStateRunner::GateFacts() const
        {
            StatementFacts facts;
            facts.preparedBySQLPrepare = m_statement->GetPreparedBySQLPrepare();
            return facts;
        }

        // Kept out of line so that the formatting and logging code is not copied into each caller
        // of the inlined Run. EntryLine decides whether it is worth calling.
        __attribute__((noinline)) void StatementStateRunner::WriteEntryLine(StmtState in_state,
                                                                            StmtFunction in_function) const
        {
            KD_TRACE(4, "Entering function");
            // The statement's own log, read without a virtual call.
            Support::ILogger* log = m_statement->Statement::GetLog();
            // The level is tested again because EntryLine also comes here when only the trace mode
            // is on, and then the log may not want this line.
            if (HandleFrame::IsLogging(log, Support::LOG_TRACE))
            {
                log->LogFunctionEntrance("Kadro::ODBC", s_stateClassNames[static_cast<int>(in_state) - 1],
                                         StmtFunctionName(in_function));
            }
        }

        // The cheap test made on each call: with tracing off and the log below trace level,
        // nothing else is done. Either of the two being on is enough to go to WriteEntryLine.
        inline void StatementStateRunner::EntryLine(StmtState in_state, StmtFunction in_function) const
        {
            if (kadro_trace_mode || HandleFrame::IsLogging(m_statement->Statement::GetLog(), Support::LOG_TRACE))
            {
                WriteEntryLine(in_state, in_function);
            }
        }

        // The gate for functions that leave the state alone; the caller does its work right after
        // it returns. Nothing is returned to the caller, so a refusal can stop that work only by
        // an exception.
        inline void StatementStateRunner::Admit(StmtFunction in_function, StatementFacts const& in_facts) const
        {
            // A function that may change the state has to go through Run, or its transition would
            // be skipped without notice.
            KD_ASSERT(StatementStateMachine::ChangesNoState(in_function));
            EntryLine(m_machine.GetState(), in_function);
            m_machine.Admit(in_function, in_facts);
        }

        // Carries a function through gate, work and transition in the machine, then does what the
        // newly entered state requires. An exception from the machine skips those last steps. The
        // facts travel by reference and must not be copied on the way: SQLExecute's work still
        // fills in a fact while the machine is running.
        __attribute__((always_inline)) inline SQLRETURN
        StatementStateRunner::Run(StmtFunction in_function, StatementFacts const& in_facts,
                                  StatementStateMachine::WorkRef in_work)
        {
            StmtState const before = m_machine.GetState();
            EntryLine(before, in_function);
            SQLRETURN const rc = m_machine.Run(in_function, in_facts, in_work);
            StmtState const after = m_machine.GetState();
            // Only a real change of state touches the prepared flag and the query manager. A
            // re-execution that starts and ends in the same state leaves both as they are.
            if (after != before)
            {
                if (StmtState::S1 == after)
                {
                    // Nothing is prepared in S1: whatever query is left goes, with its data engine.
                    m_statement->SetPreparedBySQLPrepare(false);
                    // Query manager pointers taken before this call must not be used after it.
                    // Code that can run in S1 therefore tests the manager for null or goes through
                    // GetQueryManagerOrThrow.
                    m_statement->ReplaceQueryManager(nullptr);
                }
                else if ((StmtState::S2 == after) || (StmtState::S3 == after))
                {
                    // Reached after a prepare, and also when a prepared statement falls back from
                    // a cursor state, for example S5 to S3 on closing the cursor; setting the flag
                    // again then changes nothing.
                    m_statement->SetPreparedBySQLPrepare(true);
                }
            }
            // This stands outside the test for a changed state on purpose: a call that begins in
            // S5 and ends in S5 with a new result, as SQLMoreResults can, needs a cursor just as
            // much as one arriving from S3.
            if (StmtState::S5 == after)
            {
                // A new result set gets its cursor when the cursor state is entered.
                QueryManager* manager = m_statement->GetQueryManager();
                // A manager that already has a cursor is left alone, since initializing it again
                // would disturb the one in use.
                if ((nullptr != manager) && !manager->HasCursor())
                {
                    DAZ::IResult* const current = manager->GetCurrentResult();
                    if (nullptr != current)
                    {
                        // The cursor can be set up only from a current result; with none, the
                        // state stands without a cursor being made here.
                        manager->InitializeCursor(current);
                    }
                }
            }
            return rc;
        }

        // The work shared by SQLCloseCursor, SQLFreeStmt with SQL_CLOSE, and SQLCancel for an ODBC
        // 2 application. It changes no state itself: it runs inside the work passed to Run, and
        // the transition follows from there. A missing query manager or attribute set is passed
        // over.
        void StatementStateRunner::CloseCursorWork()
        {
            QueryManager* manager = m_statement->GetQueryManager();
            if (nullptr != manager)
            {
                // The cursor goes before the results are given up, because it reads from the
                // current result.
                manager->CloseCursor();
                manager->NotifyDoneWithResults();
            }
            if (nullptr != m_statement->GetAttributes())
            {
                // Attribute values changed for the lifetime of the cursor go back to the saved
                // ones once it is closed.
                m_statement->GetAttributes()->RevertToSavedSettings();
            }
        }

        // Ends an execution that was waiting for parameter data after SQLParamData or SQLPutData
        // failed. It lets no exception out: it runs in catch blocks that rethrow afterwards, and
        // after a completion that has already posted its errors, and a second failure must not
        // take the place of the first.
        void StatementStateRunner::CancelNeedDataExecution()
        {
            try
            {
                QueryManager* manager = m_statement->GetQueryManager();
                if (nullptr != manager)
                {
                    QueryExecutor* executor = manager->GetQueryExecutor();
                    if (nullptr != executor)
                    {
                        executor->CancelExecute(false);
                    }
                }
            }
            catch (...)
            {
                KD_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
            }
        }

        // True while the statement stands in S2 or S3 but the server has not yet described its
        // text, so that the choice between the two is still a guess. Without a query manager
        // nothing can be awaited and the answer is false.
        bool StatementStateRunner::IsPreparedStateProvisional() const
        {
            StmtState const state = m_machine.GetState();
            QueryManager const* const manager = m_statement->GetQueryManager();
            return ((StmtState::S2 == state) || (StmtState::S3 == state)) && (nullptr != manager) &&
                   manager->IsDescriptionAwaited();
        }

        // Turns a provisional S2 or S3 into the real one. Callers whose gate depends on the
        // difference run it before they read the state or call Admit; in other states, or once the
        // description is there, it does nothing.
        void StatementStateRunner::SettlePreparedState()
        {
            if (IsPreparedStateProvisional())
            {
                // Asks the server for the description (OnPrepareDescribed); its refusal is the call's.
                m_statement->GetQueryManager()->Describe();
            }
        }

        // Receives the description that Describe asked for and corrects the state outside Run.
        // Null or empty columns give S2, others S3. No entry step is needed, since S2 and S3 both
        // mean prepared and the flag is already set.
        void StatementStateRunner::OnPrepareDescribed(DAZ::IColumns const* in_columns)
        {
            // An executed statement's later states follow its results, which agree with the
            // description of its one statement: only S2 or S3 can be provisional.
            StmtState const state = m_machine.GetState();
            if ((StmtState::S2 == state) || (StmtState::S3 == state))
            {
                // The source of needed data is passed back unchanged, so that forcing the state
                // alters nothing else. An INSERT placed in S3 while its description was awaited
                // moves to S2 here.
                m_machine.ForceState(AnnouncesColumns(in_columns) ? StmtState::S3 : StmtState::S2,
                                     m_machine.GetNeedDataSource());
            }
        }

        // Fetches a rowset for both SQLFetch and SQLFetchScroll; SQLFetch is the case
        // SQL_FETCH_NEXT with offset 0. The rowset size comes from the ARD header, and the places
        // for row status and row count come from the IRD header, unlike in DoExtendedFetch.
        SQLRETURN StatementStateRunner::DoFetchScroll(SQLSMALLINT in_orientation, SQLLEN in_offset)
        {
            QueryManager& manager = GetQueryManagerOrThrow();
            AppDescriptor* ard = m_statement->GetARD();
            ImplRowDescriptor* ird = m_statement->GetIRD();
            // The ARD stays locked for the whole fetch: a shared descriptor must not change while rows
            // are written into its buffers. (The implicit one and the IRD are the statement's own
            // lock, which the frame holds.)
            StatementDescriptorLock guard(*ard, *m_statement);
            // The headers are read as they stand, under the locks held here.
            SQLULEN arraySize = ard->GetHeader().GetArraySize();
            // An ARD given an array of no rows through SQLSetDescField fetches one, as SQLExtendedFetch does.
            if (0 == arraySize)
            {
                // A size of 0 becomes 1, so the call still moves the cursor by one row; a size of
                // 10 is passed on as it is.
                arraySize = 1;
            }
            SQLUSMALLINT* rowStatus = nullptr;
            uint64_t* rowsProcessed = nullptr;
            {
                // The inner block holds the IRD lock just long enough to copy two pointers. The
                // application may have set neither, so both can be null and are handed on that
                // way.
                StatementDescriptorLock irdGuard(*ird, *m_statement);
                rowStatus = reinterpret_cast<SQLUSMALLINT*>(ird->GetHeader().GetArrayStatusPtr());
                rowsProcessed = ird->GetHeader().GetRowsProcessedPtr();
            }
            return manager.FetchRowset(in_orientation, in_offset, arraySize, rowStatus, rowsProcessed);
        }

        // The SQLExtendedFetch form of the fetch: its rowset size is the statement attribute
        // SQL_ROWSET_SIZE rather than the ARD's array size, and row count and status go to the
        // caller's arguments rather than through the IRD. The ARD is locked for the whole fetch,
        // as in DoFetchScroll.
        SQLRETURN StatementStateRunner::DoExtendedFetch(SQLUSMALLINT in_orientation, SQLLEN in_offset,
                                                        SQLULEN* out_rowCount, SQLUSMALLINT* out_rowStatus)
        {
            QueryManager& manager = GetQueryManagerOrThrow();
            uint64_t const rowsetSize = ReadStatementAttribute(SQL_ROWSET_SIZE);
            AppDescriptor* ard = m_statement->GetARD();
            StatementDescriptorLock guard(*ard, *m_statement);
            // Starts at 0, so a fetch that finds no rows reports 0. The count is copied out
            // whatever code the fetch returns, but not when it throws.
            uint64_t fetched = 0;
            // A rowset size of 0 is raised to 1, the same rule DoFetchScroll applies to the array
            // size.
            SQLRETURN const rc = manager.FetchRowset(static_cast<int16_t>(in_orientation), in_offset,
                                                     (0 == rowsetSize) ? 1 : rowsetSize, out_rowStatus, &fetched);
            if (nullptr != out_rowCount)
            {
                *out_rowCount = fetched;
            }
            return rc;
        }

        // The gate comes first, so a refused call leaves the existing bindings untouched. The
        // other functions built on Admit follow the same order: gate, then the work of the base
        // class or a Do helper.
        void StatementStateRunner::SQLBindCol(SQLUSMALLINT in_column, SQLSMALLINT in_cType, SQLPOINTER in_target,
                                              SQLLEN in_bufferLength, SQLLEN* in_strLenOrInd)
        {
            Admit(StmtFunction::BindCol, GateFacts());
            StatementState::SQLBindCol(in_column, in_cType, in_target, in_bufferLength, in_strLenOrInd);
        }

        // Binding a parameter is gated by the state but does not move it, so no result is handed
        // back and a failure leaves as an exception.
        void StatementStateRunner::SQLBindParameter(SQLUSMALLINT in_parameter, SQLSMALLINT in_ioType,
                                                    SQLSMALLINT in_cType, SQLSMALLINT in_sqlType, SQLULEN in_columnSize,
                                                    SQLSMALLINT in_decimalDigits, SQLPOINTER in_value,
                                                    SQLLEN in_bufferLength, SQLLEN* in_strLenOrInd)
        {
            Admit(StmtFunction::BindParameter, GateFacts());
            StatementState::SQLBindParameter(in_parameter, in_ioType, in_cType, in_sqlType, in_columnSize,
                                             in_decimalDigits, in_value, in_bufferLength, in_strLenOrInd);
        }

        // Cancels in one of two ways. If another thread is inside a function of this statement,
        // the base class passes the cancel on and this object's state is left alone. Otherwise the
        // call is an ordinary function with a transition, and null is returned.
        StatementState* StatementStateRunner::SQLCancel()
        {
            if (m_statement->CancelFoundFunctionRunning())
            {
                // Another thread runs a function of the statement: only the data store hears of it;
                // the state belongs to that function.
                return StatementState::SQLCancel();
            }
            StatementFacts facts = Facts(StmtFunction::Cancel);
            // The case of a running function has returned above, so from here on the statement is
            // known to be idle.
            facts.functionRunning = false;
            // ODBC 2 applications expect SQLCancel on an idle statement to close its cursor, as
            // SQLFreeStmt with SQL_CLOSE does; ODBC 3 applications do not.
            facts.odbc2Application = (SQL_OV_ODBC2 == m_statement->GetApplicationODBCVersion());
            StmtState const state = m_machine.GetState();
            Run(StmtFunction::Cancel, facts,
                [&]()
                {
                    // The state was read before Run, so the choice follows the state the call
                    // found. In S8 to S10 the pending execution is cancelled; in S5 with an ODBC 2
                    // application the cursor is closed; in S5 with an ODBC 3 application, or in S1
                    // to S4, there is nothing to do.
                    if (ODBC::IsNeedDataState(state))
                    {
                        QueryManager* manager = m_statement->GetQueryManager();
                        if (nullptr != manager)
                        {
                            manager->CancelOperation(false);
                        }
                    }
                    else if (IsCursorState(state) && facts.odbc2Application)
                    {
                        CloseCursorWork();
                    }
                    return Done();
                });
            return nullptr;
        }

        // Must name the same conditions as the work in SQLCancel; a change to one needs the same
        // change in the other. S8 gives true for any application, S6 gives true only for an ODBC 2
        // application, and S3 gives false.
        bool StatementStateRunner::IdleCancelActs() const
        {
            // The two things SQLCancel's idle work does: ends data at execution, closes an ODBC 2
            // application's cursor.
            StmtState const state = m_machine.GetState();
            return ODBC::IsNeedDataState(state) ||
                   (IsCursorState(state) && (SQL_OV_ODBC2 == m_statement->GetApplicationODBCVersion()));
        }

        // The work does not check for an open cursor itself: whether the call is allowed in the
        // current state is left to the gate.
        StatementState* StatementStateRunner::SQLCloseCursor()
        {
            Run(StmtFunction::CloseCursor, Facts(StmtFunction::CloseCursor),
                [&]()
                {
                    CloseCursorWork();
                    return Done();
                });
            return nullptr;
        }

        StateTransition StatementStateRunner::SQLColAttributeW(SQLUSMALLINT in_column, SQLUSMALLINT in_field,
                                                               SQLPOINTER out_charAttribute,
                                                               SQLSMALLINT in_bufferLength,
                                                               SQLSMALLINT* out_stringLength,
                                                               SQLLEN* out_numericAttribute)
        {
            // Has to come before the facts and the state are read. A text provisionally in S3 may
            // turn out to have no columns and move to S2, which changes both the gate's answer and
            // the branch taken below.
            SettlePreparedState();
            StatementFacts facts = GateFacts();
            facts.field = in_field;
            StmtState const state = m_machine.GetState();
            Admit(StmtFunction::ColAttribute, facts);
            // S2 and S4 have no result columns, so the column number is not passed on and only the
            // count can be answered. In the other states the gate lets through, all fields are
            // served from the result's description.
            if ((StmtState::S2 == state) || (StmtState::S4 == state))
            {
                DoColAttributeOnlyCount(in_field, out_stringLength, out_numericAttribute);
            }
            else
            {
                DoColAttributeAllFields(in_column, in_field, out_charAttribute, in_bufferLength, out_stringLength,
                                        out_numericAttribute);
            }
            return StateTransition(nullptr, SQL_SUCCESS);
        }

        // The provisional state is settled before the gate, which can then treat a text without
        // columns as S2 rather than as the provisional S3. A refusal by the server comes out of
        // this call before anything is written to the outputs.
        void StatementStateRunner::SQLDescribeColW(SQLUSMALLINT in_column, void* out_name, SQLSMALLINT in_bufferLength,
                                                   SQLSMALLINT* out_nameLength, SQLSMALLINT* out_dataType,
                                                   SQLULEN* out_columnSize, SQLSMALLINT* out_decimalDigits,
                                                   SQLSMALLINT* out_nullable)
        {
            SettlePreparedState();
            Admit(StmtFunction::DescribeCol, GateFacts());
            StatementState::SQLDescribeColW(in_column, out_name, in_bufferLength, out_nameLength, out_dataType,
                                            out_columnSize, out_decimalDigits, out_nullable);
        }

        void StatementStateRunner::SQLDescribeParam(SQLUSMALLINT in_parameter, SQLSMALLINT* out_dataType,
                                                    SQLULEN* out_parameterSize, SQLSMALLINT* out_decimalDigits,
                                                    SQLSMALLINT* out_nullable)
        {
            Admit(StmtFunction::DescribeParam, GateFacts());
            DoDescribeParam(in_parameter, out_dataType, out_parameterSize, out_decimalDigits, out_nullable);
        }

        // Moves the statement along when its connection commits or rolls back. What happens to a
        // cursor depends on the driver's reported behavior for that kind of completion, which is
        // looked up first and given to both the transition and the work.
        StateTransition StatementStateRunner::EndTransaction(SQLSMALLINT in_completionType, bool in_flag)
        {
            StatementFacts facts = Facts(StmtFunction::EndTran);
            facts.completionType = in_completionType;
            facts.endTranFlag = in_flag;
            StmtState const state = m_machine.GetState();
            // In S1 there is neither a prepared text nor a cursor to lose, so the lookup is saved.
            // A completion type that is neither commit nor rollback has no behavior to look up and
            // goes on to the gate with the default.
            if ((StmtState::S1 != state) && ((SQL_COMMIT == in_completionType) || (SQL_ROLLBACK == in_completionType)))
            {
                // Commit and rollback are separate settings: a driver may keep cursors across one
                // and close them on the other.
                facts.cursorBehavior = static_cast<SQLUSMALLINT>(ReadInfoNumber(
                    (SQL_COMMIT == in_completionType) ? SQL_CURSOR_COMMIT_BEHAVIOR : SQL_CURSOR_ROLLBACK_BEHAVIOR));
            }
            SQLRETURN const rc = Run(StmtFunction::EndTran, facts,
                                     [&]()
                                     {
                                         // SQL_CB_PRESERVE falls through and the cursor stays
                                         // open. For a rollback in S5 with SQL_CB_CLOSE, the
                                         // cursor is closed here and the transition then picks the
                                         // state to return to.
                                         if (IsCursorState(state) && ((SQL_CB_DELETE == facts.cursorBehavior) ||
                                                                      (SQL_CB_CLOSE == facts.cursorBehavior)))
                                         {
                                             QueryManager* manager = m_statement->GetQueryManager();
                                             if (nullptr != manager)
                                             {
                                                 // Only the cursor is closed; unlike CloseCursorWork,
                                                 // this neither gives up the results nor reverts
                                                 // attributes. Where the transition ends in S1, Run
                                                 // drops the whole query manager afterwards.
                                                 manager->CloseCursor();
                                             }
                                         }
                                         return Done();
                                     });
            return StateTransition(nullptr, rc);
        }

        // Runs a text without a separate prepare. The work reports the execution's return code and
        // whether a result set came out, which is what separates S5 from S4 in the transition.
        StateTransition StatementStateRunner::SQLExecDirectW(void* in_text, SQLINTEGER in_textLength)
        {
            SQLRETURN const rc = Run(StmtFunction::ExecDirect, Facts(StmtFunction::ExecDirect),
                                     [&]()
                                     {
                                         WorkResult result = Done(DoExecDirect(in_text, in_textLength));
                                         // Asked whatever the return code was, and only after the
                                         // execution, since the current result is the one it has
                                         // just produced.
                                         result.resultSet = CurrentResultIsResultSet();
                                         return result;
                                     });
            return StateTransition(nullptr, rc);
        }

        // Executes the prepared text. The starting state and whether it is provisional are noted
        // before the work, because the transition needs them as they were when the call came in.
        // The work can also settle an undecided S2 or S3 from the result itself, which saves
        // asking the server for a description.
        StateTransition StatementStateRunner::SQLExecute()
        {
            StatementFacts facts = Facts(StmtFunction::Execute);
            StmtState const from = m_machine.GetState();
            bool const provisional = IsPreparedStateProvisional();
            SQLRETURN const rc =
                Run(StmtFunction::Execute, facts,
                    [&]()
                    {
                        WorkResult result = Done(DoExecute());
                        result.resultSet = CurrentResultIsResultSet();
                        StmtState settled = from;
                        // SQL_NEED_DATA and SQL_ERROR leave no result to judge by, so the prepared
                        // state stays undecided. Any other code settles it: an INSERT standing
                        // provisionally in S3 yields no result set, so settled becomes S2 and
                        // prepareMetadata false.
                        if (provisional && (SQL_NEED_DATA != result.returnCode) && (SQL_ERROR != result.returnCode))
                        {
                            // A query's result set tells S3 from S2, while its description is
                            // still awaited.
                            result.settlesPrepared = true;
                            result.prepareMetadata = result.resultSet;
                            settled = result.resultSet ? StmtState::S3 : StmtState::S2;
                        }
                        // The driver's property only where the transition looks at it: the common
                        // re-execution (a result set again after S3) asks the driver nothing.
                        if (StatementStateMachine::ExecuteReadsFollowsResult(settled, result))
                        {
                            // Written into the facts the machine already holds by reference, so
                            // that the transition after this work sees the value; a copy made
                            // anywhere between would lose it. Only the lowest bit counts: 3 gives
                            // true, 2 gives false, and a driver without the property gives the
                            // default 0, false.
                            facts.executeFollowsResult =
                                0 != (GetDriverProperty(DAZ::DAZ_DRIVER_PROP_CURSOR_STATE_ON_RESULT_SET, 0) & 1);
                        }
                        return result;
                    });
            return StateTransition(nullptr, rc);
        }

        // The row count and status pointers belong to this call alone and are passed through to
        // DoExtendedFetch, which also accepts a null row count.
        StateTransition StatementStateRunner::SQLExtendedFetch(SQLUSMALLINT in_orientation, SQLLEN in_offset,
                                                               SQLULEN* out_rowCount, SQLUSMALLINT* out_rowStatus)
        {
            SQLRETURN const rc =
                Run(StmtFunction::ExtendedFetch, Facts(StmtFunction::ExtendedFetch),
                    [&]() { return Done(DoExtendedFetch(in_orientation, in_offset, out_rowCount, out_rowStatus)); });
            return StateTransition(nullptr, rc);
        }

        StateTransition StatementStateRunner::SQLFetch()
        {
            SQLRETURN const rc = Run(StmtFunction::Fetch, Facts(StmtFunction::Fetch),
                                     [&]() { return Done(DoFetchScroll(SQL_FETCH_NEXT, 0)); });
            return StateTransition(nullptr, rc);
        }

        StateTransition StatementStateRunner::SQLFetchScroll(SQLSMALLINT in_orientation, SQLLEN in_offset)
        {
            SQLRETURN const rc = Run(StmtFunction::FetchScroll, Facts(StmtFunction::FetchScroll),
                                     [&]() { return Done(DoFetchScroll(in_orientation, in_offset)); });
            return StateTransition(nullptr, rc);
        }

        // Splits on the option. Unbinding columns and resetting parameters only pass the gate and
        // return what the base class returns; the other options go through Run, since they can
        // change the state, and return null.
        StatementState* StatementStateRunner::SQLFreeStmt(SQLUSMALLINT in_option)
        {
            if ((SQL_UNBIND == in_option) || (SQL_RESET_PARAMS == in_option))
            {
                // These change no state and the state posts none of their failures: the gate
                // (which looks only at the option) and the work, as for the calls that change no state.
                StatementFacts facts = GateFacts();
                facts.freeOption = in_option;
                EntryLine(m_machine.GetState(), StmtFunction::FreeStmt);
                // Calls the machine directly rather than this class's Admit, which asserts that
                // the function never changes the state. SQLFreeStmt as a whole can, with SQL_CLOSE
                // for instance, though not with these two options.
                m_machine.Admit(StmtFunction::FreeStmt, facts);
                return StatementState::SQLFreeStmt(in_option);
            }
            StatementFacts facts = Facts(StmtFunction::FreeStmt);
            facts.freeOption = in_option;
            StmtState const state = m_machine.GetState();
            Run(StmtFunction::FreeStmt, facts,
                [&]()
                {
                    // Unbind and reset have returned above, so what arrives here besides SQL_CLOSE
                    // is left to the base class.
                    if (SQL_CLOSE != in_option)
                    {
                        StatementState::SQLFreeStmt(in_option);
                    }
                    else if (IsCursorState(state))
                    {
                        // Closing through SQLFreeStmt does the same work as SQLCloseCursor,
                        // including the return of the saved attributes.
                        CloseCursorWork();
                    }
                    else if (StmtState::S4 == state)
                    {
                        QueryManager* manager = m_statement->GetQueryManager();
                        if (nullptr != manager)
                        {
                            // S4 holds an executed statement without a cursor, so only its results
                            // are given up. In S1 to S3 SQL_CLOSE finds neither cursor nor
                            // results, and nothing is done.
                            manager->NotifyDoneWithResults();
                        }
                    }
                    return Done();
                });
            return nullptr;
        }

        void StatementStateRunner::SQLGetCursorNameW(void* out_name, SQLSMALLINT in_bufferLength,
                                                     SQLSMALLINT* out_nameLength)
        {
            Admit(StmtFunction::GetCursorName, GateFacts());
            StatementState::SQLGetCursorNameW(out_name, in_bufferLength, out_nameLength);
        }

        // Reads one cell by one of two ways that end in the same GetData call and both report
        // SQL_SUCCESS; a failure leaves as an exception. The short way serves rows already
        // fetched, the full way leaves the verdict to the gate.
        StateTransition StatementStateRunner::SQLGetData(SQLUSMALLINT in_column, SQLSMALLINT in_cType,
                                                         SQLPOINTER out_target, SQLLEN in_bufferLength,
                                                         SQLLEN* out_strLenOrInd)
        {
            // The common case, once per cell: on a fetched row the table lets GetData through, it
            // changes no state and its failures are the caller's to post, so the gate and the
            // transition are left out. Only the entry line is kept.
            StmtState const state = m_machine.GetState();
            // Both conditions are needed: S6 and S7 say that a fetch has taken place, and
            // CanGetData says that the gate would let the call pass. If either fails, the full
            // path below decides.
            if (((StmtState::S6 == state) || (StmtState::S7 == state)) && m_machine.CanGetData())
            {
                EntryLine(state, StmtFunction::GetData);
                // The cast of the length pointer holds only where SQLLEN is 64 bits wide, as on
                // 64-bit platforms; with a narrower type the write would run past the caller's
                // variable.
                GetQueryManagerOrThrow().GetData(in_column, in_cType, out_target, in_bufferLength,
                                                 reinterpret_cast<int64_t*>(out_strLenOrInd));
                return StateTransition(nullptr, SQL_SUCCESS);
            }
            SQLRETURN const rc =
                Run(StmtFunction::GetData, Facts(StmtFunction::GetData),
                    [&]()
                    {
                        GetQueryManagerOrThrow().GetData(in_column, in_cType, out_target, in_bufferLength,
                                                         reinterpret_cast<int64_t*>(out_strLenOrInd));
                        return Done();
                    });
            return StateTransition(nullptr, rc);
        }

        // The gate sees the attribute number, since some attributes are allowed only in certain
        // states. All attributes but the row number of an open cursor are then answered by the
        // base class.
        void StatementStateRunner::SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value,
                                                   SQLINTEGER in_bufferLength, SQLINTEGER* out_stringLength)
        {
            StatementFacts facts = GateFacts();
            facts.attribute = in_attribute;
            StmtState const state = m_machine.GetState();
            Admit(StmtFunction::GetStmtAttr, facts);
            // The row number is a property of the cursor's present position and not a stored
            // setting, so it is taken from the query manager at the moment of the call.
            if ((SQL_ATTR_ROW_NUMBER == in_attribute) && IsCursorState(state))
            {
                Support::AttributeData row(GetQueryManagerOrThrow().GetCursorRow(), Support::AttributeData::TypeTag());
                // Goes through the common extraction, so the value is written and its length
                // reported in the same way as for stored attributes, with any warning posted to
                // the statement's diagnostics.
                Attributes::ExtractAttrData(&m_statement->GetDiagManager(), row, in_bufferLength, out_value,
                                            out_stringLength);
                return;
            }
            StatementState::SQLGetStmtAttrW(in_attribute, out_value, in_bufferLength, out_stringLength);
        }

        // Steps to the next result of a batch and tells the transition its kind. For a SELECT
        // followed by an UPDATE, the call after the SELECT reports ROW_COUNT, and one more call
        // finds nothing and returns SQL_NO_DATA. When the next state is S5, Run opens the cursor
        // afterwards.
        StateTransition StatementStateRunner::SQLMoreResults()
        {
            SQLRETURN const rc = Run(StmtFunction::MoreResults, Facts(StmtFunction::MoreResults),
                                     [&]()
                                     {
                                         WorkResult result;
                                         QueryManager& manager = GetQueryManagerOrThrow();
                                         if (!manager.MoveToNextResult())
                                         {
                                             // Running out of results is not an error: the
                                             // diagnostics are told, nextResult keeps its default,
                                             // and the return code alone carries the news to the
                                             // transition.
                                             m_statement->GetDiagManager().OnNoResult();
                                             result.returnCode = SQL_NO_DATA;
                                             return result;
                                         }
                                         DAZ::IResult* next = manager.GetCurrentResult();
                                         if (nullptr == next)
                                         {
                                             // The move reported success, so a missing current
                                             // result breaks the query manager's own contract and
                                             // is raised as an internal error.
                                             KDRAISE(ODBCInternalException, kadro_wstring("InvalidStmtResultType"));
                                         }
                                         // The row descriptor has to describe the new result
                                         // before the application asks for its columns; the
                                         // records of the previous result would otherwise remain.
                                         m_statement->GetIRD()->PopulateRecords(next->GetSelectColumns());
                                         DAZ::DAZResultType const type = next->GetResultType();
                                         OnNewResult(*next);
                                         if (DAZ::RESULT_SET == type)
                                         {
                                             result.nextResult = NextResult::RESULT_SET;
                                         }
                                         else if (DAZ::ROW_COUNT == type)
                                         {
                                             result.nextResult = NextResult::ROW_COUNT;
                                         }
                                         else
                                         {
                                             // Only result sets and row counts have a state to go
                                             // to. Any other kind ends the work with an exception,
                                             // before a result could reach the transition.
                                             KDRAISE(ODBCInternalException, kadro_wstring("InvalidStmtResultType"));
                                         }
                                         return result;
                                     });
            return StateTransition(nullptr, rc);
        }

        void StatementStateRunner::SQLNumParams(SQLSMALLINT* out_count)
        {
            Admit(StmtFunction::NumParams, GateFacts());
            StatementState::SQLNumParams(out_count);
        }

        void StatementStateRunner::SQLNumResultCols(SQLSMALLINT* out_count)
        {
            Admit(StmtFunction::NumResultCols, GateFacts());
            StatementState::SQLNumResultCols(out_count);
        }

        // Hands out the tokens of the parameters that wait for data and, when none is left,
        // completes the execution. With two such parameters, the first call, in S8, gives the
        // first token and SQL_NEED_DATA; the call after its data gives the second; the call after
        // that finds none and returns the code of the completed execution.
        StateTransition StatementStateRunner::SQLParamData(SQLPOINTER* out_value)
        {
            StmtState const state = m_machine.GetState();
            SQLRETURN const rc =
                Run(StmtFunction::ParamData, Facts(StmtFunction::ParamData),
                    [&]()
                    {
                        try
                        {
                            QueryManager& manager = GetQueryManagerOrThrow();
                            QueryExecutor* executor = manager.GetQueryExecutor();
                            WorkResult result;
                            bool found = true;
                            if (StmtState::S8 == state)
                            {
                                // The pointer is the value the application gave when binding, by
                                // which it recognizes the parameter; found tells a missing
                                // parameter apart from a token that is itself null.
                                void* token = executor->GetNextNeedDataPtr(found);
                                if (!found)
                                {
                                    // The execution asked for data: a parameter must be waiting for it.
                                    KDRAISE(ODBCInternalException, kadro_wstring("NeedDataParamMissing"));
                                }
                                if (nullptr != out_value)
                                {
                                    *out_value = token;
                                }
                                // Flag and return code are set together: the code goes to the
                                // application, the flag to the transition.
                                result.moreDataNeeded = true;
                                result.returnCode = SQL_NEED_DATA;
                                return result;
                            }
                            {
                                // The bindings must not change while the data store runs with them.
                                StatementDescriptorLock apdGuard(*m_statement->GetAPD(), *m_statement);
                                // Both locks are taken in a fixed order, APD before IPD, and held
                                // until the end of this block. They are therefore released before
                                // a failed completion is cancelled below, and by unwinding before
                                // the catch block runs.
                                StatementDescriptorLock ipdGuard(*m_statement->GetIPD(), *m_statement);
                                void* token = executor->GetNextNeedDataPtr(found);
                                if (found)
                                {
                                    if (nullptr != out_value)
                                    {
                                        *out_value = token;
                                    }
                                    result.moreDataNeeded = true;
                                    result.returnCode = SQL_NEED_DATA;
                                    return result;
                                }
                                NeedDataSource const source = m_machine.GetNeedDataSource();
                                // Only SQLExecDirect and SQLExecute leave an execution to complete
                                // here. For any other source the result goes back without one,
                                // once the last parameter has its data.
                                if ((NEED_DATA_FROM_EXEC_DIRECT != source) && (NEED_DATA_FROM_EXECUTE != source))
                                {
                                    return result;
                                }
                                // Emptied before the completion, so that the records found
                                // afterwards are those of the completed execution and not of
                                // earlier calls in the data exchange.
                                m_statement->GetDiagManager().Clear();
                                result.returnCode = executor->CompleteExecution();
                                if (SQL_ERROR != result.returnCode)
                                {
                                    // There may be no current result even after success; the row
                                    // descriptor is then populated from null columns and the
                                    // result counts as no result set, just as a row count does.
                                    DAZ::IResult* current = manager.GetCurrentResult();
                                    m_statement->GetIRD()->PopulateRecords(
                                        (nullptr == current) ? nullptr : current->GetSelectColumns());
                                    result.resultSet =
                                        (nullptr != current) && (DAZ::RESULT_SET == current->GetResultType());
                                    return result;
                                }
                            }
                            // The completion posted its errors; the unfinished execution goes.
                            CancelNeedDataExecution();
                            // The error travels as the SQL_ERROR in the result and not as an
                            // exception, so the transition handles it as an ordinary return code.
                            return result;
                        }
                        catch (...)
                        {
                            // Catches failures from anywhere in the work, the missing parameter
                            // included. The pending execution is ended first, then the original
                            // exception goes on to the machine.
                            CancelNeedDataExecution();
                            throw;
                        }
                    });
            return StateTransition(nullptr, rc);
        }

        // Prepares the text and reports whether it will have result columns, from which the
        // transition picks S2 or S3. Run then marks the statement as prepared.
        StateTransition StatementStateRunner::SQLPrepareW(void* in_text, SQLINTEGER in_textLength)
        {
            SQLRETURN const rc = Run(StmtFunction::Prepare, Facts(StmtFunction::Prepare),
                                     [&]()
                                     {
                                         WorkResult result;
                                         // Comes before the query manager is looked up, since the
                                         // questions below concern the manager that holds the text
                                         // just prepared.
                                         PrepareQuery(in_text, in_textLength);
                                         // A text described later stands in S3 until it is.
                                         QueryManager& manager = GetQueryManagerOrThrow();
                                         // The order matters: the metadata is looked at only when
                                         // no description is awaited. An INSERT whose description
                                         // is put off stands in S3 for now and moves to S2 in
                                         // OnPrepareDescribed or through SQLExecute.
                                         result.prepareMetadata = manager.IsDescriptionAwaited() ||
                                                                  AnnouncesColumns(manager.GetPrepareMetadata());
                                         return result;
                                     });
            return StateTransition(nullptr, rc);
        }

        // Passes one piece of a parameter's data to the execution; a long value may arrive in
        // several calls. The execution itself continues in SQLParamData.
        StateTransition StatementStateRunner::SQLPutData(SQLPOINTER in_data, SQLLEN in_lengthOrIndicator)
        {
            SQLRETURN const rc = Run(StmtFunction::PutData, Facts(StmtFunction::PutData),
                                     [&]()
                                     {
                                         try
                                         {
                                             QueryExecutor* executor = GetQueryManagerOrThrow().GetQueryExecutor();
                                             executor->PutData(in_data, in_lengthOrIndicator);
                                         }
                                         catch (...)
                                         {
                                             // A piece that fails spoils the whole execution, so
                                             // it is ended here rather than left waiting for more
                                             // data. The rethrow lets the machine see the failure.
                                             CancelNeedDataExecution();
                                             throw;
                                         }
                                         return Done();
                                     });
            return StateTransition(nullptr, rc);
        }

        // Reading the count leaves the result as it is, so the gate is enough and no transition
        // follows.
        void StatementStateRunner::SQLRowCount(SQLLEN* out_rowCount)
        {
            Admit(StmtFunction::RowCount, GateFacts());
            StatementState::SQLRowCount(out_rowCount);
        }

        void StatementStateRunner::SQLSetCursorNameW(void* in_name, SQLSMALLINT in_nameLength)
        {
            Admit(StmtFunction::SetCursorName, GateFacts());
            StatementState::SQLSetCursorNameW(in_name, in_nameLength);
        }

        // The arguments have no names because nothing reads them: the answer rests on the state,
        // the cursor type and the cursor's position.
        StateTransition StatementStateRunner::SQLSetPos(SQLULEN, SQLUSMALLINT, SQLUSMALLINT)
        {
            StatementFacts facts = Facts(StmtFunction::SetPos);
            if (IsCursorState(m_machine.GetState()))
            {
                // Both facts concern an open cursor and are gathered only in cursor states;
                // elsewhere they keep their defaults. Without a query manager there is no valid
                // row.
                facts.forwardOnlyCursor = (SQL_CURSOR_FORWARD_ONLY == ReadStatementAttribute(SQL_ATTR_CURSOR_TYPE));
                QueryManager* manager = m_statement->GetQueryManager();
                facts.onValidRow = (nullptr != manager) && manager->IsCursorOnValidRow();
            }
            // Only forward-only cursors exist: the gate refuses every positioned operation.
            SQLRETURN const rc = Run(StmtFunction::SetPos, facts, [&]() { return Done(); });
            return StateTransition(nullptr, rc);
        }

        void StatementStateRunner::SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length)
        {
            StatementFacts facts = GateFacts();
            facts.attribute = in_attribute;
            // Attributes that shape the cursor are marked, so that the gate can refuse them in
            // states where others may still be set.
            facts.cursorDefiningAttribute = Statement::IsSpecialAttrToSetOnStmt(in_attribute);
            Admit(StmtFunction::SetStmtAttr, facts);
            StatementState::SQLSetStmtAttrW(in_attribute, in_value, in_length);
        }

        // Runs one of the catalog functions, such as SQLTables, through the state machine. The
        // work sets no resultSet flag, since a catalog function that succeeds always yields a
        // result set; Run opens its cursor on entering S5.
        StateTransition StatementStateRunner::ExecuteCatalogFunction(CatalogFunctionId in_id,
                                                                     std::vector<Support::Variant> const& in_arguments)
        {
            SQLRETURN const rc = Run(StmtFunction::Catalog, Facts(StmtFunction::Catalog),
                                     [&]()
                                     {
                                         DoExecuteCatalogFunction(in_id, in_arguments);
                                         return Done();
                                     });
            return StateTransition(nullptr, rc);
        }
    }
}
