/*
 * What the small ODBC programs of the integration tests share: the library their ODBC functions
 * come from (a driver manager, or the driver loaded directly), looked up by name, and the diagnostic
 * records printed one per line as "diag=<state>|<native>|<message>".
 *
 * A program sets harness_program to its name for the messages, declares its functions with
 * DM_FUNCTION (SQLGetDiagRec is declared here) and loads each with LOAD once dm is open.
 */
#ifndef KADRO_TESTS_INTEGRATION_ODBC_HARNESS_H
#define KADRO_TESTS_INTEGRATION_ODBC_HARNESS_H

#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

static void* dm;
static const char* harness_program = "odbc harness";

#define DM_FUNCTION(name) static __typeof__(name)* p_##name

DM_FUNCTION(SQLGetDiagRec);

static void* need(const char* name)
{
    void* f = dlsym(dm, name);
    if (!f)
    {
        fprintf(stderr, "%s: %s not found in the library it loaded\n", harness_program, name);
        _exit(2);
    }
    return f;
}

#define LOAD(name) p_##name = (__typeof__(p_##name))need(#name)

/* Prints the handle's records, at most in_most of them. */
static inline void print_diag_records(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT in_most)
{
    SQLSMALLINT i;
    for (i = 1; i <= in_most; ++i)
    {
        SQLCHAR state[6];
        SQLCHAR message[1024];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(p_SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length)))
            break;
        printf("diag=%s|%d|%s\n", (char*)state, (int)native, (char*)message);
    }
}

#endif
