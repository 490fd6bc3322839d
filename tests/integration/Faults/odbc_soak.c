/*
 * A soak of queries and cancels: THREADS threads, each with its own connection, run statements
 * for SECONDS seconds (row sets read whole, short sleeps, a sleep that its query time-out ends)
 * while one more thread cancels their statements at random. Each connection's retrieval mode is
 * its thread number modulo 3 (in memory, single-row streaming, a server cursor).
 *
 *   odbc_soak LIBRARY CONNECTION_STRING SECONDS THREADS
 *
 * LIBRARY is a driver manager or the driver itself. Every call must succeed, or fail only as a
 * cancel or a time-out does (HY008, 57014, HYT00); anything else is printed as
 * "unexpected=<thread>|<step>|<state>|<message>". At the end "thread=<n>|<statements>|<cancelled>|
 * <timed out>" for each thread, "cancels=<successful SQLCancel calls>", "unexpected=<count>" and
 * "memory=<bytes in use after a quarter of the time>|<bytes in use near the end>".
 * Exit code 0 when nothing unexpected happened, 1 otherwise, 2 on bad usage.
 *
 * A SQLCancel that finds no function running clears the statement's records, as any call on the
 * handle does: a failed call whose records such a cancel took in between counts as cancelled.
 */
#include <malloc.h>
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

#define MAX_THREADS 32

struct Worker
{
    int number;
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT stmt;
    long statements;
    long cancelled;
    long timedOut;
    long unexpected;
    long cancelsBegun; /* SQLCancel calls on this statement by the cancelling thread, begun */
    long cancelsEnded; /* and returned */
};

static const char* connection;
static long long deadline_ms;
static struct Worker workers[MAX_THREADS];
static int thread_count;
static pthread_mutex_t print_lock = PTHREAD_MUTEX_INITIALIZER;

/* A sanitizer's allocator answers for the bytes the program holds (its quarantine aside);
   without one, glibc's does. */
extern size_t __sanitizer_get_current_allocated_bytes(void) __attribute__((weak));

static unsigned long long bytes_in_use(void)
{
    if (__sanitizer_get_current_allocated_bytes)
        return __sanitizer_get_current_allocated_bytes();
    return mallinfo2().uordblks;
}

static long long now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* Classifies a call's records: 0 success, 1 cancelled, 2 timed out, 3 unexpected (printed). */
static int classify(struct Worker* worker, const char* in_step, SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle,
                    long in_cancelsEndedBefore)
{
    SQLCHAR state[6] = {0};
    SQLCHAR message[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(rc) || SQL_NO_DATA == rc)
        return 0;
    SQLRETURN const diag = p_SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
    /* Some cancel was running between the call and now unless every one begun has ended before. */
    if (SQL_NO_DATA == diag && __atomic_load_n(&worker->cancelsBegun, __ATOMIC_SEQ_CST) != in_cancelsEndedBefore)
        return 1;
    if (SQL_SUCCEEDED(diag))
    {
        if (0 == strcmp((char*)state, "HY008") || 0 == strcmp((char*)state, "57014"))
            return 1;
        if (0 == strcmp((char*)state, "HYT00"))
            return 2;
    }
    pthread_mutex_lock(&print_lock);
    printf("unexpected=%d|%s|%d|%s|%s\n", worker->number, in_step, (int)rc, (char*)state, (char*)message);
    fflush(stdout);
    pthread_mutex_unlock(&print_lock);
    return 3;
}

static void count(struct Worker* worker, int in_kind)
{
    if (1 == in_kind)
        ++worker->cancelled;
    else if (2 == in_kind)
        ++worker->timedOut;
    else if (3 == in_kind)
        ++worker->unexpected;
}

static void* work(void* in_worker)
{
    struct Worker* worker = (struct Worker*)in_worker;
    static const char* const texts[] = {
        "SELECT g, repeat('x', 20) FROM generate_series(1, 3000) AS g", "SELECT pg_sleep(0.05)",
        "SELECT g FROM generate_series(1, 200) AS g",
        "SELECT pg_sleep(3)", /* its query time-out (1 s) ends it, if no cancel does first */
    };
    long i;
    for (i = 0; now_ms() < deadline_ms; ++i)
    {
        int which = (int)(i % 10 == 9 ? 3 : i % 3);
        SQLRETURN rc;
        int kind;
        long before;
        p_SQLSetStmtAttr(worker->stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)(intptr_t)(3 == which ? 1 : 0), 0);
        before = __atomic_load_n(&worker->cancelsEnded, __ATOMIC_SEQ_CST);
        rc = p_SQLExecDirect(worker->stmt, (SQLCHAR*)texts[which], SQL_NTS);
        kind = classify(worker, "execute", rc, SQL_HANDLE_STMT, worker->stmt, before);
        while (0 == kind)
        {
            before = __atomic_load_n(&worker->cancelsEnded, __ATOMIC_SEQ_CST);
            rc = p_SQLFetch(worker->stmt);
            if (SQL_NO_DATA == rc)
                break;
            kind = classify(worker, "fetch", rc, SQL_HANDLE_STMT, worker->stmt, before);
        }
        count(worker, kind);
        before = __atomic_load_n(&worker->cancelsEnded, __ATOMIC_SEQ_CST);
        rc = p_SQLFreeStmt(worker->stmt, SQL_CLOSE);
        count(worker, classify(worker, "close", rc, SQL_HANDLE_STMT, worker->stmt, before));
        ++worker->statements;
    }
    return NULL;
}

static void sleep_until(long long in_ms)
{
    long long left;
    while ((left = in_ms - now_ms()) > 0)
        usleep((useconds_t)(left > 100 ? 100000 : left * 1000));
}

static void* cancel(void* in_cancels)
{
    long* cancels = (long*)in_cancels;
    unsigned int seed = 7;
    while (now_ms() < deadline_ms)
    {
        struct Worker* worker = &workers[rand_r(&seed) % (unsigned)thread_count];
        SQLRETURN rc;
        __atomic_add_fetch(&worker->cancelsBegun, 1, __ATOMIC_SEQ_CST);
        rc = p_SQLCancel(worker->stmt);
        __atomic_add_fetch(&worker->cancelsEnded, 1, __ATOMIC_SEQ_CST);
        if (SQL_SUCCEEDED(rc))
            ++*cancels;
        usleep(2000 + rand_r(&seed) % 8000);
    }
    return NULL;
}

int main(int argc, char** argv)
{
    pthread_t threads[MAX_THREADS];
    pthread_t canceller;
    long cancels = 0;
    long unexpected = 0;
    long long started;
    unsigned long long early;
    unsigned long long late;
    int i;
    harness_program = "odbc_soak";
    if (argc != 5 || atoi(argv[4]) < 1 || atoi(argv[4]) > MAX_THREADS)
    {
        fprintf(stderr, "usage: odbc_soak LIBRARY CONNECTION_STRING SECONDS THREADS\n");
        return 2;
    }
    if (0 != harness_open_library_with_installer(argv[1]))
        return 2;
    LOAD(SQLCancel);
    connection = argv[2];
    thread_count = atoi(argv[4]);

    for (i = 0; i < thread_count; ++i)
    {
        static const char* const modes[] = {"", ";SingleRowMode=1", ";UseDeclareFetch=1;Fetch=100"};
        char text[2048];
        struct Worker* worker = &workers[i];
        SQLRETURN rc;
        worker->number = i;
        snprintf(text, sizeof text, "%s%s", connection, modes[i % 3]);
        p_SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &worker->env);
        p_SQLSetEnvAttr(worker->env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
        p_SQLAllocHandle(SQL_HANDLE_DBC, worker->env, &worker->dbc);
        rc = p_SQLDriverConnect(worker->dbc, NULL, (SQLCHAR*)text, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc) || !SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_STMT, worker->dbc, &worker->stmt)))
        {
            printf("connect=%d|%d\n", i, (int)rc);
            print_diag_records(SQL_HANDLE_DBC, worker->dbc, 4);
            return 1;
        }
    }
    started = now_ms();
    deadline_ms = started + 1000LL * atoi(argv[3]);
    for (i = 0; i < thread_count; ++i)
        pthread_create(&threads[i], NULL, work, &workers[i]);
    pthread_create(&canceller, NULL, cancel, &cancels);
    /* Memory stays flat while the work goes on: compare a quarter of the way with near the end. */
    sleep_until(started + (deadline_ms - started) / 4);
    early = bytes_in_use();
    sleep_until(started + (deadline_ms - started) * 9 / 10);
    late = bytes_in_use();
    for (i = 0; i < thread_count; ++i)
        pthread_join(threads[i], NULL);
    pthread_join(canceller, NULL);
    for (i = 0; i < thread_count; ++i)
    {
        struct Worker* worker = &workers[i];
        printf("thread=%d|%ld|%ld|%ld\n", i, worker->statements, worker->cancelled, worker->timedOut);
        unexpected += worker->unexpected;
        p_SQLFreeHandle(SQL_HANDLE_STMT, worker->stmt);
        p_SQLDisconnect(worker->dbc);
        p_SQLFreeHandle(SQL_HANDLE_DBC, worker->dbc);
        p_SQLFreeHandle(SQL_HANDLE_ENV, worker->env);
    }
    printf("cancels=%ld\nunexpected=%ld\nmemory=%llu|%llu\n", cancels, unexpected, early, late);
    return 0 == unexpected ? 0 : 1;
}
