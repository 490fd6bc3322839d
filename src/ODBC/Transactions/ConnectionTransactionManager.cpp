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

        void ConnectionTransactionManager::ChangeFlags(uint8_t in_set, uint8_t in_clear)
        {
            uint8_t const flags = m_flags.load(std::memory_order_relaxed);
            m_flags.store(static_cast<uint8_t>((flags & static_cast<uint8_t>(~in_clear)) | in_set),
                          std::memory_order_release);
        }

        ConnectionTransactionManager::~ConnectionTransactionManager() {}

        bool ConnectionTransactionManager::BeginTransaction(Statement* in_statement)
        {
            // Nothing to begin: answered without the lock (a change racing this call could as well
            // have come just after it).
            if (0 != (Flags() & (IN_PROGRESS | AUTO_COMMIT)))
            {
                return true;
            }
            CriticalSectionGuard guard(m_criticalSection);
            if (0 != (Flags() & (IN_PROGRESS | AUTO_COMMIT)))
            {
                return true;
            }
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
            bool notified = false;
            try
            {
                NotifyBegin();
                notified = true;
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
                if (notified)
                {
                    // The data store refused: undo the bookkeeping of the begin.
                    NotifyRollback(false);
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

        void ConnectionTransactionManager::EndTransaction(bool in_commit, bool in_flag)
        {
            CriticalSectionGuard guard(m_criticalSection);
            if (0 == (Flags() & IN_PROGRESS))
            {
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
                    if (('4' == state[0]) && ('0' == state[1]))
                    {
                        NotifyRollback(in_flag);
                        CompleteStatementTransactions();
                    }
                    throw;
                }
                NotifyCommit(in_flag);
            }
            else
            {
                m_connection.GetDAZConnection()->Rollback();
                NotifyRollback(in_flag);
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
            m_connection.EndStatementTransactions(m_completionType, m_statementEndFlag);
            ChangeFlags(uint8_t(0), COMPLETION_PENDING);
        }

        bool ConnectionTransactionManager::GetAutoCommitEnabled() const
        {
            return 0 != (Flags() & AUTO_COMMIT);
        }

        void ConnectionTransactionManager::SetAutoCommitEnabled(bool in_enabled)
        {
            CriticalSectionGuard guard(m_criticalSection);
            ChangeFlags(in_enabled ? AUTO_COMMIT : uint8_t(0), in_enabled ? uint8_t(0) : AUTO_COMMIT);
        }

        bool ConnectionTransactionManager::GetTransactionInProgress() const
        {
            return 0 != (Flags() & IN_PROGRESS);
        }

        void ConnectionTransactionManager::SetTransactionInProgress(bool in_inProgress)
        {
            CriticalSectionGuard guard(m_criticalSection);
            ChangeFlags(in_inProgress ? IN_PROGRESS : uint8_t(0), in_inProgress ? uint8_t(0) : IN_PROGRESS);
        }

        void ConnectionTransactionManager::GetTransactionAndAutoCommitStatus(bool& out_inTransaction,
                                                                             bool& out_autoCommit) const
        {
            // One load: the two answers belong together.
            uint8_t const flags = Flags();
            out_inTransaction = 0 != (flags & IN_PROGRESS);
            out_autoCommit = 0 != (flags & AUTO_COMMIT);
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

        bool ConnectionTransactionManager::IsInSuspendedState() const
        {
            uint8_t const flags = Flags();
            return (0 != (flags & IN_PROGRESS)) && (0 != (flags & END_FAILED));
        }

        bool ConnectionTransactionManager::IsStatementCompletionPending() const
        {
            return 0 != (Flags() & COMPLETION_PENDING);
        }

        SQLSMALLINT ConnectionTransactionManager::GetCompletionType() const
        {
            CriticalSectionGuard guard(m_criticalSection);
            return m_completionType;
        }

        void ConnectionTransactionManager::NotifyBegin()
        {
            CriticalSectionGuard guard(m_criticalSection);
            if (0 != (Flags() & (IN_PROGRESS | COMPLETION_PENDING)))
            {
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidTransState"));
            }
            m_connection.GetParentEnvironment()->BeginTransaction(&m_connection);
            ChangeFlags(IN_PROGRESS, uint8_t(0));
        }

        void ConnectionTransactionManager::NotifyCommit(bool in_flag)
        {
            NotifyEnd(SQL_COMMIT, in_flag);
        }

        void ConnectionTransactionManager::NotifyRollback(bool in_flag)
        {
            NotifyEnd(SQL_ROLLBACK, in_flag);
        }

        void ConnectionTransactionManager::NotifyEnd(SQLSMALLINT in_completionType, bool in_flag)
        {
            CriticalSectionGuard guard(m_criticalSection);
            if (0 == (Flags() & IN_PROGRESS))
            {
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidTransState"));
            }
            m_connection.GetParentEnvironment()->FinishTransaction();
            // The completion's facts first: a reader that sees the flags change finds them.
            m_completionType = in_completionType;
            m_statementEndFlag = in_flag;
            ChangeFlags(COMPLETION_PENDING, IN_PROGRESS);
        }
    }
}
