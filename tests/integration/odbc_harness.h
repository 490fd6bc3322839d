/*
 * What the small ODBC programs of the integration tests share: the library their ODBC functions
 * come from (a driver manager, or the driver loaded directly), looked up by name, and the diagnostic
 * records printed one per line as "diag=<state>|<native>|<message>".
 *
 * A program sets harness_program to its name for the messages, opens the library with
 * harness_open_library (which loads the functions declared here), declares its other functions
 * with DM_FUNCTION and loads each with LOAD; harness_connect and harness_close frame its scenario.
 * A program of one connection keeps it in harness_dbc and sets harness_diag_most to the records it
 * prints; a set-up step that fails sets harness_failed, its exit code.
 */
#ifndef KADRO_TESTS_INTEGRATION_ODBC_HARNESS_H
#define KADRO_TESTS_INTEGRATION_ODBC_HARNESS_H

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

static void* dm;
static const char* harness_program = "odbc harness";
static SQLHDBC harness_dbc = SQL_NULL_HDBC;
static int harness_failed = 0;
static SQLSMALLINT harness_diag_most = 8;

#define DM_FUNCTION(name) static __typeof__(name)* p_##name

DM_FUNCTION(SQLGetDiagRec);
DM_FUNCTION(SQLAllocHandle);
DM_FUNCTION(SQLFreeHandle);
DM_FUNCTION(SQLSetEnvAttr);
DM_FUNCTION(SQLDriverConnect);
DM_FUNCTION(SQLDisconnect);
DM_FUNCTION(SQLExecDirect);
DM_FUNCTION(SQLFetch);
DM_FUNCTION(SQLGetData);
DM_FUNCTION(SQLPrepare);
DM_FUNCTION(SQLExecute);
DM_FUNCTION(SQLBindParameter);
DM_FUNCTION(SQLFreeStmt);
DM_FUNCTION(SQLSetStmtAttr);
DM_FUNCTION(SQLSetConnectAttr);
DM_FUNCTION(SQLEndTran);
DM_FUNCTION(SQLNumResultCols);
DM_FUNCTION(SQLPutData);
DM_FUNCTION(SQLParamData);
DM_FUNCTION(SQLCloseCursor);
DM_FUNCTION(SQLDescribeCol);
DM_FUNCTION(SQLBindCol);
DM_FUNCTION(SQLRowCount);
DM_FUNCTION(SQLGetStmtAttr);

static void* need(const char* name)
{
    void* f = dlsym(dm, name);
    if (!f)
    {
        fprintf(stderr, "%s: %s not found in the library it loaded\n", harness_program, name);
        _exit(2);
    }
    return f;
}

#define LOAD(name) p_##name = (__typeof__(p_##name))need(#name)

/* Prints the handle's records, at most in_most of them. */
static inline void print_diag_records(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT in_most)
{
    SQLSMALLINT i;
    for (i = 1; i <= in_most; ++i)
    {
        SQLCHAR state[6];
        SQLCHAR message[1024];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(p_SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length)))
            break;
        printf("diag=%s|%d|%s\n", (char*)state, (int)native, (char*)message);
    }
}

/* Prints the handle's records, at most harness_diag_most of them. */
static inline void harness_print_diags(SQLSMALLINT type, SQLHANDLE handle)
{
    print_diag_records(type, handle, harness_diag_most);
}

/* Opens the library and loads the functions declared here; 2 (the usage exit code) when it
 * cannot be opened. */
static inline int harness_open_library(const char* in_path)
{
    dm = dlopen(in_path, RTLD_NOW | RTLD_LOCAL);
    if (!dm)
    {
        fprintf(stderr, "%s: %s\n", harness_program, dlerror());
        return 2;
    }
    LOAD(SQLGetDiagRec);
    LOAD(SQLAllocHandle);
    LOAD(SQLFreeHandle);
    LOAD(SQLSetEnvAttr);
    LOAD(SQLDriverConnect);
    LOAD(SQLDisconnect);
    LOAD(SQLExecDirect);
    LOAD(SQLFetch);
    LOAD(SQLGetData);
    LOAD(SQLPrepare);
    LOAD(SQLExecute);
    LOAD(SQLBindParameter);
    LOAD(SQLFreeStmt);
    LOAD(SQLSetStmtAttr);
    LOAD(SQLSetConnectAttr);
    LOAD(SQLEndTran);
    LOAD(SQLNumResultCols);
    LOAD(SQLPutData);
    LOAD(SQLParamData);
    LOAD(SQLCloseCursor);
    LOAD(SQLDescribeCol);
    LOAD(SQLBindCol);
    LOAD(SQLRowCount);
    LOAD(SQLGetStmtAttr);
    return 0;
}

/* harness_open_library as an application that links unixODBC's installer library: a driver
 * loaded without a driver manager reads its settings through it. */
static inline int harness_open_library_with_installer(const char* in_path)
{
    if (!dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_GLOBAL))
    {
        fprintf(stderr, "%s: %s\n", harness_program, dlerror());
        return 2;
    }
    return harness_open_library(in_path);
}

/* An environment of the ODBC version and a connection made with the connection string:
 * prints "connect=<rc>" and, when it failed, the connection's records through in_print. Returns
 * the connect's return code, or SQL_ERROR without a line when a handle could not be made. */
static inline SQLRETURN harness_connect(const char* in_connection, long in_version, SQLHENV* out_env, SQLHDBC* out_dbc,
                                        void (*in_print)(SQLSMALLINT, SQLHANDLE))
{
    SQLRETURN rc;
    if (!SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, out_env)))
        return SQL_ERROR;
    p_SQLSetEnvAttr(*out_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)in_version, 0);
    if (!SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_DBC, *out_env, out_dbc)))
        return SQL_ERROR;
    rc = p_SQLDriverConnect(*out_dbc, NULL, (SQLCHAR*)in_connection, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    printf("connect=%d\n", (int)rc);
    if (!SQL_SUCCEEDED(rc))
        in_print(SQL_HANDLE_DBC, *out_dbc);
    return rc;
}

/* Disconnects when connected, frees both handles and prints "end". */
static inline void harness_close(SQLHENV in_env, SQLHDBC in_dbc, int in_connected)
{
    if (in_connected)
        p_SQLDisconnect(in_dbc);
    p_SQLFreeHandle(SQL_HANDLE_DBC, in_dbc);
    p_SQLFreeHandle(SQL_HANDLE_ENV, in_env);
    printf("end\n");
    fflush(stdout);
}

/* harness_connect of harness_dbc in ODBC 3; a connection that fails marks the run failed. */
static inline SQLRETURN harness_connect_one(const char* in_connection, SQLHENV* out_env)
{
    const SQLRETURN rc = harness_connect(in_connection, SQL_OV_ODBC3, out_env, &harness_dbc, harness_print_diags);
    if (!SQL_SUCCEEDED(rc))
        harness_failed = 1;
    return rc;
}

/* harness_close of harness_dbc after harness_connect_one answered in_connected; the exit code. */
static inline int harness_finish(SQLHENV in_env, SQLRETURN in_connected)
{
    harness_close(in_env, harness_dbc, SQL_SUCCEEDED(in_connected));
    return harness_failed;
}

/* A new statement of in_dbc; when none can be had, "allocstmt=-1" and the connection's records are
 * printed and *io_failed is set. */
static inline SQLHSTMT harness_new_statement(SQLHDBC in_dbc, int* io_failed)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt)))
    {
        printf("allocstmt=-1\n");
        print_diag_records(SQL_HANDLE_DBC, in_dbc, 8);
        *io_failed = 1;
    }
    return stmt;
}

/* A new statement of harness_dbc, as harness_new_statement. */
static inline SQLHSTMT harness_statement(void)
{
    return harness_new_statement(harness_dbc, &harness_failed);
}

/* Runs a set-up statement on harness_dbc; a failure prints "setup=<rc>|<text>" and the records and
 * marks the run failed. */
static inline void harness_setup(const char* in_sql)
{
    SQLHSTMT stmt = harness_statement();
    SQLRETURN rc = p_SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
    {
        printf("setup=%d|%s\n", (int)rc, in_sql);
        harness_print_diags(SQL_HANDLE_STMT, stmt);
        harness_failed = 1;
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Prints "<name>=<rc>" and the statement's records when the call did not succeed (SQL_NO_DATA
 * included in success); an unexpected failure (in_may_fail 0) marks the run failed. */
static inline SQLRETURN harness_step(const char* in_name, SQLRETURN rc, SQLHSTMT in_stmt, int in_may_fail)
{
    printf("%s=%d\n", in_name, (int)rc);
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA)
        harness_print_diags(SQL_HANDLE_STMT, in_stmt);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA && !in_may_fail)
        harness_failed = 1;
    return rc;
}

/* One of the statement's descriptors (in_attribute SQL_ATTR_APP_ROW_DESC and the like). */
static inline SQLHDESC harness_statement_descriptor(SQLHSTMT in_stmt, SQLINTEGER in_attribute)
{
    SQLHDESC desc = SQL_NULL_HDESC;
    p_SQLGetStmtAttr(in_stmt, in_attribute, &desc, 0, NULL);
    return desc;
}

/* The SQLSTATE of the handle's first record, "none" when there is none. */
static inline const char* harness_handle_state(SQLSMALLINT in_type, SQLHANDLE in_handle)
{
    static SQLCHAR state[6];
    SQLCHAR message[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(p_SQLGetDiagRec(in_type, in_handle, 1, state, &native, message, sizeof message, &length)))
        return "none";
    return (const char*)state;
}

/* The SQLSTATE of the statement's first record, "none" when there is none. */
static inline const char* harness_first_state(SQLHSTMT in_stmt)
{
    return harness_handle_state(SQL_HANDLE_STMT, in_stmt);
}

/* The first column of the text's first row into out_value; 0 when there was none. */
static inline int harness_read_value(SQLHDBC in_dbc, const char* in_sql, char* out_value, size_t in_size)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLLEN indicator = 0;
    int found = 0;
    out_value[0] = 0;
    if (!SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt)))
        return 0;
    if (SQL_SUCCEEDED(p_SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS)) && SQL_SUCCEEDED(p_SQLFetch(stmt)) &&
        SQL_SUCCEEDED(p_SQLGetData(stmt, 1, SQL_C_CHAR, out_value, (SQLLEN)in_size, &indicator)) &&
        indicator != SQL_NULL_DATA)
        found = 1;
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return found;
}

/* Waits (polling the server from the watcher's session, at most 30 s) until pg_stat_activity shows
 * in_column of the backend in_pid as in_value: the statement is running and waits where the test
 * wants it. 1 when it did. */
static inline int harness_wait_for_backend(SQLHDBC in_watcher, const char* in_pid, const char* in_column,
                                           const char* in_value)
{
    char sql[256];
    char value[64];
    int i;
    snprintf(sql, sizeof sql, "SELECT %s FROM pg_stat_activity WHERE pid = %s", in_column, in_pid);
    for (i = 0; i < 3000; ++i)
    {
        if (harness_read_value(in_watcher, sql, value, sizeof value) && 0 == strcmp(value, in_value))
            return 1;
        usleep(10000);
    }
    return 0;
}

/* One command to a fault proxy's control port (tests/support/FaultProxy.h), its answer's line
 * (newline kept) in out_answer; 0 when nobody listens there. */
static inline int harness_proxy_answer(int in_control_port, const char* in_command, char* out_answer, size_t in_size)
{
    struct sockaddr_in address;
    size_t got = 0;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    memset(out_answer, 0, in_size);
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons((uint16_t)in_control_port);
    if (fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0)
    {
        if (fd >= 0)
            close(fd);
        return 0;
    }
    (void)!write(fd, in_command, strlen(in_command));
    (void)!write(fd, "\n", 1);
    while (got < in_size - 1 && !strchr(out_answer, '\n'))
    {
        ssize_t n = read(fd, out_answer + got, in_size - 1 - got);
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    close(fd);
    return 1;
}

/* One command to a fault proxy's control port: 1 when it was answered "ok", 0 when it was
 * refused or nobody listens there. */
static inline int harness_proxy_command(int in_control_port, const char* in_command)
{
    char answer[16];
    return harness_proxy_answer(in_control_port, in_command, answer, sizeof answer) && 0 == strcmp(answer, "ok\n");
}

/* A command a fault proxy answers "ok <number>": 1 with the number in *out_value, else 0. */
static inline int harness_proxy_value(int in_control_port, const char* in_command, long long* out_value)
{
    char answer[32];
    char* end = NULL;
    if (!harness_proxy_answer(in_control_port, in_command, answer, sizeof answer) || 0 != strncmp(answer, "ok ", 3))
        return 0;
    *out_value = strtoll(answer + 3, &end, 10);
    return end != answer + 3 && '\n' == *end;
}

#endif
