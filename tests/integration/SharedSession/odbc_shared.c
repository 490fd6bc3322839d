/*
 * Statements of one connection that share its server session, each on a thread of its own:
 *
 *   odbc_shared LIBRARY CONNECTION_STRING SCENARIO [ARGUMENT]
 *
 * LIBRARY is a driver manager or the driver itself.
 *
 *   catalogend ADMIN  SQLTables waiting for a lock that a session of ADMIN (a connection string)
 *                     holds, ended by its query time-out on this thread (round "timeout") and by
 *                     SQLCancel on another one (round "cancel"); the failed statement left open,
 *                     another statement runs on the failed call's thread (round "timeout") and on
 *                     another one; then the lock goes and the statement serves on
 *   waitend HOLDER    a statement waiting for the session while another one holds it, HOLDER being
 *                     "stream" (an open result of the connection's streaming mode, one row read) or
 *                     "sleep" (a running pg_sleep): SQLExecDirect and SQLTables, each ended by
 *                     SQLCancel and by a query time-out of one second; once the call has returned,
 *                     a late SQLCancel comes before its records are read
 *   waitdisconnect    a statement waiting for the session behind an open streamed result (seen
 *                     waiting: it holds the connection lock) while another thread disconnects;
 *                     then the stream is read to its end, the waiting statement runs and the
 *                     connection is disconnected again
 *   crosscancel       statement A cancelled every 20 ms while statement B runs 300 short queries
 *   cancelbefore      SQLCancel on an idle statement, then its SQLExecDirect while another thread's
 *                     pg_sleep holds the connection lock: seen waiting (asleep), then the sleep is
 *                     cancelled and the call runs
 *   busydisconnect    a statement running pg_sleep, another one waiting for the session, and a
 *                     thread reading a held result of 20,000 rows on a third while the main thread
 *                     disconnects: once, timed, then again and again until the reading is done;
 *                     the reading statement then closes its cursor and runs again
 *   reusedthread      (a streaming mode) thread X runs statement A, reads a row and ends; thread Z,
 *                     started after it ends (often given X's id again), runs statement B, which
 *                     waits until the main thread closes A
 *   closeslater       (a streaming mode) 300 statements prepared and described, then freed while a
 *                     stream holds the session; once the stream is read, a statement with a query
 *                     time-out of one second is prepared and described ("prepare"): its round trip
 *                     carries the 300 closes.
 *                     backend=<pid> (the stand-in's log), kept=<prepared statements left>
 *   closestimeout ADMIN  a statement prepared, described and freed, then, while a session of ADMIN
 *                     locks the table it reads, a text of that table prepared and described with a
 *                     query time-out of one second ("locked", bounded by the session's lock_timeout
 *                     of 20 s): the time-out
 *                     ends the call, closes and all; after the lock goes, kept=<prepared statements
 *                     left> and the text prepared again ("again"); databasevalue=<the database>
 *   preparedturns     statement A prepared once, its parameter bound once, executed in three
 *                     rounds on this thread: each reads A's first row, runs statement B while A's
 *                     result is open (round 3 has read A's rows to their end first), gives A's
 *                     result up (SQLCloseCursor, SQLFreeStmt(SQL_CLOSE), SQLCloseCursor) and runs B
 *                     again: during<n> and after<n> are "ok" or B's SQLSTATE
 *   ownwait, endrace, endwait, closesown: the connection's own commands (odbc_shared_connection.h)
 *
 * Facts, one per line:
 *   connect=<SQLRETURN>
 *   <step>=<SQLRETURN>, then its records as diag=<state>|<native>|<message> when it did not succeed,
 *                     then <step>_ms=<milliseconds the call took>
 *   <key>=<value>     the scenario's facts; stuck=<step> when a call had not ended within its bound
 *                     (the scenario then releases what it waits for, so that the run ends)
 *
 * Every wait has a bound. Exit code 0 when the scenario ran (whatever the driver answered), 2 on bad
 * usage, 3 when a thread had not ended within its bound (after its stuck=<step>).
 *
 * A SQLCancel that may come while or after the call it cancels returns (waitend cancels until the
 * call has ended, crosscancel while the statement's thread runs query after query) is the driver's
 * own under a driver manager: unixODBC's SQLCancel first clears and frees the statement's record list,
 * without a lock, while the statement's thread fills, reads or frees it in its own calls (records
 * lost, or freed twice).
 */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE /* pthread_timedjoin_np */
#endif
#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

#include "../odbc_harness.h"
#include "../odbc_join.h"

DM_FUNCTION(SQLCancel);
DM_FUNCTION(SQLTables);
DM_FUNCTION(SQLGetInfo);
DM_FUNCTION(SQLGetConnectAttr);
DM_FUNCTION(SQLGetFunctions);
DM_FUNCTION(SQLNativeSql);

/* The driver's own SQLCancel when LIBRARY is a driver manager; null when it is the driver. */
static SQLRETURN (*driver_cancel)(SQLHSTMT) = NULL;

static SQLHDBC dbc = SQL_NULL_HDBC;
static const char* connection = "";

/* SQLPrepare, then SQLNumResultCols: a query with markers is described on the server only when
 * something asks for it before it runs. */
static SQLRETURN prepare_described(SQLHSTMT in_stmt, const char* in_text)
{
    SQLSMALLINT columns = 0;
    SQLRETURN rc = p_SQLPrepare(in_stmt, (SQLCHAR*)in_text, SQL_NTS);
    return SQL_SUCCEEDED(rc) ? p_SQLNumResultCols(in_stmt, &columns) : rc;
}

static long now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* One call on a thread of its own: an execution of in_sql, or SQLTables of every table when it is
 * null. Its return code, how long it took and its records are kept for the main thread. */
struct Call
{
    SQLHSTMT stmt;
    const char* sql;
    SQLRETURN rc;
    long ms;
    char records[4][600];
    int recordCount;
    /* The handle was gone when its records were read: a disconnect that came after the call
     * returned, and before its thread read them, freed the statement. */
    int recordsGone;
    /* The kernel's id of the call's thread, and whether the call has returned. */
    atomic_int tid;
    atomic_int returned;
    /* The records are read by the caller (keep_records), not by the call's thread. */
    int recordsLater;
    pthread_t thread;
};

static void keep_records(struct Call* io_call)
{
    SQLSMALLINT i;
    io_call->recordCount = 0;
    for (i = 1; i <= 4; ++i)
    {
        SQLCHAR state[6];
        SQLCHAR message[512];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN const rc =
            p_SQLGetDiagRec(SQL_HANDLE_STMT, io_call->stmt, i, state, &native, message, sizeof message, &length);
        io_call->recordsGone = (1 == i) && (SQL_INVALID_HANDLE == rc);
        if (!SQL_SUCCEEDED(rc))
            break;
        snprintf(io_call->records[io_call->recordCount++], sizeof io_call->records[0], "%s|%d|%s", (char*)state,
                 (int)native, (char*)message);
    }
}

static void* run_call(void* in_call)
{
    struct Call* call = (struct Call*)in_call;
    long const begun = now_ms();
    atomic_store(&call->tid, (int)syscall(SYS_gettid));
    call->rc = call->sql ? p_SQLExecDirect(call->stmt, (SQLCHAR*)call->sql, SQL_NTS)
                         : p_SQLTables(call->stmt, NULL, 0, NULL, 0, (SQLCHAR*)"%", SQL_NTS, NULL, 0);
    call->ms = now_ms() - begun;
    if (call->rc != SQL_SUCCESS && call->rc != SQL_NO_DATA && !call->recordsLater)
        keep_records(call);
    atomic_store(&call->returned, 1);
    return NULL;
}

/* Waits at most 10 s for the call's thread to sleep in the kernel (waiting for a lock or for the
 * server) or to return; 1 when seen asleep. */
static int call_asleep(struct Call* in_call)
{
    return thread_seen_asleep(&in_call->tid, &in_call->returned, 10000);
}

static int start_call_reading(struct Call* out_call, SQLHSTMT in_stmt, const char* in_sql, int in_recordsLater)
{
    memset(out_call, 0, sizeof *out_call);
    out_call->stmt = in_stmt;
    out_call->sql = in_sql;
    out_call->rc = 99;
    out_call->recordsLater = in_recordsLater;
    return 0 == pthread_create(&out_call->thread, NULL, run_call, out_call);
}

static int start_call(struct Call* out_call, SQLHSTMT in_stmt, const char* in_sql)
{
    return start_call_reading(out_call, in_stmt, in_sql, 0);
}

/* dl_iterate_phdr: the first loaded library whose SQLCancel is not LIBRARY's is the driver. */
static int find_driver_cancel(struct dl_phdr_info* in_info, size_t in_size, void* in_unused)
{
    void* library;
    (void)in_size;
    (void)in_unused;
    if (NULL == in_info->dlpi_name || '\0' == in_info->dlpi_name[0])
        return 0;
    library = dlopen(in_info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
    if (NULL != library)
    {
        void* const cancel = dlsym(library, "SQLCancel");
        if (NULL != cancel && cancel != (void*)p_SQLCancel)
            driver_cancel = (SQLRETURN(*)(SQLHSTMT))cancel;
        dlclose(library);
    }
    return NULL != driver_cancel;
}

/* The handle cancel_statement cancels the statement by: its handle in the driver under a driver
 * manager. Asked before any thread uses the statement. */
static SQLHSTMT cancel_target(SQLHSTMT in_stmt)
{
    SQLHANDLE driverStmt = in_stmt;
    if (NULL != driver_cancel &&
        !SQL_SUCCEEDED(p_SQLGetInfo(dbc, SQL_DRIVER_HSTMT, &driverStmt, sizeof driverStmt, NULL)))
        printf("drivertarget=-1\n");
    return driverStmt;
}

/* SQLCancel by the driver itself, of a handle from cancel_target. */
static SQLRETURN cancel_statement(SQLHSTMT in_target)
{
    return (NULL != driver_cancel) ? driver_cancel(in_target) : p_SQLCancel(in_target);
}

/* Waits at most in_ms for the call's thread; 1 when it has ended. */
static int end_call(struct Call* in_call, long in_ms)
{
    return join_within(in_call->thread, in_ms);
}

/* Prints "<name>=<rc>", the call's records and "<name>_ms=<ms>". */
static void print_call(const char* in_name, struct Call const* in_call)
{
    int i;
    printf("%s=%d\n", in_name, (int)in_call->rc);
    for (i = 0; i < in_call->recordCount; ++i)
        printf("diag=%s\n", in_call->records[i]);
    if (in_call->recordsGone)
        printf("%s_records_gone=1\n", in_name);
    printf("%s_ms=%ld\n", in_name, in_call->ms);
}

/* Prints "<name>=<rc>" and, when the call did not succeed, the statement's records. */
static SQLRETURN step(const char* in_name, SQLRETURN rc, SQLHSTMT in_stmt)
{
    printf("%s=%d\n", in_name, (int)rc);
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA)
        harness_print_diags(SQL_HANDLE_STMT, in_stmt);
    return rc;
}

static SQLHSTMT new_statement(SQLHDBC in_dbc)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt)))
        printf("allocstmt=-1\n");
    return stmt;
}

/* A statement of in_locker's whose transaction holds the warehouse's external columns locked
   ("lock=<rc>"): a statement that reads them waits until in_locker ends it. */
static SQLHSTMT lock_external_columns(SQLHDBC in_locker)
{
    SQLHSTMT lock = new_statement(in_locker);
    step("lock",
         p_SQLExecDirect(lock, (SQLCHAR*)"LOCK TABLE pg_catalog.standin_external_columns IN ACCESS EXCLUSIVE MODE",
                         SQL_NTS),
         lock);
    return lock;
}

/* The first column of the first row, as text, or "" when there is none. */
static void print_first(const char* in_name, SQLHSTMT in_stmt)
{
    char value[64] = {0};
    SQLLEN indicator = 0;
    if (SQL_SUCCEEDED(p_SQLFetch(in_stmt)))
        p_SQLGetData(in_stmt, 1, SQL_C_CHAR, value, sizeof value, &indicator);
    printf("%s=%s\n", in_name, value);
}

/* Executes in_sql on a new statement of the connection: "<name>=<rc>", "<name>value=<first value>". */
static void run_query(const char* in_name, const char* in_sql)
{
    char key[64];
    SQLHSTMT stmt = new_statement(dbc);
    snprintf(key, sizeof key, "%svalue", in_name);
    if (SQL_SUCCEEDED(step(in_name, p_SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS), stmt)))
        print_first(key, stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* The same on a thread of its own, waited for at most 10 s; *out_stuck is set when it did not end.
 * The call is left running then: the caller releases what it waits for and joins in_call. */
static void run_query_on_thread(const char* in_name, const char* in_sql, struct Call* out_call, int* out_stuck)
{
    *out_stuck = 0;
    if (!start_call(out_call, new_statement(dbc), in_sql))
    {
        printf("thread=-1\n");
        return;
    }
    if (!end_call(out_call, 10000))
    {
        printf("stuck=%s\n", in_name);
        *out_stuck = 1;
    }
}

static void finish_query_on_thread(const char* in_name, struct Call* in_call)
{
    char key[64];
    print_call(in_name, in_call);
    snprintf(key, sizeof key, "%svalue", in_name);
    if (SQL_SUCCEEDED(in_call->rc))
        print_first(key, in_call->stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, in_call->stmt);
}

/* A second connection of in_connection, autocommit as asked. */
static SQLHDBC open_second(const char* in_connection, SQLHENV* out_env, int in_autocommit)
{
    SQLHDBC second = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(harness_connect(in_connection, SQL_OV_ODBC3, out_env, &second, harness_print_diags)))
        return SQL_NULL_HDBC;
    if (!in_autocommit)
        p_SQLSetConnectAttr(second, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    return second;
}

static void close_second(SQLHENV in_env, SQLHDBC in_dbc)
{
    p_SQLDisconnect(in_dbc);
    p_SQLFreeHandle(SQL_HANDLE_DBC, in_dbc);
    p_SQLFreeHandle(SQL_HANDLE_ENV, in_env);
}

/* ---------------------------------------------------------------------------------------------- */

static void scenario_catalogend(const char* in_admin)
{
    static const char* const rounds[] = {"timeout", "cancel"};
    SQLHENV lockerEnv = SQL_NULL_HENV;
    SQLHENV watcherEnv = SQL_NULL_HENV;
    SQLHDBC locker;
    SQLHDBC watcher;
    SQLHSTMT lock;
    SQLHSTMT failed;
    char pid[32];
    int round;
    if (!harness_read_value(dbc, "SELECT pg_backend_pid()", pid, sizeof pid) ||
        SQL_NULL_HDBC == (locker = open_second(in_admin, &lockerEnv, 0)) ||
        SQL_NULL_HDBC == (watcher = open_second(connection, &watcherEnv, 1)))
        return;
    /* Without a schema SQLTables reads the warehouse's table views, whose external part is locked. */
    lock = lock_external_columns(locker);
    failed = new_statement(dbc);
    for (round = 0; round < 2; ++round)
    {
        struct Call call;
        struct Call other;
        char key[64];
        int stuck = 0;
        const int timeout = (0 == round);
        p_SQLSetStmtAttr(failed, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)(SQLULEN)(timeout ? 1 : 0), 0);
        if (timeout)
        {
            /* On this thread: the time-out ends it. */
            memset(&call, 0, sizeof call);
            call.stmt = failed;
            run_call(&call);
        }
        else
        {
            if (!start_call(&call, failed, NULL))
                break;
            snprintf(key, sizeof key, "waiting_%s", rounds[round]);
            printf("%s=%d\n", key, harness_wait_for_backend(watcher, pid, "wait_event_type", "Lock"));
            step("cancelcall", p_SQLCancel(failed), failed);
            if (!end_call(&call, 20000))
            {
                /* The call must end on its own; if it does not, the lock goes so that the run ends. */
                printf("stuck=%s\n", rounds[round]);
                p_SQLEndTran(SQL_HANDLE_DBC, locker, SQL_ROLLBACK);
                join_bounded(call.thread, 20000, rounds[round]);
            }
        }
        print_call(rounds[round], &call);
        /* The failed statement is left as it is: another statement of the connection runs at once,
         * on the thread of the failed call (the time-out's round) and on another one. */
        if (timeout)
        {
            snprintf(key, sizeof key, "%s_here", rounds[round]);
            run_query(key, "SELECT 42");
        }
        snprintf(key, sizeof key, "%s_thread", rounds[round]);
        run_query_on_thread(key, "SELECT 43", &other, &stuck);
        if (stuck)
        {
            /* Freeing the failed statement gives the session back (its next call would wait for
             * the waiting one). */
            p_SQLFreeHandle(SQL_HANDLE_STMT, failed);
            failed = new_statement(dbc);
            end_call(&other, 10000);
        }
        finish_query_on_thread(key, &other);
        p_SQLFreeStmt(failed, SQL_CLOSE);
    }
    p_SQLSetStmtAttr(failed, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)0, 0);
    step("unlock", p_SQLEndTran(SQL_HANDLE_DBC, locker, SQL_ROLLBACK), lock);
    p_SQLFreeHandle(SQL_HANDLE_STMT, lock);
    /* The failed statement serves on. */
    if (SQL_SUCCEEDED(step("tables", p_SQLTables(failed, NULL, 0, NULL, 0, (SQLCHAR*)"%", SQL_NTS, NULL, 0), failed)))
    {
        SQLRETURN rc;
        while (SQL_SUCCEEDED(rc = p_SQLFetch(failed)))
        {
        }
        step("tablesend", rc, failed);
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, failed);
    close_second(lockerEnv, locker);
    close_second(watcherEnv, watcher);
}

/* ---------------------------------------------------------------------------------------------- */

/* The holder takes the session: an open streamed result with one row read, or a pg_sleep running on
 * a thread of its own (seen running by the watcher). */
struct Holder
{
    int sleeping;
    SQLHSTMT stmt;
    struct Call call;
};

static int hold_session(struct Holder* io_holder, SQLHDBC in_watcher, const char* in_pid)
{
    if (io_holder->sleeping)
    {
        if (!start_call(&io_holder->call, io_holder->stmt, "SELECT pg_sleep(30)"))
            return 0;
        return harness_wait_for_backend(in_watcher, in_pid, "wait_event", "PgSleep");
    }
    return SQL_SUCCEEDED(p_SQLExecDirect(io_holder->stmt, (SQLCHAR*)"SELECT g FROM generate_series(1, 3) g ORDER BY g",
                                         SQL_NTS)) &&
           SQL_SUCCEEDED(p_SQLFetch(io_holder->stmt));
}

/* The holder gives the session back: its stream read to the end, its sleep cancelled (it is not the
 * statement under test). Returns the rows left in the stream. */
static long release_session(struct Holder* io_holder)
{
    long rows = 0;
    if (io_holder->sleeping)
    {
        p_SQLCancel(io_holder->stmt);
        if (!end_call(&io_holder->call, 10000))
            printf("stuck=holder\n");
    }
    else
    {
        while (SQL_SUCCEEDED(p_SQLFetch(io_holder->stmt)))
            ++rows;
    }
    p_SQLFreeStmt(io_holder->stmt, SQL_CLOSE);
    return rows;
}

/* SQLCancel on the call until it ends, a tenth of a second apart (the call may not have begun when
 * the first comes), for at most 10 s; 1 when it ended. */
static int cancel_until_ended(struct Call* in_call, SQLHSTMT in_target)
{
    int i;
    for (i = 0; i < 100; ++i)
    {
        cancel_statement(in_target);
        if (end_call(in_call, 100))
            return 1;
    }
    return 0;
}

static void scenario_waitend(const char* in_holder)
{
    struct Round
    {
        const char* name;
        int tables;
        int timeout;
    };
    static const struct Round rounds[] = {
        {"execcancel", 0, 0}, {"exectimeout", 0, 1}, {"tablescancel", 1, 0}, {"tablestimeout", 1, 1}};
    struct Holder holder;
    SQLHENV watcherEnv = SQL_NULL_HENV;
    SQLHDBC watcher;
    char pid[32];
    size_t r;
    memset(&holder, 0, sizeof holder);
    holder.sleeping = (0 == strcmp(in_holder, "sleep"));
    holder.stmt = new_statement(dbc);
    if (!harness_read_value(dbc, "SELECT pg_backend_pid()", pid, sizeof pid) ||
        SQL_NULL_HDBC == (watcher = open_second(connection, &watcherEnv, 1)))
        return;
    for (r = 0; r < sizeof rounds / sizeof rounds[0]; ++r)
    {
        struct Round const* round = &rounds[r];
        struct Call call;
        SQLHSTMT waiting = new_statement(dbc);
        SQLHSTMT const target = cancel_target(waiting);
        int ended = 0;
        char key[64];
        SQLRETURN late;
        printf("held=%d\n", hold_session(&holder, watcher, pid));
        p_SQLSetStmtAttr(waiting, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)(SQLULEN)(round->timeout ? 1 : 0), 0);
        if (!start_call_reading(&call, waiting, round->tables ? NULL : "SELECT 1", 1))
            break;
        ended = round->timeout ? end_call(&call, 10000) : cancel_until_ended(&call, target);
        if (!ended)
        {
            printf("stuck=%s\n", round->name);
            release_session(&holder);
            end_call(&call, 10000);
        }
        /* A cancel too late for the call, as the canceling thread of an application may send one
         * before the call's thread reads what the call left: it leaves the call's records. */
        snprintf(key, sizeof key, "%s_late", round->name);
        late = cancel_statement(target);
        if (call.rc != SQL_SUCCESS && call.rc != SQL_NO_DATA)
            keep_records(&call);
        print_call(round->name, &call);
        printf("%s=%d\n", key, (int)late);
        /* The holder was not disturbed: its stream reads on to its end. */
        printf("%s_rest=%ld\n", round->name, ended ? release_session(&holder) : -1L);
        p_SQLFreeHandle(SQL_HANDLE_STMT, waiting);
    }
    /* The connection serves on. */
    run_query("after", "SELECT 7");
    p_SQLFreeHandle(SQL_HANDLE_STMT, holder.stmt);
    close_second(watcherEnv, watcher);
}

/* ---------------------------------------------------------------------------------------------- */

/* The connection asked, on a thread of its own, things it knows without the server. */
struct Asks
{
    SQLRETURN name;
    SQLRETURN shortName;
    char shortState[6];
    SQLRETURN autocommit;
    SQLUINTEGER autocommitValue;
    SQLRETURN dead;
    SQLUINTEGER deadValue;
    SQLRETURN functions;
    SQLUSMALLINT fetchSupported;
    SQLRETURN native;
    atomic_int returned;
    /* Whether the sleeping call had returned when these calls had. */
    int sleepReturned;
    struct Call* sleep;
    pthread_t thread;
};

static void* run_asks(void* in_asks)
{
    struct Asks* asks = (struct Asks*)in_asks;
    char name[128];
    char shortName[3];
    SQLCHAR native[64];
    SQLINTEGER nativeLength = 0;
    SQLSMALLINT length = 0;
    SQLINTEGER nativeError = 0;
    SQLCHAR message[256];
    asks->name = p_SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length);
    asks->shortName = p_SQLGetInfo(dbc, SQL_DBMS_NAME, shortName, sizeof shortName, &length);
    if (SQL_SUCCESS != asks->shortName)
        p_SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, (SQLCHAR*)asks->shortState, &nativeError, message, sizeof message,
                        NULL);
    asks->autocommit = p_SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &asks->autocommitValue, 0, NULL);
    asks->dead = p_SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &asks->deadValue, 0, NULL);
    asks->functions = p_SQLGetFunctions(dbc, SQL_API_SQLFETCH, &asks->fetchSupported);
    asks->native = p_SQLNativeSql(dbc, (SQLCHAR*)"SELECT 1", SQL_NTS, native, sizeof native, &nativeLength);
    asks->sleepReturned = atomic_load(&asks->sleep->returned);
    atomic_store(&asks->returned, 1);
    return NULL;
}

/* A statement's pg_sleep runs on one thread (seen asleep on the server): the connection answers
 * another thread's SQLGetInfo, SQLGetConnectAttr, SQLGetFunctions and SQLNativeSql while the sleep
 * still runs (the calls return, and the sleeping call has not). The sleep is then cancelled, and
 * the connection serves on. */
static void scenario_asksleep(void)
{
    struct Holder holder;
    struct Asks asks;
    SQLHENV watcherEnv = SQL_NULL_HENV;
    SQLHDBC watcher;
    char pid[32];
    int answered;
    memset(&holder, 0, sizeof holder);
    memset(&asks, 0, sizeof asks);
    holder.sleeping = 1;
    holder.stmt = new_statement(dbc);
    asks.sleep = &holder.call;
    if (!harness_read_value(dbc, "SELECT pg_backend_pid()", pid, sizeof pid) ||
        SQL_NULL_HDBC == (watcher = open_second(connection, &watcherEnv, 1)))
        return;
    printf("held=%d\n", hold_session(&holder, watcher, pid));
    if (0 != pthread_create(&asks.thread, NULL, run_asks, &asks))
    {
        printf("thread=-1\n");
        _exit(3);
    }
    /* Bounded well inside the sleep's 30 s: on time the calls return while it still runs. */
    answered = join_within(asks.thread, 10000);
    printf("answered=%d\n", answered);
    printf("sleepreturned=%d\n", answered ? asks.sleepReturned : -1);
    release_session(&holder);
    if (!answered)
        join_bounded(asks.thread, 20000, "asks");
    printf("name=%d\n", (int)asks.name);
    printf("shortname=%d\n", (int)asks.shortName);
    printf("shortname_state=%s\n", asks.shortState);
    printf("autocommit=%d\n", (int)asks.autocommit);
    printf("autocommit_value=%u\n", (unsigned)asks.autocommitValue);
    printf("dead=%d\n", (int)asks.dead);
    printf("dead_value=%u\n", (unsigned)asks.deadValue);
    printf("functions=%d\n", (int)asks.functions);
    printf("fetch_supported=%u\n", (unsigned)asks.fetchSupported);
    printf("native=%d\n", (int)asks.native);
    print_call("sleep", &holder.call);
    /* The connection serves on. */
    run_query("after", "SELECT 7");
    p_SQLFreeHandle(SQL_HANDLE_STMT, holder.stmt);
    close_second(watcherEnv, watcher);
}

/* ---------------------------------------------------------------------------------------------- */

struct Disconnect
{
    SQLRETURN rc;
    long ms;
    pthread_t thread;
};

static void* run_disconnect(void* in_disconnect)
{
    struct Disconnect* disconnect = (struct Disconnect*)in_disconnect;
    long const begun = now_ms();
    disconnect->rc = p_SQLDisconnect(dbc);
    disconnect->ms = now_ms() - begun;
    return NULL;
}

/* SQLDisconnect on a thread of its own, waited for 10 s; past that the holder's session is given
 * back and the disconnect waited for in_releasedSeconds more; still not back, the run ends here
 * (its threads still waiting). Prints the disconnect's answer, its records and how long it took. */
static void disconnect_bounded(struct Disconnect* io_disconnect, struct Holder* io_holder, int in_releasedSeconds)
{
    struct timespec until;
    io_disconnect->rc = 99;
    if (0 != pthread_create(&io_disconnect->thread, NULL, run_disconnect, io_disconnect))
    {
        printf("stuck=start\n");
        fflush(stdout);
        _exit(0);
    }
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 10;
    if (0 != pthread_timedjoin_np(io_disconnect->thread, NULL, &until))
    {
        printf("stuck=disconnect\n");
        release_session(io_holder);
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += in_releasedSeconds;
        if (0 != pthread_timedjoin_np(io_disconnect->thread, NULL, &until))
        {
            printf("stuck=release\n");
            fflush(stdout);
            _exit(0);
        }
    }
    printf("disconnect=%d\n", (int)io_disconnect->rc);
    if (!SQL_SUCCEEDED(io_disconnect->rc))
        harness_print_diags(SQL_HANDLE_DBC, dbc);
    printf("disconnect_ms=%ld\n", io_disconnect->ms);
}

/* Whether a call waits for the session (holding the connection lock while it does): a probe with a
 * query time-out of one second then ends waiting for that lock (its HYT00 of native code 11650),
 * not for the session itself (the driver's 124, when it got the lock first). Tried at most ten
 * times; 0 when the probe never saw the lock held. */
static int call_is_waiting(void)
{
    SQLHSTMT probe = new_statement(dbc);
    int seen = 0;
    int i;
    p_SQLSetStmtAttr(probe, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)1, 0);
    for (i = 0; i < 10 && !seen; ++i)
    {
        /* Outlives a probe left waiting. */
        static struct Call call;
        if (!start_call(&call, probe, "SELECT 1"))
            break;
        if (!end_call(&call, 5000))
        {
            /* Left waiting: the lock's wait does not end at the time-out. */
            printf("stuck=probe\n");
            return 0;
        }
        seen = (SQL_ERROR == call.rc) && (call.recordCount > 0) && (NULL != strstr(call.records[0], "|11650|"));
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, probe);
    return seen;
}

static void scenario_waitdisconnect(void)
{
    struct Holder holder;
    struct Call call;
    struct Disconnect disconnect;
    SQLHSTMT waiter;
    int ended;
    memset(&holder, 0, sizeof holder);
    holder.stmt = new_statement(dbc);
    printf("held=%d\n", hold_session(&holder, SQL_NULL_HDBC, NULL));
    waiter = new_statement(dbc);
    if (!start_call(&call, waiter, "SELECT 7"))
        return;
    /* The disconnect comes once the call waits. */
    printf("queued=%d\n", call_is_waiting());
    disconnect_bounded(&disconnect, &holder, 10);
    /* The session is still held, so a call the disconnect left alone is still waiting. */
    ended = end_call(&call, 0);
    printf("waiting_after_disconnect=%d\n", !ended);
    printf("rest=%ld\n", release_session(&holder));
    if (!ended && !end_call(&call, 10000))
    {
        printf("stuck=waiting\n");
        fflush(stdout);
        _exit(0);
    }
    print_call("waiting", &call);
    if (SQL_SUCCEEDED(call.rc))
        print_first("waitingvalue", waiter);
    p_SQLFreeStmt(waiter, SQL_CLOSE);
    /* Nothing under way now: the disconnect goes ahead. */
    printf("disconnectagain=%d\n", (int)p_SQLDisconnect(dbc));
}

/* ---------------------------------------------------------------------------------------------- */

#define CROSS_QUERIES 300

struct Loop
{
    SQLHSTMT stmt;
    const char* sql;
    int count; /* queries to run; 0: until told to stop */
    atomic_int* stop;
    atomic_long ran; /* read by the cancelling thread */
    long failed;
    char first[600]; /* the first failure's first record */
    pthread_t thread;
};

static void* run_loop(void* in_loop)
{
    struct Loop* loop = (struct Loop*)in_loop;
    while ((0 == loop->count) ? !atomic_load(loop->stop) : (atomic_load(&loop->ran) < loop->count))
    {
        SQLRETURN rc = p_SQLExecDirect(loop->stmt, (SQLCHAR*)loop->sql, SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLFetch(loop->stmt);
        if (!SQL_SUCCEEDED(rc))
        {
            if (0 == loop->failed++)
            {
                struct Call record;
                record.stmt = loop->stmt;
                keep_records(&record);
                snprintf(loop->first, sizeof loop->first, "%s", record.recordCount > 0 ? record.records[0] : "none");
            }
        }
        p_SQLFreeStmt(loop->stmt, SQL_CLOSE);
        atomic_fetch_add(&loop->ran, 1);
    }
    return NULL;
}

static void scenario_crosscancel(void)
{
    atomic_int stop = 0;
    struct Loop cancelled = {new_statement(dbc), "SELECT 1", 0, &stop, 0, 0, "", 0};
    struct Loop other = {
        new_statement(dbc), "SELECT count(*) FROM generate_series(1, 50000)", CROSS_QUERIES, &stop, 0, 0, "", 0};
    struct timespec pause = {0, 20 * 1000000};
    long cancels = 0;
    long const begun = now_ms();
    SQLHSTMT const target = cancel_target(cancelled.stmt);
    if (0 != pthread_create(&cancelled.thread, NULL, run_loop, &cancelled) ||
        0 != pthread_create(&other.thread, NULL, run_loop, &other))
        return;
    /* The other loop's queries are counted as it runs them; 60 s bound the whole. */
    while (atomic_load(&other.ran) < CROSS_QUERIES && now_ms() - begun < 60000)
    {
        if (SQL_SUCCEEDED(cancel_statement(target)))
            ++cancels;
        nanosleep(&pause, NULL);
    }
    atomic_store(&stop, 1);
    join_bounded(other.thread, 30000, "other");
    join_bounded(cancelled.thread, 30000, "cancelled");
    printf("cancels=%ld\n", cancels);
    printf("other_ran=%ld\nother_failed=%ld\nother_first=%s\n", atomic_load(&other.ran), other.failed, other.first);
    printf("cancelled_ran=%ld\ncancelled_failed=%ld\ncancelled_first=%s\n", atomic_load(&cancelled.ran),
           cancelled.failed, cancelled.first);
    p_SQLFreeHandle(SQL_HANDLE_STMT, other.stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, cancelled.stmt);
}

/* ---------------------------------------------------------------------------------------------- */

static void scenario_cancelbefore(void)
{
    struct Holder holder;
    struct Call call;
    SQLHENV watcherEnv = SQL_NULL_HENV;
    SQLHDBC watcher;
    SQLHSTMT stmt = new_statement(dbc);
    char pid[32];
    memset(&holder, 0, sizeof holder);
    holder.sleeping = 1;
    holder.stmt = new_statement(dbc);
    if (!harness_read_value(dbc, "SELECT pg_backend_pid()", pid, sizeof pid) ||
        SQL_NULL_HDBC == (watcher = open_second(connection, &watcherEnv, 1)))
        return;
    /* A cancel while nothing runs on the statement: its next function withdraws it. */
    printf("cancel=%d\n", (int)p_SQLCancel(stmt));
    printf("held=%d\n", hold_session(&holder, watcher, pid));
    if (!start_call(&call, stmt, "SELECT 11"))
        return;
    printf("asleep=%d\n", call_asleep(&call));
    release_session(&holder);
    if (!end_call(&call, 10000))
    {
        printf("stuck=pending\n");
        fflush(stdout);
        _exit(0);
    }
    print_call("pending", &call);
    if (SQL_SUCCEEDED(call.rc))
        print_first("pendingvalue", stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, holder.stmt);
    close_second(watcherEnv, watcher);
}

#define BUSY_ROWS 20000

struct Reader
{
    SQLHSTMT stmt;
    atomic_int* stop;
    atomic_long rows; /* read by the disconnecting thread while the reader counts */
    long invalid;     /* calls answered SQL_INVALID_HANDLE */
    long failed;      /* other failures */
    pthread_t thread;
};

static void* run_reader(void* in_reader)
{
    struct Reader* reader = (struct Reader*)in_reader;
    while (!atomic_load(reader->stop))
    {
        SQLRETURN rc = p_SQLFetch(reader->stmt);
        if (SQL_NO_DATA == rc)
            break;
        if (SQL_SUCCEEDED(rc))
        {
            char value[16];
            SQLLEN indicator = 0;
            ++reader->rows;
            rc = p_SQLGetData(reader->stmt, 1, SQL_C_CHAR, value, sizeof value, &indicator);
        }
        if (SQL_INVALID_HANDLE == rc)
            ++reader->invalid;
        else if (!SQL_SUCCEEDED(rc))
            ++reader->failed;
    }
    return NULL;
}

static void scenario_busydisconnect(void)
{
    struct Holder holder;
    struct Call waiting;
    struct Disconnect disconnect;
    struct Reader reader;
    atomic_int stop = 0;
    SQLHENV watcherEnv = SQL_NULL_HENV;
    SQLHDBC watcher;
    char pid[32];
    long attempts = 0;
    long refused = 0;
    long const begun = now_ms();
    memset(&holder, 0, sizeof holder);
    memset(&reader, 0, sizeof reader);
    holder.sleeping = 1;
    holder.stmt = new_statement(dbc);
    reader.stmt = new_statement(dbc);
    reader.stop = &stop;
    if (!harness_read_value(dbc, "SELECT pg_backend_pid()", pid, sizeof pid) ||
        SQL_NULL_HDBC == (watcher = open_second(connection, &watcherEnv, 1)))
        return;
    /* The reader's rows are all held by the driver: reading them needs no session. */
    printf("read=%d\n",
           (int)p_SQLExecDirect(reader.stmt, (SQLCHAR*)"SELECT g FROM generate_series(1, 20000) g", SQL_NTS));
    printf("held=%d\n", hold_session(&holder, watcher, pid));
    if (!start_call(&waiting, new_statement(dbc), "SELECT 1"))
        return;
    disconnect_bounded(&disconnect, &holder, 30);
    /* Disconnects racing the reader's calls while the sleep runs, 60 s at most. */
    if (0 != pthread_create(&reader.thread, NULL, run_reader, &reader))
        return;
    while (!SQL_SUCCEEDED(disconnect.rc) && atomic_load(&reader.rows) < BUSY_ROWS && now_ms() - begun < 60000)
    {
        SQLRETURN const rc = p_SQLDisconnect(dbc);
        ++attempts;
        if (SQL_ERROR == rc && 0 == strcmp(harness_handle_state(SQL_HANDLE_DBC, dbc), "HY010"))
            ++refused;
        else if (SQL_SUCCEEDED(rc))
            break;
    }
    atomic_store(&stop, 1);
    join_bounded(reader.thread, 30000, "reader");
    printf("attempts=%ld\nrefused=%ld\n", attempts, refused);
    printf("reader_rows=%ld\nreader_invalid=%ld\nreader_failed=%ld\n", atomic_load(&reader.rows), reader.invalid,
           reader.failed);
    /* Its close ran: the statement runs again (no 24000). */
    printf("close=%d\n", (int)p_SQLFreeStmt(reader.stmt, SQL_CLOSE));
    release_session(&holder);
    if (!end_call(&waiting, 10000))
        printf("stuck=waiting\n");
    print_call("waiting", &waiting);
    run_query("again", "SELECT 7");
    step("reexec", p_SQLExecDirect(reader.stmt, (SQLCHAR*)"SELECT 8", SQL_NTS), reader.stmt);
    close_second(watcherEnv, watcher);
}

/* ---------------------------------------------------------------------------------------------- */

struct Owner
{
    SQLHSTMT stmt;
    SQLRETURN rc;
    pthread_t self;
};

static void* run_owner(void* in_owner)
{
    struct Owner* owner = (struct Owner*)in_owner;
    owner->self = pthread_self();
    owner->rc = p_SQLExecDirect(owner->stmt, (SQLCHAR*)"SELECT g FROM generate_series(1, 3) g ORDER BY g", SQL_NTS);
    if (SQL_SUCCEEDED(owner->rc))
        owner->rc = p_SQLFetch(owner->stmt);
    return NULL;
}

struct Follower
{
    struct Call call;
    pthread_t self;
};

static void* run_follower(void* in_follower)
{
    struct Follower* follower = (struct Follower*)in_follower;
    follower->self = pthread_self();
    return run_call(&follower->call);
}

static void scenario_reusedthread(void)
{
    struct Owner owner;
    struct Follower follower;
    pthread_t thread;
    memset(&owner, 0, sizeof owner);
    memset(&follower, 0, sizeof follower);
    owner.stmt = new_statement(dbc);
    follower.call.stmt = new_statement(dbc);
    follower.call.sql = "SELECT 5";
    follower.call.rc = 99;
    if (0 != pthread_create(&thread, NULL, run_owner, &owner))
        return;
    join_bounded(thread, 30000, "owner");
    printf("owner=%d\n", (int)owner.rc);
    if (0 != pthread_create(&follower.call.thread, NULL, run_follower, &follower))
        return;
    /* B waits for A's stream; once seen waiting (or refused at once), A is closed. */
    printf("queued=%d\n", call_is_waiting());
    printf("close=%d\n", (int)p_SQLFreeStmt(owner.stmt, SQL_CLOSE));
    if (!end_call(&follower.call, 10000))
        printf("stuck=follower\n");
    printf("sameid=%d\n", pthread_equal(owner.self, follower.self) ? 1 : 0);
    print_call("follower", &follower.call);
}

/* ---------------------------------------------------------------------------------------------- */

/* B's "SELECT 2" on this thread: "<name>=ok" or its first SQLSTATE. */
static void run_other(const char* in_name, SQLHSTMT in_stmt)
{
    SQLRETURN const rc = p_SQLExecDirect(in_stmt, (SQLCHAR*)"SELECT 2", SQL_NTS);
    printf("%s=%s\n", in_name, SQL_SUCCEEDED(rc) ? "ok" : harness_first_state(in_stmt));
    p_SQLFreeStmt(in_stmt, SQL_CLOSE);
}

static void scenario_closeslater(void)
{
    enum
    {
        FREED = 300
    };
    static SQLHSTMT freed[FREED];
    struct Holder holder;
    SQLHSTMT timed;
    char pid[32];
    char kept[32];
    int prepared = 0;
    int i;
    if (!harness_read_value(dbc, "SELECT pg_backend_pid()", pid, sizeof pid))
        return;
    printf("backend=%s\n", pid);
    for (i = 0; i < FREED; ++i)
    {
        freed[i] = new_statement(dbc);
        prepared += SQL_SUCCEEDED(prepare_described(freed[i], "SELECT ? + 1"));
    }
    printf("prepared=%d\n", prepared);
    memset(&holder, 0, sizeof holder);
    holder.stmt = new_statement(dbc);
    printf("held=%d\n", hold_session(&holder, SQL_NULL_HDBC, pid));
    for (i = 0; i < FREED; ++i)
        p_SQLFreeHandle(SQL_HANDLE_STMT, freed[i]);
    printf("rest=%ld\n", release_session(&holder));
    timed = new_statement(dbc);
    p_SQLSetStmtAttr(timed, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)1, 0);
    step("prepare", prepare_described(timed, "SELECT ? * 2"), timed);
    harness_read_value(dbc, "SELECT count(*) FROM pg_prepared_statements", kept, sizeof kept);
    printf("kept=%s\n", kept);
    p_SQLFreeHandle(SQL_HANDLE_STMT, timed);
    p_SQLFreeHandle(SQL_HANDLE_STMT, holder.stmt);
}

static void scenario_closestimeout(const char* in_admin)
{
    static const char text[] = "SELECT count(*) FROM pg_catalog.standin_external_columns WHERE 1 = ?";
    SQLHENV lockerEnv = SQL_NULL_HENV;
    SQLHDBC locker;
    SQLHSTMT lock;
    SQLHSTMT freed;
    SQLHSTMT timed;
    char kept[32];
    long begun;
    if (SQL_NULL_HDBC == (locker = open_second(in_admin, &lockerEnv, 0)))
        return;
    /* Without the time-out the preparation would wait for the lock until then. */
    run_query("bound", "SET lock_timeout = '20s'");
    run_query("database", "SELECT current_database()");
    freed = new_statement(dbc);
    step("first", prepare_described(freed, "SELECT ? + 1"), freed);
    p_SQLFreeHandle(SQL_HANDLE_STMT, freed);
    lock = lock_external_columns(locker);
    timed = new_statement(dbc);
    p_SQLSetStmtAttr(timed, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)1, 0);
    begun = now_ms();
    step("locked", prepare_described(timed, text), timed);
    printf("locked_ms=%ld\n", now_ms() - begun);
    step("unlock", p_SQLEndTran(SQL_HANDLE_DBC, locker, SQL_ROLLBACK), lock);
    p_SQLFreeHandle(SQL_HANDLE_STMT, lock);
    harness_read_value(dbc, "SELECT count(*) FROM pg_prepared_statements", kept, sizeof kept);
    printf("kept=%s\n", kept);
    step("again", prepare_described(timed, text), timed);
    p_SQLFreeHandle(SQL_HANDLE_STMT, timed);
    close_second(lockerEnv, locker);
}

static void scenario_preparedturns(void)
{
    SQLHSTMT a = new_statement(dbc);
    SQLHSTMT b = new_statement(dbc);
    SQLINTEGER from = 0;
    int round;
    if (!SQL_SUCCEEDED(
            step("prepare", p_SQLPrepare(a, (SQLCHAR*)"SELECT g FROM generate_series(?, 3) g", SQL_NTS), a)) ||
        !SQL_SUCCEEDED(
            step("bind", p_SQLBindParameter(a, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &from, 0, NULL), a)))
        return;
    for (round = 1; round <= 3; ++round)
    {
        char key[32];
        from = round - 2;
        snprintf(key, sizeof key, "execute%d", round);
        if (!SQL_SUCCEEDED(step(key, p_SQLExecute(a), a)))
            return;
        snprintf(key, sizeof key, "first%d", round);
        print_first(key, a);
        if (3 == round)
        {
            int rows = 1;
            while (SQL_SUCCEEDED(p_SQLFetch(a)))
                ++rows;
            printf("rows3=%d\n", rows);
        }
        snprintf(key, sizeof key, "during%d", round);
        run_other(key, b);
        snprintf(key, sizeof key, "close%d", round);
        step(key, (2 == round) ? p_SQLFreeStmt(a, SQL_CLOSE) : p_SQLCloseCursor(a), a);
        snprintf(key, sizeof key, "after%d", round);
        run_other(key, b);
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, b);
    p_SQLFreeHandle(SQL_HANDLE_STMT, a);
}

#include "odbc_shared_connection.h"

int main(int argc, char** argv)
{
    SQLHENV env = SQL_NULL_HENV;
    int connected;
    harness_program = "odbc_shared";
    harness_diag_most = 4;
    if (argc < 4)
    {
        fprintf(stderr, "usage: odbc_shared LIBRARY CONNECTION_STRING SCENARIO [ARGUMENT]\n");
        return 2;
    }
    if (0 != harness_open_library(argv[1]))
        return 2;
    LOAD(SQLCancel);
    LOAD(SQLTables);
    LOAD(SQLGetInfo);
    LOAD(SQLGetConnectAttr);
    LOAD(SQLGetFunctions);
    LOAD(SQLNativeSql);
    setvbuf(stdout, NULL, _IOLBF, 0);
    connection = argv[2];
    connected = SQL_SUCCEEDED(harness_connect(connection, SQL_OV_ODBC3, &env, &dbc, harness_print_diags));
    if (!connected)
    {
        harness_close(env, dbc, 0);
        return 0;
    }
    /* Connected: a driver manager has loaded the driver by now. */
    dl_iterate_phdr(find_driver_cancel, NULL);
    if (0 == strcmp(argv[3], "catalogend") && argc > 4)
        scenario_catalogend(argv[4]);
    else if (0 == strcmp(argv[3], "waitend") && argc > 4)
        scenario_waitend(argv[4]);
    else if (0 == strcmp(argv[3], "waitdisconnect"))
    {
        scenario_waitdisconnect();
        connected = 0;
    }
    else if (0 == strcmp(argv[3], "crosscancel"))
        scenario_crosscancel();
    else if (0 == strcmp(argv[3], "cancelbefore"))
        scenario_cancelbefore();
    else if (0 == strcmp(argv[3], "busydisconnect"))
        scenario_busydisconnect();
    else if (0 == strcmp(argv[3], "reusedthread"))
        scenario_reusedthread();
    else if (0 == strcmp(argv[3], "closeslater"))
        scenario_closeslater();
    else if (0 == strcmp(argv[3], "closestimeout") && argc > 4)
        scenario_closestimeout(argv[4]);
    else if (0 == strcmp(argv[3], "preparedturns"))
        scenario_preparedturns();
    else if (0 == strcmp(argv[3], "ownwait") && argc > 4)
        scenario_ownwait(argv[4]);
    else if (0 == strcmp(argv[3], "endrace") && argc > 4)
        scenario_endrace(argv[4]);
    else if (0 == strcmp(argv[3], "endwait"))
        scenario_endwait(0);
    else if (0 == strcmp(argv[3], "endasks"))
        scenario_endwait(1);
    else if (0 == strcmp(argv[3], "asksleep"))
        scenario_asksleep();
    else if (0 == strcmp(argv[3], "closesown") && argc > 4)
        scenario_closesown(argv[4]);
    else
    {
        fprintf(stderr, "odbc_shared: unknown scenario %s\n", argv[3]);
        return 2;
    }
    harness_close(env, dbc, connected);
    return 0;
}
