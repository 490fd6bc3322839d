/*
 * Text through a driver manager, for the integration tests: wide and narrow values read in parts
 * with tiny buffers and as applications read long values, bound wide columns too small for their
 * characters, and statement texts and parameters that are not text. It loads the driver manager
 * by file name, connects and runs one scenario:
 *
 *   odbc_text DM_LIBRARY CONNECTION_STRING UNIT SCENARIO [BUFFER [A E]]
 *
 * UNIT is the driver manager's SQLWCHAR size in bytes (2 for unixODBC, 4 for iODBC).
 *
 *   parts BUFFER  'a', U+1F600, 'b' read as SQL_C_WCHAR with BUFFER bytes; a refused part is read
 *                 again with 16 bytes; then 'é€' as SQL_C_CHAR in parts of 2 bytes
 *   app BUFFER A E
 *                 A times 'a', E times U+1F600, then 'b', read as SQL_C_WCHAR in parts of BUFFER
 *                 bytes the way applications do: a truncated part is BUFFER less the terminator,
 *                 the last part its length; the joined code units are checked against the value
 *   bound         U+1F600 into a bound SQL_C_WCHAR column of 4 bytes, then two rows of 'a' U+1F600
 *                 into a rowset bound with 6 bytes a row
 *   badtext       invalid UTF-8 and unpaired surrogates in statement texts (SQLExecDirect,
 *                 SQLPrepare, their wide forms) and in SQL_C_CHAR and SQL_C_WCHAR parameters, bound
 *                 or sent at execution; then good ones on the same statement
 *
 * Output, one fact per line:
 *   connect=<SQLRETURN>
 *   <step>=<SQLRETURN>                  each call the test looks at, then its records:
 *   diag=<SQLSTATE>|<native>|<message>
 *   part=<SQLRETURN>|<indicator>|<hex code units>   one per SQLGetData call
 *   app=<parts>|<code units>|<index of the first unit that differs from the value, -1 for none>
 *   bound=<indicator>|<hex bytes of the buffer and 8 bytes past it>
 *   row=<indicator>|<hex bytes of the row's buffer>   one per row of the bound rowset
 *   value=<hex>                          a value read back
 *
 * Exit code 0 when the scenario ran, 1 when a step failed unexpectedly, 2 on bad usage.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sql.h>
#include <sqlext.h>

#include "odbc_harness.h"

DM_FUNCTION(SQLExecDirectW);
DM_FUNCTION(SQLPrepareW);

static int unit = 2;

/* A step that asks for data at execution. */
static SQLRETURN need_data(const char* name, SQLRETURN rc, SQLHSTMT stmt, int unused)
{
    (void)unused;
    printf("%s=%d\n", name, (int)rc);
    if (rc != SQL_NEED_DATA)
    {
        harness_print_diags(SQL_HANDLE_STMT, stmt);
        harness_failed = 1;
    }
    return rc;
}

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

/* Code units of the driver manager's width: in_count values into out_wide, NUL-terminated. */
static void wide(const unsigned long* in_units, size_t in_count, unsigned char* out_wide)
{
    size_t i;
    int b;
    memset(out_wide, 0, (in_count + 1) * (size_t)unit);
    for (i = 0; i < in_count; ++i)
        for (b = 0; b < unit; ++b)
            out_wide[i * (size_t)unit + (size_t)b] = (unsigned char)(in_units[i] >> (8 * b));
}

/* An ASCII text as wide code units, with in_extra units appended before the rest of in_tail. */
static size_t wide_text(const char* in_head, const unsigned long* in_extra, size_t in_extraCount, const char* in_tail,
                        unsigned char* out_wide)
{
    unsigned long units[256];
    size_t n = 0;
    size_t i;
    for (i = 0; in_head[i]; ++i)
        units[n++] = (unsigned char)in_head[i];
    for (i = 0; i < in_extraCount; ++i)
        units[n++] = in_extra[i];
    for (i = 0; in_tail[i]; ++i)
        units[n++] = (unsigned char)in_tail[i];
    wide(units, n, out_wide);
    return n;
}

static void print_units(const unsigned char* in_bytes, long in_byteCount)
{
    long i;
    int b;
    for (i = 0; i + unit <= in_byteCount; i += unit)
    {
        unsigned long value = 0;
        for (b = unit - 1; b >= 0; --b)
            value = (value << 8) | in_bytes[i + b];
        printf("%s%04lX", i ? " " : "", value);
    }
}

static long units_before_nul(const unsigned char* in_bytes, long in_max)
{
    long i;
    int b;
    for (i = 0; i + unit <= in_max; i += unit)
    {
        int zero = 1;
        for (b = 0; b < unit; ++b)
            zero = zero && (0 == in_bytes[i + b]);
        if (zero)
            return i;
    }
    return in_max;
}

static void scenario_parts(int in_buffer)
{
    SQLHSTMT stmt = new_statement();
    unsigned char buffer[64];
    SQLLEN indicator = 0;
    SQLRETURN rc;
    int calls = 0;
    int retried = 0;
    char narrow[3];
    unsigned char whole[32];
    size_t got = 0;

    harness_step("execute",
                 p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT 'a' || chr(128512) || 'b', chr(233) || chr(8364)", SQL_NTS),
                 stmt, 0);
    harness_step("fetch", p_SQLFetch(stmt), stmt, 0);
    for (;;)
    {
        int size = retried ? 16 : in_buffer;
        memset(buffer, 0xAB, sizeof buffer);
        indicator = 12345;
        rc = p_SQLGetData(stmt, 1, SQL_C_WCHAR, buffer, size, &indicator);
        if (++calls > 12)
        {
            printf("looping\n");
            harness_failed = 1;
            break;
        }
        if (rc == SQL_NO_DATA)
        {
            printf("part=%d\n", (int)rc);
            break;
        }
        printf("part=%d|%ld|", (int)rc, (long)indicator);
        if (SQL_SUCCEEDED(rc))
            print_units(buffer, units_before_nul(buffer, size));
        printf("\n");
        if (rc == SQL_ERROR)
        {
            harness_print_diags(SQL_HANDLE_STMT, stmt);
            if (retried)
            {
                harness_failed = 1;
                break;
            }
            retried = 1;
            continue;
        }
        retried = 0;
    }

    /* Narrow UTF-8 in parts of one byte: every part moves on and the parts make the value. */
    calls = 0;
    while (SQL_SUCCEEDED(rc = p_SQLGetData(stmt, 2, SQL_C_CHAR, narrow, sizeof narrow - 1, &indicator)))
    {
        if (++calls > 12 || got >= sizeof whole)
        {
            printf("looping\n");
            harness_failed = 1;
            break;
        }
        if (narrow[0])
            whole[got++] = (unsigned char)narrow[0];
    }
    harness_step("narrowend", rc, stmt, 0);
    printf("narrow=");
    for (size_t i = 0; i < got; ++i)
        printf("%02X", whole[i]);
    printf("|%d\n", calls);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* The code unit at in_index of A times 'a', E times U+1F600 and 'b', in the manager's width. */
static unsigned long app_unit(long in_index, long in_a, long in_e)
{
    if (in_index < in_a)
        return 'a';
    in_index -= in_a;
    if (in_index < in_e * (unit == 2 ? 2 : 1))
        return unit == 2 ? ((in_index % 2) ? 0xDE00 : 0xD83D) : 0x1F600;
    return 'b';
}

static void scenario_app(int in_buffer, long in_a, long in_e)
{
    SQLHSTMT stmt = new_statement();
    unsigned char* buffer = malloc((size_t)in_buffer);
    char sql[128];
    SQLLEN indicator = 0;
    SQLRETURN rc = SQL_ERROR;
    long parts = 0;
    long units = 0;
    long differs = -1;

    snprintf(sql, sizeof sql, "SELECT repeat('a', %ld) || repeat(chr(128512), %ld) || 'b'", in_a, in_e);
    harness_step("execute", p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), stmt, 0);
    harness_step("fetch", p_SQLFetch(stmt), stmt, 0);
    while (buffer && SQL_SUCCEEDED(rc = p_SQLGetData(stmt, 1, SQL_C_WCHAR, buffer, in_buffer, &indicator)))
    {
        /* ODBC: a truncated part fills the buffer but for the terminator. */
        long count = (rc == SQL_SUCCESS_WITH_INFO) ? in_buffer / unit - 1 : (long)indicator / unit;
        long i;
        int b;
        if (++parts > 1000000)
        {
            printf("looping\n");
            harness_failed = 1;
            break;
        }
        for (i = 0; i < count; ++i, ++units)
        {
            unsigned long value = 0;
            for (b = unit - 1; b >= 0; --b)
                value = (value << 8) | buffer[i * unit + b];
            if (differs < 0 && value != app_unit(units, in_a, in_e))
                differs = units;
        }
    }
    harness_step("append", rc, stmt, 0);
    printf("app=%ld|%ld|%ld\n", parts, units, differs);
    free(buffer);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void print_bytes(const char* in_key, SQLLEN in_indicator, const unsigned char* in_bytes, size_t in_count)
{
    printf("%s=%ld|", in_key, (long)in_indicator);
    for (size_t i = 0; i < in_count; ++i)
        printf("%02X", in_bytes[i]);
    printf("\n");
}

static void scenario_bound(void)
{
    SQLHSTMT stmt = new_statement();
    unsigned char buffer[4 + 8];
    unsigned char rows[2][6];
    SQLLEN indicator = 12345;
    SQLLEN indicators[2] = {12345, 12345};
    SQLULEN fetched = 0;
    memset(buffer, 0xAB, sizeof buffer);
    harness_step("bind", p_SQLBindCol(stmt, 1, SQL_C_WCHAR, buffer, 4, &indicator), stmt, 0);
    harness_step("execute", p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT chr(128512)", SQL_NTS), stmt, 0);
    harness_step("fetch", p_SQLFetch(stmt), stmt, 1);
    print_bytes("bound", indicator, buffer, sizeof buffer);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* A rowset of two rows, converted together. */
    stmt = new_statement();
    memset(rows, 0xAB, sizeof rows);
    harness_step("arraysize", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)2, 0), stmt, 0);
    harness_step("fetchedptr", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), stmt, 0);
    harness_step("bindrows", p_SQLBindCol(stmt, 1, SQL_C_WCHAR, rows, sizeof rows[0], indicators), stmt, 0);
    harness_step("executerows",
                 p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT 'a' || chr(128512) FROM generate_series(1, 2)", SQL_NTS), stmt,
                 0);
    harness_step("fetchrows", p_SQLFetch(stmt), stmt, 1);
    printf("fetched=%lu\n", (unsigned long)fetched);
    for (int r = 0; r < 2; ++r)
        print_bytes("row", indicators[r], rows[r], sizeof rows[r]);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* The first cell of the open result as hex UTF-8 bytes. */
static void print_value(SQLHSTMT stmt)
{
    unsigned char value[64];
    SQLLEN indicator = 0;
    SQLRETURN rc = p_SQLFetch(stmt);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLGetData(stmt, 1, SQL_C_BINARY, value, sizeof value, &indicator);
    if (!SQL_SUCCEEDED(rc))
    {
        harness_step("value", rc, stmt, 0);
        return;
    }
    printf("value=");
    for (SQLLEN i = 0; i < indicator; ++i)
        printf("%02X", value[i]);
    printf("\n");
    p_SQLCloseCursor(stmt);
}

static void scenario_badtext(void)
{
    SQLHSTMT stmt = new_statement();
    unsigned char sql[1024];
    unsigned char param[64];
    SQLLEN length = 0;
    const unsigned long loneHigh[] = {0xD83D};
    const unsigned long pair[] = {0xD83D, 0xDE00};
    const unsigned long highAlone[] = {0xD83D};
    const unsigned long lowAlone[] = {0xDE00};
    const unsigned long beyond[] = {0x110000};
    SQLPOINTER token = NULL;

    /* Statement texts. */
    harness_step("execa", p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT 'caf\xC3(' AS t", SQL_NTS), stmt, 1);
    harness_step("prepa", p_SQLPrepare(stmt, (SQLCHAR*)"SELECT 'ab\xED\xA0\x80' AS t", SQL_NTS), stmt, 1);
    wide_text("SELECT '", loneHigh, 1, "x' AS t", sql);
    harness_step("execw", p_SQLExecDirectW(stmt, (SQLWCHAR*)sql, SQL_NTS), stmt, 1);
    harness_step("prepw", p_SQLPrepareW(stmt, (SQLWCHAR*)sql, SQL_NTS), stmt, 1);
    if (4 == unit)
    {
        wide_text("SELECT '", beyond, 1, "' AS t", sql);
        harness_step("execw32", p_SQLExecDirectW(stmt, (SQLWCHAR*)sql, SQL_NTS), stmt, 1);
    }
    /* The same statement runs good text afterwards, a character outside the BMP included. */
    wide_text("SELECT '", pair, 2 == unit ? 2 : 0, "' AS t", sql);
    if (4 == unit)
    {
        const unsigned long smile[] = {0x1F600};
        wide_text("SELECT '", smile, 1, "' AS t", sql);
    }
    harness_step("execgood", p_SQLExecDirectW(stmt, (SQLWCHAR*)sql, SQL_NTS), stmt, 0);
    print_value(stmt);

    /* Bound parameters. */
    strcpy((char*)param, "ok\xC3");
    length = SQL_NTS;
    harness_step(
        "bindchar",
        p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, param, sizeof param, &length),
        stmt, 0);
    harness_step("paramchar", p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT ?::text", SQL_NTS), stmt, 1);
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    wide_text("ok", lowAlone, 1, "", param);
    harness_step(
        "bindwchar",
        p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 40, 0, param, sizeof param, &length),
        stmt, 0);
    harness_step("paramwchar", p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT ?::text", SQL_NTS), stmt, 1);
    wide_text("ok", pair, 2 == unit ? 2 : 0, "", param);
    if (4 == unit)
    {
        const unsigned long smile[] = {0x1F600};
        wide_text("ok", smile, 1, "", param);
    }
    harness_step("paramgood", p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT ?::text", SQL_NTS), stmt, 0);
    print_value(stmt);
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);

    /* Sent at execution: a pair cut between two pieces is one character; a high surrogate that
     * no low one follows is refused when the value ends. */
    if (2 == unit)
    {
        length = SQL_DATA_AT_EXEC;
        harness_step(
            "binddae",
            p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 40, 0, (SQLPOINTER)1, 0, &length),
            stmt, 0);
        need_data("daegood", p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT ?::text", SQL_NTS), stmt, 0);
        need_data("paramdata", p_SQLParamData(stmt, &token), stmt, 0);
        wide(highAlone, 1, param);
        harness_step("put1", p_SQLPutData(stmt, param, 2), stmt, 0);
        wide(lowAlone, 1, param);
        harness_step("put2", p_SQLPutData(stmt, param, 2), stmt, 0);
        harness_step("paramdataend", p_SQLParamData(stmt, &token), stmt, 0);
        print_value(stmt);

        need_data("daebad", p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT ?::text", SQL_NTS), stmt, 0);
        need_data("paramdata", p_SQLParamData(stmt, &token), stmt, 0);
        wide(highAlone, 1, param);
        harness_step("putbad", p_SQLPutData(stmt, param, 2), stmt, 1);
        harness_step("paramdatabad", p_SQLParamData(stmt, &token), stmt, 1);
        p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    }
    harness_step("after", p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT 'fine' AS t", SQL_NTS), stmt, 0);
    print_value(stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(int argc, char** argv)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLRETURN rc;
    const char* scenario;

    harness_program = "odbc_text";
    if (argc < 5 || argc > 8)
    {
        fprintf(stderr, "usage: odbc_text DM_LIBRARY CONNECTION_STRING UNIT SCENARIO [BUFFER [A E]]\n");
        return 2;
    }
    unit = atoi(argv[3]);
    scenario = argv[4];
    if (unit != 2 && unit != 4)
        return 2;
    if (0 != harness_open_library(argv[1]))
        return 2;
    LOAD(SQLExecDirectW);
    LOAD(SQLPrepareW);

    rc = harness_connect(argv[2], SQL_OV_ODBC3, &env, &harness_dbc, harness_print_diags);
    if (!SQL_SUCCEEDED(rc))
        harness_failed = 1;
    else if (0 == strcmp(scenario, "parts") && argc == 6)
        scenario_parts(atoi(argv[5]));
    else if (0 == strcmp(scenario, "app") && argc == 8)
        scenario_app(atoi(argv[5]), atol(argv[6]), atol(argv[7]));
    else if (0 == strcmp(scenario, "bound"))
        scenario_bound();
    else if (0 == strcmp(scenario, "badtext"))
        scenario_badtext();
    else
    {
        fprintf(stderr, "odbc_text: no scenario %s\n", scenario);
        harness_failed = 2;
    }
    return harness_finish(env, rc);
}
