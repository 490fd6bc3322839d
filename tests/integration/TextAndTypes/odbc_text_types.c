/*
 * Long text, the type list, zoned time stamps, DateStyles and bytes through a driver manager, the
 * way ordinary applications use them, for the integration tests. It loads the driver manager by
 * file name, connects and runs one scenario:
 *
 *   odbc_text_types DM_LIBRARY CONNECTION_STRING UNIT SCENARIO
 *
 * UNIT is the driver manager's SQLWCHAR size in bytes (2 for unixODBC, 4 for iODBC).
 *
 *   pieces       100,000 characters (a unit of 25 with an accent, repeated) inserted into a text
 *                column with SQLPutData in 1, 3 and 10 pieces, as SQL_C_CHAR/SQL_LONGVARCHAR and
 *                SQL_C_WCHAR/SQL_WLONGVARCHAR with ColumnSize 8190; the server compares what it
 *                stored with the same text it builds itself
 *   typeinfo     CREATE TABLE of one column for every row of SQLGetTypeInfo(SQL_ALL_TYPES), its
 *                CREATE_PARAMS filled in with numbers
 *   timestamptz  time stamps with a zone (in a session zone whose offsets have minutes, and seconds
 *                before 1900), then times with a zone, read as SQL_C_CHAR and SQL_C_WCHAR with
 *                SQLGetData and bound in a rowset of several rows, each beside the server's own
 *                text of it as a timestamp (a time)
 *   typesfor     SQLGetTypeInfo of each narrow and wide character type; then a column of the first
 *                row answered for SQL_VARCHAR, SQL_CHAR, SQL_WVARCHAR, SQL_WCHAR in that order (as
 *                DBI's type_info picks one), its CREATE_PARAMS filled in, storing and reading 'foo'
 *   sized        strings bound whole (not in pieces) with the SQL type and size SQLDescribeParam
 *                reports, as SQL_C_CHAR and SQL_C_WCHAR, into columns of text, super, varchar and
 *                varchar(10); the server's own length of what it stored
 *   sizes        a table of one column per SQLGetTypeInfo type name the server knows (and some with
 *                a type modifier), each named as its type: SQLColumns' sizes beside SQLDescribeCol's
 *                and the column's octet length (SQLColAttribute)
 *
 *   datestyle=STYLE  SET DateStyle = 'STYLE' (the session's own, PGDATESTYLE's say, for "env"), in the
 *                time zone Europe/Berlin; then dates, timestamps, timestamps with time zone and
 *                times read as their C types and as SQL_C_CHAR, with SQLGetData and bound in a
 *                rowset, each row beside the server's own fields of it; the rows again with
 *                SQLGetData, another statement changing the DateStyle after the second; then a
 *                value written after the statement changed the DateStyle (set_config in its select
 *                list), read as a date both ways
 *
 *   bytes        bytes bound as SQL_C_BINARY into an INSERT of a date, a timestamp and a text column:
 *                two bytes as SQL_VARBINARY, as SQL_TYPE_DATE and SQL_TYPE_TIMESTAMP, and the
 *                images of those structures; bound before SQLPrepare (with the IPD populated and
 *                not), after it, and executed directly; a prepared statement whose bytes the
 *                server refused, executed again with a date
 *
 * Output, one fact per line:
 *   connect=<SQLRETURN>
 *   pieces/<char|wchar>/<count>=<SQLRETURN of the execution>|<stored length>|<t or f>
 *   ddl/<DATA_TYPE>/<TYPE_NAME>=<SQLRETURN>|<SQLSTATE or none>|<the column as written>
 *   tz/<getdata|bound>/<char|wchar>/<row>=<value read>|<the server's text as a timestamp>
 *   tt/<getdata|bound>/<char|wchar>/<row>=<value read>|<the server's text as a time>
 *   types/<SQL type>=<TYPE_NAME>:<DATA_TYPE>:<SQL_DATA_TYPE>,...   in the order answered
 *   typetable=<column>|<SQLRETURN of the insert>|<SQLSTATE or none>|<value read back>
 *   sized/<column>/<c type>/<characters>=<SQLRETURN>|<SQLSTATE or none>|<stored length>|<type>|<size>
 *   sizes/<column>=<COLUMN_SIZE>|<DECIMAL_DIGITS>|<BUFFER_LENGTH>|<CHAR_OCTET_LENGTH>=<described size>|
 *                  <described digits>|<SQL_DESC_OCTET_LENGTH>|<described SQL type>   (NULL for NULL)
 *   ds/style=<the server's text of a date>
 *   ds/<getdata|bound|changed>/<row>=<date>|<timestamp>|<timestamptz>|<time>|<the four as SQL_C_CHAR>
 *   ds/oracle/<row>=<fields of the timestamp>|<its ISO text>|<the date's ISO text>|<the time's text>
 *   ds/unread/<getdata|bound>=<SQLRETURN>|<SQLSTATE>|<message>
 *   bytes/<case>/<before|noipd|after|direct>=<SQLRETURN>|<SQLSTATE or none>|<what the column holds
 *                as text, NULL, or none>
 *   bytes/again/<before|noipd|after>=<the same of two bytes into the date column>|<SQLRETURN>|
 *                <SQLSTATE or none>|<what it holds> (the statement executed again with a date)
 *   diag=<SQLSTATE>|<native>|<message>   records after a step that did not succeed
 *
 * Exit code 0 when the scenario ran, 1 when a set-up step failed, 2 on bad usage.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sql.h>
#include <sqlext.h>

#include "../odbc_harness.h"

DM_FUNCTION(SQLGetTypeInfo);
DM_FUNCTION(SQLDescribeParam);
DM_FUNCTION(SQLColumns);
DM_FUNCTION(SQLColAttribute);

static int unit = 2;

/* 25 characters, one of them U+00E9: 100,000 characters are 4,000 of them. Statement texts keep to
 * ASCII (the server's chr(233) is the accent): iODBC converts narrow texts by the locale. */
#define TEXT_UNIT_ASCII "abcdefghijklmnopqrstuvwx"
#define TEXT_UNIT TEXT_UNIT_ASCII "\xC3\xA9"
#define TEXT_UNIT_CHARS 25
#define TEXT_REPEATS 4000
#define TEXT_CHARS (TEXT_UNIT_CHARS * TEXT_REPEATS)

/* The first column of the first row of a query, as narrow text ("" when there is none). */
static void query_text(const char* sql, char* out_text, size_t in_room)
{
    SQLHSTMT stmt = harness_statement();
    SQLLEN indicator = 0;
    out_text[0] = 0;
    if (!SQL_SUCCEEDED(p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS)) || !SQL_SUCCEEDED(p_SQLFetch(stmt)) ||
        !SQL_SUCCEEDED(p_SQLGetData(stmt, 1, SQL_C_CHAR, out_text, (SQLLEN)in_room, &indicator)))
    {
        printf("query=%s|%s\n", harness_first_state(stmt), sql);
        harness_print_diags(SQL_HANDLE_STMT, stmt);
        harness_failed = 1;
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* ---- pieces ---- */

/* The value in the C type's form: UTF-8, or code units of the driver manager's width. Returns its
 * length in bytes; the caller frees *out_bytes. */
static size_t long_value(int in_wide, unsigned char** out_bytes)
{
    size_t const unitBytes = in_wide ? (size_t)unit * TEXT_UNIT_CHARS : sizeof TEXT_UNIT - 1;
    size_t const total = unitBytes * TEXT_REPEATS;
    unsigned char* bytes = malloc(total + 4);
    size_t r;
    size_t i;
    int b;
    for (r = 0; r < TEXT_REPEATS; ++r)
    {
        unsigned char* at = bytes + r * unitBytes;
        if (!in_wide)
        {
            memcpy(at, TEXT_UNIT, unitBytes);
            continue;
        }
        for (i = 0; i < TEXT_UNIT_CHARS; ++i)
        {
            unsigned long const code = (i + 1 < TEXT_UNIT_CHARS) ? (unsigned long)('a' + i) : 0xE9ul;
            for (b = 0; b < unit; ++b)
                at[i * (size_t)unit + (size_t)b] = (unsigned char)(code >> (8 * b));
        }
    }
    *out_bytes = bytes;
    return total;
}

/* One insert of the value as row in_id in in_pieces pieces with SQLPutData. Prints the execution's
 * outcome and what the server stored. */
static void insert_long(int in_wide, int in_pieces, int in_id)
{
    SQLHSTMT stmt = harness_statement();
    unsigned char* value = NULL;
    size_t const total = long_value(in_wide, &value);
    SQLSMALLINT const cType = in_wide ? SQL_C_WCHAR : SQL_C_CHAR;
    SQLSMALLINT const sqlType = in_wide ? SQL_WLONGVARCHAR : SQL_LONGVARCHAR;
    SQLINTEGER id = in_id;
    SQLLEN idLength = 0;
    SQLLEN length = SQL_DATA_AT_EXEC;
    SQLRETURN rc;
    char key[64];
    char check[128];
    char sql[256];

    snprintf(key, sizeof key, "pieces/%s/%d", in_wide ? "wchar" : "char", in_pieces);

    rc = p_SQLPrepare(stmt, (SQLCHAR*)"INSERT INTO kadro_long (id, v) VALUES (?, ?)", SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &idLength);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, cType, sqlType, 8190, 0, value, 0, &length);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLExecute(stmt);
    if (rc == SQL_NEED_DATA)
    {
        SQLPOINTER token = NULL;
        rc = p_SQLParamData(stmt, &token);
        if (rc == SQL_NEED_DATA)
        {
            /* Equal pieces of whole code units; the last takes what is left. A narrow piece may end
             * inside the accent's two bytes. */
            size_t const codeUnit = in_wide ? (size_t)unit : 1;
            size_t const step = total / codeUnit / (size_t)in_pieces * codeUnit;
            size_t sent = 0;
            int piece;
            for (piece = 0; piece < in_pieces; ++piece)
            {
                size_t const size = (piece + 1 == in_pieces) ? total - sent : step;
                rc = p_SQLPutData(stmt, value + sent, (SQLLEN)size);
                sent += size;
                if (!SQL_SUCCEEDED(rc))
                    break;
            }
            if (SQL_SUCCEEDED(rc))
                rc = p_SQLParamData(stmt, &token);
        }
    }
    snprintf(sql, sizeof sql,
             "SELECT length(v) || '|' || CASE WHEN v = repeat('%s' || chr(233), %d) THEN 't' ELSE 'f' END "
             "FROM kadro_long WHERE id = %d UNION ALL SELECT 'none|f' LIMIT 1",
             TEXT_UNIT_ASCII, TEXT_REPEATS, in_id);
    printf("%s=%d", key, (int)rc);
    if (!SQL_SUCCEEDED(rc))
    {
        printf("|%s\n", harness_first_state(stmt));
        harness_print_diags(SQL_HANDLE_STMT, stmt);
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    free(value);
    if (SQL_SUCCEEDED(rc))
    {
        query_text(sql, check, sizeof check);
        printf("|%s\n", check);
    }
}

static void scenario_pieces(void)
{
    static const int counts[] = {1, 3, 10};
    int wideValue;
    size_t i;
    int id = 0;
    harness_setup("CREATE TEMP TABLE kadro_long (id integer, v text)");
    for (wideValue = 0; wideValue <= 1; ++wideValue)
        for (i = 0; i < sizeof counts / sizeof counts[0]; ++i)
            insert_long(wideValue, counts[i], ++id);
}

/* ---- typeinfo ---- */

/* CREATE_PARAMS ("max. length", "precision, scale") as numbers: "(10)", "(10, 2)". */
static void fill_params(const char* in_params, char* out_text, size_t in_room)
{
    static const char* const numbers[] = {"10", "2", "1"};
    size_t n = 0;
    const char* p = in_params;
    snprintf(out_text, in_room, "(");
    while (*p && n < 3)
    {
        snprintf(out_text + strlen(out_text), in_room - strlen(out_text), "%s%s", n ? ", " : "", numbers[n]);
        ++n;
        p = strchr(p, ',');
        if (!p)
            break;
        ++p;
    }
    snprintf(out_text + strlen(out_text), in_room - strlen(out_text), ")");
}

static void scenario_typeinfo(void)
{
    struct Row
    {
        char name[128];
        char params[128];
        SQLSMALLINT type;
    } rows[64];
    int count = 0;
    int i;
    SQLHSTMT stmt = harness_statement();
    SQLRETURN rc = p_SQLGetTypeInfo(stmt, SQL_ALL_TYPES);
    if (!SQL_SUCCEEDED(rc))
    {
        printf("typeinfo=%d\n", (int)rc);
        harness_print_diags(SQL_HANDLE_STMT, stmt);
        harness_failed = 1;
    }
    while (SQL_SUCCEEDED(rc) && count < 64 && SQL_SUCCEEDED(p_SQLFetch(stmt)))
    {
        SQLLEN indicator = 0;
        struct Row* row = &rows[count++];
        p_SQLGetData(stmt, 1, SQL_C_CHAR, row->name, sizeof row->name, &indicator);
        p_SQLGetData(stmt, 2, SQL_C_SSHORT, &row->type, 0, &indicator);
        row->params[0] = 0;
        if (SQL_SUCCEEDED(p_SQLGetData(stmt, 6, SQL_C_CHAR, row->params, sizeof row->params, &indicator)) &&
            indicator == SQL_NULL_DATA)
            row->params[0] = 0;
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    printf("typeinfo/rows=%d\n", count);

    for (i = 0; i < count; ++i)
    {
        char column[300];
        char sql[400];
        char params[64] = "";
        if (rows[i].params[0])
            fill_params(rows[i].params, params, sizeof params);
        snprintf(column, sizeof column, "%s%s", rows[i].name, params);
        snprintf(sql, sizeof sql, "CREATE TEMP TABLE kadro_ddl_%d (c %s)", i, column);
        stmt = harness_statement();
        rc = p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
        printf("ddl/%d/%s=%d|%s|%s\n", (int)rows[i].type, rows[i].name, (int)rc,
               SQL_SUCCEEDED(rc) ? "none" : harness_first_state(stmt), column);
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

/* ---- timestamptz ---- */

/* A wide value as UTF-8 (the values are ASCII: one byte per code unit). */
static void narrow_of_wide(const unsigned char* in_wide, SQLLEN in_bytes, char* out_text, size_t in_room)
{
    size_t n = 0;
    SQLLEN i;
    for (i = 0; i + unit <= in_bytes && n + 1 < in_room; i += unit)
        out_text[n++] = (char)in_wide[i];
    out_text[n] = 0;
}

#define TZ_ROWS 5
#define TZ_QUERY                                                                                                       \
    "SELECT v, v::timestamp::text FROM (VALUES (1, timestamptz '2011-02-16 14:49:18+00'), "                            \
    "(2, timestamptz '2011-02-16 14:49:18.5+00'), (3, timestamptz '2011-02-16 14:49:18.123456-08'), "                  \
    "(4, timestamptz '1850-06-01 12:00:00+00'), (5, timestamptz '0044-03-15 12:00:00+00 BC')) AS t(n, v) ORDER BY n"

/* Times with a zone of their own, beside the server's text of each as a time. */
#define TT_QUERY                                                                                                       \
    "SELECT v, v::time::text FROM (VALUES (1, timetz '14:49:18+02'), (2, timetz '14:49:18.5-03:30'), "                 \
    "(3, timetz '14:49:18.123456+00'), (4, timetz '00:00:00+05:30'), (5, timetz '23:59:59.999999-12')) AS t(n, v) "    \
    "ORDER BY n"

/* The TZ_ROWS rows of the query, the first column read as text, each beside the second. */
static void read_zoned(const char* in_key, const char* in_query)
{
    static const char* const kinds[] = {"char", "wchar"};
    int k;
    for (k = 0; k < 2; ++k)
    {
        SQLSMALLINT const cType = k ? SQL_C_WCHAR : SQL_C_CHAR;
        SQLHSTMT stmt = harness_statement();
        int row = 0;
        SQLRETURN rc = p_SQLExecDirect(stmt, (SQLCHAR*)in_query, SQL_NTS);
        while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
        {
            unsigned char value[256];
            char text[256];
            char expected[128];
            SQLLEN indicator = 0;
            SQLLEN expectedIndicator = 0;
            memset(value, 0, sizeof value);
            rc = p_SQLGetData(stmt, 1, cType, value, sizeof value, &indicator);
            if (!SQL_SUCCEEDED(rc))
                break;
            if (k)
                narrow_of_wide(value, indicator, text, sizeof text);
            else
                snprintf(text, sizeof text, "%.*s", (int)(sizeof text - 1), (char*)value);
            rc = p_SQLGetData(stmt, 2, SQL_C_CHAR, expected, sizeof expected, &expectedIndicator);
            printf("%s/getdata/%s/%d=%s|%s\n", in_key, kinds[k], ++row, text, expected);
        }
        if (rc != SQL_NO_DATA)
        {
            printf("%s/getdata/%s=%d\n", in_key, kinds[k], (int)rc);
            harness_print_diags(SQL_HANDLE_STMT, stmt);
            harness_failed = 1;
        }
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }

    /* Bound in a rowset of every row at once: the rows go through the driver's block conversion. */
    for (k = 0; k < 2; ++k)
    {
        SQLSMALLINT const cType = k ? SQL_C_WCHAR : SQL_C_CHAR;
        SQLHSTMT stmt = harness_statement();
        unsigned char values[TZ_ROWS][256];
        char expected[TZ_ROWS][128];
        SQLLEN indicators[TZ_ROWS];
        SQLLEN expectedIndicators[TZ_ROWS];
        SQLULEN fetched = 0;
        SQLRETURN rc;
        int row;
        memset(values, 0, sizeof values);
        p_SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)TZ_ROWS, 0);
        p_SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        p_SQLBindCol(stmt, 1, cType, values, sizeof values[0], indicators);
        p_SQLBindCol(stmt, 2, SQL_C_CHAR, expected, sizeof expected[0], expectedIndicators);
        rc = p_SQLExecDirect(stmt, (SQLCHAR*)in_query, SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLFetch(stmt);
        if (!SQL_SUCCEEDED(rc))
        {
            printf("%s/bound/%s=%d\n", in_key, kinds[k], (int)rc);
            harness_print_diags(SQL_HANDLE_STMT, stmt);
            harness_failed = 1;
        }
        for (row = 0; SQL_SUCCEEDED(rc) && row < (int)fetched; ++row)
        {
            char text[128];
            if (k)
                narrow_of_wide(values[row], indicators[row], text, sizeof text);
            else
                snprintf(text, sizeof text, "%s", (char*)values[row]);
            printf("%s/bound/%s/%d=%s|%s\n", in_key, kinds[k], row + 1, text, expected[row]);
        }
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

static void scenario_timestamptz(void)
{
    /* Offsets with minutes today, and with seconds (local mean time) before 1900. */
    harness_setup("SET TIME ZONE 'Asia/Kolkata'");
    read_zoned("tz", TZ_QUERY);
    read_zoned("tt", TT_QUERY);
}

/* ---- datestyle ---- */

/* The same value as a date, a timestamp, a timestamp with time zone (in the session's zone, the
 * same wall clock) and a time, each twice (read typed and as text); then the server's own fields
 * of each, written whatever the DateStyle: the typed fields (a negative year before the era), the
 * ISO texts of the timestamp and the date, the time's text. */
#define DS_ROWS 5
#define DS_QUERY                                                                                                       \
    "SELECT v::date, v, v::timestamptz, v::time, v::date, v, v::timestamptz, v::time, "                                \
    "extract(year from v)::int || to_char(v, '-MM-DD HH24:MI:SS.US'), "                                                \
    "to_char(v, 'YYYY-MM-DD HH24:MI:') || rtrim(rtrim(to_char(v, 'SS.US'), '0'), '.') || "                             \
    "CASE WHEN v < timestamp '0001-01-01' THEN ' BC' ELSE '' END, "                                                    \
    "to_char(v, 'YYYY-MM-DD') || CASE WHEN v < timestamp '0001-01-01' THEN ' BC' ELSE '' END, v::time::text "          \
    "FROM (VALUES (1, timestamp '2024-02-29 13:45:01.25'), (2, timestamp '1999-12-31 23:59:59'), "                     \
    "(3, timestamp '2024-07-04 00:00:00.5'), (4, timestamp '1850-06-01 12:00:00'), "                                   \
    "(5, timestamp '0044-03-15 12:00:00 BC')) AS t(n, v) ORDER BY n"
#define DS_TEXT 64

/* One row's eight values, typed and as text. */
struct ds_row
{
    SQL_DATE_STRUCT date;
    SQL_TIMESTAMP_STRUCT timestamp;
    SQL_TIMESTAMP_STRUCT zoned;
    SQL_TIME_STRUCT time;
    char texts[4][DS_TEXT];
    SQLLEN indicators[8];
};

static void print_ds_row(const char* in_road, int in_row, const struct ds_row* in_values)
{
    const SQL_TIMESTAMP_STRUCT* stamps[2] = {&in_values->timestamp, &in_values->zoned};
    int i;
    printf("ds/%s/%d=%d-%02u-%02u", in_road, in_row, (int)in_values->date.year, (unsigned)in_values->date.month,
           (unsigned)in_values->date.day);
    for (i = 0; i < 2; ++i)
        printf("|%d-%02u-%02u %02u:%02u:%02u.%06u", (int)stamps[i]->year, (unsigned)stamps[i]->month,
               (unsigned)stamps[i]->day, (unsigned)stamps[i]->hour, (unsigned)stamps[i]->minute,
               (unsigned)stamps[i]->second, (unsigned)(stamps[i]->fraction / 1000));
    printf("|%02u:%02u:%02u", (unsigned)in_values->time.hour, (unsigned)in_values->time.minute,
           (unsigned)in_values->time.second);
    for (i = 0; i < 4; ++i)
        printf("|%s", in_values->texts[i]);
    printf("\n");
}

/* The C type, buffer and size of column in_column (from 1) of DS_QUERY's first eight. */
static SQLSMALLINT ds_target(struct ds_row* in_values, int in_column, SQLPOINTER* out_buffer, SQLLEN* out_size)
{
    static const SQLSMALLINT types[4] = {SQL_C_TYPE_DATE, SQL_C_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, SQL_C_TYPE_TIME};
    SQLPOINTER const typed[4] = {&in_values->date, &in_values->timestamp, &in_values->zoned, &in_values->time};
    SQLLEN const sizes[4] = {sizeof in_values->date, sizeof in_values->timestamp, sizeof in_values->zoned,
                             sizeof in_values->time};
    if (in_column > 4)
    {
        *out_buffer = in_values->texts[in_column - 5];
        *out_size = DS_TEXT;
        return SQL_C_CHAR;
    }
    *out_buffer = typed[in_column - 1];
    *out_size = sizes[in_column - 1];
    return types[in_column - 1];
}

/* The first eight columns of the current row, each read with SQLGetData into its target. */
static SQLRETURN ds_get_row(SQLHSTMT stmt, struct ds_row* out_values)
{
    SQLRETURN rc = SQL_SUCCESS;
    int column;
    memset(out_values, 0, sizeof *out_values);
    for (column = 1; SQL_SUCCEEDED(rc) && column <= 8; ++column)
    {
        SQLPOINTER buffer = NULL;
        SQLLEN size = 0;
        SQLSMALLINT const cType = ds_target(out_values, column, &buffer, &size);
        rc = p_SQLGetData(stmt, (SQLUSMALLINT)column, cType, buffer, size, &out_values->indicators[column - 1]);
    }
    return rc;
}

/* A failed step's outcome as one fact. */
static void print_ds_failure(const char* in_key, SQLRETURN in_rc, SQLHSTMT stmt)
{
    SQLCHAR state[6] = "none";
    SQLCHAR message[1024] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    p_SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, sizeof message, &length);
    printf("%s=%d|%s|%s\n", in_key, (int)in_rc, (char*)state, (char*)message);
}

static void scenario_datestyle(const char* in_style)
{
    char sql[128];
    char text[DS_TEXT];
    SQLHSTMT stmt;
    SQLRETURN rc;
    int row = 0;
    int column;
    if (0 != strcmp(in_style, "env"))
    {
        snprintf(sql, sizeof sql, "SET DateStyle = '%s'", in_style);
        harness_setup(sql);
    }
    harness_setup("SET TIME ZONE 'Europe/Berlin'");
    query_text("SELECT date '2024-02-29'::text", text, sizeof text);
    printf("ds/style=%s\n", text);

    /* Row by row, each value with SQLGetData; the server's fields beside it. */
    stmt = harness_statement();
    rc = p_SQLExecDirect(stmt, (SQLCHAR*)DS_QUERY, SQL_NTS);
    while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
    {
        struct ds_row values;
        char oracle[4][DS_TEXT];
        ++row;
        rc = ds_get_row(stmt, &values);
        for (column = 9; SQL_SUCCEEDED(rc) && column <= 12; ++column)
        {
            SQLLEN indicator = 0;
            rc = p_SQLGetData(stmt, (SQLUSMALLINT)column, SQL_C_CHAR, oracle[column - 9], DS_TEXT, &indicator);
        }
        if (!SQL_SUCCEEDED(rc))
            break;
        print_ds_row("getdata", row, &values);
        printf("ds/oracle/%d=%s|%s|%s|%s\n", row, oracle[0], oracle[1], oracle[2], oracle[3]);
    }
    if (rc != SQL_NO_DATA)
    {
        print_ds_failure("ds/getdata", rc, stmt);
        harness_failed = 1;
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* Bound in a rowset of every row at once: the rows go through the driver's block conversion. */
    {
        struct ds_row values[DS_ROWS];
        SQLULEN fetched = 0;
        stmt = harness_statement();
        memset(values, 0, sizeof values);
        p_SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)(SQLULEN)sizeof values[0], 0);
        p_SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)DS_ROWS, 0);
        p_SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        for (column = 1; column <= 8; ++column)
        {
            SQLPOINTER buffer = NULL;
            SQLLEN size = 0;
            SQLSMALLINT const cType = ds_target(&values[0], column, &buffer, &size);
            p_SQLBindCol(stmt, (SQLUSMALLINT)column, cType, buffer, size, &values[0].indicators[column - 1]);
        }
        rc = p_SQLExecDirect(stmt, (SQLCHAR*)DS_QUERY, SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLFetch(stmt);
        if (!SQL_SUCCEEDED(rc))
        {
            print_ds_failure("ds/bound", rc, stmt);
            harness_failed = 1;
        }
        for (row = 0; SQL_SUCCEEDED(rc) && row < (int)fetched; ++row)
            print_ds_row("bound", row + 1, &values[row]);
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }

    /* Another statement changes the DateStyle between two rows: the rows the server writes after
     * it (a server cursor's later blocks) are in the new style, those fetched before in the old. */
    stmt = harness_statement();
    row = 0;
    rc = p_SQLExecDirect(stmt, (SQLCHAR*)DS_QUERY, SQL_NTS);
    while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
    {
        struct ds_row values;
        ++row;
        rc = ds_get_row(stmt, &values);
        if (!SQL_SUCCEEDED(rc))
            break;
        print_ds_row("changed", row, &values);
        if (2 == row)
            harness_setup(0 == strcmp(in_style, "SQL, DMY") ? "SET DateStyle = 'Postgres, MDY'"
                                                            : "SET DateStyle = 'SQL, DMY'");
    }
    if (rc != SQL_NO_DATA)
    {
        print_ds_failure("ds/changed", rc, stmt);
        harness_failed = 1;
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* The statement changes the DateStyle while it runs: the server wrote the date in the new one
     * before it reported it. */
    {
        static const char* const roads[] = {"getdata", "bound"};
        int road;
        for (road = 0; road < 2; ++road)
        {
            SQL_DATE_STRUCT date[2];
            SQLLEN indicator[2] = {0, 0};
            char key[32];
            harness_setup("SET DateStyle = 'ISO, MDY'");
            stmt = harness_statement();
            if (road)
            {
                /* A rowset of more than one row: the block conversion. */
                p_SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)2, 0);
                p_SQLBindCol(stmt, 2, SQL_C_TYPE_DATE, date, sizeof date[0], indicator);
            }
            rc = p_SQLExecDirect(
                stmt, (SQLCHAR*)"SELECT set_config('DateStyle', 'German', false) AS s, date '2024-02-29' AS d",
                SQL_NTS);
            if (SQL_SUCCEEDED(rc))
                rc = p_SQLFetch(stmt);
            if (SQL_SUCCEEDED(rc) && !road)
                rc = p_SQLGetData(stmt, 2, SQL_C_TYPE_DATE, date, sizeof date[0], indicator);
            snprintf(key, sizeof key, "ds/unread/%s", roads[road]);
            print_ds_failure(key, rc, stmt);
            p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
    }
}

/* ---- bytes ---- */

struct bytes_case
{
    const char* name;
    const char* column;
    SQLSMALLINT sqlType;
    const unsigned char* bytes;
    SQLLEN length;
};

static void scenario_bytes(void)
{
    static const unsigned char two[] = {0x01, 0x02};
    static const char* const roads[] = {"before", "noipd", "after", "direct"};
    SQL_DATE_STRUCT date = {2024, 2, 29};
    SQL_TIMESTAMP_STRUCT timestamp = {2024, 2, 29, 13, 45, 1, 500000000};
    const struct bytes_case cases[] = {
        {"varbinary/date", "d", SQL_VARBINARY, two, sizeof two},
        {"varbinary/timestamp", "ts", SQL_VARBINARY, two, sizeof two},
        {"varbinary/text", "tx", SQL_VARBINARY, two, sizeof two},
        {"date/short", "d", SQL_TYPE_DATE, two, sizeof two},
        {"date/image", "d", SQL_TYPE_DATE, (const unsigned char*)&date, sizeof date},
        {"timestamp/short", "ts", SQL_TYPE_TIMESTAMP, two, sizeof two},
        {"timestamp/image", "ts", SQL_TYPE_TIMESTAMP, (const unsigned char*)&timestamp, sizeof timestamp},
        {"timestamp/image/date", "d", SQL_TYPE_TIMESTAMP, (const unsigned char*)&timestamp, sizeof timestamp},
    };
    size_t c;
    int road;
    harness_setup("CREATE TEMP TABLE kadro_bytes_into (d date, ts timestamp, tx text)");
    for (c = 0; c < sizeof cases / sizeof cases[0]; ++c)
    {
        for (road = 0; road < 4; ++road)
        {
            char sql[96];
            char stored[128];
            SQLLEN length = cases[c].length;
            SQLHSTMT stmt;
            SQLRETURN rc = SQL_SUCCESS;
            harness_setup("DELETE FROM kadro_bytes_into");
            snprintf(sql, sizeof sql, "INSERT INTO kadro_bytes_into (%s) VALUES (?)", cases[c].column);
            stmt = harness_statement();
            if (road == 1)
                p_SQLSetStmtAttr(stmt, SQL_ATTR_ENABLE_AUTO_IPD, (SQLPOINTER)(SQLULEN)SQL_FALSE, 0);
            if (road == 2)
                rc = p_SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS);
            if (SQL_SUCCEEDED(rc))
                rc = p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, cases[c].sqlType,
                                        (SQLULEN)cases[c].length, 0, (SQLPOINTER)cases[c].bytes, cases[c].length,
                                        &length);
            if (SQL_SUCCEEDED(rc) && road < 2)
                rc = p_SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS);
            if (SQL_SUCCEEDED(rc))
                rc = (road == 3) ? p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS) : p_SQLExecute(stmt);
            printf("bytes/%s/%s=%d|%s|", cases[c].name, roads[road], (int)rc,
                   SQL_SUCCEEDED(rc) ? "none" : harness_first_state(stmt));
            p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            snprintf(sql, sizeof sql,
                     "SELECT coalesce(%s::text, 'NULL') FROM kadro_bytes_into UNION ALL SELECT 'none' LIMIT 1",
                     cases[c].column);
            query_text(sql, stored, sizeof stored);
            printf("%s\n", stored);
        }
    }

    /* A statement whose bytes the server refused takes a date on its next execution. */
    for (road = 0; road < 3; ++road)
    {
        static const char insert[] = "INSERT INTO kadro_bytes_into (d) VALUES (?)";
        char stored[128];
        SQLLEN length = sizeof two;
        SQLHSTMT stmt;
        SQLRETURN rc = SQL_SUCCESS;
        SQLRETURN again;
        harness_setup("DELETE FROM kadro_bytes_into");
        stmt = harness_statement();
        if (road == 1)
            p_SQLSetStmtAttr(stmt, SQL_ATTR_ENABLE_AUTO_IPD, (SQLPOINTER)(SQLULEN)SQL_FALSE, 0);
        if (road == 2)
            rc = p_SQLPrepare(stmt, (SQLCHAR*)insert, SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, sizeof two, 0,
                                    (SQLPOINTER)two, sizeof two, &length);
        if (SQL_SUCCEEDED(rc) && road < 2)
            rc = p_SQLPrepare(stmt, (SQLCHAR*)insert, SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLExecute(stmt);
        printf("bytes/again/%s=%d|%s|", roads[road], (int)rc, SQL_SUCCEEDED(rc) ? "none" : harness_first_state(stmt));
        length = sizeof date;
        again = p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 0, 0, &date, 0, &length);
        if (SQL_SUCCEEDED(again))
            again = p_SQLExecute(stmt);
        printf("%d|%s|", (int)again, SQL_SUCCEEDED(again) ? "none" : harness_first_state(stmt));
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        query_text("SELECT coalesce(d::text, 'NULL') FROM kadro_bytes_into UNION ALL SELECT 'none' LIMIT 1", stored,
                   sizeof stored);
        printf("%s\n", stored);
    }
}

/* ---- typesfor ---- */

/* Runs in_sql with its one parameter bound whole from SQL_C_CHAR text. */
static SQLRETURN execute_with_text(SQLHSTMT stmt, const char* in_sql, const char* in_value)
{
    SQLLEN length = (SQLLEN)strlen(in_value);
    SQLRETURN rc = p_SQLPrepare(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, (SQLULEN)length, 0,
                                (SQLPOINTER)in_value, length, &length);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLExecute(stmt);
    return rc;
}

static void scenario_typesfor(void)
{
    static const struct
    {
        const char* name;
        SQLSMALLINT type;
    } types[] = {{"SQL_CHAR", SQL_CHAR},   {"SQL_VARCHAR", SQL_VARCHAR},   {"SQL_LONGVARCHAR", SQL_LONGVARCHAR},
                 {"SQL_WCHAR", SQL_WCHAR}, {"SQL_WVARCHAR", SQL_WVARCHAR}, {"SQL_WLONGVARCHAR", SQL_WLONGVARCHAR}};
    /* DBI's type_info([SQL_VARCHAR, SQL_CHAR, SQL_WVARCHAR, SQL_WCHAR]): the first row of the first
     * type that answers any. */
    static const SQLSMALLINT wanted[] = {SQL_VARCHAR, SQL_CHAR, SQL_WVARCHAR, SQL_WCHAR};
    /* The first row of each type as a column: its name, CREATE_PARAMS filled in. */
    char first[sizeof types / sizeof types[0]][300];
    const char* column = NULL;
    size_t t;
    size_t w;
    for (t = 0; t < sizeof types / sizeof types[0]; ++t)
    {
        SQLHSTMT stmt = harness_statement();
        SQLRETURN rc = p_SQLGetTypeInfo(stmt, types[t].type);
        int rows = 0;
        first[t][0] = 0;
        printf("types/%s=", types[t].name);
        while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(p_SQLFetch(stmt)))
        {
            char name[128] = "";
            char params[128] = "";
            SQLSMALLINT dataType = 0;
            SQLSMALLINT sqlDataType = 0;
            SQLLEN indicator = 0;
            SQLLEN paramsIndicator = 0;
            p_SQLGetData(stmt, 1, SQL_C_CHAR, name, sizeof name, &indicator);
            p_SQLGetData(stmt, 2, SQL_C_SSHORT, &dataType, 0, &indicator);
            p_SQLGetData(stmt, 6, SQL_C_CHAR, params, sizeof params, &paramsIndicator);
            p_SQLGetData(stmt, 16, SQL_C_SSHORT, &sqlDataType, 0, &indicator);
            if (0 == rows)
            {
                char filled[64] = "";
                if (paramsIndicator != SQL_NULL_DATA && params[0])
                    fill_params(params, filled, sizeof filled);
                snprintf(first[t], sizeof first[t], "%s%s", name, filled);
            }
            printf("%s%s:%d:%d", rows++ ? "," : "", name, (int)dataType, (int)sqlDataType);
        }
        printf("\n");
        if (!SQL_SUCCEEDED(rc))
        {
            harness_print_diags(SQL_HANDLE_STMT, stmt);
            harness_failed = 1;
        }
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    for (w = 0; w < sizeof wanted / sizeof wanted[0] && !column; ++w)
        for (t = 0; t < sizeof types / sizeof types[0]; ++t)
            if (types[t].type == wanted[w] && first[t][0])
                column = first[t];
    if (column)
    {
        char sql[512];
        char value[64] = "";
        SQLHSTMT stmt;
        SQLRETURN rc;
        snprintf(sql, sizeof sql, "CREATE TEMP TABLE kadro_typed (c %s)", column);
        harness_setup(sql);
        stmt = harness_statement();
        rc = execute_with_text(stmt, "INSERT INTO kadro_typed (c) VALUES (?)", "foo");
        harness_read_value(harness_dbc, "SELECT CAST(c AS text) FROM kadro_typed", value, sizeof value);
        printf("typetable=%s|%d|%s|%s\n", column, (int)rc, SQL_SUCCEEDED(rc) ? "none" : harness_first_state(stmt),
               value);
        if (!SQL_SUCCEEDED(rc))
            harness_print_diags(SQL_HANDLE_STMT, stmt);
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

/* ---- sized ---- */

/* Inserts in_bytes ASCII characters (as many bytes in UTF-8) into in_column as row in_id, bound
 * whole with the SQL type and size SQLDescribeParam reports, from a narrow or a wide C buffer. */
static void insert_sized(const char* in_column, int in_wide, size_t in_bytes, int in_id)
{
    SQLHSTMT stmt = harness_statement();
    size_t const codeUnit = in_wide ? (size_t)unit : 1;
    unsigned char* value = calloc(in_bytes + 1, codeUnit);
    SQLINTEGER id = in_id;
    SQLLEN idLength = 0;
    SQLLEN length = (SQLLEN)(in_bytes * codeUnit);
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    SQLRETURN rc;
    char sql[256];
    char stored[64] = "";
    size_t i;
    for (i = 0; i < in_bytes; ++i)
        value[i * codeUnit] = (unsigned char)('a' + i % 26);
    snprintf(sql, sizeof sql, "INSERT INTO kadro_sized (id, %s) VALUES (?, ?)", in_column);
    rc = p_SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLDescribeParam(stmt, 2, &type, &size, &digits, &nullable);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &idLength);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, in_wide ? SQL_C_WCHAR : SQL_C_CHAR, type, size, 0, value,
                                length, &length);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLExecute(stmt);
    free(value);
    snprintf(sql, sizeof sql, "SELECT length(%s) FROM kadro_sized WHERE id = %d", in_column, in_id);
    if (!harness_read_value(harness_dbc, sql, stored, sizeof stored))
        snprintf(stored, sizeof stored, "none");
    printf("sized/%s/%s/%lu=%d|%s|%s|%d|%lu\n", in_column, in_wide ? "wchar" : "char", (unsigned long)in_bytes, (int)rc,
           SQL_SUCCEEDED(rc) ? "none" : harness_first_state(stmt), stored, (int)type, (unsigned long)size);
    if (!SQL_SUCCEEDED(rc))
        harness_print_diags(SQL_HANDLE_STMT, stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void scenario_sized(void)
{
    static const struct
    {
        const char* column;
        size_t bytes;
    } cases[] = {{"t", 32000}, {"t", 32760}, {"t", 32761}, {"t", 32767}, {"t", 32768}, {"t", 40000},
                 {"s", 32761}, {"s", 40000}, {"v", 32767}, {"v", 40000}, {"l", 10},    {"l", 11}};
    size_t i;
    int wide;
    int id = 0;
    harness_setup("CREATE TEMP TABLE kadro_sized (id integer, t text, s super, v varchar, l varchar(10))");
    for (wide = 0; wide <= 1; ++wide)
        for (i = 0; i < sizeof cases / sizeof cases[0]; ++i)
            insert_sized(cases[i].column, wide, cases[i].bytes, ++id);
}

/* ---- sizes ---- */

/* A table of one column per SQLGetTypeInfo type name (and some with a type modifier), each column
 * named as its type: SQLColumns' sizes of each column beside SQLDescribeCol's. */
static void scenario_sizes(void)
{
    static const char* const modified[] = {"time(3)",        "timetz(3)",   "timestamp(3)", "timestamptz(0)",
                                           "numeric(10, 2)", "varchar(10)", "char(5)",      "money"};
    char names[80][128];
    int count = 0;
    int i;
    char sql[8192];
    size_t used;
    SQLSMALLINT columns = 0;
    SQLHSTMT stmt = harness_statement();
    SQLRETURN rc = p_SQLGetTypeInfo(stmt, SQL_ALL_TYPES);
    while (SQL_SUCCEEDED(rc) && count < 64 && SQL_SUCCEEDED(p_SQLFetch(stmt)))
    {
        SQLLEN indicator = 0;
        p_SQLGetData(stmt, 1, SQL_C_CHAR, names[count], sizeof names[count], &indicator);
        for (i = 0; i < count && 0 != strcmp(names[i], names[count]); ++i)
        {
        }
        if (i == count)
            ++count;
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    for (i = 0; i < (int)(sizeof modified / sizeof modified[0]); ++i)
        snprintf(names[count++], sizeof names[0], "%s", modified[i]);

    used = (size_t)snprintf(sql, sizeof sql, "CREATE TEMP TABLE kadro_sizes (k int");
    for (i = 0; i < count; ++i)
    {
        /* Only the types the server knows. */
        char probe[256];
        snprintf(probe, sizeof probe, "SELECT NULL::%s", names[i]);
        stmt = harness_statement();
        rc = p_SQLExecDirect(stmt, (SQLCHAR*)probe, SQL_NTS);
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (SQL_SUCCEEDED(rc))
            used += (size_t)snprintf(sql + used, sizeof sql - used, ", \"%s\" %s", names[i], names[i]);
    }
    snprintf(sql + used, sizeof sql - used, ")");
    harness_setup(sql);

    stmt = harness_statement();
    rc = p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT * FROM kadro_sizes", SQL_NTS);
    p_SQLNumResultCols(stmt, &columns);
    for (i = 2; SQL_SUCCEEDED(rc) && i <= columns; ++i)
    {
        SQLCHAR name[128];
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        SQLHSTMT catalog;
        char catalogSize[32] = "none";
        char catalogDigits[32] = "none";
        char catalogBuffer[32] = "none";
        char catalogOctets[32] = "none";
        SQLLEN octets = 0;
        p_SQLDescribeCol(stmt, (SQLUSMALLINT)i, name, sizeof name, &nameLength, &type, &size, &digits, &nullable);
        catalog = harness_statement();
        if (SQL_SUCCEEDED(p_SQLColumns(catalog, NULL, 0, NULL, 0, (SQLCHAR*)"kadro_sizes", SQL_NTS, name, SQL_NTS)) &&
            SQL_SUCCEEDED(p_SQLFetch(catalog)))
        {
            SQLINTEGER value = 0;
            SQLLEN indicator = 0;
            p_SQLGetData(catalog, 7, SQL_C_SLONG, &value, 0, &indicator);
            if (SQL_NULL_DATA == indicator)
                snprintf(catalogSize, sizeof catalogSize, "NULL");
            else
                snprintf(catalogSize, sizeof catalogSize, "%ld", (long)value);
            p_SQLGetData(catalog, 9, SQL_C_SLONG, &value, 0, &indicator);
            if (SQL_NULL_DATA == indicator)
                snprintf(catalogDigits, sizeof catalogDigits, "NULL");
            else
                snprintf(catalogDigits, sizeof catalogDigits, "%ld", (long)value);
            p_SQLGetData(catalog, 8, SQL_C_SLONG, &value, 0, &indicator);
            if (SQL_NULL_DATA == indicator)
                snprintf(catalogBuffer, sizeof catalogBuffer, "NULL");
            else
                snprintf(catalogBuffer, sizeof catalogBuffer, "%ld", (long)value);
            p_SQLGetData(catalog, 16, SQL_C_SLONG, &value, 0, &indicator);
            if (SQL_NULL_DATA == indicator)
                snprintf(catalogOctets, sizeof catalogOctets, "NULL");
            else
                snprintf(catalogOctets, sizeof catalogOctets, "%ld", (long)value);
        }
        p_SQLFreeHandle(SQL_HANDLE_STMT, catalog);
        p_SQLColAttribute(stmt, (SQLUSMALLINT)i, SQL_DESC_OCTET_LENGTH, NULL, 0, NULL, &octets);
        printf("sizes/%s=%s|%s|%s|%s=%lu|%d|%ld|%d\n", (char*)name, catalogSize, catalogDigits, catalogBuffer,
               catalogOctets, (unsigned long)size, (int)digits, (long)octets, (int)type);
    }
    if (!SQL_SUCCEEDED(rc))
    {
        harness_print_diags(SQL_HANDLE_STMT, stmt);
        harness_failed = 1;
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(int argc, char** argv)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLRETURN rc;
    const char* scenario;

    harness_program = "odbc_text_types";
    if (argc != 5)
    {
        fprintf(stderr, "usage: odbc_text_types DM_LIBRARY CONNECTION_STRING UNIT SCENARIO\n");
        return 2;
    }
    unit = atoi(argv[3]);
    scenario = argv[4];
    if (unit != 2 && unit != 4)
        return 2;
    if (0 != harness_open_library(argv[1]))
        return 2;
    LOAD(SQLGetTypeInfo);
    LOAD(SQLDescribeParam);
    LOAD(SQLColumns);
    LOAD(SQLColAttribute);

    rc = harness_connect(argv[2], SQL_OV_ODBC3, &env, &harness_dbc, harness_print_diags);
    if (!SQL_SUCCEEDED(rc))
        harness_failed = 1;
    else if (0 == strcmp(scenario, "pieces"))
        scenario_pieces();
    else if (0 == strcmp(scenario, "typeinfo"))
        scenario_typeinfo();
    else if (0 == strcmp(scenario, "timestamptz"))
        scenario_timestamptz();
    else if (0 == strcmp(scenario, "typesfor"))
        scenario_typesfor();
    else if (0 == strcmp(scenario, "sized"))
        scenario_sized();
    else if (0 == strcmp(scenario, "sizes"))
        scenario_sizes();
    else if (0 == strcmp(scenario, "bytes"))
        scenario_bytes();
    else if (0 == strncmp(scenario, "datestyle=", 10))
        scenario_datestyle(scenario + 10);
    else
    {
        fprintf(stderr, "odbc_text_types: no scenario %s\n", scenario);
        harness_failed = 2;
    }
    return harness_finish(env, rc);
}
