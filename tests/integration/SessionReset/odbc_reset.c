/*
 * The statements a connection keeps prepared, after the session changed under them, through a
 * driver manager:
 *
 *   odbc_reset DM_LIBRARY CONNECTION_STRING COMMIT CHANGE [READONLY]
 *
 * COMMIT is "auto" (autocommit) or "manual" (every step ends with SQLEndTran: COMMIT when it
 * succeeded, ROLLBACK when it failed). CHANGE is what happens to the session after each kind of
 * statement ran once:
 *   discard      the application runs DISCARD ALL (in autocommit: it may not run in a transaction)
 *   deallocate   the application runs DEALLOCATE ALL (in the connection's own mode)
 *   ddl          another connection adds a column to the table the statements read
 *
 * Then every kind runs three more times. Facts, one per line:
 *   connect=<rc>
 *   change=<rc>                    the change itself
 *   <catalog>_<n>=<rc>             SQLTables, SQLColumns, SQLPrimaryKeys, SQLForeignKeys,
 *                                  SQLSpecialColumns and SQLProcedures on the table (n = 0 before
 *                                  the change, 1 to 3 after it)
 *   prepared_<n>=<rc>              SQLExecute of "SELECT * FROM <table>" prepared once before
 *   array_<n>=<rc>                 an INSERT of an array of three rows on the handle that ran it
 *                                  before, arraynew_<n> on a new handle
 *   rows=<n>                       the rows the arrays left in the table
 *   diag=<SQLSTATE>|<native>|<message>   after a step that did not succeed
 *   end
 *
 * With READONLY the connection is read-only ("key": ReadOnly=1 added to the connection string;
 * "attribute": SQL_ATTR_ACCESS_MODE set after the connect, accessmode=<rc>; "intransaction": in
 * manual commit, SQL_ATTR_ACCESS_MODE set inside a transaction a SELECT 1 began, which
 * SQLEndTran(SQL_ROLLBACK) then ends) and CHANGE is "discard", "reset" (RESET ALL) or "none", run in
 * the connection's own mode (COMMIT "switch": in autocommit, and manual commit from then on); a
 * second, writable connection makes the table. Then, one per line:
 *   change=<rc>                    the application's DISCARD ALL or RESET ALL
 *   create=<rc>, insert=<rc>, drop=<rc>   CREATE TABLE, INSERT into the table and DROP TABLE
 *   readonlyinfo=<Y|N>             SQLGetInfo(SQL_DATA_SOURCE_READ_ONLY)
 *   appname=<application_name>     as the session has it
 *   startup=<client_encoding> <DateStyle>   the start-up values, as the session has them
 *   rows=<n>                       the table's rows, seen from the second connection ("none": gone)
 * Exit code 0 when the program ran (whatever the driver answered), 2 on bad usage.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

#include "../odbc_harness.h"

DM_FUNCTION(SQLTables);
DM_FUNCTION(SQLColumns);
DM_FUNCTION(SQLPrimaryKeys);
DM_FUNCTION(SQLForeignKeys);
DM_FUNCTION(SQLSpecialColumns);
DM_FUNCTION(SQLProcedures);
DM_FUNCTION(SQLGetInfo);

static SQLHDBC dbc;
static int manual;
static char table[64];

/* Prints "<key>=<rc>" (the records when it failed), reads any rows away and ends the transaction
 * in manual commit as the step went. */
static void settle(const char* in_key, SQLRETURN in_rc, SQLHSTMT in_stmt)
{
    printf("%s=%d\n", in_key, (int)in_rc);
    if (!SQL_SUCCEEDED(in_rc))
        harness_print_diags(SQL_HANDLE_STMT, in_stmt);
    else
        while (SQL_SUCCEEDED(p_SQLFetch(in_stmt)))
            ;
    p_SQLFreeStmt(in_stmt, SQL_CLOSE);
    if (manual)
        p_SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_SUCCEEDED(in_rc) ? SQL_COMMIT : SQL_ROLLBACK);
}

/* settle for "<name>_<n>". */
static void report(const char* in_name, int in_round, SQLRETURN in_rc, SQLHSTMT in_stmt)
{
    char key[64];
    snprintf(key, sizeof key, "%s_%d", in_name, in_round);
    settle(key, in_rc, in_stmt);
}

static SQLRETURN run(SQLHDBC in_dbc, const char* in_sql)
{
    SQLHSTMT stmt;
    SQLRETURN rc;
    p_SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    rc = p_SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    if (!SQL_SUCCEEDED(rc))
        harness_print_diags(SQL_HANDLE_STMT, stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rc;
}

/* Each catalog function the driver answers with a prepared query, on the table. */
static void catalogs(SQLHSTMT in_stmt, int in_round)
{
    SQLCHAR* const name = (SQLCHAR*)table;
    report("tables", in_round, p_SQLTables(in_stmt, NULL, 0, NULL, 0, name, SQL_NTS, NULL, 0), in_stmt);
    report("columns", in_round, p_SQLColumns(in_stmt, NULL, 0, NULL, 0, name, SQL_NTS, NULL, 0), in_stmt);
    report("primarykeys", in_round, p_SQLPrimaryKeys(in_stmt, NULL, 0, NULL, 0, name, SQL_NTS), in_stmt);
    report("foreignkeys", in_round,
           p_SQLForeignKeys(in_stmt, NULL, 0, NULL, 0, name, SQL_NTS, NULL, 0, NULL, 0, NULL, 0), in_stmt);
    report(
        "specialcolumns", in_round,
        p_SQLSpecialColumns(in_stmt, SQL_BEST_ROWID, NULL, 0, NULL, 0, name, SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE),
        in_stmt);
    report("procedures", in_round, p_SQLProcedures(in_stmt, NULL, 0, NULL, 0, (SQLCHAR*)"kadro_none%", SQL_NTS),
           in_stmt);
}

/* An INSERT of three rows as one array of parameter sets, from in_first on. */
static void insert_array(const char* in_name, int in_round, int in_first, SQLHSTMT in_stmt)
{
    static SQLINTEGER values[3];
    static SQLLEN lengths[3];
    char sql[128];
    int i;
    for (i = 0; i < 3; ++i)
    {
        values[i] = in_first + i;
        lengths[i] = 0;
    }
    snprintf(sql, sizeof sql, "INSERT INTO %s(a) VALUES (?)", table);
    p_SQLSetStmtAttr(in_stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0);
    p_SQLBindParameter(in_stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, values, 0, lengths);
    report(in_name, in_round, p_SQLExecDirect(in_stmt, (SQLCHAR*)sql, SQL_NTS), in_stmt);
}

/* The read-only run (READONLY given): the application's reset, then writes that must be refused. */
static int read_only(const char* in_connection, const char* in_how, const char* in_change, int switching)
{
    SQLHENV env;
    SQLHENV writerEnv;
    SQLHDBC writer;
    SQLHSTMT stmt;
    char connection[1024];
    char sql[160];
    char value[128];
    SQLRETURN rc;
    const int attribute = (0 == strcmp(in_how, "attribute"));
    const int inTransaction = (0 == strcmp(in_how, "intransaction"));
    snprintf(connection, sizeof connection, "%s%s", in_connection, (attribute || inTransaction) ? "" : ";ReadOnly=1");
    if (!SQL_SUCCEEDED(harness_connect(in_connection, SQL_OV_ODBC3, &writerEnv, &writer, harness_print_diags)))
        return 0;
    snprintf(sql, sizeof sql, "CREATE TABLE %s(a int)", table);
    run(writer, sql);
    if (!SQL_SUCCEEDED(harness_connect(connection, SQL_OV_ODBC3, &env, &dbc, harness_print_diags)))
    {
        harness_close(env, dbc, 0);
        harness_close(writerEnv, writer, 1);
        return 0;
    }
    if (attribute)
        printf("accessmode=%d\n",
               (int)p_SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, (SQLPOINTER)SQL_MODE_READ_ONLY, 0));
    if (manual && !switching)
        p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    if (inTransaction)
    {
        harness_read_value(dbc, "SELECT 1", value, sizeof value);
        printf("accessmode=%d\n",
               (int)p_SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, (SQLPOINTER)SQL_MODE_READ_ONLY, 0));
        p_SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    }
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (0 != strcmp(in_change, "none"))
    {
        rc =
            p_SQLExecDirect(stmt, (SQLCHAR*)(0 == strcmp(in_change, "discard") ? "DISCARD ALL" : "RESET ALL"), SQL_NTS);
        settle("change", rc, stmt);
    }
    if (switching)
        p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    snprintf(sql, sizeof sql, "CREATE TABLE %s_new(a int)", table);
    settle("create", p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), stmt);
    snprintf(sql, sizeof sql, "INSERT INTO %s VALUES (1)", table);
    settle("insert", p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), stmt);
    snprintf(sql, sizeof sql, "DROP TABLE %s", table);
    settle("drop", p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    value[0] = 0;
    p_SQLGetInfo(dbc, SQL_DATA_SOURCE_READ_ONLY, value, sizeof value, NULL);
    printf("readonlyinfo=%s\n", value);
    if (harness_read_value(dbc, "SELECT current_setting('application_name')", value, sizeof value))
        printf("appname=%s\n", value);
    if (harness_read_value(dbc, "SELECT current_setting('client_encoding') || ' ' || current_setting('DateStyle')",
                           value, sizeof value))
        printf("startup=%s\n", value);
    if (manual)
    {
        p_SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    }
    snprintf(sql, sizeof sql, "SELECT count(*) FROM %s", table);
    printf("rows=%s\n", harness_read_value(writer, sql, value, sizeof value) ? value : "none");
    snprintf(sql, sizeof sql, "DROP TABLE IF EXISTS %s, %s_new", table, table);
    run(writer, sql);
    harness_close(env, dbc, 1);
    harness_close(writerEnv, writer, 1);
    return 0;
}

int main(int argc, char** argv)
{
    SQLHENV env;
    SQLHENV otherEnv;
    SQLHDBC other = SQL_NULL_HDBC;
    SQLHSTMT catalog;
    SQLHSTMT prepared;
    SQLHSTMT array;
    char sql[160];
    char rows[32];
    int round;
    harness_program = "odbc_reset";
    harness_diag_most = 4;
    if ((argc != 5 && argc != 6) || (0 != strcmp(argv[3], "auto") && 0 != strcmp(argv[3], "manual") &&
                                     (6 != argc || 0 != strcmp(argv[3], "switch"))))
    {
        fprintf(stderr, "usage: odbc_reset DM_LIBRARY CONNECTION_STRING auto|manual discard|deallocate|ddl "
                        "[key|attribute|intransaction]\n");
        return 2;
    }
    if (0 != harness_open_library(argv[1]))
        return 2;
    LOAD(SQLTables);
    LOAD(SQLColumns);
    LOAD(SQLPrimaryKeys);
    LOAD(SQLForeignKeys);
    LOAD(SQLSpecialColumns);
    LOAD(SQLProcedures);
    LOAD(SQLGetInfo);
    setvbuf(stdout, NULL, _IOLBF, 0);
    manual = (0 != strcmp(argv[3], "auto"));
    snprintf(table, sizeof table, "kadro_reset_%ld", (long)getpid());
    if (6 == argc)
        return read_only(argv[2], argv[5], argv[4], 0 == strcmp(argv[3], "switch"));
    if (!SQL_SUCCEEDED(harness_connect(argv[2], SQL_OV_ODBC3, &env, &dbc, harness_print_diags)))
    {
        harness_close(env, dbc, 0);
        return 0;
    }
    snprintf(sql, sizeof sql, "CREATE TABLE %s(a int PRIMARY KEY)", table);
    run(dbc, sql);
    if (manual)
        p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);

    /* Each kind once, before the change. */
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &catalog);
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &prepared);
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &array);
    catalogs(catalog, 0);
    snprintf(sql, sizeof sql, "SELECT * FROM %s", table);
    p_SQLPrepare(prepared, (SQLCHAR*)sql, SQL_NTS);
    report("prepared", 0, p_SQLExecute(prepared), prepared);
    insert_array("array", 0, 0, array);

    if (0 == strcmp(argv[4], "discard"))
    {
        if (manual)
            p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
        printf("change=%d\n", (int)run(dbc, "DISCARD ALL"));
        if (manual)
            p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    }
    else if (0 == strcmp(argv[4], "deallocate"))
    {
        printf("change=%d\n", (int)run(dbc, "DEALLOCATE ALL"));
        if (manual)
            p_SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    }
    else if (SQL_SUCCEEDED(harness_connect(argv[2], SQL_OV_ODBC3, &otherEnv, &other, harness_print_diags)))
    {
        snprintf(sql, sizeof sql, "ALTER TABLE %s ADD COLUMN b int DEFAULT 2", table);
        printf("change=%d\n", (int)run(other, sql));
    }

    for (round = 1; round <= 3; ++round)
    {
        SQLHSTMT fresh;
        catalogs(catalog, round);
        report("prepared", round, p_SQLExecute(prepared), prepared);
        insert_array("array", round, round * 10, array);
        p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &fresh);
        insert_array("arraynew", round, round * 10 + 100, fresh);
        p_SQLFreeHandle(SQL_HANDLE_STMT, fresh);
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, array);
    p_SQLFreeHandle(SQL_HANDLE_STMT, prepared);
    p_SQLFreeHandle(SQL_HANDLE_STMT, catalog);
    if (manual)
        p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    snprintf(sql, sizeof sql, "SELECT count(*) FROM %s", table);
    if (harness_read_value(dbc, sql, rows, sizeof rows))
        printf("rows=%s\n", rows);
    snprintf(sql, sizeof sql, "DROP TABLE %s", table);
    run(dbc, sql);
    if (SQL_NULL_HDBC != other)
        harness_close(otherEnv, other, 1);
    harness_close(env, dbc, 1);
    return 0;
}
