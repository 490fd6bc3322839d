/*
 * A small ODBC application for the integration tests. It loads a driver manager
 * by file name (libodbc.so.2 for unixODBC, libiodbc.so.2 for iODBC: their
 * development headers conflict, so neither is linked), connects with a
 * connection string, optionally runs one statement, and prints what happened:
 *
 *   odbc_probe DM_LIBRARY CONNECTION_STRING [SQL]
 *
 *   connect=<SQLRETURN>
 *   diag=<SQLSTATE>|<native>|<message>        one line per diagnostic record
 *   row=<col1>|<col2>|...                     one line per fetched row
 *
 * Exit code 0 when every call succeeded, 1 otherwise, 2 on bad usage.
 *
 * With KADRO_PROBE_CYCLES=N in the environment the whole round (environment, connection,
 * connect, disconnect, free) runs N times, printing the first round's lines, then
 *   cycles=<N> failures=<rounds that did not succeed>
 *   threads_before=<count> threads_after=<count>  (the process's threads around the rounds)
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

/* Runs a connect, an optional statement and the clean-up against a driver manager loaded at run
   time, printing return codes, diagnostics and rows. main opens the library into dm and then calls
   round_trip once, or repeatedly when KADRO_PROBE_CYCLES is set, counting failed rounds and the
   process's threads around them. round_trip looks its functions up through need, so dm must be
   open first, and it fills the shared getDiagRec before print_diags uses it. The signatures below
   must match the library's, as the casts hide any difference. */
typedef SQLRETURN (*AllocHandleFn)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
typedef SQLRETURN (*FreeHandleFn)(SQLSMALLINT, SQLHANDLE);
typedef SQLRETURN (*SetEnvAttrFn)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
typedef SQLRETURN (*DriverConnectFn)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                     SQLUSMALLINT);
typedef SQLRETURN (*GetDiagRecFn)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                                  SQLSMALLINT*);
typedef SQLRETURN (*ExecDirectFn)(SQLHSTMT, SQLCHAR*, SQLINTEGER);
typedef SQLRETURN (*NumResultColsFn)(SQLHSTMT, SQLSMALLINT*);
typedef SQLRETURN (*FetchFn)(SQLHSTMT);
typedef SQLRETURN (*GetDataFn)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
typedef SQLRETURN (*DisconnectFn)(SQLHDBC);

static void* dm;
static GetDiagRecFn getDiagRec;

/* Ends the process with code 2 when the name is missing, even in the middle of a series of rounds,
   so callers use the result unchecked. */
static void* need(const char* name)
{
    void* f = dlsym(dm, name);
    if (!f)
    {
        fprintf(stderr, "odbc_probe: %s not found in the driver manager\n", name);
        _exit(2);
    }
    return f;
}

/* Also called after successful calls, where it prints warnings that came with
   SQL_SUCCESS_WITH_INFO. It stops at the first record that cannot be read, or after 49. */
static void print_diags(SQLSMALLINT type, SQLHANDLE handle)
{
    SQLSMALLINT i;
    for (i = 1; i < 50; ++i)
    {
        SQLCHAR state[6];
        SQLCHAR message[1024];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(getDiagRec(type, handle, i, state, &native, message, sizeof message, &length)))
            break;
        printf("diag=%s|%d|%s\n", (char*)state, (int)native, (char*)message);
    }
}

/* Reads the kernel's own count from procfs: from a line "Threads:" followed by a tab and 5, atoi
   skips the tab and gives 5. Returns -1 when the file cannot be opened or has no such line. */
static int thread_count(void)
{
    char line[256];
    int threads = -1;
    FILE* status = fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    while (fgets(line, sizeof line, status))
        if (0 == strncmp(line, "Threads:", 8))
            threads = atoi(line + 8);
    fclose(status);
    return threads;
}

static int round_trip(int argc, char** argv, int quiet);

int main(int argc, char** argv)
{
    const char* cycles_text = getenv("KADRO_PROBE_CYCLES");
    int cycles = cycles_text ? atoi(cycles_text) : 1;
    int i, failures = 0, before, after;

    if (argc < 3 || argc > 4)
    {
        fprintf(stderr, "usage: odbc_probe DM_LIBRARY CONNECTION_STRING [SQL]\n");
        return 2;
    }
    dm = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!dm)
    {
        fprintf(stderr, "odbc_probe: %s\n", dlerror());
        return 2;
    }
    /* Without the variable there is one round and no summary; a value of 1 also runs one round but
       prints the cycles and threads lines. */
    if (!cycles_text)
        return round_trip(argc, argv, 0);
    /* Taken after dlopen, so threads started by loading the library are in both counts. A rise
       from 1 to 3 means the rounds left two threads running. */
    before = thread_count();
    for (i = 0; i < cycles; ++i)
        if (0 != round_trip(argc, argv, i > 0))
            ++failures;
    after = thread_count();
    printf("cycles=%d failures=%d\nthreads_before=%d threads_after=%d\n", cycles, failures, before, after);
    fflush(stdout);
    return failures ? 1 : 0;
}

/* Returns 0 when the round succeeded and 1 otherwise. quiet silences only the connect line and the
   connection's records; a statement's output is printed in each round. */
static int round_trip(int argc, char** argv, int quiet)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLRETURN rc;
    int ok = 1;

    AllocHandleFn allocHandle = (AllocHandleFn)need("SQLAllocHandle");
    FreeHandleFn freeHandle = (FreeHandleFn)need("SQLFreeHandle");
    SetEnvAttrFn setEnvAttr = (SetEnvAttrFn)need("SQLSetEnvAttr");
    DriverConnectFn driverConnect = (DriverConnectFn)need("SQLDriverConnect");
    DisconnectFn disconnect = (DisconnectFn)need("SQLDisconnect");
    getDiagRec = (GetDiagRecFn)need("SQLGetDiagRec");

    if (!SQL_SUCCEEDED(allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return 1;
    /* Must come before the connection is allocated: ODBC refuses a connection on an environment
       whose version is not set. */
    setEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    if (!SQL_SUCCEEDED(allocHandle(SQL_HANDLE_DBC, env, &dbc)))
        return 1;

    /* SQL_NTS tells the library to measure the string itself, and SQL_DRIVER_NOPROMPT keeps it
       from asking for missing settings in a dialog. */
    rc = driverConnect(dbc, NULL, (SQLCHAR*)argv[2], SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!quiet)
    {
        printf("connect=%d\n", (int)rc);
        print_diags(SQL_HANDLE_DBC, dbc);
    }
    if (!SQL_SUCCEEDED(rc))
        ok = 0;

    /* argc is 4 only when the SQL argument was given, and a statement needs an open connection. */
    if (ok && argc == 4)
    {
        ExecDirectFn execDirect = (ExecDirectFn)need("SQLExecDirect");
        NumResultColsFn numResultCols = (NumResultColsFn)need("SQLNumResultCols");
        FetchFn fetch = (FetchFn)need("SQLFetch");
        GetDataFn getData = (GetDataFn)need("SQLGetData");
        SQLSMALLINT columns = 0;

        allocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        rc = execDirect(stmt, (SQLCHAR*)argv[3], SQL_NTS);
        printf("execute=%d\n", (int)rc);
        print_diags(SQL_HANDLE_STMT, stmt);
        if (!SQL_SUCCEEDED(rc))
            ok = 0;
        /* A statement without a result set, such as an UPDATE, reports 0 columns and must not be
           fetched from. */
        if (ok && SQL_SUCCEEDED(numResultCols(stmt, &columns)) && columns > 0)
        {
            while (SQL_SUCCEEDED(rc = fetch(stmt)))
            {
                SQLSMALLINT c;
                printf("row=");
                /* Columns are numbered from 1 and read in ascending order, the one order that ODBC
                   lets every driver insist on for SQLGetData. */
                for (c = 1; c <= columns; ++c)
                {
                    /* Each column is read with a single call, so a longer value is printed only up
                       to its first 4095 bytes. */
                    char value[4096];
                    SQLLEN indicator = 0;
                    getData(stmt, (SQLUSMALLINT)c, SQL_C_CHAR, value, sizeof value, &indicator);
                    /* A null column is known only by its indicator, so that is tested before the
                       buffer is used. Values 1, null and abc print as row=1|NULL|abc. */
                    printf("%s%s", c > 1 ? "|" : "", indicator == SQL_NULL_DATA ? "NULL" : value);
                }
                printf("\n");
            }
            /* rc holds the last fetch's answer: SQL_NO_DATA is the normal end of the rows, and
               other codes that end the loop make the round fail. */
            if (rc != SQL_NO_DATA)
            {
                print_diags(SQL_HANDLE_STMT, stmt);
                ok = 0;
            }
        }
        freeHandle(SQL_HANDLE_STMT, stmt);
    }

    if (dbc != SQL_NULL_HDBC)
    {
        if (ok)
            disconnect(dbc);
        freeHandle(SQL_HANDLE_DBC, dbc);
    }
    freeHandle(SQL_HANDLE_ENV, env);
    /* Flushing in each round keeps the finished rounds' lines if a later one ends the process
       abruptly. */
    fflush(stdout);
    return ok ? 0 : 1;
}
