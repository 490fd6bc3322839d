// The 90 exported functions of the ODBC 3.80 API. Each runs inside the export frame: the
// module's driver state, errno and the floating-point environment, then its handle's lookup
// and method; no exception leaves them.

#include "CInterface/CInterfaceExports.h"

using namespace Kadro::ODBC;

#define KD_EXPORT_STATE_CHECK(name)                                                                                    \
    if (!CheckDriverState(name, __LINE__))                                                                             \
    return SQL_ERROR

// Handle allocation and freeing.

extern "C" SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT HandleType, SQLHANDLE InputHandle, SQLHANDLE* OutputHandle)
{
    return DoSQLAllocHandle(HandleType, InputHandle, OutputHandle, __LINE__);
}

extern "C" SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT HandleType, SQLHANDLE Handle)
{
    return SQLFreeHandle_IMPL(HandleType, Handle);
}

// Exports that run as tasks: connection functions.

extern "C" SQLRETURN SQL_API SQLBrowseConnect(SQLHDBC ConnectionHandle, SQLCHAR* InConnectionString,
                                              SQLSMALLINT StringLength1, SQLCHAR* OutConnectionString,
                                              SQLSMALLINT BufferLength, SQLSMALLINT* StringLength2Ptr)
{
    KD_EXPORT_STATE_CHECK("SQLBrowseConnect");
    FPExceptionDisabler fp;
    SQLBrowseConnectTask<false>::TaskParameters parameters = {InConnectionString, StringLength1, OutConnectionString,
                                                              BufferLength, StringLength2Ptr};
    return DoTask<SQLBrowseConnectTask<false>>("SQLBrowseConnect", ConnectionHandle, parameters);
}

extern "C" SQLRETURN SQL_API SQLBrowseConnectW(SQLHDBC ConnectionHandle, SQLWCHAR* InConnectionString,
                                               SQLSMALLINT StringLength1, SQLWCHAR* OutConnectionString,
                                               SQLSMALLINT BufferLength, SQLSMALLINT* StringLength2Ptr)
{
    KD_EXPORT_STATE_CHECK("SQLBrowseConnectW");
    FPExceptionDisabler fp;
    SQLBrowseConnectTask<true>::TaskParameters parameters = {InConnectionString, StringLength1, OutConnectionString,
                                                             BufferLength, StringLength2Ptr};
    return DoTask<SQLBrowseConnectTask<true>>("SQLBrowseConnectW", ConnectionHandle, parameters);
}

extern "C" SQLRETURN SQL_API SQLConnect(SQLHDBC ConnectionHandle, SQLCHAR* ServerName, SQLSMALLINT NameLength1,
                                        SQLCHAR* UserName, SQLSMALLINT NameLength2, SQLCHAR* Authentication,
                                        SQLSMALLINT NameLength3)
{
    KD_EXPORT_STATE_CHECK("SQLConnect");
    FPExceptionDisabler fp;
    SQLConnectTask<false>::TaskParameters parameters = {ServerName,  NameLength1,    UserName,
                                                        NameLength2, Authentication, NameLength3};
    return DoTask<SQLConnectTask<false>>("SQLConnect", ConnectionHandle, parameters);
}

extern "C" SQLRETURN SQL_API SQLConnectW(SQLHDBC ConnectionHandle, SQLWCHAR* ServerName, SQLSMALLINT NameLength1,
                                         SQLWCHAR* UserName, SQLSMALLINT NameLength2, SQLWCHAR* Authentication,
                                         SQLSMALLINT NameLength3)
{
    KD_EXPORT_STATE_CHECK("SQLConnectW");
    FPExceptionDisabler fp;
    SQLConnectTask<true>::TaskParameters parameters = {ServerName,  NameLength1,    UserName,
                                                       NameLength2, Authentication, NameLength3};
    return DoTask<SQLConnectTask<true>>("SQLConnectW", ConnectionHandle, parameters);
}

extern "C" SQLRETURN SQL_API SQLDisconnect(SQLHDBC ConnectionHandle)
{
    if (DRIVER_STATE_READY != ExportModule::s_driverState)
    {
        if (ExportModule::s_fakeCleanupDuringStaticDestruction)
            return SQL_SUCCESS;
        ReportDriverState("SQLDisconnect", __LINE__);
        return SQL_ERROR;
    }
    FPExceptionDisabler fp;
    SQLDisconnectTask::TaskParameters parameters = {};
    return DoTask<SQLDisconnectTask>("SQLDisconnect", ConnectionHandle, parameters);
}

extern "C" SQLRETURN SQL_API SQLDriverConnect(SQLHDBC ConnectionHandle, SQLHWND WindowHandle,
                                              SQLCHAR* InConnectionString, SQLSMALLINT StringLength1,
                                              SQLCHAR* OutConnectionString, SQLSMALLINT BufferLength,
                                              SQLSMALLINT* StringLength2Ptr, SQLUSMALLINT DriverCompletion)
{
    KD_EXPORT_STATE_CHECK("SQLDriverConnect");
    FPExceptionDisabler fp;
    SQLDriverConnectTask<false>::TaskParameters parameters = {WindowHandle,        InConnectionString, StringLength1,
                                                              OutConnectionString, BufferLength,       StringLength2Ptr,
                                                              DriverCompletion};
    return DoTask<SQLDriverConnectTask<false>>("SQLDriverConnect", ConnectionHandle, parameters);
}

extern "C" SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC ConnectionHandle, SQLHWND WindowHandle,
                                               SQLWCHAR* InConnectionString, SQLSMALLINT StringLength1,
                                               SQLWCHAR* OutConnectionString, SQLSMALLINT BufferLength,
                                               SQLSMALLINT* StringLength2Ptr, SQLUSMALLINT DriverCompletion)
{
    KD_EXPORT_STATE_CHECK("SQLDriverConnectW");
    FPExceptionDisabler fp;
    SQLDriverConnectTask<true>::TaskParameters parameters = {WindowHandle,        InConnectionString, StringLength1,
                                                             OutConnectionString, BufferLength,       StringLength2Ptr,
                                                             DriverCompletion};
    return DoTask<SQLDriverConnectTask<true>>("SQLDriverConnectW", ConnectionHandle, parameters);
}

extern "C" SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER ValuePtr,
                                               SQLINTEGER StringLength)
{
    KD_EXPORT_STATE_CHECK("SQLSetConnectAttr");
    FPExceptionDisabler fp;
    SQLSetConnectAttrTask<false>::TaskParameters parameters = {Attribute, ValuePtr, StringLength};
    return DoTask<SQLSetConnectAttrTask<false>>("SQLSetConnectAttr", ConnectionHandle, parameters);
}

extern "C" SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER ValuePtr,
                                                SQLINTEGER StringLength)
{
    KD_EXPORT_STATE_CHECK("SQLSetConnectAttrW");
    FPExceptionDisabler fp;
    SQLSetConnectAttrTask<true>::TaskParameters parameters = {Attribute, ValuePtr, StringLength};
    return DoTask<SQLSetConnectAttrTask<true>>("SQLSetConnectAttrW", ConnectionHandle, parameters);
}

// Exports that run as tasks: statement functions. The statement tasks come with the statement
// handle; until then no statement handle is found.

#define KD_STATEMENT_TASK_EXPORT(name, handle)                                                                         \
    KD_EXPORT_STATE_CHECK(name);                                                                                       \
    FPExceptionDisabler fp;                                                                                            \
    return StatementTaskExport(name, handle)

extern "C" SQLRETURN SQL_API SQLColAttribute(SQLHSTMT StatementHandle, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER,
                                             SQLSMALLINT, SQLSMALLINT*, SQLLEN*)
{
    KD_STATEMENT_TASK_EXPORT("SQLColAttribute", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT StatementHandle, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER,
                                              SQLSMALLINT, SQLSMALLINT*, SQLLEN*)
{
    KD_STATEMENT_TASK_EXPORT("SQLColAttributeW", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT StatementHandle, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                                 SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLColumnPrivileges", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLColumnPrivilegesW(SQLHSTMT StatementHandle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*,
                                                  SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLColumnPrivilegesW", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLColumns(SQLHSTMT StatementHandle, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                        SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLColumns", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLColumnsW(SQLHSTMT StatementHandle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                         SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLColumnsW", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT StatementHandle, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                            SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*)
{
    KD_STATEMENT_TASK_EXPORT("SQLDescribeCol", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT StatementHandle, SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                             SQLSMALLINT*, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*)
{
    KD_STATEMENT_TASK_EXPORT("SQLDescribeColW", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT StatementHandle, SQLUSMALLINT, SQLSMALLINT*, SQLULEN*,
                                              SQLSMALLINT*, SQLSMALLINT*)
{
    KD_STATEMENT_TASK_EXPORT("SQLDescribeParam", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLExecDirect(SQLHSTMT StatementHandle, SQLCHAR*, SQLINTEGER)
{
    KD_STATEMENT_TASK_EXPORT("SQLExecDirect", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT StatementHandle, SQLWCHAR*, SQLINTEGER)
{
    KD_STATEMENT_TASK_EXPORT("SQLExecDirectW", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLExecute(SQLHSTMT StatementHandle)
{
    KD_STATEMENT_TASK_EXPORT("SQLExecute", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLFetch(SQLHSTMT StatementHandle)
{
    KD_STATEMENT_TASK_EXPORT("SQLFetch", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT StatementHandle, SQLSMALLINT, SQLLEN)
{
    KD_STATEMENT_TASK_EXPORT("SQLFetchScroll", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT StatementHandle, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                            SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                            SQLCHAR*, SQLSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLForeignKeys", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLForeignKeysW(SQLHSTMT StatementHandle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                             SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                             SQLWCHAR*, SQLSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLForeignKeysW", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN,
                                        SQLLEN*)
{
    KD_STATEMENT_TASK_EXPORT("SQLGetData", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT StatementHandle, SQLSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLGetTypeInfo", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLGetTypeInfoW(SQLHSTMT StatementHandle, SQLSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLGetTypeInfoW", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLMoreResults(SQLHSTMT StatementHandle)
{
    KD_STATEMENT_TASK_EXPORT("SQLMoreResults", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLNumParams(SQLHSTMT StatementHandle, SQLSMALLINT*)
{
    KD_STATEMENT_TASK_EXPORT("SQLNumParams", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT StatementHandle, SQLSMALLINT*)
{
    KD_STATEMENT_TASK_EXPORT("SQLNumResultCols", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLParamData(SQLHSTMT StatementHandle, SQLPOINTER*)
{
    KD_STATEMENT_TASK_EXPORT("SQLParamData", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLPrepare(SQLHSTMT StatementHandle, SQLCHAR*, SQLINTEGER)
{
    KD_STATEMENT_TASK_EXPORT("SQLPrepare", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLPrepareW(SQLHSTMT StatementHandle, SQLWCHAR*, SQLINTEGER)
{
    KD_STATEMENT_TASK_EXPORT("SQLPrepareW", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT StatementHandle, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                            SQLCHAR*, SQLSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLPrimaryKeys", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT StatementHandle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                             SQLWCHAR*, SQLSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLPrimaryKeysW", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT StatementHandle, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                                 SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLProcedureColumns", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLProcedureColumnsW(SQLHSTMT StatementHandle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*,
                                                  SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLProcedureColumnsW", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLProcedures(SQLHSTMT StatementHandle, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                           SQLCHAR*, SQLSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLProcedures", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLProceduresW(SQLHSTMT StatementHandle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                            SQLWCHAR*, SQLSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLProceduresW", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLPutData(SQLHSTMT StatementHandle, SQLPOINTER, SQLLEN)
{
    KD_STATEMENT_TASK_EXPORT("SQLPutData", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLSetPos(SQLHSTMT StatementHandle, SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLSetPos", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT StatementHandle, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                               SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLUSMALLINT, SQLUSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLSpecialColumns", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT StatementHandle, SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                                SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLUSMALLINT,
                                                SQLUSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLSpecialColumnsW", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLStatistics(SQLHSTMT StatementHandle, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                           SQLCHAR*, SQLSMALLINT, SQLUSMALLINT, SQLUSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLStatistics", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT StatementHandle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                            SQLWCHAR*, SQLSMALLINT, SQLUSMALLINT, SQLUSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLStatisticsW", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT StatementHandle, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                                SQLCHAR*, SQLSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLTablePrivileges", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLTablePrivilegesW(SQLHSTMT StatementHandle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*,
                                                 SQLSMALLINT, SQLWCHAR*, SQLSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLTablePrivilegesW", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLTables(SQLHSTMT StatementHandle, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                       SQLSMALLINT, SQLCHAR*, SQLSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLTables", StatementHandle);
}

extern "C" SQLRETURN SQL_API SQLTablesW(SQLHSTMT StatementHandle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                        SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT)
{
    KD_STATEMENT_TASK_EXPORT("SQLTablesW", StatementHandle);
}

// Statement and cursor exports.

#define KD_STATEMENT_EXPORT(name, id, handle, invalidOutputs)                                                          \
    KD_EXPORT_STATE_CHECK(name);                                                                                       \
    FPExceptionDisabler fp;                                                                                            \
    return DirectExport<Statement>(                                                                                    \
        name, id, handle, [&] { invalidOutputs; }, [&](Statement&) { return SQL_ERROR; })

extern "C" SQLRETURN SQL_API SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN,
                                        SQLLEN*)
{
    KD_STATEMENT_EXPORT("SQLBindCol", SQL_API_SQLBINDCOL, StatementHandle, );
}

extern "C" SQLRETURN SQL_API SQLBindParameter(SQLHSTMT StatementHandle, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT,
                                              SQLSMALLINT, SQLULEN, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)
{
    KD_STATEMENT_EXPORT("SQLBindParameter", SQL_API_SQLBINDPARAMETER, StatementHandle, );
}

extern "C" SQLRETURN SQL_API SQLCancel(SQLHSTMT StatementHandle)
{
    KD_STATEMENT_EXPORT("SQLCancel", SQL_API_SQLCANCEL, StatementHandle, );
}

extern "C" SQLRETURN SQL_API SQLCancelHandle(SQLSMALLINT HandleType, SQLHANDLE Handle)
{
    KD_EXPORT_STATE_CHECK("SQLCancelHandle");
    FPExceptionDisabler fp;
    return DoSQLCancelHandle(HandleType, Handle);
}

extern "C" SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT StatementHandle)
{
    KD_STATEMENT_EXPORT("SQLCloseCursor", SQL_API_SQLCLOSECURSOR, StatementHandle, );
}

extern "C" SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT StatementHandle, SQLUSMALLINT, SQLLEN, SQLULEN* RowCountPtr,
                                              SQLUSMALLINT* RowStatusArray)
{
    KD_STATEMENT_EXPORT("SQLExtendedFetch", SQL_API_SQLEXTENDEDFETCH, StatementHandle, {
        if (RowCountPtr)
            *RowCountPtr = 0;
        if (RowStatusArray)
            *RowStatusArray = 0;
    });
}

extern "C" SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT StatementHandle, SQLUSMALLINT Option)
{
    if (SQL_DROP == Option)
        return SQLFreeHandle_IMPL(SQL_HANDLE_STMT, StatementHandle);
    KD_STATEMENT_EXPORT("SQLFreeStmt", SQL_API_SQLFREESTMT, StatementHandle, );
}

extern "C" SQLRETURN SQL_API SQLRowCount(SQLHSTMT StatementHandle, SQLLEN* RowCountPtr)
{
    KD_STATEMENT_EXPORT("SQLRowCount", SQL_API_SQLROWCOUNT, StatementHandle, {
        if (RowCountPtr)
            *RowCountPtr = -1;
    });
}

extern "C" SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT StatementHandle, SQLCHAR*, SQLSMALLINT,
                                              SQLSMALLINT* NameLengthPtr)
{
    KD_STATEMENT_EXPORT("SQLGetCursorName", SQL_API_SQLGETCURSORNAME, StatementHandle, {
        if (NameLengthPtr)
            *NameLengthPtr = 0;
    });
}

extern "C" SQLRETURN SQL_API SQLGetCursorNameW(SQLHSTMT StatementHandle, SQLWCHAR*, SQLSMALLINT,
                                               SQLSMALLINT* NameLengthPtr)
{
    KD_STATEMENT_EXPORT("SQLGetCursorNameW", SQL_API_SQLGETCURSORNAME, StatementHandle, {
        if (NameLengthPtr)
            *NameLengthPtr = 0;
    });
}

extern "C" SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT StatementHandle, SQLCHAR*, SQLSMALLINT)
{
    KD_STATEMENT_EXPORT("SQLSetCursorName", SQL_API_SQLSETCURSORNAME, StatementHandle, );
}

extern "C" SQLRETURN SQL_API SQLSetCursorNameW(SQLHSTMT StatementHandle, SQLWCHAR*, SQLSMALLINT)
{
    KD_STATEMENT_EXPORT("SQLSetCursorNameW", SQL_API_SQLSETCURSORNAME, StatementHandle, );
}

extern "C" SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*)
{
    KD_STATEMENT_EXPORT("SQLGetStmtAttr", SQL_API_SQLGETSTMTATTR, StatementHandle, );
}

extern "C" SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT StatementHandle, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*)
{
    KD_STATEMENT_EXPORT("SQLGetStmtAttrW", SQL_API_SQLGETSTMTATTR, StatementHandle, );
}

extern "C" SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    KD_STATEMENT_EXPORT("SQLSetStmtAttr", SQL_API_SQLSETSTMTATTR, StatementHandle, );
}

extern "C" SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT StatementHandle, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    KD_STATEMENT_EXPORT("SQLSetStmtAttrW", SQL_API_SQLSETSTMTATTR, StatementHandle, );
}

// Descriptor exports.

#define KD_DESCRIPTOR_EXPORT(name, id, handle, invalidOutputs)                                                         \
    KD_EXPORT_STATE_CHECK(name);                                                                                       \
    FPExceptionDisabler fp;                                                                                            \
    return DirectExport<Descriptor>(                                                                                   \
        name, id, handle, [&] { invalidOutputs; }, [&](Descriptor&) { return SQL_ERROR; })

extern "C" SQLRETURN SQL_API SQLCopyDesc(SQLHDESC SourceDescHandle, SQLHDESC TargetDescHandle)
{
    KD_EXPORT_STATE_CHECK("SQLCopyDesc");
    FPExceptionDisabler fp;
    return DoSQLCopyDesc(SourceDescHandle, TargetDescHandle);
}

extern "C" SQLRETURN SQL_API SQLGetDescField(SQLHDESC DescriptorHandle, SQLSMALLINT, SQLSMALLINT, SQLPOINTER,
                                             SQLINTEGER, SQLINTEGER*)
{
    KD_DESCRIPTOR_EXPORT("SQLGetDescField", SQL_API_SQLGETDESCFIELD, DescriptorHandle, );
}

extern "C" SQLRETURN SQL_API SQLGetDescFieldW(SQLHDESC DescriptorHandle, SQLSMALLINT, SQLSMALLINT, SQLPOINTER,
                                              SQLINTEGER, SQLINTEGER*)
{
    KD_DESCRIPTOR_EXPORT("SQLGetDescFieldW", SQL_API_SQLGETDESCFIELD, DescriptorHandle, );
}

extern "C" SQLRETURN SQL_API SQLGetDescRec(SQLHDESC DescriptorHandle, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                           SQLSMALLINT*, SQLSMALLINT*, SQLLEN*, SQLSMALLINT*, SQLSMALLINT*,
                                           SQLSMALLINT*)
{
    KD_DESCRIPTOR_EXPORT("SQLGetDescRec", SQL_API_SQLGETDESCREC, DescriptorHandle, );
}

extern "C" SQLRETURN SQL_API SQLGetDescRecW(SQLHDESC DescriptorHandle, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                            SQLSMALLINT* StringLengthPtr, SQLSMALLINT* TypePtr, SQLSMALLINT* SubTypePtr,
                                            SQLLEN* LengthPtr, SQLSMALLINT* PrecisionPtr, SQLSMALLINT* ScalePtr,
                                            SQLSMALLINT* NullablePtr)
{
    KD_DESCRIPTOR_EXPORT("SQLGetDescRecW", SQL_API_SQLGETDESCREC, DescriptorHandle, {
        for (SQLSMALLINT* output : {StringLengthPtr, TypePtr, SubTypePtr, PrecisionPtr, ScalePtr, NullablePtr})
        {
            if (output)
                *output = 0;
        }
        if (LengthPtr)
            *LengthPtr = 0;
    });
}

extern "C" SQLRETURN SQL_API SQLSetDescField(SQLHDESC DescriptorHandle, SQLSMALLINT, SQLSMALLINT, SQLPOINTER,
                                             SQLINTEGER)
{
    KD_DESCRIPTOR_EXPORT("SQLSetDescField", SQL_API_SQLSETDESCFIELD, DescriptorHandle, );
}

extern "C" SQLRETURN SQL_API SQLSetDescFieldW(SQLHDESC DescriptorHandle, SQLSMALLINT, SQLSMALLINT, SQLPOINTER,
                                              SQLINTEGER)
{
    KD_DESCRIPTOR_EXPORT("SQLSetDescFieldW", SQL_API_SQLSETDESCFIELD, DescriptorHandle, );
}

extern "C" SQLRETURN SQL_API SQLSetDescRec(SQLHDESC DescriptorHandle, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLLEN,
                                           SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN*, SQLLEN*)
{
    KD_DESCRIPTOR_EXPORT("SQLSetDescRec", SQL_API_SQLSETDESCREC, DescriptorHandle, );
}
