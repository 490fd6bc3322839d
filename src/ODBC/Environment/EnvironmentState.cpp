/*
 * Decides what an environment handle may do, depending on whether it has connections. Without any
 * (E1), attributes can be set and the first connection leads to E2; with some (E2), setting
 * attributes is refused, transactions are ended on the connections, and freeing the last one leads
 * back to E1. Methods that can change the state return the successor, or null to stay, and leave
 * the swap to Environment, which calls them with its handle lock held. Both states create
 * connections through AllocateConnection.
 */
#include "Environment/EnvironmentState.h"

#include "Connection/Connection.h"
#include "DAZ/DAZDriverPropertyKey.h"
#include "DAZ/IConnection.h"
#include "DAZ/IDriver.h"
#include "DAZ/IEnvironment.h"
#include "Driver/Driver.h"
#include "Driver/HandleFrame.h"
#include "Environment/Environment.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/DiagState.h"
#include "Support/ICredentialFactory.h"
#include "Support/KadroThrow.h"

#include <memory>

namespace Kadro
{
    namespace ODBC
    {
        using Support::AttributeData;
        using Support::ErrorException;
        using Support::kadro_wstring;

        void EnvironmentState::SQLGetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                             SQLINTEGER* out_stringLength)
        {
            m_environment.GetAttributes()->GetAttribute(in_attribute, out_value, in_bufferLength, out_stringLength);
        }

        // Creates the data store connection, wraps it in a Connection and registers that with the
        // driver to obtain the handle. in_listFirst tells whether the connection is also put in
        // the environment's list here; with false the caller has to list it. The returned pointer
        // is not for the caller to delete once it is listed.
        Connection* EnvironmentState::AllocateConnection(bool in_listFirst, SQLHANDLE* out_outputHandle)
        {
            DAZ::IEnvironment* dazEnvironment = m_environment.GetDAZEnvironment();
            DAZ::IDriver* dazDriver = dazEnvironment->GetParentDriver();

            bool useCredentials = false;
            try
            {
                AttributeData const* property = dazDriver->GetProperty(DAZ::DAZ_DRIVER_PROP_USE_CREDENTIAL_FACTORY);
                if (nullptr != property)
                {
                    uint32_t const flags = (Support::ATTR_UINT32 == property->GetType())
                                               ? property->GetUInt32Value()
                                               : static_cast<uint32_t>(property->GetInt32Value());
                    // Only the lowest bit counts: a value of 3 gives 3 & 1 = 1 and turns
                    // credentials on, while 2 gives 0 and leaves them off.
                    useCredentials = (0 != (flags & 1));
                }
            }
            catch (ErrorException&)
            {
                // No such property: connections are created without credentials.
            }
            Support::AutoPtr<Support::ICredentialFactory> factory;
            Support::AutoPtr<Support::ICredentials> credentials;
            if (useCredentials)
            {
                factory = dazDriver->CreateCredentialFactory();
                if (!factory.IsNull())
                {
                    // Detach and Attach hand the credentials over from the returned temporary, so
                    // they outlive it. If the driver gives no factory, they stay null and the
                    // connection is created without them.
                    credentials.Attach(factory->GetLocalCredentials().Detach());
                }
            }
            // The credentials are only lent to this call; they move into the Connection
            // afterwards, so the order of the two statements matters.
            DAZ::IConnection* dazConnection = credentials.IsNull()
                                                  ? dazEnvironment->CreateConnection()
                                                  : dazEnvironment->CreateConnection(credentials.Get());
            std::unique_ptr<Connection> connection(
                new Connection(&m_environment, dazConnection, std::move(credentials)));

            Driver* driver = Driver::GetDriverUnchecked();
            if (in_listFirst)
            {
                // Until release is called, the unique_ptr still owns the connection as well. If
                // listing it throws, the entry was not added and the unique_ptr frees the
                // connection.
                m_environment.AddConnection(connection.get());
                try
                {
                    dazConnection->RegisterWarningListener(&connection->GetDiagManager());
                    *out_outputHandle = driver->RegisterConnection(connection.get());
                    connection->SetHandle(*out_outputHandle);
                }
                catch (...)
                {
                    // Not left in the list: DeleteConnection deletes it.
                    m_environment.DeleteConnection(connection.release());
                    throw;
                }
                return connection.release();
            }
            // Here the connection is not listed yet, so an exception needs no handler: the
            // unique_ptr deletes it.
            dazConnection->RegisterWarningListener(&connection->GetDiagManager());
            *out_outputHandle = driver->RegisterConnection(connection.get());
            connection->SetHandle(*out_outputHandle);
            return connection.release();
        }

        // ---- E1 ----

        std::pair<EnvironmentState*, SQLRETURN>
        EnvironmentState1Allocated::SQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE, SQLHANDLE* out_outputHandle)
        {
            if (SQL_HANDLE_DBC != in_handleType)
            {
                KDRAISE(ODBCInternalException, kadro_wstring("AllocNonConnInEnv"));
            }
            // Passes false because the constructor of the E2 state adds the connection to the
            // list. With true it would be listed twice, and the environment's destructor would
            // delete it twice.
            Connection* connection = AllocateConnection(false, out_outputHandle);
            EnvironmentState* next = nullptr;
            try
            {
                next = new EnvironmentState2Connection(m_environment, connection);
            }
            catch (...)
            {
                // Creating the E2 state failed, so the connection did not get into the list and
                // nobody else would free it. Its handle is withdrawn before the object is deleted.
                Driver::GetDriverUnchecked()->UnregisterConnection(*out_outputHandle);
                delete connection;
                throw;
            }
            return std::make_pair(next, static_cast<SQLRETURN>(SQL_SUCCESS));
        }

        std::pair<EnvironmentState*, SQLRETURN> EnvironmentState1Allocated::SQLEndTran(SQLSMALLINT)
        {
            // No connection, so nothing to end.
            return std::make_pair(nullptr, static_cast<SQLRETURN>(SQL_SUCCESS));
        }

        // In E1 there is no connection to free, so the call fails whatever handle is passed.
        EnvironmentState* EnvironmentState1Allocated::SQLFreeHandle(SQLSMALLINT, SQLHANDLE)
        {
            KDRAISE(ODBCInternalException, kadro_wstring("InvalidFreeHandleOperationInEnvAllocState"));
        }

        void EnvironmentState1Allocated::SQLSetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER in_value,
                                                       SQLINTEGER in_stringLength)
        {
            m_environment.GetAttributes()->SetAttribute(in_attribute, in_value, in_stringLength);
        }

        // ---- E2 ----

        EnvironmentState2Connection::EnvironmentState2Connection(Environment& in_environment,
                                                                 Connection* in_connection) :
            EnvironmentState(in_environment)
        {
            // If this throws, the state object is not created and the connection is not listed;
            // the handler in E1's SQLAllocHandle then cleans up.
            m_environment.AddConnection(in_connection);
        }

        std::pair<EnvironmentState*, SQLRETURN>
        EnvironmentState2Connection::SQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE, SQLHANDLE* out_outputHandle)
        {
            if (SQL_HANDLE_DBC != in_handleType)
            {
                KDRAISE(ODBCInternalException, kadro_wstring("AllocNonConnInEnv"));
            }
            // The list already has an entry in this state, so adding another needs no new state
            // and null is returned.
            AllocateConnection(true, out_outputHandle);
            return std::make_pair(nullptr, static_cast<SQLRETURN>(SQL_SUCCESS));
        }

        std::pair<EnvironmentState*, SQLRETURN> EnvironmentState2Connection::SQLEndTran(SQLSMALLINT in_completionType)
        {
            // The opcode is checked before any connection is touched; past this point, a value
            // that is not SQL_ROLLBACK can only be SQL_COMMIT.
            if ((SQL_COMMIT != in_completionType) && (SQL_ROLLBACK != in_completionType))
            {
                KDRAISE(ErrorException, Support::DIAG_INVALID_TRANSACTION_OPCODE, ODBC_ERROR,
                        kadro_wstring("InvalidTransType"), -1, -1);
            }
            SQLRETURN result = SQL_ERROR;
            try
            {
                result = (SQL_ROLLBACK == in_completionType) ? m_environment.RollbackAllTransactions()
                                                             : m_environment.CommitAllTransactions();
            }
            catch (...)
            {
                // An exception from the walk is logged and becomes SQL_ERROR here, so it does not
                // reach the handlers in RunFunction. Transactions ended before it stay ended.
                HandleFrame::LogCurrentAndSwallow(m_environment.GetLog(), "Environment", "SQLEndTran");
                result = SQL_ERROR;
            }
            return std::make_pair(nullptr, result);
        }

        // Takes the handle out of the map, deletes the connection, gives up the handle, and then
        // picks the state from what is left. With two connections, freeing one leaves 1 and
        // returns null; freeing the other leaves 0 and returns E1.
        EnvironmentState* EnvironmentState2Connection::SQLFreeHandle(SQLSMALLINT, SQLHANDLE in_handle)
        {
            Driver* driver = Driver::GetDriverUnchecked();
            Connection* connection = driver->GetConnectionHandleMap().MapConnectionHandle(in_handle);
            if (nullptr == connection)
            {
                KDRAISE(ODBCInternalException, kadro_wstring("InvalidConn"));
            }
            // Out of the map first: no lookup reaches it while it is deleted.
            driver->GetConnectionHandleMap().WithdrawConnection(in_handle);
            try
            {
                m_environment.DeleteConnection(connection);
            }
            catch (...)
            {
                driver->GetConnectionHandleMap().RestoreConnection(in_handle, connection);
                throw;
            }
            // Done only after the deletion went through, since the handler above puts the
            // connection back under the same handle value.
            driver->UnregisterConnection(in_handle);
            if (m_environment.NumAssociatedConnections() < 1)
            {
                return new EnvironmentState1Allocated(m_environment);
            }
            return nullptr;
        }

        // Attributes such as SQL_ATTR_ODBC_VERSION have to be set before the first connection is
        // allocated; afterwards the call is a function sequence error until all connections are
        // freed.
        void EnvironmentState2Connection::SQLSetEnvAttr(SQLINTEGER, SQLPOINTER, SQLINTEGER)
        {
            KDRAISE(ErrorException, Support::DIAG_FUNC_SQNCE_ERR, ODBC_ERROR, kadro_wstring("FuncSeqErr"), -1, -1);
        }
    }
}
