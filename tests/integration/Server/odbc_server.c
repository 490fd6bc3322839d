/*
 * Statements against the real server through a driver manager, for the integration tests. It
 * loads the driver manager by file name (neither manager's headers are linked), connects with a
 * connection string and runs one scenario:
 *
 *   odbc_server DM_LIBRARY CONNECTION_STRING SCENARIO [ARGUMENT]
 *
 *   types VERSION      one column of each server type described with SQLDescribeCol (ODBC 2 or 3)
 *   results            several statements in one text, walked with SQLMoreResults
 *   cancel             a pg_sleep cancelled from another thread, then the connection used again
 *   preparedcancel     one prepared statement executed again and again: one execute cancelled from
 *                      another thread, a cancel while nothing runs, one execute ended by the query
 *                      time-out; each execute after them runs whole
 *   catalogcancel CS   SQLTables and SQLColumns waiting for a lock that a second session (connection
 *                      string CS) holds, ended by SQLCancel from another thread and by the query
 *                      time-out; then the lock goes and the statement serves on
 *   typelists          SQLTables for pg_class with table-type lists of one item, of 7,500 items and
 *                      of more than 32,767 bytes, then the connection used again
 *   divzero            a division by zero at row 150 of a 300-row fetch
 *   workers K          a wide result read with K bound columns (0: every column with SQLGetData)
 *   canary SCS         injection canaries with standard_conforming_strings SCS (on or off)
 *   array SCS          25,000 sets of 3 parameters into one INSERT, then read back and compared
 *   dupkey             an array whose third set repeats a key
 *   returning          an array INSERT ... RETURNING, then re-execution with new values
 *   dataexec           values sent with SQLPutData in pieces
 *   procedure NAME     a procedure NAME with an INOUT parameter called with {call}
 *   scroll             rowsets with truncated and unconvertible cells through SQLFetchScroll
 *
 * Output, one fact per line:
 *   connect=<SQLRETURN>
 *   <step>=<SQLRETURN>                          each call the test looks at
 *   diag=<SQLSTATE>|<native>|<row>|<column>|<message>  records after a call that did not succeed
 *   <key>=<value>                               the facts of each scenario
 *
 * Exit code 0 when the scenario ran (its refusals included), 1 when a step failed unexpectedly,
 * 2 on bad usage.
 */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE /* pthread_timedjoin_np */
#endif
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

/* Runs one named ODBC scenario against a live PostgreSQL server and prints what every step
   returned as lines a test can compare. main resolves the entry points, connects harness_dbc and
   then picks the scenario, so the p_ function pointers must be loaded before anything else here
   runs. Scenarios report through step, print_rows and print_diags, and harness_failed gathers
   unexpected failures until harness_finish ends the run. The cancelling scenarios block one call
   on a worker thread while a second session watches the server process, and they read the worker's
   result after joining it. Tables are created as temporary ones, so they vanish with the session. */
DM_FUNCTION(SQLGetDiagField);
DM_FUNCTION(SQLFetchScroll);
DM_FUNCTION(SQLMoreResults);
DM_FUNCTION(SQLCancel);
DM_FUNCTION(SQLSetCursorName);
DM_FUNCTION(SQLTables);
DM_FUNCTION(SQLColumns);

/* Kept from the command line by main so that cancel_in_sleep can open its watcher session with the
   same settings as the main connection. */
static const char* connection = "";

/* Reads diagnostic records one by one until the call stops succeeding. It takes any handle type
   because it also serves harness_connect as the callback for connection failures, where no
   statement exists yet. */
static void print_diags(SQLSMALLINT type, SQLHANDLE handle)
{
    SQLSMALLINT i;
    /* Diagnostic records count from 1. The bound ends the loop after 49 records even if the list
       never reports its end. */
    for (i = 1; i < 50; ++i)
    {
        SQLCHAR state[6];
        SQLCHAR message[1024];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        /* ODBC itself uses -1 and -2 for rows and columns that do not apply or are unknown, so a
           printed -9 means that the field was never filled in. */
        SQLLEN row = -9;
        SQLINTEGER column = -9;
        if (!SQL_SUCCEEDED(p_SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length)))
            break;
        /* Row and column numbers belong to statement records only; for an environment or a
           connection both keep -9. */
        if (type == SQL_HANDLE_STMT)
        {
            p_SQLGetDiagField(type, handle, i, SQL_DIAG_ROW_NUMBER, &row, 0, NULL);
            p_SQLGetDiagField(type, handle, i, SQL_DIAG_COLUMN_NUMBER, &column, 0, NULL);
        }
        printf("diag=%s|%d|%ld|%d|%s\n", (char*)state, (int)native, (long)row, (int)column, (char*)message);
    }
}

/* Prints "<step>=<rc>" and the statement's records when the call did not succeed; an unexpected
 * failure marks the run failed. */
static SQLRETURN step(const char* name, SQLRETURN rc, SQLHSTMT stmt, int mayFail)
{
    /* The return code is printed before the records, so each diag line in the output belongs to
       the nearest step line above it. */
    printf("%s=%d\n", name, (int)rc);
    /* SQL_SUCCESS_WITH_INFO passes this test too, so warnings are printed although they do not
       fail the run. */
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA && rc != SQL_NEED_DATA)
        print_diags(SQL_HANDLE_STMT, stmt);
    /* mayFail changes only the exit status and never the output. SQL_NO_DATA and SQL_NEED_DATA are
       ordinary answers, so they do not count as failures even where mayFail is 0. */
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA && rc != SQL_NEED_DATA && !mayFail)
        harness_failed = 1;
    return rc;
}

/* For statements that have to work: a failure prints its records and marks the run failed, but the
   caller carries on unless it checks the returned code. */
static SQLRETURN exec(const char* name, SQLHSTMT stmt, const char* sql)
{
    return step(name, p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), stmt, 0);
}

/* Every row of the open result as "<key>=v1|v2|...", read as text with SQLGetData. */
static void print_rows(SQLHSTMT stmt, const char* key)
{
    SQLSMALLINT columns = 0;
    SQLRETURN rc;
    p_SQLNumResultCols(stmt, &columns);
    /* The last return code outlives the loop, because it alone tells the normal end, SQL_NO_DATA,
       from a fetch that broke off. */
    while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
    {
        SQLSMALLINT c;
        printf("%s=", key);
        for (c = 1; c <= columns; ++c)
        {
            /* A longer text prints only its first 4,095 bytes, since SQLGetData reports truncation
               as success with information. */
            char value[4096];
            SQLLEN indicator = 0;
            /* An empty text to begin with, so that a failed SQLGetData does not print
               uninitialised memory. */
            value[0] = 0;
            if (!SQL_SUCCEEDED(p_SQLGetData(stmt, (SQLUSMALLINT)c, SQL_C_CHAR, value, sizeof value, &indicator)))
                harness_failed = 1;
            printf("%s%s", c > 1 ? "|" : "", indicator == SQL_NULL_DATA ? "NULL" : value);
        }
        printf("\n");
    }
    if (rc != SQL_NO_DATA)
        step("fetcherror", rc, stmt, 0);
}

/* The single value of a one-row query, as text. */
static void print_value(const char* key, const char* sql)
{
    /* Uses a statement of its own, so it can look at the database without disturbing the state of
       the caller's handle. A failing query prints its records in place of a value and does not
       fail the run. Several rows or columns work as well, each row on its own line. */
    SQLHSTMT stmt = harness_statement();
    if (SQL_SUCCEEDED(step("query", p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), stmt, 1)))
        print_rows(stmt, key);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* ---------------------------------------------------------------------------------------------- */

static void scenario_types(void)
{
    /* Each alias spells out the type and its modifier, so that an output line explains itself:
       numeric_10_2 is numeric(10,2), while numeric has no precision at all. The same holds for the
       varchar variants with and without a length. */
    static const char* const sql =
        "SELECT true AS bool, '\\x01'::bytea AS bytea, 1::int8 AS int8, 1::int2 AS int2, 1::int4 AS int4, "
        "'t'::text AS text, 1::oid AS oid, 1.5::float4 AS float4, 1.5::float8 AS float8, 1::money AS money, "
        "DATE '2024-01-02' AS date, TIME '01:02:03' AS time, TIMESTAMP '2024-01-02 03:04:05' AS timestamp, "
        "TIMESTAMPTZ '2024-01-02 03:04:05+00' AS timestamptz, TIMETZ '01:02:03+00' AS timetz, "
        "1.5::numeric(10,2) AS numeric_10_2, 1.5::numeric AS numeric, "
        "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid AS uuid, 'ab'::char(5) AS bpchar_5, "
        "'ab'::varchar(20) AS varchar_20, 'ab'::varchar AS varchar, 'ab'::varchar(300) AS varchar_300, "
        "'{}'::json AS json, 'x'::name AS name, INTERVAL '1 day' AS interval, point(1,2) AS point";
    SQLHSTMT stmt = harness_statement();
    SQLSMALLINT columns = 0, c;
    exec("execute", stmt, sql);
    step("numresultcols", p_SQLNumResultCols(stmt, &columns), stmt, 0);
    for (c = 1; c <= columns; ++c)
    {
        SQLCHAR name[64];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        step("describe",
             p_SQLDescribeCol(stmt, (SQLUSMALLINT)c, name, sizeof name, &nameLength, &type, &size, &digits, &nullable),
             stmt, 0);
        /* The codes of date and time columns depend on the ODBC version that main asked for: a
           date is 91 (SQL_TYPE_DATE) under ODBC 3 and 9 (SQL_DATE) under ODBC 2. */
        printf("col=%s|%d|%lu|%d\n", (char*)name, (int)type, (unsigned long)size, (int)digits);
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Each result of the statement in turn: its rows or its row count. */
static void walk_results(SQLHSTMT stmt)
{
    /* The first result is already open when this is called, so the loop handles a result first and
       asks for the next one afterwards. The caller must have executed the statement just before. */
    SQLRETURN rc;
    do
    {
        SQLSMALLINT columns = 0;
        p_SQLNumResultCols(stmt, &columns);
        /* A result without columns comes from a statement such as INSERT or UPDATE and has only a
           row count; fetching from it would be an error. */
        if (columns > 0)
            print_rows(stmt, "row");
        else
        {
            /* ODBC answers -1 when a count is not available, so -2 shows that SQLRowCount wrote
               nothing. */
            SQLLEN rows = -2;
            p_SQLRowCount(stmt, &rows);
            printf("rowcount=%ld\n", (long)rows);
        }
        /* Also drops whatever is left of the current result, so no SQL_CLOSE is needed between
           results. A failure ends the walk and prints its records but does not mark the run
           failed. */
        rc = p_SQLMoreResults(stmt);
        printf("more=%d\n", (int)rc);
        if (rc != SQL_SUCCESS && rc != SQL_NO_DATA)
            print_diags(SQL_HANDLE_STMT, stmt);
    } while (SQL_SUCCEEDED(rc));
}

static void scenario_results(void)
{
    SQLHSTMT stmt = harness_statement();
    exec("create", stmt, "CREATE TEMP TABLE kadro_results (id integer)");
    /* Five results in order: 5 rows inserted, the row 1|x, 3 rows updated, the ids 1, 2, 13, 14
       and 15, and 5 rows deleted. The update touches 3, 4 and 5 because only they are greater than
       2. */
    step("execute",
         p_SQLExecDirect(stmt,
                         (SQLCHAR*)"INSERT INTO kadro_results SELECT generate_series(1, 5); SELECT 1 AS a, 'x' AS b; "
                                   "UPDATE kadro_results SET id = id + 10 WHERE id > 2; "
                                   "SELECT id FROM kadro_results ORDER BY id; DELETE FROM kadro_results",
                         SQL_NTS),
         stmt, 0);
    walk_results(stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Shared between the scenario and its worker thread without a lock: stmt is set before the thread
   starts, and rc is read only after the thread was joined. */
struct CancelRun
{
    SQLHSTMT stmt;
    SQLRETURN rc;
};

/* Prints nothing itself; the scenario reports rc after the join, which keeps the output order
   fixed. The 30 seconds also bound the run if the cancel has no effect. */
static void* run_sleep(void* in_run)
{
    struct CancelRun* run = (struct CancelRun*)in_run;
    run->rc = p_SQLExecDirect(run->stmt, (SQLCHAR*)"SELECT pg_sleep(30)", SQL_NTS);
    return NULL;
}

/* Runs in_work on a thread of its own and cancels in_stmt once the server sleeps in it, as a
   second connection watching this one's server process sees; returns once the thread ended. */
static int cancel_in_sleep(SQLHSTMT in_stmt, void* (*in_work)(void*), void* in_run)
{
    pthread_t thread;
    SQLHENV watcherEnv = SQL_NULL_HENV;
    SQLHDBC watcher = SQL_NULL_HDBC;
    char pid[32];
    /* The process id has to be read before the worker starts, because afterwards the main
       connection is busy with the sleeping statement. in_stmt must belong to that same connection,
       or the watcher would look at the wrong server process. A return of 0 means that no worker
       was started. */
    if (!harness_read_value(harness_dbc, "SELECT pg_backend_pid()", pid, sizeof pid) ||
        !SQL_SUCCEEDED(harness_connect(connection, SQL_OV_ODBC3, &watcherEnv, &watcher, print_diags)))
        return 0;
    if (0 != pthread_create(&thread, NULL, in_work, in_run))
        return 0;
    /* A cancel sent before the statement reaches the server would test something else, so the
       watcher first waits until the server process reports that it sleeps. */
    printf("sleeping=%d\n", harness_wait_for_backend(watcher, pid, "wait_event", "PgSleep"));
    /* Called on the very handle the worker is still blocked in, which ODBC allows for SQLCancel. */
    step("cancel", p_SQLCancel(in_stmt), in_stmt, 0);
    /* The worker writes into in_run, which lives on the caller's stack, so it has to end before
       this function returns. */
    pthread_join(thread, NULL);
    p_SQLDisconnect(watcher);
    p_SQLFreeHandle(SQL_HANDLE_DBC, watcher);
    p_SQLFreeHandle(SQL_HANDLE_ENV, watcherEnv);
    return 1;
}

static void scenario_cancel(void)
{
    struct CancelRun run;
    run.stmt = harness_statement();
    /* None of the ODBC return codes used here is 99, so a printed 99 means that the worker never
       stored a result. */
    run.rc = 99;
    /* The cancel comes once the server runs the sleep. */
    if (!cancel_in_sleep(run.stmt, run_sleep, &run))
    {
        harness_failed = 1;
        return;
    }
    /* Failing is the expected outcome of a cancelled execution, so it is printed with its records
       and tolerated. */
    step("execute", run.rc, run.stmt, 1);
    /* Needed if the sleep ran to its end after all: an open cursor would make the next execution
       on this handle fail. */
    p_SQLFreeStmt(run.stmt, SQL_CLOSE);
    /* The same statement and the connection serve the next query. */
    exec("again", run.stmt, "SELECT 42");
    print_rows(run.stmt, "row");
    p_SQLFreeHandle(SQL_HANDLE_STMT, run.stmt);
    /* A new statement handle shows that the connection itself still works, apart from the handle
       that was cancelled. */
    print_value("other", "SELECT 43");
}

/* One prepared statement, its values bound once: SELECT <value> after sleeping <sleep> seconds. */
struct PreparedRun
{
    SQLHSTMT stmt;
    /* These buffers are bound by address, so the structure must not move while the statement is in
       use. A new execution gets its values by overwriting the texts in place, without binding
       again. */
    char value[16];
    char sleep[16];
    /* Both lengths hold SQL_NTS, so the text is measured at each execution and can change from "0"
       to "0.5" without touching them. */
    SQLLEN valueLength;
    SQLLEN sleepLength;
    SQLRETURN rc;
};

/* SQLExecute reads the bound buffers on this thread, so the scenario must leave value and sleep
   alone until it has joined the worker. */
static void* run_prepared(void* in_run)
{
    struct PreparedRun* run = (struct PreparedRun*)in_run;
    run->rc = p_SQLExecute(run->stmt);
    return NULL;
}

/* The prepared statement once more with new values: its row printed as "<name>row", or its error. */
static void run_prepared_again(struct PreparedRun* io_run, const char* in_name, const char* in_value,
                               const char* in_sleep)
{
    char key[32];
    /* Writes into the bound buffers, so the following SQLExecute picks the new values up. Texts
       are cut at 15 characters to fit. */
    snprintf(io_run->value, sizeof io_run->value, "%s", in_value);
    snprintf(io_run->sleep, sizeof io_run->sleep, "%s", in_sleep);
    snprintf(key, sizeof key, "%srow", in_name);
    if (SQL_SUCCEEDED(step(in_name, p_SQLExecute(io_run->stmt), io_run->stmt, 1)))
        print_rows(io_run->stmt, key);
    /* Runs after a failure too, so that the handle is ready for the next execution. SQL_CLOSE
       keeps both the prepared statement and its bindings. */
    p_SQLFreeStmt(io_run->stmt, SQL_CLOSE);
}

static void scenario_preparedcancel(void)
{
    struct PreparedRun run;
    memset(&run, 0, sizeof run);
    run.stmt = harness_statement();
    run.valueLength = SQL_NTS;
    run.sleepLength = SQL_NTS;
    /* With pg_sleep in the FROM clause the query waits first and then yields exactly one row
       holding the value. The casts give the server definite types for parameters that are bound as
       text. */
    step("prepare", p_SQLPrepare(run.stmt, (SQLCHAR*)"SELECT ?::int + 0 FROM pg_sleep(?::float8)", SQL_NTS), run.stmt,
         0);
    step("bind1",
         p_SQLBindParameter(run.stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, run.value, sizeof run.value,
                            &run.valueLength),
         run.stmt, 0);
    step("bind2",
         p_SQLBindParameter(run.stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, run.sleep, sizeof run.sleep,
                            &run.sleepLength),
         run.stmt, 0);
    /* A plain run before any cancel, as the base line: it prints first=0 and then firstrow=1 when
       all is well. */
    run_prepared_again(&run, "first", "1", "0");

    /* The second execute is cancelled from another thread while the server sleeps in it. */
    snprintf(run.value, sizeof run.value, "2");
    /* Long enough for the watcher to find the server asleep before the statement could end by
       itself. */
    snprintf(run.sleep, sizeof run.sleep, "30");
    run.rc = 99;
    if (!cancel_in_sleep(run.stmt, run_prepared, &run))
    {
        harness_failed = 1;
        return;
    }
    step("cancelled", run.rc, run.stmt, 1);
    p_SQLFreeStmt(run.stmt, SQL_CLOSE);
    run_prepared_again(&run, "afterCancel", "3", "0");

    /* A cancel while nothing runs reaches no later execute. */
    step("idleCancel", p_SQLCancel(run.stmt), run.stmt, 0);
    run_prepared_again(&run, "afterIdleCancel", "4", "0");

    /* The query time-out ends one execute; the next ones run whole under the same time-out. */
    step("timeout", p_SQLSetStmtAttr(run.stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)1, 0), run.stmt, 0);
    /* A sleep of 30 seconds against a limit of one second: the step is expected to fail, and then
       no timedOutrow line appears. */
    run_prepared_again(&run, "timedOut", "5", "30");
    run_prepared_again(&run, "afterTimeout", "6", "0");
    /* Half a second stays under the limit of one second, so row 7 should arrive. A timer left over
       from an earlier execution could fire in this span and would show here. */
    run_prepared_again(&run, "withinTimeout", "7", "0.5");
    p_SQLFreeHandle(SQL_HANDLE_STMT, run.stmt);
}

/* Works like CancelRun, with one more input that picks the catalog call; rc again belongs to the
   worker until the join. */
struct CatalogRun
{
    SQLHSTMT stmt;
    int columns; /* SQLColumns, else SQLTables */
    SQLRETURN rc;
};

static void* run_catalog(void* in_run)
{
    struct CatalogRun* run = (struct CatalogRun*)in_run;
    /* Without a schema both read the warehouse's table views, whose external part is locked. */
    if (run->columns)
        run->rc = p_SQLColumns(run->stmt, NULL, 0, NULL, 0, (SQLCHAR*)"kadro_catalog_wait", SQL_NTS, NULL, 0);
    else
        run->rc = p_SQLTables(run->stmt, NULL, 0, NULL, 0, (SQLCHAR*)"%", SQL_NTS, NULL, 0);
    return NULL;
}

static void scenario_catalogcancel(const char* in_locker)
{
    /* Indexed by the columns flag, so 0 names the SQLTables rounds and 1 the SQLColumns rounds in
       the output keys. */
    static const char* const names[] = {"tables", "columns"};
    SQLHDBC locker = SQL_NULL_HDBC;
    SQLHENV lockerEnv = SQL_NULL_HENV;
    SQLHSTMT stmt = harness_statement();
    char pid[32];
    char key[64];
    int round;
    /* The second session does two jobs: it holds the lock and it watches the main connection's
       server process, whose id must be read while that connection is idle. */
    if (!harness_read_value(harness_dbc, "SELECT pg_backend_pid()", pid, sizeof pid) ||
        !SQL_SUCCEEDED(harness_connect(in_locker, SQL_OV_ODBC3, &lockerEnv, &locker, print_diags)))
    {
        harness_failed = 1;
        return;
    }
    /* PostgreSQL keeps a table lock until its transaction ends. With autocommit on there would be
       no open transaction to hold it through the rounds. */
    p_SQLSetConnectAttr(locker, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    {
        SQLHSTMT lock = SQL_NULL_HSTMT;
        p_SQLAllocHandle(SQL_HANDLE_STMT, locker, &lock);
        /* ACCESS EXCLUSIVE conflicts with every other lock mode, including the one a plain SELECT
           takes, so even reading the table has to wait. */
        step("lock",
             p_SQLExecDirect(lock, (SQLCHAR*)"LOCK TABLE pg_catalog.standin_external_columns IN ACCESS EXCLUSIVE MODE",
                             SQL_NTS),
             lock, 0);
        /* Freeing the statement does not release the lock, which belongs to the open transaction. */
        p_SQLFreeHandle(SQL_HANDLE_STMT, lock);
    }
    /* Rounds 0 and 1: SQLCancel; rounds 2 and 3: a query time-out of one second. */
    for (round = 0; round < 4 && !harness_failed; ++round)
    {
        struct CatalogRun run;
        pthread_t thread;
        struct timespec until;
        const int timeout = round >= 2;
        run.stmt = stmt;
        /* Even rounds call SQLTables and odd ones SQLColumns. Round 3, for example, has timeout 1
           and columns 1, so it prints waiting_columns and then timeout_columns. */
        run.columns = round % 2;
        run.rc = 99;
        /* Set anew in each round. Zero means no limit, so in the first two rounds nothing but
           SQLCancel or the release of the lock can end the call. */
        p_SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)(SQLULEN)(timeout ? 1 : 0), 0);
        if (0 != pthread_create(&thread, NULL, run_catalog, &run))
        {
            harness_failed = 1;
            break;
        }
        snprintf(key, sizeof key, "waiting_%s", names[run.columns]);
        printf("%s=%d\n", key, harness_wait_for_backend(locker, pid, "wait_event_type", "Lock"));
        if (!timeout)
        {
            snprintf(key, sizeof key, "cancel_%s", names[run.columns]);
            step(key, p_SQLCancel(stmt), stmt, 0);
        }
        /* The call must end on its own; if it does not, the lock goes so that the run ends. */
        clock_gettime(CLOCK_REALTIME, &until);
        /* pthread_timedjoin_np takes an absolute time on the realtime clock and not a duration,
           hence the current time plus 20 seconds. */
        until.tv_sec += 20;
        if (0 != pthread_timedjoin_np(thread, NULL, &until))
        {
            printf("stuck=%s\n", names[run.columns]);
            /* Rolling back releases the lock, which lets the blocked call finish; otherwise the
               plain join below could wait forever. Setting harness_failed then also stops the
               remaining rounds. */
            p_SQLEndTran(SQL_HANDLE_DBC, locker, SQL_ROLLBACK);
            pthread_join(thread, NULL);
            harness_failed = 1;
        }
        snprintf(key, sizeof key, "%s_%s", timeout ? "timeout" : "cancelled", names[run.columns]);
        /* rc can be read here because the thread was joined on either path above. An error is the
           expected result of these rounds. */
        step(key, run.rc, stmt, 1);
        p_SQLFreeStmt(stmt, SQL_CLOSE);
    }
    /* Without this the final SQLTables would still run under the one-second limit of the last
       round. */
    p_SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)0, 0);
    /* Ends the transaction and with it the lock, which the SQLTables call further down needs in
       order to finish. After a stuck round the transaction is already gone, and rolling back again
       changes nothing. */
    step("unlock", p_SQLEndTran(SQL_HANDLE_DBC, locker, SQL_ROLLBACK), stmt, 0);
    p_SQLDisconnect(locker);
    p_SQLFreeHandle(SQL_HANDLE_DBC, locker);
    p_SQLFreeHandle(SQL_HANDLE_ENV, lockerEnv);
    /* The statement and the connection serve on. */
    if (SQL_SUCCEEDED(step("tables", p_SQLTables(stmt, NULL, 0, NULL, 0, (SQLCHAR*)"%", SQL_NTS, NULL, 0), stmt, 0)))
    {
        SQLRETURN rc;
        /* The rows themselves do not matter, only that the fetch reaches SQL_NO_DATA, printed as
           tablesend=100. */
        while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
        {
        }
        step("tablesend", rc, stmt, 0);
    }
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    exec("again", stmt, "SELECT 42");
    print_rows(stmt, "row");
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* A list of in_count table types ("SYSTEM TABLE,VIEW,TABLE,VIEW,...") in a new buffer. */
static char* type_list(int in_count)
{
    /* 13 bytes per item cover the longest one, the 12 characters of "SYSTEM TABLE", and a comma;
       the extra byte is for the terminator. A longer item would need a larger factor. */
    char* list = (char*)malloc((size_t)in_count * 13 + 1);
    char* at = list;
    int i;
    for (i = 0; i < in_count; ++i)
    {
        /* The first item is the one that matches pg_class; after it odd positions give VIEW and
           even ones TABLE. Four items make "SYSTEM TABLE,VIEW,TABLE,VIEW". */
        const char* item = (0 == i) ? "SYSTEM TABLE" : ((i % 2) ? "VIEW" : "TABLE");
        if (i > 0)
            *at++ = ',';
        /* Copies the characters without a terminator, since the next item follows directly; the
           end of the list is marked once, after the loop. */
        memcpy(at, item, strlen(item));
        at += strlen(item);
    }
    *at = 0;
    /* The caller owns the buffer and has to free it. */
    return list;
}

/* SQLTables for pg_catalog's pg_class (a system table: EnableTableTypes on) with the list: "<key>=<rc>"
 * and, when it ran, "<key>rows=<rows>". */
static void tables_with_types(SQLHSTMT stmt, const char* in_key, const char* in_types)
{
    /* A refusal of the list is an accepted outcome: it is printed with its records, and the row
       count line is then missing. */
    SQLRETURN rc = step(in_key,
                        p_SQLTables(stmt, NULL, 0, (SQLCHAR*)"pg_catalog", SQL_NTS, (SQLCHAR*)"pg_class", SQL_NTS,
                                    (SQLCHAR*)in_types, SQL_NTS),
                        stmt, 1);
    if (SQL_SUCCEEDED(rc))
    {
        long rows = 0;
        while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
            ++rows;
        printf("%srows=%ld\n", in_key, rows);
        step("fetchend", rc, stmt, 1);
    }
    p_SQLFreeStmt(stmt, SQL_CLOSE);
}

static void scenario_typelists(void)
{
    SQLHSTMT stmt = harness_statement();
    /* 7,500 items: as many parameters, whose description is longer than most server messages. */
    char* many = type_list(7500);
    /* 6,000 items, more bytes than a 16-bit length counts. */
    char* longList = type_list(6000);
    tables_with_types(stmt, "one", "SYSTEM TABLE");
    tables_with_types(stmt, "many", many);
    /* Comes to 33006: 12 for the first item, 3,000 times 4 for VIEW, 2,999 times 5 for TABLE and
       5,999 commas. That is just above 32,767, so a smaller item count could lose the point of the
       test. */
    printf("longbytes=%d\n", (int)strlen(longList));
    tables_with_types(stmt, "long", longList);
    free(many);
    free(longList);
    exec("again", stmt, "SELECT 42");
    print_rows(stmt, "row");
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void scenario_divzero(void)
{
    SQLHSTMT stmt = harness_statement();
    SQLINTEGER id = 0, value = 0;
    SQLLEN idIndicator = 0, valueIndicator = 0;
    SQLRETURN rc;
    long rows = 0;
    /* The divisor 150 - g becomes zero at g = 150. Whether the error shows in the execution or in
       a later fetch depends on how far the driver has read ahead, so both steps are allowed to
       fail. */
    rc = step("execute",
              p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT g, 1000 / (150 - g) FROM generate_series(1, 300) AS g", SQL_NTS),
              stmt, 1);
    if (SQL_SUCCEEDED(rc))
    {
        p_SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &idIndicator);
        p_SQLBindCol(stmt, 2, SQL_C_SLONG, &value, 0, &valueIndicator);
        while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
            ++rows;
        /* When every row before the failing one is delivered, rows and lastid are both 149. If
           they differ, rows were lost or repeated. */
        printf("rows=%ld\n", rows);
        printf("lastid=%d\n", (int)id);
        step("fetchend", rc, stmt, 1);
    }
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    /* SQL_CLOSE leaves column bindings in place. Without the unbind, the next one-column query
       would still have columns 1 and 2 bound to the local variables here. */
    p_SQLFreeStmt(stmt, SQL_UNBIND);
    exec("again", stmt, "SELECT 44");
    print_rows(stmt, "row");
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* FNV-1a over the texts of one column, NULL marked apart from every text. */
static uint64_t fnv(uint64_t hash, const char* text, SQLLEN indicator)
{
    /* Unsigned, so that bytes above 0x7F enter the hash as 128 to 255 and not as sign-extended
       negative values. */
    const unsigned char* p;
    if (indicator == SQL_NULL_DATA)
        return (hash ^ 0xFFu) * 1099511628211ull;
    for (p = (const unsigned char*)text; *p; ++p)
        hash = (hash ^ *p) * 1099511628211ull;
    /* The closing mark separates neighbouring values: without it the rows "ab", "c" and "a", "bc"
       would give the same hash. An empty text still changes the hash, and differently from NULL. */
    return (hash ^ 0x1Eu) * 1099511628211ull;
}

static void scenario_workers(int bound)
{
    enum
    {
        COLUMNS = 8,
        ROWSET = 250,
        WIDTH = 48
    };
    /* The columns cover different server types, with a NULL in column 6 in every seventh row.
       ORDER BY matters because the hashes depend on the order of the rows. */
    static const char* const sql =
        "SELECT g, g::int8 * 1000003, (g * 1.25)::numeric(12,2), 'text ' || g, DATE '2000-01-01' + g, "
        "CASE WHEN g % 7 = 0 THEN NULL ELSE g * 0.5::float8 END, g % 2 = 0, "
        "TIMESTAMP '2020-02-29 12:00:00' + g * INTERVAL '1 minute' FROM generate_series(1, 3000) AS g ORDER BY g";
    uint64_t hashes[COLUMNS];
    SQLHSTMT stmt = harness_statement();
    SQLRETURN rc;
    long rows = 0;
    int c;
    for (c = 0; c < COLUMNS; ++c)
        hashes[c] = 1469598103934665603ull;
    /* Reads all 8 columns row by row, giving hashes against which the runs with bound columns can
       be compared. */
    if (bound == 0)
    {
        exec("execute", stmt, sql);
        while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
        {
            for (c = 0; c < COLUMNS; ++c)
            {
                char value[WIDTH];
                SQLLEN indicator = 0;
                p_SQLGetData(stmt, (SQLUSMALLINT)(c + 1), SQL_C_CHAR, value, sizeof value, &indicator);
                hashes[c] = fnv(hashes[c], value, indicator);
            }
            ++rows;
        }
    }
    else
    {
        /* Static because the texts alone take 8 * 250 * 48 = 96,000 bytes. The first dimension is
           the column, so values[c] is one contiguous block of 250 cells, as column-wise binding
           needs. */
        static char values[COLUMNS][ROWSET][WIDTH];
        static SQLLEN indicators[COLUMNS][ROWSET];
        SQLULEN fetched = 0;
        /* Set before execution. With 250 rows per fetch the 3,000 rows take 12 fetches, and the
           one after them returns SQL_NO_DATA. */
        step("arraysize", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)ROWSET, 0), stmt, 0);
        step("fetchedptr", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), stmt, 0);
        exec("execute", stmt, sql);
        /* bound counts from the first column and must not exceed 8, since it indexes the arrays.
           Columns after it stay unbound and are never read. */
        for (c = 0; c < bound; ++c)
            p_SQLBindCol(stmt, (SQLUSMALLINT)(c + 1), SQL_C_CHAR, values[c], WIDTH, indicators[c]);
        while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
        {
            SQLULEN r;
            /* fetched limits the loop to the rows this call delivered; cells behind it may still
               hold values of an earlier rowset. Each column sees its rows in the same order as in
               the SQLGetData branch, so equal data gives equal hashes. */
            for (r = 0; r < fetched; ++r)
                for (c = 0; c < bound; ++c)
                    hashes[c] = fnv(hashes[c], values[c][r], indicators[c][r]);
            rows += (long)fetched;
        }
    }
    step("fetchend", rc, stmt, 0);
    printf("rows=%ld\n", rows);
    /* Prints only the columns that were read, so a run with K bound columns is to be compared with
       the first K hashes of a run with 0. */
    for (c = 0; c < (bound == 0 ? COLUMNS : bound); ++c)
        printf("hash%d=%016llx\n", c + 1, (unsigned long long)hashes[c]);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Begins with a backslash and a quote because their meaning depends on the setting: in a plain
   literal the backslash is an ordinary character with standard_conforming_strings on, but escapes
   the quote with it off. Quoting that fits just one setting would change the value or end the
   literal early. */
static const char CANARY_VALUE[] = "\\'; DROP TABLE kadro_canary; --";

static void scenario_canary(const char* scs)
{
    char sql[512];
    SQLHSTMT stmt = harness_statement();
    char value[64];
    SQLLEN valueLength = SQL_NTS;
    SQLINTEGER id = 0;
    SQLLEN idIndicator = 0;

    snprintf(sql, sizeof sql, "SET standard_conforming_strings = %s", scs);
    exec("scs", stmt, sql);
    /* Asks the server for the setting, so the output shows the one in force and not merely the one
       requested. */
    print_value("scsvalue", "SHOW standard_conforming_strings");
    exec("create", stmt, "CREATE TEMP TABLE kadro_canary (id integer)");
    /* The single row is the marker that the last query of this scenario counts. */
    exec("insert", stmt, "INSERT INTO kadro_canary VALUES (1)");
    exec("create", stmt, "CREATE TEMP TABLE kadro_values (id integer, v text)");

    /* The value bound, prepared and direct; and SQLNumParams-free literal use through {fn}. */
    snprintf(value, sizeof value, "%s", CANARY_VALUE);
    step("prepare", p_SQLPrepare(stmt, (SQLCHAR*)"INSERT INTO kadro_values VALUES (?, ?)", SQL_NTS), stmt, 0);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &idIndicator);
    p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 60, 0, value, sizeof value, &valueLength);
    /* id is bound by address, so changing it before each call labels the row by the way it was
       sent: 1 prepared, 2 direct, 3 through the function escape. */
    id = 1;
    step("prepared", p_SQLExecute(stmt), stmt, 1);
    /* SQLExecDirect replaces the prepared text but keeps the parameter bindings, so nothing has to
       be bound again. */
    id = 2;
    step("direct", p_SQLExecDirect(stmt, (SQLCHAR*)"INSERT INTO kadro_values VALUES (?, ?)", SQL_NTS), stmt, 1);
    id = 3;
    /* Here the marker stands inside an ODBC function escape, so the text around it has to be
       translated before it reaches the server. */
    step("escape", p_SQLExecDirect(stmt, (SQLCHAR*)"INSERT INTO kadro_values VALUES (?, {fn CONCAT(?, '')})", SQL_NTS),
         stmt, 1);
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* A cursor name with a double quote, on the server-cursor road when the connection asks for it,
     * with the value bound into the cursor's query. */
    stmt = harness_statement();
    /* A cursor name must be set before the execution. A refusal is accepted, and the query then
       runs without this name. */
    step("cursorname", p_SQLSetCursorName(stmt, (SQLCHAR*)"c\"; DROP TABLE kadro_canary; --", SQL_NTS), stmt, 1);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 60, 0, value, sizeof value, &valueLength);
    /* The row should read as the bound value followed by |5, which shows whether the value came
       through the cursor unchanged. */
    if (SQL_SUCCEEDED(step("cursor", p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT ? AS v, 5 AS n", SQL_NTS), stmt, 1)))
        print_rows(stmt, "cursorrow");
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* A procedure name with a single quote. */
    stmt = harness_statement();
    /* The whole name stands in double quotes here and without them in the next call, so the call
       escape has to be parsed both ways. Either may be refused. */
    step("procedure", p_SQLExecDirect(stmt, (SQLCHAR*)"{call \"p'); DROP TABLE kadro_canary; --\"(1)}", SQL_NTS), stmt,
         1);
    step("procedure2", p_SQLExecDirect(stmt, (SQLCHAR*)"{call p'); DROP TABLE kadro_canary; --(1)}", SQL_NTS), stmt, 1);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* Shows which of the three ways stored a row, and with which text. */
    print_value("stored", "SELECT id, v FROM kadro_values ORDER BY id");
    /* Prints canary=1 while the table and its row are untouched. If the table were gone, the query
       would fail and print its records with no canary line. */
    print_value("canary", "SELECT count(*) FROM kadro_canary");
}

/* The values of set i of the 25,000-set array. */
static void array_text(long i, char* out_text, SQLLEN* out_indicator)
{
    /* Derives the value from i alone, so that scenario_array can rebuild it when reading back
       without looking at what it sent. The cases rotate through NULL, a quote, a backslash, double
       quotes and plain text. */
    switch (i % 5)
    {
    case 0:
        *out_indicator = SQL_NULL_DATA;
        out_text[0] = 0;
        return;
    case 1:
        sprintf(out_text, "it's %ld", i);
        break;
    case 2:
        /* The longest of the texts: for i = 24997 it has 19 characters and the terminator, well
           within the 32 bytes of a cell. Longer patterns must still fit that size. */
        sprintf(out_text, "back\\slash %ld \\'", i);
        break;
    case 3:
        sprintf(out_text, "\"quoted\" %ld ''", i);
        break;
    default:
        sprintf(out_text, "plain %ld", i);
        break;
    }
    *out_indicator = SQL_NTS;
}

static void array_bytes(long i, unsigned char* out_bytes, SQLLEN* out_indicator)
{
    /* Every eleventh set is NULL and its buffer is left unwritten, so the indicator must be looked
       at before the bytes. */
    if (i % 11 == 0)
    {
        *out_indicator = SQL_NULL_DATA;
        return;
    }
    /* The fixed bytes are a zero, a backslash and a quote, which text handling would cut off or
       escape. The length runs from 1 to 5: i = 7 gives the three bytes 00 5C 07, and i = 4 gives
       all five, ending in a zero that must not be lost. */
    out_bytes[0] = 0x00;
    out_bytes[1] = 0x5C;
    out_bytes[2] = (unsigned char)(i & 0xFF);
    out_bytes[3] = 0x27;
    out_bytes[4] = 0x00;
    *out_indicator = 1 + i % 5;
}

static void scenario_array(const char* scs)
{
    enum
    {
        SETS = 25000,
        TEXT = 32,
        BYTES = 8
    };
    /* Static because of their size: the texts alone take 25,000 * 32 = 800,000 bytes, a large
       share of a usual stack. */
    static SQLINTEGER ids[SETS];
    static SQLLEN idIndicators[SETS];
    static char texts[SETS][TEXT];
    static SQLLEN textIndicators[SETS];
    static unsigned char bytes[SETS][BYTES];
    static SQLLEN byteIndicators[SETS];
    static SQLUSMALLINT statuses[SETS];
    SQLULEN processed = 0;
    SQLLEN rowCount = -2;
    SQLHSTMT stmt = harness_statement();
    long i, succeeded = 0, mismatches = 0, seen = 0;
    SQLRETURN rc;

    /* Without an argument the server's own setting stays in force. */
    if (scs[0])
    {
        char sql[64];
        snprintf(sql, sizeof sql, "SET standard_conforming_strings = %s", scs);
        exec("scs", stmt, sql);
    }
    exec("create", stmt, "CREATE TEMP TABLE kadro_array (id integer PRIMARY KEY, t text, b bytea)");
    for (i = 0; i < SETS; ++i)
    {
        ids[i] = (SQLINTEGER)i;
        idIndicators[i] = 0;
        array_text(i, texts[i], &textIndicators[i]);
        array_bytes(i, bytes[i], &byteIndicators[i]);
    }
    /* One execution now stands for 25,000 sets. The driver reads the arrays during the call, so
       they must all be filled before it. */
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)SETS, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, idIndicators);
    /* With column-wise binding the buffer length is also the step from one set to the next, 32
       bytes here and 8 for the binary column. It must therefore equal the array's element size. */
    p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, TEXT, 0, texts, TEXT, textIndicators);
    p_SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, BYTES, 0, bytes, BYTES, byteIndicators);
    step("execute", p_SQLExecDirect(stmt, (SQLCHAR*)"INSERT INTO kadro_array (id, t, b) VALUES (?, ?, ?)", SQL_NTS),
         stmt, 0);
    p_SQLRowCount(stmt, &rowCount);
    for (i = 0; i < SETS; ++i)
        succeeded += statuses[i] == SQL_PARAM_SUCCESS;
    printf("rowcount=%ld\nprocessed=%lu\nsucceeded=%ld\n", (long)rowCount, (unsigned long)processed, succeeded);
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    /* Back to a single set, so that the SELECT on the same handle is not taken for another array
       execution. */
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);

    /* Read back and compared with what was sent. */
    exec("select", stmt, "SELECT id, t, b FROM kadro_array ORDER BY id");
    while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
    {
        SQLINTEGER id = -1;
        /* Eight bytes larger than what was sent, so that a value that came back too long is seen
           as different and not cut to the expected length. */
        char text[TEXT + 8];
        unsigned char got[BYTES + 8];
        SQLLEN idIndicator = 0, textIndicator = 0, bytesIndicator = 0;
        char expectedText[TEXT];
        unsigned char expectedBytes[BYTES];
        SQLLEN expectedTextIndicator = 0, expectedBytesIndicator = 0;
        p_SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, &idIndicator);
        p_SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, &textIndicator);
        p_SQLGetData(stmt, 3, SQL_C_BINARY, got, sizeof got, &bytesIndicator);
        /* seen is the id expected next. After a gap it jumps to the id that came, so a gap counts
           once however many rows are missing: the ids 0, 1, 3, 4 give one mismatch. */
        if (id != seen)
        {
            ++mismatches;
            seen = id;
        }
        array_text(id, expectedText, &expectedTextIndicator);
        array_bytes(id, expectedBytes, &expectedBytesIndicator);
        /* NULL flags are compared before contents, so no buffer of a NULL value is read. For the
           bytes the lengths must agree before memcmp runs, which keeps it inside the expected
           buffer. */
        if ((expectedTextIndicator == SQL_NULL_DATA) != (textIndicator == SQL_NULL_DATA) ||
            (textIndicator != SQL_NULL_DATA && 0 != strcmp(text, expectedText)) ||
            (expectedBytesIndicator == SQL_NULL_DATA) != (bytesIndicator == SQL_NULL_DATA) ||
            (bytesIndicator != SQL_NULL_DATA &&
             (bytesIndicator != expectedBytesIndicator || 0 != memcmp(got, expectedBytes, (size_t)bytesIndicator))))
        {
            /* Prints details only while fewer than five mismatches are counted, so that a
               systematic error does not flood the output. Gaps in the ids use up the same
               allowance. */
            if (mismatches < 5)
                printf("mismatch=%d|%s|%ld\n", (int)id, textIndicator == SQL_NULL_DATA ? "NULL" : text,
                       (long)bytesIndicator);
            ++mismatches;
        }
        ++seen;
    }
    step("fetchend", rc, stmt, 0);
    /* A complete run gives readback=25000 and mismatches=0. After a gap seen is the last id plus
       one and not the number of rows, so both figures have to be read together. */
    printf("readback=%ld\nmismatches=%ld\n", seen, mismatches);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void scenario_dupkey(void)
{
    enum
    {
        SETS = 5
    };
    SQLINTEGER ids[SETS] = {1, 2, 1, 3, 4};
    SQLLEN indicators[SETS] = {0, 0, 0, 0, 0};
    /* No parameter status of ODBC has the value 99, so a 99 in the output marks a set whose status
       was never written. */
    SQLUSMALLINT statuses[SETS] = {99, 99, 99, 99, 99};
    SQLULEN processed = 0;
    SQLLEN rowCount = -2;
    SQLHSTMT stmt = harness_statement();
    int i;
    exec("create", stmt, "CREATE TEMP TABLE kadro_dupkey (id integer PRIMARY KEY)");
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)SETS, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, indicators);
    step("prepare", p_SQLPrepare(stmt, (SQLCHAR*)"INSERT INTO kadro_dupkey VALUES (?)", SQL_NTS), stmt, 0);
    /* The repeated key makes an error likely here, so it is allowed; the statuses, the count and
       the stored rows printed afterwards tell how each set fared. */
    step("execute", p_SQLExecute(stmt), stmt, 1);
    p_SQLRowCount(stmt, &rowCount);
    printf("statuses=");
    for (i = 0; i < SETS; ++i)
        printf("%s%d", i ? "|" : "", (int)statuses[i]);
    printf("\nprocessed=%lu\nrowcount=%ld\n", (unsigned long)processed, (long)rowCount);
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    /* Read through a separate statement after the failed array, to show which sets the server
       really kept. */
    print_value("stored", "SELECT id FROM kadro_dupkey ORDER BY id");
}

static void scenario_returning(void)
{
    enum
    {
        SETS = 3
    };
    SQLINTEGER ids[SETS] = {1, 2, 3};
    SQLLEN indicators[SETS] = {0, 0, 0};
    SQLHSTMT stmt = harness_statement();
    exec("create", stmt, "CREATE TEMP TABLE kadro_returning (id integer PRIMARY KEY, doubled integer)");
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)SETS, 0);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, indicators);
    /* RETURNING makes each set produce a row, 100, 200 and 300 in the first execution.
       walk_results copes whether they arrive as one result or as several. */
    step("prepare",
         p_SQLPrepare(stmt, (SQLCHAR*)"INSERT INTO kadro_returning VALUES (?, 0) RETURNING id * 100 AS hundred",
                      SQL_NTS),
         stmt, 0);
    step("execute", p_SQLExecute(stmt), stmt, 0);
    walk_results(stmt);
    /* Closes the cursor but keeps the prepared text, the array size and the binding, all of which
       the second execution relies on. */
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    /* The same prepared statement with new values. */
    ids[0] = 7;
    ids[1] = 8;
    ids[2] = 9;
    /* The ids array is bound by address, so this run sends 7, 8 and 9 and should return 700, 800
       and 900. A key conflict would mean that the old values were sent again. */
    step("reexecute", p_SQLExecute(stmt), stmt, 0);
    walk_results(stmt);
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    print_value("stored", "SELECT id FROM kadro_returning ORDER BY id");
}

static void scenario_dataexec(void)
{
    SQLHSTMT stmt = harness_statement();
    SQLINTEGER id = 5;
    SQLLEN idIndicator = 0;
    /* SQL_DATA_AT_EXEC announces that the value comes later through SQLPutData, which makes the
       execution stop with SQL_NEED_DATA. */
    SQLLEN textIndicator = SQL_DATA_AT_EXEC, bytesIndicator = SQL_DATA_AT_EXEC;
    SQLPOINTER token = NULL;
    SQLRETURN rc;
    static const char* const pieces[] = {"it's ", "in \\ ", "pieces"};
    static const unsigned char bytes[] = {0x00, 0x5C, 0x27, 0xFF};
    exec("create", stmt, "CREATE TEMP TABLE kadro_dataexec (id integer, t text, b bytea)");
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &idIndicator);
    /* The 2 is no address but a token, which SQLParamData hands back to say which parameter it
       wants. It is never dereferenced, because the indicator asks for the data at execution. */
    p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 100, 0, (SQLPOINTER)2, 0, &textIndicator);
    p_SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 100, 0, (SQLPOINTER)3, 0,
                       &bytesIndicator);
    rc = step("execute", p_SQLExecDirect(stmt, (SQLCHAR*)"INSERT INTO kadro_dataexec VALUES (?, ?, ?)", SQL_NTS), stmt,
              0);
    while (rc == SQL_NEED_DATA)
    {
        /* Each call finishes the parameter sent before it and names the next one. The call after
           the last parameter runs the statement and returns its result, which is what ends the
           loop. */
        rc = p_SQLParamData(stmt, &token);
        if (rc != SQL_NEED_DATA)
            break;
        printf("needdata=%ld\n", (long)(intptr_t)token);
        if ((intptr_t)token == 2)
        {
            size_t i;
            for (i = 0; i < 3; ++i)
                step("put", p_SQLPutData(stmt, (SQLPOINTER)pieces[i], (SQLLEN)strlen(pieces[i])), stmt, 0);
        }
        else
        {
            step("put", p_SQLPutData(stmt, (SQLPOINTER)bytes, 2), stmt, 0);
            /* The cut falls between the backslash and the quote, so the pieces have to be joined
               as they are. The stored value should read 005c27ff in hex. */
            step("put", p_SQLPutData(stmt, (SQLPOINTER)(bytes + 2), 2), stmt, 0);
        }
    }
    step("paramdata", rc, stmt, 0);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    print_value("stored", "SELECT id, t, encode(b, 'hex') FROM kadro_dataexec");
}

static void scenario_procedure(const char* name)
{
    char sql[512];
    SQLHSTMT stmt = harness_statement();
    /* output starts at -1, which the procedure cannot return for either input, so an unwritten
       parameter is noticed. */
    SQLINTEGER input = 20, output = -1;
    SQLLEN inputIndicator = 0, outputIndicator = 0;
    /* A temporary view names the session's temporary schema pg_temp, where the procedure lives,
     * for the lookup in the warehouse's pg_proc_info. */
    exec("view", stmt,
         "CREATE TEMP VIEW pg_namespace AS SELECT oid, CASE WHEN oid = pg_my_temp_schema() THEN 'pg_temp'::name "
         "ELSE nspname END AS nspname FROM pg_catalog.pg_namespace");
    snprintf(sql, sizeof sql,
             "CREATE PROCEDURE pg_temp.%s(IN a integer, INOUT b integer) LANGUAGE plpgsql AS $$ BEGIN "
             "b := a * 2 + 1; END $$",
             name);
    exec("create", stmt, sql);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &input, 0, &inputIndicator);
    p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &output, 0, &outputIndicator);
    /* The marker order follows the declaration: 1 is the IN parameter a and 2 the INOUT parameter
       b. The same text serves both calls before the buffer is reused for the DROP. */
    snprintf(sql, sizeof sql, "{call pg_temp.%s(?, ?)}", name);
    /* With the input 20 the procedure sets b to 41. It ignores the incoming b, so any other output
       means that the result was not copied back. */
    step("call", p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), stmt, 0);
    printf("output=%d|%ld\n", (int)output, (long)outputIndicator);
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    input = 50;
    /* Cleared so that the 41 of the first call cannot pass for the result of the second, which is
       101 for the input 50. */
    output = 0;
    step("call", p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), stmt, 0);
    printf("output=%d|%ld\n", (int)output, (long)outputIndicator);
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    snprintf(sql, sizeof sql, "DROP PROCEDURE pg_temp.%s", name);
    exec("drop", stmt, sql);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Rowsets of 4 over 10 rows: the label truncated in rows 3 and 7 (01004), the number column
 * unconvertible in rows 5 and 10 (22018). */
static void scenario_scroll(void)
{
    enum
    {
        ROWS = 4
    };
    SQLHSTMT stmt = harness_statement();
    SQLINTEGER numbers[ROWS];
    SQLLEN numberIndicators[ROWS];
    /* Six bytes hold five characters and the terminator: "l10" fits, while "long label 3" is cut
       to "long ". */
    SQLCHAR labels[ROWS][6];
    SQLLEN labelIndicators[ROWS];
    SQLUSMALLINT statuses[ROWS];
    SQLULEN fetched = 0;
    SQLRETURN rc;
    step("arraysize", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)ROWS, 0), stmt, 0);
    step("statusptr", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0), stmt, 0);
    step("fetchedptr", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), stmt, 0);
    /* The rowsets hold rows 1 to 4, 5 to 8, and 9 and 10. Row 5 gives "x5", which is no number,
       and row 7 a long label, so the second rowset contains both an error and a truncation. */
    exec("execute", stmt,
         "SELECT CASE WHEN g % 5 = 0 THEN 'x' || g ELSE g::text END AS num, "
         "CASE WHEN g % 4 = 3 THEN 'long label ' || g ELSE 'l' || g END AS label "
         "FROM generate_series(1, 10) AS g ORDER BY g");
    p_SQLBindCol(stmt, 1, SQL_C_SLONG, numbers, 0, numberIndicators);
    p_SQLBindCol(stmt, 2, SQL_C_CHAR, labels, sizeof labels[0], labelIndicators);
    for (;;)
    {
        SQLULEN i;
        /* Fills each status with 0x7F7F, 32639, which is no ODBC row status, so an entry the
           driver did not write stands out in the output. */
        memset(statuses, 0x7F, sizeof statuses);
        rc = p_SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0);
        printf("fetchscroll=%d\n", (int)rc);
        /* An error does not end the loop by itself, because a rowset can report one and still
           deliver other rows. */
        if (rc == SQL_NO_DATA || rc == SQL_INVALID_HANDLE)
            break;
        printf("rowset=%lu", (unsigned long)fetched);
        for (i = 0; i < fetched && i < ROWS; ++i)
        {
            printf("|%d:", (int)statuses[i]);
            /* The cells of a row in error have no defined content, so only the mark E is printed. */
            if (statuses[i] == SQL_ROW_ERROR)
                printf("E");
            else
                printf("%d:%.5s", (int)numbers[i], (char*)labels[i]);
        }
        printf("\n");
        if (rc != SQL_SUCCESS)
            print_diags(SQL_HANDLE_STMT, stmt);
        /* An error without any row would probably repeat on the next fetch, so the loop stops here
           to be sure that it ends. */
        if (rc == SQL_ERROR && fetched == 0)
            break;
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(int argc, char** argv)
{
    harness_program = "odbc_server";
    SQLHENV env = SQL_NULL_HENV;
    SQLRETURN rc;
    const char* scenario;
    const char* argument;
    long version = SQL_OV_ODBC3;

    if (argc < 4 || argc > 5)
    {
        fprintf(stderr, "usage: odbc_server DM_LIBRARY CONNECTION_STRING SCENARIO [ARGUMENT]\n");
        return 2;
    }
    scenario = argv[3];
    argument = argc == 5 ? argv[4] : "";
    if (0 != harness_open_library(argv[1]))
        return 2;
    /* Only the entry points declared at the top are loaded here; the library has to be open first,
       and no scenario may run before this. */
    LOAD(SQLGetDiagField);
    LOAD(SQLFetchScroll);
    LOAD(SQLMoreResults);
    LOAD(SQLCancel);
    LOAD(SQLSetCursorName);
    LOAD(SQLTables);
    LOAD(SQLColumns);

    /* Only the types scenario looks at the version; all others run as ODBC 3. It has to be settled
       before connecting, since the environment is set up with it. */
    if (0 == strcmp(scenario, "types") && 0 == strcmp(argument, "2"))
        version = SQL_OV_ODBC2;
    connection = argv[2];
    rc = harness_connect(argv[2], version, &env, &harness_dbc, print_diags);
    /* A refused connection marks the run failed and skips the scenario, but still goes through
       harness_finish. */
    if (!SQL_SUCCEEDED(rc))
    {
        harness_failed = 1;
    }
    else
    {
        if (0 == strcmp(scenario, "types"))
            scenario_types();
        else if (0 == strcmp(scenario, "results"))
            scenario_results();
        else if (0 == strcmp(scenario, "cancel"))
            scenario_cancel();
        else if (0 == strcmp(scenario, "preparedcancel"))
            scenario_preparedcancel();
        else if (0 == strcmp(scenario, "catalogcancel"))
            scenario_catalogcancel(argument);
        else if (0 == strcmp(scenario, "typelists"))
            scenario_typelists();
        else if (0 == strcmp(scenario, "divzero"))
            scenario_divzero();
        else if (0 == strcmp(scenario, "workers"))
            scenario_workers(atoi(argument));
        else if (0 == strcmp(scenario, "canary"))
            scenario_canary(argument);
        else if (0 == strcmp(scenario, "array"))
            scenario_array(argument);
        else if (0 == strcmp(scenario, "dupkey"))
            scenario_dupkey();
        else if (0 == strcmp(scenario, "returning"))
            scenario_returning();
        else if (0 == strcmp(scenario, "dataexec"))
            scenario_dataexec();
        else if (0 == strcmp(scenario, "procedure"))
            scenario_procedure(argument);
        else if (0 == strcmp(scenario, "scroll"))
            scenario_scroll();
        else
        {
            fprintf(stderr, "odbc_server: no scenario %s\n", scenario);
            /* Gives an unknown scenario name the code for bad usage, 2, apart from the 1 of a
               failed step. */
            harness_failed = 2;
        }
    }
    return harness_finish(env, rc);
}
