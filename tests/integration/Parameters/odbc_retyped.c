/*
 * One prepared statement whose parameter is bound again with other types between its executions,
 * through a driver manager against the real server, for the integration tests:
 *
 *   odbc_retyped DM_LIBRARY CONNECTION_STRING MODE
 *
 * MODE auto or manual (autocommit off: each refusal is rolled back, as an application does). It
 * prepares "SELECT count(*) FROM kadro_retyped WHERE i8 = ?" (i8 bigint, one row 5) once and
 * executes it with an INTEGER 5, then a DATE, the INTEGER, a BIT, the INTEGER, bytes (VARBINARY),
 * and the INTEGER twice: the server refuses bigint = date, boolean and bytea. Then the same with
 * "UPDATE kadro_retyped SET i8 = i8 WHERE i8 = ?", which returns no rows.
 *
 * Output, one fact per line: connect=<SQLRETURN>, then "<step>=<count>" or "<step>=error:<SQLSTATE>"
 * for each execution (steps int1, date, int2, bit, int3, bytes, int4, int5; update/<step> for the
 * UPDATE, whose count is the rows it updated), "end". Exit code 0 when it ran, 1 when a set-up step
 * failed, 2 on bad usage.
 */
#include <stdio.h>
#include <string.h>

#include <sql.h>
#include <sqlext.h>

#include "../odbc_harness.h"

/* A statement the scenario prepares: its text, the prefix of its steps, and whether it returns rows. */
struct Retyped
{
    const char* sql;
    const char* prefix;
    int returnsRows;
};

/* Executes the prepared statement and prints its count (the rows it updated, for one that returns
 * none) or its refusal; a refusal in manual-commit mode is rolled back. */
static void run(SQLHSTMT stmt, const struct Retyped* in_text, const char* in_step, int in_manual)
{
    SQLINTEGER count = -1;
    SQLLEN indicator = 0;
    SQLLEN rows = -1;
    SQLRETURN rc = p_SQLExecute(stmt);
    if (SQL_NO_DATA == rc && !in_text->returnsRows)
    {
        /* An UPDATE that found no row. */
        printf("%s%s=0\n", in_text->prefix, in_step);
        return;
    }
    if (!SQL_SUCCEEDED(rc))
    {
        printf("%s%s=error:%s\n", in_text->prefix, in_step, harness_first_state(stmt));
        if (in_manual)
            p_SQLEndTran(SQL_HANDLE_DBC, harness_dbc, SQL_ROLLBACK);
        return;
    }
    if (!in_text->returnsRows && SQL_SUCCEEDED(p_SQLRowCount(stmt, &rows)))
        printf("%s%s=%ld\n", in_text->prefix, in_step, (long)rows);
    else if (in_text->returnsRows && SQL_SUCCEEDED(p_SQLFetch(stmt)) &&
             SQL_SUCCEEDED(p_SQLGetData(stmt, 1, SQL_C_SLONG, &count, 0, &indicator)))
        printf("%s%s=%d\n", in_text->prefix, in_step, (int)count);
    else
        printf("%s%s=nodata\n", in_text->prefix, in_step);
    p_SQLFreeStmt(stmt, SQL_CLOSE);
}

/* Prepares in_text once and executes it with the parameter bound again between the executions. */
static void retype(SQLHSTMT stmt, const struct Retyped* in_text, int in_manual)
{
    SQLINTEGER five = 5;
    SQL_DATE_STRUCT day = {2024, 2, 29};
    unsigned char yes = 1;
    unsigned char bytes[2] = {1, 2};
    SQLLEN length = 0;
    SQLLEN byteLength = sizeof bytes;
    if (!SQL_SUCCEEDED(p_SQLPrepare(stmt, (SQLCHAR*)in_text->sql, SQL_NTS)))
    {
        printf("%sprepare=-1\n", in_text->prefix);
        harness_print_diags(SQL_HANDLE_STMT, stmt);
        harness_failed = 1;
        return;
    }
#define BIND_INT() p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &five, 0, &length)
    BIND_INT();
    run(stmt, in_text, "int1", in_manual);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &day, 0, &length);
    run(stmt, in_text, "date", in_manual);
    BIND_INT();
    run(stmt, in_text, "int2", in_manual);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 1, 0, &yes, 0, &length);
    run(stmt, in_text, "bit", in_manual);
    BIND_INT();
    run(stmt, in_text, "int3", in_manual);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, sizeof bytes, 0, bytes, sizeof bytes,
                       &byteLength);
    run(stmt, in_text, "bytes", in_manual);
    BIND_INT();
    run(stmt, in_text, "int4", in_manual);
    run(stmt, in_text, "int5", in_manual);
#undef BIND_INT
}

static void scenario(int in_manual)
{
    static const struct Retyped texts[] = {
        {"SELECT count(*) FROM kadro_retyped WHERE i8 = ?", "", 1},
        {"UPDATE kadro_retyped SET i8 = i8 WHERE i8 = ?", "update/", 0},
    };
    size_t t;
    SQLHSTMT stmt = harness_new_statement(harness_dbc, &harness_failed);
    if (harness_failed)
        return;
    if (!SQL_SUCCEEDED(p_SQLExecDirect(stmt, (SQLCHAR*)"CREATE TEMP TABLE kadro_retyped (i8 bigint)", SQL_NTS)) ||
        !SQL_SUCCEEDED(p_SQLExecDirect(stmt, (SQLCHAR*)"INSERT INTO kadro_retyped VALUES (5)", SQL_NTS)))
    {
        printf("setup=-1\n");
        harness_print_diags(SQL_HANDLE_STMT, stmt);
        harness_failed = 1;
        return;
    }
    if (in_manual && !SQL_SUCCEEDED(p_SQLEndTran(SQL_HANDLE_DBC, harness_dbc, SQL_COMMIT)))
        harness_failed = 1;
    for (t = 0; !harness_failed && (t < sizeof texts / sizeof texts[0]); ++t)
        retype(stmt, &texts[t], in_manual);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    /* No transaction is left open for the disconnect. */
    if (in_manual)
        p_SQLEndTran(SQL_HANDLE_DBC, harness_dbc, SQL_COMMIT);
}

int main(int argc, char** argv)
{
    harness_program = "odbc_retyped";
    SQLHENV env = SQL_NULL_HENV;
    SQLRETURN rc;
    int manual;

    if (argc != 4 || (0 != strcmp(argv[3], "auto") && 0 != strcmp(argv[3], "manual")))
    {
        fprintf(stderr, "usage: odbc_retyped DM_LIBRARY CONNECTION_STRING auto|manual\n");
        return 2;
    }
    manual = (0 == strcmp(argv[3], "manual"));
    if (0 != harness_open_library(argv[1]))
        return 2;

    rc = harness_connect_one(argv[2], &env);
    if (SQL_SUCCEEDED(rc))
    {
        if (manual)
            p_SQLSetConnectAttr(harness_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
        scenario(manual);
    }
    return harness_finish(env, rc);
}
