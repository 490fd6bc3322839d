/*
 * Every write road of the C API for a table of column types, through a driver manager against the
 * real server, for the integration tests:
 *
 *   odbc_roads DM_LIBRARY CONNECTION_STRING
 *
 * Each case inserts three rows with one parameter array bound row-wise behind a bind offset (the
 * rows start one row past the bound pointers, as an application that moves its buffers binds
 * them), then reads each row's value back as the server's text and the server's own reading of the
 * same value written as a literal of the column's type. The data-at-execution cases put each
 * row's value where SQLParamData's token points: the address of that row's buffer.
 *
 * Output, one fact per line: connect=<SQLRETURN>, then "<case>=<stored values>|<the literals'
 * values>" (the texts joined by ';', NULL as "NULL") or "<case>=error:<SQLSTATE>", and for the
 * data-at-execution cases "<case>/tokens=<rows whose token was their buffer's address>", then
 * "direct=..." for a double and a bit executed directly into money and an integer, "direct/manual=..."
 * and "manual=..." for the same executed directly and prepared in manual commit, "end".
 * Exit code 0 when it ran, 1 when a set-up step failed, 2 on bad usage.
 */
#include <stdio.h>
#include <string.h>

#include <sql.h>
#include <sqlext.h>

#include "../odbc_harness.h"

DM_FUNCTION(SQLCancel);
DM_FUNCTION(SQLSetDescField);

#define ROWS 3

/* One row of the array as the application lays it out. */
struct Row
{
    SQLINTEGER id;
    SQLLEN id_indicator;
    union
    {
        SQLINTEGER i4;
        SQLBIGINT i8;
        SQLSMALLINT i2;
        SQLDOUBLE f8;
        SQLREAL f4;
        unsigned char bit;
        SQL_DATE_STRUCT date;
        SQL_TIMESTAMP_STRUCT stamp;
        SQL_NUMERIC_STRUCT numeric;
        char text[64];
    } value;
    SQLLEN value_indicator;
};

struct Case
{
    const char* name;
    const char* column;
    SQLSMALLINT c_type;
    SQLSMALLINT sql_type;
    SQLULEN size;
    SQLSMALLINT digits;
    /* Each row's value as text (numbers read with sscanf, dates as "Y-M-D[ h:m:s.f]", bytes as
     * hex pairs), and the literal of the column's type the server reads as the same value. */
    const char* values[ROWS];
    const char* literals[ROWS];
    int at_execution;
};

/* The scale of the application's SQL_C_NUMERIC structures (its APD's): past the NUMERIC(28,6) a
 * numeric marker is described as. */
#define C_NUMERIC_SCALE 10

static const struct Case CASES[] = {
    {"integer",
     "integer",
     SQL_C_SLONG,
     SQL_INTEGER,
     0,
     0,
     {"7", "-2147483648", "2147483647"},
     {"7", "-2147483648", "2147483647"},
     0},
    {"bigint",
     "bigint",
     SQL_C_SBIGINT,
     SQL_BIGINT,
     0,
     0,
     {"1099511627776", "-9223372036854775808", "0"},
     {"1099511627776", "-9223372036854775808", "0"},
     0},
    {"smallint", "smallint", SQL_C_SSHORT, SQL_SMALLINT, 0, 0, {"7", "-32768", "32767"}, {"7", "-32768", "32767"}, 0},
    {"bit/integer", "integer", SQL_C_BIT, SQL_BIT, 0, 0, {"1", "0", "1"}, {"1", "0", "1"}, 0},
    {"bit/boolean", "boolean", SQL_C_BIT, SQL_BIT, 0, 0, {"1", "0", "1"}, {"true", "false", "true"}, 0},
    {"double/numeric",
     "numeric(20,10)",
     SQL_C_DOUBLE,
     SQL_NUMERIC,
     28,
     6,
     {"0.1234567891", "2.5", "-1.25"},
     {"0.1234567891", "2.5", "-1.25"},
     0},
    {"cnumeric/numeric",
     "numeric(20,10)",
     SQL_C_NUMERIC,
     SQL_NUMERIC,
     28,
     6,
     {"0.1234567891", "-12.5", "3"},
     {"0.1234567891", "-12.5", "3"},
     0},
    {"char/numeric",
     "numeric(20,10)",
     SQL_C_CHAR,
     SQL_NUMERIC,
     28,
     6,
     {"0.1234567891", "12", "-0.5"},
     {"0.1234567891", "12", "-0.5"},
     0},
    {"double/money",
     "money",
     SQL_C_DOUBLE,
     SQL_DOUBLE,
     0,
     0,
     {"12.34", "1234.56", "0.5"},
     {"12.34", "1234.56", "0.5"},
     0},
    {"double/money/exponent",
     "money",
     SQL_C_DOUBLE,
     SQL_DOUBLE,
     0,
     0,
     {"2.5e15", "-1e16", "1e-5"},
     {"2500000000000000", "-10000000000000000", "0.00001"},
     0},
    {"decimal/money",
     "money",
     SQL_C_DOUBLE,
     SQL_DECIMAL,
     19,
     2,
     {"12.34", "1234.56", "0.5"},
     {"12.34", "1234.56", "0.5"},
     0},
    {"real", "real", SQL_C_FLOAT, SQL_REAL, 0, 0, {"1.5", "0.25", "-3"}, {"1.5", "0.25", "-3"}, 0},
    {"double",
     "double precision",
     SQL_C_DOUBLE,
     SQL_DOUBLE,
     0,
     0,
     {"0.1", "1e300", "-2.5"},
     {"0.1", "1e300", "-2.5"},
     0},
    {"text", "text", SQL_C_CHAR, SQL_VARCHAR, 0, 0, {"abc", "", "it's"}, {"abc", "", "it''s"}, 0},
    {"varchar",
     "varchar(10)",
     SQL_C_CHAR,
     SQL_VARCHAR,
     10,
     0,
     {"abc", "0123456789", "x"},
     {"abc", "0123456789", "x"},
     0},
    {"bytea",
     "bytea",
     SQL_C_BINARY,
     SQL_VARBINARY,
     0,
     0,
     {"00016162", "", "ff5c27"},
     {"\\x00016162", "\\x", "\\xff5c27"},
     0},
    {"date",
     "date",
     SQL_C_TYPE_DATE,
     SQL_TYPE_DATE,
     0,
     0,
     {"2024-2-29", "1999-12-31", "2000-1-1"},
     {"2024-02-29", "1999-12-31", "2000-01-01"},
     0},
    {"timestamp",
     "timestamp",
     SQL_C_TYPE_TIMESTAMP,
     SQL_TYPE_TIMESTAMP,
     0,
     0,
     {"2024-2-29 10:30:0.500000000", "1999-12-31 23:59:59.0", "2000-1-1 0:0:0.0"},
     {"2024-02-29 10:30:00.5", "1999-12-31 23:59:59", "2000-01-01 00:00:00"},
     0},
    {"timestamptz",
     "timestamptz",
     SQL_C_TYPE_TIMESTAMP,
     SQL_TYPE_TIMESTAMP,
     0,
     0,
     {"2024-2-29 10:30:0.0", "1999-12-31 23:59:59.0", "2000-1-1 0:0:0.0"},
     {"2024-02-29 10:30:00", "1999-12-31 23:59:59", "2000-01-01 00:00:00"},
     0},
    {"interval",
     "interval",
     SQL_C_CHAR,
     SQL_VARCHAR,
     0,
     0,
     {"1 day 02:00:00", "3 mons", "00:00:01.5"},
     {"1 day 02:00:00", "3 mons", "00:00:01.5"},
     0},
    {"uuid",
     "uuid",
     SQL_C_CHAR,
     SQL_VARCHAR,
     0,
     0,
     {"a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", "00000000-0000-0000-0000-000000000000",
      "ffffffff-ffff-ffff-ffff-ffffffffffff"},
     {"a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", "00000000-0000-0000-0000-000000000000",
      "ffffffff-ffff-ffff-ffff-ffffffffffff"},
     0},
    {"dae/bytea",
     "bytea",
     SQL_C_BINARY,
     SQL_LONGVARBINARY,
     0,
     0,
     {"00016162", "ff", "5c27"},
     {"\\x00016162", "\\xff", "\\x5c27"},
     1},
    {"dae/text",
     "text",
     SQL_C_CHAR,
     SQL_LONGVARCHAR,
     0,
     0,
     {"first row", "second", "third's"},
     {"first row", "second", "third''s"},
     1},
};

/* The row's value in the layout of the case's C type; its length (or SQL_NTS). */
static SQLLEN fill(const struct Case* in_case, const char* in_text, struct Row* out_row)
{
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
    size_t i;
    memset(&out_row->value, 0, sizeof out_row->value);
    switch (in_case->c_type)
    {
    case SQL_C_SLONG:
        sscanf(in_text, "%d", &out_row->value.i4);
        return 0;
    case SQL_C_SBIGINT:
        sscanf(in_text, "%lld", (long long*)&out_row->value.i8);
        return 0;
    case SQL_C_SSHORT:
        sscanf(in_text, "%hd", &out_row->value.i2);
        return 0;
    case SQL_C_DOUBLE:
        sscanf(in_text, "%lf", &out_row->value.f8);
        return 0;
    case SQL_C_FLOAT:
        sscanf(in_text, "%f", &out_row->value.f4);
        return 0;
    case SQL_C_BIT:
        out_row->value.bit = (unsigned char)('1' == in_text[0]);
        return 0;
    case SQL_C_TYPE_DATE:
        sscanf(in_text, "%u-%u-%u", &year, &month, &day);
        out_row->value.date.year = (SQLSMALLINT)year;
        out_row->value.date.month = (SQLUSMALLINT)month;
        out_row->value.date.day = (SQLUSMALLINT)day;
        return 0;
    case SQL_C_TYPE_TIMESTAMP:
        sscanf(in_text, "%u-%u-%u %u:%u:%u.%u", &year, &month, &day, &hour, &minute, &second, &fraction);
        out_row->value.stamp.year = (SQLSMALLINT)year;
        out_row->value.stamp.month = (SQLUSMALLINT)month;
        out_row->value.stamp.day = (SQLUSMALLINT)day;
        out_row->value.stamp.hour = (SQLUSMALLINT)hour;
        out_row->value.stamp.minute = (SQLUSMALLINT)minute;
        out_row->value.stamp.second = (SQLUSMALLINT)second;
        out_row->value.stamp.fraction = fraction;
        return 0;
    case SQL_C_NUMERIC:
    {
        /* The digits, the point left out, as the little-endian magnitude at the case's scale. */
        unsigned long long magnitude = 0;
        int decimals = -1;
        const char* d;
        out_row->value.numeric.sign = (SQLCHAR)('-' != in_text[0]);
        for (d = in_text; *d; ++d)
        {
            if ('.' == *d)
                decimals = 0;
            else if ('0' <= *d && *d <= '9')
            {
                magnitude = magnitude * 10 + (unsigned)(*d - '0');
                if (decimals >= 0)
                    ++decimals;
            }
        }
        for (decimals = decimals < 0 ? 0 : decimals; decimals < C_NUMERIC_SCALE; ++decimals)
            magnitude *= 10;
        out_row->value.numeric.precision = 38;
        out_row->value.numeric.scale = C_NUMERIC_SCALE;
        for (i = 0; i < 8; ++i)
            out_row->value.numeric.val[i] = (SQLCHAR)(magnitude >> (8 * i));
        return 0;
    }
    case SQL_C_BINARY:
        for (i = 0; 2 * i + 1 < strlen(in_text); ++i)
        {
            unsigned byte = 0;
            sscanf(in_text + 2 * i, "%2x", &byte);
            out_row->value.text[i] = (char)byte;
        }
        return (SQLLEN)i;
    default:
        snprintf(out_row->value.text, sizeof out_row->value.text, "%s", in_text);
        return SQL_NTS;
    }
}

/* Appends the text (NULL when absent) and a ';' between texts. */
static void append(char* io_list, size_t in_room, const char* in_text, int in_first)
{
    size_t used = strlen(io_list);
    snprintf(io_list + used, in_room - used, "%s%s", in_first ? "" : ";", in_text);
}

/* Puts each row's value at execution where its token points; the rows whose token was the address
 * of their own buffer. */
static SQLRETURN put_at_execution(SQLHSTMT stmt, const struct Case* in_case, struct Row* in_rows, SQLRETURN in_rc,
                                  int* out_tokens)
{
    SQLPOINTER token = NULL;
    *out_tokens = 0;
    while (SQL_NEED_DATA == in_rc)
    {
        int r;
        int found = -1;
        in_rc = p_SQLParamData(stmt, &token);
        if (SQL_NEED_DATA != in_rc)
            break;
        for (r = 0; r < ROWS; ++r)
            if (token == (SQLPOINTER)&in_rows[r].value)
                found = r;
        if (found < 0)
        {
            /* No row's buffer: nothing can be put for it. */
            p_SQLCancel(stmt);
            return SQL_ERROR;
        }
        ++*out_tokens;
        {
            struct Row scratch;
            const SQLLEN length = fill(in_case, in_case->values[found], &scratch);
            p_SQLPutData(stmt, scratch.value.text, (SQL_NTS == length) ? (SQLLEN)strlen(scratch.value.text) : length);
        }
    }
    return in_rc;
}

static void run_case(const struct Case* in_case, size_t in_number)
{
    /* One row more than the array: the bound pointers are the first row's, the bind offset moves
     * the array one row on. */
    struct Row rows[ROWS + 1];
    struct Row* const base = &rows[0];
    struct Row* const array = &rows[1];
    SQLULEN offset = sizeof(struct Row);
    SQLUSMALLINT statuses[ROWS];
    SQLULEN processed = 0;
    char sql[256];
    char stored[1024] = "";
    char wanted[1024] = "";
    int r;
    int tokens = 0;
    SQLRETURN rc;
    SQLHSTMT stmt;

    char insert[128];
    /* A table of its own per case: the insert text is another one for each column type. */
    snprintf(sql, sizeof sql, "CREATE TEMP TABLE kadro_roads_%u (id integer, v %s)", (unsigned)in_number,
             in_case->column);
    harness_setup(sql);
    snprintf(insert, sizeof insert, "INSERT INTO kadro_roads_%u (id, v) VALUES (?, ?)", (unsigned)in_number);
    stmt = harness_statement();
    if (harness_failed)
        return;
    memset(rows, 0, sizeof rows);
    for (r = 0; r < ROWS; ++r)
    {
        const SQLLEN length = fill(in_case, in_case->values[r], &array[r]);
        array[r].id = r;
        array[r].value_indicator = in_case->at_execution ? SQL_DATA_AT_EXEC : length;
    }
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, (SQLPOINTER)sizeof(struct Row), 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)ROWS, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    p_SQLPrepare(stmt, (SQLCHAR*)insert, SQL_NTS);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &base->id, 0, &base->id_indicator);
    p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, in_case->c_type, in_case->sql_type, in_case->size, in_case->digits,
                       &base->value, sizeof base->value, &base->value_indicator);
    if (SQL_C_NUMERIC == in_case->c_type)
    {
        /* The structures' own precision and scale, on the APD (the data pointer set last). */
        SQLHDESC apd = harness_statement_descriptor(stmt, SQL_ATTR_APP_PARAM_DESC);
        p_SQLSetDescField(apd, 2, SQL_DESC_TYPE, (SQLPOINTER)SQL_C_NUMERIC, 0);
        p_SQLSetDescField(apd, 2, SQL_DESC_PRECISION, (SQLPOINTER)38, 0);
        p_SQLSetDescField(apd, 2, SQL_DESC_SCALE, (SQLPOINTER)C_NUMERIC_SCALE, 0);
        p_SQLSetDescField(apd, 2, SQL_DESC_DATA_PTR, &base->value, 0);
    }
    rc = p_SQLExecute(stmt);
    if (in_case->at_execution)
    {
        rc = put_at_execution(stmt, in_case, array, rc, &tokens);
        printf("%s/tokens=%d\n", in_case->name, tokens);
    }
    if (!SQL_SUCCEEDED(rc))
    {
        printf("%s=error:%s\n", in_case->name, harness_first_state(stmt));
        harness_print_diags(SQL_HANDLE_STMT, stmt);
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return;
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    for (r = 0; r < ROWS; ++r)
    {
        char value[256];
        snprintf(sql, sizeof sql, "SELECT v::text FROM kadro_roads_%u WHERE id = %d", (unsigned)in_number, r);
        append(stored, sizeof stored, harness_read_value(harness_dbc, sql, value, sizeof value) ? value : "NULL",
               0 == r);
        snprintf(sql, sizeof sql, "SELECT CAST('%s' AS %s)::text", in_case->literals[r], in_case->column);
        append(wanted, sizeof wanted, harness_read_value(harness_dbc, sql, value, sizeof value) ? value : "NULL",
               0 == r);
    }
    printf("%s=%s|%s\n", in_case->name, stored, wanted);
}

/* A double into money and a bit into an integer, twice on one statement: executed directly (not
 * described before it runs), or with in_prepared prepared once and executed twice. In manual commit
 * each execution is its transaction's first statement, so a refusal comes in the flight that began
 * the transaction; the first transaction is rolled back (it leaves nothing) and the second
 * committed. "<name>=<stored values>|<the literals' values>". */
static void run_direct(const char* in_name, int in_manual, int in_prepared)
{
    static const char text[] = "INSERT INTO kadro_roads_direct (m, b) VALUES (?, ?)";
    SQLDOUBLE amount = 1234.56;
    unsigned char bit = 1;
    SQLLEN fixed = 0;
    char stored[256] = "";
    char wanted[256] = "";
    char value[64];
    int pass;
    SQLHSTMT stmt;
    harness_setup("DROP TABLE IF EXISTS kadro_roads_direct");
    harness_setup("CREATE TEMP TABLE kadro_roads_direct (m money, b integer)");
    stmt = harness_statement();
    if (harness_failed)
        return;
    if (in_manual)
        p_SQLSetConnectAttr(harness_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &amount, 0, &fixed);
    p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 0, 0, &bit, 0, &fixed);
    if (in_prepared)
        p_SQLPrepare(stmt, (SQLCHAR*)text, SQL_NTS);
    for (pass = 0; pass < 2; ++pass)
    {
        const SQLRETURN rc = in_prepared ? p_SQLExecute(stmt) : p_SQLExecDirect(stmt, (SQLCHAR*)text, SQL_NTS);
        if (!SQL_SUCCEEDED(rc))
        {
            printf("%s=error:%s\n", in_name, harness_first_state(stmt));
            harness_print_diags(SQL_HANDLE_STMT, stmt);
            p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            if (in_manual)
            {
                p_SQLEndTran(SQL_HANDLE_DBC, harness_dbc, SQL_ROLLBACK);
                p_SQLSetConnectAttr(harness_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
            }
            return;
        }
        if (in_manual)
            p_SQLEndTran(SQL_HANDLE_DBC, harness_dbc, (0 == pass) ? SQL_ROLLBACK : SQL_COMMIT);
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (in_manual)
        p_SQLSetConnectAttr(harness_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    append(stored, sizeof stored,
           harness_read_value(harness_dbc, "SELECT string_agg(m::text || ' ' || b, ';') FROM kadro_roads_direct", value,
                              sizeof value)
               ? value
               : "NULL",
           1);
    append(wanted, sizeof wanted,
           harness_read_value(harness_dbc, "SELECT CAST('1234.56' AS money)::text || ' ' || CAST('1' AS integer)",
                              value, sizeof value)
               ? value
               : "NULL",
           1);
    if (!in_manual)
        append(wanted, sizeof wanted, value, 0);
    printf("%s=%s|%s\n", in_name, stored, wanted);
}

int main(int argc, char** argv)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLRETURN rc;
    size_t c;
    harness_program = "odbc_roads";
    if (argc != 3)
    {
        fprintf(stderr, "usage: odbc_roads DM_LIBRARY CONNECTION_STRING\n");
        return 2;
    }
    if (0 != harness_open_library(argv[1]))
        return 2;
    LOAD(SQLCancel);
    LOAD(SQLSetDescField);
    rc = harness_connect_one(argv[2], &env);
    if (SQL_SUCCEEDED(rc))
    {
        harness_setup("SET IntervalStyle = 'postgres'");
        for (c = 0; !harness_failed && c < sizeof CASES / sizeof CASES[0]; ++c)
            run_case(&CASES[c], c);
        if (!harness_failed)
            run_direct("direct", 0, 0);
        if (!harness_failed)
            run_direct("direct/manual", 1, 0);
        if (!harness_failed)
            run_direct("manual", 1, 1);
    }
    return harness_finish(env, rc);
}
