/*
 * An ODBC application for the fake data store tests. It loads a driver manager by file name
 * (libodbc.so.2 or libiodbc.so.2, never linked: their headers conflict) and runs one action,
 * printing each result as key=value lines:
 *
 *   fake_store_client DM driverconnect CONNECTION_STRING OUTPUT_CHARS [2|w]
 *       connect=<rc> out=<text> outlen=<length> diag=<state>|<message>...
 *       (2: an ODBC 2 application; w: SQLDriverConnectW)
 *   fake_store_client DM browse|browsew STRING...  one SQLBrowseConnect(W) round per string:
 *       browse=<rc> out=<text> diag=...
 *   fake_store_client DM connect DSN UID PWD
 *   fake_store_client DM handles CONNECTION_STRING
 *       handles, attributes (ANSI and wide), diagnostics, SQLGetInfo, SQLGetFunctions
 *
 * Exit code 0 when the action ran, 2 on bad usage.
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

/* Exercises an ODBC driver through function pointers looked up at run time, so the same binary can
   drive either manager. main opens the library, fixes the wide character size and dispatches to
   one action. Each action calls setup for an environment and connection handle, makes its calls,
   prints return codes and values, and hands both handles to teardown. The library handle, the wide
   unit size and the SQLGetDiagRec pointer are shared state that main must fill before an action
   runs, because lookups, text conversion and diagnostics depend on them. */
static void* dm;
static int wideUnit = 2; /* bytes of one SQLWCHAR in the driver manager's wide functions */

/* Ends the process with code 2 when the symbol is missing, so callers cast and call the result
   without a null check. _exit skips the stdio flush; lines already printed survive because main
   makes stdout unbuffered. */
static void* need(const char* name)
{
    void* f = dlsym(dm, name);
    if (!f)
    {
        fprintf(stderr, "fake_store_client: %s not found\n", name);
        _exit(2);
    }
    return f;
}

/* These types must match the ODBC prototypes exactly, since the compiler cannot check a cast from
   dlsym. SetConnectAttrFn, GetConnectAttrFn, GetDiagFieldFn and GetInfoFn also serve the W
   functions, whose value argument is an untyped pointer. */
typedef SQLRETURN (*AllocHandleFn)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
typedef SQLRETURN (*FreeHandleFn)(SQLSMALLINT, SQLHANDLE);
typedef SQLRETURN (*SetEnvAttrFn)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
typedef SQLRETURN (*GetEnvAttrFn)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*);
typedef SQLRETURN (*SetConnectAttrFn)(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER);
typedef SQLRETURN (*GetConnectAttrFn)(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*);
typedef SQLRETURN (*DriverConnectFn)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                     SQLUSMALLINT);
/* Wide text is passed as SQLPOINTER rather than SQLWCHAR*, because the size of a unit is known
   only at run time and may differ from the one in the headers used here. */
typedef SQLRETURN (*DriverConnectWFn)(SQLHDBC, SQLHWND, SQLPOINTER, SQLSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*,
                                      SQLUSMALLINT);
typedef SQLRETURN (*BrowseConnectWFn)(SQLHDBC, SQLPOINTER, SQLSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*);
typedef SQLRETURN (*BrowseConnectFn)(SQLHDBC, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*);
typedef SQLRETURN (*ConnectFn)(SQLHDBC, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT);
typedef SQLRETURN (*GetDiagRecFn)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                                  SQLSMALLINT*);
typedef SQLRETURN (*GetDiagFieldFn)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLSMALLINT,
                                    SQLSMALLINT*);
typedef SQLRETURN (*GetInfoFn)(SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*);
typedef SQLRETURN (*GetFunctionsFn)(SQLHDBC, SQLUSMALLINT, SQLUSMALLINT*);
typedef SQLRETURN (*DisconnectFn)(SQLHDBC);

static GetDiagRecFn getDiagRec;

/* Diagnostic records are numbered from 1, and the loop ends at the first number without a record.
   The limit of 49 keeps it finite even if a driver never reports the end. Call it before any other
   ODBC function on the handle, which would replace the records. */
static void print_diags(SQLSMALLINT type, SQLHANDLE handle)
{
    SQLSMALLINT i;
    for (i = 1; i < 50; ++i)
    {
        SQLCHAR state[6];
        SQLCHAR message[1024];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(getDiagRec(type, handle, i, state, &native, message, sizeof message, &length)))
            break;
        printf("diag=%s|%s\n", (char*)state, (char*)message);
    }
}

/* Wide text in the driver manager's unit size to ASCII (the tests use ASCII only). */
static void from_wide(const unsigned char* in, long bytes, char* out, size_t room)
{
    size_t n = 0;
    long i;
    for (i = 0; i + wideUnit <= bytes && n + 1 < room; i += wideUnit)
    {
        unsigned long c = in[i] | (in[i + 1] << 8);
        if (wideUnit == 4)
            c |= ((unsigned long)in[i + 2] << 16) | ((unsigned long)in[i + 3] << 24);
        if (c == 0)
            break;
        out[n++] = (c < 128) ? (char)c : '?';
    }
    out[n] = 0;
}

/* Writes (strlen(in) + 1) * wideUnit bytes without a bound, so the caller must check the room
   first. "ab" with a unit of 2 becomes 61 00 62 00 00 00. Each input byte becomes one unit; UTF-8
   sequences are not decoded. */
static void to_wide(const char* in, unsigned char* out)
{
    size_t i;
    for (i = 0;; ++i)
    {
        memset(out + i * wideUnit, 0, wideUnit);
        out[i * wideUnit] = (unsigned char)in[i];
        if (!in[i])
            break;
    }
}

/* Returns nonzero only when both handles exist. The version has to be set before the connection
   handle is allocated, as ODBC requires. Its return code is printed but does not decide the
   result; the later allocation does. */
static int setup(SQLHENV* env, SQLHDBC* dbc, int version)
{
    AllocHandleFn allocHandle = (AllocHandleFn)need("SQLAllocHandle");
    SetEnvAttrFn setEnvAttr = (SetEnvAttrFn)need("SQLSetEnvAttr");
    SQLRETURN rc = allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, env);
    printf("alloc_env=%d\n", (int)rc);
    if (!SQL_SUCCEEDED(rc))
        return 0;
    /* The version travels as an integer inside the pointer argument, not as an address. */
    rc = setEnvAttr(*env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)(long)version, 0);
    printf("set_version=%d\n", (int)rc);
    rc = allocHandle(SQL_HANDLE_DBC, *env, dbc);
    printf("alloc_dbc=%d\n", (int)rc);
    return SQL_SUCCEEDED(rc);
}

/* The order matters: ODBC refuses to free a connection handle that is still connected, or an
   environment that still owns a connection. With connected 0 the disconnect is skipped, as there
   is no connection to end. */
static void teardown(SQLHENV env, SQLHDBC dbc, int connected)
{
    FreeHandleFn freeHandle = (FreeHandleFn)need("SQLFreeHandle");
    if (connected)
        printf("disconnect=%d\n", (int)((DisconnectFn)need("SQLDisconnect"))(dbc));
    printf("free_dbc=%d\n", (int)freeHandle(SQL_HANDLE_DBC, dbc));
    printf("free_env=%d\n", (int)freeHandle(SQL_HANDLE_ENV, env));
}

static int driver_connect(int argc, char** argv)
{
    SQLHENV env;
    SQLHDBC dbc;
    SQLCHAR out[2048];
    /* Starts at -1 so that the output shows when the call never wrote a length. */
    SQLSMALLINT outlen = -1;
    SQLRETURN rc;
    int room = atoi(argv[4]);
    int version = (argc > 5 && 0 == strcmp(argv[5], "2")) ? SQL_OV_ODBC2 : SQL_OV_ODBC3;
    int isWide = (argc > 5 && 0 == strcmp(argv[5], "w"));
    /* Allows 0 to 512 characters, because each may take 4 bytes of the 2048-byte buffer: 512 * 4 =
       2048 passes, 513 * 4 = 2052 returns 2. The range is tested first, so no handle is allocated
       for a bad value. */
    if (room < 0 || room * 4 > (int)sizeof out || !setup(&env, &dbc, version))
        return 2;
    memset(out, 0, sizeof out);
    if (isWide)
    {
        unsigned char in[4096];
        unsigned char wout[sizeof out];
        /* Assumes the larger unit of 4 bytes plus a terminator, whatever the manager uses. The
           longest string accepted has 1023 bytes: 1023 * 4 + 4 = 4096. */
        if (strlen(argv[3]) * 4 + 4 > sizeof in)
            return 2;
        to_wide(argv[3], in);
        /* Zeroed so that from_wide finds an end and yields an empty string when the driver writes
           nothing. */
        memset(wout, 0, sizeof wout);
        /* SQLDriverConnectW counts the output room in characters, not bytes, so room is passed
           unchanged. */
        rc = ((DriverConnectWFn)need("SQLDriverConnectW"))(dbc, NULL, in, SQL_NTS, wout, (SQLSMALLINT)room, &outlen,
                                                           SQL_DRIVER_NOPROMPT);
        from_wide(wout, sizeof wout, (char*)out, sizeof out);
    }
    else
        rc = ((DriverConnectFn)need("SQLDriverConnect"))(dbc, NULL, (SQLCHAR*)argv[3], SQL_NTS, out, (SQLSMALLINT)room,
                                                         &outlen, SQL_DRIVER_NOPROMPT);
    printf("connect=%d\nout=%s\noutlen=%d\n", (int)rc, (char*)out, (int)outlen);
    print_diags(SQL_HANDLE_DBC, dbc);
    teardown(env, dbc, SQL_SUCCEEDED(rc));
    return 0;
}

/* All rounds use the same connection handle, since a browse keeps its progress there;
   SQL_NEED_DATA means another round is expected. The loop runs through every string whatever a
   round returns, and the last return code decides whether teardown disconnects. */
static int browse(int argc, char** argv)
{
    SQLHENV env;
    SQLHDBC dbc;
    SQLRETURN rc = SQL_ERROR;
    int i;
    int isWide = 0 == strcmp(argv[2], "browsew");
    if (!setup(&env, &dbc, SQL_OV_ODBC3))
        return 2;
    for (i = 3; i < argc; ++i)
    {
        SQLCHAR out[2048];
        SQLSMALLINT outlen = -1;
        memset(out, 0, sizeof out);
        if (isWide)
        {
            unsigned char in[4096];
            unsigned char wout[8192];
            if (strlen(argv[i]) * 4 + 4 > sizeof in)
                return 2;
            to_wide(argv[i], in);
            memset(wout, 0, sizeof wout);
            /* The room is a character count: 2048 characters of up to 4 bytes need the 8192 bytes
               of wout. Changing the size of out means changing wout with it. */
            rc = ((BrowseConnectWFn)need("SQLBrowseConnectW"))(dbc, in, SQL_NTS, wout, sizeof out, &outlen);
            from_wide(wout, sizeof wout, (char*)out, sizeof out);
        }
        else
            rc = ((BrowseConnectFn)need("SQLBrowseConnect"))(dbc, (SQLCHAR*)argv[i], SQL_NTS, out, sizeof out, &outlen);
        printf("browse=%d\nout=%s\n", (int)rc, (char*)out);
        print_diags(SQL_HANDLE_DBC, dbc);
    }
    /* An unfinished browse is ended by SQLDisconnect as well. */
    teardown(env, dbc, SQL_SUCCEEDED(rc) || rc == SQL_NEED_DATA);
    return 0;
}

/* Reads argv[3] to argv[5] unchecked; main calls it only when argc is 6. */
static int connect_dsn(char** argv)
{
    SQLHENV env;
    SQLHDBC dbc;
    SQLRETURN rc;
    if (!setup(&env, &dbc, SQL_OV_ODBC3))
        return 2;
    rc = ((ConnectFn)need("SQLConnect"))(dbc, (SQLCHAR*)argv[3], SQL_NTS, (SQLCHAR*)argv[4], SQL_NTS, (SQLCHAR*)argv[5],
                                         SQL_NTS);
    printf("connect=%d\n", (int)rc);
    print_diags(SQL_HANDLE_DBC, dbc);
    teardown(env, dbc, SQL_SUCCEEDED(rc));
    return 0;
}

static int handles(char** argv)
{
    SQLHENV env;
    SQLHDBC dbc;
    SQLRETURN rc;
    SQLINTEGER value = -1, length = -1;
    SQLUINTEGER uvalue = 0;
    SQLSMALLINT slen = -1;
    SQLUSMALLINT functions[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
    SQLUSMALLINT exists = 0;
    unsigned char wide[1024];
    char text[512];
    /* All of these are looked up before setup, so a manager lacking one ends the run before any
       handle is allocated. */
    SetConnectAttrFn setAttr = (SetConnectAttrFn)need("SQLSetConnectAttr");
    GetConnectAttrFn getAttr = (GetConnectAttrFn)need("SQLGetConnectAttr");
    SetConnectAttrFn setAttrW = (SetConnectAttrFn)need("SQLSetConnectAttrW");
    GetConnectAttrFn getAttrW = (GetConnectAttrFn)need("SQLGetConnectAttrW");
    GetDiagFieldFn getDiagField = (GetDiagFieldFn)need("SQLGetDiagField");
    GetDiagFieldFn getDiagFieldW = (GetDiagFieldFn)need("SQLGetDiagFieldW");
    GetInfoFn getInfo = (GetInfoFn)need("SQLGetInfo");
    GetInfoFn getInfoW = (GetInfoFn)need("SQLGetInfoW");
    GetFunctionsFn getFunctions = (GetFunctionsFn)need("SQLGetFunctions");

    if (!setup(&env, &dbc, SQL_OV_ODBC3))
        return 2;
    rc = ((GetEnvAttrFn)need("SQLGetEnvAttr"))(env, SQL_ATTR_ODBC_VERSION, &value, 0, NULL);
    printf("env_version=%d|%d\n", (int)rc, (int)value);

    /* Before connecting: the login timeout in the ANSI and the wide form. */
    rc = setAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, (SQLPOINTER)17, 0);
    /* Cleared before each read, so a getter that writes nothing shows as 0 instead of repeating an
       earlier value. */
    uvalue = 0;
    getAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, &uvalue, 0, NULL);
    printf("login_timeout=%d|%u\n", (int)rc, (unsigned)uvalue);
    /* A different number from the ANSI call: if the wide setter had no effect, the read would
       still show 17. */
    rc = setAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT, (SQLPOINTER)23, 0);
    uvalue = 0;
    getAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT, &uvalue, 0, NULL);
    printf("login_timeout_w=%d|%u\n", (int)rc, (unsigned)uvalue);

    rc = ((DriverConnectFn)need("SQLDriverConnect"))(dbc, NULL, (SQLCHAR*)argv[3], SQL_NTS, NULL, 0, NULL,
                                                     SQL_DRIVER_NOPROMPT);
    printf("connect=%d\n", (int)rc);
    print_diags(SQL_HANDLE_DBC, dbc);

    /* A string attribute, set wide and read in both forms. */
    to_wide("fakecat", wide);
    rc = setAttrW(dbc, SQL_ATTR_CURRENT_CATALOG, wide, SQL_NTS);
    memset(text, 0, sizeof text);
    length = -1;
    getAttr(dbc, SQL_ATTR_CURRENT_CATALOG, text, sizeof text, &length);
    printf("catalog=%d|%s|%d\n", (int)rc, text, (int)length);
    /* The buffer still holds the "fakecat" passed to the setter. Without clearing it, a read that
       wrote nothing would look like a success. */
    memset(wide, 0, sizeof wide);
    length = -1;
    /* ODBC counts this length in bytes even in the wide form: the 7 characters of "fakecat" are 14
       bytes with a unit of 2 and 28 with a unit of 4. */
    getAttrW(dbc, SQL_ATTR_CURRENT_CATALOG, wide, sizeof wide, &length);
    from_wide(wide, sizeof wide, text, sizeof text);
    printf("catalog_w=%s|%d\n", text, (int)length);
    rc = setAttr(dbc, SQL_ATTR_METADATA_ID, (SQLPOINTER)SQL_TRUE, 0);
    /* Neither SQL_FALSE (0) nor SQL_TRUE (1), so a 9 in the output means that nothing was written. */
    uvalue = 9;
    getAttr(dbc, SQL_ATTR_METADATA_ID, &uvalue, 0, NULL);
    printf("metadata_id=%d|%u\n", (int)rc, (unsigned)uvalue);

    /* An attribute nobody knows: an error with its record read by record and by field. */
    rc = setAttr(dbc, 31999, (SQLPOINTER)1, 0);
    printf("bad_attr=%d\n", (int)rc);
    print_diags(SQL_HANDLE_DBC, dbc);
    value = -1;
    /* Record 0 is the header, which holds the record count; the SQLSTATE fields belong to records
       from 1 on. */
    getDiagField(SQL_HANDLE_DBC, dbc, 0, SQL_DIAG_NUMBER, &value, 0, NULL);
    printf("diag_number=%d\n", (int)value);
    memset(text, 0, sizeof text);
    getDiagField(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_SQLSTATE, text, sizeof text, &slen);
    printf("diag_state=%s\n", text);
    memset(wide, 0, sizeof wide);
    getDiagFieldW(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_SQLSTATE, wide, sizeof wide, &slen);
    from_wide(wide, sizeof wide, text, sizeof text);
    printf("diag_state_w=%s\n", text);
    /* With a single record this asks past the end, where ODBC answers SQL_NO_DATA (100). */
    rc = getDiagField(SQL_HANDLE_DBC, dbc, 2, SQL_DIAG_SQLSTATE, text, sizeof text, &slen);
    printf("diag_past_end=%d\n", (int)rc);

    /* SQLGetInfo in both forms. */
    memset(text, 0, sizeof text);
    rc = getInfo(dbc, SQL_DRIVER_ODBC_VER, text, sizeof text, &slen);
    printf("odbc_ver=%d|%s\n", (int)rc, text);
    memset(wide, 0, sizeof wide);
    /* Unlike SQLDriverConnectW, SQLGetInfoW takes its buffer size in bytes, so the full sizeof is
       right here. */
    rc = getInfoW(dbc, SQL_DRIVER_ODBC_VER, wide, sizeof wide, &slen);
    from_wide(wide, sizeof wide, text, sizeof text);
    printf("odbc_ver_w=%d|%s\n", (int)rc, text);
    uvalue = 0;
    rc = getInfo(dbc, SQL_MAX_DRIVER_CONNECTIONS, &uvalue, sizeof uvalue, NULL);
    printf("max_connections=%d\n", (int)rc);

    /* SQLGetFunctions, all at once and one by one. */
    memset(functions, 0, sizeof functions);
    /* Fills a bitmap with 16 functions per element, which SQL_FUNC_EXISTS reads: function 41,
       SQLDriverConnect, is bit 9 of element 2. Asking for a single function, as below, writes just
       one SQL_TRUE or SQL_FALSE. */
    rc = getFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, functions);
    printf("functions=%d|%d|%d|%d\n", (int)rc, SQL_FUNC_EXISTS(functions, SQL_API_SQLDRIVERCONNECT) ? 1 : 0,
           SQL_FUNC_EXISTS(functions, SQL_API_SQLBROWSECONNECT) ? 1 : 0,
           SQL_FUNC_EXISTS(functions, SQL_API_SQLGETDIAGFIELD) ? 1 : 0);
    rc = getFunctions(dbc, SQL_API_SQLGETINFO, &exists);
    printf("function_getinfo=%d|%d\n", (int)rc, (int)exists);

    teardown(env, dbc, 1);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        fprintf(stderr, "usage: fake_store_client DM ACTION ARGS...\n");
        return 2;
    }
    /* RTLD_NOW makes unresolved symbols fail here, where dlerror can explain them, instead of in
       the middle of an action. RTLD_LOCAL keeps the manager's symbols out of the global scope. */
    dm = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!dm)
    {
        fprintf(stderr, "fake_store_client: %s\n", dlerror());
        return 2;
    }
    /* Matches anywhere in the path, directories included: "libiodbc.so.2" contains "iodbc",
       "libodbc.so.2" does not. */
    if (strstr(argv[1], "iodbc"))
        wideUnit = 4;
    getDiagRec = (GetDiagRecFn)need("SQLGetDiagRec");
    /* Must come before the first printf. Unbuffered output keeps every finished line even if the
       driver crashes or need calls _exit. */
    setvbuf(stdout, NULL, _IONBF, 0);
    /* A known action with the wrong number of arguments fails its test and falls through to the
       "unknown action" message and exit code 2. */
    if (0 == strcmp(argv[2], "driverconnect") && argc >= 5)
        return driver_connect(argc, argv);
    if (0 == strcmp(argv[2], "browse") || 0 == strcmp(argv[2], "browsew"))
        return browse(argc, argv);
    if (0 == strcmp(argv[2], "connect") && argc == 6)
        return connect_dsn(argv);
    if (0 == strcmp(argv[2], "handles"))
        return handles(argv);
    fprintf(stderr, "fake_store_client: unknown action %s\n", argv[2]);
    return 2;
}
