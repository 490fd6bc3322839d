/*
 * A process that ends while its other threads are still inside the driver.
 *
 *   odbc_exit LIBRARY CONNECTION_STRING PROXY_CONNECTION_STRING CONTROL_PORT SCENARIO
 *
 * LIBRARY is a driver manager or the driver itself; PROXY_CONNECTION_STRING reaches the
 * warehouse through the fault proxy whose control port is CONTROL_PORT, CONNECTION_STRING
 * without it. The threads, each with its own statement:
 *   - on one connection: a statement that holds the session in pg_sleep, and catalog calls
 *     (SQLTables, SQLColumns, SQLPrimaryKeys, SQLStatistics) waiting for that session, which the
 *     main thread cancels;
 *   - on a second connection: a statement waiting for an advisory lock that a third connection
 *     holds;
 *   - on a fourth connection: queries and catalog calls in a loop, cancelled now and then, so
 *     that calls are running (not only waiting) when the process ends;
 *   - on a connection through the proxy: a statement sent once the proxy is frozen, which never
 *     hears back.
 * The main thread waits until the server shows the sleep and the lock wait, freezes the proxy,
 * and then:
 *   exit     calls exit(0) with every thread still inside the driver;
 *   unload   closes the library first (dlclose), then calls exit(0).
 * The program's own exit handler runs after everything the driver registered and lets the
 * process go on until the looping thread's last round of calls has returned (at most 5 s), so
 * that whatever the exit freed is used while the process still runs.
 *
 * Prints "ready=1" before it ends. Exit code 0 when the process ended normally, 1 when the
 * set-up failed, 2 on bad usage; a process that aborts at exit ends with its signal.
 */
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

#include "../odbc_harness.h"

DM_FUNCTION(SQLCancel);
DM_FUNCTION(SQLTables);
DM_FUNCTION(SQLColumns);
DM_FUNCTION(SQLPrimaryKeys);
DM_FUNCTION(SQLStatistics);

#define CATALOG_CALLS 4

static const char* connection;
static int control_port;

static SQLHENV env;

/* A connected connection of the one environment, or NULL (its records printed). */
static SQLHDBC open_connection(const char* in_connection)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLRETURN rc;
    if (!SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)))
        return SQL_NULL_HDBC;
    rc = p_SQLDriverConnect(dbc, NULL, (SQLCHAR*)in_connection, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc))
    {
        printf("connect=%d\n", (int)rc);
        harness_print_diags(SQL_HANDLE_DBC, dbc);
        return SQL_NULL_HDBC;
    }
    return dbc;
}

static SQLHSTMT new_statement(SQLHDBC dbc)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)))
        return SQL_NULL_HSTMT;
    return stmt;
}

/* The backend process id of a connection, as text. */
static int backend_pid(SQLHDBC dbc, char* out_pid, size_t in_size)
{
    return harness_read_value(dbc, "SELECT pg_backend_pid()", out_pid, in_size);
}

/* A thread nobody joins. */
static void start_thread(void* (*in_body)(void*), void* in_argument)
{
    pthread_t thread;
    if (0 == pthread_create(&thread, NULL, in_body, in_argument))
        pthread_detach(thread);
}

static void* run_statement(void* in_stmt_and_text)
{
    void** pair = (void**)in_stmt_and_text;
    p_SQLExecDirect((SQLHSTMT)pair[0], (SQLCHAR*)pair[1], SQL_NTS);
    return NULL;
}

static void* run_catalog(void* in_call)
{
    intptr_t which = (intptr_t)((void**)in_call)[1];
    SQLHSTMT stmt = (SQLHSTMT)((void**)in_call)[0];
    switch (which)
    {
    case 0:
        p_SQLTables(stmt, NULL, 0, NULL, 0, (SQLCHAR*)"%", SQL_NTS, NULL, 0);
        break;
    case 1:
        p_SQLColumns(stmt, NULL, 0, NULL, 0, (SQLCHAR*)"pg_class", SQL_NTS, NULL, 0);
        break;
    case 2:
        p_SQLPrimaryKeys(stmt, NULL, 0, (SQLCHAR*)"pg_catalog", SQL_NTS, (SQLCHAR*)"pg_class", SQL_NTS);
        break;
    default:
        p_SQLStatistics(stmt, NULL, 0, (SQLCHAR*)"pg_catalog", SQL_NTS, (SQLCHAR*)"pg_class", SQL_NTS, SQL_INDEX_ALL,
                        SQL_QUICK);
        break;
    }
    return NULL;
}

static long long now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* Set once the process ends: the busy thread begins no round of calls after it (the driver
   refuses every call then), and says when its last round has returned. */
static int ending;
static int busy_done;

/* Queries and catalog calls in a loop on one statement until the process ends. */
static void* run_busy(void* in_stmt)
{
    SQLHSTMT stmt = (SQLHSTMT)in_stmt;
    long i;
    for (i = 0; !__atomic_load_n(&ending, __ATOMIC_SEQ_CST); ++i)
    {
        if (0 == i % 2)
            p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT g, repeat('x', 30) FROM generate_series(1, 500) AS g", SQL_NTS);
        else
            p_SQLTables(stmt, NULL, 0, NULL, 0, (SQLCHAR*)"%", SQL_NTS, NULL, 0);
        while (SQL_SUCCEEDED(p_SQLFetch(stmt)))
            ;
        p_SQLFreeStmt(stmt, SQL_CLOSE);
    }
    __atomic_store_n(&busy_done, 1, __ATOMIC_SEQ_CST);
    return NULL;
}

static void* cancel_busy(void* in_stmt)
{
    unsigned int seed = 11;
    while (!__atomic_load_n(&ending, __ATOMIC_SEQ_CST))
    {
        p_SQLCancel((SQLHSTMT)in_stmt);
        usleep(1000 + rand_r(&seed) % 4000);
    }
    return NULL;
}

/* The last exit handler, once the driver's own exit handler and static destructors have run: the
 * process goes on until the busy thread's last round of calls has returned (or 5 s), so that
 * whatever the exit freed is used, and a sanitizer's report is written whole. */
static void wait_for_busy_calls(void)
{
    long long const limit = now_ms() + 5000;
    while (!__atomic_load_n(&busy_done, __ATOMIC_SEQ_CST) && now_ms() < limit)
        usleep(1000);
}

/* Waits (at most 30 s) until the backend in_pid waits for in_event ("PgSleep", "advisory"). */
static int wait_for_event(SQLHDBC watcher, const char* in_pid, const char* in_event)
{
    char sql[160];
    char value[64];
    int i;
    snprintf(sql, sizeof sql, "SELECT wait_event FROM pg_stat_activity WHERE pid = %s", in_pid);
    for (i = 0; i < 3000; ++i)
    {
        if (harness_read_value(watcher, sql, value, sizeof value) && 0 == strcmp(value, in_event))
            return 1;
        usleep(10000);
    }
    return 0;
}

int main(int argc, char** argv)
{
    SQLHDBC shared, waiter, holder, busy, frozen, watcher;
    SQLHSTMT sleeper, catalog[CATALOG_CALLS], locked, busyStmt, frozenStmt, holderStmt;
    char sleeperPid[32], waiterPid[32];
    void* sleepCall[2];
    void* catalogCalls[CATALOG_CALLS][2];
    void* lockCall[2];
    void* frozenCall[2];
    int unload;
    int i;
    harness_program = "odbc_exit";
    harness_diag_most = 4;
    if (argc != 6 || (0 != strcmp(argv[5], "exit") && 0 != strcmp(argv[5], "unload")))
    {
        fprintf(stderr,
                "usage: odbc_exit LIBRARY CONNECTION_STRING PROXY_CONNECTION_STRING CONTROL_PORT exit|unload\n");
        return 2;
    }
    unload = 0 == strcmp(argv[5], "unload");
    /* Registered before the driver registers anything, so it runs after all of it. */
    atexit(wait_for_busy_calls);
    if (0 != harness_open_library_with_installer(argv[1]))
        return 2;
    LOAD(SQLCancel);
    LOAD(SQLTables);
    LOAD(SQLColumns);
    LOAD(SQLPrimaryKeys);
    LOAD(SQLStatistics);
    connection = argv[2];
    control_port = atoi(argv[4]);

    if (!SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return 1;
    p_SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    shared = open_connection(connection);
    waiter = open_connection(connection);
    holder = open_connection(connection);
    busy = open_connection(connection);
    frozen = open_connection(argv[3]);
    watcher = open_connection(connection);
    if (!shared || !waiter || !holder || !busy || !frozen || !watcher || !backend_pid(shared, sleeperPid, 32) ||
        !backend_pid(waiter, waiterPid, 32))
        return 1;
    holderStmt = new_statement(holder);
    if (!holderStmt || !SQL_SUCCEEDED(p_SQLExecDirect(holderStmt, (SQLCHAR*)"SELECT pg_advisory_lock(4711)", SQL_NTS)))
    {
        harness_print_diags(SQL_HANDLE_STMT, holderStmt);
        return 1;
    }

    /* The session of the shared connection, held by a sleep (which the server ends soon after
       this process has gone); catalog calls waiting for it. */
    sleeper = new_statement(shared);
    if (!sleeper ||
        !SQL_SUCCEEDED(p_SQLExecDirect(sleeper, (SQLCHAR*)"SET client_connection_check_interval = 500", SQL_NTS)))
    {
        harness_print_diags(SQL_HANDLE_STMT, sleeper);
        return 1;
    }
    sleepCall[0] = sleeper;
    sleepCall[1] = "SELECT pg_sleep(60)";
    start_thread(run_statement, sleepCall);
    if (!wait_for_event(watcher, sleeperPid, "PgSleep"))
        return 1;
    for (i = 0; i < CATALOG_CALLS; ++i)
    {
        catalog[i] = new_statement(shared);
        catalogCalls[i][0] = catalog[i];
        catalogCalls[i][1] = (void*)(intptr_t)i;
        start_thread(run_catalog, catalogCalls[i]);
    }

    /* A statement waiting for the lock another connection holds. */
    locked = new_statement(waiter);
    lockCall[0] = locked;
    lockCall[1] = "SELECT pg_advisory_lock(4711)";
    start_thread(run_statement, lockCall);
    if (!wait_for_event(watcher, waiterPid, "advisory"))
        return 1;

    /* Calls running, and cancelled now and then. */
    busyStmt = new_statement(busy);
    start_thread(run_busy, busyStmt);
    start_thread(cancel_busy, busyStmt);

    /* The catalog calls are cancelled; they go on waiting for the session. */
    for (i = 0; i < CATALOG_CALLS; ++i)
        p_SQLCancel(catalog[i]);

    /* A statement that never hears back. */
    if (!harness_proxy_command(control_port, "freeze"))
        return 1;
    frozenStmt = new_statement(frozen);
    frozenCall[0] = frozenStmt;
    frozenCall[1] = "SELECT 1";
    start_thread(run_statement, frozenCall);

    printf("ready=1\n");
    fflush(stdout);
    __atomic_store_n(&ending, 1, __ATOMIC_SEQ_CST);
    if (unload)
        dlclose(dm);
    exit(0);
}
