/*
 * What a connection's session runs under, seen from the server, through a driver manager:
 *
 *   odbc_settings LIBRARY CONNECTION_STRING SCENARIO [ARGUMENTS...]
 *
 * LIBRARY is a driver manager (its file name begins with "libodbc" or "libiodbc") or the driver
 * itself, which then reads the DSN through unixODBC's installer library.
 * A second connection of CONNECTION_STRING (autocommit) makes a table named after the process,
 * looks at it and drops it at the end. Scenarios:
 *
 *   endtext FORM      manual commit: the application's own end of the transaction in the middle,
 *                     FORM "commit" (INSERT 1; COMMIT; INSERT 2), "rollback" (INSERT 1; ROLLBACK;
 *                     INSERT 2), "end" (INSERT 1; END; INSERT 2) or "first" (COMMIT; INSERT 2),
 *                     then SQLEndTran(SQL_ROLLBACK); "last" (INSERT 1; COMMIT): SQL_ATTR_TXN_ISOLATION
 *                     set ("isolation"), then SQLEndTran(SQL_ROLLBACK) with nothing open, and the
 *                     last text the session's backend ran ("lastquery"); "disconnect" (INSERT 1;
 *                     COMMIT; SQLDisconnect, "disconnect")
 *   autotext END      autocommit: the application's own BEGIN, INSERT 1, SQL_ATTR_TXN_ISOLATION set
 *                     ("isolation"), SQLEndTran(END: "commit" or "rollback"), INSERT 2, SQLDisconnect
 *   needdata          manual commit: INSERT 1, then INSERT 2 with its value sent at execution; while
 *                     it awaits the value, SQLEndTran(SQL_COMMIT) ("endtran"); then the value goes
 *                     in ("paramdata") and SQLEndTran(SQL_ROLLBACK) ("rollback")
 *   reset READONLY PRE RESET [prepared]   (autocommit) READONLY "1" adds ReadOnly=1; the
 *                     application runs PRE (its own setting, "-" for none), then RESET (with
 *                     "prepared": SQLPrepare, then SQLExecute twice, "reset1" and "reset"), then an
 *                     INSERT
 *   isolation WHEN LEVEL [RESET [PRE]]   SQL_ATTR_TXN_ISOLATION set to LEVEL ("before" or
 *                     "after" the connect; "overown": after the application's own SET SESSION
 *                     CHARACTERISTICS ... SERIALIZABLE, "own"=<rc>; "none": not set); then the
 *                     levels read; with RESET the application runs PRE ("-" for none) and RESET,
 *                     and the levels are read again (session2, transaction2)
 *   roledefault DSN   a role made for the run, whose sessions default to SERIALIZABLE, connects
 *                     (DSN=...;UID=<role>) and reads the attribute and the levels
 *   catalog WHEN NAME SQL_ATTR_CURRENT_CATALOG set to NAME ("before" or "after" the connect; NAME
 *                     "=" is the connected database)
 *
 * Facts, one per line:
 *   connect=<rc> (the second connection's), open=<rc> (the connection's own), and <step>=<rc> for
 *                     each step, its records as diag=<state>|<native>|<message>
 *                     when it did not succeed or answered with information
 *   seen=<rows>       (endtext, needdata) the table's values seen from the second connection before
 *                     the SQLEndTran(SQL_ROLLBACK), comma-separated in order ("none": no row)
 *   rows=<rows>       the table's values seen from the second connection at the end
 *   appname=<application_name>, readonly=<default_transaction_read_only>   (reset) as the session
 *                     has them after the reset
 *   attribute=<SQL_ATTR_TXN_ISOLATION>, session=<default_transaction_isolation>,
 *   transaction=<transaction_isolation read inside a manual-commit transaction>   (isolation)
 *   catalog=<SQL_ATTR_CURRENT_CATALOG>, database=<current_database()>   (catalog)
 *   end
 * Exit code 0 when the scenario ran (whatever the driver answered), 2 on bad usage.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

#include "../odbc_harness.h"

DM_FUNCTION(SQLGetConnectAttr);

static char table[64];

/* Runs the text on a new statement of in_dbc: "<key>=<rc>" and the records when it did not succeed
 * or answered with information. */
static SQLRETURN step(SQLHDBC in_dbc, const char* in_key, const char* in_sql)
{
    SQLHSTMT stmt;
    SQLRETURN rc;
    p_SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    rc = p_SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    printf("%s=%d\n", in_key, (int)rc);
    if (SQL_SUCCESS != rc)
        harness_print_diags(SQL_HANDLE_STMT, stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rc;
}

/* "<key>=<rc>" of a connection call, with the connection's records unless it simply succeeded. */
static void connection_step(SQLHDBC in_dbc, const char* in_key, SQLRETURN in_rc)
{
    printf("%s=%d\n", in_key, (int)in_rc);
    if (SQL_SUCCESS != in_rc)
        harness_print_diags(SQL_HANDLE_DBC, in_dbc);
}

/* "<key>=<value>" of the text's first value on in_dbc ("none" when there is none). */
static void fact(SQLHDBC in_dbc, const char* in_key, const char* in_sql)
{
    char value[256];
    printf("%s=%s\n", in_key, harness_read_value(in_dbc, in_sql, value, sizeof value) ? value : "none");
}

/* The table's values, as the second connection sees them. */
static void rows(SQLHDBC in_writer, const char* in_key)
{
    char sql[160];
    snprintf(sql, sizeof sql, "SELECT coalesce(string_agg(a::text, ',' ORDER BY a), 'none') FROM %s", table);
    fact(in_writer, in_key, sql);
}

static void insert(SQLHDBC in_dbc, const char* in_key, int in_value)
{
    char sql[128];
    snprintf(sql, sizeof sql, "INSERT INTO %s VALUES (%d)", table, in_value);
    step(in_dbc, in_key, sql);
}

/* "lastquery=<text>": what the backend of in_pid last ran, as the second connection sees it. */
static void last_query(SQLHDBC in_writer, const char* in_pid)
{
    char sql[160];
    snprintf(sql, sizeof sql, "SELECT query FROM pg_stat_activity WHERE pid = %s", in_pid);
    fact(in_writer, "lastquery", sql);
}

/* Returns 1 when it disconnected in_dbc. */
static int end_text(SQLHDBC in_dbc, SQLHDBC in_writer, const char* in_form)
{
    const int first = (0 == strcmp(in_form, "first"));
    const int last = (0 == strcmp(in_form, "last"));
    char pid[32];
    if (0 == strcmp(in_form, "disconnect") || last)
    {
        if (!harness_read_value(in_dbc, "SELECT pg_backend_pid()", pid, sizeof pid))
            snprintf(pid, sizeof pid, "0");
        p_SQLSetConnectAttr(in_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
        insert(in_dbc, "insert1", 1);
        step(in_dbc, "text", "COMMIT");
        if (!last)
        {
            connection_step(in_dbc, "disconnect", p_SQLDisconnect(in_dbc));
            rows(in_writer, "rows");
            return 1;
        }
        connection_step(in_dbc, "isolation",
                        p_SQLSetConnectAttr(in_dbc, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)SQL_TXN_SERIALIZABLE, 0));
        connection_step(in_dbc, "endtran", p_SQLEndTran(SQL_HANDLE_DBC, in_dbc, SQL_ROLLBACK));
        last_query(in_writer, pid);
        rows(in_writer, "rows");
        p_SQLSetConnectAttr(in_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
        return 0;
    }
    const char* const text = first                                ? "COMMIT"
                             : (0 == strcmp(in_form, "rollback")) ? "ROLLBACK"
                             : (0 == strcmp(in_form, "end"))      ? "END"
                                                                  : "COMMIT";
    p_SQLSetConnectAttr(in_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    if (!first)
        insert(in_dbc, "insert1", 1);
    step(in_dbc, "text", text);
    insert(in_dbc, "insert2", 2);
    rows(in_writer, "seen");
    connection_step(in_dbc, "endtran", p_SQLEndTran(SQL_HANDLE_DBC, in_dbc, SQL_ROLLBACK));
    rows(in_writer, "rows");
    p_SQLSetConnectAttr(in_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    return 0;
}

/* Autocommit: the application's own BEGIN, then an end asked with SQLEndTran; disconnects in_dbc. */
static void auto_text(SQLHDBC in_dbc, SQLHDBC in_writer, const char* in_end)
{
    step(in_dbc, "begin", "BEGIN");
    insert(in_dbc, "insert1", 1);
    connection_step(in_dbc, "isolation",
                    p_SQLSetConnectAttr(in_dbc, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)SQL_TXN_SERIALIZABLE, 0));
    connection_step(
        in_dbc, "endtran",
        p_SQLEndTran(SQL_HANDLE_DBC, in_dbc, (0 == strcmp(in_end, "rollback")) ? SQL_ROLLBACK : SQL_COMMIT));
    rows(in_writer, "seen");
    insert(in_dbc, "insert2", 2);
    connection_step(in_dbc, "disconnect", p_SQLDisconnect(in_dbc));
    rows(in_writer, "rows");
}

/* Step lines of a statement call: "<key>=<rc>", with the records unless it succeeded or asks for data. */
static void statement_step(SQLHSTMT in_stmt, const char* in_key, SQLRETURN in_rc)
{
    printf("%s=%d\n", in_key, (int)in_rc);
    if (SQL_SUCCESS != in_rc && SQL_NEED_DATA != in_rc)
        harness_print_diags(SQL_HANDLE_STMT, in_stmt);
}

static int need_data(SQLHDBC in_dbc, SQLHDBC in_writer)
{
    SQLHSTMT stmt;
    char sql[128];
    SQLINTEGER value = 2;
    SQLLEN indicator = SQL_DATA_AT_EXEC;
    SQLPOINTER token = NULL;
    p_SQLSetConnectAttr(in_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    insert(in_dbc, "insert1", 1);
    p_SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    snprintf(sql, sizeof sql, "INSERT INTO %s VALUES (?)", table);
    statement_step(stmt, "prepare", p_SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS));
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, (SQLPOINTER)1, 0, &indicator);
    statement_step(stmt, "execute", p_SQLExecute(stmt));
    connection_step(in_dbc, "endtran", p_SQLEndTran(SQL_HANDLE_DBC, in_dbc, SQL_COMMIT));
    statement_step(stmt, "paramdata", p_SQLParamData(stmt, &token));
    statement_step(stmt, "putdata", p_SQLPutData(stmt, &value, 0));
    statement_step(stmt, "sent", p_SQLParamData(stmt, &token));
    rows(in_writer, "seen");
    connection_step(in_dbc, "rollback", p_SQLEndTran(SQL_HANDLE_DBC, in_dbc, SQL_ROLLBACK));
    rows(in_writer, "rows");
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    p_SQLSetConnectAttr(in_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    return 0;
}

static void levels(SQLHDBC in_dbc, const char* in_session, const char* in_transaction)
{
    fact(in_dbc, in_session, "SELECT current_setting('default_transaction_isolation')");
    p_SQLSetConnectAttr(in_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    fact(in_dbc, in_transaction, "SHOW transaction_isolation");
    p_SQLEndTran(SQL_HANDLE_DBC, in_dbc, SQL_ROLLBACK);
    p_SQLSetConnectAttr(in_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
}

static void isolation_attribute(SQLHDBC in_dbc)
{
    SQLUINTEGER level = 0;
    p_SQLGetConnectAttr(in_dbc, SQL_ATTR_TXN_ISOLATION, &level, 0, NULL);
    printf("attribute=%u\n", (unsigned)level);
}

/* Connects in_dbc and prints what the connect answered; 1 when it succeeded. */
static int connect_dbc(SQLHDBC in_dbc, const char* in_connection)
{
    SQLRETURN rc =
        p_SQLDriverConnect(in_dbc, NULL, (SQLCHAR*)in_connection, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    connection_step(in_dbc, "open", rc);
    return SQL_SUCCEEDED(rc);
}

int main(int argc, char** argv)
{
    SQLHENV env;
    SQLHENV writerEnv;
    SQLHDBC dbc;
    SQLHDBC writer;
    char connection[1024];
    char sql[256];
    const char* scenario;
    const char* argument;
    int connected = 1;
    harness_program = "odbc_settings";
    harness_diag_most = 4;
    if (argc < 4)
    {
        fprintf(stderr, "usage: odbc_settings LIBRARY CONNECTION_STRING SCENARIO [ARGUMENTS...]\n");
        return 2;
    }
    {
        const char* const slash = strrchr(argv[1], '/');
        const char* const name = slash ? slash + 1 : argv[1];
        const int manager = (0 == strncmp(name, "libodbc", 7)) || (0 == strncmp(name, "libiodbc", 8));
        if (0 != (manager ? harness_open_library(argv[1]) : harness_open_library_with_installer(argv[1])))
            return 2;
    }
    LOAD(SQLGetConnectAttr);
    setvbuf(stdout, NULL, _IOLBF, 0);
    scenario = argv[3];
    argument = (argc >= 5) ? argv[4] : "";
    snprintf(table, sizeof table, "kadro_settings_%ld", (long)getpid());
    if (!SQL_SUCCEEDED(harness_connect(argv[2], SQL_OV_ODBC3, &writerEnv, &writer, harness_print_diags)))
    {
        harness_close(writerEnv, writer, 0);
        return 0;
    }
    snprintf(sql, sizeof sql, "CREATE TABLE %s(a int)", table);
    step(writer, "create", sql);
    snprintf(connection, sizeof connection, "%s", argv[2]);
    if (0 == strcmp(scenario, "reset") && 0 == strcmp(argument, "1"))
        snprintf(connection, sizeof connection, "%s;ReadOnly=1", argv[2]);
    if (0 == strcmp(scenario, "roledefault"))
    {
        snprintf(sql, sizeof sql, "CREATE ROLE kadro_iso_%ld LOGIN PASSWORD 'iso-pass'", (long)getpid());
        step(writer, "role", sql);
        snprintf(sql, sizeof sql, "ALTER ROLE kadro_iso_%ld SET default_transaction_isolation = 'serializable'",
                 (long)getpid());
        step(writer, "roleset", sql);
        snprintf(connection, sizeof connection, "%s;UID=kadro_iso_%ld;PWD=iso-pass", argument, (long)getpid());
    }
    p_SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    p_SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    p_SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (0 == strcmp(scenario, "isolation") && 0 == strcmp(argument, "before") && argc >= 6)
        connection_step(dbc, "set",
                        p_SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)strtoul(argv[5], NULL, 10), 0));
    if (0 == strcmp(scenario, "catalog") && 0 == strcmp(argument, "before") && argc >= 6)
        connection_step(dbc, "set", p_SQLSetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, argv[5], SQL_NTS));
    connected = connect_dbc(dbc, connection);
    if (connected && 0 == strcmp(scenario, "endtext"))
        connected = !end_text(dbc, writer, argument);
    else if (connected && 0 == strcmp(scenario, "autotext"))
    {
        auto_text(dbc, writer, argument);
        connected = 0;
    }
    else if (connected && 0 == strcmp(scenario, "needdata"))
        need_data(dbc, writer);
    else if (connected && 0 == strcmp(scenario, "reset") && argc >= 7)
    {
        if (0 != strcmp(argv[5], "-"))
            step(dbc, "pre", argv[5]);
        if (argc >= 8 && 0 == strcmp(argv[7], "prepared"))
        {
            SQLHSTMT stmt;
            p_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
            statement_step(stmt, "prepare", p_SQLPrepare(stmt, (SQLCHAR*)argv[6], SQL_NTS));
            statement_step(stmt, "reset1", p_SQLExecute(stmt));
            statement_step(stmt, "reset", p_SQLExecute(stmt));
            p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
        else
            step(dbc, "reset", argv[6]);
        fact(dbc, "appname", "SELECT current_setting('application_name')");
        fact(dbc, "readonly", "SELECT current_setting('default_transaction_read_only')");
        insert(dbc, "insert", 1);
        rows(writer, "rows");
    }
    else if (connected && 0 == strcmp(scenario, "isolation") && argc >= 6)
    {
        if (0 == strcmp(argument, "overown"))
            step(dbc, "own", "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL SERIALIZABLE");
        if (0 == strcmp(argument, "after") || 0 == strcmp(argument, "overown"))
            connection_step(
                dbc, "set",
                p_SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)strtoul(argv[5], NULL, 10), 0));
        isolation_attribute(dbc);
        levels(dbc, "session", "transaction");
        if (argc >= 7)
        {
            if (argc >= 8 && 0 != strcmp(argv[7], "-"))
                step(dbc, "pre", argv[7]);
            step(dbc, "reset", argv[6]);
            levels(dbc, "session2", "transaction2");
        }
    }
    else if (connected && 0 == strcmp(scenario, "roledefault"))
    {
        isolation_attribute(dbc);
        levels(dbc, "session", "transaction");
    }
    else if (connected && 0 == strcmp(scenario, "catalog") && argc >= 6)
    {
        char name[256];
        SQLINTEGER length = 0;
        if (0 == strcmp(argument, "after"))
        {
            char database[128];
            const char* wanted = argv[5];
            if (0 == strcmp(wanted, "=") &&
                harness_read_value(dbc, "SELECT current_database()", database, sizeof database))
                wanted = database;
            connection_step(dbc, "set",
                            p_SQLSetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, (SQLPOINTER)wanted, SQL_NTS));
        }
        name[0] = 0;
        p_SQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, name, sizeof name, &length);
        printf("catalog=%s\n", name);
        fact(dbc, "database", "SELECT current_database()");
    }
    harness_close(env, dbc, connected);
    snprintf(sql, sizeof sql, "DROP TABLE %s", table);
    step(writer, "drop", sql);
    if (0 == strcmp(scenario, "roledefault"))
    {
        snprintf(sql, sizeof sql, "DROP ROLE kadro_iso_%ld", (long)getpid());
        step(writer, "droprole", sql);
    }
    harness_close(writerEnv, writer, 1);
    return 0;
}
