// The statements the query executor keeps on the session: a prepared text parsed once and run while
// its values' types hold, values of changing types sent in a type the statement takes, a kept
// statement the server no longer holds as it was (DDL, a reset, a failed transaction) parsed again
// once, and kept statements made and let go on two threads. Against the test PostgreSQL behind the
// warehouse stand-in.

#include "QueryExecutorLiveTestSupport.h"

// A prepared query with markers is parsed at its first execution with the bound values' types,
// unless its description is asked for first; either way it is parsed once and kept on the session
// under its name: an execution binds and executes it while its values' types are the ones it was
// parsed with, and one with other types prepares it again (pg_prepared_statements shows the types
// and, in its plan counts, every execution of the one statement). It is closed with its executor.
TEST_F(QueryExecutorLiveTest, APreparedTextIsParsedOnceAndRunsAsPreparedWhileItsTypesHold)
{
    Checked(
        [&]
        {
            Session session = Open();
            std::string const kept = "select parameter_types::text || ' ' || (generic_plans + custom_plans) from "
                                     "pg_prepared_statements where name like 'PGODBCStmt-%'";
            AutoPtr<IQueryExecutor> select = session.Prepare("select ? as v", false);
            EXPECT_TRUE(select->IsDescriptionDeferred());
            EXPECT_EQ("", session.Query(kept));
            // Its columns asked for: described, the server choosing the type.
            ASSERT_NE(nullptr, select->GetPrepareMetadata());
            EXPECT_FALSE(select->IsDescriptionDeferred());
            EXPECT_EQ("{text} 0;", session.Query(kept));
            auto const run = [&](std::unique_ptr<FakeParameterSource> in_value)
            {
                FakeParameterSets sets;
                AddSet(sets, std::move(in_value));
                select->Execute(nullptr, &sets, nullptr, nullptr);
                IResult* const rows = select->GetResults()->GetCurrentResult();
                return (nullptr == rows) ? std::string("no result") : Drain(*rows);
            };
            // Text goes untyped: the statement of the preparation serves it.
            EXPECT_EQ("a;", run(Text(1, "a")));
            EXPECT_EQ("{text} 1;", session.Query(kept));
            // A float goes typed, and text does not hold it: prepared again once, then executed as it
            // stands (an integer's digits the text statement holds as they are).
            auto const dual = [&](double in_value)
            { return FakeParameterSource::Value(SQL_DOUBLE, 1, Typed<double>(SQL_DOUBLE, in_value)); };
            EXPECT_EQ("1.5;", run(dual(1.5)));
            EXPECT_EQ("2.5;", run(dual(2.5)));
            EXPECT_EQ("{\"double precision\"} 2;{text} 1;", session.Query(kept + " order by 1"));
            select = AutoPtr<IQueryExecutor>();
            EXPECT_EQ("", session.Query(kept));
            EXPECT_TRUE(session.Client().GetPreparedStatements().empty());

            // Not described first: the first execution parses it with the integer's type, once.
            select = session.Prepare("select ? as v", false);
            EXPECT_EQ("7;", run(Int(1, 7)));
            EXPECT_EQ("8;", run(Int(1, 8)));
            EXPECT_EQ("{integer} 2;", session.Query(kept));
            ASSERT_NE(nullptr, select->GetPrepareMetadata());
            EXPECT_EQ(1u, select->GetPrepareMetadata()->GetColumnCount());
            EXPECT_EQ("{integer} 2;", session.Query(kept));
        });
}

// A statement described before it runs (SQLPrepare, then SQLNumResultCols or SQLDescribeCol, then
// SQLExecute) reads its execution's rows through the columns the description made, when the
// execution's row description is the description's; one of another row description (parsed again
// for another type, or after DDL) makes its own, which describe the new columns.
TEST_F(QueryExecutorLiveTest, AStatementDescribedFirstRunsWithTheDescribedColumnsWhileItsRowDescriptionHolds)
{
    struct Step
    {
        std::function<std::unique_ptr<FakeParameterSource>()> m_value;
        char const* m_before;
        char const* m_rows;
        bool m_described;
        char const* m_columns;
    };
    struct Case
    {
        char const* m_name;
        char const* m_text;
        std::vector<Step> m_steps;
    };
    auto const none = [] { return std::unique_ptr<FakeParameterSource>(); };
    auto const word = [] { return Text(1, "abc"); };
    auto const seven = [&] { return Int(1, 7); };
    auto const half = [&] { return FakeParameterSource::Value(SQL_DOUBLE, 1, Typed<double>(SQL_DOUBLE, 1.5)); };
    std::vector<Case> const cases = {
        {"text the server typed",
         "select ? as v",
         {{word, nullptr, "abc;", true, "v -10"}, {word, nullptr, "abc;", true, "v -10"}}},
        {"a float where the server typed text: parsed again, its own columns",
         "select ? as v",
         {{half, nullptr, "1.5;", false, "v 6"}, {half, nullptr, "1.5;", false, "v 6"}}},
        {"a typed marker", "select ?::int as v", {{seven, nullptr, "7;", true, "v 4"}}},
        {"no markers, then DDL changes the column",
         "select a from shape",
         {{none, nullptr, "1;", true, "a 4"}, {none, "alter table shape alter a type bigint", "1;", false, "a -5"}}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        Checked(
            [&]
            {
                Session session = Open();
                session.Query("create temp table shape(a int)");
                session.Query("insert into shape values (1)");
                AutoPtr<IQueryExecutor> select = session.Prepare(c.m_text, false);
                IColumns* const described = select->GetPrepareMetadata();
                ASSERT_NE(nullptr, described);
                for (std::size_t n = 0; n < c.m_steps.size(); ++n)
                {
                    Step const& step = c.m_steps[n];
                    if (nullptr != step.m_before)
                    {
                        session.Query(step.m_before);
                    }
                    FakeParameterSets sets;
                    std::unique_ptr<FakeParameterSource> value = step.m_value();
                    bool const bound = (nullptr != value);
                    if (bound)
                    {
                        AddSet(sets, std::move(value));
                    }
                    select->Execute(nullptr, bound ? &sets : nullptr, nullptr, nullptr);
                    IResult* const rows = select->GetResults()->GetCurrentResult();
                    ASSERT_NE(nullptr, rows) << n;
                    IColumns* const columns = rows->GetSelectColumns();
                    ASSERT_EQ(1u, columns->GetColumnCount()) << n;
                    IColumn* const column = columns->GetColumn(0);
                    kadro_wstring name;
                    column->GetName(name);
                    EXPECT_EQ(step.m_columns, name.GetAsAnsiString(ENC_UTF_8) + " " +
                                                  std::to_string(column->GetMetadata()->GetSqlType()))
                        << n;
                    EXPECT_EQ(step.m_described, described == columns) << n;
                    EXPECT_EQ(step.m_rows, Drain(*rows)) << n;
                }
            });
    }
}

// Values whose types change from one execution to the next (pyodbc binds an int below 2^31 as
// INTEGER and above as BIGINT, None as a NULL, a Decimal as NUMERIC) run as the same text run fresh
// with them: a NULL never parses the statement again, an integer goes into a wider integer's, and a
// value of another family into a statement parsed for its own type, kept beside the first, so an
// alternation costs one Parse per family. pg_prepared_statements shows each statement's types and
// how often it ran. Every value arrives exact.
TEST_F(QueryExecutorLiveTest, ValuesOfChangingTypesKeepTheStatementAndArriveExact)
{
    using Make = std::function<std::unique_ptr<FakeParameterSource>()>;
    Make const max4 = [&] { return FakeParameterSource::Value(SQL_INTEGER, 1, Integer(INT32_MAX)); };
    Make const over4 = [&]
    { return FakeParameterSource::Value(SQL_BIGINT, 1, Typed<int64_t>(SQL_BIGINT, int64_t(INT32_MAX) + 1)); };
    Make const min8 = [&] { return FakeParameterSource::Value(SQL_BIGINT, 1, Typed<int64_t>(SQL_BIGINT, INT64_MIN)); };
    Make const five8 = [&] { return FakeParameterSource::Value(SQL_BIGINT, 1, Typed<int64_t>(SQL_BIGINT, 5)); };
    Make const five4 = [&] { return FakeParameterSource::Value(SQL_INTEGER, 1, Integer(5)); };
    Make const null = [&] { return Null(1); };
    Make const single = [&] { return FakeParameterSource::Value(SQL_REAL, 1, Typed<float>(SQL_REAL, 0.1f)); };
    Make const dual = [&] { return FakeParameterSource::Value(SQL_DOUBLE, 1, Typed<double>(SQL_DOUBLE, 0.1)); };
    Make const word = [&] { return Text(1, "abc"); };
    Make const ten4 = [&] { return FakeParameterSource::Value(SQL_INTEGER, 1, Integer(10)); };
    auto const exact = [&](char const* in_text)
    {
        return FakeParameterSource::Value(
            SQL_NUMERIC, 1,
            Typed<TDWExactNumericType>(SQL_NUMERIC, TDWExactNumericType(in_text, strlen(in_text), true)));
    };
    Make const tenHalf = [&] { return exact("10.50"); };
    Make const over4Exact = [&] { return exact("2147483648"); };
    Make const tenHalf8 = [&] { return FakeParameterSource::Value(SQL_DOUBLE, 1, Typed<double>(SQL_DOUBLE, 10.5)); };
    Make const half8 = [&] { return FakeParameterSource::Value(SQL_DOUBLE, 1, Typed<double>(SQL_DOUBLE, 1.5)); };
    Make const beyond8 = [&]
    { return FakeParameterSource::Value(SQL_BIGINT, 1, Typed<int64_t>(SQL_BIGINT, (int64_t(1) << 53) + 1)); };
    Make const leapDay = [&]
    {
        TDWDate day;
        day.m_year = 2024;
        day.m_month = 2;
        day.m_day = 29;
        return FakeParameterSource::Value(SQL_TYPE_DATE, 1, Typed<TDWDate>(SQL_TYPE_DATE, day));
    };
    Make const leapMorning = [&]
    {
        return FakeParameterSource::Value(
            SQL_TYPE_TIMESTAMP, 1,
            Typed<TDWTimestamp>(SQL_TYPE_TIMESTAMP, TDWTimestamp("2024-02-29 10:30:00", 19, true)));
    };
    struct Step
    {
        Make const& m_value;
        char const* m_rows;
    };
    struct Case
    {
        char const* m_name;
        char const* m_text;
        std::vector<Step> m_steps;
        /// The statement's types and the executions of that one statement, after the steps: with
        /// the text described at its preparation, and parsed at its first execution.
        char const* m_kept;
        char const* m_keptDeferred;
    };
    Case const cases[] = {
        {"int and bigint on a bigint column",
         "select v from big where id = ?",
         {{max4, "max4;"}, {over4, "over4;"}, {max4, "max4;"}, {min8, "min8;"}, {over4, "over4;"}},
         "{bigint} 5",
         "{bigint} 4;{integer} 1"},
        {"int and NULL on a bigint column",
         "select v from big where id = ?",
         {{max4, "max4;"}, {null, ""}, {max4, "max4;"}, {null, ""}},
         "{bigint} 4",
         "{bigint} 3;{integer} 1"},
        {"int, bigint and NULL where the server chose text: each integer in an integer statement, the int in "
         "the bigint one once there is one, the NULL in the one the server types",
         "select ?",
         {{max4, "2147483647;"},
          {over4, "2147483648;"},
          {max4, "2147483647;"},
          {null, "<null>;"},
          {min8, "-9223372036854775808;"}},
         "{bigint} 3;{integer} 1;{text} 1",
         "{bigint} 3;{integer} 1;{text} 1"},
        {"float4 and float8 on a float8 column: each in a statement of its own",
         "select v from dual where x = ?",
         {{dual, "double;"}, {single, "single;"}, {dual, "double;"}, {single, "single;"}},
         "{\"double precision\"} 2;{real} 2",
         "{\"double precision\"} 2;{real} 2"},
        {"bigint into int4 does not fit: parsed again as bigint, and int4 fits that",
         "select v from small where id = ?",
         {{five8, "five;"}, {over4, ""}, {five4, "five;"}},
         "{bigint} 3;{integer} 0",
         "{bigint} 3"},
        {"text into an int4 statement does not fit: parsed again, the server typing it",
         "select ?",
         {{five4, "5;"}, {word, "abc;"}},
         "{integer} 1;{text} 1",
         "{integer} 1;{text} 1"},
        {"int and numeric on a numeric key: each in a statement of its own (an int divides as no numeric does)",
         "select v from num where n = ?",
         {{ten4, "ten;"}, {tenHalf, "tenhalf;"}, {ten4, "ten;"}, {tenHalf, "tenhalf;"}},
         "{integer} 2;{numeric} 2",
         "{integer} 2;{numeric} 2"},
        {"numeric and float8 on a numeric key: each in a statement of its own",
         "select v from num where n = ?",
         {{tenHalf, "tenhalf;"}, {tenHalf8, "tenhalf;"}, {tenHalf, "tenhalf;"}, {tenHalf8, "tenhalf;"}},
         "{\"double precision\"} 2;{numeric} 2",
         "{\"double precision\"} 2;{numeric} 2"},
        {"int and numeric on a bigint key: the int in the bigint statement the server chose, numeric in its own",
         "select v from big where id = ?",
         {{max4, "max4;"}, {over4Exact, "over4;"}, {max4, "max4;"}, {over4Exact, "over4;"}},
         "{bigint} 2;{numeric} 2",
         "{integer} 2;{numeric} 2"},
        {"int and float8 where the server chose text: each in a statement of its own",
         "select ?",
         {{five4, "5;"}, {half8, "1.5;"}, {five4, "5;"}, {half8, "1.5;"}},
         "{\"double precision\"} 2;{integer} 2;{text} 0",
         "{\"double precision\"} 2;{integer} 2"},
        {"int and text where the server chose text: the int compares as an int",
         "select ?",
         {{five4, "5;"}, {word, "abc;"}, {five4, "5;"}, {word, "abc;"}},
         "{integer} 2;{text} 2",
         "{integer} 2;{text} 2"},
        {"an int8 no double holds and a float8: each in a statement of its own",
         "select ?",
         {{beyond8, "9007199254740993;"}, {half8, "1.5;"}, {beyond8, "9007199254740993;"}, {half8, "1.5;"}},
         "{\"double precision\"} 2;{bigint} 2;{text} 0",
         "{\"double precision\"} 2;{bigint} 2"},
        {"date and timestamp on a timestamp key: each in a statement of its own",
         "select v from stamp where t = ?",
         {{leapDay, "leap;"}, {leapMorning, "morning;"}, {leapDay, "leap;"}, {leapMorning, "morning;"}},
         "{\"timestamp without time zone\"} 2;{date} 2",
         "{\"timestamp without time zone\"} 2;{date} 2"},
    };
    for (Case const& c : cases)
    {
        for (bool const described : {true, false})
        {
            SCOPED_TRACE(std::string(c.m_name) + (described ? ", described first" : ", parsed at the first execution"));
            Checked(
                [&]
                {
                    Session session = Open();
                    session.Query("create temp table big(id bigint, v text)");
                    session.Query("insert into big values (2147483647, 'max4'), (2147483648, 'over4'), "
                                  "(-9223372036854775808, 'min8')");
                    session.Query("create temp table small(id int, v text)");
                    session.Query("insert into small values (5, 'five')");
                    session.Query("create temp table dual(x float8, v text)");
                    session.Query("insert into dual values (0.1::float4::float8, 'single'), (0.1::float8, 'double')");
                    session.Query("create temp table num(n numeric(12, 2), v text)");
                    session.Query("insert into num values (10, 'ten'), (10.5, 'tenhalf')");
                    session.Query("create temp table stamp(t timestamp, v text)");
                    session.Query("insert into stamp values ('2024-02-29', 'leap'), ('2024-02-29 10:30', 'morning')");
                    AutoPtr<IQueryExecutor> select = session.Prepare(c.m_text, false);
                    if (described)
                    {
                        select->GetPrepareMetadata();
                    }
                    for (std::size_t n = 0; n < c.m_steps.size(); ++n)
                    {
                        FakeParameterSets sets;
                        AddSet(sets, c.m_steps[n].m_value());
                        select->Execute(nullptr, &sets, nullptr, nullptr);
                        IResult* const rows = select->GetResults()->GetCurrentResult();
                        ASSERT_NE(nullptr, rows) << n;
                        EXPECT_EQ(c.m_steps[n].m_rows, Drain(*rows)) << n;
                    }
                    EXPECT_EQ(std::string(described ? c.m_kept : c.m_keptDeferred) + ";",
                              session.Query("select parameter_types::text || ' ' || (generic_plans + custom_plans) "
                                            "from pg_prepared_statements where name like 'PGODBCStmt-%' order by 1"));
                });
        }
    }
}

// The kept statement outlives a failed transaction. After DDL that changes its result type the
// server refuses it (0A000): outside a transaction it is parsed again and runs; inside one the
// refusal stands, but the statement is forgotten, so the next transaction's execution parses it
// again and runs (and so does every later one).
TEST_F(QueryExecutorLiveTest, AKeptStatementOutlivesAFailedTransactionAndFollowsDdl)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Query("create temp table shape(a int)");
            session.Query("insert into shape values (1)");
            AutoPtr<IQueryExecutor> select = session.Prepare("select * from shape", false);
            auto const run = [&]
            {
                std::string rows = "no result";
                std::string const failure = Failure(
                    [&]
                    {
                        select->Execute(nullptr, nullptr, nullptr, nullptr);
                        IResult* const current = select->GetResults()->GetCurrentResult();
                        if (nullptr != current)
                            rows = Drain(*current);
                    });
                return ("no error" == failure) ? rows : failure;
            };
            std::string const executions =
                "select generic_plans + custom_plans from pg_prepared_statements where name like 'PGODBCStmt-%'";
            EXPECT_EQ("1;", run());
            session.Query("begin");
            EXPECT_EQ("22012 ZEVExecuteError", Failure([&] { session.Query("select 1/0"); }));
            session.Query("rollback");
            EXPECT_EQ("1;", run());
            EXPECT_EQ("2;", session.Query(executions));

            session.Query("alter table shape add column b int default 2");
            EXPECT_EQ("1|2;", run());
            session.Query("alter table shape drop column b");
            session.Query("begin");
            EXPECT_EQ("0A000 ZEVKeptStatementRefusedInTransaction", run());
            session.Query("rollback");
            for (int transaction = 0; transaction < 2; ++transaction)
            {
                session.Query("begin");
                EXPECT_EQ("1;", run()) << transaction;
                session.Query("rollback");
            }
            EXPECT_EQ("1;", run());
        });
}

// Only the server's refusal of a kept statement's Bind runs it again: the same codes raised by the
// statement's own work (a procedure that commits its insert and then raises 26000 or 0A000, one
// that raises only on its first run, a function that takes a sequence's next value first) stand as
// the execution's error, and the work was done once.
TEST_F(QueryExecutorLiveTest, AKeptStatementWhoseOwnWorkRaisesARefusalsCodeRunsOnce)
{
    struct Case
    {
        char const* m_text;
        char const* m_failure;
        // Counts the work done: once is 1.
        char const* m_done;
    };
    char const* const inserts = "select count(*) from work_log";
    char const* const values = "select last_value from work_seq";
    Case const cases[] = {
        {"call pg_temp.work('26000', 0)", "26000 ZEVExecuteError", inserts},
        {"call pg_temp.work('0A000', 0)", "0A000 ZEVExecuteError", inserts},
        {"call pg_temp.work('26000', 1)", "26000 ZEVExecuteError", inserts},
        {"select pg_temp.taken('26000')", "26000 ZEVExecuteError", values},
        {"select pg_temp.taken('0A000')", "0A000 ZEVExecuteError", values},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.m_text);
        Checked(
            [&]
            {
                Session session = Open();
                session.Query("create temp table work_log(a int)");
                session.Query("create temp sequence work_seq");
                // Raises after its committed insert, every time or (in_upto 1) only on the first.
                session.Query("create procedure pg_temp.work(in_code text, in_upto int) language plpgsql as $$ "
                              "begin insert into work_log values (1); commit; if in_upto = 0 or (select count(*) "
                              "from work_log) <= in_upto then raise exception 'own work' using errcode = in_code; "
                              "end if; end $$");
                session.Query("create function pg_temp.taken(in_code text) returns int language plpgsql as $$ "
                              "begin perform nextval('work_seq'); raise exception 'own work' using errcode = "
                              "in_code; end $$");
                AutoPtr<IQueryExecutor> executor = session.Prepare(c.m_text, false);
                EXPECT_EQ(c.m_failure, Failure([&] { executor->Execute(nullptr, nullptr, nullptr, nullptr); }));
                EXPECT_EQ("1;", session.Query(c.m_done));
            });
    }
}

// Every road that keeps a statement (SQLPrepare's with and without rows, an INSERT array's, a
// catalog call's) forgets it when the session no longer holds it. After the application's
// DEALLOCATE or DISCARD ALL through the driver (its command tag tells) the very first execution
// runs, inside a transaction too. After a reset sent past the driver (as a connection pooler's),
// outside a transaction the refused execution parses again and runs; inside one the refusal (26000)
// stands and the next transaction's first execution runs.
TEST_F(QueryExecutorLiveTest, EveryRoadForgetsAKeptStatementTheSessionNoLongerHolds)
{
    struct Road
    {
        char const* m_name;
        char const* m_text;
    };
    // The catalog road has no text: a primary-keys call.
    Road const roads[] = {{"prepared, no rows", "insert into reset values (1)"},
                          {"prepared, rows", "select count(*) > 0 from reset"},
                          {"array", "insert into reset values (?)"},
                          {"catalog", nullptr}};
    struct Reset
    {
        char const* m_name;
        bool m_seen;
    };
    Reset const resets[] = {{"deallocate all", true},
                            {"discard all", true},
                            {"deallocate each", true},
                            {"deallocate all", false},
                            {"discard all", false}};
    for (Road const& road : roads)
    {
        for (Reset const& reset : resets)
        {
            for (bool const inTransaction : {false, true})
            {
                SCOPED_TRACE(std::string(road.m_name) + ", " + reset.m_name + (reset.m_seen ? "" : " unseen") +
                             (inTransaction ? ", in a transaction" : ""));
                Checked(
                    [&]
                    {
                        Session session = Open();
                        // The table is made again after each reset below: no notice that it is there.
                        session.Query("set client_min_messages = warning");
                        session.Query("create temp table reset(a int)");
                        AutoPtr<IQueryExecutor> executor;
                        if (nullptr != road.m_text)
                            executor = session.Prepare(road.m_text, false);
                        auto const run = [&]
                        {
                            return Failure(
                                [&]
                                {
                                    if (executor.IsNull())
                                    {
                                        std::unique_ptr<IResult> keys(session.m_engine->MakeNewMetadataResult(
                                            DAZ_PRIMARY_KEYS_METADATA,
                                            {Variant(kadro_wstring()), Variant(kadro_wstring("pg_catalog")),
                                             Variant(kadro_wstring("pg_class"))},
                                            kadro_wstring("\\"), kadro_wstring("\""), false));
                                        int rows = 0;
                                        while (keys->Move(DAZ_DIR_NEXT, 0))
                                            ++rows;
                                        EXPECT_EQ(1, rows) << "pg_class's primary key, oid";
                                        return;
                                    }
                                    FakeParameterSets sets;
                                    if (0 != executor->GetNumParams())
                                    {
                                        AddSet(sets, Int(1, 1));
                                        AddSet(sets, Int(1, 2));
                                    }
                                    executor->Execute(nullptr, &sets, nullptr, nullptr);
                                });
                        };
                        ASSERT_EQ("no error", run());
                        std::string sql = reset.m_name;
                        if (std::string("deallocate each") == reset.m_name)
                        {
                            // Each of the session's statements by its own name.
                            sql = session.Query("select string_agg(format('deallocate %I', name), ';') from "
                                                "pg_prepared_statements");
                            ASSERT_FALSE(sql.empty());
                            sql.pop_back();
                        }
                        if (reset.m_seen)
                            session.Query(sql);
                        else
                            PQclear(PQexec(session.Client().GetPGConn(), sql.c_str()));
                        ASSERT_EQ("", session.Query("select name from pg_prepared_statements"));
                        // DISCARD ALL drops temporary tables too.
                        session.Query("create temp table if not exists reset(a int)");
                        if (inTransaction)
                            session.Query("begin");
                        EXPECT_EQ((reset.m_seen || !inTransaction) ? "no error"
                                                                   : "26000 ZEVKeptStatementRefusedInTransaction",
                                  run());
                        if (inTransaction)
                        {
                            session.Query("rollback");
                            session.Query("begin");
                            EXPECT_EQ("no error", run());
                            EXPECT_EQ("no error", run());
                            session.Query("rollback");
                        }
                        EXPECT_EQ("no error", run());
                    });
            }
        }
    }
}

// After a reset the driver saw, a kept statement is parsed again once, by the first execution after
// it: the later ones run that statement, as the server's count of its plans shows.
TEST_F(QueryExecutorLiveTest, AfterAResetAKeptStatementIsParsedAgainOnce)
{
    for (char const* const text : {"insert into again values (1)", "select count(*) from again"})
    {
        SCOPED_TRACE(text);
        Checked(
            [&]
            {
                Session session = Open();
                session.Query("create temp table again(a int)");
                AutoPtr<IQueryExecutor> executor = session.Prepare(text, false);
                auto const run = [&]
                { return Failure([&] { executor->Execute(nullptr, nullptr, nullptr, nullptr); }); };
                EXPECT_EQ("no error", run());
                session.Query("deallocate all");
                for (int execution = 0; execution < 4; ++execution)
                    EXPECT_EQ("no error", run()) << execution;
                EXPECT_EQ("4;", session.Query("select generic_plans + custom_plans from pg_prepared_statements "
                                              "where name like 'PGODBCStmt-%'"));
            });
    }
}

// Statements of one connection on two threads at once: each makes and lets go of prepared
// statements (each closed on the session, while the other may own it), and one runs INSERT arrays
// too, whose statements the session keeps and finds again. Both kinds of record are the
// session's: every execution on either thread comes out whole.
TEST_F(QueryExecutorLiveTest, KeptStatementsAreMadeAndLetGoOnTwoThreadsOfOneConnectionAtOnce)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Query("create temp table shared_rows(a int)");
            std::unique_ptr<ZEVStatement> other(static_cast<ZEVStatement*>(session.m_connection->CreateStatement()));
            session.Client().GiveBack(session.Number());
            int const rounds = 50;
            std::string arrays = "no error";
            KadroTest::BoundedThread inserting(
                [&]
                {
                    AutoPtr<IDataEngine> engine = other->CreateDataEngine();
                    for (int round = 0; (round < rounds) && ("no error" == arrays); ++round)
                    {
                        arrays = Failure(
                            [&]
                            {
                                AutoPtr<IQueryExecutor> insert =
                                    engine->Prepare(kadro_wstring("insert into shared_rows values (?)"));
                                FakeParameterSets sets;
                                AddSet(sets, Int(1, round));
                                AddSet(sets, Int(1, round));
                                insert->Execute(nullptr, &sets, nullptr, nullptr);
                                AutoPtr<IQueryExecutor> select =
                                    engine->Prepare(kadro_wstring("select count(*) > 0 from shared_rows"));
                                select->Execute(nullptr, nullptr, nullptr, nullptr);
                            });
                    }
                });
            std::string prepared = "no error";
            for (int round = 0; (round < rounds) && ("no error" == prepared); ++round)
            {
                std::string rows;
                prepared = Failure(
                    [&]
                    {
                        AutoPtr<IQueryExecutor> select = session.Prepare("select " + std::to_string(round), false);
                        select->Execute(nullptr, nullptr, nullptr, nullptr);
                        IResult* const result = select->GetResults()->GetCurrentResult();
                        rows = (nullptr == result) ? std::string("no result") : Drain(*result);
                    });
                EXPECT_EQ(std::to_string(round) + ";", rows);
            }
            inserting.Join();
            EXPECT_EQ("no error", prepared);
            EXPECT_EQ("no error", arrays);
            EXPECT_EQ(std::to_string(2 * rounds) + ";", session.Query("select count(*) from shared_rows"));
        });
}

// A kept statement's result object serves its next executions: each reads as a new result set
// would, from its first row, under its own row limit, with the columns of its own description
// (DDL makes the server refuse the kept statement, and the driver parses it again), and the object
// kept between them holds no rows. The columns' identity stays while the very column objects serve
// again, and only then.
TEST_F(QueryExecutorLiveTest, AKeptStatementsResultServesItsNextExecutionAsANewOneWould)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Query("create temp table shape(a int)");
            session.Query("insert into shape values (1), (2), (3)");
            AutoPtr<IQueryExecutor> select = session.Prepare("select * from shape order by 1 limit ?", false);
            // The last execution's columns: their identity and type metadata objects.
            uint64_t identity = 0;
            std::vector<SqlTypeMetadata*> metadata;
            bool sameColumns = false;
            auto const run = [&](int32_t in_limit)
            {
                FakeParameterSets sets;
                AddSet(sets, Int(1, in_limit));
                select->Execute(nullptr, &sets, nullptr, nullptr);
                IResult* const result = select->GetResults()->GetCurrentResult();
                std::string text;
                IColumns* const columns = result->GetSelectColumns();
                std::vector<SqlTypeMetadata*> objects;
                for (uint16_t c = 0; c < columns->GetColumnCount(); ++c)
                {
                    objects.push_back(columns->GetColumn(c)->GetMetadata());
                }
                uint64_t const now = result->GetColumnsIdentity();
                EXPECT_NE(0u, now);
                sameColumns = (now == identity);
                if (sameColumns)
                {
                    EXPECT_EQ(metadata, objects) << "the same identity names the same objects";
                }
                identity = now;
                metadata = objects;
                for (uint16_t c = 0; c < columns->GetColumnCount(); ++c)
                {
                    kadro_wstring name;
                    columns->GetColumn(c)->GetName(name);
                    text += name.GetAsAnsiString(ENC_UTF_8) + " " +
                            std::to_string(columns->GetColumn(c)->GetMetadata()->GetSqlType()) + ", ";
                }
                uint64_t count = 0;
                result->GetRowCount(count);
                text += std::to_string(count) + ": " + Drain(*result);
                // Marked as needed here: the next execution starts with no column marked.
                EXPECT_FALSE(result->GetDataNeeded(0));
                result->SetDataNeeded(0, true);
                return text;
            };
            auto const limitRows = [&](uint32_t in_rows) {
                session.m_statement->SetProperty(DAZ_STMT_MAX_ROWS,
                                                 AttributeData::MakeNewUIntNativeAttributeData(in_rows));
            };
            enum Columns
            {
                NEW,
                SAME,
                EITHER
            };
            struct Step
            {
                char const* change;
                int32_t limit;
                char const* expected;
                Columns columns;
            } const steps[] = {
                {"", 3, "a 4, 3: 1;2;3;", NEW},
                {"", 2, "a 4, 2: 1;2;", SAME},
                {"", 3, "a 4, 3: 1;2;3;", SAME},
                {"max rows 1", 3, "a 4, 3: 1;", EITHER},
                {"max rows 0", 3, "a 4, 3: 1;2;3;", EITHER},
                {"alter table shape rename column a to c", 3, "c 4, 3: 1;2;3;", NEW},
                {"alter table shape alter column c type bigint", 2, "c -5, 2: 1;2;", NEW},
                {"alter table shape add column b int default 7", 1, "c -5, b 4, 1: 1|7;", NEW},
                {"", 2, "c -5, b 4, 2: 1|7;2|7;", SAME},
            };
            for (Step const& step : steps)
            {
                std::string const change = step.change;
                if (0 == change.compare(0, 9, "max rows "))
                    limitRows(static_cast<uint32_t>(std::stoul(change.substr(9))));
                else if (!change.empty())
                    session.Query(change);
                EXPECT_EQ(step.expected, run(step.limit)) << change;
                if (EITHER != step.columns)
                {
                    EXPECT_EQ(SAME == step.columns, sameColumns) << change;
                }
            }

            // Cleared, the list keeps the object without its rows, and it serves again.
            auto* const results = static_cast<ZEVResults*>(select->GetResults());
            results->Clear();
            ASSERT_NE(nullptr, results->Spare());
            EXPECT_EQ(nullptr, results->Spare()->GetServerResult());
            EXPECT_EQ("c -5, b 4, 3: 1|7;2|7;3|7;", run(3));
            EXPECT_TRUE(sameColumns);
            EXPECT_EQ(nullptr, results->Spare());
        });
}

// A kept statement let go while another statement owns the session (its streamed rows on the
// wire) is not closed under that statement's feet, which reads on undisturbed; the session's next
// command, a query as well as a Parse, carries the Close ahead of its own messages. The other
// statement's own kept statement stays.
TEST_F(QueryExecutorLiveTest, AKeptStatementLetGoWhileAnotherOwnsTheSessionIsClosedLater)
{
    Checked(
        [&]
        {
            Session session = Open({{"SingleRowMode", "1"}});
            std::string const count = "select count(*) from pg_prepared_statements";
            AutoPtr<IQueryExecutor> own = session.Prepare("select 1 as own", false);
            std::unique_ptr<ZEVStatement> other(static_cast<ZEVStatement*>(session.m_connection->CreateStatement()));
            session.Client().GiveBack(session.Number());
            AutoPtr<IDataEngine> engine = other->CreateDataEngine();
            AutoPtr<IQueryExecutor> theirs = engine->Prepare(kadro_wstring("select 2 as theirs"));
            EXPECT_EQ(2u, session.Client().GetPreparedStatements().size());
            // The first statement streams its rows; the other one lets its statement go meanwhile.
            session.Client().SendQuery("select generate_series(1, 3)", session.Number());
            std::unique_ptr<ZEVResultSet> rows(session.Client().GetNextResult(session.Number()));
            theirs = AutoPtr<IQueryExecutor>();
            EXPECT_EQ("1;2;3;", rows ? Drain(*rows) : std::string("no result"));
            rows.reset();
            // The count's own query carries the Close first.
            EXPECT_EQ("1;", session.Query(count));
            AutoPtr<IQueryExecutor> next = session.Prepare("select 3 as next", false);
            EXPECT_EQ("2;", session.Query(count));
            own->Execute(nullptr, nullptr, nullptr, nullptr);
            IResult* const ownRows = own->GetResults()->GetCurrentResult();
            EXPECT_EQ("1;", (nullptr == ownRows) ? std::string("no result") : Drain(*ownRows));
        });
}
