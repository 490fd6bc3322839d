#ifndef KADRO_ODBC_CONNECTION_CONNECTIONSTATEMANAGER_H
#define KADRO_ODBC_CONNECTION_CONNECTIONSTATEMANAGER_H

#include <atomic>
#include <cstdint>

namespace Kadro
{
    namespace ODBC
    {
        class ConnectionState;
        class ConnectionTransactionManager;

        /// The facts from which a connection's state (C2 to C6) is derived at every call:
        /// connected, waiting for browse-connect data, the number of statements and of open
        /// cursors, and the transaction manager's flags. The state itself is never stored.
        ///
        /// Every fact is an atomic, read and changed without a lock: each statement opens and
        /// closes a cursor and asks for the state, and the state answered is only ever what held
        /// at one moment of the call.
        class ConnectionStateManager
        {
        public:
            explicit ConnectionStateManager(ConnectionTransactionManager const& in_transactionManager);

            ConnectionStateManager(ConnectionStateManager const&) = delete;
            ConnectionStateManager& operator=(ConnectionStateManager const&) = delete;

            /// The shared state object of the connection's current state.
            ConnectionState* GetCurrentState() const;

            /// The number of the current state: 2 to 6.
            int GetCurrentStateNumber() const;

            void NotifyStatementAllocated();
            void NotifyStatementFreed(uint64_t in_numFreed);
            void NotifyCursorOpened();
            void NotifyCursorClosed(uint64_t in_numClosed);
            bool HasOpenCursors() const;

            void NotifyConnected();
            void NotifyDisconnected();
            bool GetIsConnected() const;
            void NotifyNeedData();
            bool GetNeedsData() const;

        private:
            static constexpr uint8_t CONNECTED = 1;
            static constexpr uint8_t NEEDS_DATA = 2;

            ConnectionTransactionManager const& m_transactionManager;
            std::atomic<uint64_t> m_numChildStatements;
            std::atomic<uint64_t> m_numOpenedCursors;
            /// CONNECTED and NEEDS_DATA, one word so that a disconnect clears both at once.
            std::atomic<uint8_t> m_connection;
        };
    }
}

#endif
