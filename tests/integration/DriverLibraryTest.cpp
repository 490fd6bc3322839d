// The driver library itself: what it exports, and its exports called directly, without a
// driver manager in between.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

using namespace KadroTest;

namespace
{
    // The ODBC 3.80 API in ANSI and wide forms.
    const char* const ODBC_API[] = {
        "SQLAllocHandle",      "SQLBindCol",           "SQLBindParameter",    "SQLBrowseConnect",   "SQLBrowseConnectW",
        "SQLCancel",           "SQLCancelHandle",      "SQLCloseCursor",      "SQLColAttribute",    "SQLColAttributeW",
        "SQLColumnPrivileges", "SQLColumnPrivilegesW", "SQLColumns",          "SQLColumnsW",        "SQLConnect",
        "SQLConnectW",         "SQLCopyDesc",          "SQLDescribeCol",      "SQLDescribeColW",    "SQLDescribeParam",
        "SQLDisconnect",       "SQLDriverConnect",     "SQLDriverConnectW",   "SQLEndTran",         "SQLExecDirect",
        "SQLExecDirectW",      "SQLExecute",           "SQLExtendedFetch",    "SQLFetch",           "SQLFetchScroll",
        "SQLForeignKeys",      "SQLForeignKeysW",      "SQLFreeHandle",       "SQLFreeStmt",        "SQLGetConnectAttr",
        "SQLGetConnectAttrW",  "SQLGetCursorName",     "SQLGetCursorNameW",   "SQLGetData",         "SQLGetDescField",
        "SQLGetDescFieldW",    "SQLGetDescRec",        "SQLGetDescRecW",      "SQLGetDiagField",    "SQLGetDiagFieldW",
        "SQLGetDiagRec",       "SQLGetDiagRecW",       "SQLGetEnvAttr",       "SQLGetFunctions",    "SQLGetInfo",
        "SQLGetInfoW",         "SQLGetStmtAttr",       "SQLGetStmtAttrW",     "SQLGetTypeInfo",     "SQLGetTypeInfoW",
        "SQLMoreResults",      "SQLNativeSql",         "SQLNativeSqlW",       "SQLNumParams",       "SQLNumResultCols",
        "SQLParamData",        "SQLPrepare",           "SQLPrepareW",         "SQLPrimaryKeys",     "SQLPrimaryKeysW",
        "SQLProcedureColumns", "SQLProcedureColumnsW", "SQLProcedures",       "SQLProceduresW",     "SQLPutData",
        "SQLRowCount",         "SQLSetConnectAttr",    "SQLSetConnectAttrW",  "SQLSetCursorName",   "SQLSetCursorNameW",
        "SQLSetDescField",     "SQLSetDescFieldW",     "SQLSetDescRec",       "SQLSetEnvAttr",      "SQLSetPos",
        "SQLSetStmtAttr",      "SQLSetStmtAttrW",      "SQLSpecialColumns",   "SQLSpecialColumnsW", "SQLStatistics",
        "SQLStatisticsW",      "SQLTablePrivileges",   "SQLTablePrivilegesW", "SQLTables",          "SQLTablesW"};

    CommandResult Direct(std::vector<std::string> in_arguments)
    {
        // Empty private ini files for the installer library, never the system's.
        TempDir dir;
        in_arguments.insert(in_arguments.begin(), {KADRO_ODBC_DIRECT, DriverLibraryPath()});
        std::vector<std::string> env = HostProgramEnv();
        env.push_back("ODBCSYSINI=" + dir.Path());
        env.push_back("ODBCINI=" + dir.Path() + "/odbc.ini");
        env.push_back("HOME=" + dir.Path());
        return RunCommand(in_arguments, env);
    }

    bool Has(CommandResult const& in_run, std::string const& in_text)
    {
        return std::string::npos != in_run.output.find(in_text);
    }
}

// The dynamic symbol table holds the ODBC API and nothing else the library defines (ICU,
// OpenSSL, curl and the layers' own symbols stay inside).
TEST(DriverLibraryTest, ExportsExactlyTheOdbcApi)
{
    const CommandResult run = RunCommand({"nm", "-D", "--defined-only", DriverLibraryPath()}, {});
    ASSERT_EQ(0, run.exitCode) << run.output;
    std::set<std::string> exported;
    std::istringstream lines(run.output);
    std::string address, kind, name;
    while (lines >> address >> kind >> name)
        exported.insert(name);
    const std::set<std::string> expected(std::begin(ODBC_API), std::end(ODBC_API));
    EXPECT_EQ(90u, expected.size());
    EXPECT_EQ(expected, exported);
}

// A call from one export to another (SQLCancelHandle to SQLCancel, SQLFreeStmt to the freeing
// of SQLFreeHandle) binds inside the library: no relocation of the library names an ODBC
// function, which a driver manager's own export of the same name would otherwise satisfy.
TEST(DriverLibraryTest, ExportsCallEachOtherInsideTheLibrary)
{
    const CommandResult run =
        RunCommand({"sh", "-c", "readelf -rW '" + DriverLibraryPath() + "' | grep -c ' SQL'"}, {});
    EXPECT_EQ("0", run.output.substr(0, run.output.find_first_of("\r\n"))) << run.output;
}

// Before the first environment, every export but the environment allocation refuses with one
// line naming itself, and touches no output.
TEST(DriverLibraryTest, ExportsRefuseBeforeTheFirstEnvironment)
{
    const CommandResult run = Direct({"uninitialized"});
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(Has(run, "fetch=-1")) << run.output;
    EXPECT_TRUE(Has(run, "disconnect=-1")) << run.output;
    EXPECT_TRUE(Has(run, "rowcount=-1 rows=99")) << run.output;
    for (const char* name : {"SQLFetch", "SQLDisconnect", "SQLRowCount"})
        EXPECT_TRUE(Has(run, std::string("CInterface/CInterface:") + name)) << run.output;
    EXPECT_TRUE(Has(run, ": Driver not yet initialized!")) << run.output;
    EXPECT_TRUE(Has(run, "inexact=1")) << run.output;
}

// An allocation whose handle could not be handed back creates nothing.
TEST(DriverLibraryTest, AllocationWithANullOutputPointerFails)
{
    const CommandResult run = Direct({"nullout"});
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(Has(run, "alloc=-1")) << run.output;
}

// An environment and a connection made, used and freed without a driver manager; the connect
// reaches the server through the stand-in.
TEST(DriverLibraryTest, EnvironmentAndConnectionEndToEnd)
{
    const PgServer& pg = PgServer::Shared();
    ASSERT_TRUE(pg.HasStandin());
    const CommandResult run =
        Direct({"env", "DRIVER={Velmar Talvenor};SERVER=localhost;PORT=" + std::to_string(pg.StandinPort()) +
                           ";DATABASE=" + pg.Database() + ";SSLMODE=verify-full;SSLCertPath=" + pg.CaFile() +
                           ";UID=scram_user;PWD=scram-pass"});
    EXPECT_EQ(0, run.exitCode) << run.output;
    for (const char* line :
         {"env=0 handle=1", "setversion=0", "getversion=0 version=3", "dbc=0", "stmtoninvalid=-1", "odbcver=0 03.80 5",
          "odbcvercut=1 03 5", "diag=01004|", "badinfo=-1", "diag=HY000|", "rowcount=-2 rows=-1", "connect=0",
          "functions=0 alloc=1", "disconnect=0", "freedbc=0", "freeenv=0", "freeagain=-1", "inexact=1"})
        EXPECT_TRUE(Has(run, line)) << line << "\n" << run.output;
    EXPECT_TRUE(Has(run, "SQLFreeHandle_IMPL:")) << "the freed last environment is refused\n" << run.output;
}
