/*
 * What the driver reports when the world does not go as asked, through a driver manager against
 * the real server, for the integration tests. It loads the driver manager by file name, connects
 * with a connection string and runs one scenario:
 *
 *   odbc_outcomes DM_LIBRARY CONNECTION_STRING SCENARIO [ARGUMENT]
 *
 *   commit HOW|FAIL   autocommit off, a row inserted, a statement that fails (FAIL: dupkey or
 *                     divzero), then a commit through HOW (dbc, env: SQLEndTran on that handle;
 *                     transact, transactenv: SQLTransact on the connection or the environment);
 *                     then what the table holds and whether the next transaction commits
 *   deferred AC       rows whose own writes break a deferred unique constraint, read to the end
 *                     with autocommit AC (on or off; off commits with SQLEndTran afterwards)
 *   deferredclose     as deferred on, but the cursor closed after the first row
 *   rowarray N        a 3-row result fetched with SQL_ATTR_ROW_ARRAY_SIZE N (row-wise binding of
 *                     3 rows: no more are ever written), then the peak resident size
 *   rowarrayzero      SQL_ATTR_ROW_ARRAY_SIZE 0
 *   freewhilebusy     one thread runs a slow statement and fetches it, another frees the
 *                     statement meanwhile
 *   keyviolation      a primary key violated (its DETAIL names the value 424242)
 *   secrets LINES     each line "N|VALUE|SQL": SQL run with SQLExecDirect, VALUE bound as text to
 *                     its markers 1 to N ("secret<k>=<rc>" and the records, k from 1)
 *   badsetting ARG    a connect with ARG added to the connection string ("long": a value of
 *                     40,000 characters)
 *   bindbeyond        parameters bound at numbers 32767 and 32768
 *   lostsession       rows whose seventh ends the session (its own backend terminated)
 *
 * Output, one fact per line:
 *   connect=<SQLRETURN>
 *   <step>=<SQLRETURN>                  each call the test looks at
 *   diag=<SQLSTATE>|<native>|<message>  records after a call that did not succeed
 *   <key>=<value>                       the facts of each scenario
 *
 * Exit code 0 when the scenario ran (its refusals included), 1 when a step failed unexpectedly,
 * 2 on bad usage.
 */
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

#include "../odbc_harness.h"

DM_FUNCTION(SQLTransact);

static SQLHENV env = SQL_NULL_HENV;

/* Prints "<step>=<rc>" and the handle's records when the call did not succeed; an unexpected
 * failure marks the run failed. */
static SQLRETURN step_on(const char* name, SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, int mayFail)
{
    printf("%s=%d\n", name, (int)rc);
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA)
        harness_print_diags(type, handle);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA && !mayFail)
        harness_failed = 1;
    return rc;
}

static SQLRETURN step(const char* name, SQLRETURN rc, SQLHSTMT stmt, int mayFail)
{
    return step_on(name, rc, SQL_HANDLE_STMT, stmt, mayFail);
}

/* Runs a statement on a statement of its own; its result is read away. */
static SQLRETURN run(const char* name, const char* sql, int mayFail)
{
    SQLHSTMT stmt = harness_statement();
    SQLRETURN rc = step(name, p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), stmt, mayFail);
    if (SQL_SUCCEEDED(rc))
    {
        SQLRETURN fetched;
        while (SQL_SUCCEEDED(fetched = p_SQLFetch(stmt)))
        {
        }
        /* A statement without rows answers 24000 to a fetch; only a failing fetch counts. */
        if (fetched == SQL_ERROR)
        {
            SQLCHAR state[6] = "";
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            p_SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, NULL, 0, &length);
            if (0 != strcmp((char*)state, "24000"))
                rc = step(name, fetched, stmt, mayFail);
        }
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rc;
}

/* "<key>=<value>" of a one-value query, or "<key>=error". */
static void print_value(const char* key, const char* sql)
{
    SQLHSTMT stmt = harness_statement();
    char value[256] = "error";
    SQLLEN indicator = 0;
    if (SQL_SUCCEEDED(step("query", p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), stmt, 1)) &&
        SQL_SUCCEEDED(step("queryfetch", p_SQLFetch(stmt), stmt, 1)))
        p_SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &indicator);
    printf("%s=%s\n", key, value);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void set_autocommit(int on)
{
    step_on("autocommit",
            p_SQLSetConnectAttr(harness_dbc, SQL_ATTR_AUTOCOMMIT,
                                (SQLPOINTER)(uintptr_t)(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0),
            SQL_HANDLE_DBC, harness_dbc, 0);
}

/* A commit through one of the four roads; the records of the environment (if any) and of the
 * connection follow. */
static SQLRETURN commit_through(const char* name, const char* how)
{
    SQLRETURN rc;
    if (0 == strcmp(how, "env"))
        rc = p_SQLEndTran(SQL_HANDLE_ENV, env, SQL_COMMIT);
    else if (0 == strcmp(how, "transact"))
        rc = p_SQLTransact(SQL_NULL_HENV, harness_dbc, SQL_COMMIT);
    else if (0 == strcmp(how, "transactenv"))
        rc = p_SQLTransact(env, SQL_NULL_HDBC, SQL_COMMIT);
    else
        rc = p_SQLEndTran(SQL_HANDLE_DBC, harness_dbc, SQL_COMMIT);
    printf("%s=%d\n", name, (int)rc);
    if (rc != SQL_SUCCESS)
    {
        if (0 == strcmp(how, "env") || 0 == strcmp(how, "transactenv"))
            harness_print_diags(SQL_HANDLE_ENV, env);
        harness_print_diags(SQL_HANDLE_DBC, harness_dbc);
    }
    return rc;
}

/* ---------------------------------------------------------------------------------------------- */

static void scenario_commit(const char* argument)
{
    char how[32] = "";
    const char* bar = strchr(argument, '|');
    const char* failing;
    if (!bar || (size_t)(bar - argument) >= sizeof how)
    {
        harness_failed = 1;
        return;
    }
    memcpy(how, argument, (size_t)(bar - argument));
    failing = (0 == strcmp(bar + 1, "divzero")) ? "SELECT 1/0" : "INSERT INTO outcome_keys VALUES (1)";
    run("create", "CREATE TEMP TABLE outcome_keys (k int PRIMARY KEY)", 0);
    set_autocommit(0);
    run("insert", "INSERT INTO outcome_keys VALUES (1)", 0);
    run("failing", failing, 1);
    commit_through("commit", how);
    /* Nothing of the transaction was kept; the next statement begins a new one, which commits. */
    print_value("count", "SELECT count(*) FROM outcome_keys");
    run("insert2", "INSERT INTO outcome_keys VALUES (2)", 0);
    commit_through("commit2", how);
    set_autocommit(1);
    print_value("count2", "SELECT count(*) FROM outcome_keys");
}

/* A deferred unique constraint that each row's own insert breaks; checked only when the
 * transaction commits. */
static void make_deferred_writer(void)
{
    run("create", "CREATE TEMP TABLE outcome_deferred (k int UNIQUE DEFERRABLE INITIALLY DEFERRED)", 0);
    run("function",
        "CREATE FUNCTION pg_temp.outcome_put(g int) RETURNS int LANGUAGE sql AS "
        "'INSERT INTO outcome_deferred VALUES (1); SELECT g'",
        0);
}

static void scenario_deferred(const char* argument, int closeEarly)
{
    int autocommit = (0 != strcmp(argument, "off"));
    SQLHSTMT stmt;
    SQLRETURN rc;
    int rows = 0;
    make_deferred_writer();
    if (!autocommit)
        set_autocommit(0);
    stmt = harness_statement();
    rc = step("execute",
              p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT pg_temp.outcome_put(g) FROM generate_series(1, 5) AS g", SQL_NTS),
              stmt, 1);
    if (SQL_SUCCEEDED(rc))
    {
        while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
        {
            ++rows;
            if (closeEarly)
                break;
        }
        printf("rows=%d\n", rows);
        if (!closeEarly)
            step("lastfetch", rc, stmt, 1);
        step("close", p_SQLCloseCursor(stmt), stmt, 1);
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (!autocommit)
    {
        commit_through("commit", "dbc");
        set_autocommit(1);
    }
    print_value("count", "SELECT count(*) FROM outcome_deferred");
}

/* A key violation whose DETAIL names the key's value (424242): what the connection log keeps
 * of it is the test's to read. */
static void scenario_keyviolation(void)
{
    run("create", "CREATE TEMP TABLE outcome_logged (k int PRIMARY KEY)", 0);
    run("insert", "INSERT INTO outcome_logged VALUES (424242)", 0);
    run("violation", "INSERT INTO outcome_logged VALUES (424242)", 1);
}

/* Statements whose failures may quote a secret back: each line "N|VALUE|SQL". */
static void scenario_secrets(const char* lines)
{
    char* copy = strdup(lines);
    char* save = NULL;
    char* line;
    int k = 0;
    for (line = strtok_r(copy, "\n", &save); line != NULL; line = strtok_r(NULL, "\n", &save))
    {
        char* value = strchr(line, '|');
        char* sql = value ? strchr(value + 1, '|') : NULL;
        SQLHSTMT stmt;
        SQLLEN length = SQL_NTS;
        char name[32];
        int markers;
        int m;
        if (sql == NULL)
        {
            harness_failed = 1;
            continue;
        }
        *value++ = 0;
        *sql++ = 0;
        markers = atoi(line);
        stmt = harness_statement();
        for (m = 1; m <= markers; ++m)
            p_SQLBindParameter(stmt, (SQLUSMALLINT)m, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 100, 0, value, 0,
                               &length);
        snprintf(name, sizeof name, "secret%d", ++k);
        step(name, p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), stmt, 1);
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    free(copy);
}

/* Settings the driver refuses, as the connect reports them (the connection string is built
 * here: a 40,000-character value, or ARGUMENT added as it stands). */
static void scenario_badsetting(const char* in_base, const char* argument)
{
    SQLHENV badEnv = SQL_NULL_HENV;
    SQLHDBC badDbc = SQL_NULL_HDBC;
    size_t size = strlen(in_base) + strlen(argument) + 64 + 40000;
    char* text = malloc(size);
    SQLRETURN rc;
    if (0 == strcmp(argument, "long"))
    {
        size_t at = (size_t)snprintf(text, size, "%s;ApplicationName=", in_base);
        memset(text + at, 'x', 40000);
        text[at + 40000] = 0;
    }
    else
        snprintf(text, size, "%s;%s", in_base, argument);
    rc = harness_connect(text, SQL_OV_ODBC3, &badEnv, &badDbc, harness_print_diags);
    printf("badconnect=%d\n", (int)rc);
    harness_close(badEnv, badDbc, SQL_SUCCEEDED(rc));
    free(text);
}

/* A parameter bound at number 32768, past the most a statement takes. */
static void scenario_bindbeyond(void)
{
    SQLHSTMT stmt = harness_statement();
    SQLINTEGER value = 1;
    SQLLEN indicator = 0;
    step("bindlast",
         p_SQLBindParameter(stmt, 32767, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &indicator), stmt,
         1);
    step("bindbeyond",
         p_SQLBindParameter(stmt, 32768, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &indicator), stmt,
         1);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* The session ends itself (its own backend terminated) in the middle of the rows: the fetch
 * fails, and its records are what the test reads. */
static void scenario_lostsession(void)
{
    SQLHSTMT stmt = harness_statement();
    SQLRETURN rc;
    int rows = 0;
    rc = step("execute",
              p_SQLExecDirect(stmt,
                              (SQLCHAR*)"SELECT g, CASE WHEN g = 7 THEN pg_terminate_backend(pg_backend_pid()) END "
                                        "FROM generate_series(1, 40) AS g",
                              SQL_NTS),
              stmt, 1);
    while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
        ++rows;
    printf("rows=%d\n", rows);
    if (rc != SQL_NO_DATA)
        step("lastfetch", rc, stmt, 1);
    step("close", p_SQLCloseCursor(stmt), stmt, 1);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static long peak_resident_kb(void)
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

static void scenario_rowarray(const char* argument)
{
    struct
    {
        SQLINTEGER value;
        SQLLEN indicator;
    } rows[3];
    SQLULEN size = strtoul(argument, NULL, 10);
    SQLULEN fetched = 0;
    SQLHSTMT stmt = harness_statement();
    int i;
    memset(rows, 0, sizeof rows);
    printf("before_kb=%ld\n", peak_resident_kb());
    step("bindtype", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)sizeof rows[0], 0), stmt, 0);
    step("arraysize", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)size, 0), stmt, 0);
    step("fetchedptr", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), stmt, 0);
    step("bind", p_SQLBindCol(stmt, 1, SQL_C_SLONG, &rows[0].value, sizeof rows[0].value, &rows[0].indicator), stmt, 0);
    step("execute", p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT g FROM generate_series(1, 3) AS g ORDER BY g", SQL_NTS),
         stmt, 0);
    step("fetch", p_SQLFetch(stmt), stmt, 0);
    printf("fetched=%lu\n", (unsigned long)fetched);
    for (i = 0; i < 3; ++i)
        printf("row=%d\n", (int)rows[i].value);
    step("fetch2", p_SQLFetch(stmt), stmt, 0);
    printf("peak_kb=%ld\n", peak_resident_kb());
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void scenario_rowarrayzero(void)
{
    SQLHSTMT stmt = harness_statement();
    SQLRETURN rc;
    int fetches = 0;
    step("arraysize", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)0, 0), stmt, 1);
    /* The read loop of an application that did not look: it ends. */
    step("execute", p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT g FROM generate_series(1, 3) AS g", SQL_NTS), stmt, 0);
    while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)) && fetches < 10)
        ++fetches;
    printf("fetches=%d\n", fetches);
    step("lastfetch", rc, stmt, 1);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* ---- a statement freed while another thread uses it ---- */

static SQLHSTMT busy = SQL_NULL_HSTMT;
static pthread_mutex_t busyLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t busyStarted = PTHREAD_COND_INITIALIZER;
static int started = 0;
static SQLRETURN busyCodes[8];
static int busyCount = 0;

static double now_seconds(void)
{
    struct timespec at;
    clock_gettime(CLOCK_MONOTONIC, &at);
    return (double)at.tv_sec + (double)at.tv_nsec / 1e9;
}

static void* run_busy(void* unused)
{
    SQLRETURN rc;
    (void)unused;
    pthread_mutex_lock(&busyLock);
    started = 1;
    pthread_cond_signal(&busyStarted);
    pthread_mutex_unlock(&busyLock);
    /* The first row comes at once, the second after the sleep: in a streaming mode the wait is
     * inside a fetch, in memory inside the execution. The thread stops after the call that waited:
     * a call begun after the handle is freed is the application's fault, not this test's. */
    double began = now_seconds();
    rc = p_SQLExecDirect(busy, (SQLCHAR*)"SELECT 1 UNION ALL SELECT 2 FROM pg_sleep(0.8)", SQL_NTS);
    busyCodes[busyCount++] = rc;
    while (SQL_SUCCEEDED(rc) && busyCount < 8 && now_seconds() - began < 0.5)
    {
        began = now_seconds();
        rc = p_SQLFetch(busy);
        busyCodes[busyCount++] = rc;
    }
    return NULL;
}

static void scenario_freewhilebusy(const char* in_connection)
{
    pthread_t thread;
    SQLRETURN rc;
    double began;
    int i;
    SQLHENV watcherEnv = SQL_NULL_HENV;
    SQLHDBC watcher = SQL_NULL_HDBC;
    char pid[32];
    char sql[128];
    char value[64];
    int sleeping = 0;
    busy = harness_statement();
    if (!harness_read_value(harness_dbc, "SELECT pg_backend_pid()", pid, sizeof pid) ||
        !SQL_SUCCEEDED(harness_connect(in_connection, SQL_OV_ODBC3, &watcherEnv, &watcher, harness_print_diags)))
    {
        harness_failed = 1;
        return;
    }
    pthread_create(&thread, NULL, run_busy, NULL);
    pthread_mutex_lock(&busyLock);
    while (!started)
        pthread_cond_wait(&busyStarted, &busyLock);
    pthread_mutex_unlock(&busyLock);
    /* The free comes once the server runs the sleep (polled from a second session, 30 s at most). */
    snprintf(sql, sizeof sql, "SELECT wait_event FROM pg_stat_activity WHERE pid = %s", pid);
    for (i = 0; i < 3000 && !sleeping; ++i)
    {
        sleeping = harness_read_value(watcher, sql, value, sizeof value) && 0 == strcmp(value, "PgSleep");
        if (!sleeping)
            usleep(10000);
    }
    printf("sleeping=%d\n", sleeping);
    p_SQLDisconnect(watcher);
    p_SQLFreeHandle(SQL_HANDLE_DBC, watcher);
    p_SQLFreeHandle(SQL_HANDLE_ENV, watcherEnv);
    began = now_seconds();
    rc = p_SQLFreeHandle(SQL_HANDLE_STMT, busy);
    printf("free=%d\n", (int)rc);
    if (rc != SQL_SUCCESS)
        harness_print_diags(SQL_HANDLE_STMT, busy);
    printf("freewaited=%d\n", now_seconds() - began > 0.2 ? 1 : 0);
    pthread_join(thread, NULL);
    for (i = 0; i < busyCount; ++i)
        printf("busy=%d\n", (int)busyCodes[i]);
    /* The connection serves on. */
    print_value("after", "SELECT 42");
}

int main(int argc, char** argv)
{
    SQLRETURN rc;
    const char* scenario;
    const char* argument;

    harness_program = "odbc_outcomes";
    harness_diag_most = 20;
    if (argc < 4 || argc > 5)
    {
        fprintf(stderr, "usage: odbc_outcomes DM_LIBRARY CONNECTION_STRING SCENARIO [ARGUMENT]\n");
        return 2;
    }
    setvbuf(stdout, NULL, _IOLBF, 0);
    scenario = argv[3];
    argument = argc == 5 ? argv[4] : "";
    if (0 != harness_open_library(argv[1]))
        return 2;
    LOAD(SQLTransact);

    if (0 == strcmp(scenario, "badsetting"))
    {
        scenario_badsetting(argv[2], argument);
        return harness_failed;
    }
    rc = harness_connect(argv[2], SQL_OV_ODBC3, &env, &harness_dbc, harness_print_diags);
    if (!SQL_SUCCEEDED(rc))
        harness_failed = 1;
    else if (0 == strcmp(scenario, "commit"))
        scenario_commit(argument);
    else if (0 == strcmp(scenario, "deferred"))
        scenario_deferred(argument, 0);
    else if (0 == strcmp(scenario, "deferredclose"))
        scenario_deferred("on", 1);
    else if (0 == strcmp(scenario, "rowarray"))
        scenario_rowarray(argument);
    else if (0 == strcmp(scenario, "rowarrayzero"))
        scenario_rowarrayzero();
    else if (0 == strcmp(scenario, "keyviolation"))
        scenario_keyviolation();
    else if (0 == strcmp(scenario, "secrets"))
        scenario_secrets(argument);
    else if (0 == strcmp(scenario, "lostsession"))
        scenario_lostsession();
    else if (0 == strcmp(scenario, "bindbeyond"))
        scenario_bindbeyond();
    else if (0 == strcmp(scenario, "freewhilebusy"))
        scenario_freewhilebusy(argv[2]);
    else
    {
        fprintf(stderr, "odbc_outcomes: unknown scenario %s\n", scenario);
        harness_close(env, harness_dbc, 1);
        return 2;
    }
    return harness_finish(env, rc);
}
