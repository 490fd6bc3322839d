/*
 * The scenarios of odbc_shared in which a command of the connection's own (SQLEndTran, autocommit
 * switched, a setting of the driver's) meets statements that share the session. Included once, by
 * odbc_shared.c after its helpers (dbc, step, new_statement, the calls and the holder), which they
 * use:
 *
 *   ownwait KIND      (a streaming mode, autocommit) statement A's result open, one row read, when
 *                     a command of the connection comes from another thread; KIND "manual": that
 *                     thread switches to manual commit and runs an INSERT (seen waiting: it holds
 *                     the connection lock), then A is read to its end, the INSERT's row is looked
 *                     for from a second connection (seen=<rows>), the transaction is rolled back
 *                     and looked for again (kept=<rows>); KIND "readonly": A's rows fail at the
 *                     seventh (a division by zero, after the blocks fetched ahead), the other
 *                     thread sets SQL_ATTR_ACCESS_MODE read-only (accessmode=<rc>), A is read to
 *                     its end, then an INSERT runs and its row is looked for (kept=<rows>),
 *                     readonlyinfo=<SQL_DATA_SOURCE_READ_ONLY>. arows=<rows A read>,
 *                     aend=<the last fetch's rc>
 *   endrace KIND      (manual commit) three statements, each on a thread of its own, prepare, bind and
 *                     execute 40 INSERTs each while a fourth thread ends the transaction again and
 *                     again; KIND "commit" or "rollback": SQLEndTran with it, then once more at the
 *                     end; KIND "autocommit": SQL_ATTR_AUTOCOMMIT on and off again, then a commit at
 *                     the end. inserted=<INSERTs that succeeded>, failed=<those that did not> (the
 *                     first one's records follow), ends=<ends that succeeded>, endsfailed=<the
 *                     others>, rows=<rows a second connection sees at the end>
 *   endwait           (a streaming mode, manual commit) statement A's result open, one row read on a
 *                     thread of its own, while another thread's SQLEndTran(SQL_COMMIT) waits for the
 *                     session (seen asleep: waiting=1; it holds the connection lock); A's thread then
 *                     runs statement B ("other", which must not wait behind the commit), reads A to
 *                     its end (arows=<rows A read>) and runs B again ("again"); commit=<the commit's
 *                     rc>
 *   closesown KIND    (a streaming mode) a statement prepared and described, then freed while a
 *                     stream holds the session; once the stream is read, a command of the connection's
 *                     own is the next command: KIND "commit" or "rollback" (manual commit: SQLEndTran,
 *                     in the transaction the stream ran in), "readonly" (autocommit: SQL_ATTR_ACCESS_MODE
 *                     read-only, which goes at once). command=<rc>, then kept=<prepared statements
 *                     left>, backend=<pid> (the stand-in's log)
 */
#ifndef KADRO_TESTS_ODBC_SHARED_CONNECTION_H
#define KADRO_TESTS_ODBC_SHARED_CONNECTION_H

/* Executes in_sql on a new statement of in_dbc: "<name>=<rc>" and its records. */
static void run_on(SQLHDBC in_dbc, const char* in_name, const char* in_sql)
{
    SQLHSTMT stmt = new_statement(in_dbc);
    step(in_name, p_SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS), stmt);
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* The rows of in_table as another connection sees them: "<name>=<count>". */
static void print_rows_seen(SQLHDBC in_watcher, const char* in_name, const char* in_table)
{
    char sql[128];
    char count[32];
    snprintf(sql, sizeof sql, "SELECT count(*) FROM %s", in_table);
    printf("%s=%s\n", in_name, harness_read_value(in_watcher, sql, count, sizeof count) ? count : "none");
}

struct AccessMode
{
    SQLRETURN rc;
    pthread_t thread;
};

static void* run_access_mode(void* in_mode)
{
    struct AccessMode* mode = (struct AccessMode*)in_mode;
    mode->rc = p_SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, (SQLPOINTER)SQL_MODE_READ_ONLY, 0);
    return NULL;
}

static void scenario_ownwait(const char* in_kind)
{
    const int readonly = (0 == strcmp(in_kind, "readonly"));
    SQLHENV watcherEnv = SQL_NULL_HENV;
    SQLHDBC watcher;
    SQLHSTMT a;
    SQLRETURN rc;
    char table[64];
    char sql[160];
    long rows = 0;
    struct Call insert;
    snprintf(table, sizeof table, "kadro_ownwait_%ld", (long)getpid());
    if (SQL_NULL_HDBC == (watcher = open_second(connection, &watcherEnv, 1)))
        return;
    snprintf(sql, sizeof sql, "CREATE TABLE %s(a int)", table);
    run_on(watcher, "create", sql);
    a = new_statement(dbc);
    step("a",
         p_SQLExecDirect(a,
                         (SQLCHAR*)(readonly ? "SELECT 1 / (7 - g) FROM generate_series(1, 10) g"
                                             : "SELECT g FROM generate_series(1, 5) g ORDER BY g"),
                         SQL_NTS),
         a);
    if (SQL_SUCCEEDED(p_SQLFetch(a)))
        ++rows;
    snprintf(sql, sizeof sql, "INSERT INTO %s VALUES (1)", table);
    if (readonly)
    {
        struct AccessMode mode = {99, 0};
        if (0 != pthread_create(&mode.thread, NULL, run_access_mode, &mode))
            return;
        join_bounded(mode.thread, 10000, "accessmode");
        printf("accessmode=%d\n", (int)mode.rc);
        if (!SQL_SUCCEEDED(mode.rc))
            harness_print_diags(SQL_HANDLE_DBC, dbc);
    }
    else
    {
        /* What the other thread does: manual commit (nothing is sent yet), then its INSERT. */
        p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
        if (!start_call(&insert, new_statement(dbc), sql))
            return;
        printf("queued=%d\n", call_is_waiting());
    }
    while (SQL_SUCCEEDED(rc = p_SQLFetch(a)))
        ++rows;
    printf("arows=%ld\n", rows);
    step("aend", rc, a);
    p_SQLFreeHandle(SQL_HANDLE_STMT, a);
    if (readonly)
    {
        char answer[8] = {0};
        run_on(dbc, "insert", sql);
        print_rows_seen(watcher, "kept", table);
        p_SQLGetInfo(dbc, SQL_DATA_SOURCE_READ_ONLY, answer, sizeof answer, NULL);
        printf("readonlyinfo=%s\n", answer);
        p_SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, (SQLPOINTER)SQL_MODE_READ_WRITE, 0);
    }
    else
    {
        join_bounded(insert.thread, 10000, "insert");
        print_call("insert", &insert);
        p_SQLFreeHandle(SQL_HANDLE_STMT, insert.stmt);
        print_rows_seen(watcher, "seen", table);
        printf("rollback=%d\n", (int)p_SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK));
        print_rows_seen(watcher, "kept", table);
        p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    }
    snprintf(sql, sizeof sql, "DROP TABLE %s", table);
    run_on(watcher, "drop", sql);
    close_second(watcherEnv, watcher);
}

/* ---------------------------------------------------------------------------------------------- */

enum
{
    RACE_THREADS = 3,
    RACE_ROUNDS = 40
};

struct Racer
{
    SQLHSTMT stmt;
    int number;
    int inserted;
    int failed;
    char record[600];
    pthread_t thread;
};

static char race_insert[128];
static atomic_int racers_left;

static void* run_racer(void* in_racer)
{
    struct Racer* racer = (struct Racer*)in_racer;
    SQLINTEGER who = racer->number;
    SQLINTEGER round = 0;
    for (round = 0; round < RACE_ROUNDS; ++round)
    {
        SQLRETURN rc = p_SQLPrepare(racer->stmt, (SQLCHAR*)race_insert, SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLBindParameter(racer->stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &who, 0, NULL);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLBindParameter(racer->stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &round, 0, NULL);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLExecute(racer->stmt);
        if (SQL_SUCCEEDED(rc))
        {
            ++racer->inserted;
            continue;
        }
        if (0 == racer->failed++)
        {
            SQLCHAR state[6] = {0};
            SQLCHAR message[512] = {0};
            SQLINTEGER native = 0;
            p_SQLGetDiagRec(SQL_HANDLE_STMT, racer->stmt, 1, state, &native, message, sizeof message, NULL);
            snprintf(racer->record, sizeof racer->record, "%s|%d|%s", (char*)state, (int)native, (char*)message);
        }
    }
    atomic_fetch_sub(&racers_left, 1);
    return NULL;
}

struct Ender
{
    const char* kind;
    int ends;
    int failed;
    pthread_t thread;
};

static void* run_ender(void* in_ender)
{
    struct Ender* ender = (struct Ender*)in_ender;
    int turn = 0;
    while (0 != atomic_load(&racers_left))
    {
        SQLRETURN rc;
        if (0 == strcmp(ender->kind, "autocommit"))
        {
            rc = p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
            if (SQL_SUCCEEDED(rc))
                rc = p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
        }
        else
            rc = p_SQLEndTran(SQL_HANDLE_DBC, dbc, (0 == strcmp(ender->kind, "commit")) ? SQL_COMMIT : SQL_ROLLBACK);
        if (SQL_SUCCEEDED(rc))
            ++ender->ends;
        else
            ++ender->failed;
        /* Now and then a breath, so the ends fall between the statements' calls at varying places. */
        if (0 == ++turn % 4)
            sched_yield();
    }
    return NULL;
}

static void scenario_endrace(const char* in_kind)
{
    SQLHENV watcherEnv = SQL_NULL_HENV;
    SQLHDBC watcher;
    struct Racer racers[RACE_THREADS];
    struct Ender ender;
    char table[64];
    char sql[160];
    int inserted = 0;
    int failed = 0;
    int i;
    snprintf(table, sizeof table, "kadro_endrace_%ld", (long)getpid());
    if (SQL_NULL_HDBC == (watcher = open_second(connection, &watcherEnv, 1)))
        return;
    snprintf(sql, sizeof sql, "CREATE TABLE %s(who int, round int)", table);
    run_on(watcher, "create", sql);
    snprintf(race_insert, sizeof race_insert, "INSERT INTO %s VALUES (?, ?)", table);
    p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    atomic_store(&racers_left, RACE_THREADS);
    memset(racers, 0, sizeof racers);
    memset(&ender, 0, sizeof ender);
    ender.kind = in_kind;
    for (i = 0; i < RACE_THREADS; ++i)
    {
        racers[i].stmt = new_statement(dbc);
        racers[i].number = i + 1;
        if (0 != pthread_create(&racers[i].thread, NULL, run_racer, &racers[i]))
        {
            printf("thread=-1\n");
            _exit(3);
        }
    }
    if (0 != pthread_create(&ender.thread, NULL, run_ender, &ender))
    {
        printf("thread=-1\n");
        _exit(3);
    }
    for (i = 0; i < RACE_THREADS; ++i)
    {
        join_bounded(racers[i].thread, 60000, "racer");
        inserted += racers[i].inserted;
        failed += racers[i].failed;
        if (0 != racers[i].failed)
            printf("diag=%s\n", racers[i].record);
    }
    join_bounded(ender.thread, 60000, "ender");
    printf("inserted=%d\n", inserted);
    printf("failed=%d\n", failed);
    printf("ends=%d\n", ender.ends);
    printf("endsfailed=%d\n", ender.failed);
    step("last", p_SQLEndTran(SQL_HANDLE_DBC, dbc, (0 == strcmp(in_kind, "rollback")) ? SQL_ROLLBACK : SQL_COMMIT),
         racers[0].stmt);
    p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    for (i = 0; i < RACE_THREADS; ++i)
        p_SQLFreeHandle(SQL_HANDLE_STMT, racers[i].stmt);
    print_rows_seen(watcher, "rows", table);
    snprintf(sql, sizeof sql, "DROP TABLE %s", table);
    run_on(watcher, "drop", sql);
    close_second(watcherEnv, watcher);
}

struct StreamOwner
{
    SQLHSTMT a;
    SQLHSTMT b;
    /* Raised by the owner once A's first row is read; by the main thread once the commit waits. */
    atomic_int opened;
    atomic_int go;
    SQLRETURN other;
    long otherMs;
    char otherRecord[600];
    SQLRETURN again;
    long rows;
    /* The owner asks the connection (SQLGetInfo into a short buffer) instead of running B. */
    int asks;
    pthread_t thread;
};

static void* run_stream_owner(void* in_owner)
{
    struct StreamOwner* owner = (struct StreamOwner*)in_owner;
    long begun;
    SQLHSTMT b = owner->b;
    step("a", p_SQLExecDirect(owner->a, (SQLCHAR*)"SELECT g FROM generate_series(1, 3) g ORDER BY g", SQL_NTS),
         owner->a);
    if (SQL_SUCCEEDED(p_SQLFetch(owner->a)))
        ++owner->rows;
    atomic_store(&owner->opened, 1);
    while (0 == atomic_load(&owner->go))
        sched_yield();
    begun = now_ms();
    if (owner->asks)
    {
        char name[3];
        SQLSMALLINT length = 0;
        owner->other = p_SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length);
    }
    else
        owner->other = p_SQLExecDirect(b, (SQLCHAR*)"SELECT 1", SQL_NTS);
    owner->otherMs = now_ms() - begun;
    if (SQL_SUCCESS != owner->other)
    {
        SQLCHAR state[6] = {0};
        SQLCHAR message[512] = {0};
        SQLINTEGER native = 0;
        if (owner->asks)
            p_SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, message, sizeof message, NULL);
        else
            p_SQLGetDiagRec(SQL_HANDLE_STMT, b, 1, state, &native, message, sizeof message, NULL);
        snprintf(owner->otherRecord, sizeof owner->otherRecord, "%s|%d|%s", (char*)state, (int)native, (char*)message);
    }
    p_SQLCloseCursor(b);
    while (SQL_SUCCEEDED(p_SQLFetch(owner->a)))
        ++owner->rows;
    p_SQLCloseCursor(owner->a);
    owner->again = p_SQLExecDirect(b, (SQLCHAR*)"SELECT 2", SQL_NTS);
    p_SQLCloseCursor(b);
    return NULL;
}

struct Commit
{
    SQLRETURN rc;
    /* The first record of a commit that did not answer SQL_SUCCESS. */
    char state[6];
    atomic_int tid;
    atomic_int returned;
    pthread_t thread;
};

static void* run_commit(void* in_commit)
{
    struct Commit* commit = (struct Commit*)in_commit;
    atomic_store(&commit->tid, (int)syscall(SYS_gettid));
    commit->rc = p_SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    if (SQL_SUCCESS != commit->rc)
    {
        SQLINTEGER native = 0;
        SQLCHAR message[256];
        p_SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, (SQLCHAR*)commit->state, &native, message, sizeof message, NULL);
    }
    atomic_store(&commit->returned, 1);
    return NULL;
}

/* in_asks: the owner asks the connection beside the waiting commit instead of running a statement. */
static void scenario_endwait(int in_asks)
{
    struct StreamOwner owner;
    struct Commit commit;
    struct Call seen;
    long begun = now_ms();
    memset(&owner, 0, sizeof owner);
    memset(&commit, 0, sizeof commit);
    p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    owner.a = new_statement(dbc);
    owner.b = new_statement(dbc);
    owner.asks = in_asks;
    if (0 != pthread_create(&owner.thread, NULL, run_stream_owner, &owner))
    {
        printf("thread=-1\n");
        _exit(3);
    }
    while (0 == atomic_load(&owner.opened) && now_ms() - begun < 10000)
        sched_yield();
    if (0 != pthread_create(&commit.thread, NULL, run_commit, &commit))
    {
        printf("thread=-1\n");
        _exit(3);
    }
    /* call_asleep reads a Call's thread id and return mark. */
    memset(&seen, 0, sizeof seen);
    while (0 == atomic_load(&commit.tid) && now_ms() - begun < 10000)
        sched_yield();
    atomic_store(&seen.tid, atomic_load(&commit.tid));
    printf("waiting=%d\n", call_asleep(&seen) && !atomic_load(&commit.returned));
    atomic_store(&owner.go, 1);
    join_bounded(owner.thread, 20000, "other");
    join_bounded(commit.thread, 20000, "commit");
    printf("other=%d\n", (int)owner.other);
    if (SQL_SUCCESS != owner.other)
        printf("diag=%s\n", owner.otherRecord);
    printf("other_ms=%ld\n", owner.otherMs);
    printf("arows=%ld\n", owner.rows);
    printf("again=%d\n", (int)owner.again);
    printf("commit=%d\n", (int)commit.rc);
    printf("commit_state=%s\n", commit.state);
    p_SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    p_SQLFreeHandle(SQL_HANDLE_STMT, owner.b);
    p_SQLFreeHandle(SQL_HANDLE_STMT, owner.a);
}

static void scenario_closesown(const char* in_kind)
{
    const int readonly = (0 == strcmp(in_kind, "readonly"));
    struct Holder holder;
    SQLHSTMT freed;
    char pid[32];
    char kept[32];
    if (!harness_read_value(dbc, "SELECT pg_backend_pid()", pid, sizeof pid))
        return;
    printf("backend=%s\n", pid);
    if (!readonly)
        p_SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    freed = new_statement(dbc);
    step("prepare", prepare_described(freed, "SELECT ? + 1"), freed);
    memset(&holder, 0, sizeof holder);
    holder.stmt = new_statement(dbc);
    printf("held=%d\n", hold_session(&holder, SQL_NULL_HDBC, pid));
    p_SQLFreeHandle(SQL_HANDLE_STMT, freed);
    printf("rest=%ld\n", release_session(&holder));
    if (readonly)
        printf("command=%d\n", (int)p_SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, (SQLPOINTER)SQL_MODE_READ_ONLY, 0));
    else
        printf("command=%d\n",
               (int)p_SQLEndTran(SQL_HANDLE_DBC, dbc, (0 == strcmp(in_kind, "commit")) ? SQL_COMMIT : SQL_ROLLBACK));
    harness_read_value(dbc, "SELECT count(*) FROM pg_prepared_statements", kept, sizeof kept);
    printf("kept=%s\n", kept);
    p_SQLFreeHandle(SQL_HANDLE_STMT, holder.stmt);
    p_SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
}

#endif
