#ifndef KADRO_ODBC_ENVIRONMENT_ENVIRONMENT_H
#define KADRO_ODBC_ENVIRONMENT_ENVIRONMENT_H

#include "Attributes/EnvironmentAttributes.h"
#include "CInterface/ODBCExports.h"
#include "Diagnostics/DiagManager.h"
#include "Driver/HandleUses.h"
#include "Support/CriticalSection.h"
#include "Support/IMessageSource.h"
#include "Support/SharedPtr.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class IEnvironment;
    }

    namespace Support
    {
        class ILogger;
    }

    namespace ODBC
    {
        class Connection;
        class EnvironmentState;

        /// The object behind an environment handle (SQL_HANDLE_ENV). Owns the data store
        /// environment, its diagnostics and attributes and every connection allocated on it.
        /// Behaves as state E1 (no connection) or E2 (connections); counts the transactions in
        /// progress on its connections and ends them all for an environment-level SQLEndTran.
        class Environment : public CountedHandle
        {
        public:
            /// Takes ownership of the data store environment.
            explicit Environment(DAZ::IEnvironment* in_dazEnvironment);
            ~Environment();

            Environment(Environment const&) = delete;
            Environment& operator=(Environment const&) = delete;

            SQLRETURN SQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle, SQLHANDLE* out_outputHandle);
            SQLRETURN SQLEndTran(SQLSMALLINT in_completionType);
            SQLRETURN SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle);
            SQLRETURN SQLGetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                    SQLINTEGER* out_stringLength);
            SQLRETURN SQLSetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_stringLength);

            EnvironmentAttributes* GetAttributes() const { return m_attributes.get(); }
            DiagManager& GetDiagManager() { return m_diagManager; }
            DAZ::IEnvironment* GetDAZEnvironment() const { return m_dazEnvironment.get(); }
            Support::ILogger* GetLog() const { return m_log; }

            size_t NumAssociatedConnections() const;
            void AddConnection(Connection* in_connection);
            /// Removes the first entry equal to the pointer and deletes that connection; a pointer
            /// that is not in the list is ignored.
            void DeleteConnection(Connection* in_connection);

            /// Called by a connection's transaction manager when a transaction begins and ends.
            void BeginTransaction(Connection* in_connection);
            void FinishTransaction();
            int32_t GetTransactionCount() const;

            /// End the transactions of all connections in list order; the first result other than
            /// SQL_SUCCESS ends the walk and is returned.
            SQLRETURN CommitAllTransactions();
            SQLRETURN RollbackAllTransactions();

            /// E1 or E2.
            int GetStateNumber() const;

            /// The ODBC version the environment's SQL_ATTR_ODBC_VERSION holds (2, 3 or 380).
            int32_t GetODBCVersion();

        private:
            friend class EnvironmentState;

            template <class TOperation>
            SQLRETURN RunFunction(char const* in_name, SQLINTEGER const* in_attribute, bool in_allAsGenErr,
                                  bool in_noDataAllowed, TOperation&& in_operation);
            SQLRETURN EndAll(bool in_commit);
            void Install(EnvironmentState* in_next);

            std::unique_ptr<DAZ::IEnvironment> m_dazEnvironment;
            int32_t m_transactionCount;
            /// Guards the count, taken inside a connection's transaction manager's lock (the lock
            /// order in Connection.h). The handle lock comes before every lock of a connection.
            mutable Support::CriticalSection m_transactionLock;
            std::unique_ptr<EnvironmentState> m_state;
            Support::ILogger* m_log;
            Support::SharedPtr<Support::IMessageSource> m_messageSource;
            DiagManager m_diagManager;
            std::unique_ptr<EnvironmentAttributes> m_attributes;
            mutable Support::CriticalSection m_handleLock;
            std::vector<Connection*> m_connections;
        };
    }
}

#endif
