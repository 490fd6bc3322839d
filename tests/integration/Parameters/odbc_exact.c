/*
 * Values that must reach the server as they are, through a driver manager against the real server,
 * for the integration tests:
 *
 *   odbc_exact DM_LIBRARY CONNECTION_STRING
 *
 * Each case runs one value through "SELECT ?::text" (or "SELECT ? IS NULL") and the server's own
 * reading of the same value as a literal: a negative zero as DOUBLE and REAL, on a statement of its
 * own and on one whose earlier value was a DECIMAL (parsed as numeric, which has no negative zero);
 * NULL put at execution (SQLPutData with SQL_NULL_DATA) as character, wide character, long and
 * binary data, prepared and executed directly.
 *
 * Output, one fact per line: connect=<SQLRETURN>, then "<case>=<answer>|<server's answer>" (the
 * text of the one value, "NULL", or "error:<SQLSTATE>"), "end". Exit code 0 when it ran, 1 when a
 * set-up step failed, 2 on bad usage.
 */
#include <stdio.h>
#include <string.h>

#include <sql.h>
#include <sqlext.h>

#include "../odbc_harness.h"

/* The one value of the statement's result after the execution's return code in_rc (data at
 * execution put as NULL first), into out_text. */
static void answer(SQLHSTMT stmt, SQLRETURN in_rc, char* out_text, size_t in_room)
{
    SQLLEN indicator = 0;
    SQLPOINTER token = NULL;
    while (SQL_NEED_DATA == in_rc)
    {
        in_rc = p_SQLParamData(stmt, &token);
        if (SQL_NEED_DATA == in_rc && !SQL_SUCCEEDED(p_SQLPutData(stmt, NULL, SQL_NULL_DATA)))
            break;
    }
    if (!SQL_SUCCEEDED(in_rc))
        snprintf(out_text, in_room, "error:%s", harness_first_state(stmt));
    else if (!SQL_SUCCEEDED(p_SQLFetch(stmt)) ||
             !SQL_SUCCEEDED(p_SQLGetData(stmt, 1, SQL_C_CHAR, out_text, (SQLLEN)in_room, &indicator)))
        snprintf(out_text, in_room, "error:%s", harness_first_state(stmt));
    else if (SQL_NULL_DATA == indicator)
        snprintf(out_text, in_room, "NULL");
    p_SQLFreeStmt(stmt, SQL_CLOSE);
}

/* Prints the case with the server's own answer to in_literal. */
static void fact(const char* in_case, const char* in_answer, const char* in_literal)
{
    char server[128];
    if (!harness_read_value(harness_dbc, in_literal, server, sizeof server))
        snprintf(server, sizeof server, "NULL");
    printf("%s=%s|%s\n", in_case, in_answer, server);
}

static void scenario_zero(void)
{
    static const struct
    {
        const char* name;
        int after_decimal;
        int real;
    } cases[] = {{"zero/double", 0, 0}, {"zero/real", 0, 1}, {"zero/decimaldouble", 1, 0}, {"zero/decimalreal", 1, 1}};
    size_t c;
    for (c = 0; c < sizeof cases / sizeof cases[0]; ++c)
    {
        SQLHSTMT stmt = harness_new_statement(harness_dbc, &harness_failed);
        SQLCHAR decimal[] = "10.50";
        SQLLEN length = SQL_NTS;
        SQLLEN zero_length = 0;
        double dbl = -0.0;
        float real = -0.0f;
        char text[128];
        if (harness_failed || !SQL_SUCCEEDED(p_SQLPrepare(stmt, (SQLCHAR*)"SELECT ?::text", SQL_NTS)))
        {
            harness_failed = 1;
            return;
        }
        if (cases[c].after_decimal)
        {
            p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 10, 2, decimal, sizeof decimal,
                               &length);
            answer(stmt, p_SQLExecute(stmt), text, sizeof text);
        }
        if (cases[c].real)
            p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_FLOAT, SQL_REAL, 0, 0, &real, 0, &zero_length);
        else
            p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &dbl, 0, &zero_length);
        answer(stmt, p_SQLExecute(stmt), text, sizeof text);
        fact(cases[c].name, text, cases[c].real ? "SELECT '-0'::real::text" : "SELECT '-0'::float8::text");
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

static void scenario_null_at_execution(void)
{
    static const struct
    {
        const char* name;
        SQLSMALLINT c_type;
        SQLSMALLINT sql_type;
    } types[] = {{"varchar", SQL_C_CHAR, SQL_VARCHAR},
                 {"wvarchar", SQL_C_WCHAR, SQL_WVARCHAR},
                 {"longvarchar", SQL_C_CHAR, SQL_LONGVARCHAR},
                 {"varbinary", SQL_C_BINARY, SQL_VARBINARY}};
    static const char* const roads[] = {"prepared", "direct"};
    size_t t, r;
    for (t = 0; t < sizeof types / sizeof types[0]; ++t)
    {
        for (r = 0; r < sizeof roads / sizeof roads[0]; ++r)
        {
            SQLHSTMT stmt = harness_new_statement(harness_dbc, &harness_failed);
            SQLLEN at_execution = SQL_DATA_AT_EXEC;
            const char* sql = "SELECT ? IS NULL";
            char name[64];
            char text[128];
            SQLRETURN rc;
            if (harness_failed)
                return;
            p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, types[t].c_type, types[t].sql_type, 100, 0, (SQLPOINTER)1, 0,
                               &at_execution);
            if (0 == r)
            {
                p_SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS);
                rc = p_SQLExecute(stmt);
            }
            else
                rc = p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
            answer(stmt, rc, text, sizeof text);
            snprintf(name, sizeof name, "dae/%s/%s", types[t].name, roads[r]);
            fact(name, text, "SELECT NULL IS NULL");
            p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
    }
}

int main(int argc, char** argv)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLRETURN rc;
    harness_program = "odbc_exact";
    if (argc != 3)
    {
        fprintf(stderr, "usage: odbc_exact DM_LIBRARY CONNECTION_STRING\n");
        return 2;
    }
    if (0 != harness_open_library(argv[1]))
        return 2;
    rc = harness_connect_one(argv[2], &env);
    if (SQL_SUCCEEDED(rc))
    {
        scenario_zero();
        scenario_null_at_execution();
    }
    return harness_finish(env, rc);
}
