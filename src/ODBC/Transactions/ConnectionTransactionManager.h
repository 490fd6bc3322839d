#ifndef KADRO_ODBC_TRANSACTIONS_CONNECTIONTRANSACTIONMANAGER_H
#define KADRO_ODBC_TRANSACTIONS_CONNECTIONTRANSACTIONMANAGER_H

#include "CInterface/ODBCExports.h"
#include "DAZ/ITransactionStateListener.h"
#include "Support/CriticalSection.h"

#include <atomic>
#include <cstdint>

namespace Kadro
{
    namespace ODBC
    {
        class Connection;
        class Statement;

        /// The transaction facts of one connection: autocommit, a transaction in progress, how the
        /// last one ended and whether the statements were told, and whether the last SQLEndTran
        /// failed. Begins, commits and rolls back through the data store, keeps the environment's
        /// count of open transactions and is the data store connection's transaction listener.
        ///
        /// The flags are one atomic word: every reader takes a consistent view of them without the
        /// lock, and a statement in autocommit mode (nothing to begin, nothing to tell the
        /// statements) takes no lock at all. Every change is made under the lock.
        ///
        /// Lock order (Connection.h): the connection's function lock, then this lock, then the
        /// environment's transaction lock, the connection's statement-list lock or the statements'
        /// locks. No statement waits for this lock while it holds its own: SQLEndTran tells every
        /// statement with this lock held, each under the statement's lock.
        class ConnectionTransactionManager : public DAZ::ITransactionStateListener
        {
        public:
            explicit ConnectionTransactionManager(Connection& in_connection);
            ~ConnectionTransactionManager() override;

            ConnectionTransactionManager(ConnectionTransactionManager const&) = delete;
            ConnectionTransactionManager& operator=(ConnectionTransactionManager const&) = delete;

            /// Makes sure a transaction is open when one is needed (manual commit). False when the
            /// begin failed; the error is then posted to the statement (its earlier records
            /// cleared) or, without one, to the connection.
            bool BeginTransaction(Statement* in_statement);

            /// End the open transaction through the data store; the flag is handed on to the
            /// statements. Failures are thrown and leave the transaction in progress.
            void CommitAllTransactions(bool in_flag);
            void RollbackAllTransactions(bool in_flag);

            /// Tells every statement once how the last transaction ended.
            void CompleteStatementTransactions();

            bool GetAutoCommitEnabled() const;
            void SetAutoCommitEnabled(bool in_enabled);
            bool GetTransactionInProgress() const;
            void SetTransactionInProgress(bool in_inProgress);
            void GetTransactionAndAutoCommitStatus(bool& out_inTransaction, bool& out_autoCommit) const;

            /// Mark and clear a failed SQLEndTran.
            void OnSQLEndTranError();
            void OnSQLEndTranSuccess();

            /// A transaction is in progress and the last SQLEndTran failed.
            bool IsInSuspendedState() const;

            /// Whether the statements have yet to be told how the last transaction ended.
            bool IsStatementCompletionPending() const;

            /// How the last transaction ended: SQL_COMMIT or SQL_ROLLBACK.
            SQLSMALLINT GetCompletionType() const;

            /// The manager's lock, for a change of the connection's that must be one step with an
            /// end of the transaction (a commit and the switch to autocommit): a statement's begin
            /// waits for it.
            Support::CriticalSection& GetLock() const { return m_criticalSection; }

            void NotifyBegin() override;
            void NotifyCommit(bool in_flag) override;
            void NotifyRollback(bool in_flag) override;

        private:
            static constexpr uint8_t AUTO_COMMIT = 1;
            static constexpr uint8_t IN_PROGRESS = 2;
            /// The statements have yet to be told how the last transaction ended.
            static constexpr uint8_t COMPLETION_PENDING = 4;
            /// The last SQLEndTran failed.
            static constexpr uint8_t END_FAILED = 8;

            void EndTransaction(bool in_commit, bool in_flag);
            void NotifyEnd(SQLSMALLINT in_completionType, bool in_flag);

            uint8_t Flags() const { return m_flags.load(std::memory_order_acquire); }
            /// Sets or clears flags; the caller holds the lock.
            void ChangeFlags(uint8_t in_set, uint8_t in_clear);

            mutable Support::CriticalSection m_criticalSection;
            Connection& m_connection;
            SQLSMALLINT m_completionType;
            bool m_statementEndFlag;
            std::atomic<uint8_t> m_flags;
        };
    }
}

#endif
