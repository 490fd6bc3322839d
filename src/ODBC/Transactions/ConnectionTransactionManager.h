#ifndef KADRO_ODBC_TRANSACTIONS_CONNECTIONTRANSACTIONMANAGER_H
#define KADRO_ODBC_TRANSACTIONS_CONNECTIONTRANSACTIONMANAGER_H

#include "CInterface/ODBCExports.h"
#include "Support/CriticalSection.h"

#include <atomic>
#include <cstdint>

namespace Kadro
{
    namespace ODBC
    {
        class Connection;
        class Statement;

        /// The transaction facts of one connection: autocommit, how the last transaction ended and
        /// whether the statements were told, and whether the last SQLEndTran failed. Whether a
        /// transaction is open is never kept here: IsTransactionOpen asks the data store, which
        /// answers from what its server reported, so the application's own BEGIN, COMMIT, ROLLBACK
        /// or END text counts as the driver's begin and SQLEndTran do. Begins, commits and rolls
        /// back through the data store and keeps the environment's count of open transactions.
        ///
        /// The flags are one atomic word: every reader takes a consistent view of them without the
        /// lock, and a statement in autocommit mode (nothing to begin, nothing to tell the
        /// statements) takes no lock at all. Every change is made under the lock.
        ///
        /// Lock order (Connection.h): the connection's function lock, then this lock, then the
        /// environment's transaction lock, the connection's statement-list lock or the statements'
        /// locks. No statement waits for this lock while it holds its own: SQLEndTran tells every
        /// statement with this lock held, each under the statement's lock.
        class ConnectionTransactionManager
        {
        public:
            explicit ConnectionTransactionManager(Connection& in_connection);
            ~ConnectionTransactionManager();

            ConnectionTransactionManager(ConnectionTransactionManager const&) = delete;
            ConnectionTransactionManager& operator=(ConnectionTransactionManager const&) = delete;

            /// Makes sure a transaction is open when one is needed (manual commit). False when the
            /// begin failed; the error is then posted to the statement (its earlier records
            /// cleared) or, without one, to the connection.
            bool BeginTransaction(Statement* in_statement);

            /// End the open transaction through the data store (nothing when none is open); the
            /// flag is handed on to the statements. Failures are thrown and leave the transaction
            /// open.
            void CommitAllTransactions(bool in_flag);
            void RollbackAllTransactions(bool in_flag);

            /// Tells every statement once how the last transaction ended.
            void CompleteStatementTransactions();

            bool GetAutoCommitEnabled() const;
            void SetAutoCommitEnabled(bool in_enabled);

            /// The one answer to whether a transaction is open, in either commit mode: the data
            /// store's (false without one). Any thread.
            bool IsTransactionOpen() const;

            /// IsTransactionOpen in manual commit, and the autocommit mode, for the connection's state.
            void GetTransactionAndAutoCommitStatus(bool& out_inTransaction, bool& out_autoCommit) const;

            /// Mark and clear a failed SQLEndTran.
            void OnSQLEndTranError();
            void OnSQLEndTranSuccess();

            /// A transaction is open and the last SQLEndTran failed.
            bool IsInSuspendedState() const;

            /// SQLEndTran found nothing open (the application's own text ended it): a begin counted
            /// for it is over; nothing is sent.
            void OnNothingToEnd();

            /// A disconnect goes ahead: the connection leaves the environment's count.
            void OnDisconnect();

            /// Whether the statements have yet to be told how the last transaction ended.
            bool IsStatementCompletionPending() const;

            /// How the last transaction ended: SQL_COMMIT or SQL_ROLLBACK.
            SQLSMALLINT GetCompletionType() const;

            /// The manager's lock, for a change of the connection's that must be one step with an
            /// end of the transaction (a commit and the switch to autocommit): a statement's begin
            /// waits for it.
            Support::CriticalSection& GetLock() const { return m_criticalSection; }

        private:
            static constexpr uint8_t AUTO_COMMIT = 1;
            /// The connection is in the environment's count of open transactions: its begin counted
            /// it, and no end or disconnect has taken it out. Not whether one is open.
            static constexpr uint8_t COUNTED = 2;
            /// The statements have yet to be told how the last transaction ended.
            static constexpr uint8_t COMPLETION_PENDING = 4;
            /// The last SQLEndTran failed.
            static constexpr uint8_t END_FAILED = 8;

            void EndTransaction(bool in_commit, bool in_flag);
            /// Counts the begin in the environment (once until an end); refused while the statements
            /// have yet to hear of the last end.
            void CountBegin();
            /// The transaction ended (in_completionType): out of the environment's count, and the
            /// statements are to be told.
            void NoteEnd(SQLSMALLINT in_completionType, bool in_flag);
            /// Out of the environment's count (the lock held).
            void Uncount();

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
