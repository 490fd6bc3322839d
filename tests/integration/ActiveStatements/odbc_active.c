/*
 * Two statements of one connection with results open at once, as ordinary applications use them,
 * through a driver manager:
 *
 *   odbc_active DM_LIBRARY CONNECTION_STRING
 *
 * The connection string picks the retrieval mode. Facts, one per line:
 *   activities=<n>       SQLGetInfo(SQL_MAX_CONCURRENT_ACTIVITIES)
 *   count=<value>        a count fetched from a first statement, its result not read to the end
 *   second=<rc>          a second statement executed meanwhile (its records after it when it fails)
 *   secondvalue=<value>  and its value
 *   firstend=<rc>        the first statement's next fetch (100: SQL_NO_DATA)
 *   afterclose=<value>   a second statement after the first one's cursor was closed
 *   <loop>_sum=<n>, <loop>_failed=<n>, <loop>=<rc>
 *                        a nested loop: a query per row of an outer query (loop "nested", in
 *                        autocommit) or an insert per row (loop "txn", in a transaction, then
 *                        committed); the first failing inner call's rc and records
 *   txn_rows=<n>         the rows the transaction's inserts left after the commit
 *   <call>second=<rc>, <call>secondvalue=<value>
 *                        SQLStatistics (call "statistics") or SQLGetTypeInfo ("typeinfo") read to
 *                        SQL_NO_DATA and left open, then a second statement of the same thread
 *   <call>thread=<rc>, <call>threadvalue=<value>
 *                        and one of another thread, with a query time-out of 5 seconds (HYT00
 *                        when it waited for the first one all that time)
 *
 * Exit code 0 when the program ran (whatever the driver answered), 2 on bad usage, 3 when the
 * other thread had not ended within its bound (after stuck=<call>thread).
 */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE /* pthread_timedjoin_np */
#endif
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sql.h>
#include <sqlext.h>

#include "../odbc_harness.h"
#include "../odbc_join.h"

DM_FUNCTION(SQLGetInfo);
DM_FUNCTION(SQLStatistics);
DM_FUNCTION(SQLGetTypeInfo);

/* Prints "<name>=<rc>" and, when the call did not succeed, the handle's records. */
static SQLRETURN step(const char* name, SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle)
{
    printf("%s=%d\n", name, (int)rc);
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA)
        harness_print_diags(type, handle);
    return rc;
}

/* The first column of the current row as a number; -1 when it cannot be read. */
static long column_value(SQLHSTMT stmt)
{
    char text[64] = {0};
    SQLLEN indicator = 0;
    if (!SQL_SUCCEEDED(p_SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &indicator)))
        return -1;
    return atol(text);
}

/* Executes and fetches the first row's first column into out_value; the execute's rc. */
static SQLRETURN first_value(SQLHSTMT stmt, const char* sql, long* out_value)
{
    SQLRETURN rc = p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    if (!SQL_SUCCEEDED(rc))
        return rc;
    if (SQL_SUCCEEDED(p_SQLFetch(stmt)))
        *out_value = column_value(stmt);
    return rc;
}

/* A count read from a first statement, not to the end, then a second statement meanwhile; then the
 * first one's end, and a second statement once the first is closed. */
static void two_results(SQLHDBC dbc)
{
    SQLHSTMT first;
    SQLHSTMT second;
    long value = -1;
    SQLRETURN rc;
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &first);
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &second);
    if (SQL_SUCCEEDED(first_value(first, "SELECT count(*) FROM generate_series(1, 5)", &value)))
        printf("count=%ld\n", value);
    value = -1;
    rc = step("second", first_value(second, "SELECT 42", &value), SQL_HANDLE_STMT, second);
    if (SQL_SUCCEEDED(rc))
        printf("secondvalue=%ld\n", value);
    p_SQLFreeStmt(second, SQL_CLOSE);
    step("firstend", p_SQLFetch(first), SQL_HANDLE_STMT, first);
    p_SQLFreeStmt(first, SQL_CLOSE);
    value = -1;
    if (SQL_SUCCEEDED(step("closed", first_value(second, "SELECT 43", &value), SQL_HANDLE_STMT, second)))
        printf("afterclose=%ld\n", value);
    p_SQLFreeHandle(SQL_HANDLE_STMT, second);
    p_SQLFreeHandle(SQL_HANDLE_STMT, first);
}

/* For each row of an outer query, one inner statement: "SELECT <g> * 10" summed, or with in_insert
 * "INSERT INTO active_t VALUES (<g>)". */
static void nested_loop(SQLHDBC dbc, const char* in_name, int in_insert)
{
    SQLHSTMT outer;
    SQLHSTMT inner;
    long sum = 0;
    int failed = 0;
    char key[64];
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &outer);
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &inner);
    if (SQL_SUCCEEDED(
            step("outer", p_SQLExecDirect(outer, (SQLCHAR*)"SELECT g FROM generate_series(1, 4) g ORDER BY g", SQL_NTS),
                 SQL_HANDLE_STMT, outer)))
    {
        while (SQL_SUCCEEDED(p_SQLFetch(outer)))
        {
            char sql[96];
            long value = -1;
            SQLRETURN rc;
            long const g = column_value(outer);
            snprintf(sql, sizeof sql, in_insert ? "INSERT INTO active_t VALUES (%ld)" : "SELECT %ld * 10", g);
            rc = in_insert ? p_SQLExecDirect(inner, (SQLCHAR*)sql, SQL_NTS) : first_value(inner, sql, &value);
            if (SQL_SUCCEEDED(rc))
                sum += in_insert ? 1 : value;
            else if (0 == failed++)
                step(in_name, rc, SQL_HANDLE_STMT, inner);
            p_SQLFreeStmt(inner, SQL_CLOSE);
        }
    }
    p_SQLFreeStmt(outer, SQL_CLOSE);
    snprintf(key, sizeof key, "%s_sum", in_name);
    printf("%s=%ld\n", key, sum);
    printf("%s_failed=%d\n", in_name, failed);
    p_SQLFreeHandle(SQL_HANDLE_STMT, inner);
    p_SQLFreeHandle(SQL_HANDLE_STMT, outer);
}

/* A statement run on a thread of its own, its wait bounded by its query time-out. */
struct other_thread
{
    SQLHDBC dbc;
    SQLRETURN rc;
    long value;
    char state[6];
};

static void* run_other(void* in_other)
{
    struct other_thread* const other = (struct other_thread*)in_other;
    SQLHSTMT stmt;
    p_SQLAllocHandle(SQL_HANDLE_STMT, other->dbc, &stmt);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)5, 0);
    other->rc = first_value(stmt, "SELECT 47", &other->value);
    strcpy(other->state, SQL_SUCCEEDED(other->rc) ? "none" : harness_first_state(stmt));
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return NULL;
}

/* A catalog result the driver makes in memory, read to SQL_NO_DATA and left open; then a second
 * statement of this thread and one of another thread. */
static void finished_catalog(SQLHDBC dbc, const char* in_name, int in_statistics)
{
    SQLHSTMT first;
    SQLHSTMT second;
    long value = -1;
    char key[64];
    SQLRETURN rc;
    struct other_thread other = {dbc, SQL_ERROR, -1, "none"};
    pthread_t thread;
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &first);
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &second);
    rc = in_statistics
             ? p_SQLStatistics(first, NULL, 0, NULL, 0, (SQLCHAR*)"active_t", SQL_NTS, SQL_INDEX_ALL, SQL_QUICK)
             : p_SQLGetTypeInfo(first, SQL_ALL_TYPES);
    if (SQL_SUCCEEDED(rc))
        while (SQL_SUCCEEDED(p_SQLFetch(first)))
            ;
    snprintf(key, sizeof key, "%ssecond", in_name);
    if (SQL_SUCCEEDED(step(key, first_value(second, "SELECT 46", &value), SQL_HANDLE_STMT, second)))
        printf("%svalue=%ld\n", key, value);
    p_SQLFreeStmt(second, SQL_CLOSE);
    if (0 == pthread_create(&thread, NULL, run_other, &other))
    {
        /* Its query time-out is 5 s: twice that and more is a thread that will not end. */
        snprintf(key, sizeof key, "%sthread", in_name);
        join_bounded(thread, 30000, key);
        printf("%sthread=%d\n", in_name, (int)other.rc);
        printf("%sthreadstate=%s\n", in_name, other.state);
        if (SQL_SUCCEEDED(other.rc))
            printf("%sthreadvalue=%ld\n", in_name, other.value);
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, second);
    p_SQLFreeHandle(SQL_HANDLE_STMT, first);
}

int main(int argc, char** argv)
{
    SQLHENV env;
    SQLHDBC dbc;
    SQLUSMALLINT activities = 99;
    SQLHSTMT stmt;
    long rows = -1;
    harness_program = "odbc_active";
    harness_diag_most = 4;
    if (argc != 3)
    {
        fprintf(stderr, "usage: odbc_active DM_LIBRARY CONNECTION_STRING\n");
        return 2;
    }
    if (0 != harness_open_library(argv[1]))
        return 2;
    LOAD(SQLGetInfo);
    LOAD(SQLStatistics);
    LOAD(SQLGetTypeInfo);
    setvbuf(stdout, NULL, _IOLBF, 0);
    if (!SQL_SUCCEEDED(harness_connect(argv[2], SQL_OV_ODBC3, &env, &dbc, harness_print_diags)))
    {
        harness_close(env, dbc, 0);
        return 0;
    }
    if (SQL_SUCCEEDED(p_SQLGetInfo(dbc, SQL_MAX_CONCURRENT_ACTIVITIES, &activities, sizeof activities, NULL)))
        printf("activities=%u\n", (unsigned)activities);

    two_results(dbc);
    nested_loop(dbc, "nested", 0);

    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    p_SQLExecDirect(stmt, (SQLCHAR*)"CREATE TEMP TABLE active_t(a int)", SQL_NTS);
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    finished_catalog(dbc, "statistics", 1);
    finished_catalog(dbc, "typeinfo", 0);
    p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    nested_loop(dbc, "txn", 1);
    step("commit", p_SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc);
    p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    if (SQL_SUCCEEDED(first_value(stmt, "SELECT count(*) FROM active_t", &rows)))
        printf("txn_rows=%ld\n", rows);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    harness_close(env, dbc, 1);
    return 0;
}
