/*
 * Checks the driver object that the environments share: how it numbers handles, what it logs, and
 * what is released when an environment or a connection goes away. FreeEnvironment hands the driver
 * over through its out parameter once the last environment is freed, so tests that need the driver
 * afterwards work with a second environment. Handle maps are asked before and after a release to
 * show that the release removed the entry. Log tests read the lines back from the fake's recording
 * logger.
 */
#include "HandlesTestSupport.h"

#include "Descriptor/AppDescriptor.h"
#include "FakeDriver.h"
#include "RecordingLogger.h"

#include "DAZ/DAZConnPropertyKey.h"

namespace HandlesTest
{
    namespace
    {
        // Handles are small numbers stored in a pointer type, not addresses, so tests can compare
        // them as integers.
        uintptr_t Value(SQLHANDLE in_handle)
        {
            return reinterpret_cast<uintptr_t>(in_handle);
        }
    }

    TEST_F(DriverTest, FreshDriverNumbersEnvironmentThenConnectionFromOne)
    {
        EXPECT_EQ(1u, Value(m_environmentHandle));
        EXPECT_EQ(2u, Value(m_connectionHandles[0]));
        // State 2 is an environment with at least one connection; the fixture has already
        // allocated one.
        EXPECT_EQ(2, m_environment->GetStateNumber());
    }
}

namespace HandlesTest
{
    TEST_F(DriverTest, StartUpLogsItsFactsInOrder)
    {
        // The cast holds only while the fake data store supplies a RecordingLogger as the driver's
        // log.
        auto* log = static_cast<KadroFake::RecordingLogger*>(m_driver->GetDAZLog());
        ASSERT_NE(nullptr, log);
        std::vector<std::string> facts;
        for (KadroFake::LoggedLine const& line : log->Lines())
        {
            if ((line.className == "Driver") && (line.functionName == "Initialize"))
            {
                // Keeps the text before the first colon and drops the value, which differs between
                // machines. A line without a colon is kept whole.
                facts.push_back(line.text.substr(0, line.text.find(':')));
            }
        }
        std::vector<std::string> const expected = {"Database CHAR Encoding",
                                                   "Database WCHAR Encoding",
                                                   "Driver ANSI CHAR Encoding",
                                                   "Driver Manager WCHAR Encoding",
                                                   "Detected Driver Manager",
                                                   "Locale name",
                                                   "Bitness"};
        // Comparing whole vectors checks the order as well, and also fails on an extra or missing
        // fact.
        EXPECT_EQ(expected, facts);
    }

    TEST_F(DriverTest, OnlyAnEnvironmentIsFreedAsOne)
    {
        std::unique_ptr<Driver> out;
        // A connection's handle is valid in itself but names no environment, so it is refused just
        // like null, and the driver is not handed over.
        EXPECT_EQ(SQL_INVALID_HANDLE, m_driver->FreeEnvironment(m_connectionHandles[0], out));
        EXPECT_EQ(SQL_INVALID_HANDLE, m_driver->FreeEnvironment(nullptr, out));
        EXPECT_EQ(nullptr, out.get());

        SQLHANDLE second = nullptr;
        ASSERT_EQ(SQL_SUCCESS, m_driver->CreateEnvironment(&second));
        // 1 and 2 belong to the fixture's environment and connection, so the second environment
        // gets 3.
        EXPECT_EQ(3u, Value(second));
        EXPECT_EQ(SQL_SUCCESS, m_driver->FreeEnvironment(second, out));
        EXPECT_EQ(nullptr, out.get()) << "the first environment still holds the driver";
        // The handle was freed two lines above, so a second attempt finds no environment and
        // changes nothing.
        EXPECT_EQ(SQL_INVALID_HANDLE, m_driver->FreeEnvironment(second, out));
        EXPECT_EQ(m_environment, m_driver->GetEnvironment(m_environmentHandle));
    }

    TEST_F(DriverTest, ANewDriverNumbersFromOneAgain)
    {
        std::unique_ptr<Driver> out;
        // This is the only environment, so freeing it passes ownership of the driver to the out
        // pointer. The connection still allocated under it does not prevent that.
        ASSERT_EQ(SQL_SUCCESS, m_driver->FreeEnvironment(m_environmentHandle, out));
        ASSERT_NE(nullptr, out.get());
        EXPECT_FALSE(Driver::HasDriver());
        // Deletes the driver. The fixture's driver and environment pointers are stale from here
        // until they are assigned again below.
        out.reset();

        // No driver exists now, so this call creates one, and its numbering starts at 1 instead of
        // continuing from the old driver's.
        m_driver = Driver::GetDriver();
        ASSERT_EQ(SQL_SUCCESS, m_driver->CreateEnvironment(&m_environmentHandle));
        EXPECT_EQ(1u, Value(m_environmentHandle));
        m_environment = m_driver->GetEnvironment(m_environmentHandle);
        // State 1, because the new environment has no connection yet.
        EXPECT_EQ(1, m_environment->GetStateNumber());
    }
}

namespace HandlesTest
{
    TEST_F(DriverTest, FreeingAnEnvironmentFreesTheHandlesOfItsConnections)
    {
        // The fixture's environment keeps the driver alive, so its handle map can still be asked
        // after this second one is freed.
        SQLHANDLE secondEnvironment = nullptr;
        ASSERT_EQ(SQL_SUCCESS, m_driver->CreateEnvironment(&secondEnvironment));
        Environment* environment = m_driver->GetEnvironment(secondEnvironment);
        ASSERT_EQ(SQL_SUCCESS,
                  environment->SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        SQLHANDLE left = nullptr;
        ASSERT_EQ(SQL_SUCCESS, environment->SQLAllocHandle(SQL_HANDLE_DBC, secondEnvironment, &left));
        // Shows that the handle was known before, so the null at the end is the effect of the
        // freeing.
        ASSERT_NE(nullptr, m_driver->GetConnectionHandleMap().MapConnectionHandle(left));

        std::unique_ptr<Driver> out;
        EXPECT_EQ(SQL_SUCCESS, m_driver->FreeEnvironment(secondEnvironment, out));
        EXPECT_EQ(nullptr, m_driver->GetConnectionHandleMap().MapConnectionHandle(left));
    }

    TEST_F(DriverTest, DisconnectFreesTheHandlesOfTheStatements)
    {
        Connect(m_connection);
        SQLHANDLE statement = nullptr;
        ASSERT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &statement));
        ASSERT_NE(nullptr, m_driver->GetStatementHandleMap().MapStatementHandle(statement));
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLDisconnect());
        EXPECT_EQ(2, m_connection->GetStateManager().GetCurrentStateNumber());
        // The application never freed the statement itself; the disconnect removed it from the
        // driver's map.
        EXPECT_EQ(nullptr, m_driver->GetStatementHandleMap().MapStatementHandle(statement));
        EXPECT_EQ("", WideText(m_connection->GetDAZConnection()->GetProperty(Kadro::DAZ::DAZ_CONN_CONNECTION_STRING)));
    }
}

namespace HandlesTest
{
    TEST_F(DriverTest, FunctionsLogTheNamesOfTheirArguments)
    {
        auto* log = static_cast<KadroFake::RecordingLogger*>(m_driver->GetDAZLog());
        ASSERT_NE(nullptr, log);
        // Drops the lines written during start-up and by the fixture, so only the four calls below
        // are left.
        log->Clear();
        SQLUINTEGER value = 0;
        // The return values are ignored on purpose: an unknown attribute still has to be logged
        // with its number.
        m_environment->SQLGetEnvAttr(1065, &value, 0, nullptr);
        m_environment->SQLGetEnvAttr(SQL_ATTR_ODBC_VERSION, &value, 0, nullptr);
        m_connection->SQLGetInfoW(SQL_FETCH_DIRECTION, &value, 4, nullptr);
        m_connection->SQLGetConnectAttr(SQL_ATTR_ODBC_CURSORS, &value, 0, nullptr);
        std::vector<std::string> lines;
        for (KadroFake::LoggedLine const& line : log->Lines())
        {
            // rfind with start position 0 tests whether the text begins with the prefix, without
            // searching the rest of it.
            if ((line.text.rfind("Attribute: ", 0) == 0) || (line.text.rfind("InfoType: ", 0) == 0))
            {
                lines.push_back(line.className + " " + line.functionName + " " + line.text);
            }
        }
        std::vector<std::string> const expected = {"Environment SQLGetEnvAttr Attribute: Unknown Attribute (1065)",
                                                   "Environment SQLGetEnvAttr Attribute: SQL_ATTR_ODBC_VERSION (200)",
                                                   "Connection SQLGetInfoW InfoType: SQL_FETCH_DIRECTION (8)",
                                                   "Connection SQLGetConnectAttr Attribute: Unknown Attribute (110)"};
        EXPECT_EQ(expected, lines);
    }
}
