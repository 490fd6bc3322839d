/*
 * The scenarios of odbc_parameters that run many parameter sets or many statements in one
 * execution: parameter arrays, their row counts, INSERT arrays run again, and batches. Included
 * once, by odbc_parameters.c after its helpers (dbc, failed, new_statement, setup, walk,
 * print_diags), which they use:
 *
 *   arrays             parameter arrays of a SELECT and of a DELETE ... RETURNING, executed
 *                      directly and prepared, bound and sent at execution
 *   rowcounts          the row count of each set of INSERT, UPDATE and DELETE arrays
 *   inserts            INSERT arrays run again with new values, other sizes, other types, nulls,
 *                      escapes in the row, after DEALLOCATE ALL, and in queries of the most rows
 *   batch              batches of statements prepared and executed directly, with parameters
 */
#ifndef KADRO_TESTS_ODBC_PARAMETERS_ARRAYS_H
#define KADRO_TESTS_ODBC_PARAMETERS_ARRAYS_H

/* ---- arrays ---- */

/* Three parameter sets of one integer parameter, bound or sent at execution, run directly or
 * prepared: "<walk>|<statuses>|<processed>". */
static void run_array(const char* in_key, const char* in_sql, const SQLINTEGER in_values[3], int in_prepared,
                      int in_atExecution)
{
    enum
    {
        SETS = 3
    };
    char text[1024];
    SQLINTEGER values[SETS];
    SQLLEN indicators[SETS];
    SQLUSMALLINT statuses[SETS] = {99, 99, 99};
    SQLULEN processed = 0;
    SQLHSTMT stmt = harness_statement();
    SQLRETURN rc;
    memcpy(values, in_values, sizeof values);
    for (int i = 0; i < SETS; ++i)
        indicators[i] = in_atExecution ? SQL_DATA_AT_EXEC : 0;
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)SETS, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                       in_atExecution ? (SQLPOINTER)1 : (SQLPOINTER)values, 0, indicators);
    if (in_prepared)
    {
        rc = p_SQLPrepare(stmt, (SQLCHAR*)in_sql, SQL_NTS);
        rc = SQL_SUCCEEDED(rc) ? p_SQLExecute(stmt) : rc;
    }
    else
    {
        rc = p_SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    }
    for (int row = 0; rc == SQL_NEED_DATA; ++row)
    {
        SQLPOINTER token = NULL;
        rc = p_SQLParamData(stmt, &token);
        if (rc == SQL_NEED_DATA)
            p_SQLPutData(stmt, &values[row % SETS], sizeof values[0]);
    }
    walk(stmt, rc, text, sizeof text);
    printf("%s=%s|%d:%d:%d|%lu\n", in_key, text, (int)statuses[0], (int)statuses[1], (int)statuses[2],
           (unsigned long)processed);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Arrays of row-returning statements: every set's result set, walked with SQLMoreResults. */
static void scenario_arrays(void)
{
    static const SQLINTEGER selected[3] = {1, 2, 3};
    static const SQLINTEGER deleted[3] = {4, 5, 6};
    static const SQLINTEGER divisors[3] = {1, 0, 2};
    static const char* const functions[] = {"direct", "prepared"};
    static const char* const bindings[] = {"bound", "dae"};
    harness_setup("CREATE TEMP TABLE kadro_array (id integer PRIMARY KEY, v text)");
    for (int f = 0; f < 2; ++f)
    {
        for (int b = 0; b < 2; ++b)
        {
            char key[96];
            harness_setup(
                "INSERT INTO kadro_array SELECT g, 'v' || g FROM generate_series(1, 6) AS g ON CONFLICT DO NOTHING");
            snprintf(key, sizeof key, "select/%s/%s", functions[f], bindings[b]);
            run_array(key, "SELECT id, v FROM kadro_array WHERE id = ?", selected, f, b);
            snprintf(key, sizeof key, "returning/%s/%s", functions[f], bindings[b]);
            run_array(key, "DELETE FROM kadro_array WHERE id = ? RETURNING id", deleted, f, b);
            snprintf(key, sizeof key, "failing/%s/%s", functions[f], bindings[b]);
            run_array(key, "SELECT 10 / ? AS q", divisors, f, b);
        }
    }
    {
        char text[256];
        SQLHSTMT stmt = harness_statement();
        walk(stmt, p_SQLExecDirect(stmt, (SQLCHAR*)"SELECT count(*) FROM kadro_array", SQL_NTS), text, sizeof text);
        printf("left=%s\n", text);
        p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

/* ---- row counts of arrays ---- */

/* Three sets of one or two integer parameters, run directly or prepared:
 * "<walk>|<statuses>|<processed>". */
static void run_counts(const char* in_key, const char* in_sql, const SQLINTEGER in_first[3],
                       const SQLINTEGER* in_second, int in_prepared)
{
    enum
    {
        SETS = 3
    };
    char text[1024];
    SQLINTEGER first[SETS];
    SQLINTEGER second[SETS];
    SQLUSMALLINT statuses[SETS] = {99, 99, 99};
    SQLULEN processed = 0;
    SQLHSTMT stmt = harness_statement();
    SQLRETURN rc;
    memcpy(first, in_first, sizeof first);
    if (in_second)
        memcpy(second, in_second, sizeof second);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)SETS, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, first, 0, NULL);
    if (in_second)
        p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, second, 0, NULL);
    if (in_prepared)
    {
        rc = p_SQLPrepare(stmt, (SQLCHAR*)in_sql, SQL_NTS);
        rc = SQL_SUCCEEDED(rc) ? p_SQLExecute(stmt) : rc;
    }
    else
    {
        rc = p_SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    }
    walk(stmt, rc, text, sizeof text);
    printf("%s=%s|%d:%d:%d|%lu\n", in_key, text, (int)statuses[0], (int)statuses[1], (int)statuses[2],
           (unsigned long)processed);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Prints "<key>=<walk>" of one statement without parameters. */
static void show(const char* in_key, const char* in_sql)
{
    char text[1024];
    SQLHSTMT stmt = harness_statement();
    walk(stmt, p_SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS), text, sizeof text);
    printf("%s=%s\n", in_key, text);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Directly and prepared, each road on its own ids and groups (base 0 and 100). */
static void scenario_rowcounts(void)
{
    static const char* const roads[] = {"direct", "prepared"};
    SQLUINTEGER batch = 0;
    /* What the driver promises: one count per set. */
    p_SQLGetInfo(harness_dbc, SQL_PARAM_ARRAY_ROW_COUNTS, &batch, sizeof batch, NULL);
    printf("parc=%u\n", (unsigned)batch);
    harness_setup("CREATE TEMP TABLE kadro_counts (id integer PRIMARY KEY, grp integer)");
    harness_setup("CREATE TEMP TABLE kadro_skipping (id integer)");
    harness_setup("CREATE FUNCTION pg_temp.kadro_skip_odd() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                  "IF NEW.id % 2 = 1 THEN RETURN NULL; END IF; RETURN NEW; END $$");
    harness_setup("CREATE TRIGGER kadro_skip BEFORE INSERT ON kadro_skipping FOR EACH ROW EXECUTE FUNCTION "
                  "pg_temp.kadro_skip_odd()");
    for (int r = 0; r < 2; ++r)
    {
        const SQLINTEGER b = 100 * r;
        const SQLINTEGER ids[3] = {b + 1, b + 2, b + 3};
        const SQLINTEGER groups[3] = {b + 1, b + 1, b + 2};
        const SQLINTEGER conflicting[3] = {b + 1, b + 4, b + 4};
        const SQLINTEGER fours[3] = {4, 4, 4};
        const SQLINTEGER updated[3] = {b + 1, b + 9, b + 2};
        const SQLINTEGER deleted[3] = {b + 2, b + 1, b + 9};
        const SQLINTEGER duplicate[3] = {b + 20, b + 20, b + 21};
        const SQLINTEGER some[3] = {b + 2, b + 3, b + 4};
        const SQLINTEGER none[3] = {b + 3, b + 5, b + 7};
        char key[64];
#define COUNTS(name, sql, first, second)                                                                               \
    snprintf(key, sizeof key, "%s/%s", name, roads[r]);                                                                \
    run_counts(key, sql, first, second, r)
        COUNTS("insert", "INSERT INTO kadro_counts (id, grp) VALUES (?, ?)", ids, groups);
        COUNTS("conflict", "INSERT INTO kadro_counts (id, grp) VALUES (?, ?) ON CONFLICT DO NOTHING", conflicting,
               fours);
        COUNTS("update", "UPDATE kadro_counts SET grp = grp WHERE grp = ?", updated, NULL);
        COUNTS("delete", "DELETE FROM kadro_counts WHERE grp = ?", deleted, NULL);
        COUNTS("failing", "INSERT INTO kadro_counts (id, grp) VALUES (?, ?)", duplicate, groups);
        COUNTS("skipsome", "INSERT INTO kadro_skipping VALUES (?)", some, NULL);
        COUNTS("skipall", "INSERT INTO kadro_skipping VALUES (?)", none, NULL);
#undef COUNTS
    }
    show("counts", "SELECT string_agg(id || ':' || grp, ';' ORDER BY id) FROM kadro_counts");
    show("skipping", "SELECT string_agg(id::text, ';' ORDER BY id) FROM kadro_skipping");
}

/* ---- INSERT arrays ---- */

/* Executes the prepared statement and prints "<key>=<rc>|<results>|<sum of counts>|<statuses>":
 * the counts are walked with SQLMoreResults; statuses as digits, "-" for one not set. */
static void execute_inserts(SQLHSTMT stmt, const char* in_key, const SQLUSMALLINT* in_statuses, size_t in_sets)
{
    SQLRETURN rc = p_SQLExecute(stmt);
    long results = 0, sum = 0;
    char statuses[16] = "";
    SQLRETURN more = rc;
    if (!SQL_SUCCEEDED(rc))
        harness_print_diags(SQL_HANDLE_STMT, stmt);
    while (SQL_SUCCEEDED(more))
    {
        SQLLEN count = -2;
        p_SQLRowCount(stmt, &count);
        ++results;
        sum += (long)count;
        more = p_SQLMoreResults(stmt);
    }
    for (size_t i = 0; i < in_sets && i + 1 < sizeof statuses; ++i)
        statuses[i] = (char)(in_statuses[i] < 10 ? '0' + in_statuses[i] : '-');
    printf("%s=%d|%ld|%ld|%s\n", in_key, (int)rc, results, sum, in_sets < sizeof statuses ? statuses : "");
    p_SQLFreeStmt(stmt, SQL_CLOSE);
}

/* One statement prepared once and run with new values, another array size, another C type, a
 * null, after DEALLOCATE ALL and after four other texts; then arrays large enough for three
 * queries (the last one partial). The row holds escapes around markers. */
static void scenario_inserts(void)
{
    enum
    {
        SETS = 3,
        BIG = 25000
    };
    static const char* const sql = "INSERT INTO kadro_inserts (id, name, d, note) VALUES "
                                   "(?, {fn CONCAT(?, '!')}, {d '2020-01-02'}, {fn UCASE(?)})";
    SQLINTEGER ids[SETS];
    SQLLEN idIndicators[SETS] = {0, 0, 0};
    char idTexts[SETS][8];
    char names[SETS][8];
    char notes[SETS][8];
    SQLLEN textIndicators[SETS] = {SQL_NTS, SQL_NTS, SQL_NTS};
    SQLUSMALLINT statuses[BIG];
    SQLULEN processed = 0;
    SQLHSTMT stmt = harness_statement();
    SQLINTEGER* bigIds = (SQLINTEGER*)calloc(BIG, sizeof(SQLINTEGER));
    char(*bigNames)[8] = calloc(BIG, 8);
    harness_setup("CREATE TEMP TABLE kadro_inserts (id integer, name varchar(20), d date, note text)");
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)SETS, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    if (!SQL_SUCCEEDED(p_SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS)))
    {
        printf("prepare=-1\n");
        harness_print_diags(SQL_HANDLE_STMT, stmt);
        harness_failed = 1;
    }
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, idIndicators);
    p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, names, 8, textIndicators);
    p_SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, notes, 8, textIndicators);
    for (int round = 0; round < 2; ++round)
    {
        /* The same text again with other values. */
        for (int i = 0; i < SETS; ++i)
        {
            ids[i] = 3 * round + i + 1;
            snprintf(names[i], sizeof names[i], "%c", 'a' + 3 * round + i);
            snprintf(notes[i], sizeof notes[i], "n%d", 3 * round + i + 1);
        }
        execute_inserts(stmt, round ? "values" : "first", statuses, SETS);
    }
    /* Two sets, a shorter text. */
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)2, 0);
    ids[0] = 7;
    ids[1] = 8;
    execute_inserts(stmt, "size", statuses, 2);
    /* The ids as text: other parameter types. */
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, idTexts, 8, textIndicators);
    snprintf(idTexts[0], sizeof idTexts[0], "9");
    snprintf(idTexts[1], sizeof idTexts[1], "10");
    execute_inserts(stmt, "types", statuses, 2);
    /* A null id. */
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, idIndicators);
    ids[0] = 11;
    idIndicators[1] = SQL_NULL_DATA;
    execute_inserts(stmt, "null", statuses, 2);
    idIndicators[1] = 0;
    /* The server forgets every prepared statement. */
    harness_setup("DEALLOCATE ALL");
    ids[0] = 12;
    ids[1] = 13;
    execute_inserts(stmt, "deallocated", statuses, 2);
    /* Four other texts make the session close the oldest it keeps. */
    for (int i = 0; i < 4; ++i)
    {
        char other[128];
        char key[32];
        const SQLINTEGER values[3] = {100 + 10 * i, 101 + 10 * i, 102 + 10 * i};
        snprintf(other, sizeof other, "INSERT INTO kadro_inserts (id, note) VALUES (?, 'other%d')", i);
        snprintf(key, sizeof key, "other%d", i);
        run_counts(key, other, values, NULL, 1);
    }
    ids[0] = 14;
    ids[1] = 15;
    execute_inserts(stmt, "again", statuses, 2);
    show("rows", "SELECT string_agg(coalesce(id::text, 'null') || ':' || name || ':' || d || ':' || note, ';' "
                 "ORDER BY id) FROM kadro_inserts WHERE id < 100 OR id IS NULL");
    /* 25,000 sets of three markers: queries of 10,922, 10,922 and 3,156 rows. */
    for (int i = 0; i < BIG; ++i)
    {
        bigIds[i] = 1000 + i;
        snprintf(bigNames[i], 8, "b%d", i % 1000);
    }
    p_SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)BIG, 0);
    p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, bigIds, 0, NULL);
    p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, bigNames, 8, NULL);
    p_SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, bigNames, 8, NULL);
    execute_inserts(stmt, "big", statuses, BIG);
    show("bigrows", "SELECT count(*), sum(id), count(DISTINCT id), min(name), max(note) FROM kadro_inserts "
                    "WHERE id >= 1000");
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    free(bigIds);
    free(bigNames);
}

/* ---- batch ---- */

/* A batch with an integer, a text and an integer parameter, run twice with new values: directly
 * (in_prepared 0), prepared before binding (1) or after (2). */
static void run_batch(const char* in_key, const char* in_sql, int in_prepared)
{
    char text[1024];
    SQLINTEGER first = 1, third = 3;
    char second[16] = "two";
    SQLLEN firstIndicator = 0, secondIndicator = SQL_NTS, thirdIndicator = 0;
    SQLSMALLINT count = -1;
    SQLHSTMT stmt = harness_statement();
    SQLRETURN rc = SQL_SUCCESS;
    if (in_prepared == 2)
    {
        p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &first, 0, &firstIndicator);
        p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, second, sizeof second,
                           &secondIndicator);
        p_SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &third, 0, &thirdIndicator);
    }
    if (in_prepared)
    {
        rc = p_SQLPrepare(stmt, (SQLCHAR*)in_sql, SQL_NTS);
        printf("%s/prepare=%d\n", in_key, (int)rc);
        if (!SQL_SUCCEEDED(rc))
            harness_print_diags(SQL_HANDLE_STMT, stmt);
        p_SQLNumParams(stmt, &count);
        printf("%s/params=%d\n", in_key, (int)count);
    }
    if (in_prepared != 2)
    {
        p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &first, 0, &firstIndicator);
        p_SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, second, sizeof second,
                           &secondIndicator);
        p_SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &third, 0, &thirdIndicator);
    }
    for (int round = 1; round <= 2; ++round)
    {
        rc = in_prepared ? p_SQLExecute(stmt) : p_SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
        walk(stmt, rc, text, sizeof text);
        printf("%s/%d=%s\n", in_key, round, text);
        p_SQLFreeStmt(stmt, SQL_CLOSE);
        first = 10;
        strcpy(second, "it's;twenty");
        third = 30;
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* A batch without parameters, or one whose statements depend on each other, prepared once. */
static void run_plain_batch(const char* in_key, const char* in_sql, int in_parameters)
{
    char text[1024];
    SQLINTEGER value = 42;
    SQLLEN indicator = 0;
    SQLHSTMT stmt = harness_statement();
    SQLRETURN rc = p_SQLPrepare(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc) && in_parameters)
        p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &indicator);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLExecute(stmt);
    walk(stmt, rc, text, sizeof text);
    printf("%s=%s\n", in_key, text);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void scenario_batch(void)
{
    run_batch("prepared", "SELECT ? AS a; SELECT ? AS b, ? AS c", 1);
    run_batch("boundfirst", "SELECT ? AS a; SELECT ? AS b, ? AS c", 2);
    run_batch("direct", "SELECT ? AS a; SELECT ? AS b, ? AS c", 0);
    /* Markers across statements, a semicolon in a string and in a comment, a dollar quote. */
    run_batch("quoted", "SELECT ? + 1, ';' /* ; */; SELECT $$;$$ || ? || E'\\';', ? * 2 -- ;", 1);
    run_plain_batch("plain", "SELECT 1; SELECT 2", 0);
    run_plain_batch("dependent",
                    "CREATE TEMP TABLE kadro_batch (x integer); INSERT INTO kadro_batch VALUES (?); "
                    "SELECT x FROM kadro_batch",
                    1);
    run_plain_batch("failing", "SELECT ? AS a; SELECT 1 / 0", 1);
}

#endif
