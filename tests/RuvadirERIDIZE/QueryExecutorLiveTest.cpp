// The query executor as the data store's executor, prepared by the driver's data engine and driven
// the way the ODBC layer drives it: parameter sources, sets with their numbers, a status array,
// data pushed at execution time, output parameters, the server's statement names and the rewrite
// a statement keeps of its text, and commands refused before anything is sent. Against the test
// PostgreSQL behind the warehouse stand-in.

#include "QueryExecutorLiveTestSupport.h"

TEST_F(QueryExecutorLiveTest, APreparedTextIsDescribedBeforeItRunsAndADirectOneIsNot)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Query("create temp table d(id int, n numeric(10, 2), day date, name text)");

            AutoPtr<IQueryExecutor> select = session.Prepare("select id, name from d where id = ?", false);
            EXPECT_EQ(1, select->GetNumParams());
            IColumns* const columns = select->GetPrepareMetadata();
            ASSERT_NE(nullptr, columns);
            EXPECT_EQ(2, columns->GetColumnCount());

            AutoPtr<IQueryExecutor> insert = session.Prepare("insert into d values (?, ?, {d '2020-01-15'}, ?)", false);
            EXPECT_EQ(3, insert->GetNumParams());
            EXPECT_EQ(nullptr, insert->GetPrepareMetadata());
            FakeParameterManager manager;
            insert->PopulateParameters(&manager);
            ASSERT_EQ(3u, manager.m_parameters.size());
            EXPECT_EQ(SQL_INTEGER, manager.m_parameters[1]->m_sqlType);
            // NUMERIC is reported with the driver's fixed precision and scale, whatever the column says.
            EXPECT_EQ(SQL_NUMERIC, manager.m_parameters[2]->m_sqlType);
            EXPECT_EQ(28, manager.m_parameters[2]->m_precision);
            EXPECT_EQ(6, manager.m_parameters[2]->m_scale);
            EXPECT_TRUE((SQL_VARCHAR == manager.m_parameters[3]->m_sqlType) ||
                        (SQL_WVARCHAR == manager.m_parameters[3]->m_sqlType) ||
                        (SQL_LONGVARCHAR == manager.m_parameters[3]->m_sqlType) ||
                        (SQL_WLONGVARCHAR == manager.m_parameters[3]->m_sqlType));

            // The prepared insert runs, and runs again with new values.
            for (int round = 1; round <= 2; ++round)
            {
                FakeParameterSets sets;
                auto money = FakeParameterSource::Bytes(SQL_VARCHAR, 2, std::to_string(round) + ".25");
                AddSet(sets, Int(1, round), std::move(money), Text(3, "r" + std::to_string(round)));
                FakeStatuses statuses(1);
                insert->Execute(nullptr, &sets, nullptr, &statuses);
                EXPECT_EQ(std::vector<DAZParamSetStatus>{DAZ_PARAMSET_SUCCESS}, statuses.m_statuses);
            }
            EXPECT_EQ("1|1.25|2020-01-15|r1;2|2.25|2020-01-15|r2;", session.Query("select * from d order by id"));

            AutoPtr<IQueryExecutor> direct = session.Prepare("select id from d where id = ?", true);
            FakeParameterManager none;
            direct->PopulateParameters(&none);
            EXPECT_TRUE(none.m_parameters.empty());
            FakeParameterSets sets;
            AddSet(sets, Int(1, 2));
            direct->Execute(nullptr, &sets, nullptr, nullptr);
            ASSERT_NE(nullptr, direct->GetResults()->GetCurrentResult());
            EXPECT_EQ("2;", Drain(*direct->GetResults()->GetCurrentResult()));
        });
}

// Texts run once, one after another on one statement, bind their values into the lists the last
// one left (a text run once makes none): each sends its own values only, whatever the last one's
// count, types, NULLs or lengths were, a long value included; prepared, its statement on the server
// has its own parameters only.
TEST_F(QueryExecutorLiveTest, TextsRunOnceOnOneStatementSendOnlyTheirOwnValues)
{
    Checked(
        [&]
        {
            Session session = Open();
            std::string const longText(5000, 'a');
            struct Step
            {
                char const* m_text;
                std::function<void(FakeParameterSets&)> m_values;
                std::string m_rows;
                /// The parameters of the statement the server keeps, prepared.
                char const* m_kept;
            };
            Step const steps[] = {
                {"select ?::text || ?::text",
                 [&](FakeParameterSets& io_sets) { AddSet(io_sets, Text(1, longText), Text(2, "b")); }, longText + "b;",
                 "{text,text};"},
                {"select ? is null", [&](FakeParameterSets& io_sets) { AddSet(io_sets, Null(1)); }, "1;", "{text};"},
                {"select ?, ?::text, ?::int",
                 [&](FakeParameterSets& io_sets) { AddSet(io_sets, Int(1, 1), Text(2, "x"), Null(3)); }, "1|x|<null>;",
                 "{integer,text,integer};"},
                {"select ?", [&](FakeParameterSets& io_sets) { AddSet(io_sets, Int(1, 7)); }, "7;", "{integer};"},
                {"select ?::text || ?::text",
                 [&](FakeParameterSets& io_sets) { AddSet(io_sets, Text(1, "c"), Text(2, "d")); }, "cd;",
                 "{text,text};"},
            };
            for (bool const direct : {true, false})
            {
                for (Step const& step : steps)
                {
                    SCOPED_TRACE(std::string(step.m_text) + (direct ? " direct" : " prepared"));
                    AutoPtr<IQueryExecutor> once = session.Prepare(step.m_text, direct);
                    FakeParameterSets sets;
                    step.m_values(sets);
                    once->Execute(nullptr, &sets, nullptr, nullptr);
                    IResult* const rows = once->GetResults()->GetCurrentResult();
                    ASSERT_NE(nullptr, rows);
                    EXPECT_EQ(step.m_rows, Drain(*rows));
                    EXPECT_EQ(direct ? std::string() : std::string(step.m_kept),
                              session.Query("select parameter_types::text from pg_prepared_statements "
                                            "where name like 'PGODBCStmt-%'"));
                }
            }
        });
}

// A parameter the server typed (a prepared text) is judged by the server, whatever column size the
// application binds it with; one of a direct text, which the server has not typed, is held to it.
TEST_F(QueryExecutorLiveTest, OnlyParametersTheServerDidNotTypeAreHeldToTheirColumnSize)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Query("create temp table s(id int, t text, v varchar(10))");
            char const* const text = "insert into s values (?, ?, ?)";
            AutoPtr<IQueryExecutor> prepared = session.Prepare(text, false);
            AutoPtr<IQueryExecutor> direct = session.Prepare(text, true);
            for (uint16_t parameter = 1; parameter <= 3; ++parameter)
            {
                EXPECT_FALSE(prepared->LimitsByColumnSize(parameter)) << parameter;
                EXPECT_TRUE(direct->LimitsByColumnSize(parameter)) << parameter;
            }
            EXPECT_TRUE(prepared->LimitsByColumnSize(0));
            EXPECT_TRUE(prepared->LimitsByColumnSize(4));
        });
}

// A change with markers waits for its first execution's flight to be described, so SQLPrepare
// sends nothing and an error in its text comes later; prepared inside a transaction it is described
// at once, as before, its text's error SQLPrepare's.
TEST_F(QueryExecutorLiveTest, AChangeIsDescribedInItsFlightUnlessPreparedInsideATransaction)
{
    Checked(
        [&]
        {
            Session session = Open();
            for (char const* text :
                 {"insert into nowhere values (?)", "update nowhere set v = ?", "  delete from nowhere where v = ?"})
            {
                SCOPED_TRACE(text);
                AutoPtr<IQueryExecutor> outside = session.Prepare(text, false);
                EXPECT_TRUE(outside->IsDescriptionDeferred());
                session.Query("begin");
                EXPECT_THROW(session.Prepare(text, false), ErrorException);
                session.Query("rollback");
            }
            // Not a change, or no marker: described at the preparation.
            EXPECT_THROW(session.Prepare("create table nowhere_else as select * from nowhere where v = ?", false),
                         ErrorException);
            EXPECT_THROW(session.Prepare("insert into nowhere values (1)", false), ErrorException);
        });
}

TEST_F(QueryExecutorLiveTest, StatusesFollowTheServersAnswerAtTheSetsOwnNumbers)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Query("create temp table k(id int primary key, v text)");
            AutoPtr<IQueryExecutor> insert = session.Prepare("insert into k values (?, ?)", true);
            // The application told the layer to skip set 3: the iterator hands out 1, 2, 4, 5.
            FakeParameterSets sets;
            sets.m_numbers = {1, 2, 4, 5};
            AddSet(sets, Int(1, 1), Text(2, "a"));
            AddSet(sets, Int(1, 2), Text(2, "q'\\; drop table k; --"));
            AddSet(sets, Int(1, 1), Text(2, "duplicate"));
            AddSet(sets, Int(1, 3), Null(2));
            FakeStatuses statuses(5);
            RecordingListener listener;
            insert->Execute(&listener, &sets, nullptr, &statuses);
            EXPECT_EQ((std::vector<DAZParamSetStatus>{DAZ_PARAMSET_SUCCESS, DAZ_PARAMSET_SUCCESS, DAZ_PARAMSET_UNUSED,
                                                      DAZ_PARAMSET_ERROR, DAZ_PARAMSET_SUCCESS}),
                      statuses.m_statuses);
            ASSERT_EQ(1u, listener.m_posts.size());
            EXPECT_EQ(0u, listener.m_posts[0].find("23505")) << listener.m_posts[0];
            EXPECT_NE(std::string::npos, listener.m_posts[0].find("row 4")) << listener.m_posts[0];
            EXPECT_EQ("1|a;2|q'\\; drop table k; --;3|<null>;", session.Query("select * from k order by id"));
            // A count of one row for each set that ran.
            IResults* const results = insert->GetResults();
            ASSERT_EQ(3u, results->GetResultsCount());
            results->Reset();
            for (bool more = true; more; more = results->Next())
            {
                uint64_t count = 0;
                ASSERT_TRUE(results->GetCurrentResult()->GetRowCount(count));
                EXPECT_EQ(1u, count);
            }

            // One set alone raises its error, and its status says so.
            FakeParameterSets again;
            AddSet(again, Int(1, 1), Text(2, "x"));
            FakeStatuses one(1);
            EXPECT_EQ("23505 ZEVExecuteError", Failure([&] { insert->Execute(nullptr, &again, nullptr, &one); }));
            EXPECT_EQ(std::vector<DAZParamSetStatus>{DAZ_PARAMSET_ERROR}, one.m_statuses);
        });
}

TEST_F(QueryExecutorLiveTest, DataPushedAtExecutionIsSentWholeAndRefusedValuesSendNothing)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Query("create temp table p(id int, v text)");
            AutoPtr<IQueryExecutor> insert = session.Prepare("insert into p values (?, ?)", false);

            FakeParameterSets sets;
            AddSet(sets, Int(1, 5), Text(2, ""));
            FakeParameterSource& id = *sets.m_sets[0][0];
            FakeParameterSource& text = *sets.m_sets[0][1];
            id.m_pushed = true;
            text.m_pushed = true;
            insert->PushParamData(1, &id);
            for (char const* piece : {"ab", "c'd", "\\e"})
            {
                text.m_bytes = piece;
                insert->PushParamData(1, &text);
            }
            insert->FinalizePushedParamData();
            insert->Execute(nullptr, &sets, nullptr, nullptr);
            EXPECT_EQ("5|abc'd\\e;", session.Query("select * from p"));

            // An array of sets: each set's pushed pieces make its own value.
            AutoPtr<IQueryExecutor> array = session.Prepare("insert into p values (?, ?)", true);
            FakeParameterSets two;
            AddSet(two, Int(1, 10), Text(2, ""));
            AddSet(two, Int(1, 11), Text(2, ""));
            for (auto& set : two.m_sets)
                set[1]->m_pushed = true;
            two.m_sets[0][1]->m_bytes = "first ";
            array->PushParamData(1, two.m_sets[0][1].get());
            two.m_sets[0][1]->m_bytes = "set";
            array->PushParamData(1, two.m_sets[0][1].get());
            two.m_sets[1][1]->m_bytes = "second set";
            array->PushParamData(2, two.m_sets[1][1].get());
            FakeStatuses statuses(2);
            array->Execute(nullptr, &two, nullptr, &statuses);
            EXPECT_EQ(std::vector<DAZParamSetStatus>(2, DAZ_PARAMSET_SUCCESS), statuses.m_statuses);
            EXPECT_EQ("10|first set;11|second set;", session.Query("select * from p where id >= 10 order by id"));
            session.Query("delete from p where id >= 10");

            text.m_default = true;
            try
            {
                insert->PushParamData(1, &text);
                ADD_FAILURE() << "a pushed default value was taken";
            }
            catch (ErrorException const& e)
            {
                EXPECT_EQ("DefaultParamNotAllowed", e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8));
            }

            // A default value and a zero byte inside text fail before anything is sent.
            FakeParameterSets defaulted;
            AddSet(defaulted, Int(1, 6), Text(2, "x"));
            defaulted.m_sets[0][1]->m_default = true;
            EXPECT_EQ("HY000 ZEVExecuteError",
                      Failure([&] { insert->Execute(nullptr, &defaulted, nullptr, nullptr); }));
            FakeParameterSets zero;
            AddSet(zero, Int(1, 7), Text(2, std::string("a\0b", 3)));
            EXPECT_EQ("22021 ZEVParameterNulByte", Failure([&] { insert->Execute(nullptr, &zero, nullptr, nullptr); }));
            EXPECT_EQ("1;", session.Query("select count(*) from p"));
        });
}

TEST_F(QueryExecutorLiveTest, OutputParametersOfAProcedureCallAreWrittenIntoTheOutputSources)
{
    Checked(
        [&]
        {
            Session session = Open();
            // The warehouse's pg_proc_info comes with the test database; a temporary view names the
            // session's temporary schema pg_temp, where the procedure lives.
            session.Query("create temp view pg_namespace as select oid, case when oid = pg_my_temp_schema() then "
                          "'pg_temp'::name else nspname end as nspname from pg_catalog.pg_namespace");
            session.Query("create procedure pg_temp.p_io(a int, inout b int) language plpgsql as $$ begin "
                          "b := a + b; end $$");

            AutoPtr<IQueryExecutor> call = session.Prepare("{call pg_temp.p_io(?, ?)}", true);
            EXPECT_EQ(2, call->GetNumParams());
            FakeParameterSets inputs;
            AddSet(inputs, Int(1, 2), Int(2, 40));
            FakeParameterSets outputs;
            SqlData* const target = Integer(0);
            auto inout = std::make_unique<FakeParameterSource>(SQL_INTEGER, 2);
            inout->m_output = target;
            AddSet(outputs, std::move(inout));
            call->Execute(nullptr, &inputs, &outputs, nullptr);
            EXPECT_FALSE(target->IsNull());
            EXPECT_EQ(42, *static_cast<int32_t*>(target->GetBuffer()));
            // The output walk moves on past the set it wrote.
            EXPECT_EQ(2, outputs.m_current);

            // Prepared, the call is described by the procedure's signature.
            AutoPtr<IQueryExecutor> prepared = session.Prepare("{call pg_temp.p_io(?, ?)}", false);
            FakeParameterManager manager;
            prepared->PopulateParameters(&manager);
            ASSERT_EQ(2u, manager.m_parameters.size());
            EXPECT_EQ(DAZ_PARAM_INPUT, manager.m_parameters[1]->m_parameterType);
            EXPECT_EQ(DAZ_PARAM_INPUT_OUTPUT, manager.m_parameters[2]->m_parameterType);
            EXPECT_EQ(SQL_INTEGER, manager.m_parameters[1]->m_sqlType);
            EXPECT_EQ(SQL_INTEGER, manager.m_parameters[2]->m_sqlType);
        });
}

TEST_F(QueryExecutorLiveTest, AServerCursorTakesTheStatementsCursorNameQuotedAndTheValuesBound)
{
    Checked(
        [&]
        {
            Session session = Open({{"UseDeclareFetch", "1"}, {"Fetch", "2"}});
            session.Query("create temp table canary(x int); insert into canary values (1)");
            session.Query("create temp table c(v text); insert into c values ('a'), ('b'), ('c')");
            session.m_statement->NotifyCursorNameChange(kadro_wstring("cur\"; drop table canary; --"));
            AutoPtr<IQueryExecutor> select = session.Prepare("select v from c where v <> ? order by v", true);
            FakeParameterSets sets;
            AddSet(sets, Text(1, "b' or 'x'='x"));
            select->Execute(nullptr, &sets, nullptr, nullptr);
            EXPECT_EQ("a;b;c;", Drain(*select->GetResults()->GetCurrentResult()));
            select.Attach(nullptr);
            EXPECT_EQ("1;", session.Query("select count(*) from canary"));
        });
}

TEST_F(QueryExecutorLiveTest, NoParameterValueReachesTheLogOnAnyRoad)
{
    Checked(
        [&]
        {
            char const SECRET[] = "s3cr3t-value-7781";
            {
                Session session = Open();
                session.Query("create temp table s(v text)");
                for (bool const direct : {true, false})
                {
                    AutoPtr<IQueryExecutor> insert = session.Prepare("insert into s values (?)", direct);
                    FakeParameterSets sets;
                    AddSet(sets, Text(1, SECRET));
                    AddSet(sets, Text(1, SECRET));
                    insert->Execute(nullptr, &sets, nullptr, nullptr);
                }
                EXPECT_EQ("4;", session.Query("select count(*) from s"));
            }
            {
                Session session = Open({{"UseDeclareFetch", "1"}});
                AutoPtr<IQueryExecutor> select = session.Prepare("select ?::text", true);
                FakeParameterSets sets;
                AddSet(sets, Text(1, SECRET));
                select->Execute(nullptr, &sets, nullptr, nullptr);
                EXPECT_EQ(std::string(SECRET) + ";", Drain(*select->GetResults()->GetCurrentResult()));
            }
            std::string const log = AllLogText();
            EXPECT_FALSE(log.empty());
            EXPECT_EQ(std::string::npos, log.find(SECRET));
        });
}

// A statement keeps the escape rewrite of its last text: the same text again gives the same
// server text and markers, and another text (or the first one back) its own, as a statement that
// never saw the texts before gives them.
TEST_F(QueryExecutorLiveTest, TheRewriteOfTheLastTextServesTheSameTextOnly)
{
    Checked(
        [&]
        {
            Session session = Open();
            struct Case
            {
                char const* text;
                uint16_t markers;
            };
            Case const cases[] = {{"select {fn ucase(?)}", 1},
                                  {"select {fn ucase(?)}", 1},
                                  {"select ?, ? where {d '2020-01-15'} is not null", 2},
                                  {"select {fn ucase(?)}", 1},
                                  {"select 1", 0},
                                  {"select 1 ", 0},
                                  {"select ?, ? where {d '2020-01-15'} is not null", 2}};
            for (Case const& c : cases)
            {
                char const* const text = c.text;
                SCOPED_TRACE(text);
                AutoPtr<IQueryExecutor> kept = session.Prepare(text, true);
                Session fresh = Open();
                AutoPtr<IQueryExecutor> first = fresh.Prepare(text, true);
                ZEVQueryExecutor* const keptExecutor = dynamic_cast<ZEVQueryExecutor*>(kept.Get());
                ZEVQueryExecutor* const firstExecutor = dynamic_cast<ZEVQueryExecutor*>(first.Get());
                ASSERT_NE(nullptr, keptExecutor);
                ASSERT_NE(nullptr, firstExecutor);
                EXPECT_EQ(firstExecutor->GetServerText(), keptExecutor->GetServerText());
                EXPECT_EQ(c.markers, keptExecutor->GetNumParams());
                EXPECT_EQ(firstExecutor->GetNumParams(), keptExecutor->GetNumParams());
            }
        });
}

// The rewrite a statement keeps of its last text holds for the setting it was read under: the same
// text on the same statement after a SET of standard_conforming_strings is read again, as the
// server now reads it (with backslash escapes the marker is inside the string).
TEST_F(QueryExecutorLiveTest, TheKeptRewriteOfATextHoldsOnlyForTheSettingItWasReadUnder)
{
    Checked(
        [&]
        {
            Session session = Open();
            struct Case
            {
                char const* setting;
                uint16_t markers;
                char const* rows;
            };
            Case const cases[] = {{"on", 1, "\\|x;"}, {"off", 0, "' as v, ? -- ;"}, {"on", 1, "\\|x;"}};
            for (Case const& c : cases)
            {
                SCOPED_TRACE(c.setting);
                session.Query(std::string("set standard_conforming_strings = ") + c.setting);
                AutoPtr<IQueryExecutor> kept = session.Prepare("select '\\' as v, ? -- '", true);
                EXPECT_EQ(c.markers, kept->GetNumParams());
                FakeParameterSets sets;
                if (0 != c.markers)
                    AddSet(sets, Text(1, "x"));
                EXPECT_EQ("no error", Failure([&] { kept->Execute(nullptr, &sets, nullptr, nullptr); }));
                IResult* const rows = kept->GetResults()->GetCurrentResult();
                EXPECT_EQ(c.rows, (nullptr == rows) ? std::string("no result") : Drain(*rows));
            }
        });
}

// A statement carries at most 32,767 parameters: a prepared text of that many markers is described
// (its parameter description is far longer than most server messages) and runs with its values;
// one marker more is refused before anything is sent, and the session serves on.
TEST_F(QueryExecutorLiveTest, AStatementCarriesUpTo32767ParametersAndMoreAreRefusedBeforeSending)
{
    Checked(
        [&]
        {
            auto markers = [](int in_count)
            {
                std::string text = "select 1 where 7 in (?";
                for (int i = 1; i < in_count; ++i)
                    text += ", ?";
                return text + ")";
            };
            Session session = Open();
            AutoPtr<IQueryExecutor> most = session.Prepare(markers(32767), false);
            EXPECT_EQ(32767, most->GetNumParams());
            FakeParameterManager described;
            most->PopulateParameters(&described);
            EXPECT_EQ(32767u, described.m_parameters.size());
            FakeParameterSets sets;
            sets.m_sets.emplace_back();
            for (int i = 1; i <= 32767; ++i)
                sets.m_sets.back().push_back(Int(static_cast<uint16_t>(i), i));
            most->Execute(nullptr, &sets, nullptr, nullptr);
            ASSERT_NE(nullptr, most->GetResults()->GetCurrentResult());
            EXPECT_EQ("1;", Drain(*most->GetResults()->GetCurrentResult()));
            most = AutoPtr<IQueryExecutor>();

            EXPECT_EQ("54000 ZEVTooManyParameters", Failure([&] { session.Prepare(markers(32768), false); }));
            EXPECT_EQ("2;", session.Query("select 2"));
        });
}

// A command the protocol client refuses unsent because a message of it would be longer than the
// server takes (here a bound value said to be 2 GiB - 1 bytes) is the driver's refusal, 54000, not
// an error the server reported; the session serves on.
TEST_F(QueryExecutorLiveTest, ACommandTooLongForTheServerIsRefusedUnsentAndTheSessionServesOn)
{
    Checked(
        [&]
        {
            Session session = Open();
            pg_conn* const conn = session.Client().GetPGConn();
            char const one = 1;
            char const* const values[] = {&one};
            int const lengths[] = {INT_MAX};
            int const formats[] = {1};
            ASSERT_EQ(0, PQsendQueryParams(conn, "select $1", 1, nullptr, values, lengths, formats, 0));
            ZEVError const error(conn, false);
            EXPECT_EQ("54000", error.GetSqlState());
            EXPECT_EQ("54000 ZEVNotSent", Failure([&] { error.Raise("ZEVExecuteError"); }));
            std::string const detail = error.GetDetailedErrorMessage().GetAsAnsiString(ENC_UTF_8);
            EXPECT_NE(std::string::npos, detail.find("the server takes at most 1073741822 bytes in one message"))
                << detail;
            EXPECT_EQ("2;", session.Query("select 2"));
            // The next command's errors are the server's again.
            EXPECT_EQ("42601 ZEVExecuteError", Failure([&] { session.Query("selec 3"); }));
        });
}

// An insert of several sets that fails before it is sent (one value cannot be sent) aborted
// nothing, also inside the application's transaction: its sets run one by one, and only the set
// with that value fails.
TEST_F(QueryExecutorLiveTest, AMultiRowInsertRefusedBeforeSendingRunsItsSetsOneByOneInATransaction)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Query("create temp table m(id int, v text)");
            AutoPtr<IQueryExecutor> insert = session.Prepare("insert into m values (?, ?)", true);
            session.Query("begin");
            FakeParameterSets sets;
            AddSet(sets, Int(1, 1), Text(2, "a"));
            AddSet(sets, Int(1, 2), Text(2, std::string("b\0c", 3)));
            AddSet(sets, Int(1, 3), Text(2, "d"));
            FakeStatuses statuses(3);
            RecordingListener listener;
            insert->Execute(&listener, &sets, nullptr, &statuses);
            EXPECT_EQ((std::vector<DAZParamSetStatus>{DAZ_PARAMSET_SUCCESS, DAZ_PARAMSET_ERROR, DAZ_PARAMSET_SUCCESS}),
                      statuses.m_statuses);
            EXPECT_EQ("1|a;3|d;", session.Query("select * from m order by id"));
            session.Query("commit");
        });
}

// The session's cursor name is the statement's as it stands at each preparation: a name the
// application changes between two preparations of the same text is the one the next one uses.
TEST_F(QueryExecutorLiveTest, EachPreparationNamesTheSessionsCursorAfterTheStatementsCurrentName)
{
    Checked(
        [&]
        {
            Session session = Open();
            AutoPtr<IQueryExecutor> unnamed = session.Prepare("select 1", true);
            unnamed.Attach(nullptr);
            EXPECT_EQ("SQL_CUR" + std::to_string(session.Number()), session.Client().GetCursorName());
            // Each name as UTF-8, whatever came before it.
            char const* const names[] = {"first", "zw\xC3\xB6lf", "first", "SQL_CUR99"};
            for (char const* const name : names)
            {
                SCOPED_TRACE(name);
                session.m_statement->NotifyCursorNameChange(kadro_wstring(reinterpret_cast<unsigned char const*>(name),
                                                                          static_cast<int>(strlen(name)), ENC_UTF_8));
                AutoPtr<IQueryExecutor> select = session.Prepare("select 1", true);
                EXPECT_EQ(std::string(name), session.Client().GetCursorName());
            }
        });
}

// A text the server prepares is prepared under "PGODBCStmt-" and the connection's next statement
// number, a name of its own for every preparation; a direct text prepares nothing.
TEST_F(QueryExecutorLiveTest, EachPreparedTextHasAServerStatementNameOfItsOwnAndADirectOneNone)
{
    Checked(
        [&]
        {
            Session session = Open();
            session.Query("create temp table named(id int)");
            std::vector<DAZParamSetStatus> statuses;
            auto const run = [&](AutoPtr<IQueryExecutor>& io_executor)
            { dynamic_cast<ZEVQueryExecutor&>(*io_executor).Execute(std::vector<ZEVParameterSet>(), statuses); };
            AutoPtr<IQueryExecutor> direct = session.Prepare("insert into named values (1)", true);
            run(direct);
            EXPECT_TRUE(session.Client().GetPreparedStatements().empty());
            AutoPtr<IQueryExecutor> first = session.Prepare("insert into named values (2)", false);
            run(first);
            AutoPtr<IQueryExecutor> second = session.Prepare("insert into named values (3)", false);
            run(second);
            std::set<std::string> const names = session.Client().GetPreparedStatements();
            ASSERT_EQ(2u, names.size());
            for (std::string const& name : names)
            {
                SCOPED_TRACE(name);
                ASSERT_EQ(0u, name.find("PGODBCStmt-"));
                std::string const number = name.substr(11);
                EXPECT_FALSE(number.empty());
                EXPECT_EQ(std::string::npos, number.find_first_not_of("0123456789"));
            }
            EXPECT_EQ("1;2;3;", session.Query("select id from named order by id"));
        });
}

// A cell is read into whatever value the caller made: the driver's own values carry the text, a
// plain value gets the number parsed into it. Which kind a value is, is remembered across results,
// and neither kind may be taken for the other on a later result.
TEST_F(QueryExecutorLiveTest, PlainAndTextCarryingValuesReadTheSameCellOnEveryResult)
{
    Checked(
        [&]
        {
            Session session = Open();
            SqlDataFactory plainFactory;
            ZEVSqlDataFactory driverFactory;
            for (int round = 0; round < 2; ++round)
            {
                SCOPED_TRACE("result " + std::to_string(round + 1));
                session.Client().DiscardPendingResults(session.Number());
                session.Client().SendQuery("select 42, -7", session.Number());
                std::unique_ptr<ZEVResultSet> result(session.Client().GetNextResult(session.Number()));
                ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
                for (uint16_t column : {uint16_t(0), uint16_t(1)})
                {
                    SqlTypeMetadata* const metadata = result->GetSelectColumns()->GetColumn(column)->GetMetadata();
                    ASSERT_EQ(TDW_SQL_SINTEGER, metadata->GetTDWType());
                    int32_t const expected = (0 == column) ? 42 : -7;
                    // Each kind of value first on one result and second on the other.
                    SqlDataFactory* const order[2][3] = {{&plainFactory, &driverFactory, &plainFactory},
                                                         {&driverFactory, &plainFactory, &driverFactory}};
                    for (SqlDataFactory* factory : order[round])
                    {
                        std::unique_ptr<SqlData> value(factory->CreateNewSqlData(metadata));
                        result->RetrieveData(column, value.get(), 0, RETRIEVE_ALL_DATA);
                        ASSERT_FALSE(value->IsNull());
                        EXPECT_EQ(expected, *static_cast<int32_t*>(value->GetBuffer()))
                            << ((factory == &plainFactory) ? "plain value" : "driver's value");
                    }
                }
                result.reset();
                session.Client().DiscardPendingResults(session.Number());
            }
        });
}

// A query with markers first described after it ran is described as the server reads its text
// (the marker an int column's), unnamed: the statement its execution parsed with the bound bigint
// stays, and the next execution runs it without a Parse. While the statement's own rows still
// stream (SingleRowMode) the description is refused, and every row is still read.
TEST_F(QueryExecutorLiveTest, ADescriptionAfterAnExecutionLeavesTheExecutionsStatement)
{
    for (Values const& mode : {Values{}, Values{{"SingleRowMode", "1"}}})
    {
        SCOPED_TRACE(mode.empty() ? "in memory" : "single row");
        Checked(
            [&]
            {
                Session session = Open(mode);
                session.Query("create temp table small(id int, v text)");
                session.Query("insert into small values (5, 'five')");
                auto const kept = [&]
                {
                    std::string const text =
                        session.Query("select parameter_types::text || ' ' || (generic_plans + custom_plans) from "
                                      "pg_prepared_statements where name like 'PGODBCStmt-%'");
                    // Nothing of this statement streams now.
                    session.Client().GiveBack(session.Number());
                    return text;
                };
                AutoPtr<IQueryExecutor> select = session.Prepare("select v from small where id = ?", false);
                auto const run = [&]
                {
                    FakeParameterSets sets;
                    AddSet(sets, FakeParameterSource::Value(SQL_BIGINT, 1, Typed<int64_t>(SQL_BIGINT, 5)));
                    select->Execute(nullptr, &sets, nullptr, nullptr);
                    return select->GetResults()->GetCurrentResult();
                };
                IResult* rows = run();
                ASSERT_NE(nullptr, rows);
                if (!mode.empty())
                {
                    EXPECT_EQ("HY010 ZEVDescribeWhileResultOpen", Failure([&] { select->GetPrepareMetadata(); }));
                    EXPECT_TRUE(select->IsDescriptionDeferred());
                }
                EXPECT_EQ("five;", Drain(*rows));
                EXPECT_EQ("{bigint} 1;", kept());

                IColumns* const columns = select->GetPrepareMetadata();
                ASSERT_NE(nullptr, columns);
                EXPECT_EQ(1, columns->GetColumnCount());
                EXPECT_FALSE(select->IsDescriptionDeferred());
                EXPECT_EQ(std::vector<Oid>{23}, static_cast<ZEVQueryExecutor&>(*select).GetDescribedParamTypes());
                FakeParameterManager manager;
                select->PopulateParameters(&manager);
                ASSERT_EQ(1u, manager.m_parameters.size());
                EXPECT_EQ(SQL_INTEGER, manager.m_parameters[1]->m_sqlType);
                EXPECT_EQ("{bigint} 1;", kept());

                rows = run();
                ASSERT_NE(nullptr, rows);
                EXPECT_EQ("five;", Drain(*rows));
                EXPECT_EQ("{bigint} 2;", kept());
                // The description stays the preparation's, whatever ran since.
                EXPECT_EQ(columns, select->GetPrepareMetadata());
            });
    }
}
