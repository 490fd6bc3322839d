// The function frame of the statement handle: connection and statement locks, the cancel
// sections, entry lines, cleared diagnostics, the state's operation, the state it names, warnings
// folded into the result and exceptions turned into records.

#include "Connection/Connection.h"
#include "DAZ/DAZException.h"
#include "DAZ/IStatement.h"
#include "DAZ/ODBCSemantics.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Driver/Driver.h"
#include "Driver/HandleFrame.h"
#include "Exceptions/ODBCInternalException.h"
#include "Statement/Statement.h"
#include "Statement/StatementState.h"
#include "Statement/States/StatementStateTable.h"
#include "Support/DiagState.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Support/StepUtilities.h"
#include "Tools/KadroTrace.h"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

namespace Kadro
{
    namespace ODBC
    {
        using Support::CriticalSectionGuard;
        using Support::ErrorException;
        using Support::kadro_wstring;

        /// Holds the cancel lock for the whole function, so SQLCancel waits for it; a cancel left
        /// pending by an earlier call is withdrawn first (with a cursor open, the cursor keeps it).
        class NonCancelableStatementSection
        {
        public:
            explicit NonCancelableStatementSection(Statement& in_statement) : m_statement(in_statement)
            {
                m_statement.m_cancelLock.Enter();
                if (m_statement.m_cancelRequested)
                {
                    // The open cursor keeps the cancel: its next fetch fails.
                    if (m_statement.m_state->HasCursor())
                    {
                        m_statement.m_cursorCancelled = true;
                    }
                    try
                    {
                        m_statement.m_dazStatement->ClearCancel();
                    }
                    catch (...)
                    {
                        HandleFrame::LogCurrentAndSwallow(m_statement.m_log, "NonCancelableStatementSection",
                                                          "NonCancelableStatementSection");
                        m_statement.m_cancelLock.Leave();
                        KD_TRACE(1, "Rethrowing current exception");
                        throw;
                    }
                    m_statement.m_cancelRequested = false;
                }
                m_statement.m_inCancelableFunction = false;
            }

            ~NonCancelableStatementSection() { m_statement.m_cancelLock.Leave(); }

            NonCancelableStatementSection(NonCancelableStatementSection const&) = delete;
            NonCancelableStatementSection& operator=(NonCancelableStatementSection const&) = delete;

        private:
            Statement& m_statement;
        };

        /// Marks a cancelable function as running without holding the cancel lock, so SQLCancel
        /// reaches it; a cancel left pending by an earlier call is withdrawn first.
        /// A cursor is the exception: a cancel that came while nothing ran, with a cursor open, ends
        /// that cursor's fetches (the application was told the cancel succeeded).
        class CancelableStatementSection
        {
        public:
            explicit CancelableStatementSection(Statement& in_statement) : m_statement(in_statement)
            {
                // The mark first, then the cancel's flags (all sequentially consistent): a SQLCancel
                // that reads the mark before this store has announced itself before its read, so it
                // is seen here and waited for; one that comes later finds the function running.
                // Without a cancel requested or under way the lock is not taken at all.
                m_statement.m_inCancelableFunction.store(true);
                if (!m_statement.m_cancelUnderWay.load() && !m_statement.m_cancelRequested.load())
                {
                    return;
                }
                CriticalSectionGuard guard(m_statement.m_cancelLock);
                try
                {
                    m_statement.WithdrawCancel();
                }
                catch (...)
                {
                    m_statement.m_inCancelableFunction.store(false);
                    throw;
                }
            }

            /// True when a cancel was requested while this function ran (one flag: no lock needed).
            bool CancelRequested() const { return m_statement.m_cancelRequested.load(); }

            /// Leaves without the cancel lock: a cancel that saw the function running acts as if it
            /// came just before the end (it only tells the data store); the statement's next
            /// function takes the lock on entry and so waits for that cancel.
            ~CancelableStatementSection() { m_statement.m_inCancelableFunction.store(false); }

            CancelableStatementSection(CancelableStatementSection const&) = delete;
            CancelableStatementSection& operator=(CancelableStatementSection const&) = delete;

        private:
            Statement& m_statement;
        };

        /// A short function that never waits inside and changes nothing SQLCancel reads or
        /// writes (SQLBindParameter on the statement's own descriptors, whose lock is the
        /// statement's) runs without the cancel lock: it marks itself, and a SQLCancel announced
        /// before the mark is read (m_cancelUnderWay) waits until the mark clears, as it would wait
        /// for the lock. A function that finds a cancel under way or pending does not enter and
        /// takes the non-cancelable section instead, which waits for the cancel and withdraws it.
        class QuietStatementSection
        {
        public:
            explicit QuietStatementSection(Statement& in_statement) : m_statement(in_statement)
            {
                // The mark first, then the cancel's flags (sequentially consistent), as in the
                // cancelable section: a cancel that missed the mark is seen here.
                m_statement.m_inQuietFunction.store(true);
                m_entered = !m_statement.m_cancelUnderWay.load() && !m_statement.m_cancelRequested.load();
                if (!m_entered)
                {
                    m_statement.m_inQuietFunction.store(false);
                }
            }

            bool Entered() const { return m_entered; }

            ~QuietStatementSection()
            {
                if (m_entered)
                {
                    m_statement.m_inQuietFunction.store(false);
                }
            }

            QuietStatementSection(QuietStatementSection const&) = delete;
            QuietStatementSection& operator=(QuietStatementSection const&) = delete;

        private:
            Statement& m_statement;
            bool m_entered = false;
        };

        /// The frame of a function that is never quiet holds this in the quiet section's place.
        struct NoQuietSection
        {
        };

        namespace
        {
            char const* const CLASS_NAME = "Statement";

            /// The connection lock of the functions that serialise across a connection's statements.
            class ConnectionLock
            {
            public:
                ConnectionLock(Connection& in_connection, bool in_take, char const* in_stepName) :
                    m_lock(in_take && !Driver::s_allowIncreasedStmtConc ? in_connection.GetCriticalSection() : nullptr),
                    m_stepName(in_stepName)
                {
                    if (nullptr != m_lock)
                    {
                        m_lock->Enter();
                    }
                    if ((nullptr != m_stepName) && Support::StepUtilities::IsEnabled())
                    {
                        SendStep("GetConnectionLock_", m_stepName);
                    }
                }

                void SendFreeStep()
                {
                    if ((nullptr != m_stepName) && Support::StepUtilities::IsEnabled())
                    {
                        SendStep("FreeConnectionLock_", m_stepName);
                    }
                }

                ~ConnectionLock()
                {
                    if (nullptr != m_lock)
                    {
                        m_lock->Leave();
                    }
                }

                ConnectionLock(ConnectionLock const&) = delete;
                ConnectionLock& operator=(ConnectionLock const&) = delete;

            private:
                /// Kept out of line so the frame's common case (no step) stays small enough to inline.
                __attribute__((noinline)) static void SendStep(char const* in_prefix, char const* in_stepName)
                {
                    // Called only while steps are on: a call allocates nothing for the step's name.
                    Support::StepUtilities::SendStepMessage((in_prefix + std::string(in_stepName)).c_str());
                }

                Support::CriticalSection* m_lock;
                char const* m_stepName;
            };

            void WriteNamedLine(Support::ILogger* in_log, char const* in_function, char const* in_format,
                                char const* in_unknown, char const* in_name, int in_value)
            {
                char const* name = (nullptr == in_name) ? in_unknown : in_name;
                KD_TRACE(3, in_format, name, in_value);
                if (HandleFrame::IsLogging(in_log, Support::LOG_INFO))
                {
                    in_log->LogInfo("Kadro::ODBC", CLASS_NAME, in_function, in_format, name, in_value);
                }
            }
        }

        template <bool t_quiet, class TWork>
        SQLRETURN Statement::RunFunction(StmtFunction in_function, char const* in_name, bool in_cancelable,
                                         char const* in_connectionStep, bool in_takeConnectionLock,
                                         bool in_clearDiagnostics, TWork&& in_work)
        {
            bool const freeStepOnlyOnSuccess =
                (nullptr != in_connectionStep) &&
                ((StmtFunction::CloseCursor == in_function) || (StmtFunction::FreeStmt == in_function));
            ConnectionLock connectionLock(*m_connection, in_takeConnectionLock, in_connectionStep);
            // A transaction the function needs begins before the statement's lock is taken: the
            // transaction manager's lock comes first (SQLEndTran holds it while it tells every
            // statement, each under its own lock). A begin that fails is the call's one record.
            if (((StmtFunction::Prepare == in_function) || (StmtFunction::MoreResults == in_function)) &&
                !m_connection->BeginTransaction(this))
            {
                connectionLock.SendFreeStep();
                return SQL_ERROR;
            }
            CriticalSectionGuard statementGuard(m_lock);
            // One of the sections, in place: the frame of a call allocates nothing.
            std::optional<NonCancelableStatementSection> nonCancelable;
            std::optional<CancelableStatementSection> cancelable;
            // Only a function that may be quiet has the section: the others' frames stay as they were.
            [[maybe_unused]] std::conditional_t<t_quiet, std::optional<QuietStatementSection>, NoQuietSection> quiet;
            bool const fetch = (StmtFunction::Fetch == in_function) || (StmtFunction::FetchScroll == in_function) ||
                               (StmtFunction::ExtendedFetch == in_function);
            if (in_cancelable)
            {
                cancelable.emplace(*this);
            }
            else
            {
                bool entered = false;
                if constexpr (t_quiet)
                {
                    // An explicit APD has a lock of its own, which another statement may hold for
                    // a whole execution: a bind that waits for it is not quiet.
                    if (&m_currentAPD->GetLock() == &m_lock)
                    {
                        entered = quiet.emplace(*this).Entered();
                        if (!entered)
                        {
                            quiet.reset();
                        }
                    }
                }
                if (!entered)
                {
                    nonCancelable.emplace(*this);
                }
            }
            if (StmtFunction::ExecDirect == in_function)
            {
                Support::StepUtilities::SendStepMessage("SetCancelable_SQLExecDirect");
            }
            else if (StmtFunction::Execute == in_function)
            {
                Support::StepUtilities::SendStepMessage("SetCancelable_SQLExecute");
            }
            SQLRETURN result = SQL_ERROR;
            try
            {
                try
                {
                    KD_TRACE(4, "Entering function");
                    if (HandleFrame::IsLogging(m_log, Support::LOG_TRACE))
                    {
                        m_log->LogFunctionEntrance("Kadro::ODBC", CLASS_NAME, in_name);
                    }
                    if (in_clearDiagnostics)
                    {
                        m_diagManager.Clear();
                    }
                    if (fetch && m_cursorCancelled)
                    {
                        KDRAISE(DAZ::OperationCanceledException, Support::ODBC_ERROR,
                                kadro_wstring("OperationCanceled"));
                    }
                    result = in_work();
                    if (fetch && cancelable && cancelable->CancelRequested())
                    {
                        // The rows came before the server heard of the cancel (or it had
                        // nothing left to stop): the cancel still ends the fetch.
                        m_cursorCancelled = true;
                        KDRAISE(DAZ::OperationCanceledException, Support::ODBC_ERROR,
                                kadro_wstring("OperationCanceled"));
                    }
                    if (SQL_SUCCESS == result)
                    {
                        result = m_diagManager.HasWarning() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
                    }
                }
                catch (InvalidCTypeException& error)
                {
                    if (StmtFunction::BindCol != in_function)
                    {
                        throw;
                    }
                    // A C type the row descriptor refuses is a wrong buffer type for the application.
                    KDRAISE(ErrorException, Support::DIAG_INVALID_APP_BUFFER_TYPE, error.GetComponentId(),
                            error.GetMessageKeyOrText());
                }
            }
            catch (NoDataException& error)
            {
                if (StmtFunction::GetData == in_function)
                {
                    result = SQL_NO_DATA;
                }
                else
                {
                    HandleFrame::ReportError(&m_diagManager, m_log, CLASS_NAME, in_name, error);
                    result = SQL_ERROR;
                }
            }
            catch (ErrorException& error)
            {
                // A function the cancel reached reports HY008 first; the server's own record
                // (57014, say) follows.
                if (cancelable && (nullptr == dynamic_cast<DAZ::OperationCanceledException*>(&error)) &&
                    cancelable->CancelRequested())
                {
                    if (fetch)
                    {
                        m_cursorCancelled = true;
                    }
                    DAZ::OperationCanceledException canceled(Support::ODBC_ERROR, kadro_wstring("OperationCanceled"));
                    HandleFrame::ReportError(&m_diagManager, m_log, CLASS_NAME, in_name, canceled);
                }
                HandleFrame::ReportError(&m_diagManager, m_log, CLASS_NAME, in_name, error);
                result = SQL_ERROR;
            }
            catch (std::bad_alloc&)
            {
                ErrorException error = HandleFrame::MakeMemAllocError();
                HandleFrame::ReportError(&m_diagManager, m_log, CLASS_NAME, in_name, error);
                result = SQL_ERROR;
            }
            catch (...)
            {
                try
                {
                    ErrorException error = HandleFrame::MakeGeneralError();
                    HandleFrame::ReportError(&m_diagManager, m_log, CLASS_NAME, in_name, error);
                }
                catch (...)
                {
                    HandleFrame::LogCurrentAndSwallow(m_log, CLASS_NAME, in_name);
                }
                result = SQL_ERROR;
            }
            if (!freeStepOnlyOnSuccess || SQL_SUCCEEDED(result))
            {
                connectionLock.SendFreeStep();
            }
            return result;
        }

        namespace
        {
            /// Installs the state a transition names and hands back its code.
            SQLRETURN Apply(Statement& in_statement, StateTransition const& in_transition)
            {
                in_statement.TransitionState(in_transition.m_nextState);
                return in_transition.m_returnCode;
            }
        }

        SQLRETURN Statement::SQLBindCol(SQLUSMALLINT in_column, SQLSMALLINT in_cType, SQLPOINTER in_target,
                                        SQLLEN in_bufferLength, SQLLEN* in_strLenOrInd)
        {
            return RunFunction(StmtFunction::BindCol, "SQLBindCol", false, nullptr, false, true,
                               [&]()
                               {
                                   m_state->SQLBindCol(in_column, in_cType, in_target, in_bufferLength, in_strLenOrInd);
                                   return SQL_SUCCESS;
                               });
        }

        SQLRETURN Statement::SQLBindParameter(SQLUSMALLINT in_parameter, SQLSMALLINT in_ioType, SQLSMALLINT in_cType,
                                              SQLSMALLINT in_sqlType, SQLULEN in_columnSize,
                                              SQLSMALLINT in_decimalDigits, SQLPOINTER in_value, SQLLEN in_bufferLength,
                                              SQLLEN* in_strLenOrInd)
        {
            return RunFunction<true>(StmtFunction::BindParameter, "SQLBindParameter", false, nullptr, false, true,
                                     [&]()
                                     {
                                         m_state->SQLBindParameter(in_parameter, in_ioType, in_cType, in_sqlType,
                                                                   in_columnSize, in_decimalDigits, in_value,
                                                                   in_bufferLength, in_strLenOrInd);
                                         return SQL_SUCCESS;
                                     });
        }

        SQLRETURN Statement::SQLCloseCursor()
        {
            return RunFunction(StmtFunction::CloseCursor, "SQLCloseCursor", false, "SQLCloseCursor", true, true,
                               [&]()
                               {
                                   TransitionState(m_state->SQLCloseCursor());
                                   return SQL_SUCCESS;
                               });
        }

        SQLRETURN Statement::SQLColAttributeW(SQLUSMALLINT in_column, SQLUSMALLINT in_field,
                                              SQLPOINTER out_charAttribute, SQLSMALLINT in_bufferLength,
                                              SQLSMALLINT* out_stringLength, SQLLEN* out_numericAttribute)
        {
            return RunFunction(StmtFunction::ColAttribute, "SQLColAttributeW", true, nullptr, false, true,
                               [&]()
                               {
                                   // The field's name is looked up only for a line that shows it.
                                   bool const logging = HandleFrame::IsLogging(m_log, Support::LOG_INFO);
                                   if (kadro_trace_mode || logging)
                                   {
                                       char const* name = GetColAttrName(in_field);
                                       char const* const format = "FieldIdentifier: %s (%u)";
                                       char const* shown = (nullptr == name) ? "Unknown FieldIdentifier" : name;
                                       KD_TRACE(3, format, shown, static_cast<unsigned>(in_field));
                                       if (logging)
                                       {
                                           m_log->LogInfo("Kadro::ODBC", CLASS_NAME, "SQLColAttributeW", format, shown,
                                                          static_cast<unsigned>(in_field));
                                       }
                                   }
                                   return Apply(*this, m_state->SQLColAttributeW(in_column, in_field, out_charAttribute,
                                                                                 in_bufferLength, out_stringLength,
                                                                                 out_numericAttribute));
                               });
        }

        SQLRETURN Statement::SQLDescribeColW(SQLUSMALLINT in_column, void* out_name, SQLSMALLINT in_bufferLength,
                                             SQLSMALLINT* out_nameLength, SQLSMALLINT* out_dataType,
                                             SQLULEN* out_columnSize, SQLSMALLINT* out_decimalDigits,
                                             SQLSMALLINT* out_nullable)
        {
            return RunFunction(StmtFunction::DescribeCol, "SQLDescribeColW", true, nullptr, false, true,
                               [&]()
                               {
                                   m_state->SQLDescribeColW(in_column, out_name, in_bufferLength, out_nameLength,
                                                            out_dataType, out_columnSize, out_decimalDigits,
                                                            out_nullable);
                                   return SQL_SUCCESS;
                               });
        }

        SQLRETURN Statement::SQLDescribeParam(SQLUSMALLINT in_parameter, SQLSMALLINT* out_dataType,
                                              SQLULEN* out_parameterSize, SQLSMALLINT* out_decimalDigits,
                                              SQLSMALLINT* out_nullable)
        {
            return RunFunction(StmtFunction::DescribeParam, "SQLDescribeParam", true, nullptr, false, true,
                               [&]()
                               {
                                   m_state->SQLDescribeParam(in_parameter, out_dataType, out_parameterSize,
                                                             out_decimalDigits, out_nullable);
                                   DAZ::ODBCSemantics& semantics = m_connection->GetSemantics();
                                   if ((nullptr != out_parameterSize) && (0 == *out_parameterSize))
                                   {
                                       semantics.OnSqlDescribeParamReturnsZeroSize(*m_dazStatement);
                                   }
                                   ImplParamDescriptorRecord* record = m_ipd->GetRecordIfAny(in_parameter);
                                   if (nullptr != record)
                                   {
                                       semantics.SQLDescribeParamPostHook(*m_dazStatement, in_parameter, out_dataType,
                                                                          out_parameterSize, out_decimalDigits,
                                                                          out_nullable, *record->GetMetadata());
                                   }
                                   return SQL_SUCCESS;
                               });
        }

        SQLRETURN Statement::EndTransaction(SQLSMALLINT in_completionType, bool in_flag)
        {
            return RunFunction(StmtFunction::EndTran, "EndTransaction", false, nullptr, false, false,
                               [&]() { return Apply(*this, m_state->EndTransaction(in_completionType, in_flag)); });
        }

        SQLRETURN Statement::SQLExecDirectW(void* in_text, SQLINTEGER in_textLength)
        {
            return RunFunction(StmtFunction::ExecDirect, "SQLExecDirectW", true, nullptr, false, true,
                               [&]()
                               {
                                   if ((in_textLength <= 0) && (SQL_NTS != in_textLength))
                                   {
                                       KDRAISE(ErrorException, Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH,
                                               Support::ODBC_ERROR, kadro_wstring("InvalidStrOrBuffLen"));
                                   }
                                   return Apply(*this, m_state->SQLExecDirectW(in_text, in_textLength));
                               });
        }

        SQLRETURN Statement::SQLExecute()
        {
            return RunFunction(StmtFunction::Execute, "SQLExecute", true, nullptr, false, true,
                               [&]() { return Apply(*this, m_state->SQLExecute()); });
        }

        SQLRETURN Statement::SQLExtendedFetch(SQLUSMALLINT in_orientation, SQLLEN in_offset, SQLULEN* out_rowCount,
                                              SQLUSMALLINT* out_rowStatus)
        {
            return RunFunction(StmtFunction::ExtendedFetch, "SQLExtendedFetch", true, nullptr, false, true,
                               [&]() {
                                   return Apply(*this, m_state->SQLExtendedFetch(in_orientation, in_offset,
                                                                                 out_rowCount, out_rowStatus));
                               });
        }

        SQLRETURN Statement::SQLFetch()
        {
            return RunFunction(StmtFunction::Fetch, "SQLFetch", true, nullptr, false, true,
                               [&]() { return Apply(*this, m_state->SQLFetch()); });
        }

        SQLRETURN Statement::SQLFetchScroll(SQLSMALLINT in_orientation, SQLLEN in_offset)
        {
            return RunFunction(StmtFunction::FetchScroll, "SQLFetchScroll", true, nullptr, false, true,
                               [&]() { return Apply(*this, m_state->SQLFetchScroll(in_orientation, in_offset)); });
        }

        SQLRETURN Statement::SQLFreeStmt(SQLUSMALLINT in_option)
        {
            return RunFunction(StmtFunction::FreeStmt, "SQLFreeStmt", false, "SQLFreeStmt", true, true,
                               [&]()
                               {
                                   TransitionState(m_state->SQLFreeStmt(in_option));
                                   return SQL_SUCCESS;
                               });
        }

        SQLRETURN Statement::SQLGetCursorNameW(void* out_name, SQLSMALLINT in_bufferLength, SQLSMALLINT* out_nameLength)
        {
            return RunFunction(StmtFunction::GetCursorName, "SQLGetCursorNameW", false, nullptr, false, true,
                               [&]()
                               {
                                   m_state->SQLGetCursorNameW(out_name, in_bufferLength, out_nameLength);
                                   return SQL_SUCCESS;
                               });
        }

        SQLRETURN Statement::SQLGetData(SQLUSMALLINT in_column, SQLSMALLINT in_cType, SQLPOINTER out_target,
                                        SQLLEN in_bufferLength, SQLLEN* out_strLenOrInd)
        {
            return RunFunction(StmtFunction::GetData, "SQLGetData", true, nullptr, false, true,
                               [&]() {
                                   return Apply(*this, m_state->SQLGetData(in_column, in_cType, out_target,
                                                                           in_bufferLength, out_strLenOrInd));
                               });
        }

        SQLRETURN Statement::SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                             SQLINTEGER* out_stringLength)
        {
            return RunFunction(StmtFunction::GetStmtAttr, "SQLGetStmtAttrW", false, nullptr, false, true,
                               [&]()
                               {
                                   WriteNamedLine(m_log, "SQLGetStmtAttrW", "Attribute: %s (%d)", "Unknown Attribute",
                                                  GetStmtAttrName(in_attribute), in_attribute);
                                   m_state->SQLGetStmtAttrW(in_attribute, out_value, in_bufferLength, out_stringLength);
                                   return SQL_SUCCESS;
                               });
        }

        SQLRETURN Statement::SQLMoreResults()
        {
            return RunFunction(StmtFunction::MoreResults, "SQLMoreResults", true, "SQLMoreResults", true, true,
                               [&]() { return Apply(*this, m_state->SQLMoreResults()); });
        }

        SQLRETURN Statement::SQLNumParams(SQLSMALLINT* out_count)
        {
            return RunFunction(StmtFunction::NumParams, "SQLNumParams", true, nullptr, false, true,
                               [&]()
                               {
                                   m_state->SQLNumParams(out_count);
                                   return SQL_SUCCESS;
                               });
        }

        SQLRETURN Statement::SQLNumResultCols(SQLSMALLINT* out_count)
        {
            return RunFunction(StmtFunction::NumResultCols, "SQLNumResultCols", true, nullptr, false, true,
                               [&]()
                               {
                                   m_state->SQLNumResultCols(out_count);
                                   return SQL_SUCCESS;
                               });
        }

        SQLRETURN Statement::SQLParamData(SQLPOINTER* out_value)
        {
            return RunFunction(StmtFunction::ParamData, "SQLParamData", true, nullptr, true, true,
                               [&]() { return Apply(*this, m_state->SQLParamData(out_value)); });
        }

        SQLRETURN Statement::SQLPrepareW(void* in_text, SQLINTEGER in_textLength)
        {
            return RunFunction(StmtFunction::Prepare, "SQLPrepareW", true, "SQLPrepare", true, true,
                               [&]() { return Apply(*this, m_state->SQLPrepareW(in_text, in_textLength)); });
        }

        SQLRETURN Statement::SQLPutData(SQLPOINTER in_data, SQLLEN in_lengthOrIndicator)
        {
            return RunFunction(StmtFunction::PutData, "SQLPutData", true, nullptr, true, true,
                               [&]() { return Apply(*this, m_state->SQLPutData(in_data, in_lengthOrIndicator)); });
        }

        SQLRETURN Statement::SQLRowCount(SQLLEN* out_rowCount)
        {
            return RunFunction(StmtFunction::RowCount, "SQLRowCount", false, nullptr, false, true,
                               [&]()
                               {
                                   m_state->SQLRowCount(out_rowCount);
                                   return SQL_SUCCESS;
                               });
        }

        SQLRETURN Statement::SQLSetCursorNameW(void* in_name, SQLSMALLINT in_nameLength)
        {
            // Runs without the cancel lock: the connection reads HasCursor under it while it holds
            // its statement list. The name is checked in the connection's list of names (a leaf
            // lock), never by walking the statements, whose list comes before this lock.
            return RunFunction(StmtFunction::SetCursorName, "SQLSetCursorNameW", true, nullptr, false, true,
                               [&]()
                               {
                                   m_state->SQLSetCursorNameW(in_name, in_nameLength);
                                   return SQL_SUCCESS;
                               });
        }

        SQLRETURN Statement::SQLSetPos(SQLULEN in_row, SQLUSMALLINT in_operation, SQLUSMALLINT in_lockType)
        {
            return RunFunction(StmtFunction::SetPos, "SQLSetPos", true, nullptr, false, true,
                               [&]() { return Apply(*this, m_state->SQLSetPos(in_row, in_operation, in_lockType)); });
        }

        SQLRETURN Statement::SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length)
        {
            return RunFunction(StmtFunction::SetStmtAttr, "SQLSetStmtAttrW", false, nullptr, false, true,
                               [&]()
                               {
                                   WriteNamedLine(m_log, "SQLSetStmtAttrW", "Attribute: %s (%d)", "Unknown Attribute",
                                                  GetStmtAttrName(in_attribute), in_attribute);
                                   m_state->SQLSetStmtAttrW(in_attribute, in_value, in_length);
                                   return SQL_SUCCESS;
                               });
        }

        SQLRETURN Statement::ExecuteCatalogFunction(CatalogFunctionId in_id,
                                                    std::vector<Support::Variant> const& in_arguments)
        {
            return RunFunction(StmtFunction::Catalog, "ExecuteCatalogFunction", true, nullptr, false, true,
                               [&]() { return Apply(*this, m_state->ExecuteCatalogFunction(in_id, in_arguments)); });
        }
    }
}
