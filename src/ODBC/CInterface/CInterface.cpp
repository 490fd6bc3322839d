// The 90 exported functions of the ODBC 3.80 API. Each runs inside the export frame: the
// module's driver state, errno and the floating-point environment, then its handle's lookup
// and method; no exception leaves them. Here: allocation, freeing and the exports that run as
// tasks; the connection-level, attribute and diagnostic exports are in CInterfaceConnection.cpp,
// the statement, cursor and descriptor exports in CInterfaceStatement.cpp.

#include "CInterface/CInterfaceExports.h"

using namespace Kadro::ODBC;

// Makes the calling export return SQL_ERROR when CheckDriverState fails, so it can be used only in
// functions that return SQLRETURN. It expands to a bare if without braces, and the semicolon
// written at the use completes the return statement; an else placed after it would bind to this
// hidden if. __LINE__ is expanded where the macro is used, so the line passed on is that of the
// export and not of this definition.
#define KD_EXPORT_STATE_CHECK(name)                                                                                    \
    if (!CheckDriverState(name, __LINE__))                                                                             \
    return SQL_ERROR

// Handle allocation and freeing.

extern "C" SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT HandleType, SQLHANDLE InputHandle, SQLHANDLE* OutputHandle)
{
    // Neither the state check macro nor the floating-point guard appears in this body; the
    // arguments go on as they came, with no look at HandleType or test of OutputHandle. The line
    // number goes along as it does to CheckDriverState, and the delegate's return code becomes the
    // caller's.
    return DoSQLAllocHandle(HandleType, InputHandle, OutputHandle, __LINE__);
}

extern "C" SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT HandleType, SQLHANDLE Handle)
{
    // HandleType is passed on as the plain number the caller gave, so telling the handle kinds
    // apart, and refusing an unknown one, is left to the delegate. Unlike the allocation call, no
    // line number is handed over.
    return SQLFreeHandle_IMPL(HandleType, Handle);
}

// Exports that run as tasks: connection functions.

extern "C" SQLRETURN SQL_API SQLBrowseConnect(SQLHDBC ConnectionHandle, SQLCHAR* InConnectionString,
                                              SQLSMALLINT StringLength1, SQLCHAR* OutConnectionString,
                                              SQLSMALLINT BufferLength, SQLSMALLINT* StringLength2Ptr)
{
    // The check stands first because it can leave the function: when it fails, no guard has been
    // built, ConnectionHandle has not been looked at and the output buffers have not been written.
    KD_EXPORT_STATE_CHECK("SQLBrowseConnect");
    // The guard has to be a named local. It then lives until the export returns, so the whole of
    // DoTask runs under it and its destructor follows once the return code is computed; an unnamed
    // temporary would be gone at the end of this line.
    FPExceptionDisabler fp;
    // The values are matched to TaskParameters by position, so their order must follow that type
    // and not just this signature. Brace initialisation rejects narrowing conversions at compile
    // time, but two neighbours of the same type can be swapped without any message.
    SQLBrowseConnectTask<false>::TaskParameters parameters = {InConnectionString, StringLength1, OutConnectionString,
                                                              BufferLength, StringLength2Ptr};
    // The export name is given twice in each of these bodies, to the state check and to DoTask,
    // and both must be changed together. The code from DoTask is returned as it is, so results
    // other than success or error, such as SQL_NEED_DATA while browsing goes on, reach the
    // application.
    return DoTask<SQLBrowseConnectTask<false>>("SQLBrowseConnect", ConnectionHandle, parameters);
}

// Differs from the narrow form in the SQLWCHAR pointers, the true template argument and the
// reported name. The template argument appears both in the parameter type and in the DoTask call,
// and the two have to agree.
extern "C" SQLRETURN SQL_API SQLBrowseConnectW(SQLHDBC ConnectionHandle, SQLWCHAR* InConnectionString,
                                               SQLSMALLINT StringLength1, SQLWCHAR* OutConnectionString,
                                               SQLSMALLINT BufferLength, SQLSMALLINT* StringLength2Ptr)
{
    KD_EXPORT_STATE_CHECK("SQLBrowseConnectW");
    FPExceptionDisabler fp;
    // The lengths are forwarded without conversion. ODBC counts them in characters for this
    // function, so room for 100 wide characters arrives as 100 and not as a byte size of 200.
    SQLBrowseConnectTask<true>::TaskParameters parameters = {InConnectionString, StringLength1, OutConnectionString,
                                                             BufferLength, StringLength2Ptr};
    return DoTask<SQLBrowseConnectTask<true>>("SQLBrowseConnectW", ConnectionHandle, parameters);
}

// Each name travels as a pointer followed by its length. A length may be SQL_NTS, which is
// negative and marks null-terminated text, so nothing here may treat the lengths as unsigned or
// reject values below zero.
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

// Driver managers look for this entry point to decide whether a driver is a Unicode one, so
// removing or renaming it would change which variants of the other functions they call.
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
    // The state test is written out here instead of using KD_EXPORT_STATE_CHECK, because a driver
    // that is not ready can have two outcomes in this export, and the macro knows only SQL_ERROR.
    if (DRIVER_STATE_READY != ExportModule::s_driverState)
    {
        // This test must come before the report. With the flag set, a disconnect on a driver that
        // is not ready counts as done: it returns SQL_SUCCESS, reports nothing and never touches
        // ConnectionHandle. With the flag clear, the state is reported and the caller gets
        // SQL_ERROR.
        if (ExportModule::s_lenientFreeWithoutEnvironment)
            return SQL_SUCCESS;
        ReportDriverState("SQLDisconnect", __LINE__);
        return SQL_ERROR;
    }
    FPExceptionDisabler fp;
    // There is nothing to pass besides the handle, yet DoTask is still given a parameter object,
    // so an empty one is built.
    SQLDisconnectTask::TaskParameters parameters = {};
    return DoTask<SQLDisconnectTask>("SQLDisconnect", ConnectionHandle, parameters);
}

// WindowHandle and DriverCompletion are forwarded together without being interpreted; whether a
// prompt is wanted is not decided at this level. The export itself opens no window and does not
// test WindowHandle for null.
extern "C" SQLRETURN SQL_API SQLDriverConnect(SQLHDBC ConnectionHandle, SQLHWND WindowHandle,
                                              SQLCHAR* InConnectionString, SQLSMALLINT StringLength1,
                                              SQLCHAR* OutConnectionString, SQLSMALLINT BufferLength,
                                              SQLSMALLINT* StringLength2Ptr, SQLUSMALLINT DriverCompletion)
{
    KD_EXPORT_STATE_CHECK("SQLDriverConnect");
    FPExceptionDisabler fp;
    // The order follows the signature from the window handle to the completion mode, leaving out
    // only ConnectionHandle, which goes to DoTask separately. StringLength1 and BufferLength are
    // both SQLSMALLINT, so exchanging them would compile and would give the input length as the
    // size of the output buffer.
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
    // As in the narrow form, StringLength2Ptr is handed over as a pointer and not read here. An
    // application may pass null for it when it does not want the length, so it must not be
    // dereferenced in this function.
    SQLDriverConnectTask<true>::TaskParameters parameters = {WindowHandle,        InConnectionString, StringLength1,
                                                             OutConnectionString, BufferLength,       StringLength2Ptr,
                                                             DriverCompletion};
    return DoTask<SQLDriverConnectTask<true>>("SQLDriverConnectW", ConnectionHandle, parameters);
}

// ValuePtr is an untyped pointer that holds either an integer in the pointer itself or the address
// of a buffer, depending on Attribute. It must therefore not be dereferenced or tested for null
// here: an attribute set to 0 arrives as a null pointer.
extern "C" SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER ValuePtr,
                                               SQLINTEGER StringLength)
{
    KD_EXPORT_STATE_CHECK("SQLSetConnectAttr");
    FPExceptionDisabler fp;
    // Because ValuePtr is SQLPOINTER in both variants, the compiler cannot tell narrow text from
    // wide. The false or true template argument is the only thing in these two exports that says
    // how character data is encoded.
    SQLSetConnectAttrTask<false>::TaskParameters parameters = {Attribute, ValuePtr, StringLength};
    return DoTask<SQLSetConnectAttrTask<false>>("SQLSetConnectAttr", ConnectionHandle, parameters);
}

extern "C" SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER ValuePtr,
                                                SQLINTEGER StringLength)
{
    KD_EXPORT_STATE_CHECK("SQLSetConnectAttrW");
    FPExceptionDisabler fp;
    // StringLength is counted in bytes for this function even in the wide form, unlike the
    // character counts of SQLDriverConnectW. Four characters of two bytes each arrive as 8, and
    // the value is passed on without being halved.
    SQLSetConnectAttrTask<true>::TaskParameters parameters = {Attribute, ValuePtr, StringLength};
    return DoTask<SQLSetConnectAttrTask<true>>("SQLSetConnectAttrW", ConnectionHandle, parameters);
}

// Exports that run as tasks: statement functions.

#define KD_TASK_EXPORT(name, Task, handle, ...)                                                                        \
    KD_EXPORT_STATE_CHECK(name);                                                                                       \
    FPExceptionDisabler fp;                                                                                            \
    Task::TaskParameters parameters = {__VA_ARGS__};                                                                   \
    return DoTask<Task>(name, handle, parameters)

// From here on the bodies use KD_TASK_EXPORT, which makes the same steps as the connection exports
// written out above: state check, guard, parameters, DoTask. A change to the macro does not reach
// those written-out bodies, so a change to the common sequence has to be made in both places.
extern "C" SQLRETURN SQL_API SQLColAttribute(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                             SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttributePtr,
                                             SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr,
                                             SQLLEN* NumericAttributePtr)
{
    // The macro expands to several statements, including two local declarations and a return, so
    // it must be the whole body of an export. Under an if without braces, only its first statement
    // would be conditional. A task type with a comma between template arguments would be split
    // into two macro arguments; the types used here have at most one.
    KD_TASK_EXPORT("SQLColAttribute", SQLColAttributeTask<false>, StatementHandle, ColumnNumber, FieldIdentifier,
                   CharacterAttributePtr, BufferLength, StringLengthPtr, NumericAttributePtr);
}

extern "C" SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                              SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttributePtr,
                                              SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr,
                                              SQLLEN* NumericAttributePtr)
{
    // CharacterAttributePtr is untyped, so only the true argument marks the text as wide.
    // BufferLength is a byte count here: a buffer of 20 two-byte characters is announced as 40,
    // while SQLDescribeColW announces the same buffer as 20.
    KD_TASK_EXPORT("SQLColAttributeW", SQLColAttributeTask<true>, StatementHandle, ColumnNumber, FieldIdentifier,
                   CharacterAttributePtr, BufferLength, StringLengthPtr, NumericAttributePtr);
}

extern "C" SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT StatementHandle, SQLCHAR* CatalogName,
                                                 SQLSMALLINT NameLength1, SQLCHAR* SchemaName, SQLSMALLINT NameLength2,
                                                 SQLCHAR* TableName, SQLSMALLINT NameLength3, SQLCHAR* ColumnName,
                                                 SQLSMALLINT NameLength4)
{
    // Catalog, schema, table and column follow one another, each with its own length. These pairs
    // have identical types, so a swapped schema and table would compile and only show up as a
    // wrong or empty result.
    KD_TASK_EXPORT("SQLColumnPrivileges", SQLColumnPrivilegesTask<false>, StatementHandle, CatalogName, NameLength1,
                   SchemaName, NameLength2, TableName, NameLength3, ColumnName, NameLength4);
}

extern "C" SQLRETURN SQL_API SQLColumnPrivilegesW(SQLHSTMT StatementHandle, SQLWCHAR* CatalogName,
                                                  SQLSMALLINT NameLength1, SQLWCHAR* SchemaName,
                                                  SQLSMALLINT NameLength2, SQLWCHAR* TableName, SQLSMALLINT NameLength3,
                                                  SQLWCHAR* ColumnName, SQLSMALLINT NameLength4)
{
    KD_TASK_EXPORT("SQLColumnPrivilegesW", SQLColumnPrivilegesTask<true>, StatementHandle, CatalogName, NameLength1,
                   SchemaName, NameLength2, TableName, NameLength3, ColumnName, NameLength4);
}

extern "C" SQLRETURN SQL_API SQLColumns(SQLHSTMT StatementHandle, SQLCHAR* CatalogName, SQLSMALLINT NameLength1,
                                        SQLCHAR* SchemaName, SQLSMALLINT NameLength2, SQLCHAR* TableName,
                                        SQLSMALLINT NameLength3, SQLCHAR* ColumnName, SQLSMALLINT NameLength4)
{
    // A null name and an empty one mean different things to ODBC catalog functions: null leaves
    // the search unrestricted by that name, while an empty string can ask for objects without one.
    // Both are forwarded as they came and must not be folded into one here.
    KD_TASK_EXPORT("SQLColumns", SQLColumnsTask<false>, StatementHandle, CatalogName, NameLength1, SchemaName,
                   NameLength2, TableName, NameLength3, ColumnName, NameLength4);
}

extern "C" SQLRETURN SQL_API SQLColumnsW(SQLHSTMT StatementHandle, SQLWCHAR* CatalogName, SQLSMALLINT NameLength1,
                                         SQLWCHAR* SchemaName, SQLSMALLINT NameLength2, SQLWCHAR* TableName,
                                         SQLSMALLINT NameLength3, SQLWCHAR* ColumnName, SQLSMALLINT NameLength4)
{
    KD_TASK_EXPORT("SQLColumnsW", SQLColumnsTask<true>, StatementHandle, CatalogName, NameLength1, SchemaName,
                   NameLength2, TableName, NameLength3, ColumnName, NameLength4);
}

extern "C" SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLCHAR* ColumnName,
                                            SQLSMALLINT BufferLength, SQLSMALLINT* NameLengthPtr,
                                            SQLSMALLINT* DataTypePtr, SQLULEN* ColumnSizePtr,
                                            SQLSMALLINT* DecimalDigitsPtr, SQLSMALLINT* NullablePtr)
{
    // Five output pointers follow the name buffer and its size. They go on unread and unwritten,
    // so an application that passes null for values it does not need is not turned away at this
    // level.
    KD_TASK_EXPORT("SQLDescribeCol", SQLDescribeColTask<false>, StatementHandle, ColumnNumber, ColumnName, BufferLength,
                   NameLengthPtr, DataTypePtr, ColumnSizePtr, DecimalDigitsPtr, NullablePtr);
}

extern "C" SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLWCHAR* ColumnName,
                                             SQLSMALLINT BufferLength, SQLSMALLINT* NameLengthPtr,
                                             SQLSMALLINT* DataTypePtr, SQLULEN* ColumnSizePtr,
                                             SQLSMALLINT* DecimalDigitsPtr, SQLSMALLINT* NullablePtr)
{
    // BufferLength counts characters in this function, in contrast to SQLColAttributeW. The two
    // exports look alike, but the number must not be scaled in the same way by the tasks behind
    // them.
    KD_TASK_EXPORT("SQLDescribeColW", SQLDescribeColTask<true>, StatementHandle, ColumnNumber, ColumnName, BufferLength,
                   NameLengthPtr, DataTypePtr, ColumnSizePtr, DecimalDigitsPtr, NullablePtr);
}

extern "C" SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber,
                                              SQLSMALLINT* DataTypePtr, SQLULEN* ParameterSizePtr,
                                              SQLSMALLINT* DecimalDigitsPtr, SQLSMALLINT* NullablePtr)
{
    // No text passes through this function, so it has a single form and its task is named with
    // empty angle brackets, which take the template's default arguments. DataTypePtr,
    // DecimalDigitsPtr and NullablePtr share one type, so their order is not checked by the
    // compiler.
    KD_TASK_EXPORT("SQLDescribeParam", SQLDescribeParamTask<>, StatementHandle, ParameterNumber, DataTypePtr,
                   ParameterSizePtr, DecimalDigitsPtr, NullablePtr);
}

extern "C" SQLRETURN SQL_API SQLExecDirect(SQLHSTMT StatementHandle, SQLCHAR* StatementText, SQLINTEGER TextLength)
{
    // TextLength is SQLINTEGER, wider than the SQLSMALLINT lengths of the catalog functions, so
    // statement text may exceed 32767 characters. It may also be SQL_NTS, so the sign has to be
    // kept.
    KD_TASK_EXPORT("SQLExecDirect", SQLExecDirectTask<false>, StatementHandle, StatementText, TextLength);
}

extern "C" SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT StatementHandle, SQLWCHAR* StatementText, SQLINTEGER TextLength)
{
    KD_TASK_EXPORT("SQLExecDirectW", SQLExecDirectTask<true>, StatementHandle, StatementText, TextLength);
}

extern "C" SQLRETURN SQL_API SQLExecute(SQLHSTMT StatementHandle)
{
    // The comma before the closing parenthesis is deliberate syntax: it supplies an empty variable
    // part, and the macro then builds its parameters from empty braces. Language standards before
    // C++20 do not allow a call that leaves out the variable part altogether.
    KD_TASK_EXPORT("SQLExecute", SQLExecuteTask<>, StatementHandle, );
}

extern "C" SQLRETURN SQL_API SQLFetch(SQLHSTMT StatementHandle)
{
    // SQL_NO_DATA at the end of the rows is an ordinary return code, not an error, and passes
    // through the macro's return unchanged.
    KD_TASK_EXPORT("SQLFetch", SQLFetchTask<>, StatementHandle, );
}

extern "C" SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT StatementHandle, SQLSMALLINT FetchOrientation, SQLLEN FetchOffset)
{
    // FetchOffset is a signed SQLLEN, since relative and absolute fetches can count backwards; an
    // offset of -1 must arrive as -1.
    KD_TASK_EXPORT("SQLFetchScroll", SQLFetchScrollTask<>, StatementHandle, FetchOrientation, FetchOffset);
}

extern "C" SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT StatementHandle, SQLCHAR* PKCatalogName, SQLSMALLINT NameLength1,
                                            SQLCHAR* PKSchemaName, SQLSMALLINT NameLength2, SQLCHAR* PKTableName,
                                            SQLSMALLINT NameLength3, SQLCHAR* FKCatalogName, SQLSMALLINT NameLength4,
                                            SQLCHAR* FKSchemaName, SQLSMALLINT NameLength5, SQLCHAR* FKTableName,
                                            SQLSMALLINT NameLength6)
{
    // The primary-key table comes first with lengths 1 to 3, the foreign-key table second with
    // lengths 4 to 6. Both halves have the same types, so exchanging them compiles but reverses
    // the question: naming only the first table asks which keys refer to it, naming only the
    // second asks which keys it refers to.
    KD_TASK_EXPORT("SQLForeignKeys", SQLForeignKeysTask<false>, StatementHandle, PKCatalogName, NameLength1,
                   PKSchemaName, NameLength2, PKTableName, NameLength3, FKCatalogName, NameLength4, FKSchemaName,
                   NameLength5, FKTableName, NameLength6);
}

extern "C" SQLRETURN SQL_API SQLForeignKeysW(SQLHSTMT StatementHandle, SQLWCHAR* PKCatalogName, SQLSMALLINT NameLength1,
                                             SQLWCHAR* PKSchemaName, SQLSMALLINT NameLength2, SQLWCHAR* PKTableName,
                                             SQLSMALLINT NameLength3, SQLWCHAR* FKCatalogName, SQLSMALLINT NameLength4,
                                             SQLWCHAR* FKSchemaName, SQLSMALLINT NameLength5, SQLWCHAR* FKTableName,
                                             SQLSMALLINT NameLength6)
{
    KD_TASK_EXPORT("SQLForeignKeysW", SQLForeignKeysTask<true>, StatementHandle, PKCatalogName, NameLength1,
                   PKSchemaName, NameLength2, PKTableName, NameLength3, FKCatalogName, NameLength4, FKSchemaName,
                   NameLength5, FKTableName, NameLength6);
}

extern "C" SQLRETURN SQL_API SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT Col_or_Param_Num, SQLSMALLINT TargetType,
                                        SQLPOINTER TargetValuePtr, SQLLEN BufferLength, SQLLEN* StrLen_or_IndPtr)
{
    // Long values can be fetched in pieces by calling this repeatedly for the same column. Each
    // call builds a new parameter object that is gone on return, so the position reached between
    // calls cannot be held here. Column number 0 is the bookmark column and is not filtered out.
    KD_TASK_EXPORT("SQLGetData", SQLGetDataTask<>, StatementHandle, Col_or_Param_Num, TargetType, TargetValuePtr,
                   BufferLength, StrLen_or_IndPtr);
}

extern "C" SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT StatementHandle, SQLSMALLINT DataType)
{
    KD_TASK_EXPORT("SQLGetTypeInfo", SQLGetTypeInfoTask<>, StatementHandle, DataType);
}

extern "C" SQLRETURN SQL_API SQLGetTypeInfoW(SQLHSTMT StatementHandle, SQLSMALLINT DataType)
{
    // The only input besides the handle is a type number, so both variants run the same
    // SQLGetTypeInfoTask<> and differ just in the name they report.
    KD_TASK_EXPORT("SQLGetTypeInfoW", SQLGetTypeInfoTask<>, StatementHandle, DataType);
}

extern "C" SQLRETURN SQL_API SQLMoreResults(SQLHSTMT StatementHandle)
{
    // The empty last argument works as in SQLExecute. SQL_NO_DATA tells the application that no
    // further result is left, so the code has to come back unaltered.
    KD_TASK_EXPORT("SQLMoreResults", SQLMoreResultsTask<>, StatementHandle, );
}

extern "C" SQLRETURN SQL_API SQLNumParams(SQLHSTMT StatementHandle, SQLSMALLINT* ParameterCountPtr)
{
    KD_TASK_EXPORT("SQLNumParams", SQLNumParamsTask<>, StatementHandle, ParameterCountPtr);
}

extern "C" SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT StatementHandle, SQLSMALLINT* ColumnCountPtr)
{
    KD_TASK_EXPORT("SQLNumResultCols", SQLNumResultColsTask<>, StatementHandle, ColumnCountPtr);
}

extern "C" SQLRETURN SQL_API SQLParamData(SQLHSTMT StatementHandle, SQLPOINTER* ValuePtrPtr)
{
    // Takes part in the exchange that starts when an execution returns SQL_NEED_DATA: the
    // application alternates this call with SQLPutData until all data-at-execution values are
    // supplied. Each step is a separate task with its own parameters, so only the statement behind
    // the handle can link them.
    KD_TASK_EXPORT("SQLParamData", SQLParamDataTask<>, StatementHandle, ValuePtrPtr);
}

extern "C" SQLRETURN SQL_API SQLPrepare(SQLHSTMT StatementHandle, SQLCHAR* StatementText, SQLINTEGER TextLength)
{
    // Passes the same values as SQLExecDirect, but the text goes to a different task; running the
    // prepared statement is then a separate call to SQLExecute, which carries no text.
    KD_TASK_EXPORT("SQLPrepare", SQLPrepareTask<false>, StatementHandle, StatementText, TextLength);
}

extern "C" SQLRETURN SQL_API SQLPrepareW(SQLHSTMT StatementHandle, SQLWCHAR* StatementText, SQLINTEGER TextLength)
{
    KD_TASK_EXPORT("SQLPrepareW", SQLPrepareTask<true>, StatementHandle, StatementText, TextLength);
}

extern "C" SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT StatementHandle, SQLCHAR* CatalogName, SQLSMALLINT NameLength1,
                                            SQLCHAR* SchemaName, SQLSMALLINT NameLength2, SQLCHAR* TableName,
                                            SQLSMALLINT NameLength3)
{
    KD_TASK_EXPORT("SQLPrimaryKeys", SQLPrimaryKeysTask<false>, StatementHandle, CatalogName, NameLength1, SchemaName,
                   NameLength2, TableName, NameLength3);
}

extern "C" SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT StatementHandle, SQLWCHAR* CatalogName, SQLSMALLINT NameLength1,
                                             SQLWCHAR* SchemaName, SQLSMALLINT NameLength2, SQLWCHAR* TableName,
                                             SQLSMALLINT NameLength3)
{
    KD_TASK_EXPORT("SQLPrimaryKeysW", SQLPrimaryKeysTask<true>, StatementHandle, CatalogName, NameLength1, SchemaName,
                   NameLength2, TableName, NameLength3);
}

extern "C" SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT StatementHandle, SQLCHAR* CatalogName,
                                                 SQLSMALLINT NameLength1, SQLCHAR* SchemaName, SQLSMALLINT NameLength2,
                                                 SQLCHAR* ProcName, SQLSMALLINT NameLength3, SQLCHAR* ColumnName,
                                                 SQLSMALLINT NameLength4)
{
    // The third pair is the procedure name, in the position the table name takes in SQLColumns;
    // otherwise the layout of four pointer and length pairs is the same.
    KD_TASK_EXPORT("SQLProcedureColumns", SQLProcedureColumnsTask<false>, StatementHandle, CatalogName, NameLength1,
                   SchemaName, NameLength2, ProcName, NameLength3, ColumnName, NameLength4);
}

extern "C" SQLRETURN SQL_API SQLProcedureColumnsW(SQLHSTMT StatementHandle, SQLWCHAR* CatalogName,
                                                  SQLSMALLINT NameLength1, SQLWCHAR* SchemaName,
                                                  SQLSMALLINT NameLength2, SQLWCHAR* ProcName, SQLSMALLINT NameLength3,
                                                  SQLWCHAR* ColumnName, SQLSMALLINT NameLength4)
{
    KD_TASK_EXPORT("SQLProcedureColumnsW", SQLProcedureColumnsTask<true>, StatementHandle, CatalogName, NameLength1,
                   SchemaName, NameLength2, ProcName, NameLength3, ColumnName, NameLength4);
}

extern "C" SQLRETURN SQL_API SQLProcedures(SQLHSTMT StatementHandle, SQLCHAR* CatalogName, SQLSMALLINT NameLength1,
                                           SQLCHAR* SchemaName, SQLSMALLINT NameLength2, SQLCHAR* ProcName,
                                           SQLSMALLINT NameLength3)
{
    KD_TASK_EXPORT("SQLProcedures", SQLProceduresTask<false>, StatementHandle, CatalogName, NameLength1, SchemaName,
                   NameLength2, ProcName, NameLength3);
}

extern "C" SQLRETURN SQL_API SQLProceduresW(SQLHSTMT StatementHandle, SQLWCHAR* CatalogName, SQLSMALLINT NameLength1,
                                            SQLWCHAR* SchemaName, SQLSMALLINT NameLength2, SQLWCHAR* ProcName,
                                            SQLSMALLINT NameLength3)
{
    KD_TASK_EXPORT("SQLProceduresW", SQLProceduresTask<true>, StatementHandle, CatalogName, NameLength1, SchemaName,
                   NameLength2, ProcName, NameLength3);
}

extern "C" SQLRETURN SQL_API SQLPutData(SQLHSTMT StatementHandle, SQLPOINTER DataPtr, SQLLEN StrLen_or_Ind)
{
    // StrLen_or_Ind comes by value and may hold a negative marker instead of a length, for example
    // SQL_NULL_DATA, which is -1. It has to stay a signed SQLLEN all the way, or -1 would turn
    // into a huge byte count.
    KD_TASK_EXPORT("SQLPutData", SQLPutDataTask<>, StatementHandle, DataPtr, StrLen_or_Ind);
}

extern "C" SQLRETURN SQL_API SQLSetPos(SQLHSTMT StatementHandle, SQLSETPOSIROW RowNumber, SQLUSMALLINT Operation,
                                       SQLUSMALLINT LockType)
{
    // Row number 0 addresses the whole rowset in ODBC, so it is a valid value and is passed on
    // like any other. Operation and LockType are both SQLUSMALLINT and can be swapped unnoticed.
    KD_TASK_EXPORT("SQLSetPos", SQLSetPosTask<>, StatementHandle, RowNumber, Operation, LockType);
}

extern "C" SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT StatementHandle, SQLUSMALLINT IdentifierType,
                                               SQLCHAR* CatalogName, SQLSMALLINT NameLength1, SQLCHAR* SchemaName,
                                               SQLSMALLINT NameLength2, SQLCHAR* TableName, SQLSMALLINT NameLength3,
                                               SQLUSMALLINT Scope, SQLUSMALLINT Nullable)
{
    // IdentifierType stands before the names, while Scope and Nullable stand after them. The last
    // two have the same type, so only their position tells them apart.
    KD_TASK_EXPORT("SQLSpecialColumns", SQLSpecialColumnsTask<false>, StatementHandle, IdentifierType, CatalogName,
                   NameLength1, SchemaName, NameLength2, TableName, NameLength3, Scope, Nullable);
}

extern "C" SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT StatementHandle, SQLUSMALLINT IdentifierType,
                                                SQLWCHAR* CatalogName, SQLSMALLINT NameLength1, SQLWCHAR* SchemaName,
                                                SQLSMALLINT NameLength2, SQLWCHAR* TableName, SQLSMALLINT NameLength3,
                                                SQLUSMALLINT Scope, SQLUSMALLINT Nullable)
{
    KD_TASK_EXPORT("SQLSpecialColumnsW", SQLSpecialColumnsTask<true>, StatementHandle, IdentifierType, CatalogName,
                   NameLength1, SchemaName, NameLength2, TableName, NameLength3, Scope, Nullable);
}

extern "C" SQLRETURN SQL_API SQLStatistics(SQLHSTMT StatementHandle, SQLCHAR* CatalogName, SQLSMALLINT NameLength1,
                                           SQLCHAR* SchemaName, SQLSMALLINT NameLength2, SQLCHAR* TableName,
                                           SQLSMALLINT NameLength3, SQLUSMALLINT Unique, SQLUSMALLINT Reserved)
{
    // Unique and Reserved have the same type and go on without a range check, so a value outside
    // those defined by ODBC is not refused in this export.
    KD_TASK_EXPORT("SQLStatistics", SQLStatisticsTask<false>, StatementHandle, CatalogName, NameLength1, SchemaName,
                   NameLength2, TableName, NameLength3, Unique, Reserved);
}

extern "C" SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT StatementHandle, SQLWCHAR* CatalogName, SQLSMALLINT NameLength1,
                                            SQLWCHAR* SchemaName, SQLSMALLINT NameLength2, SQLWCHAR* TableName,
                                            SQLSMALLINT NameLength3, SQLUSMALLINT Unique, SQLUSMALLINT Reserved)
{
    KD_TASK_EXPORT("SQLStatisticsW", SQLStatisticsTask<true>, StatementHandle, CatalogName, NameLength1, SchemaName,
                   NameLength2, TableName, NameLength3, Unique, Reserved);
}

extern "C" SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT StatementHandle, SQLCHAR* CatalogName, SQLSMALLINT NameLength1,
                                                SQLCHAR* SchemaName, SQLSMALLINT NameLength2, SQLCHAR* TableName,
                                                SQLSMALLINT NameLength3)
{
    KD_TASK_EXPORT("SQLTablePrivileges", SQLTablePrivilegesTask<false>, StatementHandle, CatalogName, NameLength1,
                   SchemaName, NameLength2, TableName, NameLength3);
}

extern "C" SQLRETURN SQL_API SQLTablePrivilegesW(SQLHSTMT StatementHandle, SQLWCHAR* CatalogName,
                                                 SQLSMALLINT NameLength1, SQLWCHAR* SchemaName, SQLSMALLINT NameLength2,
                                                 SQLWCHAR* TableName, SQLSMALLINT NameLength3)
{
    KD_TASK_EXPORT("SQLTablePrivilegesW", SQLTablePrivilegesTask<true>, StatementHandle, CatalogName, NameLength1,
                   SchemaName, NameLength2, TableName, NameLength3);
}

extern "C" SQLRETURN SQL_API SQLTables(SQLHSTMT StatementHandle, SQLCHAR* CatalogName, SQLSMALLINT NameLength1,
                                       SQLCHAR* SchemaName, SQLSMALLINT NameLength2, SQLCHAR* TableName,
                                       SQLSMALLINT NameLength3, SQLCHAR* TableType, SQLSMALLINT NameLength4)
{
    // The last pair is a list of table types and not a column name, although it has the same types
    // and position as the last pair in SQLColumns.
    KD_TASK_EXPORT("SQLTables", SQLTablesTask<false>, StatementHandle, CatalogName, NameLength1, SchemaName,
                   NameLength2, TableName, NameLength3, TableType, NameLength4);
}

extern "C" SQLRETURN SQL_API SQLTablesW(SQLHSTMT StatementHandle, SQLWCHAR* CatalogName, SQLSMALLINT NameLength1,
                                        SQLWCHAR* SchemaName, SQLSMALLINT NameLength2, SQLWCHAR* TableName,
                                        SQLSMALLINT NameLength3, SQLWCHAR* TableType, SQLSMALLINT NameLength4)
{
    // The lengths are character counts for the wide text: a schema name of 6 characters is passed
    // as 6, not 12, whatever the size of SQLWCHAR.
    KD_TASK_EXPORT("SQLTablesW", SQLTablesTask<true>, StatementHandle, CatalogName, NameLength1, SchemaName,
                   NameLength2, TableName, NameLength3, TableType, NameLength4);
}
