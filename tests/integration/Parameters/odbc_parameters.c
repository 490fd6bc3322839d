/*
 * Parameters against the real server through a driver manager, for the integration tests. It
 * loads the driver manager by file name, connects with a connection string and runs one scenario:
 *
 *   odbc_parameters DM_LIBRARY CONNECTION_STRING SCENARIO [ARGUMENTS]
 *
 *   typing ROAD ORDER  the table of parameter cases (C type, SQL type, context) on one road
 *                      (direct, prepared, array, dae) with the values bound before or after
 *                      SQLPrepare (ORDER: before, after)
 *   binary             bytes bound as SQL_C_BINARY/SQL_VARBINARY into an untyped context and a
 *                      bytea column, read back as bytes
 *   describe           SQLPrepare of INSERTs into domain and enum columns, SQLDescribeParam
 *   scanner            markers in brackets, nested comments, dollar quotes, E'' strings, identifiers
 *   procedure          procedure calls: a failed look-up of the parameters, defaulted arguments
 *   long SIZE          SIZE zero bytes bound as binary into SELECT length(?), bound whole and
 *                      sent at execution in pieces of 64 MiB, each followed by SELECT 1 on the
 *                      same connection
 *   nullfilter         `? IS NULL` with NULL of every bound type and the optional filter
 *                      `(? IS NULL OR column = ?)` on integer, date and text columns with NULL
 *                      and values, executed directly and prepared; then in manual-commit mode
 *   longtext SIZE      an INSERT of one text literal whose statement text is SIZE bytes, executed
 *                      directly and prepared, each followed by the table's row count on the same
 *                      connection
 *   deferred           queries with markers that SQLPrepare leaves undescribed: SQLDescribeParam
 *                      before and after binding, columns asked for before the execution and not,
 *                      a text the server refuses (at SQLExecute, or at SQLNumResultCols), a
 *                      query that returns no rows (SELECT ... INTO) asked for its columns and not,
 *                      a parameter described through the APD alone, the IPD copied into another
 *                      statement's before anything asked for it
 *   rechange           one SELECT prepared once and executed after each change of its parameter
 *                      descriptors: SQLBindParameter of another C type, buffer or length,
 *                      SQLSetDescField and SQLSetDescRec on the APD, the parameter set size, the
 *                      processed count, an explicit APD (also changed through another statement
 *                      that shares it) and back, SQL_RESET_PARAMS, a value sent at execution
 *   arrays, rowcounts, inserts, batch: many parameter sets or statements in one execution
 *                      (odbc_parameters_arrays.h)
 *
 * Output, one fact per line:
 *   connect=<SQLRETURN>
 *   <key>=<value>         the facts of each scenario
 *   diag=<SQLSTATE>|<native>|<message>   records after a step that did not succeed
 *
 * A walk of the results of one execution is written as its results separated by ",": a result
 * set as its rows separated by ";" (the columns of a row by ":"), a row count as "rows:N", an
 * error as "error:<SQLSTATE>". Exit code 0 when the scenario ran, 1 when a set-up step failed,
 * 2 on bad usage.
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
DM_FUNCTION(SQLMoreResults);
DM_FUNCTION(SQLGetInfo);
DM_FUNCTION(SQLSetDescField);
DM_FUNCTION(SQLSetDescRec);
DM_FUNCTION(SQLCopyDesc);
DM_FUNCTION(SQLGetDescField);

/* iODBC's wide characters are 4 bytes, unixODBC's 2. */
static int wideUnit = 2;

/* Appends to a walk text, with a bound. */
static void append(char* io_text, size_t in_room, const char* in_piece)
{
    size_t used = strlen(io_text);
    if (used + 1 < in_room)
        snprintf(io_text + used, in_room - used, "%s", in_piece);
}

/* The current result: its rows (or its count), then every following result through
 * SQLMoreResults. in_rc is what the execution returned. */
static void walk(SQLHSTMT stmt, SQLRETURN in_rc, char* out_text, size_t in_room)
{
    SQLRETURN rc = in_rc;
    out_text[0] = 0;
    if (rc == SQL_ERROR)
    {
        append(out_text, in_room, "error:");
        append(out_text, in_room, harness_first_state(stmt));
        return;
    }
    for (int result = 0; rc != SQL_NO_DATA || result == 0; ++result)
    {
        SQLSMALLINT columns = 0;
        if (result > 0)
            append(out_text, in_room, ",");
        if (rc == SQL_ERROR)
        {
            append(out_text, in_room, "error:");
            append(out_text, in_room, harness_first_state(stmt));
            break;
        }
        if (rc == SQL_NO_DATA)
        {
            /* The execution itself answered SQL_NO_DATA: a searched statement of no row. */
            append(out_text, in_room, "nodata");
            break;
        }
        p_SQLNumResultCols(stmt, &columns);
        if (columns > 0)
        {
            int rows = 0;
            SQLRETURN fetched;
            while (SQL_SUCCEEDED(fetched = p_SQLFetch(stmt)))
            {
                if (rows++ > 0)
                    append(out_text, in_room, ";");
                for (SQLSMALLINT c = 1; c <= columns; ++c)
                {
                    char value[512];
                    SQLLEN indicator = 0;
                    value[0] = 0;
                    if (!SQL_SUCCEEDED(
                            p_SQLGetData(stmt, (SQLUSMALLINT)c, SQL_C_CHAR, value, sizeof value, &indicator)))
                        snprintf(value, sizeof value, "getdata:%s", harness_first_state(stmt));
                    if (c > 1)
                        append(out_text, in_room, ":");
                    append(out_text, in_room, indicator == SQL_NULL_DATA ? "NULL" : value);
                }
            }
            if (fetched != SQL_NO_DATA)
            {
                append(out_text, in_room, "fetch:");
                append(out_text, in_room, harness_first_state(stmt));
                harness_print_diags(SQL_HANDLE_STMT, stmt);
            }
            if (rows == 0)
                append(out_text, in_room, "norows");
        }
        else
        {
            SQLLEN count = -2;
            char piece[48];
            p_SQLRowCount(stmt, &count);
            snprintf(piece, sizeof piece, "rows:%ld", (long)count);
            append(out_text, in_room, piece);
        }
        rc = p_SQLMoreResults(stmt);
    }
}

/* ---- typing ---- */

enum
{
    CTX_INT_EQ,
    CTX_BOOL_EQ,
    CTX_PLUS_ONE,
    CTX_SELECT,
    CTX_DOMAIN,
    CTX_ENUM,
    CTX_DOMAIN_TEXT
};

static const char* const CONTEXT_SQL[] = {
    "SELECT id FROM kadro_typing WHERE id = ?",
    "SELECT id FROM kadro_typing WHERE flag = ?",
    "SELECT ? + 1",
    "SELECT ?",
    "INSERT INTO kadro_typed_rows (amount) VALUES (?)",
    "INSERT INTO kadro_typed_rows (color) VALUES (?)",
    "INSERT INTO kadro_typed_rows (code) VALUES (?)",
};

static const char* const CONTEXT_NAMES[] = {"inteq", "booleq", "plusone", "select", "domain", "enum", "domaintext"};

struct type_case
{
    const char* name;
    SQLSMALLINT ctype;
    SQLSMALLINT sqltype;
};

static const struct type_case TYPES[] = {
    {"char", SQL_C_CHAR, SQL_CHAR},
    {"varchar", SQL_C_CHAR, SQL_VARCHAR},
    {"longvarchar", SQL_C_CHAR, SQL_LONGVARCHAR},
    {"wvarchar", SQL_C_WCHAR, SQL_WVARCHAR},
    {"integer", SQL_C_SLONG, SQL_INTEGER},
    {"charinteger", SQL_C_CHAR, SQL_INTEGER},
    {"bit", SQL_C_BIT, SQL_BIT},
};

/* The value of each context as text; the C type's buffer is made from it. */
static const char* const CONTEXT_VALUES[] = {"3", "true", "3", "3", "5", "red", "abc"};

/* The cases: every character type in every context; the other types where their type fits. */
struct typing_case
{
    int type;
    int context;
};

static const struct typing_case CASES[] = {
    {0, CTX_INT_EQ},      {0, CTX_BOOL_EQ},     {0, CTX_PLUS_ONE},    {0, CTX_SELECT},      {0, CTX_DOMAIN},
    {0, CTX_ENUM},        {0, CTX_DOMAIN_TEXT}, {1, CTX_INT_EQ},      {1, CTX_BOOL_EQ},     {1, CTX_PLUS_ONE},
    {1, CTX_SELECT},      {1, CTX_DOMAIN},      {1, CTX_ENUM},        {1, CTX_DOMAIN_TEXT}, {2, CTX_INT_EQ},
    {2, CTX_BOOL_EQ},     {2, CTX_PLUS_ONE},    {2, CTX_SELECT},      {2, CTX_DOMAIN},      {2, CTX_ENUM},
    {2, CTX_DOMAIN_TEXT}, {3, CTX_INT_EQ},      {3, CTX_BOOL_EQ},     {3, CTX_PLUS_ONE},    {3, CTX_SELECT},
    {3, CTX_DOMAIN},      {3, CTX_ENUM},        {3, CTX_DOMAIN_TEXT}, {4, CTX_INT_EQ},      {4, CTX_BOOL_EQ},
    {4, CTX_PLUS_ONE},    {4, CTX_SELECT},      {4, CTX_DOMAIN},      {5, CTX_INT_EQ},      {5, CTX_PLUS_ONE},
    {5, CTX_DOMAIN},      {6, CTX_BOOL_EQ},
};

/* Two rows of one parameter, column-wise: each row's value at row * element. */
struct parameter_buffer
{
    unsigned char bytes[128];
    SQLLEN lengths[2];
    SQLLEN indicators[2];
    SQLLEN element;
};

/* Fills both rows of the buffer with the value in the C type. */
static void fill_value(struct parameter_buffer* out_buffer, SQLSMALLINT in_ctype, const char* in_value)
{
    memset(out_buffer, 0, sizeof *out_buffer);
    switch (in_ctype)
    {
    case SQL_C_SLONG:
        out_buffer->element = sizeof(SQLINTEGER);
        break;
    case SQL_C_BIT:
        out_buffer->element = 1;
        break;
    default:
        out_buffer->element = 64;
        break;
    }
    for (int row = 0; row < 2; ++row)
    {
        unsigned char* bytes = out_buffer->bytes + row * out_buffer->element;
        SQLLEN length = 0;
        switch (in_ctype)
        {
        case SQL_C_SLONG:
        {
            SQLINTEGER number = (0 == strcmp(in_value, "true")) ? 1 : (SQLINTEGER)atoi(in_value);
            memcpy(bytes, &number, sizeof number);
            length = sizeof number;
            break;
        }
        case SQL_C_BIT:
            bytes[0] = (0 == strcmp(in_value, "true")) ? 1 : 0;
            length = 1;
            break;
        case SQL_C_WCHAR:
        {
            size_t n = strlen(in_value);
            for (size_t i = 0; i < n; ++i)
                bytes[i * (size_t)wideUnit] = (unsigned char)in_value[i];
            length = (SQLLEN)(n * (size_t)wideUnit);
            break;
        }
        default:
            length = (SQLLEN)strlen(in_value);
            memcpy(bytes, in_value, (size_t)length);
            break;
        }
        out_buffer->lengths[row] = length;
        out_buffer->indicators[row] = length;
    }
}

static SQLRETURN bind_value(SQLHSTMT stmt, const struct type_case* in_type, struct parameter_buffer* io_buffer,
                            int in_atExecution)
{
    if (in_atExecution)
    {
        io_buffer->indicators[0] = SQL_LEN_DATA_AT_EXEC(io_buffer->lengths[0]);
        io_buffer->indicators[1] = SQL_LEN_DATA_AT_EXEC(io_buffer->lengths[1]);
    }
    return p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, in_type->ctype, in_type->sqltype, 20, 0,
                              in_atExecution ? (SQLPOINTER)io_buffer : (SQLPOINTER)io_buffer->bytes, io_buffer->element,
                              io_buffer->indicators);
}

/* Answers SQL_NEED_DATA with each row's value in one piece. */
static SQLRETURN send_at_execution(SQLHSTMT stmt, SQLRETURN in_rc, struct parameter_buffer* in_buffer)
{
    SQLRETURN rc = in_rc;
    int row = 0;
    while (rc == SQL_NEED_DATA)
    {
        SQLPOINTER token = NULL;
        rc = p_SQLParamData(stmt, &token);
        if (rc != SQL_NEED_DATA)
            break;
        if (!SQL_SUCCEEDED(
                p_SQLPutData(stmt, in_buffer->bytes + (row & 1) * in_buffer->element, in_buffer->lengths[row & 1])))
            return SQL_ERROR;
        ++row;
    }
    return rc;
}

/* One case on a road: the answer is the walk of its results. */
static void run_typing_case(const struct type_case* in_type, int in_context, const char* in_road, int in_after)
{
    char text[1024];
    struct parameter_buffer buffer;
    SQLHSTMT stmt = harness_statement();
    const char* sql = CONTEXT_SQL[in_context];
    int prepared = (0 == strcmp(in_road, "prepared")) || in_after;
    int array = (0 == strncmp(in_road, "array", 5));
    int atExecution = (0 == strcmp(in_road, "dae")) || (0 == strcmp(in_road, "arraydae"));
    SQLRETURN rc = SQL_SUCCESS;
    fill_value(&buffer, in_type->ctype, CONTEXT_VALUES[in_context]);
    if (array)
        p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)2, 0);
    if (in_after)
        rc = p_SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = bind_value(stmt, in_type, &buffer, atExecution);
    if (SQL_SUCCEEDED(rc) && prepared && !in_after)
        rc = p_SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = prepared ? p_SQLExecute(stmt) : p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    if (atExecution)
        rc = send_at_execution(stmt, rc, &buffer);
    walk(stmt, rc, text, sizeof text);
    printf("case=%s/%s=%s\n", in_type->name, CONTEXT_NAMES[in_context], text);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void scenario_typing(const char* in_road, const char* in_order)
{
    int after = (0 == strcmp(in_order, "after"));
    harness_setup("CREATE DOMAIN pg_temp.kadro_posint AS integer CHECK (VALUE > 0)");
    harness_setup("CREATE DOMAIN pg_temp.kadro_code AS varchar(8)");
    harness_setup("CREATE TYPE pg_temp.kadro_color AS ENUM ('red', 'green')");
    harness_setup("CREATE TEMP TABLE kadro_typing (id integer, flag boolean)");
    harness_setup("INSERT INTO kadro_typing VALUES (3, true), (4, false)");
    harness_setup("CREATE TEMP TABLE kadro_typed_rows (amount pg_temp.kadro_posint, color pg_temp.kadro_color, "
                  "code pg_temp.kadro_code)");
    for (size_t i = 0; i < sizeof CASES / sizeof CASES[0]; ++i)
        run_typing_case(&TYPES[CASES[i].type], CASES[i].context, in_road, after);
}

#include "odbc_parameters_arrays.h"

/* ---- scanner ---- */

/* Markers inside brackets are markers; one inside a nested comment is not. */
static void scenario_scanner(void)
{
    static const struct
    {
        const char* key;
        const char* sql;
        int parameters;
    } cases[] = {
        {"array", "SELECT (ARRAY[?, 2])[1]", 1},
        {"subscript", "SELECT a[?] FROM (SELECT ARRAY[10, 20, 30] AS a) AS s", 1},
        {"nested", "SELECT /* /* */ ? */ 7", 0},
        {"dollar", "SELECT $q$ ? $q$, ?", 1},
        {"estring", "SELECT E'\\' ?', ?", 1},
        {"identifier", "SELECT ? AS \"?\"", 1},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    {
        char text[256];
        SQLINTEGER value = 2;
        SQLLEN indicator = 0;
        SQLSMALLINT count = -1;
        SQLHSTMT stmt = harness_statement();
        SQLRETURN rc = p_SQLPrepare(stmt, (SQLCHAR*)cases[i].sql, SQL_NTS);
        p_SQLNumParams(stmt, &count);
        if (cases[i].parameters > 0)
            p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &indicator);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLExecute(stmt);
        walk(stmt, rc, text, sizeof text);
        printf("scan/%s=%d|%s\n", cases[i].key, (int)count, text);
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

/* ---- binary ---- */

/* The bytes of the first column of the first row, in hexadecimal, read as SQL_C_BINARY. */
static void print_bytes(const char* in_key, SQLHSTMT stmt, SQLRETURN in_rc)
{
    unsigned char bytes[64];
    SQLLEN length = 0;
    char hex[160];
    SQLRETURN rc = in_rc;
    hex[0] = 0;
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLFetch(stmt);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLGetData(stmt, 1, SQL_C_BINARY, bytes, sizeof bytes, &length);
    if (!SQL_SUCCEEDED(rc))
    {
        printf("%s=error:%s\n", in_key, harness_first_state(stmt));
        return;
    }
    for (SQLLEN i = 0; i < length && i < (SQLLEN)sizeof bytes; ++i)
        snprintf(hex + 2 * i, sizeof hex - 2 * (size_t)i, "%02x", bytes[i]);
    printf("%s=%s\n", in_key, hex);
}

/* The bytes "foo\n" bound as binary: selected back untyped and stored in a bytea column, on the
 * direct road and prepared (bound before and after SQLPrepare). */
static void scenario_binary(void)
{
    static const unsigned char value[] = {'f', 'o', 'o', '\n'};
    static const char* const roads[] = {"direct", "before", "after"};
    static const char* const sqls[] = {"SELECT ?", "INSERT INTO kadro_bytes VALUES (?)"};
    harness_setup("CREATE TEMP TABLE kadro_bytes (b bytea)");
    for (size_t s = 0; s < 2; ++s)
    {
        for (size_t r = 0; r < 3; ++r)
        {
            char key[64];
            SQLLEN length = sizeof value;
            SQLHSTMT stmt = harness_statement();
            SQLRETURN rc = SQL_SUCCESS;
            if (r == 2)
                rc = p_SQLPrepare(stmt, (SQLCHAR*)sqls[s], SQL_NTS);
            if (SQL_SUCCEEDED(rc))
                rc = p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, sizeof value, 0,
                                        (SQLPOINTER)value, sizeof value, &length);
            if (SQL_SUCCEEDED(rc) && r == 1)
                rc = p_SQLPrepare(stmt, (SQLCHAR*)sqls[s], SQL_NTS);
            if (SQL_SUCCEEDED(rc))
                rc = r == 0 ? p_SQLExecDirect(stmt, (SQLCHAR*)sqls[s], SQL_NTS) : p_SQLExecute(stmt);
            snprintf(key, sizeof key, "%s/%s", s == 0 ? "select" : "insert", roads[r]);
            if (s == 0)
            {
                print_bytes(key, stmt, rc);
            }
            else
            {
                p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                stmt = harness_statement();
                rc = p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT b FROM kadro_bytes", SQL_NTS);
                print_bytes(key, stmt, rc);
                p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                stmt = harness_statement();
                p_SQLExecDirect(stmt, (SQLCHAR*)"DELETE FROM kadro_bytes", SQL_NTS);
            }
            p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
    }
}

/* ---- long ---- */

/* One value of in_size zero bytes (which the escape form sends as four characters each), bound
 * whole ("whole") and sent at execution in pieces ("pieces"): the walk and, after an error, its
 * diagnostics; then whether the connection still runs a statement ("after"). */
static void scenario_long(const char* in_size)
{
    static const char* const roads[] = {"whole", "pieces"};
    const size_t size = (size_t)strtoull(in_size, NULL, 10);
    const size_t piece = (size_t)64 << 20;
    unsigned char* value = calloc(size > 0 ? size : 1, 1);
    if (value == NULL)
    {
        printf("setup=no memory for %s bytes\n", in_size);
        harness_failed = 1;
        return;
    }
    for (int r = 0; r < 2; ++r)
    {
        char text[256];
        SQLLEN length = r == 0 ? (SQLLEN)size : SQL_LEN_DATA_AT_EXEC((SQLLEN)size);
        SQLHSTMT stmt = harness_statement();
        SQLRETURN rc = p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, size, 0,
                                          r == 0 ? (SQLPOINTER)value : (SQLPOINTER)1, (SQLLEN)size, &length);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT length(?)", SQL_NTS);
        while (rc == SQL_NEED_DATA)
        {
            SQLPOINTER token = NULL;
            rc = p_SQLParamData(stmt, &token);
            for (size_t done = 0; rc == SQL_NEED_DATA && done < size; done += piece)
            {
                const size_t n = size - done < piece ? size - done : piece;
                if (!SQL_SUCCEEDED(p_SQLPutData(stmt, value + done, (SQLLEN)n)))
                    rc = SQL_ERROR;
            }
        }
        walk(stmt, rc, text, sizeof text);
        printf("%s=%s\n", roads[r], text);
        if (rc == SQL_ERROR)
            harness_print_diags(SQL_HANDLE_STMT, stmt);
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        stmt = harness_statement();
        rc = p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT 1", SQL_NTS);
        walk(stmt, rc, text, sizeof text);
        printf("%s/after=%s\n", roads[r], text);
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    free(value);
}

/* ---- nullfilter ---- */

struct null_binding
{
    const char* name;
    SQLSMALLINT ctype;
    SQLSMALLINT sqltype;
    SQLULEN size;
    const char* value; /* the text of the value (a number for SQL_C_LONG); NULL: SQL_NULL_DATA */
};

/* Runs in_sql with one binding per marker, directly (in_prepared 0) or prepared: the walk, and the
 * diagnostics after an error. */
static SQLRETURN run_bound(SQLHSTMT stmt, const char* in_sql, const struct null_binding* in_bindings, int in_count,
                           int in_prepared, char* out_text, size_t in_room)
{
    SQLINTEGER numbers[4];
    SQLLEN lengths[4];
    SQLRETURN rc = SQL_SUCCESS;
    for (int i = 0; i < in_count && SQL_SUCCEEDED(rc); ++i)
    {
        const struct null_binding* b = &in_bindings[i];
        SQLPOINTER data = NULL;
        SQLLEN room = 0;
        lengths[i] = SQL_NULL_DATA;
        if (b->value != NULL && b->ctype == SQL_C_LONG)
        {
            numbers[i] = (SQLINTEGER)atoi(b->value);
            data = &numbers[i];
            lengths[i] = sizeof numbers[i];
        }
        else if (b->value != NULL)
        {
            data = (SQLPOINTER)b->value;
            room = (SQLLEN)strlen(b->value);
            lengths[i] = room;
        }
        rc = p_SQLBindParameter(stmt, (SQLUSMALLINT)(i + 1), SQL_PARAM_INPUT, b->ctype, b->sqltype, b->size, 0, data,
                                room, &lengths[i]);
    }
    if (SQL_SUCCEEDED(rc))
        rc = in_prepared ? p_SQLPrepare(stmt, (SQLCHAR*)in_sql, SQL_NTS)
                         : p_SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    if (in_prepared && SQL_SUCCEEDED(rc))
        rc = p_SQLExecute(stmt);
    walk(stmt, rc, out_text, in_room);
    if (rc == SQL_ERROR)
        harness_print_diags(SQL_HANDLE_STMT, stmt);
    return rc;
}

/* "isnull/<type>/<road>": `? IS NULL` with NULL bound as each type, and a text value. Then
 * "filter/<column>/<values>/<road>": the rows of `(? IS NULL OR column = ?)` with (NULL, NULL),
 * (NULL, value) and (value, value). Then in manual-commit mode ("manual/..."): the refusal and
 * whether its text shows the cast, and the statement with the cast. */
static void scenario_nullfilter(void)
{
    static const char* const roads[] = {"direct", "prepared"};
    static const struct null_binding nulls[] = {
        {"char", SQL_C_CHAR, SQL_VARCHAR, 10, NULL},   {"wchar", SQL_C_WCHAR, SQL_WVARCHAR, 10, NULL},
        {"integer", SQL_C_LONG, SQL_INTEGER, 0, NULL}, {"date", SQL_C_CHAR, SQL_TYPE_DATE, 10, NULL},
        {"text", SQL_C_CHAR, SQL_VARCHAR, 10, "x"},
    };
    static const struct
    {
        const char* column;
        struct null_binding binding;
    } columns[] = {
        {"i", {"", SQL_C_LONG, SQL_INTEGER, 0, "2"}},
        {"d", {"", SQL_C_CHAR, SQL_TYPE_DATE, 10, "2024-03-04"}},
        {"t", {"", SQL_C_CHAR, SQL_VARCHAR, 10, "b"}},
    };
    char text[256];
    char sql[160];
    harness_setup("CREATE TEMP TABLE kadro_nullfilter (i integer, d date, t text)");
    harness_setup("INSERT INTO kadro_nullfilter VALUES (1, '2024-01-02', 'a'), (2, '2024-03-04', 'b')");
    for (int r = 0; r < 2; ++r)
    {
        for (size_t n = 0; n < sizeof nulls / sizeof nulls[0]; ++n)
        {
            SQLHSTMT stmt = harness_statement();
            run_bound(stmt, "SELECT CASE WHEN ? IS NULL THEN 1 ELSE 0 END", &nulls[n], 1, r, text, sizeof text);
            printf("isnull/%s/%s=%s\n", nulls[n].name, roads[r], text);
            p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
        for (size_t c = 0; c < sizeof columns / sizeof columns[0]; ++c)
        {
            static const char* const combinations[] = {"nullnull", "nullvalue", "valuevalue"};
            snprintf(sql, sizeof sql, "SELECT i FROM kadro_nullfilter WHERE (? IS NULL OR %s = ?) ORDER BY i",
                     columns[c].column);
            for (int k = 0; k < 3; ++k)
            {
                struct null_binding pair[2] = {columns[c].binding, columns[c].binding};
                if (k < 2)
                    pair[0].value = NULL;
                if (k < 1)
                    pair[1].value = NULL;
                SQLHSTMT stmt = harness_statement();
                run_bound(stmt, sql, pair, 2, r, text, sizeof text);
                printf("filter/%s/%s/%s=%s\n", columns[c].column, combinations[k], roads[r], text);
                p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            }
        }
    }
    p_SQLSetConnectAttr(harness_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    for (int r = 0; r < 2; ++r)
    {
        SQLCHAR state[6];
        SQLCHAR message[1024];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLHSTMT stmt = harness_statement();
        SQLRETURN rc =
            run_bound(stmt, "SELECT CASE WHEN ? IS NULL THEN 1 ELSE 0 END", &nulls[2], 1, r, text, sizeof text);
        printf("manual/%s=%s\n", roads[r], text);
        message[0] = 0;
        if (rc == SQL_ERROR)
            p_SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, sizeof message, &length);
        printf("manual/%s/cast=%d\n", roads[r],
               NULL != strstr((char*)message, "?::text") && NULL != strstr((char*)message, "?::int"));
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        p_SQLEndTran(SQL_HANDLE_DBC, harness_dbc, SQL_ROLLBACK);
        stmt = harness_statement();
        run_bound(stmt, "SELECT CASE WHEN ?::int IS NULL THEN 1 ELSE 0 END", &nulls[2], 1, r, text, sizeof text);
        printf("manual/%s/withcast=%s\n", roads[r], text);
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        p_SQLEndTran(SQL_HANDLE_DBC, harness_dbc, SQL_ROLLBACK);
    }
    p_SQLSetConnectAttr(harness_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
}

/* ---- longtext ---- */

/* "INSERT INTO kadro_longtext VALUES ('xxx...')" of in_size bytes in all, run directly ("direct")
 * and prepared ("prepared"), its literal of characters of one to four bytes: the walk, its row
 * count and, after an error, its diagnostics; then how many rows the table holds and the longest
 * value's bytes on the same connection ("<road>/rows"). */
static void scenario_longtext(const char* in_size)
{
    static const char* const roads[] = {"direct", "prepared"};
    static const char head[] = "INSERT INTO kadro_longtext VALUES ('";
    const size_t size = (size_t)strtoull(in_size, NULL, 10);
    const size_t fixed = sizeof head - 1 + 2;
    char* sql = size >= fixed ? malloc(size + 1) : NULL;
    if (sql == NULL)
    {
        printf("setup=no statement of %s bytes\n", in_size);
        harness_failed = 1;
        return;
    }
    memcpy(sql, head, sizeof head - 1);
    /* Characters of one to four bytes in UTF-8, then 'x' to the length asked for. */
    {
        static const char pattern[] = "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
        const size_t unit = sizeof pattern - 1;
        size_t at = sizeof head - 1;
        for (; at + unit <= size - 2; at += unit)
            memcpy(sql + at, pattern, unit);
        memset(sql + at, 'x', size - 2 - at);
    }
    memcpy(sql + size - 2, "')", 3);
    harness_setup("CREATE TEMP TABLE kadro_longtext (t text)");
    for (int r = 0; r < 2; ++r)
    {
        char text[256];
        SQLLEN count = -2;
        SQLHSTMT stmt = harness_statement();
        SQLRETURN rc = r == 0 ? p_SQLExecDirect(stmt, (SQLCHAR*)sql, (SQLINTEGER)size)
                              : p_SQLPrepare(stmt, (SQLCHAR*)sql, (SQLINTEGER)size);
        if (r == 1 && SQL_SUCCEEDED(rc))
            rc = p_SQLExecute(stmt);
        printf("%s/rc=%d\n", roads[r], (int)rc);
        if (SQL_SUCCEEDED(rc))
            p_SQLRowCount(stmt, &count);
        walk(stmt, rc, text, sizeof text);
        printf("%s=%s|%ld\n", roads[r], text, (long)count);
        if (rc == SQL_ERROR)
            harness_print_diags(SQL_HANDLE_STMT, stmt);
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        stmt = harness_statement();
        rc = p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT count(*), max(octet_length(t)) FROM kadro_longtext", SQL_NTS);
        walk(stmt, rc, text, sizeof text);
        printf("%s/rows=%s\n", roads[r], text);
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    free(sql);
}

/* ---- describe ---- */

/* INSERTs into domain and enum columns prepared: the parameters as SQLDescribeParam gives them
 * ("<SQL type>|<size>"), then the statement run with text values. */
static void scenario_describe(void)
{
    static const char* const columns[] = {"amount", "code", "color", "plain"};
    static const char* const values[] = {"7", "xyz", "green", "9"};
    harness_setup("CREATE DOMAIN pg_temp.kadro_posint AS integer CHECK (VALUE > 0)");
    harness_setup("CREATE DOMAIN pg_temp.kadro_code AS varchar(8)");
    harness_setup("CREATE DOMAIN pg_temp.kadro_small AS pg_temp.kadro_posint CHECK (VALUE < 100)");
    harness_setup("CREATE TYPE pg_temp.kadro_color AS ENUM ('red', 'green')");
    harness_setup("CREATE TEMP TABLE kadro_described (amount pg_temp.kadro_small, code pg_temp.kadro_code, "
                  "color pg_temp.kadro_color, plain integer)");
    for (size_t c = 0; c < sizeof columns / sizeof columns[0]; ++c)
    {
        char sql[128];
        char text[512];
        SQLHSTMT stmt = harness_statement();
        SQLSMALLINT count = -1, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLLEN length = SQL_NTS;
        SQLRETURN rc;
        snprintf(sql, sizeof sql, "INSERT INTO kadro_described (%s) VALUES (?)", columns[c]);
        rc = p_SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS);
        printf("prepare/%s=%d\n", columns[c], (int)rc);
        if (!SQL_SUCCEEDED(rc))
            harness_print_diags(SQL_HANDLE_STMT, stmt);
        p_SQLNumParams(stmt, &count);
        rc = p_SQLDescribeParam(stmt, 1, &type, &size, &digits, &nullable);
        if (SQL_SUCCEEDED(rc))
            printf("param/%s=%d|%d|%lu\n", columns[c], (int)count, (int)type, (unsigned long)size);
        else
            printf("param/%s=error:%s\n", columns[c], harness_first_state(stmt));
        p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, (SQLPOINTER)values[c], 0, &length);
        rc = p_SQLExecute(stmt);
        walk(stmt, rc, text, sizeof text);
        printf("execute/%s=%s\n", columns[c], text);
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

/* ---- deferred ---- */

/* "<key>=<rc>", with ":<SQLSTATE>" after a failure. */
static void fact(const char* in_key, SQLRETURN in_rc, SQLHSTMT in_stmt)
{
    if (SQL_SUCCEEDED(in_rc) || SQL_NO_DATA == in_rc)
        printf("%s=%d\n", in_key, (int)in_rc);
    else
        printf("%s=%d:%s\n", in_key, (int)in_rc, harness_first_state(in_stmt));
}

/* The SQL type SQLDescribeCol gives column 1, or the failure. */
static void column_type(const char* in_key, SQLHSTMT in_stmt)
{
    SQLCHAR name[64];
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN rc = p_SQLDescribeCol(in_stmt, 1, name, sizeof name, &length, &type, &size, &digits, &nullable);
    if (SQL_SUCCEEDED(rc))
        printf("%s=%d\n", in_key, (int)type);
    else
        fact(in_key, rc, in_stmt);
}

static void execute_walk(const char* in_key, SQLHSTMT in_stmt)
{
    char text[256];
    walk(in_stmt, p_SQLExecute(in_stmt), text, sizeof text);
    printf("%s=%s\n", in_key, text);
}

static void scenario_deferred(void)
{
    static const char select[] = "SELECT v FROM kadro_deferred WHERE id = ?";
    SQLINTEGER id = 5;
    SQLLEN indicator = 0;
    SQLSMALLINT count = -1, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN rc;
    SQLHSTMT stmt;
    harness_setup("CREATE TEMP TABLE kadro_deferred (id bigint, v text)");
    harness_setup("INSERT INTO kadro_deferred VALUES (5, 'five')");

    /* Asked before anything is bound: the server's type of the marker. */
    stmt = harness_statement();
    fact("asked/prepare", p_SQLPrepare(stmt, (SQLCHAR*)select, SQL_NTS), stmt);
    p_SQLNumParams(stmt, &count);
    printf("asked/params=%d\n", (int)count);
    rc = p_SQLDescribeParam(stmt, 1, &type, &size, &digits, &nullable);
    printf("asked/type=%d\n", SQL_SUCCEEDED(rc) ? (int)type : -999);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &indicator);
    execute_walk("asked/rows", stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* The IPD copied (into another statement's) before anything asked for it: the copy holds the
     * server's description. */
    stmt = harness_statement();
    {
        SQLHSTMT other = harness_statement();
        SQLHDESC copy;
        SQLSMALLINT copied = 0;
        p_SQLPrepare(stmt, (SQLCHAR*)select, SQL_NTS);
        copy = harness_statement_descriptor(other, SQL_ATTR_IMP_PARAM_DESC);
        rc = p_SQLCopyDesc(harness_statement_descriptor(stmt, SQL_ATTR_IMP_PARAM_DESC), copy);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLGetDescField(copy, 1, SQL_DESC_CONCISE_TYPE, &copied, 0, NULL);
        printf("copy/type=%d\n", SQL_SUCCEEDED(rc) ? (int)copied : -999);
        if (!SQL_SUCCEEDED(rc))
            harness_print_diags(SQL_HANDLE_DESC, copy);
        p_SQLFreeHandle(SQL_HANDLE_STMT, other);
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* Bound as an integer before it is asked: the server's type (the column's) stands. */
    stmt = harness_statement();
    p_SQLPrepare(stmt, (SQLCHAR*)select, SQL_NTS);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &indicator);
    rc = p_SQLDescribeParam(stmt, 1, &type, &size, &digits, &nullable);
    printf("bound/type=%d\n", SQL_SUCCEEDED(rc) ? (int)type : -999);
    execute_walk("bound/rows", stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* Columns asked for before the execution: the server's choice (text), then the integer's once it
     * runs with one; not asked, the integer's. */
    stmt = harness_statement();
    p_SQLPrepare(stmt, (SQLCHAR*)"SELECT ? AS x", SQL_NTS);
    count = -1;
    fact("columns/count", p_SQLNumResultCols(stmt, &count), stmt);
    printf("columns/number=%d\n", (int)count);
    column_type("columns/before", stmt);
    id = 7;
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &indicator);
    execute_walk("columns/rows", stmt);
    rc = p_SQLExecute(stmt);
    column_type("columns/after", stmt);
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    stmt = harness_statement();
    p_SQLPrepare(stmt, (SQLCHAR*)"SELECT ? AS x", SQL_NTS);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &indicator);
    rc = p_SQLExecute(stmt);
    column_type("plain/type", stmt);
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    execute_walk("plain/rows", stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* A text the server refuses: SQLPrepare succeeds, the first call that needs the server fails. */
    stmt = harness_statement();
    fact("missing/prepare", p_SQLPrepare(stmt, (SQLCHAR*)"SELECT ? FROM kadro_no_such_table", SQL_NTS), stmt);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &indicator);
    fact("missing/execute", p_SQLExecute(stmt), stmt);
    fact("missing/again", p_SQLExecute(stmt), stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    stmt = harness_statement();
    p_SQLPrepare(stmt, (SQLCHAR*)"SELECT ? FROM kadro_no_such_table", SQL_NTS);
    fact("missing/columns", p_SQLNumResultCols(stmt, &count), stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* A query that returns no rows (SELECT ... INTO): asked for its columns, it is no cursor
     * specification (07005); executed without asking, it leaves no cursor to fetch from (24000). */
    stmt = harness_statement();
    id = 3;
    p_SQLPrepare(stmt, (SQLCHAR*)"SELECT ?::int AS x INTO TEMP kadro_into_asked", SQL_NTS);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &indicator);
    column_type("into/asked", stmt);
    fact("into/asked/execute", p_SQLExecute(stmt), stmt);
    fact("into/asked/fetch", p_SQLFetch(stmt), stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    stmt = harness_statement();
    p_SQLPrepare(stmt, (SQLCHAR*)"SELECT ?::int AS x INTO TEMP kadro_into_run", SQL_NTS);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &indicator);
    fact("into/run/execute", p_SQLExecute(stmt), stmt);
    fact("into/run/fetch", p_SQLFetch(stmt), stmt);
    column_type("into/run/columns", stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* Described through the APD alone: the parameter's SQL type is the automatic IPD's. */
    stmt = harness_statement();
    {
        SQLHDESC apd = SQL_NULL_HDESC;
        SQLINTEGER value = 41;
        p_SQLPrepare(stmt, (SQLCHAR*)"SELECT ? + 1", SQL_NTS);
        p_SQLGetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, &apd, 0, NULL);
        p_SQLSetDescField(apd, 1, SQL_DESC_TYPE, (SQLPOINTER)(intptr_t)SQL_C_SLONG, 0);
        p_SQLSetDescField(apd, 1, SQL_DESC_DATA_PTR, &value, 0);
        execute_walk("apd/rows", stmt);
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* ---- procedure ---- */

/* A call with an INOUT parameter: "<rc>|<state>|<output>|<indicator>". */
static void call_inout(const char* in_key, const char* in_sql, int in_inputs)
{
    SQLHSTMT stmt = harness_statement();
    SQLINTEGER input = 20, output = -1;
    SQLLEN inputIndicator = 0, outputIndicator = 0;
    SQLRETURN rc;
    if (in_inputs > 0)
        p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &input, 0, &inputIndicator);
    p_SQLBindParameter(stmt, (SQLUSMALLINT)(in_inputs + 1), SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                       &output, 0, &outputIndicator);
    rc = p_SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    printf("%s=%d|%s|%d|%ld\n", in_key, (int)rc, rc == SQL_SUCCESS ? "none" : harness_first_state(stmt), (int)output,
           (long)outputIndicator);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* A call with input parameters only: "<rc>|<state>". */
static void call_inputs(const char* in_key, const char* in_sql)
{
    SQLHSTMT stmt = harness_statement();
    SQLINTEGER input = 20;
    SQLLEN inputIndicator = 0;
    SQLRETURN rc;
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &input, 0, &inputIndicator);
    rc = p_SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    printf("%s=%d|%s\n", in_key, (int)rc, rc == SQL_SUCCESS ? "none" : harness_first_state(stmt));
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* First with a pg_proc_info that lacks the look-up's columns (the look-up fails), then with the
 * warehouse's and a temporary view that names the session's temporary schema pg_temp. */
static void scenario_procedure(void)
{
    harness_setup("CREATE PROCEDURE pg_temp.kadro_io(IN a integer, INOUT b integer) LANGUAGE plpgsql AS $$ BEGIN "
                  "b := a * 2 + 1; END $$");
    harness_setup("CREATE TEMP TABLE kadro_called (a integer)");
    harness_setup(
        "CREATE PROCEDURE pg_temp.kadro_in(IN a integer) LANGUAGE sql AS $$ INSERT INTO kadro_called VALUES (a) $$");
    harness_setup("CREATE PROCEDURE pg_temp.kadro_defaults(IN a integer, INOUT b integer, IN c integer DEFAULT 5) "
                  "LANGUAGE plpgsql AS $$ BEGIN b := a * 100 + c; END $$");
    harness_setup("CREATE TEMP VIEW pg_proc_info AS SELECT 1 AS nothing");
    call_inout("nolookup/inout", "{call pg_temp.kadro_io(?, ?)}", 1);
    call_inputs("nolookup/inputs", "{call pg_temp.kadro_in(?)}");
    harness_setup("DROP VIEW pg_temp.pg_proc_info");
    harness_setup(
        "CREATE TEMP VIEW pg_namespace AS SELECT oid, CASE WHEN oid = pg_my_temp_schema() THEN 'pg_temp'::name "
        "ELSE nspname END AS nspname FROM pg_catalog.pg_namespace");
    call_inout("lookup/inout", "{call pg_temp.kadro_io(?, ?)}", 1);
    call_inputs("lookup/inputs", "{call pg_temp.kadro_in(?)}");
    call_inout("lookup/defaults", "{call pg_temp.kadro_defaults(?, ?)}", 1);
    call_inout("lookup/unknown", "{call pg_temp.kadro_nosuch(?, ?)}", 1);
    call_inout("lookup/expression", "{call pg_temp.kadro_io(? + 0, ?)}", 1);
    {
        char text[256];
        SQLHSTMT stmt = harness_statement();
        walk(stmt, p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT a FROM kadro_called ORDER BY a", SQL_NTS), text,
             sizeof text);
        printf("called=%s\n", text);
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

/* ---- rechange ---- */

/* Executes the prepared statement and prints its results as in_key, a value asked for at
 * execution time answered with in_late. */
static void execute_shown(SQLHSTMT stmt, const char* in_key, const char* in_late)
{
    char text[256];
    SQLRETURN rc = p_SQLExecute(stmt);
    if (rc == SQL_NEED_DATA)
    {
        SQLPOINTER token = NULL;
        rc = p_SQLParamData(stmt, &token);
        if (rc == SQL_NEED_DATA)
        {
            p_SQLPutData(stmt, (SQLPOINTER)in_late, SQL_NTS);
            rc = p_SQLParamData(stmt, &token);
        }
    }
    walk(stmt, rc, text, sizeof text);
    printf("%s=%s\n", in_key, text);
}

/* A descriptor field that must be set, else the scenario fails. */
static void set_field(SQLHDESC desc, SQLSMALLINT in_record, SQLSMALLINT in_field, SQLPOINTER in_value)
{
    SQLRETURN rc = p_SQLSetDescField(desc, in_record, in_field, in_value, 0);
    if (!SQL_SUCCEEDED(rc))
    {
        printf("setdescfield=%d|%d\n", (int)rc, (int)in_field);
        harness_print_diags(SQL_HANDLE_DESC, desc);
        harness_failed = 1;
    }
}

static void scenario_rechange(void)
{
    SQLHSTMT stmt = harness_statement();
    SQLHSTMT other = harness_statement();
    SQLHDESC apd = SQL_NULL_HDESC;
    SQLHDESC shared = SQL_NULL_HDESC;
    SQLINTEGER number = 7;
    SQLINTEGER numbers[2] = {5, 6};
    SQLLEN lengths[2] = {SQL_NTS, SQL_NTS};
    SQLLEN cut = 2;
    SQLLEN late = SQL_LEN_DATA_AT_EXEC(0);
    SQLULEN processed = 99;
    char text[16] = "abc";
    char other_text[16] = "xyz";
    char record_text[16] = "rec";
    /* A number: the first statement's IPD still says SQL_INTEGER. */
    char shared_text[16] = "42";

    if (!SQL_SUCCEEDED(p_SQLPrepare(stmt, (SQLCHAR*)"SELECT CAST(? AS varchar)", SQL_NTS)) ||
        !SQL_SUCCEEDED(p_SQLGetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, &apd, 0, NULL)) ||
        !SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_DESC, harness_dbc, &shared)))
    {
        harness_print_diags(SQL_HANDLE_STMT, stmt);
        harness_failed = 1;
        return;
    }
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &number, 0, NULL);
    execute_shown(stmt, "first", "");
    number = 8;
    execute_shown(stmt, "value", "");
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, text, sizeof text, lengths);
    execute_shown(stmt, "ctype", "");
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, other_text, sizeof other_text,
                       lengths);
    execute_shown(stmt, "buffer", "");
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, other_text, sizeof other_text, &cut);
    execute_shown(stmt, "length", "");
    /* The C type alone, through the APD: a type set alone unbinds the buffer. */
    set_field(apd, 1, SQL_DESC_CONCISE_TYPE, (SQLPOINTER)(SQLLEN)SQL_C_SLONG);
    set_field(apd, 1, SQL_DESC_DATA_PTR, &number);
    execute_shown(stmt, "apdfield", "");
    p_SQLSetDescRec(apd, 1, SQL_C_CHAR, 0, sizeof record_text, 0, 0, record_text, lengths, lengths);
    execute_shown(stmt, "apdrec", "");
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, numbers, 0, NULL);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(SQLULEN)2, 0);
    execute_shown(stmt, "paramset", "");
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(SQLULEN)1, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    execute_shown(stmt, "processedvalue", "");
    printf("processed=%lu\n", (unsigned long)processed);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, NULL, 0);
    /* An explicit APD, then changed through another statement that uses it too. */
    p_SQLSetDescRec(shared, 1, SQL_C_SLONG, 0, 4, 0, 0, &number, NULL, NULL);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, shared, 0);
    execute_shown(stmt, "explicit", "");
    p_SQLSetStmtAttr(other, SQL_ATTR_APP_PARAM_DESC, shared, 0);
    p_SQLBindParameter(other, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, shared_text, sizeof shared_text,
                       lengths);
    execute_shown(stmt, "shared", "");
    p_SQLSetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, SQL_NULL_HDESC, 0);
    execute_shown(stmt, "implicit", "");
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    execute_shown(stmt, "reset", "");
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, text, 0, &late);
    execute_shown(stmt, "atexec", "late");
    p_SQLFreeHandle(SQL_HANDLE_STMT, other);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    p_SQLFreeHandle(SQL_HANDLE_DESC, shared);
}

int main(int argc, char** argv)
{
    harness_program = "odbc_parameters";
    harness_diag_most = 20;
    SQLHENV env = SQL_NULL_HENV;
    SQLRETURN rc;
    const char* scenario;

    if (argc < 4)
    {
        fprintf(stderr, "usage: odbc_parameters DM_LIBRARY CONNECTION_STRING SCENARIO [ARGUMENTS]\n");
        return 2;
    }
    scenario = argv[3];
    if (0 != harness_open_library(argv[1]))
        return 2;
    if (NULL != strstr(argv[1], "iodbc"))
        wideUnit = 4;
    LOAD(SQLNumParams);
    LOAD(SQLDescribeParam);
    LOAD(SQLMoreResults);
    LOAD(SQLGetInfo);
    LOAD(SQLSetDescField);
    LOAD(SQLSetDescRec);
    LOAD(SQLCopyDesc);
    LOAD(SQLGetDescField);

    rc = harness_connect(argv[2], SQL_OV_ODBC3, &env, &harness_dbc, harness_print_diags);
    if (!SQL_SUCCEEDED(rc))
    {
        harness_failed = 1;
    }
    else if (0 == strcmp(scenario, "typing") && argc == 6)
    {
        scenario_typing(argv[4], argv[5]);
    }
    else if (0 == strcmp(scenario, "arrays"))
    {
        scenario_arrays();
    }
    else if (0 == strcmp(scenario, "batch"))
    {
        scenario_batch();
    }
    else if (0 == strcmp(scenario, "scanner"))
    {
        scenario_scanner();
    }
    else if (0 == strcmp(scenario, "binary"))
    {
        scenario_binary();
    }
    else if (0 == strcmp(scenario, "describe"))
    {
        scenario_describe();
    }
    else if (0 == strcmp(scenario, "procedure"))
    {
        scenario_procedure();
    }
    else if (0 == strcmp(scenario, "rowcounts"))
    {
        scenario_rowcounts();
    }
    else if (0 == strcmp(scenario, "inserts"))
    {
        scenario_inserts();
    }
    else if (0 == strcmp(scenario, "long") && argc == 5)
    {
        scenario_long(argv[4]);
    }
    else if (0 == strcmp(scenario, "nullfilter"))
    {
        scenario_nullfilter();
    }
    else if (0 == strcmp(scenario, "longtext") && argc == 5)
    {
        scenario_longtext(argv[4]);
    }
    else if (0 == strcmp(scenario, "deferred"))
    {
        scenario_deferred();
    }
    else if (0 == strcmp(scenario, "rechange"))
    {
        scenario_rechange();
    }
    else
    {
        fprintf(stderr, "odbc_parameters: no scenario %s with these arguments\n", scenario);
        harness_failed = 2;
    }
    return harness_finish(env, rc);
}
