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
            m_connection(in_connection), m_completionType(SQL_ROLLBACK), m_autoCommit(true),
            m_transactionInProgress(false), m_statementCompletionPending(false), m_statementEndFlag(false),
            m_endFailed(false)
        {
        }

        ConnectionTransactionManager::~ConnectionTransactionManager() {}

        bool ConnectionTransactionManager::BeginTransaction(Statement* in_statement)
        {
            CriticalSectionGuard guard(m_criticalSection);
            if (m_transactionInProgress || m_autoCommit)
            {
                return true;
            }
            m_endFailed = false;
            if (!m_connection.IsTransactionsSupported())
            {
                ErrorException error(Support::DIAG_OPTL_FEAT_NOT_IMPLD, Support::ODBC_ERROR,
                                     kadro_wstring("TransNotSupported"), -1, -1);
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
            if (!m_transactionInProgress)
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
            CriticalSectionGuard guard(m_criticalSection);
            if (!m_statementCompletionPending)
            {
                return;
            }
            m_connection.EndStatementTransactions(m_completionType, m_statementEndFlag);
            m_statementCompletionPending = false;
        }

        bool ConnectionTransactionManager::GetAutoCommitEnabled() const
        {
            CriticalSectionGuard guard(m_criticalSection);
            return m_autoCommit;
        }

        void ConnectionTransactionManager::SetAutoCommitEnabled(bool in_enabled)
        {
            CriticalSectionGuard guard(m_criticalSection);
            m_autoCommit = in_enabled;
        }

        bool ConnectionTransactionManager::GetTransactionInProgress() const
        {
            CriticalSectionGuard guard(m_criticalSection);
            return m_transactionInProgress;
        }

        void ConnectionTransactionManager::SetTransactionInProgress(bool in_inProgress)
        {
            CriticalSectionGuard guard(m_criticalSection);
            m_transactionInProgress = in_inProgress;
        }

        void ConnectionTransactionManager::GetTransactionAndAutoCommitStatus(bool& out_inTransaction,
                                                                             bool& out_autoCommit) const
        {
            CriticalSectionGuard guard(m_criticalSection);
            out_inTransaction = m_transactionInProgress;
            out_autoCommit = m_autoCommit;
        }

        void ConnectionTransactionManager::OnSQLEndTranError()
        {
            CriticalSectionGuard guard(m_criticalSection);
            m_endFailed = true;
        }

        void ConnectionTransactionManager::OnSQLEndTranSuccess()
        {
            CriticalSectionGuard guard(m_criticalSection);
            m_endFailed = false;
        }

        bool ConnectionTransactionManager::IsInSuspendedState() const
        {
            CriticalSectionGuard guard(m_criticalSection);
            return m_transactionInProgress && m_endFailed;
        }

        bool ConnectionTransactionManager::IsStatementCompletionPending() const
        {
            CriticalSectionGuard guard(m_criticalSection);
            return m_statementCompletionPending;
        }

        SQLSMALLINT ConnectionTransactionManager::GetCompletionType() const
        {
            CriticalSectionGuard guard(m_criticalSection);
            return m_completionType;
        }

        void ConnectionTransactionManager::NotifyBegin()
        {
            CriticalSectionGuard guard(m_criticalSection);
            if (m_transactionInProgress || m_statementCompletionPending)
            {
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidTransState"));
            }
            m_connection.GetParentEnvironment()->BeginTransaction(&m_connection);
            m_transactionInProgress = true;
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
            if (!m_transactionInProgress)
            {
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidTransState"));
            }
            m_connection.GetParentEnvironment()->FinishTransaction();
            m_transactionInProgress = false;
            m_statementCompletionPending = true;
            m_completionType = in_completionType;
            m_statementEndFlag = in_flag;
        }
    }
}
