/*
 * Keeps a connection's transaction bookkeeping in one atomic word of flags, plus the type and flag
 * of the last completion. A begin is counted with the environment first and then sent to the data
 * store; an end is sent first and then noted, which drops the count and leaves a completion
 * pending until the connection's statements are told. That must happen before the next begin is
 * counted, which otherwise raises. Whether a transaction is open is asked of the data store's
 * connection, not read from the flags.
 */
#include "Transactions/ConnectionTransactionManager.h"

#include "Connection/Connection.h"
#include "DAZ/IConnection.h"
#include "Environment/Environment.h"
#include "Exceptions/ODBCInternalException.h"
#include "Statement/Statement.h"
#include "Support/DiagState.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Support/SQLState.h"
#include "Tools/KadroTrace.h"

namespace Kadro
{
    namespace ODBC
    {
        using Support::CriticalSectionGuard;
        using Support::ErrorException;
        using Support::kadro_wstring;

        ConnectionTransactionManager::ConnectionTransactionManager(Connection& in_connection) :
            m_connection(in_connection), m_completionType(SQL_ROLLBACK), m_statementEndFlag(false), m_flags(AUTO_COMMIT)
        {
        }

        // Clears before it sets, so a bit named in both ends up set. The load and the store are
        // separate steps, so the caller must hold the lock or a concurrent change could be lost.
        void ConnectionTransactionManager::ChangeFlags(uint8_t in_set, uint8_t in_clear)
        {
            uint8_t const flags = m_flags.load(std::memory_order_relaxed);
            m_flags.store(static_cast<uint8_t>((flags & static_cast<uint8_t>(~in_clear)) | in_set),
                          std::memory_order_release);
        }

        ConnectionTransactionManager::~ConnectionTransactionManager() {}

        // True means the statement may go ahead, whether a transaction was begun or none was
        // needed; false means an error has been posted, to the statement if there is one and
        // otherwise to the connection.
        bool ConnectionTransactionManager::BeginTransaction(Statement* in_statement)
        {
            // Nothing to begin: answered without the lock (a change racing this call could as well
            // have come just after it).
            if ((0 != (Flags() & AUTO_COMMIT)) || IsTransactionOpen())
            {
                return true;
            }
            CriticalSectionGuard guard(m_criticalSection);
            if ((0 != (Flags() & AUTO_COMMIT)) || IsTransactionOpen())
            {
                return true;
            }
            // A new transaction does not inherit the suspended state of one whose end failed.
            ChangeFlags(uint8_t(0), END_FAILED);
            if (!m_connection.IsTransactionsSupported())
            {
                ErrorException error(Support::DIAG_OPTL_FEAT_NOT_IMPLD, Support::ODBC_ERROR,
                                     kadro_wstring("TransNotSupported"), -1, -1);
                if (in_statement)
                {
                    // The call's one record, as when the begin fails below.
                    in_statement->GetDiagManager().Clear();
                }
                DiagManager& diagnostics =
                    in_statement ? in_statement->GetDiagManager() : m_connection.GetDiagManager();
                diagnostics.PostError(error);
                return false;
            }
            // Tells a failure inside CountBegin, which leaves nothing to undo, from a refusal by
            // the data store after the count was taken.
            bool counted = false;
            try
            {
                // Takes the lock this thread already holds, so the critical section must allow
                // re-entry.
                CountBegin();
                counted = true;
                m_connection.GetDAZConnection()->BeginTransaction();
            }
            catch (ErrorException& error)
            {
                if (in_statement)
                {
                    in_statement->GetDiagManager().Clear();
                    in_statement->GetDiagManager().PostError(error);
                }
                else
                {
                    m_connection.GetDiagManager().PostError(error);
                }
                // A failure while logging is swallowed so that the undo below still runs and the
                // caller still gets false.
                try
                {
                    KD_TRACE(1, "BeginTransaction failed");
                    Support::ILogger* log = m_connection.GetLog();
                    if (log && (log->GetLogLevel() >= Support::LOG_ERROR))
                    {
                        ErrorException::LogCurrentException(*log, "Kadro::ODBC", "Connection", "BeginTransaction");
                    }
                }
                catch (...)
                {
                }
                // NoteEnd also leaves a completion pending, so CompleteStatementTransactions must
                // run before another begin can be counted.
                if (counted)
                {
                    // The data store refused: undo the bookkeeping of the begin.
                    NoteEnd(SQL_ROLLBACK, false);
                }
                return false;
            }
            return true;
        }

        void ConnectionTransactionManager::CommitAllTransactions(bool in_flag)
        {
            EndTransaction(true, in_flag);
        }

        void ConnectionTransactionManager::RollbackAllTransactions(bool in_flag)
        {
            EndTransaction(false, in_flag);
        }

        // Ends the transaction at the data store, notes the end and tells the statements under one
        // hold of the lock. An exception from the data store leaves the count and the flags as
        // they were, except for a commit refused with class 40.
        void ConnectionTransactionManager::EndTransaction(bool in_commit, bool in_flag)
        {
            CriticalSectionGuard guard(m_criticalSection);
            if (!IsTransactionOpen())
            {
                // Nothing open (the application's own COMMIT, ROLLBACK or END ended it): nothing is
                // sent, and a begin counted for it is over.
                Uncount();
                return;
            }
            if (!m_connection.IsTransactionsSupported())
            {
                KDRAISE(ErrorException, Support::DIAG_OPTL_FEAT_NOT_IMPLD, Support::ODBC_ERROR,
                        kadro_wstring("TransNotSupported"), -1, -1);
            }
            if (in_commit)
            {
                try
                {
                    m_connection.GetDAZConnection()->Commit();
                }
                catch (ErrorException const& error)
                {
                    // Class 40: the data store rolled the transaction back instead; it is over,
                    // and the next statement must begin a new one.
                    Support::SQLState const state = error.GetSQLState();
                    // State 40001 matches, for example, and is noted as a rollback although a
                    // commit was asked for; 08S01 does not, so the transaction stays counted. The
                    // error reaches the caller either way.
                    if (('4' == state[0]) && ('0' == state[1]))
                    {
                        NoteEnd(SQL_ROLLBACK, in_flag);
                        CompleteStatementTransactions();
                    }
                    throw;
                }
                NoteEnd(SQL_COMMIT, in_flag);
            }
            else
            {
                m_connection.GetDAZConnection()->Rollback();
                NoteEnd(SQL_ROLLBACK, in_flag);
            }
            CompleteStatementTransactions();
        }

        void ConnectionTransactionManager::CompleteStatementTransactions()
        {
            // Called after every statement: nothing to tell is answered without the lock.
            if (0 == (Flags() & COMPLETION_PENDING))
            {
                return;
            }
            CriticalSectionGuard guard(m_criticalSection);
            if (0 == (Flags() & COMPLETION_PENDING))
            {
                return;
            }
            // The mark is cleared only after the connection has told its statements: if that
            // throws, the completion stays pending and a later call repeats it.
            m_connection.EndStatementTransactions(m_completionType, m_statementEndFlag);
            ChangeFlags(uint8_t(0), COMPLETION_PENDING);
        }

        bool ConnectionTransactionManager::GetAutoCommitEnabled() const
        {
            return 0 != (Flags() & AUTO_COMMIT);
        }

        // Only the mark changes here; a transaction that is already open is neither committed nor
        // rolled back.
        void ConnectionTransactionManager::SetAutoCommitEnabled(bool in_enabled)
        {
            CriticalSectionGuard guard(m_criticalSection);
            ChangeFlags(in_enabled ? AUTO_COMMIT : uint8_t(0), in_enabled ? uint8_t(0) : AUTO_COMMIT);
        }

        // Without a data store connection the answer is false. Asking the store also covers
        // transactions that the application's own SQL text began or ended, which COUNTED does not
        // track.
        bool ConnectionTransactionManager::IsTransactionOpen() const
        {
            DAZ::IConnection* const connection = m_connection.GetDAZConnection();
            return (nullptr != connection) && connection->IsTransactionOpen();
        }

        void ConnectionTransactionManager::GetTransactionAndAutoCommitStatus(bool& out_inTransaction,
                                                                             bool& out_autoCommit) const
        {
            out_autoCommit = 0 != (Flags() & AUTO_COMMIT);
            // In autocommit a transaction of the application's own text leaves the state as it is:
            // SQLEndTran ends it in any state, and the disconnect goes ahead as the session's end.
            out_inTransaction = !out_autoCommit && IsTransactionOpen();
        }

        void ConnectionTransactionManager::OnSQLEndTranError()
        {
            CriticalSectionGuard guard(m_criticalSection);
            ChangeFlags(END_FAILED, uint8_t(0));
        }

        void ConnectionTransactionManager::OnSQLEndTranSuccess()
        {
            CriticalSectionGuard guard(m_criticalSection);
            ChangeFlags(uint8_t(0), END_FAILED);
        }

        // A failed end alone is not enough: once the data store reports no open transaction, the
        // state lifts even if the mark is still set.
        bool ConnectionTransactionManager::IsInSuspendedState() const
        {
            return (0 != (Flags() & END_FAILED)) && IsTransactionOpen();
        }

        // Drops a count left by a transaction that ended without NoteEnd; with neither mark set
        // the lock is not taken.
        void ConnectionTransactionManager::OnNothingToEnd()
        {
            if (0 == (Flags() & (COUNTED | END_FAILED)))
            {
                return;
            }
            CriticalSectionGuard guard(m_criticalSection);
            Uncount();
            ChangeFlags(uint8_t(0), END_FAILED);
        }

        // The environment's count must not outlive the session. The autocommit mark and a pending
        // completion are left as they are.
        void ConnectionTransactionManager::OnDisconnect()
        {
            CriticalSectionGuard guard(m_criticalSection);
            Uncount();
            ChangeFlags(uint8_t(0), END_FAILED);
        }

        bool ConnectionTransactionManager::IsStatementCompletionPending() const
        {
            return 0 != (Flags() & COMPLETION_PENDING);
        }

        // The type is a plain field that NoteEnd writes under the lock, so reading it takes the
        // lock too.
        SQLSMALLINT ConnectionTransactionManager::GetCompletionType() const
        {
            CriticalSectionGuard guard(m_criticalSection);
            return m_completionType;
        }

        // Raises while an earlier completion is still untold, since the next NoteEnd would
        // overwrite its type and flag. COUNTED is set only after the environment's call returns,
        // so repeated calls count once and a throw leaves nothing to uncount.
        void ConnectionTransactionManager::CountBegin()
        {
            CriticalSectionGuard guard(m_criticalSection);
            if (0 != (Flags() & COMPLETION_PENDING))
            {
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidTransState"));
            }
            if (0 == (Flags() & COUNTED))
            {
                m_connection.GetParentEnvironment()->BeginTransaction(&m_connection);
                ChangeFlags(COUNTED, uint8_t(0));
            }
        }

        void ConnectionTransactionManager::NoteEnd(SQLSMALLINT in_completionType, bool in_flag)
        {
            CriticalSectionGuard guard(m_criticalSection);
            Uncount();
            // The completion's facts first: a reader that sees the flags change finds them.
            m_completionType = in_completionType;
            m_statementEndFlag = in_flag;
            ChangeFlags(COMPLETION_PENDING, uint8_t(0));
        }

        // Pairs a counted begin with one FinishTransaction: once COUNTED is cleared, a second call
        // does nothing. The caller holds the lock.
        void ConnectionTransactionManager::Uncount()
        {
            if (0 != (Flags() & COUNTED))
            {
                m_connection.GetParentEnvironment()->FinishTransaction();
                ChangeFlags(uint8_t(0), COUNTED);
            }
        }
    }
}
