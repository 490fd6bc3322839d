/*
 * Queries through a driver manager, for the integration tests. It loads the driver manager by
 * file name (libodbc.so.2 for unixODBC, libiodbc.so.2 for iODBC: their development headers
 * conflict, so neither is linked), connects with a connection string and runs one scenario:
 *
 *   odbc_queries DM_LIBRARY CONNECTION_STRING SCENARIO [TABLE]
 *
 *   bindcol    a SELECT of several types, fetched into bound columns
 *   getdata    the same SELECT read with SQLGetData, and a long text in parts
 *   dml        CREATE TABLE, INSERT, UPDATE, DELETE with their row counts, DROP TABLE
 *   prepared   SQLPrepare, SQLBindParameter and SQLExecute, then a SELECT with a parameter
 *   catalog    SQLTables and SQLColumns on a table made for it, then a query on the same statement
 *   errors     statements the server refuses, each with its SQLSTATE
 *   block      rowsets of 4 rows into column-wise and row-wise bound arrays, with row statuses
 *   async      the same SELECT with asynchronous execution on, polled until it completes
 *   dae        an INSERT whose text parameter is sent at execution, in pieces with SQLPutData
 *   messages   two diagnostics of the driver's ODBC layer: a text read into a small buffer (01004)
 *              and a column number past the result (07009)
 *   rerun      SELECT ? prepared once and executed 1,000 times with an integer: the session's
 *              backend (backend=<pid>), the executions that read their own value back (same=<n>)
 *   kept       the session's prepared statements (kept_<when>=<count>) after SQLPrepare and an
 *              execution, after another SQLPrepare on the same statement, after a second statement
 *              prepared, after SQL_CLOSE, and after SQLFreeHandle of each statement
 *   keptatend  three statements prepared and executed, left to SQLDisconnect (backend=<pid>)
 *
 * Output, one fact per line:
 *   connect=<SQLRETURN>
 *   <step>=<SQLRETURN>                        each call of the scenario that the test looks at
 *   diag=<SQLSTATE>|<native>|<message>        the records after a call that did not succeed
 *   row=<col1>|<col2>|...                     one line per fetched row (NULL for a null value)
 *   rowcount=<n>                              after an INSERT, UPDATE or DELETE
 *
 * Exit code 0 when the scenario ran (its refusals included), 1 when a step failed unexpectedly,
 * 2 on bad usage.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

#include "odbc_harness.h"

DM_FUNCTION(SQLTables);
DM_FUNCTION(SQLColumns);

static void exec(const char* name, SQLHSTMT stmt, const char* sql)
{
    harness_step(name, p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), stmt, 0);
}

static void print_rowcount(SQLHSTMT stmt)
{
    SQLLEN rows = -2;
    harness_step("rowcountcall", p_SQLRowCount(stmt, &rows), stmt, 0);
    printf("rowcount=%ld\n", (long)rows);
}

/* Every row of the open result read as text with SQLGetData. */
static void print_rows_as_text(SQLHSTMT stmt)
{
    SQLSMALLINT columns = 0;
    SQLRETURN rc;
    harness_step("numresultcols", p_SQLNumResultCols(stmt, &columns), stmt, 0);
    while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
    {
        SQLSMALLINT c;
        printf("row=");
        for (c = 1; c <= columns; ++c)
        {
            char value[4096];
            SQLLEN indicator = 0;
            value[0] = 0;
            if (!SQL_SUCCEEDED(p_SQLGetData(stmt, (SQLUSMALLINT)c, SQL_C_CHAR, value, sizeof value, &indicator)))
                harness_failed = 1;
            printf("%s%s", c > 1 ? "|" : "", indicator == SQL_NULL_DATA ? "NULL" : value);
        }
        printf("\n");
    }
    harness_step("fetchend", rc, stmt, 0);
}

static const char* const TYPED_SELECT =
    "SELECT g AS id, g * 10000000000 AS big, g * 1.5::float8 AS ratio, 'row ' || g AS label, "
    "CAST(g * 2.25 AS numeric(10,2)) AS amount, DATE '2024-02-27' + g AS day, "
    "CASE WHEN g = 2 THEN NULL ELSE g > 1 END AS flag FROM generate_series(1, 3) AS g ORDER BY g";

static void scenario_bindcol(void)
{
    SQLHSTMT stmt = harness_statement();
    SQLINTEGER id = 0;
    SQLBIGINT big = 0;
    double ratio = 0;
    SQLCHAR label[16];
    SQLCHAR amount[16];
    SQL_DATE_STRUCT day;
    SQLCHAR flag[8];
    SQLLEN indicators[7];
    SQLRETURN rc;
    SQLSMALLINT columns = 0;
    SQLCHAR name[64];
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;

    exec("execute", stmt, TYPED_SELECT);
    harness_step("numresultcols", p_SQLNumResultCols(stmt, &columns), stmt, 0);
    printf("columns=%d\n", (int)columns);
    harness_step("describe",
                 p_SQLDescribeCol(stmt, 4, name, sizeof name, &nameLength, &type, &size, &digits, &nullable), stmt, 0);
    printf("column4=%s|%d\n", (char*)name, (int)nameLength);
    harness_step("bind", p_SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &indicators[0]), stmt, 0);
    harness_step("bind", p_SQLBindCol(stmt, 2, SQL_C_SBIGINT, &big, 0, &indicators[1]), stmt, 0);
    harness_step("bind", p_SQLBindCol(stmt, 3, SQL_C_DOUBLE, &ratio, 0, &indicators[2]), stmt, 0);
    harness_step("bind", p_SQLBindCol(stmt, 4, SQL_C_CHAR, label, sizeof label, &indicators[3]), stmt, 0);
    harness_step("bind", p_SQLBindCol(stmt, 5, SQL_C_CHAR, amount, sizeof amount, &indicators[4]), stmt, 0);
    harness_step("bind", p_SQLBindCol(stmt, 6, SQL_C_TYPE_DATE, &day, sizeof day, &indicators[5]), stmt, 0);
    harness_step("bind", p_SQLBindCol(stmt, 7, SQL_C_CHAR, flag, sizeof flag, &indicators[6]), stmt, 0);
    while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
    {
        if (rc != SQL_SUCCESS)
            harness_print_diags(SQL_HANDLE_STMT, stmt);
        printf("row=%d|%lld|%g|%s|%s|%04d-%02d-%02d|%s\n", (int)id, (long long)big, ratio, (char*)label, (char*)amount,
               (int)day.year, (int)day.month, (int)day.day, indicators[6] == SQL_NULL_DATA ? "NULL" : (char*)flag);
    }
    harness_step("fetchend", rc, stmt, 0);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void scenario_getdata(void)
{
    SQLHSTMT stmt = harness_statement();
    SQLRETURN rc;
    char part[8];
    SQLLEN indicator = 0;

    exec("execute", stmt, TYPED_SELECT);
    while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
    {
        SQLINTEGER id = 0;
        SQLBIGINT big = 0;
        double ratio = 0;
        char label[32];
        char amount[32];
        SQL_DATE_STRUCT day;
        SQLCHAR flag = 9;
        SQLLEN flagIndicator = 0;
        SQLLEN ignored = 0;
        memset(&day, 0, sizeof day);
        if (!SQL_SUCCEEDED(p_SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, &ignored)) ||
            !SQL_SUCCEEDED(p_SQLGetData(stmt, 2, SQL_C_SBIGINT, &big, 0, &ignored)) ||
            !SQL_SUCCEEDED(p_SQLGetData(stmt, 3, SQL_C_DOUBLE, &ratio, 0, &ignored)) ||
            !SQL_SUCCEEDED(p_SQLGetData(stmt, 4, SQL_C_CHAR, label, sizeof label, &ignored)) ||
            !SQL_SUCCEEDED(p_SQLGetData(stmt, 5, SQL_C_CHAR, amount, sizeof amount, &ignored)) ||
            !SQL_SUCCEEDED(p_SQLGetData(stmt, 6, SQL_C_TYPE_DATE, &day, sizeof day, &ignored)) ||
            !SQL_SUCCEEDED(p_SQLGetData(stmt, 7, SQL_C_BIT, &flag, 1, &flagIndicator)))
        {
            harness_print_diags(SQL_HANDLE_STMT, stmt);
            harness_failed = 1;
            break;
        }
        printf("row=%d|%lld|%g|%s|%s|%04d-%02d-%02d|", (int)id, (long long)big, ratio, label, amount, (int)day.year,
               (int)day.month, (int)day.day);
        if (flagIndicator == SQL_NULL_DATA)
            printf("NULL\n");
        else
            printf("%d\n", (int)flag);
    }
    harness_step("fetchend", rc, stmt, 0);
    harness_step("close", p_SQLCloseCursor(stmt), stmt, 0);

    /* A long text in parts of seven bytes: 01004 until the last part, then SQL_NO_DATA. */
    exec("execute", stmt, "SELECT repeat('abcdefghij', 3) AS long_text");
    harness_step("fetch", p_SQLFetch(stmt), stmt, 0);
    printf("parts=");
    while (SQL_SUCCEEDED(rc = p_SQLGetData(stmt, 1, SQL_C_CHAR, part, sizeof part, &indicator)))
        printf("%s/", part);
    printf("\n");
    harness_step("getdataend", rc, stmt, 0);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Diagnostics the ODBC layer raises itself, with their texts from its message file. */
static void scenario_messages(void)
{
    SQLHSTMT stmt = harness_statement();
    char part[4];
    SQLLEN indicator = 0;

    exec("execute", stmt, "SELECT 'abcdefghij' AS text_value");
    harness_step("fetch", p_SQLFetch(stmt), stmt, 0);
    harness_step("truncated", p_SQLGetData(stmt, 1, SQL_C_CHAR, part, sizeof part, &indicator), stmt, 0);
    printf("part=%s|%ld\n", part, (long)indicator);
    harness_step("badcolumn", p_SQLGetData(stmt, 5, SQL_C_CHAR, part, sizeof part, &indicator), stmt, 1);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void scenario_dml(const char* table)
{
    char sql[512];
    SQLHSTMT stmt = harness_statement();

    snprintf(sql, sizeof sql, "CREATE TABLE %s (id integer PRIMARY KEY, name varchar(40), score numeric(8,2))", table);
    exec("create", stmt, sql);
    snprintf(sql, sizeof sql, "INSERT INTO %s VALUES (1, 'one', 1.5), (2, 'two', 2.5), (3, 'three', NULL)", table);
    exec("insert", stmt, sql);
    print_rowcount(stmt);
    snprintf(sql, sizeof sql, "UPDATE %s SET score = 9.75 WHERE id >= 2", table);
    exec("update", stmt, sql);
    print_rowcount(stmt);
    snprintf(sql, sizeof sql, "DELETE FROM %s WHERE id = 1", table);
    exec("delete", stmt, sql);
    print_rowcount(stmt);
    snprintf(sql, sizeof sql, "DELETE FROM %s WHERE id = 42", table);
    exec("deletenone", stmt, sql);
    print_rowcount(stmt);
    snprintf(sql, sizeof sql, "SELECT id, name, score FROM %s ORDER BY id", table);
    exec("select", stmt, sql);
    print_rows_as_text(stmt);
    harness_step("close", p_SQLCloseCursor(stmt), stmt, 0);
    snprintf(sql, sizeof sql, "DROP TABLE %s", table);
    exec("drop", stmt, sql);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void scenario_prepared(const char* table)
{
    char sql[512];
    SQLHSTMT stmt = harness_statement();
    SQLINTEGER id = 0;
    SQLCHAR name[41];
    SQLLEN idIndicator = 0;
    SQLLEN nameIndicator = SQL_NTS;
    static const char* const names[] = {"alpha", "it's quoted", "back\\slash"};
    int i;

    snprintf(sql, sizeof sql, "CREATE TABLE %s (id integer, name varchar(40))", table);
    exec("create", stmt, sql);

    snprintf(sql, sizeof sql, "INSERT INTO %s VALUES (?, ?)", table);
    harness_step("prepare", p_SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS), stmt, 0);
    harness_step("bindparam",
                 p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &idIndicator),
                 stmt, 0);
    harness_step(
        "bindparam",
        p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, name, sizeof name, &nameIndicator),
        stmt, 0);
    for (i = 0; i < 3; ++i)
    {
        id = 10 + i;
        snprintf((char*)name, sizeof name, "%s", names[i]);
        harness_step("execute", p_SQLExecute(stmt), stmt, 0);
        print_rowcount(stmt);
    }
    /* A null value. */
    id = 13;
    nameIndicator = SQL_NULL_DATA;
    harness_step("execute", p_SQLExecute(stmt), stmt, 0);
    print_rowcount(stmt);
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);

    snprintf(sql, sizeof sql, "SELECT id, name FROM %s WHERE id >= ? ORDER BY id", table);
    harness_step("prepare", p_SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS), stmt, 0);
    id = 11;
    harness_step("bindparam",
                 p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &idIndicator),
                 stmt, 0);
    harness_step("execute", p_SQLExecute(stmt), stmt, 0);
    print_rows_as_text(stmt);
    harness_step("close", p_SQLCloseCursor(stmt), stmt, 0);
    /* The same statement again with another value. */
    id = 13;
    harness_step("execute", p_SQLExecute(stmt), stmt, 0);
    print_rows_as_text(stmt);
    harness_step("close", p_SQLCloseCursor(stmt), stmt, 0);
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);

    snprintf(sql, sizeof sql, "DROP TABLE %s", table);
    exec("drop", stmt, sql);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void scenario_catalog(const char* table)
{
    char sql[512];
    SQLHSTMT stmt = harness_statement();
    SQLRETURN rc;

    snprintf(sql, sizeof sql, "CREATE TABLE %s (id integer NOT NULL, label varchar(20))", table);
    exec("create", stmt, sql);
    harness_step("tables", p_SQLTables(stmt, NULL, 0, NULL, 0, (SQLCHAR*)table, SQL_NTS, (SQLCHAR*)"TABLE", SQL_NTS),
                 stmt, 1);
    {
        /* TABLE_NAME and TABLE_TYPE of each row. */
        SQLCHAR name[128];
        SQLCHAR type[64];
        SQLLEN nameIndicator = 0, typeIndicator = 0;
        p_SQLBindCol(stmt, 3, SQL_C_CHAR, name, sizeof name, &nameIndicator);
        p_SQLBindCol(stmt, 4, SQL_C_CHAR, type, sizeof type, &typeIndicator);
        while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
            printf("table=%s|%s\n", (char*)name, (char*)type);
        harness_step("tablesend", rc, stmt, 1);
        p_SQLFreeStmt(stmt, SQL_UNBIND);
        p_SQLCloseCursor(stmt);
    }
    harness_step("columns", p_SQLColumns(stmt, NULL, 0, NULL, 0, (SQLCHAR*)table, SQL_NTS, NULL, 0), stmt, 1);
    {
        /* COLUMN_NAME, DATA_TYPE and NULLABLE of each row. */
        SQLCHAR name[128];
        SQLSMALLINT type = 0;
        SQLSMALLINT nullable = 0;
        SQLLEN indicators[3];
        p_SQLBindCol(stmt, 4, SQL_C_CHAR, name, sizeof name, &indicators[0]);
        p_SQLBindCol(stmt, 5, SQL_C_SSHORT, &type, 0, &indicators[1]);
        p_SQLBindCol(stmt, 11, SQL_C_SSHORT, &nullable, 0, &indicators[2]);
        while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
            printf("column=%s|%d|%d\n", (char*)name, (int)type, (int)nullable);
        harness_step("columnsend", rc, stmt, 1);
        p_SQLFreeStmt(stmt, SQL_UNBIND);
        p_SQLCloseCursor(stmt);
    }
    snprintf(sql, sizeof sql, "DROP TABLE %s", table);
    exec("drop", stmt, sql);
    /* The statement is still usable after the catalog calls, whatever they answered. */
    exec("after", stmt, "SELECT 8");
    print_rows_as_text(stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void scenario_errors(void)
{
    static const char* const statements[][2] = {
        {"missing", "SELECT * FROM kadro_no_such_table"}, {"syntax", "SELEC 1"}, {"division", "SELECT 1 / 0"}};
    size_t i;
    SQLHSTMT stmt = harness_statement();
    for (i = 0; i < sizeof statements / sizeof statements[0]; ++i)
    {
        harness_step(statements[i][0], p_SQLExecDirect(stmt, (SQLCHAR*)statements[i][1], SQL_NTS), stmt, 1);
        p_SQLFreeStmt(stmt, SQL_CLOSE);
    }
    /* The statement is still usable after the refusals. */
    exec("after", stmt, "SELECT 7");
    print_rows_as_text(stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Rowsets of four rows of a ten-row result: column-wise arrays first, then row-wise records. */
static void scenario_block(void)
{
    enum
    {
        ROWS = 4
    };
    SQLHSTMT stmt = harness_statement();
    SQLINTEGER ids[ROWS];
    SQLLEN idIndicators[ROWS];
    SQLCHAR labels[ROWS][12];
    SQLLEN labelIndicators[ROWS];
    SQLUSMALLINT statuses[ROWS];
    SQLULEN fetched = 0;
    SQLRETURN rc;
    struct Record
    {
        SQLINTEGER id;
        SQLLEN idIndicator;
        SQLCHAR label[12];
        SQLLEN labelIndicator;
    } records[ROWS];
    /* Filled before each fetch, so a cell the driver left alone shows as "?". */
    memset(labels, '?', sizeof labels);
    memset(records, '?', sizeof records);
    const char* const sql = "SELECT g, CASE WHEN g % 3 = 0 THEN NULL ELSE 'v' || g END FROM generate_series(1, 10) "
                            "AS g ORDER BY g";

    harness_step("arraysize", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)ROWS, 0), stmt, 0);
    harness_step("statusptr", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0), stmt, 0);
    harness_step("fetchedptr", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), stmt, 0);
    exec("execute", stmt, sql);
    p_SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, idIndicators);
    p_SQLBindCol(stmt, 2, SQL_C_CHAR, labels, sizeof labels[0], labelIndicators);
    while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
    {
        SQLULEN i;
        if (rc != SQL_SUCCESS)
            harness_print_diags(SQL_HANDLE_STMT, stmt);
        printf("rowset=%lu", (unsigned long)fetched);
        for (i = 0; i < fetched; ++i)
            printf("|%d:%.11s:%d", (int)ids[i], labelIndicators[i] == SQL_NULL_DATA ? "NULL" : (char*)labels[i],
                   (int)statuses[i]);
        printf("\n");
    }
    harness_step("fetchend", rc, stmt, 0);
    harness_step("close", p_SQLCloseCursor(stmt), stmt, 0);

    p_SQLFreeStmt(stmt, SQL_UNBIND);
    harness_step("bindtype", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)sizeof(struct Record), 0), stmt,
                 0);
    exec("execute", stmt, sql);
    p_SQLBindCol(stmt, 1, SQL_C_SLONG, &records[0].id, 0, &records[0].idIndicator);
    p_SQLBindCol(stmt, 2, SQL_C_CHAR, records[0].label, sizeof records[0].label, &records[0].labelIndicator);
    while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
    {
        SQLULEN i;
        if (rc != SQL_SUCCESS)
            harness_print_diags(SQL_HANDLE_STMT, stmt);
        printf("record=%lu", (unsigned long)fetched);
        for (i = 0; i < fetched; ++i)
            printf("|%d:%.11s", (int)records[i].id,
                   records[i].labelIndicator == SQL_NULL_DATA ? "NULL" : (char*)records[i].label);
        printf("\n");
    }
    harness_step("fetchend", rc, stmt, 0);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* The driver runs the execution and the fetches on its thread pool; the application polls. */
static void scenario_async(void)
{
    SQLHSTMT stmt = harness_statement();
    SQLRETURN rc;
    int polls = 0;
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;

    harness_step("asyncon", p_SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_ON, 0), stmt, 1);
    while (SQL_STILL_EXECUTING == (rc = p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT pg_sleep(0.2), 5", SQL_NTS)))
    {
        ++polls;
        usleep(10000);
    }
    printf("polled=%s\n", polls > 0 ? "yes" : "no");
    harness_step("execute", rc, stmt, 0);
    p_SQLBindCol(stmt, 2, SQL_C_SLONG, &value, 0, &indicator);
    while (SQL_STILL_EXECUTING == (rc = p_SQLFetch(stmt)))
        usleep(1000);
    harness_step("fetch", rc, stmt, 0);
    printf("row=%d\n", (int)value);
    while (SQL_STILL_EXECUTING == (rc = p_SQLFetch(stmt)))
        usleep(1000);
    harness_step("fetchend", rc, stmt, 0);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Data at execution: SQLExecute asks for the parameter (SQL_NEED_DATA), SQLParamData names it,
 * SQLPutData sends it in three pieces, the last SQLParamData runs the statement. */
static void scenario_dae(const char* table)
{
    char sql[512];
    SQLHSTMT stmt = harness_statement();
    SQLINTEGER id = 1;
    SQLLEN idIndicator = 0;
    SQLLEN textIndicator = SQL_LEN_DATA_AT_EXEC(0);
    SQLPOINTER token = NULL;
    SQLRETURN rc;

    snprintf(sql, sizeof sql, "CREATE TABLE %s (id integer, body text)", table);
    exec("create", stmt, sql);
    snprintf(sql, sizeof sql, "INSERT INTO %s VALUES (?, ?)", table);
    harness_step("prepare", p_SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS), stmt, 0);
    harness_step("bindparam",
                 p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &idIndicator),
                 stmt, 0);
    harness_step("bindparam",
                 p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 1000, 0, (SQLPOINTER)2, 0,
                                    &textIndicator),
                 stmt, 0);
    rc = p_SQLExecute(stmt);
    printf("execute=%d\n", (int)rc);
    rc = p_SQLParamData(stmt, &token);
    printf("paramdata=%d|%ld\n", (int)rc, (long)(SQLLEN)token);
    harness_step("putdata", p_SQLPutData(stmt, (SQLPOINTER) "pieces ", 7), stmt, 0);
    harness_step("putdata", p_SQLPutData(stmt, (SQLPOINTER) "of one ", SQL_NTS), stmt, 0);
    harness_step("putdata", p_SQLPutData(stmt, (SQLPOINTER) "value", 5), stmt, 0);
    harness_step("finish", p_SQLParamData(stmt, &token), stmt, 0);
    print_rowcount(stmt);
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    snprintf(sql, sizeof sql, "SELECT id, body FROM %s", table);
    exec("select", stmt, sql);
    print_rows_as_text(stmt);
    p_SQLCloseCursor(stmt);
    snprintf(sql, sizeof sql, "DROP TABLE %s", table);
    exec("drop", stmt, sql);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void scenario_rerun(void)
{
    SQLHSTMT stmt = harness_statement();
    SQLINTEGER value = 0;
    SQLLEN length = 0;
    char backend[32] = {0};
    int same = 0;
    int i;
    if (harness_read_value(harness_dbc, "SELECT pg_backend_pid()", backend, sizeof backend))
        printf("backend=%s\n", backend);
    harness_step("prepare", p_SQLPrepare(stmt, (SQLCHAR*)"SELECT ?", SQL_NTS), stmt, 0);
    harness_step("bind",
                 p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &length), stmt,
                 0);
    for (i = 1; i <= 1000; ++i)
    {
        SQLINTEGER read = 0;
        SQLLEN indicator = 0;
        value = i;
        if (SQL_SUCCEEDED(p_SQLExecute(stmt)) && SQL_SUCCEEDED(p_SQLFetch(stmt)) &&
            SQL_SUCCEEDED(p_SQLGetData(stmt, 1, SQL_C_SLONG, &read, 0, &indicator)) && read == i)
            ++same;
        p_SQLFreeStmt(stmt, SQL_CLOSE);
    }
    printf("same=%d\n", same);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void print_kept(const char* in_when)
{
    char count[32] = {0};
    harness_read_value(harness_dbc, "SELECT count(*) FROM pg_prepared_statements", count, sizeof count);
    printf("kept_%s=%s\n", in_when, count);
}

static void scenario_kept(void)
{
    SQLHSTMT first = harness_statement();
    SQLHSTMT second = harness_statement();
    SQLINTEGER value = 7;
    SQLLEN length = 0;
    harness_step("prepare", p_SQLPrepare(first, (SQLCHAR*)"SELECT ?", SQL_NTS), first, 0);
    harness_step("bind",
                 p_SQLBindParameter(first, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &length),
                 first, 0);
    harness_step("execute", p_SQLExecute(first), first, 0);
    print_rows_as_text(first);
    p_SQLCloseCursor(first);
    print_kept("executed");
    harness_step("prepareagain", p_SQLPrepare(first, (SQLCHAR*)"SELECT ? + 1", SQL_NTS), first, 0);
    harness_step("executeagain", p_SQLExecute(first), first, 0);
    print_rows_as_text(first);
    p_SQLCloseCursor(first);
    print_kept("preparedagain");
    harness_step("preparesecond", p_SQLPrepare(second, (SQLCHAR*)"SELECT 2", SQL_NTS), second, 0);
    print_kept("second");
    harness_step("close", p_SQLFreeStmt(first, SQL_CLOSE), first, 0);
    print_kept("closed");
    p_SQLFreeHandle(SQL_HANDLE_STMT, first);
    print_kept("firstfreed");
    /* The second statement's one serves on. */
    harness_step("executesecond", p_SQLExecute(second), second, 0);
    print_rows_as_text(second);
    p_SQLFreeHandle(SQL_HANDLE_STMT, second);
    print_kept("secondfreed");
}

static void scenario_keptatend(void)
{
    static const char* const texts[] = {"SELECT ?", "SELECT ? + 1", "SELECT ? + 2"};
    /* Text goes untyped: the statement SQLPrepare parsed serves it, nothing is parsed again. */
    char value[] = "1";
    SQLLEN length = SQL_NTS;
    char backend[32] = {0};
    size_t i;
    if (harness_read_value(harness_dbc, "SELECT pg_backend_pid()", backend, sizeof backend))
        printf("backend=%s\n", backend);
    for (i = 0; i < sizeof texts / sizeof texts[0]; ++i)
    {
        SQLHSTMT stmt = harness_statement();
        harness_step("prepare", p_SQLPrepare(stmt, (SQLCHAR*)texts[i], SQL_NTS), stmt, 0);
        harness_step(
            "bind",
            p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, value, sizeof value, &length),
            stmt, 0);
        harness_step("execute", p_SQLExecute(stmt), stmt, 0);
        print_rows_as_text(stmt);
        p_SQLCloseCursor(stmt);
    }
    print_kept("atend");
}

int main(int argc, char** argv)
{
    harness_program = "odbc_queries";
    harness_diag_most = 49;
    SQLHENV env = SQL_NULL_HENV;
    SQLRETURN rc;
    const char* scenario;
    const char* table;

    if (argc < 4 || argc > 5)
    {
        fprintf(stderr, "usage: odbc_queries DM_LIBRARY CONNECTION_STRING SCENARIO [TABLE]\n");
        return 2;
    }
    scenario = argv[3];
    table = argc == 5 ? argv[4] : "kadro_queries";
    if (0 != harness_open_library(argv[1]))
        return 2;
    LOAD(SQLTables);
    LOAD(SQLColumns);

    rc = harness_connect_one(argv[2], &env);
    if (SQL_SUCCEEDED(rc))
    {
        if (0 == strcmp(scenario, "bindcol"))
            scenario_bindcol();
        else if (0 == strcmp(scenario, "getdata"))
            scenario_getdata();
        else if (0 == strcmp(scenario, "dml"))
            scenario_dml(table);
        else if (0 == strcmp(scenario, "prepared"))
            scenario_prepared(table);
        else if (0 == strcmp(scenario, "catalog"))
            scenario_catalog(table);
        else if (0 == strcmp(scenario, "errors"))
            scenario_errors();
        else if (0 == strcmp(scenario, "block"))
            scenario_block();
        else if (0 == strcmp(scenario, "async"))
            scenario_async();
        else if (0 == strcmp(scenario, "dae"))
            scenario_dae(table);
        else if (0 == strcmp(scenario, "messages"))
            scenario_messages();
        else if (0 == strcmp(scenario, "rerun"))
            scenario_rerun();
        else if (0 == strcmp(scenario, "kept"))
            scenario_kept();
        else if (0 == strcmp(scenario, "keptatend"))
            scenario_keptatend();
        else
        {
            fprintf(stderr, "odbc_queries: no scenario %s\n", scenario);
            harness_failed = 2;
        }
    }
    return harness_finish(env, rc);
}
