/*
 * Checks environment handles: the step between state 1 (no connection) and state 2 (at least one),
 * attributes, and transactions ended across all connections of an environment. The fixture scripts
 * a data store that supports transactions, and InTransaction builds connections with open work for
 * the commit and rollback tests. Tests that need an environment in state 1 either free the
 * fixture's connection or create a second environment. The second environment is freed again at
 * the end, while the fixture's own keeps the driver alive.
 */
#include "HandlesTestSupport.h"
#include "KadroText.h"
#include "TestStatement.h"

#include "DAZ/DAZConnPropertyKey.h"
#include "DAZ/DAZEnvPropertyKey.h"
#include "DAZ/IEnvironment.h"
#include "Support/AttributeData.h"
#include "Support/ErrorException.h"

namespace HandlesTest
{
    namespace
    {
        using Kadro::Support::AttributeData;

        using KadroTest::AsPointer;

        // A failed read is reported by the check in here and returns 0, which is none of the ODBC
        // versions the tests compare with.
        SQLINTEGER ReadVersion(Environment* in_environment)
        {
            SQLINTEGER version = 0;
            EXPECT_EQ(SQL_SUCCESS, in_environment->SQLGetEnvAttr(SQL_ATTR_ODBC_VERSION, &version, 0, nullptr));
            return version;
        }
    }

    class EnvironmentTest : public DriverTest
    {
    protected:
        EnvironmentTest()
        {
            KadroFake::Script().supportsTransactions = true;
            // Properties are scripted as functions, so each call makes a new value. Transaction
            // support has to be reported, or switching autocommit off in InTransaction would be
            // refused.
            KadroFake::Script().connectionProperties[Kadro::DAZ::DAZ_CONN_TXN_CAPABLE] = []
            { return AttributeData::MakeNewUInt16AttributeData(SQL_TC_DML); };
            // The commit tests hold up to three transactions open at once, each on its own
            // connection of the same environment.
            KadroFake::Script().connectionProperties[Kadro::DAZ::DAZ_CONN_MULTIPLE_ACTIVE_TXN] = []
            { return AttributeData::MakeNewWStringAttributeData(kadro_wstring("Y")); };
        }

        /// A connected connection in manual commit with a statement and a transaction in progress.
        std::pair<Connection*, TestStatement*> InTransaction()
        {
            Connection* connection = AllocConnection();
            Connect(connection);
            // Must come before the execute: the transaction checked below is opened by executing a
            // statement in manual commit mode.
            EXPECT_EQ(SQL_SUCCESS, connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, AsPointer(SQL_AUTOCOMMIT_OFF),
                                                                 SQL_IS_UINTEGER));
            TestStatement* statement = TestStatement::Add(connection);
            EXPECT_EQ(SQL_SUCCESS, connection->SQLExecute(statement));
            EXPECT_TRUE(connection->IsTransactionOpen());
            return std::make_pair(connection, statement);
        }

        void FreeConnection(size_t in_index)
        {
            EXPECT_EQ(SQL_SUCCESS, m_environment->SQLFreeHandle(SQL_HANDLE_DBC, m_connectionHandles[in_index]));
        }
    };

    TEST_F(EnvironmentTest, FreeingTheOnlyConnectionReturnsToE1)
    {
        EXPECT_EQ(2, m_environment->GetStateNumber());
        FreeConnection(0);
        EXPECT_EQ(1, m_environment->GetStateNumber());
        EXPECT_EQ(0u, m_environment->NumAssociatedConnections());
        // The vector still holds the old handle value, but the driver no longer maps it to a
        // connection.
        EXPECT_EQ(nullptr, m_driver->GetConnectionHandleMap().MapConnectionHandle(m_connectionHandles[0]));
        // No connection, so nothing to end: success, and no record.
        EXPECT_EQ(SQL_SUCCESS, m_environment->SQLEndTran(SQL_COMMIT));
        EXPECT_TRUE(States(m_environment->GetDiagManager()).empty());
        // With the last connection gone the version may be set again, which state 2 refuses.
        EXPECT_EQ(SQL_SUCCESS, m_environment->SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, AsPointer(SQL_OV_ODBC2), 0));
        EXPECT_EQ(SQL_OV_ODBC2, ReadVersion(m_environment));
    }

    // In state 1 there is no connection to free. The refusal is recorded on the environment,
    // because the handle passed in no longer names a connection that could hold it.
    TEST_F(EnvironmentTest, E1RefusesFreeingAConnection)
    {
        FreeConnection(0);
        EXPECT_EQ(SQL_ERROR, m_environment->SQLFreeHandle(SQL_HANDLE_DBC, m_connectionHandles[0]));
        EXPECT_EQ(std::vector<std::string>{"HY000 InvalidFreeHandleOperationInEnvAllocState"},
                  States(m_environment->GetDiagManager()));
    }

    TEST_F(EnvironmentTest, E2RefusesEverySetAndKeepsTheValue)
    {
        for (SQLINTEGER attribute : {SQL_ATTR_ODBC_VERSION, SQL_ATTR_CP_MATCH, SQL_ATTR_OUTPUT_NTS})
        {
            // Adds the attribute's number to a failure message, so it is clear which round of the
            // loop failed.
            SCOPED_TRACE(attribute);
            EXPECT_EQ(SQL_ERROR, m_environment->SQLSetEnvAttr(attribute, AsPointer(SQL_OV_ODBC2), 0));
            EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, States(m_environment->GetDiagManager()));
        }
        // The refused calls asked for ODBC 2, and the version is still the one set before the
        // connection was allocated.
        EXPECT_EQ(SQL_OV_ODBC3, ReadVersion(m_environment));
    }

    TEST_F(EnvironmentTest, AllocatingAnotherTypeFailsAsGeneralErrorAndKeepsTheState)
    {
        SQLHANDLE handle = nullptr;
        EXPECT_EQ(SQL_ERROR, m_environment->SQLAllocHandle(SQL_HANDLE_STMT, m_environmentHandle, &handle));
        std::vector<Record> const records = Records(m_environment->GetDiagManager());
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ("HY000", records[0].sqlState);
        EXPECT_EQ("GenErr1", records[0].Key());
        EXPECT_EQ(2, m_environment->GetStateNumber());
        // The count still shows only the fixture's connection, so the failed allocation left
        // nothing half registered.
        EXPECT_EQ(1u, m_environment->NumAssociatedConnections());
    }

    TEST_F(EnvironmentTest, EndTranOfAnUnknownTypeIsHY012)
    {
        // 2 is neither SQL_COMMIT (0) nor SQL_ROLLBACK (1).
        EXPECT_EQ(SQL_ERROR, m_environment->SQLEndTran(2));
        EXPECT_EQ(std::vector<std::string>{"HY012 InvalidTransType"}, States(m_environment->GetDiagManager()));
    }

    TEST_F(EnvironmentTest, CommitStopsAtAFailedConnectionAndLeavesItsRecordThere)
    {
        auto first = InTransaction();
        auto second = InTransaction();
        auto third = InTransaction();
        // The final 2 selects the second commit as the one that fails, so the first connection
        // succeeds and the third is not reached.
        KadroFake::Script().FailAt(
            "Connection::Commit",
            Kadro::Support::ErrorException(Kadro::Support::DIAG_08S01, 2, kadro_wstring("StoreFailed"), -1, -1), 2);
        EXPECT_EQ(SQL_ERROR, m_environment->SQLEndTran(SQL_COMMIT));
        // The record stays on the connection that failed. An application that looks only at the
        // environment sees the error code without a reason.
        EXPECT_TRUE(States(m_environment->GetDiagManager()).empty());
        // The commit already made on the first connection stands. Ending transactions through the
        // environment is not atomic across connections.
        EXPECT_FALSE(first.first->IsTransactionOpen());
        EXPECT_TRUE(second.first->IsTransactionOpen());
        EXPECT_EQ(std::vector<std::string>{"08S01 StoreFailed"}, States(second.first->GetDiagManager()));
        EXPECT_TRUE(third.first->IsTransactionOpen());
        // The third connection's statement was not told of any end, so the loop stopped before
        // reaching it.
        EXPECT_TRUE(third.second->m_ends.empty());
        // Two calls, the successful one and the failed one.
        EXPECT_EQ(2u, KadroFake::Script().CountOf("Connection::Commit"));
    }

    TEST_F(EnvironmentTest, CommitGoesOnPastAConnectionThatWarns)
    {
        auto first = InTransaction();
        auto second = InTransaction();
        // The warning comes from a statement while its transaction ends. It changes the overall
        // result to success with info but, unlike an error, does not stop the loop.
        first.second->m_warnOnEnd = true;
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO, m_environment->SQLEndTran(SQL_COMMIT));
        EXPECT_FALSE(first.first->IsTransactionOpen());
        EXPECT_FALSE(second.first->IsTransactionOpen());
        // The environment's own count has to follow the connections and be back at 0 once both
        // transactions are closed.
        EXPECT_EQ(0, m_environment->GetTransactionCount());
    }

    TEST_F(EnvironmentTest, RollbackSkipsConnectionsWithoutTransaction)
    {
        // Connected but still in autocommit with nothing executed, so it has no transaction to
        // roll back.
        Connect(m_connection);
        auto busy = InTransaction();
        EXPECT_EQ(SQL_SUCCESS, m_environment->SQLEndTran(SQL_ROLLBACK));
        EXPECT_EQ(1u, KadroFake::Script().CountOf("Connection::Rollback"));
        // The inner parentheses keep the commas in the braces from being read as separate macro
        // arguments.
        EXPECT_EQ((std::vector<std::pair<SQLSMALLINT, bool>>{{SQL_ROLLBACK, false}}), busy.second->m_ends);
    }

    TEST_F(EnvironmentTest, VersionBeforeItIsSetIsTheDataStoreDefault)
    {
        // Stays null, because the fixture's environment still holds the driver when the new one is
        // freed.
        std::unique_ptr<Driver> none;
        SQLHANDLE handle = nullptr;
        ASSERT_EQ(SQL_SUCCESS, m_driver->CreateEnvironment(&handle));
        Environment* fresh = m_driver->GetEnvironment(handle);
        EXPECT_EQ(SQL_OV_ODBC3, fresh->GetODBCVersion());
        SQLINTEGER version = 0;
        SQLINTEGER length = 0;
        EXPECT_EQ(SQL_SUCCESS, fresh->SQLGetEnvAttr(SQL_ATTR_ODBC_VERSION, &version, 0, &length));
        EXPECT_EQ(SQL_OV_ODBC3, version);
        SQLUINTEGER match = 0;
        // Only the version can be read before it has been set; this other attribute is a sequence
        // error until then.
        EXPECT_EQ(SQL_ERROR, fresh->SQLGetEnvAttr(SQL_ATTR_CP_MATCH, &match, 0, nullptr));
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, States(fresh->GetDiagManager()));
        EXPECT_EQ(SQL_SUCCESS, m_driver->FreeEnvironment(handle, none));
        EXPECT_EQ(nullptr, none.get());
    }

    TEST_F(EnvironmentTest, DataStoreAttributesLiveInTheDataStoreEnvironment)
    {
        std::unique_ptr<Driver> none;
        SQLHANDLE handle = nullptr;
        ASSERT_EQ(SQL_SUCCESS, m_driver->CreateEnvironment(&handle));
        Environment* fresh = m_driver->GetEnvironment(handle);
        EXPECT_EQ(SQL_SUCCESS, fresh->SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, AsPointer(SQL_OV_ODBC3_80), 0));
        // Reads the value from the data store's environment to show that the setting arrived there
        // and is not just kept in the ODBC layer.
        AttributeData* held = fresh->GetDAZEnvironment()->GetProperty(Kadro::DAZ::DAZ_ENV_ODBC_VERSION);
        ASSERT_NE(nullptr, held);
        EXPECT_EQ(static_cast<int32_t>(SQL_OV_ODBC3_80), held->GetInt32Value());

        // Switching off null-terminated output is an unsupported optional feature (HYC00), while
        // setting it to true, its only accepted value, succeeds.
        EXPECT_EQ(SQL_ERROR, fresh->SQLSetEnvAttr(SQL_ATTR_OUTPUT_NTS, AsPointer(SQL_FALSE), 0));
        std::vector<Record> const records = Records(fresh->GetDiagManager());
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ("HYC00", records[0].sqlState);
        EXPECT_EQ(SQL_SUCCESS, fresh->SQLSetEnvAttr(SQL_ATTR_OUTPUT_NTS, AsPointer(SQL_TRUE), 0));
        SQLINTEGER nts = 0;
        EXPECT_EQ(SQL_SUCCESS, fresh->SQLGetEnvAttr(SQL_ATTR_OUTPUT_NTS, &nts, 0, nullptr));
        EXPECT_EQ(SQL_TRUE, nts);
        EXPECT_EQ(SQL_SUCCESS, m_driver->FreeEnvironment(handle, none));
    }

    TEST_F(EnvironmentTest, Odbc2ApplicationsSeeOdbc2States)
    {
        std::unique_ptr<Driver> none;
        SQLHANDLE handle = nullptr;
        ASSERT_EQ(SQL_SUCCESS, m_driver->CreateEnvironment(&handle));
        Environment* old = m_driver->GetEnvironment(handle);
        // Set before the connection is allocated, since state 2 would refuse it.
        EXPECT_EQ(SQL_SUCCESS, old->SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, AsPointer(SQL_OV_ODBC2), 0));
        SQLHANDLE connectionHandle = nullptr;
        ASSERT_EQ(SQL_SUCCESS, old->SQLAllocHandle(SQL_HANDLE_DBC, handle, &connectionHandle));
        Connection* connection = m_driver->GetConnectionHandleMap().MapConnectionHandle(connectionHandle);
        SQLUSMALLINT supported = 0;
        EXPECT_EQ(SQL_ERROR, connection->SQLGetFunctions(SQL_API_SQLFETCH, &supported));
        // The same sequence error reads HY010 for an ODBC 3 application. The state is translated
        // to its ODBC 2 form while the message key stays the same.
        EXPECT_EQ(std::vector<std::string>{"S1010 FuncSeqErr"}, States(connection->GetDiagManager()));
        SQLHANDLE statement = nullptr;
        EXPECT_EQ(SQL_ERROR, connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &statement));
        // 08003 is the same in both versions, so this state passes through unchanged.
        EXPECT_EQ(std::vector<std::string>{"08003 NoEstConn"}, States(connection->GetDiagManager()));
        EXPECT_EQ(SQL_ERROR, old->SQLEndTran(2));
        // The environment's own records are translated as well: HY012 becomes S1012.
        EXPECT_EQ(std::vector<std::string>{"S1012 InvalidTransType"}, States(old->GetDiagManager()));
        EXPECT_EQ(SQL_SUCCESS, old->SQLFreeHandle(SQL_HANDLE_DBC, connectionHandle));
        EXPECT_EQ(SQL_SUCCESS, m_driver->FreeEnvironment(handle, none));
    }
}
