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
 *             (odbc_conversions_cross.h)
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

/* Gives the program p_SQLSetDescField, which run_param and f_param call to describe SQL_C_NUMERIC
   parameters. It has to be filled by LOAD in main, after the library is opened and before a
   scenario runs. */
DM_FUNCTION(SQLSetDescField);

/* The SQLSTATE of the statement's first record, "-" when there is none. */
static void first_state(SQLHSTMT stmt, char* out)
{
    /* Reads record 1 only, so callers ask right after the call they care about: the next ODBC call
       on the same statement discards its records. The out buffer needs six bytes, five for the
       state and one for the terminator. */
    SQLCHAR message[512];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    strcpy(out, "-");
    /* The dash is written a second time because a call that finds no record may still have changed
       out. SQL_NO_DATA, the answer for an empty record list, does not count as success here. */
    if (!SQL_SUCCEEDED(
            p_SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, (SQLCHAR*)out, &native, message, sizeof message, &length)))
        strcpy(out, "-");
}

/* Pairs the label printed in the output with the C type code handed to the driver manager. */
struct CType
{
    const char* name;
    SQLSMALLINT type;
};

/* Both the older codes (SQL_C_DATE, SQL_C_TIME, SQL_C_TIMESTAMP) and their SQL_C_TYPE_
   counterparts are listed, because they are distinct values a driver has to accept separately.
   scenario_getdata runs the whole query once per entry, so a new entry costs one execution and
   adds one cell line per column. It also needs a case in format_value, unless it is an interval. */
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
    /* Stops while five bytes are still free: at most four for one character and one for the
       terminator. Text that does not fit is cut between characters, not inside one. */
    for (i = 0; i < units && o + 5 < room; ++i)
    {
        uint32_t c = in[i];
        /* A high surrogate with a unit after it is joined to that unit and both are consumed. For
           0xD83D 0xDE00 the sum is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which the last branch
           below writes as F0 9F 98 80. */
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
            /* Three-byte form, six payload bits in each trailing byte. The unit 0x4E2D gives E4 B8
               AD. */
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

/* Writes type|sign|fields, with the numeric type code first so that the test sees which interval
   kind the driver filled in. A year-to-month value of 2 years 11 months prints as 7|0|2-11. Fields
   are not padded, and the fraction is the raw integer: a fraction of 5 prints as .5 but does not
   mean half a second. */
static void print_interval(const SQL_INTERVAL_STRUCT* iv, char* out)
{
    /* The field intval is a union, so interval_type decides which half may be read. The three year
       and month kinds use year_month; the others share day_second. */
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
    /* Chooses the layout of buf from the C type alone, so the caller must have checked that the
       read succeeded and that ind is not negative. Only WCHAR and BINARY use ind as a length; CHAR
       relies on the terminator and the remaining types have a fixed size. The out buffer must hold
       at least 1024 bytes, the room given to the wide text conversion. */
    size_t i;
    switch (type)
    {
    case SQL_C_CHAR:
        sprintf(out, "%s", (const char*)buf);
        break;
    case SQL_C_WCHAR:
        /* The indicator counts bytes, while the converter wants code units. */
        utf16_to_utf8((const SQLWCHAR*)buf, ind / sizeof(SQLWCHAR), out, 1024);
        break;
    case SQL_C_BINARY:
        /* Two hex digits per byte, at most 256 bytes, so the text takes no more than 512
           characters and a terminator. With ind 0 the loop does not run and the line below leaves
           an empty string. */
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
        /* Nine significant digits are enough to tell any two floats apart, and 17 do the same for
           the double below, so a value that is off by one bit prints differently. */
        sprintf(out, "%.9g", (double)*(const float*)buf);
        break;
    case SQL_C_DOUBLE:
        sprintf(out, "%.17g", *(const double*)buf);
        break;
    case SQL_C_NUMERIC:
    {
        const SQL_NUMERIC_STRUCT* n = (const SQL_NUMERIC_STRUCT*)buf;
        /* The magnitude is a 16-byte little-endian integer, which needs a 128-bit type. Its
           largest value has 39 decimal digits, well inside digits. */
        unsigned __int128 v = 0;
        char digits[64];
        int d = 0;
        /* Walks from the most significant byte, val[15], down to val[0]. With i unsigned, the test
           i-- > 0 ends the loop after index 0 without wrapping inside the body. */
        for (i = 16; i-- > 0;)
            v = (v << 8) | n->val[i];
        /* Collects digits from the lowest up. The body runs before the test so that zero still
           yields one digit. */
        do
        {
            digits[d++] = (char)('0' + (int)(v % 10));
            v /= 10;
        } while (v);
        /* Prints precision|scale|signed integer without applying the scale: 12345.678 held as
           precision 10, scale 3 becomes 10|3|12345678. A sign of 1 means positive and 0 means
           negative, hence the minus for the zero case. */
        sprintf(out, "%d|%d|%s", (int)n->precision, (int)n->scale, n->sign ? "" : "-");
        /* Appends the digits in reverse, highest first, and moves the terminator along each time
           because the next strlen depends on it. */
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
        /* The fraction counts nanoseconds, so it is padded to nine digits: 789 milliseconds arrive
           as 789000000, and 1000 nanoseconds print as .000001000. */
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
        /* Any code without a case above is read as an interval structure. A non-interval type
           added to C_TYPES must therefore get its own case. */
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

/* Fill pattern for buffers before a read. A byte still holding it is taken as untouched, so a
   driver that wrote this very value would go unnoticed at that position. */
#define CANARY 0xA5
/* The length scenario_getdata reports to the driver. The array itself is 16 bytes longer, and
   those extra bytes form the fence. */
#define BUFFER 512

/* Reads all columns as one C type, then executes again for the next type. The repetition is needed
   because a second SQLGetData on a column already read continues or ends that read instead of
   starting it over. A failed execute or fetch ends the scenario, while a failed conversion is an
   ordinary result and is printed as a cell. */
static void scenario_getdata(void)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLSMALLINT columns = 0, c;
    size_t t;
    p_SQLAllocHandle(SQL_HANDLE_STMT, harness_dbc, &stmt);
    for (t = 0; t < sizeof C_TYPES / sizeof C_TYPES[0]; ++t)
    {
        SQLRETURN rc = p_SQLExecDirect(stmt, (SQLCHAR*)ROW_SQL, SQL_NTS);
        if (!SQL_SUCCEEDED(rc))
        {
            printf("execute=%d\n", (int)rc);
            harness_print_diags(SQL_HANDLE_STMT, stmt);
            harness_failed = 1;
            return;
        }
        p_SQLNumResultCols(stmt, &columns);
        /* The column descriptions do not depend on the C type being read, so they are printed in
           the first round only. */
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
            harness_print_diags(SQL_HANDLE_STMT, stmt);
            harness_failed = 1;
            return;
        }
        for (c = 1; c <= columns; ++c)
        {
            /* The driver is told BUFFER, so the last 16 bytes must still hold the canary
               afterwards. */
            unsigned char buf[BUFFER + 16];
            char value[2048];
            char state[6];
            /* Matches no length and neither SQL_NULL_DATA (-1) nor SQL_NO_TOTAL (-4), so an
               indicator the driver left alone can be recognised in the output. */
            SQLLEN ind = -12345;
            size_t k, limit;
            memset(buf, CANARY, sizeof buf);
            rc = p_SQLGetData(stmt, c, C_TYPES[t].type, buf, BUFFER, &ind);
            first_state(stmt, state);
            /* Stays empty when the read failed, or when the indicator is negative without meaning
               NULL. In those cases buf may hold no value worth formatting. */
            value[0] = 0;
            if (SQL_SUCCEEDED(rc) && ind >= 0)
                format_value(C_TYPES[t].type, buf, ind, value);
            else if (SQL_SUCCEEDED(rc) && ind == SQL_NULL_DATA)
                strcpy(value, "NULL");
            printf("cell=%d|%s|%d|%s|%ld|%s\n", (int)c, C_TYPES[t].name, (int)rc, state, (long)ind, value);
            /* Nothing past the buffer, and for text nothing past the terminator. */
            limit = BUFFER;
            /* Tightens the limit when the reported length lies inside the buffer. For the text 42,
               CHAR reports 2 and may use 3 bytes, BINARY may use 2, and WCHAR reports two units
               and may use three. Fixed-size types, failed reads and truncated values keep the
               limit at BUFFER, which checks just the fence. */
            if (SQL_SUCCEEDED(rc) && ind >= 0 && ind < BUFFER &&
                (C_TYPES[t].type == SQL_C_CHAR || C_TYPES[t].type == SQL_C_BINARY))
                limit = (size_t)ind + (C_TYPES[t].type == SQL_C_CHAR ? 1 : 0);
            else if (SQL_SUCCEEDED(rc) && ind >= 0 && ind < BUFFER && C_TYPES[t].type == SQL_C_WCHAR)
                limit = (size_t)ind + sizeof(SQLWCHAR);
            /* Scans from the limit to the end of the array, fence included. One line per cell is
               enough, so the first changed byte ends the scan. */
            for (k = limit; k < sizeof buf; ++k)
            {
                if (buf[k] != CANARY)
                {
                    printf("canary=%d|%s\n", (int)c, C_TYPES[t].name);
                    break;
                }
            }
        }
        /* The cursor has to be closed before the statement can execute again in the next round. */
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
    /* Positions in ROW_SQL, counted from 1: integer, numeric, text, bytea, date, timestamp,
       interval and uuid. Inserting a column into that query ahead of one of these shifts what is
       swept. */
    static const int columns[] = {2, 4, 7, 9, 10, 12, 14, 16};
    /* Runs parallel to names, and the loop over t has its bound of 3 written out, so all three
       places change together. */
    static const SQLSMALLINT types[] = {SQL_C_CHAR, SQL_C_WCHAR, SQL_C_BINARY};
    static const char* const names[] = {"CHAR", "WCHAR", "BINARY"};
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    size_t c, t;
    SQLLEN size;
    p_SQLAllocHandle(SQL_HANDLE_STMT, harness_dbc, &stmt);
    for (c = 0; c < sizeof columns / sizeof columns[0]; ++c)
        for (t = 0; t < 3; ++t)
            for (size = 0; size <= 80; ++size)
            {
                /* The array keeps its 96 bytes whatever length is announced. At size 80 the fence
                   is the last 16 bytes; at size 0 the entire array is fence and must come back
                   unchanged. */
                unsigned char buf[80 + 16];
                char hex[2 * sizeof buf + 1];
                char state[6];
                SQLLEN ind = -12345;
                SQLRETURN rc;
                size_t k;
                /* Executes anew for each size, since a truncated read would leave the column half
                   consumed and the next read would return its tail. The fetch is skipped when the
                   execute fails, so the diagnostics printed are those of the failing step. */
                if (!SQL_SUCCEEDED(p_SQLExecDirect(stmt, (SQLCHAR*)ROW_SQL, SQL_NTS)) ||
                    !SQL_SUCCEEDED(p_SQLFetch(stmt)))
                {
                    harness_print_diags(SQL_HANDLE_STMT, stmt);
                    harness_failed = 1;
                    return;
                }
                memset(buf, CANARY, sizeof buf);
                /* Sizes that are not a multiple of the wide character size are passed for WCHAR as
                   well, so odd lengths are part of what is exercised. */
                rc = p_SQLGetData(stmt, (SQLUSMALLINT)columns[c], types[t], buf, size, &ind);
                first_state(stmt, state);
                /* State 01004, truncation, is the expected warning at small sizes and would flood
                   the output. Other warnings get their full diagnostics. */
                if (SQL_SUCCESS_WITH_INFO == rc && 0 != strcmp(state, "01004"))
                    harness_print_diags(SQL_HANDLE_STMT, stmt);
                /* Dumps all 96 bytes, not just the announced ones. This scenario prints no canary
                   line, so an overrun has to be read from the hex: bytes from the announced length
                   onward should still be a5. */
                for (k = 0; k < sizeof buf; ++k)
                    sprintf(hex + 2 * k, "%02x", buf[k]);
                printf("sweep=%d|%s|%ld|%d|%s|%ld|%s\n", columns[c], names[t], (long)size, (int)rc, state, (long)ind,
                       hex);
                p_SQLCloseCursor(stmt);
            }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* One row of the table in scenario_params. The rows are positional initializers, so the field
   order must not change. Rows that stop after value leave sql as NULL and scale as 0, which
   run_param takes as the plain echo and no descriptor work. */
struct Param
{
    const char* name;
    /* Tells the driver how to read the memory behind value; the two must agree, as value is an
       untyped pointer. */
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    /* The declared column size or precision of the parameter. When scale is set, run_param also
       writes it as the precision in the application descriptor. */
    SQLULEN size;
    SQLSMALLINT digits;
    const char* cast; /* the server type the value is cast to */
    /* SQL_NULL_DATA is accepted too, as in the null case, and makes the parameter NULL whatever
       value points to. */
    SQLLEN length;    /* the indicator: SQL_NTS, a byte count, or 0 for a fixed type */
    const void* value;
    const char* sql;   /* the statement, when not the plain echo of the cast */
    SQLSMALLINT scale; /* the application's scale for SQL_C_NUMERIC, set through the descriptor */
};

/* Prepares, binds, executes and reads the echo for one row. Each step runs only if the one before
   it succeeded, so rc ends up as the result of the first failing step. One param line is printed
   whatever happens, then the statement is put back into a state the next row can use. */
static void run_param(SQLHSTMT stmt, const struct Param* p)
{
    char sql[256];
    char text[1024];
    char state[6];
    /* The driver keeps the address of this local from the bind until the execute, so it has to
       stay alive and unchanged in between. SQL_RESET_PARAMS at the end drops the binding before
       the variable goes out of scope. */
    SQLLEN ind = p->length;
    SQLLEN textInd = 0;
    SQLRETURN rc;
    /* The inner cast gives the parameter marker its server type and the outer one turns the result
       into text, for example SELECT CAST(CAST(? AS smallint) AS text). Cases with their own
       statement compare on the server instead, so the check does not depend on how a number is
       printed. */
    if (p->sql)
        snprintf(sql, sizeof sql, "%s", p->sql);
    else
        snprintf(sql, sizeof sql, "SELECT CAST(CAST(? AS %s) AS text)", p->cast);
    rc = p_SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS);
    /* Only a positive length is passed on as the buffer length. SQL_NTS (-3), SQL_NULL_DATA (-1)
       and the 0 of fixed types all become 0 there and take effect through the indicator. */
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
        /* The data pointer is set last because changing the other fields of a bound descriptor
           record unbinds it. Setting the pointer again restores the binding with the new precision
           and scale. */
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLSetDescField(apd, 1, SQL_DESC_DATA_PTR, (SQLPOINTER)p->value, 0);
    }
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLExecute(stmt);
    /* Taken before the fetch, so the state printed belongs to the same step as rc. A failure while
       reading the echo is kept in frc and gets a paramfetch line of its own. */
    first_state(stmt, state);
    if (!SQL_SUCCEEDED(rc))
        harness_print_diags(SQL_HANDLE_STMT, stmt);
    text[0] = 0;
    if (SQL_SUCCEEDED(rc))
    {
        SQLRETURN frc = p_SQLFetch(stmt);
        if (SQL_SUCCEEDED(frc))
            frc = p_SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &textInd);
        if (!SQL_SUCCEEDED(frc))
        {
            printf("paramfetch=%s|%d\n", p->name, (int)frc);
            harness_print_diags(SQL_HANDLE_STMT, stmt);
        }
        else if (textInd == SQL_NULL_DATA)
            strcpy(text, "NULL");
    }
    /* With an error the text is empty, which looks the same as an echoed empty string; the return
       code tells the two apart. */
    printf("param=%s|%d|%s|%s\n", p->name, (int)rc, state, text);
    p_SQLCloseCursor(stmt);
    /* Closing the cursor does not release parameter bindings. Without this the shared statement
       would keep pointers to this call's local indicator. */
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);
}

/* Builds the values, then sends each table row through run_param on one shared statement. Most
   values sit at the edge of their type, where a wrong width or a lost sign changes the echoed
   text. */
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
    /* Needs 17 significant digits. Sent with 15 it would become 0.3, a different double, and the
       equality tested by doubleexact would be false. */
    static const double dtenths = 0.30000000000000004;
    /* The nearest float to one third, written 0.33333334 in the floatexact comparison. Six digits,
       0.333333, would name another float. */
    static const float fthird = 1.0f / 3.0f;
    /* Holds a quote, a backslash and a two-byte UTF-8 character, which are the places where
       quoting or length counting goes wrong. The charlength case passes a length of 4 and so sends
       just it's, without a terminator after it. */
    static const char text[] = "it's \\ h\xc3\xa9";
    /* Covers one, two and three-byte UTF-8 results and, with the surrogate pair, a four-byte one.
       The wcharlength case sends the first two units, and its length is given in bytes. */
    static const SQLWCHAR wide[] = {'w', 0xE9, 0x4E2D, 0xD83D, 0xDE00, 0};
    /* Begins with a zero byte, so the value survives only if its length is taken from the
       indicator and not from a terminator. */
    static const unsigned char bytes[] = {0x00, 0xff, 0x10, 0x80};
    static const SQL_DATE_STRUCT dateLow = {1, 1, 1};
    static const SQL_DATE_STRUCT dateHigh = {9999, 12, 31};
    static const SQL_TIME_STRUCT timeHigh = {23, 59, 59};
    /* The fraction is in nanoseconds: 999999000 is .999999 of a second, the last value that six
       decimal digits can express. */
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
    /* 12345678 is 0xBC614E, so the bytes are 4E, 61, BC. Three are enough, and the memset has
       already cleared the other 13. */
    numeric.val[0] = 12345678 & 0xff;
    numeric.val[1] = (12345678 >> 8) & 0xff;
    numeric.val[2] = (12345678 >> 16) & 0xff;
    /* Copied once all fields are set, so only the sign differs: 0 makes it -12345.678. */
    numericNeg = numeric;
    numericNeg.sign = 0;
    memset(&daySecond, 0, sizeof daySecond);
    daySecond.interval_type = SQL_IS_DAY_TO_SECOND;
    daySecond.interval_sign = SQL_FALSE;
    daySecond.intval.day_second.day = 3;
    daySecond.intval.day_second.hour = 4;
    daySecond.intval.day_second.minute = 5;
    daySecond.intval.day_second.second = 6;
    /* Half a second. An interval counts its fraction in units of the seconds precision, six digits
       by default, unlike the nanoseconds of SQL_TIMESTAMP_STRUCT. */
    daySecond.intval.day_second.fraction = 500000;
    memset(&yearMonth, 0, sizeof yearMonth);
    /* The sign stays 0 from the memset, meaning positive. Eleven is the highest month count that
       does not carry into another year. */
    yearMonth.interval_type = SQL_IS_YEAR_TO_MONTH;
    yearMonth.intval.year_month.year = 2;
    yearMonth.intval.year_month.month = 11;

    {
        /* The first field is printed on the param line and identifies the case, so it should stay
           unique. Rows do not affect each other, since run_param resets the bindings, and their
           order sets just the order of output. Some rows deliberately hold values their target
           cannot take, such as 32768 for smallint or 12x for integer; their return code and state
           are the result of interest. */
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
        p_SQLAllocHandle(SQL_HANDLE_STMT, harness_dbc, &stmt);
        for (i = 0; i < sizeof params / sizeof params[0]; ++i)
            run_param(stmt, &params[i]);
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

#include "odbc_conversions_cross.h"

/* One value read into a small buffer, once with SQLGetData and once through a bound column (the
 * bulk road): fault=<name>|getdata|... and fault=<name>|bound|... with the buffer in hex. */
static void f_read(SQLHSTMT stmt, const char* name, const char* sql, SQLSMALLINT cType, SQLLEN size)
{
    /* Road 0 fetches first and then calls SQLGetData. Road 1 binds the column before the fetch,
       which then does the conversion itself, so the printed return and state come from SQLGetData
       on one road and from SQLFetch on the other. */
    int road;
    for (road = 0; road < 2; ++road)
    {
        /* The size argument must stay below 64 for the byte after the announced buffer to be
           printed. Callers pass a few bytes or the size of an interval structure. */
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
        /* Prints one byte more than announced. For size 3 that is eight hex digits, of which the
           last two remain a5 if the driver kept within its buffer. */
        for (k = 0; k < size + 1 && k < (SQLLEN)sizeof buf; ++k)
            sprintf(hex + 2 * k, "%02x", buf[k]);
        printf("fault=%s|%s|%d|%s|%ld|%s\n", name, road ? "bound" : "getdata", (int)rc, state, (long)ind, hex);
        p_SQLFreeStmt(stmt, SQL_CLOSE);
        /* SQL_CLOSE leaves column bindings in place, so they are dropped separately. Otherwise the
           next fetch on this statement would write into a buffer that no longer exists. */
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
    /* Makes up to four reads and stops after the first that does not succeed, so that one is still
       printed. SQL_NO_DATA ends the loop in this way. For hello world in 4-byte parts, each part
       has room for three characters: hel, lo and a space, wor, ld. That uses all four reads. */
    for (part = 0; part < 4 && SQL_SUCCEEDED(rc); ++part)
    {
        char buf[64];
        char state[6];
        SQLLEN ind = -12345;
        /* Cleared to zeros, not filled with canaries, because the part is printed as a string and
           needs a terminator even if the driver writes none. */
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
    /* On input this says that the buffer holds terminated text. The call overwrites it with the
       length of the returned value, so one variable serves both directions. */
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
    /* The case name doubles as the procedure name and must therefore be a valid identifier. For
       bigint_out3 the body is b := 123456789012, so whatever is passed in, the same number comes
       back. */
    snprintf(sql, sizeof sql, "CREATE PROCEDURE pg_temp.%s(INOUT b %s) LANGUAGE plpgsql AS $$ BEGIN b := %s; END $$",
             name, type, value);
    p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    memset(buf, CANARY, sizeof buf);
    /* Gives the parameter a valid number as input. It takes two bytes, so size must be at least 2;
       the canaries from the third byte on stay in place. */
    strcpy((char*)buf, "0");
    /* The buffer length passed here is what limits the returned text, while 20 is the declared
       size of the SQL type. */
    rc = p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, sqlType, 20, digits, buf, size, &ind);
    snprintf(sql, sizeof sql, "{call pg_temp.%s(?)}", name);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    first_state(stmt, state);
    hex[0] = 0;
    for (k = 0; k < size + 1 && k < (SQLLEN)sizeof buf; ++k)
        sprintf(hex + 2 * k, "%02x", buf[k]);
    /* After SQL_ERROR the hex is left out, as the output buffer then has no defined content. */
    printf("fault=%s|output|%d|%s|%ld|%s\n", name, (int)rc, state, (long)ind, SQL_ERROR == rc ? "" : hex);
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    p_SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    /* The procedure is created without OR REPLACE, so it is removed here to let the same name be
       used again in this session. The cursor and the binding are released first because the
       statement is reused for the drop. */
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
    /* The driver reads ind through its address during the execute, so it has to be a variable that
       lives as long as the binding. */
    SQLLEN ind = length, echoInd = 0;
    SQLRETURN rc = p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, cType, sqlType, size, digits, (SQLPOINTER)value,
                                      0 < length ? length : 0, &ind);
    /* Takes precision and scale from the structure itself, whereas run_param takes them from its
       table row. The bind call has no arguments for the C side of a numeric, which is why the
       descriptor is needed. */
    if (SQL_SUCCEEDED(rc) && SQL_C_NUMERIC == cType)
    {
        SQLHDESC apd = SQL_NULL_HDESC;
        const SQL_NUMERIC_STRUCT* numeric = (const SQL_NUMERIC_STRUCT*)value;
        rc = p_SQLGetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, &apd, 0, NULL);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLSetDescField(apd, 1, SQL_DESC_PRECISION, (SQLPOINTER)(SQLLEN)numeric->precision, 0);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLSetDescField(apd, 1, SQL_DESC_SCALE, (SQLPOINTER)(SQLLEN)numeric->scale, 0);
        /* Set after precision and scale, because changing those unbinds the record. */
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLSetDescField(apd, 1, SQL_DESC_DATA_PTR, (SQLPOINTER)value, 0);
    }
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    first_state(stmt, state);
    echo[0] = 0;
    /* The echo stays empty if the execute or the fetch fails. The state was saved above, before
       these calls could replace it. */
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
    /* A special indicator that announces data at execution with a promised length of 0. It makes
       the execute return SQL_NEED_DATA instead of reading a buffer. */
    SQLLEN ind = SQL_LEN_DATA_AT_EXEC(0), echoInd = 0;
    SQLPOINTER token = NULL;
    /* Both start as errors, so a statement that fails before asking for data prints -1 with a dash
       as state for both steps. */
    SQLRETURN rc1 = SQL_ERROR, rc2 = SQL_ERROR;
    /* The pointer 1 is no address but a token. With data at execution the driver does not read
       through it and hands it back from SQLParamData. */
    SQLRETURN rc = p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, cType, sqlType, 0, 0, (SQLPOINTER)1, 0, &ind);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    /* The first SQLParamData selects the parameter and answers SQL_NEED_DATA again; only then may
       SQLPutData be called. */
    if (SQL_NEED_DATA == rc)
        rc = p_SQLParamData(stmt, &token);
    if (SQL_NEED_DATA == rc)
    {
        rc1 = p_SQLPutData(stmt, (SQLPOINTER)first, firstLength);
        first_state(stmt, state1);
        /* Lets a single-piece value, whose second is NULL, go on to the final step. It also
           carries a failure of the first piece into rc2, in which case state2 keeps its dash. */
        rc2 = rc1;
        if (SQL_SUCCEEDED(rc1) && NULL != second)
        {
            rc2 = p_SQLPutData(stmt, (SQLPOINTER)second, secondLength);
            first_state(stmt, state2);
        }
        if (SQL_SUCCEEDED(rc2))
        {
            /* This second SQLParamData tells the driver that the value is complete and runs the
               statement. Its result replaces that of the second piece, so a conversion error found
               only now shows up in rc2 and state2. */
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
    /* One digit more than the declared precision of 20 used below, while digits20 fills that
       precision exactly. The pair tests both sides of the limit. */
    static const char digits21[] = "123456789012345678901";
    static const char digits20[] = "12345678901234567890";
    SQL_NUMERIC_STRUCT wide;
    SQLINTEGER number = 7;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLCHAR name[64];
    /* The scale starts at -1, so a description that leaves it unset differs from one that reports
       0. */
    SQLSMALLINT nameLength = 0, sqlType = 0, scale = -1, nullable = 0;
    SQLULEN columnSize = 0;
    p_SQLAllocHandle(SQL_HANDLE_STMT, harness_dbc, &stmt);

    /* Numbers cut to other numbers in text targets. */
    f_read(stmt, "bigint_char3", "SELECT CAST(123456789012 AS bigint)", SQL_C_CHAR, 3);
    /* Two bytes hold the minus and a terminator, with no digit left. */
    f_read(stmt, "negative_char2", "SELECT CAST(-42 AS integer)", SQL_C_CHAR, 2);
    /* Room for four characters, which would end inside the exponent as 1.5e. Text cut there no
       longer gives the size of the number. */
    f_read(stmt, "exponent_char5", "SELECT CAST(1.5e300 AS double precision)", SQL_C_CHAR, 5);
    /* The text -123.456 has eight characters. Five fit here, so the whole part survives and just
       the fraction is lost; the next case has room for three, -12, which would be another number.
       ODBC treats the first as truncation and the second as out of range. */
    f_read(stmt, "numeric_char6", "SELECT CAST(-123.456 AS numeric(6,3))", SQL_C_CHAR, 6);
    f_read(stmt, "numeric_char4", "SELECT CAST(-123.456 AS numeric(6,3))", SQL_C_CHAR, 4);
    f_read(stmt, "bigint_wchar8", "SELECT CAST(123456789012 AS bigint)", SQL_C_WCHAR, 8);
    f_parts(stmt, "bigint_parts3", "SELECT CAST(123456789012 AS bigint)", SQL_C_CHAR, 3);
    f_parts(stmt, "numeric_parts6", "SELECT CAST(-123.456 AS numeric(6,3))", SQL_C_CHAR, 6);
    f_output(stmt, "bigint_out3", "bigint", SQL_BIGINT, 0, "123456789012", 3);
    /* The same two sizes as in the reads above, now for a value returned through a procedure
       parameter. */
    f_output(stmt, "numeric_out6", "numeric(6,3)", SQL_NUMERIC, 3, "-123.456", 6);
    f_output(stmt, "numeric_out4", "numeric(6,3)", SQL_NUMERIC, 3, "-123.456", 4);

    /* Infinity fits a float; empty text is no date. */
    f_read(stmt, "infinity_float", "SELECT CAST('Infinity' AS double precision)", SQL_C_FLOAT, 4);
    /* For fixed-size C types the last argument, here 4 for a float, mainly sets how many bytes
       f_read prints, since ODBC ignores the buffer length for them. */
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
    /* After SQL unquoting the text is INTERVAL -'-5' YEAR, with one minus outside the quotes and
       one inside. The case before it has only the inner one. */
    f_read(stmt, "interval_year_double_minus", "SELECT CAST('INTERVAL -''-5'' YEAR' AS varchar)", SQL_C_INTERVAL_YEAR,
           (SQLLEN)sizeof(SQL_INTERVAL_STRUCT));

    /* Parameters checked against their declared precision. */
    f_param(stmt, "decimal20_text21", "SELECT CAST(CAST(? AS numeric(21,0)) AS text)", SQL_C_CHAR, SQL_DECIMAL, 20, 0,
            digits21, SQL_NTS);
    /* The server cast allows 21 digits in both cases, so it can hold either value and a refusal
       comes from the declared precision of 20. */
    f_param(stmt, "decimal20_text20", "SELECT CAST(CAST(? AS numeric(21,0)) AS text)", SQL_C_CHAR, SQL_DECIMAL, 20, 0,
            digits20, SQL_NTS);
    memset(&wide, 0, sizeof wide);
    wide.precision = 38;
    wide.scale = 0;
    wide.sign = 1;
    /* 10^38 - 1 */
    {
        /* Stored least significant byte first, the order in which format_value reads a numeric. */
        static const unsigned char nines[16] = {0xff, 0xff, 0xff, 0xff, 0x3f, 0x22, 0x8a, 0x09,
                                                0x7a, 0xc4, 0x86, 0x5a, 0xa8, 0x4c, 0x3b, 0x4b};
        memcpy(wide.val, nines, sizeof nines);
    }
    /* The value has 38 whole digits, but precision 38 with scale 2 leaves room for 36. */
    f_param(stmt, "numeric38_into_38_2", "SELECT CAST(CAST(? AS numeric) AS text)", SQL_C_NUMERIC, SQL_NUMERIC, 38, 2,
            &wide, 0);

    /* Data at execution in two pieces. */
    f_pushed(stmt, "date_two_pieces", "SELECT CAST(CAST(? AS date) AS text)", SQL_C_CHAR, SQL_TYPE_DATE, "2024-", 5,
             "02-29", 5);
    /* ODBC allows pieces for character and binary data only, so the second put of this integer is
       the step being tested. The length of 0 does not matter for a fixed-size type. */
    f_pushed(stmt, "long_two_pieces", "SELECT CAST(CAST(? AS integer) AS text)", SQL_C_SLONG, SQL_INTEGER, &number, 0,
             &number, 0);
    /* The same date as a single piece, for comparison with the two-piece case. */
    f_pushed(stmt, "date_one_piece", "SELECT CAST(CAST(? AS date) AS text)", SQL_C_CHAR, SQL_TYPE_DATE, "2024-02-29",
             10, NULL, 0);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Opens the driver manager, connects, runs one scenario and lets harness_finish produce the exit
   code. The scenarios allocate their statements on harness_dbc, so they run only after a
   successful connect. */
int main(int argc, char** argv)
{
    harness_program = "odbc_conversions";
    harness_diag_most = 9;
    SQLHENV env = SQL_NULL_HENV;
    SQLRETURN rc;
    const char* scenario;

    if (argc != 4)
    {
        fprintf(stderr, "usage: odbc_conversions DM_LIBRARY CONNECTION_STRING SCENARIO\n");
        return 2;
    }
    scenario = argv[3];
    /* A library that cannot be opened ends with 2, the same code as wrong arguments, and nothing
       has been allocated yet at this point. */
    if (0 != harness_open_library(argv[1]))
        return 2;
    LOAD(SQLSetDescField);

    rc = harness_connect_one(argv[2], &env);
    if (SQL_SUCCEEDED(rc))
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
            /* An unknown name is noticed only after connecting, so it needs a working connection
               to be reported. Setting harness_failed instead of returning lets harness_finish
               still run. */
            fprintf(stderr, "odbc_conversions: no scenario %s\n", scenario);
            harness_failed = 2;
        }
    }
    return harness_finish(env, rc);
}
