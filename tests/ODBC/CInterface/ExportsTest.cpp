// Allocation and freeing, attributes, information and diagnostics through the exported
// functions themselves, over the fake data store: the module state, the handle lookups, the
// invalid-handle answers and the ANSI conversions at the boundary.

#include "ExportsTestSupport.h"

#include "FakeScript.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

using namespace Kadro::ODBC;
using ExportsTestSupport::ExportsTest;

TEST_F(ExportsTest, BeforeTheFirstEnvironmentEveryOtherExportRefuses)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(SQL_ERROR, SQLAllocHandle(SQL_HANDLE_DBC, reinterpret_cast<SQLHANDLE>(1), &m_dbc));
    SQLLEN rows = 99;
    EXPECT_EQ(SQL_ERROR, SQLRowCount(reinterpret_cast<SQLHSTMT>(1), &rows));
    EXPECT_EQ(99, rows);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("CInterface/CInterface:SQLAllocHandle:")) << err;
    EXPECT_NE(std::string::npos, err.find("CInterface/CInterface:SQLRowCount:")) << err;
    EXPECT_NE(std::string::npos, err.find("Driver not yet initialized!")) << err;
}

TEST_F(ExportsTest, AllocationAndFreeingEndToEnd)
{
    AllocBoth();
    EXPECT_EQ(reinterpret_cast<SQLHENV>(1), m_env) << "handle values start at 1";
    EXPECT_EQ(DRIVER_STATE_READY, ExportModule::s_driverState);
    EXPECT_EQ(0, errno);

    // A statement is allocated on the connected connection and freed through it, also by
    // SQLFreeStmt.
    ASSERT_TRUE(SQL_SUCCEEDED(Connect()));
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_DROP));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLFreeHandle(SQL_HANDLE_STMT, stmt));

    // Handles of the wrong kind are not found.
    SQLHANDLE out = reinterpret_cast<SQLHANDLE>(0x77);
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLAllocHandle(SQL_HANDLE_STMT, m_env, &out));
    EXPECT_EQ(SQL_NULL_HANDLE, out);
    EXPECT_EQ(1u, LogLines("Invalid connection handle."));
    EXPECT_EQ(SQL_ERROR, SQLAllocHandle(5, m_dbc, &out));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLAllocHandle(SQL_HANDLE_ENV, m_env, &out));
    EXPECT_EQ(1u, LogLines("Invalid non-null handle."));

    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(m_dbc));
    FreeBoth();
    EXPECT_EQ(DRIVER_STATE_NONE, ExportModule::s_driverState);
    EXPECT_FALSE(Driver::HasDriver());

    // The freed last environment: the module refuses until a new one starts over at 1.
    testing::internal::CaptureStderr();
    EXPECT_EQ(SQL_ERROR, SQLFreeHandle(SQL_HANDLE_ENV, m_env));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("SQLFreeHandle_IMPL:"));
    AllocBoth();
    EXPECT_EQ(reinterpret_cast<SQLHENV>(1), m_env);
    FreeBoth();
}

// Once the driver holds no environment, SQLDisconnect and SQLFreeHandle are refused unless the
// setting read at the first environment lets them succeed; its former name is read as well, and
// the new name wins.
TEST_F(ExportsTest, DisconnectAndFreeWithoutAnEnvironmentSucceedOnlyWhenTheSettingSaysSo)
{
    struct Restore
    {
        bool const m_saved = ExportModule::s_lenientFreeWithoutEnvironment;
        ~Restore() { ExportModule::s_lenientFreeWithoutEnvironment = m_saved; }
    } const restore;
    struct Case
    {
        char const* m_lines;
        SQLRETURN m_answer;
    };
    for (Case const& c : {Case{"", SQL_ERROR}, Case{"LenientFreeWithoutEnvironment=1\n", SQL_SUCCESS},
                          Case{"RelaxedErrorReportingDuringUnload=1\n", SQL_SUCCESS},
                          Case{"LenientFreeWithoutEnvironment=0\nRelaxedErrorReportingDuringUnload=1\n", SQL_ERROR}})
    {
        std::ofstream(m_ini) << "[Driver]\n" << c.m_lines;
        Kadro::Support::KadroSettingReader::Finalize();
        AllocBoth();
        FreeBoth();
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.m_answer, SQLDisconnect(m_dbc)) << c.m_lines;
        EXPECT_EQ(c.m_answer, SQLFreeHandle(SQL_HANDLE_ENV, m_env)) << c.m_lines;
        std::string const err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(SQL_ERROR == c.m_answer, std::string::npos != err.find("Driver not yet initialized!"))
            << c.m_lines << err;
    }
}

// A null output pointer creates nothing: no driver for an environment, HY009 on the input
// handle for the others.
TEST_F(ExportsTest, ANullOutputPointerCreatesNothing)
{
    EXPECT_EQ(SQL_ERROR, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, nullptr));
    EXPECT_FALSE(Driver::HasDriver());
    EXPECT_EQ(DRIVER_STATE_NONE, ExportModule::s_driverState);

    AllocBoth();
    EXPECT_EQ(SQL_ERROR, SQLAllocHandle(SQL_HANDLE_DBC, m_env, nullptr));
    EXPECT_EQ(std::vector<std::string>{"HY009"}, States(SQL_HANDLE_ENV, m_env));
    EXPECT_EQ(SQL_ERROR, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, nullptr));
    EXPECT_EQ(std::vector<std::string>{"HY009"}, States(SQL_HANDLE_DBC, m_dbc));
    FreeBoth();
}

TEST_F(ExportsTest, EnvironmentAndConnectionAttributesInBothForms)
{
    AllocBoth();
    SQLINTEGER version = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr));
    EXPECT_EQ(SQL_OV_ODBC3, version);
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetEnvAttr(m_dbc, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr));
    EXPECT_EQ(1u, LogLines("Invalid environment handle."));

    SQLUINTEGER timeout = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, (SQLPOINTER)17, 0));
    EXPECT_EQ(SQL_SUCCESS, SQLGetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, &timeout, 0, nullptr));
    EXPECT_EQ(17u, timeout);
    EXPECT_EQ(SQL_SUCCESS, SQLSetConnectAttrW(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, (SQLPOINTER)23, 0));
    EXPECT_EQ(SQL_SUCCESS, SQLGetConnectAttrW(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, &timeout, 0, nullptr));
    EXPECT_EQ(23u, timeout);

    // The ANSI form refuses an attribute nobody knows with HY092, before the connection.
    EXPECT_EQ(SQL_ERROR, SQLGetConnectAttr(m_dbc, 987654, &timeout, 0, nullptr));
    EXPECT_EQ(std::vector<std::string>{"HY092"}, States(SQL_HANDLE_DBC, m_dbc));
    FreeBoth();
}

TEST_F(ExportsTest, InformationAndSupportedFunctions)
{
    AllocBoth();
    SQLCHAR text[64];
    SQLSMALLINT length = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(m_dbc, SQL_DRIVER_ODBC_VER, text, sizeof text, &length));
    EXPECT_STREQ("03.80", reinterpret_cast<char*>(text));
    EXPECT_EQ(5, length);

    // A cut: whole characters and a NUL, the full length, 01004.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetInfo(m_dbc, SQL_DRIVER_ODBC_VER, text, 3, &length));
    EXPECT_STREQ("03", reinterpret_cast<char*>(text));
    EXPECT_EQ(5, length);
    EXPECT_EQ(std::vector<std::string>{"01004"}, States(SQL_HANDLE_DBC, m_dbc));

    // A null buffer reports the length in characters, not the wide method's bytes.
    EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(m_dbc, SQL_DRIVER_ODBC_VER, nullptr, 0, &length));
    EXPECT_EQ(5, length);

    // A string type with a negative length: HY090; a numeric type passes it on.
    EXPECT_EQ(SQL_ERROR, SQLGetInfo(m_dbc, SQL_DRIVER_ODBC_VER, text, -1, &length));
    EXPECT_EQ(std::vector<std::string>{"HY090"}, States(SQL_HANDLE_DBC, m_dbc));
    SQLUSMALLINT maxConnections = 99;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLGetInfo(m_dbc, SQL_MAX_DRIVER_CONNECTIONS, &maxConnections, -1, nullptr)));

    // An information type the ANSI form does not know.
    EXPECT_EQ(SQL_ERROR, SQLGetInfo(m_dbc, 200, text, sizeof text, &length));
    EXPECT_EQ(std::vector<std::string>{"HY000"}, States(SQL_HANDLE_DBC, m_dbc));

    // Invalid handles: the wide form zeroes its length, the ANSI form does not.
    length = 42;
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetInfo(m_env, SQL_DRIVER_ODBC_VER, text, sizeof text, &length));
    EXPECT_EQ(42, length);
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetInfoW(m_env, SQL_DRIVER_ODBC_VER, text, sizeof text, &length));
    EXPECT_EQ(0, length);

    ASSERT_TRUE(SQL_SUCCEEDED(Connect()));
    SQLUSMALLINT functions[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = {};
    EXPECT_EQ(SQL_SUCCESS, SQLGetFunctions(m_dbc, SQL_API_ODBC3_ALL_FUNCTIONS, functions));
    EXPECT_TRUE(SQL_FUNC_EXISTS(functions, SQL_API_SQLALLOCHANDLE));
    functions[0] = 7;
    functions[1] = 7;
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetFunctions(m_env, SQL_API_ODBC3_ALL_FUNCTIONS, functions));
    EXPECT_EQ(0, functions[0]);
    EXPECT_EQ(7, functions[1]);
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(m_dbc));
    FreeBoth();
}

TEST_F(ExportsTest, DiagnosticsAreReadWithoutChangingThem)
{
    AllocBoth();
    SQLCHAR text[8];
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_ERROR, SQLGetInfo(m_dbc, SQL_DRIVER_ODBC_VER, text, -1, &length));
    EXPECT_EQ(States(SQL_HANDLE_DBC, m_dbc), States(SQL_HANDLE_DBC, m_dbc));

    SQLINTEGER count = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_DBC, m_dbc, 0, SQL_DIAG_NUMBER, &count, 0, nullptr));
    EXPECT_EQ(1, count);
    SQLCHAR state[6];
    EXPECT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_DBC, m_dbc, 1, SQL_DIAG_SQLSTATE, state, sizeof state, &length));
    EXPECT_STREQ("HY090", reinterpret_cast<char*>(state));
    EXPECT_EQ(5, length);
    EXPECT_EQ(SQL_ERROR, SQLGetDiagField(SQL_HANDLE_DBC, m_dbc, 1, SQL_DIAG_MESSAGE_TEXT, text, -1, &length));
    EXPECT_EQ(SQL_ERROR, SQLGetDiagFieldW(SQL_HANDLE_DBC, m_dbc, 1, SQL_DIAG_ROW_NUMBER, &count, 0, nullptr));

    SQLCHAR message[4];
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              SQLGetDiagRec(SQL_HANDLE_DBC, m_dbc, 1, state, nullptr, message, sizeof message, &length));
    EXPECT_EQ(3u, std::strlen(reinterpret_cast<char*>(message)));
    EXPECT_EQ(SQL_ERROR, SQLGetDiagRecW(SQL_HANDLE_DBC, m_dbc, 0, nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(SQL_NO_DATA, SQLGetDiagRecW(SQL_HANDLE_DBC, m_dbc, 2, nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(std::vector<std::string>{"HY090"}, States(SQL_HANDLE_DBC, m_dbc));

    EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetDiagRecW(SQL_HANDLE_DBC, m_env, 1, nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(1u, LogLines("Invalid handle."));
    FreeBoth();
}

TEST_F(ExportsTest, StatementFunctionsAnswerForAHandleThatIsNotFound)
{
    AllocBoth();
    SQLLEN rows = 5;
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLRowCount(m_dbc, &rows));
    EXPECT_EQ(-1, rows);
    SQLULEN fetched = 5;
    SQLUSMALLINT status[2] = {5, 5};
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLExtendedFetch(m_dbc, SQL_FETCH_NEXT, 0, &fetched, status));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(0, status[0]);
    EXPECT_EQ(5, status[1]);
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLExecDirect(m_dbc, (SQLCHAR*)"SELECT 1", SQL_NTS));
    EXPECT_LE(2u, LogLines("Invalid statement handle."));
    EXPECT_TRUE(States(SQL_HANDLE_DBC, m_dbc).empty()) << "nothing posted to the connection";

    EXPECT_EQ(SQL_ERROR, SQLCancelHandle(SQL_HANDLE_ENV, m_env));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLEndTran(SQL_HANDLE_STMT, m_dbc, SQL_COMMIT));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLEndTran(SQL_HANDLE_ENV, m_dbc, SQL_COMMIT));
    EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_ENV, m_env, SQL_COMMIT));

    SQLSMALLINT outputs[6] = {5, 5, 5, 5, 5, 5};
    SQLLEN descLength = 5;
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetDescRecW(m_dbc, 1, nullptr, 0, &outputs[0], &outputs[1], &outputs[2],
                                                 &descLength, &outputs[3], &outputs[4], &outputs[5]));
    for (SQLSMALLINT value : outputs)
        EXPECT_EQ(0, value);
    EXPECT_EQ(0, descLength);
    FreeBoth();
}

// A connect attempt reaches the data store through the exports (the fake refuses a connection
// string it was not given settings for, or connects).
TEST_F(ExportsTest, ConnectThroughTheExportsReachesTheDataStore)
{
    AllocBoth();
    SQLCHAR out[256];
    SQLSMALLINT outLength = 0;
    m_iniFiles.reset(new OdbcTest::IniFiles({"unixODBC", KADRO_UNIXODBC_INSTALLER, true}));
    const SQLRETURN rc = SQLDriverConnect(m_dbc, nullptr, (SQLCHAR*)"DRIVER={x};SERVER=h", SQL_NTS, out, sizeof out,
                                          &outLength, SQL_DRIVER_NOPROMPT);
    EXPECT_NE(SQL_INVALID_HANDLE, rc);
    ASSERT_TRUE(SQL_SUCCEEDED(rc));
    EXPECT_EQ(1u, KadroFake::Script().CountOf("Connection::Connect"));
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(m_dbc));
    // A negative output length is refused before the attempt.
    EXPECT_EQ(SQL_ERROR,
              SQLDriverConnect(m_dbc, nullptr, (SQLCHAR*)"DSN=x", SQL_NTS, out, -1, &outLength, SQL_DRIVER_NOPROMPT));
    EXPECT_EQ(std::vector<std::string>{"HY090"}, States(SQL_HANDLE_DBC, m_dbc));
    FreeBoth();
}

namespace
{
    /// A task that a pool thread is still running.
    class RunningTask : public IODBCTask
    {
    public:
        void Run() override {}
        SQLUSMALLINT GetODBCFunctionID() const override { return SQL_API_SQLEXECDIRECT; }
        bool IsFinished() const override { return false; }
        SQLRETURN GetReturnCode() const override { return SQL_STILL_EXECUTING; }
    };
}

// A handle is never freed under its running task: HY010, and the handle stays usable.
TEST_F(ExportsTest, AHandleWithARunningTaskIsNotFreed)
{
    AllocBoth();
    Connection* connection = Driver::GetDriverUnchecked()->GetConnectionHandleMap().MapConnectionHandle(m_dbc);
    ASSERT_NE(nullptr, connection);
    {
        Kadro::Support::CriticalSectionGuard guard(connection->GetTaskLock());
        connection->SetTask(new RunningTask, true);
    }
    EXPECT_EQ(SQL_ERROR, SQLFreeHandle(SQL_HANDLE_DBC, m_dbc));
    EXPECT_EQ(std::vector<std::string>{"HY010"}, States(SQL_HANDLE_DBC, m_dbc));
    {
        Kadro::Support::CriticalSectionGuard guard(connection->GetTaskLock());
        connection->SetTask(nullptr, true);
    }
    FreeBoth();
}
