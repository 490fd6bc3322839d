/*
 * Statements against the fake data store, for the tests. It loads a driver manager, or the driver
 * itself for the direct runs, by file name (never linked: the managers' headers conflict),
 * connects with a connection string and runs one action:
 *
 *   fake_store_statements LIBRARY CONNECTION_STRING ACTION
 *
 *   async        SQLExecDirect with asynchronous execution on, polled to its end, then fetched
 *   cancelthread a slow execution cancelled from another thread
 *   states       calls in states where they are refused (fetch, SQLGetData, SQLDescribeCol ...)
 *   dae          data at execution: pieces, a piece that splits a character, cancel while
 *                data is needed
 *   paramsets    five parameter sets: one ignored, one with data at execution, NULL and default
 *   descfields   descriptor fields kept consistent, in an ODBC 3 and an ODBC 2 application
 *   copydesc     SQLCopyDesc between every kind of descriptor
 *   offsets      rowsets bound row-wise and column-wise with a bind offset, canaries around them
 *   freedesc     an explicit descriptor freed while two statements use it
 *   widelengths  lengths of the wide description functions
 *   catalog      catalog argument checks against a table-name limit of 8
 *
 * Output, one fact per line: <step>=<SQLRETURN>[|<SQLSTATE of the first record>] and values.
 * Exit code 0 when the action ran, 2 on bad usage or a failed setup.
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

#include "../odbc_harness.h"

static int wideUnit = 2;
static int isIodbc = 0;
static SQLHENV env = SQL_NULL_HENV;
static SQLHDBC dbc = SQL_NULL_HDBC;

DM_FUNCTION(SQLCancel);
DM_FUNCTION(SQLSetDescField);
DM_FUNCTION(SQLGetDescField);
DM_FUNCTION(SQLCopyDesc);
DM_FUNCTION(SQLTables);
DM_FUNCTION(SQLColumns);
/* The wide functions take the manager's own SQLWCHAR: plain bytes here. */
typedef SQLRETURN (*ColAttributeWFn)(SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*,
                                     SQLLEN*);
typedef SQLRETURN (*DescribeColWFn)(SQLHSTMT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*,
                                    SQLULEN*, SQLSMALLINT*, SQLSMALLINT*);
typedef SQLRETURN (*GetDescFieldWFn)(SQLHDESC, SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLINTEGER, SQLINTEGER*);
typedef SQLRETURN (*GetDescRecWFn)(SQLHDESC, SQLSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*,
                                   SQLSMALLINT*, SQLLEN*, SQLSMALLINT*, SQLSMALLINT*, SQLSMALLINT*);

/* The SQLSTATE of the first record, or "-" when there is none; its message goes to stderr. */
static const char* first_state(SQLSMALLINT type, SQLHANDLE handle)
{
    static SQLCHAR state[6];
    SQLCHAR message[512];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(p_SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length)))
        return "-";
    fprintf(stderr, "message: %s\n", (char*)message);
    return (const char*)state;
}

static void report(const char* name, SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle)
{
    if (rc == SQL_SUCCESS || rc == SQL_NEED_DATA || rc == SQL_NO_DATA || rc == SQL_STILL_EXECUTING)
        printf("%s=%d\n", name, (int)rc);
    else
        printf("%s=%d|%s\n", name, (int)rc, first_state(type, handle));
}

#define STMT(name, call) report(name, (call), SQL_HANDLE_STMT, stmt)

static SQLHSTMT new_statement(void)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)))
    {
        printf("alloc_stmt=failed\n");
        _exit(2);
    }
    /* The fake registers parameters without describing them: no automatic IPD. */
    p_SQLSetStmtAttr(stmt, SQL_ATTR_ENABLE_AUTO_IPD, (SQLPOINTER)SQL_FALSE, 0);
    return stmt;
}

static const char* const SELECT_ROWS = "SELECT id, name FROM t";
static const char* const UPDATE = "UPDATE t SET name = ? WHERE id = ?";

/* ---- issue: asynchronous execution and cancel ---- */

static void action_async(void)
{
    SQLHSTMT stmt = new_statement();
    SQLRETURN rc;
    int polls = 0;
    int rows = 0;
    STMT("asyncon", p_SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_ON, 0));
    while (SQL_STILL_EXECUTING == (rc = p_SQLExecDirect(stmt, (SQLCHAR*)SELECT_ROWS, SQL_NTS)))
    {
        ++polls;
        usleep(5000);
    }
    printf("polled=%s\n", polls > 0 ? "yes" : "no");
    STMT("execute", rc);
    /* The result came once: the next call is a new execution, refused while the cursor is open. */
    while (SQL_STILL_EXECUTING == (rc = p_SQLExecDirect(stmt, (SQLCHAR*)SELECT_ROWS, SQL_NTS)))
        usleep(1000);
    STMT("again", rc);
    for (;;)
    {
        while (SQL_STILL_EXECUTING == (rc = p_SQLFetch(stmt)))
            usleep(1000);
        if (!SQL_SUCCEEDED(rc))
            break;
        ++rows;
    }
    STMT("fetchend", rc);
    printf("rows=%d\n", rows);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

struct CancelArgs
{
    SQLHSTMT stmt;
    SQLRETURN rc;
};

static void* cancel_later(void* arg)
{
    struct CancelArgs* args = (struct CancelArgs*)arg;
    usleep(100000);
    args->rc = p_SQLCancel(args->stmt);
    return NULL;
}

static void action_cancelthread(void)
{
    SQLHSTMT stmt = new_statement();
    pthread_t thread;
    struct CancelArgs args;
    args.stmt = stmt;
    args.rc = -99;
    pthread_create(&thread, NULL, cancel_later, &args);
    STMT("execute", p_SQLExecDirect(stmt, (SQLCHAR*)SELECT_ROWS, SQL_NTS));
    pthread_join(thread, NULL);
    printf("cancel=%d\n", (int)args.rc);
    /* The statement is usable again. */
    STMT("close", p_SQLFreeStmt(stmt, SQL_CLOSE));
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* ---- the state table ---- */

static void action_states(void)
{
    SQLHSTMT stmt = new_statement();
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    SQLSMALLINT columns = -1;
    SQLCHAR name[64];
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;

    /* S1: nothing prepared or executed. */
    STMT("fetch_s1", p_SQLFetch(stmt));
    STMT("execute_s1", p_SQLExecute(stmt));
    STMT("getdata_s1", p_SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &indicator));
    STMT("closecursor_s1", p_SQLCloseCursor(stmt));
    /* S2: prepared, no result set. */
    STMT("prepare_update", p_SQLPrepare(stmt, (SQLCHAR*)"UPDATE t SET name = 'x'", SQL_NTS));
    STMT("describecol_s2", p_SQLDescribeCol(stmt, 1, name, sizeof name, &nameLength, &type, &size, &digits, &nullable));
    STMT("numresultcols_s2", p_SQLNumResultCols(stmt, &columns));
    printf("columns_s2=%d\n", (int)columns);
    STMT("fetch_s2", p_SQLFetch(stmt));
    /* S4: executed, a row count but no cursor. */
    STMT("execute_update", p_SQLExecute(stmt));
    STMT("fetch_s4", p_SQLFetch(stmt));
    STMT("getdata_s4", p_SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &indicator));
    /* S5: a cursor, before the first fetch. */
    STMT("execdirect_select", p_SQLExecDirect(stmt, (SQLCHAR*)SELECT_ROWS, SQL_NTS));
    STMT("getdata_s5", p_SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &indicator));
    STMT("execdirect_s5", p_SQLExecDirect(stmt, (SQLCHAR*)SELECT_ROWS, SQL_NTS));
    /* S6: positioned on a row. */
    STMT("fetch_s6", p_SQLFetch(stmt));
    STMT("getdata_s6", p_SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &indicator));
    printf("value=%d\n", (int)value);
    STMT("describecol_s6", p_SQLDescribeCol(stmt, 2, name, sizeof name, &nameLength, &type, &size, &digits, &nullable));
    printf("column2=%s|%d|%d\n", (char*)name, (int)type, (int)size);
    STMT("closecursor_s6", p_SQLCloseCursor(stmt));
    STMT("closecursor_again", p_SQLCloseCursor(stmt));
    /* Last: unixODBC takes any failed prepare back to S1. */
    STMT("execdirect_select2", p_SQLExecDirect(stmt, (SQLCHAR*)SELECT_ROWS, SQL_NTS));
    STMT("prepare_s5", p_SQLPrepare(stmt, (SQLCHAR*)SELECT_ROWS, SQL_NTS));
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* ---- data at execution ---- */

static void action_dae(void)
{
    SQLHSTMT stmt = new_statement();
    SQLINTEGER id = 7;
    SQLLEN idLength = 0;
    SQLLEN nameLength = SQL_DATA_AT_EXEC;
    SQLPOINTER token = NULL;
    SQLRETURN rc;
    char* const bound = (char*)0x4d2; /* the token the application bound */

    STMT("prepare", p_SQLPrepare(stmt, (SQLCHAR*)UPDATE, SQL_NTS));
    STMT("bind_name",
         p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, bound, 0, &nameLength));
    STMT("bind_id", p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &idLength));

    /* Pieces, the second and third splitting a two-byte UTF-8 character. */
    STMT("execute", p_SQLExecute(stmt));
    /* iODBC leaves its own need-data state on the error it answers here itself. */
    if (!isIodbc)
        STMT("putdata_early", p_SQLPutData(stmt, "x", 1));
    rc = p_SQLParamData(stmt, &token);
    STMT("paramdata", rc);
    printf("token=%s\n", token == bound ? "bound" : "other");
    STMT("put1", p_SQLPutData(stmt, "ab", SQL_NTS));
    STMT("put2", p_SQLPutData(stmt, "c\xc3", 2));
    STMT("put3", p_SQLPutData(stmt, "\xa9!", 2));
    STMT("paramdata_end", p_SQLParamData(stmt, &token));
    STMT("putdata_after", p_SQLPutData(stmt, "x", 1));

    /* Cancel while data is needed: the sequence ends and the statement is prepared again. */
    STMT("execute_again", p_SQLExecute(stmt));
    STMT("cancel_s8", p_SQLCancel(stmt));
    STMT("paramdata_cancelled", p_SQLParamData(stmt, &token));
    STMT("execute_third", p_SQLExecute(stmt));
    STMT("paramdata_third", p_SQLParamData(stmt, &token));
    STMT("put_third", p_SQLPutData(stmt, "ab", 2));
    STMT("cancel_s10", p_SQLCancel(stmt));
    STMT("putdata_cancelled", p_SQLPutData(stmt, "x", 1));
    STMT("execute_fourth", p_SQLExecute(stmt));
    STMT("paramdata_fourth", p_SQLParamData(stmt, &token));
    STMT("cancel_s9", p_SQLCancel(stmt));
    STMT("paramdata_after_s9", p_SQLParamData(stmt, &token));
    STMT("execute_fifth", p_SQLExecute(stmt));
    STMT("cancel_fifth", p_SQLCancel(stmt));
    STMT("free", p_SQLFreeHandle(SQL_HANDLE_STMT, stmt));
}

/* ---- parameter arrays ---- */

static void action_paramsets(void)
{
    enum
    {
        SETS = 5,
        WIDTH = 8
    };
    SQLHSTMT stmt = new_statement();
    SQLINTEGER ids[SETS] = {1, 2, 3, 4, 5};
    SQLLEN idInd[SETS] = {0, 0, 0, 0, 0};
    char names[SETS][WIDTH] = {"one", "two", "three", "four", "five"};
    SQLLEN nameInd[SETS] = {SQL_NTS, SQL_NULL_DATA, SQL_NTS, SQL_DATA_AT_EXEC, SQL_NTS};
    SQLUSMALLINT operations[SETS] = {SQL_PARAM_PROCEED, SQL_PARAM_PROCEED, SQL_PARAM_IGNORE, SQL_PARAM_PROCEED,
                                     SQL_PARAM_PROCEED};
    SQLUSMALLINT statuses[SETS] = {99, 99, 99, 99, 99};
    SQLULEN processed = 99;
    SQLPOINTER token = NULL;
    SQLRETURN rc;
    int i;

    STMT("paramset_size", p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)SETS, 0));
    STMT("status_ptr", p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0));
    STMT("operation_ptr", p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, operations, 0));
    STMT("processed_ptr", p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0));
    STMT("bind_name",
         p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, WIDTH, 0, names, WIDTH, nameInd));
    STMT("bind_id", p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, idInd));
    rc = p_SQLExecDirect(stmt, (SQLCHAR*)UPDATE, SQL_NTS);
    STMT("execute", rc);
    rc = p_SQLParamData(stmt, &token);
    STMT("paramdata", rc);
    /* The bound buffer of the set that needs data. */
    if (token == NULL)
        printf("token=null\n");
    else
        printf("token=%ld\n", (long)(((char*)token - (char*)names) / WIDTH));
    printf("processed_at_need=%lu\n", (unsigned long)processed);
    STMT("put", p_SQLPutData(stmt, "four", SQL_NTS));
    rc = p_SQLParamData(stmt, &token);
    STMT("paramdata_end", rc);
    printf("processed=%lu\n", (unsigned long)processed);
    printf("statuses=");
    for (i = 0; i < SETS; ++i)
        printf("%s%d", i ? "|" : "", (int)statuses[i]);
    printf("\n");

    /* No ignored set: the fourth row is the fourth set. */
    operations[2] = SQL_PARAM_PROCEED;
    nameInd[3] = SQL_DATA_AT_EXEC;
    processed = 99;
    STMT("execute_all", p_SQLExecDirect(stmt, (SQLCHAR*)UPDATE, SQL_NTS));
    STMT("paramdata_all", p_SQLParamData(stmt, &token));
    printf("processed_at_need_all=%lu\n", (unsigned long)processed);
    STMT("put_all", p_SQLPutData(stmt, "four", SQL_NTS));
    STMT("paramdata_all_end", p_SQLParamData(stmt, &token));

    /* A value the driver collects itself (an integer) counts application rows, the ignored one
       included. */
    operations[2] = SQL_PARAM_IGNORE;
    nameInd[3] = SQL_NTS;
    idInd[3] = SQL_DATA_AT_EXEC;
    processed = 99;
    STMT("execute_collected", p_SQLExecDirect(stmt, (SQLCHAR*)UPDATE, SQL_NTS));
    STMT("paramdata_collected", p_SQLParamData(stmt, &token));
    /* The row's own buffer: the fourth. */
    if (token == NULL)
        printf("token_collected=null\n");
    else
        printf("token_collected=%ld\n", (long)((SQLINTEGER*)token - ids));
    printf("processed_at_need_collected=%lu\n", (unsigned long)processed);
    {
        SQLINTEGER four = 4;
        STMT("put_collected", p_SQLPutData(stmt, &four, 0));
    }
    STMT("paramdata_collected_end", p_SQLParamData(stmt, &token));
    printf("statuses_collected=%d|%d|%d|%d|%d\n", statuses[0], statuses[1], statuses[2], statuses[3], statuses[4]);
    idInd[3] = 0;

    /* The default indicator belongs to procedure parameters only. */
    for (i = 0; i < SETS; ++i)
    {
        operations[i] = SQL_PARAM_PROCEED;
        nameInd[i] = SQL_NTS;
    }
    nameInd[1] = SQL_DEFAULT_PARAM;
    STMT("execute_default", p_SQLExecDirect(stmt, (SQLCHAR*)UPDATE, SQL_NTS));
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* ---- descriptors ---- */

static SQLSMALLINT desc_small(SQLHDESC desc, SQLSMALLINT record, SQLSMALLINT field)
{
    SQLSMALLINT value = -99;
    p_SQLGetDescField(desc, record, field, &value, 0, NULL);
    return value;
}

static void print_types(const char* name, SQLHDESC desc)
{
    printf("%s=%d|%d|%d\n", name, (int)desc_small(desc, 1, SQL_DESC_TYPE),
           (int)desc_small(desc, 1, SQL_DESC_CONCISE_TYPE), (int)desc_small(desc, 1, SQL_DESC_DATETIME_INTERVAL_CODE));
}

#define DESC(name, call) report(name, (call), SQL_HANDLE_DESC, desc)

static void action_descfields(void)
{
    SQLHSTMT stmt = new_statement();
    SQLHDESC desc = SQL_NULL_HDESC;
    SQLCHAR name[32];
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLINTEGER buffer[8];

    report("alloc_desc", p_SQLAllocHandle(SQL_HANDLE_DESC, dbc, &desc), SQL_HANDLE_DBC, dbc);
    /* The verbose type alone, without its code: the record is inconsistent once it gets a buffer. */
    DESC("type_datetime", p_SQLSetDescField(desc, 1, SQL_DESC_TYPE, (SQLPOINTER)SQL_DATETIME, 0));
    DESC("data_ptr", p_SQLSetDescField(desc, 1, SQL_DESC_DATA_PTR, buffer, 0));
    /* Concise to verbose. */
    DESC("concise_date", p_SQLSetDescField(desc, 1, SQL_DESC_CONCISE_TYPE, (SQLPOINTER)SQL_C_TYPE_DATE, 0));
    print_types("after_concise_date", desc);
    /* Verbose to concise: the code first, then the type. */
    DESC("code_timestamp",
         p_SQLSetDescField(desc, 1, SQL_DESC_DATETIME_INTERVAL_CODE, (SQLPOINTER)SQL_CODE_TIMESTAMP, 0));
    DESC("type_datetime2", p_SQLSetDescField(desc, 1, SQL_DESC_TYPE, (SQLPOINTER)SQL_DATETIME, 0));
    print_types("after_type_datetime", desc);
    DESC("data_ptr2", p_SQLSetDescField(desc, 1, SQL_DESC_DATA_PTR, buffer, 0));
    /* Interval subcodes both ways. */
    DESC("concise_interval",
         p_SQLSetDescField(desc, 1, SQL_DESC_CONCISE_TYPE, (SQLPOINTER)SQL_C_INTERVAL_DAY_TO_SECOND, 0));
    print_types("after_concise_interval", desc);
    DESC("code_year", p_SQLSetDescField(desc, 1, SQL_DESC_DATETIME_INTERVAL_CODE, (SQLPOINTER)SQL_CODE_YEAR, 0));
    DESC("type_interval", p_SQLSetDescField(desc, 1, SQL_DESC_TYPE, (SQLPOINTER)SQL_INTERVAL, 0));
    print_types("after_type_interval", desc);
    /* An interval record whose code went missing is inconsistent once bound. */
    DESC("code_zero", p_SQLSetDescField(desc, 1, SQL_DESC_DATETIME_INTERVAL_CODE, (SQLPOINTER)0, 0));
    DESC("data_ptr3", p_SQLSetDescField(desc, 1, SQL_DESC_DATA_PTR, buffer, 0));
    DESC("bad_concise", p_SQLSetDescField(desc, 1, SQL_DESC_CONCISE_TYPE, (SQLPOINTER)SQL_DECIMAL, 0));
    print_types("after_bad", desc);
    p_SQLFreeHandle(SQL_HANDLE_DESC, desc);

    /* A date column as this application's version names it. */
    STMT("execdirect_date", p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT d FROM t", SQL_NTS));
    STMT("describecol_date",
         p_SQLDescribeCol(stmt, 1, name, sizeof name, &nameLength, &type, &size, &digits, &nullable));
    printf("date_type=%d|%d\n", (int)type, (int)size);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void action_copydesc(void)
{
    SQLHSTMT stmt = new_statement();
    SQLHDESC explicitDesc = SQL_NULL_HDESC;
    SQLHDESC kinds[5];
    const char* names[5] = {"ard", "apd", "ird", "ipd", "explicit"};
    SQLINTEGER id = 0;
    SQLLEN idInd = 0;
    int from, to;

    p_SQLAllocHandle(SQL_HANDLE_DESC, dbc, &explicitDesc);
    STMT("prepare", p_SQLPrepare(stmt, (SQLCHAR*)UPDATE, SQL_NTS));
    STMT("bind_param", p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &idInd));
    STMT("execdirect", p_SQLExecDirect(stmt, (SQLCHAR*)SELECT_ROWS, SQL_NTS));
    STMT("bindcol", p_SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &idInd));
    kinds[0] = harness_statement_descriptor(stmt, SQL_ATTR_APP_ROW_DESC);
    kinds[1] = harness_statement_descriptor(stmt, SQL_ATTR_APP_PARAM_DESC);
    kinds[2] = harness_statement_descriptor(stmt, SQL_ATTR_IMP_ROW_DESC);
    kinds[3] = harness_statement_descriptor(stmt, SQL_ATTR_IMP_PARAM_DESC);
    kinds[4] = explicitDesc;
    for (from = 0; from < 5; ++from)
        for (to = 0; to < 5; ++to)
        {
            char step[64];
            SQLHDESC desc = kinds[to];
            if (from == to)
                continue;
            snprintf(step, sizeof step, "copy_%s_%s", names[from], names[to]);
            DESC(step, p_SQLCopyDesc(kinds[from], kinds[to]));
        }
    /* The row descriptors still describe the result: the copies left the IRD alone. */
    printf("ird_count=%d\n", (int)desc_small(kinds[2], 0, SQL_DESC_COUNT));
    printf("ird_type2=%d\n", (int)desc_small(kinds[2], 2, SQL_DESC_CONCISE_TYPE));
    STMT("fetch", p_SQLFetch(stmt));
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    p_SQLFreeHandle(SQL_HANDLE_DESC, explicitDesc);
}

#define CANARY 0xcc

static int untouched(const void* from, size_t bytes)
{
    const unsigned char* p = (const unsigned char*)from;
    size_t i;
    for (i = 0; i < bytes; ++i)
        if (p[i] != CANARY)
            return 0;
    return 1;
}

struct Row
{
    SQLINTEGER id;
    SQLLEN idInd;
    char name[12];
    SQLLEN nameInd;
};

static void action_offsets(void)
{
    SQLHSTMT stmt = new_statement();
    SQLULEN fetched = 0;
    SQLLEN offset;
    int ok;
    int i;
    /* Row-wise: rows 1 to 3 of five are written through an offset of one row; 0 and 4 stay. */
    struct Row rows[5];
    /* Column-wise with an offset of 16 bytes: four ids, two lengths, one name. */
    SQLINTEGER ids[10];
    SQLLEN idInd[8];
    char names[6][12];
    SQLLEN nameInd[8];

    memset(rows, CANARY, sizeof rows);
    STMT("array_size", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)3, 0));
    STMT("rows_fetched", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
    STMT("bind_type", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)sizeof(struct Row), 0));
    offset = sizeof(struct Row);
    STMT("bind_offset", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0));
    p_SQLBindCol(stmt, 1, SQL_C_SLONG, &rows[0].id, 0, &rows[0].idInd);
    p_SQLBindCol(stmt, 2, SQL_C_CHAR, rows[0].name, sizeof rows[0].name, &rows[0].nameInd);
    STMT("execdirect_rows", p_SQLExecDirect(stmt, (SQLCHAR*)SELECT_ROWS, SQL_NTS));
    STMT("fetch_rows", p_SQLFetch(stmt));
    printf("rowwise_fetched=%lu\n", (unsigned long)fetched);
    printf("rowwise_canaries=%s\n",
           untouched(&rows[0], sizeof rows[0]) && untouched(&rows[4], sizeof rows[4]) ? "ok" : "hit");
    for (i = 1; i <= 3; ++i)
        printf("rowwise=%d|%d|%s|%d\n", (int)rows[i].id, (int)rows[i].idInd,
               rows[i].nameInd == SQL_NULL_DATA ? "NULL" : rows[i].name, (int)rows[i].nameInd);
    STMT("close", p_SQLFreeStmt(stmt, SQL_CLOSE));
    STMT("unbind", p_SQLFreeStmt(stmt, SQL_UNBIND));

    memset(ids, CANARY, sizeof ids);
    memset(idInd, CANARY, sizeof idInd);
    memset(names, CANARY, sizeof names);
    memset(nameInd, CANARY, sizeof nameInd);
    STMT("bind_type_col", p_SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)SQL_BIND_BY_COLUMN, 0));
    offset = 16;
    p_SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, idInd);
    p_SQLBindCol(stmt, 2, SQL_C_CHAR, names, sizeof names[0], nameInd);
    STMT("execdirect_cols", p_SQLExecDirect(stmt, (SQLCHAR*)SELECT_ROWS, SQL_NTS));
    STMT("fetch_cols", p_SQLFetch(stmt));
    printf("colwise_fetched=%lu\n", (unsigned long)fetched);
    /* 16 bytes: ids from element 4, lengths from element 2, names from row 1 plus 4 bytes. */
    ok = untouched(ids, 4 * sizeof ids[0]) && untouched(&ids[7], 3 * sizeof ids[0]);
    ok = ok && untouched(idInd, 2 * sizeof idInd[0]) && untouched(&idInd[5], 3 * sizeof idInd[0]);
    ok = ok && untouched(nameInd, 2 * sizeof nameInd[0]) && untouched(&nameInd[5], 3 * sizeof nameInd[0]);
    ok = ok && untouched(names, 16) &&
         untouched((char*)names + 16 + 3 * sizeof names[0], sizeof names - 16 - 3 * sizeof names[0]);
    printf("colwise_canaries=%s\n", ok ? "ok" : "hit");
    for (i = 0; i < 3; ++i)
    {
        const char* name = (const char*)names + 16 + i * sizeof names[0];
        printf("colwise=%d|%d|%s|%d\n", (int)ids[4 + i], (int)idInd[2 + i],
               nameInd[2 + i] == SQL_NULL_DATA ? "NULL" : name, (int)nameInd[2 + i]);
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void action_freedesc(void)
{
    SQLHSTMT first = new_statement();
    SQLHSTMT second = new_statement();
    SQLHSTMT stmt = first;
    SQLHDESC desc = SQL_NULL_HDESC;
    SQLHDESC implicitArd = harness_statement_descriptor(first, SQL_ATTR_APP_ROW_DESC);
    SQLHDESC implicitApd = harness_statement_descriptor(second, SQL_ATTR_APP_PARAM_DESC);
    SQLINTEGER id = -1;
    SQLLEN idInd = 0;

    report("alloc_desc", p_SQLAllocHandle(SQL_HANDLE_DESC, dbc, &desc), SQL_HANDLE_DBC, dbc);
    STMT("set_ard_first", p_SQLSetStmtAttr(first, SQL_ATTR_APP_ROW_DESC, desc, 0));
    stmt = second;
    STMT("set_ard_second", p_SQLSetStmtAttr(second, SQL_ATTR_APP_ROW_DESC, desc, 0));
    STMT("set_apd_second", p_SQLSetStmtAttr(second, SQL_ATTR_APP_PARAM_DESC, desc, 0));
    stmt = first;
    STMT("bindcol_shared", p_SQLBindCol(first, 1, SQL_C_SLONG, &id, 0, &idInd));
    printf("shared=%s\n", harness_statement_descriptor(second, SQL_ATTR_APP_ROW_DESC) == desc ? "yes" : "no");
    report("free_desc", p_SQLFreeHandle(SQL_HANDLE_DESC, desc), SQL_HANDLE_DBC, dbc);
    printf("first_ard=%s\n",
           harness_statement_descriptor(first, SQL_ATTR_APP_ROW_DESC) == implicitArd ? "implicit" : "other");
    printf("second_apd=%s\n",
           harness_statement_descriptor(second, SQL_ATTR_APP_PARAM_DESC) == implicitApd ? "implicit" : "other");
    printf("second_ard=%s\n",
           harness_statement_descriptor(second, SQL_ATTR_APP_ROW_DESC) == desc ? "freed" : "implicit");
    /* Both statements still run, with their own empty descriptors. */
    STMT("execdirect_first", p_SQLExecDirect(first, (SQLCHAR*)SELECT_ROWS, SQL_NTS));
    STMT("fetch_first", p_SQLFetch(first));
    printf("first_id=%d\n", (int)id);
    stmt = second;
    STMT("execdirect_second", p_SQLExecDirect(second, (SQLCHAR*)SELECT_ROWS, SQL_NTS));
    STMT("fetch_second", p_SQLFetch(second));
    report("free_first", p_SQLFreeHandle(SQL_HANDLE_STMT, first), SQL_HANDLE_DBC, dbc);
    report("free_second", p_SQLFreeHandle(SQL_HANDLE_STMT, second), SQL_HANDLE_DBC, dbc);
}

static void action_widelengths(void)
{
    SQLHSTMT stmt = new_statement();
    unsigned char text[256];
    SQLSMALLINT length = -1, type = 0, digits = 0, nullable = 0, subtype = 0, precision = 0, scale = 0;
    SQLINTEGER length32 = -1;
    SQLLEN numeric = 0, size = 0;
    SQLULEN colSize = 0;
    SQLHDESC ird;

    STMT("execdirect", p_SQLExecDirect(stmt, (SQLCHAR*)SELECT_ROWS, SQL_NTS));
    ird = harness_statement_descriptor(stmt, SQL_ATTR_IMP_ROW_DESC);
    STMT("colattributew",
         ((ColAttributeWFn)need("SQLColAttributeW"))(stmt, 2, SQL_DESC_NAME, text, sizeof text, &length, &numeric));
    printf("colattributew_bytes=%d\n", (int)length);
    length = -1;
    STMT("describecolw",
         ((DescribeColWFn)need("SQLDescribeColW"))(stmt, 2, text, 64, &length, &type, &colSize, &digits, &nullable));
    printf("describecolw_chars=%d\n", (int)length);
    report("getdescfieldw",
           ((GetDescFieldWFn)need("SQLGetDescFieldW"))(ird, 2, SQL_DESC_NAME, text, sizeof text, &length32),
           SQL_HANDLE_DESC, ird);
    printf("getdescfieldw_bytes=%d\n", (int)length32);
    length = -1;
    report("getdescrecw",
           ((GetDescRecWFn)need("SQLGetDescRecW"))(ird, 2, text, 64, &length, &type, &subtype, &size, &precision,
                                                   &scale, &nullable),
           SQL_HANDLE_DESC, ird);
    printf("getdescrecw_chars=%d\n", (int)length);
    /* Room for two characters of "name" and the terminator: cut, with the whole length. */
    length = -1;
    STMT("describecolw_short",
         ((DescribeColWFn)need("SQLDescribeColW"))(stmt, 2, text, 3, &length, &type, &colSize, &digits, &nullable));
    printf("describecolw_short_chars=%d\n", (int)length);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void action_catalog(void)
{
    SQLHSTMT stmt = new_statement();
    /* Escaped wildcards count once toward the limit of 8 in a pattern. */
    STMT("tables_fits", p_SQLTables(stmt, NULL, 0, NULL, 0, (SQLCHAR*)"abcdefgh", SQL_NTS, NULL, 0));
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    STMT("tables_long", p_SQLTables(stmt, NULL, 0, NULL, 0, (SQLCHAR*)"abcdefghi", SQL_NTS, NULL, 0));
    STMT("tables_escaped", p_SQLTables(stmt, NULL, 0, NULL, 0, (SQLCHAR*)"ab\\_cdefg", SQL_NTS, NULL, 0));
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    STMT("columns_long", p_SQLColumns(stmt, NULL, 0, NULL, 0, (SQLCHAR*)"abcdefghi", SQL_NTS, NULL, 0));
    STMT("tables_badlength", p_SQLTables(stmt, NULL, 0, NULL, 0, (SQLCHAR*)"t", -5, NULL, 0));
    /* With names as identifiers a null table name is refused. */
    STMT("metadata_id", p_SQLSetStmtAttr(stmt, SQL_ATTR_METADATA_ID, (SQLPOINTER)SQL_TRUE, 0));
    STMT("columns_null_table", p_SQLColumns(stmt, NULL, 0, NULL, 0, NULL, 0, NULL, 0));
    STMT("tables_identifier_long",
         p_SQLTables(stmt, (SQLCHAR*)"", 0, (SQLCHAR*)"", 0, (SQLCHAR*)"ab\\_cdefg", SQL_NTS, NULL, 0));
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(int argc, char** argv)
{
    harness_program = "fake_store_statements";
    const char* action;
    int version = SQL_OV_ODBC3;
    SQLRETURN rc;
    if (argc < 4)
    {
        fprintf(stderr, "usage: fake_store_statements LIBRARY CONNECTION_STRING ACTION [2]\n");
        return 2;
    }
    /* Loaded directly, the driver reads the DSN through the installer library of the process, as
       in an application linked with unixODBC's. */
    if (!strstr(argv[1], "libodbc.") && !strstr(argv[1], "libiodbc."))
        dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (0 != harness_open_library(argv[1]))
        return 2;
    if (strstr(argv[1], "iodbc"))
    {
        wideUnit = 4;
        isIodbc = 1;
    }
    if (argc > 4 && 0 == strcmp(argv[4], "2"))
        version = SQL_OV_ODBC2;
    setvbuf(stdout, NULL, _IONBF, 0);
    LOAD(SQLCancel);
    LOAD(SQLSetDescField);
    LOAD(SQLGetDescField);
    LOAD(SQLCopyDesc);
    LOAD(SQLTables);
    LOAD(SQLColumns);

    if (!SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)) ||
        !SQL_SUCCEEDED(p_SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)(long)version, 0)) ||
        !SQL_SUCCEEDED(p_SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)))
    {
        printf("setup=failed\n");
        return 2;
    }
    rc = p_SQLDriverConnect(dbc, NULL, (SQLCHAR*)argv[2], SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    report("connect", rc, SQL_HANDLE_DBC, dbc);
    if (!SQL_SUCCEEDED(rc))
    {
        SQLCHAR state[6], message[512];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (SQL_SUCCEEDED(p_SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, message, sizeof message, &length)))
            printf("connect_message=%s\n", (char*)message);
        return 2;
    }

    action = argv[3];
    if (0 == strcmp(action, "async"))
        action_async();
    else if (0 == strcmp(action, "cancelthread"))
        action_cancelthread();
    else if (0 == strcmp(action, "states"))
        action_states();
    else if (0 == strcmp(action, "dae"))
        action_dae();
    else if (0 == strcmp(action, "paramsets"))
        action_paramsets();
    else if (0 == strcmp(action, "descfields"))
        action_descfields();
    else if (0 == strcmp(action, "copydesc"))
        action_copydesc();
    else if (0 == strcmp(action, "offsets"))
        action_offsets();
    else if (0 == strcmp(action, "freedesc"))
        action_freedesc();
    else if (0 == strcmp(action, "widelengths"))
        action_widelengths();
    else if (0 == strcmp(action, "catalog"))
        action_catalog();
    else
    {
        fprintf(stderr, "fake_store_statements: unknown action %s\n", action);
        return 2;
    }
    report("disconnect", p_SQLDisconnect(dbc), SQL_HANDLE_DBC, dbc);
    printf("free_dbc=%d\n", (int)p_SQLFreeHandle(SQL_HANDLE_DBC, dbc));
    printf("free_env=%d\n", (int)p_SQLFreeHandle(SQL_HANDLE_ENV, env));
    return 0;
}
