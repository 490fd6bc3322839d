/*
 * Works out which ODBC state, 2 to 6, a connection is in and returns the shared object that
 * implements it. The Notify methods move two counters and a flag byte by atomic operations, and
 * the number is computed afresh from these and the transaction manager's two flags. Openings and
 * closings must be reported in pairs, a statement before its cursor, because the counters are
 * unsigned and would wrap below zero.
 */
#include "Connection/ConnectionStateManager.h"

#include "Connection/ConnectionState.h"
#include "Support/KadroAssert.h"
#include "Support/SingletonWrapperT.h"
#include "Transactions/ConnectionTransactionManager.h"

namespace Kadro
{
    namespace ODBC
    {
        using Support::SingletonWrapperT;

        // Keeps only a reference, so the transaction manager must outlive this object.
        ConnectionStateManager::ConnectionStateManager(ConnectionTransactionManager const& in_transactionManager) :
            m_transactionManager(in_transactionManager), m_numChildStatements(0), m_numOpenedCursors(0), m_connection(0)
        {
        }

        int ConnectionStateManager::GetCurrentStateNumber() const
        {
            uint8_t const connection = m_connection.load();
            if (0 == (connection & CONNECTED))
            {
                return (0 != (connection & NEEDS_DATA)) ? 3 : 2;
            }
            bool inTransaction = false;
            bool autoCommit = false;
            m_transactionManager.GetTransactionAndAutoCommitStatus(inTransaction, autoCommit);
            // With autocommit off, open cursors alone do not lead to C6. One statement with one
            // open cursor and no transaction gives 5 with autocommit off, but 6 with autocommit
            // on.
            if (!inTransaction && (!autoCommit || (0 == m_numOpenedCursors.load())))
            {
                return (0 == m_numChildStatements.load()) ? 4 : 5;
            }
            return 6;
        }

        ConnectionState* ConnectionStateManager::GetCurrentState() const
        {
            switch (GetCurrentStateNumber())
            {
            case 2:
                return SingletonWrapperT<ConnectionState2>::GetInstance();
            case 3:
                return SingletonWrapperT<ConnectionState3>::GetInstance();
            case 4:
                return SingletonWrapperT<ConnectionState4>::GetInstance();
            case 5:
                return SingletonWrapperT<ConnectionState5>::GetInstance();
            default:
                return SingletonWrapperT<ConnectionState6>::GetInstance();
            }
        }

        void ConnectionStateManager::NotifyStatementAllocated()
        {
            m_numChildStatements.fetch_add(1);
        }

        void ConnectionStateManager::NotifyStatementFreed(uint64_t in_numFreed)
        {
            // The result of fetch_sub is the count before the change: with 3 statements and 2
            // freed, before is 3 and 1 remains.
            uint64_t const before = m_numChildStatements.fetch_sub(in_numFreed);
            KD_ASSERT(before >= in_numFreed);
        }

        void ConnectionStateManager::NotifyCursorOpened()
        {
            KD_ASSERT(0 != m_numChildStatements.load());
            m_numOpenedCursors.fetch_add(1);
        }

        void ConnectionStateManager::NotifyCursorClosed(uint64_t in_numClosed)
        {
            KD_ASSERT(m_numChildStatements.load() >= in_numClosed);
            uint64_t const before = m_numOpenedCursors.fetch_sub(in_numClosed);
            KD_ASSERT(before >= in_numClosed);
        }

        bool ConnectionStateManager::HasOpenCursors() const
        {
            return 0 != m_numOpenedCursors.load();
        }

        void ConnectionStateManager::NotifyConnected()
        {
            // NEEDS_DATA may stay set after a browse-connect; the state number tests CONNECTED
            // first, so the connection still counts as connected.
            m_connection.fetch_or(CONNECTED);
        }

        void ConnectionStateManager::NotifyDisconnected()
        {
            m_connection.store(0);
        }

        bool ConnectionStateManager::GetIsConnected() const
        {
            return 0 != (m_connection.load() & CONNECTED);
        }

        void ConnectionStateManager::NotifyNeedData()
        {
            m_connection.fetch_or(NEEDS_DATA);
        }

        bool ConnectionStateManager::GetNeedsData() const
        {
            return 0 != (m_connection.load() & NEEDS_DATA);
        }
    }
}
