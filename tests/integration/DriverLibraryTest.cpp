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
        in_arguments.insert(in_arguments.begin(), {KADRO_ODBC_DIRECT, DriverLibraryPath()});
        return RunCommand(in_arguments, HostProgramEnv());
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
