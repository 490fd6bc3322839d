/*
 * A small application through a driver manager, as applications that speak the wide API are
 * written: every text crosses as SQLWCHAR of the driver manager's width (UTF-16 under unixODBC,
 * UTF-32 under iODBC), converted here from and to the UTF-8 of the command line and the output.
 *
 *   odbc_client DM_LIBRARY UNIT CONNECTION_STRING SCENARIO TABLE
 *
 * UNIT is the driver manager's SQLWCHAR size in bytes (2 for unixODBC, 4 for iODBC). TABLE is the
 * name of a table made for the run (it may hold any character; it is always quoted).
 *
 *   session   CREATE TABLE of every server type, one INSERT with a parameter for each column, an
 *             INSERT of three rows from parameter arrays, the rows read back with SQLGetData as
 *             wide text, a query of a missing table, a rollback and a commit in manual-commit mode,
 *             DROP TABLE
 *   catalog   the same table, then SQLTablesW, SQLColumnsW, SQLPrimaryKeysW and SQLGetTypeInfoW
 *             read by the columns of ODBC's documented result shapes, then DROP TABLE
 *   calls2, calls3
 *             under ODBC 2 or 3, the catalog calls listed in the file TABLE names, one a line:
 *             fields separated by tabs, SQL_ATTR_METADATA_ID (0 or 1), the function (tables,
 *             columns, primarykeys, foreignkeys, procedures, procedurecolumns, tableprivileges,
 *             columnprivileges, statistics, specialcolumns, typeinfo; exec runs a statement) and its arguments in
 * ODBC's order,
 *             "\N" for a null pointer; each call is printed as call=<line number>, its return
 *             code and its result
 *
 * Output, one fact per line, texts in UTF-8:
 *   connect=<SQLRETURN>
 *   <step>=<SQLRETURN>                each call the test looks at, then its records:
 *   diag=<SQLSTATE>|<native>|<message>
 *   names=<name>|...                  the result's column names (SQLDescribeColW)
 *   types=<SQL type>|...              the result's column types (SQLDescribeColW)
 *   row=<cell>|...                    a row read as wide text (NULL for a null value)
 *   table=, column=, key=, typeinfo=  catalog rows
 *
 * Exit code 0 when the scenario ran (its expected refusals included), 1 when a step failed
 * unexpectedly, 2 on bad usage.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sql.h>
#include <sqlext.h>

#include "../odbc_harness.h"

DM_FUNCTION(SQLDriverConnectW);
DM_FUNCTION(SQLGetDiagRecW);
DM_FUNCTION(SQLExecDirectW);
DM_FUNCTION(SQLPrepareW);
DM_FUNCTION(SQLDescribeColW);
DM_FUNCTION(SQLTablesW);
DM_FUNCTION(SQLColumnsW);
DM_FUNCTION(SQLPrimaryKeysW);
DM_FUNCTION(SQLGetTypeInfoW);
DM_FUNCTION(SQLForeignKeysW);
DM_FUNCTION(SQLProceduresW);
DM_FUNCTION(SQLStatisticsW);
DM_FUNCTION(SQLProcedureColumnsW);
DM_FUNCTION(SQLSpecialColumnsW);
DM_FUNCTION(SQLTablePrivilegesW);
DM_FUNCTION(SQLColumnPrivilegesW);

static int unit = 2;

/* Wide text of the driver manager's width, at most this many code units with the terminator. */
#define WIDE_UNITS 2048

typedef struct
{
    unsigned char bytes[WIDE_UNITS * 4];
} Wide;

static void put_unit(unsigned char* out_bytes, size_t in_index, unsigned long in_value)
{
    int b;
    for (b = 0; b < unit; ++b)
        out_bytes[in_index * (size_t)unit + (size_t)b] = (unsigned char)(in_value >> (8 * b));
}

static unsigned long get_unit(const unsigned char* in_bytes, size_t in_index)
{
    unsigned long value = 0;
    int b;
    for (b = unit - 1; b >= 0; --b)
        value = (value << 8) | in_bytes[in_index * (size_t)unit + (size_t)b];
    return value;
}

/* UTF-8 into wide code units with a terminator; the number of units written before it. */
static size_t to_wide(const char* in_text, Wide* out_wide)
{
    const unsigned char* s = (const unsigned char*)in_text;
    size_t n = 0;
    while (*s && n + 3 < WIDE_UNITS)
    {
        unsigned long cp;
        int extra;
        if (*s < 0x80)
            cp = *s, extra = 0;
        else if (*s < 0xE0)
            cp = *s & 0x1F, extra = 1;
        else if (*s < 0xF0)
            cp = *s & 0x0F, extra = 2;
        else
            cp = *s & 0x07, extra = 3;
        ++s;
        while (extra-- > 0 && (*s & 0xC0) == 0x80)
            cp = (cp << 6) | (*s++ & 0x3F);
        if (unit == 2 && cp >= 0x10000)
        {
            put_unit(out_wide->bytes, n++, 0xD800 + ((cp - 0x10000) >> 10));
            put_unit(out_wide->bytes, n++, 0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        else
            put_unit(out_wide->bytes, n++, cp);
    }
    put_unit(out_wide->bytes, n, 0);
    return n;
}

static SQLWCHAR* W(const char* in_text, Wide* out_wide)
{
    to_wide(in_text, out_wide);
    return (SQLWCHAR*)out_wide->bytes;
}

/* Wide code units (in_units of them, or up to the terminator when negative) as UTF-8. */
static void to_utf8(const unsigned char* in_bytes, long in_units, char* out_text, size_t in_room)
{
    size_t o = 0;
    long i;
    for (i = 0; in_units < 0 || i < in_units; ++i)
    {
        unsigned long cp = get_unit(in_bytes, (size_t)i);
        if (in_units < 0 && cp == 0)
            break;
        if (unit == 2 && cp >= 0xD800 && cp < 0xDC00 && (in_units < 0 || i + 1 < in_units))
        {
            unsigned long low = get_unit(in_bytes, (size_t)i + 1);
            if (low >= 0xDC00 && low < 0xE000)
            {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (o + 5 >= in_room)
            break;
        if (cp < 0x80)
            out_text[o++] = (char)cp;
        else if (cp < 0x800)
        {
            out_text[o++] = (char)(0xC0 | (cp >> 6));
            out_text[o++] = (char)(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            out_text[o++] = (char)(0xE0 | (cp >> 12));
            out_text[o++] = (char)(0x80 | ((cp >> 6) & 0x3F));
            out_text[o++] = (char)(0x80 | (cp & 0x3F));
        }
        else
        {
            out_text[o++] = (char)(0xF0 | (cp >> 18));
            out_text[o++] = (char)(0x80 | ((cp >> 12) & 0x3F));
            out_text[o++] = (char)(0x80 | ((cp >> 6) & 0x3F));
            out_text[o++] = (char)(0x80 | (cp & 0x3F));
        }
    }
    out_text[o] = 0;
}

/* The handle's records through SQLGetDiagRecW, messages in UTF-8. */
static void print_diags(SQLSMALLINT type, SQLHANDLE handle)
{
    SQLSMALLINT i;
    for (i = 1; i <= 8; ++i)
    {
        Wide state;
        Wide message;
        char stateText[16];
        char messageText[4 * WIDE_UNITS];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(p_SQLGetDiagRecW(type, handle, i, (SQLWCHAR*)state.bytes, &native, (SQLWCHAR*)message.bytes,
                                            WIDE_UNITS, &length)))
            break;
        to_utf8(state.bytes, 5, stateText, sizeof stateText);
        to_utf8(message.bytes, -1, messageText, sizeof messageText);
        printf("diag=%s|%d|%s\n", stateText, (int)native, messageText);
    }
}

static SQLRETURN step(const char* name, SQLRETURN rc, SQLHSTMT stmt, int mayFail)
{
    printf("%s=%d\n", name, (int)rc);
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA)
        print_diags(stmt ? SQL_HANDLE_STMT : SQL_HANDLE_DBC, stmt ? stmt : harness_dbc);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA && !mayFail)
        harness_failed = 1;
    return rc;
}

static SQLRETURN exec(const char* name, SQLHSTMT stmt, const char* sql, int mayFail)
{
    Wide text;
    SQLRETURN rc = step(name, p_SQLExecDirectW(stmt, W(sql, &text), SQL_NTS), stmt, mayFail);
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    return rc;
}

/* "<prefix>"<table>"<suffix>" into out_sql. */
static const char* with_table(char* out_sql, size_t in_room, const char* in_prefix, const char* in_table,
                              const char* in_suffix)
{
    snprintf(out_sql, in_room, "%s\"%s\"%s", in_prefix, in_table, in_suffix);
    return out_sql;
}

/* Every server type the driver maps, three columns named with accents, CJK and a 4-byte emoji. */
static const char* const COLUMNS =
    " (id integer PRIMARY KEY, \"clé\" smallint, \"名前\" text, \"emoji_😀\" varchar(20), big bigint,"
    " num numeric(12,3), r real, d double precision, b boolean, ch char(4), by bytea, dt date, tm time,"
    " ts timestamp, tstz timestamptz, iv interval, u uuid)";

static void create_table(SQLHSTMT stmt, const char* in_table)
{
    char sql[1024];
    exec("create", stmt, with_table(sql, sizeof sql, "CREATE TABLE ", in_table, COLUMNS), 0);
}

static void drop_table(SQLHSTMT stmt, const char* in_table)
{
    char sql[512];
    exec("drop", stmt, with_table(sql, sizeof sql, "DROP TABLE ", in_table, ""), 0);
}

/* The names and SQL types of the open result, then every row as wide text. */
static void print_result(SQLHSTMT stmt)
{
    SQLSMALLINT columns = 0;
    SQLSMALLINT c;
    SQLRETURN rc;
    step("numresultcols", p_SQLNumResultCols(stmt, &columns), stmt, 0);
    printf("names=");
    for (c = 1; c <= columns; ++c)
    {
        Wide name;
        char text[512];
        SQLSMALLINT length = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        p_SQLDescribeColW(stmt, (SQLUSMALLINT)c, (SQLWCHAR*)name.bytes, 128, &length, &type, &size, &digits, &nullable);
        to_utf8(name.bytes, length, text, sizeof text);
        printf("%s%s", c > 1 ? "|" : "", text);
    }
    printf("\ntypes=");
    for (c = 1; c <= columns; ++c)
    {
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        p_SQLDescribeColW(stmt, (SQLUSMALLINT)c, NULL, 0, NULL, &type, &size, &digits, &nullable);
        printf("%s%d", c > 1 ? "|" : "", (int)type);
    }
    printf("\n");
    while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
    {
        printf("row=");
        for (c = 1; c <= columns; ++c)
        {
            Wide cell;
            char text[4 * WIDE_UNITS];
            SQLLEN indicator = 0;
            SQLRETURN got =
                p_SQLGetData(stmt, (SQLUSMALLINT)c, SQL_C_WCHAR, cell.bytes, (SQLLEN)sizeof cell.bytes, &indicator);
            if (got != SQL_SUCCESS)
            {
                printf("\n");
                step("getdata", got, stmt, 0);
                continue;
            }
            if (indicator == SQL_NULL_DATA)
                strcpy(text, "NULL");
            else
                to_utf8(cell.bytes, (long)(indicator / unit), text, sizeof text);
            printf("%s%s", c > 1 ? "|" : "", text);
        }
        printf("\n");
    }
    step("fetchend", rc, stmt, 0);
    p_SQLFreeStmt(stmt, SQL_CLOSE);
}

static void print_rowcount(SQLHSTMT stmt)
{
    SQLLEN rows = -2;
    p_SQLRowCount(stmt, &rows);
    printf("rowcount=%ld\n", (long)rows);
}

/* One INSERT with a parameter of its own C and SQL type for each column. */
static void insert_one_row(SQLHSTMT stmt, const char* in_table)
{
    char sql[1024];
    Wide text;
    SQLINTEGER id = 1;
    SQLSMALLINT small = -32768;
    Wide name;
    Wide emoji;
    SQLBIGINT big = 9007199254740993LL;
    SQLCHAR num[] = "-123456789.125";
    SQLREAL r = 1.5f;
    SQLDOUBLE d = -2.25e-5;
    SQLCHAR b = 1;
    SQLCHAR ch[] = "ab";
    SQLCHAR by[] = {0x00, 0xFF, 0x7F};
    SQL_DATE_STRUCT dt = {2024, 2, 29};
    SQL_TIME_STRUCT tm = {23, 59, 58};
    SQL_TIMESTAMP_STRUCT ts = {1999, 12, 31, 23, 59, 59, 125000000};
    SQLCHAR tstz[] = "2024-06-01 12:00:00+02";
    SQLCHAR iv[] = "1 day 02:03:04";
    SQLGUID u = {0x12345678, 0x9abc, 0xdef0, {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0}};
    SQLLEN nts = SQL_NTS;
    SQLLEN byLength = sizeof by;
    SQLLEN nameLength = (SQLLEN)(to_wide("Café 東京 😀", &name) * (size_t)unit);
    SQLLEN emojiLength = (SQLLEN)(to_wide("🎉ñ", &emoji) * (size_t)unit);

    step("prepare",
         p_SQLPrepareW(stmt,
                       W(with_table(sql, sizeof sql, "INSERT INTO ", in_table,
                                    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, CAST(? AS timestamptz),"
                                    " CAST(? AS interval), ?)"),
                         &text),
                       SQL_NTS),
         stmt, 0);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, NULL);
    p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 0, 0, &small, 0, NULL);
    p_SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 40, 0, name.bytes, 0, &nameLength);
    p_SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 20, 0, emoji.bytes, 0, &emojiLength);
    p_SQLBindParameter(stmt, 5, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &big, 0, NULL);
    p_SQLBindParameter(stmt, 6, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, 12, 3, num, 0, &nts);
    p_SQLBindParameter(stmt, 7, SQL_PARAM_INPUT, SQL_C_FLOAT, SQL_REAL, 0, 0, &r, 0, NULL);
    p_SQLBindParameter(stmt, 8, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &d, 0, NULL);
    p_SQLBindParameter(stmt, 9, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 0, 0, &b, 0, NULL);
    p_SQLBindParameter(stmt, 10, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 4, 0, ch, 0, &nts);
    p_SQLBindParameter(stmt, 11, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 3, 0, by, 0, &byLength);
    p_SQLBindParameter(stmt, 12, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 0, 0, &dt, 0, NULL);
    p_SQLBindParameter(stmt, 13, SQL_PARAM_INPUT, SQL_C_TYPE_TIME, SQL_TYPE_TIME, 0, 0, &tm, 0, NULL);
    p_SQLBindParameter(stmt, 14, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 26, 6, &ts, 0, NULL);
    p_SQLBindParameter(stmt, 15, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, tstz, 0, &nts);
    p_SQLBindParameter(stmt, 16, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, iv, 0, &nts);
    p_SQLBindParameter(stmt, 17, SQL_PARAM_INPUT, SQL_C_GUID, SQL_GUID, 0, 0, &u, 0, NULL);
    step("insertone", p_SQLExecute(stmt), stmt, 0);
    print_rowcount(stmt);
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    p_SQLFreeStmt(stmt, SQL_CLOSE);
}

/* Three rows from column-wise parameter arrays: wide texts of several scripts, one NULL. */
static void insert_array(SQLHSTMT stmt, const char* in_table)
{
    enum
    {
        ROWS = 3,
        ROOM = 32
    };
    static const char* const NAMES[ROWS] = {"naïve façade", NULL, "中文字符🙂"};
    char sql[512];
    Wide text;
    SQLINTEGER ids[ROWS] = {2, 3, 4};
    unsigned char names[ROWS][ROOM * 4];
    SQLLEN nameLengths[ROWS];
    SQLUSMALLINT statuses[ROWS] = {99, 99, 99};
    SQLULEN processed = 0;
    int i;
    for (i = 0; i < ROWS; ++i)
    {
        Wide one;
        size_t units = to_wide(NAMES[i] ? NAMES[i] : "", &one);
        memcpy(names[i], one.bytes, (units + 1) * (size_t)unit);
        nameLengths[i] = NAMES[i] ? (SQLLEN)(units * (size_t)unit) : SQL_NULL_DATA;
    }
    step("prepare",
         p_SQLPrepareW(stmt,
                       W(with_table(sql, sizeof sql, "INSERT INTO ", in_table, " (id, \"名前\") VALUES (?, ?)"), &text),
                       SQL_NTS),
         stmt, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, (SQLPOINTER)SQL_PARAM_BIND_BY_COLUMN, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)ROWS, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, NULL);
    p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, ROOM, 0, names, ROOM * 4, nameLengths);
    step("insertarray", p_SQLExecute(stmt), stmt, 0);
    print_rowcount(stmt);
    printf("processed=%lu statuses=%d|%d|%d\n", (unsigned long)processed, statuses[0], statuses[1], statuses[2]);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, NULL, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, NULL, 0);
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    p_SQLFreeStmt(stmt, SQL_CLOSE);
}

/* A row inserted with a parameter, then the transaction ended with in_completion. */
static void insert_and_end(SQLHSTMT stmt, const char* in_table, SQLINTEGER in_id, SQLSMALLINT in_completion,
                           const char* in_step)
{
    char sql[512];
    Wide text;
    step("prepare",
         p_SQLPrepareW(stmt, W(with_table(sql, sizeof sql, "INSERT INTO ", in_table, " (id) VALUES (?)"), &text),
                       SQL_NTS),
         stmt, 0);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &in_id, 0, NULL);
    step("inserttx", p_SQLExecute(stmt), stmt, 0);
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    step(in_step, p_SQLEndTran(SQL_HANDLE_DBC, harness_dbc, in_completion), SQL_NULL_HSTMT, 0);
}

static void scenario_session(const char* in_table)
{
    SQLHSTMT stmt = harness_statement();
    char sql[1024];
    Wide text;
    create_table(stmt, in_table);
    insert_one_row(stmt, in_table);
    insert_array(stmt, in_table);

    step("select",
         p_SQLExecDirectW(stmt, W(with_table(sql, sizeof sql, "SELECT * FROM ", in_table, " ORDER BY id"), &text),
                          SQL_NTS),
         stmt, 0);
    print_result(stmt);

    /* The server's message names the table, every character of it intact. */
    snprintf(sql, sizeof sql, "SELECT * FROM \"%s_missing\"", in_table);
    exec("missing", stmt, sql, 1);

    step("autocommitoff", p_SQLSetConnectAttr(harness_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0),
         SQL_NULL_HSTMT, 0);
    insert_and_end(stmt, in_table, 100, SQL_ROLLBACK, "rollback");
    insert_and_end(stmt, in_table, 101, SQL_COMMIT, "commit");
    step("autocommiton", p_SQLSetConnectAttr(harness_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0),
         SQL_NULL_HSTMT, 0);
    step("selecttx",
         p_SQLExecDirectW(
             stmt, W(with_table(sql, sizeof sql, "SELECT id FROM ", in_table, " WHERE id >= 100 ORDER BY id"), &text),
             SQL_NTS),
         stmt, 0);
    print_result(stmt);

    drop_table(stmt, in_table);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Columns of a catalog result as UTF-8 text, read by number. */
static void print_catalog_rows(SQLHSTMT stmt, const char* in_key, const SQLUSMALLINT* in_columns, int in_count)
{
    SQLRETURN rc;
    while (SQL_SUCCEEDED(rc = p_SQLFetch(stmt)))
    {
        int i;
        printf("%s=", in_key);
        for (i = 0; i < in_count; ++i)
        {
            Wide cell;
            char value[1024];
            SQLLEN indicator = 0;
            SQLRETURN got = p_SQLGetData(stmt, in_columns[i], SQL_C_WCHAR, cell.bytes, 512, &indicator);
            if (got != SQL_SUCCESS)
            {
                printf("\n");
                step("catalogcell", got, stmt, 0);
                continue;
            }
            if (indicator == SQL_NULL_DATA)
                strcpy(value, "NULL");
            else
                to_utf8(cell.bytes, (long)(indicator / unit), value, sizeof value);
            printf("%s%s", i ? "|" : "", value);
        }
        printf("\n");
    }
    {
        char name[32];
        snprintf(name, sizeof name, "%send", in_key);
        step(name, rc, stmt, 0);
    }
    p_SQLFreeStmt(stmt, SQL_CLOSE);
}

/* Runs a text and prints its first column of every row as "key=value". */
static void print_query(SQLHSTMT stmt, const char* in_key, const char* in_sql)
{
    static const SQLUSMALLINT FIRST[] = {1};
    Wide text;
    if (SQL_SUCCEEDED(step(in_key, p_SQLExecDirectW(stmt, W(in_sql, &text), SQL_NTS), stmt, 1)))
        print_catalog_rows(stmt, in_key, FIRST, 1);
}

/* Foreign keys of a child table, procedures, statistics, special columns and privileges; the
 * injection probe; and the statements the session has prepared for the catalog: one per shape,
 * however often a shape runs. */
static void scenario_more_catalog(SQLHSTMT stmt, const char* in_table)
{
    static const SQLUSMALLINT FK_COLUMNS[] = {3, 4, 7, 8, 9, 10, 11};
    static const SQLUSMALLINT PROCEDURE_COLUMNS[] = {3, 8};
    static const SQLUSMALLINT SPECIAL_COLUMNS[] = {2, 3, 8};
    static const SQLUSMALLINT PRIVILEGE_COLUMNS[] = {3, 6};
    static const SQLUSMALLINT TABLE_NAME_COLUMN[] = {3};
    char sql[1024];
    char child[512];
    char function[512];
    Wide table;
    Wide other;
    Wide text;
    Wide probe;
    int i;
    W(in_table, &table);
    snprintf(child, sizeof child, "%s_child", in_table);
    snprintf(function, sizeof function, "%s_f", in_table);
    snprintf(sql, sizeof sql,
             "CREATE TABLE \"%s\" (id integer PRIMARY KEY, parent integer REFERENCES \"%s\" (id) ON "
             "DELETE CASCADE)",
             child, in_table);
    step("createchild", p_SQLExecDirectW(stmt, W(sql, &text), SQL_NTS), stmt, 1);
    snprintf(sql, sizeof sql, "CREATE FUNCTION \"%s\"(a integer) RETURNS integer LANGUAGE sql AS 'SELECT a'", function);
    step("createfunction", p_SQLExecDirectW(stmt, W(sql, &text), SQL_NTS), stmt, 1);

    if (SQL_SUCCEEDED(
            step("foreignkeys",
                 p_SQLForeignKeysW(stmt, NULL, 0, NULL, 0, (SQLWCHAR*)table.bytes, SQL_NTS, NULL, 0, NULL, 0, NULL, 0),
                 stmt, 1)))
        print_catalog_rows(stmt, "foreignkey", FK_COLUMNS, 7);
    if (SQL_SUCCEEDED(
            step("procedures", p_SQLProceduresW(stmt, NULL, 0, NULL, 0, W(function, &other), SQL_NTS), stmt, 1)))
        print_catalog_rows(stmt, "procedure", PROCEDURE_COLUMNS, 2);
    if (SQL_SUCCEEDED(
            step("statistics",
                 p_SQLStatisticsW(stmt, NULL, 0, NULL, 0, (SQLWCHAR*)table.bytes, SQL_NTS, SQL_INDEX_ALL, SQL_QUICK),
                 stmt, 1)))
        print_catalog_rows(stmt, "statistic", TABLE_NAME_COLUMN, 1);
    if (SQL_SUCCEEDED(step("specialcolumns",
                           p_SQLSpecialColumnsW(stmt, SQL_ROWVER, NULL, 0, NULL, 0, (SQLWCHAR*)table.bytes, SQL_NTS,
                                                SQL_SCOPE_SESSION, SQL_NULLABLE),
                           stmt, 1)))
        print_catalog_rows(stmt, "specialcolumn", SPECIAL_COLUMNS, 3);
    if (SQL_SUCCEEDED(step("tableprivileges",
                           p_SQLTablePrivilegesW(stmt, NULL, 0, NULL, 0, (SQLWCHAR*)table.bytes, SQL_NTS), stmt, 1)))
        print_catalog_rows(stmt, "tableprivilege", PRIVILEGE_COLUMNS, 2);
    if (SQL_SUCCEEDED(step("columnprivileges",
                           p_SQLColumnPrivilegesW(stmt, NULL, 0, NULL, 0, (SQLWCHAR*)table.bytes, SQL_NTS, NULL, 0),
                           stmt, 1)))
        print_catalog_rows(stmt, "columnprivilege", TABLE_NAME_COLUMN, 1);

    /* The probe: quotes and a statement separator in the arguments are only text. */
    for (i = 0; i < 2; ++i)
    {
        if (SQL_SUCCEEDED(step("probe",
                               p_SQLTablesW(stmt, NULL, 0, W("x' OR '1'='1", &probe), SQL_NTS,
                                            W("%'; DROP TABLE t;--", &other), SQL_NTS, NULL, 0),
                               stmt, 1)))
            print_catalog_rows(stmt, "probed", TABLE_NAME_COLUMN, 1);
        if (SQL_SUCCEEDED(step("columnprobe",
                               p_SQLColumnsW(stmt, NULL, 0, W("x' OR '1'='1", &probe), SQL_NTS,
                                             W("%'; DROP TABLE t;--", &other), SQL_NTS, NULL, 0),
                               stmt, 1)))
            print_catalog_rows(stmt, "columnprobed", TABLE_NAME_COLUMN, 1);
    }
    snprintf(sql, sizeof sql, "SELECT count(*) FROM \"%s\"", in_table);
    print_query(stmt, "afterprobe", sql);
    print_query(stmt, "prepared",
                "SELECT name FROM pg_prepared_statements WHERE name LIKE 'PGODBCStmt-%' ORDER BY name");

    snprintf(sql, sizeof sql, "DROP FUNCTION \"%s\"", function);
    step("dropfunction", p_SQLExecDirectW(stmt, W(sql, &text), SQL_NTS), stmt, 1);
    snprintf(sql, sizeof sql, "DROP TABLE \"%s\"", child);
    step("dropchild", p_SQLExecDirectW(stmt, W(sql, &text), SQL_NTS), stmt, 1);
}

/* The catalog functions on the table, by ODBC's result shapes: TABLE_CAT, TABLE_SCHEM, TABLE_NAME,
 * TABLE_TYPE; COLUMN_NAME (4), DATA_TYPE (5), ORDINAL_POSITION (17); COLUMN_NAME (4), KEY_SEQ (5);
 * TYPE_NAME (1), DATA_TYPE (2). A function the driver refuses is printed with its records and
 * left at that. */
static void scenario_catalog(const char* in_table)
{
    static const SQLUSMALLINT TABLE_COLUMNS[] = {1, 2, 3, 4};
    static const SQLUSMALLINT COLUMN_COLUMNS[] = {4, 5, 17};
    static const SQLUSMALLINT KEY_COLUMNS[] = {4, 5};
    static const SQLUSMALLINT TYPE_COLUMNS[] = {1, 2};
    SQLHSTMT stmt = harness_statement();
    Wide table;
    Wide type;
    char sql[512];
    Wide text;
    create_table(stmt, in_table);
    W(in_table, &table);

    if (SQL_SUCCEEDED(step(
            "tables", p_SQLTablesW(stmt, NULL, 0, NULL, 0, (SQLWCHAR*)table.bytes, SQL_NTS, W("TABLE", &type), SQL_NTS),
            stmt, 1)))
        print_catalog_rows(stmt, "table", TABLE_COLUMNS, 4);
    if (SQL_SUCCEEDED(
            step("columns", p_SQLColumnsW(stmt, NULL, 0, NULL, 0, (SQLWCHAR*)table.bytes, SQL_NTS, NULL, 0), stmt, 1)))
        print_catalog_rows(stmt, "column", COLUMN_COLUMNS, 3);
    if (SQL_SUCCEEDED(
            step("primarykeys", p_SQLPrimaryKeysW(stmt, NULL, 0, NULL, 0, (SQLWCHAR*)table.bytes, SQL_NTS), stmt, 1)))
        print_catalog_rows(stmt, "key", KEY_COLUMNS, 2);
    if (SQL_SUCCEEDED(step("typeinfo", p_SQLGetTypeInfoW(stmt, SQL_ALL_TYPES), stmt, 1)))
        print_catalog_rows(stmt, "typeinfo", TYPE_COLUMNS, 2);
    scenario_more_catalog(stmt, in_table);

    /* What a query of the same table says of its columns, beside what SQLColumns says. */
    step("describe",
         p_SQLExecDirectW(stmt, W(with_table(sql, sizeof sql, "SELECT * FROM ", in_table, " WHERE false"), &text),
                          SQL_NTS),
         stmt, 0);
    print_result(stmt);
    drop_table(stmt, in_table);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* A text argument: "\N" is a null pointer. */
static SQLWCHAR* text_argument(const char* in_field, Wide* out_wide)
{
    return 0 == strcmp(in_field, "\\N") ? NULL : W(in_field, out_wide);
}

static SQLRETURN run_call(SQLHSTMT stmt, char** in_fields, int in_count)
{
    Wide a[6];
    const char* f = in_fields[0];
    int i;
    for (i = 1; i < 7; ++i)
        if (i >= in_count)
            in_fields[i] = "\\N";
#define T(n) text_argument(in_fields[n], &a[(n)-1]), SQL_NTS
    if (0 == strcmp(f, "tables"))
        return p_SQLTablesW(stmt, T(1), T(2), T(3), T(4));
    if (0 == strcmp(f, "columns"))
        return p_SQLColumnsW(stmt, T(1), T(2), T(3), T(4));
    if (0 == strcmp(f, "primarykeys"))
        return p_SQLPrimaryKeysW(stmt, T(1), T(2), T(3));
    if (0 == strcmp(f, "foreignkeys"))
        return p_SQLForeignKeysW(stmt, T(1), T(2), T(3), T(4), T(5), T(6));
    if (0 == strcmp(f, "procedures"))
        return p_SQLProceduresW(stmt, T(1), T(2), T(3));
    if (0 == strcmp(f, "procedurecolumns"))
        return p_SQLProcedureColumnsW(stmt, T(1), T(2), T(3), T(4));
    if (0 == strcmp(f, "tableprivileges"))
        return p_SQLTablePrivilegesW(stmt, T(1), T(2), T(3));
    if (0 == strcmp(f, "columnprivileges"))
        return p_SQLColumnPrivilegesW(stmt, T(1), T(2), T(3), T(4));
    if (0 == strcmp(f, "statistics"))
        return p_SQLStatisticsW(stmt, T(1), T(2), T(3), (SQLUSMALLINT)atoi(in_fields[4]),
                                (SQLUSMALLINT)atoi(in_fields[5]));
    if (0 == strcmp(f, "specialcolumns"))
        return p_SQLSpecialColumnsW(stmt, (SQLUSMALLINT)atoi(in_fields[1]), T(2), T(3), T(4),
                                    (SQLUSMALLINT)atoi(in_fields[5]), (SQLUSMALLINT)atoi(in_fields[6]));
    if (0 == strcmp(f, "exec"))
        return p_SQLExecDirectW(stmt, W(in_fields[1], &a[0]), SQL_NTS);
    if (0 == strcmp(f, "typeinfo"))
        return p_SQLGetTypeInfoW(stmt, (SQLSMALLINT)atoi(in_fields[1]));
#undef T
    printf("unknown=%s\n", f);
    harness_failed = 1;
    return SQL_ERROR;
}

static void scenario_calls(const char* in_file)
{
    FILE* calls = fopen(in_file, "r");
    char line[4096];
    int number = 0;
    SQLHSTMT stmt = harness_statement();
    if (NULL == calls)
    {
        fprintf(stderr, "odbc_client: cannot read %s\n", in_file);
        harness_failed = 2;
        return;
    }
    while (NULL != fgets(line, sizeof line, calls))
    {
        char* fields[8];
        int count = 0;
        char* cursor = line;
        line[strcspn(line, "\r\n")] = '\0';
        ++number;
        while (count < 8)
        {
            fields[count++] = cursor;
            cursor = strchr(cursor, '\t');
            if (NULL == cursor)
                break;
            *cursor++ = '\0';
        }
        if (count < 2)
            continue;
        printf("call=%d\n", number);
        step("metadataid", p_SQLSetStmtAttr(stmt, SQL_ATTR_METADATA_ID, (SQLPOINTER)(SQLULEN)(fields[0][0] == '1'), 0),
             stmt, 0);
        if (SQL_SUCCEEDED(step("rc", run_call(stmt, fields + 1, count - 1), stmt, 1)) && 0 != strcmp(fields[1], "exec"))
            print_result(stmt);
        p_SQLFreeStmt(stmt, SQL_CLOSE);
    }
    fclose(calls);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(int argc, char** argv)
{
    harness_program = "odbc_client";
    SQLHENV env = SQL_NULL_HENV;
    SQLRETURN rc = SQL_ERROR;
    Wide connection;

    if (argc != 6 || (atoi(argv[2]) != 2 && atoi(argv[2]) != 4))
    {
        fprintf(stderr, "usage: odbc_client DM_LIBRARY UNIT CONNECTION_STRING SCENARIO TABLE\n");
        return 2;
    }
    unit = atoi(argv[2]);
    if (0 != harness_open_library(argv[1]))
        return 2;
    LOAD(SQLDriverConnectW);
    LOAD(SQLGetDiagRecW);
    LOAD(SQLExecDirectW);
    LOAD(SQLPrepareW);
    LOAD(SQLDescribeColW);
    LOAD(SQLTablesW);
    LOAD(SQLColumnsW);
    LOAD(SQLPrimaryKeysW);
    LOAD(SQLGetTypeInfoW);
    LOAD(SQLForeignKeysW);
    LOAD(SQLProceduresW);
    LOAD(SQLStatisticsW);
    LOAD(SQLProcedureColumnsW);
    LOAD(SQLSpecialColumnsW);
    LOAD(SQLTablePrivilegesW);
    LOAD(SQLColumnPrivilegesW);

    if (SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)) &&
        SQL_SUCCEEDED(p_SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                      (SQLPOINTER)(0 == strcmp(argv[4], "calls2") ? SQL_OV_ODBC2 : SQL_OV_ODBC3), 0)) &&
        SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_DBC, env, &harness_dbc)))
    {
        rc = p_SQLDriverConnectW(harness_dbc, NULL, W(argv[3], &connection), SQL_NTS, NULL, 0, NULL,
                                 SQL_DRIVER_NOPROMPT);
        step("connect", rc, SQL_NULL_HSTMT, 0);
    }
    if (SQL_SUCCEEDED(rc))
    {
        if (0 == strcmp(argv[4], "session"))
            scenario_session(argv[5]);
        else if (0 == strcmp(argv[4], "catalog"))
            scenario_catalog(argv[5]);
        else if (0 == strcmp(argv[4], "calls2") || 0 == strcmp(argv[4], "calls3"))
            scenario_calls(argv[5]);
        else
        {
            fprintf(stderr, "odbc_client: no scenario %s\n", argv[4]);
            harness_failed = 2;
        }
        step("disconnect", p_SQLDisconnect(harness_dbc), SQL_NULL_HSTMT, 0);
    }
    else
        harness_failed = 1;
    p_SQLFreeHandle(SQL_HANDLE_DBC, harness_dbc);
    p_SQLFreeHandle(SQL_HANDLE_ENV, env);
    printf("end\n");
    return harness_failed;
}
