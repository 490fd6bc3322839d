/*
 * Conversions through a driver manager, for the integration tests. It loads the driver manager by
 * file name (neither manager is linked: their development headers conflict):
 *
 *   odbc_conversions DM_LIBRARY CONNECTION_STRING SCENARIO
 *
 *   getdata   one row holding a value of every mapped server type, read with SQLGetData into
 *             every C type (a fresh execution per C type), each value printed canonically
 *   sweep     columns of that row into CHAR, WCHAR and BINARY buffers of 0 to 80 bytes, canaries
 *             around each, every byte of the buffer and its fence printed in hex
 *   params    one value of every C type bound with SQLBindParameter into its SQL type, echoed by
 *             the server as text (SELECT CAST(? AS type)::text), boundary values included
 *   crossparams  every C type into every SQL type, a few boundary values each, echoed the same way
 *             (intervals in ISO 8601 form); then a NULL of each SQL type and a value at execution
 *   faults    values that once converted wrongly, each on every road it takes (SQLGetData, a bound
 *             column, SQLGetData in parts, a parameter, data at execution)
 *
 * Output, one fact per line:
 *   describe=<column>|<SQL type>
 *   cell=<column>|<C type>|<SQLRETURN>|<SQLSTATE or ->|<indicator>|<value>
 *   param=<case>|<SQLRETURN>|<SQLSTATE or ->|<server text>
 *   sweep=<column>|<C type>|<buffer length>|<SQLRETURN>|<SQLSTATE or ->|<indicator>|<buffer and fence in hex>
 *   canary=<column>|<C type>       when a byte past the reported or allowed length was written
 *   xparam=<C type>|<SQL type>|<value>|<SQLRETURN>|<SQLSTATE or ->|<server text>
 *   xnull=<SQL type>|NULL|...  and  xpushed=<SQL type>|<text>|...   the same fields
 *   scribbled=<C type>|<SQL type>|<value>   when the bound buffer or its indicator changed
 *   fault=<case>|<road>|<SQLRETURN>|<SQLSTATE or ->|...   the road's own fields
 *
 * Exit code 0 when the scenario ran, 1 when a step failed unexpectedly, 2 on bad usage.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

#include "../odbc_harness.h"

DM_FUNCTION(SQLPrepare);
DM_FUNCTION(SQLExecute);
DM_FUNCTION(SQLBindParameter);
DM_FUNCTION(SQLNumResultCols);
DM_FUNCTION(SQLFreeStmt);
DM_FUNCTION(SQLCloseCursor);
DM_FUNCTION(SQLDescribeCol);
DM_FUNCTION(SQLGetStmtAttr);
DM_FUNCTION(SQLSetDescField);
DM_FUNCTION(SQLParamData);
DM_FUNCTION(SQLPutData);
DM_FUNCTION(SQLBindCol);

static SQLHDBC dbc = SQL_NULL_HDBC;
static int failed = 0;

static void print_diags(SQLSMALLINT type, SQLHANDLE handle)
{
    print_diag_records(type, handle, 9);
}

/* The SQLSTATE of the statement's first record, "-" when there is none. */
static void first_state(SQLHSTMT stmt, char* out)
{
    SQLCHAR message[512];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    strcpy(out, "-");
    if (!SQL_SUCCEEDED(
            p_SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, (SQLCHAR*)out, &native, message, sizeof message, &length)))
        strcpy(out, "-");
}

struct CType
{
    const char* name;
    SQLSMALLINT type;
};

static const struct CType C_TYPES[] = {
    {"CHAR", SQL_C_CHAR},
    {"WCHAR", SQL_C_WCHAR},
    {"BINARY", SQL_C_BINARY},
    {"BIT", SQL_C_BIT},
    {"STINYINT", SQL_C_STINYINT},
    {"UTINYINT", SQL_C_UTINYINT},
    {"TINYINT", SQL_C_TINYINT},
    {"SSHORT", SQL_C_SSHORT},
    {"USHORT", SQL_C_USHORT},
    {"SHORT", SQL_C_SHORT},
    {"SLONG", SQL_C_SLONG},
    {"ULONG", SQL_C_ULONG},
    {"LONG", SQL_C_LONG},
    {"SBIGINT", SQL_C_SBIGINT},
    {"UBIGINT", SQL_C_UBIGINT},
    {"NUMERIC", SQL_C_NUMERIC},
    {"FLOAT", SQL_C_FLOAT},
    {"DOUBLE", SQL_C_DOUBLE},
    {"DATE", SQL_C_DATE},
    {"TIME", SQL_C_TIME},
    {"TIMESTAMP", SQL_C_TIMESTAMP},
    {"TYPE_DATE", SQL_C_TYPE_DATE},
    {"TYPE_TIME", SQL_C_TYPE_TIME},
    {"TYPE_TIMESTAMP", SQL_C_TYPE_TIMESTAMP},
    {"INTERVAL_YEAR", SQL_C_INTERVAL_YEAR},
    {"INTERVAL_MONTH", SQL_C_INTERVAL_MONTH},
    {"INTERVAL_YEAR_TO_MONTH", SQL_C_INTERVAL_YEAR_TO_MONTH},
    {"INTERVAL_DAY", SQL_C_INTERVAL_DAY},
    {"INTERVAL_HOUR", SQL_C_INTERVAL_HOUR},
    {"INTERVAL_MINUTE", SQL_C_INTERVAL_MINUTE},
    {"INTERVAL_SECOND", SQL_C_INTERVAL_SECOND},
    {"INTERVAL_DAY_TO_HOUR", SQL_C_INTERVAL_DAY_TO_HOUR},
    {"INTERVAL_DAY_TO_MINUTE", SQL_C_INTERVAL_DAY_TO_MINUTE},
    {"INTERVAL_DAY_TO_SECOND", SQL_C_INTERVAL_DAY_TO_SECOND},
    {"INTERVAL_HOUR_TO_MINUTE", SQL_C_INTERVAL_HOUR_TO_MINUTE},
    {"INTERVAL_HOUR_TO_SECOND", SQL_C_INTERVAL_HOUR_TO_SECOND},
    {"INTERVAL_MINUTE_TO_SECOND", SQL_C_INTERVAL_MINUTE_TO_SECOND},
    {"GUID", SQL_C_GUID},
};

/* UTF-16 code units to UTF-8, for printing wide text. */
static void utf16_to_utf8(const SQLWCHAR* in, size_t units, char* out, size_t room)
{
    size_t o = 0, i;
    for (i = 0; i < units && o + 5 < room; ++i)
    {
        uint32_t c = in[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80)
            out[o++] = (char)c;
        else if (c < 0x800)
        {
            out[o++] = (char)(0xC0 | (c >> 6));
            out[o++] = (char)(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out[o++] = (char)(0xE0 | (c >> 12));
            out[o++] = (char)(0x80 | ((c >> 6) & 0x3F));
            out[o++] = (char)(0x80 | (c & 0x3F));
        }
        else
        {
            out[o++] = (char)(0xF0 | (c >> 18));
            out[o++] = (char)(0x80 | ((c >> 12) & 0x3F));
            out[o++] = (char)(0x80 | ((c >> 6) & 0x3F));
            out[o++] = (char)(0x80 | (c & 0x3F));
        }
    }
    out[o] = 0;
}

static void print_interval(const SQL_INTERVAL_STRUCT* iv, char* out)
{
    if (iv->interval_type == SQL_IS_YEAR || iv->interval_type == SQL_IS_MONTH ||
        iv->interval_type == SQL_IS_YEAR_TO_MONTH)
        sprintf(out, "%d|%d|%lu-%lu", (int)iv->interval_type, (int)iv->interval_sign,
                (unsigned long)iv->intval.year_month.year, (unsigned long)iv->intval.year_month.month);
    else
        sprintf(out, "%d|%d|%lu %lu:%lu:%lu.%lu", (int)iv->interval_type, (int)iv->interval_sign,
                (unsigned long)iv->intval.day_second.day, (unsigned long)iv->intval.day_second.hour,
                (unsigned long)iv->intval.day_second.minute, (unsigned long)iv->intval.day_second.second,
                (unsigned long)iv->intval.day_second.fraction);
}

/* A value of a C type as text: the form the test builds its expectations in. */
static void format_value(SQLSMALLINT type, const unsigned char* buf, SQLLEN ind, char* out)
{
    size_t i;
    switch (type)
    {
    case SQL_C_CHAR:
        sprintf(out, "%s", (const char*)buf);
        break;
    case SQL_C_WCHAR:
        utf16_to_utf8((const SQLWCHAR*)buf, ind / sizeof(SQLWCHAR), out, 1024);
        break;
    case SQL_C_BINARY:
        for (i = 0; i < (size_t)ind && i < 256; ++i)
            sprintf(out + 2 * i, "%02x", buf[i]);
        out[2 * i] = 0;
        break;
    case SQL_C_BIT:
    case SQL_C_UTINYINT:
        sprintf(out, "%u", (unsigned)*(const unsigned char*)buf);
        break;
    case SQL_C_STINYINT:
    case SQL_C_TINYINT:
        sprintf(out, "%d", (int)*(const signed char*)buf);
        break;
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
        sprintf(out, "%d", (int)*(const short*)buf);
        break;
    case SQL_C_USHORT:
        sprintf(out, "%u", (unsigned)*(const unsigned short*)buf);
        break;
    case SQL_C_SLONG:
    case SQL_C_LONG:
        sprintf(out, "%d", (int)*(const int32_t*)buf);
        break;
    case SQL_C_ULONG:
        sprintf(out, "%u", (unsigned)*(const uint32_t*)buf);
        break;
    case SQL_C_SBIGINT:
        sprintf(out, "%lld", (long long)*(const int64_t*)buf);
        break;
    case SQL_C_UBIGINT:
        sprintf(out, "%llu", (unsigned long long)*(const uint64_t*)buf);
        break;
    case SQL_C_FLOAT:
        sprintf(out, "%.9g", (double)*(const float*)buf);
        break;
    case SQL_C_DOUBLE:
        sprintf(out, "%.17g", *(const double*)buf);
        break;
    case SQL_C_NUMERIC:
    {
        const SQL_NUMERIC_STRUCT* n = (const SQL_NUMERIC_STRUCT*)buf;
        unsigned __int128 v = 0;
        char digits[64];
        int d = 0;
        for (i = 16; i-- > 0;)
            v = (v << 8) | n->val[i];
        do
        {
            digits[d++] = (char)('0' + (int)(v % 10));
            v /= 10;
        } while (v);
        sprintf(out, "%d|%d|%s", (int)n->precision, (int)n->scale, n->sign ? "" : "-");
        while (d > 0)
        {
            size_t len = strlen(out);
            out[len] = digits[--d];
            out[len + 1] = 0;
        }
        break;
    }
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
    {
        const SQL_DATE_STRUCT* v = (const SQL_DATE_STRUCT*)buf;
        sprintf(out, "%04d-%02u-%02u", (int)v->year, (unsigned)v->month, (unsigned)v->day);
        break;
    }
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME:
    {
        const SQL_TIME_STRUCT* v = (const SQL_TIME_STRUCT*)buf;
        sprintf(out, "%02u:%02u:%02u", (unsigned)v->hour, (unsigned)v->minute, (unsigned)v->second);
        break;
    }
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
    {
        const SQL_TIMESTAMP_STRUCT* v = (const SQL_TIMESTAMP_STRUCT*)buf;
        sprintf(out, "%04d-%02u-%02u %02u:%02u:%02u.%09lu", (int)v->year, (unsigned)v->month, (unsigned)v->day,
                (unsigned)v->hour, (unsigned)v->minute, (unsigned)v->second, (unsigned long)v->fraction);
        break;
    }
    case SQL_C_GUID:
    {
        const SQLGUID* g = (const SQLGUID*)buf;
        sprintf(out, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", (unsigned)g->Data1, (unsigned)g->Data2,
                (unsigned)g->Data3, g->Data4[0], g->Data4[1], g->Data4[2], g->Data4[3], g->Data4[4], g->Data4[5],
                g->Data4[6], g->Data4[7]);
        break;
    }
    default:
        print_interval((const SQL_INTERVAL_STRUCT*)buf, out);
        break;
    }
}

/* Every mapped server type in one row; the test holds the same literals. */
static const char* const ROW_SQL =
    "SELECT CAST(-32768 AS smallint), CAST(2147483647 AS integer), CAST(-9223372036854775808 AS bigint),"
    " CAST(12345.678 AS numeric(10,3)), CAST(1.5 AS real), CAST(-0.25 AS double precision),"
    " CAST('h\xc3\xa9llo w\xc3\xb6rld' AS text), CAST('ab' AS char(5)), CAST('\\xdeadbeef' AS bytea),"
    " CAST('2024-02-29' AS date), CAST('13:45:56.789' AS time), CAST('2024-02-29 13:45:56.789' AS timestamp),"
    " CAST('2024-02-29 13:45:56.789+00' AS timestamptz), CAST('3 days 04:05:06.5' AS interval),"
    " CAST(true AS boolean), CAST('12345678-9abc-def0-1234-56789abcdef0' AS uuid), CAST(7 AS smallint),"
    " CAST('42' AS varchar(10))";

#define CANARY 0xA5
#define BUFFER 512

static void scenario_getdata(void)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLSMALLINT columns = 0, c;
    size_t t;
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    for (t = 0; t < sizeof C_TYPES / sizeof C_TYPES[0]; ++t)
    {
        SQLRETURN rc = p_SQLExecDirect(stmt, (SQLCHAR*)ROW_SQL, SQL_NTS);
        if (!SQL_SUCCEEDED(rc))
        {
            printf("execute=%d\n", (int)rc);
            print_diags(SQL_HANDLE_STMT, stmt);
            failed = 1;
            return;
        }
        p_SQLNumResultCols(stmt, &columns);
        if (0 == t)
        {
            for (c = 1; c <= columns; ++c)
            {
                SQLCHAR name[64];
                SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
                SQLULEN size = 0;
                p_SQLDescribeCol(stmt, c, name, sizeof name, &nameLength, &sqlType, &size, &digits, &nullable);
                printf("describe=%d|%d\n", (int)c, (int)sqlType);
            }
        }
        rc = p_SQLFetch(stmt);
        if (!SQL_SUCCEEDED(rc))
        {
            printf("fetch=%d\n", (int)rc);
            print_diags(SQL_HANDLE_STMT, stmt);
            failed = 1;
            return;
        }
        for (c = 1; c <= columns; ++c)
        {
            unsigned char buf[BUFFER + 16];
            char value[2048];
            char state[6];
            SQLLEN ind = -12345;
            size_t k, limit;
            memset(buf, CANARY, sizeof buf);
            rc = p_SQLGetData(stmt, c, C_TYPES[t].type, buf, BUFFER, &ind);
            first_state(stmt, state);
            value[0] = 0;
            if (SQL_SUCCEEDED(rc) && ind >= 0)
                format_value(C_TYPES[t].type, buf, ind, value);
            else if (SQL_SUCCEEDED(rc) && ind == SQL_NULL_DATA)
                strcpy(value, "NULL");
            printf("cell=%d|%s|%d|%s|%ld|%s\n", (int)c, C_TYPES[t].name, (int)rc, state, (long)ind, value);
            /* Nothing past the buffer, and for text nothing past the terminator. */
            limit = BUFFER;
            if (SQL_SUCCEEDED(rc) && ind >= 0 && ind < BUFFER &&
                (C_TYPES[t].type == SQL_C_CHAR || C_TYPES[t].type == SQL_C_BINARY))
                limit = (size_t)ind + (C_TYPES[t].type == SQL_C_CHAR ? 1 : 0);
            else if (SQL_SUCCEEDED(rc) && ind >= 0 && ind < BUFFER && C_TYPES[t].type == SQL_C_WCHAR)
                limit = (size_t)ind + sizeof(SQLWCHAR);
            for (k = limit; k < sizeof buf; ++k)
            {
                if (buf[k] != CANARY)
                {
                    printf("canary=%d|%s\n", (int)c, C_TYPES[t].name);
                    break;
                }
            }
        }
        p_SQLCloseCursor(stmt);
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Most cases leave the last two fields out. */
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

/* Columns of the row read into CHAR, WCHAR and BINARY buffers of every size from 0 to 80 bytes,
 * each fenced by canaries; a fresh execution per read. */
static void scenario_sweep(void)
{
    static const int columns[] = {2, 4, 7, 9, 10, 12, 14, 16};
    static const SQLSMALLINT types[] = {SQL_C_CHAR, SQL_C_WCHAR, SQL_C_BINARY};
    static const char* const names[] = {"CHAR", "WCHAR", "BINARY"};
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    size_t c, t;
    SQLLEN size;
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    for (c = 0; c < sizeof columns / sizeof columns[0]; ++c)
        for (t = 0; t < 3; ++t)
            for (size = 0; size <= 80; ++size)
            {
                unsigned char buf[80 + 16];
                char hex[2 * sizeof buf + 1];
                char state[6];
                SQLLEN ind = -12345;
                SQLRETURN rc;
                size_t k;
                if (!SQL_SUCCEEDED(p_SQLExecDirect(stmt, (SQLCHAR*)ROW_SQL, SQL_NTS)) ||
                    !SQL_SUCCEEDED(p_SQLFetch(stmt)))
                {
                    print_diags(SQL_HANDLE_STMT, stmt);
                    failed = 1;
                    return;
                }
                memset(buf, CANARY, sizeof buf);
                rc = p_SQLGetData(stmt, (SQLUSMALLINT)columns[c], types[t], buf, size, &ind);
                first_state(stmt, state);
                if (SQL_SUCCESS_WITH_INFO == rc && 0 != strcmp(state, "01004"))
                    print_diags(SQL_HANDLE_STMT, stmt);
                for (k = 0; k < sizeof buf; ++k)
                    sprintf(hex + 2 * k, "%02x", buf[k]);
                printf("sweep=%d|%s|%ld|%d|%s|%ld|%s\n", columns[c], names[t], (long)size, (int)rc, state, (long)ind,
                       hex);
                p_SQLCloseCursor(stmt);
            }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

struct Param
{
    const char* name;
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    SQLULEN size;
    SQLSMALLINT digits;
    const char* cast; /* the server type the value is cast to */
    SQLLEN length;    /* the indicator: SQL_NTS, a byte count, or 0 for a fixed type */
    const void* value;
    const char* sql;   /* the statement, when not the plain echo of the cast */
    SQLSMALLINT scale; /* the application's scale for SQL_C_NUMERIC, set through the descriptor */
};

static void run_param(SQLHSTMT stmt, const struct Param* p)
{
    char sql[256];
    char text[1024];
    char state[6];
    SQLLEN ind = p->length;
    SQLLEN textInd = 0;
    SQLRETURN rc;
    if (p->sql)
        snprintf(sql, sizeof sql, "%s", p->sql);
    else
        snprintf(sql, sizeof sql, "SELECT CAST(CAST(? AS %s) AS text)", p->cast);
    rc = p_SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, p->cType, p->sqlType, p->size, p->digits,
                                (SQLPOINTER)p->value, 0 < p->length ? p->length : 0, &ind);
    if (SQL_SUCCEEDED(rc) && p->scale)
    {
        /* The numeric's precision and scale come from the application descriptor only. */
        SQLHDESC apd = SQL_NULL_HDESC;
        rc = p_SQLGetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, &apd, 0, NULL);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLSetDescField(apd, 1, SQL_DESC_PRECISION, (SQLPOINTER)(SQLLEN)p->size, 0);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLSetDescField(apd, 1, SQL_DESC_SCALE, (SQLPOINTER)(SQLLEN)p->scale, 0);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLSetDescField(apd, 1, SQL_DESC_DATA_PTR, (SQLPOINTER)p->value, 0);
    }
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLExecute(stmt);
    first_state(stmt, state);
    if (!SQL_SUCCEEDED(rc))
        print_diags(SQL_HANDLE_STMT, stmt);
    text[0] = 0;
    if (SQL_SUCCEEDED(rc))
    {
        SQLRETURN frc = p_SQLFetch(stmt);
        if (SQL_SUCCEEDED(frc))
            frc = p_SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &textInd);
        if (!SQL_SUCCEEDED(frc))
        {
            printf("paramfetch=%s|%d\n", p->name, (int)frc);
            print_diags(SQL_HANDLE_STMT, stmt);
        }
        else if (textInd == SQL_NULL_DATA)
            strcpy(text, "NULL");
    }
    printf("param=%s|%d|%s|%s\n", p->name, (int)rc, state, text);
    p_SQLCloseCursor(stmt);
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);
}

static void scenario_params(void)
{
    static const signed char s8min = -128;
    static const unsigned char u8max = 255;
    static const unsigned char bit1 = 1;
    static const short s16min = -32768;
    static const unsigned short u16max = 65535;
    static const int32_t s32min = INT32_MIN;
    static const uint32_t u32max = UINT32_MAX;
    static const int64_t s64min = INT64_MIN;
    static const uint64_t u64max = UINT64_MAX;
    static const float f = 0.5f;
    static const double dmax = 1e308;
    static const double dneg = -0.125;
    static const double dtenths = 0.30000000000000004;
    static const float fthird = 1.0f / 3.0f;
    static const char text[] = "it's \\ h\xc3\xa9";
    static const SQLWCHAR wide[] = {'w', 0xE9, 0x4E2D, 0xD83D, 0xDE00, 0};
    static const unsigned char bytes[] = {0x00, 0xff, 0x10, 0x80};
    static const SQL_DATE_STRUCT dateLow = {1, 1, 1};
    static const SQL_DATE_STRUCT dateHigh = {9999, 12, 31};
    static const SQL_TIME_STRUCT timeHigh = {23, 59, 59};
    static const SQL_TIMESTAMP_STRUCT tsHigh = {9999, 12, 31, 23, 59, 59, 999999000};
    static const SQL_TIMESTAMP_STRUCT tsLeap = {2024, 2, 29, 0, 0, 0, 0};
    static SQL_NUMERIC_STRUCT numeric;
    static SQL_NUMERIC_STRUCT numericNeg;
    static const SQLGUID guid = {0x12345678, 0x9abc, 0xdef0, {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0}};
    static SQL_INTERVAL_STRUCT daySecond;
    static SQL_INTERVAL_STRUCT yearMonth;
    static const char charInt[] = "-2147483648";
    static const SQLWCHAR wideNumber[] = {'-', '4', '2', 0};
    static const char charDate[] = "2024-02-29";
    static const char charNumeric[] = "-99999.999";
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    size_t i;

    /* 12345.678 as precision 10, scale 3: 12345678 little-endian. */
    memset(&numeric, 0, sizeof numeric);
    numeric.precision = 10;
    numeric.scale = 3;
    numeric.sign = 1;
    numeric.val[0] = 12345678 & 0xff;
    numeric.val[1] = (12345678 >> 8) & 0xff;
    numeric.val[2] = (12345678 >> 16) & 0xff;
    numericNeg = numeric;
    numericNeg.sign = 0;
    memset(&daySecond, 0, sizeof daySecond);
    daySecond.interval_type = SQL_IS_DAY_TO_SECOND;
    daySecond.interval_sign = SQL_FALSE;
    daySecond.intval.day_second.day = 3;
    daySecond.intval.day_second.hour = 4;
    daySecond.intval.day_second.minute = 5;
    daySecond.intval.day_second.second = 6;
    daySecond.intval.day_second.fraction = 500000;
    memset(&yearMonth, 0, sizeof yearMonth);
    yearMonth.interval_type = SQL_IS_YEAR_TO_MONTH;
    yearMonth.intval.year_month.year = 2;
    yearMonth.intval.year_month.month = 11;

    {
        const struct Param params[] = {
            {"stinyint", SQL_C_STINYINT, SQL_SMALLINT, 0, 0, "smallint", 0, &s8min},
            {"utinyint", SQL_C_UTINYINT, SQL_SMALLINT, 0, 0, "smallint", 0, &u8max},
            {"tinyint", SQL_C_TINYINT, SQL_SMALLINT, 0, 0, "smallint", 0, &s8min},
            {"bit", SQL_C_BIT, SQL_BIT, 0, 0, "boolean", 0, &bit1},
            {"sshort", SQL_C_SSHORT, SQL_SMALLINT, 0, 0, "smallint", 0, &s16min},
            {"ushort", SQL_C_USHORT, SQL_INTEGER, 0, 0, "integer", 0, &u16max},
            {"short", SQL_C_SHORT, SQL_SMALLINT, 0, 0, "smallint", 0, &s16min},
            {"slong", SQL_C_SLONG, SQL_INTEGER, 0, 0, "integer", 0, &s32min},
            {"ulong", SQL_C_ULONG, SQL_BIGINT, 0, 0, "bigint", 0, &u32max},
            {"long", SQL_C_LONG, SQL_INTEGER, 0, 0, "integer", 0, &s32min},
            {"sbigint", SQL_C_SBIGINT, SQL_BIGINT, 0, 0, "bigint", 0, &s64min},
            {"ubigint", SQL_C_UBIGINT, SQL_NUMERIC, 20, 0, "numeric", 0, &u64max},
            {"float", SQL_C_FLOAT, SQL_REAL, 0, 0, "real", 0, &f},
            {"double", SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, "double precision", 0, &dmax},
            {"doublenumeric", SQL_C_DOUBLE, SQL_NUMERIC, 10, 3, "numeric", 0, &dneg},
            {"numeric", SQL_C_NUMERIC, SQL_NUMERIC, 10, 3, "numeric", 0, &numeric},
            {"numericneg", SQL_C_NUMERIC, SQL_DECIMAL, 10, 3, "numeric", 0, &numericNeg},
            {"char", SQL_C_CHAR, SQL_VARCHAR, 20, 0, "text", SQL_NTS, text},
            {"charlength", SQL_C_CHAR, SQL_VARCHAR, 20, 0, "text", 4, text},
            {"charinteger", SQL_C_CHAR, SQL_INTEGER, 0, 0, "integer", SQL_NTS, charInt},
            {"chardate", SQL_C_CHAR, SQL_TYPE_DATE, 0, 0, "date", SQL_NTS, charDate},
            {"charnumeric", SQL_C_CHAR, SQL_NUMERIC, 8, 3, "numeric", SQL_NTS, charNumeric},
            {"wchar", SQL_C_WCHAR, SQL_WVARCHAR, 20, 0, "text", SQL_NTS, wide},
            {"wcharlength", SQL_C_WCHAR, SQL_WVARCHAR, 20, 0, "text", 2 * sizeof(SQLWCHAR), wide},
            {"binary", SQL_C_BINARY, SQL_VARBINARY, 4, 0, "bytea", sizeof bytes, bytes},
            {"typedatelow", SQL_C_TYPE_DATE, SQL_TYPE_DATE, 0, 0, "date", 0, &dateLow},
            {"datehigh", SQL_C_DATE, SQL_TYPE_DATE, 0, 0, "date", 0, &dateHigh},
            {"typetime", SQL_C_TYPE_TIME, SQL_TYPE_TIME, 0, 0, "time", 0, &timeHigh},
            {"time", SQL_C_TIME, SQL_TYPE_TIME, 0, 0, "time", 0, &timeHigh},
            {"typetimestamp", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 26, 6, "timestamp", 0, &tsHigh},
            {"timestamp", SQL_C_TIMESTAMP, SQL_TYPE_TIMESTAMP, 26, 6, "timestamp", 0, &tsLeap},
            {"timestampdate", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_DATE, 0, 0, "date", 0, &tsLeap},
            {"guid", SQL_C_GUID, SQL_GUID, 0, 0, "uuid", 0, &guid},
            {"slongvarchar", SQL_C_SLONG, SQL_VARCHAR, 11, 0, "text", 0, &s32min},
            {"null", SQL_C_SLONG, SQL_INTEGER, 0, 0, "integer", SQL_NULL_DATA, &s32min},
            /* Every C type into text. */
            {"stinyinttext", SQL_C_STINYINT, SQL_VARCHAR, 60, 0, "text", 0, &s8min},
            {"utinyinttext", SQL_C_UTINYINT, SQL_VARCHAR, 60, 0, "text", 0, &u8max},
            {"bittext", SQL_C_BIT, SQL_VARCHAR, 60, 0, "text", 0, &bit1},
            {"sshorttext", SQL_C_SSHORT, SQL_VARCHAR, 60, 0, "text", 0, &s16min},
            {"ushorttext", SQL_C_USHORT, SQL_VARCHAR, 60, 0, "text", 0, &u16max},
            {"ulongtext", SQL_C_ULONG, SQL_VARCHAR, 60, 0, "text", 0, &u32max},
            {"sbiginttext", SQL_C_SBIGINT, SQL_VARCHAR, 60, 0, "text", 0, &s64min},
            {"ubiginttext", SQL_C_UBIGINT, SQL_WVARCHAR, 60, 0, "text", 0, &u64max},
            {"floattext", SQL_C_FLOAT, SQL_VARCHAR, 60, 0, "text", 0, &f},
            {"doubletext", SQL_C_DOUBLE, SQL_WVARCHAR, 60, 0, "text", 0, &dneg},
            {"numerictext", SQL_C_NUMERIC, SQL_VARCHAR, 60, 0, "text", 0, &numericNeg},
            {"datetext", SQL_C_TYPE_DATE, SQL_VARCHAR, 60, 0, "text", 0, &dateHigh},
            {"timetext", SQL_C_TYPE_TIME, SQL_VARCHAR, 60, 0, "text", 0, &timeHigh},
            {"timetextexact", SQL_C_TYPE_TIME, SQL_VARCHAR, 8, 0, "text", 0, &timeHigh},
            {"timetextshort", SQL_C_TYPE_TIME, SQL_VARCHAR, 5, 0, "text", 0, &timeHigh},
            {"timestamptext", SQL_C_TYPE_TIMESTAMP, SQL_VARCHAR, 60, 0, "text", 0, &tsHigh},
            {"guidtext", SQL_C_GUID, SQL_VARCHAR, 60, 0, "text", 0, &guid},
            {"guidwideshort", SQL_C_GUID, SQL_WVARCHAR, 10, 0, "text", 0, &guid},
            {"guidshort", SQL_C_GUID, SQL_VARCHAR, 10, 0, "text", 0, &guid},
            {"binarytext", SQL_C_BINARY, SQL_VARCHAR, 60, 0, "text", 3, "abc"},
            {"binaryzerotext", SQL_C_BINARY, SQL_VARCHAR, 60, 0, "text", sizeof bytes, bytes},
            {"intervaldaysecondtext", SQL_C_INTERVAL_DAY_TO_SECOND, SQL_VARCHAR, 60, 0, "interval", 0, &daySecond},
            {"intervalyearmonthtext", SQL_C_INTERVAL_YEAR_TO_MONTH, SQL_VARCHAR, 60, 0, "interval", 0, &yearMonth},
            /* Text into every kind of column. */
            {"charbigint", SQL_C_CHAR, SQL_BIGINT, 0, 0, "bigint", SQL_NTS, "-9223372036854775808"},
            {"chardouble", SQL_C_CHAR, SQL_DOUBLE, 0, 0, "double precision", SQL_NTS, "-1.5e300"},
            {"charreal", SQL_C_CHAR, SQL_REAL, 0, 0, "real", SQL_NTS, "0.5"},
            {"charbit", SQL_C_CHAR, SQL_BIT, 0, 0, "boolean", SQL_NTS, "1"},
            {"chartime", SQL_C_CHAR, SQL_TYPE_TIME, 0, 0, "time", SQL_NTS, "23:59:59"},
            {"chartimestamp", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 23, 3, "timestamp", SQL_NTS, "2024-02-29 13:45:56.789"},
            {"charguid", SQL_C_CHAR, SQL_GUID, 0, 0, "uuid", SQL_NTS, "12345678-9abc-def0-1234-56789abcdef0"},
            {"charbinary", SQL_C_CHAR, SQL_VARBINARY, 4, 0, "bytea", SQL_NTS, "00FF1080"},
            {"charsmallintrange", SQL_C_CHAR, SQL_SMALLINT, 0, 0, "smallint", SQL_NTS, "32768"},
            {"charintegerbad", SQL_C_CHAR, SQL_INTEGER, 0, 0, "integer", SQL_NTS, "12x"},
            {"wcharinteger", SQL_C_WCHAR, SQL_INTEGER, 0, 0, "integer", SQL_NTS, wideNumber},
            /* Narrowing and crossing kinds. */
            {"slongsmallint", SQL_C_SLONG, SQL_SMALLINT, 0, 0, "smallint", 0, &s32min},
            {"doublereal", SQL_C_DOUBLE, SQL_REAL, 0, 0, "real", 0, &dmax},
            {"ubigintbigint", SQL_C_UBIGINT, SQL_BIGINT, 0, 0, "bigint", 0, &u64max},
            {"tinyintbit", SQL_C_TINYINT, SQL_BIT, 0, 0, "boolean", 0, &s8min},
            {"utinyintinteger", SQL_C_UTINYINT, SQL_INTEGER, 0, 0, "integer", 0, &u8max},
            {"floatdouble", SQL_C_FLOAT, SQL_DOUBLE, 0, 0, "double precision", 0, &f},
            {"sbigintdouble", SQL_C_SBIGINT, SQL_DOUBLE, 0, 0, "double precision", 0, &s64min},
            {"datetimestamp", SQL_C_TYPE_DATE, SQL_TYPE_TIMESTAMP, 26, 6, "timestamp", 0, &dateHigh},
            {"timestamptime", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIME, 0, 0, "time", 0, &tsLeap},
            {"numericscale", SQL_C_NUMERIC, SQL_NUMERIC, 10, 3, "numeric", 0, &numeric, NULL, 3},
            {"doubleexact", SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, "", 0, &dtenths,
             "SELECT CAST(CAST(? AS double precision) = CAST('0.30000000000000004' AS double precision) AS text)", 0},
            {"doubleexactnumeric", SQL_C_DOUBLE, SQL_NUMERIC, 20, 17, "numeric", 0, &dtenths},
            {"floatexact", SQL_C_FLOAT, SQL_REAL, 0, 0, "", 0, &fthird,
             "SELECT CAST(CAST(? AS real) = CAST('0.33333334' AS real) AS text)", 0},
            {"sbigintdoubleexact", SQL_C_SBIGINT, SQL_DOUBLE, 0, 0, "", 0, &s64min,
             "SELECT CAST(CAST(? AS double precision) = CAST('-9223372036854775808' AS double precision) AS text)", 0},
            {"timestamptimefraction", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIME, 0, 0, "time", 0, &tsHigh},
        };
        p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        for (i = 0; i < sizeof params / sizeof params[0]; ++i)
            run_param(stmt, &params[i]);
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

/* ---- crossparams: every (C type, SQL type) pair as a parameter ---- */

/* The SQL types a parameter is bound as, with the column size and decimal digits it is bound with
 * and the server type the echo casts it to. */
struct XSqlType
{
    const char* name;
    SQLSMALLINT type;
    SQLULEN size;
    SQLSMALLINT digits;
    const char* cast;
};

static const struct XSqlType X_SQL_TYPES[] = {
    {"CHAR", SQL_CHAR, 40, 0, "text"},
    {"VARCHAR", SQL_VARCHAR, 40, 0, "text"},
    {"LONGVARCHAR", SQL_LONGVARCHAR, 40, 0, "text"},
    {"WCHAR", SQL_WCHAR, 40, 0, "text"},
    {"WVARCHAR", SQL_WVARCHAR, 40, 0, "text"},
    {"WLONGVARCHAR", SQL_WLONGVARCHAR, 40, 0, "text"},
    /* columns too short for some values */
    {"VARCHAR(10)", SQL_VARCHAR, 10, 0, "text"},
    {"WVARCHAR(10)", SQL_WVARCHAR, 10, 0, "text"},
    {"BIT", SQL_BIT, 1, 0, "boolean"},
    {"TINYINT", SQL_TINYINT, 3, 0, "smallint"},
    {"SMALLINT", SQL_SMALLINT, 5, 0, "smallint"},
    {"INTEGER", SQL_INTEGER, 10, 0, "integer"},
    {"BIGINT", SQL_BIGINT, 19, 0, "bigint"},
    {"REAL", SQL_REAL, 7, 0, "real"},
    {"FLOAT", SQL_FLOAT, 15, 0, "double precision"},
    {"DOUBLE", SQL_DOUBLE, 15, 0, "double precision"},
    {"NUMERIC", SQL_NUMERIC, 38, 2, "numeric"},
    {"DECIMAL", SQL_DECIMAL, 20, 0, "numeric"},
    {"BINARY", SQL_BINARY, 40, 0, "bytea"},
    {"VARBINARY", SQL_VARBINARY, 40, 0, "bytea"},
    {"LONGVARBINARY", SQL_LONGVARBINARY, 40, 0, "bytea"},
    {"TYPE_DATE", SQL_TYPE_DATE, 10, 0, "date"},
    {"TYPE_TIME", SQL_TYPE_TIME, 8, 0, "time"},
    {"TYPE_TIMESTAMP", SQL_TYPE_TIMESTAMP, 26, 6, "timestamp"},
    {"INTERVAL_YEAR", SQL_INTERVAL_YEAR, 9, 0, "interval"},
    {"INTERVAL_MONTH", SQL_INTERVAL_MONTH, 9, 0, "interval"},
    {"INTERVAL_YEAR_TO_MONTH", SQL_INTERVAL_YEAR_TO_MONTH, 12, 0, "interval"},
    {"INTERVAL_DAY", SQL_INTERVAL_DAY, 9, 0, "interval"},
    {"INTERVAL_HOUR", SQL_INTERVAL_HOUR, 9, 0, "interval"},
    {"INTERVAL_MINUTE", SQL_INTERVAL_MINUTE, 9, 0, "interval"},
    {"INTERVAL_SECOND", SQL_INTERVAL_SECOND, 16, 6, "interval"},
    {"INTERVAL_DAY_TO_HOUR", SQL_INTERVAL_DAY_TO_HOUR, 12, 0, "interval"},
    {"INTERVAL_DAY_TO_MINUTE", SQL_INTERVAL_DAY_TO_MINUTE, 15, 0, "interval"},
    {"INTERVAL_DAY_TO_SECOND", SQL_INTERVAL_DAY_TO_SECOND, 26, 6, "interval"},
    {"INTERVAL_HOUR_TO_MINUTE", SQL_INTERVAL_HOUR_TO_MINUTE, 12, 0, "interval"},
    {"INTERVAL_HOUR_TO_SECOND", SQL_INTERVAL_HOUR_TO_SECOND, 22, 6, "interval"},
    {"INTERVAL_MINUTE_TO_SECOND", SQL_INTERVAL_MINUTE_TO_SECOND, 19, 6, "interval"},
    {"GUID", SQL_GUID, 36, 0, "uuid"},
};

/* One value to bind: its bytes, and the form the test reads it in (no '|'). */
struct XValue
{
    unsigned char bytes[400];
    SQLLEN length;
    char text[400];
};

#define X_MAX_VALUES 8

static void x_bytes(struct XValue* v, const void* data, size_t length)
{
    memcpy(v->bytes, data, length);
    v->length = (SQLLEN)length;
}

static void x_text(struct XValue* v, const char* text)
{
    x_bytes(v, text, strlen(text));
    snprintf(v->text, sizeof v->text, "%s", text);
}

/* UTF-8 to UTF-16 code units. */
static size_t x_utf16(const char* in, SQLWCHAR* out)
{
    size_t n = 0;
    const unsigned char* s = (const unsigned char*)in;
    while (*s)
    {
        uint32_t c = *s;
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        int k;
        if (extra)
            c &= 0x3F >> extra;
        for (k = 1; k <= extra; ++k)
            c = (c << 6) | (s[k] & 0x3F);
        s += 1 + extra;
        if (c >= 0x10000)
        {
            out[n++] = (SQLWCHAR)(0xD800 + ((c - 0x10000) >> 10));
            out[n++] = (SQLWCHAR)(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
            out[n++] = (SQLWCHAR)c;
    }
    return n;
}

static void x_hex_text(struct XValue* v)
{
    SQLLEN i;
    for (i = 0; i < v->length; ++i)
        sprintf(v->text + 2 * i, "%02x", v->bytes[i]);
    v->text[2 * v->length] = 0;
}

static void x_put_le(unsigned char* out, uint64_t value, int width)
{
    int i;
    for (i = 0; i < width; ++i)
        out[i] = (unsigned char)(value >> (8 * i));
}

/* Consecutive fields of one width, as a struct lays them out. */
static void x_put_fields(unsigned char* out, int width, const uint64_t* values, int count)
{
    int i;
    for (i = 0; i < count; ++i)
        x_put_le(out + i * width, values[i], width);
}

/* The texts a character source is bound with, chosen by the target: boundary values that fit
 * and one that does not, or text that is no value of the type. */
static int x_char_texts(const struct XSqlType* sql, const char** out)
{
    /* 40 characters of four bytes each fill four bytes a character of the column size 40, and one
     * more goes past it (the server typed the parameter, so the column size limits neither) */
    static const char* const TEXT[] = {
        "it's \\ h\xc3\xa9 \xf0\x9f\x98\x80", "",
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80",
        NULL, NULL};
    static const char* const BIT[] = {"0", "1", "2", NULL};
    static const char* const TINYINT[] = {"-128", "127", "128", NULL};
    static const char* const SMALLINT[] = {"-32768", "32767", "32768", NULL};
    static const char* const INTEGER[] = {"-2147483648", "2147483647", "2147483648", "12x", NULL};
    static const char* const BIGINT[] = {"-9223372036854775808", "9223372036854775807", "9223372036854775808", NULL};
    static const char* const REAL[] = {"-3.4028235e+38", "1.5", "1e39", NULL};
    static const char* const DOUBLE[] = {"-1.7976931348623157e+308", "0.30000000000000004", "1e309", NULL};
    static const char* const NUMERIC[] = {"-999999999999999999999999999999999999.99", "0.5", "1e2", "x", NULL};
    static const char* const DECIMAL[] = {"99999999999999999999", "-1", "100000000000000000000", NULL};
    static const char* const BINARY[] = {"00FF1080", "", "0G", NULL};
    static const char* const DATE[] = {"0001-01-01", "9999-12-31", "2023-02-29", NULL};
    static const char* const TIME[] = {"00:00:00", "23:59:59", "24:00:01", NULL};
    static const char* const TIMESTAMP[] = {"0001-01-01 00:00:00", "9999-12-31 23:59:59.999999", "2024-13-01 00:00:00",
                                            NULL};
    static const char* const YEAR[] = {"999999999", "-1", "x", NULL};
    static const char* const YEAR_TO_MONTH[] = {"999999999-11", "-0-1", "1-12", NULL};
    static const char* const SECOND[] = {"999999999.999999", "-0.5", NULL};
    static const char* const DAY_TO_HOUR[] = {"999999999 23", "-1 00", "1 24", NULL};
    static const char* const DAY_TO_MINUTE[] = {"999999999 23:59", "-1 00:01", NULL};
    static const char* const DAY_TO_SECOND[] = {"99999 23:59:59.999999", "-3 04:05:06.5", NULL};
    static const char* const HOUR_TO_MINUTE[] = {"999999999:59", "-1:00", NULL};
    static const char* const HOUR_TO_SECOND[] = {"999999:59:59.999999", "-1:00:00.5", NULL};
    static const char* const MINUTE_TO_SECOND[] = {"999999:59.999999", "-1:00.5", NULL};
    static const char* const GUID[] = {"12345678-9abc-def0-1234-56789abcdef0", "12345678-9abc-def0-1234-56789abcdef",
                                       NULL};
    static char overLong[170];
    const char* const* list = TEXT;
    int n = 0;
    switch (sql->type)
    {
    case SQL_BIT:
        list = BIT;
        break;
    case SQL_TINYINT:
        list = TINYINT;
        break;
    case SQL_SMALLINT:
        list = SMALLINT;
        break;
    case SQL_INTEGER:
        list = INTEGER;
        break;
    case SQL_BIGINT:
        list = BIGINT;
        break;
    case SQL_REAL:
        list = REAL;
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        list = DOUBLE;
        break;
    case SQL_NUMERIC:
        list = NUMERIC;
        break;
    case SQL_DECIMAL:
        list = DECIMAL;
        break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        list = BINARY;
        break;
    case SQL_TYPE_DATE:
        list = DATE;
        break;
    case SQL_TYPE_TIME:
        list = TIME;
        break;
    case SQL_TYPE_TIMESTAMP:
        list = TIMESTAMP;
        break;
    case SQL_INTERVAL_YEAR:
    case SQL_INTERVAL_MONTH:
    case SQL_INTERVAL_DAY:
    case SQL_INTERVAL_HOUR:
    case SQL_INTERVAL_MINUTE:
        list = YEAR;
        break;
    case SQL_INTERVAL_SECOND:
        list = SECOND;
        break;
    case SQL_INTERVAL_YEAR_TO_MONTH:
        list = YEAR_TO_MONTH;
        break;
    case SQL_INTERVAL_DAY_TO_HOUR:
        list = DAY_TO_HOUR;
        break;
    case SQL_INTERVAL_DAY_TO_MINUTE:
        list = DAY_TO_MINUTE;
        break;
    case SQL_INTERVAL_DAY_TO_SECOND:
        list = DAY_TO_SECOND;
        break;
    case SQL_INTERVAL_HOUR_TO_MINUTE:
        list = HOUR_TO_MINUTE;
        break;
    case SQL_INTERVAL_HOUR_TO_SECOND:
        list = HOUR_TO_SECOND;
        break;
    case SQL_INTERVAL_MINUTE_TO_SECOND:
        list = MINUTE_TO_SECOND;
        break;
    case SQL_GUID:
        list = GUID;
        break;
    default:
        break;
    }
    while (list[n])
    {
        out[n] = list[n];
        ++n;
    }
    if (TEXT == list)
    {
        snprintf(overLong, sizeof overLong, "%sx", TEXT[2]);
        out[n++] = overLong;
    }
    return n;
}

/* The byte images a binary source is bound with: for a fixed-size target the image of a value of
 * exactly its size, and one byte too many; otherwise plain bytes. */
static int x_binary_values(const struct XSqlType* sql, struct XValue* out)
{
    unsigned char image[32];
    size_t size = 0;
    memset(image, 0, sizeof image);
    switch (sql->type)
    {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        x_bytes(&out[0], "abc", 3);
        x_bytes(&out[1], "\x00\xff", 2);
        x_bytes(&out[2], "", 0);
        return 3;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        x_bytes(&out[0], "\x00\xff\x10\x80", 4);
        x_bytes(&out[1], "", 0);
        return 2;
    case SQL_BIT:
        image[0] = 1;
        size = 1;
        break;
    case SQL_TINYINT:
        image[0] = 0x80;
        size = 1;
        break;
    case SQL_SMALLINT:
        x_put_le(image, 0x8000, 2);
        size = 2;
        break;
    case SQL_INTEGER:
        x_put_le(image, 0x7fffffff, 4);
        size = 4;
        break;
    case SQL_BIGINT:
        x_put_le(image, 0x8000000000000000ull, 8);
        size = 8;
        break;
    case SQL_REAL:
    {
        float f = -0.5f;
        memcpy(image, &f, 4);
        size = 4;
        break;
    }
    case SQL_FLOAT:
    case SQL_DOUBLE:
    {
        double d = 1e308;
        memcpy(image, &d, 8);
        size = 8;
        break;
    }
    case SQL_TYPE_DATE:
        x_put_fields(image, 2, (const uint64_t[]){2024, 2, 29}, 3);
        size = 6;
        break;
    case SQL_TYPE_TIME:
        x_put_fields(image, 2, (const uint64_t[]){23, 59, 58}, 3);
        size = 10;
        break;
    case SQL_TYPE_TIMESTAMP:
        x_put_fields(image, 2, (const uint64_t[]){9999, 12, 31, 23, 59, 59}, 6);
        x_put_le(image + 12, 999999000, 4);
        size = 16;
        break;
    case SQL_GUID:
        memcpy(image, "\x78\x56\x34\x12\xbc\x9a\xf0\xde\x12\x34\x56\x78\x9a\xbc\xde\xf0", 16);
        size = 16;
        break;
    case SQL_INTERVAL_YEAR:
    case SQL_INTERVAL_MONTH:
    case SQL_INTERVAL_DAY:
    case SQL_INTERVAL_HOUR:
    case SQL_INTERVAL_MINUTE:
        /* the value, then the negative flag */
        x_put_le(image, 7, 4);
        image[4] = 1;
        size = 8;
        break;
    case SQL_INTERVAL_SECOND:
    case SQL_INTERVAL_YEAR_TO_MONTH:
    case SQL_INTERVAL_DAY_TO_HOUR:
    case SQL_INTERVAL_HOUR_TO_MINUTE:
        x_put_fields(image, 4, (const uint64_t[]){7, 11}, 2);
        size = 12;
        break;
    case SQL_INTERVAL_DAY_TO_MINUTE:
        x_put_fields(image, 4, (const uint64_t[]){7, 11, 12}, 3);
        size = 16;
        break;
    case SQL_INTERVAL_MINUTE_TO_SECOND:
        x_put_fields(image, 4, (const uint64_t[]){7, 11, 500000}, 3);
        size = 16;
        break;
    case SQL_INTERVAL_HOUR_TO_SECOND:
        x_put_fields(image, 4, (const uint64_t[]){7, 11, 12, 500000}, 4);
        size = 20;
        break;
    case SQL_INTERVAL_DAY_TO_SECOND:
        x_put_fields(image, 4, (const uint64_t[]){7, 11, 12, 13, 500000}, 5);
        size = 24;
        break;
    default:
        /* NUMERIC, DECIMAL: only the wrong size */
        x_bytes(&out[0], image, 7);
        return 1;
    }
    x_bytes(&out[0], image, size);
    x_bytes(&out[1], image, size + 1);
    return 2;
}

static void x_interval(struct XValue* v, SQLSMALLINT cType, int negative, unsigned lead, unsigned hour, unsigned minute,
                       unsigned second, unsigned fraction, unsigned month)
{
    /* Per interval code (SQL_C_INTERVAL_x is 100 + SQL_IS_x): its first and last field among
     * year, month, day, hour, minute, second. The first takes the leading value. */
    static const unsigned char FIELDS[14][2] = {{0, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5},
                                                {0, 1}, {2, 3}, {2, 4}, {2, 5}, {3, 4}, {3, 5}, {4, 5}};
    SQL_INTERVAL_STRUCT iv;
    SQLUINTEGER* const field[6] = {&iv.intval.year_month.year,   &iv.intval.year_month.month,
                                   &iv.intval.day_second.day,    &iv.intval.day_second.hour,
                                   &iv.intval.day_second.minute, &iv.intval.day_second.second};
    const unsigned trailing[6] = {0, month, 0, hour, minute, second};
    const int code = cType - 100;
    int f;
    memset(&iv, 0, sizeof iv);
    iv.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
    iv.interval_type = (SQLINTERVAL)code;
    for (f = FIELDS[code][0]; f <= FIELDS[code][1]; ++f)
        *field[f] = (f == FIELDS[code][0]) ? lead : trailing[f];
    if (5 == FIELDS[code][1])
        iv.intval.day_second.fraction = fraction;
    x_bytes(v, &iv, sizeof iv);
    /* sign,year-month or sign,day hour:minute:second.fraction */
    if (iv.interval_type == SQL_IS_YEAR || iv.interval_type == SQL_IS_MONTH || iv.interval_type == SQL_IS_YEAR_TO_MONTH)
        sprintf(v->text, "%d,%lu-%lu", negative, (unsigned long)iv.intval.year_month.year,
                (unsigned long)iv.intval.year_month.month);
    else
        sprintf(v->text, "%d,%lu %lu:%lu:%lu.%06lu", negative, (unsigned long)iv.intval.day_second.day,
                (unsigned long)iv.intval.day_second.hour, (unsigned long)iv.intval.day_second.minute,
                (unsigned long)iv.intval.day_second.second, (unsigned long)iv.intval.day_second.fraction);
}

/* The values of a C type bound into a SQL type (the character and binary sources' depend on the
 * target). */
static int x_values(SQLSMALLINT cType, const struct XSqlType* sql, struct XValue* out)
{
    int n = 0, i;
    memset(out, 0, sizeof(struct XValue) * X_MAX_VALUES);
    switch (cType)
    {
    case SQL_C_CHAR:
    case SQL_C_WCHAR:
    {
        const char* texts[X_MAX_VALUES];
        n = x_char_texts(sql, texts);
        for (i = 0; i < n; ++i)
        {
            if (SQL_C_CHAR == cType)
                x_text(&out[i], texts[i]);
            else
            {
                SQLWCHAR wide[200];
                size_t units = x_utf16(texts[i], wide);
                x_bytes(&out[i], wide, units * sizeof(SQLWCHAR));
                snprintf(out[i].text, sizeof out[i].text, "%s", texts[i]);
            }
        }
        return n;
    }
    case SQL_C_BINARY:
        n = x_binary_values(sql, out);
        for (i = 0; i < n; ++i)
            x_hex_text(&out[i]);
        return n;
    case SQL_C_BIT:
        x_bytes(&out[0], "\x00", 1);
        x_bytes(&out[1], "\x01", 1);
        strcpy(out[0].text, "0");
        strcpy(out[1].text, "1");
        return 2;
    case SQL_C_STINYINT:
    case SQL_C_TINYINT:
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
    case SQL_C_SLONG:
    case SQL_C_LONG:
    case SQL_C_SBIGINT:
    {
        int width = (SQL_C_STINYINT == cType || SQL_C_TINYINT == cType) ? 1
                    : (SQL_C_SSHORT == cType || SQL_C_SHORT == cType)   ? 2
                    : (SQL_C_SBIGINT == cType)                          ? 8
                                                                        : 4;
        int64_t max = (int64_t)((1ull << (8 * width - 1)) - 1);
        int64_t values[3];
        values[0] = -max - 1;
        values[1] = max;
        values[2] = 1;
        for (i = 0; i < 3; ++i)
        {
            x_put_le(out[i].bytes, (uint64_t)values[i], width);
            out[i].length = width;
            sprintf(out[i].text, "%lld", (long long)values[i]);
        }
        return 3;
    }
    case SQL_C_UTINYINT:
    case SQL_C_USHORT:
    case SQL_C_ULONG:
    case SQL_C_UBIGINT:
    {
        int width = (SQL_C_UTINYINT == cType) ? 1 : (SQL_C_USHORT == cType) ? 2 : (SQL_C_ULONG == cType) ? 4 : 8;
        uint64_t values[3];
        values[0] = 0;
        values[1] = (8 == width) ? UINT64_MAX : ((1ull << (8 * width)) - 1);
        values[2] = 1;
        for (i = 0; i < 3; ++i)
        {
            x_put_le(out[i].bytes, values[i], width);
            out[i].length = width;
            sprintf(out[i].text, "%llu", (unsigned long long)values[i]);
        }
        return 3;
    }
    case SQL_C_NUMERIC:
    {
        /* The application descriptor's scale stays 0: the values are whole numbers. */
        static const char* const texts[] = {"-9223372036854775808", "99999999999999999999999999999999999999", "1"};
        for (i = 0; i < 3; ++i)
        {
            SQL_NUMERIC_STRUCT num;
            const char* t = texts[i];
            unsigned __int128 v = 0;
            int k;
            memset(&num, 0, sizeof num);
            num.precision = 38;
            num.sign = ('-' == *t) ? 0 : 1;
            for (t += ('-' == *t); *t; ++t)
                v = v * 10 + (unsigned)(*t - '0');
            for (k = 0; k < SQL_MAX_NUMERIC_LEN; ++k)
                num.val[k] = (SQLCHAR)(v >> (8 * k));
            x_bytes(&out[i], &num, sizeof num);
            strcpy(out[i].text, texts[i]);
        }
        return 3;
    }
    case SQL_C_FLOAT:
    {
        static const float values[] = {0.5f, -3.40282347e+38f, 1.0f};
        for (i = 0; i < 3; ++i)
        {
            x_bytes(&out[i], &values[i], sizeof(float));
            sprintf(out[i].text, "%.9g", (double)values[i]);
        }
        return 3;
    }
    case SQL_C_DOUBLE:
    {
        static const double values[] = {0.5, -1.7976931348623157e308, 1.0};
        for (i = 0; i < 3; ++i)
        {
            x_bytes(&out[i], &values[i], sizeof(double));
            sprintf(out[i].text, "%.17g", values[i]);
        }
        return 3;
    }
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
    {
        static const SQL_DATE_STRUCT values[] = {{1, 1, 1}, {9999, 12, 31}};
        for (i = 0; i < 2; ++i)
        {
            x_bytes(&out[i], &values[i], sizeof values[i]);
            format_value(SQL_C_TYPE_DATE, out[i].bytes, 0, out[i].text);
        }
        return 2;
    }
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME:
    {
        static const SQL_TIME_STRUCT values[] = {{0, 0, 0}, {23, 59, 59}};
        for (i = 0; i < 2; ++i)
        {
            x_bytes(&out[i], &values[i], sizeof values[i]);
            format_value(SQL_C_TYPE_TIME, out[i].bytes, 0, out[i].text);
        }
        return 2;
    }
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
    {
        static const SQL_TIMESTAMP_STRUCT values[] = {{1, 1, 1, 0, 0, 0, 0}, {9999, 12, 31, 23, 59, 59, 999999000}};
        for (i = 0; i < 2; ++i)
        {
            x_bytes(&out[i], &values[i], sizeof values[i]);
            format_value(SQL_C_TYPE_TIMESTAMP, out[i].bytes, 0, out[i].text);
        }
        return 2;
    }
    case SQL_C_GUID:
    {
        static const SQLGUID values[] = {
            {0x12345678, 0x9abc, 0xdef0, {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0}},
            {0xffffffff, 0xffff, 0xffff, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}}};
        for (i = 0; i < 2; ++i)
        {
            x_bytes(&out[i], &values[i], sizeof values[i]);
            format_value(SQL_C_GUID, out[i].bytes, 0, out[i].text);
        }
        return 2;
    }
    default:
        /* Intervals: a small positive value, the largest negative one of the default leading
         * precision (two digits), and one past it. */
        x_interval(&out[0], cType, 0, 3, 4, 5, 6, 500000, 11);
        x_interval(&out[1], cType, 1, 99, 23, 59, 59, 999999, 11);
        /* one digit more than the default leading precision */
        x_interval(&out[2], cType, 0, 100, 0, 0, 0, 0, 0);
        return 3;
    }
}

/* Executes the prepared echo and prints "<key>=<SQL type>|<value>|<rc>|<state>|<server text>". */
static void x_run(SQLHSTMT stmt, SQLRETURN rc, const char* key, const struct XSqlType* sql, const char* value)
{
    char state[6];
    char echo[1024];
    SQLLEN echoInd = 0;
    echo[0] = 0;
    first_state(stmt, state);
    if (SQL_SUCCEEDED(rc))
    {
        SQLRETURN frc = p_SQLFetch(stmt);
        if (SQL_SUCCEEDED(frc))
            frc = p_SQLGetData(stmt, 1, SQL_C_CHAR, echo, sizeof echo, &echoInd);
        if (SQL_SUCCEEDED(frc) && SQL_NULL_DATA == echoInd)
            strcpy(echo, "NULL");
        else if (!SQL_SUCCEEDED(frc))
            strcpy(echo, "fetch failed");
        p_SQLCloseCursor(stmt);
    }
    printf("%s=%s|%s|%d|%s|%s\n", key, sql->name, value, (int)rc, state, echo);
}

/* A NULL of the SQL type, and the type's first literal sent as data at execution (in two pieces for
 * character and binary types). */
static void x_null_and_pushed(SQLHSTMT stmt, const struct XSqlType* sql)
{
    const char* texts[X_MAX_VALUES];
    SQLLEN ind = SQL_NULL_DATA;
    SQLRETURN rc =
        p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, sql->type, sql->size, sql->digits, NULL, 0, &ind);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLExecute(stmt);
    x_run(stmt, rc, "xnull", sql, "NULL");

    x_char_texts(sql, texts);
    ind = SQL_LEN_DATA_AT_EXEC(0);
    rc = p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, sql->type, sql->size, sql->digits, (SQLPOINTER)1, 0,
                            &ind);
    if (SQL_SUCCEEDED(rc) && 0 == strcmp(sql->cast, "interval"))
    {
        SQLHDESC ipd = SQL_NULL_HDESC;
        rc = p_SQLGetStmtAttr(stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, NULL);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLSetDescField(ipd, 1, SQL_DESC_DATETIME_INTERVAL_PRECISION, (SQLPOINTER)(SQLLEN)9, 0);
    }
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLExecute(stmt);
    if (SQL_NEED_DATA == rc)
    {
        SQLPOINTER token = NULL;
        rc = p_SQLParamData(stmt, &token);
        if (SQL_NEED_DATA == rc)
        {
            /* Only character and binary data may come in pieces. */
            int pieces = 0 == strcmp(sql->cast, "text") || 0 == strcmp(sql->cast, "bytea");
            size_t length = strlen(texts[0]), half = pieces ? length / 2 : length;
            rc = p_SQLPutData(stmt, (SQLPOINTER)texts[0], (SQLLEN)half);
            if (SQL_SUCCEEDED(rc) && pieces)
                rc = p_SQLPutData(stmt, (SQLPOINTER)(texts[0] + half), (SQLLEN)(length - half));
            if (SQL_SUCCEEDED(rc))
                rc = p_SQLParamData(stmt, &token);
        }
    }
    x_run(stmt, rc, "xpushed", sql, texts[0]);
}

static void scenario_crossparams(void)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    size_t s, c;
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    /* Intervals come back in one unambiguous form, every field with its own sign. */
    if (!SQL_SUCCEEDED(p_SQLExecDirect(stmt, (SQLCHAR*)"SET intervalstyle = iso_8601", SQL_NTS)))
    {
        print_diags(SQL_HANDLE_STMT, stmt);
        failed = 1;
        return;
    }
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    for (s = 0; s < sizeof X_SQL_TYPES / sizeof X_SQL_TYPES[0]; ++s)
    {
        const struct XSqlType* sql = &X_SQL_TYPES[s];
        char text[256];
        snprintf(text, sizeof text, "SELECT CAST(CAST(? AS %s) AS text)", sql->cast);
        if (!SQL_SUCCEEDED(p_SQLPrepare(stmt, (SQLCHAR*)text, SQL_NTS)))
        {
            print_diags(SQL_HANDLE_STMT, stmt);
            failed = 1;
            return;
        }
        for (c = 0; c < sizeof C_TYPES / sizeof C_TYPES[0]; ++c)
        {
            struct XValue values[X_MAX_VALUES];
            int n = x_values(C_TYPES[c].type, sql, values), v;
            for (v = 0; v < n; ++v)
            {
                /* The value alone in a heap block of its size: a read past it is caught. */
                size_t size = values[v].length ? (size_t)values[v].length : 1;
                unsigned char* buffer = malloc(size);
                SQLLEN ind = values[v].length;
                char state[6];
                char echo[1024];
                SQLLEN echoInd = 0;
                SQLRETURN rc;
                memcpy(buffer, values[v].bytes, (size_t)values[v].length);
                echo[0] = 0;
                rc = p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, C_TYPES[c].type, sql->type, sql->size, sql->digits,
                                        buffer, values[v].length, &ind);
                if (SQL_SUCCEEDED(rc) && 0 == strcmp(sql->cast, "interval"))
                {
                    /* The leading precision comes from the descriptor only: nine digits. */
                    SQLHDESC ipd = SQL_NULL_HDESC;
                    rc = p_SQLGetStmtAttr(stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, NULL);
                    if (SQL_SUCCEEDED(rc))
                        rc = p_SQLSetDescField(ipd, 1, SQL_DESC_DATETIME_INTERVAL_PRECISION, (SQLPOINTER)(SQLLEN)9, 0);
                }
                if (SQL_SUCCEEDED(rc))
                    rc = p_SQLExecute(stmt);
                first_state(stmt, state);
                if (SQL_SUCCEEDED(rc))
                {
                    SQLRETURN frc = p_SQLFetch(stmt);
                    if (SQL_SUCCEEDED(frc))
                        frc = p_SQLGetData(stmt, 1, SQL_C_CHAR, echo, sizeof echo, &echoInd);
                    if (!SQL_SUCCEEDED(frc))
                    {
                        printf("xfetch=%s|%s|%s|%d\n", C_TYPES[c].name, sql->name, values[v].text, (int)frc);
                        print_diags(SQL_HANDLE_STMT, stmt);
                    }
                    else if (SQL_NULL_DATA == echoInd)
                        strcpy(echo, "NULL");
                    p_SQLCloseCursor(stmt);
                }
                printf("xparam=%s|%s|%s|%d|%s|%s\n", C_TYPES[c].name, sql->name, values[v].text, (int)rc, state, echo);
                if (0 != memcmp(buffer, values[v].bytes, (size_t)values[v].length) || ind != values[v].length)
                    printf("scribbled=%s|%s|%s\n", C_TYPES[c].name, sql->name, values[v].text);
                free(buffer);
            }
        }
        x_null_and_pushed(stmt, sql);
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* One value read into a small buffer, once with SQLGetData and once through a bound column (the
 * bulk road): fault=<name>|getdata|... and fault=<name>|bound|... with the buffer in hex. */
static void f_read(SQLHSTMT stmt, const char* name, const char* sql, SQLSMALLINT cType, SQLLEN size)
{
    int road;
    for (road = 0; road < 2; ++road)
    {
        unsigned char buf[64];
        char hex[2 * sizeof buf + 1];
        char state[6];
        SQLLEN ind = -12345;
        SQLRETURN rc;
        SQLLEN k;
        memset(buf, CANARY, sizeof buf);
        rc = p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
        if (SQL_SUCCEEDED(rc) && 1 == road)
            rc = p_SQLBindCol(stmt, 1, cType, buf, size, &ind);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLFetch(stmt);
        if (SQL_SUCCEEDED(rc) && 0 == road)
            rc = p_SQLGetData(stmt, 1, cType, buf, size, &ind);
        first_state(stmt, state);
        hex[0] = 0;
        for (k = 0; k < size + 1 && k < (SQLLEN)sizeof buf; ++k)
            sprintf(hex + 2 * k, "%02x", buf[k]);
        printf("fault=%s|%s|%d|%s|%ld|%s\n", name, road ? "bound" : "getdata", (int)rc, state, (long)ind, hex);
        p_SQLFreeStmt(stmt, SQL_CLOSE);
        p_SQLFreeStmt(stmt, SQL_UNBIND);
    }
}

/* A text value read with SQLGetData in parts of in_size bytes: each part's return, state and
 * indicator. */
static void f_parts(SQLHSTMT stmt, const char* name, const char* sql, SQLSMALLINT cType, SQLLEN size)
{
    int part;
    SQLRETURN rc = p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLFetch(stmt);
    for (part = 0; part < 4 && SQL_SUCCEEDED(rc); ++part)
    {
        char buf[64];
        char state[6];
        SQLLEN ind = -12345;
        memset(buf, 0, sizeof buf);
        rc = p_SQLGetData(stmt, 1, cType, buf, size, &ind);
        first_state(stmt, state);
        printf("fault=%s|part%d|%d|%s|%ld|%s\n", name, part, (int)rc, state, (long)ind,
               SQL_SUCCEEDED(rc) && SQL_C_CHAR == cType ? buf : "");
    }
    p_SQLFreeStmt(stmt, SQL_CLOSE);
}

/* A number returned through an INOUT parameter into a text buffer of in_size bytes: the call's
 * return and state, the indicator and the buffer in hex (the byte after it included). */
static void f_output(SQLHSTMT stmt, const char* name, const char* type, SQLSMALLINT sqlType, SQLSMALLINT digits,
                     const char* value, SQLLEN size)
{
    char sql[512];
    unsigned char buf[64];
    char hex[2 * sizeof buf + 1];
    char state[6];
    SQLLEN ind = SQL_NTS;
    SQLRETURN rc;
    SQLLEN k;
    /* A temporary view names the session's temporary schema pg_temp, where the procedure lives,
     * for the lookup in the warehouse's pg_proc_info. */
    p_SQLExecDirect(stmt,
                    (SQLCHAR*)"CREATE OR REPLACE TEMP VIEW pg_namespace AS SELECT oid, CASE WHEN oid = "
                              "pg_my_temp_schema() THEN 'pg_temp'::name ELSE nspname END AS nspname FROM "
                              "pg_catalog.pg_namespace",
                    SQL_NTS);
    snprintf(sql, sizeof sql, "CREATE PROCEDURE pg_temp.%s(INOUT b %s) LANGUAGE plpgsql AS $$ BEGIN b := %s; END $$",
             name, type, value);
    p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    memset(buf, CANARY, sizeof buf);
    strcpy((char*)buf, "0");
    rc = p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, sqlType, 20, digits, buf, size, &ind);
    snprintf(sql, sizeof sql, "{call pg_temp.%s(?)}", name);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    first_state(stmt, state);
    hex[0] = 0;
    for (k = 0; k < size + 1 && k < (SQLLEN)sizeof buf; ++k)
        sprintf(hex + 2 * k, "%02x", buf[k]);
    printf("fault=%s|output|%d|%s|%ld|%s\n", name, (int)rc, state, (long)ind, SQL_ERROR == rc ? "" : hex);
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    snprintf(sql, sizeof sql, "DROP PROCEDURE pg_temp.%s", name);
    p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    p_SQLFreeStmt(stmt, SQL_CLOSE);
}

/* One parameter, echoed by the server as text. */
static void f_param(SQLHSTMT stmt, const char* name, const char* sql, SQLSMALLINT cType, SQLSMALLINT sqlType,
                    SQLULEN size, SQLSMALLINT digits, const void* value, SQLLEN length)
{
    char echo[256];
    char state[6];
    SQLLEN ind = length, echoInd = 0;
    SQLRETURN rc = p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, cType, sqlType, size, digits, (SQLPOINTER)value,
                                      0 < length ? length : 0, &ind);
    if (SQL_SUCCEEDED(rc) && SQL_C_NUMERIC == cType)
    {
        SQLHDESC apd = SQL_NULL_HDESC;
        const SQL_NUMERIC_STRUCT* numeric = (const SQL_NUMERIC_STRUCT*)value;
        rc = p_SQLGetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, &apd, 0, NULL);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLSetDescField(apd, 1, SQL_DESC_PRECISION, (SQLPOINTER)(SQLLEN)numeric->precision, 0);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLSetDescField(apd, 1, SQL_DESC_SCALE, (SQLPOINTER)(SQLLEN)numeric->scale, 0);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLSetDescField(apd, 1, SQL_DESC_DATA_PTR, (SQLPOINTER)value, 0);
    }
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    first_state(stmt, state);
    echo[0] = 0;
    if (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(p_SQLFetch(stmt)))
        p_SQLGetData(stmt, 1, SQL_C_CHAR, echo, sizeof echo, &echoInd);
    printf("fault=%s|param|%d|%s|%s\n", name, (int)rc, state, echo);
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);
}

/* A value sent at execution in the given pieces: the return and state of the first SQLPutData,
 * of the rest, and the server's echo. */
static void f_pushed(SQLHSTMT stmt, const char* name, const char* sql, SQLSMALLINT cType, SQLSMALLINT sqlType,
                     const void* first, SQLLEN firstLength, const void* second, SQLLEN secondLength)
{
    char echo[256];
    char state1[6] = "-", state2[6] = "-";
    SQLLEN ind = SQL_LEN_DATA_AT_EXEC(0), echoInd = 0;
    SQLPOINTER token = NULL;
    SQLRETURN rc1 = SQL_ERROR, rc2 = SQL_ERROR;
    SQLRETURN rc = p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, cType, sqlType, 0, 0, (SQLPOINTER)1, 0, &ind);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    if (SQL_NEED_DATA == rc)
        rc = p_SQLParamData(stmt, &token);
    if (SQL_NEED_DATA == rc)
    {
        rc1 = p_SQLPutData(stmt, (SQLPOINTER)first, firstLength);
        first_state(stmt, state1);
        rc2 = rc1;
        if (SQL_SUCCEEDED(rc1) && NULL != second)
        {
            rc2 = p_SQLPutData(stmt, (SQLPOINTER)second, secondLength);
            first_state(stmt, state2);
        }
        if (SQL_SUCCEEDED(rc2))
        {
            rc2 = p_SQLParamData(stmt, &token);
            first_state(stmt, state2);
        }
    }
    echo[0] = 0;
    if (SQL_SUCCEEDED(rc2) && SQL_SUCCEEDED(p_SQLFetch(stmt)))
        p_SQLGetData(stmt, 1, SQL_C_CHAR, echo, sizeof echo, &echoInd);
    printf("fault=%s|pushed|%d|%s|%d|%s|%s\n", name, (int)rc1, state1, (int)rc2, state2, echo);
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);
}

/* The conversion faults, each read on every road it can take. */
static void scenario_faults(void)
{
    static const char digits21[] = "123456789012345678901";
    static const char digits20[] = "12345678901234567890";
    SQL_NUMERIC_STRUCT wide;
    SQLINTEGER number = 7;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLCHAR name[64];
    SQLSMALLINT nameLength = 0, sqlType = 0, scale = -1, nullable = 0;
    SQLULEN columnSize = 0;
    p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);

    /* Numbers cut to other numbers in text targets. */
    f_read(stmt, "bigint_char3", "SELECT CAST(123456789012 AS bigint)", SQL_C_CHAR, 3);
    f_read(stmt, "negative_char2", "SELECT CAST(-42 AS integer)", SQL_C_CHAR, 2);
    f_read(stmt, "exponent_char5", "SELECT CAST(1.5e300 AS double precision)", SQL_C_CHAR, 5);
    f_read(stmt, "numeric_char6", "SELECT CAST(-123.456 AS numeric(6,3))", SQL_C_CHAR, 6);
    f_read(stmt, "numeric_char4", "SELECT CAST(-123.456 AS numeric(6,3))", SQL_C_CHAR, 4);
    f_read(stmt, "bigint_wchar8", "SELECT CAST(123456789012 AS bigint)", SQL_C_WCHAR, 8);
    f_parts(stmt, "bigint_parts3", "SELECT CAST(123456789012 AS bigint)", SQL_C_CHAR, 3);
    f_parts(stmt, "numeric_parts6", "SELECT CAST(-123.456 AS numeric(6,3))", SQL_C_CHAR, 6);
    f_output(stmt, "bigint_out3", "bigint", SQL_BIGINT, 0, "123456789012", 3);
    f_output(stmt, "numeric_out6", "numeric(6,3)", SQL_NUMERIC, 3, "-123.456", 6);
    f_output(stmt, "numeric_out4", "numeric(6,3)", SQL_NUMERIC, 3, "-123.456", 4);

    /* Infinity fits a float; empty text is no date. */
    f_read(stmt, "infinity_float", "SELECT CAST('Infinity' AS double precision)", SQL_C_FLOAT, 4);
    f_read(stmt, "minus_infinity_float", "SELECT CAST('-Infinity' AS double precision)", SQL_C_FLOAT, 4);
    f_read(stmt, "empty_date", "SELECT CAST('' AS varchar)", SQL_C_TYPE_DATE, 6);

    /* Money carries cents. */
    if (SQL_SUCCEEDED(p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT CAST(12.34 AS money)", SQL_NTS)))
    {
        p_SQLDescribeCol(stmt, 1, name, sizeof name, &nameLength, &sqlType, &columnSize, &scale, &nullable);
        printf("fault=money_describe|%d|%lu|%d\n", (int)sqlType, (unsigned long)columnSize, (int)scale);
    }
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    f_read(stmt, "money_numeric", "SELECT CAST(-1234.56 AS money)", SQL_C_DOUBLE, 8);

    /* Truncated text reports the whole length it knows. */
    f_parts(stmt, "text_parts4", "SELECT CAST('hello world' AS text)", SQL_C_CHAR, 4);

    /* An interval literal keeps its sign inside the quotes. */
    f_read(stmt, "interval_year_text", "SELECT CAST('INTERVAL ''-5'' YEAR' AS varchar)", SQL_C_INTERVAL_YEAR,
           (SQLLEN)sizeof(SQL_INTERVAL_STRUCT));
    f_read(stmt, "interval_year_double_minus", "SELECT CAST('INTERVAL -''-5'' YEAR' AS varchar)", SQL_C_INTERVAL_YEAR,
           (SQLLEN)sizeof(SQL_INTERVAL_STRUCT));

    /* Parameters checked against their declared precision. */
    f_param(stmt, "decimal20_text21", "SELECT CAST(CAST(? AS numeric(21,0)) AS text)", SQL_C_CHAR, SQL_DECIMAL, 20, 0,
            digits21, SQL_NTS);
    f_param(stmt, "decimal20_text20", "SELECT CAST(CAST(? AS numeric(21,0)) AS text)", SQL_C_CHAR, SQL_DECIMAL, 20, 0,
            digits20, SQL_NTS);
    memset(&wide, 0, sizeof wide);
    wide.precision = 38;
    wide.scale = 0;
    wide.sign = 1;
    /* 10^38 - 1 */
    {
        static const unsigned char nines[16] = {0xff, 0xff, 0xff, 0xff, 0x3f, 0x22, 0x8a, 0x09,
                                                0x7a, 0xc4, 0x86, 0x5a, 0xa8, 0x4c, 0x3b, 0x4b};
        memcpy(wide.val, nines, sizeof nines);
    }
    f_param(stmt, "numeric38_into_38_2", "SELECT CAST(CAST(? AS numeric) AS text)", SQL_C_NUMERIC, SQL_NUMERIC, 38, 2,
            &wide, 0);

    /* Data at execution in two pieces. */
    f_pushed(stmt, "date_two_pieces", "SELECT CAST(CAST(? AS date) AS text)", SQL_C_CHAR, SQL_TYPE_DATE, "2024-", 5,
             "02-29", 5);
    f_pushed(stmt, "long_two_pieces", "SELECT CAST(CAST(? AS integer) AS text)", SQL_C_SLONG, SQL_INTEGER, &number, 0,
             &number, 0);
    f_pushed(stmt, "date_one_piece", "SELECT CAST(CAST(? AS date) AS text)", SQL_C_CHAR, SQL_TYPE_DATE, "2024-02-29",
             10, NULL, 0);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(int argc, char** argv)
{
    harness_program = "odbc_conversions";
    SQLHENV env = SQL_NULL_HENV;
    SQLRETURN rc;
    const char* scenario;

    if (argc != 4)
    {
        fprintf(stderr, "usage: odbc_conversions DM_LIBRARY CONNECTION_STRING SCENARIO\n");
        return 2;
    }
    scenario = argv[3];
    if (0 != harness_open_library(argv[1]))
        return 2;
    LOAD(SQLPrepare);
    LOAD(SQLExecute);
    LOAD(SQLBindParameter);
    LOAD(SQLNumResultCols);
    LOAD(SQLFreeStmt);
    LOAD(SQLCloseCursor);
    LOAD(SQLDescribeCol);
    LOAD(SQLGetStmtAttr);
    LOAD(SQLSetDescField);
    LOAD(SQLParamData);
    LOAD(SQLPutData);
    LOAD(SQLBindCol);

    rc = harness_connect(argv[2], SQL_OV_ODBC3, &env, &dbc, print_diags);
    if (!SQL_SUCCEEDED(rc))
    {
        failed = 1;
    }
    else
    {
        if (0 == strcmp(scenario, "getdata"))
            scenario_getdata();
        else if (0 == strcmp(scenario, "sweep"))
            scenario_sweep();
        else if (0 == strcmp(scenario, "params"))
            scenario_params();
        else if (0 == strcmp(scenario, "crossparams"))
            scenario_crossparams();
        else if (0 == strcmp(scenario, "faults"))
            scenario_faults();
        else
        {
            fprintf(stderr, "odbc_conversions: no scenario %s\n", scenario);
            failed = 2;
        }
    }
    harness_close(env, dbc, SQL_SUCCEEDED(rc));
    return failed;
}
