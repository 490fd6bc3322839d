/*
 * Two threads of one connection, each calling the driver at once: every connection function
 * against every statement function.
 *
 *   odbc_pairs LIBRARY CONNECTION_STRING ITERATIONS
 *
 * LIBRARY is the driver itself (no driver manager between the threads and the driver).
 *
 * Part one, "pair=<connection function>/<statement function>": one thread calls the connection
 * function ITERATIONS times while another calls the statement function ITERATIONS times on
 * statements of its own; then the connection is put back (rolled back, autocommit on, the changed
 * attributes back at their defaults; reconnected after a disconnect that went ahead).
 *
 * Part two, "own=<connection function>/<other call>": (manual commit) thread A opens a result of
 * 200 rows and reads one; thread B makes the other call (a statement function, or SQLEndTran, or
 * autocommit switched on, both of which wait for A's result in the streaming modes); once B is seen
 * waiting or has returned, A calls the connection function itself (12 times, through every value it
 * cycles through), then reads its result to the end. A's calls are printed as
 * "own_<connection function>/<other call>=<rc>|<SQLSTATE or none>", the first failure's when one
 * failed.
 *
 * Every call has a bound: a watchdog thread ends the run (exit code 3) with stuck=<pair>:<call> when
 * one has not returned within 30 s; joins are bounded likewise. Exit code 0 when the whole matrix ran,
 * 2 on bad usage or when the connection could not be made; "done" is the last line of a full run.
 */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE /* pthread_timedjoin_np */
#endif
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

DM_FUNCTION(SQLGetInfo);
DM_FUNCTION(SQLGetConnectAttr);
DM_FUNCTION(SQLNativeSql);
DM_FUNCTION(SQLGetFunctions);
DM_FUNCTION(SQLCancel);
DM_FUNCTION(SQLMoreResults);
DM_FUNCTION(SQLSetCursorName);

/* How long one call may take, and a join: far beyond any call's own time. */
#define CALL_BOUND_MS 30000L
#define JOIN_BOUND_MS 60000L

static SQLHENV env = SQL_NULL_HENV;
static SQLHDBC dbc = SQL_NULL_HDBC;
static const char* connection = "";
static char database[128];
static int iterations = 20;
/* What runs now, for stuck=<pair>:<call>. */
static char current[128];

static long now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* A call under way on one of the threads: its name and when it began (0: none). */
struct Watched
{
    const char* _Atomic name;
    atomic_long since;
};
static struct Watched watched[2];

static void call_begins(int in_slot, const char* in_name)
{
    atomic_store(&watched[in_slot].name, in_name);
    atomic_store(&watched[in_slot].since, now_ms());
}

static void call_ends(int in_slot)
{
    atomic_store(&watched[in_slot].since, 0L);
}

static void* watchdog(void* in_unused)
{
    struct timespec pause = {0, 50000000};
    (void)in_unused;
    for (;;)
    {
        int slot;
        for (slot = 0; slot < 2; ++slot)
        {
            long const since = atomic_load(&watched[slot].since);
            if (0 != since && now_ms() - since > CALL_BOUND_MS)
            {
                printf("stuck=%s:%s%s\n", current, (0 == slot) ? "" : "other ", atomic_load(&watched[slot].name));
                fflush(stdout);
                _exit(3);
            }
        }
        nanosleep(&pause, NULL);
    }
    return NULL;
}

#define WATCH(slot, name, call) (call_begins((slot), (name)), watched_rc = (call), call_ends(slot), watched_rc)
static _Thread_local SQLRETURN watched_rc;

/* ---- The connection functions: one call each, the iteration choosing the value. ---- */

static SQLRETURN set_attr(int in_slot, SQLINTEGER in_attribute, SQLULEN in_value)
{
    return WATCH(in_slot, "SQLSetConnectAttr", p_SQLSetConnectAttr(dbc, in_attribute, (SQLPOINTER)in_value, 0));
}

static SQLRETURN c_commit(int s, int i)
{
    (void)i;
    return WATCH(s, "SQLEndTran", p_SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
}
static SQLRETURN c_rollback(int s, int i)
{
    (void)i;
    return WATCH(s, "SQLEndTran", p_SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK));
}
static SQLRETURN c_autocommit(int s, int i)
{
    return set_attr(s, SQL_ATTR_AUTOCOMMIT, (i % 2) ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF);
}
static SQLRETURN c_accessmode(int s, int i)
{
    return set_attr(s, SQL_ATTR_ACCESS_MODE, (i % 2) ? SQL_MODE_READ_WRITE : SQL_MODE_READ_ONLY);
}
static SQLRETURN c_isolation(int s, int i)
{
    return set_attr(s, SQL_ATTR_TXN_ISOLATION, (i % 2) ? SQL_TXN_READ_COMMITTED : SQL_TXN_SERIALIZABLE);
}
static SQLRETURN c_catalog(int s, int i)
{
    (void)i;
    return WATCH(s, "SQLSetConnectAttr",
                 p_SQLSetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, (SQLPOINTER)database, SQL_NTS));
}
static SQLRETURN c_logintimeout(int s, int i)
{
    return set_attr(s, SQL_ATTR_LOGIN_TIMEOUT, (SQLULEN)(10 + i % 2));
}
static SQLRETURN c_conntimeout(int s, int i)
{
    return set_attr(s, SQL_ATTR_CONNECTION_TIMEOUT, (SQLULEN)(i % 2) * 60);
}
static SQLRETURN c_packetsize(int s, int i)
{
    return set_attr(s, SQL_ATTR_PACKET_SIZE, (SQLULEN)(4096 << (i % 2)));
}
static SQLRETURN c_quietmode(int s, int i)
{
    (void)i;
    return set_attr(s, SQL_ATTR_QUIET_MODE, 0);
}
static SQLRETURN c_metadataid(int s, int i)
{
    return set_attr(s, SQL_ATTR_METADATA_ID, (SQLULEN)(i % 2));
}
static SQLRETURN c_asyncenable(int s, int i)
{
    (void)i;
    return set_attr(s, SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_OFF);
}
/* Statement attributes set on the connection go on to every statement of it. */
static SQLRETURN c_querytimeout(int s, int i)
{
    return set_attr(s, SQL_ATTR_QUERY_TIMEOUT, (SQLULEN)(i % 2) * 30);
}
static SQLRETURN c_maxrows(int s, int i)
{
    return set_attr(s, SQL_ATTR_MAX_ROWS, (SQLULEN)(i % 2) * 1000);
}
static SQLRETURN c_getattr(int s, int i)
{
    static const SQLINTEGER attributes[] = {SQL_ATTR_AUTOCOMMIT, SQL_ATTR_TXN_ISOLATION, SQL_ATTR_CONNECTION_DEAD,
                                            SQL_ATTR_ACCESS_MODE};
    SQLUINTEGER value = 0;
    return WATCH(s, "SQLGetConnectAttr", p_SQLGetConnectAttr(dbc, attributes[i % 4], &value, sizeof value, NULL));
}
static SQLRETURN c_getinfo(int s, int i)
{
    static const SQLUSMALLINT types[] = {SQL_DBMS_NAME,     SQL_TXN_CAPABLE, SQL_DATA_SOURCE_READ_ONLY,
                                         SQL_DATABASE_NAME, SQL_USER_NAME,   SQL_DEFAULT_TXN_ISOLATION};
    char value[256];
    SQLSMALLINT length = 0;
    return WATCH(s, "SQLGetInfo", p_SQLGetInfo(dbc, types[i % 6], value, sizeof value, &length));
}
static SQLRETURN c_nativesql(int s, int i)
{
    char out[128];
    SQLINTEGER length = 0;
    (void)i;
    return WATCH(s, "SQLNativeSql",
                 p_SQLNativeSql(dbc, (SQLCHAR*)"SELECT {fn UCASE('a')}", SQL_NTS, (SQLCHAR*)out, sizeof out, &length));
}
static SQLRETURN c_getfunctions(int s, int i)
{
    SQLUSMALLINT supported[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
    return WATCH(s, "SQLGetFunctions",
                 p_SQLGetFunctions(dbc, (i % 2) ? SQL_API_ODBC3_ALL_FUNCTIONS : SQL_API_SQLFETCH, supported));
}
static SQLRETURN c_disconnect(int s, int i)
{
    (void)i;
    return WATCH(s, "SQLDisconnect", p_SQLDisconnect(dbc));
}

struct ConnectionFunction
{
    const char* name;
    SQLRETURN (*call)(int, int);
};
/* The ones that need no answer from the server first: they answer while another thread's command
 * waits. */
static const struct ConnectionFunction CONNECTION_FUNCTIONS[] = {
    {"getattr", c_getattr},
    {"getinfo", c_getinfo},
    {"nativesql", c_nativesql},
    {"getfunctions", c_getfunctions},
    {"commit", c_commit},
    {"rollback", c_rollback},
    {"autocommit", c_autocommit},
    {"accessmode", c_accessmode},
    {"isolation", c_isolation},
    {"catalog", c_catalog},
    {"logintimeout", c_logintimeout},
    {"conntimeout", c_conntimeout},
    {"packetsize", c_packetsize},
    {"quietmode", c_quietmode},
    {"metadataid", c_metadataid},
    {"asyncenable", c_asyncenable},
    {"querytimeout", c_querytimeout},
    {"maxrows", c_maxrows},
    {"disconnect", c_disconnect},
};
#define CONNECTION_FUNCTION_COUNT (sizeof CONNECTION_FUNCTIONS / sizeof CONNECTION_FUNCTIONS[0])

/* ---- The statement functions, on statements of the calling thread's own. ---- */

struct Worker
{
    SQLHSTMT stmt;
    /* The statement's result is open (fetch), or its text prepared (execute). */
    int open;
    int prepared;
    SQLLEN length;
    int slot;
};

static SQLRETURN close_result(struct Worker* io_worker)
{
    io_worker->open = 0;
    return WATCH(io_worker->slot, "SQLFreeStmt", p_SQLFreeStmt(io_worker->stmt, SQL_CLOSE));
}

static SQLRETURN s_alloc(struct Worker* w, int i)
{
    SQLHSTMT made = SQL_NULL_HSTMT;
    SQLRETURN rc = WATCH(w->slot, "SQLAllocHandle", p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &made));
    (void)i;
    if (SQL_SUCCEEDED(rc))
        p_SQLFreeHandle(SQL_HANDLE_STMT, made);
    return rc;
}
static SQLRETURN s_free(struct Worker* w, int i)
{
    SQLHSTMT made = SQL_NULL_HSTMT;
    (void)i;
    if (!SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &made)))
        return SQL_ERROR;
    /* With a result of its own, so that its free has something to give back. */
    p_SQLExecDirect(made, (SQLCHAR*)"SELECT g FROM generate_series(1, 20) g", SQL_NTS);
    p_SQLFetch(made);
    return WATCH(w->slot, "SQLFreeHandle", p_SQLFreeHandle(SQL_HANDLE_STMT, made));
}
static SQLRETURN s_prepare(struct Worker* w, int i)
{
    (void)i;
    return WATCH(w->slot, "SQLPrepare", p_SQLPrepare(w->stmt, (SQLCHAR*)"SELECT 1 + 1", SQL_NTS));
}
static SQLRETURN s_execute(struct Worker* w, int i)
{
    SQLRETURN rc;
    (void)i;
    if (!w->prepared)
    {
        if (!SQL_SUCCEEDED(p_SQLPrepare(w->stmt, (SQLCHAR*)"SELECT 2 + 2", SQL_NTS)))
            return SQL_ERROR;
        w->prepared = 1;
    }
    rc = WATCH(w->slot, "SQLExecute", p_SQLExecute(w->stmt));
    close_result(w);
    return rc;
}
static SQLRETURN s_execdirect(struct Worker* w, int i)
{
    SQLRETURN rc;
    (void)i;
    rc = WATCH(w->slot, "SQLExecDirect", p_SQLExecDirect(w->stmt, (SQLCHAR*)"SELECT 3 + 3", SQL_NTS));
    close_result(w);
    return rc;
}
static SQLRETURN s_fetch(struct Worker* w, int i)
{
    SQLRETURN rc;
    (void)i;
    if (!w->open)
    {
        if (!SQL_SUCCEEDED(p_SQLExecDirect(w->stmt, (SQLCHAR*)"SELECT g FROM generate_series(1, 25) g", SQL_NTS)))
            return SQL_ERROR;
        w->open = 1;
    }
    rc = WATCH(w->slot, "SQLFetch", p_SQLFetch(w->stmt));
    if (!SQL_SUCCEEDED(rc))
        close_result(w);
    return rc;
}
static SQLRETURN s_cancel(struct Worker* w, int i)
{
    (void)i;
    return WATCH(w->slot, "SQLCancel", p_SQLCancel(w->stmt));
}
static SQLRETURN s_moreresults(struct Worker* w, int i)
{
    SQLRETURN rc;
    (void)i;
    if (!SQL_SUCCEEDED(p_SQLExecDirect(w->stmt, (SQLCHAR*)"SELECT 1; SELECT 2", SQL_NTS)))
        return SQL_ERROR;
    rc = WATCH(w->slot, "SQLMoreResults", p_SQLMoreResults(w->stmt));
    close_result(w);
    return rc;
}
static SQLRETURN s_cursorname(struct Worker* w, int i)
{
    char name[32];
    snprintf(name, sizeof name, "pairs_cursor_%d", i % 3);
    return WATCH(w->slot, "SQLSetCursorName", p_SQLSetCursorName(w->stmt, (SQLCHAR*)name, SQL_NTS));
}
/* SQLExecute of a text whose value comes at execution: SQLParamData asks for it, SQLPutData gives
 * it, and SQLParamData runs the statement. */
static SQLRETURN s_dataatexec(struct Worker* w, int i)
{
    SQLPOINTER token = NULL;
    SQLRETURN rc;
    (void)i;
    w->length = SQL_DATA_AT_EXEC;
    if (!SQL_SUCCEEDED(p_SQLPrepare(w->stmt, (SQLCHAR*)"SELECT ?::text", SQL_NTS)) ||
        !SQL_SUCCEEDED(p_SQLBindParameter(w->stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, (SQLPOINTER)1, 0,
                                          &w->length)))
        return SQL_ERROR;
    w->prepared = 0;
    rc = WATCH(w->slot, "SQLExecute", p_SQLExecute(w->stmt));
    if (SQL_NEED_DATA == rc)
        rc = WATCH(w->slot, "SQLParamData", p_SQLParamData(w->stmt, &token));
    if (SQL_NEED_DATA == rc)
    {
        rc = WATCH(w->slot, "SQLPutData", p_SQLPutData(w->stmt, (SQLPOINTER) "abc", 3));
        if (SQL_SUCCEEDED(rc))
            rc = WATCH(w->slot, "SQLParamData", p_SQLParamData(w->stmt, &token));
    }
    if (SQL_NEED_DATA == rc)
        p_SQLCancel(w->stmt);
    close_result(w);
    p_SQLFreeStmt(w->stmt, SQL_RESET_PARAMS);
    return rc;
}

struct StatementFunction
{
    const char* name;
    SQLRETURN (*call)(struct Worker*, int);
};
static const struct StatementFunction STATEMENT_FUNCTIONS[] = {
    {"alloc", s_alloc},           {"free", s_free},
    {"prepare", s_prepare},       {"execute", s_execute},
    {"execdirect", s_execdirect}, {"fetch", s_fetch},
    {"cancel", s_cancel},         {"moreresults", s_moreresults},
    {"cursorname", s_cursorname}, {"dataatexec", s_dataatexec},
};
#define STATEMENT_FUNCTION_COUNT (sizeof STATEMENT_FUNCTIONS / sizeof STATEMENT_FUNCTIONS[0])

/* ---- Putting the connection back between pairs. ---- */

static void connect_again(void)
{
    SQLRETURN const rc =
        p_SQLDriverConnect(dbc, NULL, (SQLCHAR*)connection, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc))
    {
        printf("reconnect=%d\n", (int)rc);
        harness_print_diags(SQL_HANDLE_DBC, dbc);
        fflush(stdout);
        _exit(2);
    }
}

/* After a disconnect that went ahead, the connection is made again. */
static void put_back(int in_disconnected)
{
    if (in_disconnected)
        connect_again();
    p_SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    p_SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, (SQLPOINTER)SQL_MODE_READ_WRITE, 0);
    p_SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)SQL_TXN_READ_COMMITTED, 0);
    p_SQLSetConnectAttr(dbc, SQL_ATTR_CONNECTION_TIMEOUT, (SQLPOINTER)0, 0);
    p_SQLSetConnectAttr(dbc, SQL_ATTR_METADATA_ID, (SQLPOINTER)0, 0);
    p_SQLSetConnectAttr(dbc, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)0, 0);
    p_SQLSetConnectAttr(dbc, SQL_ATTR_MAX_ROWS, (SQLPOINTER)0, 0);
}

/* ---- Part one: the pairs. ---- */

struct Pair
{
    const struct ConnectionFunction* connectionFunction;
    const struct StatementFunction* statementFunction;
    atomic_int disconnected;
    long calls[2];
    pthread_t threads[2];
};

static void* run_connection_side(void* in_pair)
{
    struct Pair* pair = (struct Pair*)in_pair;
    int i;
    for (i = 0; i < iterations; ++i)
    {
        SQLRETURN const rc = pair->connectionFunction->call(0, i);
        ++pair->calls[0];
        if (c_disconnect == pair->connectionFunction->call && SQL_SUCCEEDED(rc))
        {
            atomic_store(&pair->disconnected, 1);
            break;
        }
    }
    return NULL;
}

static void* run_statement_side(void* in_pair)
{
    struct Pair* pair = (struct Pair*)in_pair;
    struct Worker worker;
    int i;
    memset(&worker, 0, sizeof worker);
    worker.slot = 1;
    if (!SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &worker.stmt)))
        return NULL;
    for (i = 0; i < iterations && !atomic_load(&pair->disconnected); ++i)
    {
        pair->statementFunction->call(&worker, i);
        ++pair->calls[1];
    }
    /* A result left open would hold the session from the other side's commands for good. */
    if (!atomic_load(&pair->disconnected))
    {
        p_SQLFreeStmt(worker.stmt, SQL_CLOSE);
        p_SQLFreeHandle(SQL_HANDLE_STMT, worker.stmt);
    }
    return NULL;
}

static void run_pair(const struct ConnectionFunction* in_connection, const struct StatementFunction* in_statement)
{
    struct Pair pair;
    memset(&pair, 0, sizeof pair);
    pair.connectionFunction = in_connection;
    pair.statementFunction = in_statement;
    snprintf(current, sizeof current, "pair=%s/%s", in_connection->name, in_statement->name);
    printf("%s\n", current);
    fflush(stdout);
    if (0 != pthread_create(&pair.threads[1], NULL, run_statement_side, &pair) ||
        0 != pthread_create(&pair.threads[0], NULL, run_connection_side, &pair))
    {
        printf("thread=-1\n");
        _exit(2);
    }
    join_bounded(pair.threads[0], JOIN_BOUND_MS, current);
    join_bounded(pair.threads[1], JOIN_BOUND_MS, current);
    put_back(atomic_load(&pair.disconnected));
}

/* ---- Part two: a thread holding an open result calls the connection function itself. ---- */

/* The calls of the connection function the holder makes: every value each one cycles through. */
#define OWN_CALLS 12

struct Own
{
    const struct ConnectionFunction* connectionFunction;
    int other;
    atomic_int opened;
    atomic_int go;
    SQLRETURN rc;
    char state[6];
    long rows;
    /* The other call: its thread's kernel id, and whether it has returned. */
    atomic_int otherTid;
    atomic_int otherReturned;
    pthread_t threads[2];
};

static void* run_holder(void* in_own)
{
    struct Own* own = (struct Own*)in_own;
    struct Worker worker;
    int i;
    long const begun = now_ms();
    memset(&worker, 0, sizeof worker);
    if (!SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &worker.stmt)))
    {
        atomic_store(&own->opened, 1);
        return NULL;
    }
    if (SQL_SUCCEEDED(p_SQLExecDirect(worker.stmt, (SQLCHAR*)"SELECT g FROM generate_series(1, 200) g", SQL_NTS)) &&
        SQL_SUCCEEDED(p_SQLFetch(worker.stmt)))
        own->rows = 1;
    atomic_store(&own->opened, 1);
    while (!atomic_load(&own->go) && now_ms() - begun < CALL_BOUND_MS)
        sched_yield();
    /* Each value the function takes in turn (every attribute read, every information type), the
     * first failure kept. */
    strcpy(own->state, "none");
    for (i = 0; i < OWN_CALLS; ++i)
    {
        SQLRETURN const rc = own->connectionFunction->call(0, i);
        if (SQL_SUCCEEDED(own->rc) || 0 == i)
            own->rc = rc;
        if (!SQL_SUCCEEDED(rc) && 0 == strcmp(own->state, "none"))
            strcpy(own->state, harness_handle_state(SQL_HANDLE_DBC, dbc));
        if (c_disconnect == own->connectionFunction->call && SQL_SUCCEEDED(rc))
            return NULL;
    }
    call_begins(0, "SQLFetch");
    while (SQL_SUCCEEDED(p_SQLFetch(worker.stmt)))
        ++own->rows;
    call_ends(0);
    p_SQLFreeHandle(SQL_HANDLE_STMT, worker.stmt);
    return NULL;
}

static void* run_other(void* in_own)
{
    struct Own* own = (struct Own*)in_own;
    struct Worker worker;
    memset(&worker, 0, sizeof worker);
    worker.slot = 1;
    atomic_store(&own->otherTid, (int)syscall(SYS_gettid));
    if (SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &worker.stmt)))
    {
        if (own->other < (int)STATEMENT_FUNCTION_COUNT)
            STATEMENT_FUNCTIONS[own->other].call(&worker, 1);
        else if (own->other == (int)STATEMENT_FUNCTION_COUNT)
            c_commit(1, 1);
        else
            set_attr(1, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
        p_SQLFreeStmt(worker.stmt, SQL_CLOSE);
        p_SQLFreeHandle(SQL_HANDLE_STMT, worker.stmt);
    }
    atomic_store(&own->otherReturned, 1);
    return NULL;
}

/* Whether the other call is seen waiting (its thread asleep in the kernel) before it returns; at
 * most 5 s. */
static int other_waiting(struct Own* in_own)
{
    return thread_seen_asleep(&in_own->otherTid, &in_own->otherReturned, 5000);
}

static const char* other_name(int in_other)
{
    if (in_other < (int)STATEMENT_FUNCTION_COUNT)
        return STATEMENT_FUNCTIONS[in_other].name;
    return (in_other == (int)STATEMENT_FUNCTION_COUNT) ? "commit" : "autocommit";
}

static void run_own(const struct ConnectionFunction* in_connection, int in_other)
{
    struct Own own;
    long const begun = now_ms();
    memset(&own, 0, sizeof own);
    own.connectionFunction = in_connection;
    own.other = in_other;
    snprintf(current, sizeof current, "own=%s/%s", in_connection->name, other_name(in_other));
    p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    if (0 != pthread_create(&own.threads[0], NULL, run_holder, &own))
    {
        printf("thread=-1\n");
        _exit(2);
    }
    while (!atomic_load(&own.opened) && now_ms() - begun < CALL_BOUND_MS)
        sched_yield();
    if (0 != pthread_create(&own.threads[1], NULL, run_other, &own))
    {
        printf("thread=-1\n");
        _exit(2);
    }
    other_waiting(&own);
    atomic_store(&own.go, 1);
    join_bounded(own.threads[0], JOIN_BOUND_MS, current);
    join_bounded(own.threads[1], JOIN_BOUND_MS, current);
    printf("own_%s/%s=%d|%s\n", in_connection->name, other_name(in_other), (int)own.rc, own.state);
    fflush(stdout);
    put_back(c_disconnect == in_connection->call && SQL_SUCCEEDED(own.rc));
}

int main(int argc, char** argv)
{
    pthread_t dog;
    size_t c;
    size_t s;
    harness_program = "odbc_pairs";
    if (argc != 4)
    {
        fprintf(stderr, "usage: odbc_pairs LIBRARY CONNECTION_STRING ITERATIONS\n");
        return 2;
    }
    connection = argv[2];
    iterations = atoi(argv[3]);
    if (0 != harness_open_library(argv[1]))
        return 2;
    LOAD(SQLGetInfo);
    LOAD(SQLGetConnectAttr);
    LOAD(SQLNativeSql);
    LOAD(SQLGetFunctions);
    LOAD(SQLCancel);
    LOAD(SQLMoreResults);
    LOAD(SQLSetCursorName);
    if (!SQL_SUCCEEDED(harness_connect(connection, SQL_OV_ODBC3, &env, &dbc, harness_print_diags)))
        return 2;
    if (!harness_read_value(dbc, "SELECT current_database()", database, sizeof database))
        return 2;
    if (0 != pthread_create(&dog, NULL, watchdog, NULL))
        return 2;
    for (c = 0; c < CONNECTION_FUNCTION_COUNT; ++c)
        for (s = 0; s < STATEMENT_FUNCTION_COUNT; ++s)
            run_pair(&CONNECTION_FUNCTIONS[c], &STATEMENT_FUNCTIONS[s]);
    for (c = 0; c < CONNECTION_FUNCTION_COUNT; ++c)
        for (s = 0; s < STATEMENT_FUNCTION_COUNT + 2; ++s)
            run_own(&CONNECTION_FUNCTIONS[c], (int)s);
    printf("done\n");
    fflush(stdout);
    harness_close(env, dbc, 1);
    return 0;
}
