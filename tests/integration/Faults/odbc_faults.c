/*
 * Faults of the world around the driver, through a driver manager: time limits, a frozen or
 * misbehaving peer (the test's fault proxy, steered through its control port), a backend
 * terminated from another connection, a server stopped at once.
 *
 *   odbc_faults DM_LIBRARY CONNECTION_STRING SCENARIO [CONTROL_PORT|SECONDS [CONNECTION_STRING]]
 *
 *   querytimeout     pg_sleep(30) with SQL_ATTR_QUERY_TIMEOUT 2, then the connection again
 *   conntimeout      SQL_ATTR_CONNECTION_TIMEOUT 2, a 6 MB statement unfrozen (its baseline),
 *                    then the proxy frozen and the statement again, whose send blocks (how long,
 *                    as the proxy saw it: "blocked_ms"); then a new connection
 *   bothtimeouts     query time-out 1 and connection time-out 2, the proxy frozen, SELECT 1
 *   longquery        connection time-out 2: pg_sleep(3) without a query time-out, then pg_sleep(5)
 *                    with a query time-out of 1, then the connection again
 *   endtran          connection time-out 2, the proxy frozen, SQLEndTran(SQL_ROLLBACK)
 *   stall            connection time-out 3, the proxy stalled for 1.5 s, SELECT 1
 *   cancelstream     login time-out 2, cancel requests answered with endless bytes, SQLCancel
 *   login SECONDS CONNECTION_STRING
 *                    a connect to a peer that never answers (SECONDS 0: the default login
 *                    time-out), after a connection that keeps the driver loaded
 *   tlsclose         a connect closed during the TLS handshake, then one that works
 *   cut              a fetch whose connection is cut after some bytes, then a new connection
 *   terminate        a backend terminated from a second connection, then a new connection
 *   serverstop       the server stopped at once (the proxy's "pg-stop") during a session
 *   fetchcancel      SQLCancel with a cursor open while nothing runs, then during a fetch loop
 *
 * DM_LIBRARY may also be the driver itself (then CONNECTION_STRING names no data source).
 *
 * Output, one fact per line: "<step>=<SQLRETURN>", "diag=<state>|<native>|<message>" after a
 * step that did not succeed, "<step>_ms=<milliseconds>" for timed steps, "<key>=<value>".
 * Exit code 0 when the scenario ran, 1 when a step failed unexpectedly, 2 on bad usage.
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

static const char* connection;
static int control_port;
static int failed;

static long long now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* Prints "<name>=<rc>" and, when the call did not succeed, the handle's records. */
static SQLRETURN step(const char* name, SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle)
{
    printf("%s=%d\n", name, (int)rc);
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA)
        harness_print_diags(type, handle);
    fflush(stdout);
    return rc;
}

/* One command to the fault proxy; the scenario fails when it is not answered "ok". */
static void control(const char* command)
{
    if (!harness_proxy_command(control_port, command))
    {
        fprintf(stderr, "odbc_faults: the proxy on port %d refused %s, or is not there\n", control_port, command);
        failed = 1;
    }
}

/* A connection with the attribute set before connecting when in_login is not negative. */
static SQLRETURN open_connection(const char* name, SQLHENV* out_env, SQLHDBC* out_dbc, long in_login)
{
    SQLRETURN rc;
    long long start;
    p_SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, out_env);
    p_SQLSetEnvAttr(*out_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    p_SQLAllocHandle(SQL_HANDLE_DBC, *out_env, out_dbc);
    if (in_login >= 0)
        p_SQLSetConnectAttr(*out_dbc, SQL_ATTR_LOGIN_TIMEOUT, (SQLPOINTER)(intptr_t)in_login, 0);
    start = now_ms();
    rc = p_SQLDriverConnect(*out_dbc, NULL, (SQLCHAR*)connection, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    printf("%s_ms=%lld\n", name, now_ms() - start);
    return step(name, rc, SQL_HANDLE_DBC, *out_dbc);
}

static void close_connection(SQLHENV env, SQLHDBC dbc, SQLRETURN connected)
{
    if (SQL_SUCCEEDED(connected))
        p_SQLDisconnect(dbc);
    p_SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    p_SQLFreeHandle(SQL_HANDLE_ENV, env);
}

/* Runs the statement, timed, as step "name"; returns its SQLRETURN. */
static SQLRETURN timed_exec(const char* name, SQLHSTMT stmt, const char* sql)
{
    long long start = now_ms();
    SQLRETURN rc = p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    printf("%s_ms=%lld\n", name, now_ms() - start);
    return step(name, rc, SQL_HANDLE_STMT, stmt);
}

/* The first column of the first row of the statement's text, printed as "<name>=<value>" on a
 * fresh statement of the connection; "<name>=" with the records when it fails. */
static void print_value(SQLHDBC dbc, const char* name, const char* sql)
{
    SQLHSTMT stmt;
    char value[256] = {0};
    SQLLEN indicator = 0;
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (SQL_SUCCEEDED(p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS)) && SQL_SUCCEEDED(p_SQLFetch(stmt)) &&
        SQL_SUCCEEDED(p_SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &indicator)))
        printf("%s=%s\n", name, value);
    else
    {
        printf("%s=\n", name);
        harness_print_diags(SQL_HANDLE_STMT, stmt);
    }
    fflush(stdout);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* A new connection serves a query: "next=1". */
static void next_connection(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    SQLRETURN rc = open_connection("reconnect", &env, &dbc, -1);
    if (SQL_SUCCEEDED(rc))
        print_value(dbc, "next", "SELECT 1");
    close_connection(env, dbc, rc);
}

static void scenario_querytimeout(SQLHDBC dbc)
{
    SQLHSTMT stmt;
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    step("attr", p_SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)2, 0), SQL_HANDLE_STMT, stmt);
    timed_exec("execute", stmt, "SELECT pg_sleep(30)");
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    /* The same statement, its time-out still set, and the connection serve on. */
    if (SQL_SUCCEEDED(timed_exec("again", stmt, "SELECT 7")))
        p_SQLFreeStmt(stmt, SQL_CLOSE);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    print_value(dbc, "after", "SELECT 8");
}

static void scenario_conntimeout(SQLHDBC dbc, int in_queryTimeout)
{
    SQLHSTMT stmt;
    char* large = NULL;
    step("attr", p_SQLSetConnectAttr(dbc, SQL_ATTR_CONNECTION_TIMEOUT, (SQLPOINTER)2, 0), SQL_HANDLE_DBC, dbc);
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (in_queryTimeout)
        p_SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)(intptr_t)in_queryTimeout, 0);
    else
    {
        /* Without a query time-out only a send that cannot go out is the connection time-out's:
           the statement is larger than the socket buffers on both sides of the frozen proxy. */
        static const char prefix[] = "SELECT length('";
        const size_t length = 6u << 20;
        large = (char*)malloc(sizeof prefix + length + 2);
        memcpy(large, prefix, sizeof prefix - 1);
        memset(large + sizeof prefix - 1, 'x', length);
        strcpy(large + sizeof prefix - 1 + length, "')");
    }
    print_value(dbc, "before", "SELECT 1");
    if (large)
    {
        /* What the statement costs unfrozen (the driver's work on the text, the transfer), which
           the frozen run spends before its send blocks. */
        if (SQL_SUCCEEDED(timed_exec("baseline", stmt, large)))
            p_SQLFreeStmt(stmt, SQL_CLOSE);
    }
    control("freeze");
    timed_exec("execute", stmt, large ? large : "SELECT 1");
    if (large)
    {
        /* How long the send stood blocked, as the proxy saw it: the wait the time-out bounds,
           without the statement's own cost before it. */
        long long blocked = -1;
        if (!harness_proxy_value(control_port, "held-quiet", &blocked))
            failed = 1;
        printf("blocked_ms=%lld\n", blocked);
        fflush(stdout);
    }
    free(large);
    control("thaw");
    /* The connection is gone: it says so at once. */
    timed_exec("again", stmt, "SELECT 1");
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* A statement that runs longer than the connection time-out is the server's to finish: only a
 * query time-out ends it, and the connection serves on. */
static void scenario_longquery(SQLHDBC dbc)
{
    SQLHSTMT stmt;
    step("attr", p_SQLSetConnectAttr(dbc, SQL_ATTR_CONNECTION_TIMEOUT, (SQLPOINTER)2, 0), SQL_HANDLE_DBC, dbc);
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (SQL_SUCCEEDED(timed_exec("long", stmt, "SELECT pg_sleep(3)")))
        p_SQLFreeStmt(stmt, SQL_CLOSE);
    print_value(dbc, "after", "SELECT 6");
    p_SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)1, 0);
    timed_exec("timed", stmt, "SELECT pg_sleep(5)");
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    print_value(dbc, "again", "SELECT 7");
}

/* A peer that stalls for less than the connection time-out only slows the statement down. */
static void scenario_stall(SQLHDBC dbc)
{
    SQLHSTMT stmt;
    step("attr", p_SQLSetConnectAttr(dbc, SQL_ATTR_CONNECTION_TIMEOUT, (SQLPOINTER)3, 0), SQL_HANDLE_DBC, dbc);
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    control("stall 1500");
    timed_exec("execute", stmt, "SELECT 1");
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    print_value(dbc, "after", "SELECT 6");
}

static void scenario_endtran(SQLHDBC dbc)
{
    long long start;
    step("attr", p_SQLSetConnectAttr(dbc, SQL_ATTR_CONNECTION_TIMEOUT, (SQLPOINTER)2, 0), SQL_HANDLE_DBC, dbc);
    p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    print_value(dbc, "before", "SELECT 1");
    control("freeze");
    start = now_ms();
    step("endtran", p_SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, dbc);
    printf("endtran_ms=%lld\n", now_ms() - start);
    control("thaw");
}

struct SleepRun
{
    SQLHSTMT stmt;
    SQLRETURN rc;
};

static void* run_sleep(void* in_run)
{
    struct SleepRun* run = (struct SleepRun*)in_run;
    run->rc = p_SQLExecDirect(run->stmt, (SQLCHAR*)"SELECT pg_sleep(4)", SQL_NTS);
    return NULL;
}

static void scenario_cancelstream(SQLHDBC dbc)
{
    struct SleepRun run;
    pthread_t thread;
    long long start;
    SQLHENV watcherEnv;
    SQLHDBC watcher;
    SQLRETURN watching;
    char pid[32];
    if (!harness_read_value(dbc, "SELECT pg_backend_pid()", pid, sizeof pid))
    {
        failed = 1;
        return;
    }
    watching = open_connection("watcher", &watcherEnv, &watcher, -1);
    control("stream-cancel");
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &run.stmt);
    run.rc = 99;
    if (!SQL_SUCCEEDED(watching) || 0 != pthread_create(&thread, NULL, run_sleep, &run))
    {
        failed = 1;
        return;
    }
    /* The cancel comes once the server runs the sleep. */
    printf("sleeping=%d\n", harness_wait_for_backend(watcher, pid, "wait_event", "PgSleep"));
    close_connection(watcherEnv, watcher, watching);
    start = now_ms();
    step("cancel", p_SQLCancel(run.stmt), SQL_HANDLE_STMT, run.stmt);
    printf("cancel_ms=%lld\n", now_ms() - start);
    pthread_join(thread, NULL);
    p_SQLFreeHandle(SQL_HANDLE_STMT, run.stmt);
    control("forward");
    print_value(dbc, "after", "SELECT 9");
}

static void scenario_cut(SQLHDBC dbc)
{
    SQLHSTMT stmt;
    SQLRETURN rc;
    long rows = 0;
    long long start;
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    control("cut 3000");
    start = now_ms();
    rc = p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT repeat('x', 200) FROM generate_series(1, 2000)", SQL_NTS);
    if (SQL_SUCCEEDED(rc))
    {
        while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
            ++rows;
    }
    printf("rows=%ld\nfailed_ms=%lld\n", rows, now_ms() - start);
    step("fetch", rc, SQL_HANDLE_STMT, stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    control("forward");
}

static void scenario_terminate(SQLHDBC dbc)
{
    SQLHENV otherEnv;
    SQLHDBC other;
    SQLHSTMT stmt;
    char pid[32] = {0};
    char sql[128];
    SQLLEN indicator = 0;
    SQLRETURN rc;
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT pg_backend_pid()", SQL_NTS)) ||
        !SQL_SUCCEEDED(p_SQLFetch(stmt)) ||
        !SQL_SUCCEEDED(p_SQLGetData(stmt, 1, SQL_C_CHAR, pid, sizeof pid, &indicator)))
    {
        failed = 1;
        return;
    }
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    rc = open_connection("second", &otherEnv, &other, -1);
    snprintf(sql, sizeof sql, "SELECT pg_terminate_backend(%s, 5000)", pid);
    if (SQL_SUCCEEDED(rc))
        print_value(other, "terminated", sql);
    close_connection(otherEnv, other, rc);
    timed_exec("execute", stmt, "SELECT 1");
    timed_exec("again", stmt, "SELECT 1");
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

struct FetchRun
{
    SQLHSTMT stmt;
    SQLRETURN rc;
    long rows;
    volatile int started;
};

static void* run_fetches(void* in_run)
{
    struct FetchRun* run = (struct FetchRun*)in_run;
    while (SQL_SUCCEEDED(run->rc = p_SQLFetch(run->stmt)))
    {
        if (__atomic_add_fetch(&run->rows, 1, __ATOMIC_SEQ_CST) == 1000)
            run->started = 1;
    }
    run->started = 1;
    return NULL;
}

/* SQLCancel while nothing runs on a statement with an open cursor, then while another thread
 * fetches as fast as it can: each time a fetch ends with HY008, the rows do not run to their
 * end, and the statement serves the next query. */
static void scenario_fetchcancel(SQLHDBC dbc)
{
    struct FetchRun run;
    pthread_t thread;
    SQLHSTMT stmt;
    SQLRETURN rc;
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    timed_exec("execute", stmt, "SELECT generate_series(1, 1000)");
    step("first", p_SQLFetch(stmt), SQL_HANDLE_STMT, stmt);
    step("idlecancel", p_SQLCancel(stmt), SQL_HANDLE_STMT, stmt);
    step("afteridle", p_SQLFetch(stmt), SQL_HANDLE_STMT, stmt);
    step("stillcancelled", p_SQLFetch(stmt), SQL_HANDLE_STMT, stmt);
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    print_value(dbc, "between", "SELECT 4");

    run.stmt = stmt;
    run.rc = 99;
    run.rows = 0;
    run.started = 0;
    timed_exec("execute2", stmt, "SELECT generate_series(1, 300000)");
    if (0 != pthread_create(&thread, NULL, run_fetches, &run))
    {
        failed = 1;
        return;
    }
    while (!run.started)
        usleep(1000);
    /* The rows counted before the cancel and when it returned: the fetch it found running, or
     * else the next one, is the one that fails. */
    printf("rowsbefore=%ld\n", __atomic_load_n(&run.rows, __ATOMIC_SEQ_CST));
    rc = p_SQLCancel(stmt);
    printf("rowsatcancel=%ld\n", __atomic_load_n(&run.rows, __ATOMIC_SEQ_CST));
    pthread_join(thread, NULL);
    step("busycancel", rc, SQL_HANDLE_STMT, stmt);
    printf("rows=%ld\n", run.rows);
    step("loopend", run.rc, SQL_HANDLE_STMT, stmt);
    step("close", p_SQLFreeStmt(stmt, SQL_CLOSE), SQL_HANDLE_STMT, stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    print_value(dbc, "after", "SELECT 5");
}

static void scenario_serverstop(SQLHDBC dbc)
{
    SQLHSTMT stmt;
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    print_value(dbc, "before", "SELECT 1");
    control("pg-stop");
    timed_exec("execute", stmt, "SELECT 1");
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(int argc, char** argv)
{
    const char* scenario;
    SQLHENV env;
    SQLHDBC dbc;
    SQLRETURN rc;
    harness_program = "odbc_faults";
    if (argc < 4)
    {
        fprintf(
            stderr,
            "usage: odbc_faults DM_LIBRARY CONNECTION_STRING SCENARIO [CONTROL_PORT|SECONDS [CONNECTION_STRING]]\n");
        return 2;
    }
    if (0 != harness_open_library_with_installer(argv[1]))
        return 2;
    LOAD(SQLCancel);
    connection = argv[2];
    scenario = argv[3];
    control_port = argc > 4 ? atoi(argv[4]) : 0;
    setvbuf(stdout, NULL, _IOLBF, 0);

    if (0 == strcmp(scenario, "login") || 0 == strcmp(scenario, "tlsclose"))
    {
        /* A first connection keeps the driver loaded: the timed connect measures the connect
         * alone, not the driver manager loading the library. */
        SQLHENV warmEnv;
        SQLHDBC warm;
        SQLRETURN warmed = open_connection("warm", &warmEnv, &warm, -1);
        if (0 == strcmp(scenario, "login"))
        {
            connection = argc > 5 ? argv[5] : connection;
            rc = open_connection("connect", &env, &dbc, atol(argc > 4 ? argv[4] : "0"));
            close_connection(env, dbc, rc);
        }
        else
        {
            control("close-tls");
            rc = open_connection("connect", &env, &dbc, 5);
            close_connection(env, dbc, rc);
            control("forward");
            next_connection();
        }
        close_connection(warmEnv, warm, warmed);
        return failed;
    }
    rc = open_connection("connect", &env, &dbc, 0 == strcmp(scenario, "cancelstream") ? 2 : -1);
    if (!SQL_SUCCEEDED(rc))
        return 1;
    if (0 == strcmp(scenario, "querytimeout"))
        scenario_querytimeout(dbc);
    else if (0 == strcmp(scenario, "conntimeout"))
        scenario_conntimeout(dbc, 0);
    else if (0 == strcmp(scenario, "bothtimeouts"))
        scenario_conntimeout(dbc, 1);
    else if (0 == strcmp(scenario, "longquery"))
        scenario_longquery(dbc);
    else if (0 == strcmp(scenario, "endtran"))
        scenario_endtran(dbc);
    else if (0 == strcmp(scenario, "stall"))
        scenario_stall(dbc);
    else if (0 == strcmp(scenario, "cancelstream"))
        scenario_cancelstream(dbc);
    else if (0 == strcmp(scenario, "cut"))
        scenario_cut(dbc);
    else if (0 == strcmp(scenario, "terminate"))
        scenario_terminate(dbc);
    else if (0 == strcmp(scenario, "serverstop"))
        scenario_serverstop(dbc);
    else if (0 == strcmp(scenario, "fetchcancel"))
        scenario_fetchcancel(dbc);
    else
    {
        fprintf(stderr, "odbc_faults: no scenario %s\n", scenario);
        failed = 2;
    }
    close_connection(env, dbc, rc);
    if (0 != strcmp(scenario, "serverstop"))
        next_connection();
    printf("end\n");
    return failed;
}
