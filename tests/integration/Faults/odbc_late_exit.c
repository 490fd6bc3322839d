/*
 * An exit handler that the application registered before the driver was loaded: it runs after
 * every handler the driver may have registered, and disconnects and frees there.
 *
 *   odbc_late_exit LIBRARY CONNECTION_STRING
 *
 * LIBRARY is a driver manager or the driver itself, loaded after the handler is registered. main
 * connects, reads one value and returns; the handler prints
 *   disconnect=<SQLRETURN>  freedbc=<SQLRETURN>  freeenv=<SQLRETURN>
 * and "ended=1" last. Exit code 0 when the process ended normally, 1 when the set-up failed, 2 on
 * bad usage.
 */
#include <stdio.h>
#include <stdlib.h>

#include <sql.h>
#include <sqlext.h>

#include "../odbc_harness.h"

static SQLHENV env = SQL_NULL_HENV;
static SQLHDBC dbc = SQL_NULL_HDBC;

static void disconnect_at_exit(void)
{
    SQLRETURN rc;
    if (SQL_NULL_HDBC == dbc)
        return;
    rc = p_SQLDisconnect(dbc);
    printf("disconnect=%d\n", (int)rc);
    if (!SQL_SUCCEEDED(rc))
        harness_print_diags(SQL_HANDLE_DBC, dbc);
    printf("freedbc=%d\n", (int)p_SQLFreeHandle(SQL_HANDLE_DBC, dbc));
    printf("freeenv=%d\n", (int)p_SQLFreeHandle(SQL_HANDLE_ENV, env));
    printf("ended=1\n");
    fflush(stdout);
}

int main(int argc, char** argv)
{
    char value[32];
    harness_program = "odbc_late_exit";
    harness_diag_most = 4;
    if (argc < 3)
    {
        fprintf(stderr, "usage: odbc_late_exit LIBRARY CONNECTION_STRING\n");
        return 2;
    }
    setvbuf(stdout, NULL, _IOLBF, 0);
    /* Before the library is loaded, so before anything the driver registers. */
    if (0 != atexit(disconnect_at_exit))
        return 1;
    if (0 != harness_open_library(argv[1]))
        return 1;
    if (!SQL_SUCCEEDED(harness_connect(argv[2], SQL_OV_ODBC3, &env, &dbc, harness_print_diags)))
    {
        dbc = SQL_NULL_HDBC;
        return 1;
    }
    printf("value=%s\n", harness_read_value(dbc, "SELECT 6", value, sizeof value) ? value : "none");
    return 0;
}
