// The function frame of the connection handle: locks, cancel sections, entry lines, the state's
// operation, warnings folded into the result and exceptions turned into records.

#include "Connection/Connection.h"
#include "Connection/ConnectionLogNames.h"
#include "Connection/ConnectionState.h"
#include "DAZ/IConnection.h"
#include "Driver/Driver.h"
#include "Driver/HandleFrame.h"
#include "Exceptions/ODBCInternalException.h"
#include "Statement/Statement.h"
#include "Support/DiagState.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Support/StepUtilities.h"
#include "Tools/KadroTrace.h"

#include <new>
#include <optional>
#include <string>

namespace Kadro
{
    namespace ODBC
    {
        using Support::AttributeData;
        using Support::CriticalSectionGuard;
        using Support::ErrorException;
        using Support::kadro_wstring;

        /// Holds the cancel lock for its whole life; a pending cancel is cleared first.
        class NonCancelableConnectionSection
        {
        public:
            explicit NonCancelableConnectionSection(Connection& in_connection) : m_connection(in_connection)
            {
                m_connection.m_cancelLock.Enter();
                if (m_connection.m_isCancelPending)
                {
                    try
                    {
                        m_connection.m_dazConnection->ClearCancel();
                    }
                    catch (...)
                    {
                        HandleFrame::LogCurrentAndSwallow(m_connection.m_log, "NonCancelableConnectionSection",
                                                          "NonCancelableConnectionSection");
                        m_connection.m_cancelLock.Leave();
                        throw;
                    }
                    m_connection.m_isCancelPending = false;
                }
            }

            ~NonCancelableConnectionSection() { m_connection.m_cancelLock.Leave(); }

            NonCancelableConnectionSection(NonCancelableConnectionSection const&) = delete;
            NonCancelableConnectionSection& operator=(NonCancelableConnectionSection const&) = delete;

        private:
            Connection& m_connection;
        };

        /// Marks a cancelable function as running; consumes a pending cancel unless told not to.
        class CancelableConnectionSection
        {
        public:
            CancelableConnectionSection(Connection& in_connection, bool in_consumePendingCancel) :
                m_connection(in_connection)
            {
                if (!in_consumePendingCancel)
                {
                    // Nothing to withdraw (a statement's execution): the mark alone. A cancel that
                    // reads it before this store came before the function and only stays pending.
                    m_connection.m_isInCancelableFunction.store(true);
                    return;
                }
                CriticalSectionGuard guard(m_connection.m_cancelLock);
                if (m_connection.m_isCancelPending)
                {
                    m_connection.m_dazConnection->ClearCancel();
                    m_connection.m_isCancelPending = false;
                }
                m_connection.m_isInCancelableFunction = true;
            }

            /// Leaves without the cancel lock: a cancel that finds the function running as it ends
            /// acts as if it came just before the end.
            ~CancelableConnectionSection() { m_connection.m_isInCancelableFunction.store(false); }

            CancelableConnectionSection(CancelableConnectionSection const&) = delete;
            CancelableConnectionSection& operator=(CancelableConnectionSection const&) = delete;

        private:
            Connection& m_connection;
        };

        namespace
        {
            /// How long SQLDisconnect waits for the connection lock before it looks again whether a
            /// call on a statement has begun.
            constexpr uint32_t DISCONNECT_WAIT_SLICE_MS = 20;

            /// How long a connection function waits for the function lock before it asks the data
            /// store again whether the holder waits for the session.
            constexpr uint32_t FUNCTION_WAIT_SLICE_MS = 20;

            /// The function lock held by a frame, and its holder named meanwhile (the name put back
            /// before the lock is left: the lock is recursive, and an inner frame's holder is the
            /// outer one's). Entered by the caller; left here.
            class HeldLock
            {
            public:
                HeldLock(Support::CriticalSection& in_lock, std::atomic<std::thread::id>& io_holder, bool in_held) :
                    m_lock(in_lock), m_holder(io_holder), m_held(in_held),
                    m_previous(in_held ? io_holder.exchange(std::this_thread::get_id()) : std::thread::id())
                {
                }
                ~HeldLock()
                {
                    if (m_held)
                    {
                        m_holder.store(m_previous);
                        m_lock.Leave();
                    }
                }

                HeldLock(HeldLock const&) = delete;
                HeldLock& operator=(HeldLock const&) = delete;

                /// Held by this frame and by no frame around it on this thread.
                bool IsOutermost() const { return m_held && (m_previous != std::this_thread::get_id()); }

            private:
                Support::CriticalSection& m_lock;
                std::atomic<std::thread::id>& m_holder;
                bool const m_held;
                std::thread::id const m_previous;
            };

            /// The connection lock (when the frame holds it) and the step messages around a function.
            class FunctionLock
            {
            public:
                FunctionLock(Support::CriticalSection& in_lock, std::atomic<std::thread::id>& io_holder, bool in_held,
                             char const* in_stepName) :
                    m_held(in_lock, io_holder, in_held),
                    m_stepName(in_stepName)
                {
                    if ((nullptr != m_stepName) && Support::StepUtilities::IsEnabled())
                    {
                        SendStep("GetConnectionLock_", m_stepName);
                    }
                }

                ~FunctionLock()
                {
                    if ((nullptr != m_stepName) && Support::StepUtilities::IsEnabled())
                    {
                        SendStep("FreeConnectionLock_", m_stepName);
                    }
                }

                FunctionLock(FunctionLock const&) = delete;
                FunctionLock& operator=(FunctionLock const&) = delete;

            private:
                /// Kept out of line so that the lock's common case (no step) is inlined in the frame.
                __attribute__((noinline)) static void SendStep(char const* in_prefix, char const* in_stepName)
                {
                    // Called only while steps are on: a call allocates nothing for the step's name.
                    Support::StepUtilities::SendStepMessage((in_prefix + std::string(in_stepName)).c_str());
                }

                HeldLock const m_held;
                char const* const m_stepName;
            };

            /// The connection lock of a statement's call, taken as the statement waits for it
            /// (Statement::AwaitConnectionLock: the call's cancel and query time-out end the wait);
            /// the frame then runs inside it without entering it again.
            class StatementCallLock
            {
            public:
                StatementCallLock(Support::CriticalSection& in_lock, std::atomic<std::thread::id>& io_holder,
                                  std::atomic<std::thread::id>& io_caller, Statement* in_statement,
                                  char const* in_name) :
                    m_taken(Take(in_lock, in_statement, in_name)),
                    m_held(in_lock, io_holder, m_taken), m_caller(io_caller, m_held.IsOutermost())
                {
                }

                StatementCallLock(StatementCallLock const&) = delete;
                StatementCallLock& operator=(StatementCallLock const&) = delete;

                /// False when the wait ended: the statement holds the records.
                bool IsHeld() const { return m_taken; }

            private:
                static bool Take(Support::CriticalSection& in_lock, Statement* in_statement, char const* in_name)
                {
                    if (nullptr == in_statement)
                    {
                        // No statement to wait in the name of: the state refuses the call.
                        in_lock.Enter();
                        return true;
                    }
                    return in_statement->AwaitConnectionLock(in_lock, in_name);
                }

                /// Names the caller while the outermost frame holds the lock (cleared before it leaves).
                struct Caller
                {
                    std::atomic<std::thread::id>& m_caller;
                    bool const m_named;
                    Caller(std::atomic<std::thread::id>& io_caller, bool in_named) :
                        m_caller(io_caller), m_named(in_named)
                    {
                        if (m_named)
                        {
                            m_caller.store(std::this_thread::get_id());
                        }
                    }
                    ~Caller()
                    {
                        if (m_named)
                        {
                            m_caller.store(std::thread::id());
                        }
                    }
                    Caller(Caller const&) = delete;
                    Caller& operator=(Caller const&) = delete;
                };

                bool const m_taken;
                HeldLock const m_held;
                Caller const m_caller;
            };

            void WriteArgumentLine(Support::ILogger* in_log, char const* in_function, std::string const& in_text)
            {
                KD_TRACE(3, "%s", in_text.c_str());
                if (HandleFrame::IsLogging(in_log, Support::LOG_INFO))
                {
                    in_log->LogInfo("Kadro::ODBC", "Connection", in_function, "%s", in_text.c_str());
                }
            }

            std::string AttributeLine(SQLINTEGER in_attribute)
            {
                return std::string("Attribute: ") + ConnectionLogNames::GetConnAttrName(in_attribute) + " (" +
                       std::to_string(in_attribute) + ")";
            }

            bool IsArgumentLogged(Support::ILogger* in_log)
            {
                return kadro_trace_mode || HandleFrame::IsLogging(in_log, Support::LOG_INFO);
            }
        }

        template <class TOperation>
        SQLRETURN Connection::RunFunction(char const* in_name, bool in_takeLock, char const* in_stepName,
                                          CancelRule in_rule, bool in_foldWarnings, TOperation&& in_operation)
        {
            return RunFunctionFor(m_diagManager, in_name, in_takeLock, in_stepName, in_rule, in_foldWarnings,
                                  std::forward<TOperation>(in_operation));
        }

        template <class TOperation>
        SQLRETURN Connection::RunStatementFunction(Statement* in_statement, char const* in_name,
                                                   char const* in_stepName, CancelRule in_rule,
                                                   TOperation&& in_operation)
        {
            // A statement's function: its records are the statement's, and the connection's stay
            // as the connection's last function left them. (Without a statement the state refuses.)
            // The caller holds the connection lock already (StatementCallLock): not entered again.
            return RunFunctionFor((nullptr != in_statement) ? in_statement->GetDiagManager() : m_diagManager, in_name,
                                  false, in_stepName, in_rule, true, std::forward<TOperation>(in_operation));
        }

        template <class TOperation>
        SQLRETURN Connection::RunFunctionFor(DiagManager& io_diagnostics, char const* in_name, bool in_takeLock,
                                             char const* in_stepName, CancelRule in_rule, bool in_foldWarnings,
                                             TOperation&& in_operation)
        {
            if (in_takeLock && !AwaitFunctionLock(io_diagnostics, in_name))
            {
                return SQL_ERROR;
            }
            FunctionLock lock(m_criticalSection, m_lockHolder, in_takeLock, in_stepName);
            // One of the two sections, in place: the frame allocates nothing.
            std::optional<NonCancelableConnectionSection> nonCancelable;
            std::optional<CancelableConnectionSection> cancelable;
            if (NON_CANCELABLE == in_rule)
            {
                nonCancelable.emplace(*this);
            }
            else if (BESIDE_HOLDER != in_rule)
            {
                cancelable.emplace(*this, CANCELABLE_CONSUMES == in_rule);
            }
            try
            {
                KD_TRACE(4, "Entering function");
                if (HandleFrame::IsLogging(m_log, Support::LOG_TRACE))
                {
                    m_log->LogFunctionEntrance("Kadro::ODBC", "Connection", in_name);
                }
                // A reading function beside this frame's holder posts its own records here, its
                // task's text warnings after its frame: they leave before the holder answers.
                struct GuestRecords
                {
                    Connection& connection;
                    DiagManager& diagnostics;
                    uint32_t const guestsBefore;
                    bool const holdsFrame;
                    void GiveBack() const
                    {
                        if (holdsFrame && (guestsBefore != connection.m_guestCalls.load()))
                        {
                            diagnostics.DropRecordsOfOtherThreads(std::this_thread::get_id());
                        }
                    }
                    ~GuestRecords() { GiveBack(); }
                } const guestRecords{*this, io_diagnostics, m_guestCalls.load(),
                                     (BESIDE_HOLDER != in_rule) && (&io_diagnostics == &m_diagManager)};
                io_diagnostics.Clear();
                SQLRETURN result = in_operation();
                guestRecords.GiveBack();
                if (in_foldWarnings && (SQL_SUCCESS == result) && io_diagnostics.HasWarning())
                {
                    result = SQL_SUCCESS_WITH_INFO;
                }
                return result;
            }
            catch (NoDataException& error)
            {
                if (0 == std::string("SQLGetConnectAttr").compare(in_name))
                {
                    return SQL_NO_DATA;
                }
                HandleFrame::ReportError(&io_diagnostics, m_log, "Connection", in_name, error);
            }
            catch (ErrorException& error)
            {
                HandleFrame::ReportError(&io_diagnostics, m_log, "Connection", in_name, error);
            }
            catch (std::bad_alloc&)
            {
                ErrorException error = HandleFrame::MakeMemAllocError();
                HandleFrame::ReportError(&io_diagnostics, m_log, "Connection", in_name, error);
            }
            catch (...)
            {
                try
                {
                    ErrorException error = HandleFrame::MakeGeneralError();
                    error.GetMessageText(&io_diagnostics.GetMessageSource(), io_diagnostics.GetLocale());
                    HandleFrame::ReportError(&io_diagnostics, m_log, "Connection", in_name, error);
                }
                catch (...)
                {
                    HandleFrame::LogCurrentAndSwallow(m_log, "Connection", in_name);
                }
            }
            return SQL_ERROR;
        }

        bool Connection::AwaitFunctionLock(DiagManager& io_diagnostics, char const* in_name)
        {
            if (m_criticalSection.EnterWithin(0))
            {
                return true;
            }
            // Its holder may be a command waiting for the session that this thread's open result
            // holds: only this thread's reading would end that wait, so this one is refused at once,
            // as a statement's call is (Statement::AwaitConnectionLock). Asked before every slice.
            try
            {
                for (;;)
                {
                    m_dazConnection->CheckWaitForConnectionLock();
                    if (m_criticalSection.EnterWithin(FUNCTION_WAIT_SLICE_MS))
                    {
                        return true;
                    }
                }
            }
            catch (ErrorException& error)
            {
                io_diagnostics.Clear();
                HandleFrame::ReportError(&io_diagnostics, m_log, "Connection", in_name, error);
            }
            return false;
        }

        void Connection::CheckWaitForSynchronousCall()
        {
            // Another thread's SQLEndTran, say, may be that call: its wait for the session ends
            // only when this thread reads its result.
            m_dazConnection->CheckWaitForConnectionLock();
        }

        template <class TOperation>
        SQLRETURN Connection::RunReadingFunction(char const* in_name, TOperation&& in_operation)
        {
            // Waited for in slices: before each, the holder may be found waiting for the session,
            // or, in a statement's call, for its command's answer. The data store keeps it parked
            // once asked (BeginGuestCall), and what is read again then is the parked holder's (a
            // parked thread cannot leave its frame): the lock still its, and its frame still a
            // statement call's when parked for an answer.
            bool held = m_criticalSection.EnterWithin(0);
            while (!held)
            {
                std::thread::id const holder = m_lockHolder.load();
                bool const besideAnswer = (std::thread::id() != holder) && (m_statementCaller.load() == holder);
                if ((std::thread::id() != holder) && m_dazConnection->BeginGuestCall(holder, besideAnswer))
                {
                    if ((m_lockHolder.load() == holder) && (!besideAnswer || (m_statementCaller.load() == holder)))
                    {
                        break;
                    }
                    m_dazConnection->EndGuestCall();
                }
                held = m_criticalSection.EnterWithin(FUNCTION_WAIT_SLICE_MS);
            }
            if (held)
            {
                HeldLock const lock(m_criticalSection, m_lockHolder, true);
                return RunFunctionFor(m_diagManager, in_name, false, nullptr, NON_CANCELABLE, true,
                                      std::forward<TOperation>(in_operation));
            }
            struct Guest
            {
                DAZ::IConnection& store;
                ~Guest() { store.EndGuestCall(); }
            } const guest{*m_dazConnection};
            // One guest at a time: each reads and writes what the holder's frame alone would.
            CriticalSectionGuard guests(m_guestLock);
            m_guestCalls.fetch_add(1);
            return RunFunctionFor(m_diagManager, in_name, false, nullptr, BESIDE_HOLDER, true,
                                  std::forward<TOperation>(in_operation));
        }

        SQLRETURN Connection::SQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                                             SQLHANDLE* out_outputHandle)
        {
            return RunFunction("SQLAllocHandle", !Driver::s_allowIncreasedStmtConc, "SQLAllocHandle", NON_CANCELABLE,
                               true,
                               [&]() {
                                   return m_stateManager.GetCurrentState()->SQLAllocHandle(
                                       this, in_handleType, in_inputHandle, out_outputHandle);
                               });
        }

        SQLRETURN Connection::AfterConnect(SQLRETURN in_result, bool in_isBrowse, bool in_isConnect)
        {
            if (in_isBrowse && (SQL_NEED_DATA == in_result))
            {
                m_stateManager.NotifyNeedData();
            }
            bool const connected = SQL_SUCCEEDED(in_result);
            if (connected)
            {
                ApplyDelayedAutocommitSetting();
                m_stateManager.NotifyConnected();
            }
            AttributeData const* autocommit = m_attributes->GetAttribute(static_cast<int>(SQL_ATTR_AUTOCOMMIT));
            m_transactionManager.SetAutoCommitEnabled((nullptr == autocommit) ||
                                                      (SQL_AUTOCOMMIT_ON == autocommit->GetUInt32Value()));
            SetDataSourceName(connected);
            if (in_isConnect)
            {
                SetConnectionLocale();
            }
            AttributeData const* encoding = m_dazConnection->GetProperty(DAZ::DAZ_CONN_APP_CHAR_ENCODING);
            if (nullptr != encoding)
            {
                m_appCharEncoding = static_cast<Support::EncodingType>(encoding->GetInt16Value());
            }
            return in_result;
        }

        SQLRETURN Connection::SQLBrowseConnectW(void* in_connectionString, SQLSMALLINT in_length,
                                                void* out_connectionString, SQLSMALLINT in_bufferLength,
                                                SQLSMALLINT* out_length)
        {
            return RunFunction("SQLBrowseConnectW", true, nullptr, CANCELABLE_CONSUMES, true,
                               [&]()
                               {
                                   SQLRETURN const result = m_stateManager.GetCurrentState()->SQLBrowseConnectW(
                                       this, in_connectionString, in_length, out_connectionString, in_bufferLength,
                                       out_length);
                                   return AfterConnect(result, true, false);
                               });
        }

        SQLRETURN Connection::SQLConnectW(void* in_serverName, SQLSMALLINT in_serverNameLength, void* in_userName,
                                          SQLSMALLINT in_userNameLength, void* in_authentication,
                                          SQLSMALLINT in_authenticationLength)
        {
            return RunFunction("SQLConnectW", true, nullptr, CANCELABLE_CONSUMES, true,
                               [&]()
                               {
                                   SQLRETURN const result = m_stateManager.GetCurrentState()->SQLConnectW(
                                       this, in_serverName, in_serverNameLength, in_userName, in_userNameLength,
                                       in_authentication, in_authenticationLength);
                                   return AfterConnect(result, false, true);
                               });
        }

        SQLRETURN Connection::SQLDriverConnectW(SQLHWND in_windowHandle, void* in_connectionString,
                                                SQLSMALLINT in_length, void* out_connectionString,
                                                SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length,
                                                SQLUSMALLINT in_driverCompletion)
        {
            return RunFunction("SQLDriverConnectW", true, nullptr, CANCELABLE_CONSUMES, true,
                               [&]()
                               {
                                   SQLRETURN const result = m_stateManager.GetCurrentState()->SQLDriverConnectW(
                                       this, in_windowHandle, in_connectionString, in_length, out_connectionString,
                                       in_bufferLength, out_length, in_driverCompletion);
                                   return AfterConnect(result, false, false);
                               });
        }

        SQLRETURN Connection::SQLCancelHandle()
        {
            try
            {
                NonCancelableConnectionSection section(*this);
                try
                {
                    KD_TRACE(4, "Entering function");
                    if (HandleFrame::IsLogging(m_log, Support::LOG_TRACE))
                    {
                        m_log->LogFunctionEntrance("Kadro::ODBC", "Connection", "SQLCancelHandle");
                    }
                    m_isCancelPending = true;
                    SQLRETURN result = m_stateManager.GetCurrentState()->SQLCancelHandle(this);
                    if ((SQL_SUCCESS == result) && m_diagManager.HasWarning())
                    {
                        result = SQL_SUCCESS_WITH_INFO;
                    }
                    return result;
                }
                catch (ErrorException& error)
                {
                    // The diagnostics belong to the function being cancelled.
                    HandleFrame::ReportError(nullptr, m_log, "Connection", "SQLCancelHandle", error);
                }
                catch (std::bad_alloc&)
                {
                    ErrorException error = HandleFrame::MakeMemAllocError();
                    HandleFrame::ReportError(nullptr, m_log, "Connection", "SQLCancelHandle", error);
                }
                catch (...)
                {
                    try
                    {
                        ErrorException error(Support::DIAG_GENERAL_ERROR, ODBC_ERROR, kadro_wstring("GenErr"), -1, -1);
                        HandleFrame::ReportError(nullptr, m_log, "Connection", "SQLCancelHandle", error);
                    }
                    catch (...)
                    {
                        HandleFrame::LogCurrentAndSwallow(m_log, "Connection", "SQLCancelHandle");
                    }
                }
            }
            catch (...)
            {
                // ClearCancel failed as the section began; already logged there.
            }
            return SQL_ERROR;
        }

        SQLRETURN Connection::SQLDisconnect()
        {
            // Decided from the statements' calls, never behind one: every call on a statement or its
            // descriptors is counted (an asynchronous function from its posting until its result is
            // taken), and a statement's command holds the connection lock for as long as it runs,
            // waiting for the session included. So the lock is waited for in slices, each ending in
            // HY010 once such a call is under way; what is left to wait for is another function of
            // the connection. The statements are held only once the lock is taken: held during the
            // wait, a call looked up meanwhile would wait inside its handle map's lookup, while the
            // connection function holding the lock may wait for that map's lookups to end (it
            // allocates a statement, or frees an explicit descriptor), which would never happen;
            // and a call that takes no connection lock (a fetch) would stall behind that function.
            // Nor behind a command waiting for the session that this thread's open result holds.
            auto const behindOwnResult = [this]
            {
                try
                {
                    m_dazConnection->CheckWaitForConnectionLock();
                    return false;
                }
                catch (ErrorException&)
                {
                    return true;
                }
            };
            bool locked = false;
            while (!(locked = m_criticalSection.EnterWithin(0)) && m_statementCalls.IsOpenAndIdle() &&
                   !behindOwnResult() && !(locked = m_criticalSection.EnterWithin(DISCONNECT_WAIT_SLICE_MS)))
            {
            }
            HeldLock const unlock(m_criticalSection, m_lockHolder, locked);
            if (!locked)
            {
                // Refused outside the frame, which is another thread's meanwhile: the records
                // alone, which have a lock of their own.
                m_diagManager.Clear();
                m_diagManager.PostError(Support::DIAG_FUNC_SQNCE_ERR, ODBC_ERROR, kadro_wstring("FuncSeqErr"), -1, -1);
                return SQL_ERROR;
            }
            return RunFunction(
                "SQLDisconnect", false, nullptr, CANCELABLE_CONSUMES, true,
                [&]() -> SQLRETURN
                {
                    // Decided before anything changes: a refused disconnect leaves every statement
                    // as it was. Held, no call on a statement begins (one that tries waits) until
                    // the statements are deleted, or the disconnect fails and they take calls again.
                    // Closing the cursors takes each statement's lock, as SQLEndTran's end does.
                    m_dazConnection->CheckWaitForConnectionLock();
                    HoldStatementsOrRefuse();
                    struct ReleaseUndeleted
                    {
                        Connection& connection;
                        ~ReleaseUndeleted() { connection.ReleaseStatements(); }
                    } const release{*this};
                    // In autocommit a transaction the application's own BEGIN left open ends with the
                    // session, as it always has.
                    if (!m_transactionManager.GetAutoCommitEnabled() && m_transactionManager.IsTransactionOpen())
                    {
                        if (!m_transactionManager.IsInSuspendedState())
                        {
                            m_diagManager.PostError(Support::DIAG_25000, ODBC_ERROR,
                                                    kadro_wstring("OutstandingTransDuringDisconn"), -1, -1);
                            return SQL_ERROR;
                        }
                        KD_TRACE(2, "Allowing disconnect because connection is in suspended state");
                        if (HandleFrame::IsLogging(m_log, Support::LOG_WARNING))
                        {
                            m_log->LogWarning("Kadro::ODBC", "Connection", "SQLDisconnect",
                                              "Allowing disconnect because connection is in suspended state");
                        }
                        m_transactionManager.SetAutoCommitEnabled(true);
                    }
                    if (m_transactionManager.GetAutoCommitEnabled())
                    {
                        CloseOpenCursors();
                    }
                    SQLRETURN const result = m_stateManager.GetCurrentState()->SQLDisconnect(this);
                    m_transactionManager.OnDisconnect();
                    m_stateManager.NotifyDisconnected();
                    return result;
                });
        }

        SQLRETURN Connection::SQLEndTran(SQLSMALLINT in_handleType, SQLSMALLINT in_completionType)
        {
            return RunFunction("SQLEndTran", true, nullptr, CANCELABLE_CONSUMES, true,
                               [&]() -> SQLRETURN
                               {
                                   // Whatever the commit mode: the application's own BEGIN opens
                                   // one in autocommit too.
                                   if (!m_transactionManager.IsTransactionOpen())
                                   {
                                       m_transactionManager.OnNothingToEnd();
                                       return SQL_SUCCESS;
                                   }
                                   // The end tells every statement under its lock: a statement whose
                                   // call waits for the session this thread's open result holds would
                                   // never let go of it. Refused before anything ends.
                                   m_dazConnection->CheckWaitForConnectionLock();
                                   // A statement awaiting data runs its execution once the data
                                   // is in (an asynchronous one's result is still to be taken):
                                   // ended now, the transaction it began in would not hold it.
                                   RefuseWhileStatementsUnfinished("SQLEndTran", "end the transaction");
                                   SQLRETURN result = SQL_ERROR;
                                   try
                                   {
                                       result = m_stateManager.GetCurrentState()->SQLEndTran(this, in_handleType,
                                                                                             in_completionType);
                                   }
                                   catch (...)
                                   {
                                       m_transactionManager.OnSQLEndTranError();
                                       throw;
                                   }
                                   m_transactionManager.OnSQLEndTranSuccess();
                                   return result;
                               });
        }

        void Connection::RefuseWhileStatementsUnfinished(char const* in_function, char const* in_what)
        {
            uint32_t inAsync = 0;
            uint32_t inNeedData = 0;
            {
                CriticalSectionGuard guard(m_childStatementsLock);
                inAsync = m_numChildStatementsInAsync;
                inNeedData = m_numChildStatementsInNeedData;
            }
            if ((0 == inAsync) && (0 == inNeedData))
            {
                return;
            }
            KD_TRACE(1,
                     "Cannot %s, since %u child statements are running asynchronously, and %u child statements are "
                     "in a NEED DATA state.",
                     in_what, inAsync, inNeedData);
            if (HandleFrame::IsLogging(m_log, Support::LOG_ERROR))
            {
                m_log->LogError("Kadro::ODBC", "Connection", in_function,
                                "Cannot %s, since %u child statements are running asynchronously, and %u child "
                                "statements are in a NEED DATA state.",
                                in_what, inAsync, inNeedData);
            }
            KDRAISE(ErrorException, Support::DIAG_FUNC_SQNCE_ERR, ODBC_ERROR, kadro_wstring("FuncSeqErr"), -1, -1);
        }

        SQLRETURN Connection::SQLExecute(Statement* in_statement)
        {
            StatementCallLock const lock(m_criticalSection, m_lockHolder, m_statementCaller, in_statement,
                                         "SQLExecute");
            if (!lock.IsHeld())
            {
                return SQL_ERROR;
            }
            return RunStatementFunction(in_statement, "SQLExecute", "SQLExecute", CANCELABLE_KEEPS,
                                        [&]()
                                        { return m_stateManager.GetCurrentState()->SQLExecute(this, in_statement); });
        }

        SQLRETURN Connection::SQLExecDirectW(Statement* in_statement, void* in_text, SQLINTEGER in_textLength)
        {
            StatementCallLock const lock(m_criticalSection, m_lockHolder, m_statementCaller, in_statement,
                                         "SQLExecDirectW");
            if (!lock.IsHeld())
            {
                return SQL_ERROR;
            }
            return RunStatementFunction(in_statement, "SQLExecDirectW", "SQLExecDirect", CANCELABLE_KEEPS,
                                        [&]() {
                                            return m_stateManager.GetCurrentState()->SQLExecDirectW(
                                                this, in_statement, in_text, in_textLength);
                                        });
        }

        SQLRETURN Connection::SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
        {
            return RunFunction("SQLFreeHandle", !Driver::s_allowIncreasedStmtConc, "SQLFreeHandle", NON_CANCELABLE,
                               false,
                               [&]()
                               {
                                   m_stateManager.GetCurrentState()->SQLFreeHandle(this, in_handleType, in_handle);
                                   return static_cast<SQLRETURN>(SQL_SUCCESS);
                               });
        }

        SQLRETURN Connection::SQLGetConnectAttr(SQLINTEGER in_attribute, SQLPOINTER out_value,
                                                SQLINTEGER in_bufferLength, SQLINTEGER* out_stringLength)
        {
            return RunReadingFunction("SQLGetConnectAttr",
                                      [&]()
                                      {
                                          if (IsArgumentLogged(m_log))
                                          {
                                              WriteArgumentLine(m_log, "SQLGetConnectAttr",
                                                                AttributeLine(in_attribute));
                                          }
                                          m_stateManager.GetCurrentState()->SQLGetConnectAttr(
                                              this, in_attribute, out_value, in_bufferLength, out_stringLength);
                                          return static_cast<SQLRETURN>(SQL_SUCCESS);
                                      });
        }

        SQLRETURN Connection::SQLSetConnectAttr(SQLINTEGER in_attribute, SQLPOINTER in_value,
                                                SQLINTEGER in_stringLength)
        {
            return RunFunction("SQLSetConnectAttr", true, nullptr, CANCELABLE_CONSUMES, true,
                               [&]()
                               {
                                   if (IsArgumentLogged(m_log))
                                   {
                                       WriteArgumentLine(m_log, "SQLSetConnectAttr", AttributeLine(in_attribute));
                                   }
                                   RefuseWhileStatementsUnfinished("SQLSetConnectAttr", "set an attribute");
                                   if ((SQL_ATTR_AUTOCOMMIT == in_attribute) &&
                                       (SQL_AUTOCOMMIT_ON == reinterpret_cast<SQLULEN>(in_value)) &&
                                       m_transactionManager.IsTransactionOpen())
                                   {
                                       // Switched on, it commits and tells the statements, as
                                       // SQLEndTran does.
                                       m_dazConnection->CheckWaitForConnectionLock();
                                   }
                                   m_stateManager.GetCurrentState()->SQLSetConnectAttr(this, in_attribute, in_value,
                                                                                       in_stringLength);
                                   return static_cast<SQLRETURN>(SQL_SUCCESS);
                               });
        }

        SQLRETURN Connection::SQLGetInfoW(SQLUSMALLINT in_infoType, SQLPOINTER out_value, SQLSMALLINT in_bufferLength,
                                          SQLSMALLINT* out_stringLength)
        {
            return RunReadingFunction("SQLGetInfoW",
                                      [&]()
                                      {
                                          if (IsArgumentLogged(m_log))
                                          {
                                              std::string const line =
                                                  std::string("InfoType: ") +
                                                  ConnectionLogNames::GetInfoTypeName(in_infoType) + " (" +
                                                  std::to_string(in_infoType) + ")";
                                              WriteArgumentLine(m_log, "SQLGetInfoW", line);
                                          }
                                          m_stateManager.GetCurrentState()->SQLGetInfoW(
                                              this, in_infoType, out_value, in_bufferLength, out_stringLength);
                                          return static_cast<SQLRETURN>(SQL_SUCCESS);
                                      });
        }

        SQLRETURN Connection::SQLNativeSqlW(void* in_text, SQLINTEGER in_textLength, void* out_text,
                                            SQLINTEGER in_bufferLength, SQLINTEGER* out_textLength)
        {
            return RunReadingFunction("SQLNativeSqlW",
                                      [&]()
                                      {
                                          m_stateManager.GetCurrentState()->SQLNativeSqlW(
                                              this, in_text, in_textLength, out_text, in_bufferLength, out_textLength);
                                          return static_cast<SQLRETURN>(SQL_SUCCESS);
                                      });
        }

        SQLRETURN Connection::SQLGetFunctions(SQLUSMALLINT in_functionId, SQLUSMALLINT* out_supported)
        {
            return RunReadingFunction(
                "SQLGetFunctions", [&]()
                { return m_stateManager.GetCurrentState()->SQLGetFunctions(this, in_functionId, out_supported); });
        }

        SQLRETURN Connection::ExecuteCatalogFunction(Statement* in_statement, CatalogFunctionId in_id,
                                                     std::vector<Support::Variant> const& in_parameters)
        {
            StatementCallLock const lock(m_criticalSection, m_lockHolder, m_statementCaller, in_statement,
                                         "ExecuteCatalogFunction");
            if (!lock.IsHeld())
            {
                return SQL_ERROR;
            }
            return RunStatementFunction(
                in_statement, "ExecuteCatalogFunction", "ExecuteCatalogFunction", CANCELABLE_CONSUMES,
                [&]()
                {
                    if (IsArgumentLogged(m_log))
                    {
                        std::string const line = std::to_string(static_cast<int>(in_id)) + "(" +
                                                 ConnectionLogNames::GetParameterString(in_parameters) + ")";
                        WriteArgumentLine(m_log, "ExecuteCatalogFunction", line);
                    }
                    return m_stateManager.GetCurrentState()->ExecuteCatalogFunction(this, in_statement, in_id,
                                                                                    in_parameters);
                });
        }
    }
}
