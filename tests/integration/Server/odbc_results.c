/*
 * Diagnostics, statement attributes, the server-cursor mode and SQLMoreResults against the real
 * server, through either driver manager, for the integration tests. It loads the driver manager
 * by file name and runs one scenario:
 *
 *   odbc_results DM_LIBRARY CONNECTION_STRING SCENARIO
 *
 *   diag          a 10,000-character error and notice read with SQLGetDiagRec and SQLGetDiagRecW
 *                 into small, exact and large buffers
 *   attributes    cursor attributes ODBC substitutes or refuses, then a query on the statement
 *   cursorstatements  SELECT ... INTO, FOR UPDATE and FOR SHARE (run with UseDeclareFetch=1)
 *   rollback      SQL_CURSOR_ROLLBACK_BEHAVIOR and SQL_CURSOR_COMMIT_BEHAVIOR, then a rollback and a
 *                 commit in the middle of a result
 *   moreresults   SQLMoreResults after part of each result of a three-statement text
 *   copydesc      SQLCopyDesc of a statement's IRD into application descriptors: before SQLPrepare,
 *                 after SQLPrepare of a text with a marker, after SQLExecute (the copy then made
 *                 the statement's ARD), after SQLExecDirect with a text column, after SQL_CLOSE;
 *                 and a copy into the IRD
 *
 * Output, one fact per line:
 *   connect=<SQLRETURN>
 *   <step>=<SQLRETURN>                 each call the test looks at
 *   diag=<SQLSTATE>|<native>|<message>  records after a call that did not succeed
 *   <key>=<value>                      the facts of each scenario
 *
 * Wide texts are UTF-16 under unixODBC and UTF-32 under iODBC (a library name with "iodbc").
 * Exit code 0 when the scenario ran, 1 when a step failed unexpectedly, 2 on bad usage.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sql.h>
#include <sqlext.h>

#include "../odbc_harness.h"

DM_FUNCTION(SQLGetDiagRecW);
DM_FUNCTION(SQLGetInfo);
DM_FUNCTION(SQLMoreResults);
DM_FUNCTION(SQLCopyDesc);
DM_FUNCTION(SQLGetDescField);
DM_FUNCTION(SQLSetDescField);

static int wideUnit = 2;

static SQLHSTMT new_statement(void)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_STMT, harness_dbc, &stmt)))
    {
        printf("allocstmt=-1\n");
        harness_failed = 1;
    }
    return stmt;
}

/* The first column of the next row as text, "<key>=<value>", or "<key>=<rc>" when none came. */
static SQLRETURN fetch_value(SQLHSTMT stmt, const char* key)
{
    char value[256];
    SQLLEN indicator = 0;
    SQLRETURN rc = p_SQLFetch(stmt);
    if (!SQL_SUCCEEDED(rc))
    {
        printf("%s=rc%d\n", key, (int)rc);
        if (rc != SQL_NO_DATA)
            harness_print_diags(SQL_HANDLE_STMT, stmt);
        return rc;
    }
    value[0] = 0;
    p_SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &indicator);
    printf("%s=%s\n", key, indicator == SQL_NULL_DATA ? "NULL" : value);
    return rc;
}

/* ---------------------------------------------------------------------------------------------- */

/* A wide text of in_units code units as ASCII; '?' for anything else. */
static void wide_to_ascii(const unsigned char* in_wide, long in_units, char* out_text)
{
    long i;
    for (i = 0; i < in_units; ++i)
    {
        unsigned long unit = 0;
        int b;
        for (b = wideUnit - 1; b >= 0; --b)
            unit = (unit << 8) | in_wide[i * wideUnit + b];
        out_text[i] = unit < 128 ? (char)unit : '?';
    }
    out_text[in_units] = 0;
}

/* Reads record 1 of the statement with a buffer of in_buffer characters, in the ANSI or the wide
 * form: "<key>.<form>.<buffer>=<rc>|<text length>|<characters written>|<text>", the text cut to
 * its first and last 12 characters. The characters written end at the first terminator; a buffer
 * of n characters must hold at most n - 1 and leave the rest untouched. */
static void read_record(SQLHSTMT stmt, const char* key, int wide, long in_buffer)
{
    enum
    {
        GUARD = 64
    };
    const long bytes = in_buffer * (wide ? wideUnit : 1);
    unsigned char* raw = (unsigned char*)malloc((size_t)bytes + GUARD);
    char* text = (char*)malloc((size_t)in_buffer + GUARD + 1);
    SQLCHAR state[6 * 4];
    SQLINTEGER native = 0;
    SQLSMALLINT length = -1;
    SQLRETURN rc;
    long written = 0, i;
    int untouched = 1;
    memset(raw, 0xAB, (size_t)bytes + GUARD);
    if (wide)
        rc = p_SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, (SQLWCHAR*)state, &native, (SQLWCHAR*)raw,
                              (SQLSMALLINT)in_buffer, &length);
    else
        rc = p_SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, raw, (SQLSMALLINT)in_buffer, &length);
    if (wide)
    {
        for (written = 0; written < in_buffer; ++written)
        {
            int b, zero = 1;
            for (b = 0; b < wideUnit; ++b)
                zero = zero && raw[written * wideUnit + b] == 0;
            if (zero)
                break;
        }
        wide_to_ascii(raw, written, text);
    }
    else
    {
        for (written = 0; written < in_buffer && raw[written] != 0; ++written)
            text[written] = (char)raw[written];
        text[written] = 0;
    }
    for (i = bytes; i < bytes + GUARD; ++i)
        untouched = untouched && raw[i] == 0xAB;
    if (written >= 24)
        printf("%s.%s.%ld=%d|%d|%ld|%.12s...%s|%s\n", key, wide ? "w" : "a", in_buffer, (int)rc, (int)length, written,
               text, text + written - 12, untouched ? "untouched" : "OVERRUN");
    else
        printf("%s.%s.%ld=%d|%d|%ld|%s|%s\n", key, wide ? "w" : "a", in_buffer, (int)rc, (int)length, written, text,
               untouched ? "untouched" : "OVERRUN");
    free(raw);
    free(text);
}

/* The record's full length first (a large buffer), then that length minus one, the exact length
 * with its terminator, and a small buffer, in both forms. */
static void read_record_sizes(SQLHSTMT stmt, const char* key)
{
    int wide;
    for (wide = 0; wide <= 1; ++wide)
    {
        SQLCHAR state[6 * 4];
        SQLINTEGER native = 0;
        SQLSMALLINT length = -1;
        unsigned char probe[8 * 4];
        if (wide)
            p_SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, (SQLWCHAR*)state, &native, (SQLWCHAR*)probe, 1, &length);
        else
            p_SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, probe, 1, &length);
        printf("%s.%s.length=%d\n", key, wide ? "w" : "a", (int)length);
        read_record(stmt, key, wide, 20000);
        if (length > 1)
        {
            read_record(stmt, key, wide, length + 1);
            read_record(stmt, key, wide, length);
        }
        read_record(stmt, key, wide, 100);
    }
}

static void scenario_diag(void)
{
    SQLHSTMT stmt = new_statement();
    harness_step(
        "error",
        p_SQLExecDirect(
            stmt, (SQLCHAR*)"DO $$ BEGIN RAISE EXCEPTION '%', 'BEGIN' || repeat('x', 10000) || 'END'; END $$", SQL_NTS),
        stmt, 1);
    read_record_sizes(stmt, "error");
    harness_step(
        "notice",
        p_SQLExecDirect(stmt, (SQLCHAR*)"DO $$ BEGIN RAISE NOTICE '%', 'BEGIN' || repeat('n', 10000) || 'END'; END $$",
                        SQL_NTS),
        stmt, 0);
    read_record_sizes(stmt, "notice");
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* ---------------------------------------------------------------------------------------------- */

static void set_attribute(SQLHSTMT stmt, const char* name, SQLINTEGER attribute, SQLULEN value)
{
    SQLULEN now = 99;
    char key[64];
    snprintf(key, sizeof key, "set.%s.%lu", name, (unsigned long)value);
    harness_step(key, p_SQLSetStmtAttr(stmt, attribute, (SQLPOINTER)value, 0), stmt, 1);
    p_SQLGetStmtAttr(stmt, attribute, &now, sizeof now, NULL);
    printf("get.%s=%lu\n", name, (unsigned long)now);
}

static void scenario_attributes(void)
{
    SQLHSTMT stmt = new_statement();
    set_attribute(stmt, "concurrency", SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK);
    set_attribute(stmt, "concurrency", SQL_ATTR_CONCURRENCY, SQL_CONCUR_ROWVER);
    set_attribute(stmt, "concurrency", SQL_ATTR_CONCURRENCY, SQL_CONCUR_VALUES);
    set_attribute(stmt, "concurrency", SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY);
    set_attribute(stmt, "cursortype", SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN);
    set_attribute(stmt, "cursortype", SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC);
    set_attribute(stmt, "bookmarks", SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE);
    set_attribute(stmt, "scrollable", SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE);
    /* The statement runs as it would have without the refused and substituted values. */
    harness_step("query", p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT 41 + 1", SQL_NTS), stmt, 0);
    fetch_value(stmt, "row");
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* ---------------------------------------------------------------------------------------------- */

/* Every row of the open result, first column, as "<key>=v1,v2,..." */
static void print_column(SQLHSTMT stmt, const char* key)
{
    SQLRETURN rc;
    int first = 1;
    printf("%s=", key);
    while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
    {
        char value[64];
        SQLLEN indicator = 0;
        value[0] = 0;
        p_SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &indicator);
        printf("%s%s", first ? "" : ",", value);
        first = 0;
    }
    printf("\n");
    if (rc != SQL_NO_DATA)
        harness_step("fetchend", rc, stmt, 0);
}

static void scenario_cursor_statements(void)
{
    static const char* const locking[] = {"FOR UPDATE", "FOR NO KEY UPDATE", "FOR SHARE", "FOR KEY SHARE"};
    SQLHSTMT stmt = new_statement();
    SQLLEN rows = -2;
    size_t i;
    harness_step("create", p_SQLExecDirect(stmt, (SQLCHAR*)"CREATE TEMP TABLE kadro_cursor (id integer)", SQL_NTS),
                 stmt, 0);
    harness_step("insert",
                 p_SQLExecDirect(stmt, (SQLCHAR*)"INSERT INTO kadro_cursor SELECT generate_series(1, 7)", SQL_NTS),
                 stmt, 0);
    if (SQL_SUCCEEDED(harness_step("selectinto",
                                   p_SQLExecDirect(stmt,
                                                   (SQLCHAR*)"SELECT id * 10 AS id INTO TEMP kadro_cursor_copy FROM "
                                                             "kadro_cursor WHERE id > 2",
                                                   SQL_NTS),
                                   stmt, 1)))
    {
        p_SQLRowCount(stmt, &rows);
        printf("selectinto.rows=%ld\n", (long)rows);
    }
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    if (SQL_SUCCEEDED(harness_step(
            "copy", p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT id FROM kadro_cursor_copy ORDER BY id", SQL_NTS), stmt, 1)))
        print_column(stmt, "copy.rows");
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    for (i = 0; i < sizeof locking / sizeof locking[0]; ++i)
    {
        char sql[128];
        char key[32];
        snprintf(sql, sizeof sql, "SELECT id FROM kadro_cursor ORDER BY id %s", locking[i]);
        snprintf(key, sizeof key, "locking%d", (int)i);
        if (SQL_SUCCEEDED(harness_step(key, p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), stmt, 1)))
        {
            snprintf(key, sizeof key, "locking%d.rows", (int)i);
            print_column(stmt, key);
        }
        p_SQLFreeStmt(stmt, SQL_CLOSE);
    }
    /* A data-modifying WITH cannot be a cursor either. */
    if (SQL_SUCCEEDED(
            harness_step("modifying",
                         p_SQLExecDirect(stmt,
                                         (SQLCHAR*)"WITH gone AS (DELETE FROM kadro_cursor_copy WHERE id < 50 "
                                                   "RETURNING id) SELECT id FROM gone ORDER BY id",
                                         SQL_NTS),
                         stmt, 1)))
        print_column(stmt, "modifying.rows");
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    /* An ordinary query still reads its rows through the cursor, in blocks. */
    if (SQL_SUCCEEDED(harness_step(
            "plain", p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT id FROM kadro_cursor ORDER BY id", SQL_NTS), stmt, 1)))
        print_column(stmt, "plain.rows");
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* What the driver answers for a commit and a rollback, then a rollback and a commit after the
 * first row of a result in manual-commit mode: the next fetch goes on with the rows when the
 * answer was SQL_CB_PRESERVE, and finds the cursor closed otherwise. */
static void scenario_rollback(void)
{
    SQLUSMALLINT commitBehavior = 99, rollbackBehavior = 99;
    SQLHSTMT stmt;
    p_SQLGetInfo(harness_dbc, SQL_CURSOR_COMMIT_BEHAVIOR, &commitBehavior, sizeof commitBehavior, NULL);
    p_SQLGetInfo(harness_dbc, SQL_CURSOR_ROLLBACK_BEHAVIOR, &rollbackBehavior, sizeof rollbackBehavior, NULL);
    printf("commitbehavior=%d\n", (int)commitBehavior);
    printf("rollbackbehavior=%d\n", (int)rollbackBehavior);
    printf("autocommitoff=%d\n",
           (int)p_SQLSetConnectAttr(harness_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    stmt = new_statement();
    harness_step("query",
                 p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT g FROM generate_series(1, 7) AS g ORDER BY g", SQL_NTS), stmt,
                 0);
    fetch_value(stmt, "first");
    printf("rollback=%d\n", (int)p_SQLEndTran(SQL_HANDLE_DBC, harness_dbc, SQL_ROLLBACK));
    fetch_value(stmt, "afterrollback");
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    harness_step("query2",
                 p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT g FROM generate_series(1, 7) AS g ORDER BY g", SQL_NTS), stmt,
                 0);
    fetch_value(stmt, "first2");
    printf("commit1=%d\n", (int)p_SQLEndTran(SQL_HANDLE_DBC, harness_dbc, SQL_COMMIT));
    fetch_value(stmt, "aftercommit");
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    /* The connection and the statement serve the next query. */
    harness_step("again", p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT 43", SQL_NTS), stmt, 0);
    fetch_value(stmt, "again.row");
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    printf("commit=%d\n", (int)p_SQLEndTran(SQL_HANDLE_DBC, harness_dbc, SQL_COMMIT));
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    p_SQLSetConnectAttr(harness_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
}

/* ---------------------------------------------------------------------------------------------- */

static void scenario_more_results(void)
{
    SQLHSTMT stmt = new_statement();
    SQLRETURN rc;
    harness_step(
        "execute",
        p_SQLExecDirect(stmt,
                        (SQLCHAR*)"SELECT g FROM generate_series(1, 3000) AS g ORDER BY g; SELECT 'second' UNION ALL "
                                  "SELECT 'more'; SELECT g * 100 FROM generate_series(1, 3) AS g ORDER BY g",
                        SQL_NTS),
        stmt, 0);
    fetch_value(stmt, "first.row");
    harness_step("more1", p_SQLMoreResults(stmt), stmt, 0);
    fetch_value(stmt, "second.row");
    harness_step("more2", p_SQLMoreResults(stmt), stmt, 0);
    print_column(stmt, "third.rows");
    rc = harness_step("more3", p_SQLMoreResults(stmt), stmt, 0);
    (void)rc;
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    /* A single result left after its first row: nothing follows, and the connection is free. */
    harness_step("single", p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT g FROM generate_series(1, 3000) AS g", SQL_NTS),
                 stmt, 0);
    fetch_value(stmt, "single.row");
    harness_step("more4", p_SQLMoreResults(stmt), stmt, 0);
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    harness_step("again", p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT 44", SQL_NTS), stmt, 0);
    fetch_value(stmt, "again.row");
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* ---------------------------------------------------------------------------------------------- */

/* SQLCopyDesc: "<key>=<rc>|<the target's first SQLSTATE>|<the source's>". */
static void copy_desc(const char* key, SQLHDESC source, SQLHDESC target)
{
    SQLRETURN rc = p_SQLCopyDesc(source, target);
    printf("%s=%d|%s", key, (int)rc, harness_handle_state(SQL_HANDLE_DESC, target));
    printf("|%s\n", harness_handle_state(SQL_HANDLE_DESC, source));
}

/* "<key>=<count>:<record>,<record>..." with each record as
 * "<concise type>|<type>|<datetime code>|<precision>|<scale>|<octet length>". */
static void print_records(const char* key, SQLHDESC desc)
{
    SQLSMALLINT count = -1, i;
    p_SQLGetDescField(desc, 0, SQL_DESC_COUNT, &count, 0, NULL);
    printf("%s=%d", key, (int)count);
    for (i = 1; i <= count; ++i)
    {
        SQLSMALLINT concise = 0, type = 0, code = 0, precision = 0, scale = 0;
        SQLLEN octets = 0;
        p_SQLGetDescField(desc, i, SQL_DESC_CONCISE_TYPE, &concise, 0, NULL);
        p_SQLGetDescField(desc, i, SQL_DESC_TYPE, &type, 0, NULL);
        p_SQLGetDescField(desc, i, SQL_DESC_DATETIME_INTERVAL_CODE, &code, 0, NULL);
        p_SQLGetDescField(desc, i, SQL_DESC_PRECISION, &precision, 0, NULL);
        p_SQLGetDescField(desc, i, SQL_DESC_SCALE, &scale, 0, NULL);
        p_SQLGetDescField(desc, i, SQL_DESC_OCTET_LENGTH, &octets, 0, NULL);
        printf("%s%d|%d|%d|%d|%d|%ld", 1 == i ? ":" : ",", (int)concise, (int)type, (int)code, (int)precision,
               (int)scale, (long)octets);
    }
    printf("\n");
}

static void scenario_copy_desc(void)
{
    SQLHSTMT stmt = new_statement();
    SQLHSTMT direct = new_statement();
    SQLHDESC ird = harness_statement_descriptor(stmt, SQL_ATTR_IMP_ROW_DESC);
    SQLHDESC directIrd = harness_statement_descriptor(direct, SQL_ATTR_IMP_ROW_DESC);
    SQLHDESC prepared = SQL_NULL_HDESC;
    SQLHDESC executed = SQL_NULL_HDESC;
    SQLINTEGER marker = 1, n = 0;
    SQLLEN markerInd = 0;
    SQL_DATE_STRUCT d;
    SQL_TIMESTAMP_STRUCT ts;
    if (!SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_DESC, harness_dbc, &prepared)) ||
        !SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_DESC, harness_dbc, &executed)))
    {
        printf("allocdesc=-1\n");
        harness_failed = 1;
        return;
    }
    copy_desc("unprepared", ird, prepared);
    harness_step("prepare",
                 p_SQLPrepare(stmt,
                              (SQLCHAR*)"SELECT 7 AS n, 3.25::numeric(5,2) AS p, date '2024-02-29' AS d, "
                                        "timestamp '2024-02-29 12:34:56.789' AS ts WHERE 1 = ?",
                              SQL_NTS),
                 stmt, 0);
    print_records("ird", ird);
    copy_desc("prepared", ird, prepared);
    print_records("prepared.records", prepared);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &marker, 0, &markerInd);
    harness_step("execute", p_SQLExecute(stmt), stmt, 0);
    copy_desc("executed", ird, executed);
    print_records("executed.records", executed);

    /* Given buffers, the copy is the statement's ARD (the numeric column left unbound). */
    memset(&d, 0, sizeof d);
    memset(&ts, 0, sizeof ts);
    p_SQLSetDescField(executed, 1, SQL_DESC_DATA_PTR, &n, 0);
    p_SQLSetDescField(executed, 3, SQL_DESC_DATA_PTR, &d, 0);
    p_SQLSetDescField(executed, 4, SQL_DESC_DATA_PTR, &ts, 0);
    harness_step("setard", p_SQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, executed, 0), stmt, 0);
    harness_step("fetch", p_SQLFetch(stmt), stmt, 0);
    printf("row=%d|%04d-%02d-%02d|%02d:%02d:%02d.%09lu\n", (int)n, (int)d.year, (int)d.month, (int)d.day, (int)ts.hour,
           (int)ts.minute, (int)ts.second, (unsigned long)ts.fraction);
    p_SQLFreeStmt(stmt, SQL_CLOSE);

    /* A text column's type is no C type. */
    harness_step("direct", p_SQLExecDirect(direct, (SQLCHAR*)"SELECT 7 AS n, 'x'::text AS t", SQL_NTS), direct, 0);
    copy_desc("text", directIrd, prepared);
    copy_desc("textard", directIrd, harness_statement_descriptor(direct, SQL_ATTR_APP_ROW_DESC));
    /* Closed after SQLExecDirect, the statement is no longer prepared. */
    p_SQLFreeStmt(direct, SQL_CLOSE);
    copy_desc("closed", directIrd, prepared);
    copy_desc("intoird", executed, ird);

    p_SQLFreeHandle(SQL_HANDLE_STMT, direct);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    p_SQLFreeHandle(SQL_HANDLE_DESC, executed);
    p_SQLFreeHandle(SQL_HANDLE_DESC, prepared);
}

int main(int argc, char** argv)
{
    harness_program = "odbc_results";
    harness_diag_most = 20;
    SQLHENV env = SQL_NULL_HENV;
    SQLRETURN rc;
    const char* scenario;

    if (argc != 4)
    {
        fprintf(stderr, "usage: odbc_results DM_LIBRARY CONNECTION_STRING SCENARIO\n");
        return 2;
    }
    scenario = argv[3];
    wideUnit = strstr(argv[1], "iodbc") ? 4 : 2;
    if (0 != harness_open_library(argv[1]))
        return 2;
    LOAD(SQLGetDiagRecW);
    LOAD(SQLGetInfo);
    LOAD(SQLMoreResults);
    LOAD(SQLCopyDesc);
    LOAD(SQLGetDescField);
    LOAD(SQLSetDescField);

    rc = harness_connect(argv[2], SQL_OV_ODBC3, &env, &harness_dbc, harness_print_diags);
    if (!SQL_SUCCEEDED(rc))
        harness_failed = 1;
    else if (0 == strcmp(scenario, "diag"))
        scenario_diag();
    else if (0 == strcmp(scenario, "attributes"))
        scenario_attributes();
    else if (0 == strcmp(scenario, "cursorstatements"))
        scenario_cursor_statements();
    else if (0 == strcmp(scenario, "rollback"))
        scenario_rollback();
    else if (0 == strcmp(scenario, "moreresults"))
        scenario_more_results();
    else if (0 == strcmp(scenario, "copydesc"))
        scenario_copy_desc();
    else
    {
        fprintf(stderr, "odbc_results: no scenario %s\n", scenario);
        harness_failed = 2;
    }
    return harness_finish(env, rc);
}
