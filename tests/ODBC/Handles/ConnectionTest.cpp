#include "HandlesTestSupport.h"
#include "KadroText.h"
#include "OdbcTestSupport.h"
#include "TestStatement.h"

#include "Connection/ConnectionLogNames.h"
#include "DAZ/DAZConnPropertyKey.h"
#include "DAZ/DAZDriverPropertyKey.h"
#include "Descriptor/AppDescriptor.h"
#include "FakeSettingsRequest.h"
#include "Support/AttributeData.h"
#include "Support/ErrorException.h"
#include "Support/Variant.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace HandlesTest
{
    namespace
    {
        using Kadro::Support::AttributeData;
        using Kadro::Support::Variant;

        using KadroTest::AsPointer;

        // Passes the name to ConnectToDataSource, which is used as a plain function pointer and
        // cannot capture anything. The value survives from one test to the next, so a test that
        // uses that function sets it first.
        std::string g_dataSource;

        /// Connects with the DSN that g_dataSource names.
        SQLRETURN ConnectToDataSource(Connection* in_connection, SQLHWND, void*, SQLSMALLINT, void*, SQLSMALLINT,
                                      SQLSMALLINT*, SQLUSMALLINT)
        {
            // The name goes in twice, as the DSN entry of the request and as connection string
            // text, for example "DSN=Warehouse;". The map of user input stays empty.
            KadroFake::FakeSettingsRequest request({{"DSN", g_dataSource}});
            Kadro::Support::ConnSettingMap userInput;
            in_connection->CompleteConnection(kadro_wstring("DSN=" + g_dataSource + ";"), request, userInput);
            return SQL_SUCCESS;
        }

        /// Ends as a dialog that the user cancelled: nothing connected.
        SQLRETURN Cancelled(Connection*, SQLHWND, void*, SQLSMALLINT, void*, SQLSMALLINT, SQLSMALLINT*, SQLUSMALLINT)
        {
            return SQL_NO_DATA;
        }

        // Throws an exception that is not the driver's own ErrorException, so the caller has to
        // turn a foreign exception into a diagnostic record.
        SQLRETURN ThrowsStandardError(Connection*, SQLHWND, void*, SQLSMALLINT, void*, SQLSMALLINT, SQLSMALLINT*,
                                      SQLUSMALLINT)
        {
            throw std::runtime_error("the standard library failed");
        }

        // Handshake between the test thread and the connecting thread: the first flag says the
        // connect has begun, the second lets it end. Both are atomic because two threads use them,
        // and both must be false before the thread starts.
        std::atomic<bool> g_inConnect(false);
        std::atomic<bool> g_release(false);

        /// Waits until the test releases it, as a long connect does.
        SQLRETURN SlowConnect(Connection*, SQLHWND, void*, SQLSMALLINT, void*, SQLSMALLINT, SQLSMALLINT*, SQLUSMALLINT)
        {
            // Raised before the loop, because the test sends its cancel only after it has seen
            // this flag.
            g_inConnect = true;
            while (!g_release)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Ends like a cancelled dialog. CompleteConnection was not called, so there is no
            // connection for the test to close.
            return SQL_NO_DATA;
        }
    }

    class ConnectionTest : public DriverTest
    {
    protected:
        // Replaces the connect operation in a static member, so the choice applies to every
        // connection in the process and not just to the one under test.
        void UseConnect(SQLRETURN (*in_operation)(Connection*, SQLHWND, void*, SQLSMALLINT, void*, SQLSMALLINT,
                                                  SQLSMALLINT*, SQLUSMALLINT))
        {
            Kadro::ODBC::ConnectionState::s_connectOperations.driverConnect = in_operation;
        }

        SQLRETURN DriverConnect(Connection* in_connection)
        {
            return in_connection->SQLDriverConnectW(nullptr, nullptr, 0, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        }

        // Writes straight to the data store's connection and bypasses SQLSetConnectAttr. A test
        // can thus play a data store whose reported abilities change between two calls.
        void SetConnectionProperty(Connection* in_connection, Kadro::DAZ::DAZConnPropertyKey in_key,
                                   AttributeData* in_value)
        {
            in_connection->GetDAZConnection()->SetProperty(in_key, in_value);
        }
    };

    TEST_F(ConnectionTest, DataSourceNameComesFromTheSuccessfulConnect)
    {
        g_dataSource = "Warehouse";
        UseConnect(&ConnectToDataSource);
        EXPECT_EQ(SQL_SUCCESS, DriverConnect(m_connection));
        EXPECT_EQ("Warehouse", WideText(m_connection->GetInfo(SQL_DATA_SOURCE_NAME)));
        SQLSMALLINT length = 0;
        unsigned char buffer[128] = {};
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetInfoW(SQL_DATA_SOURCE_NAME, buffer, sizeof(buffer), &length));
        // The length is in bytes without the terminator: "Warehouse" has 9 characters, which gives
        // 18 with two-byte code units and 36 with four-byte ones.
        EXPECT_EQ(static_cast<SQLSMALLINT>(
                      9 * Kadro::Support::EncodingInfo::GetNumBytesInCodeUnit(kadro_wstring::s_driverManagerEncoding)),
                  length);
    }

    TEST_F(ConnectionTest, DataSourceNameIsRefreshedByEverySuccessfulConnect)
    {
        // Before any connect there is no value at all, a null pointer. That differs from the empty
        // string recorded after the cancelled connect below.
        EXPECT_EQ(nullptr, m_connection->GetInfo(SQL_DATA_SOURCE_NAME));
        // A connect that ended without connecting records the name the data store has then.
        UseConnect(&Cancelled);
        EXPECT_EQ(SQL_NO_DATA, DriverConnect(m_connection));
        EXPECT_EQ("", WideText(m_connection->GetInfo(SQL_DATA_SOURCE_NAME)));
        // The successful connect after it records the name the data store reports then.
        g_dataSource = "Warehouse";
        UseConnect(&ConnectToDataSource);
        EXPECT_EQ(SQL_SUCCESS, DriverConnect(m_connection));
        // Compares with what the data store's connection reports, because the recorded name is
        // taken from there and not from the connection string.
        EXPECT_EQ(m_connection->GetDAZConnection()->GetDataSourceName().GetAsAnsiString(Kadro::Support::ENC_UTF_8),
                  WideText(m_connection->GetInfo(SQL_DATA_SOURCE_NAME)));
        // State 4 is connected without statements, C4 in the ODBC state tables. State 2 is
        // allocated but not connected, and 5 is connected with a statement.
        EXPECT_EQ(4, m_connection->GetStateManager().GetCurrentStateNumber());
    }

    // Switching autocommit off fails while the data store reports no transaction support, but the
    // connection remembers the request and tries it again at connect time. The remembered request
    // is used up by the first connect that can apply it.
    TEST_F(ConnectionTest, DelayedAutocommitOffIsAppliedOnlyByTheFirstConnect)
    {
        SetConnectionProperty(m_connection, Kadro::DAZ::DAZ_CONN_TXN_CAPABLE,
                              AttributeData::MakeNewUInt16AttributeData(SQL_TC_NONE));
        // The call reports an error and still leaves the request behind. The check after the
        // connect depends on that side effect.
        EXPECT_EQ(SQL_ERROR,
                  m_connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, AsPointer(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER));
        EXPECT_EQ(std::vector<std::string>{"HYC00 TransNotSupported"}, States(m_connection->GetDiagManager()));

        // The data source turns out to support transactions: the remembered setting applies.
        SetConnectionProperty(m_connection, Kadro::DAZ::DAZ_CONN_TXN_CAPABLE,
                              AttributeData::MakeNewUInt16AttributeData(SQL_TC_DML));
        // Must be set before the connect, since the remembered setting is applied during it.
        KadroFake::Script().supportsTransactions = true;
        Connect(m_connection);
        EXPECT_FALSE(m_connection->GetTransactionManager().GetAutoCommitEnabled());

        // The application switches autocommit on; a reconnect keeps its choice.
        EXPECT_EQ(SQL_SUCCESS,
                  m_connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, AsPointer(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER));
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLDisconnect());
        // If the remembered "off" were applied at each connect, this reconnect would undo the
        // application's later "on" and the next check would fail.
        Connect(m_connection);
        EXPECT_TRUE(m_connection->GetTransactionManager().GetAutoCommitEnabled());
        SQLUINTEGER value = 0;
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetConnectAttr(SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr));
        EXPECT_EQ(static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_ON), value);
    }

    // Same refused request as above, but the data store still reports no transactions when the
    // connect runs. The connect succeeds and autocommit stays on.
    TEST_F(ConnectionTest, DelayedAutocommitOffWaitsForTransactionSupport)
    {
        SetConnectionProperty(m_connection, Kadro::DAZ::DAZ_CONN_TXN_CAPABLE,
                              AttributeData::MakeNewUInt16AttributeData(SQL_TC_NONE));
        EXPECT_EQ(SQL_ERROR,
                  m_connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, AsPointer(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER));
        Connect(m_connection);
        EXPECT_TRUE(m_connection->GetTransactionManager().GetAutoCommitEnabled());
    }

    TEST_F(ConnectionTest, FailedDataStoreConnectEmptiesTheResultConnectionString)
    {
        // Makes the data store's own connect throw. The error passes through CompleteConnection
        // and has to arrive as a single record with its state and key unchanged.
        KadroFake::Script().FailAt(
            "Connection::Connect",
            Kadro::Support::ErrorException(Kadro::Support::DIAG_08001, 2, kadro_wstring("CannotConnect"), -1, -1));
        g_dataSource = "Warehouse";
        UseConnect(&ConnectToDataSource);
        EXPECT_EQ(SQL_ERROR, DriverConnect(m_connection));
        EXPECT_EQ(std::vector<std::string>{"08001 CannotConnect"}, States(m_connection->GetDiagManager()));
        // A failed connect must not leave a result connection string that looks like that of a
        // live connection.
        EXPECT_EQ("", WideText(m_connection->GetDAZConnection()->GetProperty(Kadro::DAZ::DAZ_CONN_CONNECTION_STRING)));
        // Back in state 2, so the handle counts as unconnected after the failure.
        EXPECT_EQ(2, m_connection->GetStateManager().GetCurrentStateNumber());
    }

    TEST_F(ConnectionTest, StandardLibraryFailureBecomesOneGeneralError)
    {
        UseConnect(&ThrowsStandardError);
        EXPECT_EQ(SQL_ERROR, DriverConnect(m_connection));
        std::vector<Record> const records = Records(m_connection->GetDiagManager());
        // ASSERT stops the test here when the count is wrong, because the lines below index the
        // first record.
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ("HY000", records[0].sqlState);
        EXPECT_EQ("GenErr1", records[0].Key());
        // The general error carries the text of the original exception, so the cause is not lost
        // in the conversion.
        EXPECT_NE(std::string::npos, records[0].message.find("the standard library failed")) << records[0].message;
    }

    // Statements tell their connection when they enter or leave the need-data and asynchronous
    // states. The test calls these hooks itself, in pairs, so no real statement is needed.
    TEST_F(ConnectionTest, SettingAnAttributeWaitsForChildStatements)
    {
        Connect(m_connection);
        m_connection->OnChildStatementEnteringNeedData();
        EXPECT_EQ(SQL_ERROR,
                  m_connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, AsPointer(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER));
        EXPECT_EQ(std::vector<std::string>{"HY010 FuncSeqErr"}, States(m_connection->GetDiagManager()));
        // The need-data mark has to be taken back first. Otherwise the refusal below could come
        // from it and would prove nothing about the asynchronous call.
        m_connection->OnChildStatementExitingNeedData();
        m_connection->OnChildStatementStartAsync();
        EXPECT_EQ(SQL_ERROR, m_connection->SQLSetConnectAttr(SQL_ATTR_LOGIN_TIMEOUT, AsPointer(5), 0));
        m_connection->OnChildStatementFinishAsync();
        // The same call with the same value now succeeds, which shows that the running child alone
        // caused the refusal.
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLSetConnectAttr(SQL_ATTR_LOGIN_TIMEOUT, AsPointer(5), 0));
    }

    // The fixture's environment declares ODBC 3 and not 3.80, so the attribute is refused as an
    // unknown identifier. The message has to name the attribute.
    TEST_F(ConnectionTest, AsyncDbcFunctionsNeedOdbc380)
    {
        EXPECT_EQ(SQL_ERROR, m_connection->SQLSetConnectAttr(SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, AsPointer(1), 0));
        std::vector<Record> const records = Records(m_connection->GetDiagManager());
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ("HY092", records[0].sqlState);
        EXPECT_EQ("InvalidAttrIdent", records[0].Key());
        EXPECT_NE(std::string::npos, records[0].message.find("SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE"));
    }

    TEST_F(ConnectionTest, CurrentCatalogCannotChangeUnderAnOpenCursor)
    {
        Connect(m_connection);
        TestStatement* statement = TestStatement::Add(m_connection);
        statement->OpenCursor();
        // The remaining bytes are zero, so the SQL_NTS text ends properly whether a code unit
        // takes one, two or four bytes.
        unsigned char catalog[16] = {'c'};
        EXPECT_EQ(SQL_ERROR, m_connection->SQLSetConnectAttr(SQL_ATTR_CURRENT_CATALOG, catalog, SQL_NTS));
        EXPECT_EQ(std::vector<std::string>{"24000 InvalidCursorStateSetCatalog"},
                  States(m_connection->GetDiagManager()));
    }

    TEST_F(ConnectionTest, CursorNamesFollowTheConnectionsRules)
    {
        // A limit of 4 lets "abcd" through and refuses "abcde".
        SetConnectionProperty(m_connection, Kadro::DAZ::DAZ_CONN_MAX_CURSOR_NAME_LEN,
                              AttributeData::MakeNewUInt16AttributeData(4));
        Connect(m_connection);
        TestStatement* first = TestStatement::Add(m_connection);
        TestStatement* second = TestStatement::Add(m_connection);
        // Tries to set a name and returns the key of the exception thrown. An empty string means
        // that the name was accepted.
        auto name = [&](std::string const& in_name, TestStatement* in_statement) {
            return OdbcTest::ThrownKey(
                [&] { m_connection->SetCursorNameForStatement(kadro_wstring(in_name), in_statement); });
        };
        EXPECT_EQ("", name("abcd", first));
        EXPECT_EQ("CursorNameTooLong", name("abcde", second));
        EXPECT_EQ("DuplicateCursorName", name("abcd", second));
        // Names are compared with their case, so "ABCD" does not collide with the "abcd" that the
        // first statement holds.
        EXPECT_EQ("", name("ABCD", second));
        // A statement may set the name it already has; its own entry does not count as a
        // duplicate.
        EXPECT_EQ("", name("abcd", first));
        EXPECT_EQ("ABCD", OdbcTest::Utf8(second->GetCursorName()));

        // Zero means no limit, so 300 characters pass. The property changes after the connect and
        // takes effect at once, so the limit cannot be a copy made at connect time.
        SetConnectionProperty(m_connection, Kadro::DAZ::DAZ_CONN_MAX_CURSOR_NAME_LEN,
                              AttributeData::MakeNewUInt16AttributeData(0));
        EXPECT_EQ("", name(std::string(300, 'x'), second));

        // A statement's earlier name is free once it takes another; a refused name is nobody's and
        // the statement keeps the one it had; a freed statement's name is free.
        EXPECT_EQ("", name("efgh", first));
        // Free again because the first statement has just moved from "abcd" to "efgh".
        EXPECT_EQ("", name("abcd", second));
        EXPECT_EQ("CursorNameBeginWithReservedPrefix", name("SQL_CUR9", first));
        EXPECT_EQ("efgh", OdbcTest::Utf8(first->GetCursorName()));
        EXPECT_EQ("CursorNameBeginWithReservedPrefix", name("SQL_CUR9", second));
        // The first statement still owns "efgh": its refused attempt at the reserved prefix did
        // not release the old name.
        EXPECT_EQ("DuplicateCursorName", name("efgh", second));
        // The pointer to the first statement must not be used after this call. Only the name it
        // held is tried again, by the second statement.
        ASSERT_EQ(SQL_SUCCESS, m_connection->SQLFreeHandle(SQL_HANDLE_STMT, first->GetHandle()));
        EXPECT_EQ("", name("efgh", second));
    }

    TEST_F(ConnectionTest, CancelReachesOnlyARunningCancelableFunction)
    {
        // Nothing runs: no cancel, and the diagnostics of the last function stay.
        m_connection->GetDiagManager().PostWarning(Kadro::Support::DIAG_01000, 1, kadro_wstring("Earlier"), -1, -1);
        // The call returns success with info and the earlier warning is still the only record, so
        // an idle cancel neither clears nor adds diagnostics.
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO, m_connection->SQLCancelHandle());
        EXPECT_EQ(0u, KadroFake::Script().CountOf("Connection::OnCancel"));
        EXPECT_EQ(1u, Records(m_connection->GetDiagManager()).size());

        // The pending cancel is cleared by the next function before it runs.
        SQLINTEGER direction = 0;
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetInfoW(SQL_FETCH_DIRECTION, &direction, 4, nullptr));
        EXPECT_EQ(1u, KadroFake::Script().CountOf("Connection::ClearCancel"));

        // A connect running on another thread is cancelled through the data store connection.
        g_inConnect = false;
        // With a flag left over from an earlier run, the slow connect could end before the cancel
        // was sent, or the wait below could finish too early.
        g_release = false;
        UseConnect(&SlowConnect);
        SQLRETURN connectResult = SQL_SUCCESS;
        // The lambda writes connectResult by reference, so the test may read it only after the
        // join.
        std::thread connecting([&] { connectResult = DriverConnect(m_connection); });
        // Waits until the connect is really inside the operation. A cancel sent earlier could find
        // nothing running and would not reach the data store.
        while (!g_inConnect)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLCancelHandle());
        // The cancel does not end SlowConnect, which watches only this flag. Joining before it is
        // set would block forever.
        g_release = true;
        connecting.join();
        EXPECT_EQ(SQL_NO_DATA, connectResult);
        // Exactly one in total: the idle cancel at the start added none.
        EXPECT_EQ(1u, KadroFake::Script().CountOf("Connection::OnCancel"));
    }

    TEST_F(ConnectionTest, GetInfoAnswersFromTheDataStoreBeforeItsOwnTable)
    {
        SQLSMALLINT length = 0;
        // Starts at 7, so the 0 expected below can only have been written by the call.
        SQLUINTEGER pooling = 7;
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetInfoW(10024, &pooling, 4, &length));
        EXPECT_EQ(0u, pooling);
        EXPECT_EQ(4, length);
        // An information type nobody knows.
        EXPECT_EQ(SQL_ERROR, m_connection->SQLGetInfoW(60000, &pooling, 4, &length));
        std::vector<Record> const records = Records(m_connection->GetDiagManager());
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ("HY096", records[0].sqlState);
        // The message contains the number that was asked for, so an application can see which type
        // was refused.
        EXPECT_NE(std::string::npos, records[0].message.find("60000"));
    }

    TEST_F(ConnectionTest, DestroyingAConnectedConnectionDisconnectsAndFreesItsDescriptors)
    {
        Connect(m_connection);
        SQLHANDLE descriptor = nullptr;
        ASSERT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_DESC, nullptr, &descriptor));
        EXPECT_NE(nullptr, m_driver->GetAppDescriptor(descriptor));
        EXPECT_NE(nullptr, m_driver->GetDescriptor(descriptor));
        // Explicit means allocated by the application through SQLAllocHandle, unlike the
        // descriptors that come with a statement.
        EXPECT_TRUE(m_driver->GetAppDescriptor(descriptor)->IsExplicit());
        // Frees the handle without SQLDisconnect beforehand. The single Disconnect counted below
        // therefore comes from the freeing itself.
        EXPECT_EQ(SQL_SUCCESS, m_environment->SQLFreeHandle(SQL_HANDLE_DBC, m_connectionHandles[0]));
        EXPECT_EQ(1u, KadroFake::Script().CountOf("Connection::Disconnect"));
        // The old handle value serves only as a lookup key here; the descriptor behind it went
        // with its connection.
        EXPECT_EQ(nullptr, m_driver->GetAppDescriptor(descriptor));
    }

    TEST_F(ConnectionTest, StatementAndDescriptorValuesComeFromTheSharedGenerator)
    {
        Connect(m_connection);
        SQLHANDLE statement = nullptr;
        ASSERT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &statement));
        // The fixture's environment and connection hold 1 and 2, so the first statement gets 3.
        EXPECT_EQ(3u, reinterpret_cast<uintptr_t>(statement));
        EXPECT_EQ(5, m_connection->GetStateManager().GetCurrentStateNumber());
        // The connection's value is no statement.
        EXPECT_EQ(SQL_ERROR, m_connection->SQLFreeHandle(SQL_HANDLE_STMT, m_connectionHandles[0]));
        EXPECT_EQ(std::vector<std::string>{"HY000 InvalidStmt"}, States(m_connection->GetDiagManager()));
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLFreeHandle(SQL_HANDLE_STMT, statement));
        // Freeing the last statement takes the connection from state 5 back to 4.
        EXPECT_EQ(4, m_connection->GetStateManager().GetCurrentStateNumber());
        // Freed values are handed out again first, in the order freed, to any kind of handle: the
        // statement's four descriptors (4 to 7) gave theirs back before the statement's own.
        SQLHANDLE descriptor = nullptr;
        ASSERT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_DESC, nullptr, &descriptor));
        // The freed values are queued as 4, 5, 6, 7, 3, so the descriptor receives 4 although 3 is
        // lower.
        EXPECT_EQ(4u, reinterpret_cast<uintptr_t>(descriptor));
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLFreeHandle(SQL_HANDLE_DESC, descriptor));
    }

    TEST(ConnectionLogNamesTest, NamesAndCatalogArguments)
    {
        using namespace Kadro::ODBC::ConnectionLogNames;
        EXPECT_STREQ("SQL_ATTR_AUTOCOMMIT", GetConnAttrName(SQL_ATTR_AUTOCOMMIT));
        // The driver manager handles this attribute itself, so the driver's table has no name for
        // it.
        EXPECT_STREQ("Unknown Attribute", GetConnAttrName(SQL_ATTR_ODBC_CURSORS));
        EXPECT_STREQ("Unknown Attribute", GetEnvAttrName(1065));
        EXPECT_STREQ("SQL_ATTR_OUTPUT_NTS", GetEnvAttrName(SQL_ATTR_OUTPUT_NTS));
        EXPECT_STREQ("SQL_MAX_SCHEMA_NAME_LEN", GetInfoTypeName(32));
        EXPECT_STREQ("SQL_ACTIVE_CONNECTIONS", GetInfoTypeName(0));
        EXPECT_STREQ("SQL_CATALOG_LOCATION", GetInfoTypeName(114));
        EXPECT_STREQ("Unknown InfoType", GetInfoTypeName(9999));
        // Pins the size of the table. Adding or removing an information type has to change this
        // number too.
        EXPECT_EQ(185u, GetInfoTypeNameCount());

        // One argument for each form of output: an empty string becomes NULL, text is quoted, an
        // embedded zero character is written as a backslash and 0, and a number stands bare. The
        // explicit length 3 keeps the string from ending at its embedded zero.
        std::vector<Variant> const arguments = {Variant(kadro_wstring()), Variant(kadro_wstring("cat")),
                                                Variant(kadro_wstring(std::string("a\0b", 3))),
                                                Variant(static_cast<uint16_t>(7))};
        EXPECT_EQ("NULL, \"cat\", \"a\\0b\", 7", GetParameterString(arguments));
        EXPECT_EQ("", GetParameterString({}));
    }

    // Each parameter pairs the value of the driver property with the SQL_GETDATA_EXTENSIONS bits
    // expected for it.
    class GetDataAnyOrderTest : public DriverTest, public ::testing::WithParamInterface<std::pair<int16_t, uint32_t>>
    {
    protected:
        GetDataAnyOrderTest()
        {
            int16_t const anyOrder = GetParam().first;
            // The property is a function that makes a new value each time it is called. It
            // captures anyOrder by value because it outlives this constructor.
            KadroFake::Script().driver.properties[Kadro::DAZ::DAZ_DRIVER_PROP_GETDATA_ANY_ORDER] = [anyOrder]
            { return AttributeData::MakeNewInt16AttributeData(anyOrder); };
        }
    };

    TEST_P(GetDataAnyOrderTest, ChoosesTheGetDataExtensions)
    {
        SQLUINTEGER extensions = 0;
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetInfoW(SQL_GETDATA_EXTENSIONS, &extensions, 4, nullptr));
        EXPECT_EQ(GetParam().second, extensions);
    }

    // 15 is any column, any order, block and bound together (1 + 2 + 4 + 8). Without any-order
    // support only block (4) remains.
    INSTANTIATE_TEST_SUITE_P(AnyOrder, GetDataAnyOrderTest,
                             ::testing::Values(std::make_pair(int16_t(1), 15u), std::make_pair(int16_t(0), 4u)));
}
