/*
 * Calls the driver library directly, without a driver manager, as the tests' own harness:
 *
 *   odbc_direct DRIVER_LIBRARY SCENARIO [CONNECTION_STRING]
 *
 * Scenarios:
 *   uninitialized  exports called before any environment exists
 *   nullout        SQLAllocHandle(SQL_HANDLE_ENV) with a null output pointer
 *   env            an environment and a connection: attributes, SQLGetInfo, SQLGetFunctions,
 *                  diagnostics, optionally a connect attempt; then everything freed
 *
 * Prints one "name=value" line per step; exit code 0 when the scenario ran to its end.
 */
#include <dlfcn.h>
#include <errno.h>
#include <fenv.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

/* Loads an ODBC driver with dlopen, calls its exports through pointers found by dlsym and prints
   what each call returned. main opens the libraries, stores the driver in the shared handle lib,
   raises a floating-point flag and runs the one scenario named on the command line. lib must be
   set before a scenario starts, because each scenario resolves its functions through need. Return
   codes are mostly printed and not judged, so the reader of the output decides whether they are
   right. */
static void* lib;

/* Never returns null, so callers use the result unchecked. A missing export ends the process with
   code 2 through _exit, which runs no exit handlers and does not flush stdout. */
static void* need(const char* name)
{
    void* f = dlsym(lib, name);
    if (!f)
    {
        fprintf(stderr, "odbc_direct: %s not found in the driver\n", name);
        _exit(2);
    }
    return f;
}

/* Declares a local pointer with the ODBC function's own name, hiding the prototype from sql.h.
   FN(FetchFn, SQLFetch) becomes FetchFn SQLFetch = (FetchFn)need("SQLFetch"), so a later
   SQLFetch(...) in that block calls the driver and nothing has to be linked. */
#define FN(type, name) type name = (type)need(#name)

/* These signatures must match the driver's exports: the cast from void* keeps the compiler from
   noticing a difference. */
typedef SQLRETURN (*AllocHandleFn)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
typedef SQLRETURN (*FreeHandleFn)(SQLSMALLINT, SQLHANDLE);
typedef SQLRETURN (*FetchFn)(SQLHSTMT);
typedef SQLRETURN (*DisconnectFn)(SQLHDBC);
typedef SQLRETURN (*RowCountFn)(SQLHSTMT, SQLLEN*);
typedef SQLRETURN (*SetEnvAttrFn)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
typedef SQLRETURN (*GetEnvAttrFn)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*);
typedef SQLRETURN (*GetInfoFn)(SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*);
typedef SQLRETURN (*GetFunctionsFn)(SQLHDBC, SQLUSMALLINT, SQLUSMALLINT*);
typedef SQLRETURN (*GetDiagRecFn)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                                  SQLSMALLINT*);
typedef SQLRETURN (*DriverConnectFn)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                     SQLUSMALLINT);

/* Records count from 1 and the loop stops at the first one that cannot be read, or after 19. Call
   it right after the step of interest, since the next ODBC call on the handle replaces its
   records. */
static void print_diags(SQLSMALLINT type, SQLHANDLE handle)
{
    FN(GetDiagRecFn, SQLGetDiagRec);
    SQLSMALLINT i;
    for (i = 1; i < 20; ++i)
    {
        SQLCHAR state[6];
        SQLCHAR message[1024];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length)))
            break;
        printf("diag=%s|%s\n", (char*)state, (char*)message);
    }
}

static int uninitialized(void)
{
    FN(FetchFn, SQLFetch);
    FN(DisconnectFn, SQLDisconnect);
    FN(RowCountFn, SQLRowCount);
    /* A start value that shows in the output whether the driver wrote to the row count: rows=99
       means it was left alone. */
    SQLLEN rows = 99;
    /* No SQLAllocHandle has run, so 1 is not a handle the driver gave out. */
    printf("fetch=%d\n", (int)SQLFetch((SQLHSTMT)1));
    printf("disconnect=%d\n", (int)SQLDisconnect((SQLHDBC)1));
    SQLRETURN rc = SQLRowCount((SQLHSTMT)1, &rows);
    printf("rowcount=%d rows=%d\n", (int)rc, (int)rows);
    return 0;
}

/* Reaching the printed line is part of the result: a driver that wrote through the null pointer
   would end the process first. */
static int nullout(void)
{
    FN(AllocHandleFn, SQLAllocHandle);
    printf("alloc=%d\n", (int)SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, NULL));
    return 0;
}

/* Only a failed environment or connection allocation stops the scenario with 1, because the later
   steps need those handles. Other failures are printed and the run goes on. */
static int env(const char* connection)
{
    FN(AllocHandleFn, SQLAllocHandle);
    FN(FreeHandleFn, SQLFreeHandle);
    FN(SetEnvAttrFn, SQLSetEnvAttr);
    FN(GetEnvAttrFn, SQLGetEnvAttr);
    FN(GetInfoFn, SQLGetInfo);
    FN(GetFunctionsFn, SQLGetFunctions);
    FN(DriverConnectFn, SQLDriverConnect);
    FN(RowCountFn, SQLRowCount);
    SQLHENV henv = SQL_NULL_HENV;
    SQLHDBC hdbc = SQL_NULL_HDBC;
    SQLINTEGER version = 0;
    SQLCHAR name[64];
    SQLSMALLINT length = 0;
    SQLUSMALLINT functions[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
    SQLLEN rows = 99;
    SQLRETURN rc;

    rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &henv);
    printf("env=%d handle=%ld\n", (int)rc, (long)(size_t)henv);
    if (!SQL_SUCCEEDED(rc))
        return 1;
    /* ODBC wants the version set before a connection is allocated. The number itself travels in
       the pointer argument, not its address. */
    printf("setversion=%d\n", (int)SQLSetEnvAttr(henv, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0));
    rc = SQLGetEnvAttr(henv, SQL_ATTR_ODBC_VERSION, &version, 0, NULL);
    printf("getversion=%d version=%d\n", (int)rc, (int)version);
    rc = SQLAllocHandle(SQL_HANDLE_DBC, henv, &hdbc);
    printf("dbc=%d\n", (int)rc);
    if (!SQL_SUCCEEDED(rc))
        return 1;
    /* Wrong in two ways: a statement needs a connection as its parent, not an environment, and the
       output pointer is null. */
    printf("stmtoninvalid=%d\n", (int)SQLAllocHandle(SQL_HANDLE_STMT, henv, NULL));
    rc = SQLGetInfo(hdbc, SQL_DRIVER_ODBC_VER, name, sizeof name, &length);
    printf("odbcver=%d %s %d\n", (int)rc, SQL_SUCCEEDED(rc) ? (char*)name : "-", (int)length);
    /* Three bytes hold two characters and the terminator. By the ODBC rules, a version such as
       03.51 comes back as "03" with length 5 and SQL_SUCCESS_WITH_INFO, and print_diags then shows
       the truncation record. */
    rc = SQLGetInfo(hdbc, SQL_DRIVER_ODBC_VER, name, 3, &length);
    printf("odbcvercut=%d %s %d\n", (int)rc, SQL_SUCCEEDED(rc) ? (char*)name : "-", (int)length);
    print_diags(SQL_HANDLE_DBC, hdbc);
    rc = SQLGetInfo(hdbc, 200, name, sizeof name, &length);
    printf("badinfo=%d\n", (int)rc);
    print_diags(SQL_HANDLE_DBC, hdbc);
    /* A live handle of the wrong type, unlike the made-up value in uninitialized. */
    rc = SQLRowCount((SQLHSTMT)hdbc, &rows);
    printf("rowcount=%d rows=%d\n", (int)rc, (int)rows);
    if (connection)
    {
        rc = SQLDriverConnect(hdbc, NULL, (SQLCHAR*)connection, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
        printf("connect=%d\n", (int)rc);
        print_diags(SQL_HANDLE_DBC, hdbc);
        rc = SQLGetFunctions(hdbc, SQL_API_ODBC3_ALL_FUNCTIONS, functions);
        /* The array is a bitmap of 16-bit words indexed by function id. SQLAllocHandle is 1001, so
           the macro tests bit 9 of word 62 (62 * 16 + 9). */
        printf("functions=%d alloc=%d\n", (int)rc, SQL_FUNC_EXISTS(functions, SQL_API_SQLALLOCHANDLE) ? 1 : 0);
        printf("disconnect=%d\n", (int)((DisconnectFn)need("SQLDisconnect"))(hdbc));
    }
    /* The connection goes before its environment, which ODBC does not free while a connection is
       still allocated on it. */
    printf("freedbc=%d\n", (int)SQLFreeHandle(SQL_HANDLE_DBC, hdbc));
    printf("freeenv=%d\n", (int)SQLFreeHandle(SQL_HANDLE_ENV, henv));
    /* henv still holds the value freed one line above, so this shows the answer to a stale handle. */
    printf("freeagain=%d\n", (int)SQLFreeHandle(SQL_HANDLE_ENV, henv));
    return 0;
}

int main(int argc, char** argv)
{
    int result;
    if (argc < 3 || argc > 4)
    {
        fprintf(stderr, "usage: odbc_direct DRIVER_LIBRARY SCENARIO [CONNECTION_STRING]\n");
        return 2;
    }
    /* As an application that links unixODBC's installer library: the driver reads the "ODBC"
       section through it. */
    if (!dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_GLOBAL))
    {
        fprintf(stderr, "odbc_direct: %s\n", dlerror());
        return 2;
    }
    /* Opened after the installer library, whose RTLD_GLOBAL symbols the driver can then resolve.
       RTLD_NOW makes an unresolved function fail here and not in the middle of a scenario. */
    lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib)
    {
        fprintf(stderr, "odbc_direct: %s\n", dlerror());
        return 2;
    }
    /* A flag the driver must leave as it found it, and an errno it must clear. */
    feclearexcept(FE_ALL_EXCEPT);
    /* The flags were just cleared, so this is the only one raised when the scenario starts; the
       inexact line at the end prints 1 if it is still set. */
    feraiseexcept(FE_INEXACT);
    if (0 == strcmp(argv[2], "uninitialized"))
        result = uninitialized();
    else if (0 == strcmp(argv[2], "nullout"))
        result = nullout();
    else if (0 == strcmp(argv[2], "env"))
        result = env(argc == 4 ? argv[3] : NULL);
    else
        return 2;
    printf("inexact=%d\n", fetestexcept(FE_INEXACT) ? 1 : 0);
    fflush(stdout);
    return result;
}
