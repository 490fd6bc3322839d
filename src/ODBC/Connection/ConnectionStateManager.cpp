#include "Connection/ConnectionStateManager.h"

#include "Connection/ConnectionState.h"
#include "Support/KadroAssert.h"
#include "Support/SingletonWrapperT.h"
#include "Transactions/ConnectionTransactionManager.h"

namespace Kadro
{
    namespace ODBC
    {
        using Support::CriticalSectionGuard;
        using Support::SingletonWrapperT;

        ConnectionStateManager::ConnectionStateManager(ConnectionTransactionManager const& in_transactionManager) :
            m_transactionManager(in_transactionManager), m_numChildStatements(0), m_numOpenedCursors(0),
            m_isConnected(false), m_needsData(false)
        {
        }

        int ConnectionStateManager::GetCurrentStateNumber() const
        {
            CriticalSectionGuard guard(m_criticalSection);
            if (!m_isConnected)
            {
                return m_needsData ? 3 : 2;
            }
            bool inTransaction = false;
            bool autoCommit = false;
            m_transactionManager.GetTransactionAndAutoCommitStatus(inTransaction, autoCommit);
            if (!inTransaction && (!autoCommit || (0 == m_numOpenedCursors)))
            {
                return (0 == m_numChildStatements) ? 4 : 5;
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
            CriticalSectionGuard guard(m_criticalSection);
            ++m_numChildStatements;
        }

        void ConnectionStateManager::NotifyStatementFreed(uint64_t in_numFreed)
        {
            CriticalSectionGuard guard(m_criticalSection);
            KD_ASSERT(m_numChildStatements >= in_numFreed);
            m_numChildStatements -= in_numFreed;
        }

        void ConnectionStateManager::NotifyCursorOpened()
        {
            CriticalSectionGuard guard(m_criticalSection);
            KD_ASSERT(m_numChildStatements);
            ++m_numOpenedCursors;
        }

        void ConnectionStateManager::NotifyCursorClosed(uint64_t in_numClosed)
        {
            CriticalSectionGuard guard(m_criticalSection);
            KD_ASSERT(m_numChildStatements >= in_numClosed);
            KD_ASSERT(m_numOpenedCursors >= in_numClosed);
            m_numOpenedCursors -= in_numClosed;
        }

        bool ConnectionStateManager::HasOpenCursors() const
        {
            CriticalSectionGuard guard(m_criticalSection);
            return 0 != m_numOpenedCursors;
        }

        void ConnectionStateManager::NotifyConnected()
        {
            CriticalSectionGuard guard(m_criticalSection);
            m_isConnected = true;
        }

        void ConnectionStateManager::NotifyDisconnected()
        {
            CriticalSectionGuard guard(m_criticalSection);
            m_isConnected = false;
            m_needsData = false;
        }

        bool ConnectionStateManager::GetIsConnected() const
        {
            CriticalSectionGuard guard(m_criticalSection);
            return m_isConnected;
        }

        void ConnectionStateManager::NotifyNeedData()
        {
            CriticalSectionGuard guard(m_criticalSection);
            m_needsData = true;
        }

        bool ConnectionStateManager::GetNeedsData() const
        {
            CriticalSectionGuard guard(m_criticalSection);
            return m_needsData;
        }
    }
}
