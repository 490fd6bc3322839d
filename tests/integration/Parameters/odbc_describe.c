/*
 * The description of a prepared statement, asked in every order, against the real server through a
 * driver manager, for the integration tests:
 *
 *   odbc_describe DM_LIBRARY CONNECTION_STRING orders|bound
 *
 * For each text of the table and each call that describes, a statement is prepared, that call made
 * first and then every call; then the parameter is bound and the statement executed, its rows read
 * to the end and SQLMoreResults called, and it is executed again and its cursor closed. Every call
 * is answered again after the execution, after SQLMoreResults and after the close. The scenario
 * bound walks each text so with its parameter bound before SQLPrepare (the first call "bound"), and
 * again executed at once after SQLPrepare, nothing asked before (the first call "executed").
 *
 * Output, one fact per line:
 *   connect=<SQLRETURN>
 *   <text>/<first call>/first=<answer>           the call made first (SQLBindParameter for "bound")
 *   <text>/<first call>/<step>/<call>=<answer>   each call, after the step (prepared, run, ended, closed)
 *   <text>/<first call>/<step>=<answer>          the steps themselves (bind, execute, fetch, more,
 *                                                again, close)
 * An answer is the number the call gives (a count, a type; the return code of a step; the rows of
 * the fetch), "nodata" for SQL_NO_DATA, or "<SQLRETURN>:<SQLSTATE>" after a failure. Exit code 0 when
 * the scenario ran, 1 when a set-up step failed, 2 on bad usage.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sql.h>
#include <sqlext.h>

#include "../odbc_harness.h"

DM_FUNCTION(SQLNumParams);
DM_FUNCTION(SQLDescribeParam);
DM_FUNCTION(SQLColAttribute);
DM_FUNCTION(SQLGetDescField);
DM_FUNCTION(SQLCopyDesc);
DM_FUNCTION(SQLMoreResults);

/* The texts: a query whose marker the server types from a column, one whose marker it types as
 * text, a cast, a query that returns no rows, an INSERT, and an UPDATE of a domain's column that
 * returns rows. Each runs with a bigint value, which the server's description of the marker does
 * not name. */
struct Text
{
    const char* name;
    const char* sql;
};

static const struct Text texts[] = {
    {"select", "SELECT a, b FROM kadro_orders WHERE a = ?"},
    {"values", "VALUES (?, 2)"},
    {"cast", "SELECT ?::int AS x"},
    {"into", "SELECT ?::int AS x INTO TEMP kadro_orders_into"},
    {"insert", "INSERT INTO kadro_orders VALUES (?, 'x')"},
    {"domain", "UPDATE kadro_orders SET c = ? WHERE a = 0 RETURNING a"},
};

static SQLBIGINT value = 1;
static SQLLEN indicator = 0;

/* "<rc>:<state>" of a failure into out_text. */
static void failure(char* out_text, size_t in_room, SQLRETURN in_rc, SQLSMALLINT in_type, SQLHANDLE in_handle)
{
    snprintf(out_text, in_room, "%d:%s", (int)in_rc, harness_handle_state(in_type, in_handle));
}

/* The answer of a call that gives a number. */
static void answer(char* out_text, size_t in_room, SQLRETURN in_rc, long in_number, SQLSMALLINT in_type,
                   SQLHANDLE in_handle)
{
    if (SQL_SUCCEEDED(in_rc))
        snprintf(out_text, in_room, "%ld", in_number);
    else if (SQL_NO_DATA == in_rc)
        snprintf(out_text, in_room, "nodata");
    else
        failure(out_text, in_room, in_rc, in_type, in_handle);
}

/* A field of one of the statement's implementation descriptors (a header field at record 0). */
static void descriptor_field(char* out_text, size_t in_room, SQLHSTMT in_stmt, SQLINTEGER in_which,
                             SQLSMALLINT in_record, SQLSMALLINT in_field)
{
    SQLHDESC desc = SQL_NULL_HDESC;
    SQLSMALLINT number = -99;
    SQLRETURN rc = p_SQLGetStmtAttr(in_stmt, in_which, &desc, 0, NULL);
    if (!SQL_SUCCEEDED(rc))
    {
        failure(out_text, in_room, rc, SQL_HANDLE_STMT, in_stmt);
        return;
    }
    rc = p_SQLGetDescField(desc, in_record, in_field, &number, 0, NULL);
    answer(out_text, in_room, rc, number, SQL_HANDLE_DESC, desc);
}

/* The IPD copied into another statement's, and the copy's type of parameter 1. */
static void copied_type(char* out_text, size_t in_room, SQLHSTMT in_stmt)
{
    SQLHSTMT other = harness_statement();
    SQLHDESC const copy = harness_statement_descriptor(other, SQL_ATTR_IMP_PARAM_DESC);
    SQLSMALLINT number = -99;
    SQLRETURN rc = p_SQLCopyDesc(harness_statement_descriptor(in_stmt, SQL_ATTR_IMP_PARAM_DESC), copy);
    if (!SQL_SUCCEEDED(rc))
        failure(out_text, in_room, rc, SQL_HANDLE_DESC, copy);
    else
    {
        rc = p_SQLGetDescField(copy, 1, SQL_DESC_CONCISE_TYPE, &number, 0, NULL);
        answer(out_text, in_room, rc, number, SQL_HANDLE_DESC, copy);
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, other);
}

/* The calls that describe, in the order the orders scenario makes them after the first. */
static const char* const calls[] = {"numparams",     "describeparam", "ipdtype",      "ipdcount", "copydesc",
                                    "numresultcols", "describecol",   "colattribute", "irdcount"};

/* Makes one call or step; 0 when in_call names none. */
static int call(const char* in_call, SQLHSTMT in_stmt, const struct Text* in_text, char* out_text, size_t in_room)
{
    SQLSMALLINT number = -99, digits = 0, nullable = 0, length = 0;
    SQLULEN size = 0;
    SQLLEN attribute = -99;
    SQLCHAR name[64];
    SQLRETURN rc;
    if (0 == strcmp(in_call, "numparams"))
    {
        rc = p_SQLNumParams(in_stmt, &number);
        answer(out_text, in_room, rc, number, SQL_HANDLE_STMT, in_stmt);
    }
    else if (0 == strcmp(in_call, "describeparam"))
    {
        rc = p_SQLDescribeParam(in_stmt, 1, &number, &size, &digits, &nullable);
        answer(out_text, in_room, rc, number, SQL_HANDLE_STMT, in_stmt);
    }
    else if (0 == strcmp(in_call, "ipdtype"))
        descriptor_field(out_text, in_room, in_stmt, SQL_ATTR_IMP_PARAM_DESC, 1, SQL_DESC_CONCISE_TYPE);
    else if (0 == strcmp(in_call, "ipdcount"))
        descriptor_field(out_text, in_room, in_stmt, SQL_ATTR_IMP_PARAM_DESC, 0, SQL_DESC_COUNT);
    else if (0 == strcmp(in_call, "copydesc"))
        copied_type(out_text, in_room, in_stmt);
    else if (0 == strcmp(in_call, "numresultcols"))
    {
        rc = p_SQLNumResultCols(in_stmt, &number);
        answer(out_text, in_room, rc, number, SQL_HANDLE_STMT, in_stmt);
    }
    else if (0 == strcmp(in_call, "describecol"))
    {
        rc = p_SQLDescribeCol(in_stmt, 1, name, sizeof name, &length, &number, &size, &digits, &nullable);
        answer(out_text, in_room, rc, number, SQL_HANDLE_STMT, in_stmt);
    }
    else if (0 == strcmp(in_call, "colattribute"))
    {
        rc = p_SQLColAttribute(in_stmt, 1, SQL_DESC_CONCISE_TYPE, NULL, 0, NULL, &attribute);
        answer(out_text, in_room, rc, (long)attribute, SQL_HANDLE_STMT, in_stmt);
    }
    else if (0 == strcmp(in_call, "irdcount"))
        descriptor_field(out_text, in_room, in_stmt, SQL_ATTR_IMP_ROW_DESC, 0, SQL_DESC_COUNT);
    else if (0 == strcmp(in_call, "prepare"))
    {
        rc = p_SQLPrepare(in_stmt, (SQLCHAR*)in_text->sql, SQL_NTS);
        answer(out_text, in_room, rc, rc, SQL_HANDLE_STMT, in_stmt);
    }
    else if (0 == strcmp(in_call, "bind"))
    {
        rc = p_SQLBindParameter(in_stmt, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &value, 0, &indicator);
        answer(out_text, in_room, rc, rc, SQL_HANDLE_STMT, in_stmt);
    }
    else if (0 == strcmp(in_call, "execute"))
    {
        rc = p_SQLExecute(in_stmt);
        answer(out_text, in_room, rc, rc, SQL_HANDLE_STMT, in_stmt);
    }
    else if (0 == strcmp(in_call, "fetch"))
    {
        /* Every row, then the return code that ended them. */
        int rows = 0;
        while (SQL_SUCCEEDED(rc = p_SQLFetch(in_stmt)))
            ++rows;
        if (SQL_NO_DATA == rc)
            snprintf(out_text, in_room, "%d", rows);
        else
            failure(out_text, in_room, rc, SQL_HANDLE_STMT, in_stmt);
    }
    else if (0 == strcmp(in_call, "more"))
    {
        rc = p_SQLMoreResults(in_stmt);
        answer(out_text, in_room, rc, rc, SQL_HANDLE_STMT, in_stmt);
    }
    else if (0 == strcmp(in_call, "close"))
    {
        rc = p_SQLCloseCursor(in_stmt);
        answer(out_text, in_room, rc, rc, SQL_HANDLE_STMT, in_stmt);
    }
    else
        return 0;
    return 1;
}

/* Every call of the table, each as "<prefix>/<call>=<answer>". */
static void every_call(const char* in_prefix, SQLHSTMT in_stmt, const struct Text* in_text)
{
    size_t c;
    char text[64];
    for (c = 0; c < sizeof calls / sizeof calls[0]; ++c)
    {
        call(calls[c], in_stmt, in_text, text, sizeof text);
        printf("%s/%s=%s\n", in_prefix, calls[c], text);
    }
}

/* One prepared statement of text in_text: the parameter bound first (in_first NULL: before
 * SQLPrepare, the walk named "bound") or call in_first made first after SQLPrepare, then every call,
 * then the steps. */
static void walk(const struct Text* in_text, const char* in_first)
{
    /* The steps after the calls made first: the call, its name in the output, and the name of what
     * it leaves to be asked (none: nothing is asked). */
    static const char* const steps[][3] = {
        {"bind", "bind", NULL}, {"execute", "execute", "run"}, {"fetch", "fetch", NULL},     {"more", "more", "ended"},
        {"drop", "drop", NULL}, {"execute", "again", NULL},    {"close", "close", "closed"},
    };
    const char* const first = (NULL == in_first) ? "bound" : in_first;
    /* "executed": bound before SQLPrepare and executed before anything is asked. */
    int const executed = (NULL != in_first) && (0 == strcmp(in_first, "executed"));
    SQLHSTMT stmt = harness_statement();
    char prefix[128];
    char text[64];
    size_t s;
    harness_setup("DROP TABLE IF EXISTS kadro_orders_into");
    if ((NULL == in_first) || executed)
    {
        call("bind", stmt, in_text, text, sizeof text);
        printf("%s/%s/first=%s\n", in_text->name, first, text);
    }
    call("prepare", stmt, in_text, text, sizeof text);
    if (0 != strcmp(text, "0"))
        printf("%s/%s/prepare=%s\n", in_text->name, first, text);
    if ((NULL != in_first) && !executed)
    {
        call(in_first, stmt, in_text, text, sizeof text);
        printf("%s/%s/first=%s\n", in_text->name, first, text);
    }
    if (!executed)
    {
        snprintf(prefix, sizeof prefix, "%s/%s/prepared", in_text->name, first);
        every_call(prefix, stmt, in_text);
    }
    for (s = 0; s < sizeof steps / sizeof steps[0]; ++s)
    {
        if (0 == strcmp(steps[s][0], "drop"))
        {
            harness_setup("DROP TABLE IF EXISTS kadro_orders_into");
            continue;
        }
        call(steps[s][0], stmt, in_text, text, sizeof text);
        printf("%s/%s/%s=%s\n", in_text->name, first, steps[s][1], text);
        if (NULL != steps[s][2])
        {
            snprintf(prefix, sizeof prefix, "%s/%s/%s", in_text->name, first, steps[s][2]);
            every_call(prefix, stmt, in_text);
        }
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void scenario_orders(void)
{
    size_t t, first;
    harness_setup("CREATE DOMAIN pg_temp.kadro_orders_positive AS integer CHECK (VALUE > 0)");
    harness_setup("CREATE TEMP TABLE kadro_orders (a int, b text, c pg_temp.kadro_orders_positive)");
    harness_setup("INSERT INTO kadro_orders VALUES (1, 'one')");
    for (t = 0; t < sizeof texts / sizeof texts[0]; ++t)
    {
        for (first = 0; first < sizeof calls / sizeof calls[0]; ++first)
            walk(&texts[t], calls[first]);
    }
}

static void scenario_bound(void)
{
    size_t t;
    harness_setup("CREATE DOMAIN pg_temp.kadro_orders_positive AS integer CHECK (VALUE > 0)");
    harness_setup("CREATE TEMP TABLE kadro_orders (a int, b text, c pg_temp.kadro_orders_positive)");
    harness_setup("INSERT INTO kadro_orders VALUES (1, 'one')");
    for (t = 0; t < sizeof texts / sizeof texts[0]; ++t)
    {
        walk(&texts[t], NULL);
        walk(&texts[t], "executed");
    }
}

int main(int argc, char** argv)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLRETURN rc;
    int code = 0;
    harness_program = "odbc_describe";
    if (argc < 4)
    {
        fprintf(stderr, "usage: odbc_describe DM_LIBRARY CONNECTION_STRING SCENARIO [ARGUMENTS]\n");
        return 2;
    }
    if (0 != harness_open_library(argv[1]))
        return 2;
    LOAD(SQLNumParams);
    LOAD(SQLDescribeParam);
    LOAD(SQLColAttribute);
    LOAD(SQLGetDescField);
    LOAD(SQLCopyDesc);
    LOAD(SQLMoreResults);
    rc = harness_connect(argv[2], SQL_OV_ODBC3, &env, &harness_dbc, harness_print_diags);
    if (!SQL_SUCCEEDED(rc))
    {
        harness_close(env, harness_dbc, 0);
        return 1;
    }
    if (0 == strcmp(argv[3], "orders"))
        scenario_orders();
    else if (0 == strcmp(argv[3], "bound"))
        scenario_bound();
    else
        code = 2;
    harness_close(env, harness_dbc, 1);
    if (2 == code)
    {
        fprintf(stderr, "odbc_describe: unknown scenario %s\n", argv[3]);
        return 2;
    }
    return harness_failed ? 1 : 0;
}
